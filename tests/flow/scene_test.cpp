// Scenes on a level of the world content: the host's protocol with its script ("Create", "Resume",
// "_IsEnd", "_SCID"), the commands' actions, waits and errors, the manager's tick (also when a script
// run inside it starts or clears scenes), starter values, the save and replay of a scene's history, and
// what the level's and the scenes' scripts can reach.

#include "core/file.h"
#include "core/file_table.h"
#include "core/str.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/scene_script_registry.h"
#include "game/flow/scenes/movie_player.h"
#include "game/flow/scenes/scene.h"
#include "game/flow/scenes/scene_commands.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/flow/scenes/scene_starter.h"
#include "game/visual/visual_object.h"
#include "game/world/game_goal.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/target.h"
#include "support/script_state_checks.h"
#include "support/test_data.h"
#include "support/world_fixture.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <tinyxml.h>

#include <algorithm>
#include <functional>
#include <set>

namespace KV50::Test
{
namespace
{

// Records what a scene tells its end listener.
class TRecordingListener final : public GIEndSceneListener
{
public:
    void OnSceneDestroyed() override { ++destroyed; }
    void OnSceneEnd() override { ++ended; }
    void ClearGoalTexts() override { calls.push_back("clear"); }
    void SetGoalTexts(const str& goal, const str& remark) override
    {
        calls.push_back(std::string("goal ") + goal.CStr() + "|" + remark.CStr());
    }
    void SetHintText(const str& text) override { calls.push_back(std::string("hint ") + text.CStr()); }
    int32_t GetThreadIndex() const override { return 0; }

    int ended = 0;
    int destroyed = 0;
    std::vector<std::string> calls;
};

class TFakeMoviePlayer final : public GIMoviePlayer
{
public:
    void SetListener(TFlashManagerListener* listener_) override { listener = listener_; }
    TFlashManagerListener* GetListener() const override { return listener; }
    void PlayMovie(const str& name, int32_t minimumTime, const str&) override
    {
        played.push_back(std::string(name.CStr()) + " " + std::to_string(minimumTime));
    }
    void ResumeMovie(const str& name, int32_t minimumTime, int32_t fromMs) override
    {
        played.push_back(std::string(name.CStr()) + " " + std::to_string(minimumTime) + " from " +
                         std::to_string(fromMs));
    }
    int32_t GetMoviePosition() const override { return position; }

    TFlashManagerListener* listener = nullptr;
    std::vector<std::string> played;
    int32_t position = -1;
};

class SceneTest : public TWorldFixture
{
protected:
    void SetUp() override
    {
        StartLevel();
        scenes.Clear();
    }

    // A scene script of level 1, known to the file layer from now on.
    void WriteScript(const std::string& name, const std::string& lua)
    {
        tree.Write("assets/scripts/scenes/level_1/" + name + ".lua", lua);
        MountAssetRoots();
    }

    // The script of a new scene of level 1 (each of its own name: compiled scripts are cached by name).
    GSceneScriptId Script(const std::string& lua)
    {
        const std::string name = "scene_" + std::to_string(++sCount);
        WriteScript(name, lua);
        return GSceneScriptRegistry::Instance().Resolve(name.c_str(), 1);
    }

    // A scene of a script whose "Resume" runs the next step each time it is called.
    GScene* Start(const std::vector<std::string>& steps, GIEndSceneListener* listener = nullptr)
    {
        return StartWith(steps, listener, GSceneStarter<>());
    }

    template <typename Starter>
    GScene* StartWith(const std::vector<std::string>& steps, GIEndSceneListener* listener, Starter starter)
    {
        std::string lua = "local at = 0\nlocal steps = {\n";
        for (const std::string& step : steps)
            lua += "function() " + step + " end,\n";
        lua += "}\nfunction Create(...) end\nfunction Resume() at = at + 1 return steps[at]() end\n";
        GScene* scene = scenes.CreateScene(Script(lua));
        if (!scene) return nullptr;
        scene->SetEndListener(listener);
        scenes.StartScene(scene, starter);
        return scene;
    }

    // The texts "cmASSERT" wrote, without the scene's number and name.
    std::vector<std::string> Asserted() const
    {
        std::vector<std::string> texts;
        for (const str& line : scenes.GetLog())
        {
            const std::string text = line.CStr();
            const size_t at = text.find(";scene;");
            if (text.substr(at + 7) != "started") texts.push_back(text.substr(at + 7));
        }
        return texts;
    }

    // Ticks the manager until the scene is gone: the tick it ended in (0 when it did not).
    int TicksUntilGone(GScene* scene, int limit = 50)
    {
        const int32_t id = scene->GetSceneId();
        for (int tick = 1; tick <= limit; ++tick)
        {
            const bool ended = scene->GetState() == GScene::kEnded;
            scenes.OnTimer();
            if (ended) return tick - 1;
            if (!scenes.FindScene(id)) return tick;
        }
        return 0;
    }

    // The element the scene saves.
    std::string Saved(const GScene& scene)
    {
        TiXmlElement root("target");
        scene.SaveState(&root);
        TiXmlPrinter printer;
        printer.SetStreamPrinting();
        root.Accept(&printer);
        return printer.CStr();
    }

    // A saved scene restored and started; the document lives while it starts.
    GScene* Replay(const std::string& scene, const std::string& lua)
    {
        const GSceneScriptId script = Script(lua);
        TiXmlDocument document;
        const std::string text =
            "<scene name=\"" + std::string(script.GetName().CStr()) + "\">" + scene + "</scene>";
        document.Parse(text.c_str());
        GScene* restored = scenes.RestoreScene(document.RootElement(), 1);
        if (restored) scenes.StartScene(restored);
        return restored;
    }

    // The children of the scene's saved "history", as text.
    std::string SavedHistory(const GScene& scene)
    {
        const std::string saved = Saved(scene);
        const size_t begin = saved.find("<history>");
        const size_t end = saved.find("</history>");
        if (begin == std::string::npos || end == std::string::npos) return "";
        return saved.substr(begin + 9, end - begin - 9);
    }

    // A scene of the steps waiting for the finale's target in place of its own (saved with the level).
    GScene* StartOnTheFinale(const std::vector<std::string>& steps)
    {
        level->SetGoalIndex(2);
        level->StartGoal();
        scenes.Clear();
        GScene* scene = Start(steps);
        if (scene) Finale()->SetScene(scene);
        return scene;
    }
    GTarget* Finale() const { return level->GetGoals()[2]->GetTargets()[0].get(); }

    // A Lua expression evaluated in the level's script, with tostring.
    std::string LevelValue(const std::string& expression)
    {
        level->GetScript().DoLuaString(str(("return tostring(" + expression + ")").c_str()), -1, 1);
        return level->GetScript().PopString().CStr();
    }

    std::string LampState() const
    {
        const GVStateData* state = Object("lamp")->GetRootVisual()->GetStates().GetCurrentState();
        return state ? state->GetName().CStr() : "";
    }

    GSceneManager& scenes = GSceneManager::Instance();
    static inline int sCount = 0;
};

TEST_F(SceneTest, TheLevelAndItsScenesReachOnlyTheAllowedLibrariesAndAreWatched)
{
    using Lines = std::vector<std::string>;
    GScene* scene = Start({"return true, -1"});
    ASSERT_NE(scene, nullptr);
    TScript* sceneScript = TScript::FromState(scene->GetLuaState());
    ASSERT_NE(sceneScript, nullptr);
    EXPECT_EQ(ScriptStateProblems(sceneScript->GetRootState()), Lines{});
    EXPECT_EQ(ScriptStateProblems(level->GetScript().GetRootState()), Lines{});
    ExpectWatchdogEndsSpinningFinalizer(*sceneScript);
    ExpectWatchdogEndsSpinningFinalizer(level->GetScript());
}

TEST_F(SceneTest, ResumeAnswersDecideTheSceneState)
{
    const uint64_t budget = GetLuaInstructionBudget();
    SetLuaInstructionBudget(1000000);
    const struct
    {
        const char* step;
        int32_t state;
        const char* error;
    } cases[] = {
        {"return true, -1", GScene::kWaiting, ""},
        {"return true, 0", GScene::kEnded, ""},
        {"return true, 3", GScene::kEnded, ""},
        {"return false, 'the door is gone'", GScene::kEnded, "the door is gone"},
        {"return false, -1", GScene::kEnded, "Вызов не вовремя: сценарий уже завершён"},
        {"error('broken step')", GScene::kEnded, "broken step"},
        // A failing command ends the scene even when the script then answers that it waits.
        {"cmSetAnimState('no_object', 0, '', 'lit') return true, -1", GScene::kEnded, "object not found!"},
        // Whatever the failure gives, the scene ends with a reason.
        {"error({})", GScene::kEnded, "Resume failed with a table value as its error, which gives no reason"},
        {"error()", GScene::kEnded, "Resume failed with a nil value as its error, which gives no reason"},
        {"error('', 0)", GScene::kEnded, "Resume failed with an empty error message"},
        {"return nil", GScene::kEnded, "Resume answered nil without a reason"},
        {"return false", GScene::kEnded, "Resume answered false without a reason"},
        {"return false, ''", GScene::kEnded, "Resume answered false with an empty reason"},
        {"return false, {}", GScene::kEnded, "Resume answered false with a table value as its reason"},
        {"return false, 0/0", GScene::kEnded, "Resume answered false with NaN as its reason"},
        {"return 0/0", GScene::kEnded, "Resume answered NaN, which is neither a wait nor an end"},
        {"return true, 0/0", GScene::kEnded, "Resume answered NaN, which is neither a wait nor an end"},
        // The budget's error reaches no handler of the script's: its text is the reason all the same.
        {"while true do end", GScene::kEnded, "script ran too long"},
        {"local ok, e = coroutine.resume(coroutine.create(function() while true do end end)) return ok, e",
         GScene::kEnded, "script ran too long"},
    };
    for (const auto& c : cases)
    {
        TRecordingListener listener;
        log.Clear();
        GScene* scene = Start({c.step}, &listener);
        ASSERT_NE(scene, nullptr) << c.step;
        EXPECT_EQ(scene->GetState(), c.state) << c.step;
        const std::string error = scene->GetErrorText().CStr();
        EXPECT_NE(error.find(c.error), std::string::npos) << c.step << ": " << error;
        if (*c.error)
        {
            const std::vector<std::string> lines = Log();
            EXPECT_EQ(std::count(lines.begin(), lines.end(),
                                 "Scene " + std::to_string(scene->GetSceneId()) + " " +
                                     scene->GetName().CStr() + " ends with an error: " + error),
                      1)
                << c.step << ": " << testing::PrintToString(lines);
        }
        EXPECT_EQ(listener.ended, c.state == GScene::kEnded ? 1 : 0) << c.step;
        const int32_t id = scene->GetSceneId();
        scenes.OnTimer();
        scenes.OnTimer();
        EXPECT_EQ(listener.ended, c.state == GScene::kEnded ? 1 : 0) << c.step << ": told once";
        EXPECT_EQ(scenes.FindScene(id) != nullptr, c.state == GScene::kWaiting) << c.step;
        if (c.state == GScene::kWaiting) scenes.Clear();
        EXPECT_EQ(listener.destroyed, c.state == GScene::kWaiting ? 1 : 0)
            << c.step << ": an ended scene has forgotten its listener";
    }
    SetLuaInstructionBudget(budget);
}

TEST_F(SceneTest, AScenePastItsCommandCeilingsEndsWithOneLineAndTheLevelGoesOn)
{
    const uint64_t budget = GetLuaInstructionBudget();
    SetLuaInstructionBudget(2000000);
    // Each "Resume" issues that many commands (in a loop, so the instruction count stays small), then
    // waits; a script given, a hostile one, runs as it is.
    const auto issuing = [](int count, const std::string& call = "cmWait(0, 0)")
    { return "for i = 1, " + std::to_string(count) + " do " + call + " end return true, -1"; };
    const struct
    {
        const char* name;
        std::string step;
        const char* hostile;
        int resumes; // the "Resume" calls the scene is ticked through
        const char* error;
    } cases[] = {
        {"1000 commands without a wait", issuing(1000), nullptr, 1, nullptr},
        {"1001 commands without a wait", issuing(1001), nullptr, 1,
         "cmWait: more than 1000 commands issued without waiting"},
        {"a loop that never waits", "", "scene_commands_without_wait.lua", 1,
         "cmWait: more than 1000 commands issued without waiting"},
        {"a recursion issuing one command a level", "", "scene_command_recursion.lua", 1,
         "cmWait: more than 1000 commands issued without waiting"},
        // A pcall does not keep it going: every later command is refused, and the budget ends the loop.
        {"a loop that catches the refusals", "while true do pcall(cmWait, 0, 0) end", nullptr, 1,
         "cmWait: more than 1000 commands issued without waiting"},
        {"10000 commands in ten waits", issuing(1000), nullptr, 10, nullptr},
        {"a command past 10000", issuing(1000), nullptr, 11, "cmWait: more than 10000 commands issued"},
        {"a text of 4096 bytes", issuing(1, "cmASSERT(string.rep('k', 4096))"), nullptr, 1, nullptr},
        {"a text of 4097 bytes", issuing(1, "cmASSERT(string.rep('k', 4097))"), nullptr, 1,
         "cmASSERT was given a text of 4097 bytes (at most 4096)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        scenes.Clear();
        log.Clear();
        GScene* other = Start({"cmWait(1000, 1000) return true, -1", "return true, 0"});
        GScene* scene = nullptr;
        if (c.hostile)
        {
            scene = scenes.CreateScene(Script(ReadTestData(std::string("hostile/scripts/") + c.hostile)));
            ASSERT_NE(scene, nullptr);
            GSceneStarter<> starter;
            scenes.StartScene(scene, starter);
        }
        else
            scene = Start(std::vector<std::string>(size_t(c.resumes), c.step));
        ASSERT_NE(scene, nullptr);
        const int32_t id = scene->GetSceneId();
        // A wait of (0, 0) ends on the next tick and the scene resumes.
        for (int resume = 1; resume < c.resumes && scene->GetState() == GScene::kWaiting; ++resume)
            scenes.OnTimer();
        EXPECT_LE(scene->GetHistory().size(), 10000u);
        const std::vector<std::string> lines = Log();
        if (!c.error)
        {
            EXPECT_EQ(scene->GetState(), GScene::kWaiting);
            EXPECT_EQ(scene->GetErrorCode(), 0);
            EXPECT_EQ(lines, std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(scene->GetState(), GScene::kEnded);
        EXPECT_EQ(std::string(scene->GetErrorText().CStr()), c.error);
        const std::string line =
            "Scene " + std::to_string(id) + " " + scene->GetName().CStr() + " ends with an error: " + c.error;
        // The scene's one line, then the failed call of "Resume" as every failed call with two
        // results is logged (and before it the budget's stop of the loop that caught the refusals).
        std::vector<std::string> expected = {line,
                                             "TScript::RunFunction failure. Too many return results? (2, "
                                             "FAILURE CODE 2)"};
        if (c.step.find("pcall") != std::string::npos)
        {
            ASSERT_GT(lines.size(), 1u);
            EXPECT_NE(lines[1].find("script ran too long"), std::string::npos) << lines[1];
            expected.insert(expected.begin() + 1, lines[1]);
        }
        EXPECT_EQ(lines, expected);
        Tick(3);
        EXPECT_EQ(scenes.FindScene(id), nullptr);
        EXPECT_EQ(other->GetState(), GScene::kWaiting) << "the level and its other scene go on";
        EXPECT_EQ(Start({"cmWait(0, 0) return true, -1"})->GetState(), GScene::kWaiting);
    }
    SetLuaInstructionBudget(budget);
}

// Counts the lines that hold the text.
size_t LinesWith(const std::vector<std::string>& lines, const std::string& text)
{
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line)
                                { return line.find(text) != std::string::npos; }));
}

TEST_F(SceneTest, TheLevelsScenesTogetherStopAtTheirCeilingsEachAtItsBoundary)
{
    const std::string waiting = "function Create() end function Resume() return true, -1 end";
    // At most 32 scenes: the 33rd is neither started nor restored, and once one has gone another starts.
    WriteScript("crowd", waiting);
    RunLevelLua(
        "answers = '' for i = 1, 33 do answers = answers .. tostring(CPP_RunScene('crowd')) .. ' ' end");
    level->GetScript().DoLuaString("return answers", -1, 1);
    std::string answers;
    for (int i = 0; i < 32; ++i)
        answers += "true ";
    EXPECT_EQ(std::string(level->GetScript().PopString().CStr()), answers + "false ");
    EXPECT_EQ(scenes.GetScenes().size(), GSceneManager::kMaxScenes);
    EXPECT_EQ(
        LinesWith(Log(), "Scene \"crowd\" is not started: the level has 32 scenes already, the most it may"),
        1u);
    TiXmlElement saved("scene");
    saved.SetAttribute("name", "crowd");
    EXPECT_EQ(scenes.RestoreScene(&saved, 1), nullptr);
    EXPECT_EQ(LinesWith(Log(), "Scene \"crowd\" is not restored: the level has 32 scenes already"), 1u);
    scenes.GetScenes()[0]->Abandon();
    scenes.OnTimer();
    EXPECT_NE(Start({"return true, -1"}), nullptr);

    // At most 20,000 commands in their histories: the 20,000th is issued, the next ends its scene.
    scenes.Clear();
    log.Clear();
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Start({"for i = 1, 1000 do cmHideRemark() end return true, -1"})->GetState(),
                  GScene::kWaiting);
    EXPECT_EQ(scenes.GetCommandCount(), GSceneManager::kMaxCommands);
    EXPECT_EQ(Log(), std::vector<std::string>{});
    GScene* past = Start({"cmHideRemark() return true, -1"});
    EXPECT_EQ(std::string(past->GetErrorText().CStr()),
              "cmHideRemark: the level's scenes hold 20000 commands, the most they may");
    EXPECT_EQ(scenes.GetCommandCount(), GSceneManager::kMaxCommands);

    // At most 1 MiB of text: 85 commands of three texts of 4 KiB and one of 4 KiB reach it, a command
    // without text still passes, a byte more ends the scene.
    scenes.Clear();
    const std::string text = "local t = string.rep('k', 4096) ";
    GScene* full = Start({text + "for i = 1, 85 do cmShowHintGoalText(t, t, t, 0, false) end cmShowRemark(t) "
                                 "cmHideRemark() return true, -1"});
    EXPECT_EQ(full->GetState(), GScene::kWaiting);
    EXPECT_EQ(scenes.GetTextBytes(), GSceneManager::kMaxTextBytes);
    GScene* more = Start({"cmShowRemark('k') return true, -1"});
    EXPECT_EQ(
        std::string(more->GetErrorText().CStr()),
        "cmShowRemark: 1 bytes of text more would take the level's scenes past 1048576 (they keep 1048576)");

    // Start arguments count as a saved game writes them: those that fill the rest start, a byte more not.
    scenes.Clear();
    Start({text + "for i = 1, 80 do cmShowRemark(t) end return true, -1"});
    GStarterValueList empty;
    empty.AddStr("");
    const size_t rest = GSceneManager::kMaxTextBytes - scenes.GetTextBytes() - empty.SavedBytes();
    const std::string quotes((rest - 2) / 6, '"');
    const std::string fill = quotes + std::string(rest - quotes.size() * 6, 'a');
    GScene* fits = StartWith({"return true, -1"}, nullptr, GSceneStarter<str>(fill.c_str()));
    EXPECT_EQ(fits->GetState(), GScene::kWaiting) << fits->GetErrorText().CStr();
    EXPECT_EQ(scenes.GetTextBytes(), GSceneManager::kMaxTextBytes);
    fits->Abandon();
    scenes.OnTimer();
    log.Clear();
    GScene* over = StartWith({"return true, -1"}, nullptr, GSceneStarter<str>((fill + "a").c_str()));
    EXPECT_EQ(std::string(over->GetErrorText().CStr()),
              "its start arguments: " + std::to_string(rest + 1 + empty.SavedBytes()) +
                  " bytes of text more would take the level's scenes past 1048576 (they keep " +
                  std::to_string(GSceneManager::kMaxTextBytes - rest - empty.SavedBytes()) + ")");
    EXPECT_EQ(LinesWith(Log(), "ends with an error: its start arguments"), 1u);
    // A saved scene with such arguments is restored, and ends the same way.
    TiXmlElement forged("scene");
    forged.SetAttribute("name", over->GetName().CStr());
    over->GetParams().SaveParams(&forged);
    scenes.OnTimer();
    GScene* restored = scenes.RestoreScene(&forged, 1);
    ASSERT_NE(restored, nullptr);
    scenes.StartScene(restored);
    EXPECT_EQ(restored->GetState(), GScene::kEnded);
    EXPECT_EQ(restored->GetErrorText().Find("its start arguments: "), 0);
}

TEST_F(SceneTest, TenOrAHundredScenesAtTheirOwnCeilingsStayWithinTheLevelsAndTheLevelGoesOn)
{
    const uint64_t budget = GetLuaInstructionBudget();
    SetLuaInstructionBudget(5000000);
    // Each scene issues 1,000 commands a call, up to its 10,000: commands alone, or each given three texts
    // of 4 KiB.
    const struct
    {
        int count;
        const char* command;
    } cases[] = {
        {10, "cmHideRemark()"},
        {10, "cmShowHintGoalText(t, t, t, 0, false)"},
        {100, "cmHideRemark()"},
        {100, "cmShowHintGoalText(t, t, t, 0, false)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + " scenes of " + c.command);
        scenes.Clear();
        log.Clear();
        const std::string name = "full_" + std::to_string(++sCount);
        WriteScript(name, std::string("local t = string.rep('k', 4096) local runs = 0\n"
                                      "function Create() end\n"
                                      "function Resume()\n"
                                      "  runs = runs + 1\n"
                                      "  if runs <= 10 then for i = 1, 999 do ") +
                              c.command +
                              " end cmWait(0, 0) end\n"
                              "  return true, -1\n"
                              "end\n");
        RunLevelLua("for i = 1, " + std::to_string(c.count) + " do CPP_RunScene('" + name + "') end");
        std::set<int32_t> ids;
        for (int tick = 0; tick < 15; ++tick)
        {
            for (const auto& scene : scenes.GetScenes())
                ids.insert(scene->GetSceneId());
            EXPECT_LE(scenes.GetScenes().size(), GSceneManager::kMaxScenes);
            EXPECT_LE(scenes.GetCommandCount(), GSceneManager::kMaxCommands);
            EXPECT_LE(scenes.GetTextBytes(), GSceneManager::kMaxTextBytes);
            scenes.OnTimer();
        }
        EXPECT_EQ(ids.size(), size_t(std::min(c.count, 32)));
        // Every scene that ended says so in one line; those refused at the start, in the 100, are named.
        const std::vector<std::string> lines = Log();
        size_t ended = 0;
        for (int32_t id : ids)
            ended += LinesWith(lines, "Scene " + std::to_string(id) + " " + name + " ends with an error: ");
        EXPECT_EQ(ended + scenes.GetScenes().size(), ids.size()) << testing::PrintToString(lines);
        EXPECT_EQ(LinesWith(lines, "Scene \"" + name + "\" is not started") > 0, c.count > 32);
        for (const auto& scene : scenes.GetScenes())
            EXPECT_EQ(scene->GetState(), GScene::kWaiting);
        // The level goes on: its script runs and, once the ended scenes have gone, starts another.
        scenes.Clear();
        RunLevelLua("answer = CPP_RunScene('" + name + "')");
        level->GetScript().DoLuaString("return tostring(answer)", -1, 1);
        EXPECT_EQ(level->GetScript().PopString(), str("true"));
    }
    SetLuaInstructionBudget(budget);
}

TEST_F(SceneTest, TenScenesWhoseScriptsHoldNearlyAllOneMayAreRefusedInTurnAndTheLevelGoesOn)
{
    const size_t mib = size_t(1) << 20;
    const size_t budget = GetLuaMemoryBudget();
    // A budget of 64 MiB: 48 for the scenes and the other scripts without the reserve.
    SetLuaMemoryBudget(64 * mib);
    WriteScript("hoarder", "held = {}\n"
                           "function Create() end\n"
                           "function Resume()\n"
                           "  for i = 1, 43 * 16 do held[i] = string.rep('x', 65472) .. i end\n"
                           "  return true, -1\n"
                           "end\n");
    RunLevelLua("for i = 1, 10 do CPP_RunScene('hoarder') end");
    // The first holds its fill; each of the others is refused, as its script loads or as it fills, and
    // ends or is not made.
    ASSERT_FALSE(scenes.GetScenes().empty());
    EXPECT_EQ(scenes.GetScenes()[0]->GetState(), GScene::kWaiting);
    for (size_t i = 1; i < scenes.GetScenes().size(); ++i)
        EXPECT_EQ(scenes.GetScenes()[i]->GetState(), GScene::kEnded);
    const std::vector<std::string> lines = Log();
    EXPECT_EQ(LinesWith(lines, "Lua: scripts/scenes/level_1/hoarder.lua is refused memory past 48 MiB"), 9u)
        << testing::PrintToString(lines);
    EXPECT_EQ(LinesWith(lines, "hoarder ends with an error: not enough memory") +
                  LinesWith(lines, "Scene 0 hoarder ends with an error: Fatal Error: cannot run script "
                                   "scripts/scenes/level_1/hoarder.lua"),
              9u)
        << testing::PrintToString(lines);
    EXPECT_LE(GetLuaMemoryTotal(), 49 * mib);
    // The level's script takes what it needs from the reserve.
    RunLevelLua("kept = string.rep('y', 4 * 1048576) .. 'z'");
    level->GetScript().DoLuaString("return #kept", -1, 1);
    EXPECT_EQ(level->GetScript().PopNumber(), 4 * 1048576 + 1);
    scenes.Clear();
    SetLuaMemoryBudget(budget);
}

TEST_F(SceneTest, AtTheLevelsCeilingsItsScenesSaveWellWithinASavedGame)
{
    // Two scenes of 10,000 commands of the longest name, one whose start argument takes the rest of the
    // texts in quotes (six bytes each as saved), and as many more as may be: their elements as a saved
    // game writes them, four levels deep.
    const std::string longest = "for i = 1, 999 do cmSetShowOwnerScreenState('lamp', 'x') end ";
    std::vector<std::string> steps(9, longest + "cmWait(0, 0) return true, -1");
    steps.push_back(longest + "cmWait(100000, 100000) return true, -1");
    for (int i = 0; i < 2; ++i)
        Start(steps);
    for (int tick = 0; tick < 9; ++tick)
        scenes.OnTimer();
    EXPECT_EQ(scenes.GetCommandCount(), GSceneManager::kMaxCommands);
    GStarterValueList empty;
    empty.AddStr("");
    const size_t rest = GSceneManager::kMaxTextBytes - scenes.GetTextBytes() - empty.SavedBytes();
    StartWith({"return true, -1"}, nullptr, GSceneStarter<str>(std::string(rest / 6, '"').c_str()));
    while (scenes.GetScenes().size() < GSceneManager::kMaxScenes)
        Start({"return true, -1"});
    size_t bytes = 0;
    for (const auto& scene : scenes.GetScenes())
    {
        ASSERT_EQ(scene->GetState(), GScene::kWaiting) << scene->GetErrorText().CStr();
        TiXmlElement outer("saved_data");
        TiXmlNode* parent = outer.InsertEndChild(TiXmlElement("goals"))->InsertEndChild(TiXmlElement("goal"));
        parent = parent->InsertEndChild(TiXmlElement("target"));
        scene->SaveState(parent->ToElement());
        TiXmlPrinter printer;
        outer.Accept(&printer);
        bytes += printer.Size();
    }
    EXPECT_GT(bytes, size_t(2000000));
    EXPECT_LT(bytes, size_t(kMaxSavedTextBytes) / 4 * 3);
}

// A scene script that guards its globals (a strict mode: reading or adding a global it did not define
// raises an error) runs as any other: the host reads "Create" and "Resume" raw, where an error would end
// the program at once, and a scene without "Resume" ends with the reason.
TEST_F(SceneTest, ASceneWhoseGlobalsAreGuardedRunsAndOneWithoutResumeEndsNamingIt)
{
    const std::string strict =
        "setmetatable(_G, { __index = function(_, name) error('no global ' .. name, 0) end, "
        "__newindex = function(_, name) error('no new global ' .. name, 0) end })";
    GScene* guarded = scenes.CreateScene(
        Script("function Create() end function Resume() cmWait(16, 16) return true, -1 end " + strict));
    ASSERT_NE(guarded, nullptr);
    GSceneStarter<> starter;
    EXPECT_TRUE(scenes.StartScene(guarded, starter));
    EXPECT_EQ(guarded->GetState(), GScene::kWaiting) << guarded->GetErrorText().CStr();
    GScene* lacking = scenes.CreateScene(Script("function Create() end " + strict));
    ASSERT_NE(lacking, nullptr);
    EXPECT_FALSE(scenes.StartScene(lacking, starter));
    EXPECT_EQ(lacking->GetState(), GScene::kEnded);
    EXPECT_NE(std::string(lacking->GetErrorText().CStr()).find("attempt to call a nil value"),
              std::string::npos)
        << lacking->GetErrorText().CStr();
}

TEST_F(SceneTest, ScriptsThatDoNotRunMakeNoScene)
{
    EXPECT_EQ(scenes.CreateScene(GSceneScriptRegistry::Instance().Resolve("never_written", 1)), nullptr);
    EXPECT_EQ(scenes.CreateScene(Script("function Create( end")), nullptr);
    EXPECT_TRUE(scenes.GetScenes().empty());
    const auto log = Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const std::string& line) {
                                return line.find(
                                           "cannot run script scripts/scenes/level_1/never_written.lua") !=
                                       std::string::npos;
                            }));
    // From the level script: false, and the level goes on.
    RunLevelLua("answer = CPP_RunScene('never_written')");
    level->GetScript().DoLuaString("return tostring(answer)", -1, 1);
    EXPECT_EQ(level->GetScript().PopString(), str("false"));
}

TEST_F(SceneTest, AWaitEndsOnTheTickItsTimeRunsOut)
{
    const struct
    {
        int low;
        int high;
        int ticks;
    } cases[] = {{0, 0, 1}, {100, 100, 7}, {16, 16, 1}, {17, 17, 2}};
    for (const auto& c : cases)
    {
        const std::string wait = "cmWait(" + std::to_string(c.low) + ", " + std::to_string(c.high) + ")";
        GScene* scene = Start({wait + " return true, -1", "return true, 0"});
        EXPECT_EQ(TicksUntilGone(scene), c.ticks) << wait;
    }
    // Bounds given the wrong way round: a draw between them, both included.
    std::set<int32_t> draws;
    const GSceneScriptId drawing =
        Script("function Create() end function Resume() cmWait(50, 20) return true, -1 end");
    for (int i = 0; i < 40; ++i)
    {
        GScene* scene = scenes.CreateScene(drawing);
        GSceneStarter<> starter;
        scenes.StartScene(scene, starter);
        const auto* wait = dynamic_cast<const C_cmWait*>(scene->LastCommand());
        ASSERT_NE(wait, nullptr);
        draws.insert(wait->GetRemaining());
        scenes.Clear();
    }
    EXPECT_GE(*draws.begin(), 20);
    EXPECT_LE(*draws.rbegin(), 50);
    EXPECT_GT(draws.size(), 3u);
}

TEST_F(SceneTest, IsEndAndTheSceneIdsAsTheScriptSeesThem)
{
    GScene* first =
        Start({"cmASSERT(tostring(_IsEnd())) cmShowScreen('desk_cu', true) "
               "cmASSERT(tostring(_IsEnd())) cmWait(0, 0) cmASSERT(tostring(_IsEnd())) return true, -1",
               "cmASSERT(tostring(_IsEnd()) .. ' ' .. _SCID .. ' ' .. select('#', _Pop())) return true, 0"});
    GScene* second = Start({"cmWait(0, 0) return true, -1", "cmASSERT('second ' .. _SCID) return true, 0"});
    EXPECT_EQ(second->GetSceneId(), first->GetSceneId() + 1);
    const auto& shown = level->GetShownScreens();
    EXPECT_NE(std::find(shown.begin(), shown.end(), Screen("desk_cu")), shown.end());
    scenes.OnTimer();
    // Both waiting scenes were ticked in one tick, in list order.
    EXPECT_EQ(Asserted(), (std::vector<std::string>{"true", "false", "false",
                                                    "true " + std::to_string(first->GetSceneId()) + " 0",
                                                    "second " + std::to_string(second->GetSceneId())}));
    // Ended inside the tick: still listed until the next one.
    EXPECT_EQ(scenes.GetScenes().size(), 2u);
    scenes.OnTimer();
    EXPECT_TRUE(scenes.GetScenes().empty());
}

TEST_F(SceneTest, CommandsActAnswerAndFail)
{
    const struct
    {
        const char* call;
        const char* answer;
        const char* error;
        std::function<bool()> done;
    } cases[] = {
        {"cmShowScreen('desk_cu', true)", "nil", "",
         [this] { return level->GetCurrentScreen() == Screen("desk_cu"); }},
        {"cmEnableScreen('garden_scr', false)", "nil", "",
         [this] { return !Screen("garden_scr")->IsEnabled(); }},
        {"cmEnableObject('vase', 3, false)", "nil", "",
         [this] { return Object("vase")->GetDisableFlags() == 3; }},
        {"cmSetEnterCursorType('door', 8)", "nil", "",
         [this] { return Object("door")->GetEnterCursor() == 8; }},
        {"cmSetCanClose('shelf_cu', true)", "nil", "", [this] { return Screen("shelf_cu")->CanClose(); }},
        {"cmScreenSuccess('hairnet_scr')", "nil", "", [this] { return ActionLog() == "hairnet;"; }},
        {"cmSetAcceptDrag('vase', 'ring')", "nil", "",
         [this]
         { return Object("vase")->GetAcceptList() == std::vector<GNameId>{Object("ring")->GetNameId()}; }},
        {"cmSetShowOwnerScreenState('vase', 'lit')", "nil", "",
         [this] { return Object("vase")->GetStartState() == str("lit"); }},
        {"cmShowRemark('remark_k')", "nil", "",
         [this] { return TakeJournal() == std::vector<std::string>{"text remark_k"}; }},
        {"cmSetAnimState('lamp', 0, '', 'lit')", "nil", "", [this] { return LampState() == "lit"; }},
        {"cmSendMessageObject('vase', 4)", "0", "", nullptr},
        {"cmDeleteObject('vase')", "true", "", [this] { return Object("vase") == nullptr; }},
        {"cmScreenSuccess('no_screen')", "nil", "", nullptr},
        {"cmDeleteObject('no_object')", "false", "object not found!", nullptr},
        {"cmSendMessageObject('no_object', 1)", "0", "object not found!", nullptr},
        {"cmSetAcceptDrag('no_object', 'ring')", "nil", "object not found!", nullptr},
        {"cmSetAnimStateAndWait('no_screen', 1, '', 'lit')", "1", "screen not found!", nullptr},
        {"cmSetAnimState('hall_scr', 1, 'no_child', 'lit')", "nil", "visual object not found!", nullptr},
        // The control window here has no right panel.
        {"cmWellDone()", "1", "visual object not found!", nullptr},
    };
    // One level for all: the rows touch different things, the vase goes last.
    for (const auto& c : cases)
    {
        TakeJournal();
        scenes.Clear();
        GScene* scene = Start({std::string("cmASSERT(tostring((") + c.call + "))) return true, -1"});
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(Asserted(), std::vector<std::string>{c.answer}) << c.call;
        EXPECT_EQ(std::string(scene->GetErrorText().CStr()), c.error) << c.call;
        EXPECT_EQ(scene->GetState(), *c.error ? GScene::kEnded : GScene::kWaiting) << c.call;
        if (c.done) EXPECT_TRUE(c.done()) << c.call;
        ASSERT_EQ(scene->GetHistory().size(), 1u);
        EXPECT_FALSE(scene->GetHistory()[0]->IsDone() && !*c.error)
            << c.call << ": instant commands are never done";
    }
}

TEST_F(SceneTest, GoalAndHintTextsGoThroughTheEndListener)
{
    TRecordingListener listener;
    TakeJournal();
    Start({"cmShowHintGoalText('remark_a', 'goal_a', 'hint_a', 7, true) cmHideCurGoalText() "
           "cmShowHintGoalText('', '', '', 0, false) return true, -1"},
          &listener);
    EXPECT_EQ(listener.calls,
              (std::vector<std::string>{"clear", "goal goal_a|remark_a", "hint hint_a", "clear"}));
    EXPECT_EQ(TakeJournal(),
              (std::vector<std::string>{"goal reset", "goal follows 1", "text remark_a", "goal reset"}));
    scenes.Clear();
}

TEST_F(SceneTest, WaitsForFindItemsAndRemarksEndOnTheirTick)
{
    RunLevelLua("function AddFindItems(what) added = what; "
                "return what == 'gems' and CPP_AddFindItems({'ruby', 'emerald'}) or 0 end");
    GScene* refused = Start({"cmAddFindItems('none') return true, -1", "return true, 0"});
    GScene* arriving = Start({"cmAddFindItems('gems') return true, -1", "return true, 0"});
    scenes.OnTimer();
    EXPECT_EQ(refused->GetState(), GScene::kEnded) << "an answer of 0 ends the wait";
    EXPECT_EQ(arriving->GetState(), GScene::kWaiting) << "the panel's entries are still arriving";
    for (int i = 0; i < 100 && findItems->IsBusy(); ++i)
        Tick();
    scenes.OnTimer();
    EXPECT_EQ(arriving->GetState(), GScene::kEnded);
    GScene* remark = Start({"cmShowRemarkAndWait('remark_b') return true, -1", "return true, 0"});
    EXPECT_EQ(TicksUntilGone(remark), 1) << "the panel shows nothing";
}

TEST_F(SceneTest, ACommandCallingAFunctionTheLevelLacksEndsOnlyItsScene)
{
    // Every command that calls the level's script by name: the function goes, and the command ends its
    // scene as an ended scene (its listener, a target, hears the end); the level and its other scene go on.
    const struct
    {
        const char* function;
        const char* call;
        std::function<bool()> untouched;
    } cases[] = {
        {"AddFindItems", "cmAddFindItems('gems')", [this] { return !findItems->IsBusy(); }},
        {"DeskState", "cmShowScreen('desk_cu', true)",
         [this] { return level->GetCurrentScreen() != Screen("desk_cu"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        scenes.Clear();
        log.Clear();
        RunLevelLua(std::string(c.function) + " = nil");
        TRecordingListener listener;
        GScene* other = Start({"cmWait(1000, 1000) return true, -1", "return true, 0"});
        GScene* failing = Start({std::string(c.call) + " return true, -1", "return true, 0"}, &listener);
        ASSERT_NE(failing, nullptr);
        const std::string error = std::string(c.call).substr(0, std::string(c.call).find('(')) + " calls \"" +
                                  c.function + "\", which the level script does not have";
        EXPECT_EQ(failing->GetState(), GScene::kEnded);
        EXPECT_EQ(std::string(failing->GetErrorText().CStr()), error);
        EXPECT_EQ(listener.ended, 1);
        EXPECT_EQ(listener.destroyed, 0);
        const std::vector<std::string> lines = Log();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line)
                                { return line.find("ends with an error: " + error) != std::string::npos; }));
        EXPECT_TRUE(c.untouched());
        const int32_t failed = failing->GetSceneId();
        Tick(3);
        EXPECT_EQ(other->GetState(), GScene::kWaiting) << "the other scene goes on";
        EXPECT_EQ(scenes.FindScene(failed), nullptr) << "the ended scene is gone";
    }
}

TEST_F(SceneTest, AVideoWaitsForItsEndAndIsSavedAsShownOnlyWhileItRuns)
{
    TFakeMoviePlayer player;
    GLogicalMediator::Instance().SetMoviePlayer(&player);
    GScene* scene =
        Start({"cmASSERT(tostring(cmPlayVideo('intro', 3000))) return true, -1", "return true, 0"});
    EXPECT_EQ(player.played, std::vector<std::string>{"intro 3000"});
    ASSERT_NE(player.listener, nullptr);
    scenes.OnTimer();
    // The video's dialog holds the game's tasks: the clock runs on while the manager does not tick.
    clock.Advance(400);
    EXPECT_NE(Saved(*scene).find("<C_cmPlayVideo shown=\"0\""), std::string::npos) << Saved(*scene);
    clock.Advance(1600);
    EXPECT_NE(Saved(*scene).find("<C_cmPlayVideo shown=\"1\""), std::string::npos);
    player.listener->OnMovieEnd();
    EXPECT_EQ(player.listener, nullptr);
    EXPECT_NE(Saved(*scene).find("<C_cmPlayVideo shown=\"0\""), std::string::npos)
        << "between the end and the next tick it plays again after a restore";
    EXPECT_EQ(scene->GetState(), GScene::kWaiting);
    scenes.OnTimer();
    EXPECT_EQ(scene->GetState(), GScene::kEnded);

    // Ended at once and done, it was seen all the same: a save soon after has a restore skip it.
    GScene* quick = Start({"cmPlayVideo('intro', 0) return true, -1", "cmWait(1000, 1000) return true, -1"});
    player.listener->OnMovieEnd();
    scenes.OnTimer();
    EXPECT_EQ(SavedHistory(*quick), "<C_cmPlayVideo shown=\"1\" /><C_cmWait remaining=\"1000\" />");
    scenes.Clear();

    // A scene that goes while its video plays stops listening.
    Start({"cmPlayVideo('outro', 0) return true, -1"});
    EXPECT_NE(player.listener, nullptr);
    scenes.Clear();
    EXPECT_EQ(player.listener, nullptr);
    GLogicalMediator::Instance().SetMoviePlayer(nullptr);

    // Without a movie player the scene goes on at the next tick.
    GScene* alone = Start({"cmPlayVideo('intro', 0) return true, -1", "return true, 0"});
    scenes.OnTimer();
    EXPECT_EQ(alone->GetState(), GScene::kEnded);
}

TEST_F(SceneTest, AReplaySkipsTheRecordedCommandsInTheirOrder)
{
    TFakeMoviePlayer player;
    GLogicalMediator::Instance().SetMoviePlayer(&player);
    const std::string waitThenEnd = "if _IsEnd() then return true, 0 end return true, -1";
    const struct
    {
        const char* history;
        std::string step;
        const char* asserted;
        int32_t state;
        std::function<bool()> check;
    } cases[] = {
        // The screen does not match the recorded wait: it is shown; the wait then matches and is skipped.
        {"<C_cmWait/><C_cmShowScreen/>", "cmShowScreen('desk_cu', true) cmWait(5000, 5000) " + waitThenEnd,
         "", GScene::kEnded, [this] { return level->GetCurrentScreen() == Screen("desk_cu"); }},
        {"<C_cmDeleteObject success=\"1\"/>", "cmASSERT(tostring(cmDeleteObject('vase'))) return true, 0",
         "true", GScene::kEnded, [this] { return Object("vase") != nullptr; }},
        {"<C_cmDeleteObject/>", "cmASSERT(tostring(cmDeleteObject('vase'))) return true, 0", "false",
         GScene::kEnded, [this] { return Object("vase") != nullptr; }},
        // A waited-for state only counts as done; a state set is set again, so the visual ends as it was.
        {"<C_cmSetAnimStateAndWait/>", "cmSetAnimStateAndWait('lamp', 0, '', 'lit') " + waitThenEnd, "",
         GScene::kEnded, [this] { return LampState() != "lit"; }},
        {"<C_cmSetAnimState/>", "cmSetAnimState('lamp', 0, '', 'lit') " + waitThenEnd, "", GScene::kWaiting,
         [this] { return LampState() == "lit"; }},
        // Saved again at once, it is still a clip shown.
        {"<C_cmPlayVideo shown=\"1\"/>", "cmPlayVideo('intro', 0) " + waitThenEnd, "", GScene::kEnded,
         [&]
         {
             return player.played.empty() &&
                    SavedHistory(*scenes.GetScenes().back()) == "<C_cmPlayVideo shown=\"1\" />";
         }},
        {"<C_cmPlayVideo shown=\"0\"/>", "cmPlayVideo('intro', 0) " + waitThenEnd, "", GScene::kWaiting,
         [&] { return player.played == std::vector<std::string>{"intro 0"}; }},
        {"", "cmWait(16, 16) " + waitThenEnd, "", GScene::kWaiting, nullptr},
        // A damaged history: nothing matches, the scene runs from its start.
        {"<C_cmBroken/>", "cmWait(16, 16) " + waitThenEnd, "", GScene::kWaiting, nullptr},
    };
    for (const auto& c : cases)
    {
        scenes.Clear();
        player.played.clear();
        player.listener = nullptr;
        GScene* scene = Replay(std::string("<params/><history>") + c.history + "</history>",
                               "function Create() end function Resume() " + c.step + " end");
        ASSERT_NE(scene, nullptr) << c.history;
        EXPECT_EQ(scene->GetState(), c.state) << c.history << ": " << scene->GetErrorText().CStr();
        EXPECT_EQ(Asserted(), *c.asserted ? std::vector<std::string>{c.asserted} : std::vector<std::string>{})
            << c.history;
        EXPECT_EQ(scene->GetReplayCursor(), nullptr);
        if (c.check) EXPECT_TRUE(c.check()) << c.history;
    }
    GLogicalMediator::Instance().SetMoviePlayer(nullptr);
    EXPECT_EQ(scenes.RestoreScene(nullptr, 1), nullptr);
    TiXmlElement unnamed("scene");
    EXPECT_EQ(scenes.RestoreScene(&unnamed, 1), nullptr);
}

TEST_F(SceneTest, AReplayThatStopsNamesWhy)
{
    const std::string waits = "<C_cmWait/><C_cmWait/><C_cmWait/>";
    std::string hides;
    for (int i = 0; i < 10000; ++i)
        hides += "<C_cmHideRemark/>";
    const struct
    {
        const char* name;
        std::string history;
        std::string step;
        std::string logged; // after "Scene <id> <name>: "
    } cases[] = {
        {"an error of the script", waits, "cmWait(0, 0) cmWait(0, 0) error('the key is gone', 0)",
         "the replay of its saved history stopped after 2 of its 3 commands: the key is gone"},
        {"a command past the scene's ceiling", waits, "cmWait(0, 0) cmASSERT(string.rep('k', 4097))",
         "the replay of its saved history stopped after 1 of its 3 commands: cmASSERT was given a text of "
         "4097 bytes (at most 4096)"},
        // Replayed in one run, none counts against the 1,000 without waiting; the scene's 10,000 hold.
        {"a forged history past the scene's 10,000", hides + "<C_cmHideRemark/>",
         "for i = 1, 10001 do cmHideRemark() end return true, -1",
         "the replay of its saved history stopped after 10000 of its 10001 commands: cmHideRemark: more than "
         "10000 commands issued"},
        {"a script that ends before its history", waits, "cmWait(0, 0) return true, 0",
         "the saved history does not match the script; the rest of the scene runs again"},
        {"a script that waits for a command its history lacks", waits,
         "cmWait(0, 0) cmShowRemark('x') cmShowRemarkAndWait('y') return true, -1",
         "the saved history does not match the script; the rest of the scene runs again"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        scenes.Clear();
        log.Clear();
        GScene* scene = Replay("<params/><history>" + c.history + "</history>",
                               "function Create() end function Resume() " + c.step + " end");
        ASSERT_NE(scene, nullptr);
        const std::string prefix =
            "Scene " + std::to_string(scene->GetSceneId()) + " " + scene->GetName().CStr();
        const std::vector<std::string> lines = Log();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), prefix + ": " + c.logged), 1)
            << testing::PrintToString(lines);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(prefix + ":", 0) == 0; }),
                  1)
            << "the replay's one line: " << testing::PrintToString(lines);
    }
    // At the scene's ceiling the whole history comes back.
    scenes.Clear();
    log.Clear();
    GScene* full = Replay("<params/><history>" + hides + "</history>",
                          "function Create() end function Resume() for i = 1, 10000 do cmHideRemark() end "
                          "return true, -1 end");
    EXPECT_EQ(full->GetState(), GScene::kWaiting) << full->GetErrorText().CStr();
    EXPECT_EQ(full->GetHistory().size(), 10000u);
    EXPECT_EQ(Log(), std::vector<std::string>{});
}

TEST_F(SceneTest, ALongSceneSavedWhileItWaitsIsRestoredWhereItWasAndSavedAgainEqual)
{
    // Runs of commands, each with a wait after it; the last wait is a clip, which the game is saved
    // during: a clip not yet seen plays again on a restore, so the restored scene waits where it did.
    TFakeMoviePlayer player;
    GLogicalMediator::Instance().SetMoviePlayer(&player);
    const struct
    {
        const char* name;
        int runs;
        int commands; // in each run but the last
        int last;     // in the last run
        size_t history;
    } cases[] = {
        {"three runs of 400", 3, 400, 400, 1203},
        // Nine runs of 999 and a wait, then 998 and the clip.
        {"9,999 commands", 10, 999, 998, 9999},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartLevel();
        scenes.Clear();
        level->SetGoalIndex(2);
        level->StartGoal();
        // The finale's target waits for the long scene in place of its own.
        GTarget* finale = level->GetGoals()[2]->GetTargets()[0].get();
        scenes.Clear();
        const std::string lua = "local function Await() if not _IsEnd() then coroutine.yield() end end\n"
                                "local function Play()\n"
                                "  for run = 1, " +
                                std::to_string(c.runs) +
                                " do\n"
                                "    for i = 1, run < " +
                                std::to_string(c.runs) + " and " + std::to_string(c.commands) + " or " +
                                std::to_string(c.last) +
                                " do cmSetAnimState('lamp', 0, '', 'lit') end\n"
                                "    if run < " +
                                std::to_string(c.runs) +
                                " then cmWait(16, 16) else cmPlayVideo('clip', 0) end\n"
                                "    Await()\n"
                                "  end\n"
                                "end\n"
                                "local scene\n"
                                "function Create(name) scene = coroutine.create(Play) end\n"
                                "function Resume()\n"
                                "  local ok, message = coroutine.resume(scene)\n"
                                "  if not ok then return false, message end\n"
                                "  if coroutine.status(scene) == 'dead' then return true, 0 end\n"
                                "  return true, -1\n"
                                "end\n";
        GScene* scene = scenes.CreateScene(Script(lua));
        ASSERT_NE(scene, nullptr);
        finale->SetScene(scene);
        GSceneStarter<> starter;
        scenes.StartScene(scene, starter);
        for (int run = 1; run < c.runs; ++run)
            scenes.OnTimer();
        ASSERT_EQ(scene->GetHistory().size(), c.history);
        ASSERT_EQ(scene->GetState(), GScene::kWaiting) << scene->GetErrorText().CStr();
        ASSERT_EQ(player.played, std::vector<std::string>{"clip 0"});
        const std::string saved = SaveText();
        ASSERT_NE(saved.find("<scene name=\"" + std::string(scene->GetName().CStr()) + "\">"),
                  std::string::npos);

        log.Clear();
        RestoreOnFreshLevel(saved);
        GScene* restored = level->GetGoals()[2]->GetTargets()[0]->GetScene();
        ASSERT_NE(restored, nullptr) << testing::PrintToString(Log());
        EXPECT_EQ(restored->GetState(), GScene::kWaiting);
        EXPECT_EQ(restored->GetHistory().size(), c.history);
        EXPECT_EQ(player.played, (std::vector<std::string>{"clip 0", "clip 0"}));
        for (const std::string& line : Log())
            EXPECT_EQ(line.find("Scene "), std::string::npos) << line;
        EXPECT_EQ(SaveText(), saved);
        player.played.clear();
    }
    GLogicalMediator::Instance().SetMoviePlayer(nullptr);
}

TEST_F(SceneTest, StarterValuesRoundTrip)
{
    GStarterValueList list;
    list.AddInt(-7);
    list.AddFloat(2.5f);
    list.AddBool(true);
    list.AddStr("a <quoted> \"text\"");
    TiXmlElement scene("scene");
    list.SaveParams(&scene);
    std::vector<std::string> saved;
    for (const TiXmlElement* param = scene.FirstChildElement("params")->FirstChildElement(); param;
         param = param->NextSiblingElement())
        saved.push_back(std::string(param->Value()) + " " + param->Attribute("type") + " " +
                        param->Attribute("value"));
    EXPECT_EQ(saved, (std::vector<std::string>{"param 0 -7", "param 1 2.500000", "param 2 1",
                                               "param 3 a <quoted> \"text\""}));

    TiXmlDocument document;
    document.Parse("<scene><params><param type=\"2\" value=\"1\"/><other type=\"1\" value=\"2.500000\"/>"
                   "<param type=\"9\" value=\"1\"/><param value=\"4\"/><param type=\"0\"/><param type=\"3\"/>"
                   "</params></scene>");
    GStarterValueList loaded;
    EXPECT_TRUE(loaded.LoadParams(document.RootElement()));
    ASSERT_EQ(loaded.GetValues().size(), 4u) << "unknown and missing types are skipped";
    EXPECT_TRUE(dynamic_cast<const GStarterValueBool&>(*loaded.GetValues()[0]).GetValue());
    EXPECT_EQ(dynamic_cast<const GStarterValueFloat&>(*loaded.GetValues()[1]).GetValue(), 2.5f);
    EXPECT_EQ(dynamic_cast<const GStarterValueInt&>(*loaded.GetValues()[2]).GetValue(), 0);
    EXPECT_EQ(dynamic_cast<const GStarterValueStr&>(*loaded.GetValues()[3]).GetValue(), str(""));
    TiXmlElement bare("scene");
    EXPECT_FALSE(loaded.LoadParams(&bare));

    // A restored scene's "Create" gets the saved values again; an empty "params" gives the name alone.
    const std::string create = "function Create(name, ...) local t = {} for i = 1, select('#', ...) do "
                               "t[#t + 1] = type(select(i, ...)) .. ':' .. tostring(select(i, ...)) end "
                               "cmASSERT(table.concat(t, ',')) end function Resume() return true, -1 end";
    Replay("<params><param type=\"2\" value=\"1\"/><param type=\"1\" value=\"2.500000\"/></params>", create);
    Replay("<params/>", create);
    EXPECT_EQ(Asserted(), (std::vector<std::string>{"boolean:true,number:2.5", ""}));
}

TEST_F(SceneTest, TheRunSceneFamilyPassesAndSavesItsArguments)
{
    WriteScript("starter_probe", "function Create(name, ...) local t = {name} for i = 1, select('#', ...) do "
                                 "t[#t + 1] = type(select(i, ...)) .. ':' .. tostring(select(i, ...)) end "
                                 "cmASSERT(table.concat(t, ',')) end function Resume() return true, -1 end");
    RunLevelLua("CPP_RunScene_StrInt('starter_probe', 'S', 3.7); "
                "CPP_RunScene_StrStrIntBoolStrBool('starter_probe', 'a', 'b', -2, 1, 'e', false); "
                "CPP_RunScene('starter_probe')");
    EXPECT_EQ(Asserted(), (std::vector<std::string>{"starter_probe,string:S,number:3",
                                                    "starter_probe,string:a,string:b,number:-2,boolean:true,"
                                                    "string:e,boolean:false",
                                                    "starter_probe"}));
    ASSERT_EQ(scenes.GetScenes().size(), 3u);
    GScene& first = *scenes.GetScenes()[0];
    EXPECT_NE(Saved(first).find(
                  "<params><param type=\"3\" value=\"S\" /><param type=\"0\" value=\"3\" /></params>"),
              std::string::npos)
        << Saved(first);
    // Started again with another starter, the scene's parameters are replaced.
    GSceneStarter<int32_t>(5).PushArgs(&first);
    ASSERT_EQ(first.GetParams().GetValues().size(), 1u);
    EXPECT_EQ(dynamic_cast<const GStarterValueInt&>(*first.GetParams().GetValues()[0]).GetValue(), 5);
}

// What the level script calls from a scene's cmAddFindItems: the manager cleared mid-tick.
int ClearScenes(lua_State*)
{
    GSceneManager::Instance().Clear();
    return 0;
}

TEST_F(SceneTest, ScriptsRunInsideTheTickMayStartAndClearScenes)
{
    WriteScript("late_comer", "function Create() end function Resume() cmWait(16, 16) return true, -1 end");
    lua_State* state = level->GetScript().GetState();
    lua_pushcfunction(state, &ClearScenes);
    lua_setfield(state, LUA_GLOBALSINDEX, "ClearScenes");
    RunLevelLua("function AddFindItems(what) if what == 'start' then CPP_RunScene('late_comer') "
                "elseif what == 'clear' then ClearScenes() end return 1 end");

    TRecordingListener listener;
    GScene* scene = Start({"cmWait(16, 16) return true, -1",
                           "cmAddFindItems('start') cmAddFindItems('clear') cmWait(16, 16) return true, -1"},
                          &listener);
    ASSERT_NE(scene, nullptr);
    scenes.OnTimer();
    EXPECT_TRUE(scenes.GetScenes().empty()) << "the scene started in the tick went with the clear";
    EXPECT_EQ(listener.destroyed, 1);
    EXPECT_EQ(listener.ended, 0);
    scenes.OnTimer();

    // Started and cleared inside a start (an action's function starting a scene that clears).
    GScene* starting = Start({"cmAddFindItems('start') cmAddFindItems('clear') return true, -1"});
    EXPECT_NE(starting, nullptr);
    EXPECT_TRUE(scenes.GetScenes().empty());
}

TEST_F(SceneTest, AStateEndForAGoneCommandWakesNoOther)
{
    GVObject* root = Screen("garden_scr")->GetRootVisual();
    GVObject* left = GVObject::FindChild(root, "garden_scr_left");
    GVObject* right = GVObject::FindChild(root, "garden_scr_right");
    ASSERT_TRUE(left && right);
    // Scene numbers start again after a level is left, and a freed command's memory is taken again.
    GSceneScriptRegistry::Instance().Reset();
    GScene* gone =
        Start({"cmSetAnimStateAndWait('garden_scr', 1, 'garden_scr_left', 'move_left') return true, -1"});
    const int32_t id = gone->GetSceneId();
    scenes.Clear();
    GSceneScriptRegistry::Instance().Reset();
    GScene* scene =
        Start({"cmSetAnimStateAndWait('garden_scr', 1, 'garden_scr_right', 'move_right') return true, -1",
               "return true, 0"});
    ASSERT_EQ(scene->GetSceneId(), id);
    left->GetStates().UpdateRunning(200);
    scenes.OnTimer();
    EXPECT_EQ(scene->GetState(), GScene::kWaiting) << "the old notification is not for this command";
    right->GetStates().UpdateRunning(200);
    EXPECT_EQ(scene->GetState(), GScene::kWaiting) << "the end only wakes; the tick finishes";
    scenes.OnTimer();
    EXPECT_EQ(scene->GetState(), GScene::kEnded);

    // A state the visual does not have, or a take of no known mode: nothing would end the wait; it is
    // logged, and the scene goes on at the next tick.
    for (const char* step :
         {"cmSetAnimStateAndWait('lamp', 0, '', 'no_state') return true, -1",
          "cmAddItemAndWait('ring', 1) return true, -1", "cmAddItemAndWait('ring', 5) return true, -1"})
    {
        GScene* stuck = Start({step, "return true, 0"});
        EXPECT_EQ(stuck->GetState(), GScene::kWaiting) << step;
        scenes.OnTimer();
        EXPECT_EQ(stuck->GetState(), GScene::kEnded) << step;
    }
    EXPECT_TRUE(items->items.empty()) << "the ring has no take state: it is not taken";
}

TEST_F(SceneTest, ARunningSceneIsSavedWithItsTargetAndTakesItsWaitUpAfterARestore)
{
    level->SetGoalIndex(2);
    level->StartGoal();
    ASSERT_EQ(scenes.GetScenes().size(), 1u);
    const std::string text = SaveText();
    std::string compact;
    for (size_t at = 0; at < text.size(); ++at)
        if (text[at] != '\n' &&
            !(text[at] == ' ' && (compact.empty() || compact.back() == '>' || compact.back() == ' ')))
            compact += text[at];
    EXPECT_NE(compact.find("<scene name=\"finale\"><params /><history><C_cmWait remaining=\"32\" "
                           "/></history></scene>"),
              std::string::npos)
        << compact;

    // The restored wait has its 32 ms to go: two ticks end the scene and the target with it.
    RestoreOnFreshLevel(text);
    GTarget* finale = Finale();
    ASSERT_NE(finale->GetScene(), nullptr);
    EXPECT_EQ(SaveText(), text);
    scenes.OnTimer();
    EXPECT_FALSE(finale->IsDone());
    scenes.OnTimer();
    EXPECT_TRUE(finale->IsDone());
    EXPECT_EQ(finale->GetScene(), nullptr);
    EXPECT_TRUE(level->GetGoals()[2]->IsDone());

    // A save from before the time left was kept: the replayed wait is done at once, the script ends and
    // the target with it.
    std::string before = text;
    before.replace(before.find(" remaining=\"32\""), 15, "");
    RestoreOnFreshLevel(before);
    EXPECT_TRUE(Finale()->IsDone());
    EXPECT_EQ(Finale()->GetScene(), nullptr);
    EXPECT_TRUE(level->GetGoals()[2]->IsDone());

    // A scene whose script is gone counts as ended, logged; the level goes on.
    std::string missing = text;
    missing.replace(missing.find("name=\"finale\""), 13, "name=\"vanished\"");
    RestoreOnFreshLevel(missing);
    EXPECT_TRUE(level->GetGoals()[2]->GetTargets()[0]->IsDone());
    const auto log = Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const std::string& line)
                            { return line.find("\"vanished\" cannot be restored") != std::string::npos; }));
}

TEST_F(SceneTest, AWaitSavedThreeSecondsIntoItsThousandWaitsOutTheRestAfterARestoreAndSavesAgainEqual)
{
    // Where the restored wait counted as done, the level went on two ticks after the restore.
    ASSERT_NE(StartOnTheFinale({"cmWait(1000000, 1000000) return true, -1", "return true, 0"}), nullptr);
    for (int tick = 0; tick < 188; ++tick)
        scenes.OnTimer();
    const std::string saved = SaveText();
    ASSERT_NE(saved.find("<C_cmWait remaining=\"996992\" />"), std::string::npos) << saved;

    RestoreOnFreshLevel(saved);
    ASSERT_NE(Finale()->GetScene(), nullptr);
    EXPECT_EQ(SaveText(), saved);
    // 996,992 ms are 62,312 ticks of 16 ms.
    for (int tick = 1; tick < 62312; ++tick)
        scenes.OnTimer();
    EXPECT_FALSE(Finale()->IsDone());
    EXPECT_EQ(dynamic_cast<const C_cmWait&>(*Finale()->GetScene()->LastCommand()).GetRemaining(), 16);
    scenes.OnTimer();
    EXPECT_TRUE(Finale()->IsDone());
}

TEST_F(SceneTest, ACommandSavedWhileItsSceneWaitedForItComesBackAsItWasAndSavesAgainEqual)
{
    TFakeMoviePlayer player;
    GLogicalMediator::Instance().SetMoviePlayer(&player);
    RunLevelLua("calls = 0 function AddFindItems(what) calls = calls + 1 "
                "return CPP_AddFindItems({'ruby', 'emerald'}) end");
    GVObject* left = GVObject::FindChild(Screen("garden_scr")->GetRootVisual(), "garden_scr_left");
    ASSERT_NE(left, nullptr);
    const struct
    {
        const char* name;
        std::string step;
        // Played before the save, and after the scene went (what the level shows when it is restored).
        std::function<void()> before;
        std::function<void()> between;
        const char* history;
        // Whether the restored command is under way as it was.
        std::function<bool()> underWay;
        // Plays it to its end: how many ticks that takes.
        std::function<void()> finish;
        int ticks;
    } cases[] = {
        {"a wait three ticks in", "cmWait(100, 100) return true, -1",
         [this]
         {
             for (int tick = 0; tick < 3; ++tick)
                 scenes.OnTimer();
         },
         [] {}, "<C_cmWait remaining=\"52\" />", [] { return true; }, [] {}, 4},
        // The state is set again and plays from its start.
        {"a state under way",
         "cmSetAnimStateAndWait('garden_scr', 1, 'garden_scr_left', 'move_left') return true, -1",
         [&] { left->GetStates().UpdateRunning(100); }, [&] { left->GetStates().UpdateRunning(200); },
         "<C_cmSetAnimStateAndWait waiting=\"1\" />",
         [&] { return left->GetStates().GetCurrentState()->GetRunningIndex() >= 0; },
         [&] { left->GetStates().UpdateRunning(200); }, 1},
        {"a remark shown", "cmShowRemarkAndWait('remark_b') return true, -1", [this] { TakeJournal(); },
         [] {}, "<C_cmShowRemarkAndWait waiting=\"1\" />",
         [this] { return TakeJournal() == std::vector<std::string>{"text remark_b"}; }, [] {}, 1},
        // The items it added are the level's: the script is not called again.
        {"find items arriving", "cmAddFindItems('gems') return true, -1", [] {}, [] {},
         "<C_cmAddFindItems waiting=\"1\" />",
         [this] { return LevelValue("calls") == "1" && findItems->IsBusy(); },
         [this]
         {
             for (int i = 0; i < 100 && findItems->IsBusy(); ++i)
                 Tick();
         },
         1},
        {"a clip 1.2 s in", "cmPlayVideo('intro', 3000) return true, -1", [&] { player.position = 1200; },
         [] {}, "<C_cmPlayVideo shown=\"0\" at=\"1200\" />",
         [&] { return player.played.back() == "intro 3000 from 1200"; },
         [&] { player.listener->OnMovieEnd(); }, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        scenes.Clear();
        TakeJournal();
        player.position = -1;
        GScene* scene = Start({c.step, "return true, 0"});
        ASSERT_NE(scene, nullptr);
        c.before();
        const std::string history = SavedHistory(*scene);
        EXPECT_EQ(history, c.history);
        scenes.Clear();
        c.between();
        GScene* restored = Replay("<params/><history>" + history + "</history>",
                                  "local at = 0 local steps = { function() " + c.step +
                                      " end, function() return true, 0 end } function Create() end "
                                      "function Resume() at = at + 1 return steps[at]() end");
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->GetState(), GScene::kWaiting) << restored->GetErrorText().CStr();
        EXPECT_TRUE(c.underWay());
        EXPECT_EQ(SavedHistory(*restored), history);
        c.finish();
        EXPECT_EQ(TicksUntilGone(restored), c.ticks);
    }
    GLogicalMediator::Instance().SetMoviePlayer(nullptr);
}

TEST_F(SceneTest, WhatAHistoryKeepsOfAWaitIsReadWithItsRangeCheckedAndARefusedValueRunsTheCommandAgain)
{
    TFakeMoviePlayer player;
    GLogicalMediator::Instance().SetMoviePlayer(&player);
    const std::string wait = "cmWait(1000, 1000) if _IsEnd() then return true, 0 end return true, -1";
    const std::string clip = "cmPlayVideo('intro', 0) if _IsEnd() then return true, 0 end return true, -1";
    const struct
    {
        const char* history;
        std::string step;
        // Ticks until the scene is gone (0: it ended in its replay), or what the player was asked.
        int ticks;
        const char* played;
        bool refused;
    } cases[] = {
        {"<C_cmWait/>", wait, 0, "", false},
        {"<C_cmWait remaining=\"0\"/>", wait, 1, "", false},
        {"<C_cmWait remaining=\"1000\"/>", wait, 63, "", false},
        {"<C_cmWait remaining=\"-5\"/>", wait, 63, "", true},
        {"<C_cmWait remaining=\"1001\"/>", wait, 63, "", true},
        {"<C_cmWait remaining=\"99999999999\"/>", wait, 63, "", true},
        {"<C_cmWait remaining=\"nan\"/>", wait, 63, "", true},
        {"<C_cmWait remaining=\"\"/>", wait, 63, "", true},
        {"<C_cmPlayVideo shown=\"1\" at=\"2147483647\"/>", clip, -1, "intro 0 from 2147483647", false},
        {"<C_cmPlayVideo shown=\"1\" at=\"-1\"/>", clip, -1, "intro 0", true},
        {"<C_cmPlayVideo shown=\"1\" at=\"1e9\"/>", clip, -1, "intro 0", true},
        {"<C_cmShowRemarkAndWait waiting=\"0\"/>",
         "cmShowRemarkAndWait('remark_b') if _IsEnd() then return true, 0 end return true, -1", 0, "", false},
        {"<C_cmShowRemarkAndWait waiting=\"yes\"/>",
         "cmShowRemarkAndWait('remark_b') if _IsEnd() then return true, 0 end return true, -1", 1, "", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.history);
        scenes.Clear();
        log.Clear();
        player.played.clear();
        player.listener = nullptr;
        GScene* scene = Replay(std::string("<params/><history>") + c.history + "</history>",
                               "function Create() end local done = false function Resume() if done then "
                               "return true, 0 end done = true " +
                                   c.step + " end");
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(log.RefusedSavedValues().size(), c.refused ? 1u : 0u) << testing::PrintToString(Log());
        if (c.ticks < 0)
        {
            EXPECT_EQ(player.played, std::vector<std::string>{c.played});
            EXPECT_EQ(scene->GetState(), GScene::kWaiting);
            continue;
        }
        if (c.ticks == 0)
            EXPECT_EQ(scene->GetState(), GScene::kEnded);
        else
            EXPECT_EQ(TicksUntilGone(scene, 100), c.ticks);
    }
    GLogicalMediator::Instance().SetMoviePlayer(nullptr);
}

} // namespace
} // namespace KV50::Test
