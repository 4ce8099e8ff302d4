#pragma once

// A named rectangle of another texture (an atlas page): it has no pixels of its own, draws by
// drawing its page with the request moved onto the region, reports the region's size and tells the
// draw cache where its coordinates lie in the page's device texture. A region may be stored turned
// by 90 degrees in its page; it is turned back when drawn. Created loaded, never queued, never
// changed afterwards, so it can be shared between threads.

#include "core/rect.h"
#include "core/str.h"
#include "render/texture.h"

#include <cstdint>
#include <memory>

namespace KV50
{

class TProxyTexture;
using TProxyTexturePtr = std::shared_ptr<TProxyTexture>;

class TProxyTexture : public TTexture
{
public:
    // Use Create: a proxy only works inside a shared handle.
    TProxyTexture();
    ~TProxyTexture() override;

    // --- Kind test ------------------------------------------------------------------------------
    static const void* ClassId();
    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    // --- Asset: the page handles the device; a proxy has nothing to load ------------------------
    void OnDeviceLost() override;
    void OnDeviceReset() override;
    bool Load() override;

    // --- Texture --------------------------------------------------------------------------------
    // Draws the page with the request's source rectangle moved onto the region (the whole region
    // without one), turned back when the region is stored turned.
    void Draw(const TDrawSpec* request) override;
    // The pixel operations belong to the page: copy, clear and unlock do nothing, lock and save
    // refuse.
    void CopyTo(int32_t x, int32_t y, const TRect* source, TTexturePtr destination) override;
    bool Lock(TColor32** pixels, int32_t* pitch, int32_t mode) override;
    void Unlock() override;
    bool IsLocked() override;
    void Clear() override;
    bool Save(const str& fileName, float quality) override;
    // The region's upright size.
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    str GetName() override;
    // The page's answers (false without a page).
    bool IsSlow() override;
    bool IsRenderTarget() override;
    bool HasAlpha() override;
    // A turned region builds its quad as a turned source rectangle.
    void BuildQuad(const TDrawSpec* request, TVec2 corners[4], TVec2* texCoords) override;
    // The region in the page's device texture as fractions; always true.
    bool GetUVRect(float rect[4], bool* rotated) override;

    // Proxies stand for the page they show (renderer batching, texture tracker).
    bool IsProxy() override;
    TTexturePtr GetShownTexture() override;

    // --- Own operations -------------------------------------------------------------------------
    // A proxy has no surface of its own: (0, 0).
    virtual void GetSurfaceSize(int32_t* width, int32_t* height);
    // Nothing happens when a proxy is made.
    virtual void OnLoaded();

    // The page that holds the pixels.
    TTexturePtr GetTarget() const { return mTarget; }
    // The region in the page's pixels, as stored.
    const TRect& GetPixelRect() const { return mPixelRect; }
    bool IsRotated() const { return mRotated; }

    // A loaded region of the target registered under the name with its aliases. The rectangle is
    // the region in the target's pixels as stored (null: the whole target). Empty when the target
    // is empty or no surface texture. A target without a device texture yet maps every coordinate
    // to 0.
    static TProxyTexturePtr Create(const str& name, const TRect* rect, const TAssetPtr& target, bool rotated);

private:
    TTexturePtr mTarget;
    // u offset, v offset, u scale, v scale.
    float mUVRect[4] = {};
    TRect mPixelRect;
    bool mRotated = false;
    str mName;
};

} // namespace KV50
