#pragma once

#include "core/str.h"

namespace KV50
{

class TMutex;

// What the asset code needs of the renderer and the device, without depending on the render
// layer: the renderer registers an implementation once it exists. With nothing registered the
// renderer counts as absent ("gfxnull" reads "1"), so waits for assets return at once.
class TRendererHooks
{
public:
    virtual ~TRendererHooks() = default;

    // The renderer mutex (frames, render targets, texture uploads); null when there is none.
    virtual TMutex* GetRendererMutex() = 0;
    // The renderer's information query; "gfxnull" answers "1" while no device exists or the
    // program shuts down.
    virtual str GetInfo(const str& name) = 0;
    // Whether the device can be drawn to now (false while it is lost).
    virtual bool IsDeviceUsable() { return true; }
};

// Registers the hooks (null removes them). The caller keeps the object alive while registered.
// Answers the hooks registered before.
TRendererHooks* SetRendererHooks(TRendererHooks* hooks);
TRendererHooks* GetRendererHooks();

// The renderer mutex through the hooks, or null.
TMutex* GetRendererMutex();
// "gfxnull" through the hooks; true when nothing is registered.
bool IsRendererNull();
// Device usability through the hooks; false when nothing is registered.
bool IsRendererDeviceUsable();

// Lets go of every hold the calling thread has on the renderer mutex for its lifetime and takes them
// again at its end: a frame holds the mutex, and a wait inside it for a thread that fills textures
// (the loader, a movie's worker) would otherwise wait for itself.
class TRendererMutexRelease
{
public:
    TRendererMutexRelease();
    ~TRendererMutexRelease();
    TRendererMutexRelease(const TRendererMutexRelease&) = delete;
    TRendererMutexRelease& operator=(const TRendererMutexRelease&) = delete;

private:
    TMutex* mMutex = nullptr;
    int mReleased = 0;
};

} // namespace KV50
