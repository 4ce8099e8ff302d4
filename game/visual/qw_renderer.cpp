/*
 * Draws a visual object as one textured quad through the engine renderer. GQWRenderer::Draw passes
 * the object to its own draw implementation, or else to the embedded default one. That default
 * implementation rebuilds the object's draw request only when its world record changed, and stores
 * a copy in the renderer for the length of the draw. It then runs the pre-draw effects, the image
 * and the post-draw effects, inside the object's clip rectangle when it has one. Redraw lets an
 * effect draw the object again from that stored copy, and the image-text implementation replaces
 * only the image step.
 */
#include "game/visual/qw_renderer.h"

#include "core/matrix.h"
#include "game/visual/effect_list.h"
#include "game/visual/engine_data.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "render/effect.h"
#include "render/renderer.h"

#include <algorithm>
#include <cstdint>

using namespace KV50;

namespace
{

// The object's engine data as the renderer's own kind. It is null when the object has none or has
// another kind, and callers treat that as nothing to draw.
GQWPObjectData* DrawData(const GVObject& object)
{
    return dynamic_cast<GQWPObjectData*>(object.GetEngineData());
}

} // namespace

// ---- The default draw implementation ----------------------------------------------------------

void GQWDefDrawImpl::Draw(void* context)
{
    // GQWRenderer::Draw sets mObject before calling this for the embedded default; an
    // implementation with no object draws nothing.
    if (mObject == nullptr)
    {
        return;
    }
    GVObject& object = *mObject;
    const bool enabled = object.IsDrawEnabled();
    if (enabled)
    {
        // This runs before the renderer check, so the request stays current even without a
        // renderer; it does nothing unless the world record changed.
        UpdateRequest(context);
    }
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (renderer == nullptr)
    {
        return;
    }
    // The scope gets true only when this call itself began 2D drawing; a failed Begin2d leaves the
    // renderer outside 2D, and the next check returns.
    TBegin2dScope block(renderer->IsIn2d() ? false : renderer->Begin2d());
    if (!renderer->IsIn2d())
    {
        return;
    }
    // Every return after this point must call EndClip when clipped is true, as both exits below
    // do.
    const bool clipped = BeginClip();
    GQWRenderer& stored = GQWRenderer::Default();
    GQWPObjectData* data = DrawData(object);
    TDrawSpec* request = data != nullptr ? data->GetRequest() : nullptr;
    // An enabled object without engine data or a request draws nothing, effects included; a
    // disabled one goes on with its effects only.
    if (enabled && request == nullptr)
    {
        if (clipped)
        {
            EndClip();
        }
        return;
    }
    if (enabled)
    {
        // The draw rectangle can change without a world change, which UpdateRequest would miss; an
        // empty rectangle restores the whole frame, undoing an earlier crop.
        if (object.IsDrawRectChanged())
        {
            const TRect& rect = object.GetDrawRect();
            if (rect.Width() > 0 && rect.Height() > 0)
            {
                ApplyDrawRect(*request);
            }
            else
            {
                if (const GVFrame* frame = object.GetCurrentFrame())
                {
                    request->source = frame->Rect();
                }
                object.ClearDrawRectChanged();
            }
        }
        // Effects and Redraw read this copy; it is dropped after the post-draw effects, so
        // GetStoredRequest is null outside an object's draw.
        stored.StoreRequest(*request);
    }
    const bool replaced = RunPreEffects();
    if (!replaced && enabled)
    {
        // Null makes DrawImage use the stored copy, so a change an effect made through
        // GetStoredRequest reaches the image.
        DrawImage(nullptr);
    }
    RunPostEffects();
    stored.DropStoredRequest();
    if (clipped)
    {
        EndClip();
    }
}

void GQWDefDrawImpl::UpdateRequest(void*)
{
    GVObject& object = *mObject;
    const GObjVData& world = object.GetWorld();
    GQWPObjectData* data = DrawData(object);
    // While the world record is unchanged the request built earlier is kept across frames.
    if (world.changed == 0 || data == nullptr)
    {
        return;
    }
    TDrawSpec& request = data->EnsureRequest();
    const GVFrame* frame = object.GetCurrentFrame();
    // Returning before ClearWorldChanged keeps the change pending, so the rebuild is tried again
    // on the next draw.
    if (frame == nullptr || object.GetImages().Get(frame->img) == nullptr)
    {
        return;
    }
    // Flips set on both the frame and the object cancel in the exclusive or: horizontal on both
    // draws unmirrored.
    const int32_t flips = frame->flip ^ object.GetFlip();
    request.flags = TDrawSpec::kUseSource | TDrawSpec::kUseOrigin |
                    (flips & kFlipHorizontal ? TDrawSpec::kMirrorX : 0) |
                    (flips & kFlipVertical ? TDrawSpec::kMirrorY : 0);
    request.alpha = world.alpha;
    request.blendMode = 0;
    request.tint = world.colour;
    request.source = frame->Rect();
    request.origin = TVec2(float(frame->cx), float(frame->cy));
    // Scaled, then turned about the pivot: the same placement the bounding box and hit tests use.
    TMat3 transform;
    transform.Scale(world.scale_x, world.scale_y);
    transform.Rotate(world.rotate);
    transform.SetTranslation(world.delta_x, world.delta_y);
    request.transform = transform;
    // The crop comes after the source was reset from the frame, so it applies to the whole frame
    // rectangle.
    ApplyDrawRect(request);
    object.ClearWorldChanged();
}

void GQWDefDrawImpl::ApplyDrawRect(TDrawSpec& request)
{
    GVObject& object = *mObject;
    const TRect& rect = object.GetDrawRect();
    if (rect.Width() > 0 && rect.Height() > 0)
    {
        // From the frame's own rectangle, so that a second crop does not crop the first one.
        const GVFrame* frame = object.GetCurrentFrame();
        if (frame != nullptr)
        {
            request.source = frame->Rect();
        }
        // The draw rectangle is relative to the source's top-left corner, and the sums are 64-bit.
        // A source of (100, 50, 164, 114) with a draw rectangle of (8, 8, 40, 40) gives (108, 58,
        // 140, 90).
        const int64_t left = int64_t(request.source.left) + rect.left;
        const int64_t top = int64_t(request.source.top) + rect.top;
        const int64_t right = int64_t(request.source.left) + rect.right;
        const int64_t bottom = int64_t(request.source.top) + rect.bottom;
        if (frame == nullptr)
        {
            request.source =
                TRect(ClampToInt32(left), ClampToInt32(top), ClampToInt32(right), ClampToInt32(bottom));
        }
        else
        {
            // Each edge moves only if it stays inside the frame: with that frame, a right of 200
            // leaves right at 164 while the other edges move.
            if (frame->left <= left && left < frame->right) request.source.left = int32_t(left);
            if (frame->top <= top && top < frame->bottom) request.source.top = int32_t(top);
            if (frame->left < right && right <= frame->right) request.source.right = int32_t(right);
            if (frame->top < bottom && bottom <= frame->bottom) request.source.bottom = int32_t(bottom);
        }
    }
    object.ClearDrawRectChanged();
}

bool GQWDefDrawImpl::RunPreEffects()
{
    bool replaced = false;
    const GVEffectList& effects = mObject->GetEffects();
    // All active effects are visited even after one replaces the draw, so every drawable one still
    // runs its pre-draw step.
    for (int i = 0; i < effects.Count(); ++i)
    {
        GIVEffect* effect = effects.Get(i);
        if (!effect->IsActive())
        {
            continue;
        }
        if (effect->IsDrawable())
        {
            effect->DrawBefore();
        }
        if (!replaced && effect->ReplacesOwnDraw())
        {
            replaced = true;
        }
    }
    return replaced;
}

void GQWDefDrawImpl::RunPostEffects()
{
    const GVEffectList& effects = mObject->GetEffects();
    for (int i = 0; i < effects.Count(); ++i)
    {
        GIVEffect* effect = effects.Get(i);
        if (effect->IsActive() && effect->IsDrawable())
        {
            effect->DrawAfter();
        }
    }
}

TTexture* GQWDefDrawImpl::CurrentTexture() const
{
    // Null at any missing link: no object, no current frame, no image at the frame's index, or an
    // image without an engine texture.
    const GVFrame* frame = mObject != nullptr ? mObject->GetCurrentFrame() : nullptr;
    const GITexture* image = frame != nullptr ? mObject->GetImages().Get(frame->img) : nullptr;
    return image != nullptr ? image->GetEngineTexture().get() : nullptr;
}

void GQWDefDrawImpl::DrawImage(TDrawSpec* request)
{
    if (request == nullptr)
    {
        request = GQWRenderer::Default().GetStoredRequest();
    }
    TTexture* texture = CurrentTexture();
    if (request != nullptr && texture != nullptr)
    {
        texture->Draw(request);
    }
}

bool GQWDefDrawImpl::BeginClip()
{
    // The previous clip is saved only when it is replaced, so EndClip belongs only after a true
    // return.
    const TRect& clip = mObject->GetClipRect();
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (clip.Width() <= 0 || clip.Height() <= 0 || renderer == nullptr)
    {
        return false;
    }
    mSavedClip = renderer->GetClipRect();
    renderer->SetClipRect(clip);
    return true;
}

void GQWDefDrawImpl::EndClip()
{
    if (TRenderer* renderer = TRenderer::InstanceIfAny())
    {
        renderer->SetClipRect(mSavedClip);
    }
}

// ---- Image texts ------------------------------------------------------------------------------

void GQWDrawImplGVImageTextObject::SetObject(GVObject* object)
{
    // The static cast in DrawImage below relies on this object having been passed through TypeCast
    // to GVImageTextObject.
    GQWDefDrawImpl::SetObject(TypeCast<GVImageTextObject>(object));
}

void GQWDrawImplGVImageTextObject::DrawImage(TDrawSpec* request)
{
    if (request == nullptr)
    {
        request = GQWRenderer::Default().GetStoredRequest();
    }
    TTexture* texture = CurrentTexture();
    if (request == nullptr || texture == nullptr)
    {
        return;
    }
    const auto& object = static_cast<const GVImageTextObject&>(*mObject);
    const GVImageTextProperties* style = object.GetStyle(0);
    if (object.GetFrames().GetCurrentIndex() < 0 || style == nullptr)
    {
        texture->Draw(request);
        return;
    }
    // The shadow pass reuses the request, opaque in the shadow colour and moved by the offset. A
    // position of (40, 20) with an offset of (2, 3) draws it at (42, 23), and the position is
    // restored for the text.
    if (style->useShadow)
    {
        request->tint = TColor(style->shadowColour.r, style->shadowColour.g, style->shadowColour.b, 1.0f);
        const TVec2 position(request->transform.m[2][0], request->transform.m[2][1]);
        request->transform.SetTranslation(position.x + style->shadowX, position.y + style->shadowY);
        texture->Draw(request);
        request->transform.SetTranslation(position.x, position.y);
    }
    // This overwrites the world colour the request carried, with alpha 1.
    request->tint = style->useColour ? TColor(style->colour.r, style->colour.g, style->colour.b, 1.0f)
                                     : TColor(1.0f, 1.0f, 1.0f, 1.0f);
    texture->Draw(request);
}

// ---- The renderer -----------------------------------------------------------------------------

GQWRenderer& GQWRenderer::Default()
{
    static GQWRenderer renderer;
    return renderer;
}

void GQWRenderer::Draw(GVObject& object, void* context)
{
    // The embedded default serves every object without its own implementation, and its object is
    // reset on each call.
    if (GIDrawImpl* own = object.GetDrawImpl())
    {
        own->Draw(context);
        return;
    }
    mDefault.SetObject(&object);
    mDefault.Draw(context);
}

void GQWRenderer::Redraw(GVObject* owner, float alphaFactor)
{
    // The negated comparison also rejects a NaN factor.
    if (!(alphaFactor > 0.001f) || owner == nullptr || !mStored)
    {
        return;
    }
    // This is a copy, so the stored request stays as it was for the other effects.
    TDrawSpec copy = *mStored;
    copy.alpha *= alphaFactor;
    copy.blendMode = kBlendAdditiveAlpha;
    auto* impl = dynamic_cast<GQWDefDrawImpl*>(owner->GetDrawImpl());
    if (impl == nullptr)
    {
        mDefault.SetObject(owner);
        impl = &mDefault;
    }
    impl->DrawImage(&copy);
}
