/*
 * Tests the framework that every puzzle shares, using TTestMinigame on the test bed's puzzle
 * level: the start message, completion and reset, skip dots and fireflies, save and restore
 * including forged values, picking the top piece, closing on a click outside, the game's own host,
 * dragging, buttons, the cursor, consuming items, committing animated moves and turns, and the Lua
 * string and point helpers. The fixture's Open starts a level and opens the test screen, while
 * Visual, StateOf and Top look up a named child, its current state and the piece under a point.
 * Tests that swap out the fixture's host put it back at their end.
 */
#include "core/matrix.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/name_registry.h"
#include "game/flow/tutorial.h"
#include "game/minigames/electrical_cable.h"
#include "game/minigames/manacles.h"
#include "game/minigames/minigame.h"
#include "game/minigames/toggles.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/hud/item_panel.h"
#include "support/minigame_test_bed.h"
#include "support/test_data.h"
#include "support/tutorial_swap.h"
#include "ui/lua/lua_wrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace KV50::Test
{
namespace
{

class MinigameFrameworkTest : public TMinigameTestBed
{
protected:
    TTestMinigame* Open(const std::map<std::string, std::string>& overrides = {})
    {
        StartPuzzleLevel(overrides);
        // The cast holds because the level description gives test_puzzle_scr the class
        // TTestMinigame.
        return static_cast<TTestMinigame*>(OpenPuzzle("test_puzzle_scr"));
    }
    GVObject* Visual(GMinigame* puzzle, const std::string& name)
    {
        return GVObject::FindChild(puzzle->GetRootVisual(), name.c_str());
    }
    std::string StateOf(GMinigame* puzzle, const std::string& name)
    {
        const GVStateData* state = Visual(puzzle, name)->GetStates().GetCurrentState();
        return state ? state->GetName().CStr() : "-";
    }
    std::string Top(GMinigame* puzzle, int x, int y)
    {
        GVObject* top = puzzle->TopPieceAt(TPoint{x, y});
        // "-" means that no piece lies under the point.
        return top ? top->GetName().CStr() : "-";
    }
};

TEST_F(MinigameFrameworkTest, MessageThousandStartsThePuzzleOnce)
{
    // Each case sends its messages in order to a freshly opened puzzle and states how often the
    // puzzle is laid out: only message 1000 starts it, and only the first time.
    const struct
    {
        std::vector<int> messages;
        int starts;
    } cases[] = {
        {{}, 0}, {{7}, 0}, {{1000}, 1}, {{1000, 1000}, 1}, {{7, 1000}, 1}, {{1001, 1000, 1000}, 1},
    };
    for (const auto& c : cases)
    {
        TTestMinigame* puzzle = Open();
        EXPECT_FALSE(puzzle->GetResetButton()->IsEnabled());
        for (int message : c.messages)
            puzzle->OnMessage(message);
        EXPECT_EQ(puzzle->starts, c.starts);
        EXPECT_EQ(puzzle->IsStarted(), c.starts == 1);
        EXPECT_EQ(puzzle->GetResetButton()->IsEnabled(), c.starts == 1);
        EXPECT_TRUE(puzzle->GetRotateButton()->IsEnabled()) << "the rotate button is never disabled";
    }
    TTestMinigame* puzzle = Open();
    EXPECT_EQ(puzzle->GetHintActionCount(), 2) << "\"hint_action_count\" 2.9 is truncated";
    puzzle->OnMessage(1000);
    // Skip completes the started puzzle, after which another 1000 must not lay it out again.
    puzzle->Skip();
    ASSERT_TRUE(puzzle->IsComplete());
    puzzle->OnMessage(1000);
    EXPECT_EQ(puzzle->starts, 1) << "not after completion either";
}

TEST_F(MinigameFrameworkTest, CompletionRunsTheActionOnceAndEndsTheButtons)
{
    TTestMinigame* puzzle = Open();
    puzzle->Skip();
    puzzle->Reset();
    EXPECT_EQ(puzzle->skips, 0) << "nothing before the start";
    EXPECT_EQ(puzzle->starts, 0);
    puzzle->OnMessage(1000);
    // Reset on a started puzzle calls the start again, so starts goes from 1 to 2.
    puzzle->Reset();
    EXPECT_EQ(puzzle->starts, 2) << "the reset lays the puzzle out again";
    puzzle->Skip();
    // Once the puzzle is complete, the second Skip and the Reset after it are ignored: skips stays
    // 1, starts stays 2 and the action runs once.
    puzzle->Skip();
    puzzle->Reset();
    EXPECT_EQ(puzzle->skips, 1);
    EXPECT_EQ(puzzle->starts, 2);
    EXPECT_EQ(ActionLog(), "test solved;");
    EXPECT_FALSE(puzzle->GetSkipButton()->IsEnabled());
    EXPECT_FALSE(puzzle->GetResetButton()->IsEnabled());
    EXPECT_EQ(level->GetCurrentScreen(), puzzle) << "completion does not close the screen";
}

TEST_F(MinigameFrameworkTest, HintsLightTheSkipDotsAndTheThirdEnablesSkip)
{
    const struct
    {
        const char* name;
        std::map<std::string, std::string> overrides;
        bool button;
        bool dots;
    } layouts[] = {
        {"dots", {}, true, true},
        {"no skip button",
         {{"test.xml", R"(<obj name="test_puzzle_scr" delta_x="200" delta_y="300">
             <hit_test class="GHTRect" dx1="0" dy1="0" dx2="400" dy2="150"/><states><state name="normal"/></states></obj>)"}},
         false,
         false},
        {"button without dots",
         {{"test.xml", R"(<obj name="test_puzzle_scr" delta_x="200" delta_y="300">
             <hit_test class="GHTRect" dx1="0" dy1="0" dx2="400" dy2="150"/><states><state name="normal"/></states>
             <childs><obj name="btn_skip" delta_x="100" delta_y="100">
               <hit_test class="GHTRect" dx1="0" dy1="0" dx2="100" dy2="30"/>
               <states><state name="normal"/><state name="disabled"/></states></obj></childs></obj>)"}},
         true,
         false},
    };
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        TTestMinigame* puzzle = Open(layout.overrides);
        puzzle->OnMessage(1000);
        for (int hint = 1; hint <= 4; ++hint)
        {
            int32_t x = 0;
            int32_t y = 0;
            // Each call uses one hint: it lights dot_<hint> and writes that dot's position, or -1
            // to both when there is no dot to light, as for a fourth hint; dots step 20 px, so
            // hint 2 gives (350, 405).
            puzzle->ShowSkipDot(x, y);
            const bool lit = layout.dots && hint <= 3;
            EXPECT_EQ(x, lit ? 310 + 20 * hint : -1) << hint;
            EXPECT_EQ(y, lit ? 405 : -1) << hint;
            // Without a skip button no firefly is counted; with one, the count stops at 3.
            EXPECT_EQ(puzzle->GetFirefliesUsed(), layout.button ? std::min(hint, 3) : 0);
            if (layout.button) EXPECT_EQ(puzzle->GetSkipButton()->IsEnabled(), hint >= 3) << hint;
            if (lit) EXPECT_EQ(StateOf(puzzle, "dot_" + std::to_string(hint)), "appear");
        }
        if (!layout.dots) continue;
        // The button shows its states on its children too: enabled, hovered and left, its dots stay lit.
        puzzle->OnMouseMove({350, 415});
        puzzle->OnMouseMove({0, 0});
        RunFrames(1, 16);
        for (int dot = 1; dot <= 3; ++dot)
            EXPECT_EQ(StateOf(puzzle, "dot_" + std::to_string(dot)), "appear") << dot;
    }
    TTestMinigame* puzzle = Open();
    puzzle->OnMessage(1000);
    // hintAnswer decides whether the test puzzle accepts a hint.
    puzzle->hintAnswer = false;
    EXPECT_FALSE(SendFirefly(puzzle));
    EXPECT_EQ(puzzle->GetFirefliesUsed(), 0) << "a refused hint spends no firefly";
    puzzle->hintAnswer = true;
    EXPECT_TRUE(SendFirefly(puzzle));
    EXPECT_EQ(puzzle->GetFirefliesUsed(), 1);
}

TEST_F(MinigameFrameworkTest, TheFrameworkStateRoundTripsThroughTheSave)
{
    const struct
    {
        const char* name;
        int hints;
        bool drag;
        bool complete;
    } cases[] = {
        {"fresh", 0, false, false},   {"two dots", 2, false, false}, {"three dots", 3, false, false},
        {"dragging", 1, true, false}, {"complete", 0, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TTestMinigame* puzzle = Open();
        puzzle->OnMessage(1000);
        for (int i = 0; i < c.hints; ++i)
            ASSERT_TRUE(SendFirefly(puzzle));
        // BeginDrag makes piece_2 the dragged piece, and the save records it by name under
        // draging_object.
        if (c.drag) puzzle->BeginDrag(Visual(puzzle, "piece_2"));
        if (c.complete) puzzle->Skip();
        const std::string saved = SaveText();
        EXPECT_EQ(saved.find("draging_object=\"piece_2\"") != std::string::npos, c.drag);

        RestoreOnFreshLevel(saved);
        auto* restored = static_cast<TTestMinigame*>(Puzzle("test_puzzle_scr"));
        ASSERT_NE(restored, nullptr);
        EXPECT_TRUE(restored->IsStarted());
        EXPECT_EQ(restored->IsComplete(), c.complete);
        // A restored puzzle keeps its saved state and is not started again, so starts stays 0.
        EXPECT_EQ(restored->starts, 0) << "a restored puzzle is not laid out again";
        if (c.complete)
        {
            EXPECT_EQ(level->GetCurrentScreen(), restored);
            Tick();
            EXPECT_NE(level->GetCurrentScreen(), restored) << "a complete puzzle closes on its first tick";
            EXPECT_FALSE(restored->IsClosePending());
            continue;
        }
        EXPECT_EQ(restored->GetFirefliesUsed(), c.hints);
        for (int dot = 1; dot <= 3; ++dot)
            EXPECT_EQ(StateOf(restored, "dot_" + std::to_string(dot)), dot <= c.hints ? "appear" : "normal");
        EXPECT_EQ(restored->GetSkipButton()->IsEnabled(), c.hints >= 3);
        EXPECT_TRUE(restored->GetResetButton()->IsEnabled());
        // After a restore the rotate button sits at z 1001, above the dragged piece's 1000.
        EXPECT_FLOAT_EQ(Visual(restored, "btn_rotate")->GetLocal().delta_z, 1001.0f);
        GVObject* piece = Visual(restored, "piece_2");
        EXPECT_EQ(restored->GetDragged(), c.drag ? piece : nullptr);
        if (!c.drag) continue;
        EXPECT_FLOAT_EQ(piece->GetLocal().delta_z, 1000.0f);
        // While a piece is dragged, the inventory panel must not take the pointer.
        EXPECT_FALSE(host.inventoryTakesPointer);
        Tick();
        level->OnMouseMove(TPoint{600, 420});
        EXPECT_FLOAT_EQ(piece->GetWorld().delta_x, 600.0f) << "the restored drag follows the pointer";
        EXPECT_FLOAT_EQ(piece->GetWorld().delta_y, 420.0f);
        restored->EndDrag();
        // EndDrag drops the piece back to z 0 and hands the pointer back to the inventory.
        EXPECT_FLOAT_EQ(piece->GetLocal().delta_z, 0.0f);
        EXPECT_TRUE(host.inventoryTakesPointer);
    }
}

TEST_F(MinigameFrameworkTest, ForgedStatesAreLoggedWithTheSaveAndNeverTakenAsSolved)
{
    StartPuzzleLevel();
    log.Clear();
    // The forged save holds out-of-range framework values and broken states for three puzzles;
    // each problem is logged with the save's name, and each puzzle falls back to a fresh state.
    RestoreOnFreshLevel(ReadTestData("hostile/saves/minigame_states_forged.xml"));
    const std::string prefix = "Saved game \"saved_data\": ";
    std::vector<std::string> lines;
    for (const std::string& line : log.Messages())
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "\"screens/test_puzzle_scr\" \"minigame_complete\" is 2, outside 0..1; its start is kept",
            "\"screens/test_puzzle_scr\" \"fireflies_used\" is 4, outside 0..3; its start is kept",
            "Toggles puzzle \"minigame_toggles_scr\": the saved state is broken (24 resetters, not 10); the "
            "resetters are drawn again and the panel is switched off",
            "Manacles puzzle \"minigame_manacles_scr\": the saved locks do not fit (both locks are open); "
            "both "
            "locks close again",
            "Electrical-cable puzzle \"minigame_cable_scr\": the saved state is broken (element 0 is open "
            "where "
            "its kind is not); the grid starts again",
        }));
    auto* framework = static_cast<TTestMinigame*>(Puzzle("test_puzzle_scr"));
    EXPECT_TRUE(framework->IsStarted());
    EXPECT_FALSE(framework->IsComplete());
    EXPECT_EQ(framework->GetFirefliesUsed(), 0);
    EXPECT_FALSE(framework->GetSkipButton()->IsEnabled());
    auto* toggles = static_cast<GMinigameToggles*>(Puzzle("minigame_toggles_scr"));
    // The toggles fall back to ten newly drawn resetters, with none opened.
    EXPECT_EQ(toggles->ResetterCount(), 10);
    EXPECT_EQ(toggles->GetOpenedCount(), 0);
    auto* manacles = static_cast<GMinigameManacles*>(Puzzle("minigame_manacles_scr"));
    EXPECT_FALSE(manacles->IsLockOpen(0));
    EXPECT_FALSE(manacles->IsLockOpen(1));
    auto* cable = static_cast<GMinigameElectricalCable*>(Puzzle("minigame_cable_scr"));
    EXPECT_FALSE(cable->GetGrid().LampReached(0));
    for (GMinigame* puzzle : {static_cast<GMinigame*>(toggles), static_cast<GMinigame*>(manacles),
                              static_cast<GMinigame*>(cable)})
        EXPECT_FALSE(puzzle->IsComplete()) << puzzle->GetName().CStr();
}

TEST_F(MinigameFrameworkTest, TheTopPieceIsTheDeepestVisibleOneAndTiesGoToTheFirstChild)
{
    TTestMinigame* puzzle = Open();
    EXPECT_EQ(Top(puzzle, 330, 320), "piece_2") << "equal depths: the earlier child";
    EXPECT_EQ(Top(puzzle, 360, 320), "piece_3");
    EXPECT_EQ(Top(puzzle, 420, 320), "piece_5") << "the deeper one, though it comes later";
    EXPECT_EQ(Top(puzzle, 520, 320), "-") << "invisible";
    EXPECT_EQ(Top(puzzle, 580, 320), "-") << "nothing there";
    puzzle->BeginDrag(Visual(puzzle, "piece_2"));
    // While piece_2 is dragged, the same point finds piece_3 beneath it.
    EXPECT_EQ(Top(puzzle, 330, 320), "piece_3") << "never the dragged piece";
    // FindPiece by visual and FindPieceByName give the same piece object.
    EXPECT_EQ(puzzle->FindPiece(Visual(puzzle, "piece_3")), puzzle->FindPieceByName("piece_3"));
    EXPECT_EQ(puzzle->FindPieceByName("nothing"), nullptr);
    EXPECT_EQ(puzzle->FindPiece(nullptr), nullptr);
}

TEST_F(MinigameFrameworkTest, AClickBesideThePuzzleClosesItWhenItMay)
{
    const struct
    {
        const char* description;
        bool closes;
    } cases[] = {
        {R"(test_puzzle_scr = { class = "TTestMinigame" },)", true},
        {R"(test_puzzle_scr = { class = "TTestMinigame", can_close = false },)", false},
        {R"(test_puzzle_scr = { class = "TTestMinigame", enable = false },)", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        TTestMinigame* puzzle = Open({{"test_puzzle_scr", c.description}});
        // (580, 440) lies inside the puzzle's area, so a press there is handled and the screen
        // stays open.
        EXPECT_TRUE(puzzle->OnMouseDown(TPoint{580, 440})) << "a click on the puzzle's own area";
        EXPECT_EQ(level->GetCurrentScreen(), puzzle);
        // OnMouseDown returns false when the click closed the screen and true when the screen was
        // kept.
        EXPECT_EQ(puzzle->OnMouseDown(TPoint{50, 50}), !c.closes);
        EXPECT_EQ(level->GetCurrentScreen() == puzzle, !c.closes);
    }
    TTestMinigame* puzzle = Open();
    puzzle->Activate(true);
    EXPECT_FALSE(puzzle->OnMouseDown(TPoint{50, 50})) << "input blocked until the next tick";
    EXPECT_EQ(level->GetCurrentScreen(), puzzle);
}

// The tutorial of a level that asks for one: it shows only message 7.
class TOnlySevenTutorial final : public GITutorial
{
public:
    void Init(bool) override {}
    void SetEnabled(bool) override {}
    void Update(int32_t) override {}
    void RestoreSeen() override {}
    // Each call is recorded as "id,kind,delay", and only id 7 returns true.
    bool TutMessage(int32_t id, int32_t kind, int32_t delay) override
    {
        Asked().push_back(std::to_string(id) + "," + std::to_string(kind) + "," + std::to_string(delay));
        return id == 7;
    }
    void SaveState(TiXmlElement*) const override {}
    void LoadState(const TiXmlElement*) override {}
    bool OnMouseDown(TPoint) override { return false; }
    bool OnMouseUp(TPoint) override { return false; }
    bool OnMouseMove(TPoint) override { return false; }
    bool IsMessageShown() const override { return false; }

    // A function-local static keeps the record outside any instance, so the test can read it
    // without a pointer to the tutorial the factory made.
    static std::vector<std::string>& Asked()
    {
        static std::vector<std::string> asked;
        return asked;
    }
};

TEST_F(MinigameFrameworkTest, TheGamesOwnHostAsksTheLevelsTutorialAndClosesByTheLevelsRule)
{
    // TTutorialSwap makes the factory build TOnlySevenTutorial for a level that asks for a
    // tutorial.
    TTutorialSwap tutorialSwap{&GGameClassFactory::Make<TOnlySevenTutorial>};
    TOnlySevenTutorial::Asked().clear();
    // With a null host, MinigameHost() gives the game's own host; the fixture's host is put back
    // at the end because other steps use it.
    SetMinigameHost(nullptr);
    GIMinigameHost& game = MinigameHost();

    StartPuzzleLevel();
    // A level without need_tutorial asks no tutorial, so Asked ends up holding only the two later
    // calls.
    EXPECT_FALSE(game.TutMessage(7, 1, 300)) << "a level without a tutorial";
    StartPuzzleLevel({{"level_lua", "need_tutorial = 1"}});
    EXPECT_TRUE(game.TutMessage(7, 1, 300));
    EXPECT_FALSE(game.TutMessage(8, 0, 0));
    EXPECT_EQ(TOnlySevenTutorial::Asked(), (std::vector<std::string>{"7,1,300", "8,0,0"}));

    EXPECT_FALSE(game.CloseCurrentScreen()) << "a location never closes";
    EXPECT_EQ(level->GetCurrentScreen(), Screen("room_scr"));
    GMinigame* puzzle = OpenPuzzle("test_puzzle_scr");
    EXPECT_FALSE(puzzle->OnMouseDown(TPoint{50, 50})) << "a click beside the puzzle closes it";
    EXPECT_EQ(level->GetCurrentScreen(), Screen("room_scr"));
    SetMinigameHost(&host);
}

TEST_F(MinigameFrameworkTest, TheGamesOwnHostReachesTheInventoryPanel)
{
    SetMinigameHost(nullptr);
    GIMinigameHost& game = MinigameHost();
    StartPuzzleLevel();
    GItemPanel* panel = GLogicalMediator::Instance().GetItemPanel();
    ASSERT_TRUE(panel);
    // The flag set through the host shows up in the item panel's AcceptsPointer.
    game.SetInventoryTakesPointer(false);
    EXPECT_FALSE(panel->AcceptsPointer());
    game.SetInventoryTakesPointer(true);
    EXPECT_TRUE(panel->AcceptsPointer());
    EXPECT_FALSE(game.RemoveFromInventory(nullptr)) << "nothing held: the caller deletes it itself";
    SetMinigameHost(&host);
}

TEST_F(MinigameFrameworkTest, APuzzleClosedWithAPieceDraggedGivesTheInventoryThePointerUntilItOpens)
{
    TTestMinigame* puzzle = Open();
    puzzle->OnMessage(1000);
    GVObject* piece = Visual(puzzle, "piece_2");
    puzzle->BeginDrag(piece);
    EXPECT_FALSE(host.inventoryTakesPointer);
    ASSERT_TRUE(host.CloseCurrentScreen());
    EXPECT_EQ(level->GetCurrentScreen(), Screen("room_scr"));
    EXPECT_TRUE(host.inventoryTakesPointer) << "the room's inventory takes presses";
    EXPECT_EQ(puzzle->GetDragged(), piece) << "the base keeps the piece for the next opening";
    // Reopening returns the same screen object, which takes the pointer back from the inventory
    // while the piece is still dragged.
    ASSERT_EQ(OpenPuzzle("test_puzzle_scr"), puzzle);
    EXPECT_FALSE(host.inventoryTakesPointer);
    puzzle->EndDrag();
    EXPECT_TRUE(host.inventoryTakesPointer);
}

TEST_F(MinigameFrameworkTest, ButtonsWorkThroughPressAndRelease)
{
    TTestMinigame* puzzle = Open();
    puzzle->OnMessage(1000);
    // (230, 415) lies on the reset button, so a press and release there lays the started puzzle
    // out again.
    Press(230, 415);
    Release(230, 415);
    EXPECT_EQ(puzzle->starts, 2) << "the reset button";
    // Three hints enable the skip button at (350, 415).
    for (int i = 0; i < 3; ++i)
        SendFirefly(puzzle);
    Press(350, 415);
    Release(350, 415);
    EXPECT_EQ(puzzle->skips, 1) << "the skip button, once three hints enabled it";
    EXPECT_FALSE(puzzle->GetSkipButton()->IsEnabled());
}

TEST_F(MinigameFrameworkTest, ThePointerOverTheRotateButtonResetsTheCursorUnlessGlueIsHeld)
{
    TTestMinigame* puzzle = Open();
    host.cursor = 7;
    // (470, 415) lies on the rotate button; 7 is a cursor value other than 0, so it shows whether
    // the cursor was reset.
    puzzle->OnMouseMove(TPoint{470, 415});
    EXPECT_EQ(host.cursor, 0);
    host.cursor = 7;
    puzzle->OnMouseMove(TPoint{250, 320});
    EXPECT_EQ(host.cursor, 7) << "elsewhere the cursor stays";
    // While the glue object is dragged, the cursor over the rotate button stays unchanged.
    level->SetDragObject(Object("glue"));
    puzzle->OnMouseMove(TPoint{470, 415});
    EXPECT_EQ(host.cursor, 7);
}

TEST_F(MinigameFrameworkTest, ConsumeItemTakesTheItemOutOfPlayWhereverItIs)
{
    const struct
    {
        const char* name;
        bool held;
        bool inInventory;
        const char* item;
    } cases[] = {
        {"held", true, false, "glue"},
        {"in the inventory", false, true, "glue"},
        {"only in the level", false, false, "glue"},
        {"absent", false, false, "no_such_item"},
    };
    // Each case puts glue in a different place: dragged, in the host's inventory, or only in the
    // level; the last case consumes an id that has no object.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TTestMinigame* puzzle = Open();
        host.inventory.clear();
        host.removed.clear();
        if (c.held) level->SetDragObject(Object("glue"));
        if (c.inInventory) host.inventory = {"glue"};
        // Counting the objects first shows that consuming glue deletes exactly one level object.
        const size_t objects = level->GetObjects().size();
        puzzle->ConsumeItem(GNameIdRegistry::Instance().GetId(c.item));
        const bool gone = std::string(c.item) == "glue";
        EXPECT_EQ(Object("glue") == nullptr, gone);
        EXPECT_EQ(level->GetObjects().size(), gone ? objects - 1 : objects);
        // The drag object is cleared in every case, and only an item in the inventory passes
        // through the host's removal.
        EXPECT_EQ(level->GetDragObject(), nullptr);
        EXPECT_EQ(host.removed.size(), c.inInventory ? 1u : 0u);
        // Other items, such as key_card, stay in the level.
        EXPECT_NE(Object("key_card"), nullptr);
    }
}

TEST_F(MinigameFrameworkTest, PiecesCommitWhatTheirStatesAnimated)
{
    TTestMinigame* puzzle = Open();
    GMinigameObject* piece = puzzle->FindPieceByName("piece_1");
    GVObject* visual = piece->visual;
    // The piece is marked as moving before the slide state plays, so EndMove has a move to commit.
    piece->idle = false;
    piece->moving = true;
    GVObject::SetState(visual, "slide", -1);
    ASSERT_TRUE(RunUntilIdle());
    piece->EndMove();
    EXPECT_TRUE(piece->idle);
    EXPECT_FALSE(piece->moving);
    // EndMove commits the animated offset into the local position (30, 10), and the world x of 230
    // is 200 more than the local x.
    EXPECT_FLOAT_EQ(visual->GetLocal().delta_x, 30.0f);
    EXPECT_FLOAT_EQ(visual->GetLocal().delta_y, 10.0f);
    EXPECT_FLOAT_EQ(visual->GetWorld().delta_x, 230.0f) << "the piece stays where the move left it";

    piece->rotating = true;
    GVObject::SetState(visual, "turn", -1);
    ASSERT_TRUE(RunUntilIdle());
    piece->EndRotate();
    EXPECT_FALSE(piece->rotating);
    EXPECT_EQ(StateOf(puzzle, "piece_1"), "normal");
    // The turn state leaves a quarter turn, π/2 as a float, which EndRotate keeps after switching
    // to normal.
    EXPECT_NEAR(visual->GetLocal().rotate, 1.5707964f, 1e-5f);
    EXPECT_NEAR(visual->GetWorld().rotate, 1.5707964f, 1e-5f)
        << "normal carries no rotation: the angle stays";
    GVObject::SetState(visual, "normal", -1);
    EXPECT_NEAR(visual->GetWorld().rotate, 1.5707964f, 1e-5f);
}

TEST_F(MinigameFrameworkTest, LuaStringsReadTextNumbersAndDefaults)
{
    StartPuzzleLevel({{"level_lua", "probe = { word = 'abc', count = 3, flag = true, empty = '' }\n"}});
    std::unique_ptr<TLuaTable> probe{level->GetScript().GetTable("probe")};
    ASSERT_TRUE(probe);
    const struct
    {
        const char* field;
        const char* fallback;
        // Each row reads a field of probe with a fallback: a number comes back as text, a boolean
        // and an empty string as empty, and a missing field as the fallback.
        const char* read;
    } cases[] = {
        {"word", "-", "abc"}, {"count", "-", "3"},   {"flag", "-", ""},
        {"empty", "-", ""},   {"missing", "-", "-"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetLuaString(*probe, c.field, c.fallback).CStr(), c.read) << c.field;
    EXPECT_TRUE(GetLuaString(*probe, "missing").IsEmpty()) << "the default default is empty";
}

TEST(MinigamePointsTest, RotationAndDistanceRoundAsFloats)
{
    TVec2 point(0.1f, 0.7f);
    RotatePointAround(point, 0.0f, TVec2(3.0f, 4.0f));
    EXPECT_EQ(point.x, 0.1f);
    EXPECT_EQ(point.y, 0.7f) << "angle 0 leaves the point bit for bit";
    TVec2 quarter(1.0f, 0.0f);
    // A quarter turn about the origin maps (1, 0) to (0, 1), with y growing downward on screen.
    RotatePointAround(quarter, 1.5707964f, TVec2(0.0f, 0.0f));
    EXPECT_NEAR(quarter.x, 0.0f, 1e-6f);
    EXPECT_NEAR(quarter.y, 1.0f, 1e-6f) << "a positive angle turns clockwise on screen";
    // PointDistance drops the fraction: 5 exactly for the 3-4-5 triangle, 1 for the unit square's
    // diagonal, and 6 for a distance of 6.9.
    EXPECT_EQ(PointDistance(TVec2(0, 0), TVec2(3, 4)), 5);
    EXPECT_EQ(PointDistance(TVec2(0, 0), TVec2(1, 1)), 1) << "1.414 truncated";
    EXPECT_EQ(PointDistance(TVec2(0, 0), TVec2(-6.9f, 0)), 6);
}

} // namespace
} // namespace KV50::Test
