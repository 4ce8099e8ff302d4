/*
 * Creates the four kinds of TGlSurface through static factories and serves their lock requests. A
 * texture-level surface holds a reference to its texture and passes Lock and Unlock on to that
 * texture's TGlTextureStore. A renderbuffer surface creates its GL renderbuffer at once and hands
 * it back through TGlShared when destroyed. A system-memory surface owns a zero-filled byte array
 * that LockRect exposes directly. Back-buffer and depth surfaces cannot be locked.
 */
#include "render/device/gl/gl_surface.h"

namespace KV50
{

std::shared_ptr<TGlSurface> TGlSurface::ForTextureLevel(std::shared_ptr<TDeviceBaseTexture> owner,
                                                        TGlTextureStore* store, uint32_t face, uint32_t level)
{
    // The constructor is private, so make_shared cannot reach it and the object is wrapped with
    // new.
    std::shared_ptr<TGlSurface> surface(new TGlSurface(TKind::TextureLevel));
    // Callers check the level first, as GetSurfaceLevel does, so the description call is expected
    // to succeed.
    store->GetLevelDesc(level, &surface->mDesc);
    surface->mOwner = std::move(owner);
    surface->mStore = store;
    surface->mFace = face;
    surface->mLevel = level;
    return surface;
}

std::shared_ptr<TGlSurface> TGlSurface::ForRenderbuffer(std::shared_ptr<TGlShared> shared, TKind kind,
                                                        uint32_t width, uint32_t height, TDevFormat format)
{
    // Creating a renderbuffer needs GL right now: this fails off the drawing thread, after the
    // device is gone, or for a zero size.
    if (!shared->CanCallGl() || width == 0 || height == 0) return nullptr;
    GLenum internal = 0;
    bool stencil = false;
    // Depth kinds take their format from DepthInternalFormat. Colour kinds need a table entry
    // marked renderable; FMT_R3G3B2, for example, gives 0 and the function returns null.
    if (kind == TKind::DepthStencil)
        internal = TGlFormat::DepthInternalFormat(format, &stencil);
    else if (const TGlFormat* colour = TGlFormat::Find(format); colour && colour->renderable)
        internal = colour->internalFormat;
    if (!internal) return nullptr;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    // The limit is compared unsigned, so if the query left maxSize at 0, every size is refused.
    if (width > static_cast<uint32_t>(maxSize) || height > static_cast<uint32_t>(maxSize)) return nullptr;
    std::shared_ptr<TGlSurface> surface(new TGlSurface(kind));
    surface->mShared = shared;
    surface->mHasStencil = stencil;
    surface->mDesc.Format = format;
    surface->mDesc.Type = RTYPE_SURFACE;
    surface->mDesc.Usage = kind == TKind::DepthStencil ? USAGE_DEPTHSTENCIL : USAGE_RENDERTARGET;
    surface->mDesc.Pool = POOL_DEFAULT;
    surface->mDesc.Width = width;
    surface->mDesc.Height = height;
    const TGlFunctions& gl = shared->gl;
    // Errors left queued by earlier calls are drained first, so the single check below reflects
    // only these four calls.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    gl.GenRenderbuffers(1, &surface->mRenderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, surface->mRenderbuffer);
    gl.RenderbufferStorage(GL_RENDERBUFFER, internal, static_cast<GLsizei>(width),
                           static_cast<GLsizei>(height));
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    // mShared is already set, so on this failure path the surface's destructor still hands the
    // generated name to DeleteRenderbuffer.
    if (glGetError() != GL_NO_ERROR) return nullptr;
    return surface;
}

std::shared_ptr<TGlSurface> TGlSurface::ForSystemMemory(uint32_t width, uint32_t height,
                                                        const TGlFormat* format, TDevPool pool)
{
    std::shared_ptr<TGlSurface> surface(new TGlSurface(TKind::SystemMemory));
    surface->mDesc.Format = format->format;
    surface->mDesc.Type = RTYPE_SURFACE;
    surface->mDesc.Usage = 0;
    surface->mDesc.Pool = pool;
    surface->mDesc.Width = width;
    surface->mDesc.Height = height;
    // Rows are tightly packed with no padding. For example, 100 pixels of 3-byte R8G8B8 give a
    // pitch of 300.
    surface->mPitch = width * format->bytesPerPixel;
    surface->mMemory.assign(static_cast<size_t>(surface->mPitch) * height, 0);
    return surface;
}

TGlSurface::~TGlSurface()
{
    // Only renderbuffer surfaces have both fields set. Going through TGlShared lets a release on
    // another thread defer the delete.
    if (mRenderbuffer && mShared) mShared->DeleteRenderbuffer(mRenderbuffer);
}

bool TGlSurface::IsLocked() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLocked;
}

TDevResult TGlSurface::GetDesc(TDevSurfaceDesc* desc)
{
    if (!desc) return DEVERR_INVALIDCALL;
    *desc = mDesc;
    return DEV_OK;
}

TDevResult TGlSurface::LockRect(TDevLockedRect* locked, const TDevRect* rect, uint32_t flags)
{
    // Texture levels are validated by the store, which also rejects render-target textures.
    if (mKind == TKind::TextureLevel) return mStore->Lock(mFace, mLevel, locked, rect, flags);
    // The back buffer and depth buffers live in GL only; their pixels are read with GetRenderTargetData.
    if (mKind != TKind::SystemMemory || !locked) return DEVERR_INVALIDCALL;
    TDevRect area{0, 0, static_cast<int32_t>(mDesc.Width), static_cast<int32_t>(mDesc.Height)};
    if (rect)
    {
        // The rectangle must lie inside the surface. An empty rectangle (left == right) is
        // accepted.
        if (rect->left < 0 || rect->top < 0 || rect->right > area.right || rect->bottom > area.bottom ||
            rect->left > rect->right || rect->top > rect->bottom)
            return DEVERR_INVALIDCALL;
        area = *rect;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // Only one lock at a time is allowed; a second LockRect fails until UnlockRect.
    if (mLocked) return DEVERR_INVALIDCALL;
    mLocked = true;
    // The format entry is not stored, so the byte size is recovered from the pitch: 400 / 100
    // gives 4. A zero width is guarded against.
    uint32_t bytesPerPixel = mDesc.Width ? mPitch / mDesc.Width : 0;
    locked->Pitch = static_cast<int32_t>(mPitch);
    // pBits points at the rectangle's top-left, while Pitch stays the full row. For example, top 2
    // and left 3 on a 100-pixel, 4-byte surface give an offset of 2*400 + 3*4 = 812.
    locked->pBits = mMemory.data() + static_cast<size_t>(area.top) * mPitch +
                    static_cast<size_t>(area.left) * bytesPerPixel;
    return DEV_OK;
}

TDevResult TGlSurface::UnlockRect()
{
    if (mKind == TKind::TextureLevel) return mStore->Unlock(mFace, mLevel);
    std::lock_guard<std::mutex> lock(mMutex);
    // Renderbuffer kinds and an unlocked surface both return DEVERR_INVALIDCALL.
    if (mKind != TKind::SystemMemory || !mLocked) return DEVERR_INVALIDCALL;
    mLocked = false;
    return DEV_OK;
}

} // namespace KV50
