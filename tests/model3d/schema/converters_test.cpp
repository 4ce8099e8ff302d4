// Colours and materials between the engine's records and the schema's messages.

#include "model3d/schema/converters.h"

#include "model3d/schema/color.pb.h"
#include "model3d/schema/material.pb.h"
#include "support/hex_bytes.h"

#include <gtest/gtest.h>

namespace KV50
{
namespace
{

TEST(ConvertersTest, ColoursPackAlphaFirstAndTruncate)
{
    struct Case
    {
        TColor colour;
        uint32_t argb;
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
        EXPECT_TRUE(message.has_argb());
        EXPECT_EQ(message.argb(), c.argb);
        TColor back;
        ColorFromProto(message, &back);
        EXPECT_EQ(back, c.readBack);
    }
    // Absent reads as transparent black.
    TColor absent(1, 1, 1, 1);
    ColorFromProto(KvProtoBuf::Color(), &absent);
    EXPECT_EQ(absent, TColor(0, 0, 0, 0));
}

TEST(ConvertersTest, MaterialFieldsFollowTheirNumbersNotTheRecordOrder)
{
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
    empty.power = 3.0f;
    MaterialFromProto(KvProtoBuf::Material(), &empty);
    EXPECT_EQ(empty.diffuse, TColor());
    EXPECT_EQ(empty.emissive, TColor());
    EXPECT_EQ(empty.power, 0.0f);
    KvProtoBuf::Material written;
    MaterialToProto(empty, &written);
    EXPECT_TRUE(written.has_ambient() && written.has_emissive() && written.has_diffuse() &&
                written.has_specular() && written.has_power());
    EXPECT_EQ(KV50::Test::ToHex(written.SerializeAsString()),
              "0A 02 08 00 12 02 08 00 1A 02 08 00 22 02 08 00 2D 00 00 00 00");
}

} // namespace
} // namespace KV50
