// The converters between engine values and the small schema messages: colours and materials,
// vectors and matrices with absent parts, and the primitive-type permutation with its
// out-of-range answers.

#include "model3d/schema/converters.h"

#include "model3d/schema/color.pb.h"
#include "model3d/schema/mat.pb.h"
#include "model3d/schema/material.pb.h"
#include "model3d/schema/mesh.pb.h"
#include "model3d/schema/quat.pb.h"
#include "model3d/schema/vec.pb.h"
#include "render/vertex_array.h"
#include "support/hex_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace KV50
{
namespace
{

// Each case's argb is the channels times 255 with the fraction cut off: 0.5 gives 127.5, kept as
// 127 (0x7F), and 0.25 gives 63.75, kept as 63 (0x3F), so the first colour does not read back as
// it went in. The third colour's channels give 51, 102, 153 and 204, which lose nothing.
TEST(ConvertersTest, ColoursPackAlphaFirstAndTruncate)
{
    struct Case
    {
        TColor colour;
        uint32_t argb;
        // What ColorFromProto gives for argb, each byte divided by 255; it differs from colour
        // only where truncation dropped a fraction.
        TColor readBack;
    };
    const Case cases[] = {
        {TColor(1.0f, 0.5f, 0.25f, 1.0f), 0xFFFF7F3Fu, TColor(1.0f, 127 / 255.0f, 63 / 255.0f, 1.0f)},
        {TColor(0.0f, 0.0f, 0.0f, 0.0f), 0u, TColor(0.0f, 0.0f, 0.0f, 0.0f)},
        {TColor(0.2f, 0.4f, 0.6f, 0.8f), 0xCC336699u, TColor(0.2f, 0.4f, 0.6f, 0.8f)},
    };
    for (const Case& c : cases)
    {
        KvProtoBuf::Color message;
        ColorToProto(c.colour, &message);
        // Presence is checked as well as the value, so a zero colour still writes its field.
        EXPECT_TRUE(message.has_argb());
        EXPECT_EQ(message.argb(), c.argb);
        TColor back;
        ColorFromProto(message, &back);
        EXPECT_EQ(back, c.readBack);
    }
    // Absent reads as transparent black.
    TColor absent(1, 1, 1, 1);
    // Starting from opaque white shows that the call overwrites every channel rather than leaving
    // them as they were when argb is absent.
    ColorFromProto(KvProtoBuf::Color(), &absent);
    EXPECT_EQ(absent, TColor(0, 0, 0, 0));
}

TEST(ConvertersTest, MaterialFieldsFollowTheirNumbersNotTheRecordOrder)
{
    // A different repeated byte per colour makes each field easy to tell apart in the serialised
    // bytes below.
    TMaterial material;
    material.diffuse = TColor::FromColor32(TColor32(0x01010101u));
    material.ambient = TColor::FromColor32(TColor32(0x02020202u));
    material.specular = TColor::FromColor32(TColor32(0x03030303u));
    material.emissive = TColor::FromColor32(TColor32(0x04040404u));
    material.power = 1.0f;
    KvProtoBuf::Material message;
    MaterialToProto(material, &message);
    // Ambient 1, emissive 2, diffuse 3, specular 4, power 5.
    EXPECT_EQ(
        KV50::Test::ToHex(message.SerializeAsString()),
        "0A 05 08 82 84 88 10 12 05 08 84 88 90 20 1A 05 08 81 82 84 08 22 05 08 83 86 8C 18 2D 00 00 80 3F");
    // Reading back restores each colour to the field it came from, whatever order the bytes were
    // in.
    TMaterial back;
    MaterialFromProto(message, &back);
    EXPECT_EQ(back.diffuse, material.diffuse);
    EXPECT_EQ(back.ambient, material.ambient);
    EXPECT_EQ(back.specular, material.specular);
    EXPECT_EQ(back.emissive, material.emissive);
    EXPECT_EQ(back.power, 1.0f);

    // An empty message gives four transparent-black colours and power 0; writing that record back
    // makes every field present.
    TMaterial empty;
    // Power starts at 3 so the check below shows the empty message overwrites it with 0 rather
    // than keeping it.
    empty.power = 3.0f;
    MaterialFromProto(KvProtoBuf::Material(), &empty);
    EXPECT_EQ(empty.diffuse, TColor());
    EXPECT_EQ(empty.emissive, TColor());
    EXPECT_EQ(empty.power, 0.0f);
    KvProtoBuf::Material written;
    // The converter writes zero colours and zero power as present fields instead of leaving them
    // out, which the byte string after this confirms.
    MaterialToProto(empty, &written);
    EXPECT_TRUE(written.has_ambient() && written.has_emissive() && written.has_diffuse() &&
                written.has_specular() && written.has_power());
    EXPECT_EQ(KV50::Test::ToHex(written.SerializeAsString()),
              "0A 02 08 00 12 02 08 00 1A 02 08 00 22 02 08 00 2D 00 00 00 00");
}

TEST(ConvertersTest, PrimitiveTypesArePermutedBothWays)
{
    struct Case
    {
        int32_t engine;
        int32_t stored;
    };
    // The engine's constants and the stored enumeration number the same six types differently, so
    // each pair is checked in both directions.
    const Case cases[] = {
        {kPrimPointList, KvProtoBuf::POINT_LIST},         {kPrimLineList, KvProtoBuf::LINE_LIST},
        {kPrimLineStrip, KvProtoBuf::LINE_STRIP},         {kPrimTriangleList, KvProtoBuf::TRIANGLE_LIST},
        {kPrimTriangleStrip, KvProtoBuf::TRIANGLE_STRIP}, {kPrimTriangleFan, KvProtoBuf::TRIANGLE_FAN},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.engine);
        EXPECT_EQ(test.stored, PrimitiveTypeToProto(test.engine));
        EXPECT_EQ(test.engine, PrimitiveTypeFromProto(test.stored));
    }
    // Out of range: a fan either way.
    for (int32_t value :
         {0, 7, -1, 100, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
    {
        SCOPED_TRACE(value);
        // Each value is given to both functions, so the fan fallback holds whichever numbering the
        // value is taken to be in, including the int32 extremes.
        EXPECT_EQ(KvProtoBuf::TRIANGLE_FAN, PrimitiveTypeToProto(value));
        EXPECT_EQ(kPrimTriangleFan, PrimitiveTypeFromProto(value));
    }
}

TEST(ConvertersTest, VectorsAndMatricesKeepEveryBit)
{
    // Negative zero, the smallest denormal and a value near the float maximum are values a lossy
    // or rounding path would change.
    const float odd[] = {-0.0f, std::numeric_limits<float>::denorm_min(), 1e38f, -3.5f};
    const TVec4 v(odd[0], odd[1], odd[2], odd[3]);
    KvProtoBuf::Vec4 message;
    Vec4ToProto(v, &message);
    // Filled with 9s so a component that was not written would show up in the byte compare.
    TVec4 back(9, 9, 9, 9);
    Vec4FromProto(message, &back);
    // memcmp compares the bits: EXPECT_EQ would let -0.0f match 0.0f.
    EXPECT_EQ(0, std::memcmp(&v, &back, sizeof(v)));

    KvProtoBuf::Vec2 message2;
    Vec2ToProto(TVec2(1.5f, -2), &message2);
    TVec2 back2;
    Vec2FromProto(message2, &back2);
    EXPECT_EQ(TVec2(1.5f, -2), back2);

    KvProtoBuf::Vec3 message3;
    Vec3ToProto(TVec3(0, 0, 0), &message3);
    // Zeros are written too: every field becomes present.
    EXPECT_TRUE(message3.has_x() && message3.has_y() && message3.has_z());

    // The sixteen values are all different, so the checks show the constructor's order: the fifth
    // argument, 5, lands in row 1 column x, and the twelfth, 12, lands in row 2 column w.
    const TMat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    KvProtoBuf::Mat4 matrix;
    Mat4ToProto(m, &matrix);
    EXPECT_EQ(5.0f, matrix.row1().x());
    EXPECT_EQ(12.0f, matrix.row2().w());
    TMat4 mBack;
    Mat4FromProto(matrix, &mBack);
    EXPECT_EQ(m, mBack);
}

TEST(ConvertersTest, AbsentPartsReadAsZeros)
{
    // A matrix without rows is the zero matrix, not the identity.
    TMat4 m;
    Mat4FromProto(KvProtoBuf::Mat4(), &m);
    EXPECT_EQ(TMat4(TVec4(), TVec4(), TVec4(), TVec4()), m);

    // Only row0 is set; the three missing rows read as zero rows, not as identity rows.
    KvProtoBuf::Mat4 partial;
    Vec4ToProto(TVec4(1, 2, 3, 4), partial.mutable_row0());
    Mat4FromProto(partial, &m);
    EXPECT_EQ(TMat4(TVec4(1, 2, 3, 4), TVec4(), TVec4(), TVec4()), m);

    // A quaternion travels as the value of a Quat.
    TVec4 q(9, 9, 9, 9);
    // A default Quat has no value, and its empty Vec4 reads as all zeros, overwriting the 9s.
    Vec4FromProto(KvProtoBuf::Quat().value(), &q);
    EXPECT_EQ(TVec4(), q);

    TColor colour(9, 9, 9, 9);
    ColorFromProto(KvProtoBuf::Color(), &colour);
    EXPECT_EQ(TColor(0, 0, 0, 0), colour);
    // Starts non-zero so that reading an absent colour is seen to write 0 into the packed value.
    TColor32 packed(0x12345678u);
    Color32FromProto(KvProtoBuf::Color(), &packed);
    EXPECT_EQ(0u, packed.value);
}

TEST(ConvertersTest, VertexColoursStayPacked)
{
    KvProtoBuf::Color message;
    // The packed value goes through as argb unchanged, alpha 0x80 included, with no trip through
    // float channels.
    Color32ToProto(TColor32(0x80102030u), &message);
    EXPECT_EQ(0x80102030u, message.argb());
    TColor32 packed;
    Color32FromProto(message, &packed);
    EXPECT_EQ(0x80102030u, packed.value);
}

} // namespace
} // namespace KV50
