// The glue line on the recording device: four vertices per point as one triangle strip with the
// effect's texture, nothing without points, and the default effect's other state left as it was. Its
// pixels are a frame of the real program: the plate close-up half-way through a line traced along a
// crack with the glue in hand (tests/data/playthrough/golden/plate_glue.png, study.steps).

#include "game/minigames/glue_path_effect.h"

#include "game/minigames/minigame_classes.h"
#include "game/visual/description_file.h"
#include "tools/support/renderer_start.h"
#include "visual/visual_draw_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

class GluePathEffectTest : public TVisualDrawTest
{
protected:
    void SetUp() override
    {
        TVisualDrawTest::SetUp();
        owner = LoadText("<obj name=\"glue_drop\"/>");
        GQWXMLFileDocument document;
        std::unique_ptr<GIFileNode> node = document.CreateRoot("effect");
        node->SetString("name", "glue_effect");
        ASSERT_TRUE(effect.Init(factory, *owner, *node));
        effect.Start();
        drop = MakeTexture(8, 8, [](int, int) { return 0xFFC0A060u; });
        effect.SetTexture(drop);
    }

    // The id of the texture the device was last given for stage 0 before the last draw.
    uint32_t LastTextureId() const
    {
        uint32_t id = 0;
        for (const TRecordedCall& call : device.Calls())
            if (call.name == "SetTexture" && call.args[0] == 0.0) id = uint32_t(call.args[1]);
        return id;
    }

    std::unique_ptr<GVObject> owner;
    MGluePathEffect effect;
    TTexturePtr drop;
};

TEST_F(GluePathEffectTest, EachPointIsAQuadOfOneStripWithTheTexture)
{
    effect.AddPoint(20, 30);
    effect.AddPoint(40, 35);
    effect.AddPoint(60, 30);
    const std::vector<TColourVertex> drawn = DrawFrame([&] { effect.DrawAfter(); });
    ASSERT_EQ(drawn.size(), 12u);
    EXPECT_EQ(DrawCalls(), 1u);
    TRecordedCall draw;
    for (const TRecordedCall& call : device.Calls())
        if (call.name == "DrawPrimitiveUP") draw = call;
    ASSERT_EQ(draw.args.size(), 3u);
    EXPECT_EQ(int(draw.args[0]), int(kPrimTriangleStrip));
    EXPECT_EQ(int(draw.args[1]), 10) << "a strip of twelve vertices is ten triangles";
    EXPECT_EQ(LastTextureId(), TRecordingDevice::IdOf(drop->GetDeviceTexture().get()));
    EXPECT_NE(LastTextureId(), 0u);

    const struct
    {
        float dx, dy, u, v;
    } corners[] = {{-5, -5, 0, 1}, {-5, 5, 0, 0}, {5, -5, 1, 1}, {5, 5, 1, 0}};
    const int points[3][2] = {{20, 30}, {40, 35}, {60, 30}};
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        const auto& corner = corners[i % 4];
        EXPECT_FLOAT_EQ(drawn[i].x, float(points[i / 4][0]) + corner.dx) << i;
        EXPECT_FLOAT_EQ(drawn[i].y, float(points[i / 4][1]) + corner.dy) << i;
        EXPECT_FLOAT_EQ(drawn[i].z, 0.0f) << i;
        EXPECT_FLOAT_EQ(drawn[i].u, corner.u) << i;
        EXPECT_FLOAT_EQ(drawn[i].v, corner.v) << i;
        EXPECT_EQ(drawn[i].colour.GetValue(), 0xFFFFFFFFu) << i;
    }
}

TEST_F(GluePathEffectTest, NothingIsDrawnWithoutPointsAndTheDefaultEffectKeepsItsState)
{
    DrawFrame([&] { effect.DrawAfter(); });
    EXPECT_EQ(DrawCalls(), 0u);
    effect.AddPoint(10, 10);
    effect.ClearPaths();
    DrawFrame([&] { effect.DrawAfter(); });
    EXPECT_EQ(DrawCalls(), 0u) << "cleared";

    // Whatever addressing and blending the frame holds stays; only the texture is the effect's.
    effect.AddPoint(10, 10);
    const std::shared_ptr<TBasicEffect> basic = renderer->GetDefaultEffect();
    DrawFrame(
        [&]
        {
            basic->SetAddressModes(1, 2);
            basic->SetBlendMode(3);
            effect.DrawAfter();
            EXPECT_EQ(basic->GetAddressU(), 1);
            EXPECT_EQ(basic->GetAddressV(), 2);
            EXPECT_EQ(basic->GetBlendMode(), 3);
            EXPECT_EQ(basic->GetTexture(), drop);
        });
    EXPECT_EQ(DrawCalls(), 1u);
}

TEST_F(GluePathEffectTest, ACloneKeepsTheNameOnItsNewOwnerAndTheFactoryMakesIt)
{
    effect.AddPoint(1, 2);
    std::unique_ptr<GVObject> other = LoadText("<obj name=\"other\"/>", "other.xml");
    std::unique_ptr<GIVEffect> clone = effect.Clone(*other);
    auto* glue = TypeCast<MGluePathEffect>(clone.get());
    ASSERT_NE(glue, nullptr);
    EXPECT_EQ(glue->GetName(), str("glue_effect"));
    EXPECT_EQ(glue->GetOwner(), other.get());
    EXPECT_EQ(glue->PointCount(), 0u);
    EXPECT_FALSE(glue->IsActive());
    EXPECT_FALSE(glue->ReplacesOwnDraw()) << "the owner draws itself too";
    EXPECT_STREQ(glue->GetClassName(), "MGluePathEffect");
}

} // namespace
} // namespace KV50::test
