/*
 * Keeps the process-wide renderer hooks pointer and answers renderer queries through it, with
 * fixed answers when none is registered. Each query loads the pointer once and uses only that
 * copy. A concurrent SetRendererHooks therefore cannot swap it between the null check and the
 * call. TRendererMutexRelease drops all of the calling thread's holds in its constructor and takes
 * the same number back in its destructor.
 */
#include "core/renderer_hooks.h"

#include "core/thread.h"

#include <atomic>

namespace KV50
{

namespace
{

// Read by the loader thread and the main thread alike.
std::atomic<TRendererHooks*> gHooks{nullptr};

} // namespace

TRendererHooks* SetRendererHooks(TRendererHooks* hooks)
{
    return gHooks.exchange(hooks, std::memory_order_acq_rel);
}

TRendererHooks* GetRendererHooks()
{
    return gHooks.load(std::memory_order_acquire);
}

TMutex* GetRendererMutex()
{
    TRendererHooks* hooks = GetRendererHooks();
    return hooks != nullptr ? hooks->GetRendererMutex() : nullptr;
}

bool IsRendererNull()
{
    TRendererHooks* hooks = GetRendererHooks();
    return hooks == nullptr || hooks->GetInfo("gfxnull") == str("1");
}

bool IsRendererDeviceUsable()
{
    TRendererHooks* hooks = GetRendererHooks();
    return hooks != nullptr && hooks->IsDeviceUsable();
}

TRendererMutexRelease::TRendererMutexRelease() : mMutex(GetRendererMutex())
{
    if (mMutex == nullptr || !mMutex->IsHeldByCurrentThread()) return;
    mReleased = mMutex->GetLockCount();
    for (int i = 0; i < mReleased; ++i)
        mMutex->Unlock();
}

TRendererMutexRelease::~TRendererMutexRelease()
{
    // Relocks the mutex captured at construction, even if the hooks changed since; nothing happens
    // when mReleased is 0.
    for (int i = 0; i < mReleased; ++i)
        mMutex->Lock();
}

} // namespace KV50
