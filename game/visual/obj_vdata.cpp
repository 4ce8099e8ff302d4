/*
 * Combines, inverts, copies, reads and writes the transform record. Compose and copy go through
 * ForUpdateMask, which turns a mask into one constant part selection for ComposeParts or
 * CopyParts. Difference undoes a composition field by field. The attribute readers and writers
 * convert rotation between the radians held in the record and the degrees used in descriptions.
 */
#include "game/visual/obj_vdata.h"

#include "game/visual/description_file.h"

const GObjVData& GObjVData::Default()
{
    // The record is built on first use and then shared, so the defaults are the member
    // initialisers of GObjVData.
    static const GObjVData defaults;
    return defaults;
}

namespace
{

// Example: target alpha 0.5 composed with source 0.4 gives 0.2, and delta_x 10 composed with 5
// gives 15. The source is not changed.
inline void ComposeParts(GObjVData& t, uint32_t parts, const GObjVData& s)
{
    if (parts & kUpdatePosition)
    {
        t.delta_x += s.delta_x;
        t.delta_y += s.delta_y;
    }
    if (parts & kUpdateAlpha)
    {
        t.alpha *= s.alpha;
    }
    if (parts & kUpdateScale)
    {
        t.scale_x *= s.scale_x;
        t.scale_y *= s.scale_y;
    }
    if (parts & kUpdateRotation)
    {
        t.rotate += s.rotate;
    }
    if (parts & kUpdateDepth)
    {
        t.delta_z += s.delta_z;
    }
    if (parts & kUpdateVisible)
    {
        t.visible = t.visible && s.visible;
    }
}

inline void CopyParts(const GObjVData& s, uint32_t parts, GObjVData& t)
{
    if (parts & kUpdatePosition)
    {
        t.delta_x = s.delta_x;
        t.delta_y = s.delta_y;
    }
    if (parts & kUpdateAlpha)
    {
        t.alpha = s.alpha;
    }
    if (parts & kUpdateScale)
    {
        t.scale_x = s.scale_x;
        t.scale_y = s.scale_y;
    }
    if (parts & kUpdateRotation)
    {
        t.rotate = s.rotate;
    }
    if (parts & kUpdateDepth)
    {
        t.delta_z = s.delta_z;
    }
    if (parts & kUpdateVisible)
    {
        t.visible = s.visible;
    }
}

// Only the single masks and 511 act; combinations of bits are no update of their own. The part
// function gets the mask as a constant, so each case reduces to its own fields.
template <class Part> void ForUpdateMask(uint32_t mask, Part part)
{
    switch (mask)
    {
    case kUpdatePosition:
        return part(kUpdatePosition);
    case kUpdateAlpha:
        return part(kUpdateAlpha);
    case kUpdateScale:
        return part(kUpdateScale);
    case kUpdateRotation:
        return part(kUpdateRotation);
    case kUpdateDepth:
        return part(kUpdateDepth);
    case kUpdateVisible:
        return part(kUpdateVisible);
    case kUpdateAll:
        return part(kUpdateAll);
    default:
        return;
    }
}

float Divide(float value, float divisor)
{
    return divisor == 0.0f ? 0.0f : value / divisor;
}

} // namespace

void GObjVData::ComposeMasked(GObjVData& target, uint32_t mask, const GObjVData& source)
{
    ForUpdateMask(mask, [&](uint32_t parts) { ComposeParts(target, parts, source); });
}

void GObjVData::Difference(GObjVData& target, const GObjVData& base)
{
    target.delta_x -= base.delta_x;
    target.delta_y -= base.delta_y;
    target.delta_z -= base.delta_z;
    target.rotate -= base.rotate;
    // Example: a composed alpha of 0.3 over a base of 0.6 gives back 0.5. A base alpha of 0 yields
    // 0 instead of dividing by zero.
    target.alpha = Divide(target.alpha, base.alpha);
    target.scale_x = Divide(target.scale_x, base.scale_x);
    target.scale_y = Divide(target.scale_y, base.scale_y);
    // Visibility cannot be undone: a hidden base leaves the target hidden.
    target.visible = target.visible && base.visible;
}

void GObjVData::CopyMasked(const GObjVData& source, uint32_t mask, GObjVData& target)
{
    ForUpdateMask(mask, [&](uint32_t parts) { CopyParts(source, parts, target); });
}

void GObjVData::CopyAll(const GObjVData& source, GObjVData& target)
{
    // The target keeps its own accumulated changed mask; the source's mask is not copied over it.
    const uint32_t changed = target.changed;
    target = source;
    target.changed = changed;
}

void ReadTransformAttributes(const GIFileNode& node, GObjVData& record)
{
    const GObjVData& defaults = GObjVData::Default();
    record.delta_x = node.GetFloat("delta_x", defaults.delta_x);
    record.delta_y = node.GetFloat("delta_y", defaults.delta_y);
    record.delta_z = node.GetFloat("delta_z", defaults.delta_z);
    record.visible = node.GetInt("visible", 1) != 0;
    // The value -1 stands for an absent "scale", and any negative value also falls back to the
    // per-axis attributes. Example: scale="2" sets both axes to 2.
    const float scale = node.GetFloat("scale", -1.0f);
    if (scale >= 0.0f)
    {
        record.scale_x = scale;
        record.scale_y = scale;
    }
    else
    {
        record.scale_x = node.GetFloat("scale_x", defaults.scale_x);
        record.scale_y = node.GetFloat("scale_y", defaults.scale_y);
    }
    // The default is turned into degrees for the lookup and the result is turned back into
    // radians, so descriptions hold degrees.
    record.rotate = DegreesToRadians(node.GetFloat("rotate", RadiansToDegrees(defaults.rotate)));
    record.alpha = node.GetFloat("alpha", defaults.alpha);
}

void WriteTransformAttributes(GIFileNode& node, const GObjVData& record)
{
    // Both axes are always written and "scale" never is; colour and the changed mask are not
    // written.
    node.SetFloat("delta_x", record.delta_x);
    node.SetFloat("delta_y", record.delta_y);
    node.SetFloat("delta_z", record.delta_z);
    node.SetFloat("scale_x", record.scale_x);
    node.SetFloat("scale_y", record.scale_y);
    node.SetFloat("rotate", RadiansToDegrees(record.rotate));
    node.SetFloat("alpha", record.alpha);
    node.SetInt("visible", record.visible ? 1 : 0);
}
