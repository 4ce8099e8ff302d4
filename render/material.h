#pragma once

#include "core/color.h"

namespace KV50
{

// Surface colours of a lit mesh.
struct TMaterial
{
    TColor diffuse{0.0f, 0.0f, 0.0f, 0.0f};
    TColor ambient{0.0f, 0.0f, 0.0f, 0.0f};
    TColor specular{0.0f, 0.0f, 0.0f, 0.0f};
    TColor emissive{0.0f, 0.0f, 0.0f, 0.0f};
    float power = 0.0f;
};

} // namespace KV50
