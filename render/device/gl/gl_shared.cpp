/*
 * Deletes GL textures and renderbuffers at once when called on the drawing thread; otherwise it
 * queues their names under the mutex until FlushDeletes runs there. Once the device is no longer
 * alive, names are dropped without any GL call.
 */
#include "render/device/gl/gl_shared.h"

namespace KV50
{

void TGlShared::DeleteTexture(GLuint name)
{
    if (!name || !IsAlive()) return;
    if (IsDrawingThread())
    {
        glDeleteTextures(1, &name);
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mTextures.push_back(name);
}

void TGlShared::DeleteRenderbuffer(GLuint name)
{
    if (!name || !IsAlive()) return;
    if (IsDrawingThread())
    {
        gl.DeleteRenderbuffers(1, &name);
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mRenderbuffers.push_back(name);
}

void TGlShared::FlushDeletes()
{
    if (!CanCallGl()) return;
    std::vector<GLuint> textures, renderbuffers;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The queues are swapped out under the lock and deleted after it is released, so other
        // threads can keep queuing while GL runs.
        textures.swap(mTextures);
        renderbuffers.swap(mRenderbuffers);
    }
    if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    if (!renderbuffers.empty())
        gl.DeleteRenderbuffers(static_cast<GLsizei>(renderbuffers.size()), renderbuffers.data());
}

} // namespace KV50
