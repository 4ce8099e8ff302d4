/*
 * Hands out window numbers from one counter and maps them back to their windows; finding a
 * released or never-issued number gives null.
 */
#include "game/flow/frontend/window_handles.h"

GWindowHandles& GWindowHandles::Instance()
{
    static GWindowHandles handles;
    return handles;
}

uint32_t GWindowHandles::Add(KV50::TWindow* window)
{
    // Skips 0 once the counter wraps, so 0 is never issued.
    if (mNext == 0) ++mNext;
    const uint32_t id = mNext++;
    mWindows[id] = window;
    return id;
}

void GWindowHandles::Release(uint32_t id)
{
    mWindows.erase(id);
}

KV50::TWindow* GWindowHandles::Find(uint32_t id) const
{
    auto found = mWindows.find(id);
    return found != mWindows.end() ? found->second : nullptr;
}
