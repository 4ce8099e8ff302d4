// The draw effects and the vertex mesh on the recording device: what they draw in place of their
// owner (texture coordinates, positions, vertex alpha), the wrapping addressing they leave set, the
// expanded triangle list of a mesh, the glow's pulse, and textures without a size (nothing drawn,
// nothing divided by zero).

#include "game/visual/draw_effects.h"

#include "game/visual/description_file.h"
#include "game/visual/text_object.h"
#include "game/visual/vertex_anim_effect.h"
#include "tools/support/renderer_start.h"
#include "visual/visual_draw_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

class DrawEffectsTest : public TVisualDrawTest
{
protected:
    void SetUp() override
    {
        TVisualDrawTest::SetUp();
        // Both textures are opaque white, so the checks below concern geometry, coordinates and
        // alpha only.
        named["img/tile.png"] = MakeTexture(128, 32, [](int, int) { return 0xFFFFFFFFu; });
        named["img/strip.png"] = MakeTexture(80, 40, [](int, int) { return 0xFFFFFFFFu; });
    }

    // An object at (50, 60) showing a 40 x 20 frame of the image, with the effects given, started.
    std::unique_ptr<GVObject> WithEffects(const std::string& image, const std::string& effects)
    {
        // The description gives one frame, 40 x 20 from the image's top left, at delta 50, 60 with
        // alpha 0.5, and puts the given effect elements inside the effects element.
        std::unique_ptr<GVObject> object = LoadText(
            "<obj name=\"o\" delta_x=\"50\" delta_y=\"60\" alpha=\"0.5\"><images path=\"img/\"><img name=\"" +
            image + "\"/></images><frames><frame x=\"0\" y=\"0\" w=\"40\" h=\"20\"/></frames><effects>" +
            effects + "</effects></obj>");
        EXPECT_NE(object, nullptr);
        if (!object) return nullptr;
        ShowWithEffects(*object);
        return object;
    }

    std::vector<TColourVertex> Draw(GVObject& object)
    {
        // Returns the vertices recorded while the default renderer draws the object for one frame.
        return DrawFrame([&] { GQWRenderer::Default().Draw(object, nullptr); });
    }

    // Reads one float member through a pointer to member; on an empty list MaxOf gives its start
    // of -1e9 and MinOf gives 1e9.
    static float MaxOf(const std::vector<TColourVertex>& vertices, float TColourVertex::*field)
    {
        float best = -1e9f;
        for (const TColourVertex& v : vertices)
            best = std::max(best, v.*field);
        return best;
    }
    static float MinOf(const std::vector<TColourVertex>& vertices, float TColourVertex::*field)
    {
        float best = 1e9f;
        for (const TColourVertex& v : vertices)
            best = std::min(best, v.*field);
        return best;
    }

    // An "effect" element with no attributes.
    const GIFileNode& EmptyNode()
    {
        // Created on first use and kept by the fixture, so the returned reference stays valid for
        // every Init in a test.
        if (!emptyNode) emptyNode = document.CreateRoot("effect");
        return *emptyNode;
    }

    void ExpectWrapping()
    {
        // Reads the last sampler state set for each axis, so it must come after the draw it
        // checks.
        EXPECT_EQ(LastState("SetSamplerState", SAMP_ADDRESSU), uint32_t(TADDRESS_WRAP));
        EXPECT_EQ(LastState("SetSamplerState", SAMP_ADDRESSV), uint32_t(TADDRESS_WRAP));
    }

    GQWXMLFileDocument document;
    std::unique_ptr<GIFileNode> emptyNode;
};

TEST_F(DrawEffectsTest, AFillRepeatsTheTextureWholeTimesOverItsAreaInsteadOfTheImage)
{
    auto object =
        WithEffects("tile.png", "<effect class=\"GFillTexture\" name=\"fill\" x=\"10\" y=\"20\" w=\"300\" "
                                "h=\"70\"/>");
    ASSERT_NE(object, nullptr);
    // The fill turns off the object's own image draw and draws in its place.
    EXPECT_FALSE(object->IsDrawEnabled());
    const std::vector<TColourVertex> drawn = Draw(*object);
    ASSERT_FALSE(drawn.empty());
    // 300 / 128 and 70 / 32, rounded down.
    EXPECT_FLOAT_EQ(MaxOf(drawn, &TColourVertex::u), 2.0f);
    EXPECT_FLOAT_EQ(MaxOf(drawn, &TColourVertex::v), 2.0f);
    // The fill's rectangle is used as given: x runs from 10 to 10 + 300 and y ends at 20 + 70,
    // without the object's 50, 60.
    EXPECT_FLOAT_EQ(MinOf(drawn, &TColourVertex::x), 10.0f);
    EXPECT_FLOAT_EQ(MaxOf(drawn, &TColourVertex::x), 310.0f);
    EXPECT_FLOAT_EQ(MaxOf(drawn, &TColourVertex::y), 90.0f);
    // Alpha 0.5 of 255 is 127.5, which is stored as 127.
    EXPECT_EQ(drawn[0].colour.GetAlpha(), 127);
    ExpectWrapping();

    // An area narrower than the texture samples its first column across.
    auto* fill = TypeCast<GFillTexture>(object->GetEffects().FindEffect("fill"));
    ASSERT_NE(fill, nullptr);
    // With w = 100 on a texture 128 wide, 100 / 128 rounds down to 0 repeats.
    fill->SetRect(0, 0, 100, 10);
    const std::vector<TColourVertex> narrow = Draw(*object);
    EXPECT_FLOAT_EQ(MaxOf(narrow, &TColourVertex::u), 0.0f);

    // Stopped, neither the fill nor the image shows.
    fill->Stop();
    // The object's own draw stays off after the stop, so the frame records no draw call at all.
    Draw(*object);
    EXPECT_EQ(DrawCalls(), 0u);
}

TEST_F(DrawEffectsTest, TexturesWithoutASizeDrawNothingUntilTheyHaveOne)
{
    auto sized = std::make_shared<TSizedTexture>(64, 16);
    sized->pending = true;
    named["img/late.png"] = sized;
    auto object = WithEffects("late.png", "<effect class=\"GFillTexture\" name=\"fill\" w=\"128\" h=\"16\"/>"
                                          "<effect class=\"GDoubleDraw\" name=\"double\"/>");
    ASSERT_NE(object, nullptr);
    // A clone sets its area at once: no quad while the size is 0.
    std::unique_ptr<GVObject> clone(object->CloneTree(nullptr));
    ASSERT_NE(clone, nullptr);
    auto* fill = TypeCast<GFillTexture>(clone->GetEffects().FindEffect("fill"));
    ASSERT_NE(fill, nullptr);
    EXPECT_FALSE(fill->IsBuilt());
    EXPECT_EQ(fill->GetArea(), TRect(0, 0, 128, 16));
    fill->Start();
    clone->GetEffects().FindEffect("double")->Start();
    Draw(*clone);
    // Neither the fill nor the double draw records a call.
    EXPECT_EQ(DrawCalls(), 0u);
    EXPECT_FALSE(fill->IsBuilt());

    // Once the texture has its size the first draw builds the quad.
    sized->pending = false;
    Draw(*clone);
    ASSERT_TRUE(fill->IsBuilt());
    // 128 / 64 gives 2 repeats, so the third corner of the quad sits at u = 2.
    EXPECT_FLOAT_EQ(fill->GetQuad()[2].u, 2.0f);
}

TEST_F(DrawEffectsTest, ADoubleDrawShowsTheImageTwiceAcrossTwiceItsBox)
{
    auto object = WithEffects("strip.png", "<effect class=\"GDoubleDraw\" name=\"double\"/>");
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->IsDrawEnabled());
    const std::vector<TColourVertex> drawn = Draw(*object);
    ASSERT_FALSE(drawn.empty());
    // x runs from the object's 50 to 50 + 2 x 40 = 130, and y reaches 60 + 20 = 80.
    EXPECT_FLOAT_EQ(MinOf(drawn, &TColourVertex::x), 50.0f);
    EXPECT_FLOAT_EQ(MaxOf(drawn, &TColourVertex::x), 130.0f);
    EXPECT_FLOAT_EQ(MaxOf(drawn, &TColourVertex::y), 80.0f);
    // 2 x 40 / 80 across, 20 / 40 down.
    EXPECT_FLOAT_EQ(MaxOf(drawn, &TColourVertex::u), 1.0f);
    EXPECT_FLOAT_EQ(MaxOf(drawn, &TColourVertex::v), 0.5f);
    // Vertex alpha carries the object's 0.5, as with the fill.
    EXPECT_EQ(drawn[0].colour.GetAlpha(), 127);
    ExpectWrapping();
}

TEST_F(DrawEffectsTest, GlyphsAreDrawnOneByOneWithSpaceAndLetterSpacing)
{
    MountTestFont();
    std::unique_ptr<GVObject> loaded =
        LoadText(TextDescription("GVImageTextObject", "w=\"40\" h=\"20\"", "value=\"a b\"",
                                 "<textframe font=\"fonts/t.rxm\" char_interval=\"1\"/>"));
    auto* text = TypeCast<GVImageTextObject>(loaded.get());
    ASSERT_NE(text, nullptr);
    auto effect = std::make_unique<GDirectFontDraw>();
    // Init on an empty effect element takes over the text's drawing at once, before the effect is
    // started or added to the list.
    ASSERT_TRUE(effect->Init(factory, *text, EmptyNode()));
    EXPECT_TRUE(text->IsDrawnByEffect());
    EXPECT_FALSE(text->IsDrawEnabled());
    effect->Start();
    text->GetEffects().Add("glyphs", std::move(effect));
    // The text is placed at 30, 40 and updated once with no time passing before the draw.
    GVObject::SetPositionXY(text, 30.0f, 40.0f);
    text->Update(0);
    const std::vector<TColourVertex> drawn = Draw(*text);
    // Two quads: "a" (4 x 6, hanging 2 below the top) and "b" 4 + 1 + 5 further on.
    ASSERT_EQ(drawn.size() % 2, 0u);
    const size_t half = drawn.size() / 2;
    const std::vector<TColourVertex> a(drawn.begin(), drawn.begin() + long(half));
    const std::vector<TColourVertex> b(drawn.begin() + long(half), drawn.end());
    ASSERT_FALSE(a.empty());
    const float left = MinOf(a, &TColourVertex::x);
    EXPECT_FLOAT_EQ(MaxOf(a, &TColourVertex::x) - left, 4.0f);
    EXPECT_FLOAT_EQ(MinOf(b, &TColourVertex::x) - left, 10.0f);
    EXPECT_FLOAT_EQ(MaxOf(b, &TColourVertex::x) - left, 13.0f);
    EXPECT_FLOAT_EQ(MinOf(a, &TColourVertex::y) - MinOf(b, &TColourVertex::y), 2.0f);
    // a's quad ends at u = 4/16 and b's starts at that same u, so the two glyphs sit side by side
    // in the font texture.
    EXPECT_FLOAT_EQ(MaxOf(a, &TColourVertex::u), 4.0f / 16.0f);
    EXPECT_FLOAT_EQ(MinOf(b, &TColourVertex::u), 4.0f / 16.0f);
    ExpectWrapping();
}

TEST_F(DrawEffectsTest, TheGlowRisesForHalfItsPeriodThenFalls)
{
    auto object =
        WithEffects("strip.png", "<effect class=\"GHighlightGlow\" name=\"steady\" max_alpha=\"400\"/>"
                                 "<effect class=\"GHighlightGlow\" name=\"pulse\" max_alpha=\"255\" "
                                 "time=\"1000\" transition=\"Linear\"/>");
    ASSERT_NE(object, nullptr);
    auto* steady = TypeCast<GHighlightGlow>(object->GetEffects().FindEffect("steady"));
    auto* pulse = TypeCast<GHighlightGlow>(object->GetEffects().FindEffect("pulse"));
    ASSERT_NE(steady, nullptr);
    ASSERT_NE(pulse, nullptr);
    // A max_alpha above 255 still gives a steady 1, and the pulse starts dark.
    EXPECT_FLOAT_EQ(steady->GetAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(pulse->GetAlpha(), 0.0f);
    struct Step
    {
        int32_t dt;
        float alpha;
        bool falling;
    };
    // Linear over a 1000 ms period means 500 ms up and 500 ms down: after 250, 500, 750 and 1000
    // ms the alpha is 0.5, 1 (now falling), 0.5 and 0, and 100 ms into the next period it is 100 /
    // 500 = 0.2.
    const Step steps[] = {
        {250, 0.5f, false}, {250, 1.0f, true}, {250, 0.5f, true}, {250, 0.0f, false}, {100, 0.2f, false}};
    for (const Step& s : steps)
    {
        object->GetEffects().UpdateAll(s.dt);
        EXPECT_NEAR(pulse->GetAlpha(), s.alpha, 1e-5f);
        EXPECT_EQ(pulse->IsFalling(), s.falling);
    }
    // A restart begins dark but keeps its place in the pulse.
    pulse->Stop();
    pulse->Start();
    EXPECT_FLOAT_EQ(pulse->GetAlpha(), 0.0f);
    object->GetEffects().UpdateAll(100);
    // The pulse resumes at 1100 + 100 = 1200 ms, 200 ms into its rise, so 200 / 500 = 0.4.
    EXPECT_NEAR(pulse->GetAlpha(), 0.4f, 1e-5f);
}

TEST_F(DrawEffectsTest, AMeshIsDrawnAsOneListOfItsTrianglesWrittenOut)
{
    GVObject owner;
    GVertexAnimEffect effect;
    // Init on a bare owner turns off the owner's draw, and the effect is named after its class.
    ASSERT_TRUE(effect.Init(factory, owner, EmptyNode()));
    EXPECT_EQ(effect.GetName(), str("GVertexAnimEffect"));
    EXPECT_FALSE(owner.IsDrawEnabled());
    GVertexAnimData& mesh = effect.GetMesh();
    // Before a texture, coordinates are 0 on both axes.
    EXPECT_EQ(mesh.AddVertex(8, 8), 0);
    EXPECT_FLOAT_EQ(mesh.GetVertices()[0].vertex.u, 0.0f);
    mesh.Clear();
    mesh.SetTexture(named["img/strip.png"]);
    mesh.SetColour(TColor(1.0f, 0.0f, 0.0f, 0.5f));
    // The four corners of the 80 x 40 texture map to u and v of 0 and 1.
    for (auto [x, y] : {std::pair{0, 0}, {80, 0}, {80, 40}, {0, 40}})
        mesh.AddVertex(x, y);
    ASSERT_TRUE(mesh.AddTriangle(0, 1, 2));
    ASSERT_TRUE(mesh.AddTriangle(0, 2, 3));
    // Only indices 0 to 3 exist, so a triangle using 4 is refused and the index list stays at 6.
    EXPECT_FALSE(mesh.AddTriangle(0, 2, 4));
    EXPECT_EQ(mesh.GetIndices().size(), 6u);
    // Copying from the missing vertex 4 fails as well.
    EXPECT_FALSE(mesh.CopyVertex(4, 0));

    mesh.Translate(10.0f, 20.0f);
    // Translate moves all four vertices by 10, 20, and the offset then takes vertex 2 from 90, 60
    // to 95, 55; an offset for the missing vertex 9 changes nothing.
    mesh.SetVertexOffset(2, 5.0f, -5.0f);
    mesh.SetVertexOffset(9, 5.0f, -5.0f);
    const std::vector<TColourVertex> drawn = DrawFrame([&] { effect.DrawAfter(); });
    // Six vertices: each triangle is written out in full, 0 1 2 then 0 2 3, instead of four
    // vertices drawn by index.
    ASSERT_EQ(drawn.size(), 6u);
    const float expected[6][4] = {{10, 20, 0, 0}, {90, 20, 1, 0}, {95, 55, 1, 1},
                                  {10, 20, 0, 0}, {95, 55, 1, 1}, {10, 60, 0, 1}};
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(drawn[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(drawn[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(drawn[i].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(drawn[i].v, expected[i][3]) << i;
        // Colour 1, 0, 0 at 0.5 packs to alpha 0x7F and red 0xFF.
        EXPECT_EQ(drawn[i].colour.GetValue(), 0x7FFF0000u) << i;
    }
    ExpectWrapping();

    // Back to rest; a clone draws the same mesh and hides its own owner.
    mesh.SetVertexOffset(2, 0.0f, 0.0f);
    // A zero offset puts vertex 2 back at its translated position, 90.
    EXPECT_FLOAT_EQ(mesh.GetVertices()[2].vertex.x, 90.0f);
    GVObject other;
    std::unique_ptr<GIVEffect> clone = effect.Clone(other);
    EXPECT_FALSE(other.IsDrawEnabled());
    // The clone copies the mesh's index list and also turns off its new owner's draw.
    EXPECT_EQ(static_cast<GVertexAnimEffect&>(*clone).GetMesh().GetIndices(), mesh.GetIndices());
    mesh.Clear();
    DrawFrame([&] { effect.DrawAfter(); });
    // An empty mesh draws nothing at all.
    EXPECT_EQ(DrawCalls(), 0u);
}

TEST_F(DrawEffectsTest, ObjectsDrawWithAlphaBlendingAndClampedAddressing)
{
    named["img/sheet.png"] = MakeTexture(64, 64, [](int, int) { return 0xFFFFFFFFu; });
    auto object = WithEffects("sheet.png", "");
    ASSERT_NE(object, nullptr);
    ASSERT_FALSE(Draw(*object).empty());
    // Without effects the object draws with source-alpha blending and clamped rather than wrapped
    // addressing.
    EXPECT_EQ(LastState("SetRenderState", RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(LastState("SetRenderState", RS_SRCBLEND), uint32_t(BLEND_SRCALPHA));
    EXPECT_EQ(LastState("SetRenderState", RS_DESTBLEND), uint32_t(BLEND_INVSRCALPHA));
    EXPECT_EQ(LastState("SetSamplerState", SAMP_ADDRESSU), uint32_t(TADDRESS_CLAMP));
}

TEST_F(DrawEffectsTest, TheEffectListKeepsTheFirstOfANameAndStopsOnlyActiveEffects)
{
    GVObject owner;
    GVEffectList& list = owner.GetEffects();
    auto first = std::make_unique<GHighlightGlow>();
    GHighlightGlow* kept = first.get();
    EXPECT_TRUE(list.Add("Glow", std::move(first)));
    // A second effect under the same name is refused, as is a null effect, and the first one
    // stays.
    EXPECT_FALSE(list.Add("Glow", std::make_unique<GHighlightGlow>()));
    EXPECT_FALSE(list.Add("x", nullptr));
    EXPECT_EQ(list.FindEffect("Glow"), kept);
    // Names are compared case-sensitively.
    EXPECT_EQ(list.FindEffect("glow"), nullptr);
    EXPECT_EQ(list.Count(), 1);
    kept->Start();
    list.StopAll();
    // StopAll stops the started glow.
    EXPECT_FALSE(kept->IsActive());
}

} // namespace
} // namespace KV50::test
