/*
 * Reads the three command-line switches, keeps the test seams in file-local state, and hands
 * EngineMain's arguments to RunEngine. Each Set function stores a seam, and a step function reads
 * it back: RunHarnessHook, ReportShutdownStep, RunMessageLoopRunner and MakeFramework are what the
 * composition root calls in place of the fixed steps. The host link and harness hook are plain
 * globals, where null means "use the default". The std::function seams live in function-local
 * statics, built on first use.
 */
#include "shell/engine_main.h"

#include "core/file_table.h"
#include "core/settings.h"
#include "media/services/dll_game_state.h"
#include "media/services/game_state.h"
#include "shell/composition_root.h"
#include "shell/framework.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace KV50
{

namespace
{

// The link GetHostLink answers while no link is installed.
class TDefaultHostLink final : public THostLink
{
public:
    // Nothing on this platform can tell whether a handle names a window: any non-zero one does.
    bool IsWindow(uintptr_t handle) override { return handle != 0; }
};

TDefaultHostLink gDefaultHostLink;
THostLink* gHostLink = nullptr;
THarnessHook gHarnessHook = nullptr;

// A function-local static is constructed on first use, so a Set call made during another file's
// static initialisation still finds the object ready.
TShutdownObserver& ShutdownObserver()
{
    static TShutdownObserver observer;
    return observer;
}

TMessageLoopRunner& LoopRunner()
{
    static TMessageLoopRunner runner;
    return runner;
}

TFrameworkFactory& FrameworkFactory()
{
    static TFrameworkFactory factory;
    return factory;
}

} // namespace

// ---- Command line ----------------------------------------------------------------------------------

bool ReadCheatSwitch(const char* commandLine, str& code)
{
    const char* found = commandLine ? std::strstr(commandLine, "--cheat") : nullptr;
    if (!found) return false;
    // The switch and one separator character are skipped.
    const char* start = std::strlen(found) >= 8 ? found + 8 : found + std::strlen(found);
    // Only a blank ends the code, so "--cheat=ABC def" gives "ABC". When the command line is just
    // "--cheat" (7 characters), start lands on the terminator and the code is empty.
    const char* end = start;
    while (*end && *end != ' ')
        ++end;
    // The answer is true even when the code is empty.
    code = str::FromChars(start, int(end - start));
    return true;
}

int ApplyOptionsSwitch(const char* commandLine)
{
    const char* found = commandLine ? std::strstr(commandLine, "options=") : nullptr;
    if (!found) return 0;
    std::string text(found + std::strlen("options="));
    int count = 0;
    // For "options=a=1&b=2", the first pass sets a to "1" and leaves "b=2". The second pass finds
    // no '&' or blank, sets b to "2" and empties the text, so the count is 2.
    while (!text.empty() && text[0] != ' ')
    {
        const size_t equals = text.find('=');
        // A piece without '=' ends the parsing, and the pairs set before it stay set.
        if (equals == std::string::npos) break;
        const std::string key = text.substr(0, equals);
        const std::string rest = text.substr(equals + 1);
        size_t separator = rest.find('&');
        if (separator == std::string::npos) separator = rest.find(' ');
        const std::string value = rest.substr(0, separator);
        text = separator == std::string::npos ? std::string() : rest.substr(separator + 1);
        SetSetting(str(key.c_str()), str(value.c_str()));
        ++count;
    }
    return count;
}

bool ReadHostWindowSwitch(const char* commandLine, uintptr_t& handle)
{
    const char* found = commandLine ? std::strstr(commandLine, "-wnd=") : nullptr;
    if (!found) return false;
    // A switch with no hexadecimal digits still answers true, with handle 0.
    handle = 0;
    const char* p = found + 5;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    // At most 16 digits are read, enough for a 64-bit handle, and any more are ignored.
    // "-wnd=0x1A2b" skips the "0x", then reads 1, A, 2 and b into 0x1A2B, which is 6699.
    for (int digits = 0; digits < 16; ++digits, ++p)
    {
        int value;
        if (*p >= '0' && *p <= '9')
            value = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            value = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            value = *p - 'A' + 10;
        else
            break;
        handle = (handle << 4) | uintptr_t(value);
    }
    return true;
}

// ---- Hooks -----------------------------------------------------------------------------------------------

THostLink* SetHostLink(THostLink* link)
{
    // The previous link is returned so a test can put it back.
    THostLink* previous = gHostLink;
    gHostLink = link;
    return previous;
}

THostLink& GetHostLink()
{
    return gHostLink ? *gHostLink : gDefaultHostLink;
}

void SetHarnessHook(THarnessHook hook)
{
    gHarnessHook = hook;
}

str GetHarnessLibraryPath()
{
    str folder = GetSetting("programdir");
    // Only ever an absolute path: a bare name would search the current folder and the library path.
    if (folder.IsEmpty() || folder.CStr()[0] != '/') return str();
    // "/opt/game" becomes "/opt/game/qwHarness.so", and "/opt/game/" gets no second slash.
    if (folder.CStr()[folder.ByteLength() - 1] != '/') folder += "/";
    return folder + "qwHarness.so";
}

void SetShutdownObserver(TShutdownObserver observer)
{
    ShutdownObserver() = std::move(observer);
}

void SetMessageLoopRunner(TMessageLoopRunner runner)
{
    LoopRunner() = std::move(runner);
}

void SetFrameworkFactory(TFrameworkFactory factory)
{
    FrameworkFactory() = std::move(factory);
}

// The in-process hook, else "<program folder>/qwHarness.so" by absolute path. The library stays open
// until the engine ends: the replaced text may live in it.
void* RunHarnessHook(const char** commandLine)
{
    // The in-process hook wins and no library is loaded, so there is nothing to close and null is
    // answered.
    if (gHarnessHook)
    {
        gHarnessHook(commandLine);
        return nullptr;
    }
    const str path = GetHarnessLibraryPath();
    if (path.IsEmpty()) return nullptr;
    // RTLD_NOW resolves every symbol at load, so a library with unresolved symbols fails here
    // rather than mid-call. RTLD_LOCAL keeps its symbols out of later lookups.
    void* library = dlopen(path.CStr(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    // A library without "TestHook" is still returned open.
    auto hook = reinterpret_cast<THarnessHook>(dlsym(library, "TestHook"));
    if (hook) hook(commandLine);
    return library;
}

void ReportShutdownStep(TShutdownStep step)
{
    // With no observer installed, the step is simply dropped.
    if (ShutdownObserver()) ShutdownObserver()(step);
}

bool RunMessageLoopRunner()
{
    if (!LoopRunner()) return false;
    LoopRunner()();
    return true;
}

std::unique_ptr<TFramework> MakeFramework()
{
    // Without a factory this is the framework's default constructor, which uses the GL device
    // factory.
    return FrameworkFactory() ? FrameworkFactory()() : std::make_unique<TFramework>();
}

// ---- The engine main ---------------------------------------------------------------------------------

int EngineMain(void* instance, void* previousInstance, const char* commandLine, int showCommand,
               TGameInitFunction init, TGameEventFunction event, TGameRenderFunction render,
               TGameUpdateFunction update, TGameShutdownFunction shutdown, bool allowMultiple)
{
    // The exit code and the teardown order both come from RunEngine.
    return RunEngine(TEngineArguments{instance, previousInstance, commandLine, showCommand, init, event,
                                      render, update, shutdown, allowMultiple});
}

} // namespace KV50
