#pragma once

// The slider of option dialogs: a rail drawn from two end caps and a stretched middle, and a thumb (a
// child image) that the player drags or moves with presses beside it. The value runs from 0 to 1.
// Changes are delivered to the parent at once, not queued, so a dialog script sees every step of a
// drag: kSliderValChanged, kSliderMouseUp, and the page messages of presses beside the thumb.

#include "render/texture.h"
#include "ui/window.h"

#include <algorithm>

namespace KV50
{

class TImage;

class TSlider : public TWindow
{
public:
    TSlider();
    ~TSlider() override;

    static TClassToken ClassId();
    static TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(TClassToken token) const override;

    // The base first; then, once: orientation ("hslider", else "h" < "w"), "railtop", "railmid",
    // "railbot", "sliderimage", "sliderrollimage", "name", "scale", "yoffset" and "value" (set quietly).
    void Init(const TWindowStyle& style) override;
    void Draw() override;
    bool OnMouseDown(TPoint point) override;
    bool OnMouseUp(TPoint point) override;
    bool OnMouseMove(TPoint point) override;
    bool OnMouseLeave() override;
    // A thumb taken out of the slider is no longer its thumb.
    void RemoveChild(TWindow* child) override;

    // Clamped to 0..1. With a thumb the thumb moves and, unless quiet, the parent is told.
    void SetValue(float value, bool quiet);
    float GetValue() const { return mValue; }
    void SetRails(const TTexturePtr& top, const TTexturePtr& middle, const TTexturePtr& bottom);
    void SetThumbImages(const TTexturePtr& normal, const TTexturePtr& rollover);
    void SetHorizontal(bool horizontal) { mHorizontal = horizontal; }
    bool IsHorizontal() const { return mHorizontal; }
    void SetScale(float scale) { mScale = scale; }
    // Position of the thumb across the rail, held to +-kMaxOffset (past any screen; the thumb's
    // rectangle and the slider's thickness add sizes to it).
    void SetOffset(int32_t offset) { mOffset = std::clamp(offset, -kMaxOffset, kMaxOffset); }
    static constexpr int32_t kMaxOffset = 10000;
    void SetAlpha(float alpha) { mAlpha = alpha; }
    void PlaceThumb();
    // The size across the rail: the widest rail image or the thumb with its offset.
    void ComputeThickness();
    int32_t GetThickness() const { return mThickness; }
    bool IsDragging() const { return mDragging != 0; }
    TImage* GetThumb() const { return mThumb; }

private:
    bool HasThumb() const { return mThumb && mThumbImage; }
    bool IsOnThumb(TPoint point) const;
    void ShowThumb(bool rollover);
    void Tell(int type);
    void DrawPiece(const TTexturePtr& texture, int32_t start, int32_t length, int32_t across);

    int mDragging = 0;
    bool mInitialised = false;
    TImage* mThumb;
    TTexturePtr mThumbImage;
    TTexturePtr mThumbRollover;
    TTexturePtr mRailTop;
    TTexturePtr mRailMiddle;
    TTexturePtr mRailBottom;
    float mValue = 0.0f;
    float mScale = 1.0f;
    float mAlpha = 1.0f;
    int32_t mOffset = 0;
    int32_t mThickness = 0;
    bool mHorizontal = false;
};

} // namespace KV50
