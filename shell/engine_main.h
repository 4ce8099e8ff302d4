#pragma once

// The whole life of the program as the engine sees it: the platform is built around the game's five
// callbacks, the command line is read, the game's init callback runs, the frame loop runs until the
// quit message, and everything is torn down in a fixed order. The order lives in the composition
// root (shell/composition_root.h); this file holds the command line and the test seams.

#include "core/str.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace KV50
{

struct TEvent;
class TFramework;

using TGameInitFunction = bool (*)(const char* commandLine);
using TGameEventFunction = bool (*)(TEvent* event);
using TGameRenderFunction = void (*)();
using TGameUpdateFunction = void (*)(float elapsedSeconds);
using TGameShutdownFunction = void (*)();

// Returns the process exit code: the framework's recorded code, 0 after an ordinary quit. Ends the
// process itself in two cases: a "-wnd=" host handle that is 0 or names no window (exit code -1),
// and a second normal start while another instance runs (exit code 0, after raising the first).
// instance and previousInstance are kept for the shape of the call; nothing reads them.
int EngineMain(void* instance, void* previousInstance, const char* commandLine, int showCommand,
               TGameInitFunction init, TGameEventFunction event, TGameRenderFunction render,
               TGameUpdateFunction update, TGameShutdownFunction shutdown, bool allowMultiple);

// --- Command line ---------------------------------------------------------------------------------
// Every switch is found by a plain, case-sensitive substring search of the whole command line (the
// program checks its arguments against the switches first: shell/command_line.h).

// "--cheat": the text from eight characters after the start of the switch up to the next blank; an
// empty text when the switch ends the command line. False when the switch is absent.
bool ReadCheatSwitch(const char* commandLine, str& code);
// "options=": applies every key=value pair with SetSetting, in order (see the pair rules in the
// engine main). Answers the number of pairs set.
int ApplyOptionsSwitch(const char* commandLine);
// "-wnd=": the hexadecimal host handle after the switch. False when the switch is absent.
bool ReadHostWindowSwitch(const char* commandLine, uintptr_t& handle);

// --- Host window ----------------------------------------------------------------------------------
// What the engine asks of the window a "-wnd=" handle names. The default link takes any non-zero
// handle for a window; tests install a recording one.
class THostLink
{
public:
    virtual ~THostLink() = default;
    virtual bool IsWindow(uintptr_t handle) = 0;
};
// Installs a link (null: the default); the caller keeps it alive. Answers the previous one.
THostLink* SetHostLink(THostLink* link);
THostLink& GetHostLink();

// --- Test harness -----------------------------------------------------------------------------------
// The harness hook runs first of all with the address of the command-line pointer and may replace
// the pointer (the text it points to must outlive EngineMain). It comes from
// "<program folder>/qwHarness.so" (export "TestHook"), loaded by absolute path only, or from a hook
// installed in-process (tests), which takes precedence. Null removes the in-process hook.
using THarnessHook = void (*)(const char** commandLine);
void SetHarnessHook(THarnessHook hook);
// The library the engine main would load: "<programdir>/qwHarness.so" (setting "programdir"), or
// empty when the program folder is unknown.
str GetHarnessLibraryPath();

// --- Shutdown -----------------------------------------------------------------------------------------
// Steps of the teardown, as the engine main reports them to an observer (tests): the shutdown callback,
// DestroyAllWindows, the game-state hub, the platform object, the protobuf runtime.
enum class TShutdownStep
{
    kShutdownCallback,
    kDestroyAllWindows,
    kDestroyGameState,
    kDestroyPlatform,
    kShutdownProtobuf,
    kReturn,
};
using TShutdownObserver = std::function<void(TShutdownStep step)>;
void SetShutdownObserver(TShutdownObserver observer);

// What EngineMain runs in place of the framework's message loop after a true init; tests use it to
// drive frames with injected messages and virtual time. Empty: the framework's own message loop.
using TMessageLoopRunner = std::function<void()>;
void SetMessageLoopRunner(TMessageLoopRunner runner);

// Makes the framework the engine main hands to the platform data (tests: one with the recording device).
// Empty: the OpenGL framework.
using TFrameworkFactory = std::function<std::unique_ptr<TFramework>()>;
void SetFrameworkFactory(TFrameworkFactory factory);

// --- Steps the composition root runs in their place ------------------------------------------------
// The harness hook (see above). Answers the library to close when the engine ends, or null.
void* RunHarnessHook(const char** commandLine);
// Tells the shutdown observer, if any.
void ReportShutdownStep(TShutdownStep step);
// Runs the installed message-loop runner; false when none is installed.
bool RunMessageLoopRunner();
// The framework of the installed factory, else the OpenGL framework.
std::unique_ptr<TFramework> MakeFramework();

} // namespace KV50
