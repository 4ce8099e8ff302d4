/*
 * Implements 2D and cube textures over a shared TGlTextureStore. The store keeps a CPU copy of
 * every face and level in the device format's own layout, with locked, dirty and allocated flags
 * for each. Lock hands out pointers into that copy and, unless the lock is read-only, marks the
 * level dirty. Bind, reached through PreLoad on the drawing thread, creates the GL texture on
 * first use and uploads each dirty, unlocked level, expanding formats that need it; for
 * auto-mipmap textures it then regenerates the mipmaps. Render-target stores keep no CPU copy:
 * GetName allocates them zero-filled in GL, and Lock refuses them.
 */
#include "render/device/gl/gl_texture.h"

#include "render/device/gl/gl_surface.h"

#include <algorithm>

namespace KV50
{

namespace
{

// Counts halvings of the longer side down to 1. For example, 256x64 gives 256, 128, ..., 1, which
// is 9 levels; 1x1 and 0x0 both give 1.
uint32_t FullChainLength(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

} // namespace

TGlTextureStore::TGlTextureStore(std::shared_ptr<TGlShared> shared, GLenum target, uint32_t width,
                                 uint32_t height, uint32_t levels, uint32_t usage, const TGlFormat* format,
                                 TDevPool pool)
    : mShared(std::move(shared)), mTarget(target), mWidth(width), mHeight(height), mLevels(levels),
      mFaces(target == GL_TEXTURE_CUBE_MAP ? 6 : 1), mUsage(usage), mFormat(format), mPool(pool)
{
    // A level count of 0 means the full chain. Auto-mipmap forces a single visible level whatever
    // was asked for.
    uint32_t chain = FullChainLength(width, height);
    // Automatic mipmaps are GL's business: the device shows one level.
    if ((usage & USAGE_AUTOGENMIPMAP) != 0 || mLevels == 0)
        mLevels = (usage & USAGE_AUTOGENMIPMAP) != 0 ? 1 : chain;
    // A request beyond the full chain is clamped: 64x64 asked for 10 levels keeps 7.
    mLevels = std::min(mLevels, chain);
    mImages.resize(static_cast<size_t>(mFaces) * mLevels);
    // Render targets have no CPU pixels; their storage is made in GetName.
    if (IsRenderTarget()) return;
    for (uint32_t face = 0; face < mFaces; ++face)
        for (uint32_t level = 0; level < mLevels; ++level)
            LevelAt(face, level)
                .pixels.assign(
                    static_cast<size_t>(GetWidth(level)) * GetHeight(level) * mFormat->bytesPerPixel, 0);
}

TGlTextureStore::~TGlTextureStore()
{
    // DeleteTexture ignores name 0, so a store that was never bound deletes nothing.
    mShared->DeleteTexture(mName);
}

uint32_t TGlTextureStore::GetWidth(uint32_t level) const
{
    // A shift of 32 or more is undefined for uint32_t, hence the guard. Example: width 100 gives
    // 12 at level 3, and at level 7 the shift gives 0, raised to 1.
    return level >= 32 ? 1 : std::max(1u, mWidth >> level);
}

uint32_t TGlTextureStore::GetHeight(uint32_t level) const
{
    return level >= 32 ? 1 : std::max(1u, mHeight >> level);
}

TDevResult TGlTextureStore::GetLevelDesc(uint32_t level, TDevSurfaceDesc* desc) const
{
    // The description is reset first so that fields not set here hold default values.
    if (!desc || level >= mLevels) return DEVERR_INVALIDCALL;
    *desc = TDevSurfaceDesc();
    desc->Format = mFormat->format;
    desc->Type = RTYPE_SURFACE;
    desc->Usage = mUsage;
    desc->Pool = mPool;
    desc->Width = GetWidth(level);
    desc->Height = GetHeight(level);
    return DEV_OK;
}

TDevResult TGlTextureStore::Lock(uint32_t face, uint32_t level, TDevLockedRect* locked, const TDevRect* rect,
                                 uint32_t flags)
{
    // Render targets have no CPU copy to point into.
    if (!locked || face >= mFaces || level >= mLevels || IsRenderTarget()) return DEVERR_INVALIDCALL;
    int32_t width = static_cast<int32_t>(GetWidth(level));
    int32_t height = static_cast<int32_t>(GetHeight(level));
    TDevRect area{0, 0, width, height};
    if (rect)
    {
        if (rect->left < 0 || rect->top < 0 || rect->right > width || rect->bottom > height ||
            rect->left > rect->right || rect->top > rect->bottom)
            return DEVERR_INVALIDCALL;
        area = *rect;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    TLevel& image = LevelAt(face, level);
    if (image.locked) return DEVERR_INVALIDCALL;
    image.locked = true;
    // Read-only locks leave the dirty flag alone, so Bind does not upload again. A written level
    // is still skipped by Bind until it is unlocked.
    if ((flags & LOCK_READONLY) == 0) image.dirty = true;
    // The pitch is the level's full row width, whatever the rectangle. For level 1 of a 256-wide
    // 4-byte texture it is 512; with top 5 and left 10 the offset is 2600.
    uint32_t pitch = static_cast<uint32_t>(width) * mFormat->bytesPerPixel;
    locked->Pitch = static_cast<int32_t>(pitch);
    locked->pBits = image.pixels.data() + static_cast<size_t>(area.top) * pitch +
                    static_cast<size_t>(area.left) * mFormat->bytesPerPixel;
    return DEV_OK;
}

TDevResult TGlTextureStore::Unlock(uint32_t face, uint32_t level)
{
    // Unlock leaves the dirty flag set, so the next Bind uploads the level.
    if (face >= mFaces || level >= mLevels) return DEVERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(mMutex);
    TLevel& image = LevelAt(face, level);
    if (!image.locked) return DEVERR_INVALIDCALL;
    image.locked = false;
    return DEV_OK;
}

// face is added to POSITIVE_X, so face 3 becomes NEGATIVE_Y.
GLenum TGlTextureStore::FaceTarget(uint32_t face) const
{
    // Device face order (+x, -x, +y, -y, +z, -z) is GL's order too.
    return mTarget == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
}

// Called from Bind with mMutex held and the texture bound to mTarget.
void TGlTextureStore::Upload(uint32_t face, uint32_t level, TLevel& image)
{
    GLsizei width = static_cast<GLsizei>(GetWidth(level));
    GLsizei height = static_cast<GLsizei>(GetHeight(level));
    const void* data = image.pixels.data();
    GLenum pixelFormat = mFormat->pixelFormat;
    GLenum pixelType = mFormat->pixelType;
    std::vector<uint8_t> expanded;
    // The level is converted into a temporary 8-bit RGBA buffer, and that buffer is what gets
    // uploaded.
    if (mFormat->expand)
    {
        expanded.resize(static_cast<size_t>(width) * height * 4);
        mFormat->ExpandToRgba(image.pixels.data(), expanded.data(), static_cast<uint32_t>(width * height));
        data = expanded.data();
        pixelFormat = GL_RGBA;
        pixelType = GL_UNSIGNED_BYTE;
    }
    GLint glLevel = static_cast<GLint>(level);
    // The first upload allocates the level with glTexImage2D. Later ones overwrite the same
    // storage with glTexSubImage2D.
    if (image.allocated)
        glTexSubImage2D(FaceTarget(face), glLevel, 0, 0, width, height, pixelFormat, pixelType, data);
    else
        glTexImage2D(FaceTarget(face), glLevel, static_cast<GLint>(mFormat->internalFormat), width, height, 0,
                     pixelFormat, pixelType, data);
    image.allocated = true;
    image.dirty = false;
}

GLuint TGlTextureStore::GetName()
{
    // Off the drawing thread, or after the device is gone, the existing name (possibly 0) is
    // returned without being created.
    if (!mShared->CanCallGl()) return mName;
    if (mName) return mName;
    glGenTextures(1, &mName);
    glBindTexture(mTarget, mName);
    // GL requires levels up to MAX_LEVEL before a mipmapped texture can be sampled. Setting
    // MAX_LEVEL to mLevels - 1 keeps a texture that has fewer than the full chain complete.
    glTexParameteri(mTarget, GL_TEXTURE_BASE_LEVEL, 0);
    if ((mUsage & USAGE_AUTOGENMIPMAP) == 0)
        glTexParameteri(mTarget, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(mLevels - 1));
    if (IsRenderTarget())
    {
        // Render targets start cleared to 0.
        for (uint32_t face = 0; face < mFaces; ++face)
            for (uint32_t level = 0; level < mLevels; ++level)
            {
                // Eight bytes per pixel is the largest size in the format table, so the buffer
                // covers every entry's own layout and the 4-byte expanded RGBA.
                std::vector<uint8_t> zeros(static_cast<size_t>(GetWidth(level)) * GetHeight(level) * 8, 0);
                glTexImage2D(FaceTarget(face), static_cast<GLint>(level),
                             static_cast<GLint>(mFormat->internalFormat),
                             static_cast<GLsizei>(GetWidth(level)), static_cast<GLsizei>(GetHeight(level)), 0,
                             mFormat->expand ? GL_RGBA : mFormat->pixelFormat,
                             mFormat->expand ? GL_UNSIGNED_BYTE : mFormat->pixelType, zeros.data());
                // Marked allocated, so later uploads would use glTexSubImage2D. Marked clean, so
                // Bind skips the level.
                LevelAt(face, level).allocated = true;
                LevelAt(face, level).dirty = false;
            }
        // The texture is still bound from above, so GenerateMipmap fills its chain from the zeroed
        // level 0.
        if ((mUsage & USAGE_AUTOGENMIPMAP) != 0) mShared->gl.GenerateMipmap(mTarget);
    }
    return mName;
}

GLuint TGlTextureStore::Bind()
{
    // Returns 0 when GL cannot be called, without binding anything.
    if (!mShared->CanCallGl()) return 0;
    // GetName binds only when it creates the texture, so the bind below is needed on every call.
    GetName();
    glBindTexture(mTarget, mName);
    bool uploaded = false;
    if (!IsRenderTarget())
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (uint32_t face = 0; face < mFaces; ++face)
            for (uint32_t level = 0; level < mLevels; ++level)
            {
                TLevel& image = LevelAt(face, level);
                // Locked levels stay dirty and are uploaded by a later Bind after Unlock.
                if (image.dirty && !image.locked)
                {
                    Upload(face, level, image);
                    uploaded = true;
                }
            }
    }
    // Mipmaps are regenerated only when level 0 may have changed, or when mMipsStale asks for it.
    if ((mUsage & USAGE_AUTOGENMIPMAP) != 0 && (uploaded || mMipsStale))
    {
        mShared->gl.GenerateMipmap(mTarget);
        mMipsStale = false;
    }
    return mName;
}

// dynamic_cast gives null for any other type and for a null pointer, so the function then returns
// null.
TGlTextureStore* GlTextureStoreOf(TDeviceBaseTexture* texture)
{
    if (auto* flat = dynamic_cast<TGlTexture*>(texture)) return &flat->GetStore();
    if (auto* cube = dynamic_cast<TGlCubeTexture*>(texture)) return &cube->GetStore();
    return nullptr;
}

TGlTexture::TGlTexture(std::shared_ptr<TGlShared> shared, uint32_t width, uint32_t height, uint32_t levels,
                       uint32_t usage, const TGlFormat* format, TDevPool pool)
    : mStore(std::move(shared), GL_TEXTURE_2D, width, height, levels, usage, format, pool)
{
}

void TGlTexture::PreLoad()
{
    // Binding leaves this texture bound to its target on the active texture unit.
    mStore.Bind();
}

TDevResult TGlTexture::GetLevelDesc(uint32_t level, TDevSurfaceDesc* desc)
{
    return mStore.GetLevelDesc(level, desc);
}

TDevResult TGlTexture::LockRect(uint32_t level, TDevLockedRect* locked, const TDevRect* rect, uint32_t flags)
{
    // A 2D texture has one face, stored at face 0.
    return mStore.Lock(0, level, locked, rect, flags);
}

TDevResult TGlTexture::UnlockRect(uint32_t level)
{
    return mStore.Unlock(0, level);
}

TDevResult TGlTexture::GetSurfaceLevel(uint32_t level, std::shared_ptr<TDeviceSurface>& surface)
{
    surface.reset();
    if (level >= mStore.GetLevelCount()) return DEVERR_INVALIDCALL;
    // shared_from_this requires this texture to be owned by a shared_ptr. The surface's reference
    // keeps the texture, and with it mStore, alive for as long as the surface exists.
    surface = TGlSurface::ForTextureLevel(shared_from_this(), &mStore, 0, level);
    return DEV_OK;
}

TGlCubeTexture::TGlCubeTexture(std::shared_ptr<TGlShared> shared, uint32_t edge, uint32_t levels,
                               uint32_t usage, const TGlFormat* format, TDevPool pool)
    : mStore(std::move(shared), GL_TEXTURE_CUBE_MAP, edge, edge, levels, usage, format, pool)
{
}

void TGlCubeTexture::PreLoad()
{
    mStore.Bind();
}

TDevResult TGlCubeTexture::GetLevelDesc(uint32_t level, TDevSurfaceDesc* desc)
{
    return mStore.GetLevelDesc(level, desc);
}

TDevResult TGlCubeTexture::LockRect(TDevCubeFace face, uint32_t level, TDevLockedRect* locked,
                                    const TDevRect* rect, uint32_t flags)
{
    return mStore.Lock(face, level, locked, rect, flags);
}

TDevResult TGlCubeTexture::UnlockRect(TDevCubeFace face, uint32_t level)
{
    return mStore.Unlock(face, level);
}

TDevResult TGlCubeTexture::GetCubeMapSurface(TDevCubeFace face, uint32_t level,
                                             std::shared_ptr<TDeviceSurface>& surface)
{
    surface.reset();
    // Faces past NEGATIVE_Z are rejected here. Lock and Unlock check the face count again.
    if (face > CUBEMAP_FACE_NEGATIVE_Z || level >= mStore.GetLevelCount()) return DEVERR_INVALIDCALL;
    surface = TGlSurface::ForTextureLevel(shared_from_this(), &mStore, face, level);
    return DEV_OK;
}

} // namespace KV50
