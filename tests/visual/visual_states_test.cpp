/*
 * Tests how GVStates switches an object's named states and what its world values become. Absolute
 * states replace the state record while relative ones compose onto it. A state's animators run one
 * after another, its end commands run once the last one finishes, and a command stays registered
 * only while it answers true. Offset setters and released holds push new world values down to
 * children. Every test starts from the fixture object at (10, 10) with states "a", "b" and
 * "still", and moves time on through FinishRunning and Update.
 */
#include "game/visual/visual_states.h"
#include "visual/visual_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

// An object with the states "a" and "b" (two fake animators each) and "still" (none).
class StatesTest : public testing::Test
{
protected:
    // Each test gets a fresh object, so state records, notify lists and the log never carry over
    // between tests.
    void SetUp() override
    {
        object = MakeObject("o", 10, 10);
        AddState(*object, "a", 2);
        AddState(*object, "b", 2);
        AddState(*object, "still", 0);
    }

    GVStates& States() { return object->GetStates(); }

    // A command that logs its name and answers keep.
    std::unique_ptr<GIVONotificationCommand> Logger(const std::string& name, bool keep = true)
    {
        return Command(
            [this, name, keep]
            {
                log.push_back(name);
                return keep;
            });
    }

    // Finishes both animators of the current state.
    void EndState()
    {
        // Two calls because each fixture state runs its two animators in turn; each call finishes
        // the running one and steps the object once.
        FinishRunning(*object);
        FinishRunning(*object);
    }

    // Its local offset (10, 10) is the base that every expected world value below adds to.
    std::unique_ptr<GVObject> object;
    // Filled by Logger commands in the order they run, so tests compare whole sequences.
    std::vector<std::string> log;
};

TEST_F(StatesTest, AbsoluteStatesReplaceAndRelativeStatesCompose)
{
    // The fourth argument makes a state relative: "right" adds 10 to x each time it is set, and
    // "hide" and "show" touch only visibility; "half" is absolute.
    AddState(*object, "right", 0, true)->GetRecord().delta_x = 10;
    GVStateData* hide = AddState(*object, "hide", 0, true);
    hide->GetRecord().visible = false;
    GVStateData* half = AddState(*object, "half", 0, false);
    half->GetRecord().alpha = 0.5f;
    half->GetRecord().delta_y = 3;
    AddState(*object, "show", 0, true);

    struct Case
    {
        const char* state;
        float x, y, alpha;
        bool visible;
    };
    // Expected world values after each set, from the local (10, 10). Each relative state builds on
    // what is there, so the second "right" gives 10 + 10 + 10 = 30. The absolute "half" drops x
    // back to 10, gives y 10 + 3 = 13 and alpha 0.5, and in its last case restores visibility.
    const Case cases[] = {
        {"right", 20, 10, 1, true},
        // The current state again: a relative one composes once more.
        {"right", 30, 10, 1, true},
        {"half", 10, 13, 0.5f, true},
        {"right", 20, 13, 0.5f, true},
        {"hide", 20, 13, 0.5f, false},
        // A relative state never shows what an earlier one hid.
        {"show", 20, 13, 0.5f, false},
        {"half", 10, 13, 0.5f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        // SetState answers true for a known name; ASSERT stops at the first failure so later cases
        // never compare against a state that was not set.
        ASSERT_TRUE(States().SetState(c.state));
        EXPECT_FLOAT_EQ(object->GetWorld().delta_x, c.x);
        EXPECT_FLOAT_EQ(object->GetWorld().delta_y, c.y);
        EXPECT_FLOAT_EQ(object->GetWorld().alpha, c.alpha);
        EXPECT_EQ(object->GetWorld().visible, c.visible);
    }
}

TEST_F(StatesTest, AnUnknownNameChangesNothing)
{
    ASSERT_TRUE(States().SetState("a"));
    // Taken before the failed set so the check below can show the same animator still runs: one
    // Update reaches it exactly once.
    TFakeAnimator* running = RunningFake(*object);
    EXPECT_FALSE(States().SetState("nope"));
    EXPECT_STREQ(States().GetCurrentState()->GetName().CStr(), "a");
    object->Update(16);
    EXPECT_EQ(running->updates, 1);
    // Registering for an unknown name is refused as well and leaves no commands under that name.
    EXPECT_FALSE(States().AddEndStateNotify("nope", Logger("x")));
    EXPECT_EQ(States().GetNotifyCount("nope"), 0);
}

TEST_F(StatesTest, AStateEndsWhenItsLastAnimatorFinishes)
{
    // Registered before the state is set, so the command belongs to this run's end.
    States().AddEndStateNotify("a", Logger("end"));
    States().SetState("a");
    GVStateData* a = States().GetCurrentState();
    FinishRunning(*object);
    // The second animator started in the same update in which the first finished.
    EXPECT_EQ(a->GetRunningIndex(), 1);
    EXPECT_EQ(static_cast<TFakeAnimator*>(a->GetAnimator(1))->GetState(), GVInterpolator::kRunning);
    EXPECT_TRUE(log.empty());
    FinishRunning(*object);
    EXPECT_EQ(log, std::vector<std::string>{"end"});
    // A running index of -1 follows the end; the Update below shows the end is not reported a
    // second time.
    EXPECT_EQ(a->GetRunningIndex(), -1);
    // Ended, the state stays current and is not stepped again.
    object->Update(16);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_STREQ(States().GetCurrentState()->GetName().CStr(), "a");
}

TEST_F(StatesTest, CommandsRunInOrderAndStayWhileTheyAnswerTrue)
{
    States().AddEndStateNotify("a", Logger("first"));
    States().AddEndStateNotify("a", Logger("second", false));
    States().AddEndStateNotify("a", Logger("third"));
    // Three full runs of "a": "second" answers false, so it runs in the first round only, and
    // later rounds run the remaining two in registration order.
    for (int round = 0; round < 3; ++round)
    {
        States().SetState("a");
        EndState();
    }
    EXPECT_EQ(log,
              (std::vector<std::string>{"first", "second", "third", "first", "third", "first", "third"}));
    // The false answer removed one of the three commands.
    EXPECT_EQ(States().GetNotifyCount("a"), 2);
}

TEST_F(StatesTest, ACommandRegisteredWhileTheStateRunsWaitsForTheNextSet)
{
    States().SetState("a");
    // Registered after SetState on a state that had no commands yet, so this run's end passes it
    // over and it first runs at the end of the next run.
    States().AddEndStateNotify("a", Logger("late"));
    EndState();
    EXPECT_TRUE(log.empty());
    States().SetState("a");
    EndState();
    EXPECT_EQ(log, std::vector<std::string>{"late"});

    // Once the state had an entry, later commands join the running end.
    States().SetState("a");
    States().AddEndStateNotify("a", Logger("joined"));
    EndState();
    // "late" answered true, so it runs again in the third run alongside "joined".
    EXPECT_EQ(log, (std::vector<std::string>{"late", "late", "joined"}));
}

TEST_F(StatesTest, AStateWithoutAnimatorsNeverEnds)
{
    // With no animators there is no last one to finish, so five long updates fire nothing.
    States().AddEndStateNotify("still", Logger("never"));
    States().SetState("still");
    for (int i = 0; i < 5; ++i)
    {
        object->Update(100);
    }
    EXPECT_TRUE(log.empty());

    // Nor does one whose animator repeats without end.
    GVStateData* loop = AddState(*object, "loop", 1);
    // A repeat count of 0 restarts the single animator at every cycle end instead of ending the
    // state.
    static_cast<TFakeAnimator*>(loop->GetAnimator(0))->SetRepeat(0);
    States().AddEndStateNotify("loop", Logger("never"));
    States().SetState("loop");
    for (int i = 0; i < 5; ++i)
    {
        FinishRunning(*object);
    }
    EXPECT_TRUE(log.empty());
    // Five finished cycles leave six restarts, one more than the number of cycles.
    EXPECT_EQ(RunningFake(*object)->restarts.size(), 6u);
}

TEST_F(StatesTest, CommandsMayChainStatesAndAppendToTheirOwnList)
{
    // found -> fly: the command of one end sets the next state with a command of its own.
    States().AddEndStateNotify("b", Logger("fly ended", false));
    States().AddEndStateNotify("a", Command(
                                        [this]
                                        {
                                            log.push_back("found ended");
                                            States().SetState("b");
                                            // Appended during the walk: runs in this same pass.
                                            States().AddEndStateNotify("a", Logger("appended", false));
                                            return false;
                                        }));
    // Ending "a" runs "found ended", which switches to "b", and then the command it appended; both
    // answer false, so the list of "a" ends empty.
    States().SetState("a");
    EndState();
    EXPECT_EQ(log, (std::vector<std::string>{"found ended", "appended"}));
    EXPECT_STREQ(States().GetCurrentState()->GetName().CStr(), "b");
    EXPECT_EQ(States().GetNotifyCount("a"), 0);
    // Ends "b", whose own command now runs because "b" is current.
    EndState();
    EXPECT_EQ(log, (std::vector<std::string>{"found ended", "appended", "fly ended"}));

    // A command may set the very state that just ended: it starts over.
    States().AddEndStateNotify("a", Command(
                                        [this]
                                        {
                                            log.push_back("again");
                                            States().SetState("a");
                                            return log.size() < 6;
                                        }));
    // The log holds three entries here. Each end of "a" logs "again" and sets "a" again, and the
    // command stays while the log is shorter than six, so two ends bring the log to five.
    States().SetState("a");
    EndState();
    EndState();
    EXPECT_EQ(log.size(), 5u);
    // Index 0 shows that the SetState inside the last command restarted the first animator of "a"
    // instead of leaving the state ended.
    EXPECT_EQ(States().GetCurrentState()->GetRunningIndex(), 0);
}

TEST_F(StatesTest, AnimatorVisibilityJoinsTheStates)
{
    GVStateData* blink = AddState(*object, "blink", 2);
    // Only the first of the two animators is hidden, so the world visibility follows whichever
    // animator runs.
    static_cast<TFakeAnimator*>(blink->GetAnimator(0))->SetVisible(false);
    States().SetState("blink");
    EXPECT_FALSE(object->GetWorld().visible);
    EXPECT_FALSE(States().IsAnimatorVisible());
    // Finishing the first starts the visible second, and the object shows again.
    FinishRunning(*object);
    EXPECT_TRUE(object->GetWorld().visible);
    EXPECT_TRUE(States().IsAnimatorVisible());

    // With the record hidden too, a visible animator no longer shows the object: record and
    // animator must both be visible.
    blink->GetRecord().visible = false;
    States().SetState("blink");
    FinishRunning(*object);
    EXPECT_FALSE(object->GetWorld().visible);
}

TEST_F(StatesTest, OffsetSettersInvalidateTheSubtree)
{
    // The child sits at local (1, 0) under the object at (10, 10); each setter below must reach
    // the child's world at once.
    GVObject* child = AddNamedChild(object.get(), "child", 1, 0);
    States().SetDeltaX(5);
    // 10 + 5 + 1 = 16.
    EXPECT_FLOAT_EQ(child->GetWorld().delta_x, 16);
    States().SetScaleX(2);
    // Scale 2 doubles the child's offset: 15 + 2 = 17.
    EXPECT_FLOAT_EQ(child->GetWorld().delta_x, 17);
    // 450 degrees is stored as 90. The quarter turn moves the child's scaled offset (2, 0) onto y,
    // so y becomes 10 + 2 = 12.
    States().SetRotateDegrees(450);
    EXPECT_FLOAT_EQ(States().GetRotateDegrees(), 90.0f);
    EXPECT_NEAR(child->GetWorld().delta_y, 12, 1e-4f);
    // -370 becomes -10: the full turn is removed and the sign kept.
    States().SetRotateDegrees(-370);
    EXPECT_NEAR(States().GetRotateDegrees(), -10.0f, 1e-4f);
    States().SetAlpha(0.25f);
    EXPECT_FLOAT_EQ(child->GetWorld().alpha, 0.25f);
    States().SetDepth(4);
    // Object and child both have depth 0, so the child's delta_z equals the depth set.
    EXPECT_FLOAT_EQ(child->GetWorld().delta_z, 4);
}

TEST_F(StatesTest, HeldChangesReachTheSubtreeAtTheLastRelease)
{
    GVObject* child = AddNamedChild(object.get(), "child", 1, 0);
    {
        // Holds nest: releasing the inner one leaves the outer hold in force.
        GVHeldChanges outer(&States());
        {
            GVHeldChanges inner(&States());
            States().SetDeltaXY(5, 6);
            States().SetAlpha(0.5f);
            States().SetRotateRadians(1.5707964f);
        }
        // The record changed at once; the world waits for the outer hold.
        EXPECT_FLOAT_EQ(States().GetDeltaY(), 6);
        EXPECT_FLOAT_EQ(child->GetWorld().delta_x, 11);
        EXPECT_FLOAT_EQ(child->GetWorld().alpha, 1);
    }
    // After the outer release the quarter turn moves the child's (1, 0) onto y, so x = 10 + 5 + 0
    // = 15 and y = 10 + 6 + 1 = 17.
    EXPECT_NEAR(child->GetWorld().delta_x, 15, 1e-4f);
    EXPECT_NEAR(child->GetWorld().delta_y, 17, 1e-4f);
    EXPECT_FLOAT_EQ(child->GetWorld().alpha, 0.5f);
    EXPECT_FLOAT_EQ(object->GetWorld().rotate, 1.5707964f);
    // A release without a hold does nothing.
    States().ReleaseChanges();
    // The stray release left no hold behind, so this setter reaches the child at once: x = 10 + 0
    // + 0 with the turn still applied.
    States().SetDeltaX(0);
    EXPECT_NEAR(child->GetWorld().delta_x, 10, 1e-4f);
}

TEST_F(StatesTest, ClonesStartWithoutAState)
{
    States().AddEndStateNotify("a", Logger("x"));
    States().SetState("a");
    // The source has a current state, a command and an offset, and none of these may carry over to
    // the clone; only the states themselves do.
    States().SetDeltaX(50);
    GVObject clone;
    // Fills the given GVStates of the new object from the source's states.
    GVStates::Clone(&clone, clone.GetStates(), States());
    EXPECT_EQ(clone.GetStates().GetStateCount(), 3);
    EXPECT_EQ(clone.GetStates().GetCurrentState(), nullptr);
    EXPECT_FLOAT_EQ(clone.GetStates().GetDeltaX(), 0);
    EXPECT_EQ(clone.GetStates().GetNotifyCount("a"), 0);
    // Animators are cloned with their state, so "b" keeps its two.
    EXPECT_EQ(clone.GetStates().FindState("b")->GetAnimatorCount(), 2);
    EXPECT_EQ(clone.GetStates().GetOwner(), &clone);
    // A second state of a taken name is refused.
    auto duplicate = std::make_unique<GVStateData>();
    duplicate->SetName("a");
    // AddState answers false for a name already taken, and the count check shows the refused state
    // was not kept.
    EXPECT_FALSE(clone.GetStates().AddState(std::move(duplicate)));
    EXPECT_EQ(clone.GetStates().GetStateCount(), 3);
}

} // namespace
} // namespace KV50::test
