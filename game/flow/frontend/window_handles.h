#pragma once

// Lua globals that a window binds for its scripts outlive it: the script may call them after the window
// is gone. Such a global never holds the window's address but a 32-bit number from this registry, which
// the window releases when it dies; a call with a released number finds nothing and does nothing.
// Numbers come from one counter for the whole run, so a newer window never answers for an older one's
// number. Main thread only.

#include <cstdint>
#include <unordered_map>

namespace KV50
{
class TWindow;
}

class GWindowHandles
{
public:
    static GWindowHandles& Instance();

    // A new number for the window.
    uint32_t Add(KV50::TWindow* window);
    void Release(uint32_t id);
    // Null for 0 and released numbers.
    KV50::TWindow* Find(uint32_t id) const;

private:
    std::unordered_map<uint32_t, KV50::TWindow*> mWindows;
    uint32_t mNext = 1;
};
