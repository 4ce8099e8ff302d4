#include "render/device/gl/gl_window.h"

#include "core/platform/x11_display.h"
#include "core/time_source.h"

#include <SDL.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace KV50
{

namespace
{

// A display server that is still starting is asked again this often, this many milliseconds apart.
constexpr int kDisplayWaits = 40;
constexpr uint32_t kDisplayWaitMs = 50;

// SDL's video runs on a display server, not on one of the drivers it falls back to when none answers
// (offscreen, dummy, the console's).
bool OnDisplayServer()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

int CollectLoadedObject(dl_phdr_info* info, size_t, void* data)
{
    if (info->dlpi_name && info->dlpi_name[0])
        static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
    return 0;
}

// The GL driver (Mesa and LLVM under it) is loaded when the first context is made and unloaded again
// when SDL shuts video down. Reloading it for each window is slow and not every driver survives it,
// and leak reports from an unloaded driver cannot be attributed. Keep every loaded object for the
// life of the process: RTLD_NOLOAD loads nothing new, RTLD_NODELETE pins what is there.
void PinLoadedDriver()
{
    static bool pinned = false;
    if (pinned) return;
    pinned = true;
    std::vector<std::string> names;
    dl_iterate_phdr(CollectLoadedObject, &names);
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

TGlWindow::~TGlWindow()
{
    Destroy();
}

bool TGlWindow::IsHeadless()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) driver = SDL_getenv("SDL_VIDEODRIVER");
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool TGlWindow::InitVideo()
{
    if (mOwnsVideo) return true;
    mError.clear();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const char* display = x11 && *x11 ? x11 : wayland;
    const bool waits = display && *display && !(asked && *asked);
    // An X display alone: SDL is held to X11, so that a server still starting fails the start instead
    // of SDL trying the others (Wayland's library writes its complaint on standard error each time).
    const bool x11Only = waits && display == x11 && !(wayland && *wayland);
    for (int attempt = 0;; ++attempt)
    {
        if (x11Only) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (x11Only) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (started && (!waits || OnDisplayServer())) break;
        if (!waits)
        {
            mError = std::string("SDL video: ") + SDL_GetError();
            return false;
        }
        if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (attempt == kDisplayWaits)
        {
            mError = std::string("SDL video: the display ") + display + " does not answer";
            return false;
        }
        EngineSleep(kDisplayWaitMs);
    }
    mOwnsVideo = true;
    return true;
}

bool TGlWindow::Create(const TOptions& options)
{
    if (mWindow || mContext) Destroy();
    if (!InitVideo()) return false;

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The device draws its back buffer straight into the window's buffers when they match it (no
    // alpha, depth with stencil), and otherwise into a framebuffer object that it copies in.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (options.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    mWindow = SDL_CreateWindow(
        options.title.c_str(), options.positioned ? options.x : SDL_WINDOWPOS_UNDEFINED,
        options.positioned ? options.y : SDL_WINDOWPOS_UNDEFINED, options.width > 0 ? options.width : 1,
        options.height > 0 ? options.height : 1, flags);
    if (!mWindow)
    {
        mError = std::string("SDL window: ") + SDL_GetError();
        Destroy();
        return false;
    }
    TX11Display::Watch(mWindow);
    mContext = SDL_GL_CreateContext(mWindow);
    if (!mContext)
    {
        mError = std::string("GL context: ") + SDL_GetError();
        Destroy();
        return false;
    }
    PinLoadedDriver();
    SDL_GL_MakeCurrent(mWindow, mContext);
    SDL_GL_SetSwapInterval(options.vsync && !IsHeadless() ? 1 : 0);
    return true;
}

void TGlWindow::Destroy()
{
    if (mWindow && TX11Display::IsDisplayLost())
    {
        // Every request to a lost display fails, and SDL waits for the answer to some (the events that
        // end a window) forever: the window, its context and SDL's video are left for the process's end.
        TX11Display::Forget(mWindow);
        mContext = nullptr;
        mWindow = nullptr;
        mOwnsVideo = false;
        return;
    }
    if (mContext)
    {
        SDL_GL_MakeCurrent(mWindow, nullptr);
        SDL_GL_DeleteContext(mContext);
        mContext = nullptr;
    }
    if (mWindow)
    {
        SDL_DestroyWindow(mWindow);
        TX11Display::Forget(mWindow);
        mWindow = nullptr;
    }
    if (mOwnsVideo)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        mOwnsVideo = false;
    }
}

void TGlWindow::GetDrawableSize(int& width, int& height) const
{
    width = height = 0;
    if (!mWindow || TX11Display::GetWindowSize(mWindow, width, height)) return;
    SDL_GL_GetDrawableSize(mWindow, &width, &height);
}

void TGlWindow::GetWindowSize(int& width, int& height) const
{
    width = height = 0;
    if (!mWindow || TX11Display::GetWindowSize(mWindow, width, height)) return;
    SDL_GetWindowSize(mWindow, &width, &height);
}

void TGlWindow::GetSizes(int& windowWidth, int& windowHeight, int& drawableWidth, int& drawableHeight) const
{
    windowWidth = windowHeight = drawableWidth = drawableHeight = 0;
    if (!mWindow) return;
    if (TX11Display::GetWindowSize(mWindow, windowWidth, windowHeight))
    {
        drawableWidth = windowWidth;
        drawableHeight = windowHeight;
        return;
    }
    SDL_GetWindowSize(mWindow, &windowWidth, &windowHeight);
    SDL_GL_GetDrawableSize(mWindow, &drawableWidth, &drawableHeight);
}

void TGlWindow::SetSize(int width, int height)
{
    if (mWindow && width > 0 && height > 0) SDL_SetWindowSize(mWindow, width, height);
}

void TGlWindow::GetPlace(int& x, int& y, int& width, int& height) const
{
    x = y = width = height = 0;
    if (!mWindow || TX11Display::GetWindowRect(mWindow, x, y, width, height)) return;
    SDL_GetWindowPosition(mWindow, &x, &y);
    SDL_GetWindowSize(mWindow, &width, &height);
}

void TGlWindow::Place(int x, int y, int width, int height)
{
    if (!mWindow || width <= 0 || height <= 0) return;
    if (IsFullScreen() && TX11Display::MoveWindow(mWindow, x, y, width, height)) return;
    SDL_SetWindowSize(mWindow, width, height);
    SDL_SetWindowPosition(mWindow, x, y);
}

bool TGlWindow::SetFullScreen(bool fullScreen)
{
    if (!mWindow) return false;
    return SDL_SetWindowFullscreen(mWindow, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool TGlWindow::IsFullScreen() const
{
    return mWindow && (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_FULLSCREEN) != 0;
}

void TGlWindow::SetTitle(const std::string& title)
{
    if (mWindow) SDL_SetWindowTitle(mWindow, title.c_str());
}

bool TGlWindow::MakeCurrent()
{
    return mContext && SDL_GL_MakeCurrent(mWindow, mContext) == 0;
}

void TGlWindow::Swap()
{
    if (mWindow) SDL_GL_SwapWindow(mWindow);
}

} // namespace KV50
