// The table of hit boxes: after every kind of change that moves where an object is hit (its move,
// its parent's move, its depth, its visibility, a new tester, a tester that walks into children, the
// list itself, an object destroyed, another table taking an object over), a click filtered through
// the boxes finds what asking every object finds, at every point of a grid.

#include "game/visual/hit_boxes.h"
#include "game/visual/hit_tester.h"
#include "game/visual/visual_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

// Deepest wins, ties keep the earlier; the boxes only pass over objects first when given.
GVObject* Click(const std::vector<GVObject*>& objects, GVHitBoxes* boxes, TVec2 at)
{
    float best = kHitTestDepthThreshold;
    GVObject* result = nullptr;
    auto ask = [&](GVObject* object)
    {
        GVObject* hit = object ? object->HitTest(at) : nullptr;
        if (hit && hit->GetWorld().delta_z > best)
        {
            best = hit->GetWorld().delta_z;
            result = hit;
        }
    };
    if (!boxes)
    {
        for (GVObject* object : objects)
            ask(object);
        return result;
    }
    for (const GVHitBoxes::TEntry& entry : boxes->Entries(objects))
        if (entry.Admits(at, best)) ask(objects[entry.index]);
    return result;
}

// The name of the first grid point where the boxes and the full walk disagree; empty when none does.
std::string Disagreement(const std::vector<GVObject*>& objects, GVHitBoxes& boxes)
{
    for (int y = -10; y <= 200; y += 5)
        for (int x = -10; x <= 200; x += 5)
        {
            const TVec2 at{static_cast<float>(x), static_cast<float>(y)};
            GVObject* fast = Click(objects, &boxes, at);
            GVObject* full = Click(objects, nullptr, at);
            if (fast != full)
                return "(" + std::to_string(x) + ", " + std::to_string(y) +
                       "): " + (fast ? fast->GetName().CStr() : "none") + " against " +
                       (full ? full->GetName().CStr() : "none");
        }
    return "";
}

class HitBoxesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = std::make_unique<GVObject>();
        group = Child(root.get(), "group", 0, 0, 0);
        a = Child(group, "a", 20, 20, 1);
        b = Child(group, "b", 50, 40, 2);
        c = Child(root.get(), "c", 100, 100, 1);
        objects = {a, b, c};
    }

    static GVObject* Child(GVObject* parent, const char* name, float x, float y, float depth)
    {
        auto* object = new GVObject();
        object->SetName(name);
        GVObject::AddChild(parent, std::unique_ptr<GVObject>(object));
        GVObject::SetPositionXY(object, x, y);
        GVObject::SetDepth(object, depth);
        object->SetHitTester(GHTRect::Around(*object, 0, 0, 50, 50));
        return object;
    }

    std::unique_ptr<GVObject> root;
    GVObject* group = nullptr;
    GVObject* a = nullptr;
    GVObject* b = nullptr;
    GVObject* c = nullptr;
    std::vector<GVObject*> objects;
};

TEST_F(HitBoxesTest, EveryChangeOfWhereAnObjectIsHitReachesTheBoxes)
{
    GVHitBoxes boxes;
    ASSERT_EQ(Disagreement(objects, boxes), "");
    ASSERT_EQ(Click(objects, &boxes, TVec2(60, 50)), b);
    const struct
    {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"an object moves", [&] { GVObject::SetPositionXY(a, 60, 70); }},
        {"its parent moves", [&] { GVObject::SetPositionXY(group, 30, 10); }},
        {"a depth changes", [&] { GVObject::SetDepth(a, 5); }},
        {"an object is hidden", [&] { GVObject::SetVisible(a, false); }},
        {"its parent is hidden", [&] { GVObject::SetVisible(group, false); }},
        {"the parent shows again", [&] { GVObject::SetVisible(group, true); }},
        {"a tester is replaced", [&] { c->SetHitTester(GHTRect::Around(*c, -80, -80, 10, 10)); }},
        {"a tester walks into children",
         [&]
         {
             Child(c, "c_child", -60, -60, 9);
             c->SetHitTester(GHTRect::Around(*c, 0, 0, 0, 0, 1));
         }},
        {"a child of a walking tester moves",
         [&] { GVObject::SetPositionXY(GVObject::FindChild(c, "c_child"), 0, 0); }},
        {"the parent is scaled", [&] { GVObject::SetScaleX(group, 2.0f); }},
        {"the parent is turned", [&] { GVObject::SetRotation(group, 90.0f, false); }},
    };
    for (const auto& change : changes)
    {
        change.apply();
        EXPECT_EQ(Disagreement(objects, boxes), "") << "after: " << change.change;
    }
}

TEST_F(HitBoxesTest, TheListAndTheObjectsMayGoAndAnotherTableMayTakeThemOver)
{
    GVHitBoxes boxes;
    ASSERT_EQ(Disagreement(objects, boxes), "");
    // The list changes: the caller says so.
    objects = {c, b, a, nullptr};
    boxes.Invalidate();
    EXPECT_EQ(Disagreement(objects, boxes), "") << "a new order and a null member";
    // An object destroyed while watched forgets its table (the sanitizers see a stale pointer).
    std::unique_ptr<GVObject> gone = GVObject::RemoveChild(group, a);
    objects = {c, b};
    boxes.Invalidate();
    gone.reset();
    EXPECT_EQ(Disagreement(objects, boxes), "") << "after an object was destroyed";
    {
        // Two tables over the same objects: each stays right when the other took them last.
        GVHitBoxes other;
        EXPECT_EQ(Disagreement(objects, other), "");
        GVObject::SetPositionXY(b, 0, 0);
        EXPECT_EQ(Disagreement(objects, boxes), "") << "the first table after the second took b";
        GVObject::SetPositionXY(b, 120, 0);
        EXPECT_EQ(Disagreement(objects, other), "") << "the second table after the first took b back";
    }
    GVObject::SetPositionXY(b, 10, 120);
    EXPECT_EQ(Disagreement(objects, boxes), "") << "after the second table went";
    // A table that goes first lets its objects go.
    {
        GVHitBoxes brief;
        brief.Entries(objects);
        EXPECT_NE(c->GetWorldWatch(), nullptr);
    }
    EXPECT_EQ(c->GetWorldWatch(), nullptr);
}

} // namespace
} // namespace KV50::test
