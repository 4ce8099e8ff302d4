#pragma once

#include <string>

struct SDL_Window;

namespace KV50
{

// The game window with its OpenGL context (compatibility profile, so the fixed-function pipeline is there).
// Without a display the program runs on SDL's offscreen driver; the context is then a real GL context
// (EGL on Mesa) that draws into memory and never shows anything.
class TGlWindow
{
public:
    struct TOptions
    {
        std::string title = "Kelvane Application";
        int width = 1024;
        int height = 768;
        bool fullScreen = false;
        bool hidden = false;
        // Swap interval: 1 waits for the display's refresh; ignored by the offscreen driver.
        bool vsync = true;
    };

    TGlWindow() = default;
    ~TGlWindow();
    TGlWindow(const TGlWindow&) = delete;
    TGlWindow& operator=(const TGlWindow&) = delete;

    // Creates the window and the context and makes the context current. False with a reason in
    // GetError() when either cannot be made (no video driver, no GL).
    bool Create(const TOptions& options);
    void Destroy();

    bool IsCreated() const { return mContext != nullptr; }
    SDL_Window* GetSdlWindow() const { return mWindow; }
    void* GetContext() const { return mContext; }
    const std::string& GetError() const { return mError; }

    // Size of the area the default framebuffer covers, in pixels.
    void GetDrawableSize(int& width, int& height) const;
    void SetSize(int width, int height);
    bool SetFullScreen(bool fullScreen);
    bool IsFullScreen() const;
    void SetTitle(const std::string& title);

    // Where a picture of the given size is shown in the drawable area: scaled to fit, keeping its
    // shape, centred (rectangle from the top left, in drawable pixels).
    void GetPresentRect(int pictureWidth, int pictureHeight, int& x, int& y, int& width, int& height) const;
    static void FitRect(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight, int& x, int& y,
                        int& width, int& height);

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
