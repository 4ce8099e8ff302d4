/*
 * Tests the platform that the composition root builds, along with device acceptance and the system
 * description, all against global state that each fixture sets and restores. PlatformTest points
 * the folder environment and file layer at a temporary tree. Start creates platform data, sets up
 * its folders, routes the log to its user folder and then creates the platform. StartWithDevice
 * also attaches a framework whose devices are recording devices, and builds the renderer. The
 * system is reached only through replaceable seams: a URL opener, a clipboard, texture hooks, a
 * fake desktop, a time source and a format probe, each installed and removed around the code that
 * uses it.
 */
#include "shell/platform.h"

#include "core/file.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/memory_file.h"
#include "core/platform/desktop.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "core/time_source.h"
#include "core/version.h"
#include "media/services/cursor_link.h"
#include "media/services/game_state.h"
#include "media/sound/sound_manager.h"
#include "render/device/recording/recording_device.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"
#include "render/text_layout_link.h"
#include "shell/composition_root.h"
#include "shell/device_acceptance.h"
#include "shell/framework.h"
#include "shell/platform_data.h"
#include "shell/shell_test_support.h"
#include "support/temp_tree.h"
#include "ui/modal_window.h"
#include "ui/text_layout.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace KV50
{
namespace
{

using test::RecordingFactory;

// A spreadsheet-XML string table with a single row that maps the key Hello to its text. Written as
// assets/strings.xml, it lets a test see the platform load a string table.
const char* const kStringsXml = R"(<?xml version="1.0"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">
 <Worksheet ss:Name="Texts"><Table>
  <Row><Cell><Data ss:Type="String">Hello</Data></Cell><Cell><Data ss:Type="String">Hello there</Data></Cell></Row>
 </Table></Worksheet>
</Workbook>
)";

// The platform built through the composition root, optionally with a framework on the recording device.
class PlatformTest : public ::testing::Test
{
protected:
    // Points the folder environment at the tree and creates its assets folder before any platform
    // exists, so asset scanning and the user folder land inside the tree. Each test then calls
    // Start or StartWithDevice itself.
    void SetUp() override
    {
        mTree.SetFolderEnv();
        mTree.MakeFolder("assets");
        mTree.UseForFileLayer();
    }

    // The platform is torn down first. Then the hooks are reset to an empty set, the log path is
    // cleared and the settings are emptied, so one test's hooks, log file or settings do not carry
    // into the next.
    void TearDown() override
    {
        Stop();
        TPlatform::SetHooks(TPlatform::THooks());
        SetLogPath(nullptr);
        ClearSettings();
    }

    // Releasing the root tears down what it built, and only then are the borrowed pointers nulled
    // and the shared device dropped. A second call has no further effect, because resetting empty
    // pointers does nothing.
    void Stop()
    {
        mRoot.reset();
        mData = nullptr;
        mPlatform = nullptr;
        mDevice.reset();
    }

    // The order matters. The platform data must exist with its folders set up before the log path
    // can be taken from its user folder. The platform comes last so that its start-up lines go to
    // that file. mData and mPlatform point into objects the root owns.
    void Start(const char* commandLine = "")
    {
        mRoot = std::make_unique<TCompositionRoot>();
        mData = &mRoot->CreatePlatformData(nullptr, nullptr, commandLine, 1, true);
        mData->SetupFolders("Test");
        SetLogPath(mData->GetUserDataFolder().CStr());
        mPlatform = &mRoot->CreatePlatform();
    }

    // RecordingFactory stores each device it makes in mDevice, so tests set a display mode before
    // they use the device.
    void StartWithDevice(const char* commandLine = "")
    {
        Start(commandLine);
        mRoot->AttachFramework(std::make_unique<TFramework>(RecordingFactory(&mDevice)));
        mRoot->CreateRenderer();
    }

    // The log is logfile.txt in the user folder, which SetupFolders("Test") places under user/ in
    // the tree.
    std::string Log() const { return mTree.Read("user/logfile.txt"); }

    KV50::Test::TTempTree mTree;
    std::unique_ptr<TCompositionRoot> mRoot;
    TPlatformData* mData = nullptr;
    TPlatform* mPlatform = nullptr;
    std::shared_ptr<TRecordingDevice> mDevice;
};

// ---- Start-up and teardown ------------------------------------------------------------------------------

TEST_F(PlatformTest, StartUpSetsItsDefaultsAndLogsTheVersionLine)
{
    // As the checks below show, -url=a.b/c becomes the downloadurl setting and the bare
    // --stringtest switch sets stringtest to 1.
    Start("-url=a.b/c --stringtest");
    ASSERT_EQ(TPlatform::Get(), mPlatform);
    EXPECT_STREQ(GetSetting("memorymax").CStr(), "536870912");
    EXPECT_STREQ(GetSetting("virtualvram").CStr(), "54525952");
    EXPECT_EQ(GetMemoryLimit(), 536870912);
    EXPECT_STREQ(GetSetting("buildtag").CStr(), "KelvaneGame");
    EXPECT_STREQ(GetSetting("gamename").CStr(), "Kelvane Application");
    EXPECT_STREQ(GetSetting("version").CStr(), GetBuildVersionString());
    EXPECT_STREQ(GetSetting("cheatmode").CStr(), "0");
    // Only the length of the generated computer id is fixed: 16 characters.
    EXPECT_EQ(GetSetting("computerid").Length(), 16);
    EXPECT_STREQ(GetSetting("downloadurl").CStr(), "a.b/c");
    EXPECT_STREQ(GetSetting("stringtest").CStr(), "1");
    EXPECT_STREQ(GetUserFolder().CStr(), mData->GetUserDataFolder().CStr());
    EXPECT_NE(Log().find(std::string("Kelvane Application, version ") + GetBuildVersionString() + "."),
              std::string::npos);
    TWindowManager* manager = mPlatform->GetWindowManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->GetWindowScript(), nullptr);
    EXPECT_TRUE(manager->GetWindowScript()->HasWindowType("XSellWindow"));
    EXPECT_TRUE(manager->GetWindowScript()->HasFunction("SetTopModalOnly"));
    // No "strings.xml": labels stay untranslated.
    EXPECT_FALSE(manager->GetWindowScript()->GetTranslateLabels());
}

TEST_F(PlatformTest, TheWindowScriptRunsEveryFrameWithTheHubsGlobalsAndTheOverlayWritesRichText)
{
    // Unlike Start, this registers the services before the platform is created, so the game-state
    // hub can come into being alongside the platform.
    mRoot = std::make_unique<TCompositionRoot>();
    mRoot->RegisterServices();
    mData = &mRoot->CreatePlatformData(nullptr, nullptr, "", 1, true);
    mData->SetupFolders("Test");
    SetLogPath(mData->GetUserDataFolder().CStr());
    mPlatform = &mRoot->CreatePlatform();
    TWindowScript* script = mPlatform->GetWindowManager()->GetWindowScript();
    ASSERT_NE(script, nullptr);
    // The window script is a task of the platform, which is how it runs every frame.
    EXPECT_TRUE(mPlatform->GetTaskList().Contains(script));
    // The state functions appear in the script only once the hub has been fetched. Before that
    // GetState is absent; after GetInstance, both GetState and _SetState are present.
    EXPECT_FALSE(script->HasFunction("GetState"));
    ASSERT_NE(TGameState::GetInstance(), nullptr);
    EXPECT_TRUE(script->HasFunction("GetState"));
    EXPECT_TRUE(script->HasFunction("_SetState"));
    // CreateTextLayout and MakeOverlayTextLayout, given the same arguments, must build objects of
    // the same dynamic type.
    const auto overlay = CreateTextLayout("x", 512, 512, 0, "", 16, TColor(1, 0, 0, 1));
    const auto rich = MakeOverlayTextLayout("x", 512, 512, 0, "", 16, TColor(1, 0, 0, 1));
    const auto& overlayLayout = *overlay;
    const auto& richLayout = *rich;
    EXPECT_EQ(typeid(overlayLayout), typeid(richLayout));
    TGameState::DestroyInstance();
    // The script leaves the task list before it goes.
    Stop();
}

TEST_F(PlatformTest, LoadedStringTableSwitchesLabelTranslationOn)
{
    // Written before Start because the string table is loaded while the platform starts, and a
    // loaded table turns label translation on.
    mTree.Write("assets/strings.xml", kStringsXml);
    Start();
    EXPECT_TRUE(mPlatform->GetWindowManager()->GetWindowScript()->GetTranslateLabels());
    str text;
    EXPECT_TRUE(mPlatform->GetStringTable()->Find("Hello", text));
}

TEST_F(PlatformTest, BuiltInCursorIsOfferedUnlessARealFileHasItsName)
{
    Start();
    // A table entry starting with '&' is the built-in cursor image rather than a file on disk.
    const str target = FileTableLookup("__systemcursor__.png");
    ASSERT_EQ(target.CStr()[0], '&');
    TFile file;
    ASSERT_TRUE(file.Open("__systemcursor__.png", kFileRead));
    // In a PNG, the first 24 bytes hold the 8-byte signature, whose bytes 1 to 3 read PNG,
    // followed by the header chunk's length and type, then its width at bytes 16 to 19 and its
    // height at bytes 20 to 23.
    unsigned char header[24] = {};
    ASSERT_EQ(file.Read(header, 24), 24);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header) + 1, 3), "PNG");
    // Width and height, big-endian, in the header chunk.
    EXPECT_EQ(header[19], 32);
    EXPECT_EQ(header[23], 32);
    file.Close();

    // After the table is emptied and the asset roots are mounted again, a real file with the same
    // name wins over the built-in entry.
    ClearFileTable();
    mTree.Write("assets/__systemcursor__.png", "real");
    MountAssetRoots();
    EXPECT_NE(FileTableLookup("__systemcursor__.png").CStr()[0], '&');
}

TEST_F(PlatformTest, EarlyAccessRegistersItsMetricsHandlers)
{
    mTree.Write("assets/glimmerly.qwmod", "x");
    SetSetting("glimmerly", "1");
    Start();
    EXPECT_TRUE(IsEarlyAccess());
    // One for the setting, one for the file.
    EXPECT_EQ(TGameState::GetInstance()->GetHandlerCount(), 2u);
    TGameState::DestroyInstance();
    // Early access is global state that survives Stop, so it is switched off here so that later
    // tests do not see it.
    SetEarlyAccess(false);
}

TEST_F(PlatformTest, ServiceLinksTieTheHubToThePlatformAndItsMuteToTheSoundManager)
{
    // Services are registered by hand instead of through Start, so the hub can be checked in the
    // gap between registering them and building the platform.
    mRoot = std::make_unique<TCompositionRoot>();
    mRoot->RegisterServices();
    // The portal switches run before the platform exists: the hub must wait for it.
    EXPECT_EQ(TGameState::GetInstance(), nullptr);
    mData = &mRoot->CreatePlatformData(nullptr, nullptr, "", 1, true);
    mData->SetupFolders("Test");
    mPlatform = &mRoot->CreatePlatform();
    ASSERT_NE(TGameState::GetInstance(), nullptr);
    // With the sound manager in place, the global volume set through the hub link is the one the
    // sound manager reports for group -1: 0.25 in, 0.25 out.
    mRoot->CreateSoundManager();
    GetGameStateLink().SetGlobalVolume(0.25f);
    EXPECT_FLOAT_EQ(TSoundManager::GetInstance()->GetGroupVolume(-1), 0.25f);
    // The cursor link forwards to the platform: hiding the cursor through the link is what the
    // platform's IsCursorShown then reports.
    EXPECT_TRUE(GetCursorLink().IsCursorShown());
    GetCursorLink().ShowCursor(false);
    EXPECT_FALSE(mPlatform->IsCursorShown());
    TGameState::DestroyInstance();
    Stop();
    // Gone with the root: the defaults are back.
    EXPECT_TRUE(GetGameStateLink().CanCreateHub());
    EXPECT_FLOAT_EQ(GetGameStateLink().GetGlobalVolume(), 1.0f);
}

// A task that counts its own deletion through a shared counter, so tests can see who deletes it
// and when. The detached field is what IsDetached reports.
struct TCountedTask : TTask
{
    explicit TCountedTask(int* deleted_) : deleted(deleted_) {}
    ~TCountedTask() override { ++*deleted; }
    bool Execute() override { return true; }
    bool IsDetached() const override { return detached; }
    int* deleted;
    bool detached = false;
};

// A root screen that counts its deletion the same way, to show that the window manager deletes its
// root at teardown.
struct TCountedWindow : TScreen
{
    explicit TCountedWindow(int* deleted_) : deleted(deleted_) {}
    ~TCountedWindow() override { ++*deleted; }
    int* deleted;
};

TEST_F(PlatformTest, TeardownDeletesWhatThePlatformOwnsAndEmptiesTheSettings)
{
    Start();
    int deleted = 0;
    // Ownership passes to the platform and the test deletes nothing. The counter reaching 3 after
    // Stop shows that the task list, the refresh list and the window manager each deleted their
    // object.
    mPlatform->AddTask(new TCountedTask(&deleted));
    mPlatform->AddRefreshTask(new TCountedTask(&deleted));
    mPlatform->GetWindowManager()->SetRoot(new TCountedWindow(&deleted));
    Stop();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(TPlatform::Get(), nullptr);
    EXPECT_EQ(TWindowManager::GetInstance(), nullptr);
    EXPECT_FALSE(HasSetting("gamename"));
    EXPECT_TRUE(FileTableKeys().empty());
    // Teardown also clears the engine timer start back to 0.
    EXPECT_EQ(GetEngineTimerStart(), 0u);
}

TEST_F(PlatformTest, AddingARefreshTaskDropsTheDetachedOnes)
{
    Start();
    int deleted = 0;
    // A detached task is added first, then a normal one. By the time the second is added, the
    // detached one has been dropped and deleted, leaving one deletion and one refresh task.
    auto* detached = new TCountedTask(&deleted);
    detached->detached = true;
    TProgramLink* link = GetProgramLink();
    // The program link is the platform itself, seen through its link interface.
    ASSERT_EQ(link, mPlatform);
    link->AddRefreshTask(detached);
    link->AddRefreshTask(new TCountedTask(&deleted));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(mPlatform->GetRefreshTaskList().GetCount(), 1u);
    EXPECT_EQ(link->GetStringTable(), mPlatform->GetStringTable());
    Stop();
}

TEST_F(PlatformTest, TimerStartsNearZeroAndFollowsTheTimeSource)
{
    // The virtual clock starts at 50000 and is installed before Start, so the timer's zero point
    // is taken from it. The timer reads 0, then 1234 after advancing 1234, then 1334 because
    // Sleep(100) advances the same clock.
    TVirtualTimeSource clock(50000);
    TScopedTimeSource useClock(clock);
    Start();
    EXPECT_EQ(TPlatform::GetTimer(), 0u);
    clock.Advance(1234);
    EXPECT_EQ(TPlatform::GetTimer(), 1234u);
    TPlatform::Sleep(100);
    EXPECT_EQ(TPlatform::GetTimer(), 1334u);
}

// ---- URLs and the clipboard ------------------------------------------------------------------------------

class TRecordingOpener final : public TUrlOpener
{
public:
    // Records each address instead of opening it and reports success, so tests see exactly what
    // would reach the desktop.
    bool OpenWithDesktop(const str& url) override
    {
        desktop.push_back(url.CStr());
        return true;
    }
    // Records the argument list of each program start, one vector per call.
    bool StartProgram(const std::vector<str>& arguments) override
    {
        programs.emplace_back();
        for (const str& argument : arguments)
            programs.back().push_back(argument.CStr());
        return true;
    }
    std::vector<std::string> desktop;
    std::vector<std::vector<std::string>> programs;
};

class OpenUrlTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        // The recording opener is installed after the platform fixture's setup and removed before
        // its teardown, so no test opens a real address.
        PlatformTest::SetUp();
        SetUrlOpener(&mOpener);
    }
    void TearDown() override
    {
        SetUrlOpener(nullptr);
        PlatformTest::TearDown();
    }
    TRecordingOpener mOpener;
};

TEST_F(OpenUrlTest, OnlyWebAndMailAddressesAreOpened)
{
    Start();
    // Opened cases are http, https in any letter case, and mailto with something after the scheme.
    // Refused cases are other schemes, bare paths, schemes with nothing after them, the empty
    // string, and an address containing a newline.
    const struct
    {
        const char* url;
        bool opened;
    } cases[] = {
        {"http://example.com/a?b=c", true},
        {"https://example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:someone@example.com", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"http:", false},
        {"http://", false},
        {"mailto:", false},
        {"", false},
        {"https://example.com/\n--upload", false},
    };
    for (const auto& c : cases)
    {
        // Cleared for each case so the count below belongs to that case alone. Each refusal must
        // also leave an OpenUrl refused line in the log, and no case may start a program.
        mOpener.desktop.clear();
        EXPECT_EQ(mPlatform->OpenUrl(c.url), c.opened) << c.url;
        EXPECT_EQ(mOpener.desktop.size(), c.opened ? 1u : 0u) << c.url;
        if (!c.opened)
        {
            EXPECT_NE(Log().find(std::string("OpenUrl refused")), std::string::npos) << c.url;
        }
    }
    EXPECT_TRUE(mOpener.programs.empty());
}

TEST_F(OpenUrlTest, HostModeStartsTheHostProgramWithTheAddressAsOneArgument)
{
    // The expected arguments show that the -host value is just /opt/browser/run; the --x after the
    // space is not part of it.
    Start("-host=/opt/browser/run --x");
    mData->SetHosted(true);
    // The space and the semicolon must reach the host program inside a single argument, exactly as
    // given.
    const char* url = "https://example.com/a b;rm -rf x";
    EXPECT_TRUE(mPlatform->OpenUrl(url));
    ASSERT_EQ(mOpener.programs.size(), 1u);
    EXPECT_EQ(mOpener.programs[0], (std::vector<std::string>{"/opt/browser/run", url}));
    EXPECT_TRUE(mOpener.desktop.empty());
    // Outside host-window mode the switch is not used.
    mData->SetHosted(false);
    EXPECT_TRUE(mPlatform->OpenUrl("https://example.com"));
    EXPECT_EQ(mOpener.programs.size(), 1u);
    EXPECT_EQ(mOpener.desktop.size(), 1u);
}

// A clipboard that fails in both directions while busy, so the platform's handling of a failing
// clipboard can be checked.
class TFakeClipboard final : public TClipboard
{
public:
    bool SetText(const str& value) override
    {
        if (busy) return false;
        text = value.CStr();
        return true;
    }
    bool GetText(str& value) override
    {
        if (busy) return false;
        value = text.c_str();
        return true;
    }
    bool busy = false;
    std::string text;
};

TEST_F(PlatformTest, ClipboardCarriesUtf8BothWaysAndFailsQuietlyWhenBusy)
{
    Start();
    TFakeClipboard clipboard;
    SetClipboard(&clipboard);
    // UTF-8 bytes go in and come back unchanged. While the clipboard is busy, setting returns
    // false and reading yields an empty string.
    EXPECT_TRUE(mPlatform->StringToClipboard("caf\xc3\xa9"));
    EXPECT_STREQ(mPlatform->GetClipboardText().CStr(), "caf\xc3\xa9");
    clipboard.busy = true;
    EXPECT_FALSE(mPlatform->StringToClipboard("x"));
    EXPECT_STREQ(mPlatform->GetClipboardText().CStr(), "");
    SetClipboard(nullptr);
}

// ---- Cursor and display mode ------------------------------------------------------------------------------

TEST_F(PlatformTest, ShowCursorTwiceMakesOneDeviceCall)
{
    StartWithDevice();
    // A display mode is set first so that a device exists. The calls made while setting it are
    // then cleared, so only ShowCursor calls are counted.
    mPlatform->SetDisplayMode(1024, 768, false, false, 0);
    ASSERT_NE(mDevice, nullptr);
    mDevice->ClearCalls();
    mPlatform->ShowCursor(false);
    // The second hide matches the current state, so only the first one reaches the device.
    mPlatform->ShowCursor(false);
    EXPECT_EQ(mDevice->CountCalls("ShowCursor"), 1u);
    EXPECT_FALSE(mPlatform->IsCursorShown());
}

// A 32 by 32 texture that cannot be locked. It serves only as a distinct object for the cursor to
// hand back.
class TPlainTexture final : public TTexture
{
public:
    bool Lock(TColor32**, int32_t*, int32_t) override { return false; }
    void Unlock() override {}
    int32_t GetWidth() override { return 32; }
    int32_t GetHeight() override { return 32; }
    bool IsRenderTarget() override { return false; }
};

TEST_F(PlatformTest, EmptyCursorImageIsTheBuiltInArrowWithHotSpotOneOne)
{
    std::vector<std::string> asked;
    auto arrow = std::make_shared<TPlainTexture>();
    TPlatform::THooks hooks;
    // The hook records every name it is asked for and always returns the same arrow, so the test
    // sees how often, and under what name, the built-in cursor is loaded.
    hooks.getTexture = [&](const str& name)
    {
        asked.push_back(name.CStr());
        return arrow;
    };
    TPlatform::SetHooks(hooks);
    Start();
    // A null image selects the built-in arrow, and the given hot spot does not apply to it: both
    // 7,9 and 3,3 come back as 1,1.
    mPlatform->SetCursorImage(nullptr, 7, 9);
    mPlatform->SetCursorImage(nullptr, 3, 3);
    int x = 0, y = 0;
    EXPECT_EQ(mPlatform->GetCursorImage(&x, &y), arrow);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    // Loaded once, then kept.
    EXPECT_EQ(asked, std::vector<std::string>{"__systemcursor__.png?alpha"});

    auto own = std::make_shared<TPlainTexture>();
    // An image of one's own keeps the hot spot it was given, here 4,5.
    mPlatform->SetCursorImage(own, 4, 5);
    EXPECT_EQ(mPlatform->GetCursorImage(&x, &y), own);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 5);
}

TEST_F(PlatformTest, FirstDisplayModeMakesTheRootScreenOnce)
{
    StartWithDevice();
    TWindowManager* manager = mPlatform->GetWindowManager();
    // The first mode creates a TScreen root of the mode's size, which is also the top modal, and
    // sets the renderer's clip rectangle to match.
    mPlatform->SetDisplayMode(800, 600, false, false, 0);
    TWindow* root = manager->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsKindOf(TScreen::ClassId()));
    EXPECT_EQ(root->GetRect(), TRect(0, 0, 800, 600));
    EXPECT_EQ(manager->GetTopModal(), root);
    EXPECT_EQ(TRenderer::Instance()->GetClipRect(), TRect(0, 0, 800, 600));
    EXPECT_TRUE(mPlatform->IsDeviceUsable());

    // A second mode keeps the same root and only resizes the clip rectangle.
    mPlatform->SetDisplayMode(1024, 768, false, false, 0);
    EXPECT_EQ(manager->GetRoot(), root);
    EXPECT_EQ(TRenderer::Instance()->GetClipRect(), TRect(0, 0, 1024, 768));
    int width = 0, height = 0, antialiasing = -1;
    bool fullScreen = true, stretch = true;
    mPlatform->GetDisplayMode(&width, &height, &fullScreen, &stretch, &antialiasing);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_FALSE(fullScreen);
    EXPECT_FALSE(stretch);
    EXPECT_EQ(antialiasing, 0);
    // Passing null for every output must be accepted.
    mPlatform->GetDisplayMode(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(PlatformTest, PqSwitchAlwaysReportsWindowed)
{
    // With no switch the full-screen request is kept; with -pq=1 the same request reports
    // windowed, both from IsFullScreen and from GetDisplayMode. Each pass starts and stops its own
    // platform.
    for (const char* commandLine : {"", "-pq=1"})
    {
        SCOPED_TRACE(commandLine);
        StartWithDevice(commandLine);
        mPlatform->SetDisplayMode(1024, 768, true, false, 0);
        bool fullScreen = false;
        mPlatform->GetDisplayMode(nullptr, nullptr, &fullScreen, nullptr, nullptr);
        EXPECT_EQ(mPlatform->IsFullScreen(), std::string(commandLine).empty());
        EXPECT_EQ(fullScreen, std::string(commandLine).empty());
        Stop();
    }
}

TEST_F(PlatformTest, WindowedModeThatDoesNotFitTheDesktopChangesNothing)
{
    StartWithDevice();
    mPlatform->SetDisplayMode(1024, 768, true, false, 0);
    // A desktop exactly the size of the 1024 by 768 mode leaves no room for the frame and caption,
    // so switching to windowed fails and full screen stays. The 1920 by 1080 desktop below has
    // room.
    TDesktopInfo small;
    small.width = small.usableWidth = 1024;
    small.height = small.usableHeight = 768;
    small.frameWidth = small.frameHeight = 4;
    small.captionHeight = 20;
    {
        TScopedFakeDesktop desktop(small);
        EXPECT_FALSE(mPlatform->ApplyDisplayMode(false));
        EXPECT_TRUE(mPlatform->IsFullScreen());
    }
    TDesktopInfo large = small;
    large.width = large.usableWidth = 1920;
    large.height = large.usableHeight = 1080;
    TScopedFakeDesktop desktop(large);
    EXPECT_TRUE(mPlatform->ApplyDisplayMode(false));
    EXPECT_FALSE(mPlatform->IsFullScreen());
    EXPECT_TRUE(mPlatform->SetStretchMode(true));
    EXPECT_TRUE(mPlatform->GetStretchMode());
}

TEST_F(PlatformTest, DialogBoxModeSwitchedOffIsMarkedDropped)
{
    StartWithDevice();
    mPlatform->SetDisplayMode(1024, 768, true, false, 0);
    // Turning dialog-box mode off after it was on both clears the request and marks it dropped.
    // Each switch costs one device call, two in all.
    mPlatform->SetDialogBoxMode(true);
    EXPECT_TRUE(mData->IsDialogBoxModeRequested());
    EXPECT_FALSE(mData->IsDialogModeDropped());
    mPlatform->SetDialogBoxMode(false);
    EXPECT_FALSE(mData->IsDialogBoxModeRequested());
    EXPECT_TRUE(mData->IsDialogModeDropped());
    EXPECT_EQ(mDevice->CountCalls("SetDialogBoxMode"), 2u);
}

// ---- Device acceptance
// ----------------------------------------------------------------------------------------

class DeviceAcceptanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Logs go to a folder in the tree. The acceptance log state is reset so that lines logged
        // only on a change appear afresh in each test.
        SetLogPath(mTree.MakeFolder("log").c_str());
        ResetDeviceAcceptanceLog();
    }
    void TearDown() override
    {
        // The format probe is global, so it is reset to keep a refusing probe from one test out of
        // the next.
        SetTextureFormatProbe(nullptr);
        SetLogPath(nullptr);
        ClearSettings();
    }
    std::string Log() const { return mTree.Read("log/logfile.txt"); }

    KV50::Test::TTempTree mTree;
    TRecordingDevice mDevice;
};

TEST_F(DeviceAcceptanceTest, RefusalsLogTheirLine)
{
    // Each profile lists one format with one of the three needed usages missing, and ends with an
    // FMT_UNKNOWN entry.
    const TDevFormatSupport noBlending[] = {{FMT_X8R8G8B8, USAGE_RENDERTARGET | USAGE_QUERY_WRAPANDMIP},
                                            {FMT_UNKNOWN, 0}};
    const TDevFormatSupport noWrap[] = {
        {FMT_X8R8G8B8, USAGE_RENDERTARGET | USAGE_QUERY_POSTPIXELSHADER_BLENDING}, {FMT_UNKNOWN, 0}};
    const TDevFormatSupport noTarget[] = {
        {FMT_X8R8G8B8, USAGE_QUERY_WRAPANDMIP | USAGE_QUERY_POSTPIXELSHADER_BLENDING}, {FMT_UNKNOWN, 0}};
    struct TCase
    {
        const char* name;
        std::function<void(TDevCaps&)> caps;
        const TDevFormatSupport* profile;
        const char* setting;
        const char* line;
    };
    // Each case breaks one requirement of otherwise default caps or formats. The two shader cases
    // set needshaders along with the lowered version.
    const TCase cases[] = {
        {"alpha test", [](TDevCaps& c) { c.alphaCmpCaps &= ~uint32_t(PCMPCAPS_GREATEREQUAL); }, nullptr,
         nullptr, "Device failed: No support for alpha test D3DCMP_GREATEREQUAL"},
        {"blending", nullptr, noBlending, nullptr, "Device failed: No support for alpha blending."},
        {"wrap", nullptr, noWrap, nullptr, "Device failed: No support for texture wrapping and mipmapping."},
        {"target", nullptr, noTarget, nullptr, "Device failed: No support for render target textures."},
        {"dynamic", [](TDevCaps& c) { c.caps2 &= ~uint32_t(CAPS2_DYNAMICTEXTURES); }, nullptr, nullptr,
         "Device failed: No support for dynamic textures."},
        {"pixel shader", [](TDevCaps& c) { c.pixelShaderVersion = DevPixelShaderVersion(1, 1); }, nullptr,
         "needshaders", "Device failed: No support for pixel shader 1.4."},
        {"vertex shader", [](TDevCaps& c) { c.vertexShaderVersion = DevVertexShaderVersion(1, 0); }, nullptr,
         "needshaders", "Device failed: No support for vertex shader 1.1."},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh device is made and the settings are cleared for every case, so one case's
        // profile or setting cannot make another fail.
        TRecordingDevice device;
        TDevCaps caps = DevDefaultCaps();
        if (c.caps) c.caps(caps);
        if (c.profile) device.SetFormatProfile(c.profile);
        ClearSettings();
        if (c.setting) SetSetting(c.setting, "1");
        EXPECT_FALSE(IsDeviceAcceptable(caps, FMT_X8R8G8B8, FMT_X8R8G8B8, true, &device));
        EXPECT_NE(Log().find(c.line), std::string::npos);
    }
}

TEST_F(DeviceAcceptanceTest, AcceptsGoodDevicesAndOnlyAnX8R8G8B8BackBuffer)
{
    TDevCaps caps = DevDefaultCaps();
    EXPECT_TRUE(IsDeviceAcceptable(caps, FMT_X8R8G8B8, FMT_X8R8G8B8, true, &mDevice));
    // Without a device the default profile answers the format questions.
    EXPECT_TRUE(IsDeviceAcceptable(caps, FMT_X8R8G8B8, FMT_X8R8G8B8, false));

    // With the full format profile, only an X8R8G8B8 back buffer is accepted. A8R8G8B8 and R5G6B5
    // are refused without writing any Device failed line.
    mDevice.SetFormatProfile(DevFullFormatProfile());
    EXPECT_FALSE(IsDeviceAcceptable(caps, FMT_X8R8G8B8, FMT_A8R8G8B8, true, &mDevice));
    EXPECT_FALSE(IsDeviceAcceptable(caps, FMT_X8R8G8B8, FMT_R5G6B5, true, &mDevice));
    EXPECT_EQ(Log().find("Device failed"), std::string::npos);

    // Shader versions of 2.0 meet what needshaders asks for.
    caps.pixelShaderVersion = DevPixelShaderVersion(2, 0);
    caps.vertexShaderVersion = DevVertexShaderVersion(2, 0);
    SetSetting("needshaders", "1");
    EXPECT_TRUE(IsDeviceAcceptable(caps, FMT_X8R8G8B8, FMT_X8R8G8B8, true, &mDevice));

    // Alpha compare caps of zero are accepted once disablealphatest is set.
    caps.alphaCmpCaps = 0;
    SetSetting("disablealphatest", "1");
    EXPECT_TRUE(IsDeviceAcceptable(caps, FMT_X8R8G8B8, FMT_X8R8G8B8, true, &mDevice));
}

TEST_F(DeviceAcceptanceTest, PixelShaderVersionIsLoggedOnlyWhenItChanges)
{
    TDevCaps caps = DevDefaultCaps();
    // Three checks with unchanged caps log the version once; one changed version logs it once
    // more, for two lines in all.
    for (int i = 0; i < 3; ++i)
        IsDeviceAcceptable(caps, FMT_X8R8G8B8, FMT_X8R8G8B8, true, &mDevice);
    caps.pixelShaderVersion = DevPixelShaderVersion(2, 0);
    IsDeviceAcceptable(caps, FMT_X8R8G8B8, FMT_X8R8G8B8, true, &mDevice);
    const std::string log = Log();
    size_t lines = 0;
    for (size_t at = log.find("Pixel Shader Version: "); at != std::string::npos;
         at = log.find("Pixel Shader Version: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u);
    EXPECT_NE(log.find("Pixel Shader Version: ffff0104"), std::string::npos);
    EXPECT_NE(log.find("Pixel Shader Version: ffff0200"), std::string::npos);
}

TEST_F(DeviceAcceptanceTest, FailingFormatProbeRefusesWithoutALine)
{
    // A probe that refuses every format makes the device unacceptable, yet no Device failed line
    // is written.
    SetTextureFormatProbe([](uint32_t, TDevType, TDevFormat) { return false; });
    EXPECT_FALSE(IsDeviceAcceptable(DevDefaultCaps(), FMT_X8R8G8B8, FMT_X8R8G8B8, true, &mDevice));
    EXPECT_EQ(Log().find("Device failed"), std::string::npos);
}

// ---- System description
// ---------------------------------------------------------------------------------------

class SpecsTest : public ::testing::Test
{
protected:
    // Points the file layer at the tree, so CollectSpecs looks for user/dxdiag.xml inside it.
    void SetUp() override { mTree.UseForFileLayer(); }
    KV50::Test::TTempTree mTree;
};

TEST_F(SpecsTest, DescriptionWithoutDeviceOrReportHoldsOnlyTheNoDeviceElement)
{
    // With neither a report file nor a device, the description holds only the no-device element,
    // with the apostrophe in its text escaped as &apos;.
    const std::string specs = CollectSpecs().CStr();
    EXPECT_NE(specs.find("<specs>"), std::string::npos);
    EXPECT_NE(specs.find("<NoDX9>DirectX 9 lib not found or couldn&apos;t load</NoDX9>"), std::string::npos)
        << specs;
    EXPECT_EQ(specs.find("MachineName"), std::string::npos);
}

TEST_F(SpecsTest, ReportElementsAreCopiedAndMissingOnesSkipped)
{
    // Only the first DisplayDevice is copied. The empty Memory element is written as none, and
    // elements absent from the report are left out.
    mTree.Write("user/dxdiag.xml", R"(<DxDiag>
 <SystemInformation><MachineName>box</MachineName><Processor>cpu</Processor><Memory/></SystemInformation>
 <DisplayDevices><DisplayDevice><CardName>card</CardName></DisplayDevice>
  <DisplayDevice><CardName>second</CardName></DisplayDevice></DisplayDevices>
</DxDiag>)");
    const std::string specs = CollectSpecs().CStr();
    EXPECT_NE(specs.find("<MachineName>box</MachineName>"), std::string::npos) << specs;
    EXPECT_NE(specs.find("<Memory>none</Memory>"), std::string::npos) << specs;
    EXPECT_NE(specs.find("<CardName>card</CardName>"), std::string::npos) << specs;
    EXPECT_EQ(specs.find("second"), std::string::npos);
    EXPECT_EQ(specs.find("OperatingSystem"), std::string::npos);
    EXPECT_EQ(specs.find("Description"), std::string::npos);
    // "Processor" is listed twice.
    const size_t first = specs.find("<Processor>cpu</Processor>");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(specs.find("<Processor>cpu</Processor>", first + 1), std::string::npos);
}

TEST_F(SpecsTest, OwnSystemReportIsWhatTheDescriptionReads)
{
    // WriteSystemReport writes the file where CollectSpecs reads it, so every element listed below
    // then appears in the description.
    ASSERT_TRUE(WriteSystemReport());
    ASSERT_TRUE(mTree.Exists("user/dxdiag.xml"));
    const std::string specs = CollectSpecs().CStr();
    for (const char* element :
         {"<MachineName>", "<OperatingSystem>", "<Processor>", "<Memory>", "<CardName>"})
        EXPECT_NE(specs.find(element), std::string::npos) << element << "\n" << specs;
}

} // namespace
} // namespace KV50
