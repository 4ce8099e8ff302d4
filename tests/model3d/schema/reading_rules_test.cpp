// The reading rules' walker: what it keeps, drops and refuses, as hex tables over a test message that
// has every kind of field; the nesting limit; the schema's own tables against the generated classes;
// and the runtime's log lines in the engine log.

#include "model3d/schema/reading_rules.h"

#include "model3d/schema/effect.pb.h"
#include "model3d/schema/message_rules.h"
#include "model3d/schema/protobuf_runtime.h"
#include "support/hex_bytes.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <google/protobuf/stubs/logging.h>
#include <gtest/gtest.h>

#include <string>

namespace KV50
{
namespace
{

using KV50::Test::HexBytes;
using KV50::Test::ToHex;
using KV50::Test::WireVarint;

// A message with one field of each kind; field 5 nests the message itself.
extern const TMessageRules kProbeRules;
// This table takes the address of kProbeRules before it is defined, which the extern declaration
// above allows. Field 2 accepts only the values 1 to 3, as the enum cases below show. Fields 6 and
// 7 are accepted only in packed form.
constexpr TFieldRule kProbeFields[] = {
    {1, TFieldKind::kVarint},        {2, TFieldKind::kEnum, nullptr, 1, 3},   {3, TFieldKind::kFixed32},
    {4, TFieldKind::kBytes},         {5, TFieldKind::kMessage, &kProbeRules}, {6, TFieldKind::kPackedVarint},
    {7, TFieldKind::kPackedFixed32},
};
// Field 5's nested rules point back to this same object, so the probe can nest to any depth the
// walker allows.
constexpr TMessageRules kProbeRules{"Probe", kProbeFields};

// Runs the walker with the probe rules over bytes given as hex and returns the walker's output as
// hex. ok receives the walker's own result, so a caller can check both what was kept and whether
// the walk failed.
std::string Canonical(const std::string& hex, bool& ok)
{
    const std::string bytes = HexBytes(hex);
    // A fresh output string on each call means no case sees bytes left over from another.
    std::string out;
    ok = CanonicaliseWire(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kProbeRules, out);
    return ToHex(out);
}

// Every case here must succeed. Dropping an undeclared field, a field with the wrong wire type or
// an out-of-range enum is not a failure.
TEST(ReadingRulesTest, KeepsDeclaredFieldsAndDropsTheRest)
{
    struct Case
    {
        const char* what;
        const char* input;
        const char* kept;
    };
    // A kept field's value bytes are copied as written, so the enum spread over five bytes stays
    // five bytes. An over-long tag, however, is written back in its short form. In the nested
    // cases the inner message is cleaned first, and its length is then rewritten to the cleaned
    // size.
    const Case cases[] = {
        {"declared fields keep their input order", "1D 00 00 80 3F 08 01 22 01 61",
         "1D 00 00 80 3F 08 01 22 01 61"},
        {"zero bytes", "", ""},
        {"undeclared varint", "48 07 08 01", "08 01"},
        {"undeclared two-byte tag", "A0 06 01 08 01", "08 01"},
        {"undeclared length", "52 02 AA BB 08 01", "08 01"},
        {"undeclared fixed64", "49 01 02 03 04 05 06 07 08 08 01", "08 01"},
        {"undeclared group with a group inside", "5B 63 08 01 64 5C 08 01", "08 01"},
        {"varint field as fixed32", "0D 00 00 80 3F 08 01", "08 01"},
        {"bytes field as varint", "20 05", ""},
        {"message field as varint", "28 01", ""},
        {"enum in range", "10 01 10 03", "10 01 10 03"},
        {"enum above range", "10 04", ""},
        {"enum zero", "10 00", ""},
        {"enum -1 in ten bytes", "10 FF FF FF FF FF FF FF FF FF 01", ""},
        {"enum read by its low 32 bits", "10 82 80 80 80 10", "10 82 80 80 80 10"},
        {"packed varints", "32 03 05 AC 02", "32 03 05 AC 02"},
        {"unpacked element of a packed field", "30 05 38 01", ""},
        {"packed floats", "3A 04 00 00 80 3F", "3A 04 00 00 80 3F"},
        {"unpacked float of a packed field", "3D 00 00 80 3F", ""},
        {"over-long tag written short", "88 00 01", "08 01"},
        {"nested message cleaned, its length rewritten", "2A 04 48 01 08 01", "2A 02 08 01"},
        {"nested message within a nested message", "2A 06 2A 04 10 09 08 02", "2A 04 2A 02 08 02"},
        {"empty nested message", "2A 00", "2A 00"},
    };
    for (const Case& c : cases)
    {
        bool ok = false;
        // Comparing as hex makes a failure show the differing bytes.
        EXPECT_EQ(Canonical(c.input, ok), c.kept) << c.what;
        EXPECT_TRUE(ok) << c.what;
    }
}

// Any malformation refuses the whole input. This holds even inside a nested message or inside an
// undeclared group that would be dropped anyway, so skipping still has to read every byte
// correctly.
TEST(ReadingRulesTest, MalformedBytesAreRefused)
{
    struct Case
    {
        const char* what;
        const char* input;
    };
    const Case cases[] = {
        {"truncated varint", "08"},
        {"varint ending in a continuation byte", "08 80"},
        {"varint of eleven bytes", "08 80 80 80 80 80 80 80 80 80 80 01"},
        {"truncated tag", "80"},
        {"tag above 32 bits", "80 80 80 80 10 01"},
        {"tag 0", "00"},
        {"field number 0", "02 00"},
        {"end of group where a field begins", "0C"},
        {"wire type 6", "0E"},
        {"wire type 7", "0F"},
        {"truncated fixed32", "1D 00 00"},
        {"truncated fixed64", "09 00 00 00"},
        {"length past the end", "22 05 61"},
        {"nested length past its message", "2A 02 22 05 61 62 63"},
        {"group without its end", "5B 08 01"},
        {"group closed by another number", "5B 64"},
        {"packed varints cut inside a value", "32 01 80"},
        {"packed floats not a multiple of four", "3A 03 00 00 80"},
        {"malformed inside a nested message", "2A 01 0F"},
        {"malformed inside a dropped group", "5B 0F 5C"},
    };
    for (const Case& c : cases)
    {
        // ok starts true, so only the walker's own false result can make the check pass.
        bool ok = true;
        Canonical(c.input, ok);
        EXPECT_FALSE(ok) << c.what;
    }
}

// n levels of field 5 below the message walked, each holding the next.
std::string Nested(int levels, const std::string& innermost)
{
    // The bytes are built from the innermost outward. Each pass prefixes the field-5 tag and the
    // current length as a varint, so the outermost length covers every level inside.
    std::string bytes = innermost;
    for (int i = 0; i < levels; ++i)
        bytes = "\x2A" + WireVarint(bytes.size()) + bytes;
    return bytes;
}

// kMaxMessageNesting levels of field 5 below the top message are accepted. One more level refuses
// the whole input.
TEST(ReadingRulesTest, MessagesNestSixtyFourLevelsAndNoMore)
{
    std::string out;
    const std::string deepest = Nested(kMaxMessageNesting, HexBytes("08 01"));
    ASSERT_TRUE(
        CanonicaliseWire(reinterpret_cast<const uint8_t*>(deepest.data()), deepest.size(), kProbeRules, out));
    // Nothing in the input is undeclared, so the walker's output must equal the input byte for
    // byte.
    EXPECT_EQ(out, deepest);
    const std::string tooDeep = Nested(kMaxMessageNesting + 1, HexBytes("08 01"));
    EXPECT_FALSE(
        CanonicaliseWire(reinterpret_cast<const uint8_t*>(tooDeep.data()), tooDeep.size(), kProbeRules, out));

    // Groups of undeclared fields count too: 64 nested groups inside one message are one level too many.
    std::string groups;
    // Start-group tags of an undeclared field are opened kMaxMessageNesting deep, then closed by
    // the same count of end-group tags.
    for (int i = 0; i < kMaxMessageNesting; ++i)
        groups += "\x5B";
    for (int i = 0; i < kMaxMessageNesting; ++i)
        groups += "\x5C";
    EXPECT_TRUE(
        CanonicaliseWire(reinterpret_cast<const uint8_t*>(groups.data()), groups.size(), kProbeRules, out));
    // One more enclosing group pushes the depth past the limit.
    const std::string deeperGroups = "\x5B" + groups + "\x5C";
    EXPECT_FALSE(CanonicaliseWire(reinterpret_cast<const uint8_t*>(deeperGroups.data()), deeperGroups.size(),
                                  kProbeRules, out));
}

// The tables must follow the schema files: a message of every type with every field set passes the
// walker unchanged, byte for byte.
TEST(ReadingRulesTest, EveryFieldOfEveryMessagePassesUnchanged)
{
    KvProtoBuf::Color color;
    // One colour with a non-zero argb is copied into every colour field below.
    color.set_argb(0xFF336699u);
    KvProtoBuf::Material material;
    for (KvProtoBuf::Color* c : {material.mutable_ambient(), material.mutable_emissive(),
                                 material.mutable_diffuse(), material.mutable_specular()})
        *c = color;
    material.set_power(8.0f);

    KvProtoBuf::Effect effect;
    KvProtoBuf::AbstractEffect* a = effect.mutable_abstract_effect();
    a->set_depth_write(true);
    a->set_depth_test(true);
    a->set_color_write(true);
    a->set_blend_mode(KvProtoBuf::BLEND_MULTIPLICATIVE);
    a->set_cull_mode(KvProtoBuf::CULL_COUNTER_CLOCKWISE);
    KvProtoBuf::BasicEffect* b = effect.mutable_basic_effect();
    b->set_filter(KvProtoBuf::FILTER_LINEAR);
    b->set_address_u(KvProtoBuf::ADDRESS_MIRROR);
    b->set_address_v(KvProtoBuf::ADDRESS_CLAMP);
    b->set_texture("wall.png");
    // Effect2d is made present with no fields. Its table is compared only by name at the end.
    effect.mutable_effect2d();
    KvProtoBuf::Effect3d* e = effect.mutable_effect3d();
    e->set_shade_mode(KvProtoBuf::SHADE_GOURAUD);
    *e->mutable_ambient() = color;
    e->set_use_ambient(true);
    *e->mutable_material() = material;
    KvProtoBuf::ToonShadingEffect* t = effect.mutable_toon_shading_effect();
    t->set_texture("base.png");
    t->set_shading_texture("ramp.png");
    *t->mutable_ambient() = color;
    *t->mutable_material() = material;
    t->set_use_ambient(true);
    KvProtoBuf::InkingEffect* k = effect.mutable_inking_effect();
    *k->mutable_effect3d() = *e;
    *k->mutable_color() = color;
    k->set_width(2.5f);
    // The first pass is copied before assignment, so next_pass receives a full pass with every
    // branch set rather than aliasing the message being modified.
    const KvProtoBuf::Effect firstPass = effect;
    *effect.mutable_next_pass() = firstPass;

    struct Case
    {
        // These are references to the locals above, and every case is used only within this scope.
        const google::protobuf::MessageLite& message;
        const TMessageRules& rules;
    };
    const Case cases[] = {{color, kColorRules},     {material, kMaterialRules}, {*a, kAbstractEffectRules},
                          {*b, kBasicEffectRules},  {*e, kEffect3dRules},       {*t, kToonShadingEffectRules},
                          {*k, kInkingEffectRules}, {effect, kEffectRules}};
    for (const Case& c : cases)
    {
        // Each table's name must be exactly the message's full type name.
        EXPECT_EQ(c.message.GetTypeName(), c.rules.name);
        // Passing requires the walker to keep the declared fields in the order they were written,
        // as the first reading case also checks.
        const std::string bytes = c.message.SerializeAsString();
        std::string out;
        ASSERT_TRUE(
            CanonicaliseWire(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), c.rules, out))
            << c.rules.name;
        EXPECT_EQ(ToHex(out), ToHex(bytes)) << c.rules.name;
    }
    // Effect2d fields are never set here, so only its table's name is compared.
    EXPECT_EQ(KvProtoBuf::Effect2d().GetTypeName(), kEffect2dRules.name);
}

TEST(ReadingRulesTest, ParsingGoesThroughTheWalkerIntoTheMessage)
{
    KvProtoBuf::Material material;
    material.mutable_diffuse()->set_argb(7);
    // An undeclared field inside the colour and a wrongly typed power are dropped; the parse clears
    // what the message held before.
    const std::string bytes = HexBytes("1A 04 08 05 10 09 28 01 0A 02 08 03");
    // The parsed bytes replace what the material held, including the argb of 7 set above.
    ASSERT_TRUE(ParseWithReadingRules(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      kMaterialRules, material));
    EXPECT_EQ(material.diffuse().argb(), 5u);
    EXPECT_EQ(material.ambient().argb(), 3u);
    EXPECT_FALSE(material.has_power());
    // Re-serialising shows that only the two colours remain, each holding just argb.
    EXPECT_EQ(ToHex(material.SerializeAsString()), "0A 02 08 03 1A 02 08 05");

    const std::string broken = HexBytes("1A 04 08 05");
    EXPECT_FALSE(ParseWithReadingRules(reinterpret_cast<const uint8_t*>(broken.data()), broken.size(),
                                       kMaterialRules, material));
    // A refused parse leaves the message cleared, so the diffuse from the previous successful
    // parse is gone too.
    EXPECT_FALSE(material.has_diffuse());
}

TEST(ProtobufRuntimeTest, RuntimeLinesGoToTheEngineLog)
{
    KV50::Test::TTempTree tree;
    KV50::Test::TLogCapture log(tree);
    // This is called after the capture is set up, so the line logged next is caught.
    StartProtobufRuntime();
    GOOGLE_LOG(ERROR) << "probe line";
    const std::vector<std::string> lines = log.Messages();
    // The probe line must be the only captured line.
    ASSERT_EQ(lines.size(), 1u);
    // Only the prefix and the text after ": " are checked, which leaves the middle of the line
    // free.
    EXPECT_EQ(lines[0].rfind("libprotobuf ERROR ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(": probe line"), std::string::npos) << lines[0];
}

} // namespace
} // namespace KV50
