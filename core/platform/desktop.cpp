/*
 * Answers display geometry either from SDL or from a fake list set for tests, with every piece of
 * state in one singleton guarded by its mutex. Real queries bring up SDL's video subsystem just
 * for the call when nothing else has it running, and fill each field only when its own SDL query
 * succeeds. Window-frame sizes come from the window registered with SetFrameWindow.
 */
#include "core/platform/desktop.h"

#include <SDL.h>

#include <mutex>

namespace KV50
{

namespace
{

struct TDesktopState
{
    std::mutex mutex;
    bool fake = false;
    std::vector<TDesktopInfo> displays;
    // Not owned; it is passed to SDL on every real query, so it has to be cleared before the
    // window is destroyed.
    SDL_Window* frameWindow = nullptr;
};

TDesktopState& State()
{
    static TDesktopState state;
    return state;
}

// Display queries need the video subsystem; hold it only for the query when nobody else does.
class TVideoUse
{
public:
    TVideoUse()
    {
        if (SDL_WasInit(SDL_INIT_VIDEO))
            mReady = true;
        else
            mReady = mOwned = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    ~TVideoUse()
    {
        if (mOwned) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    TVideoUse(const TVideoUse&) = delete;
    TVideoUse& operator=(const TVideoUse&) = delete;
    bool IsReady() const { return mReady; }

private:
    bool mReady = false;
    bool mOwned = false;
};

} // namespace

TDesktopInfo TDesktop::Get(int display)
{
    TDesktopState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.fake)
    {
        // An empty fake list answers all zeros, while GetDisplayCount reports it as one display.
        if (state.displays.empty()) return TDesktopInfo();
        if (display < 0 || display >= int(state.displays.size())) display = 0;
        return state.displays[size_t(display)];
    }

    TDesktopInfo info;
    // The state lock stays held during the SDL calls, so the temporary start and stop of the video
    // subsystem never overlap between threads.
    TVideoUse video;
    if (!video.IsReady()) return info;
    int count = SDL_GetNumVideoDisplays();
    if (count <= 0) return info;
    if (display < 0 || display >= count) display = 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(display, &mode) == 0)
    {
        info.width = mode.w;
        info.height = mode.h;
    }
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) == 0)
    {
        info.x = bounds.x;
        info.y = bounds.y;
    }
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0)
    {
        info.usableX = usable.x;
        info.usableY = usable.y;
        info.usableWidth = usable.w;
        info.usableHeight = usable.h;
    }
    else
    {
        // Without usable bounds the whole desktop size is used, with the usable origin left at
        // 0,0.
        info.usableWidth = info.width;
        info.usableHeight = info.height;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (state.frameWindow && SDL_GetWindowBordersSize(state.frameWindow, &top, &left, &bottom, &right) == 0)
    {
        // SDL knows only the whole border: count it as sizing frame and the rest of the top as caption.
        info.frameWidth = (left + right) / 2;
        info.frameHeight = bottom;
        info.captionHeight = top > bottom ? top - bottom : 0;
    }
    return info;
}

int TDesktop::GetDisplayCount()
{
    TDesktopState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.fake) return state.displays.empty() ? 1 : int(state.displays.size());
    TVideoUse video;
    if (!video.IsReady()) return 0;
    int count = SDL_GetNumVideoDisplays();
    return count > 0 ? count : 0;
}

int TDesktop::GetWindowDisplay(SDL_Window* window)
{
    if (!window) return 0;
    int display = SDL_GetWindowDisplayIndex(window);
    // SDL's negative error index maps to the first display.
    return display >= 0 ? display : 0;
}

void TDesktop::SetFrameWindow(SDL_Window* window)
{
    TDesktopState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.frameWindow = window;
}

void TDesktop::SetFake(const std::vector<TDesktopInfo>& displays)
{
    TDesktopState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.fake = true;
    state.displays = displays;
}

void TDesktop::ClearFake()
{
    TDesktopState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.fake = false;
    state.displays.clear();
}

bool TDesktop::IsFake()
{
    TDesktopState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.fake;
}

} // namespace KV50
