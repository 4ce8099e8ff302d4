#pragma once

#include "core/color.h"
#include "core/vector.h"

#include <cmath>
#include <limits>

namespace KV50
{

// One light of the 3D shading effects and of the device layer's light list.
struct TLight
{
    // 0 directional, 1 point, 2 spot; the device layer hands any other value to the device as
    // "no type", which it refuses.
    int32_t type = 0;
    TColor diffuse{1.0f, 1.0f, 1.0f, 0.0f};
    TColor specular{0.0f, 0.0f, 0.0f, 0.0f};
    TColor ambient{0.0f, 0.0f, 0.0f, 0.0f};
    TVec3 position{0.0f, 0.0f, 0.0f};
    TVec3 direction{0.0f, 0.0f, 1.0f};
    float range = std::sqrt(std::numeric_limits<float>::max());
    float attenuationConstant = 0.0f;
    float attenuationLinear = 0.0f;
    float attenuationQuadratic = 0.0f;
    float innerConeAngle = 0.0f;
    float outerConeAngle = 0.0f;
    bool enabled = true;

    // Every field equal: the device layer sends only lights that changed.
    friend bool operator==(const TLight&, const TLight&) = default;
};

} // namespace KV50
