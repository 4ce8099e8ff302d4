/*
 * Tests the logical mediator singleton: its random draws, deferred Lua runs, the check for the
 * game window on top, entering and leaving level mode, and ownership of the session. Draws are
 * checked against a standard MT19937 fed the same seed. The seed is 400211 when no program link is
 * set, and the engine timer when one is. TFakeProgram supplies the link, and the fixture's virtual
 * clock fixes the timer value. Tests that set a link clear it again before they end.
 */
#include "game/flow/logical_mediator.h"

#include "core/file_table.h"
#include "core/program_link.h"
#include "core/string_table.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/scene_script_registry.h"
#include "game/flow/scenes/scene.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/flow/scenes/scene_starter.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace KV50::Test
{
namespace
{

// A program that exists, for the seeding rule.
class TFakeProgram final : public TProgramLink
{
public:
    TTaskList& GetTaskList() override { return tasks; }
    bool IsDeviceUsable() const override { return true; }
    // Takes ownership of each refresh task and deletes it at once, so no refresh task ever runs.
    void AddRefreshTask(TTask* task) override { delete task; }
    TStringTable* GetStringTable() const override { return nullptr; }
    TTaskList tasks;
};

class LogicalMediatorTest : public TGameFixture
{
protected:
    // Bound to the singleton when the fixture is built; after DestroyInstance the tests call
    // Instance() again instead of using this reference.
    GLogicalMediator& mediator = GLogicalMediator::Instance();
};

// The reference generator: the standard library's MT19937 with the same single-value seeding.
std::vector<int32_t> ReferenceInts(uint32_t seed, int low, int high, int count)
{
    std::mt19937 reference(seed);
    std::vector<int32_t> values;
    for (int i = 0; i < count; ++i)
    {
        // Keeps the top 27 bits of the first word and the top 26 bits of the second.
        const uint32_t a = reference() >> 5;
        const uint32_t b = reference() >> 6;
        // Joins them into a 53-bit fraction in [0, 1): a times 2^26 plus b, divided by 2^53.
        const double r = (double(a) * 67108864.0 + double(b)) / 9007199254740992.0;
        // Scales to the inclusive range. For low 0 and high 999, r = 0.5 gives 0 + int(500) = 500.
        // Because r < 1, the result never exceeds high.
        values.push_back(low + int32_t(r * double(high - low + 1)));
    }
    return values;
}

std::vector<int32_t> Draw(GLogicalMediator& mediator, int low, int high, int count)
{
    std::vector<int32_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(mediator.RandomInt(low, high));
    return values;
}

TEST_F(LogicalMediatorTest, WithoutAPlatformTheDrawsFollowSeed400211)
{
    // The generator is seeded lazily by the first draw, not when the instance is built.
    EXPECT_FALSE(mediator.IsRandomSeeded());
    EXPECT_EQ(Draw(mediator, 0, 999, 50), ReferenceInts(400211, 0, 999, 50));
    EXPECT_TRUE(mediator.IsRandomSeeded());
    for (int i = 0; i < 100; ++i)
    {
        // With a one-value range, r * 1 truncates to 0, so the result is always low.
        EXPECT_EQ(mediator.RandomInt(3, 3), 3);
        const int32_t bit = mediator.RandomInt(0, 1);
        EXPECT_TRUE(bit == 0 || bit == 1);
        EXPECT_EQ(RandomRange(mediator.GetRandom(), 7, 7), 7);
        const float f = RandomFloat(mediator.GetRandom());
        EXPECT_TRUE(f >= 0.0f && f < 1.0f);
    }
    std::set<int32_t> seen;
    for (int i = 0; i < 400; ++i)
        seen.insert(mediator.RandomInt(-2, 2));
    // Over 400 draws, every value of the inclusive range -2..2 appears, both ends included.
    EXPECT_EQ(seen, (std::set<int32_t>{-2, -1, 0, 1, 2}));
}

TEST_F(LogicalMediatorTest, WithAPlatformTheEngineTimerSeedsAndTheDrawsRepeatUnderVirtualTime)
{
    TFakeProgram program;
    SetProgramLink(&program);
    // Fixes the virtual engine timer, so the seed taken at the first draw is known.
    clock.Set(123456);
    const std::vector<int32_t> first = Draw(mediator, 1, 1000000, 20);
    EXPECT_EQ(first, ReferenceInts(GetEngineTimer(), 1, 1000000, 20));
    GLogicalMediator::DestroyInstance();
    // A fresh instance seeds again from the unchanged timer, so it repeats the same twenty draws.
    EXPECT_EQ(Draw(GLogicalMediator::Instance(), 1, 1000000, 20), first);
    SetProgramLink(nullptr);
}

TEST_F(LogicalMediatorTest, RunLuaLaterRunsItsTextOnce16MillisecondsLater)
{
    Run("count = 0");
    const size_t tasks = platform.tasks.GetCount();
    mediator.RunLuaLater("count = count + 1");
    mediator.RunLuaLater("");
    // Each call queues one task, even for empty text.
    EXPECT_EQ(platform.tasks.GetCount(), tasks + 2);
    // At 15 ms the deferred text has not run yet; it runs once 16 ms have passed.
    clock.Advance(15);
    manager.Update(0.015f);
    EXPECT_EQ(Eval("count"), "0");
    clock.Advance(1);
    manager.Update(0.001f);
    EXPECT_EQ(Eval("count"), "1");
    // Both ran once and are gone, the empty one without running anything.
    EXPECT_EQ(platform.tasks.GetCount(), tasks);
    RunFrames(10);
    EXPECT_EQ(Eval("count"), "1");

    // A failing text is the window script's to report; nothing else happens.
    mediator.RunLuaLater("error('deferred failure')");
    RunFrames(2);
    EXPECT_EQ(platform.tasks.GetCount(), tasks);
    bool reported = false;
    for (const std::string& line : Log())
        reported = reported || line.find("deferred failure") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(LogicalMediatorTest, TheGameWindowIsOnTopOnlyWhileTheTopModalIsNamedGame)
{
    EXPECT_FALSE(mediator.IsGameWindowOnTop());
    TModalWindow* game = PushDialog("game");
    EXPECT_TRUE(mediator.IsGameWindowOnTop());
    // Any other modal on top, here "pause", hides the game window until it is popped.
    PushDialog("pause");
    EXPECT_FALSE(mediator.IsGameWindowOnTop());
    manager.DoPopModal("pause");
    EXPECT_TRUE(mediator.IsGameWindowOnTop());
    (void)game;
}

TEST_F(LogicalMediatorTest, LeavingLevelModeDestroysTheLevelAndForgetsItsScenes)
{
    auto* session = new GGameSession();
    mediator.SetSession(session);
    EXPECT_EQ(mediator.GetLevel(), nullptr);
    // Starting a level through the session makes the level visible to the mediator.
    EXPECT_TRUE(session->StartLevel(2));
    ASSERT_NE(mediator.GetLevel(), nullptr);

    TModalWindow* game = PushDialog("game");
    auto* window = reinterpret_cast<GGameWnd*>(game);
    mediator.SetInLevel(window);
    EXPECT_TRUE(mediator.IsInLevel());
    EXPECT_EQ(mediator.GetGameModal(), game);
    // Resolved while in level mode; after leaving, the same name resolves to a different id.
    const GSceneScriptId scene = GSceneScriptRegistry::Instance().Resolve("lm_scene", 2);

    // The game modal's tasks tick the scenes: a scene waiting one tick ends, and goes at the next.
    tree.Write("assets/scripts/scenes/level_2/lm_wait.lua",
               "function Create() end function Resume() if not waited then waited = true cmWait(0, 0) "
               "return true, -1 end return true, 0 end");
    MountAssetRoots();
    GSceneManager& scenes = GSceneManager::Instance();
    GSceneStarter<> starter;
    GScene* first = scenes.CreateScene(GSceneScriptRegistry::Instance().Resolve("lm_wait", 2));
    ASSERT_NE(first, nullptr);
    scenes.StartScene(first, starter);
    EXPECT_EQ(first->GetState(), GScene::kWaiting);
    // The scene waits one tick, ends on the next, and is removed on the tick after that.
    RunFrames(3);
    EXPECT_TRUE(scenes.GetScenes().empty());
    GScene* second = scenes.CreateScene(GSceneScriptRegistry::Instance().Resolve("lm_wait", 2));
    scenes.StartScene(second, starter);
    ASSERT_EQ(scenes.GetScenes().size(), 1u);

    // Leaving clears the scenes, the object timer, the game modal and the level, but keeps the
    // session.
    mediator.SetInLevel(nullptr);
    EXPECT_TRUE(scenes.GetScenes().empty());
    EXPECT_EQ(scenes.GetObjectTimer(), nullptr);
    EXPECT_FALSE(mediator.IsInLevel());
    EXPECT_EQ(mediator.GetGameModal(), nullptr);
    EXPECT_EQ(mediator.GetLevel(), nullptr);
    EXPECT_NE(GSceneScriptRegistry::Instance().Resolve("lm_scene", 2), scene);
    // Leaving twice changes nothing.
    mediator.SetInLevel(nullptr);
    EXPECT_EQ(mediator.GetSession(), session);
}

TEST_F(LogicalMediatorTest, TheMediatorOwnsItsSession)
{
    auto* first = new GGameSession();
    mediator.SetSession(first);
    // Setting the current session again must not delete it.
    mediator.SetSession(first);
    EXPECT_EQ(mediator.GetSession(), first);
    // A new session replaces (deletes) the old one; a session that goes is forgotten.
    auto* second = new GGameSession();
    mediator.SetSession(second);
    EXPECT_EQ(mediator.GetSession(), second);
    // Deleting a session from outside clears the mediator's pointer to it.
    delete second;
    EXPECT_EQ(mediator.GetSession(), nullptr);
    mediator.SetSession(new GGameSession());
    // Destroying the instance also deletes the session it holds.
    GLogicalMediator::DestroyInstance();
    EXPECT_EQ(GLogicalMediator::InstanceIfAny(), nullptr);
}

} // namespace
} // namespace KV50::Test
