/*
 * Tests the repeat and sync rules of interpolator groups, using a fake animator with one child
 * under a state "s". A synced top whose cycle ends waits for its running child, and then both
 * restart together. An unsynced top restarts alone, and a child repeats on its own count. An
 * end-state notify counts how often "s" ends. Each fake records every start in restarts: false for
 * the first start and true for each restart. A fake finishes on the next Update when finishNow is
 * set or Finish was called.
 */
#include "game/visual/interpolator.h"
#include "visual/visual_test_support.h"

#include <gtest/gtest.h>

namespace KV50::test
{
namespace
{

// An object whose state "s" runs one top-level fake with one child fake.
class GroupTest : public testing::Test
{
protected:
    // The state's animator 0 is the top fake. The child, limited to one cycle, is handed to the
    // top by unique_ptr, and its raw pointer is kept for the checks.
    void SetUp() override
    {
        object = MakeObject("o");
        state = AddState(*object, "s", 1);
        top = static_cast<TFakeAnimator*>(state->GetAnimator(0));
        auto owned = std::make_unique<TFakeAnimator>();
        owned->SetRepeat(1);
        child = owned.get();
        top->AddChild(std::move(owned));
        // The notify only counts and returns true, so ends tells how many times "s" ended.
        object->GetStates().AddEndStateNotify("s", Command(
                                                       [this]
                                                       {
                                                           ++ends;
                                                           return true;
                                                       }));
    }

    std::unique_ptr<GVObject> object;
    GVStateData* state = nullptr;
    TFakeAnimator* top = nullptr;
    TFakeAnimator* child = nullptr;
    int ends = 0;
};

TEST_F(GroupTest, ASyncedGroupRepeatsTogetherAndEndsTheStateOnce)
{
    // Two cycles for the top and one for the child.
    top->SetRepeat(2);
    object->GetStates().SetState("s");
    EXPECT_EQ(top->restarts, std::vector<bool>{false});
    EXPECT_EQ(child->restarts, std::vector<bool>{false});

    struct Step
    {
        bool finishTop;
        bool finishChild;
        GVInterpolator::EState top;
        GVInterpolator::EState child;
        int ends;
    };
    const Step steps[] = {
        // The top's cycle ends first: it waits for its running child.
        {true, false, GVInterpolator::kCycleEnded, GVInterpolator::kRunning, 0},
        // The child finishes: both start the second cycle together.
        {false, true, GVInterpolator::kRunning, GVInterpolator::kRunning, 0},
        {false, true, GVInterpolator::kRunning, GVInterpolator::kFinished, 0},
        {true, false, GVInterpolator::kFinished, GVInterpolator::kFinished, 1},
        // A finished group is not stepped again.
        {true, true, GVInterpolator::kFinished, GVInterpolator::kFinished, 1},
    };
    // Each step sets the finish flags for one 16 ms Update.
    for (const Step& step : steps)
    {
        top->finishNow = step.finishTop;
        child->finishNow = step.finishChild;
        object->Update(16);
        EXPECT_EQ(top->GetState(), step.top);
        EXPECT_EQ(child->GetState(), step.child);
        EXPECT_EQ(ends, step.ends);
    }
    // Each fake started twice: once with the state and once in the synced restart.
    EXPECT_EQ(top->restarts, (std::vector<bool>{false, true}));
    EXPECT_EQ(child->restarts, (std::vector<bool>{false, true}));
    EXPECT_EQ(top->GetCycleCount(), 2);
}

TEST_F(GroupTest, ChildrenAndUnsyncedAnimatorsRepeatAloneOncePerCycle)
{
    top->SetRepeat(3);
    top->SetSync(false);
    // With repeat 0 the child keeps looping: each Finish below adds one restart, so three finishes
    // leave four starts.
    child->SetRepeat(0);
    object->GetStates().SetState("s");
    for (int i = 0; i < 3; ++i)
    {
        child->Finish();
        object->Update(16);
    }
    EXPECT_EQ(child->restarts, (std::vector<bool>{false, true, true, true}));
    top->Finish();
    object->Update(16);
    // Unsynchronised: the top starts its next cycle at once, without restarting the child.
    EXPECT_EQ(top->restarts, (std::vector<bool>{false, true}));
    // Still four, because the top's restart left the child alone.
    EXPECT_EQ(child->restarts.size(), 4u);
    // Two more finishes complete the top's third and last cycle.
    top->Finish();
    object->Update(16);
    top->Finish();
    object->Update(16);
    // The top is done, but the looping child keeps the group (and the state) running.
    EXPECT_EQ(top->GetState(), GVInterpolator::kFinished);
    EXPECT_EQ(ends, 0);
}

TEST_F(GroupTest, ClonesCopyTheBaseAndRemovedChildrenComeBack)
{
    // The current duration is the first entry. After two advances it is the last entry, 100, and
    // the total is 300 + 100 = 400.
    top->GetTimes() = {300, 100};
    top->SetLabel("label");
    top->SetSync(false);
    EXPECT_EQ(top->GetCurrentDuration(), 300);
    top->AdvanceDuration();
    top->AdvanceDuration();
    EXPECT_EQ(top->GetCurrentDuration(), 100);
    EXPECT_EQ(top->GetTotalDuration(), 400);

    std::unique_ptr<GVObject> other = MakeObject("other");
    // The clone is built for another object's states. Its copied child has the clone as its
    // parent, not the original top.
    std::unique_ptr<GVInterpolator> clone = top->Clone(other->GetStates());
    EXPECT_EQ(clone->GetTimes(), (std::vector<int32_t>{300, 100}));
    EXPECT_STREQ(clone->GetLabel().CStr(), "label");
    EXPECT_FALSE(clone->IsSync());
    ASSERT_EQ(clone->GetChildCount(), 1);
    EXPECT_EQ(clone->GetChild(0)->GetParent(), clone.get());

    // Removal hands ownership back and clears the parent, so a second removal of the same child
    // finds nothing.
    std::unique_ptr<GVInterpolator> removed = top->RemoveChild(child);
    EXPECT_EQ(removed.get(), child);
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(top->RemoveChild(child), nullptr);
    EXPECT_EQ(top->GetChildCount(), 0);
}

} // namespace
} // namespace KV50::test
