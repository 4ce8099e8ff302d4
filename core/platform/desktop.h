#pragma once

#include <vector>

struct SDL_Window;

namespace KV50
{

// What the display-mode arithmetic needs to know about a display and the window frame.
struct TDesktopInfo
{
    // Size of the display's desktop mode, and where the display lies among the others.
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    // The part of the desktop a window may use (without panels and task bars).
    int usableX = 0;
    int usableY = 0;
    int usableWidth = 0;
    int usableHeight = 0;
    // Window frame: edge and sizing-frame thickness per side, caption height. 0 when unknown.
    int edgeWidth = 0;
    int edgeHeight = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    int captionHeight = 0;
};

// The displays ("adapters") as SDL reports them, or a fake set for tests: SDL's offscreen driver
// reports a small desktop without borders, so display arithmetic is tested on a fake desktop.
class TDesktop
{
public:
    // Display `display` (0 = the first); a display that does not exist answers the first one, and
    // without any display all fields are 0.
    static TDesktopInfo Get(int display = 0);
    static int GetDisplayCount();
    // The display that holds most of the window (0 without a window).
    static int GetWindowDisplay(SDL_Window* window);

    // The window whose frame gives the border fields of real answers (null: none).
    static void SetFrameWindow(SDL_Window* window);

    // Answers these displays instead of SDL's until ClearFake; an empty list is one display of zeros.
    static void SetFake(const std::vector<TDesktopInfo>& displays);
    static void ClearFake();
    static bool IsFake();
};

// A fake desktop for the lifetime of the object.
class TScopedFakeDesktop
{
public:
    explicit TScopedFakeDesktop(const TDesktopInfo& display) { TDesktop::SetFake({display}); }
    explicit TScopedFakeDesktop(const std::vector<TDesktopInfo>& displays) { TDesktop::SetFake(displays); }
    ~TScopedFakeDesktop() { TDesktop::ClearFake(); }
    TScopedFakeDesktop(const TScopedFakeDesktop&) = delete;
    TScopedFakeDesktop& operator=(const TScopedFakeDesktop&) = delete;
};

} // namespace KV50
