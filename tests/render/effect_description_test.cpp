// Effect descriptions: their wire cases under the reading rules, the stored numbers of the effects'
// enumerations, which class a description creates, the textures it names, and descriptions that
// cannot be read.

#include "render/effect.h"

#include "model3d/schema/effect.pb.h"
#include "model3d/schema/message_rules.h"
#include "model3d/schema/reading_rules.h"
#include "render/effect_3d.h"
#include "support/hex_bytes.h"

#include "device_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

using KV50::Test::HexBytes;
using KV50::Test::ToHex;
using KV50::Test::WireVarint;

// These pin the schema's stored enumeration numbers at compile time, so the offset cases in
// StoredEnumerationsAreOffsetAndOneMeansNoneGiven cannot silently disagree with the schema: 1 is
// "none given" in each enumeration, blend values start at 2, cull values at 2, and so on.
static_assert(KvProtoBuf::BLEND_NONE_GIVEN == 1 && KvProtoBuf::BLEND_NORMAL == 2 &&
              KvProtoBuf::BLEND_MULTIPLICATIVE == 6);
static_assert(KvProtoBuf::CULL_NONE_GIVEN == 1 && KvProtoBuf::CULL_COUNTER_CLOCKWISE == 4);
static_assert(KvProtoBuf::FILTER_POINT == 2 && KvProtoBuf::FILTER_LINEAR == 3);
static_assert(KvProtoBuf::ADDRESS_CLAMP == 2 && KvProtoBuf::ADDRESS_MIRROR == 4);
static_assert(KvProtoBuf::SHADE_FLAT == 2 && KvProtoBuf::SHADE_GOURAUD == 3);

// Reads through ParseWithReadingRules with kEffectRules rather than the library's plain parse, so
// the tests see exactly what those rules keep or drop; the return value is only whether reading
// succeeded.
bool Parse(const std::string& hex, KvProtoBuf::Effect& message)
{
    // The named local keeps the bytes alive for as long as the reader holds the pointer taken from
    // them.
    const std::string bytes = HexBytes(hex);
    return ParseWithReadingRules(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kEffectRules,
                                 message);
}

// Goes through TEffect::CreateFromDescription, where the asset name appears in the failure log
// line and also gives the folder that basic textures are first looked up in (see
// TexturesAreLookedUpBesideTheAssetFirst).
TEffectPtr Create(const std::string& hex, const str& assetName = "models/house.k3d")
{
    const std::string bytes = HexBytes(hex);
    return TEffect::CreateFromDescription(assetName, reinterpret_cast<const uint8_t*>(bytes.data()),
                                          bytes.size());
}

// Each input is read with the reading rules and then written back with the library's ordinary
// serialiser, so the written hex shows what reading kept: dropped enumeration values, ignored
// undeclared fields, fields reordered by number and repeated sub-messages merged into one.
TEST(EffectDescriptionTest, WireCasesReadAndWriteAsTheReadingRulesSay)
{
    struct Case
    {
        const char* what;
        const char* input;
        // Compared as an exact hex string, spacing included, against ToHex of the serialised
        // message.
        const char* written; // after reading, written back
    };
    const Case cases[] = {
        {"an empty inking effect", "32 00", "32 00"},
        {"blend_mode 7 is dropped", "0A 02 20 07", "0A 00"},
        {"cull_mode 0 is dropped", "0A 04 28 00 10 01", "0A 02 10 01"},
        {"an Effect2d carrying fields is an empty marker", "1A 04 08 01 10 02", "1A 00"},
        {"Effect3d has no field 1", "22 04 08 01 10 02", "22 02 10 02"},
        {"an undeclared field of Effect", "42 01 00 0A 02 08 01", "0A 02 08 01"},
        {"ink width sent as a varint", "32 02 18 05", "32 00"},
        {"shade_mode 4 is dropped", "22 02 10 04", "22 00"},
        {"fields come out in number order", "3A 00 0A 02 18 01", "0A 02 18 01 3A 00"},
        {"a repeated sub-message merges", "0A 02 08 01 0A 02 10 01", "0A 04 08 01 10 01"},
        {"a basic effect's texture", "12 06 22 04 61 2E 70 6E", "12 06 22 04 61 2E 70 6E"},
        {"a present false stays present", "0A 02 08 00", "0A 02 08 00"},
    };
    for (const Case& c : cases)
    {
        KvProtoBuf::Effect message;
        // Every case must read successfully: values are dropped inside a successful read, not by
        // failing it.
        ASSERT_TRUE(Parse(c.input, message)) << c.what;
        EXPECT_EQ(ToHex(message.SerializeAsString()), c.written) << c.what;
    }

    // A dropped enumeration leaves its sub-message present but the field itself absent, so the
    // getter falls back to BLEND_NONE_GIVEN (1) rather than holding the rejected value.
    KvProtoBuf::Effect dropped;
    ASSERT_TRUE(Parse("0A 02 20 07", dropped));
    EXPECT_TRUE(dropped.has_abstract_effect());
    EXPECT_FALSE(dropped.abstract_effect().has_blend_mode());
    EXPECT_EQ(dropped.abstract_effect().blend_mode(), KvProtoBuf::BLEND_NONE_GIVEN);

    // Merely touching mutable_inking_effect makes the empty part present, so it writes the same
    // two bytes as the first wire case; the type names confirm the KvProtoBuf package.
    KvProtoBuf::Effect built;
    built.mutable_inking_effect();
    EXPECT_EQ(ToHex(built.SerializeAsString()), "32 00");
    EXPECT_EQ(built.GetTypeName(), "KvProtoBuf.Effect");
    EXPECT_EQ(built.inking_effect().GetTypeName(), "KvProtoBuf.InkingEffect");
}

// n passes nested under the first, each a plain effect.
std::string PassChain(int nested)
{
    // Starts from one plain pass and, on each round, wraps everything so far as the next pass of a
    // new plain effect; nested 0 gives one pass and nested n gives n + 1.
    std::string bytes = HexBytes("0A 00");
    for (int i = 0; i < nested; ++i)
        bytes = HexBytes("0A 00 3A") + WireVarint(bytes.size()) + bytes;
    return bytes;
}

TEST(EffectDescriptionTest, PassChainsNestSixtyFourLevelsDeep)
{
    // Each pass's abstract part is one level below the pass: 63 nested passes reach level 64.
    TLogCatcher log;
    // kMaxMessageNesting - 1 wraps produce kMaxMessageNesting passes, and every one of them must
    // come out of CreateFromDescription.
    const std::string deepest = PassChain(kMaxMessageNesting - 1);
    TEffectPtr effect = TEffect::CreateFromDescription(
        "deep", reinterpret_cast<const uint8_t*>(deepest.data()), deepest.size());
    ASSERT_TRUE(effect);
    int passes = 0;
    // Counts the passes by following GetNextPass until it returns null.
    for (TEffect* pass = effect.get(); pass != nullptr; pass = pass->GetNextPass().get())
        ++passes;
    EXPECT_EQ(passes, kMaxMessageNesting);

    // One wrap more goes past the nesting limit, and the whole description is refused rather than
    // cut short.
    const std::string tooDeep = PassChain(kMaxMessageNesting);
    EXPECT_FALSE(TEffect::CreateFromDescription("deeper", reinterpret_cast<const uint8_t*>(tooDeep.data()),
                                                tooDeep.size()));
    // The refusal is logged exactly once, naming the asset ("deeper") that was passed in.
    EXPECT_EQ(log.Count("TEffect::CreateFromDescription: the effect description of deeper cannot be read"),
              1u);
}

TEST(EffectDescriptionTest, UndecodableBytesGiveNoEffectAndALogLine)
{
    TLogCatcher log;
    // A name of its own each, as the same line several times in a row is counted, not written.
    int index = 0;
    // Each of these byte strings fails to read, so CreateFromDescription returns null and logs one
    // line naming the asset.
    for (const char* hex : {"0A", "0A 05 08 01", "0F", "00", "3A 02 3A 05"})
    {
        // The pre-increment makes the names run broken_1.k3d to broken_5.k3d.
        const std::string name = "models/broken_" + std::to_string(++index) + ".k3d";
        EXPECT_FALSE(Create(hex, name.c_str())) << hex;
        EXPECT_EQ(log.Count("TEffect::CreateFromDescription: the effect description of " + name +
                            " cannot be read"),
                  1u)
            << hex;
    }
}

// The class depends only on which parts are present: inking wins over 3d, toon over 3d and 2d, 3d
// over 2d, 2d over basic, and an abstract part alone gives a plain TEffect. A basic part with no
// subclass part, an empty description and a description with only a next pass all give no effect.
TEST(EffectDescriptionTest, PresentPartsDecideTheClass)
{
    struct Case
    {
        const char* parts; // present sub-messages, by field number
        const char* input;
        const char* className; // "" for no effect
    };
    const Case cases[] = {
        {"3d and inking", "22 00 32 00", "TInkingEffect"},
        {"inking alone", "32 00", "TInkingEffect"},
        {"toon and 3d", "22 00 2A 00", "TToonShadingEffect"},
        {"toon and 2d", "1A 00 2A 00", "TToonShadingEffect"},
        {"3d and 2d", "1A 00 22 00", "T3dEffect"},
        {"2d and basic", "12 00 1A 00", "T2dEffect"},
        {"basic and abstract", "0A 00 12 00", ""},
        {"abstract", "0A 00", "TEffect"},
        {"nothing", "", ""},
        {"only a next pass", "3A 02 0A 00", ""},
    };
    TLogCatcher log;
    for (const Case& c : cases)
    {
        TEffectPtr effect = Create(c.input);
        // A null effect is compared as "", so the no-effect cases share one string check.
        EXPECT_STREQ(effect ? effect->GetClassName() : "", c.className) << c.parts;
    }
    // Only the bare basic effect says why it made nothing.
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"An un-subclassed TBasicEffect was found in the k3d file.  "
                                       "TBasicEffects cannot be instantiated."});
}

// Engine values are stored shifted by a fixed offset for each enumeration (blend +2: 0 → 2, 4 → 6;
// cull +1: 1 → 2, 3 → 4). A value with no stored counterpart is written as 1 ("none given"), and 1
// reads back as -1, the engine's unset value.
TEST(EffectDescriptionTest, StoredEnumerationsAreOffsetAndOneMeansNoneGiven)
{
    struct Case
    {
        const char* what;
        int32_t engine;
        int32_t stored;
        int32_t readBack;
    };
    // For each case, check sets the engine value on a fresh TInkingEffect, writes it with ToProto,
    // checks the stored number, rebuilds an effect from the message and reads the value back. The
    // set, stored and get arguments are generic lambdas, so one helper serves setters declared on
    // TEffect, TBasicEffect and T3dEffect.
    auto check = [](const char* field, std::initializer_list<Case> cases, auto set, auto stored, auto get)
    {
        for (const Case& c : cases)
        {
            auto effect = std::make_shared<TInkingEffect>();
            set(*effect, c.engine);
            KvProtoBuf::Effect message;
            effect->ToProto(message);
            EXPECT_EQ(stored(message), c.stored) << field << ": " << c.what;
            // CreateFromProto builds straight from the in-memory message, without reading bytes;
            // "m" is only the asset name.
            TEffectPtr back = TEffect::CreateFromProto("m", message);
            ASSERT_TRUE(back);
            // The cast holds because the written message carries an inking part, and that part
            // selects TInkingEffect.
            EXPECT_EQ(get(static_cast<TInkingEffect&>(*back)), c.readBack) << field << ": " << c.what;
        }
    };
    check(
        "blend",
        {{"normal", 0, 2, 0},
         {"multiplicative", 4, 6, 4},
         {"replace", 5, 1, -1},
         {"separate alpha", 6, 1, -1},
         {"unset", -1, 1, -1}},
        [](TEffect& e, int32_t v) { e.SetBlendMode(v); },
        [](const KvProtoBuf::Effect& m) { return int32_t(m.abstract_effect().blend_mode()); },
        [](TEffect& e) { return e.GetBlendMode(); });
    check(
        "cull",
        {{"both faces", 1, 2, 1}, {"counter-clockwise", 3, 4, 3}, {"zero", 0, 1, -1}, {"four", 4, 1, -1}},
        [](TEffect& e, int32_t v) { e.SetCullMode(v); },
        [](const KvProtoBuf::Effect& m) { return int32_t(m.abstract_effect().cull_mode()); },
        [](TEffect& e) { return e.GetCullMode(); });
    check(
        "filter", {{"point", 0, 2, 0}, {"linear", 1, 3, 1}, {"other", 2, 1, -1}},
        [](TBasicEffect& e, int32_t v) { e.SetFilter(v); },
        [](const KvProtoBuf::Effect& m) { return int32_t(m.basic_effect().filter()); },
        [](TBasicEffect& e) { return e.GetFilter(); });
    check(
        "address u", {{"clamp", 0, 2, 0}, {"mirror", 2, 4, 2}, {"other", 3, 1, -1}},
        [](TBasicEffect& e, int32_t v) { e.SetAddressU(v); },
        [](const KvProtoBuf::Effect& m) { return int32_t(m.basic_effect().address_u()); },
        [](TBasicEffect& e) { return e.GetAddressU(); });
    check(
        "address v", {{"wrap", 1, 3, 1}, {"negative", -1, 1, -1}},
        [](TBasicEffect& e, int32_t v) { e.SetAddressV(v); },
        [](const KvProtoBuf::Effect& m) { return int32_t(m.basic_effect().address_v()); },
        [](TBasicEffect& e) { return e.GetAddressV(); });
    // Toon (3) would shift to 4, which the wire case "shade_mode 4 is dropped" rejects, so it too
    // is stored as "none given".
    check(
        "shade", {{"flat", 1, 2, 1}, {"gouraud", 2, 3, 2}, {"toon", 3, 1, -1}, {"wireframe", 0, 1, -1}},
        [](T3dEffect& e, int32_t v) { e.SetShadeMode(v); },
        [](const KvProtoBuf::Effect& m) { return int32_t(m.effect3d().shade_mode()); },
        [](T3dEffect& e) { return e.GetShadeMode(); });
}

TEST(EffectDescriptionTest, ReadingAssignsWithoutMarkingChangedAndKeepsAlphaStates)
{
    // Blend 3 is opaque: read as 1 without SetBlendMode, so the alpha test keeps its value.
    TEffectPtr effect = Create("0A 06 10 01 20 03 28 03");
    ASSERT_TRUE(effect);
    // The opaque blend mode comes back as kBlendOpaque even though the alpha test, which
    // SetBlendMode would switch off for that mode, is still on.
    EXPECT_EQ(effect->GetBlendMode(), kBlendOpaque);
    EXPECT_TRUE(effect->GetDepthTest());
    EXPECT_FALSE(effect->GetDepthWrite());
    EXPECT_FALSE(effect->GetColourWrite());
    EXPECT_EQ(effect->GetCullMode(), kCullClockwise);
    EXPECT_TRUE(effect->GetAlphaTest());
    EXPECT_TRUE(effect->GetAlphaWrite());
    // None of the values read raise the changed flag, so an effect fresh from a description does
    // not force a flush by itself.
    EXPECT_FALSE(effect->IsChanged());

    // A 3D effect without its abstract part reads the message defaults over its 3D defaults.
    TEffectPtr lit = Create("22 00");
    ASSERT_TRUE(lit);
    // The message's "none given" defaults read back as -1 and replace the values a 3D effect
    // starts with; depth test ends up off.
    EXPECT_EQ(lit->GetBlendMode(), -1);
    EXPECT_EQ(lit->GetCullMode(), -1);
    EXPECT_FALSE(lit->GetDepthTest());
    EXPECT_EQ(static_cast<T3dEffect&>(*lit).GetFilter(), -1);
    EXPECT_EQ(static_cast<T3dEffect&>(*lit).GetShadeMode(), -1);
    EXPECT_FALSE(lit->IsChanged());
}

// A fake 4×4 texture that reports the name it was made with, so the tests can see which lookup
// produced a pass's texture.
class TNamedTexture : public TFakeTexture
{
public:
    explicit TNamedTexture(const char* name) : TFakeTexture(4, 4), name(name) {}
    str GetName() override { return name; }
    str name;
};

// Texture creators that record every name asked for and find only those given.
class TTextureLookups
{
public:
    // The loadByName creator captures this, so it is only valid while the object lives; the
    // destructor restores empty creators before the object goes away.
    explicit TTextureLookups(std::vector<std::string> existing) : mExisting(std::move(existing))
    {
        TTextureCreators creators;
        creators.loadByName = [this](const str& name, bool) -> TTexturePtr
        {
            // Each request is recorded before the search, misses included, so the order of
            // attempts can be compared; the bool argument is ignored.
            asked.push_back(name.CStr());
            for (const std::string& e : mExisting)
                if (e == name.CStr()) return std::make_shared<TNamedTexture>(e.c_str());
            return nullptr;
        };
        SetTextureCreators(creators);
    }
    ~TTextureLookups() { SetTextureCreators(TTextureCreators()); }

    std::vector<std::string> asked;

private:
    std::vector<std::string> mExisting;
};

std::string TextureOf(const TEffectPtr& effect)
{
    // The name of the pass texture, or "" when there is no effect or it has no texture.
    TTexturePtr texture = effect ? effect->GetPassTexture() : nullptr;
    return texture ? texture->GetName().CStr() : "";
}

// A basic pass first asks for its texture name joined to the asset's folder, then for the bare
// name; an asset without a folder still gets the "/" join, as "house.k3d" asking for "/wall.png"
// shows. Toon textures are asked for only as named. Missing both logs one line and leaves the pass
// untextured.
TEST(EffectDescriptionTest, TexturesAreLookedUpBesideTheAssetFirst)
{
    // A 2D pass naming "wall.png"; a toon pass naming "base.png" and the ramp "ramp.png".
    const char* const basic = "12 0A 22 08 77 61 6C 6C 2E 70 6E 67 1A 00";
    const char* const toon = "2A 14 0A 08 62 61 73 65 2E 70 6E 67 12 08 72 61 6D 70 2E 70 6E 67";
    struct Case
    {
        const char* what;
        const char* description;
        const char* asset;
        std::vector<std::string> existing;
        std::vector<std::string> asked;
        const char* texture;
    };
    const Case cases[] = {
        {"found beside the model",
         basic,
         "models/house.k3d",
         {"models/wall.png", "wall.png"},
         {"models/wall.png"},
         "models/wall.png"},
        {"then as named",
         basic,
         "models/house.k3d",
         {"wall.png"},
         {"models/wall.png", "wall.png"},
         "wall.png"},
        {"an asset without folder", basic, "house.k3d", {"wall.png"}, {"/wall.png", "wall.png"}, "wall.png"},
        {"missing", basic, "models/house.k3d", {}, {"models/wall.png", "wall.png"}, ""},
        {"toon names as they are",
         toon,
         "models/house.k3d",
         {"base.png", "ramp.png", "models/base.png"},
         {"base.png", "ramp.png"},
         "base.png"},
    };
    for (const Case& c : cases)
    {
        // A fresh set of creators and a fresh log for each case, so neither the asked list nor the
        // log lines carry over between cases.
        TTextureLookups lookups(c.existing);
        TLogCatcher log;
        TEffectPtr effect = Create(c.description, c.asset);
        ASSERT_TRUE(effect) << c.what;
        EXPECT_EQ(lookups.asked, c.asked) << c.what;
        EXPECT_EQ(TextureOf(effect), c.texture) << c.what;
        const bool missing = std::string(c.texture).empty();
        // The "not found" line must appear exactly when the case expects no texture.
        EXPECT_EQ(log.Contains("texture wall.png not found, drawn without it"), missing) << c.what;
    }

    TTextureLookups lookups({"base.png", "ramp.png"});
    TEffectPtr effect = Create(toon);
    ASSERT_TRUE(effect);
    auto& toonEffect = static_cast<TToonShadingEffect&>(*effect);
    // The ramp is held apart from the pass texture and is reached through GetShadingTexture.
    ASSERT_TRUE(toonEffect.GetShadingTexture());
    EXPECT_STREQ(toonEffect.GetShadingTexture()->GetName().CStr(), "ramp.png");

    // Written back, the names are the textures' own.
    KvProtoBuf::Effect written;
    effect->ToProto(written);
    EXPECT_EQ(written.toon_shading_effect().texture(), "base.png");
    EXPECT_EQ(written.toon_shading_effect().shading_texture(), "ramp.png");
    // A name ends at its first NUL byte: "a\0b" asks for "models/a", then "a".
    TTextureLookups nul({});
    // The created effect is discarded; only the recorded lookups matter here.
    Create("12 05 22 03 61 00 62 1A 00");
    EXPECT_EQ(nul.asked, (std::vector<std::string>{"models/a", "a"}));
}

// A four-pass chain of different classes (3D, inking, toon, 2D) is written and read back, checking
// each pass's class, its values and its place in the chain, and then that writing it again gives
// identical bytes.
TEST(EffectDescriptionTest, WrittenEffectsReadBackWithTheirValuesAndPasses)
{
    auto lit = std::make_shared<T3dEffect>();
    TMaterial material;
    material.diffuse = TColor(1.0f, 0.0f, 0.0f, 1.0f);
    material.ambient = TColor(0.0f, 1.0f, 0.0f, 1.0f);
    material.specular = TColor(0.0f, 0.0f, 1.0f, 1.0f);
    material.emissive = TColor(0.2f, 0.2f, 0.2f, 1.0f);
    material.power = 9.0f;
    lit->SetMaterial(material);
    lit->SetAmbient(TColor(0.4f, 0.4f, 0.4f, 1.0f));
    lit->SetUseOwnAmbient(true);
    lit->SetShadeMode(kShadeFlat);
    auto ink = std::make_shared<TInkingEffect>();
    ink->SetInkColour(TColor(0.0f, 0.0f, 1.0f, 1.0f));
    ink->SetInkWidth(2.5f);
    lit->SetNextPass(ink);
    auto toon = std::make_shared<TToonShadingEffect>();
    toon->SetMaterial(material);
    toon->SetUseOwnAmbient(true);
    ink->SetNextPass(toon);
    // A 2D pass keeps its class: it is written with its marker.
    auto flat = std::make_shared<T2dEffect>();
    flat->SetFilter(0);
    toon->SetNextPass(flat);

    KvProtoBuf::Effect message;
    lit->ToProto(message);
    // The inking pass's own effect3d is never written; its lighting travels in the pass's effect3d.
    EXPECT_FALSE(message.next_pass().inking_effect().has_effect3d());
    EXPECT_TRUE(message.next_pass().has_effect3d());
    // The first pass is a 3D effect, so the top message carries no inking part.
    EXPECT_FALSE(message.has_inking_effect());

    TEffectPtr back = TEffect::CreateFromProto("m", message);
    ASSERT_TRUE(back);
    auto& backLit = static_cast<T3dEffect&>(*back);
    EXPECT_STREQ(back->GetClassName(), "T3dEffect");
    EXPECT_EQ(backLit.GetMaterial().diffuse, material.diffuse);
    EXPECT_EQ(backLit.GetMaterial().specular, material.specular);
    EXPECT_EQ(backLit.GetMaterial().power, 9.0f);
    // The ambient colour goes through a 32-bit colour on its way, so it is compared against the
    // same rounding rather than the original floats.
    EXPECT_EQ(backLit.GetAmbient(), TColor::FromColor32(TColor32::FromColor(TColor(0.4f, 0.4f, 0.4f, 1.0f))));
    EXPECT_TRUE(backLit.GetUseOwnAmbient());
    EXPECT_EQ(backLit.GetShadeMode(), kShadeFlat);
    ASSERT_TRUE(back->GetNextPass());
    auto& backInk = static_cast<TInkingEffect&>(*back->GetNextPass());
    EXPECT_STREQ(backInk.GetClassName(), "TInkingEffect");
    EXPECT_EQ(backInk.GetInkColour(), TColor(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(backInk.GetInkWidth(), 2.5f);
    ASSERT_TRUE(backInk.GetNextPass());
    auto& backToon = static_cast<TToonShadingEffect&>(*backInk.GetNextPass());
    EXPECT_STREQ(backToon.GetClassName(), "TToonShadingEffect");
    EXPECT_EQ(backToon.GetMaterial().ambient, material.ambient);
    EXPECT_TRUE(backToon.GetUseOwnAmbient());
    ASSERT_TRUE(backToon.GetNextPass());
    auto& backFlat = static_cast<T2dEffect&>(*backToon.GetNextPass());
    EXPECT_STREQ(backFlat.GetClassName(), "T2dEffect");
    EXPECT_EQ(backFlat.GetFilter(), 0);
    // A pass built from a description marks its owner changed, as SetNextPass does; the values do not.
    EXPECT_TRUE(back->IsChanged());
    // Only the owner of a pass built from the description is marked; the last pass, which has no
    // next pass, stays unchanged.
    EXPECT_FALSE(backFlat.IsChanged());

    // Written again, the description is the same.
    KvProtoBuf::Effect again;
    back->ToProto(again);
    // Byte equality of the second write shows that reading and writing agree after one round trip.
    EXPECT_EQ(ToHex(again.SerializeAsString()), ToHex(message.SerializeAsString()));
}

} // namespace
} // namespace KV50::test
