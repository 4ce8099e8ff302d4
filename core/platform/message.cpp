/*
 * Holds the main thread's first-in, first-out message queue and the process-wide slot for the
 * installed TMessageSystem. Current falls back to a static null system whenever the slot is empty,
 * so a caller always gets a usable system. Install swaps the slot atomically and hands back the
 * previous pointer, which TScopedMessageSystem puts back when it ends.
 */
#include "core/platform/message.h"

#include "core/event.h"

#include <SDL.h>

#include <atomic>

namespace KV50
{

void TMessageQueue::PostQuit(int exitCode)
{
    Message quit;
    quit.message = WM_QUIT;
    // Going through intptr_t sign-extends a negative code: -1 becomes all ones in wParam and reads
    // back as -1 when cast to int.
    quit.wParam = uintptr_t(intptr_t(exitCode));
    Post(quit);
}

bool TMessageQueue::Take(Message& message)
{
    if (mMessages.empty()) return false;
    message = mMessages.front();
    mMessages.pop_front();
    return true;
}

size_t TMessageQueue::Count(uint32_t message) const
{
    size_t count = 0;
    for (const Message& waiting : mMessages)
        if (waiting.message == message) ++count;
    return count;
}

namespace
{

// Before a window exists nothing can be tracked or captured; the keyboard state is still SDL's.
class TNullMessageSystem final : public TMessageSystem
{
public:
    void TrackMouse(bool, bool) override {}
    bool IsHoverTracked() const override { return false; }
    bool IsLeaveTracked() const override { return false; }
    void CaptureMouse(bool) override {}
    void SetKeyboardFocus() override {}
    int GetKeyboardModifiers() const override
    {
        SDL_Keymod mod = SDL_GetModState();
        int result = 0;
        if (mod & KMOD_SHIFT) result |= kModShift;
        if (mod & KMOD_CTRL) result |= kModControl;
        if (mod & KMOD_ALT) result |= kModAlt;
        return result;
    }
    LRESULT DefaultWindowProc(const Message& message) override
    {
        // Hit tests answer HTCLIENT, so every point counts as client area; any other message
        // answers 0.
        return message.message == WM_NCHITTEST ? HTCLIENT : 0;
    }
};

TNullMessageSystem& NullSystem()
{
    // A function-local static is built on first use, so Current works before anything is
    // installed.
    static TNullMessageSystem system;
    return system;
}

std::atomic<TMessageSystem*> g_Installed{nullptr};

} // namespace

TMessageSystem& TMessageSystem::Current()
{
    TMessageSystem* installed = g_Installed.load(std::memory_order_acquire);
    return installed ? *installed : NullSystem();
}

TMessageSystem* TMessageSystem::Install(TMessageSystem* system)
{
    return g_Installed.exchange(system, std::memory_order_acq_rel);
}

} // namespace KV50
