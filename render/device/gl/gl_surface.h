#pragma once

#include "render/device/device_resource.h"
#include "render/device/gl/gl_format.h"
#include "render/device/gl/gl_shared.h"
#include "render/device/gl/gl_texture.h"

#include <memory>
#include <mutex>
#include <vector>

namespace KV50
{

// One surface of a GL device: a level (or cube face level) of a texture, the back buffer's colour, a
// depth-stencil buffer, or a system-memory surface (plain memory, the target of GetRenderTargetData).
class TGlSurface : public TDeviceSurface
{
public:
    enum class TKind
    {
        TextureLevel,
        BackBuffer,
        DepthStencil,
        SystemMemory,
    };

    // A level of a texture; `owner` keeps the texture alive while the surface exists.
    static std::shared_ptr<TGlSurface> ForTextureLevel(std::shared_ptr<TDeviceBaseTexture> owner,
                                                       TGlTextureStore* store, uint32_t face, uint32_t level);
    // A renderbuffer (colour of the back buffer, or depth) made now on the drawing thread. Null when GL
    // refuses the size or format.
    static std::shared_ptr<TGlSurface> ForRenderbuffer(std::shared_ptr<TGlShared> shared, TKind kind,
                                                       uint32_t width, uint32_t height, TDevFormat format);
    static std::shared_ptr<TGlSurface> ForSystemMemory(uint32_t width, uint32_t height,
                                                       const TGlFormat* format, TDevPool pool);

    ~TGlSurface() override;

    TKind GetKind() const { return mKind; }
    uint32_t GetWidth() const { return mDesc.Width; }
    uint32_t GetHeight() const { return mDesc.Height; }
    TDevFormat GetFormat() const { return mDesc.Format; }
    bool IsRenderTarget() const { return (mDesc.Usage & USAGE_RENDERTARGET) != 0; }
    bool HasStencil() const { return mHasStencil; }
    GLuint GetRenderbuffer() const { return mRenderbuffer; }
    TGlTextureStore* GetStore() const { return mStore; }
    uint32_t GetFace() const { return mFace; }
    uint32_t GetLevel() const { return mLevel; }
    // System memory: the pixels, for the device's read-back (no lock taken).
    uint8_t* GetMemory() { return mMemory.data(); }
    uint32_t GetPitch() const { return mPitch; }
    bool IsLocked() const;

    TDevResult GetDesc(TDevSurfaceDesc* desc) override;
    TDevResult LockRect(TDevLockedRect* locked, const TDevRect* rect, uint32_t flags) override;
    TDevResult UnlockRect() override;

private:
    explicit TGlSurface(TKind kind) : mKind(kind) {}

    TKind mKind;
    TDevSurfaceDesc mDesc;
    std::shared_ptr<TGlShared> mShared;
    std::shared_ptr<TDeviceBaseTexture> mOwner;
    TGlTextureStore* mStore = nullptr;
    uint32_t mFace = 0;
    uint32_t mLevel = 0;
    GLuint mRenderbuffer = 0;
    bool mHasStencil = false;
    mutable std::mutex mMutex;
    std::vector<uint8_t> mMemory;
    uint32_t mPitch = 0;
    bool mLocked = false;
};

} // namespace KV50
