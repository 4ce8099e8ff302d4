// The 3D shading effects on the renderer over the recording device: defaults and class chain, which
// lights reach which device light, what each effect hands the device layer, and the inking pass,
// which draws the silhouette with pixel transforms and puts the scene's transforms back.

#include "render/effect_3d.h"

#include "core/settings.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"
#include "render/texture_tracker.h"
#include "tools/support/renderer_start.h"
#include "tools/support/shaded_cubes.h"

#include "device_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace KV50::test
{
namespace
{

// Checks class names, the class chain through IsKindOf and IsKindOfClass, and the fresh state of
// each 3D effect before any setter runs.
TEST(Effect3dTest, NewEffectsHaveTheir3dDefaultsAndClassChain)
{
    auto lit = std::make_shared<T3dEffect>();
    auto toon = std::make_shared<TToonShadingEffect>();
    auto ink = std::make_shared<TInkingEffect>();
    EXPECT_STREQ(lit->GetClassName(), "T3dEffect");
    EXPECT_STREQ(toon->GetClassName(), "TToonShadingEffect");
    EXPECT_STREQ(ink->GetClassName(), "TInkingEffect");

    // Rows: the effects; columns: TEffect, TBasicEffect, T3dEffect, TToonShadingEffect, TInkingEffect.
    const void* tokens[5] = {TEffect::ClassId(), TBasicEffect::ClassId(), T3dEffect::ClassId(),
                             TToonShadingEffect::ClassId(), TInkingEffect::ClassId()};
    const TEffectPtr effects[3] = {lit, toon, ink};
    // Rows follow effects and columns follow tokens. Reading the table, the toon row is only a
    // TEffect, neither a TBasicEffect nor a T3dEffect, while the inking row is everything the lit
    // row is plus TInkingEffect. So row 1, column 2 expects false.
    const bool expected[3][5] = {
        {true, true, true, false, false}, {true, false, false, true, false}, {true, true, true, false, true}};
    for (int e = 0; e < 3; ++e)
        for (int t = 0; t < 5; ++t)
        {
            // Both kind checks must agree on every pair; the streamed "e,t" names the failing
            // cell.
            EXPECT_EQ(effects[e]->IsKindOf(tokens[t]), expected[e][t]) << e << "," << t;
            EXPECT_EQ(effects[e]->IsKindOfClass(tokens[t]), expected[e][t]) << e << "," << t;
        }

    // All three effects share these pipeline defaults, and a new effect must not start marked
    // changed.
    for (const TEffectPtr& effect : effects)
    {
        SCOPED_TRACE(effect->GetClassName());
        EXPECT_EQ(effect->GetCullMode(), kCullCounterClockwise);
        EXPECT_TRUE(effect->GetDepthTest());
        EXPECT_TRUE(effect->GetDepthWrite());
        EXPECT_EQ(effect->GetBlendMode(), kBlendNormal);
        EXPECT_FALSE(effect->IsChanged());
    }
    // Only the lit and inking effects are checked for texture addressing; the toon effect is not a
    // basic effect in the table above.
    EXPECT_EQ(lit->GetAddressU(), 1);
    EXPECT_EQ(lit->GetAddressV(), 1);
    EXPECT_EQ(lit->GetShadeMode(), kShadeGouraud);
    EXPECT_FALSE(lit->GetUseOwnAmbient());
    for (int i = 0; i < T3dEffect::kLightCount; ++i)
    {
        EXPECT_FALSE(lit->GetLight(i).enabled);
        // The default light diffuse is white with zero alpha, not opaque white.
        EXPECT_EQ(lit->GetLight(i).diffuse, TColor(1.0f, 1.0f, 1.0f, 0.0f));
    }
    for (int i = 0; i < TToonShadingEffect::kLightCount; ++i)
        EXPECT_FALSE(toon->GetLight(i).enabled);
    EXPECT_EQ(ink->GetInkColour(), TColor(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(ink->GetInkWidth(), 3.0f);
    EXPECT_EQ(ink->GetAddressU(), 1);
}

// Sets a value in every inking field, then checks that Clone carries each one over. For the toon
// effect, it checks that the clone holds the very same texture objects.
TEST(Effect3dTest, ClonesCopyEveryFieldAndShareTextures)
{
    auto ink = std::make_shared<TInkingEffect>();
    TMaterial material;
    material.power = 5.0f;
    TLight light;
    light.diffuse = TColor(0.5f, 0.5f, 0.5f, 1.0f);
    ink->SetMaterial(material);
    ink->SetLight(2, light);
    ink->SetAmbient(TColor(0.1f, 0.2f, 0.3f, 1.0f));
    ink->SetUseOwnAmbient(true);
    ink->SetShadeMode(kShadeFlat);
    ink->SetInkColour(TColor(1.0f, 0.0f, 0.0f, 1.0f));
    ink->SetInkWidth(7.0f);
    // Clone hands back the base pointer; the cast is checked by the class name on the next line.
    auto copy = std::static_pointer_cast<TInkingEffect>(ink->Clone());
    EXPECT_STREQ(copy->GetClassName(), "TInkingEffect");
    EXPECT_EQ(copy->GetMaterial().power, 5.0f);
    EXPECT_EQ(copy->GetLight(2), light);
    EXPECT_EQ(copy->GetAmbient(), TColor(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_TRUE(copy->GetUseOwnAmbient());
    EXPECT_EQ(copy->GetShadeMode(), kShadeFlat);
    EXPECT_EQ(copy->GetInkColour(), TColor(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(copy->GetInkWidth(), 7.0f);

    auto toon = std::make_shared<TToonShadingEffect>();
    auto ramp = std::make_shared<TFakeTexture>(4, 4);
    auto base = std::make_shared<TFakeTexture>(4, 4);
    toon->SetShadingTexture(ramp);
    toon->SetTexture(base);
    toon->SetLight(1, light);
    auto toonCopy = std::static_pointer_cast<TToonShadingEffect>(toon->Clone());
    // shared_ptr equality compares addresses, so this passes only if the clone shares the ramp
    // instead of copying it.
    EXPECT_EQ(toonCopy->GetShadingTexture(), ramp);
    EXPECT_EQ(toonCopy->GetPassTexture(), base);
    EXPECT_EQ(toonCopy->GetLight(1), light);
}

// The renderer on a recording device of 800 x 600, ready to draw.
class Effect3dRendererTest : public testing::Test
{
protected:
    // The setting must be set, and the recording device linked, before StartRenderer, so the
    // renderer starts on this device. Clearing calls afterwards keeps startup traffic out of each
    // test's counts.
    void SetUp() override
    {
        SetSetting("virtualvram", "0");
        platform.device = &device;
        renderer = StartRenderer(platform, 800, 600);
        impl = renderer->GetImpl();
        device.ClearCalls();
    }

    // Destroys the renderer singleton and unlinks the platform, so the next test's StartRenderer
    // begins from nothing.
    void TearDown() override
    {
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    // A light known by its diffuse red: 10 + i for the effect's own light i, 20 + j for scene light j.
    static TLight Marked(int mark, bool enabled = true)
    {
        TLight light;
        // The mark rides in the red channel as a float; PendingMarks reads it back with int(), so
        // marks stay small whole numbers.
        light.diffuse = TColor(float(mark), 0.0f, 0.0f, 1.0f);
        light.enabled = enabled;
        return light;
    }

    // The marks of the pending lights, 0 for one switched off.
    std::vector<int> PendingMarks() const
    {
        std::vector<int> marks;
        for (const TLight& light : impl->GetPendingState().lights)
            marks.push_back(light.enabled ? int(light.diffuse.r) : 0);
        return marks;
    }

    TRecordingDevice device;
    TFakePlatform platform;
    TRenderer* renderer = nullptr;
    TRendererImpl* impl = nullptr;
};

// Each case fills leftover device lights, scene lights and own lights, applies the effect, and
// compares the pending device lights by mark.
TEST_F(Effect3dRendererTest, OwnLightsComeFirstThenSceneLightsAndLeftoversAreSwitchedOff)
{
    struct Case
    {
        const char* what;
        bool toon;
        std::vector<int> own;      // enabled own lights
        std::vector<bool> scene;   // scene lights, enabled or not
        int leftover;              // device lights an earlier effect left on
        std::vector<int> expected; // pending marks after Apply
    };
    // The table bounds the slots: the lit effect fills at most four ("two own, three scene" drops
    // scene light 22), and the toon effect at most three ("one own, two scene" keeps 20 and 21,
    // then switches the fourth leftover off). The length of the expected list is the larger of the
    // used slots and the leftover count.
    const Case cases[] = {
        {"two own, three scene", false, {0, 2}, {true, true, true}, 0, {10, 12, 20, 21}},
        {"disabled scene lights are skipped", false, {}, {false, true, false, true}, 0, {21, 23}},
        {"four own leave no room", false, {0, 1, 2, 3}, {true}, 0, {10, 11, 12, 13}},
        {"leftovers of an earlier effect go off", false, {1}, {}, 4, {11, 0, 0, 0}},
        {"no light at all switches all off", false, {}, {}, 2, {0, 0}},
        {"toon: three own, no scene light", true, {0, 1, 2}, {true}, 0, {10, 11, 12}},
        {"toon: one own, two scene", true, {1}, {true, true, true}, 4, {11, 20, 21, 0}},
    };
    for (const Case& c : cases)
    {
        // Emptying the pending lights first means only this case's leftovers decide how many slots
        // exist beyond those the effect fills.
        impl->GetPendingState().lights.clear();
        for (int i = 0; i < c.leftover; ++i)
            impl->SetLight(uint32_t(i), Marked(90 + i));
        // Scene lights are rebuilt per case; a disabled one keeps its index in the marks, which is
        // why "disabled scene lights are skipped" expects 21 and 23.
        renderer->GetState().sceneState.lights.clear();
        for (size_t j = 0; j < c.scene.size(); ++j)
            renderer->GetState().sceneState.lights.push_back(Marked(20 + int(j), c.scene[j]));
        TEffectPtr effect;
        if (c.toon)
        {
            auto toon = std::make_shared<TToonShadingEffect>();
            for (int i : c.own)
                toon->SetLight(i, Marked(10 + i));
            effect = toon;
        }
        else
        {
            auto lit = std::make_shared<T3dEffect>();
            for (int i : c.own)
                lit->SetLight(i, Marked(10 + i));
            effect = lit;
        }
        EXPECT_TRUE(effect->Apply(impl, &renderer->GetState())) << c.what;
        EXPECT_EQ(PendingMarks(), c.expected) << c.what;
    }
}

// Checks what Apply writes into the pending state for the lit effect and the toon effect,
// including when each effect's own ambient replaces another one.
TEST_F(Effect3dRendererTest, EffectsHandMaterialShadingAmbientAndTextures)
{
    TRenderStateCache& pending = impl->GetPendingState();
    renderer->GetState().sceneState.ambient = TColor(0.3f, 0.3f, 0.3f, 1.0f);
    TMaterial material;
    material.diffuse = TColor(0.5f, 0.6f, 0.7f, 1.0f);
    material.power = 4.0f;

    T3dEffect lit;
    lit.SetMaterial(material);
    lit.SetShadeMode(kShadeFlat);
    lit.SetAmbient(TColor(0.9f, 0.0f, 0.0f, 1.0f));
    lit.SetFilter(0);
    lit.Apply(impl, &renderer->GetState());
    EXPECT_TRUE(MaterialsEqual(pending.material, material));
    EXPECT_EQ(pending.shadeMode, kShadeFlat);
    // Without UseOwnAmbient, the scene's ambient of 0.3 wins over the effect's own 0.9.
    EXPECT_EQ(pending.ambient, TColor(0.3f, 0.3f, 0.3f, 1.0f)); // the scene's
    EXPECT_EQ(pending.filter, 0);
    EXPECT_EQ(pending.cullMode, kCullCounterClockwise);
    EXPECT_EQ(pending.depthTest, 1);
    lit.SetUseOwnAmbient(true);
    lit.Apply(impl, &renderer->GetState());
    EXPECT_EQ(pending.ambient, TColor(0.9f, 0.0f, 0.0f, 1.0f));

    TToonShadingEffect toon;
    auto ramp = std::make_shared<TFakeTexture>(4, 4);
    auto base = std::make_shared<TFakeTexture>(4, 4);
    toon.SetShadingTexture(ramp);
    toon.SetTexture(base);
    toon.SetMaterial(material);
    toon.SetAmbient(TColor(0.0f, 0.0f, 0.8f, 1.0f));
    // Pending ambient and filter are set by hand first, so the checks below can show that the toon
    // effect leaves them alone.
    impl->SetAmbient(TColor(0.2f, 0.2f, 0.2f, 1.0f));
    impl->SetFilter(0);
    EXPECT_TRUE(toon.Apply(impl, &renderer->GetState()));
    EXPECT_EQ(pending.shadeMode, kShadeToon);
    EXPECT_EQ(pending.shadingTexture, ramp);
    EXPECT_EQ(pending.texture, base);
    EXPECT_EQ(pending.ambient, TColor(0.2f, 0.2f, 0.2f, 1.0f)); // kept without its own
    EXPECT_EQ(pending.filter, 0);                               // not a basic effect: no sampling
    toon.SetUseOwnAmbient(true);
    toon.Apply(impl, &renderer->GetState());
    EXPECT_EQ(pending.ambient, TColor(0.0f, 0.0f, 0.8f, 1.0f));
}

// Applies the inking effect twice. The first Apply returns false and marks it changed; the second
// returns false again and leaves it unchanged.
TEST_F(Effect3dRendererTest, InkingAppliedTwiceIsMarkedChangedOnceAndDrawsItself)
{
    TInkingEffect ink;
    ink.SetInkColour(TColor(0.2f, 0.4f, 0.6f, 1.0f));
    // The result is discarded; this only exercises the call before the first Apply.
    ink.NeedsFlush();
    EXPECT_FALSE(ink.Apply(impl, &renderer->GetState()));
    EXPECT_TRUE(ink.IsChanged());
    EXPECT_TRUE(ink.NeedsFlush());
    EXPECT_FALSE(ink.Apply(impl, &renderer->GetState()));
    EXPECT_FALSE(ink.IsChanged());

    const TRenderStateCache& pending = impl->GetPendingState();
    // Every material colour and the ambient become the ink colour. With power 0, flat shading and
    // no culling, the outline comes out one flat colour from any side.
    for (const TColor& c : {pending.material.diffuse, pending.material.ambient, pending.material.specular,
                            pending.material.emissive, pending.ambient})
        EXPECT_EQ(c, TColor(0.2f, 0.4f, 0.6f, 1.0f));
    EXPECT_EQ(pending.material.power, 0.0f);
    EXPECT_EQ(pending.shadeMode, kShadeFlat);
    EXPECT_EQ(pending.cullMode, kCullNone);
    // Applying turns on the effect's own ambient, which is what puts the ink colour in
    // pending.ambient.
    EXPECT_TRUE(ink.GetUseOwnAmbient());
}

// The world, view and projection the device had at each draw, with the draw's vertex stride.
struct TDrawSeen
{
    std::string name;
    double stride = 0;
    std::map<int, std::vector<double>> transforms;
};

// Walks the recorded calls in order and keeps the latest SetTransform per type. A 17-argument call
// is the type followed by 16 matrix values. Each draw copies that map, so each entry holds the
// transforms in force at that draw.
std::vector<TDrawSeen> DrawsWithTransforms(const TRecordingDevice& device)
{
    std::vector<TDrawSeen> draws;
    std::map<int, std::vector<double>> current;
    for (const TRecordedCall& call : device.Calls())
    {
        if (call.name == "SetTransform" && call.args.size() == 17)
            current[int(call.args[0])] = std::vector<double>(call.args.begin() + 1, call.args.end());
        if (call.name == "DrawPrimitiveUP" || call.name == "DrawIndexedPrimitiveUP")
            draws.push_back(TDrawSeen{call.name, call.args.back(), current});
    }
    return draws;
}

// Copies the 16 values in Data order, matching the order the device recorded them in, so the two
// compare element by element.
std::vector<double> Flat(const TMat4& m)
{
    return std::vector<double>(m.Data(), m.Data() + 16);
}

class InkingDrawTest : public Effect3dRendererTest
{
protected:
    // Builds a lit cube in format 0 and opens a 3D frame. Calls are cleared before the matrices
    // are set, so DrawsWithTransforms sees these matrices and not the frame setup.
    void SetUp() override
    {
        Effect3dRendererTest::SetUp();
        mesh = MakeCubeMesh(4, true);
        array.InitFormat0(mesh.vertices.data(), int32_t(mesh.vertices.size()));
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin3d());
        device.ClearCalls();
        renderer->SetWorldMatrix(world);
        renderer->SetViewMatrix(view);
        renderer->SetProjectionMatrix(projection);
    }

    // Closes the 3D section and the frame before the base TearDown destroys the renderer.
    void TearDown() override
    {
        renderer->End3d();
        renderer->EndDraw(false);
        Effect3dRendererTest::TearDown();
    }

    void DrawMesh(const TEffectPtr& effect)
    {
        renderer->SetEffect(effect);
        renderer->DrawIndexedVertices(kPrimTriangleList, &array, mesh.indices.data(),
                                      int32_t(mesh.indices.size()));
    }

    // The packed colours of the last draw's vertices (format 2).
    std::vector<uint32_t> LastColours() const
    {
        // Reads four bytes at offset 12 of each vertex, stepping by sizeof(TColourVertex). With
        // 24-byte vertices, 48 bytes yield colours at offsets 12 and 36.
        std::vector<uint8_t> bytes = device.LastDrawVertices();
        std::vector<uint32_t> colours;
        for (size_t at = 12; at + 4 <= bytes.size(); at += sizeof(TColourVertex))
        {
            uint32_t value = 0;
            std::memcpy(&value, &bytes[at], 4);
            colours.push_back(value);
        }
        return colours;
    }

    TCubeMesh mesh;
    TVertexArray array;
    // A rotation about Y (0.8² + 0.6² = 1), a translation, and a projection. Each differs from
    // identity, so a matrix left unrestored is caught.
    const TMat4 world = TMat4(0.8f, 0, -0.6f, 0, 0, 1, 0, 0, 0.6f, 0, 0.8f, 0, 0, 0, 0, 1);
    const TMat4 view = TMat4::Translation(0.0f, 0.0f, 3.0f);
    const TMat4 projection = TMat4(1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.05f, 1, 0, 0, -0.5f, 0);
};

// A lit effect with an inking next pass should draw the mesh, then the outline in pixel space, and
// leave the scene's matrices as they were.
TEST_F(InkingDrawTest, OutlineIsDrawnWithPixelTransformsAndTheSceneTransformsComeBack)
{
    auto lit = std::make_shared<T3dEffect>();
    auto ink = std::make_shared<TInkingEffect>();
    ink->SetInkColour(TColor(1.0f, 0.0f, 0.0f, 1.0f));
    lit->SetNextPass(ink);
    DrawMesh(lit);

    const std::vector<TDrawSeen> draws = DrawsWithTransforms(device);
    // Exactly two draws: the mesh from the lit pass, then one outline from the inking pass.
    ASSERT_EQ(draws.size(), 2u);
    // The mesh itself, lit, with the scene's transforms.
    EXPECT_EQ(draws[0].stride, 32);
    EXPECT_EQ(draws[0].transforms.at(TS_WORLD), Flat(world));
    // Then the outline: format 2, identity world and view, pixels of the 800 x 600 viewport.
    EXPECT_EQ(draws[1].name, "DrawPrimitiveUP");
    // The outline's 24-byte stride differs from the mesh's 32, which tells the two draws apart.
    EXPECT_EQ(draws[1].stride, 24);
    EXPECT_EQ(draws[1].transforms.at(TS_WORLD), Flat(TMat4()));
    EXPECT_EQ(draws[1].transforms.at(TS_VIEW), Flat(TMat4()));
    // The projection maps 0..800 by 600..0 with y pointing down, so outline vertices are given in
    // viewport pixels.
    EXPECT_EQ(draws[1].transforms.at(TS_PROJECTION),
              Flat(TMat4::OrthoOffCenter(0.0f, 800.0f, 600.0f, 0.0f, 0.0f, 1.0f)));
    // Red 1, 0, 0, 1 packs as 0xFFFF0000, with alpha in the top byte and then red, green and blue.
    for (uint32_t colour : LastColours())
        ASSERT_EQ(colour, 0xFFFF0000u);
    // The outline's vertex count must be a nonzero multiple of six.
    EXPECT_EQ(LastColours().size() % 6, 0u);
    EXPECT_GT(LastColours().size(), 0u);

    // After the outline, the renderer reports the scene's world, view and projection again, not
    // the pixel ones.
    TMat4 now;
    renderer->GetWorldMatrix(now);
    EXPECT_EQ(now, world);
    renderer->GetViewMatrix(now);
    EXPECT_EQ(now, view);
    renderer->GetProjectionMatrix(now);
    EXPECT_EQ(now, projection);
}

// Two inking effects in one frame must each draw with their own colour. Alpha 0.5 packs as 0x7F
// (0.5 × 255 = 127.5, truncated), so blue gives 0x7F0000FF.
TEST_F(InkingDrawTest, TwoInkingEffectsInOneFrameDrawTheirOwnColours)
{
    auto red = std::make_shared<TInkingEffect>();
    red->SetInkColour(TColor(1.0f, 0.0f, 0.0f, 1.0f));
    auto blue = std::make_shared<TInkingEffect>();
    blue->SetInkColour(TColor(0.0f, 0.0f, 1.0f, 0.5f));
    for (const auto& [effect, colour] : {std::pair{red, 0xFFFF0000u}, std::pair{blue, 0x7F0000FFu}})
    {
        DrawMesh(effect);
        const std::vector<uint32_t> colours = LastColours();
        ASSERT_FALSE(colours.empty());
        for (uint32_t c : colours)
            ASSERT_EQ(c, colour);
    }
    // One unindexed draw per effect and no indexed draw: used alone, the inking effect draws only
    // its outline, not the mesh.
    EXPECT_EQ(device.CountCalls("DrawPrimitiveUP"), 2u);
    EXPECT_EQ(device.CountCalls("DrawIndexedPrimitiveUP"), 0u);
}

// A format 1 mesh drawn twice under the inking effect produces no draw at all, and the warning is
// logged only once for both draws.
TEST_F(InkingDrawTest, MeshesOfOtherFormatsHaveNoOutlineAndSaySoOnce)
{
    TLogCatcher log;
    auto ink = std::make_shared<TInkingEffect>();
    // The vertices are left default; only their format matters here.
    std::vector<TColourVertex> coloured(mesh.vertices.size());
    TVertexArray colourArray;
    colourArray.InitFormat1(coloured.data(), int32_t(coloured.size()));
    renderer->SetEffect(ink);
    for (int i = 0; i < 2; ++i)
        renderer->DrawIndexedVertices(kPrimTriangleList, &colourArray, mesh.indices.data(),
                                      int32_t(mesh.indices.size()));
    renderer->SetWorldMatrix(world);
    // Neither the mesh nor an outline reached the device.
    EXPECT_EQ(device.CountCalls("DrawPrimitiveUP") + device.CountCalls("DrawIndexedPrimitiveUP"), 0u);
    EXPECT_EQ(log.Count("TInkingEffect: no outline for a mesh of vertex format 1; only lit meshes have one"),
              1u);
}

} // namespace
} // namespace KV50::test
