#pragma once

#include <string>

struct SDL_Window;

namespace KV50
{

// The game window with its OpenGL context (compatibility profile, so the fixed-function pipeline is there).
// Without a display the program runs on SDL's offscreen driver; the context is then a real GL context
// (EGL on Mesa) that draws into memory and never shows anything. The player may resize and maximize the
// window: the device scales its picture to whatever size the window has.
class TGlWindow
{
public:
    struct TOptions
    {
        std::string title = "Kelvane Application";
        int width = 1024;
        int height = 768;
        // Top-left corner of the client area on the desktop; otherwise SDL centres the window on the
        // first display.
        bool positioned = false;
        int x = 0;
        int y = 0;
        bool fullScreen = false;
        bool hidden = false;
        // Swap interval: 1 waits for the display's refresh; ignored by the offscreen driver.
        bool vsync = true;
    };

    TGlWindow() = default;
    ~TGlWindow();
    TGlWindow(const TGlWindow&) = delete;
    TGlWindow& operator=(const TGlWindow&) = delete;

    // Starts SDL's video for the window, so that the desktop the window is placed on is read from the
    // video it will be made on. A display named by the environment that SDL cannot reach yet (its server
    // still starting) is waited for a while: SDL would fall back to its offscreen driver, whose desktop
    // is no screen's and whose window nobody sees. False with a reason in GetError() when there is no
    // video. Create calls it when nobody did.
    bool InitVideo();
    // Creates the window and the context and makes the context current. False with a reason in
    // GetError() when either cannot be made (no video driver, no GL).
    bool Create(const TOptions& options);
    void Destroy();

    bool IsCreated() const { return mContext != nullptr; }
    SDL_Window* GetSdlWindow() const { return mWindow; }
    void* GetContext() const { return mContext; }
    const std::string& GetError() const { return mError; }

    // Size of the area the default framebuffer covers, in pixels, and of the window in the points mouse
    // positions count. On X11 both are the server's answer: SDL answers the size it asked for, which
    // a full-screen request no window manager carried out never got.
    void GetDrawableSize(int& width, int& height) const;
    void GetWindowSize(int& width, int& height) const;
    // Both, with one question to the server.
    void GetSizes(int& windowWidth, int& windowHeight, int& drawableWidth, int& drawableHeight) const;
    void SetSize(int width, int height);
    // The client area's top-left corner on the desktop and its size; on X11 the server's answer.
    void GetPlace(int& x, int& y, int& width, int& height) const;
    // Moves and sizes the window: through SDL, or on X11 at the server while SDL takes the window for
    // full screen, as it leaves such a window where it is.
    void Place(int x, int y, int width, int height);
    bool SetFullScreen(bool fullScreen);
    bool IsFullScreen() const;
    void SetTitle(const std::string& title);

    bool MakeCurrent();
    void Swap();

    // True when SDL runs without a display (the offscreen or dummy video driver).
    static bool IsHeadless();

private:
    SDL_Window* mWindow = nullptr;
    void* mContext = nullptr;
    std::string mError;
    bool mOwnsVideo = false;
};

} // namespace KV50
