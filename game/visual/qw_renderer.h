#pragma once

// The visual renderer bound to the engine, and the draw implementations that turn a visual object
// into one textured quad: the object's draw request (TDrawSpec) is rebuilt from its world record
// and current frame only when the world record changed since the last draw, cropped by the draw
// rectangle, drawn inside the object's clip rectangle, and surrounded by the object's effects.
// An object draws only with a current frame whose image has an engine texture.
//
// Main thread, inside a frame; an object's draw begins 2D drawing when it is not already inside it.

#include "core/rect.h"
#include "game/visual/visual_renderer.h"
#include "render/texture.h"
#include "render/vertex_array.h"

#include <optional>

class GQWDefDrawImpl : public GIDrawImpl
{
public:
    void SetObject(GVObject* object) override { mObject = object; }
    GVObject* GetObject() const { return mObject; }

    // Request, 2D block, clip, pre-draw effects, the image unless an effect replaces it, post-draw
    // effects. A draw-disabled object runs only its effects; a draw-enabled one without request
    // draws nothing at all.
    void Draw(void* context) override;
    // Rebuilds the request when the world record changed: pivot and source from the current
    // frame, flips of frame and object combined, alpha, colour, scale, rotation and position.
    virtual void UpdateRequest(void* context);
    // Pre-draw steps of the active effects; true when one of them replaces the image.
    virtual bool RunPreEffects();
    // Draws the current image with the request, or the renderer's stored one when null.
    virtual void DrawImage(KV50::TDrawSpec* request);
    virtual void RunPostEffects();
    // Crops the current frame's rectangle by the draw rectangle (relative to the frame's corner);
    // an edge that would leave the frame stays at the frame's.
    virtual void ApplyDrawRect(KV50::TDrawSpec& request);
    // Replaces the renderer's clip rectangle by the object's when that has an area.
    virtual bool BeginClip();
    virtual void EndClip();

protected:
    // The engine texture of the current frame's image, or null when there is nothing to draw.
    KV50::TTexture* CurrentTexture() const;

    GVObject* mObject = nullptr;

private:
    KV50::TRect mSavedClip;
};

// Draws an image text with its first style's shadow (first, moved by the shadow offset) and
// colour (white without one). Takes only image-text objects.
class GQWDrawImplGVImageTextObject final : public GQWDefDrawImpl
{
public:
    void SetObject(GVObject* object) override;
    // Leaves the request's colour changed.
    void DrawImage(KV50::TDrawSpec* request) override;
};

class GQWRenderer final : public GIRenderer
{
public:
    // The one renderer the game installs (SetDefaultVisualRenderer) and the glow draws through.
    static GQWRenderer& Default();

    // Through the object's own draw implementation, else the embedded default one.
    void Draw(GVObject& object, void* context) override;
    // The object once more from a copy of the stored request, its alpha times the factor and blend
    // mode 2; nothing for a factor not above 0.001, a null object or without a stored request.
    void Redraw(GVObject* owner, float alphaFactor) override;

    // The request of the object being drawn (null outside an object's drawing).
    KV50::TDrawSpec* GetStoredRequest() { return mStored ? &*mStored : nullptr; }
    void StoreRequest(const KV50::TDrawSpec& request) { mStored = request; }
    void DropStoredRequest() { mStored.reset(); }

private:
    std::optional<KV50::TDrawSpec> mStored;
    GQWDefDrawImpl mDefault;
};
