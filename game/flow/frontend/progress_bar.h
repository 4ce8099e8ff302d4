#pragma once

// Progress bars of the game's dialogs (window type "ProgressBar"). The base keeps a range and a value
// and tells a subclass to redraw; TProgressBar shows three pictures, a back one, a middle one and a
// front one whose width is the bar's width times the filled fraction (the loading screens use it).
// Style keys: "MinRange" (0), "MaxRange" (100), "Value" (0); the pictures "Background", "Custom",
// "Foreground" (texture names) and the front picture's offset "dX", "dY" (whole pixels).

#include "render/texture.h"
#include "ui/window.h"

#include <memory>

namespace KV50
{
class TImage;
}

class TCustomProgressBar : public KV50::TWindow
{
public:
    using TChangeCallback = void (*)(TCustomProgressBar* bar);

    static KV50::TClassToken ClassId();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // Once: the range, the value and a first refresh, then the window's own keys.
    void Init(const KV50::TWindowStyle& style) override;
    // The style's layout may give the bar its size only now.
    void PostChildrenInit(const KV50::TWindowStyle& style) override;

    // Tells the callback and refreshes once initialised.
    virtual void SetValue(float value);
    virtual void SetRange(float minimum, float maximum);
    virtual void Refresh() = 0;

    // 1 at or above the maximum, 0 at or below the minimum, else the share of the range.
    float Fraction() const;
    float GetValue() const { return mValue; }
    float GetMinimum() const { return mMinimum; }
    float GetMaximum() const { return mMaximum; }
    bool IsInitialised() const { return mInitialised; }
    void SetChangeCallback(TChangeCallback callback) { mCallback = callback; }

private:
    TChangeCallback mCallback = nullptr;
    float mMinimum = 0;
    float mMaximum = 0;
    float mValue = 0;
    bool mInitialised = false;
};

class TProgressBar : public TCustomProgressBar
{
public:
    enum TLayer
    {
        kBackground,
        kCustom,
        kForeground,
    };

    TProgressBar();
    // The pictures leave the children first; the bar owns them.
    ~TProgressBar() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // The pictures and offset, the size of the back picture when the bar has none, then the base.
    void Init(const KV50::TWindowStyle& style) override;
    // The pictures draw themselves.
    void Draw() override {}
    // The front picture: the filled share of the bar's width, its full height, at the offset.
    void Refresh() override;

    // The picture takes the texture's size.
    void SetLayerImage(TLayer layer, const KV50::TTexturePtr& texture);
    KV50::TImage& GetLayer(TLayer layer) const { return *mLayers[layer]; }
    int32_t GetOffsetX() const { return mOffsetX; }
    int32_t GetOffsetY() const { return mOffsetY; }

private:
    int32_t mOffsetX = 0;
    int32_t mOffsetY = 0;
    std::unique_ptr<KV50::TImage> mLayers[3];
};
