/*
 * Implements the slider: a window that draws its rail from three textures and owns a thumb image
 * child placed by its 0..1 value. Init reads the style once and wires up the rails, thumb images
 * and placement, and ComputeThickness resizes the slider across the rail whenever images change.
 * The mouse handlers drag the thumb, swap its rollover image and tell the parent.
 */
#include "ui/slider.h"

#include "render/effect.h"
#include "render/renderer.h"
#include "render/vertex_array.h"
#include "ui/image.h"
#include "ui/lua/message.h"
#include "ui/lua/window_style.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace KV50
{

TSlider::TSlider() : mThumb(new TImage(true)) {}

TSlider::~TSlider()
{
    // Once attached, the thumb goes with the other children.
    if (mThumb && mThumb->GetParent() == nullptr) delete mThumb;
}

TClassToken TSlider::ClassId()
{
    return reinterpret_cast<TClassToken>(&TSlider::ClassId);
}

TWindow* TSlider::Create()
{
    return new TSlider();
}

const char* TSlider::GetClassName() const
{
    return "TSlider";
}

bool TSlider::IsKindOf(TClassToken token) const
{
    return token == ClassId() || TWindow::IsKindOf(token);
}

void TSlider::RemoveChild(TWindow* child)
{
    // The base removal runs first, so the parent check sees where the child ended up; once the
    // pointer is dropped, HasThumb fails and the destructor leaves the thumb alone.
    TWindow::RemoveChild(child);
    // A thumb taken out belongs to whoever took it.
    if (child == mThumb && child->GetParent() != this) mThumb = nullptr;
}

void TSlider::Init(const TWindowStyle& style)
{
    TWindow::Init(style);
    // The base Init runs every time, but the style is read only once, so a later Init does not
    // reset the value or images.
    if (mInitialised) return;
    mInitialised = true;

    const int width = style.GetInt("w", 0);
    const int height = style.GetInt("h", 0);
    // The number read is only a presence probe: a found boolean reads 0, not the -1 default.
    // Without the key, w 200 and h 20 make a horizontal slider, and equal sizes a vertical one.
    if (style.GetNumber("hslider", -1.0) >= 0.0)
        mHorizontal = style.GetBool("hslider", false);
    else
        mHorizontal = height < width;
    const str railTop = style.GetString("railtop", str());
    const str railMiddle = style.GetString("railmid", str());
    const str railBottom = style.GetString("railbot", str());
    const str thumb = style.GetString("sliderimage", str());
    const str rollover = style.GetString("sliderrollimage", str());
    SetName(style.GetString("name", str()));
    // Scale and offset are read before the images, which use them. On the first Init the value is
    // set while no thumb image exists, so it is only stored, and PlaceThumb below positions the
    // thumb.
    mScale = float(style.GetNumber("scale", 1.0));
    SetOffset(style.GetInt("yoffset", 0));
    SetValue(float(style.GetNumber("value", 0.0)), true);

    auto load = [](const str& name) { return name.IsEmpty() ? TTexturePtr() : TTexture::Get(name); };
    SetRails(load(railTop), load(railMiddle), load(railBottom));
    SetThumbImages(load(thumb), load(rollover));
    PlaceThumb();
    if (mThumb && !mThumb->GetParent())
    {
        AddChild(mThumb, true);
        ComputeThickness();
    }
}

void TSlider::SetValue(float value, bool quiet)
{
    // A NaN (a slider of no length) counts as the start.
    mValue = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    // Values are clamped, 1.4 to 1 and -0.2 to 0; without a thumb image the value is stored, but
    // nothing moves and no one is told.
    if (!HasThumb()) return;
    PlaceThumb();
    if (!quiet) Tell(TMessage::kSliderValChanged);
}

void TSlider::SetRails(const TTexturePtr& top, const TTexturePtr& middle, const TTexturePtr& bottom)
{
    mRailTop = top;
    mRailMiddle = middle;
    mRailBottom = bottom;
    ComputeThickness();
}

void TSlider::SetThumbImages(const TTexturePtr& normal, const TTexturePtr& rollover)
{
    mThumbImage = normal;
    mThumbRollover = rollover;
    if (mThumb)
    {
        mThumb->SetImage(normal, mScale);
        if (!mThumb->GetParent()) AddChild(mThumb, true);
    }
    ComputeThickness();
}

void TSlider::ComputeThickness()
{
    // Rails count their scaled texture width whatever the orientation; the thumb counts its size
    // across plus the offset's magnitude. For a vertical slider, rails 12 wide at scale 2 give 24,
    // and a 20-wide thumb at offset -6 gives 26.
    int32_t thickness = 0;
    for (const TTexturePtr& rail : {mRailTop, mRailMiddle, mRailBottom})
        if (rail) thickness = std::max(thickness, SaturateFloatToInt(mScale * float(rail->GetWidth())));
    if (mThumb)
        thickness =
            std::max(thickness, std::abs(mOffset) + (mHorizontal ? mThumb->GetHeight() : mThumb->GetWidth()));
    mThickness = thickness;
    if (mHorizontal)
        SetSize(GetWidth(), thickness);
    else
        SetSize(thickness, GetHeight());
}

void TSlider::PlaceThumb()
{
    if (!mThumb) return;
    // The thumb travels the length minus its own size: width 200, thumb 20 and value 0.5 put it at
    // x 90.
    if (mHorizontal)
        mThumb->SetPosition(SaturateFloatToInt(mValue * float(GetWidth() - mThumb->GetWidth())), mOffset);
    else
        mThumb->SetPosition(mOffset, SaturateFloatToInt(mValue * float(GetHeight() - mThumb->GetHeight())));
}

bool TSlider::IsOnThumb(TPoint point) const
{
    return mThumb && mThumb->GetRect().Contains(point.x, point.y);
}

void TSlider::ShowThumb(bool rollover)
{
    if (!mThumb) return;
    // Without a rollover image the thumb keeps its normal one.
    mThumb->SetImage(rollover && mThumbRollover ? mThumbRollover : mThumbImage, mScale);
}

void TSlider::Tell(int type)
{
    if (TWindow* parent = GetParent()) DeliverMessage(parent, new TMessage(type, GetName(), nullptr));
}

bool TSlider::OnMouseDown(TPoint point)
{
    if (!HasThumb()) return false;
    if (IsOnThumb(point))
    {
        mDragging = 1;
        SetMouseTracking(true);
        return true;
    }
    const TRect thumb = mThumb->GetRect();
    // Anything not before the thumb's leading edge, including a point beside it across the rail,
    // pages down; the value itself is left unchanged.
    const bool before = mHorizontal ? point.x < thumb.left : point.y < thumb.top;
    Tell(before ? TMessage::kSliderPageUp : TMessage::kSliderPageDown);
    return true;
}

bool TSlider::OnMouseMove(TPoint point)
{
    ShowThumb(IsOnThumb(point) || mDragging);
    if (GetLocalRect().Contains(point.x, point.y) || mDragging)
    {
        SetMouseTracking(true);
    }
    else
    {
        SetMouseTracking(false);
        ShowThumb(false);
    }
    if (!mDragging) return false;
    // The pointer maps over the whole length, not the thumb's travel: width 200 and x 50 give
    // 0.25, placing the thumb at 45; points outside clamp to the ends.
    const int32_t length = mHorizontal ? GetWidth() : GetHeight();
    // A slider of no length has nowhere to go.
    const float value = length == 0 ? 0.0f : float(mHorizontal ? point.x : point.y) / float(length);
    SetValue(value, false);
    return true;
}

bool TSlider::OnMouseUp(TPoint point)
{
    if (!mDragging) return false;
    mDragging = 0;
    ShowThumb(IsOnThumb(point));
    if (!GetLocalRect().Contains(point.x, point.y))
    {
        SetMouseTracking(false);
        ShowThumb(false);
    }
    Tell(TMessage::kSliderMouseUp);
    return true;
}

bool TSlider::OnMouseLeave()
{
    // A leave during a drag is swallowed, so the drag and its rollover image go on.
    if (mDragging) return true;
    ShowThumb(false);
    SetMouseTracking(false);
    return true;
}

void TSlider::Draw()
{
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (!renderer) return;
    // 2D mode is begun only when not already on, and the scope learns whether this call began it;
    // if 2D is still off, nothing is drawn.
    TBegin2dScope scope(!renderer->IsIn2d() && renderer->Begin2d());
    if (!renderer->IsIn2d()) return;
    // The states an earlier window may have left on the shared effect.
    TBasicEffect& effect = *renderer->GetDefaultEffect();
    effect.SetBlendMode(kBlendNormal);
    effect.SetFilter(1);
    effect.SetAddressModes(0, 0);

    const int32_t length = mHorizontal ? GetWidth() : GetHeight();
    const int32_t across = mHorizontal ? GetHeight() : GetWidth();
    // A missing cap counts as length 0.
    const int32_t top = mRailTop ? mRailTop->GetHeight() : 0;
    const int32_t bottom = mRailBottom ? mRailBottom->GetHeight() : 0;
    // Caps keep their texture heights and the middle stretches over the rest: length 100 with
    // 10-pixel caps puts the middle at 10 to 90 and the bottom from 90; if the caps exceed the
    // length, the middle is skipped.
    const int32_t middle = length - top - bottom;
    DrawPiece(mRailTop, 0, top, across);
    DrawPiece(mRailMiddle, top, middle, across);
    DrawPiece(mRailBottom, top + std::max(middle, 0), bottom, across);
}

void TSlider::DrawPiece(const TTexturePtr& texture, int32_t start, int32_t length, int32_t across)
{
    if (!texture || length <= 0) return;
    TRenderer* renderer = TRenderer::InstanceIfAny();
    const int32_t width = texture->GetWidth();
    // The piece is centred across the rail by integer halving: across 30 and width 15 give 7 to
    // 22.
    const float near = float((across - width) / 2);
    const float farSide = near + float(width);
    const float from = float(start);
    const float to = float(start + length);
    const TColor32 colour(uint32_t(std::clamp(SaturateFloatToInt(mAlpha * 255.0f), 0, 255)) << 24 |
                          0xFFFFFFu);
    // Corners clockwise from the top left, with their texture coordinates. A horizontal rail is the
    // vertical one turned a quarter: the top cap lies at the left end.
    TColourVertex corners[4];
    if (mHorizontal)
    {
        corners[0] = {from, near, 0.1f, colour, 1.0f, 0.0f};
        corners[1] = {to, near, 0.1f, colour, 1.0f, 1.0f};
        corners[2] = {to, farSide, 0.1f, colour, 0.0f, 1.0f};
        corners[3] = {from, farSide, 0.1f, colour, 0.0f, 0.0f};
    }
    else
    {
        corners[0] = {near, from, 0.1f, colour, 0.0f, 0.0f};
        corners[1] = {farSide, from, 0.1f, colour, 1.0f, 0.0f};
        corners[2] = {farSide, to, 0.1f, colour, 1.0f, 1.0f};
        corners[3] = {near, to, 0.1f, colour, 0.0f, 1.0f};
    }
    const TColourVertex vertices[6] = {corners[0], corners[1], corners[2],
                                       corners[0], corners[2], corners[3]};
    renderer->GetDefaultEffect()->SetTexture(texture);
    TVertexArray array;
    array.InitFormat2(vertices, 6);
    renderer->DrawVertices(kPrimTriangleList, &array);
}

} // namespace KV50
