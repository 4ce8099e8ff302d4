// The laser beam on the recording device: the band vertices of vertical and horizontal segments in one
// triangle strip, the emitter's segment alone, nothing without segments, and a clone that shows only the
// beam.

#include "game/minigames/minigame_classes.h"
#include "game/minigames/rays_effect.h"
#include "game/visual/visual_object.h"
#include "tools/support/renderer_start.h"
#include "visual/visual_draw_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace KV50::test
{
namespace
{

class RaysEffectTest : public TVisualDrawTest
{
protected:
    void SetUp() override
    {
        TVisualDrawTest::SetUp();
        // The loaded XML names its effect by class, so the factory has to know MRaysEffect before
        // LoadText parses the object; the effect is then looked up by its instance name.
        factory.RegisterEffectClass(kRaysEffectName, [] { return std::make_unique<MRaysEffect>(); });
        object = LoadText("<obj name=\"rays\"><effects><effect class=\"MRaysEffect\" "
                          "name=\"rays_effect\"/></effects></obj>");
        ASSERT_NE(object, nullptr);
        rays = TypeCast<MRaysEffect>(object->GetEffects().FindEffect("rays_effect"));
        ASSERT_NE(rays, nullptr);
        // Start makes the beam drawable: the second test shows that after Stop the same object
        // issues no draw call.
        rays->Start();
    }

    std::vector<TColourVertex> Draw()
    {
        // Renders the object once through the default renderer and answers the vertices the
        // recording device captured during that frame.
        return DrawFrame([&] { GQWRenderer::Default().Draw(*object, nullptr); });
    }

    // The strip's calls: primitive type and primitive count of each.
    std::vector<std::pair<int, int>> Strips() const
    {
        std::vector<std::pair<int, int>> strips;
        // The first two arguments of each recorded call are kept. A strip of n vertices makes n −
        // 2 triangles, so the 12 vertices of three bands give a count of 10 and one band's 4 give
        // 2.
        for (const TRecordedCall& call : device.CallsNamed("DrawPrimitiveUP"))
            strips.emplace_back(int(call.args[0]), int(call.args[1]));
        return strips;
    }

    // Owns the loaded visual; rays points into that object's effects, so it is valid only while
    // object lives.
    std::unique_ptr<GVObject> object;
    MRaysEffect* rays = nullptr;
};

struct TExpected
{
    // Position and texture coordinates only; ExpectVertices requires z 0 and opaque white for
    // every vertex.
    float x, y, u, v;
};

void ExpectVertices(const std::vector<TColourVertex>& drawn, const std::vector<TExpected>& expected)
{
    // A size mismatch stops here, before the loop could index past the shorter vector.
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(drawn[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(drawn[i].y, expected[i].y);
        EXPECT_FLOAT_EQ(drawn[i].z, 0.0f);
        EXPECT_EQ(drawn[i].colour.GetValue(), 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(drawn[i].u, expected[i].u);
        EXPECT_FLOAT_EQ(drawn[i].v, expected[i].v);
    }
}

TEST_F(RaysEffectTest, EverySegmentIsABandOfFourVerticesInOneStrip)
{
    // Each band is 20 wide, 10 either side of the segment: x 100 gives 90 and 110, y 150 gives 140
    // and 160. u runs 0 at a segment's start to 1 at its end. In these tests the third argument is
    // true for the segments widened along x and false for those widened along y.
    rays->AddSegment(TVec2(100, 50), TVec2(100, 150), true);
    rays->AddSegment(TVec2(100, 150), TVec2(300, 150), false);
    rays->AddSegment(TVec2(300, 150), TVec2(300, 40), true);
    const std::vector<TColourVertex> drawn = Draw();
    ExpectVertices(drawn, {
                              // Down: widened along x, u along the segment.
                              {90, 50, 0, 0},
                              {90, 150, 1, 0},
                              {110, 50, 0, 1},
                              {110, 150, 1, 1},
                              // Right: widened along y.
                              {100, 140, 0, 1},
                              {100, 160, 0, 0},
                              {300, 140, 1, 1},
                              {300, 160, 1, 0},
                              // Up.
                              {290, 150, 0, 0},
                              {290, 40, 1, 0},
                              {310, 150, 0, 1},
                              {310, 40, 1, 1},
                          });
    EXPECT_EQ(Strips(), (std::vector<std::pair<int, int>>{{5, 10}}))
        << "one strip: its joins fill the corners";
    // LastEnd is the end point of the last segment added, here the third one's (300, 40).
    EXPECT_EQ(rays->LastEnd(), TVec2(300, 40));

    // The puzzle's re-trace keeps the emitter's segment alone, which still draws.
    rays->TrimToFirst();
    ASSERT_EQ(rays->GetSegments().size(), 1u);
    ExpectVertices(Draw(), {{90, 50, 0, 0}, {90, 150, 1, 0}, {110, 50, 0, 1}, {110, 150, 1, 1}});
    EXPECT_EQ(Strips(), (std::vector<std::pair<int, int>>{{5, 2}}));
}

TEST_F(RaysEffectTest, NoSegmentsDrawNothingAndAPointIsAZeroLengthBand)
{
    // With no segments there is no draw call at all, and LastEnd answers the origin.
    Draw();
    EXPECT_EQ(DrawCalls(), 0u);
    EXPECT_EQ(rays->LastEnd(), TVec2(0, 0));
    rays->TrimToFirst();
    EXPECT_TRUE(rays->GetSegments().empty());

    rays->AddSegment(TVec2(50, 60), TVec2(50, 60), false);
    // A zero-length segment added with false still widens along y, 60 ± 10, and keeps u 0 and 1 at
    // its two ends, so four vertices on two points make one call.
    ExpectVertices(Draw(), {{50, 50, 0, 1}, {50, 70, 0, 0}, {50, 50, 1, 1}, {50, 70, 1, 0}});
    EXPECT_EQ(DrawCalls(), 1u);

    rays->Stop();
    Draw();
    EXPECT_EQ(DrawCalls(), 0u) << "a stopped beam is not drawn";
}

TEST_F(RaysEffectTest, ACloneShowsOnlyTheBeamAndStartsWithoutSegments)
{
    rays->AddSegment(TVec2(0, 0), TVec2(0, 10), true);
    EXPECT_TRUE(object->IsDrawEnabled());
    // The copy has the effect but none of its segments, is inactive, is owned by the copy, and
    // keeps the object's own drawing switched off in favour of the effect.
    std::unique_ptr<GVObject> copy(object->CloneTree(nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->IsDrawEnabled());
    auto* cloned = TypeCast<MRaysEffect>(copy->GetEffects().FindEffect("rays_effect"));
    ASSERT_NE(cloned, nullptr);
    EXPECT_TRUE(cloned->GetSegments().empty());
    EXPECT_FALSE(cloned->IsActive());
    EXPECT_EQ(cloned->GetOwner(), copy.get());
    EXPECT_STREQ(cloned->GetClassName(), "MRaysEffect");
    EXPECT_TRUE(cloned->ReplacesOwnDraw());
    EXPECT_TRUE(object->IsDrawEnabled()) << "the source keeps its own drawing";
}

} // namespace
} // namespace KV50::test
