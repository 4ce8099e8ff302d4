/*
 * Stands in for a region of a surface texture. Create resolves the target, stores the region's
 * pixel rectangle and its fractions of the device surface, registers the proxy with the asset
 * manager and marks it loaded. Draw and BuildQuad rewrite a request onto the region, adding the
 * turned-source flag when the region is stored rotated. Pixel operations do nothing or refuse, and
 * the size and capability queries answer from the region or the target.
 */
#include "render/proxy_texture.h"

#include "core/asset_manager.h"
#include "core/class_kind.h"
#include "render/surface_texture.h"

#include <utility>

namespace KV50
{

TProxyTexture::TProxyTexture() = default;

TProxyTexture::~TProxyTexture() = default;

// ---------------------------------------------------------------------------------------------
// Kind test.

KV_DEFINE_KIND(TProxyTexture, TTexture)

const char* TProxyTexture::GetClassName() const
{
    return "TProxyTexture";
}

// ---------------------------------------------------------------------------------------------
// Asset.

void TProxyTexture::OnDeviceLost() {}

void TProxyTexture::OnDeviceReset() {}

bool TProxyTexture::Load()
{
    return false;
}

// ---------------------------------------------------------------------------------------------
// Texture.

void TProxyTexture::Draw(const TDrawSpec* request)
{
    if (request == nullptr || !mTarget)
    {
        return;
    }
    TDrawSpec moved = *request;
    if ((request->flags & TDrawSpec::kUseSource) != 0)
    {
        if (mRotated)
        {
            // A turned region is stored with its sides swapped, so the caller's upright source is
            // swapped on both axes before the offset is added. For example, source (2, 5, 10, 20)
            // becomes left 5, top 2, right 20, bottom 10.
            std::swap(moved.source.left, moved.source.top);
            std::swap(moved.source.right, moved.source.bottom);
        }
        // The source moves from region space into page pixels. With a region at left 64 and top
        // 32, a source left of 5 becomes 69 and a top of 2 becomes 34.
        moved.source.left += mPixelRect.left;
        moved.source.right += mPixelRect.left;
        moved.source.top += mPixelRect.top;
        moved.source.bottom += mPixelRect.top;
    }
    else
    {
        moved.source = mPixelRect;
    }
    // kUseSource is always set on the forwarded request, so the page draws only the region and
    // never its whole self.
    moved.flags = request->flags | TDrawSpec::kUseSource;
    if (mRotated)
    {
        moved.flags |= TDrawSpec::kSourceTurned;
    }
    mTarget->Draw(&moved);
}

void TProxyTexture::CopyTo(int32_t, int32_t, const TRect*, TTexturePtr) {}

bool TProxyTexture::Lock(TColor32**, int32_t*, int32_t)
{
    return false;
}

void TProxyTexture::Unlock() {}

bool TProxyTexture::IsLocked()
{
    return false;
}

void TProxyTexture::Clear() {}

bool TProxyTexture::Save(const str&, float)
{
    return false;
}

int32_t TProxyTexture::GetWidth()
{
    // A turned region's stored height is its upright width, so the two sides are swapped here and
    // in GetHeight.
    return int32_t(mRotated ? mPixelRect.Height() : mPixelRect.Width());
}

int32_t TProxyTexture::GetHeight()
{
    return int32_t(mRotated ? mPixelRect.Width() : mPixelRect.Height());
}

str TProxyTexture::GetName()
{
    return mName;
}

bool TProxyTexture::IsSlow()
{
    // With no target, this query, IsRenderTarget and HasAlpha all answer false.
    return mTarget && mTarget->IsSlow();
}

bool TProxyTexture::IsRenderTarget()
{
    return mTarget && mTarget->IsRenderTarget();
}

bool TProxyTexture::HasAlpha()
{
    return mTarget && mTarget->HasAlpha();
}

void TProxyTexture::BuildQuad(const TDrawSpec* request, TVec2 corners[4], TVec2* texCoords)
{
    if (request == nullptr || !mRotated)
    {
        TTexture::BuildQuad(request, corners, texCoords);
        return;
    }
    TDrawSpec turned = *request;
    turned.flags |= TDrawSpec::kSourceTurned;
    TTexture::BuildQuad(&turned, corners, texCoords);
}

bool TProxyTexture::GetUVRect(float rect[4], bool* rotated)
{
    for (int i = 0; i < 4; ++i)
    {
        rect[i] = mUVRect[i];
    }
    if (rotated != nullptr)
    {
        *rotated = mRotated;
    }
    return true;
}

bool TProxyTexture::IsProxy()
{
    return true;
}

TTexturePtr TProxyTexture::GetShownTexture()
{
    return mTarget;
}

// ---------------------------------------------------------------------------------------------
// Own operations.

void TProxyTexture::GetSurfaceSize(int32_t* width, int32_t* height)
{
    if (width != nullptr)
    {
        *width = 0;
    }
    if (height != nullptr)
    {
        *height = 0;
    }
}

void TProxyTexture::OnLoaded() {}

TProxyTexturePtr TProxyTexture::Create(const str& name, const TRect* rect, const TAssetPtr& target,
                                       bool rotated)
{
    // Only a surface texture has the device texture the coordinates are fractions of.
    TSurfaceTexturePtr surface = TAsset::AsKind<TSurfaceTexture>(target);
    if (!surface)
    {
        return nullptr;
    }
    auto proxy = std::make_shared<TProxyTexture>();
    proxy->mTarget = surface;

    int32_t surfaceWidth = 0;
    int32_t surfaceHeight = 0;
    surface->GetSurfaceSize(&surfaceWidth, &surfaceHeight);
    // With a null rectangle, the region is the whole target as its GetWidth and GetHeight report
    // it.
    proxy->mPixelRect = rect != nullptr ? *rect : TRect(0, 0, surface->GetWidth(), surface->GetHeight());
    const TRect& r = proxy->mPixelRect;
    // A zero surface side leaves that axis's fractions at 0. For example, a surface 512 wide with
    // a region at left 128 and 64 wide gives a u offset of 0.25 and a u scale of 0.125.
    if (surfaceWidth > 0)
    {
        proxy->mUVRect[0] = float(r.left) / float(surfaceWidth);
        proxy->mUVRect[2] = float(r.Width()) / float(surfaceWidth);
    }
    if (surfaceHeight > 0)
    {
        proxy->mUVRect[1] = float(r.top) / float(surfaceHeight);
        proxy->mUVRect[3] = float(r.Height()) / float(surfaceHeight);
    }
    proxy->mRotated = rotated;

    // The proxy is registered only when a manager exists; its name is stored either way.
    if (TAssetManager* manager = TAssetManager::Get())
    {
        manager->AddAsset(name, proxy, true);
    }
    proxy->mName = name;
    // Create marks the proxy loaded directly, because Load answers false and a proxy has nothing
    // to load.
    proxy->SetLoadState(kAssetLoaded);
    return proxy;
}

} // namespace KV50
