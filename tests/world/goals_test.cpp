#include "game/flow/game_action.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/visual/visual_object.h"
#include "game/world/find_items_set.h"
#include "game/world/game_goal.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/target.h"
#include "support/world_fixture.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

class GoalsTest : public TWorldFixture
{
protected:
    void SetUp() override { StartLevel(); }

    GGameGoal& Goal(int index) { return *level->GetGoals()[size_t(index)]; }
    // The target of that name in the goal's subtree.
    static GTarget* FindTarget(GGameGoal& goal, const std::string& name)
    {
        for (const auto& target : goal.GetTargets())
            if (target->GetName().GetName() == str(name.c_str())) return target.get();
        for (const auto& child : goal.GetChildren())
            if (GTarget* found = FindTarget(*child, name)) return found;
        return nullptr;
    }
    void PressOn(const std::string& name)
    {
        const GObjVData& world = Object(name)->GetRootVisual()->GetWorld();
        Press(int(world.delta_x) + 5, int(world.delta_y) + 5);
    }
    bool Journaled(const std::string& line) const
    {
        return std::find(hud.begin(), hud.end(), line) != hud.end();
    }
    // Plays the first goal to its end from the step it stands at: the ring, the hammer on the chest, the
    // desk.
    void PlaySequentialGoal()
    {
        if (Goal(0).GetCurrentChild() == 0) PressOn("ring");
        if (Goal(0).GetCurrentChild() == 1)
        {
            level->SetDragObject(Object("hammer"));
            PressOn("chest");
        }
        level->OpenScreen(Screen("desk_cu"));
        Tick();
        level->CloseScreen(Screen("desk_cu"));
        // The hall takes presses again from the second frame after the close-up went.
        Tick(2);
    }
    // Plays whatever is left of the goals from where they stand: the first goal's steps not done yet,
    // the vase and the gems of the parallel one, and the ticks the finale's scene takes.
    void FinishTheGoals()
    {
        // A screen shown again takes input from the tick after.
        Tick();
        if (level->GetGoalIndex() == 0) PlaySequentialGoal();
        if (level->GetGoalIndex() == 1)
        {
            PressOn("vase");
            TakeTheGems();
        }
        Tick(3);
    }
    // The gems in the garden, taken from the find-items row, which lists them first.
    void TakeTheGems()
    {
        level->OpenScreen(Screen("garden_scr"));
        RunLevelLua("CPP_AddFindItems({'ruby', 'emerald'})");
        Tick(40);
        PressOn("ruby");
        Screen("garden_scr")->Scroll(false, true);
        PressOn("emerald");
    }
    // Where the goals stand: the goal's index and its current step.
    std::string Standing()
    {
        const int32_t index = level->GetGoalIndex();
        return std::to_string(index) + "." + std::to_string(Goal(index).GetCurrentChild());
    }
};

TEST_F(GoalsTest, TheFixtureLevelIsPlayedThroughItsGoals)
{
    // A sequential goal of three steps, each handing its action out when it starts.
    GGameGoal& first = Goal(0);
    EXPECT_TRUE(first.IsStarted());
    EXPECT_EQ(first.GetCurrentChild(), 0);
    EXPECT_TRUE(Object("ring")->GetAction()->IsOneUse());
    PressOn("ring");
    EXPECT_EQ(first.GetCurrentChild(), 1);
    EXPECT_TRUE(Object("chest")->GetAction()->IsOneUse());
    level->SetDragObject(Object("hammer"));
    PressOn("chest");
    EXPECT_EQ(first.GetCurrentChild(), 2);
    EXPECT_FALSE(first.IsDone());
    ASSERT_NE(Screen("desk_cu")->GetAction(), nullptr);
    level->OpenScreen(Screen("desk_cu"));
    EXPECT_EQ(ActionLog(), "goal ring;goal chest;hammer;goal desk;");
    EXPECT_TRUE(first.IsDone()) << "complete after its third child";
    EXPECT_EQ(Screen("desk_cu")->GetAction(), nullptr) << "the one-use screen action is gone";

    // The next top-level goal started: two threads at once, each first running its type-200 target.
    EXPECT_EQ(level->GetGoalIndex(), 1);
    GGameGoal& parallel = Goal(1);
    EXPECT_EQ(parallel.GetMode(), GGameGoal::kParallelRoot);
    EXPECT_TRUE(parallel.IsStarted());
    EXPECT_EQ(parallel.GetThreads().size(), 2u);
    EXPECT_TRUE(FindTarget(parallel, "intro_a")->IsDone());
    EXPECT_TRUE(FindTarget(parallel, "intro_b")->IsDone());
    EXPECT_TRUE(Journaled("goal pending goal_a"));
    EXPECT_EQ(goalPanel->texts, std::vector<std::string>{"goal_a"});
    EXPECT_EQ(hints.GetHintText(), str("hint_a")) << "the first thread is current";
    ASSERT_NE(level->FindFindItemsSet(GNameIdRegistry::Instance().GetId("gems"))->GetAction(), nullptr);

    // The first thread ends; the other shows nothing of its own, so its lazy texts come forward.
    TakeJournal();
    level->CloseScreen(Screen("desk_cu"));
    Tick(2);
    PressOn("vase");
    EXPECT_EQ(parallel.GetThreads().size(), 1u);
    EXPECT_EQ(TakeJournal(),
              (std::vector<std::string>{"inventory closed", "goal reset", "goal reset",
                                        "goal pending lazy_goal_b", "goal follows 1", "text lazy_remark_b"}));
    EXPECT_EQ(hints.GetHintText(), str("lazy_hint_b"));
    EXPECT_EQ(parallel.GetCurrentThread(), 1);

    // The gems: the set's action completes the second thread and with it the parallel goal.
    TakeTheGems();
    EXPECT_TRUE(parallel.IsDone());
    EXPECT_TRUE(parallel.GetThreads().empty());

    // The last goal's action starts a scene at once; the target waits for its end.
    EXPECT_EQ(level->GetGoalIndex(), 2);
    GTarget* finale = FindTarget(Goal(2), "finale");
    const auto& running = GSceneManager::Instance().GetScenes();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(finale->GetScene(), running[0].get());
    EXPECT_TRUE(finale->IsActionUsed());
    EXPECT_TRUE(finale->IsActive());
    EXPECT_EQ(level->GetState(), GIWorldLevel::kRunning);
    // The scene waits 32 ms: two ticks of the scene manager end it and the target with it.
    Tick();
    EXPECT_FALSE(finale->IsDone());
    Tick();
    EXPECT_EQ(finale->GetScene(), nullptr);
    EXPECT_TRUE(finale->IsDone());
    EXPECT_TRUE(Goal(2).IsDone());
    EXPECT_EQ(level->GetState(), GIWorldLevel::kAllGoalsDone);
    EXPECT_EQ(ActionLog(), "goal ring;goal chest;hammer;goal desk;goal vase;ruby;emerald;goal gems;finale;");
}

TEST_F(GoalsTest, ATargetCountsOncePerActivation)
{
    GTarget* ring = FindTarget(Goal(0), "ring");
    GGameGoal* step = ring->GetGoal();
    EXPECT_TRUE(ring->Complete());
    EXPECT_EQ(step->GetFinishedTargets(), 1);
    EXPECT_FALSE(ring->Complete()) << "no longer active";
    EXPECT_EQ(step->GetFinishedTargets(), 1);
    EXPECT_TRUE(step->IsDone());
    // A new activation counts again, but its goal is done already.
    ring->Activate();
    EXPECT_TRUE(ring->Complete());
    EXPECT_EQ(step->GetFinishedTargets(), 1);
}

TEST_F(GoalsTest, GivingUpASetsActionCompletesItsTarget)
{
    PlaySequentialGoal();
    GFindItemsSet* gems = level->FindFindItemsSet(GNameIdRegistry::Instance().GetId("gems"));
    std::unique_ptr<GGameAction> action(gems->GetAction());
    ASSERT_NE(action, nullptr);
    gems->SetAction(nullptr);
    EXPECT_TRUE(action->ReportUsed());
    EXPECT_TRUE(FindTarget(Goal(1), "gems")->IsDone());
    EXPECT_EQ(ActionLog().find("goal gems"), std::string::npos) << "its function did not run";
}

TEST_F(GoalsTest, ATargetWithoutItsObjectKeepsItsAction)
{
    // A goal whose target names nothing of the level: the action stays with the target.
    level->GetScript().DoLuaString(
        "extra = { targets = { nowhere = { action_type = 1, action = function() end, as_hint = true } } }");
    std::unique_ptr<TLuaTable> table{level->GetScript().GetTable("extra")};
    GGameGoal goal;
    ASSERT_TRUE(goal.Load(table.get(), nullptr, GGameGoal::kOrdinary));
    goal.Start();
    GTarget* target = goal.GetTargets()[0].get();
    EXPECT_NE(target->GetHeldAction(), nullptr);
    EXPECT_TRUE(target->IsActive());
    EXPECT_EQ(hints.GetPointOfInterest(), target->GetName()) << "as_hint makes it the point of interest";
    target->Complete();
    EXPECT_TRUE(hints.GetPointOfInterest().IsNull());
}

TEST_F(GoalsTest, GoalTablesWithoutTargetsOrChildrenAreDropped)
{
    const struct
    {
        const char* table;
        bool loads;
    } cases[] = {
        {"{}", false},
        {"{ goals = {} }", false},
        {"{ targets = { a = { action_type = 0, action = function() end } } }", false},
        {"{ targets = { a = { action_type = 1 } } }", false},
        {"{ targets = { a = { action_class = 'nothing', action_type = 1, action = function() end } } }",
         false},
        {"{ targets = { a = { action_class = 'GEmptyAction', action_type = 1 } } }", true},
        {"{ goals = { {}, { targets = { a = { action_type = 1, action = function() end } } } } }", true},
    };
    for (const auto& c : cases)
    {
        level->GetScript().DoLuaString(("candidate = " + std::string(c.table)).c_str());
        std::unique_ptr<TLuaTable> table{level->GetScript().GetTable("candidate")};
        GGameGoal goal;
        EXPECT_EQ(goal.Load(table.get(), nullptr, GGameGoal::kOrdinary), c.loads) << c.table;
    }
}

TEST_F(GoalsTest, TheGoalPathIsSavedAndRestored)
{
    PressOn("ring");
    TiXmlElement goals("goals");
    Goal(0).SaveState(&goals, 0);
    const TiXmlElement* saved = goals.FirstChildElement("goal");
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(saved->FirstChildElement("goal"), nullptr);
    EXPECT_STREQ(saved->FirstChildElement("goal")->Attribute("index"), "1");

    StartLevel();
    ASSERT_TRUE(Goal(0).LoadState(saved));
    EXPECT_EQ(Goal(0).GetCurrentChild(), 1);
    EXPECT_TRUE(Object("chest")->GetAction()->IsOneUse()) << "the restored step hands its action out again";

    StartLevel();
    TiXmlElement empty("goal");
    Goal(0).LoadState(&empty);
    EXPECT_TRUE(Goal(0).IsDone()) << "no child element at all";
}

TEST_F(GoalsTest, AParallelGoalRestoredWithAThreadEndedStillCompletes)
{
    PlaySequentialGoal();
    PressOn("vase");
    TiXmlElement goals("goals");
    Goal(1).SaveState(&goals, 1);
    const TiXmlElement* saved = goals.FirstChildElement("goal");
    ASSERT_NE(saved->FirstChildElement("goaltask"), nullptr);

    StartLevel();
    level->SetGoalIndex(1);
    ASSERT_TRUE(Goal(1).LoadState(saved));
    ASSERT_EQ(Goal(1).GetThreads().size(), 1u) << "only the running thread's record comes back";
    EXPECT_EQ(Goal(1).GetThreads().front().lazyGoalText, str("lazy_goal_b"));
    EXPECT_TRUE(Goal(1).GetChildren()[0]->IsDone()) << "the ended thread comes back done";
    EXPECT_FALSE(Goal(1).GetChildren()[1]->IsDone());
    // Finishing the other thread completes the goal.
    FindTarget(Goal(1), "gems")->Complete();
    EXPECT_TRUE(Goal(1).IsDone());
    EXPECT_EQ(level->GetGoalIndex(), 2);
}

// A save of the first goal at its second step (the chest), its values forged one at a time: each at its
// bound is taken, each past it is refused with a line naming the save, the element and the key; a count
// or flag keeps the goals' start for it, a goal or step the path cannot follow lets the goals go on past
// what the level shows done (here nothing yet), and every forged save plays on to the end of the goals.
TEST_F(GoalsTest, ForgedGoalValuesAreTakenAtTheirBoundsAndRefusedPastThemAndTheGoalsStillEnd)
{
    const std::string chest = "<chest action_used=\"0\" active=\"1\" />";
    const std::string chestDone = "<chest action_used=\"1\" active=\"0\" />";
    const std::string goesOn = "; the goals go on at index 0, past those the level shows done";
    const std::string kept = "; its start is kept";
    const struct
    {
        const char* name;
        const char* top;
        const char* step;
        const char* finished;
        std::string target;
        std::vector<std::string> logged;
        const char* standing;
    } cases[] = {
        {"the first goal's second step", "0", "1", "0", chest, {}, "0.1"},
        {"the first goal's last step, with the chest's element",
         "0",
         "2",
         "0",
         chest,
         {"\"goals/goal/goal/chest\" names no target of the goal; it is left out"},
         "0.2"},
        {"the last goal, with a step it does not have",
         "2",
         "0",
         "0",
         chest,
         {"\"goals/goal/goal\" names no target of the goal; it is left out"},
         "2.-1"},
        {"a step done by its count and its target", "0", "1", "1", chestDone, {}, "0.2"},
        {"a goal before the first",
         "-1",
         "1",
         "0",
         chest,
         {"\"goals/goal\" \"index\" is -1, outside 0..2" + goesOn},
         "0.0"},
        {"a goal past the last",
         "3",
         "1",
         "0",
         chest,
         {"\"goals/goal\" \"index\" is 3, outside 0..2" + goesOn},
         "0.0"},
        {"a goal far past the last",
         "999999",
         "1",
         "0",
         chest,
         {"\"goals/goal\" \"index\" is 999999, outside 0..2" + goesOn},
         "0.0"},
        {"the largest index",
         "2147483647",
         "1",
         "0",
         chest,
         {"\"goals/goal\" \"index\" is 2147483647, outside 0..2" + goesOn},
         "0.0"},
        {"an index past 32 bits",
         "2147483648",
         "1",
         "0",
         chest,
         {"\"goals/goal\" \"index\" holds no number" + goesOn},
         "0.0"},
        {"a step before the first",
         "0",
         "-1",
         "0",
         chest,
         {"\"goals/goal/goal\" \"index\" is -1, outside 0..2" + goesOn},
         "0.0"},
        {"a step past the last",
         "0",
         "3",
         "0",
         chest,
         {"\"goals/goal/goal\" \"index\" is 3, outside 0..2" + goesOn},
         "0.0"},
        {"a count past the targets",
         "0",
         "1",
         "2",
         chest,
         {"\"goals/goal/goal\" \"finished_targets\" is 2, outside 0..1" + kept},
         "0.1"},
        {"a count below none",
         "0",
         "1",
         "-1",
         chest,
         {"\"goals/goal/goal\" \"finished_targets\" is -1, outside 0..1" + kept},
         "0.1"},
        {"a count the target denies",
         "0",
         "1",
         "1",
         chest,
         {"\"goals/goal/goal\" \"finished_targets\" is 1, but 0 of 1 targets are done; they count"},
         "0.1"},
        {"a target done the count leaves out",
         "0",
         "1",
         "0",
         chestDone,
         {"\"goals/goal/goal\" \"finished_targets\" is 0, but 1 of 1 targets are done; they count"},
         "0.2"},
        {"a target's flag past one",
         "0",
         "1",
         "0",
         "<chest action_used=\"2\" active=\"1\" />",
         {"\"goals/goal/goal/chest\" \"action_used\" is 2, outside 0..1" + kept},
         "0.1"},
    };
    const std::string prefix = "Saved game \"saved_data\": ";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        RestoreOnFreshLevel(std::string("<saved_data level=\"1\"><show_screens><hall_scr /></show_screens>") +
                            "<goals><goal index=\"" + c.top + "\"><goal index=\"" + c.step +
                            "\" finished_targets=\"" + c.finished + "\">" + c.target +
                            "</goal></goal></goals></saved_data>");
        std::vector<std::string> lines;
        for (const std::string& line : log.Messages())
            if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
        EXPECT_EQ(lines, c.logged);
        EXPECT_EQ(Standing(), c.standing);
        FinishTheGoals();
        EXPECT_EQ(level->GetState(), GIWorldLevel::kAllGoalsDone) << ActionLog() << " " << Standing();
    }
}

// The house's report: a forged goal index marked the whole chain finished, so the game saved again
// held the goal with every target inactive and could not be finished. Refused, the goals go on from what
// the level shows done, here nothing, and the game saves their start.
TEST_F(GoalsTest, AForgedGoalIndexSavesTheGoalsStartAgain)
{
    RestoreOnFreshLevel("<saved_data level=\"1\"><show_screens><hall_scr /></show_screens><goals><goal "
                        "index=\"-1\"><goal index=\"1\" finished_targets=\"0\"><chest action_used=\"0\" "
                        "active=\"1\" /></goal></goal></goals></saved_data>");
    const std::string saved = SaveText();
    EXPECT_NE(saved.find("<goal index=\"0\">\n            <goal index=\"0\" finished_targets=\"0\">\n"
                         "                <ring action_used=\"0\" active=\"1\" />"),
              std::string::npos)
        << saved;
    RestoreOnFreshLevel(saved);
    EXPECT_EQ(Standing(), "0.0");
    FinishTheGoals();
    EXPECT_EQ(level->GetState(), GIWorldLevel::kAllGoalsDone);
}

// Where a goal stands from its current step on: done, started or waiting, a sequential goal's step, a
// parallel root's threads, and each target's flags (+ used, * active) in name order (a level takes its
// script's tables in an order of its own).
std::string Describe(const GGameGoal& goal)
{
    std::string text = goal.IsDone() ? "done" : goal.IsStarted() ? "started" : "waiting";
    if (goal.GetMode() == GGameGoal::kParallelRoot)
        text += " threads " + std::to_string(goal.GetThreads().size());
    std::vector<std::string> targets;
    for (const auto& target : goal.GetTargets())
        targets.push_back(std::string(target->GetName().GetName().CStr()) +
                          (target->IsActionUsed() ? "+" : "-") + (target->IsActive() ? "*" : ""));
    std::sort(targets.begin(), targets.end());
    for (const std::string& target : targets)
        text += " " + target;
    const bool sequential = !goal.GetChildren().empty() && !goal.IsParallel();
    if (sequential) text += " at " + std::to_string(goal.GetCurrentChild());
    for (size_t i = 0; i < goal.GetChildren().size(); ++i)
        if (!sequential || int32_t(i) >= goal.GetCurrentChild())
            text += " (" + Describe(*goal.GetChildren()[i]) + ")";
    return text;
}

// A save whose goal path is lost or forged, at every stage of the goals: the goals go on past every goal
// the level shows done (the objects and screens count the targets done through them, a set its items),
// and stand where the game's own save puts them, with a line that says so; the level then plays to the
// end of its goals. A save of every goal done holds no goal, and restores without a line.
TEST_F(GoalsTest, GoalsWhosePathIsLostGoOnPastWhatTheLevelShowsDone)
{
    const auto where = [&]
    {
        std::string text = "goal " + std::to_string(level->GetGoalIndex());
        for (size_t i = size_t(level->GetGoalIndex()); i < level->GetGoals().size(); ++i)
            text += " [" + Describe(*level->GetGoals()[i]) + "]";
        return text;
    };
    // The save with its goals element replaced, or its first (n = 1) or second (2) "index" taken out.
    const auto withGoals = [](std::string save, const std::string& goals)
    {
        const size_t from = save.find("    <goals");
        const size_t close = save.find("</goals>\n", from);
        const size_t to = close != std::string::npos ? close + 9 : save.find('\n', from) + 1;
        return save.replace(from, to - from, goals);
    };
    const auto withoutIndex = [](std::string save, int n)
    {
        size_t at = save.find("<goals");
        for (int i = 0; i < n && at != std::string::npos; ++i)
            at = save.find("<goal index=\"", at + 1);
        if (at == std::string::npos) return std::string();
        const size_t end = save.find('"', at + 13);
        return save.erase(at + 5, end + 1 - at - 5);
    };
    const auto withIndex = [](std::string save, const std::string& index)
    {
        const size_t at = save.find("<goal index=\"");
        if (at == std::string::npos) return std::string();
        return save.replace(at + 13, save.find('"', at + 13) - at - 13, index);
    };
    const struct
    {
        const char* name;
        std::function<void()> play;
        const char* standing;
    } stages[] = {
        {"the ring taken", [&] { PressOn("ring"); }, "goal 0"},
        // Its count goes with it: gone, it can be done by nothing, and counts as done.
        {"the ring taken and gone",
         [&]
         {
             PressOn("ring");
             level->DeleteObject(Object("ring"));
         },
         "goal 0"},
        {"the hammer on the chest",
         [&]
         {
             PressOn("ring");
             level->SetDragObject(Object("hammer"));
             PressOn("chest");
         },
         "goal 0"},
        {"the first goal done and the vase found",
         [&]
         {
             PlaySequentialGoal();
             PressOn("vase");
         },
         "goal 1"},
        {"every goal done", [&] { FinishTheGoals(); }, "goal 3"},
    };
    const std::string prefix = "Saved game \"saved_data\": ";
    for (const auto& stage : stages)
    {
        SCOPED_TRACE(stage.name);
        StartLevel();
        stage.play();
        const std::string saved = SaveText();
        RestoreOnFreshLevel(saved);
        const std::string own = where();
        EXPECT_EQ(own.substr(0, 6), stage.standing) << own;
        const bool allDone = own.rfind("goal 3", 0) == 0;
        const std::string goesOn =
            allDone ? "the level shows every goal done"
                    : "the goals go on at index " + own.substr(5, 1) + ", past those the level shows done";
        const struct
        {
            const char* name;
            std::string save;
            std::string logged;
        } forged[] = {
            {"no goals", withGoals(saved, ""), "no \"goals\"; " + goesOn},
            {"an empty goals element", withGoals(saved, "    <goals />\n"),
             allDone ? "" : "\"goals\" holds no goal; " + goesOn},
            {"no index", withoutIndex(saved, 1), "\"goals/goal\" \"index\" is missing; " + goesOn},
            {"an index past the goals", withIndex(saved, "3"),
             "\"goals/goal\" \"index\" is 3, outside 0..2; " + goesOn},
            {"an index that is no number", withIndex(saved, "first"),
             "\"goals/goal\" \"index\" holds no number; " + goesOn},
            {"no index for the step", withoutIndex(saved, 2),
             "\"goals/goal/goal\" \"index\" is missing; " + goesOn},
        };
        for (const auto& f : forged)
        {
            // The saves that have no such element (every goal done: no goal; a parallel goal: no step).
            if (f.save.empty() ||
                (std::string(f.name) == "no index for the step" && stage.standing != std::string("goal 0")))
                continue;
            SCOPED_TRACE(f.name);
            log.Clear();
            RestoreOnFreshLevel(f.save);
            EXPECT_EQ(where(), own);
            std::vector<std::string> lines;
            for (const std::string& line : log.Messages())
                if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
            EXPECT_EQ(lines,
                      f.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{f.logged});
            FinishTheGoals();
            EXPECT_EQ(level->GetGoalIndex(), 3) << "past every goal: " << ActionLog() << " " << where();
        }
    }
}

} // namespace
} // namespace KV50::Test
