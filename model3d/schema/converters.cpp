/*
 * Copies the engine's vectors, matrices, colours and materials to and from the schema's generated
 * messages, and renumbers primitive types between engine and stored values. Readers use the
 * messages' getters and writers use the setters and mutable_ accessors, so nested messages such as
 * matrix rows and material colours go through the same per-type functions as standalone ones.
 */
#include "model3d/schema/converters.h"

#include "model3d/schema/color.pb.h"
#include "model3d/schema/mat.pb.h"
#include "model3d/schema/material.pb.h"
#include "model3d/schema/vec.pb.h"

namespace KV50
{

namespace
{

// Engine primitive type (1 point list ... 6 triangle fan) to the stored value, and back.
constexpr int32_t kStoredPrimitiveType[7] = {0, 6, 4, 5, 1, 3, 2};
// The two tables are each other's inverse on 1 to 5: engine 2 is stored as 4, and stored 4 reads
// back as engine 2. Index 0 is never read, because both functions check the range first.
constexpr int32_t kEnginePrimitiveType[7] = {0, 4, 6, 5, 2, 3, 1};

} // namespace

void Vec2FromProto(const KvProtoBuf::Vec2& message, TVec2* out)
{
    out->Set(message.x(), message.y());
}

void Vec3FromProto(const KvProtoBuf::Vec3& message, TVec3* out)
{
    out->Set(message.x(), message.y(), message.z());
}

void Vec4FromProto(const KvProtoBuf::Vec4& message, TVec4* out)
{
    out->Set(message.x(), message.y(), message.z(), message.w());
}

void Vec2ToProto(const TVec2& vector, KvProtoBuf::Vec2* out)
{
    out->set_x(vector.x);
    out->set_y(vector.y);
}

void Vec3ToProto(const TVec3& vector, KvProtoBuf::Vec3* out)
{
    out->set_x(vector.x);
    out->set_y(vector.y);
    out->set_z(vector.z);
}

void Vec4ToProto(const TVec4& vector, KvProtoBuf::Vec4* out)
{
    out->set_x(vector.x);
    out->set_y(vector.y);
    out->set_z(vector.z);
    out->set_w(vector.w);
}

void Mat4FromProto(const KvProtoBuf::Mat4& message, TMat4* out)
{
    const KvProtoBuf::Vec4* rows[4] = {&message.row0(), &message.row1(), &message.row2(), &message.row3()};
    for (int r = 0; r < 4; ++r)
    {
        TVec4 row;
        Vec4FromProto(*rows[r], &row);
        out->SetRow(r, row);
    }
}

void Mat4ToProto(const TMat4& matrix, KvProtoBuf::Mat4* out)
{
    // mutable_rowN creates each row, so all four rows become present even for the zero matrix.
    Vec4ToProto(matrix.Row(0), out->mutable_row0());
    Vec4ToProto(matrix.Row(1), out->mutable_row1());
    Vec4ToProto(matrix.Row(2), out->mutable_row2());
    Vec4ToProto(matrix.Row(3), out->mutable_row3());
}

int32_t PrimitiveTypeToProto(int32_t primitiveType)
{
    // Engine 6 falls outside 1 to 5 and takes the default 2, the same value the table holds at
    // index 6; PrimitiveTypeFromProto turns 2 back into 6.
    return primitiveType >= 1 && primitiveType <= 5 ? kStoredPrimitiveType[primitiveType] : 2;
}

int32_t PrimitiveTypeFromProto(int32_t primitiveType)
{
    return primitiveType >= 1 && primitiveType <= 6 ? kEnginePrimitiveType[primitiveType] : 6;
}

void Color32FromProto(const KvProtoBuf::Color& message, TColor32* out)
{
    *out = TColor32(message.argb());
}

void Color32ToProto(TColor32 colour, KvProtoBuf::Color* out)
{
    out->set_argb(colour.value);
}

void ColorFromProto(const KvProtoBuf::Color& message, TColor* out)
{
    *out = TColor::FromColor32(TColor32(message.argb()));
}

void ColorToProto(const TColor& colour, KvProtoBuf::Color* out)
{
    out->set_argb(TColor32::PackColor(colour));
}

void MaterialFromProto(const KvProtoBuf::Material& message, TMaterial* out)
{
    // ColorFromProto always assigns its output, so an absent colour sets that member to (0, 0, 0,
    // 0) rather than leaving the old value in out.
    ColorFromProto(message.diffuse(), &out->diffuse);
    ColorFromProto(message.ambient(), &out->ambient);
    ColorFromProto(message.specular(), &out->specular);
    ColorFromProto(message.emissive(), &out->emissive);
    out->power = message.power();
}

void MaterialToProto(const TMaterial& material, KvProtoBuf::Material* out)
{
    ColorToProto(material.diffuse, out->mutable_diffuse());
    ColorToProto(material.ambient, out->mutable_ambient());
    ColorToProto(material.specular, out->mutable_specular());
    ColorToProto(material.emissive, out->mutable_emissive());
    out->set_power(material.power);
}

} // namespace KV50
