#pragma once

// Conversions between the engine's value types and the small messages of the model schema. Readers
// take every field, present or not (an absent one reads as its default); writers set every field
// they write, so each becomes present even when it holds 0.

#include "core/color.h"
#include "core/material.h"

namespace KvProtoBuf
{
class Color;
class Material;
} // namespace KvProtoBuf

namespace KV50
{

// The packed value unpacked, each byte / 255; an absent value gives (0, 0, 0, 0).
void ColorFromProto(const KvProtoBuf::Color& message, TColor* out);
// Each channel x 255 truncated, packed alpha first (TColor32::FromColor).
void ColorToProto(const TColor& colour, KvProtoBuf::Color* out);
// Diffuse from field 3, ambient 1, specular 4, emissive 2, power 5.
void MaterialFromProto(const KvProtoBuf::Material& message, TMaterial* out);
// The inverse; all five fields end up present.
void MaterialToProto(const TMaterial& material, KvProtoBuf::Material* out);

} // namespace KV50
