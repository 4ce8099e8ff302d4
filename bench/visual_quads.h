#pragma once

// A visual object that shows one square texture, as the benchmarks that set visual objects against
// plain quads make them: one image, one frame centred on the object's position, attached to a manager;
// and the other way round, the plain quad that draws what a visual object shows.

#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_texture.h"
#include "render/device/gl/pixel_image.h"
#include "render/renderer.h"
#include "render/texture.h"
#include "tools/support/game/hud_content.h"

#include <memory>
#include <string>

namespace KV50::bench
{

inline std::unique_ptr<GVObject> MakeQuadObject(GQWVFactory& factory, GVManager& manager,
                                                const TTexturePtr& texture, int size, float x, float y,
                                                float alpha)
{
    auto object = std::make_unique<GVObject>();
    object->GetImages().Add(factory.CreateEmptyTexture());
    object->GetImages().Get(0)->SetEngineTexture(texture);
    GVFrame frame{};
    frame.right = size;
    frame.bottom = size;
    frame.cx = size / 2;
    frame.cy = size / 2;
    object->GetFrames().Add(frame);
    object->GetFrames().SelectFrame(0);
    object->CreateEngineData(factory, nullptr);
    GVObject::SetPositionXY(object.get(), x, y);
    GVObject::SetAlpha(object.get(), alpha);
    GVObject::AttachToManager(object.get(), &manager);
    return object;
}

// The texture and draw request that show the object's current frame straight through the renderer, at
// its world position and alpha; false when it shows no picture (hidden, switched off or without one).
inline bool DirectFrameDraw(GVObject& object, TTexturePtr& texture, TDrawSpec& request)
{
    if (!object.GetWorld().visible) return false;
    const GVFrame* frame = object.GetCurrentFrame();
    const GITexture* image = frame ? object.GetImages().Get(frame->img) : nullptr;
    if (!frame || !image || !image->GetEngineTexture() || !object.IsDrawEnabled()) return false;
    texture = image->GetEngineTexture();
    request = TDrawSpec();
    request.flags = TDrawSpec::kUseSource | TDrawSpec::kUseOrigin;
    request.source =
        TRect(int32_t(frame->left), int32_t(frame->top), int32_t(frame->right), int32_t(frame->bottom));
    request.origin = TVec2(float(frame->cx), float(frame->cy));
    request.alpha = object.GetWorld().alpha;
    request.blendMode = 0;
    request.transform.SetTranslation(object.GetWorld().delta_x, object.GetWorld().delta_y);
    return true;
}

// A picture of the demo's content ("assets/<relative>") as a texture; null when it cannot be read.
inline TTexturePtr LoadDemoPicture(const std::string& relative)
{
    TPixelImage image(1, 1);
    if (!image.LoadPng(std::string(KV_SOURCE_DIR) + "/assets/" + relative)) return nullptr;
    return MakeHudTexture(image.GetWidth(), image.GetHeight(),
                          [&](int x, int y) { return image.GetArgb(x, y); });
}

} // namespace KV50::bench
