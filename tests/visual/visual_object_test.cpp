/*
 * Unit tests of GVObject and its GObjVData records. The record tests fix the per-field rules:
 * position, rotation and depth add, alpha and scale multiply, and visibility follows the source.
 * The world tests build a parent that is scaled and turned and check that a child's offset goes
 * through both, while a state's offset is added afterwards in world space. Further tests cover
 * depth tolerance, tree search and reparenting, state setting by depth and by name, the bounding
 * box built from frame pivot, flips, scale and rotation, hit testing, and cloning. Trees come from
 * MakeObject and AddNamedChild, states from AddState.
 */
#include "game/visual/tree_walk.h"
#include "game/visual/visual_object.h"
#include "visual/visual_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

// A quarter turn in radians, the unit the rotate field holds: WorldTest writes it straight into
// rotate and compares the child's world rotate with it.
constexpr float kQuarterTurn = 1.5707964f;

// Builds a record from the listed fields; every other field keeps its default.
GObjVData Record(float x, float y, float alpha, float sx, float sy, float rotate, float z, bool visible)
{
    GObjVData r;
    r.delta_x = x;
    r.delta_y = y;
    r.alpha = alpha;
    r.scale_x = sx;
    r.scale_y = sy;
    r.rotate = rotate;
    r.delta_z = z;
    r.visible = visible;
    return r;
}

void ExpectRecord(const GObjVData& want, const GObjVData& got)
{
    EXPECT_FLOAT_EQ(got.delta_x, want.delta_x);
    EXPECT_FLOAT_EQ(got.delta_y, want.delta_y);
    EXPECT_FLOAT_EQ(got.alpha, want.alpha);
    EXPECT_FLOAT_EQ(got.scale_x, want.scale_x);
    EXPECT_FLOAT_EQ(got.scale_y, want.scale_y);
    EXPECT_FLOAT_EQ(got.rotate, want.rotate);
    EXPECT_FLOAT_EQ(got.delta_z, want.delta_z);
    EXPECT_EQ(got.visible, want.visible);
}

TEST(ObjVDataTest, ComposesAndCopiesOnlyWhatTheMaskNames)
{
    const GObjVData target = Record(1, 2, 0.5f, 2, 3, 0.25f, 4, true);
    const GObjVData source = Record(10, 20, 0.5f, 4, 5, 0.5f, 6, false);
    struct Case
    {
        uint32_t mask;
        GObjVData composed;
        GObjVData copied;
    };
    // Mask bits: 1 position, 2 alpha, 4 scale, 32 rotation, 64 depth, 256 visible. Composing adds
    // position (1 + 10 = 11, 2 + 20 = 22), rotation (0.25 + 0.5) and depth (4 + 6), multiplies
    // alpha (0.5 × 0.5) and scale (2 × 4 = 8, 3 × 5 = 15), and takes visible false from the
    // source. Copying replaces only the named fields, and 511 covers them all.
    const Case cases[] = {
        {1, Record(11, 22, 0.5f, 2, 3, 0.25f, 4, true), Record(10, 20, 0.5f, 2, 3, 0.25f, 4, true)},
        {2, Record(1, 2, 0.25f, 2, 3, 0.25f, 4, true), Record(1, 2, 0.5f, 2, 3, 0.25f, 4, true)},
        {4, Record(1, 2, 0.5f, 8, 15, 0.25f, 4, true), Record(1, 2, 0.5f, 4, 5, 0.25f, 4, true)},
        {32, Record(1, 2, 0.5f, 2, 3, 0.75f, 4, true), Record(1, 2, 0.5f, 2, 3, 0.5f, 4, true)},
        {64, Record(1, 2, 0.5f, 2, 3, 0.25f, 10, true), Record(1, 2, 0.5f, 2, 3, 0.25f, 6, true)},
        {256, Record(1, 2, 0.5f, 2, 3, 0.25f, 4, false), Record(1, 2, 0.5f, 2, 3, 0.25f, 4, false)},
        {511, Record(11, 22, 0.25f, 8, 15, 0.75f, 10, false), Record(10, 20, 0.5f, 4, 5, 0.5f, 6, false)},
        // Other masks (combinations, the frame bit) change nothing.
        {128, target, target},
        {3, target, target},
        {0, target, target},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        GObjVData composed = target;
        GObjVData::ComposeMasked(composed, c.mask, source);
        ExpectRecord(c.composed, composed);
        GObjVData copied = target;
        // A colour that differs from the source's shows that CopyMasked leaves colour alone for
        // every mask.
        copied.colour = TColor(0.1f, 0.2f, 0.3f, 0.4f);
        GObjVData::CopyMasked(source, c.mask, copied);
        ExpectRecord(c.copied, copied);
        EXPECT_EQ(copied.colour, TColor(0.1f, 0.2f, 0.3f, 0.4f));
    }
}

TEST(ObjVDataTest, DifferenceUndoesComposeAndCopyAllKeepsTheChangedMask)
{
    GObjVData base = Record(5, 6, 0.5f, 2, 0, 1, 3, true);
    GObjVData value = Record(1, 2, 0.8f, 3, 7, 0.5f, 4, true);
    GObjVData composed = value;
    // Composing with base and then taking the difference must give value back. Only scale_y
    // differs: 7 × 0 = 0, and undoing it divides by zero.
    GObjVData::Compose(composed, base);
    GObjVData::Difference(composed, base);
    // A zero divisor gives 0 rather than a division.
    ExpectRecord(Record(1, 2, 0.8f, 3, 0, 0.5f, 4, true), composed);

    GObjVData target;
    target.changed = 77;
    base.colour = TColor(0, 1, 0, 1);
    // CopyAll copies every field, colour included, but keeps the target's own changed mask.
    GObjVData::CopyAll(base, target);
    EXPECT_EQ(target.changed, 77u);
    EXPECT_EQ(target.colour, TColor(0, 1, 0, 1));
    ExpectRecord(base, target);
}

// parent (100, 100) turned a quarter and scaled 2, with one child at local (10, 0).
class WorldTest : public testing::Test
{
protected:
    void SetUp() override
    {
        parent = MakeObject("parent", 100, 100, 5);
        parent->GetLocal().rotate = kQuarterTurn;
        parent->GetLocal().scale_x = parent->GetLocal().scale_y = 2;
        // Writing GetLocal directly marks nothing, so the world record is recomputed only through
        // this Invalidate.
        GVObject::Invalidate(parent.get(), kUpdateAll);
        child = AddNamedChild(parent.get(), "child", 10, 0, 1);
    }

    void ExpectAt(const GVObject* object, float x, float y)
    {
        EXPECT_NEAR(object->GetWorld().delta_x, x, 1e-3f);
        EXPECT_NEAR(object->GetWorld().delta_y, y, 1e-3f);
    }

    std::unique_ptr<GVObject> parent;
    GVObject* child = nullptr;
};

TEST_F(WorldTest, ParentsScaleAndTurnTheOffsetButNotTheStateOffset)
{
    // Offset (10, 0) scaled by 2 is (20, 0), turned a quarter it is (0, 20), and added to (100,
    // 100) it gives (100, 120). Depth is 5 + 1 = 6, and scale and rotation come from the parent.
    ExpectAt(child, 100, 120);
    EXPECT_FLOAT_EQ(child->GetWorld().scale_x, 2);
    EXPECT_FLOAT_EQ(child->GetWorld().rotate, kQuarterTurn);
    EXPECT_FLOAT_EQ(child->GetWorld().delta_z, 6);

    AddState(*child, "shifted")->GetRecord().delta_x = 5;
    ASSERT_TRUE(child->GetStates().SetState("shifted"));
    // The state's +5 is added after the parent's scale and turn, so it only moves x.
    ExpectAt(child, 105, 120);
}

TEST_F(WorldTest, EachParentChangeRecomputesOnlyItsPart)
{
    AddState(*child, "shifted")->GetRecord().delta_x = 5;
    child->GetStates().SetState("shifted");
    struct Case
    {
        const char* name;
        std::function<void()> change;
        float x, y, alpha, scale, z;
        bool visible;
    };
    // Each case builds on the one before. Moving the parent to (200, 100) gives 205, 120. Scale_x
    // 1 shortens the turned offset to (0, 10), giving 205, 110, while scale_y stays 2. Turning
    // back to 0 gives (10, 0), so 200 + 10 + 5 = 215, 100. Depth -1 + 1 = 0.
    const Case cases[] = {
        {"move", [&] { GVObject::SetPositionXY(parent.get(), 200, 100); }, 205, 120, 1, 2, 6, true},
        {"scale", [&] { GVObject::SetScaleX(parent.get(), 1); }, 205, 110, 1, 2, 6, true},
        {"turn", [&] { GVObject::SetRotation(parent.get(), 0, true); }, 215, 100, 1, 2, 6, true},
        {"alpha", [&] { GVObject::SetAlpha(parent.get(), 0.5f); }, 215, 100, 0.5f, 2, 6, true},
        {"depth", [&] { GVObject::SetDepth(parent.get(), -1); }, 215, 100, 0.5f, 2, 0, true},
        {"hide", [&] { GVObject::SetVisible(parent.get(), false); }, 215, 100, 0.5f, 2, 0, false},
        {"show", [&] { GVObject::SetVisible(parent.get(), true); }, 215, 100, 0.5f, 2, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each change sets its mask bit in the child's changed field. Nothing clears the field
        // between cases, so the bits add up: 1, 2, 4, 32, 64 and 256 make 0x167.
        c.change();
        ExpectAt(child, c.x, c.y);
        EXPECT_FLOAT_EQ(child->GetWorld().alpha, c.alpha);
        EXPECT_FLOAT_EQ(child->GetWorld().scale_y, c.scale);
        EXPECT_FLOAT_EQ(child->GetWorld().delta_z, c.z);
        EXPECT_EQ(child->GetWorld().visible, c.visible);
    }
    // Every mask applied since the last draw is recorded.
    EXPECT_EQ(child->GetWorld().changed & 0x167u, 0x167u);
}

TEST_F(WorldTest, PositionHelpersPlaceTheObject)
{
    GVObject::SetRotation(parent.get(), 0, true);
    GVObject::SetScaleX(parent.get(), 1);
    GVObject::SetScaleY(parent.get(), 1);
    // The parent is now unturned and unscaled at (100, 100), so the child's local offset becomes
    // (200, -50).
    GVObject::SetWorldPosition(child, 300, 50);
    ExpectAt(child, 300, 50);
    GVObject* grandchild = AddNamedChild(child, "grandchild");
    GVObject::SetPositionInRoot(grandchild, TVec2(7, 8));
    // Less the ancestors' own offsets, the root's included: (200, -50) and (100, 100).
    EXPECT_FLOAT_EQ(grandchild->GetLocal().delta_x, 7 - 300);
    EXPECT_FLOAT_EQ(grandchild->GetLocal().delta_y, 8 - 50);
}

TEST(VisualObjectTest, SetDepthIgnoresChangesWithinTheTolerance)
{
    std::unique_ptr<GVObject> object = MakeObject("o", 0, 0, 10);
    object->ClearWorldChanged();
    // A step of 0.0005 at depth 10 is ignored and sets no changed bit, while 0.01 is applied.
    GVObject::SetDepth(object.get(), 10.0005f);
    EXPECT_FLOAT_EQ(object->GetLocal().delta_z, 10);
    EXPECT_EQ(object->GetWorld().changed, 0u);
    GVObject::SetDepth(object.get(), 10.01f);
    EXPECT_FLOAT_EQ(object->GetWorld().delta_z, 10.01f);

    std::unique_ptr<GVObject> zero = MakeObject("z");
    // From 0, a step of only 0.00001 is applied, so the tolerance is not a fixed absolute step.
    GVObject::SetDepth(zero.get(), 0.00001f);
    EXPECT_FLOAT_EQ(zero->GetWorld().delta_z, 0.00001f);
    GVObject::SetDepth(zero.get(), 0.0f);
    EXPECT_FLOAT_EQ(zero->GetWorld().delta_z, 0.0f);
}

// root -> a -> (b -> c, d); every object but "a" named "x" has the state "found" where marked.
class TreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = MakeObject("root");
        a = AddNamedChild(root.get(), "a");
        b = AddNamedChild(a, "twin");
        c = AddNamedChild(b, "c");
        // b and d share the name "twin"; b is a's first child and holds c.
        d = AddNamedChild(a, "twin");
    }

    std::unique_ptr<GVObject> root;
    GVObject* a = nullptr;
    GVObject* b = nullptr;
    GVObject* c = nullptr;
    GVObject* d = nullptr;
};

TEST_F(TreeTest, FindChildTakesTheFirstInWalkOrderAndStops)
{
    // The search checks the start object itself first.
    EXPECT_EQ(GVObject::FindChild(root.get(), "root"), root.get());
    // Of the two "twin"s, the first child b is found, not d.
    EXPECT_EQ(GVObject::FindChild(root.get(), "twin"), b);
    EXPECT_EQ(GVObject::FindChild(root.get(), "c"), c);
    EXPECT_EQ(GVObject::FindChild(root.get(), "none"), nullptr);
    EXPECT_EQ(GVObject::FindChild(nullptr, "root"), nullptr);

    GObjectFinder finder{"a"};
    c->SetName("a");
    WalkTree(a, finder, -1);
    // Started at a with c also renamed "a", the finder stops at its first match and counts only
    // one.
    EXPECT_EQ(finder.result, a);
    EXPECT_EQ(finder.matches, 1);

    EXPECT_EQ(GVObject::GetChild(a, 1), d);
    // Indexes below zero or past the last child give null.
    EXPECT_EQ(GVObject::GetChild(a, -1), nullptr);
    EXPECT_EQ(GVObject::GetChild(a, 2), nullptr);
}

TEST_F(TreeTest, SetStateReachesAsDeepAsAsked)
{
    AddState(*c, "found");
    struct Case
    {
        int depth;
        bool found;
    };
    // c is three levels below root, so depths 0 to 2 stop short; 3 and the unlimited -1 reach it.
    for (const Case& k : {Case{0, false}, Case{1, false}, Case{2, false}, Case{3, true}, Case{-1, true}})
    {
        SCOPED_TRACE(k.depth);
        EXPECT_EQ(GVObject::SetState(root.get(), "found", k.depth), k.found);
    }

    for (GVObject* object : {root.get(), a, b, d})
    {
        AddState(*object, "open");
    }
    AddState(*c, "open");
    // Depth 1 reaches a but not its child b.
    EXPECT_TRUE(GVObject::SetState(root.get(), "open", 1));
    EXPECT_NE(a->GetStates().GetCurrentState(), nullptr);
    EXPECT_EQ(b->GetStates().GetCurrentState(), nullptr);
    EXPECT_FALSE(GVObject::SetState(nullptr, "open", -1));
}

TEST_F(TreeTest, SetStatesByNameSkipsTheStartObject)
{
    for (GVObject* object : {root.get(), a, b, c, d})
    {
        AddState(*object, "open");
        AddState(*object, "closed");
    }
    std::map<str, str> states = {{"root", "open"}, {"twin", "open"}};
    // The start object is skipped even though "root" is mapped. Both "twin"s take their mapped
    // "open", and a and c, which are unmapped, take the default "closed".
    EXPECT_TRUE(GVObject::SetStatesByName("closed", root.get(), states, -1));
    EXPECT_EQ(root->GetStates().GetCurrentState(), nullptr);
    EXPECT_STREQ(a->GetStates().GetCurrentState()->GetName().CStr(), "closed");
    EXPECT_STREQ(b->GetStates().GetCurrentState()->GetName().CStr(), "open");
    EXPECT_STREQ(d->GetStates().GetCurrentState()->GetName().CStr(), "open");
    EXPECT_STREQ(c->GetStates().GetCurrentState()->GetName().CStr(), "closed");

    // Without a default only mapped objects are touched; a name given counts even without state.
    std::unique_ptr<GVObject> other = MakeObject("start");
    AddNamedChild(other.get(), "plain");
    // With an empty default only mapped objects are touched, and "plain" is not mapped, so nothing
    // is set.
    EXPECT_FALSE(GVObject::SetStatesByName("", other.get(), states, -1));
    EXPECT_TRUE(GVObject::SetStatesByName("nowhere", other.get(), states, -1));
    // Depth 0 covers only the start object, which is skipped, so the call returns false.
    EXPECT_FALSE(GVObject::SetStatesByName("closed", root.get(), states, 0));
}

TEST_F(TreeTest, AddChildMovesAndRemoveChildHandsBack)
{
    // Adding an existing child moves it to the end; d was already last.
    GVObject::AddChild(a, d);
    EXPECT_EQ(GVObject::GetChild(a, 1), d);
    // b moves behind d, so the two swap indexes.
    GVObject::AddChild(a, b);
    EXPECT_EQ(GVObject::GetChild(a, 0), d);
    EXPECT_EQ(GVObject::GetChild(a, 1), b);

    // Moving to another parent recomputes the moved object alone.
    GVObject::SetPositionXY(root.get(), 50, 0);
    GVObject::SetPositionXY(c, 1, 0);
    std::unique_ptr<GVObject> other = MakeObject("other", 1000, 0);
    GVObject::AddChild(other.get(), b);
    EXPECT_EQ(b->GetParent(), other.get());
    EXPECT_EQ(a->GetChildCount(), 1);
    // b has offset 0, so its world x is the new parent's 1000.
    EXPECT_FLOAT_EQ(b->GetWorld().delta_x, 1000);
    // c still shows 50 + 1 from before the move until its own record is recomputed.
    EXPECT_FLOAT_EQ(c->GetWorld().delta_x, 51);
    GVObject::Invalidate(b, kUpdateAll);
    EXPECT_FLOAT_EQ(c->GetWorld().delta_x, 1001);

    // Removing from a parent that does not hold the object, or removing null, hands back nothing.
    EXPECT_EQ(GVObject::RemoveChild(a, b), nullptr);
    EXPECT_EQ(GVObject::RemoveChild(a, nullptr), nullptr);
    std::unique_ptr<GVObject> removed = GVObject::RemoveChild(other.get(), b);
    EXPECT_EQ(removed.get(), b);
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(other->GetChildCount(), 0);

    // A tree never takes itself in.
    GVObject::AddChild(c, b);
    EXPECT_EQ(c->GetChildCount(), 0);
    EXPECT_EQ(b->GetParent(), nullptr);
    GVObject::AddChild(d, root.get());
    EXPECT_EQ(root->GetParent(), nullptr);
}

// A 20 x 10 frame with its pivot at (5, 5), current, on an object at (100, 100).
class BoxTest : public testing::Test
{
protected:
    void SetUp() override
    {
        object = MakeObject("o", 100, 100);
        GVFrame frame;
        frame.right = 20;
        frame.bottom = 10;
        frame.cx = 5;
        frame.cy = 5;
        object->GetFrames().Add(frame);
        // The frame spans 0..20 by 0..10 with its pivot at (5, 5), so at (100, 100) the box is
        // 95..115 by 95..105.
        object->GetFrames().SelectFrame(0);
    }

    void ExpectBox(float l, float t, float r, float b)
    {
        const GVBoundingBox& box = object->GetBoundingBox();
        EXPECT_NEAR(box.left, l, 1e-3f);
        EXPECT_NEAR(box.top, t, 1e-3f);
        EXPECT_NEAR(box.right, r, 1e-3f);
        EXPECT_NEAR(box.bottom, b, 1e-3f);
    }

    std::unique_ptr<GVObject> object;
};

TEST_F(BoxTest, FollowsPivotFlipsScaleAndRotation)
{
    ExpectBox(95, 95, 115, 105);
    struct Case
    {
        int frameFlip;
        int objectFlip;
        float l, t, r, b;
    };
    // A horizontal flip mirrors the pivot: left = 100 − (20 − 5) = 85. Frame and object flips
    // cancel when both are horizontal. A vertical flip changes nothing because cy = 5 is the
    // middle of 10 rows. kFlipBoth with a vertical object flip leaves horizontal.
    const Case cases[] = {
        {kFlipHorizontal, kFlipNone, 85, 95, 105, 105},       {kFlipNone, kFlipHorizontal, 85, 95, 105, 105},
        {kFlipHorizontal, kFlipHorizontal, 95, 95, 115, 105}, {kFlipVertical, kFlipNone, 95, 95, 115, 105},
        {kFlipBoth, kFlipVertical, 85, 95, 105, 105},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.frameFlip << "/" << c.objectFlip);
        object->GetFrames().Get(0)->flip = c.frameFlip;
        object->SetFlip(c.objectFlip);
        // Refresh is called after both flips are written and before the box is read.
        object->Refresh();
        ExpectBox(c.l, c.t, c.r, c.b);
    }
    object->GetFrames().Get(0)->flip = kFlipNone;
    object->SetFlip(kFlipNone);

    GVObject::SetScaleX(object.get(), 2);
    // Scale_x 2 doubles both sides about the position: 100 − 10 = 90 and 100 + 30 = 130.
    ExpectBox(90, 95, 130, 105);
    GVObject::SetRotation(object.get(), 90, false);
    // Scaled about the position, then turned a quarter clockwise about it.
    ExpectBox(95, 90, 105, 130);
}

TEST_F(BoxTest, AMoveAfterDrawingTranslatesTheBoxItWasBuiltFor)
{
    GVObject::SetScaleX(object.get(), 2);
    GVObject::SetScaleY(object.get(), 2);
    // A scale of 2 gives x 100 − 10 .. 100 + 30 and y 100 − 10 .. 100 + 10.
    ExpectBox(90, 90, 130, 110);
    // The drawing clears the changed bits; from then on a move only translates the box.
    object->ClearWorldChanged();
    GVObject::SetPositionXY(object.get(), 101, 100);
    ExpectBox(91, 90, 131, 110);
    object->ClearWorldChanged();
    object->SetFlip(kFlipHorizontal);
    object->Refresh();
    GVObject::SetPositionXY(object.get(), 111, 110);
    // The flipped, scaled box about (100, 100) is x 70..110 and y 90..110; moving by (11, 10)
    // gives 81..121 and 100..120.
    ExpectBox(81, 100, 121, 120);
}

TEST_F(BoxTest, NoFrameNoBox)
{
    // Index 5 is past the only frame, so there is no current frame.
    object->GetFrames().SelectFrame(5);
    EXPECT_EQ(object->GetCurrentFrame(), nullptr);
    GVObject::SetPositionXY(object.get(), 500, 500);
    // Without a frame the last box stays put, even after the move.
    ExpectBox(95, 95, 115, 105);
    object->GetFrames().SelectFrame(0);
    // Selecting the frame again builds the box at the new position.
    ExpectBox(495, 495, 515, 505);
    object->SetCurrentFramePivot(0, 0);
    ExpectBox(500, 500, 520, 510);
    // Changing the pivot moves the box and sets the frame bit.
    EXPECT_NE(object->GetWorld().changed & kUpdateFrame, 0u);
}

TEST(HitTestTest, TheLastAcceptingObjectOfTheWalkWins)
{
    std::unique_ptr<GVObject> parent = MakeObject("parent", 100, 100);
    GVObject* child = AddNamedChild(parent.get(), "child");
    GVObject* grandchild = AddNamedChild(child, "grandchild");
    GVObject* deep = AddNamedChild(child, "deep", 0, 0, -1000000.5f);
    // Objects without a hit tester are never hit.
    EXPECT_EQ(parent->HitTest(TVec2(100, 100)), nullptr);

    // Each tester is a rectangle given relative to its object.
    parent->SetHitTester(GHTRect::Around(*parent, -10, -10, 10, 10));
    child->SetHitTester(GHTRect::Around(*child, -10, -10, 10, 10));
    grandchild->SetHitTester(GHTRect::Around(*grandchild, -5, -5, 5, 5));
    deep->SetHitTester(GHTRect::Around(*deep, -50, -50, 50, 50));
    // With these testers the parent wins, even where the grandchild's rectangle also covers the
    // point.
    EXPECT_EQ(parent->HitTest(TVec2(100, 100)), parent.get());
    EXPECT_EQ(parent->HitTestXY(300, 100), nullptr);

    // Only after the parent's tester is rebuilt with the extra -1 argument do the children's
    // rectangles win.
    parent->SetHitTester(GHTRect::Around(*parent, -10, -10, 10, 10, -1));
    // (103, 103) lies inside the grandchild's ±5 rectangle, so it wins; (108, 108) lies outside
    // it, so the child wins.
    EXPECT_EQ(parent->HitTest(TVec2(103, 103)), grandchild);
    EXPECT_EQ(parent->HitTest(TVec2(108, 108)), child);
    // Below -1,000,000 nothing is ever hit; at exactly that depth it may be.
    EXPECT_EQ(parent->HitTest(TVec2(140, 140)), nullptr);
    deep->GetLocal().delta_z = -1000000.0f;
    GVObject::Invalidate(deep, kUpdateDepth);
    EXPECT_EQ(parent->HitTest(TVec2(140, 140)), deep);
}

TEST(VisualObjectCloneTest, ClonesCarryDescriptionButNoLiveState)
{
    std::unique_ptr<GVObject> source = MakeObject("source", 10, 20, 3);
    source->GetLocal().colour = TColor(1, 0, 0, 1);
    source->GetImages().Add(std::make_unique<GQWVTexture>("img"));
    GVFrame frame;
    frame.right = frame.bottom = 4;
    source->GetFrames().Add(frame);
    source->GetFrames().SelectFrame(0);
    AddState(*source, "open", 1);
    source->GetStates().SetState("open");
    source->SetHitTester(GHTRect::Around(*source, -3, -3, 3, 3));
    auto effect = std::make_unique<TFakeEffect>();
    effect->name = "glow";
    source->GetEffects().Add("glow", std::move(effect));
    source->SetUserValue(9);
    GVObject* child = AddNamedChild(source.get(), "child", 1, 1);
    AddNamedChild(child, "grandchild", 1, 1);

    // The clone keeps name, colour, position, images, frame and state definitions, the hit tester
    // and effects. Its current frame, current state and user value start empty, and its children
    // are new objects.
    std::unique_ptr<GVObject> clone(source->CloneTree(nullptr));
    EXPECT_STREQ(clone->GetName().CStr(), "source");
    EXPECT_EQ(clone->GetLocal().colour, TColor(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(clone->GetWorld().delta_x, 10);
    EXPECT_EQ(clone->GetImages().Count(), 1);
    EXPECT_EQ(clone->GetFrames().Count(), 1);
    EXPECT_EQ(clone->GetCurrentFrame(), nullptr);
    EXPECT_EQ(clone->GetStates().GetStateCount(), 1);
    EXPECT_EQ(clone->GetStates().GetCurrentState(), nullptr);
    ASSERT_NE(clone->GetHitTester(), nullptr);
    // (12, 22) lies within ±3 of (10, 20), so the clone's tester is placed on the clone.
    EXPECT_TRUE(clone->GetHitTester()->IsHit(TVec2(12, 22)));
    ASSERT_NE(clone->GetEffects().FindEffect("glow"), nullptr);
    // The cloned effect's owner is the clone, not the source.
    EXPECT_EQ(static_cast<TFakeEffect*>(clone->GetEffects().FindEffect("glow"))->owner_, clone.get());
    EXPECT_EQ(clone->GetUserValue(), 0);
    EXPECT_FALSE(clone->IsPrototype());
    ASSERT_NE(GVObject::FindChild(clone.get(), "grandchild"), nullptr);
    // The grandchild's world x is 10 + 1 + 1 = 12.
    EXPECT_FLOAT_EQ(GVObject::FindChild(clone.get(), "grandchild")->GetWorld().delta_x, 12);
    EXPECT_NE(GVObject::FindChild(clone.get(), "child"), child);

    // The clone's animators are bound to the clone's state set.
    clone->GetStates().SetState("open");
    TFakeAnimator* animator = RunningFake(*clone);
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->GetStates(), &clone->GetStates());
}

} // namespace
} // namespace KV50::test
