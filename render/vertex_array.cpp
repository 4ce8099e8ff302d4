#include "render/vertex_array.h"

namespace KV50
{

TDrawSpec::TDrawSpec(TVec2 position, float alpha_, float scale, int32_t flags_) : alpha(alpha_), flags(flags_)
{
    if (scale != 1.0f)
    {
        transform.ScaleUniform(scale);
    }
    transform.SetTranslation(position.x, position.y);
}

TDrawSpec::TDrawSpec(TVec2 position, float alpha_, TVec2 scale, int32_t flags_) : alpha(alpha_), flags(flags_)
{
    if (scale.x != 1.0f || scale.y != 1.0f)
    {
        transform.Scale(scale.x, scale.y);
    }
    transform.SetTranslation(position.x, position.y);
}

TDrawSpec& TDrawSpec::Compose(TDrawSpec& output, const TDrawSpec& parent) const
{
    // Read the parent before writing: output may be the parent itself.
    const TMat3 parentTransform = parent.transform;
    const float parentAlpha = parent.alpha;
    const int32_t parentFlags = parent.flags;
    const int32_t parentBlend = parent.blendMode;

    output = *this;
    output.transform = transform * parentTransform;
    output.alpha = parentAlpha * alpha;
    // Only the parent's mirror bits pass down; its other bits describe its own region.
    output.flags = flags ^ (parentFlags & (kMirrorX | kMirrorY));
    if (output.blendMode == -1)
    {
        output.blendMode = parentBlend;
    }
    return output;
}

} // namespace KV50
