#pragma once

// The transform and appearance record of a visual object. Every object holds a local one (as
// described, relative to its parent) and a world one (composed); a state's offsets use the same
// record. Update masks name the parts a change touches; other bits are only recorded in the
// world record's changed mask.

#include "core/color.h"

#include <cstdint>

class GIFileNode;

enum GVUpdateMask : uint32_t
{
    kUpdatePosition = 1,
    kUpdateAlpha = 2,
    kUpdateScale = 4,
    kUpdateRotation = 32,
    kUpdateDepth = 64,
    // The current frame or the text texture changed (recorded only).
    kUpdateFrame = 128,
    kUpdateVisible = 256,
    kUpdateAll = 511,
};

struct GObjVData
{
    float delta_x = 0.0f;
    float delta_y = 0.0f;
    float alpha = 1.0f;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    // A tint carried only by whole-record copies; never composed and never read from XML.
    KV50::TColor colour{1.0f, 1.0f, 1.0f, 1.0f};
    // Radians; positive turns clockwise on screen (y points down).
    float rotate = 0.0f;
    // Larger values are drawn later (in front).
    float delta_z = 0.0f;
    bool visible = true;
    // World records only: the OR of every mask applied since the drawing last cleared it.
    uint32_t changed = 0;

    void Reset() { *this = GObjVData(); }

    // The defaults, for readers that fall back to them.
    static const GObjVData& Default();

    // Per mask: 1 offsets added, 2 alpha multiplied, 4 scales multiplied, 32 rotation added,
    // 64 depth added, 256 visible ANDed, 511 all of these; any other mask does nothing.
    static void ComposeMasked(GObjVData& target, uint32_t mask, const GObjVData& source);
    static void Compose(GObjVData& target, const GObjVData& source)
    {
        ComposeMasked(target, kUpdateAll, source);
    }
    // The inverse of Compose: offsets, depth and rotation subtracted; alpha and scales divided,
    // a zero divisor giving 0; visible ANDed.
    static void Difference(GObjVData& target, const GObjVData& base);
    // Copies the parts the mask names (511: all but colour and changed mask).
    static void CopyMasked(const GObjVData& source, uint32_t mask, GObjVData& target);
    // Every field but the changed mask.
    static void CopyAll(const GObjVData& source, GObjVData& target);
};

// The transform attributes objects and states share: "delta_x", "delta_y", "delta_z", "visible"
// (an integer, non-zero is true), "scale" (0 or more sets both axes, else "scale_x" and "scale_y"),
// "rotate" in degrees and "alpha". Missing or unparsable values take the defaults.
void ReadTransformAttributes(const GIFileNode& node, GObjVData& record);
void WriteTransformAttributes(GIFileNode& node, const GObjVData& record);

// Degrees and radians as descriptions convert them.
inline constexpr float kDescriptionPi = 3.1415927f;
inline float DegreesToRadians(float degrees)
{
    return degrees * kDescriptionPi / 180.0f;
}
inline float RadiansToDegrees(float radians)
{
    return radians * 180.0f / kDescriptionPi;
}
