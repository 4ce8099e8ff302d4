/*
 * Tests GVManager's two lists for objects joined with GVObject::AttachToManager: the draw order,
 * sorted by world depth with equal depths in arrival order, and the update list, kept in
 * registration order. The fixture registers three roots and reads the draw order as names;
 * TRecordingRenderer's drawn list shows what a Draw pass actually drew. The tests cover resorting
 * on depth and state changes, hidden objects, double registration, objects that are destroyed,
 * added or moved during an update or draw pass, and managers destroyed before their objects.
 */
#include "game/visual/visual_manager.h"
#include "visual/visual_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

// Turns an object list into names so orders compare as plain strings; each entry is dereferenced,
// so none may be null.
std::vector<std::string> Names(const std::vector<GVObject*>& objects)
{
    std::vector<std::string> names;
    for (const GVObject* object : objects)
    {
        names.push_back(object->GetName().CStr());
    }
    return names;
}

// Three roots registered with depths 5, 1, 5: "first", "low", "second".
class ManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        first = MakeObject("first", 0, 0, 5);
        low = MakeObject("low", 0, 0, 1);
        second = MakeObject("second", 0, 0, 5);
        // Registration order first, low, second is what the update list keeps; only the draw order
        // sorts.
        for (GVObject* object : {first.get(), low.get(), second.get()})
        {
            GVObject::AttachToManager(object, &manager);
        }
    }

    std::vector<std::string> Order() const { return Names(manager.GetDrawOrder()); }

    TRecordingRenderer renderer;
    GVManager manager;
    std::unique_ptr<GVObject> first;
    std::unique_ptr<GVObject> low;
    std::unique_ptr<GVObject> second;
};

TEST_F(ManagerTest, DrawsByDepthWithEqualDepthsInInsertionOrder)
{
    // low has depth 1 and goes ahead of both depth-5 roots, which keep registration order between
    // them.
    EXPECT_EQ(Order(), (std::vector<std::string>{"low", "first", "second"}));
    manager.Draw(nullptr);
    EXPECT_EQ(renderer.drawn, (std::vector<std::string>{"low", "first", "second"}));
    // The update list ignores depth entirely.
    EXPECT_EQ(Names(manager.GetUpdateList()), (std::vector<std::string>{"first", "low", "second"}));
}

TEST_F(ManagerTest, DepthChangesResortBehindEqualDepths)
{
    // Setting the depth it already has is not a change, so first keeps its place ahead of second.
    GVObject::SetDepth(first.get(), 5.0f);
    EXPECT_EQ(Order(), (std::vector<std::string>{"low", "first", "second"}));
    // Leaving depth 5 and coming back puts first behind second: among equal depths the order is
    // arrival at that depth, not registration.
    GVObject::SetDepth(first.get(), 5.5f);
    GVObject::SetDepth(first.get(), 5.0f);
    EXPECT_EQ(Order(), (std::vector<std::string>{"low", "second", "first"}));
    // A state's depth offset counts as well, and so does a parent's.
    AddState(*low, "up")->GetRecord().delta_z = 10;
    low->GetStates().SetState("up");
    // low's world depth is now 1 + 10 = 11, behind both objects at 5.
    EXPECT_EQ(Order(), (std::vector<std::string>{"second", "first", "low"}));
    // NaN depths sort last instead of breaking the order.
    GVObject::SetDepth(second.get(), std::nanf(""));
    // second, now NaN, goes after low at 11.
    EXPECT_EQ(Order(), (std::vector<std::string>{"first", "low", "second"}));
}

TEST_F(ManagerTest, HiddenObjectsStayButAreNotDrawn)
{
    // The child sits at world depth 5 + -10 = -5 and is registered on its own, giving four draw
    // entries.
    GVObject* child = AddNamedChild(first.get(), "child", 0, 0, -10);
    GVObject::AttachToManager(child, &manager);
    GVObject::SetVisible(first.get(), false);
    manager.Draw(nullptr);
    // Hiding the parent also hides its child, so neither is drawn.
    EXPECT_EQ(renderer.drawn, (std::vector<std::string>{"low", "second"}));
    // Hidden objects keep their draw entries.
    EXPECT_EQ(Order().size(), 4u);
}

TEST_F(ManagerTest, RegisteringTwiceKeepsOneEntry)
{
    GVObject::AttachToManager(first.get(), &manager);
    // A second attach and an explicit Register leave first with one draw entry but move it to the
    // end of the update list.
    manager.Register(first.get(), true);
    EXPECT_EQ(Order(), (std::vector<std::string>{"low", "first", "second"}));
    EXPECT_EQ(Names(manager.GetUpdateList()), (std::vector<std::string>{"low", "second", "first"}));
    EXPECT_EQ(first->GetManagers().size(), 1u);
    // SetUpdate returns true only when the object's update membership actually changes.
    EXPECT_FALSE(manager.SetUpdate(first.get(), true));
    EXPECT_TRUE(manager.SetUpdate(first.get(), false));
    EXPECT_FALSE(manager.SetUpdate(first.get(), false));
    GVObject::DetachFromManagers(first.get());
    EXPECT_EQ(Order(), (std::vector<std::string>{"low", "second"}));
    // Resort of an object that is no longer registered returns false.
    EXPECT_FALSE(manager.Resort(first.get()));
}

TEST_F(ManagerTest, UpdatePassesSurviveObjectsComingAndGoing)
{
    // "first" ends its state during the pass: its command destroys "low" (not stepped yet) and
    // adds a new object, which is first stepped by the next pass.
    std::unique_ptr<GVObject> late = MakeObject("late", 0, 0, 0);
    AddState(*late, "run", 1);
    late->GetStates().SetState("run");
    AddState(*first, "go", 1);
    AddState(*second, "run", 1);
    second->GetStates().SetState("run");
    first->GetStates().AddEndStateNotify("go", Command(
                                                   [&]
                                                   {
                                                       low.reset();
                                                       GVObject::AttachToManager(late.get(), &manager);
                                                       return false;
                                                   }));
    first->GetStates().SetState("go");
    // Finishing the running animator ends "go" during the next Update, which fires the command
    // above.
    RunningFake(*first)->Finish();
    manager.Update(16);
    // second is still stepped once although low vanished mid-pass.
    EXPECT_EQ(RunningFake(*second)->updates, 1);
    // late joined during the pass, so that pass does not step it.
    EXPECT_EQ(RunningFake(*late)->updates, 0);
    // low is gone and late is appended after the objects already there.
    EXPECT_EQ(Names(manager.GetUpdateList()), (std::vector<std::string>{"first", "second", "late"}));
    manager.Update(16);
    EXPECT_EQ(RunningFake(*late)->updates, 1);
    // Setting a state recomputes everything, depth included, so "first" went behind "second".
    EXPECT_EQ(Order(), (std::vector<std::string>{"late", "second", "first"}));
}

TEST_F(ManagerTest, DrawPassesSurviveObjectsComingAndGoingAndMoving)
{
    std::unique_ptr<GVObject> late = MakeObject("late", 0, 0, 0);
    // Runs while low, the first object in draw order, is being drawn: second is destroyed, late
    // (depth 0) is attached and first moves to depth 0.5.
    renderer.onDraw = [&](GVObject& object)
    {
        if (&object == low.get())
        {
            second.reset();
            GVObject::AttachToManager(late.get(), &manager);
            GVObject::SetDepth(first.get(), 0.5f);
        }
    };
    manager.Draw(nullptr);
    // second is skipped once destroyed, late is not drawn in the pass it joined, and first is
    // still drawn after low even though its new depth sorts it earlier.
    EXPECT_EQ(renderer.drawn, (std::vector<std::string>{"low", "first"}));
    // The new order: late 0, first 0.5, low 1.
    EXPECT_EQ(Order(), (std::vector<std::string>{"late", "first", "low"}));
    renderer.drawn.clear();
    renderer.onDraw = nullptr;
    manager.Draw(nullptr);
    // The next pass draws the resorted order.
    EXPECT_EQ(renderer.drawn, (std::vector<std::string>{"late", "first", "low"}));
}

TEST(ManagerLifetimeTest, ObjectsOutliveTheirManagersSafely)
{
    std::unique_ptr<GVObject> tree = MakeObject("root");
    AddNamedChild(tree.get(), "child");
    auto kept = std::make_unique<GVManager>();
    {
        GVManager gone;
        // Attaching to a second manager moves the updating role to it while both still draw.
        GVObject::AttachToManager(tree.get(), &gone);
        GVObject::AttachToManager(tree.get(), kept.get());
        EXPECT_EQ(tree->GetManagers().size(), 2u);
        EXPECT_EQ(tree->GetUpdatingManager(), kept.get());
        // Moving the stepping to "kept" left "gone" drawing only.
        EXPECT_TRUE(gone.GetUpdateList().empty());
        // Both root and child are in the draw order, so attaching a root brings its subtree.
        EXPECT_EQ(gone.GetDrawOrder().size(), 2u);
    }
    // The manager that went is forgotten: depth changes and destruction never reach it.
    EXPECT_EQ(tree->GetManagers(), std::vector<GIVManager*>{kept.get()});
    // With gone destroyed, a depth change resorts only in kept.
    GVObject::SetDepth(tree.get(), 3);
    EXPECT_EQ(kept->GetDrawOrder().size(), 2u);

    kept.reset();
    // Destroying a manager detaches the tree from it and clears the updating manager.
    EXPECT_TRUE(tree->GetManagers().empty());
    EXPECT_EQ(tree->GetUpdatingManager(), nullptr);
    // A depth change with no manager at all is accepted.
    GVObject::SetDepth(tree.get(), 4);

    // Leaving every manager clears the lists, so a later manager is the only one.
    GVManager again;
    GVObject::AttachToManager(tree.get(), &again);
    GVObject::DetachFromManagers(tree.get());
    EXPECT_TRUE(tree->GetManagers().empty());
    EXPECT_EQ(tree->GetUpdatingManager(), nullptr);
    // Detaching removes both the root and its child from the draw order.
    EXPECT_TRUE(again.GetDrawOrder().empty());
    GVObject::AttachToManager(tree.get(), &again);
    tree.reset();
    // Destroying an attached tree removes every entry it had in the manager.
    EXPECT_TRUE(again.GetDrawOrder().empty());
    EXPECT_TRUE(again.GetUpdateList().empty());
}

TEST(ManagerLifetimeTest, ManyRemovalsKeepTheStepOrder)
{
    GVManager manager;
    std::vector<std::unique_ptr<GVObject>> objects;
    for (int i = 0; i < 100; ++i)
    {
        // Depths cycle 0, 1, 2, so the draw order has many equal depths while the update list
        // stays in index order.
        objects.push_back(MakeObject(std::to_string(i).c_str(), 0, 0, float(i % 3)));
        GVObject::AttachToManager(objects.back().get(), &manager);
    }
    for (int i = 0; i < 100; i += 2)
    {
        // The even objects are destroyed while still registered, half of all the entries.
        objects[size_t(i)].reset();
    }
    std::vector<std::string> want;
    for (int i = 1; i < 100; i += 2)
    {
        want.push_back(std::to_string(i));
    }
    // The remaining odd objects keep their registration order.
    EXPECT_EQ(Names(manager.GetUpdateList()), want);
    EXPECT_EQ(manager.GetDrawOrder().size(), 50u);
    // Re-attaching "1" moves it to the end of the update list, as re-registering did above.
    GVObject::AttachToManager(objects[0 + 1].get(), &manager);
    EXPECT_EQ(Names(manager.GetUpdateList()).back(), "1");
}

} // namespace
} // namespace KV50::test
