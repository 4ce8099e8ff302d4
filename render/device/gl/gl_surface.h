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

    TKind GetKind() const { return m_Kind; }
    uint32_t GetWidth() const { return m_Desc.Width; }
    uint32_t GetHeight() const { return m_Desc.Height; }
    TDevFormat GetFormat() const { return m_Desc.Format; }
    bool IsRenderTarget() const { return (m_Desc.Usage & USAGE_RENDERTARGET) != 0; }
    bool HasStencil() const { return m_HasStencil; }
    GLuint GetRenderbuffer() const { return m_Renderbuffer; }
    TGlTextureStore* GetStore() const { return m_Store; }
    uint32_t GetFace() const { return m_Face; }
    uint32_t GetLevel() const { return m_Level; }
    // System memory: the pixels, for the device's read-back (no lock taken).
    uint8_t* GetMemory() { return m_Memory.data(); }
    uint32_t GetPitch() const { return m_Pitch; }
    bool IsLocked() const;

    TDevResult GetDesc(TDevSurfaceDesc* desc) override;
    TDevResult LockRect(TDevLockedRect* locked, const TDevRect* rect, uint32_t flags) override;
    TDevResult UnlockRect() override;

private:
    explicit TGlSurface(TKind kind) : m_Kind(kind) {}

    TKind m_Kind;
    TDevSurfaceDesc m_Desc;
    std::shared_ptr<TGlShared> m_Shared;
    std::shared_ptr<TDeviceBaseTexture> m_Owner;
    TGlTextureStore* m_Store = nullptr;
    uint32_t m_Face = 0;
    uint32_t m_Level = 0;
    GLuint m_Renderbuffer = 0;
    bool m_HasStencil = false;
    mutable std::mutex m_Mutex;
    std::vector<uint8_t> m_Memory;
    uint32_t m_Pitch = 0;
    bool m_Locked = false;
};

} // namespace KV50
