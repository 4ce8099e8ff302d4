// The level through its real script state: loading from the level script, the first tick, the
// drop rules and the wrong-drag handlers, and Lua that deletes what the running C++ code holds.

#include "game/flow/game_action.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/level.h"
#include "game/flow/tutorial.h"
#include "game/flow/wrong_drag_handler.h"
#include "game/world/find_items_set.h"
#include "game/world/game_goal.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "support/tutorial_swap.h"
#include "support/world_content.h"
#include "support/world_fixture.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace KV50::Test
{
namespace
{

// A tutorial that only writes what the level asks of it.
class TFakeTutorial final : public GITutorial
{
public:
    void Init(bool tips) override { Journal().push_back(tips ? "init tips" : "init"); }
    void SetEnabled(bool) override {}
    void Update(int32_t) override { ++updates; }
    void RestoreSeen() override { Journal().push_back("restore seen"); }
    bool TutMessage(int32_t id, int32_t, int32_t) override { return id == 2; }
    void SaveState(TiXmlElement* root) const override { root->InsertEndChild(TiXmlElement("tutorial")); }
    void LoadState(const TiXmlElement*) override { Journal().push_back("tutorial load"); }
    bool OnMouseDown(TPoint) override { return false; }
    bool OnMouseUp(TPoint) override { return false; }
    bool OnMouseMove(TPoint) override { return false; }
    bool IsMessageShown() const override { return false; }

    static std::vector<std::string>& Journal()
    {
        static std::vector<std::string> journal;
        return journal;
    }
    int updates = 0;
};

class LevelTest : public TWorldFixture
{
protected:
    TTutorialSwap tutorialSwap{&GGameClassFactory::Make<TFakeTutorial>};
    LevelTest() { TFakeTutorial::Journal().clear(); }

    // Level 2 from the script (with the functions every level defines unless it defines them itself).
    GLevel& LoadScript(const std::string& script)
    {
        std::string text = script;
        if (script.find("function OnStartGame") == std::string::npos)
            text += "\nfunction OnStartGame() started = (started or 0) + 1 end";
        if (script.find("function GetSoundScheme") == std::string::npos)
            text += "\nfunction GetSoundScheme() return '' end";
        WriteAsset("scripts/levels/level_2.lua", text + "\n");
        for (const auto& [path, bytes] : WorldContentFiles())
            if (path == "xml/level_1/hall_scr.xml") WriteAsset("xml/level_2/hall_scr.xml", bytes);
        return LoadLevel(2);
    }
    double Global(const char* name) { return level->GetScript().GetNumber(name); }
    bool Logged(const std::string& part) const
    {
        const std::vector<std::string> lines = Log();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // An action of the level script's table `fields` given to the object (replacing its own).
    void GiveAction(const std::string& object, const std::string& fields)
    {
        RunLevelLua("made_action = {" + fields + "}");
        std::unique_ptr<TLuaTable> table{level->GetScript().GetTable("made_action")};
        std::unique_ptr<GGameAction> action = GGameClassFactory::Instance().CreateAction(table.get(), false);
        ASSERT_NE(action, nullptr);
        Object(object)->SetAction(action.release());
    }
};

TEST_F(LevelTest, TheLevelLoadsWhatItsScriptDefines)
{
    LoadScript(R"(
        level_hints = { fly_speed = 2 }
        need_tutorial = 1
        find_items = { gems = { "ruby", "emerald" }, lost = 5 }
        wrong_drag_handlers = { ring = "GNailfileTrDoorWrongDragHandler", vase = 3, lamp = {},
                                coin = "GNoSuchHandler" }
        goals = { { targets = { t = { action_type = 1, action = function() end } } }, { targets = {} } })");
    EXPECT_EQ(level->GetState(), GIWorldLevel::kLoaded);
    EXPECT_EQ(hints.GetFlySpeed(), 2.0f);
    EXPECT_EQ(level->GetFindItemsSets().size(), 1u);
    EXPECT_EQ(level->GetItemSets().size(), 2u);
    ASSERT_EQ(level->GetWrongDragHandlers().size(), 1u) << "numbers, tables and unknown classes make none";
    EXPECT_EQ(level->GetWrongDragHandlers().begin()->first.GetName(), str("ring"));
    EXPECT_TRUE(Logged("the wrong-drag handler class \"GNoSuchHandler\" of \"coin\" is unknown"));
    EXPECT_EQ(level->GetGoals().size(), 1u) << "a goal that does not load is dropped";
    ASSERT_NE(level->GetTutorial(), nullptr);
    EXPECT_EQ(TFakeTutorial::Journal(), std::vector<std::string>{"init"});

    // "need_tutorial" truncates: 0.9 makes none.
    LoadScript("need_tutorial = 0.9");
    EXPECT_EQ(level->GetTutorial(), nullptr);
}

TEST_F(LevelTest, ScriptErrorsAreLoggedWithFileAndLineAndLoadingGoesOn)
{
    LoadScript(
        "function OnStartGame() end\nfunction GetSoundScheme() return '' end\nlocal x = nil\nx.field = 1\n");
    EXPECT_TRUE(Logged("scripts/levels/level_2.lua:4:")) << "the failing line";
    EXPECT_TRUE(Logged("Failed to run script scripts/levels/level_2.lua"));
    EXPECT_EQ(level->GetState(), GIWorldLevel::kLoaded);
    Tick();
    EXPECT_EQ(level->GetState(), GIWorldLevel::kRunning);

    LoadScript("screens = { = }");
    EXPECT_TRUE(Logged("scripts/levels/level_2.lua:1:")) << "a syntax error names its line too";
}

TEST_F(LevelTest, TheFirstTickStartsPlay)
{
    // No goals: "OnStartGame" is called once, and the level runs for good.
    LoadScript("need_tutorial = 2");
    EXPECT_FALSE(Press(5, 5)) << "input before the first running tick is ignored";
    Tick();
    EXPECT_EQ(Global("started"), 1.0);
    EXPECT_EQ(level->GetState(), GIWorldLevel::kRunning);
    EXPECT_EQ(TFakeTutorial::Journal(), (std::vector<std::string>{"init", "restore seen"}));
    EXPECT_FALSE(level->AreObjectsStarted());
    Tick(3);
    EXPECT_TRUE(level->AreObjectsStarted());
    EXPECT_EQ(Global("started"), 1.0);
    EXPECT_EQ(static_cast<TFakeTutorial*>(level->GetTutorial())->updates, 3);

    // The only goal completes inside the first tick: the state it sets (all done) gives way to running.
    LoadScript(
        R"(goals = { { targets = { t = { action_type = 200, action = function() done = 1 end } } } })");
    Tick();
    EXPECT_EQ(Global("done"), 1.0);
    EXPECT_TRUE(level->GetGoals()[0]->IsDone());
    EXPECT_EQ(level->GetState(), GIWorldLevel::kRunning);
}

TEST_F(LevelTest, DropsAreResolvedByTheirRules)
{
    StartLevel();
    const struct
    {
        const char* dragged;
        const char* target;
        int flags;
        bool multi;
        bool result;
        const char* log;
        int reason; // 0: the handler was not asked
        int cursor; // -1: the drop operations of the objects decide
        bool stillHeld;
        bool putBack; // refused outright: back to the inventory, with the wrong-drop remark
    } cases[] = {
        // Accepted with a matching action on both sides: the target's runs first.
        {"hammer", "chest", 0, false, true, "chest;hammer;", 0, -1, false, false},
        // A multi-drag object stays in the hand and can be dropped again.
        {"hammer", "chest", 0, true, true, "chest;hammer;", 0, -1, true, false},
        // Disabled for clicks: no action, reason 2.
        {"hammer", "chest", 1, false, false, "", 2, 3, false, true},
        // Taken by the target, but neither side has an action for it.
        {"ring", "statue", 0, false, false, "", 3, 3, false, true},
        // Refused by an accept list: the refusing cursor.
        {"hammer", "statue", 0, false, false, "", 1, 9, false, true},
        {"hammer", "statue", 0, true, false, "", 1, 9, false, true},
        // An object without an accept list, or nothing under the pointer: no cursor change, and the
        // object stays in the hand for the press to use or put back.
        {"hammer", "vase", 0, false, false, "", 1, 3, true, false},
        {"hammer", nullptr, 0, false, false, "", 1, 3, true, false},
    };
    const GNameId hammer = Object("hammer")->GetNameId();
    for (const auto& c : cases)
    {
        // An accepted drop takes the object off the target's list: every row starts with it there.
        Object("chest")->SetAcceptDrag(hammer);
        RunLevelLua("log = ''");
        TRecordingWrongDrag::Reasons().clear();
        GGameObject* dragged = Object(c.dragged);
        dragged->SetDisableFlags(c.flags);
        dragged->SetMultiDrag(c.multi);
        cursor->SetCursorType(3);
        items->putBack.clear();
        level->SetDragObject(dragged);
        TakeJournal();
        EXPECT_EQ(level->HandleDrop(dragged, c.target ? Object(c.target) : nullptr), c.result) << c.dragged;
        EXPECT_EQ(items->putBack,
                  c.putBack ? std::vector<std::string>{c.dragged} : std::vector<std::string>{})
            << c.dragged << " on " << (c.target ? c.target : "-");
        const std::vector<std::string> journal = TakeJournal();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "text remark_wrong_drop"), c.putBack ? 1 : 0)
            << c.dragged << " on " << (c.target ? c.target : "-");
        EXPECT_EQ(ActionLog(), c.log) << c.dragged << " on " << (c.target ? c.target : "-");
        EXPECT_EQ(LastDropReason(), c.reason) << c.dragged << " on " << (c.target ? c.target : "-");
        if (c.cursor >= 0)
            EXPECT_EQ(cursor->GetCursorType(), c.cursor)
                << c.dragged << " on " << (c.target ? c.target : "-");
        EXPECT_EQ(level->GetDragObject() == dragged, c.stillHeld);
        if (c.multi && c.result)
        {
            Object("chest")->SetAcceptDrag(hammer);
            EXPECT_TRUE(level->HandleDrop(dragged, Object(c.target))) << "dropped again";
        }
        level->ClearDragObject();
        dragged->SetDisableFlags(0);
        dragged->SetMultiDrag(false);
    }
}

TEST_F(LevelTest, AWrongDragRemarkPutsTheObjectBackAndADeclinedOneLeavesItInTheHand)
{
    LoadScript(R"(screens = { hall_scr = { items = { nail_file = {}, acc_t_d_keyhole = {}, vase = {} } } }
                  wrong_drag_handlers = { nail_file = "GNailfileTrDoorWrongDragHandler" })");
    Tick();
    GGameObject* file = Object("nail_file");
    level->SetDragObject(file);
    EXPECT_FALSE(level->HandleDrop(file, Object("vase"))) << "the handler declines another target";
    EXPECT_EQ(level->GetDragObject(), file);
    EXPECT_TRUE(items->putBack.empty());
    TakeJournal();
    // The handler's remark is the drop's answer: no wrong-drop remark follows it.
    EXPECT_TRUE(level->HandleDrop(file, Object("acc_t_d_keyhole")));
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"text remark_nwn"});
    EXPECT_EQ(level->GetDragObject(), nullptr);
    EXPECT_EQ(items->putBack, std::vector<std::string>{"nail_file"});
}

TEST_F(LevelTest, WrongDragHandlersReactToTheirTargets)
{
    StartLevel();
    RunLevelLua("nail = 0; function GetNailState() return nail end");
    GNameIdRegistry& names = GNameIdRegistry::Instance();
    auto make = [&](const char* name)
    {
        auto object = std::make_unique<GGameObject>();
        object->Attach(names.GetId(name), nullptr);
        return object;
    };
    auto pieces = make("plate_pieces");
    auto cloth = make("acc_mps_cloth");
    auto keyhole = make("acc_t_d_keyhole");
    auto nail = make("nail_on_wall");
    auto vase = make("other_target");
    GPlatePiecesWrongDragHandler plate;
    GNailfileTrDoorWrongDragHandler nailFile;
    GNotScoredNailWrongDragHandler notScored;
    const struct
    {
        GWrongDragHandler* handler;
        GGameObject* target;
        int reason;
        const char* setUp;
        bool glue;
        bool reacts;
        int result;
    } cases[] = {
        {&plate, cloth.get(), 1, "", false, true, 0},
        {&plate, cloth.get(), 1, "", true, false, 0},
        {&plate, vase.get(), 1, "", false, false, 0},
        {&plate, nullptr, 1, "", false, false, 0},
        {&nailFile, keyhole.get(), 1, "", false, true, 1},
        {&nailFile, keyhole.get(), 2, "", false, true, 1},
        {&nailFile, keyhole.get(), 3, "", false, true, 1},
        {&nailFile, cloth.get(), 3, "", false, false, 0},
        {&notScored, nail.get(), 1, "nail = 0.9", false, false, 0},
        {&notScored, nail.get(), 1, "nail = 2", false, true, 1},
        {&notScored, keyhole.get(), 1, "nail = 2", false, false, 0},
    };
    const char* remarks[] = {"text remark_find_glue",
                             "",
                             "",
                             "",
                             "text remark_nwn",
                             "text remark_nwn",
                             "text remark_nwn",
                             "",
                             "",
                             "text remark_hang_on_nail",
                             ""};
    int row = 0;
    for (const auto& c : cases)
    {
        RunLevelLua(c.setUp);
        items->items.clear();
        if (c.glue) items->items.push_back(names.GetId("glue"));
        TakeJournal();
        uint8_t result = 0;
        EXPECT_EQ(c.handler->Handle(pieces.get(), c.target, c.reason, result), c.reacts) << "row " << row;
        EXPECT_EQ(result, c.result) << "row " << row;
        const std::vector<std::string> shown = TakeJournal();
        EXPECT_EQ(shown.empty() ? "" : shown[0], remarks[row]) << "row " << row;
        ++row;
    }
}

// Action functions that delete what the drop, the click or the action itself still holds: the rest of
// the operation leaves the gone party alone (clean under AddressSanitizer).
TEST_F(LevelTest, LuaThatDeletesWhatTheCallerHoldsIsHarmless)
{
    StartLevel();
    const GNameId hammer = Object("hammer")->GetNameId();
    const GNameId chest = Object("chest")->GetNameId();

    // The target's action deletes the dragged object: the hammer's own action does not run.
    items->items = {hammer};
    GiveAction("chest",
               R"(action_type = 2, action = function() Log("chest"); CPP_DeleteFromItems("hammer") end)");
    level->SetDragObject(Object("hammer"));
    EXPECT_TRUE(level->HandleDrop(Object("hammer"), Object("chest")));
    EXPECT_EQ(Object("hammer"), nullptr);
    EXPECT_EQ(level->GetDragObject(), nullptr);
    EXPECT_EQ(ActionLog(), "chest;");

    // The dragged object's action deletes the target (its own type-3 step comes after the target's).
    StartLevel();
    items->items = {chest};
    GiveAction("chest", R"(action_type = 2, action = function() Log("chest") end)");
    GiveAction("hammer",
               R"(action_type = 3, action = function() Log("hammer"); CPP_DeleteFromItems("chest") end)");
    level->SetDragObject(Object("hammer"));
    EXPECT_TRUE(level->HandleDrop(Object("hammer"), Object("chest")));
    EXPECT_EQ(Object("chest"), nullptr);
    EXPECT_EQ(ActionLog(), "chest;hammer;");

    // A click whose take action deletes its own owner, through a one-use and a lasting action.
    for (const char* destroy : {"true", "false"})
    {
        StartLevel();
        items->items = {Object("coin_c")->GetNameId()};
        GiveAction("coin_c", std::string("action_type = 1, action_destroy_on_execute = ") + destroy +
                                 R"(, action = function() Log("coin"); CPP_DeleteFromItems("coin_c") end)");
        Click(605, 410);
        EXPECT_EQ(Object("coin_c"), nullptr) << destroy;
        EXPECT_EQ(ActionLog(), "coin;");
        Tick();
    }

    // The find-items set's action gives itself up while it runs.
    StartLevel();
    GFindItemsSet* gems = level->FindFindItemsSet(GNameIdRegistry::Instance().GetId("gems"));
    RunLevelLua(
        R"(set_action = { action_type = 201, action = function() Log("gems"); CPP_CancelActionFIS("gems") end })");
    std::unique_ptr<TLuaTable> table{level->GetScript().GetTable("set_action")};
    gems->SetAction(GGameClassFactory::Instance().CreateAction(table.get(), true).release());
    gems->OnItemTaken(Object("ruby")->GetNameId());
    gems->OnItemTaken(Object("emerald")->GetNameId());
    EXPECT_EQ(gems->GetAction(), nullptr);
    EXPECT_EQ(ActionLog(), "gems;");

    // A waiting set action given up from elsewhere reports its target done and goes.
    auto* waiting = new GEmptyAction();
    gems->SetAction(waiting);
    RunLevelLua(R"(CPP_CancelActionFIS("gems"))");
    EXPECT_EQ(gems->GetAction(), nullptr);
}

TEST_F(LevelTest, ScreensOpenAndCloseOnTheStack)
{
    StartLevel();
    GGameScreen* hall = Screen("hall_scr");
    GGameScreen* desk = Screen("desk_cu");
    GGameScreen* shelf = Screen("shelf_cu");
    level->OpenScreen(desk);
    level->OpenScreen(shelf);
    // Closing one that is shown but not current leaves the current one.
    level->CloseScreen(desk);
    EXPECT_EQ(level->GetCurrentScreen(), shelf);
    EXPECT_TRUE(level->CloseCurrentScreen());
    EXPECT_EQ(level->GetCurrentScreen(), hall);
    EXPECT_FALSE(level->CloseCurrentScreen()) << "a location cannot be closed";
    EXPECT_EQ(level->GetCurrentScreen(), hall);
    // Closing the only shown screen leaves it current while hidden.
    level->CloseScreen(hall);
    EXPECT_TRUE(level->GetShownScreens().empty());
    EXPECT_EQ(level->GetCurrentScreen(), hall);
    EXPECT_EQ(level->FindTopFlaggedScreen(), nullptr);
}

TEST_F(LevelTest, APlacementIsForgottenWhenItsObjectIsTaken)
{
    LoadScript(R"(screens = { hall_scr = { items = { vase = {}, chest = {} } } })");
    Tick();
    RunLevelLua(R"(CPP_PutObjectOnAnother("vase", "chest", "lit"))");
    ASSERT_EQ(level->GetPlacements().size(), 1u);
    EXPECT_EQ(level->GetPlacements()[0].startState, str("lit"));
    EXPECT_EQ(Object("vase")->GetStartState(), str("lit"));
    EXPECT_TRUE(level->Take(Object("vase")->GetNameId()));
    EXPECT_TRUE(level->GetPlacements().empty()) << "taken into the hand: the placement is forgotten";
    EXPECT_EQ(level->GetDragObject(), Object("vase"));
}

} // namespace
} // namespace KV50::Test
