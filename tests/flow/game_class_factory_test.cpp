/*
 * Tests for the game's class factory, which builds screens, actions, game objects and wrong-drag
 * handlers from class names, each kind looked up among its own names and giving null for names it
 * does not know. The suite setup registers the test's screen classes and a handler once into the
 * shared factory singleton. Each test then builds Lua tables in the window script and feeds them
 * to CreateScreen or CreateAction. Further tests check the kind-of chain and TypeCast, the level
 * script path chosen by game mode, the names PreloadDescriptions collects under a base folder, and
 * that CreateSession passes its session to the logical mediator.
 */
#include "game/flow/game_class_factory.h"

#include "game/flow/game_action.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/wrong_drag_handler.h"
#include "game/minigames/minigame.h"
#include "game/visual/qw_visual_factory.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "support/game_fixture.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A puzzle of the test's own under the mini-game base, and a puzzle screen beside it.
class GTestPuzzle : public GMinigame
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    // Stub bodies: the tests only need the type, not any puzzle behaviour.
    bool ShowHint() override { return false; }
    void StartPuzzle() override {}
    void CheckSolved() override {}
};
// The last two arguments give the parent and the root, and the kind-of test relies on this chain:
// a GTestPuzzle is a GMinigame and a GGameScreen, but never a GTestPult.
KV_DEFINE_TYPE_INFO(GTestPuzzle, GMinigame, GGameScreen)

class GTestPult : public GGameScreen
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
};
KV_DEFINE_TYPE_INFO(GTestPult, GGameScreen, GGameScreen)

// A screen whose load fails, counting the instances alive.
class GTestRefusingScreen : public GGameScreen
{
public:
    // The constructor adds one and the destructor takes one away, so the check after the screen
    // cases shows that the factory destroyed the screen whose load it refused.
    GTestRefusingScreen() { ++alive; }
    ~GTestRefusingScreen() override { --alive; }
    // Load always fails, so CreateScreen must give no screen for this class.
    bool Load(KV50::TLuaTable*, const KV50::str&, bool) override { return false; }
    static int alive;
};
// Starts at zero and is shared by every test in the binary.
int GTestRefusingScreen::alive = 0;

class GTestHandler : public GWrongDragHandler
{
public:
    // Sets result to 1 and reports the drag as handled, so a caller can tell this class was the
    // one made.
    bool Handle(GGameObject*, GGameObject*, int, uint8_t& result) override
    {
        result = 1;
        return true;
    }
};

namespace KV50::Test
{
namespace
{

class GameClassFactoryTest : public TGameFixture
{
protected:
    // Runs once before the suite's first test. The registrations stay in the singleton for every
    // later test in the process.
    static void SetUpTestSuite()
    {
        GGameClassFactory& factory = GGameClassFactory::Instance();
        factory.RegisterScreen("GTestPuzzle", &GGameClassFactory::Make<GTestPuzzle>);
        factory.RegisterScreen("GTestPult", &GGameClassFactory::Make<GTestPult>);
        factory.RegisterScreen("GTestRefusingScreen", &GGameClassFactory::Make<GTestRefusingScreen>);
        factory.RegisterWrongDragHandler("GTestHandler", &GGameClassFactory::Make<GTestHandler>);
        // A second registration of a name keeps the first.
        factory.RegisterScreen("GTestPult", &GGameClassFactory::Make<GTestPuzzle>);
    }

    // A table made from Lua text, in the window script.
    std::unique_ptr<TLuaTable> Table(const std::string& fields)
    {
        // Each call overwrites the global factory_table. Empty fields give an empty table.
        Run("factory_table = {" + fields + "}");
        // The unique_ptr takes over the table GetTable returns, so the caller deletes it.
        return std::unique_ptr<TLuaTable>(script->GetTable("factory_table"));
    }

    // The same singleton that SetUpTestSuite registered into.
    GGameClassFactory& factory = GGameClassFactory::Instance();
};

TEST_F(GameClassFactoryTest, ScreensAreMadeByTheirClassNameInTheirOwnFamily)
{
    const struct
    {
        const char* fields;
        const char* made; // "" for none
    } cases[] = {
        {"", "GGameScreen"},
        {"class = 'GGameScreen'", "GGameScreen"},
        {"class = 'GTestPuzzle'", "GTestPuzzle"},
        {"class = 'GTestPult'", "GTestPult"},
        {"class = 'GNoSuchScreen'", ""},
        // A game-object class is not a screen.
        {"class = 'GGameObject'", ""},
        // The mini-game base is never made by name.
        {"class = 'GMinigame'", ""},
        {"class = 'GTestRefusingScreen'", ""},
    };
    // A screen is built from its description; without a level it is one of level 0.
    WriteAsset("level_0/hall_scr.xml", "<obj name=\"hall_scr\"/>");
    for (const auto& c : cases)
    {
        std::unique_ptr<TLuaTable> table = Table(c.fields);
        std::unique_ptr<GGameScreen> screen = factory.CreateScreen(table.get(), "hall_scr", true);
        // Each made screen gets a label. If the repeated GTestPult registration had replaced the
        // first, the GTestPult case would be labelled GTestPuzzle and fail. Any other screen is
        // labelled GGameScreen.
        const std::string made = !screen                               ? ""
                                 : TypeCast<GTestPuzzle>(screen.get()) ? "GTestPuzzle"
                                 : TypeCast<GTestPult>(screen.get())   ? "GTestPult"
                                                                       : "GGameScreen";
        EXPECT_EQ(made, c.made) << c.fields;
        if (screen)
        {
            // The screen's name comes from the name argument, not from the table.
            EXPECT_EQ(std::string(screen->GetNameId().GetName().CStr()), "hall_scr");
            EXPECT_TRUE(screen->IsLevelScreen());
        }
    }
    // Zero here means the refused GTestRefusingScreen was deleted rather than leaked.
    EXPECT_EQ(GTestRefusingScreen::alive, 0);
    // A null table gives no screen, while an empty table gives a plain GGameScreen.
    EXPECT_EQ(factory.CreateScreen(nullptr, "hall_scr", true), nullptr);
    // Clears the visual factory's loaded descriptions so they do not carry into later tests.
    GQWVFactory::Instance().UnloadAll();
}

TEST_F(GameClassFactoryTest, IsKindOfHoldsAlongEachClassesParentsWithinItsRoot)
{
    const GITypeInfo& puzzle = GTestPuzzle::StaticTypeInfo();
    const GITypeInfo& pult = GTestPult::StaticTypeInfo();
    EXPECT_TRUE(puzzle.IsKindOf(GTestPuzzle::StaticTypeInfo().GetTypeId()));
    EXPECT_TRUE(puzzle.IsKindOf(GMinigame::StaticTypeInfo().GetTypeId()));
    EXPECT_TRUE(puzzle.IsKindOf(GGameScreen::StaticTypeInfo().GetTypeId()));
    EXPECT_FALSE(puzzle.IsKindOf(pult.GetTypeId()));
    EXPECT_FALSE(pult.IsKindOf(GMinigame::StaticTypeInfo().GetTypeId()));
    EXPECT_TRUE(pult.IsKindOf(GGameScreen::StaticTypeInfo().GetTypeId()));
    EXPECT_FALSE(GGameScreen::StaticTypeInfo().IsKindOf(GMinigame::StaticTypeInfo().GetTypeId()));
    // The start-up pass numbered the roots first; ids of different roots may be equal numbers.
    EXPECT_EQ(GGameScreen::StaticTypeInfo().GetTypeId(), 1);
    EXPECT_EQ(GMinigame::StaticTypeInfo().GetTypeId(), 2);
    EXPECT_EQ(GGameObject::StaticTypeInfo().GetTypeId(), 1);

    // TypeCast on a base pointer returns the same address when the object is of that kind, and
    // null otherwise.
    GTestPuzzle screen;
    GGameScreen* asScreen = &screen;
    EXPECT_EQ(TypeCast<GMinigame>(asScreen), &screen);
    EXPECT_EQ(TypeCast<GTestPult>(asScreen), nullptr);
}

TEST_F(GameClassFactoryTest, ActionsAreMadeByActionClassAndDeletedWhenTheirLoadFails)
{
    Run("function act() acted = (acted or 0) + 1 end");
    // From these cases: without action_class, or with 'default', an action needs both a function
    // and a non-zero action_type. GEmptyAction needs only a type and carries no function. Unknown
    // names and non-action classes give null.
    const struct
    {
        const char* fields;
        bool made;
        bool empty;
    } cases[] = {
        {"action = act, action_type = 1", true, false},
        {"action_class = 'default', action = act, action_type = 100", true, false},
        {"action = act", false, false},
        {"action = act, action_type = 0", false, false},
        {"action_type = 2", false, false},
        {"action_class = 'GEmptyAction', action_type = 2", true, true},
        {"action_class = 'GEmptyAction'", false, false},
        {"action_class = 'GNoSuchAction', action = act, action_type = 1", false, false},
        // A screen class is not an action.
        {"action_class = 'GGameScreen', action = act, action_type = 1", false, false},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<TLuaTable> table = Table(c.fields);
        std::unique_ptr<GGameAction> action = factory.CreateAction(table.get(), false);
        EXPECT_EQ(action != nullptr, c.made) << c.fields;
        // Only GEmptyAction is expected to be made without a function.
        if (action) EXPECT_EQ(action->GetFunction() == nullptr, c.empty) << c.fields;
    }
    EXPECT_EQ(factory.CreateAction(nullptr, false), nullptr);

    // Here action_type 3.7 becomes type 3, the true argument makes the action one-use, and the
    // target name is taken as given.
    std::unique_ptr<TLuaTable> table =
        Table("action = act, action_type = 3.7, action_destroy_on_execute = true, action_target = 'key'");
    std::unique_ptr<GGameAction> action = factory.CreateAction(table.get(), true);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetType(), 3);
    EXPECT_TRUE(action->IsOneUse());
    EXPECT_TRUE(action->IsDestroyOnExecute());
    EXPECT_EQ(std::string(action->GetTarget().GetName().CStr()), "key");
    // An empty target string gives a null name rather than an empty one.
    table = Table("action = act, action_type = 1, action_target = ''");
    EXPECT_TRUE(factory.CreateAction(table.get(), false)->GetTarget().IsNull());
}

struct TCountingListener : GGameActionListener
{
    // Counts each notice that the action was used.
    void OnActionUsed() override { ++used; }
    int used = 0;
};

TEST_F(GameClassFactoryTest, AnActionRunsItsFunctionThenTellsItsListener)
{
    Run("function act() acted = (acted or 0) + 1 end");
    TCountingListener listener;
    std::unique_ptr<TLuaTable> table = Table("action = act, action_type = 200");
    std::unique_ptr<GGameAction> action = factory.CreateAction(table.get(), true);
    // With no listener set, ReportUsed returns false. Execute still runs the function.
    EXPECT_FALSE(action->ReportUsed());
    EXPECT_TRUE(action->Execute());
    EXPECT_EQ(Eval("acted"), "1");
    action->SetListener(&listener);
    EXPECT_TRUE(action->Execute());
    // Only the Execute above and this ReportUsed ran with the listener set, so each notified it
    // once, giving 2.
    EXPECT_TRUE(action->ReportUsed());
    EXPECT_EQ(Eval("acted"), "2");
    EXPECT_EQ(listener.used, 2);

    table = Table("action_class = 'GEmptyAction', action_type = 200");
    std::unique_ptr<GGameAction> empty = factory.CreateAction(table.get(), true);
    // With no function to run, Execute still succeeds. Once a listener is set, it is notified,
    // bringing the count to 3.
    EXPECT_TRUE(empty->Execute());
    empty->SetListener(&listener);
    EXPECT_TRUE(empty->Execute());
    EXPECT_EQ(listener.used, 3);
}

TEST_F(GameClassFactoryTest, ObjectsAndWrongDragHandlersComeFromTheirOwnMaps)
{
    EXPECT_NE(factory.CreateObject("GGameObject"), nullptr);
    // A screen class is not among the object names, so it gives null.
    EXPECT_EQ(factory.CreateObject("GGameScreen"), nullptr);
    EXPECT_EQ(factory.CreateObject("GNoSuchObject"), nullptr);
    std::unique_ptr<GWrongDragHandler> handler = factory.CreateWrongDragHandler("GTestHandler");
    ASSERT_NE(handler, nullptr);
    uint8_t result = 0;
    EXPECT_TRUE(handler->Handle(nullptr, nullptr, 1, result));
    EXPECT_EQ(result, 1);
    // An object class is not among the handler names.
    EXPECT_EQ(factory.CreateWrongDragHandler("GGameObject"), nullptr);
}

TEST_F(GameClassFactoryTest, TheLevelScriptComesFromTheSetOfTheGameMode)
{
    WriteAsset("scripts/levels/level_3.lua", "marker = 1");
    WriteAsset("scripts/endless_levels/level_3.lua", "marker = 2");
    GGameSession session;
    const struct
    {
        int mode;
        const char* path;
    } cases[] = {
        {-1, "scripts/levels/level_3.lua"}, // no options
        {0, "scripts/levels/level_3.lua"},
        {2, "scripts/levels/level_3.lua"}, // ignored: the mode stays story
        {1, "scripts/endless_levels/level_3.lua"},
    };
    // The order matters: the -1 case must come first, because once the options exist they stay.
    // Later cases only change the mode.
    for (const auto& c : cases)
    {
        if (c.mode >= 0)
        {
            if (!GGameOptions::Instance()) GGameOptions::Create();
            GGameOptions::Instance()->SetCurrentGameMode(c.mode);
        }
        // Each call gives the session a new level, so every iteration checks that iteration's
        // level.
        EXPECT_TRUE(factory.CreateLevel(3, session));
        ASSERT_NE(session.GetLevel(), nullptr);
        EXPECT_EQ(std::string(session.GetLevel()->GetScriptPath().CStr()), c.path) << c.mode;
        EXPECT_EQ(session.GetLevel()->GetNumber(), 3);
        EXPECT_EQ(session.GetLevel()->GetState(), GLevel::kLoaded);
        // The marker shows which file ran: 2 for the endless set, 1 for the story set.
        EXPECT_EQ(session.GetLevel()->GetScript().GetNumber("marker"), c.mode == 1 ? 2 : 1) << c.mode;
    }
    // The level's script runs in a state of its own.
    EXPECT_EQ(Eval("marker"), "nil");
}

TEST_F(GameClassFactoryTest, PreloadDescriptionsAppendsTheFilesOfOneFolderBelowXml)
{
    WriteAsset("xml/menu.xml", "<a/>");
    WriteAsset("xml/logo.xml", "<a/>");
    WriteAsset("xml/level_2/hall_scr.xml", "<a/>");
    WriteAsset("xml/level_2/deep/inner.xml", "<a/>");
    WriteAsset("xml_other/stray.xml", "<a/>");
    // As the game sets it up.
    GQWVFactory::Instance().SetBasePath("xml/");
    std::vector<str> list = {"kept.xml"};
    // With an empty folder, only files directly under xml/ are added. Files in subfolders and in
    // the sibling xml_other are not. Entries already in the list stay at the front.
    factory.PreloadDescriptions("", list);
    // Names from level_2 keep their folder prefix. The file in level_2/deep is not added.
    factory.PreloadDescriptions("level_2/", list);
    std::vector<std::string> names;
    for (const str& name : list)
        names.push_back(name.CStr());
    EXPECT_EQ(names, (std::vector<std::string>{"kept.xml", "logo.xml", "menu.xml", "level_2/hall_scr.xml"}));
}

TEST_F(GameClassFactoryTest, CreateSessionHandsAnInitialisedSessionToTheMediator)
{
    WriteAsset("scripts/levels/game.lua", "glPROFILE_VERSION = 7");
    // The profile version comes from glPROFILE_VERSION in scripts/levels/game.lua.
    GGameSession* session = factory.CreateSession();
    EXPECT_EQ(GLogicalMediator::Instance().GetSession(), session);
    EXPECT_EQ(session->GetProfileVersion(), 7);
}

} // namespace
} // namespace KV50::Test
