#include "core/platform/x11_display.h"

#include "core/log.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <string>

namespace KV50
{

namespace
{

// Other errors are logged up to this many times a connection; a server that keeps answering with errors
// would fill the log.
constexpr int kLoggedErrors = 10;

enum class TLoss
{
    kNone,
    kWindow,
    kDisplay
};

// Main thread only: Xlib calls its handlers on the thread of the failing call, and SDL's video calls are
// all made there.
struct TWatch
{
    SDL_Window* sdlWindow = nullptr;
    Display* display = nullptr;
    Window window = 0;
    std::string displayName;
    TLoss loss = TLoss::kNone;
    bool reported = false;
    std::string errorText;
    int loggedErrors = 0;
};

TWatch& Watched()
{
    static TWatch watch;
    return watch;
}

std::string ErrorName(Display* display, const XErrorEvent& error)
{
    char text[128] = "";
    XGetErrorText(display, error.error_code, text, int(sizeof(text)));
    char line[256];
    std::snprintf(line, sizeof(line), "%s, request %d.%d on 0x%lx", text, int(error.request_code),
                  int(error.minor_code), static_cast<unsigned long>(error.resourceid));
    return line;
}

// An error about the watched window that only its destruction explains: the window (or the GL drawable
// over it, an extension's error) no longer exists.
bool IsWindowGone(const XErrorEvent& error, const TWatch& watch)
{
    if (error.display != watch.display || watch.window == 0 || error.resourceid != watch.window) return false;
    return error.error_code == BadWindow || error.error_code == BadDrawable || error.error_code >= 128;
}

int OnError(Display* display, XErrorEvent* error)
{
    TWatch& watch = Watched();
    if (IsWindowGone(*error, watch))
    {
        if (watch.loss == TLoss::kNone)
        {
            watch.loss = TLoss::kWindow;
            watch.errorText = ErrorName(display, *error);
        }
        return 0;
    }
    // Once the window is lost, what follows from it (the window's own end) is expected.
    if (display == watch.display && watch.loss == TLoss::kNone && watch.loggedErrors < kLoggedErrors)
    {
        ++watch.loggedErrors;
        LogLine(str("X error ignored: ") + ErrorName(display, *error).c_str());
    }
    return 0;
}

// Called first when the connection fails, in place of Xlib's, which prints to stderr; the cause is logged
// once the loop takes the loss.
int OnIoError(Display* display)
{
    TWatch& watch = Watched();
    if (display == watch.display) watch.loss = TLoss::kDisplay;
    return 0;
}

// Returning keeps the process alive: Xlib marks the connection dead and every later call on it returns
// at once.
void OnIoErrorExit(Display* display, void*)
{
    TWatch& watch = Watched();
    if (display == watch.display) watch.loss = TLoss::kDisplay;
}

} // namespace

bool TX11Display::Watch(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // Process-wide: SDL puts back what it found when its video stops, and the next window installs them
    // again.
    XSetErrorHandler(&OnError);
    XSetIOErrorHandler(&OnIoError);
    TWatch& watch = Watched();
    if (window != watch.sdlWindow)
    {
        watch.loss = TLoss::kNone;
        watch.reported = false;
        watch.loggedErrors = 0;
    }
    watch.sdlWindow = window;
    watch.display = info.info.x11.display;
    watch.window = info.info.x11.window;
    const char* name = XDisplayString(watch.display);
    watch.displayName = name ? name : "";
    XSetIOErrorExitHandler(watch.display, &OnIoErrorExit, nullptr);
    return true;
}

void TX11Display::Forget(SDL_Window* window)
{
    TWatch& watch = Watched();
    if (!window || window != watch.sdlWindow) return;
    // The errors the window's end brings (a window already destroyed by another program) arrive while
    // these handlers are in place: SDL puts Xlib's own back when its video stops.
    if (watch.loss != TLoss::kDisplay) XSync(watch.display, False);
    watch.sdlWindow = nullptr;
    watch.window = 0;
}

bool TX11Display::GetWindowSize(SDL_Window* window, int& width, int& height)
{
    TWatch& watch = Watched();
    if (!window || window != watch.sdlWindow || watch.loss != TLoss::kNone) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(watch.display, watch.window, &attributes)) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool TX11Display::GetWindowRect(SDL_Window* window, int& x, int& y, int& width, int& height)
{
    TWatch& watch = Watched();
    if (!window || window != watch.sdlWindow || watch.loss != TLoss::kNone) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(watch.display, watch.window, &attributes)) return false;
    Window child = 0;
    if (!XTranslateCoordinates(watch.display, watch.window, attributes.root, 0, 0, &x, &y, &child))
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool TX11Display::MoveWindow(SDL_Window* window, int x, int y, int width, int height)
{
    TWatch& watch = Watched();
    if (!window || window != watch.sdlWindow || watch.loss != TLoss::kNone || width <= 0 || height <= 0)
        return false;
    XMoveResizeWindow(watch.display, watch.window, x, y, unsigned(width), unsigned(height));
    // What is asked of the window next (its size for the next frame) sees it placed.
    XSync(watch.display, False);
    return true;
}

std::string TX11Display::TakeLoss()
{
    TWatch& watch = Watched();
    if (watch.loss == TLoss::kNone || watch.reported) return "";
    watch.reported = true;
    if (watch.loss == TLoss::kDisplay)
        return "the connection to the display " + watch.displayName + " was lost";
    return "the game window was destroyed by another program (X error " + watch.errorText + ")";
}

bool TX11Display::IsLost()
{
    return Watched().loss != TLoss::kNone;
}

bool TX11Display::IsDisplayLost()
{
    return Watched().loss == TLoss::kDisplay;
}

} // namespace KV50
