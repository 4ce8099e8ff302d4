#pragma once

// Conversions between the engine's value types and the small messages of the model schema. Readers
// take every field, present or not (an absent one reads as its default); writers set every field
// they write, so each becomes present even when it holds 0.

#include "core/color.h"
#include "core/material.h"
#include "core/matrix.h"
#include "core/vector.h"

#include <cstdint>

namespace KvProtoBuf
{
class Color;
class Material;
class Mat4;
class Vec2;
class Vec3;
class Vec4;
} // namespace KvProtoBuf

namespace KV50
{

// Vectors field for field; a quaternion travels as the Vec4 `value` of a Quat.
void Vec2FromProto(const KvProtoBuf::Vec2& message, TVec2* out);
void Vec3FromProto(const KvProtoBuf::Vec3& message, TVec3* out);
void Vec4FromProto(const KvProtoBuf::Vec4& message, TVec4* out);
void Vec2ToProto(const TVec2& vector, KvProtoBuf::Vec2* out);
void Vec3ToProto(const TVec3& vector, KvProtoBuf::Vec3* out);
void Vec4ToProto(const TVec4& vector, KvProtoBuf::Vec4* out);
// Row i of the matrix (floats 4i to 4i + 3) from or into row0 to row3; an absent row reads as
// zeros, so a Mat4 without rows gives the zero matrix.
void Mat4FromProto(const KvProtoBuf::Mat4& message, TMat4* out);
void Mat4ToProto(const TMat4& matrix, KvProtoBuf::Mat4* out);

// The renderer's primitive types (kPrim..., 1 to 6) and the stored PrimitiveType values number the
// same kinds differently. Out of range, the engine value gives 2 (TRIANGLE_FAN) and the stored
// value gives 6 (the renderer's triangle fan).
int32_t PrimitiveTypeToProto(int32_t primitiveType);
int32_t PrimitiveTypeFromProto(int32_t primitiveType);

// The packed value as it is, for vertex colours.
void Color32FromProto(const KvProtoBuf::Color& message, TColor32* out);
void Color32ToProto(TColor32 colour, KvProtoBuf::Color* out);
// The packed value unpacked, each byte / 255; an absent value gives (0, 0, 0, 0).
void ColorFromProto(const KvProtoBuf::Color& message, TColor* out);
// Each channel x 255 truncated, packed alpha first (TColor32::FromColor).
void ColorToProto(const TColor& colour, KvProtoBuf::Color* out);
// Diffuse from field 3, ambient 1, specular 4, emissive 2, power 5.
void MaterialFromProto(const KvProtoBuf::Material& message, TMaterial* out);
// The inverse; all five fields end up present.
void MaterialToProto(const TMaterial& material, KvProtoBuf::Material* out);

} // namespace KV50
