#pragma once

#include "render/device/gl/gl_functions.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace KV50
{

// What the device's resources share with it: the entry points, the drawing thread and the names of
// GL objects waiting to be deleted. Resources may outlive the device and may drop their last reference
// on the loader thread; GL is only ever called on the drawing thread while the device lives.
class TGlShared
{
public:
    TGlFunctions gl;

    TGlShared() : mDrawingThread(std::this_thread::get_id()) {}

    bool IsDrawingThread() const { return std::this_thread::get_id() == mDrawingThread; }
    // True while the device (and its context) exists.
    bool IsAlive() const { return mAlive.load(std::memory_order_acquire); }
    void SetAlive(bool alive) { mAlive.store(alive, std::memory_order_release); }
    // GL calls are allowed here and now.
    bool CanCallGl() const { return IsAlive() && IsDrawingThread(); }

    // Deletes at once on the drawing thread, else at the next FlushDeletes; nothing after the device.
    void DeleteTexture(GLuint name);
    void DeleteRenderbuffer(GLuint name);
    // Runs the deferred deletions (drawing thread).
    void FlushDeletes();

private:
    std::thread::id mDrawingThread;
    std::atomic<bool> mAlive{false};
    std::mutex mMutex;
    std::vector<GLuint> mTextures;
    std::vector<GLuint> mRenderbuffers;
};

} // namespace KV50
