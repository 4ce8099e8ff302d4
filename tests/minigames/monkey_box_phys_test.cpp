// The monkey-box world: the rigid-body adapter (bodies come to rest and sleep, queries and point
// tests, the mouse joint, destroying a held body), grabbing and dragging with the joint breaking beyond
// a metre, the start area and the pans at their boundaries, a held box never resting anywhere, a box
// spinning the negative way counted as resting, the poses saved and loaded (damaged ones refused),
// placements and the run's hint height, and the debug drawing seen by the recording device. The
// solver is Box2D's own, so the tests check where the boxes end up, never how they get there.

#include "game/minigames/debug_phys_draw_effect.h"
#include "game/minigames/monkey_box_phys.h"

#include "core/str_format.h"
#include "game/visual/visual_object.h"
#include "render/device/recording/recording_device.h"
#include "render/device_test_support.h"
#include "render/effect.h"
#include "render/renderer.h"
#include "render/vertex_array.h"
#include "tools/support/renderer_start.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

constexpr float kRootX = 512.0f;
constexpr float kRootY = 384.0f;
constexpr float kTick = 0.016f;

// Steps of 16 ms until the test holds; false after `limit` steps.
bool StepUntil(MonkeyBoxPhys& physics, const std::function<bool()>& done, int limit = 1500)
{
    for (int i = 0; i < limit; ++i)
    {
        if (done()) return true;
        physics.Step(kTick);
    }
    return done();
}

bool AllAsleep(const MonkeyBoxPhys& physics)
{
    for (const MonkeyBoxItem& item : physics.GetItems())
        if (!item.body->IsSleeping()) return false;
    return true;
}

TVec2 Centre(const MonkeyBoxPhys& physics, int box)
{
    return physics.GetItems()[size_t(box)].body->GetPosition();
}

// The box put at x (metres) on the pans' floor height, still.
void StandStill(MonkeyBoxPhys& physics, int box, float x)
{
    GPhysBody* body = physics.GetItems()[size_t(box)].body;
    body->SetXForm(TVec2(x, 3.0f), 0.0f);
    body->SetLinearVelocity(TVec2(0.0f, 0.0f));
    body->SetAngularVelocity(0.0f);
}

class MonkeyBoxPhysTest : public testing::Test
{
protected:
    MonkeyBoxPhysTest()
    {
        MonkeyBoxPhys::ResetRunWideValues();
        physics.BuildWorld(kRootX, kRootY);
    }

    MonkeyBoxPhys physics;
};

TEST(PhysWorldTest, ADroppedBoxRestsOnTheFloorAndSleepsAndQueriesFindItsShape)
{
    GPhysWorld world(TVec2(-1.0f, -1.0f), TVec2(9.0f, 7.0f), TVec2(0.0f, 12.0f), true);
    world.SetWarmStarting(true);
    world.SetContinuousPhysics(true);
    GPhysBodyDef floorDef;
    floorDef.position = TVec2(2.0f, 4.0f);
    GPhysBody* floor = world.CreateBody(floorDef);
    floor->CreateBoxShape({2.0f, 0.1f, 0.0f, 0.8f, 0.0f});
    GPhysBodyDef boxDef;
    boxDef.position = TVec2(2.0f, 2.0f);
    boxDef.isDynamic = true;
    boxDef.linearDamping = 1.2f;
    GPhysBody* box = world.CreateBody(boxDef);
    box->CreateBoxShape({0.2f, 0.2f, 5.0f, 0.5f, 0.0f});
    box->SetMassFromShapes();
    EXPECT_TRUE(box->IsDynamic());
    EXPECT_FALSE(floor->IsDynamic());
    EXPECT_NEAR(box->GetMass(), 5.0f * 0.4f * 0.4f, 1e-4f);
    EXPECT_EQ(floor->GetMass(), 0.0f);

    // A step of no time moves nothing.
    world.Step(0.0f, 10);
    EXPECT_EQ(box->GetPosition(), TVec2(2.0f, 2.0f));
    int steps = 0;
    while (!box->IsSleeping() && steps < 1000)
    {
        world.Step(kTick, 10);
        ++steps;
    }
    ASSERT_TRUE(box->IsSleeping()) << "still moving after " << steps << " steps";
    EXPECT_NEAR(box->GetPosition().y, 4.0f - 0.1f - 0.2f, 0.02f);
    EXPECT_NEAR(box->GetPosition().x, 2.0f, 0.01f);

    const TVec2 centre = box->GetPosition();
    std::vector<GPhysShape> found =
        world.Query(centre - TVec2(0.001f, 0.001f), centre + TVec2(0.001f, 0.001f), 10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].GetBody(), box);
    EXPECT_TRUE(found[0].TestPoint(centre));
    EXPECT_FALSE(found[0].TestPoint(centre + TVec2(0.25f, 0.0f)));
    // Both shapes overlap a box over the contact; the capacity limits the answer.
    const TVec2 contact(2.0f, 3.9f);
    EXPECT_EQ(world.Query(contact - TVec2(0.05f, 0.05f), contact + TVec2(0.05f, 0.05f), 10).size(), 2u);
    EXPECT_EQ(world.Query(contact - TVec2(0.05f, 0.05f), contact + TVec2(0.05f, 0.05f), 1).size(), 1u);

    // Moving a body wakes it; a joint goes with the body it holds.
    box->SetXForm(TVec2(1.0f, 1.0f), 0.5f);
    EXPECT_FALSE(box->IsSleeping());
    EXPECT_FLOAT_EQ(box->GetAngle(), 0.5f);
    GPhysMouseJoint* joint =
        world.CreateMouseJoint(box, TVec2(1.0f, 1.0f), 1000.0f * box->GetMass(), 5.0f, 0.0f);
    EXPECT_EQ(joint->GetBody2(), box);
    EXPECT_EQ(joint->GetAnchor1(), TVec2(1.0f, 1.0f));
    const int bodies = world.GetBodyCount();
    world.DestroyBody(box);
    EXPECT_EQ(world.GetBodyCount(), bodies - 1);
    world.Step(kTick, 10);
}

TEST_F(MonkeyBoxPhysTest, TheBoxesStartOnTheShelfAndRestThereInTheStartArea)
{
    EXPECT_EQ(physics.GetItems().size(), 6u);
    EXPECT_EQ(Centre(physics, 0), TVec2(330.0f / 128.0f, (kRootY + 99.0f) / 128.0f));
    EXPECT_EQ(Centre(physics, 5), TVec2(390.0f / 128.0f, (kRootY + 159.0f) / 128.0f));
    ASSERT_TRUE(StepUntil(physics, [&] { return AllAsleep(physics); }));
    EXPECT_EQ(physics.CountInStartArea(), 6);
    int32_t count = -1;
    EXPECT_EQ(physics.PanWeight(true, count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(MonkeyBoxPhysTest, AGrabHoldsTheBoxUnderThePointAndTheBoxDropsWhenThePointerRunsAway)
{
    ASSERT_TRUE(StepUntil(physics, [&] { return AllAsleep(physics); }));
    // Beside every box: nothing.
    physics.Grab(TVec2(1.5f, 2.0f));
    EXPECT_EQ(physics.GetMouseJoint(), nullptr);

    const TVec2 start = Centre(physics, 0);
    physics.Grab(start);
    ASSERT_NE(physics.GetMouseJoint(), nullptr);
    GPhysMouseJoint* joint = physics.GetMouseJoint();
    EXPECT_EQ(joint->GetBody2(), physics.GetItems()[0].body);
    EXPECT_FALSE(physics.GetItems()[0].body->IsSleeping());
    // A second grab keeps the first joint.
    physics.Grab(Centre(physics, 3));
    EXPECT_EQ(physics.GetMouseJoint(), joint);

    // Carried up in small moves, it follows.
    TVec2 target = start;
    for (int i = 0; i < 40; ++i)
    {
        target = target - TVec2(0.0f, 0.02f);
        physics.DragTo(target);
        physics.Step(kTick);
        ASSERT_NE(physics.GetMouseJoint(), nullptr) << i;
    }
    physics.Step(kTick * 30.0f);
    EXPECT_LT(Centre(physics, 0).y, start.y - 0.5f);

    // A pointer more than a metre away at once: the box drops and falls back.
    physics.DragTo(target + TVec2(1.1f, 0.0f));
    EXPECT_EQ(physics.GetMouseJoint(), nullptr);
    ASSERT_TRUE(
        StepUntil(physics, [&] { return physics.IsResting(0) && physics.GetItems()[0].body->IsSleeping(); }));
    EXPECT_GT(Centre(physics, 0).y, start.y - 0.5f);

    // Within a metre it stays held; let go by the screen.
    physics.Grab(Centre(physics, 0));
    ASSERT_NE(physics.GetMouseJoint(), nullptr);
    physics.DragTo(Centre(physics, 0) + TVec2(0.9f, 0.0f));
    EXPECT_NE(physics.GetMouseJoint(), nullptr);
    physics.ReleaseJoint();
    EXPECT_EQ(physics.GetMouseJoint(), nullptr);
}

TEST_F(MonkeyBoxPhysTest, AreasAreOpenIntervalsOnTheCentre)
{
    struct Case
    {
        float x;
        bool start;
        bool left;
        bool right;
    };
    const Case cases[] = {
        {1.8359375f, false, false, false}, {1.84f, true, false, false},       {3.49f, true, false, false},
        {3.4921875f, false, false, false}, {3.65625f, false, false, false},   {3.66f, false, true, false},
        {5.41f, false, true, false},       {5.4140625f, false, false, false}, {5.42f, false, false, true},
        {7.42f, false, false, true},       {7.421875f, false, false, false},
    };
    for (const Case& c : cases)
    {
        StandStill(physics, 0, c.x);
        for (int box = 1; box < 6; ++box)
            StandStill(physics, box, 0.5f);
        EXPECT_TRUE(physics.IsResting(0)) << c.x;
        EXPECT_EQ(physics.CountInStartArea(), c.start ? 1 : 0) << c.x;
        EXPECT_EQ(physics.IsOnPan(0, true), c.left) << c.x;
        EXPECT_EQ(physics.IsOnPan(0, false), c.right) << c.x;
    }
}

TEST_F(MonkeyBoxPhysTest, RestingIsASignedSpinAndASpeedBelowOneAndNotHeld)
{
    struct Case
    {
        float spin;
        TVec2 velocity;
        bool resting;
    };
    // A box spinning fast the negative way counts as resting: kept as the puzzle always had it.
    const Case cases[] = {
        {0.0f, {0.0f, 0.0f}, true},  {-50.0f, {0.0f, 0.0f}, true}, {0.99f, {0.0f, 0.0f}, true},
        {1.0f, {0.0f, 0.0f}, false}, {0.0f, {0.6f, 0.8f}, false},  {0.0f, {0.6f, 0.7f}, true},
    };
    physics.GetItems()[1].weight = 4;
    for (const Case& c : cases)
    {
        StandStill(physics, 1, 4.0f);
        physics.GetItems()[1].body->SetAngularVelocity(c.spin);
        physics.GetItems()[1].body->SetLinearVelocity(c.velocity);
        EXPECT_EQ(physics.IsResting(1), c.resting) << c.spin;
        int32_t count = 0;
        EXPECT_EQ(physics.PanWeight(true, count), c.resting ? 4 : 0) << c.spin;
    }

    // Held, a still box is nowhere: not on a pan, not in the start area.
    for (int box : {0, 3, 4, 5})
        StandStill(physics, box, 1.5f);
    StandStill(physics, 1, 4.0f);
    StandStill(physics, 2, 2.5f);
    EXPECT_EQ(physics.CountInStartArea(), 1);
    physics.Grab(TVec2(4.0f, 3.0f));
    ASSERT_NE(physics.GetMouseJoint(), nullptr);
    EXPECT_FALSE(physics.IsResting(1));
    EXPECT_FALSE(physics.IsOnPan(1, true));
    physics.ReleaseJoint();
    EXPECT_TRUE(physics.IsOnPan(1, true));
    physics.Grab(TVec2(2.5f, 3.0f));
    EXPECT_EQ(physics.CountInStartArea(), 0);
}

TEST_F(MonkeyBoxPhysTest, PlacedSolvedEveryBoxRestsOnItsPanAndHintsFillTheWrongPlaces)
{
    const std::vector<std::pair<str, int32_t>> none;
    physics.PlaceSolved(kRootX, kRootY);
    ASSERT_TRUE(StepUntil(physics, [&] { return AllAsleep(physics); }));
    for (int box = 0; box < 6; ++box)
    {
        // box0, box2 and box4 on the right pan.
        EXPECT_TRUE(physics.IsOnPan(box, box % 2 == 1)) << box << " at " << Centre(physics, box).x;
        // Without side flags every box belongs on the right pan.
        EXPECT_EQ(physics.IsWellPlaced(box), box % 2 == 0) << box;
    }
    physics.AssignSides({{"nothing", true}});

    // With no visuals, names match nothing; once named, the first pair of a name counts.
    std::vector<std::unique_ptr<GVObject>> visuals;
    for (int box = 0; box < 6; ++box)
    {
        visuals.push_back(std::make_unique<GVObject>());
        visuals.back()->SetName(FormatPattern("box%d", box));
        physics.SetVisual(box, visuals.back().get());
    }
    physics.AssignSides({{"box1", true}, {"box3", true}, {"box5", true}, {"box1", false}});
    physics.AssignWeights({{"box0", 1}, {"box1", 2}, {"box2", 3}, {"box3", 4}, {"box4", 2}, {"box5", 5}});
    for (int box = 0; box < 6; ++box)
        EXPECT_TRUE(physics.IsWellPlaced(box)) << box;
    int32_t left = 0;
    int32_t right = 0;
    EXPECT_EQ(physics.PanWeight(true, left) + physics.PanWeight(false, right), 11 - 6);
    EXPECT_EQ(left + right, 6);

    // Every box well placed: a hint moves nothing. Box 2 back on the shelf: the hint drops it onto its
    // pan from above, at the height the run's first hint fixed.
    EXPECT_FALSE(MonkeyBoxPhys::HasHintHeight());
    const TVec2 before = Centre(physics, 0);
    EXPECT_TRUE(physics.HintOneBox(kRootX, kRootY));
    EXPECT_TRUE(MonkeyBoxPhys::HasHintHeight());
    EXPECT_EQ(Centre(physics, 0), before);
    StandStill(physics, 2, 2.5f);
    EXPECT_TRUE(physics.HintOneBox(kRootX, kRootY + 40.0f));
    EXPECT_EQ(Centre(physics, 2), TVec2(760.0f / 128.0f, (kRootY - 76.0f) / 128.0f));
    ASSERT_TRUE(StepUntil(physics, [&] { return AllAsleep(physics); }));
    EXPECT_TRUE(physics.IsWellPlaced(2));

    // The visuals follow their bodies, turned as they are, the higher one deeper in front.
    physics.SyncVisuals();
    EXPECT_NEAR(visuals[2]->GetWorld().delta_x, Centre(physics, 2).x * 128.0f, 1e-3f);
    EXPECT_NEAR(visuals[2]->GetWorld().delta_y, Centre(physics, 2).y * 128.0f, 1e-3f);
    EXPECT_NEAR(visuals[2]->GetLocal().delta_z, (1000.0f - Centre(physics, 2).y) / 1000.0f, 1e-3f);
    physics.PlaceAtStart(kRootX, kRootY);
    EXPECT_GT(visuals[0]->GetLocal().delta_z, visuals[2]->GetLocal().delta_z) << "box0 stands above box2";
    for (int box = 0; box < 6; ++box)
        physics.SetVisual(box, nullptr);
}

TEST_F(MonkeyBoxPhysTest, APlacementDropsTheJointOnTheBoxItReplaces)
{
    physics.Grab(Centre(physics, 0));
    ASSERT_NE(physics.GetMouseJoint(), nullptr);
    physics.PlaceSolved(kRootX, kRootY);
    EXPECT_EQ(physics.GetMouseJoint(), nullptr);
    physics.DragTo(TVec2(3.0f, 2.0f));
    physics.ReleaseJoint();
    physics.Step(kTick);
}

TEST_F(MonkeyBoxPhysTest, PosesAreSavedFromTheLastRestAndLoadedStill)
{
    ASSERT_TRUE(StepUntil(physics, [&] { return AllAsleep(physics); }));
    const TVec2 rested = Centre(physics, 4);
    // Lifted into the air and moving: the save keeps where it lay.
    physics.GetItems()[4].body->SetXForm(TVec2(4.0f, 2.0f), 0.3f);
    physics.GetItems()[4].body->SetLinearVelocity(TVec2(0.0f, 2.0f));
    physics.Step(kTick);
    TiXmlElement element("minigame");
    physics.SaveBoxes(&element);
    const TiXmlElement* boxes = element.FirstChildElement("boxes");
    ASSERT_NE(boxes, nullptr);
    std::vector<const TiXmlElement*> saved;
    for (const TiXmlElement* box = boxes->FirstChildElement("box"); box; box = box->NextSiblingElement("box"))
        saved.push_back(box);
    ASSERT_EQ(saved.size(), 6u);
    EXPECT_EQ(std::string(saved[4]->Attribute("pos_x")), FormatPattern("%f", double(rested.x)).CStr());
    EXPECT_EQ(std::string(saved[4]->Attribute("pos_y")), FormatPattern("%f", double(rested.y)).CStr());

    // A fresh world takes the poses back: still, and the saved box where it lay.
    MonkeyBoxPhys other;
    other.BuildWorld(kRootX, kRootY);
    ASSERT_TRUE(other.LoadBoxes(&element));
    for (int box = 0; box < 6; ++box)
    {
        EXPECT_EQ(other.GetItems()[size_t(box)].body->GetLinearVelocity(), TVec2(0.0f, 0.0f));
        EXPECT_NEAR(Centre(other, box).x, Centre(physics, box).x, box == 4 ? 1.0f : 1e-5f);
    }
    EXPECT_NEAR(Centre(other, 4).x, rested.x, 1e-5f);
    EXPECT_NEAR(Centre(other, 4).y, rested.y, 1e-5f);
    ASSERT_TRUE(StepUntil(other, [&] { return AllAsleep(other); }));
    EXPECT_EQ(other.CountInStartArea(), 6);
}

TEST_F(MonkeyBoxPhysTest, DamagedPosesAreRefusedWithNothingMovedAndMissingBoxesStay)
{
    const TVec2 box1 = Centre(physics, 1);
    const char* damaged[] = {
        R"(<m><boxes><box pos_x="4" pos_y="3"/><box pos_x="x" pos_y="3"/></boxes></m>)",
        R"(<m><boxes><box pos_x="4" pos_y="3"/><box pos_x="nan" pos_y="3"/></boxes></m>)",
        R"(<m><boxes><box pos_x="4" pos_y="3"/><box pos_x="40" pos_y="3"/></boxes></m>)",
        R"(<m><boxes><box pos_x="4" pos_y="3"/><box pos_x="4" pos_y="-2"/></boxes></m>)",
        R"(<m><boxes><box pos_x="4" pos_y="3"/><box angle="1e30" pos_x="4" pos_y="3"/></boxes></m>)",
        // Absent numbers read 0: the corner outside the frame.
        R"(<m><boxes><box/></boxes></m>)",
    };
    for (const char* text : damaged)
    {
        TiXmlDocument document;
        document.Parse(text);
        EXPECT_FALSE(physics.LoadBoxes(document.RootElement())) << text;
        EXPECT_EQ(Centre(physics, 0), TVec2(330.0f / 128.0f, (kRootY + 99.0f) / 128.0f)) << text;
    }
    // Two boxes listed: the other four stay where they are.
    TiXmlDocument document;
    document.Parse(
        R"(<m><boxes><box pos_x="4" pos_y="3" angle="0.5"/><box pos_x="5" pos_y="3"/></boxes></m>)");
    ASSERT_TRUE(physics.LoadBoxes(document.RootElement()));
    EXPECT_EQ(Centre(physics, 0), TVec2(4.0f, 3.0f));
    EXPECT_FLOAT_EQ(physics.GetItems()[0].body->GetAngle(), 0.5f);
    EXPECT_NE(Centre(physics, 1), box1);
    EXPECT_EQ(Centre(physics, 2), TVec2(330.0f / 128.0f, (kRootY + 159.0f) / 128.0f));
    // No "boxes" at all: nothing moves.
    TiXmlElement empty("minigame");
    EXPECT_TRUE(physics.LoadBoxes(&empty));
    EXPECT_EQ(Centre(physics, 0), TVec2(4.0f, 3.0f));
}

// ---- Debug drawing ----------------------------------------------------------------------------------

class DebugPhysDrawTest : public testing::Test
{
protected:
    DebugPhysDrawTest()
    {
        graphics.device = &device;
        renderer = StartRenderer(graphics, 1024, 768);
        effect.SetScale(128.0f);
    }
    ~DebugPhysDrawTest() override
    {
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    // The draw calls of one frame's 2D block, as (primitive, primitive count).
    std::vector<std::pair<int, int>> Frame(const std::function<void()>& draw)
    {
        device.ClearCalls();
        EXPECT_TRUE(renderer->BeginDraw());
        EXPECT_TRUE(renderer->Begin2d());
        draw();
        renderer->End2d();
        renderer->EndDraw();
        std::vector<std::pair<int, int>> calls;
        for (const TRecordedCall& call : device.Calls())
            if (call.name == "DrawPrimitiveUP" || call.name == "DrawIndexedPrimitiveUP")
                calls.emplace_back(int(call.args[0]), int(call.args[call.name == "DrawPrimitiveUP" ? 1 : 3]));
        return calls;
    }

    std::vector<TColourVertex> LastVertices() const
    {
        const std::vector<uint8_t> bytes = device.LastDrawVertices();
        std::vector<TColourVertex> vertices(bytes.size() / sizeof(TColourVertex));
        if (!vertices.empty())
            std::memcpy(static_cast<void*>(vertices.data()), bytes.data(),
                        vertices.size() * sizeof(TColourVertex));
        return vertices;
    }

    test::TFakePlatform graphics;
    TRecordingDevice device{1024, 768};
    TRenderer* renderer = nullptr;
    GDebugPhysDrawEffect effect;
};

TEST_F(DebugPhysDrawTest, ASolidPolygonIsAHalfTransparentFanThenAClosedStripAtDepthOne)
{
    const TVec2 pentagon[5] = {{1, 1}, {2, 1}, {2.5f, 1.5f}, {2, 2}, {1, 2}};
    const TColor colour{0.5f, 0.9f, 0.5f, 0.2f};
    EXPECT_EQ(Frame([&] { effect.DrawSolidPolygon(pentagon, 5, colour); }),
              (std::vector<std::pair<int, int>>{{PT_TRIANGLEFAN, 3}, {PT_LINESTRIP, 5}}));
    const std::vector<TColourVertex> strip = LastVertices();
    ASSERT_EQ(strip.size(), 6u);
    for (size_t i = 0; i < strip.size(); ++i)
    {
        EXPECT_FLOAT_EQ(strip[i].x, pentagon[i % 5].x * 128.0f) << i;
        EXPECT_FLOAT_EQ(strip[i].y, pentagon[i % 5].y * 128.0f) << i;
        EXPECT_FLOAT_EQ(strip[i].z, 1.0f);
        EXPECT_EQ(strip[i].colour.GetAlpha(), 255) << "the outline ignores the colour's alpha";
    }
    Frame([&] { effect.DrawPolygon(pentagon, 4, colour); });
    EXPECT_EQ(LastVertices().size(), 5u);

    // The fan alone: its own vertices, half transparent, untextured.
    renderer->GetDefaultEffect()->SetBlendMode(1);
    Frame(
        [&]
        {
            effect.DrawSolidPolygon(pentagon, 5, colour);
            EXPECT_EQ(renderer->GetDefaultEffect()->GetBlendMode(), 0);
        });
    EXPECT_EQ(device.CallsNamed("DrawPrimitiveUP").size(), 2u);
}

TEST_F(DebugPhysDrawTest, CirclesHaveSeventeenOutlineVerticesAndSixteenInTheirFan)
{
    const TColor colour{1.0f, 0.5f, 0.0f, 1.0f};
    EXPECT_EQ(Frame([&] { effect.DrawCircle(TVec2(2.0f, 3.0f), 0.5f, colour); }),
              (std::vector<std::pair<int, int>>{{PT_LINESTRIP, 16}}));
    const std::vector<TColourVertex> circle = LastVertices();
    ASSERT_EQ(circle.size(), 17u);
    EXPECT_FLOAT_EQ(circle[0].x, 2.5f * 128.0f);
    EXPECT_FLOAT_EQ(circle[0].y, 3.0f * 128.0f);
    EXPECT_FLOAT_EQ(circle[4].x, 2.0f * 128.0f);
    EXPECT_NEAR(circle[4].y, 3.5f * 128.0f, 1e-3f);
    EXPECT_EQ(circle[16].x, circle[0].x);
    EXPECT_EQ(circle[16].y, circle[0].y);

    EXPECT_EQ(Frame([&] { effect.DrawSolidCircle(TVec2(2.0f, 3.0f), 0.5f, TVec2(0.0f, 1.0f), colour); }),
              (std::vector<std::pair<int, int>>{{PT_TRIANGLEFAN, 14}, {PT_LINESTRIP, 16}, {PT_LINELIST, 1}}));
    const std::vector<TColourVertex> radius = LastVertices();
    ASSERT_EQ(radius.size(), 2u);
    EXPECT_FLOAT_EQ(radius[1].y, 3.5f * 128.0f);

    EXPECT_EQ(Frame([&] { effect.DrawXForm(TVec2(1.0f, 1.0f), TVec2(1.0f, 0.0f), TVec2(0.0f, 1.0f)); }),
              (std::vector<std::pair<int, int>>{{PT_LINELIST, 1}, {PT_LINELIST, 1}}));
    const std::vector<TColourVertex> axis = LastVertices();
    ASSERT_EQ(axis.size(), 2u);
    EXPECT_FLOAT_EQ(axis[1].y, 1.4f * 128.0f);
    EXPECT_EQ(axis[1].colour.GetValue(), 0xFF00FF00u);
}

TEST_F(DebugPhysDrawTest, TheAttachedWorldDrawsEveryShapeAndACloneDrawsNothing)
{
    MonkeyBoxPhys physics;
    physics.BuildWorld(kRootX, kRootY);
    GVObject owner;
    std::unique_ptr<GIVEffect> clone = effect.Clone(owner);
    EXPECT_TRUE(Frame([&] { effect.DrawAfter(); }).empty());

    physics.AttachDebugDraw(&effect);
    EXPECT_EQ(effect.GetPhysics(), &physics);
    EXPECT_EQ(effect.GetScale(), 128.0f);
    EXPECT_TRUE(effect.ReplacesOwnDraw());
    const std::vector<std::pair<int, int>> calls = Frame([&] { effect.DrawAfter(); });
    // Every box of the world (15 fixed, 6 boxes) as a fill of two triangles and a four-line outline.
    int fills = 0;
    int outlines = 0;
    for (const auto& [primitive, count] : calls)
    {
        fills += (primitive == PT_TRIANGLELIST || primitive == PT_TRIANGLEFAN) ? count / 2 : 0;
        outlines += primitive == PT_LINESTRIP && count == 4 ? 1 : 0;
    }
    EXPECT_EQ(outlines, 21);
    EXPECT_EQ(fills, 21);

    auto& copy = static_cast<GDebugPhysDrawEffect&>(*clone);
    EXPECT_EQ(copy.GetPhysics(), nullptr);
    EXPECT_TRUE(Frame([&] { copy.DrawAfter(); }).empty());
    physics.AttachDebugDraw(nullptr);
    EXPECT_EQ(effect.GetPhysics(), nullptr);
}

} // namespace
} // namespace KV50
