#include "render/device/gl/gl_texture.h"

#include "render/device/gl/gl_surface.h"

#include <algorithm>

namespace KV50
{

namespace
{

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
    : m_Shared(std::move(shared)), m_Target(target), m_Width(width), m_Height(height), m_Levels(levels),
      m_Faces(target == GL_TEXTURE_CUBE_MAP ? 6 : 1), m_Usage(usage), m_Format(format), m_Pool(pool)
{
    uint32_t chain = FullChainLength(width, height);
    // Automatic mipmaps are GL's business: the device shows one level.
    if ((usage & USAGE_AUTOGENMIPMAP) != 0 || m_Levels == 0)
        m_Levels = (usage & USAGE_AUTOGENMIPMAP) != 0 ? 1 : chain;
    m_Levels = std::min(m_Levels, chain);
    m_Images.resize(static_cast<size_t>(m_Faces) * m_Levels);
    if (IsRenderTarget()) return;
    for (uint32_t face = 0; face < m_Faces; ++face)
        for (uint32_t level = 0; level < m_Levels; ++level)
            LevelAt(face, level)
                .pixels.assign(
                    static_cast<size_t>(GetWidth(level)) * GetHeight(level) * m_Format->bytesPerPixel, 0);
}

TGlTextureStore::~TGlTextureStore()
{
    m_Shared->DeleteTexture(m_Name);
}

uint32_t TGlTextureStore::GetWidth(uint32_t level) const
{
    return level >= 32 ? 1 : std::max(1u, m_Width >> level);
}

uint32_t TGlTextureStore::GetHeight(uint32_t level) const
{
    return level >= 32 ? 1 : std::max(1u, m_Height >> level);
}

TDevResult TGlTextureStore::GetLevelDesc(uint32_t level, TDevSurfaceDesc* desc) const
{
    if (!desc || level >= m_Levels) return DEVERR_INVALIDCALL;
    *desc = TDevSurfaceDesc();
    desc->Format = m_Format->format;
    desc->Type = RTYPE_SURFACE;
    desc->Usage = m_Usage;
    desc->Pool = m_Pool;
    desc->Width = GetWidth(level);
    desc->Height = GetHeight(level);
    return DEV_OK;
}

TDevResult TGlTextureStore::Lock(uint32_t face, uint32_t level, TDevLockedRect* locked, const TDevRect* rect,
                                 uint32_t flags)
{
    if (!locked || face >= m_Faces || level >= m_Levels || IsRenderTarget()) return DEVERR_INVALIDCALL;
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
    std::lock_guard<std::mutex> lock(m_Mutex);
    TLevel& image = LevelAt(face, level);
    if (image.locked) return DEVERR_INVALIDCALL;
    image.locked = true;
    if ((flags & LOCK_READONLY) == 0) image.dirty = true;
    uint32_t pitch = static_cast<uint32_t>(width) * m_Format->bytesPerPixel;
    locked->Pitch = static_cast<int32_t>(pitch);
    locked->pBits = image.pixels.data() + static_cast<size_t>(area.top) * pitch +
                    static_cast<size_t>(area.left) * m_Format->bytesPerPixel;
    return DEV_OK;
}

TDevResult TGlTextureStore::Unlock(uint32_t face, uint32_t level)
{
    if (face >= m_Faces || level >= m_Levels) return DEVERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_Mutex);
    TLevel& image = LevelAt(face, level);
    if (!image.locked) return DEVERR_INVALIDCALL;
    image.locked = false;
    return DEV_OK;
}

GLenum TGlTextureStore::FaceTarget(uint32_t face) const
{
    // Device face order (+x, -x, +y, -y, +z, -z) is GL's order too.
    return m_Target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
}

void TGlTextureStore::Upload(uint32_t face, uint32_t level, TLevel& image)
{
    GLsizei width = static_cast<GLsizei>(GetWidth(level));
    GLsizei height = static_cast<GLsizei>(GetHeight(level));
    const void* data = image.pixels.data();
    GLenum pixelFormat = m_Format->pixelFormat;
    GLenum pixelType = m_Format->pixelType;
    std::vector<uint8_t> expanded;
    if (m_Format->expand)
    {
        expanded.resize(static_cast<size_t>(width) * height * 4);
        m_Format->ExpandToRgba(image.pixels.data(), expanded.data(), static_cast<uint32_t>(width * height));
        data = expanded.data();
        pixelFormat = GL_RGBA;
        pixelType = GL_UNSIGNED_BYTE;
    }
    GLint glLevel = static_cast<GLint>(level);
    if (image.allocated)
        glTexSubImage2D(FaceTarget(face), glLevel, 0, 0, width, height, pixelFormat, pixelType, data);
    else
        glTexImage2D(FaceTarget(face), glLevel, static_cast<GLint>(m_Format->internalFormat), width, height,
                     0, pixelFormat, pixelType, data);
    image.allocated = true;
    image.dirty = false;
}

GLuint TGlTextureStore::GetName()
{
    if (!m_Shared->CanCallGl()) return m_Name;
    if (m_Name) return m_Name;
    glGenTextures(1, &m_Name);
    glBindTexture(m_Target, m_Name);
    glTexParameteri(m_Target, GL_TEXTURE_BASE_LEVEL, 0);
    if ((m_Usage & USAGE_AUTOGENMIPMAP) == 0)
        glTexParameteri(m_Target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(m_Levels - 1));
    if (IsRenderTarget())
    {
        // Render targets start cleared to 0.
        for (uint32_t face = 0; face < m_Faces; ++face)
            for (uint32_t level = 0; level < m_Levels; ++level)
            {
                std::vector<uint8_t> zeros(static_cast<size_t>(GetWidth(level)) * GetHeight(level) * 8, 0);
                glTexImage2D(FaceTarget(face), static_cast<GLint>(level),
                             static_cast<GLint>(m_Format->internalFormat),
                             static_cast<GLsizei>(GetWidth(level)), static_cast<GLsizei>(GetHeight(level)), 0,
                             m_Format->expand ? GL_RGBA : m_Format->pixelFormat,
                             m_Format->expand ? GL_UNSIGNED_BYTE : m_Format->pixelType, zeros.data());
                LevelAt(face, level).allocated = true;
                LevelAt(face, level).dirty = false;
            }
        if ((m_Usage & USAGE_AUTOGENMIPMAP) != 0) m_Shared->gl.GenerateMipmap(m_Target);
    }
    return m_Name;
}

GLuint TGlTextureStore::Bind()
{
    if (!m_Shared->CanCallGl()) return 0;
    GetName();
    glBindTexture(m_Target, m_Name);
    bool uploaded = false;
    if (!IsRenderTarget())
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (uint32_t face = 0; face < m_Faces; ++face)
            for (uint32_t level = 0; level < m_Levels; ++level)
            {
                TLevel& image = LevelAt(face, level);
                if (image.dirty && !image.locked)
                {
                    Upload(face, level, image);
                    uploaded = true;
                }
            }
    }
    if ((m_Usage & USAGE_AUTOGENMIPMAP) != 0 && (uploaded || m_MipsStale))
    {
        m_Shared->gl.GenerateMipmap(m_Target);
        m_MipsStale = false;
    }
    return m_Name;
}

TGlTextureStore* GlTextureStoreOf(TDeviceBaseTexture* texture)
{
    if (auto* flat = dynamic_cast<TGlTexture*>(texture)) return &flat->GetStore();
    if (auto* cube = dynamic_cast<TGlCubeTexture*>(texture)) return &cube->GetStore();
    return nullptr;
}

TGlTexture::TGlTexture(std::shared_ptr<TGlShared> shared, uint32_t width, uint32_t height, uint32_t levels,
                       uint32_t usage, const TGlFormat* format, TDevPool pool)
    : m_Store(std::move(shared), GL_TEXTURE_2D, width, height, levels, usage, format, pool)
{
}

void TGlTexture::PreLoad()
{
    m_Store.Bind();
}

TDevResult TGlTexture::GetLevelDesc(uint32_t level, TDevSurfaceDesc* desc)
{
    return m_Store.GetLevelDesc(level, desc);
}

TDevResult TGlTexture::LockRect(uint32_t level, TDevLockedRect* locked, const TDevRect* rect, uint32_t flags)
{
    return m_Store.Lock(0, level, locked, rect, flags);
}

TDevResult TGlTexture::UnlockRect(uint32_t level)
{
    return m_Store.Unlock(0, level);
}

TDevResult TGlTexture::GetSurfaceLevel(uint32_t level, std::shared_ptr<TDeviceSurface>& surface)
{
    surface.reset();
    if (level >= m_Store.GetLevelCount()) return DEVERR_INVALIDCALL;
    surface = TGlSurface::ForTextureLevel(shared_from_this(), &m_Store, 0, level);
    return DEV_OK;
}

TGlCubeTexture::TGlCubeTexture(std::shared_ptr<TGlShared> shared, uint32_t edge, uint32_t levels,
                               uint32_t usage, const TGlFormat* format, TDevPool pool)
    : m_Store(std::move(shared), GL_TEXTURE_CUBE_MAP, edge, edge, levels, usage, format, pool)
{
}

void TGlCubeTexture::PreLoad()
{
    m_Store.Bind();
}

TDevResult TGlCubeTexture::GetLevelDesc(uint32_t level, TDevSurfaceDesc* desc)
{
    return m_Store.GetLevelDesc(level, desc);
}

TDevResult TGlCubeTexture::LockRect(TDevCubeFace face, uint32_t level, TDevLockedRect* locked,
                                    const TDevRect* rect, uint32_t flags)
{
    return m_Store.Lock(face, level, locked, rect, flags);
}

TDevResult TGlCubeTexture::UnlockRect(TDevCubeFace face, uint32_t level)
{
    return m_Store.Unlock(face, level);
}

TDevResult TGlCubeTexture::GetCubeMapSurface(TDevCubeFace face, uint32_t level,
                                             std::shared_ptr<TDeviceSurface>& surface)
{
    surface.reset();
    if (face > CUBEMAP_FACE_NEGATIVE_Z || level >= m_Store.GetLevelCount()) return DEVERR_INVALIDCALL;
    surface = TGlSurface::ForTextureLevel(shared_from_this(), &m_Store, face, level);
    return DEV_OK;
}

} // namespace KV50
