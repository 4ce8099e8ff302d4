/*
 * Drives EngineMain end to end through five probe callbacks that forward to per-test lambdas held
 * in the global TGameProbe, checking command-line switches, host window and single-instance
 * handling, portal modes, the harness hook and library path, handler libraries, and the ordered
 * shutdown. SetUp builds a temporary folder tree, points the runtime directory and file layer at
 * it, and installs a recording framework factory. TearDown resets every hook and global a test may
 * have set, then restores the working folder. Tests drive the main loop by installing a message
 * loop runner that runs frames and posts quit. Most init lambdas sample state and return false, so
 * EngineMain goes straight to shutdown.
 */
#include "shell/engine_main.h"

#include "core/asset_manager.h"
#include "core/event.h"
#include "core/file_table.h"
#include "core/loader.h"
#include "core/log.h"
#include "core/platform/message.h"
#include "core/settings.h"
#include "core/time_source.h"
#include "core/version.h"
#include "media/services/dll_game_state.h"
#include "media/services/game_state.h"
#include "media/services/portal_mode.h"
#include "media/sound/sound_manager.h"
#include "render/device/recording/recording_device.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"
#include "shell/framework.h"
#include "shell/platform.h"
#include "shell/platform_data.h"
#include "shell/shell_test_support.h"
#include "shell/termination_signals.h"
#include "support/temp_tree.h"
#include "ui/window_manager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

// ---- The game's five callbacks, forwarded to whatever the running test wants ---------------------------

struct TGameProbe
{
    // Each function is optional; when it is empty, its probe falls back to a fixed result. The
    // counters go up on every call either way.
    std::function<bool(const char*)> init;
    std::function<bool(TEvent*)> event;
    std::function<void()> render;
    std::function<void(float)> update;
    std::function<void()> shutdown;
    std::string initCommandLine;
    int renders = 0;
    int updates = 0;
    int shutdowns = 0;
};

// Set in SetUp and cleared in TearDown; the probes dereference it without a check, so EngineMain
// may only call them while a fixture is live.
TGameProbe* gProbe = nullptr;

bool ProbeInit(const char* commandLine)
{
    // A null command line is stored as an empty string, because std::string cannot be built from a
    // null pointer.
    gProbe->initCommandLine = commandLine ? commandLine : "";
    // With no init lambda, init fails, and EngineMain then takes the immediate-shutdown path.
    return gProbe->init ? gProbe->init(commandLine) : false;
}

bool ProbeEvent(TEvent* event)
{
    // A quit event posts a platform quit with code 0 before the test's handler sees it. Unhandled
    // events default to true.
    if (event && event->type == kQuit) TPlatform::Get()->PostQuitMessage(0);
    return gProbe->event ? gProbe->event(event) : true;
}

void ProbeRender()
{
    ++gProbe->renders;
    if (gProbe->render) gProbe->render();
}

void ProbeUpdate(float elapsed)
{
    ++gProbe->updates;
    if (gProbe->update) gProbe->update(elapsed);
}

void ProbeShutdown()
{
    ++gProbe->shutdowns;
    if (gProbe->shutdown) gProbe->shutdown();
}

using test::RecordingFactory;

// Returns null once no platform exists, as after shutdown has destroyed it.
TFramework* CurrentFramework()
{
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetPlatformData()->GetFramework() : nullptr;
}

// Shared init: asks for a 1024 x 768 display mode and reports success, so EngineMain goes on into
// the loop.
bool SetDisplayModeAndGo(const char*)
{
    TPlatform::Get()->SetDisplayMode(1024, 768, false, false, 0);
    return true;
}

class EngineMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The working folder is saved because the -wd switch changes it; "/" is used if getcwd
        // fails.
        char buffer[PATH_MAX];
        mSavedFolder = getcwd(buffer, sizeof(buffer)) ? buffer : "/";
        mTree.SetFolderEnv();
        setenv("KV_RUNTIME_DIR", mTree.MakeFolder("runtime").c_str(), 1);
        mTree.MakeFolder("assets");
        mTree.UseForFileLayer();
        gProbe = &mProbe;
        // By default the framework is built on the recording factory; tests that need the real
        // framework set the factory to nullptr.
        SetFrameworkFactory([] { return std::make_unique<TFramework>(RecordingFactory()); });
        // Portal modes outlast a run, so they are reset both here and in TearDown.
        ResetPortalBridge();
    }

    void TearDown() override
    {
        gProbe = nullptr;
        SetFrameworkFactory(nullptr);
        SetMessageLoopRunner(nullptr);
        SetShutdownObserver(nullptr);
        SetHarnessHook(nullptr);
        SetHostLink(nullptr);
        ClearHandlerLibraries();
        ResetPortalBridge();
        SetLogPath(nullptr);
        ClearSettings();
        unsetenv("KV_RUNTIME_DIR");
        // Restored last, after the hooks and settings that may name paths in the tree are cleared.
        EXPECT_EQ(chdir(mSavedFolder.c_str()), 0);
    }

    // The last argument is true unless a test passes false, as the single-instance test does to
    // see the lock taken.
    int Run(const char* commandLine, bool allowMultiple = true)
    {
        return EngineMain(nullptr, nullptr, commandLine, 1, &ProbeInit, &ProbeEvent, &ProbeRender,
                          &ProbeUpdate, &ProbeShutdown, allowMultiple);
    }

    // EngineMain writes its log under the tree's user folder.
    std::string Log() const { return mTree.Read("user/logfile.txt"); }

    KV50::Test::TTempTree mTree;
    TGameProbe mProbe;
    std::string mSavedFolder;
};

// ---- The command line
// --------------------------------------------------------------------------------------

struct TSwitchCase
{
    // present maps each setting to its expected value; absent lists settings that must not exist
    // after parsing.
    const char* commandLine;
    std::map<std::string, std::string> present;
    std::vector<std::string> absent;
};

TEST_F(EngineMainTest, CommandLineSwitchesSetTheirSettings)
{
    // As the cases show: "&" separates pairs and a blank inside a pair stays in its value; a
    // blank-separated tail with "=" becomes its own pair ("b c"); a leading blank or a missing "="
    // sets nothing; the cheat code ends at a blank and may be empty; -url sets downloadurl;
    // --axtest and -wnd= both set activex.
    const TSwitchCase cases[] = {
        {"options=volume=5&mute=1", {{"volume", "5"}, {"mute", "1"}}, {}},
        // The options run to the end: a later switch with "=" becomes a pair of its own.
        {"options=volume=5 -wd=x", {{"volume", "5"}, {"-wd", "x"}}, {}},
        {"options=a=1 b=2&c=3", {{"a", "1 b=2"}, {"c", "3"}}, {}},
        {"options=a=1 b c=2", {{"a", "1"}, {"b c", "2"}}, {}},
        {"options= a=1", {}, {"a"}},
        {"options=flag", {}, {"flag"}},
        {"--cheat=ABC DEF", {{"cheatcode", "ABC"}}, {}},
        {"-x --cheat", {{"cheatcode", ""}}, {}},
        {"-url=a.b/c --stringtest", {{"downloadurl", "a.b/c"}, {"stringtest", "1"}}, {}},
        {"--axtest", {{"activex", "1"}}, {}},
        {"-wnd=1A2b", {{"activex", "1"}}, {}},
        {"", {}, {"activex", "cheatcode", "downloadurl", "stringtest", "volume"}},
    };
    for (const TSwitchCase& c : cases)
    {
        SCOPED_TRACE(c.commandLine);
        std::map<std::string, std::string> seen;
        std::vector<std::string> missing;
        // Settings are sampled inside init, while EngineMain still holds them. A missing key is
        // recorded as "<absent>", so the map comparison fails with a readable value.
        mProbe.init = [&](const char*)
        {
            for (const auto& [key, value] : c.present)
                seen[key] = HasSetting(key.c_str()) ? GetSetting(key.c_str()).CStr() : "<absent>";
            for (const std::string& key : c.absent)
                if (HasSetting(key.c_str())) missing.push_back(key);
            return false;
        };
        // An init that returns false makes the run end with 0.
        EXPECT_EQ(Run(c.commandLine), 0);
        EXPECT_EQ(seen, c.present);
        // The streamed message is evaluated only on failure, that is, only when missing is not
        // empty, so front() is never called on an empty vector.
        EXPECT_TRUE(missing.empty()) << missing.front();
    }
}

TEST_F(EngineMainTest, HostWindowAndActiveXTestSetTheHostedFlag)
{
    struct TCase
    {
        const char* commandLine;
        bool hosted;
        uintptr_t hostWindow;
    };
    // The -wnd value is read as hex, so "1A2b" gives 0x1a2b. --axtest marks the game as hosted
    // with no window; --multiple does neither.
    const TCase cases[] = {{"-wnd=1A2b", true, 0x1a2b}, {"--axtest", true, 0}, {"--multiple", false, 0}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.commandLine);
        // Each result starts opposite to the expected value, so an init that never runs fails the
        // check.
        bool hosted = !c.hosted;
        uintptr_t window = 1;
        mProbe.init = [&](const char*)
        {
            TPlatformData* data = TPlatform::Get()->GetPlatformData();
            hosted = data->IsHostedFlag();
            window = data->GetHostWindow();
            return false;
        };
        Run(c.commandLine);
        EXPECT_EQ(hosted, c.hosted);
        EXPECT_EQ(window, c.hostWindow);
    }
}

TEST_F(EngineMainTest, MultipleAndHostWindowSwitchTheSingleInstanceTestOff)
{
    struct TCase
    {
        const char* commandLine;
        bool locked;
    };
    // Each case ends before the next starts, so a held lock is given back in between.
    const TCase cases[] = {{"", true}, {"--multiple", false}, {"-wnd=5", false}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.commandLine);
        // Starts opposite to the expected value for the same reason as above.
        bool locked = !c.locked;
        mProbe.init = [&](const char*)
        {
            locked = TPlatform::Get()->GetPlatformData()->HoldsInstanceLock();
            return false;
        };
        // With allowMultiple false, an empty command line takes the instance lock, while
        // --multiple or a host window skips it.
        EXPECT_EQ(Run(c.commandLine, false), 0);
        EXPECT_EQ(locked, c.locked);
    }
}

TEST_F(EngineMainTest, WorkingDirectorySwitchTakesAQuotedFolderWithBlanksWhole)
{
    // A folder name with a blank in it: the quotes must keep the whole path as one value.
    const std::string folder = mTree.MakeFolder("my games");
    const std::string commandLine = "-wd=\"" + folder + "\" --multiple";
    mProbe.init = [](const char*) { return false; };
    Run(commandLine.c_str());
    char buffer[PATH_MAX];
    char expected[PATH_MAX];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    // Both sides are compared as resolved paths, because getcwd reports the physical folder while
    // the tree path may pass through a symlink.
    ASSERT_NE(realpath(folder.c_str(), expected), nullptr);
    EXPECT_STREQ(buffer, expected);
}

TEST_F(EngineMainTest, PortalSwitchesStartTheirModesWithOneHandler)
{
    struct TCase
    {
        const char* commandLine;
        bool msn;
        bool zylom;
        size_t handlers;
        const char* systemMode;
    };
    // With -pq=1 and -aol, msn mode is on and the system mode is aol. With no portal switch, no
    // handler is registered; the hub still exists with an empty systemmode, or "<no hub>" would
    // remain.
    const TCase cases[] = {
        // Under zylom the command line's "-aol" does not count; msn is named after zylom.
        {"-aol -zylom -msn", true, true, 1, "msn"},
        {"-pq=1 -aol", true, false, 1, "aol"},
        {"", false, false, 0, ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.commandLine);
        // Portal modes persist across runs, so each case starts from a reset.
        ResetPortalBridge();
        size_t handlers = 0;
        str systemMode("<no hub>");
        mProbe.init = [&](const char*)
        {
            handlers = TGameState::GetHandlerCount();
            if (TGameState* hub = TGameState::InstanceIfAny()) systemMode = hub->GetState("systemmode");
            return false;
        };
        Run(c.commandLine);
        EXPECT_EQ(IsMsnPortalMode(), c.msn);
        EXPECT_EQ(IsZylomPortalMode(), c.zylom);
        EXPECT_EQ(handlers, c.handlers);
        EXPECT_STREQ(systemMode.CStr(), c.systemMode);
    }
}

// The cheat reader fails without the switch and accepts an empty code, bare or after "=". The host
// reader succeeds whenever "-wnd=" occurs, even in mid-line, and invalid hex yields 0; without "="
// it fails.
TEST(EngineMainSwitchTest, ReadersHandleEdgesOfTheCommandLine)
{
    str code;
    EXPECT_FALSE(ReadCheatSwitch("-x", code));
    EXPECT_TRUE(ReadCheatSwitch("--cheat", code));
    EXPECT_STREQ(code.CStr(), "");
    EXPECT_TRUE(ReadCheatSwitch("--cheat=", code));
    EXPECT_STREQ(code.CStr(), "");
    uintptr_t handle = 7;
    EXPECT_TRUE(ReadHostWindowSwitch("-wnd=zz", handle));
    EXPECT_EQ(handle, 0u);
    EXPECT_TRUE(ReadHostWindowSwitch("a -wnd=ff00 b", handle));
    EXPECT_EQ(handle, 0xff00u);
    EXPECT_FALSE(ReadHostWindowSwitch("-wnd", handle));
    EXPECT_EQ(ApplyOptionsSwitch(nullptr), 0);
}

// ---- Host window -----------------------------------------------------------------------------------------

class TRefusingHostLink final : public THostLink
{
public:
    // Records every handle it is asked about and refuses each one.
    bool IsWindow(uintptr_t handle) override
    {
        asked.push_back(handle);
        return false;
    }
    std::vector<uintptr_t> asked;
};

TEST_F(EngineMainTest, BadHostHandleEndsTheProcessWithMinusOne)
{
    // With the threadsafe style, each death statement runs in a freshly started copy of the test
    // program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Handle 0 is refused with no host link installed. Exit code 255 is -1 reduced to the eight
    // bits of an exit status.
    EXPECT_EXIT(Run("-wnd=0"), ::testing::ExitedWithCode(255), "");
    TRefusingHostLink link;
    // The link is consulted only in the child process, so asked is not checked here.
    SetHostLink(&link);
    EXPECT_EXIT(Run("-wnd=12ab"), ::testing::ExitedWithCode(255), "");
}

// ---- Start-up ------------------------------------------------------------------------------------------

TEST_F(EngineMainTest, InitReturningFalseLogsItsLineAndOpensNoWindow)
{
    // The real framework: nothing may make a window or a device.
    SetFrameworkFactory(nullptr);
    mProbe.init = [](const char*) { return false; };
    bool window = true;
    bool device = true;
    // Window and device are sampled during shutdown, while the framework still exists.
    mProbe.shutdown = [&]
    {
        window = CurrentFramework()->HasWindow();
        device = CurrentFramework()->GetDevice() != nullptr;
    };
    EXPECT_EQ(Run("--multiple"), 0);
    EXPECT_FALSE(window);
    EXPECT_FALSE(device);
    EXPECT_EQ(mProbe.renders, 0);
    EXPECT_EQ(mProbe.updates, 0);
    EXPECT_EQ(mProbe.shutdowns, 1);
    const std::string log = Log();
    EXPECT_NE(log.find(std::string("Kelvane Application, version ") + GetBuildVersionString() + "."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("qwInit returned FALSE: going to immediate shutdown."), std::string::npos) << log;
}

const char* gReplacedCommandLine = "options=fromhook=1 --cheat=XY";

// The hook receives the address of the command-line pointer, so it can point EngineMain at another
// string.
void ReplacingHarnessHook(const char** commandLine)
{
    *commandLine = gReplacedCommandLine;
}

TEST_F(EngineMainTest, HarnessHookRunsFirstAndTheStartUpReadsItsCommandLine)
{
    SetHarnessHook(&ReplacingHarnessHook);
    std::string fromHook, cheat;
    mProbe.init = [&](const char*)
    {
        fromHook = GetSetting("fromhook").CStr();
        cheat = GetSetting("cheatcode").CStr();
        return false;
    };
    // The hook replaces "fromhook=0" before any parsing, so the settings show 1 and XY, and init
    // receives the replaced string.
    Run("options=fromhook=0");
    EXPECT_EQ(mProbe.initCommandLine, gReplacedCommandLine);
    EXPECT_EQ(fromHook, "1");
    EXPECT_EQ(cheat, "XY");
}

TEST_F(EngineMainTest, HarnessLibraryIsOnlyEverTheProgramFoldersByAbsolutePath)
{
    // The program folder is joined with qwHarness.so, adding a slash when it is missing; an empty
    // or relative folder gives an empty path.
    const struct
    {
        const char* programDir;
        const char* library;
    } cases[] = {
        {"/opt/kv/", "/opt/kv/qwHarness.so"},
        {"/opt/kv", "/opt/kv/qwHarness.so"},
        {"", ""},
        {"relative/dir/", ""},
    };
    for (const auto& c : cases)
    {
        SetSetting("programdir", c.programDir);
        EXPECT_STREQ(GetHarnessLibraryPath().CStr(), c.library) << c.programDir;
    }
    // A file of that name that is no library changes nothing.
    mTree.Write("prog/qwHarness.so", "not a library");
    // programdir now names the tree's prog folder, so the lookup finds the non-library file;
    // EngineMain goes on and passes the original command line to init.
    SetSetting("programdir", (mTree.Path("prog") + "/").c_str());
    bool reached = false;
    mProbe.init = [&](const char* commandLine)
    {
        reached = std::string(commandLine) == "--multiple";
        return false;
    };
    EXPECT_EQ(Run("--multiple"), 0);
    EXPECT_TRUE(reached);
}

// ---- Game-state handler libraries ------------------------------------------------------------------------

struct TLibraryHandler : TGameStateHandler
{
    // Stores each key and value it is sent and reports the message as not handled.
    explicit TLibraryHandler(const char* name_) : name(name_) {}
    bool HandleMessage(const char* key, const char* value) override
    {
        values[key] = value;
        return false;
    }
    std::string name;
    std::map<std::string, std::string> values;
};

// The names of created handlers, in creation order; cleared in SetUp.
std::vector<std::string> gCreated;

// The template argument gives each name its own factory; each call records the name and allocates
// a handler that DestroyHandler deletes.
template <const char* Name> TGameStateHandler* CreateNamed()
{
    gCreated.push_back(Name);
    return new TLibraryHandler(Name);
}

void DestroyHandler(TGameStateHandler* handler)
{
    delete handler;
}

// Named constexpr arrays have static storage, which a const char* template argument needs.
constexpr char kGood[] = "good";
constexpr char kEvil[] = "evil";
constexpr char kLink[] = "link";
constexpr char kGlimmerly[] = "glimmerly";

class HandlerLibraryTest : public EngineMainTest
{
protected:
    // Files are placed in assets, in user and outside the tree, with a symlink in assets pointing
    // outside. Only registered names get create and destroy functions; broken.qwmod has none.
    void SetUp() override
    {
        EngineMainTest::SetUp();
        gCreated.clear();
        mTree.Write("assets/good.qwmod", "x");
        mTree.Write("assets/broken.qwmod", "not a library");
        mTree.Write("assets/glimmerly.qwmod", "x");
        mTree.Write("user/evil.qwmod", "x");
        mTree.Write("outside/escape.qwmod", "x");
        // The symlink lets the tests check that a name is judged by its resolved target, not by
        // where the link sits.
        ASSERT_EQ(
            symlink(mTree.Path("outside/escape.qwmod").c_str(), mTree.Path("assets/link.qwmod").c_str()), 0);
        RegisterHandlerLibrary("good.qwmod", &CreateNamed<kGood>, &DestroyHandler);
        RegisterHandlerLibrary("evil.qwmod", &CreateNamed<kEvil>, &DestroyHandler);
        RegisterHandlerLibrary("link.qwmod", &CreateNamed<kLink>, &DestroyHandler);
        RegisterHandlerLibrary("escape.qwmod", &CreateNamed<kLink>, &DestroyHandler);
        RegisterHandlerLibrary("glimmerly.qwmod", &CreateNamed<kGlimmerly>, &DestroyHandler);
    }
};

// good and broken pass because only name and location count, not content. glimmerly is refused
// though it sits in assets. The user: prefix, a target outside assets, a missing file, a non-qwmod
// name and a "::" path are refused.
TEST_F(HandlerLibraryTest, OnlyNamesWithoutPrefixWhoseTargetLiesUnderTheAssetsRootAreLoadable)
{
    MountAssetRoots();
    const struct
    {
        const char* name;
        bool loadable;
    } cases[] = {
        {"good.qwmod", true},       {"broken.qwmod", true},         {"glimmerly.qwmod", false},
        {"user:evil.qwmod", false}, {"link.qwmod", false},          {"missing.qwmod", false},
        {"settings.xml", false},    {"::/etc/passwd.qwmod", false},
    };
    // settings.xml is written after the first mount, and the roots are mounted again before the
    // checks.
    mTree.Write("assets/settings.xml", "<settings/>");
    MountAssetRoots();
    for (const auto& c : cases)
    {
        str realPath;
        EXPECT_EQ(IsLoadableHandlerName(c.name, realPath), c.loadable) << c.name;
        if (c.loadable)
        {
            // A loadable name resolves to an absolute path under the assets folder.
            EXPECT_EQ(realPath.CStr()[0], '/') << c.name;
            EXPECT_NE(std::string(realPath.CStr()).find("/assets/"), std::string::npos) << realPath.CStr();
        }
    }
}

TEST_F(HandlerLibraryTest, StartUpRegistersLoadedHandlersWhichThenGetTheThreeValues)
{
    size_t handlers = 0;
    std::map<std::string, std::string> goodValues;
    mProbe.init = [&](const char*)
    {
        // Handlers are counted inside init. Only a TDllGameState wraps a library handler, and
        // CreateNamed makes every such handler, so the static_cast holds.
        TGameState* hub = TGameState::GetInstance();
        handlers = hub->GetHandlerCount();
        for (size_t i = 0; i < handlers; ++i)
            if (auto* dll = dynamic_cast<TDllGameState*>(hub->GetHandler(i)))
                goodValues = static_cast<TLibraryHandler*>(dll->GetHandler())->values;
        return false;
    };
    EXPECT_EQ(Run("--multiple"), 0);
    // Only good's factory runs: broken has no registered functions, and glimmerly, evil and link
    // are not loaded as libraries.
    EXPECT_EQ(gCreated, std::vector<std::string>{"good"});
    // The good library, and the early-access handler for the existing "glimmerly.qwmod".
    EXPECT_EQ(handlers, 2u);
    // Each loaded handler is sent the command line and the user and common data folders of the
    // tree.
    EXPECT_EQ(goodValues["cmdline"], "--multiple");
    EXPECT_EQ(goodValues["userdatadir"], mTree.Path("user"));
    EXPECT_EQ(goodValues["commondatadir"], mTree.Path("common"));
}

// ---- The loop and the shutdown
// ------------------------------------------------------------------------------

TEST_F(EngineMainTest, ShutdownRunsItsStepsInOrderAndLeavesNothingBehind)
{
    // A virtual clock starting at 1000 keeps frame timing fixed while useClock is in scope.
    TVirtualTimeSource clock(1000);
    TScopedTimeSource useClock(clock);
    std::vector<std::string> steps;
    // The names follow the order of TShutdownStep values, indexed by the step's integer value.
    SetShutdownObserver(
        [&](TShutdownStep step)
        {
            static const char* const kNames[] = {"callback", "windows",  "gamestate",
                                                 "platform", "protobuf", "return"};
            steps.push_back(kNames[int(step)]);
        });
    mProbe.init = &SetDisplayModeAndGo;
    // Three frames render, then quit is posted with code 3; the three frames after it render
    // nothing, and 3 becomes Run's result.
    SetMessageLoopRunner(
        []
        {
            CurrentFramework()->RunFrames(3, 16);
            TPlatform::Get()->PostQuitMessage(3);
            CurrentFramework()->RunFrames(3, 16);
        });
    bool platformDuringShutdown = false;
    bool rootDuringShutdown = false;
    // The game's shutdown comes right after the "callback" step, while the platform and window
    // root still exist.
    mProbe.shutdown = [&]
    {
        steps.push_back("game");
        platformDuringShutdown = TPlatform::Get() != nullptr;
        rootDuringShutdown = TWindowManager::GetInstance()->GetRoot() != nullptr;
    };

    EXPECT_EQ(Run("--multiple"), 3);
    EXPECT_EQ(steps, (std::vector<std::string>{"callback", "game", "windows", "gamestate", "platform",
                                               "protobuf", "return"}));
    EXPECT_TRUE(platformDuringShutdown);
    EXPECT_TRUE(rootDuringShutdown);
    EXPECT_EQ(mProbe.renders, 3);
    // After Run, every singleton is gone, the settings are cleared and the file table is empty.
    EXPECT_EQ(TPlatform::Get(), nullptr);
    EXPECT_EQ(TGameState::InstanceIfAny(), nullptr);
    EXPECT_EQ(TSoundManager::GetInstance(), nullptr);
    EXPECT_EQ(TRenderer::InstanceIfAny(), nullptr);
    EXPECT_EQ(TAssetManager::Get(), nullptr);
    EXPECT_FALSE(HasSetting("gamename"));
    EXPECT_TRUE(FileTableKeys().empty());
}

// An asset whose load never finishes before the loader is told to stop would hang the teardown.
class TSlowAsset : public TAsset
{
public:
    bool Load() override { return true; }
};

TEST_F(EngineMainTest, ShutdownNeverHangsWithTheDeviceLostAndLoadsPending)
{
    TVirtualTimeSource clock(1000);
    TScopedTimeSource useClock(clock);
    mProbe.init = &SetDisplayModeAndGo;
    std::vector<TAssetPtr> pending;
    bool loaderHeld = false;
    SetMessageLoopRunner(
        [&]
        {
            TFramework* framework = CurrentFramework();
            framework->RunFrames(2, 16);
            // Present finds the device lost; the reset after it fails, so the device stays lost
            // with the loader held.
            framework->SimulateDeviceLoss();
            // The present in this frame finds the device lost; the reset in the next frame fails,
            // so the loader stays paused.
            framework->RunFrames(1, 16);
            framework->FailNextReset(DEVERR_DEVICELOST);
            framework->RunFrames(1, 16);
            loaderHeld = TRendererImpl::Instance()->IsLoaderPaused();
            // Five loads are queued while the loader is held, the first with a true flag, then
            // quit is posted; shutdown must still finish and return 0.
            for (int i = 0; i < 5; ++i)
            {
                pending.push_back(std::make_shared<TSlowAsset>());
                TAssetManager::Get()->QueueLoad(pending.back(), i == 0);
            }
            TPlatform::Get()->PostQuitMessage(0);
            framework->RunFrames(3, 16);
        });
    EXPECT_EQ(Run("--multiple"), 0);
    EXPECT_TRUE(loaderHeld);
    // The game's shutdown runs exactly once, even with the device lost.
    EXPECT_EQ(mProbe.shutdowns, 1);
}

TEST_F(EngineMainTest, ClosingTheWindowEndsWithExitCodeZero)
{
    TVirtualTimeSource clock(1000);
    TScopedTimeSource useClock(clock);
    mProbe.init = &SetDisplayModeAndGo;
    bool quitSeen = false;
    mProbe.event = [&](TEvent* event)
    {
        quitSeen = quitSeen || event->type == kQuit;
        return true;
    };
    SetMessageLoopRunner(
        []
        {
            CurrentFramework()->RunFrames(2, 16);
            // WM_CLOSE reaches the game as a kQuit event, which ProbeEvent turns into a quit with
            // code 0.
            Message close;
            close.message = WM_CLOSE;
            CurrentFramework()->PostMessage(close);
            CurrentFramework()->RunFrames(5, 16);
            // Checked inside the runner, while the framework still exists.
            EXPECT_TRUE(CurrentFramework()->IsQuitTaken());
        });
    EXPECT_EQ(Run("--multiple"), 0);
    EXPECT_TRUE(quitSeen);
}

TEST_F(EngineMainTest, TerminationSignalsAtAnyMomentEndTheRunThroughItsShutdownWithExitCodeZero)
{
    TVirtualTimeSource clock(1000);
    TScopedTimeSource useClock(clock);
    enum class TMoment
    {
        kStartUp,
        kLoop
    };
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        for (TMoment moment : {TMoment::kStartUp, TMoment::kLoop})
        {
            SCOPED_TRACE(std::to_string(signal) +
                         (moment == TMoment::kStartUp ? " at start-up" : " in the loop"));
            // The probe is reset on each pass; the lambdas capture signal and moment by reference
            // from the enclosing loops.
            mProbe = TGameProbe();
            mProbe.init = [&](const char* commandLine)
            {
                // The signal is raised inside init, which still sets the mode and succeeds, yet no
                // update may follow.
                if (moment == TMoment::kStartUp) std::raise(signal);
                return SetDisplayModeAndGo(commandLine);
            };
            // Any exit code the game asks for on its own is not what a signal ends with.
            mProbe.update = [&](float)
            {
                if (moment == TMoment::kLoop && mProbe.updates == 3) std::raise(signal);
                // If the signal were lost, the run would end with 7 after 50 updates, and the
                // check for 0 would catch it.
                if (mProbe.updates > 50) TPlatform::Get()->PostQuitMessage(7);
            };
            EXPECT_EQ(Run("--multiple"), 0);
            EXPECT_EQ(mProbe.shutdowns, 1);
            EXPECT_LE(mProbe.updates, moment == TMoment::kStartUp ? 0 : 3);
            // The termination request is global and outlasts a run, so it is cleared before the
            // next signal is tried.
            ClearTerminationRequest();
        }
}

TEST_F(EngineMainTest, CallbacksAndFrameworkSettingsAreRegistered)
{
    struct TCase
    {
        const char* options;
        bool shortcuts;
    };
    // The option nooshotkey=1 turns the full-screen shortcuts off.
    for (const TCase& c : {TCase{"--multiple", true}, TCase{"--multiple options=nooshotkey=1", false}})
    {
        SCOPED_TRACE(c.options);
        TFramework::TRecordedSettings recorded;
        bool acceptance = false, message = false, frameMove = false;
        mProbe.init = [&](const char*)
        {
            // The framework's settings and callbacks are already in place when init runs.
            recorded = CurrentFramework()->GetRecordedSettings();
            const TFrameworkCallbacks& callbacks = CurrentFramework()->GetCallbacks();
            acceptance = bool(callbacks.isDeviceAcceptable);
            message = bool(callbacks.onMessage);
            frameMove = bool(callbacks.onFrameMove);
            return false;
        };
        Run(c.options);
        EXPECT_TRUE(acceptance);
        EXPECT_TRUE(message);
        EXPECT_TRUE(frameMove);
        EXPECT_TRUE(recorded.cursorShown);
        EXPECT_TRUE(recorded.cursorClipped);
        EXPECT_EQ(recorded.shortcutsFullScreen, c.shortcuts);
    }
}

// The whole program headless on the real OpenGL framework: a window of 1024 x 768, cleared frames.
TEST_F(EngineMainTest, HeadlessGlRunRendersFramesInA1024By768Window)
{
    // The real framework, so an actual window and device are created.
    SetFrameworkFactory(nullptr);
    mProbe.init = &SetDisplayModeAndGo;
    int width = 0, height = 0;
    bool window = false;
    mProbe.render = []
    {
        TRenderer* renderer = TRenderer::Instance();
        if (!renderer->BeginDraw()) return;
        renderer->FillRect(TRect(0, 0, 1024, 768), TColor(0.1f, 0.2f, 0.4f, 1.0f));
        renderer->EndDraw();
    };
    SetMessageLoopRunner(
        [&]
        {
            // Frames here advance the clock by 1 ms each; the size is read before quit is posted.
            CurrentFramework()->RunFrames(3, 1);
            window = CurrentFramework()->HasWindow();
            CurrentFramework()->GetClientSize(width, height);
            TPlatform::Get()->PostQuitMessage(0);
            CurrentFramework()->RunFrames(3, 1);
        });
    EXPECT_EQ(Run("--multiple"), 0);
    EXPECT_TRUE(window);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    // At least three renders: the frames after quit may render too.
    EXPECT_GE(mProbe.renders, 3);
}

} // namespace
} // namespace KV50
