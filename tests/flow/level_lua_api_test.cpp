// The level's "CPP_" functions through Lua: what each answers and does, the failure values for names
// that match nothing and for arguments of the wrong type, and that none of them raises a Lua error.

#include "core/prefs_db.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/save_slot.h"
#include "game/flow/scenes/scene.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "support/world_fixture.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <lua.hpp>

namespace KV50::Test
{
namespace
{

// Starts the fixture level 1 before each test and calls its "CPP_" functions through the level's
// Lua state.
class LevelLuaApiTest : public TWorldFixture
{
protected:
    void SetUp() override
    {
        StartLevel();
        // Stubs that record in `went` which way out was taken, read back later with Eval("went"),
        // so the leaving tests need no real menu or next level.
        Run("function DebugGoMainMenu() went = 'menu' end function LoadNextLevel() went = 'next' end");
    }
    // A Lua expression evaluated in the level script and converted with tostring.
    std::string LevelEval(const std::string& expression)
    {
        // The expression is wrapped in tostring, so booleans, numbers and nil come back as text;
        // an empty answer means an empty string was returned.
        level->GetScript().DoLuaString(("return tostring(" + expression + ")").c_str(), -1, 1);
        return level->GetScript().PopString().CStr();
    }
};

// The rows run in order on one level and build on each other: shelf_cu is shown before it is
// hidden, and the find items added are what IsAllFound then checks.
TEST_F(LevelLuaApiTest, CallsAnswerAndActOrGiveTheirFailureValue)
{
    const struct
    {
        const char* call;
        const char* answer;
    } cases[] = {
        {"CPP_ShowScreen('shelf_cu')", "true"},
        {"CPP_ShowScreen('no_scr')", "false"},
        {"CPP_ShowScreen({})", "false"},
        {"CPP_HideScreen('desk_cu')", "false"}, // not shown
        {"CPP_HideScreen('shelf_cu')", "true"},
        {"CPP_CanCloseScreen('shelf_cu', true)", "true"},
        {"CPP_CanCloseScreen(nil, true)", "false"},
        {"CPP_EnableScreen('garden_scr', false)", "true"},
        {"CPP_SetNoWayOut('garden_scr', true)", "true"},
        {"CPP_SetCanOpenItemsPanel('desk_cu', false)", "true"},
        {"CPP_SetCanOpenItemsPanel(7, false)", "false"},
        {"CPP_AddFindItems({})", "0"},
        {"CPP_AddFindItems('ruby')", "0"},
        {"CPP_AddFindItems({'ruby', 'emerald', 42})", "3"},
        {"CPP_IsAllFound({'ruby'})", "true"}, // while the new entries fly in
        {"CPP_IsAllFound({})", "true"},
        {"CPP_IsAllFound(true)", "true"},
        {"CPP_TakeItem('nothing')", "false"},
        {"CPP_TakeAsItem('vase')", "true"},
        {"CPP_Take('no_object')", "false"},
        {"CPP_GetLastAcceptID('chest')", ""},
        {"CPP_GetLastAcceptID({})", ""},
        {"CPP_RunScene('')", "false"},
        {"CPP_RunScene('missing')", "false"},
        {"CPP_RunScene_Int('intro', 2.9)", "true"},
        {"CPP_TutMessage(2, 1, 0)", "false"}, // no tutorial
        {"select('#', CPP_SuccessScreen('hairnet_scr'))", "0"},
    };
    // The call text is printed with any wrong answer.
    for (const auto& c : cases)
        EXPECT_EQ(LevelEval(c.call), c.answer) << c.call;
    EXPECT_EQ(Screen("shelf_cu")->CanClose(), true);
    EXPECT_FALSE(Screen("garden_scr")->IsEnabled());
    EXPECT_TRUE(Screen("garden_scr")->IsNoWayOut());
    EXPECT_FALSE(Screen("desk_cu")->OpensInventoryOnShow());
    // CPP_SuccessScreen returns nothing (select counts 0), but it runs the hairnet_scr action that
    // logs "hairnet;".
    EXPECT_EQ(ActionLog(), "hairnet;");
    const auto& running = GSceneManager::Instance().GetScenes();
    ASSERT_EQ(running.size(), 1u) << "the intro ended at once and goes at the next tick";
    const auto& params = running[0]->GetParams().GetValues();
    ASSERT_EQ(params.size(), 1u);
    ASSERT_NE(dynamic_cast<const GStarterValueInt*>(params[0].get()), nullptr);
    // CPP_RunScene_Int('intro', 2.9) passes one integer parameter, 2.
    EXPECT_EQ(static_cast<const GStarterValueInt&>(*params[0]).GetValue(), 2) << "numbers truncate";
    EXPECT_EQ(running[0]->GetScriptEntry().GetPath(), str("scripts/scenes/level_1/intro.lua"));
    EXPECT_EQ(running[0]->GetState(), GScene::kEnded);

    // Once the entries landed the ruby is listed until it is found (42 has no picture).
    Tick(40);
    // After 40 ticks the added entries have landed, so the ruby counts as listed until
    // CPP_FoundItem takes it.
    EXPECT_EQ(LevelEval("CPP_IsAllFound({'ruby'})"), "false");
    EXPECT_EQ(LevelEval("CPP_FoundItem('ruby')"), "true");
    EXPECT_EQ(LevelEval("CPP_IsAllFound({'ruby'})"), "true");
    std::vector<GNameId> listed;
    // Of the three added names only emerald is still listed: the ruby was found and 42 has no
    // picture.
    EXPECT_TRUE(findItems->CollectListedItems(listed));
    EXPECT_EQ(listed, std::vector<GNameId>{Object("emerald")->GetNameId()});
}

// Rows share the same vase and door, so each expected value follows from the rows before it.
TEST_F(LevelLuaApiTest, ObjectSettersFollowTheirRules)
{
    const struct
    {
        const char* call;
        const char* object;
        int flags;
        int cursor;
    } cases[] = {
        {"CPP_EnableObject('vase', 1, false)", "vase", 1, -1},
        {"CPP_EnableObject('vase', 2, false)", "vase", 3, -1},
        {"CPP_EnableObject('vase', 1, true)", "vase", 2, -1},
        {"CPP_EnableObject('vase', 3, true)", "vase", 0, -1},
        {"CPP_EnableObject('vase', 3, false)", "vase", 3, -1},
        {"CPP_SetEnterMouseCursor('door', 12)", "door", 0, -1},
        {"CPP_SetEnterMouseCursor('door', 8)", "door", 0, 8},
        {"CPP_SetEnterMouseCursor('door', -3)", "door", 0, -1},
    };
    for (const auto& c : cases)
    {
        RunLevelLua(c.call);
        // The call name picks which getter the row is checked against.
        if (std::string(c.call).find("Enable") != std::string::npos)
            EXPECT_EQ(Object(c.object)->GetDisableFlags(), c.flags) << c.call;
        else
            EXPECT_EQ(Object(c.object)->GetEnterCursor(), c.cursor) << c.call;
    }

    RunLevelLua("CPP_SetCursorState(2)");
    EXPECT_EQ(cursor->GetCursorType(), 2);
    RunLevelLua("CPP_SetCursorState(10); CPP_SetCursorState(-1)");
    EXPECT_EQ(cursor->GetCursorType(), 2) << "kinds outside 0..9 change nothing";

    // Set replaces the accept list and Add appends, while an empty name adds nothing; set with an
    // empty name then empties the list.
    RunLevelLua("CPP_SetAcceptDrag('vase', 'ring'); CPP_AddAcceptDrag('vase', 'hammer'); "
                "CPP_AddAcceptDrag('vase', '')");
    EXPECT_EQ(Object("vase")->GetAcceptList(),
              (std::vector<GNameId>{Object("ring")->GetNameId(), Object("hammer")->GetNameId()}));
    RunLevelLua("CPP_SetAcceptDrag('vase', '')");
    EXPECT_TRUE(Object("vase")->GetAcceptList().empty());

    RunLevelLua("CPP_SetMultiDrag('vase', 1); CPP_SetShowOwnerScreenState('vase', 'lit');"
                "CPP_SetItemDescriptionIndex('vase', 3.7); CPP_SetDisableText('vase', 'no')");
    EXPECT_TRUE(Object("vase")->IsMultiDrag());
    EXPECT_EQ(Object("vase")->GetStartState(), str("lit"));
    // 3.7 is truncated to 3.
    EXPECT_EQ(Object("vase")->GetDescriptionIndex(), 3);
    EXPECT_EQ(Object("vase")->GetDisabledText(), str("no"));

    // Taken from the items: deleted; not held: disabled for good.
    items->items = {Object("ring")->GetNameId()};
    RunLevelLua("CPP_DeleteFromItems('ring'); CPP_DeleteFromItems('statue')");
    EXPECT_EQ(Object("ring"), nullptr);
    EXPECT_EQ(Object("statue")->GetDisableFlags(), 3);
}

TEST_F(LevelLuaApiTest, GoalAndHintTextsGoToTheirPanels)
{
    // Drops the journal entries left from starting the level, so only this call's panel entries
    // are compared.
    TakeJournal();
    RunLevelLua("CPP_ShowHintAndGoalText('', '', '', 0)");
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"goal reset", "goal follows 0", "text "}))
        << "three empty texts still reset the panel and show the empty hint";
    // Only the remark reaches the text panel; SetHint raises the hint counter by one and
    // SetHintText stores its text.
    RunLevelLua("CPP_ShowRemark('remark_x'); CPP_SetHint(); CPP_SetHintText('hint_y')");
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"text remark_x"});
    EXPECT_EQ(hints.GetHintCounter(), 1);
    EXPECT_EQ(hints.GetHintText(), str("hint_y"));
    RunLevelLua("CPP_SetCurGoalIndex(5)");
    EXPECT_EQ(level->GetGoalIndex(), 5);
}

// Walks the Lua globals table for C functions: 61 have the "CPP_" prefix and 8 the "SM_" prefix.
TEST_F(LevelLuaApiTest, NoFunctionRaisesALuaErrorWhateverItIsGiven)
{
    lua_State* state = level->GetScript().GetState();
    int functions = 0;
    lua_pushnil(state);
    std::vector<std::string> names;
    while (lua_next(state, LUA_GLOBALSINDEX) != 0)
    {
        if (lua_type(state, -2) == LUA_TSTRING && lua_iscfunction(state, -1))
        {
            const std::string name = lua_tostring(state, -2);
            if (name.rfind("CPP_", 0) == 0) names.push_back(name);
            functions += name.rfind("SM_", 0) == 0 ? 1 : 0;
        }
        // Pops only the value, leaving the key that lua_next needs to continue.
        lua_pop(state, 1);
    }
    EXPECT_EQ(names.size(), 61u);
    EXPECT_EQ(functions, 8) << "the sound manager's functions";
    // Each CPP_ function is called with no arguments, seven tables, and a list of odd values (nil,
    // booleans, a function, ±1e300, NaN).
    for (const std::string& name : names)
        for (const char* arguments :
             {"", "{}, {}, {}, {}, {}, {}, {}", "nil, true, false, print, 1e300, -1e300, 0/0"})
        {
            // These two lead out of the level, as the last test shows.
            if (name == "CPP_GoMainMenu" || name == "CPP_LoadNextLevel") continue;
            // pcall sets ok to false if the call raises a Lua error, and the error message is
            // printed with the failure.
            const std::string call =
                "ok, message = pcall(" + name + (*arguments ? ", " : "") + arguments + ")";
            RunLevelLua(call);
            EXPECT_EQ(LevelEval("ok"), "true") << call << ": " << LevelEval("message");
        }
}

TEST_F(LevelLuaApiTest, ALevelLeftRunningOffersItsGameBeforeAndAfterItSavesItself)
{
    // The main menu is built in front of the level before the level goes and saves itself.
    ClearSavedState();
    // The session's slot names level 1 to load.
    ASSERT_EQ(session->GetSaveSlot().GetLoadLevelNum(), 1);
    EXPECT_TRUE(HasSavedState()) << "while the level still runs";
    // `level` is cleared once DestroyLevel has run, so the test no longer uses the destroyed
    // level.
    session->DestroyLevel();
    level = nullptr;
    EXPECT_TRUE(HasSavedState()) << "once it went";
}

TEST_F(LevelLuaApiTest, LeavingForTheMenuClearsTheSaveAndIsNotSaved)
{
    // Saves first, so the test can show that leaving for the menu removes an existing save.
    level->Save(session->GetSaveSlot(), *session);
    ASSERT_TRUE(HasSavedState());
    RunLevelLua("CPP_GoMainMenu()");
    EXPECT_EQ(Eval("went"), "menu");
    EXPECT_TRUE(level->IsNoSave());
    // The slot still names level 1; only the saved state is gone.
    EXPECT_EQ(session->GetSaveSlot().GetLoadLevelNum(), 1);
    EXPECT_FALSE(HasSavedState()) << "the menu built while the level goes offers nothing to continue";
    session->DestroyLevel();
    level = nullptr;
    EXPECT_FALSE(HasSavedState()) << "nothing written when the level went";

    StartLevel();
    // A fresh level 1 is started for the next-level path, which moves the slot and the stored
    // current level to 2.
    RunLevelLua("CPP_LoadNextLevel()");
    EXPECT_EQ(Eval("went"), "next");
    EXPECT_EQ(session->GetSaveSlot().GetLoadLevelNum(), 2);
    EXPECT_EQ(GGameOptions::Instance()->GetPrefs().GetInt("panelHintCount", -1, -2), 0)
        << "no firefly caught";
    EXPECT_EQ(GGameOptions::Instance()->GetPrefs().GetInt("cur_level_num", 0, -2), 2);
}

} // namespace
} // namespace KV50::Test
