#include "render/device/gl/gl_surface.h"

namespace KV50
{

std::shared_ptr<TGlSurface> TGlSurface::ForTextureLevel(std::shared_ptr<TDeviceBaseTexture> owner,
                                                        TGlTextureStore* store, uint32_t face, uint32_t level)
{
    std::shared_ptr<TGlSurface> surface(new TGlSurface(TKind::TextureLevel));
    store->GetLevelDesc(level, &surface->m_Desc);
    surface->m_Owner = std::move(owner);
    surface->m_Store = store;
    surface->m_Face = face;
    surface->m_Level = level;
    return surface;
}

std::shared_ptr<TGlSurface> TGlSurface::ForRenderbuffer(std::shared_ptr<TGlShared> shared, TKind kind,
                                                        uint32_t width, uint32_t height, TDevFormat format)
{
    if (!shared->CanCallGl() || width == 0 || height == 0) return nullptr;
    GLenum internal = 0;
    bool stencil = false;
    if (kind == TKind::DepthStencil)
        internal = TGlFormat::DepthInternalFormat(format, &stencil);
    else if (const TGlFormat* colour = TGlFormat::Find(format); colour && colour->renderable)
        internal = colour->internalFormat;
    if (!internal) return nullptr;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width > static_cast<uint32_t>(maxSize) || height > static_cast<uint32_t>(maxSize)) return nullptr;
    std::shared_ptr<TGlSurface> surface(new TGlSurface(kind));
    surface->m_Shared = shared;
    surface->m_HasStencil = stencil;
    surface->m_Desc.Format = format;
    surface->m_Desc.Type = RTYPE_SURFACE;
    surface->m_Desc.Usage = kind == TKind::DepthStencil ? USAGE_DEPTHSTENCIL : USAGE_RENDERTARGET;
    surface->m_Desc.Pool = POOL_DEFAULT;
    surface->m_Desc.Width = width;
    surface->m_Desc.Height = height;
    const TGlFunctions& gl = shared->gl;
    while (glGetError() != GL_NO_ERROR)
    {
    }
    gl.GenRenderbuffers(1, &surface->m_Renderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, surface->m_Renderbuffer);
    gl.RenderbufferStorage(GL_RENDERBUFFER, internal, static_cast<GLsizei>(width),
                           static_cast<GLsizei>(height));
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    if (glGetError() != GL_NO_ERROR) return nullptr;
    return surface;
}

std::shared_ptr<TGlSurface> TGlSurface::ForSystemMemory(uint32_t width, uint32_t height,
                                                        const TGlFormat* format, TDevPool pool)
{
    std::shared_ptr<TGlSurface> surface(new TGlSurface(TKind::SystemMemory));
    surface->m_Desc.Format = format->format;
    surface->m_Desc.Type = RTYPE_SURFACE;
    surface->m_Desc.Usage = 0;
    surface->m_Desc.Pool = pool;
    surface->m_Desc.Width = width;
    surface->m_Desc.Height = height;
    surface->m_Pitch = width * format->bytesPerPixel;
    surface->m_Memory.assign(static_cast<size_t>(surface->m_Pitch) * height, 0);
    return surface;
}

TGlSurface::~TGlSurface()
{
    if (m_Renderbuffer && m_Shared) m_Shared->DeleteRenderbuffer(m_Renderbuffer);
}

bool TGlSurface::IsLocked() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Locked;
}

TDevResult TGlSurface::GetDesc(TDevSurfaceDesc* desc)
{
    if (!desc) return DEVERR_INVALIDCALL;
    *desc = m_Desc;
    return DEV_OK;
}

TDevResult TGlSurface::LockRect(TDevLockedRect* locked, const TDevRect* rect, uint32_t flags)
{
    if (m_Kind == TKind::TextureLevel) return m_Store->Lock(m_Face, m_Level, locked, rect, flags);
    // The back buffer and depth buffers live in GL only; their pixels are read with GetRenderTargetData.
    if (m_Kind != TKind::SystemMemory || !locked) return DEVERR_INVALIDCALL;
    TDevRect area{0, 0, static_cast<int32_t>(m_Desc.Width), static_cast<int32_t>(m_Desc.Height)};
    if (rect)
    {
        if (rect->left < 0 || rect->top < 0 || rect->right > area.right || rect->bottom > area.bottom ||
            rect->left > rect->right || rect->top > rect->bottom)
            return DEVERR_INVALIDCALL;
        area = *rect;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Locked) return DEVERR_INVALIDCALL;
    m_Locked = true;
    uint32_t bytesPerPixel = m_Desc.Width ? m_Pitch / m_Desc.Width : 0;
    locked->Pitch = static_cast<int32_t>(m_Pitch);
    locked->pBits = m_Memory.data() + static_cast<size_t>(area.top) * m_Pitch +
                    static_cast<size_t>(area.left) * bytesPerPixel;
    return DEV_OK;
}

TDevResult TGlSurface::UnlockRect()
{
    if (m_Kind == TKind::TextureLevel) return m_Store->Unlock(m_Face, m_Level);
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Kind != TKind::SystemMemory || !m_Locked) return DEVERR_INVALIDCALL;
    m_Locked = false;
    return DEV_OK;
}

} // namespace KV50
