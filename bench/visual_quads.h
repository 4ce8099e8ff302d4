#pragma once

// A visual object that shows one square texture, as the benchmarks that set visual objects against
// plain quads make them: one image, one frame centred on the object's position, attached to a manager.

#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_texture.h"
#include "render/texture.h"

#include <memory>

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

} // namespace KV50::bench
