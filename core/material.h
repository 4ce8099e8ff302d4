#pragma once

#include "core/color.h"

namespace KV50
{

// Surface colours of a lit mesh, in the device's material order. A plain record below the renderer,
// so that the model messages can be converted to and from it without the renderer.
struct TMaterial
{
    TColor diffuse{0.0f, 0.0f, 0.0f, 0.0f};
    TColor ambient{0.0f, 0.0f, 0.0f, 0.0f};
    TColor specular{0.0f, 0.0f, 0.0f, 0.0f};
    TColor emissive{0.0f, 0.0f, 0.0f, 0.0f};
    float power = 0.0f;
};

} // namespace KV50
