#pragma once

#include "render/device/device_resource.h"
#include "render/device/gl/gl_format.h"
#include "render/device/gl/gl_shared.h"

#include <memory>
#include <mutex>
#include <vector>

namespace KV50
{

// The pixels of a texture (2D: one face, cube: six) with their GL object. Each level of each face keeps a
// CPU copy in the device format; LockRect hands that copy out (on any thread) and marks it changed; the
// drawing thread uploads changed levels when the texture is next bound. Render-target textures live only
// in GL (their pixels are read back through GetRenderTargetData) and cannot be locked.
class TGlTextureStore
{
public:
    TGlTextureStore(std::shared_ptr<TGlShared> shared, GLenum target, uint32_t width, uint32_t height,
                    uint32_t levels, uint32_t usage, const TGlFormat* format, TDevPool pool);
    ~TGlTextureStore();
    TGlTextureStore(const TGlTextureStore&) = delete;
    TGlTextureStore& operator=(const TGlTextureStore&) = delete;

    // Levels as the device reports them (1 for automatic mipmaps).
    uint32_t GetLevelCount() const { return mLevels; }
    uint32_t GetWidth(uint32_t level) const;
    uint32_t GetHeight(uint32_t level) const;
    TDevFormat GetFormat() const { return mFormat->format; }
    const TGlFormat* GetGlFormat() const { return mFormat; }
    uint32_t GetUsage() const { return mUsage; }
    TDevPool GetPool() const { return mPool; }
    GLenum GetTarget() const { return mTarget; }
    bool IsRenderTarget() const { return (mUsage & USAGE_RENDERTARGET) != 0; }
    // More than one level in GL (a chain or generated mipmaps).
    bool HasMipmaps() const { return mLevels > 1 || (mUsage & USAGE_AUTOGENMIPMAP) != 0; }

    TDevResult GetLevelDesc(uint32_t level, TDevSurfaceDesc* desc) const;
    TDevResult Lock(uint32_t face, uint32_t level, TDevLockedRect* locked, const TDevRect* rect,
                    uint32_t flags);
    TDevResult Unlock(uint32_t face, uint32_t level);

    // Drawing thread: creates the GL object when missing, uploads changed levels and leaves the texture
    // bound to the active unit. Returns the GL name (0 when GL cannot be called).
    GLuint Bind();
    // The GL name, creating render-target storage when needed (drawing thread).
    GLuint GetName();
    // A render target was drawn into: regenerate automatic mipmaps at the next bind.
    void MarkRenderedInto() { mMipsStale = true; }

private:
    struct TLevel
    {
        std::vector<uint8_t> pixels;
        bool dirty = true;
        bool locked = false;
        bool allocated = false;
    };
    TLevel& LevelAt(uint32_t face, uint32_t level) { return mImages[face * mLevels + level]; }
    GLenum FaceTarget(uint32_t face) const;
    void Upload(uint32_t face, uint32_t level, TLevel& image);

    std::shared_ptr<TGlShared> mShared;
    GLenum mTarget;
    uint32_t mWidth;
    uint32_t mHeight;
    uint32_t mLevels;
    uint32_t mFaces;
    uint32_t mUsage;
    const TGlFormat* mFormat;
    TDevPool mPool;
    GLuint mName = 0;
    bool mMipsStale = false;
    std::mutex mMutex;
    std::vector<TLevel> mImages;
};

class TGlTexture : public TDeviceTexture, public std::enable_shared_from_this<TGlTexture>
{
public:
    TGlTexture(std::shared_ptr<TGlShared> shared, uint32_t width, uint32_t height, uint32_t levels,
               uint32_t usage, const TGlFormat* format, TDevPool pool);

    TGlTextureStore& GetStore() { return mStore; }

    uint32_t GetLevelCount() override { return mStore.GetLevelCount(); }
    void PreLoad() override;
    TDevResult GetLevelDesc(uint32_t level, TDevSurfaceDesc* desc) override;
    TDevResult LockRect(uint32_t level, TDevLockedRect* locked, const TDevRect* rect,
                        uint32_t flags) override;
    TDevResult UnlockRect(uint32_t level) override;
    TDevResult GetSurfaceLevel(uint32_t level, std::shared_ptr<TDeviceSurface>& surface) override;

private:
    TGlTextureStore mStore;
};

class TGlCubeTexture : public TDeviceCubeTexture, public std::enable_shared_from_this<TGlCubeTexture>
{
public:
    TGlCubeTexture(std::shared_ptr<TGlShared> shared, uint32_t edge, uint32_t levels, uint32_t usage,
                   const TGlFormat* format, TDevPool pool);

    TGlTextureStore& GetStore() { return mStore; }

    uint32_t GetLevelCount() override { return mStore.GetLevelCount(); }
    void PreLoad() override;
    TDevResult GetLevelDesc(uint32_t level, TDevSurfaceDesc* desc) override;
    TDevResult LockRect(TDevCubeFace face, uint32_t level, TDevLockedRect* locked, const TDevRect* rect,
                        uint32_t flags) override;
    TDevResult UnlockRect(TDevCubeFace face, uint32_t level) override;
    TDevResult GetCubeMapSurface(TDevCubeFace face, uint32_t level,
                                 std::shared_ptr<TDeviceSurface>& surface) override;

private:
    TGlTextureStore mStore;
};

// The store behind a texture made by a GL device, or null.
TGlTextureStore* GlTextureStoreOf(TDeviceBaseTexture* texture);

} // namespace KV50
