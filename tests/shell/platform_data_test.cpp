/*
 * Tests the platform data layer and the platform built around it: names derived from the
 * executable path, folder setup from environment variables and settings, single-instance locking,
 * display-size arithmetic, and frame, device-loss and shutdown behaviour. The static helpers are
 * called directly. The folder tests use a fixture that points the data, config and home variables
 * into a temporary folder and restores the environment afterwards. The rig fixture builds the
 * whole platform through the composition root on a recording device and virtual time, and records
 * the events, renders and updates its callbacks see. Settings, the log path and file folders are
 * process-wide, so tests clear or reset them around their own use.
 */
#include "shell/platform_data.h"

#include "core/event.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/platform/desktop.h"
#include "core/platform/message.h"
#include "core/settings.h"
#include "core/time_source.h"
#include "core/version.h"
#include "game/visual/engine_data.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "media/sound/sound_manager.h"
#include "render/device/recording/recording_device.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"
#include "shell/composition_root.h"
#include "shell/framework.h"
#include "shell/platform.h"
#include "shell/shell_test_support.h"
#include "shell/single_instance.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace KV50;

namespace
{

// Reads the whole file into a string; a missing or unreadable file yields an empty string, which
// makes the later find checks fail rather than throw.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets environment variables for a test and puts the old values back afterwards.
class TScopedEnvironment
{
public:
    // Restores every variable touched through Set: one that had a value gets it back, one that was
    // unset is removed again.
    ~TScopedEnvironment()
    {
        for (auto& [name, value] : mSaved)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const char* value)
    {
        // Only the first Set of a name records its original value, so several Sets of one variable
        // still restore what it was before the test.
        if (!mSaved.count(name))
        {
            const char* old = std::getenv(name.c_str());
            // The optional tells a variable that was unset apart from one that held an empty
            // string.
            mSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        // A null value removes the variable instead of setting it, which lets a test make sure an
        // override is absent.
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

private:
    // Name to value before the first Set; nullopt means the variable did not exist.
    std::map<std::string, std::optional<std::string>> mSaved;
};

// A cursor image backed by a texture of the recording device.
class TFakeCursor : public TTexture
{
public:
    // Lock always fails, so no pixels can be read through this object; only the device texture
    // handed to the platform matters, and the fixed 32 by 32 size matches the texture the cursor
    // test creates.
    explicit TFakeCursor(TDeviceTexturePtr texture) : mTexture(std::move(texture)) {}
    bool Lock(TColor32**, int32_t*, int32_t) override { return false; }
    void Unlock() override {}
    int32_t GetWidth() override { return 32; }
    int32_t GetHeight() override { return 32; }
    bool IsRenderTarget() override { return false; }
    bool IsPending() override { return false; }
    void WaitUntilLoaded() override {}
    TDeviceTexturePtr GetDeviceTexture() override { return mTexture; }

private:
    TDeviceTexturePtr mTexture;
};

// The platform around a recording device: platform data, framework, renderer, sound manager and
// platform object, built through the composition root, on virtual time.
class PlatformRig : public ::testing::Test
{
protected:
    // Destroys the platform while the virtual clock and the platform folder are still in place;
    // framework, data and platform point into it and must not be used after this.
    void TearDown() override { root.reset(); }

    // The command line goes to the platform data. Each event is copied and reported handled; each
    // render is counted, records the dialog-box mode asked for at that moment and then runs the
    // optional hook; each update is counted.
    void Start(const char* commandLine = "")
    {
        root = std::make_unique<TCompositionRoot>();
        // The render callback reads data, which is only assigned once BuildRecordingPlatform
        // returns, so building must not render a frame.
        data = &test::BuildRecordingPlatform(
            *root, commandLine,
            [this](TEvent* event)
            {
                events.push_back(*event);
                return true;
            },
            [this]()
            {
                ++renders;
                dialogModeAtRender.push_back(data->IsDialogBoxModeRequested());
                if (onRender) onRender();
            },
            [this](float) { ++updates; });
        framework = root->GetFramework();
        platform = root->GetPlatform();
    }

    // Only meaningful after SetDisplayMode has created a device; the cast assumes the framework's
    // device is the recording one.
    TRecordingDevice& Device() { return *static_cast<TRecordingDevice*>(framework->GetDevice()); }
    // Time 0.0 with a 16 ms step; the result is what the tests check for frames that could or
    // could not be drawn, for example false while no device exists.
    bool Frame() { return framework->RenderFrame(0.0, 0.016f); }
    std::string Log() { return folder.Log(); }
    bool SoundPaused() { return TSoundManager::GetInstance()->IsPaused(); }

    test::TPlatformFolder folder;
    // Declared before scopedTime so the clock exists when it is installed and is destroyed only
    // after it is removed again; every start time in the rig reads 5000.
    TVirtualTimeSource time{5000};
    TScopedTimeSource scopedTime{time};
    std::unique_ptr<TCompositionRoot> root;
    TFramework* framework = nullptr;
    TPlatformData* data = nullptr;
    TPlatform* platform = nullptr;
    std::vector<TEvent> events;
    int renders = 0;
    int updates = 0;
    std::vector<bool> dialogModeAtRender;
    std::function<void()> onRender;
};

// --- Names and construction -------------------------------------------------------------------------

TEST(PlatformDataNames, BaseNameIsThePathLowerCasedWithoutSeparators)
{
    // Each path with the base name expected from it.
    struct Case
    {
        const char* path;
        const char* base;
    } cases[] = {
        {"/opt/kv/game", "optkvgame"},
        {"C:\\GAMES\\MYGAME\\GAME.EXE", "cgamesmygamegame.exe"},
        {"/Opt/KV Games/Game", "optkv gamesgame"},
        // Only ASCII capitals change: the bytes of "Ä" stay.
        {"/Spiele/\xC3\x84pfel", "spiele\xC3\x84pfel"},
        {"", ""},
    };
    // Per the table, ASCII capitals are lowered and '/', '\\' and ':' are dropped while spaces and
    // dots stay, so "C:\\GAMES\\MYGAME\\GAME.EXE" becomes "cgamesmygamegame.exe"; an empty path
    // gives an empty name.
    for (const Case& c : cases)
        EXPECT_EQ(TPlatformData::MakeBaseName(c.path), str(c.base)) << c.path;
    // Two copies in different folders do not share a name.
    EXPECT_NE(TPlatformData::MakeBaseName("/opt/a/game"), TPlatformData::MakeBaseName("/opt/b/game"));
}

TEST(PlatformDataNames, ConstructionTakesFoldersNamesAndTheClockFromTheStart)
{
    // Settings are process-wide; clearing them keeps values from earlier tests out of the
    // expectations.
    ClearSettings();
    // Fills exepath, programdir and startupdir, checked here against /proc/self/exe and the
    // current folder.
    RecordProgramPaths();
    char executable[PATH_MAX + 1] = {};
    ASSERT_GT(readlink("/proc/self/exe", executable, PATH_MAX), 0);
    char current[PATH_MAX + 1] = {};
    ASSERT_NE(getcwd(current, sizeof(current)), nullptr);
    EXPECT_EQ(GetSetting("exepath"), str(executable));
    // The program folder keeps its trailing '/', which the assets folder below relies on when it
    // appends "assets/".
    std::string programDir = std::string(executable).substr(0, std::string(executable).rfind('/') + 1);
    EXPECT_EQ(GetSetting("programdir"), str(programDir.c_str()));
    EXPECT_EQ(GetSetting("startupdir"), str(current));

    SetSetting("gamename", "Pebble Quest");
    TVirtualTimeSource time(777);
    TScopedTimeSource scoped(time);
    {
        TCompositionRoot root;
        // The last argument true is the multiple-instance allowance, so this construction takes no
        // instance lock. Before SetupFolders runs, every data folder and the desktop are the
        // program folder.
        TPlatformData& data = root.CreatePlatformData(nullptr, nullptr, "-url=x --cheat=1", 3, true);
        EXPECT_EQ(data.GetProgramFolder(), str(programDir.c_str()));
        EXPECT_EQ(data.GetAssetsFolder(), str((programDir + "assets/").c_str()));
        EXPECT_EQ(data.GetUserDataFolder(), str(programDir.c_str()));
        EXPECT_EQ(data.GetCommonDataFolder(), str(programDir.c_str()));
        EXPECT_EQ(data.GetDesktopFolder(), str(programDir.c_str()));
        EXPECT_EQ(data.GetGameName(), str("Pebble Quest"));
        EXPECT_EQ(data.GetInternalName(), str("KelvaneGame"));
        EXPECT_EQ(data.GetVersion(), str(GetBuildVersionString()));
        EXPECT_EQ(data.GetShowCommand(), 3);
        EXPECT_TRUE(data.HasSwitch("--cheat"));
        EXPECT_FALSE(data.HasPqSwitch());
        // The start time is read from the virtual clock installed above and handed to the engine
        // timer as well.
        EXPECT_EQ(data.GetStartTime(), 777u);
        EXPECT_EQ(GetEngineTimerStart(), 777u);
        EXPECT_TRUE(data.IsActive());
        EXPECT_TRUE(data.IsCursorShown());
        EXPECT_FLOAT_EQ(data.GetViewScale(), 1.0f);
        EXPECT_NE(data.GetWindowManager(), nullptr);
        EXPECT_NE(data.GetAssetManager(), nullptr);
        EXPECT_NE(data.GetStringTable(), nullptr);

        // Mutex and window class names are the base name with fixed suffixes, and the window class
        // name is published globally too.
        str base = TPlatformData::MakeBaseName(executable);
        EXPECT_EQ(data.GetBaseName(), base);
        EXPECT_EQ(data.GetMutexName(), base + "_MUTEX");
        EXPECT_EQ(data.GetWindowClassName(), base + "_WNDCLASS");
        EXPECT_EQ(GetMainWindowClassName(), base + "_WNDCLASS");
    }
    // Destroying the composition root puts the engine timer start back to zero.
    EXPECT_EQ(GetEngineTimerStart(), 0u);
    ClearSettings();
}

// --- Folders ------------------------------------------------------------------------------------------

class PlatformDataFolders : public ::testing::Test
{
protected:
    // Points home and the XDG data and config folders into the temporary folder and removes every
    // override variable, so only the data home decides the folders; the publisher and program
    // folder are fixed for all folder tests.
    void SetUp() override
    {
        ClearSettings();
        std::filesystem::create_directories(root + "/home/Desktop");
        environment.Set("HOME", (root + "/home").c_str());
        environment.Set("XDG_DATA_HOME", (root + "/data").c_str());
        environment.Set("XDG_CONFIG_HOME", (root + "/config").c_str());
        environment.Set("XDG_DESKTOP_DIR", nullptr);
        environment.Set("KV_USER_DIR", nullptr);
        environment.Set("KV_COMMON_DIR", nullptr);
        environment.Set("KV_DESKTOP_DIR", nullptr);
        SetSetting("publisher", "Pub");
        SetSetting("programdir", "/opt/kv/");
    }
    // The log path and the file folders are global and would otherwise keep pointing into a
    // temporary folder that is deleted after the test.
    void TearDown() override
    {
        SetLogPath("");
        SetFileFolders("", "", "");
        ClearSettings();
    }

    KV50::Test::TTempFolder temp;
    // Initialised from temp, which is declared first and therefore already exists.
    std::string root = temp.Path();
    TScopedEnvironment environment;
};

// User data is data home/publisher/game and common data is data home/publisher/common/game, both
// without a trailing separator; the user folder is created on disk and both are published as
// settings.
TEST_F(PlatformDataFolders, DataFoldersComeFromTheUserDataHome)
{
    TPlatformData data(nullptr, nullptr, "", 1, true);
    data.SetupFolders("Pebble Quest");
    EXPECT_EQ(data.GetUserDataFolder(), str((root + "/data/Pub/Pebble Quest").c_str()));
    EXPECT_EQ(data.GetCommonDataFolder(), str((root + "/data/Pub/common/Pebble Quest").c_str()));
    // The desktop keeps its trailing separator.
    EXPECT_EQ(data.GetDesktopFolder(), str((root + "/home/Desktop/").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/data/Pub/Pebble Quest"));
    EXPECT_EQ(GetSetting("userdata"), data.GetUserDataFolder());
    EXPECT_EQ(GetSetting("commondata"), data.GetCommonDataFolder());
    // "workingdir" is the assets folder, not the current folder.
    EXPECT_EQ(GetSetting("workingdir"), str("/opt/kv/assets/"));
}

// With a -wnd= switch and hosting set, the data folders stay on the program folder, stripped of
// its trailing separator, while the desktop keeps it.
TEST_F(PlatformDataFolders, HostWindowModeKeepsTheProgramFolderUnlessPq)
{
    {
        TPlatformData data(nullptr, nullptr, "-wnd=1f", 1, true);
        data.SetHosted(true);
        data.SetupFolders("Pebble Quest");
        EXPECT_EQ(data.GetUserDataFolder(), str("/opt/kv"));
        EXPECT_EQ(data.GetCommonDataFolder(), str("/opt/kv"));
        EXPECT_EQ(data.GetDesktopFolder(), str("/opt/kv/"));
        EXPECT_TRUE(data.IsHostModeWithoutPq());
    }
    {
        // Adding a -pq= switch turns hosting back to the normal per-user folders.
        TPlatformData data(nullptr, nullptr, "-wnd=1f -pq=abc", 1, true);
        data.SetHosted(true);
        data.SetupFolders("Pebble Quest");
        EXPECT_EQ(data.GetUserDataFolder(), str((root + "/data/Pub/Pebble Quest").c_str()));
        EXPECT_FALSE(data.IsHostModeWithoutPq());
    }
}

TEST_F(PlatformDataFolders, WithoutAPerUserFolderTheLogHasNoFileAndUserHasNoRoot)
{
    // With the desktop folder gone as well, every folder comes out empty.
    std::filesystem::remove_all(root + "/home/Desktop");
    // A data home that cannot be made (a file is in its way): no per-user folder at all.
    std::ofstream(root + "/blocked") << "file";
    environment.Set("XDG_DATA_HOME", (root + "/blocked/data").c_str());
    TPlatformData data(nullptr, nullptr, "", 1, true);
    data.SetupFolders("Pebble Quest");
    EXPECT_EQ(data.GetUserDataFolder(), str());
    EXPECT_EQ(data.GetCommonDataFolder(), str());
    EXPECT_EQ(data.GetDesktopFolder(), str());
    // The "unset" default is not returned, so the setting is written, and written empty.
    EXPECT_EQ(GetSetting("userdata", "unset"), str());

    // An empty log path gives no log file at all; the check below makes sure the line did not land
    // in a file at the filesystem root instead.
    SetLogPath(data.GetUserDataFolder().CStr());
    EXPECT_EQ(GetLogPath(), str());
    LogLine("nowhere to go");
    EXPECT_FALSE(std::filesystem::exists("/logfile.txt") &&
                 ReadFile("/logfile.txt").find("nowhere to go") != std::string::npos);
    // With empty roots, the user: and common: prefixes resolve to nothing rather than to a path
    // relative to the current folder.
    SetFileFolders(data.GetUserDataFolder(), data.GetCommonDataFolder(), data.GetDesktopFolder());
    EXPECT_EQ(ResolvePath("user:save.dat", false), str());
    EXPECT_EQ(ResolvePath("common:save.dat", false), str());
}

TEST_F(PlatformDataFolders, UnsafeNamesAreReportedAndTheDefaultFoldersUsed)
{
    // A rejected name is reported on standard error, and a fixed default replaces it: "Kelvane
    // Application" for the game, "Quillow" for the publisher.
    struct Case
    {
        const char* game;
        const char* publisher;
        const char* folder;   // below the data home
        const char* reported; // on standard error
    };
    const Case cases[] = {
        {"../escape", "Pub", "/Pub/Kelvane Application", "The game name \"../escape\" would leave"},
        {"/etc", "Pub", "/Pub/Kelvane Application", "The game name \"/etc\" would leave"},
        {"Pebble Quest", "a\\..\\..\\b", "/Quillow/Pebble Quest",
         "The publisher name \"a\\..\\..\\b\" would leave"},
        {"..", "/", "/Quillow/Kelvane Application", "The publisher name \"/\" would leave"},
    };
    // The last case rejects both names at once, so both defaults are used together.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.game);
        SetSetting("publisher", c.publisher);
        TPlatformData data(nullptr, nullptr, "", 1, true);
        // Standard error is captured only around SetupFolders, so the report must come from the
        // folder setup itself.
        testing::internal::CaptureStderr();
        data.SetupFolders(c.game);
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_NE(reported.find(c.reported), std::string::npos) << reported;
        EXPECT_EQ(data.GetUserDataFolder(), str((root + "/data" + c.folder).c_str()));
        EXPECT_TRUE(std::filesystem::is_directory(root + "/data" + c.folder));
    }
    // No folder was created outside the data home by any of the rejected names.
    EXPECT_FALSE(std::filesystem::exists(root + "/escape"));
    EXPECT_FALSE(std::filesystem::exists(root + "/b"));
}

// A common folder below the user folder is replaced by the user folder itself.
TEST_F(PlatformDataFolders, ACommonFolderInsideTheUserFolderIsNotUsed)
{
    environment.Set("KV_USER_DIR", (root + "/user").c_str());
    environment.Set("KV_COMMON_DIR", (root + "/user/common").c_str());
    TPlatformData data(nullptr, nullptr, "", 1, true);
    data.SetupFolders("Game");
    EXPECT_EQ(data.GetUserDataFolder(), str((root + "/user").c_str()));
    EXPECT_EQ(data.GetCommonDataFolder(), data.GetUserDataFolder());

    // A sibling whose name merely starts the same is no folder inside.
    environment.Set("KV_COMMON_DIR", (root + "/user-common").c_str());
    data.SetupFolders("Game");
    EXPECT_EQ(data.GetCommonDataFolder(), str((root + "/user-common").c_str()));
}

// The -wd= value may be quoted to carry spaces, and other switches before or after it are ignored.
TEST_F(PlatformDataFolders, WorkingDirectorySwitch)
{
    std::filesystem::create_directories(root + "/My Games");
    std::filesystem::create_directories(root + "/plain");
    struct Case
    {
        std::string commandLine;
        std::string expected;
    } cases[] = {
        {"-wd=\"" + root + "/My Games\" -other", root + "/My Games"},
        {"-x -wd=" + root + "/plain -other=1", root + "/plain"},
    };
    // Changing the current folder stays inside a child process.
    for (const Case& c : cases)
    {
        // The child logs to root/logfile.txt and exits 0 only if both the current folder moved and
        // the switch was logged.
        EXPECT_EXIT(
            {
                SetLogPath(root.c_str());
                TPlatformData data(nullptr, nullptr, c.commandLine.c_str(), 1, true);
                data.SetupFolders("Game");
                char current[PATH_MAX + 1] = {};
                bool moved = getcwd(current, sizeof(current)) != nullptr && c.expected == current;
                bool logged =
                    ReadFile(root + "/logfile.txt").find("Switching current directory to: " + c.expected) !=
                    std::string::npos;
                std::exit(moved && logged ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.commandLine;
    }
}

// --- Single instance --------------------------------------------------------------------------------

TEST_F(PlatformDataFolders, ASecondNormalStartRaisesTheFirstAndExitsWithZero)
{
    // The runtime folder decides where the lock and socket files live, so this keeps them inside
    // the temporary folder.
    std::string runtime = root + "/runtime";
    std::filesystem::create_directories(runtime);
    environment.Set("KV_RUNTIME_DIR", runtime.c_str());

    // "--multiple" and "-wnd=" reach here as allowMultiple: nothing is taken, so the normal start
    // after it is the first.
    TPlatformData multiple(nullptr, nullptr, "--multiple", 1, true);
    EXPECT_FALSE(multiple.HoldsInstanceLock());
    // The last argument false takes the lock; this object holds it for the rest of the test.
    TPlatformData first(nullptr, nullptr, "", 1, false);
    ASSERT_TRUE(first.HoldsInstanceLock());
    // A deep test folder makes the socket path too long for the plain name, so the stem may be hashed.
    str stem = TSingleInstance::MakeStem(str(runtime.c_str()), first.GetMutexName());
    EXPECT_TRUE(std::filesystem::exists(runtime + "/" + stem.CStr() + ".lock"));
    // Nothing has asked the first instance to come forward yet.
    EXPECT_EQ(first.ServiceRaiseRequests(), 0);

    // The fast style forks without starting the binary again, so the child shares this process's
    // settings and environment while the parent keeps the lock.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The second construction finds the lock, asks the holder to raise itself and exits with 0
    // inside its constructor; reaching std::exit(3) would fail the expectation.
    EXPECT_EXIT(
        {
            TPlatformData second(nullptr, nullptr, "", 1, false);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    // The parent now finds exactly the one request the child sent.
    EXPECT_EQ(first.ServiceRaiseRequests(), 1);

    // Like --multiple, a -wnd= switch takes no lock even while another instance holds it.
    TPlatformData another(nullptr, nullptr, "-wnd=12", 1, true);
    EXPECT_FALSE(another.HoldsInstanceLock());
}

// --- Display arithmetic -------------------------------------------------------------------------------

TEST(PlatformDataDisplay, StretchTakesTheDesktopShape)
{
    // Desktop size, requested size and the size StretchSize is expected to produce.
    struct Case
    {
        int desktopWidth, desktopHeight, width, height, expectedWidth, expectedHeight;
    } cases[] = {
        {1920, 1080, 1024, 768, 1365, 768},
        {1280, 1024, 1024, 768, 1024, 819},
        {1600, 1200, 1024, 768, 1024, 768},
        // Within 0.05 of the request's shape: unchanged.
        {1360, 1000, 1024, 768, 1024, 768},
        {1300, 1000, 1024, 768, 1024, 768},
        // No desktop or no request: unchanged, no division by zero.
        {0, 0, 1024, 768, 1024, 768},
        {1920, 1080, 0, 0, 0, 0},
    };
    // Worked: 1920x1080 has shape 1.778 against 1.333 for 1024x768, so the width grows to 768 ×
    // 1.778 = 1365; 1280x1024 has shape 1.25, so the height grows to 1024 / 1.25 = 819. A shape
    // 1.36 or 1.30 is within 0.05 of 1.333 and keeps the request.
    for (const Case& c : cases)
    {
        // Both outputs start at -1, so a case that left them unwritten would show up as -1.
        int32_t width = -1, height = -1;
        TPlatformData::StretchSize(c.width, c.height, c.desktopWidth, c.desktopHeight, &width, &height);
        EXPECT_EQ(width, c.expectedWidth) << c.desktopWidth << "x" << c.desktopHeight;
        EXPECT_EQ(height, c.expectedHeight) << c.desktopWidth << "x" << c.desktopHeight;
    }
}

TEST(PlatformDataDisplay, WindowFitsLeavesRoomForTheFrame)
{
    // Edges and frames count on both sides of the window, the caption only once at the top.
    TDesktopInfo desktop;
    desktop.width = 1280;
    desktop.height = 1024;
    desktop.usableWidth = 1280;
    desktop.usableHeight = 984;
    desktop.edgeWidth = 2;
    desktop.edgeHeight = 2;
    desktop.frameWidth = 4;
    desktop.frameHeight = 4;
    desktop.captionHeight = 24;
    // Room: 1280 - 12 = 1268 across, 984 - 12 - 24 = 948 down; the request must stay below both.
    struct Case
    {
        int width, height;
        bool fits;
    } cases[] = {
        {1024, 768, true}, {1267, 947, true}, {1268, 768, false}, {1024, 948, false}, {1280, 1024, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TPlatformData::WindowFits(c.width, c.height, desktop), c.fits)
            << c.width << "x" << c.height;

    // A desktop that cannot tell its usable part counts whole; one of the request's own size is too small.
    TDesktopInfo small;
    small.width = 1024;
    small.height = 768;
    EXPECT_FALSE(TPlatformData::WindowFits(1024, 768, small));
    EXPECT_TRUE(TPlatformData::WindowFits(800, 600, small));
}

TEST(PlatformDataDisplay, LetterboxOffsetHalvesTheDifferenceAndNeverGoesNegative)
{
    ClearSettings();
    // The letterbox offset is half the amount by which the effective size exceeds the requested
    // one on each axis, truncated: (1365 − 1024) / 2 = 170 and (819 − 768) / 2 = 25.
    TPlatformData data(nullptr, nullptr, "", 1, true);
    struct Case
    {
        int requestedWidth, requestedHeight, effectiveWidth, effectiveHeight, x, y;
    } cases[] = {
        {1024, 768, 1365, 768, 170, 0}, {1024, 768, 1024, 819, 0, 25}, {1024, 768, 1024, 768, 0, 0},
        {1024, 768, 1000, 800, 0, 0},   {1024, 768, 1100, 700, 0, 0},
    };
    // When either effective side is below the requested one, both offsets are 0: 1000x800 gives
    // (0, 0) although the height grew by 32.
    for (const Case& c : cases)
    {
        data.SetRequestedSize(c.requestedWidth, c.requestedHeight);
        data.SetEffectiveSize(c.effectiveWidth, c.effectiveHeight);
        EXPECT_EQ(data.GetLetterboxOffset(), (TScreenPoint{c.x, c.y}));
    }
}

// SetDisplayMode takes width, height, full screen, stretch and the antialiasing level.
TEST_F(PlatformRig, FullScreenStretchOnAWideDesktop)
{
    TDesktopInfo desktop;
    desktop.width = 1920;
    desktop.height = 1080;
    TScopedFakeDesktop fake(desktop);
    Start();
    // Full screen with stretch on a 16:9 desktop: the back buffer and the window take the
    // stretched 1365x768 size, while the requested width stays 1024.
    platform->SetDisplayMode(1024, 768, true, true, 0);
    ASSERT_NE(framework->GetDevice(), nullptr);
    EXPECT_EQ(framework->GetDeviceSettings().backBufferWidth, 1365u);
    EXPECT_EQ(framework->GetDeviceSettings().backBufferHeight, 768u);
    EXPECT_FALSE(framework->IsWindowed());
    EXPECT_EQ(data->GetRequestedWidth(), 1024);
    EXPECT_EQ(data->GetEffectiveWidth(), 1365);
    EXPECT_EQ(data->GetEffectiveHeight(), 768);
    EXPECT_EQ(data->GetLetterboxOffset(), (TScreenPoint{170, 0}));
    EXPECT_EQ(data->GetWindowWidth(), 1365);
    EXPECT_TRUE(framework->IsTimerRunning());
    EXPECT_TRUE(framework->HasWindow());

    // Back to windowed at the requested size; the device keeps existing.
    platform->SetDisplayMode(1024, 768, false, true, 0);
    EXPECT_EQ(framework->GetDeviceSettings().backBufferWidth, 1024u);
    EXPECT_EQ(data->GetLetterboxOffset(), (TScreenPoint{0, 0}));
}

// The switch the options and Alt+Enter make on a running device, on a desktop of another shape than
// the game's: the device layer's viewport is placed for the back buffer there is at each step, so the
// device refuses nothing, and the window is given the game's picture without the back buffer's bars.
TEST_F(PlatformRig, FullScreenOnAndOffOnADesktopOfAnotherShapeLogsNoDeviceError)
{
    TDesktopInfo desktop;
    desktop.width = 1280;
    desktop.height = 1024;
    TScopedFakeDesktop fake(desktop);
    Start();
    platform->SetDisplayMode(1024, 768, false, true, 0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(framework->GetPresentPicture(), TRect(0, 0, 1024, 768));

    // In full screen on a 5:4 desktop the back buffer is 819 high; the picture and the viewport
    // start 25 rows down and stay 768 high, 25 + 768 = 793.
    ASSERT_TRUE(platform->ApplyDisplayMode(true));
    EXPECT_EQ(framework->GetDeviceSettings().backBufferHeight, 819u);
    EXPECT_EQ(framework->GetPresentPicture(), TRect(0, 25, 1024, 793));
    EXPECT_EQ(Device().CallsNamed("SetViewport").back().ToString(), "SetViewport(0, 25, 1024, 768, 0, 1)");
    ASSERT_TRUE(Frame());

    ASSERT_TRUE(platform->ApplyDisplayMode(false));
    EXPECT_EQ(framework->GetDeviceSettings().backBufferHeight, 768u);
    EXPECT_EQ(framework->GetPresentPicture(), TRect(0, 0, 1024, 768));
    ASSERT_TRUE(Frame());
    // Any refused device call would have written "DX Error" to the log.
    EXPECT_EQ(Log().find("DX Error"), std::string::npos) << Log();
}

TEST_F(PlatformRig, AntialiasingStepsDownToWhatTheDeviceHas)
{
    Start();
    // Neither device multisamples: 6, 4 and 2 are refused in turn.
    platform->SetDisplayMode(800, 600, false, false, 6);
    ASSERT_NE(framework->GetDevice(), nullptr);
    EXPECT_EQ(data->GetAntialiasingLevel(), 0);
    EXPECT_EQ(data->GetAntialiasing(), 0);
    // Odd levels ask for none at once.
    platform->SetDisplayMode(800, 600, false, false, 3);
    EXPECT_EQ(data->GetAntialiasingLevel(), 0);
}

TEST_F(PlatformRig, RefusedSoundLevelLeavesNoDevice)
{
    Start();
    // The next cooperative level request of the sound device fails, and the display mode change
    // then gives up its device.
    GetSoundDevice()->FailNextCooperativeLevel(DEVERR_OUTOFVIDEOMEMORY);
    platform->SetDisplayMode(1024, 768, false, false, 0);
    EXPECT_EQ(framework->GetDevice(), nullptr);
    // The log names the place in platformdata where the failure was caught.
    EXPECT_NE(Log().find("File platformdata, Line 2273"), std::string::npos) << Log();
    // Without a device no frame can be rendered.
    EXPECT_FALSE(Frame());
}

// --- Frames and device life ---------------------------------------------------------------------------

TEST_F(PlatformRig, DeviceLossPausesSoundAndTheResetRestoresCursorLoaderAndSound)
{
    Start();
    platform->SetDisplayMode(1024, 768, false, false, 0);
    ASSERT_NE(framework->GetDevice(), nullptr);
    TDeviceTexturePtr image;
    // A 32 by 32 managed texture, matching the size the fake cursor reports.
    ASSERT_EQ(Device().CreateTexture(32, 32, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, image), DEV_OK);
    // The hotspot 5, 7 is what the reset must hand to the device again.
    platform->SetCursorImage(std::make_shared<TFakeCursor>(image), 5, 7);
    auto first = Device().CallsNamed("SetCursorProperties");
    ASSERT_EQ(first.size(), 1u);

    ASSERT_TRUE(Frame());
    EXPECT_FALSE(SoundPaused());
    EXPECT_EQ(updates, 1);

    // Present finds the device lost and the framework keeps it lost for a while.
    framework->SimulateDeviceLoss(true);
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(data->IsSoundPauseRequested());
    EXPECT_TRUE(SoundPaused());
    EXPECT_FALSE(Frame());
    // Only one update ran across the two frames of the loss.
    EXPECT_EQ(updates, 2);
    // The loader is not suspended while the device is merely lost; that happens in the reset.
    EXPECT_EQ(data->GetLoaderSuspendCount(), 0);

    // Clearing the recorded calls leaves only those of the reset, so the cursor call below must
    // come from it.
    Device().ClearCalls();
    framework->ReleaseDeviceLoss();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(updates, 3);
    EXPECT_FALSE(data->IsSoundPauseRequested());
    EXPECT_FALSE(SoundPaused());
    // The reset suspends and resumes the loader once each and leaves it running.
    EXPECT_EQ(data->GetLoaderSuspendCount(), 1);
    EXPECT_EQ(data->GetLoaderResumeCount(), 1);
    EXPECT_FALSE(TRendererImpl::Instance()->IsLoaderPaused());
    auto cursor = Device().CallsNamed("SetCursorProperties");
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_EQ(cursor[0].args[0], 5);
    EXPECT_EQ(cursor[0].args[1], 7);
    // The cursor is set up again with exactly the arguments of the first call.
    EXPECT_EQ(cursor[0].args, first[0].args);
    EXPECT_TRUE(TRendererImpl::Instance()->IsDeviceUsable());
    EXPECT_TRUE(platform->IsDeviceUsable());
}

// What a text object offers the reset: a count of the renderings asked for.
class TCountingText final : public GIVTextRefreshTexture
{
public:
    // Counts each rendering the reset asks for.
    void RefreshTexture() override { ++renders; }
    int renders = 0;
};

TEST_F(PlatformRig, AResetRendersTheTextOfLiveTextObjectsAgain)
{
    Start();
    platform->SetDisplayMode(1024, 768, false, false, 0);
    ASSERT_TRUE(Frame());
    GQWVFactory& factory = GQWVFactory::Instance();
    TCountingText text;
    // This local data shadows the fixture's member of the same name for the rest of the test.
    auto data = std::make_unique<GQWTextPObjectData>();
    // The task links the text object's data to the counting text; the factory keeps it in the
    // platform's refresh list.
    ASSERT_TRUE(factory.RegisterRefreshTask(data.get(), &text, true));

    // Without true the loss ends by itself, so the next frame finds it and the one after resets
    // the device.
    framework->SimulateDeviceLoss();
    EXPECT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(text.renders, 1);
    // A text object that is gone is not reached; its task leaves the list at the next reset.
    data.reset();
    framework->SimulateDeviceLoss();
    EXPECT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(text.renders, 1);
    EXPECT_EQ(platform->GetRefreshTaskList().GetCount(), 0u);
    // The factory is a singleton and would otherwise carry this test's tasks into later tests.
    GQWVFactory::DestroyInstance();
}

TEST_F(PlatformRig, LossWhileInactiveKeepsSoundPausedUntilTheResetActivates)
{
    Start();
    platform->SetDisplayMode(1024, 768, false, false, 0);
    ASSERT_TRUE(Frame());
    // Deactivation pauses the sound on its own.
    data->WindowProc(nullptr, WM_ACTIVATE, WA_INACTIVE, 0, nullptr);
    EXPECT_TRUE(SoundPaused());

    framework->SimulateDeviceLoss();
    EXPECT_TRUE(Frame());
    // Only an active application asks for the pause; inactivity pauses already.
    EXPECT_FALSE(data->IsSoundPauseRequested());
    EXPECT_TRUE(SoundPaused());

    events.clear();
    // The reset reactivates the application, which resumes the sound and sends one activation
    // event.
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(data->IsActive());
    EXPECT_FALSE(SoundPaused());
    // The reset reported the application active; the activation reached the game in the same frame.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kActivate);
    EXPECT_EQ(events[0].code, 1);
    // The loader is suspended and resumed once each even though the loss came while inactive.
    EXPECT_EQ(data->GetLoaderSuspendCount(), 1);
    EXPECT_EQ(data->GetLoaderResumeCount(), 1);
}

TEST_F(PlatformRig, FrameRenderClearsTheWholeClientAndRendersEvenWhenTheClearFails)
{
    Start();
    platform->SetDisplayMode(640, 480, false, false, 0);
    // A viewport smaller than the client area, which the frame must restore after clearing.
    TDevViewport inner{10, 20, 100, 50, 0.0f, 1.0f};
    ASSERT_EQ(Device().SetViewport(&inner), DEV_OK);
    Device().ClearCalls();
    // The next Clear fails; the frame still renders and logs where the failure was caught in
    // platformdata.
    Device().FailNext("Clear", DEVERR_OUTOFVIDEOMEMORY);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(renders, 1);
    EXPECT_NE(Log().find("File platformdata, Line 1022"), std::string::npos) << Log();

    std::vector<std::string> calls;
    for (const TRecordedCall& call : Device().Calls())
        if (call.name == "SetViewport" || call.name == "Clear") calls.push_back(call.ToString());
    // The whole client area is cleared under a full viewport, then the inner viewport comes back.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "SetViewport(0, 0, 640, 480, 0, 1)");
    EXPECT_EQ(calls[1].rfind("Clear(", 0), 0u);
    EXPECT_EQ(calls[2], "SetViewport(10, 20, 100, 50, 0, 1)");
}

TEST_F(PlatformRig, ActivationInDialogBoxModeRendersTwoPlainFrames)
{
    Start();
    // Full screen without stretch, with dialog-box mode asked for.
    platform->SetDisplayMode(1024, 768, true, false, 0);
    platform->SetDialogBoxMode(true);
    data->WindowProc(nullptr, WM_ACTIVATE, WA_INACTIVE, 0, nullptr);
    data->WindowProc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0, nullptr);
    Device().ClearCalls();
    // Reactivation in dialog-box mode renders two extra frames with the mode off before the normal
    // frame with it on, and the device is switched off and on in that order.
    ASSERT_TRUE(Frame());
    EXPECT_EQ(renders, 3);
    EXPECT_EQ(dialogModeAtRender, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(data->IsDialogBoxModeRequested());
    auto dialog = Device().CallsNamed("SetDialogBoxMode");
    ASSERT_EQ(dialog.size(), 2u);
    EXPECT_EQ(dialog[0].args[0], 0);
    EXPECT_EQ(dialog[1].args[0], 1);

    // Something switching it off during those frames keeps it off.
    onRender = [this]()
    {
        if (renders == 4) platform->SetDialogBoxMode(false);
    };
    data->WindowProc(nullptr, WM_ACTIVATE, WA_INACTIVE, 0, nullptr);
    data->WindowProc(nullptr, WM_ACTIVATE, WA_CLICKACTIVE, 0, nullptr);
    ASSERT_TRUE(Frame());
    EXPECT_FALSE(data->IsDialogBoxModeRequested());

    // Without dialog-box mode an activation renders nothing extra.
    data->WindowProc(nullptr, WM_ACTIVATE, WA_INACTIVE, 0, nullptr);
    data->WindowProc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0, nullptr);
    int before = renders;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(renders, before + 1);
}

TEST_F(PlatformRig, ShutdownMarksTheSettingAndDetaches)
{
    Start();
    platform->SetDisplayMode(1024, 768, false, false, 0);
    // The "0" default is returned, so the setting does not exist before shutdown.
    EXPECT_EQ(GetSetting("shutdown", "0"), str("0"));
    // The device layer shuts the framework down when the renderer goes.
    TRenderer::DestroyInstance();
    // The framework is shut down, its device released and the shutdown setting set to "1".
    EXPECT_TRUE(framework->IsShutDown());
    EXPECT_EQ(GetSetting("shutdown"), str("1"));
    EXPECT_EQ(framework->GetDevice(), nullptr);
}

// --- Settings listener ---------------------------------------------------------------------------------

TEST_F(PlatformRig, SettingsListenerActsOncePlatformExists)
{
    // Settings are cleared first, so the scale set before Start is the only earlier value.
    ClearSettings();
    SetSetting("viewportscale", "2.5");
    Start();
    // Set before the platform existed: not seen.
    EXPECT_FLOAT_EQ(data->GetViewScale(), 1.0f);
    SetSetting("viewportscale", "0.5");
    bool hosted = true;
    // The optional argument receives whether the platform counts as hosted, false here.
    EXPECT_FLOAT_EQ(data->GetViewScale(&hosted), 0.5f);
    EXPECT_FALSE(hosted);
    // The platform's own default reached the log module.
    EXPECT_EQ(GetMemoryLimit(), 0x20000000);
    // Later changes of memorymax reach the log module's memory limit through the listener.
    SetSetting("memorymax", "1234");
    EXPECT_EQ(GetMemoryLimit(), 1234);
    // Without a device the description says so.
    SetSetting("getspecs", "");
    EXPECT_NE(std::string(GetSetting("specs").CStr()).find("NoDX9"), std::string::npos);
}

} // namespace
