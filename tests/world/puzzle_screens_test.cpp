// The puzzle close-ups on the test level's lounge, driven through the level by presses, moves and
// releases with 16 ms ticks: the remote control with the television, the telephone, the stairs lever
// with its ladder, the safe, the cooker, the timed screen and the letters; each with its saved state
// restored onto a fresh level; and forged saves whose puzzle states lie at the ends of their ranges and
// past them.

#include "game/flow/game_session.h"
#include "game/flow/name_registry.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "game/world/acid_pipette.h"
#include "game/world/beta_screen.h"
#include "game/world/chr_hole_box.h"
#include "game/world/game_object.h"
#include "game/world/kitchen_cooker.h"
#include "game/world/pult.h"
#include "game/world/safe.h"
#include "game/world/screen_with_letters.h"
#include "game/world/stairs_pult.h"
#include "game/world/telephon.h"
#include "game/world/tv.h"
#include "support/puzzle_screens_content.h"
#include "support/test_data.h"
#include "support/world_content.h"
#include "support/world_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

// Fixture for the close-up tests. It prepares the content files when it is constructed, and each
// test then starts its own level through Restart, so a test that loops over cases gets a fresh
// level for every case.
class PuzzleScreensTest : public TWorldFixture
{
protected:
    // Every puzzle file is written as given. Of the world content files, only the world script is
    // written again.
    PuzzleScreensTest()
    {
        for (const auto& [path, text] : PuzzleScreensFiles())
            WriteAsset(path, text);
        // The world script is rewritten as its own text with PuzzleScreensLua() appended, so one
        // script holds both the world's and the puzzles' Lua. The other world content files are
        // not touched here.
        for (const auto& [path, text] : WorldContentFiles())
            if (path == kWorldScript) WriteAsset(path, text + PuzzleScreensLua());
    }

    // The level afresh with the lounge shown and taking input.
    void Restart()
    {
        // The level is ticked once before the lounge opens and once after it. By the time a
        // close-up opens, the lounge is already the shown screen taking input.
        StartLevel(false);
        Tick();
        level->OpenScreen(Screen("lounge_scr"));
        Tick();
    }
    // Opens the close-up over the lounge; it takes input after one tick.
    template <class T> T* Open(const std::string& name)
    {
        // TypeCast gives null when the screen is not a T. EXPECT is used rather than ASSERT
        // because gtest's ASSERT macros only work in functions returning void. A wrong type is
        // reported with the screen's name, and the null is still passed on and returned.
        auto* screen = TypeCast<T>(Screen(name));
        EXPECT_NE(screen, nullptr) << name;
        level->OpenScreen(screen);
        Tick();
        return screen;
    }
    // The pointer is moved to the point before the click, so hover handling (cursor type, button
    // looks) runs there first, as it does for a real pointer.
    void ClickAt(TScreenPoint point)
    {
        Move(point.x, point.y);
        Click(point.x, point.y);
    }
    // True when any currently shown screen has this name; the std::string is converted with str
    // for the comparison.
    bool IsShown(const std::string& name) const
    {
        for (GGameScreen* shown : level->GetShownScreens())
            if (shown->GetName() == str(name.c_str())) return true;
        return false;
    }
    // Gives "-" for a null visual or a visual with no current state, so a missing child makes a
    // comparison fail readably instead of crashing.
    static std::string StateOf(const GVObject* visual)
    {
        const GVStateData* state = visual ? visual->GetStates().GetCurrentState() : nullptr;
        return state ? state->GetName().CStr() : "-";
    }
    // Drains the journal and keeps only the remark lines, without their five-character "text "
    // prefix. For example, "text box_locked" becomes "box_locked", and every other kind of line is
    // dropped.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const std::string& line : TakeJournal())
            if (line.rfind("text ", 0) == 0) texts.push_back(line.substr(5));
        return texts;
    }
    // The saved game with the close-up still shown, restored onto a fresh level at its first tick.
    void SaveAndRestore()
    {
        // The save text is taken before the restore replaces the level, so it holds the state the
        // test reached.
        const std::string text = SaveText();
        RestoreOnFreshLevel(text);
    }
};

// ---- Remote control ----------------------------------------------------------------------------------

TEST_F(PuzzleScreensTest, TheRemoteSwitchesTheTelevisionAndSolvesOnItsChannel)
{
    // One remote scenario. presses are remote buttons, with -1 for power. state and tvState are
    // the expected GPult and GTV states, tvLook is the television's current visual state,
    // hintPoint is the name of the hint's point of interest afterwards, and texts are the remarks
    // shown.
    struct TCase
    {
        const char* name;
        std::vector<int> presses;
        int32_t state;
        int32_t tvState;
        const char* tvLook;
        const char* hintPoint;
        std::vector<std::string> texts;
        bool solved;
    };
    // "power twice" ends in kSwitchedOff, which differs from the kNeverSwitched of a remote never
    // powered. A channel pressed while off gives the "tvoff" remark; a wrong channel while on
    // gives the "tvon" remark. Channel 4 while on solves, and with nothing left to point at, the
    // hint point's name is empty.
    const TCase cases[] = {
        {"power", {-1}, GPult::kSwitchedOn, GTV::kNotTuned, "not_tuned", "pult_btn_4", {}, false},
        {"power twice", {-1, -1}, GPult::kSwitchedOff, GTV::kOff, "normal", "pult_btn_pwr", {}, false},
        {"channel while off",
         {4},
         GPult::kNeverSwitched,
         GTV::kOff,
         "normal",
         "pult_btn_pwr",
         {"tvoff_wrong_channel"},
         false},
        {"wrong channel",
         {-1, 2},
         GPult::kSwitchedOn,
         GTV::kNotTuned,
         "not_tuned",
         "pult_btn_4",
         {"tvon_wrong_channel"},
         false},
        {"right channel", {-1, 4}, GPult::kSolved, GTV::kTuned, "not_tuned", "", {}, true},
    };
    // Each case restarts the level, so no remote or television state carries over from the
    // previous case.
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        GGameObject* remote = Object("lr_pult");
        // The table is shown first, so the check below can see the remote's close-up replace it.
        level->OpenScreen(Screen("lr_table"));
        Tick();
        auto* pult = Open<GPult>("pult_scr");
        EXPECT_FALSE(IsShown("lr_table")) << "the remote takes the table's place";
        EXPECT_FALSE(remote->GetRootVisual()->GetLocal().visible);
        EXPECT_EQ(hints.GetPointOfInterest().GetName(), str("pult_btn_pwr"))
            << "the first tick points at the power";
        // The journal is emptied here, so only the remarks caused by this case's presses are
        // compared.
        TakeJournal();
        for (int press : c.presses)
            ClickAt(RemoteButton(press));
        auto* tv = TypeCast<GTV>(Object("tv"));
        EXPECT_EQ(pult->GetState(), c.state);
        EXPECT_EQ(tv->GetTvState(), c.tvState);
        EXPECT_EQ(StateOf(tv->GetRootVisual()), c.tvLook);
        EXPECT_EQ(hints.GetPointOfInterest().GetName(), str(c.hintPoint));
        EXPECT_EQ(Texts(), c.texts);
        EXPECT_EQ(ActionLog(), c.solved ? "pult_scr solved;" : "");
        EXPECT_EQ(IsShown("pult_scr"), !c.solved);
        // The power control is taken away exactly when the puzzle is solved. Unsolved remotes keep
        // it.
        EXPECT_EQ(pult->GetControls().FindControl("pult_btn_pwr") == nullptr, c.solved);
        EXPECT_EQ(remote->GetRootVisual()->GetLocal().visible, c.solved) << "back on the table once closed";
        // Only solved cases go on to press power directly, to show that the television stays
        // tuned.
        if (!c.solved) continue;
        pult->OnButton(GPult::kPowerButton);
        EXPECT_EQ(tv->GetTvState(), GTV::kTuned) << "a solved remote does nothing";
    }
}

// Power is pressed and the game saved and restored. Channel 4 then solves straight away, so the
// power-on state came through the save. A second save and restore keeps the solved state: channel
// 4 stays removed, while the close button is still there.
TEST_F(PuzzleScreensTest, TheRemoteKeepsItsPowerAndItsSolvedStateInTheSave)
{
    Restart();
    Open<GPult>("pult_scr");
    ClickAt(RemoteButton(-1));
    SaveAndRestore();
    auto* pult = TypeCast<GPult>(Screen("pult_scr"));
    EXPECT_TRUE(pult->IsPowerOn());
    // The button is sent to the screen directly rather than clicked, because the restored close-up
    // has not been ticked yet.
    pult->OnButton(4);
    EXPECT_EQ(ActionLog(), "pult_scr solved;");

    SaveAndRestore();
    pult = TypeCast<GPult>(Screen("pult_scr"));
    EXPECT_EQ(pult->GetState(), GPult::kSolved);
    EXPECT_EQ(pult->GetControls().FindControl("pult_btn_4"), nullptr);
    EXPECT_NE(pult->GetControls().FindControl("btn_close"), nullptr);
}

// ---- Telephone -------------------------------------------------------------------------------------------

TEST_F(PuzzleScreensTest, TheTelephoneTakesItsSequenceOnceUnlocked)
{
    // One telephone scenario. messages go to OnMessage before any key is pressed. keys are pressed
    // through PhoneKey; the cases use 10 as the end key and 11 as another function key. A null
    // display means the screen has no display object at all.
    struct TCase
    {
        const char* name;
        const char* screen;
        std::vector<int> messages;
        std::vector<int> keys;
        const char* display;
        bool solved;
    };
    // With the sequence 5,0,2, message 1 unlocks the phone and any other message locks it again.
    // After a success, a further 5 leaves "502" shown. Keying 1,5,0,2,2 leaves "150" and no
    // success, so the display fills up and later keys do not shift it.
    const TCase cases[] = {
        {"locked", "phone_scr", {}, {5, 0, 2}, "", false},
        {"dialled", "phone_scr", {1}, {5, 0, 2}, "502", true},
        {"locked again after success", "phone_scr", {1}, {5, 0, 2, 5}, "502", true},
        {"a wrong digit fills the display", "phone_scr", {1}, {1, 5, 0, 2, 2}, "150", false},
        {"end starts over", "phone_scr", {1}, {1, 5, 10, 5, 0, 2}, "502", true},
        {"other function keys do nothing", "phone_scr", {1}, {11, 5, 0, 2}, "502", true},
        {"another message locks", "phone_scr", {1, 2}, {5, 0, 2}, "", false},
        {"no sequence", "phone_empty_scr", {1}, {0, 5, 10}, "", false},
        {"no display", "phone_bare_scr", {1}, {1}, nullptr, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        auto* phone = Open<GTelephon>(c.screen);
        // While its close-up is shown, the telephone object on the lounge is hidden.
        EXPECT_FALSE(Object("telephon")->GetRootVisual()->GetLocal().visible);
        for (int message : c.messages)
            phone->OnMessage(message);
        for (int key : c.keys)
            ClickAt(PhoneKey(key));
        if (c.display)
            EXPECT_EQ(phone->GetDisplay()->GetText(), str(c.display));
        else
            EXPECT_EQ(phone->GetDisplay(), nullptr);
        EXPECT_EQ(ActionLog(), c.solved ? std::string(c.screen) + " solved;" : "");
        // CanUse is expected only when the last message was 1 and the sequence was not completed,
        // because a success locks the telephone again.
        EXPECT_EQ(phone->CanUse(), !c.messages.empty() && c.messages.back() == 1 && !c.solved);
    }
}

// While the telephone is shown, the table under it refuses to close. The unlock survives a save,
// but the digit already keyed does not: after the restore, the full sequence is needed. Closing
// the telephone frees the table and shows the object again.
TEST_F(PuzzleScreensTest, TheTelephoneHoldsTheTableOpenAndKeepsItsLockInTheSave)
{
    Restart();
    level->OpenScreen(Screen("lr_table"));
    Tick();
    auto* phone = Open<GTelephon>("phone_scr");
    EXPECT_FALSE(Screen("lr_table")->CanClose());
    phone->OnMessage(1);
    ClickAt(PhoneKey(5));
    SaveAndRestore();
    // This extra tick lets the restored close-up take input before the keys are clicked.
    Tick();
    phone = TypeCast<GTelephon>(Screen("phone_scr"));
    EXPECT_TRUE(phone->CanUse());
    EXPECT_EQ(phone->GetDisplay()->GetText(), str("")) << "a shown telephone starts with an empty display";
    for (int key : {5, 0, 2})
        ClickAt(PhoneKey(key));
    EXPECT_EQ(ActionLog(), "phone_scr solved;");

    level->CloseScreen(phone);
    EXPECT_TRUE(Screen("lr_table")->CanClose());
    EXPECT_TRUE(Object("telephon")->GetRootVisual()->GetLocal().visible);
}

// ---- Stairs lever ----------------------------------------------------------------------------------------

class StairsLeverTest : public PuzzleScreensTest
{
protected:
    // A cell of the lever's gate, given as a row and a column (both from 1) for LeverCell.
    struct TCell
    {
        int row;
        int column;
    };

    // A drag from the lever over the cells, released on the last; answers the states the ladder played
    // until it stopped.
    std::vector<std::string> Drag(const std::vector<TCell>& cells)
    {
        // The stairs object can be deleted (see WithoutTheLadderTheLeverArrivesAtOnce), so every
        // lookup copes with null.
        GGameObject* stairs = Object("stairs");
        // The ladder keeps the last state it played.
        std::string before =
            StateOf(stairs ? GVObject::FindChild(stairs->GetRootVisual(), "stairs_up") : nullptr);
        Move(kLeverMask.x, kLeverMask.y);
        Press(kLeverMask.x, kLeverMask.y);
        // The lever's own point is the starting value, so an empty list of cells releases the
        // lever where it was pressed.
        TScreenPoint last = kLeverMask;
        for (const TCell& cell : cells)
        {
            last = LeverCell(cell.row, cell.column);
            Move(last.x, last.y);
        }
        Release(last.x, last.y);
        std::vector<std::string> played;
        // Samples 40 ticks, 640 ms at 16 ms a tick, and records each change of the ladder's state.
        // A run of equal states is counted once, and the object is looked up again every tick in
        // case it has gone.
        for (int frame = 0; frame < 40; ++frame)
        {
            GGameObject* stairs = Object("stairs");
            const std::string state =
                StateOf(stairs ? GVObject::FindChild(stairs->GetRootVisual(), "stairs_up") : nullptr);
            if (state != before) played.push_back(state);
            before = state;
            Tick();
        }
        return played;
    }
};

TEST_F(StairsLeverTest, TheGateGuidesTheLeverAndTheLadderFollowsStepByStep)
{
    using TStates = std::vector<std::string>;
    // lever is the cell the lever should end on. ladder holds the states played during the last
    // drag only, because each drag's result replaces the one before.
    struct TCase
    {
        const char* name;
        std::vector<std::vector<TCell>> drags;
        TCell lever;
        TStates ladder;
        // The ladder's start state: the cell of the lever's last allowed move.
        const char* stairsState;
        bool solved;
    };
    // Moves along a row are allowed; moves up or down only go through column 1, and diagonals are
    // refused. In the success case the lever first goes to (1,3). It is then dragged back to
    // (1,1), down to (2,1) and along to (2,3), and the ladder plays one state per cell moved: five
    // in all.
    const TCase cases[] = {
        {"along the first row", {{{1, 3}}}, {1, 3}, {"vu_1_2", "vu_1_3"}, "f_1_3", false},
        {"back along the row", {{{1, 3}}, {{1, 1}}}, {1, 1}, {"vd_1_2", "vd_1_1"}, "f_1_1", false},
        {"straight down outside column 1", {{{1, 3}}, {{2, 3}}}, {1, 3}, {}, "f_1_3", false},
        {"diagonal from column 1", {{{2, 2}}}, {1, 1}, {}, "", false},
        {"up the first column", {{{3, 1}}, {{1, 1}}}, {1, 1}, {"hl_2", "hl_1"}, "f_1_1", false},
        {"through column 1 to the success cell",
         {{{1, 3}}, {{1, 1}, {2, 1}, {2, 3}}},
         {2, 3},
         {"vd_1_2", "vd_1_1", "hr_2", "vu_2_2", "vu_2_3"},
         "f_2_3",
         true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        auto* pult = Open<GStairsPult>("stairs_pult_scr");
        TStates ladder;
        for (const auto& drag : c.drags)
            ladder = Drag(drag);
        EXPECT_EQ(pult->GetLeverRow(), c.lever.row);
        EXPECT_EQ(pult->GetLeverColumn(), c.lever.column);
        EXPECT_EQ(ladder, c.ladder);
        EXPECT_EQ(Object("stairs")->GetStartState(), str(c.stairsState));
        // The shifter's visual state names the lever's cell; a lever at row 2, column 3 shows
        // "pos_2_3".
        EXPECT_EQ(StateOf(GVObject::FindChild(pult->GetRootVisual(), "shifter")),
                  "pos_" + std::to_string(c.lever.row) + "_" + std::to_string(c.lever.column));
        EXPECT_EQ(ActionLog(), c.solved ? "stairs_pult_scr solved;" : "");
        EXPECT_EQ(IsShown("stairs_pult_scr"), !c.solved);
        // In unsolved cases the close-up must take input again after the last drag's 40 ticks.
        EXPECT_TRUE(c.solved || pult->IsEnabled()) << "input comes back once the ladder arrived";
    }
}

// While the ladder moves, the close-up is disabled and a press on the lever is refused. Ten ticks
// (160 ms) are enough for a one-cell move. The refused diagonal from (1,2) to (2,2) leaves the
// lever at (1,2). With 16 cells saved as 0..15, index = (row - 1) * 4 + (column - 1), which gives
// 1 here.
TEST_F(StairsLeverTest, TheLadderTakesNoInputWhileItMovesAndAReleaseAnywhereSendsIt)
{
    Restart();
    auto* pult = Open<GStairsPult>("stairs_pult_scr");
    Move(kLeverMask.x, kLeverMask.y);
    Press(kLeverMask.x, kLeverMask.y);
    const TScreenPoint cell = LeverCell(1, 2);
    Move(cell.x, cell.y);
    // Released on the close-up but off every cell: the ladder still goes to the lever's cell.
    Release(600, 450);
    EXPECT_FALSE(pult->IsEnabled());
    EXPECT_FALSE(pult->OnMouseDown(TPoint{kLeverMask.x, kLeverMask.y}));
    Tick(10);
    EXPECT_TRUE(pult->IsEnabled());
    EXPECT_EQ(pult->GetLeverColumn(), 2);

    // The saved cell is where the lever stands after a refused move.
    const TScreenPoint refused = LeverCell(2, 2);
    Move(kLeverMask.x, kLeverMask.y);
    Press(kLeverMask.x, kLeverMask.y);
    Move(refused.x, refused.y);
    Release(refused.x, refused.y);
    TiXmlElement element("stairs_pult_scr");
    pult->SaveState(&element);
    EXPECT_STREQ(element.Attribute("index"), "1");
    SaveAndRestore();
    // On the restored level, the ladder's start state comes from the saved cell, (1,2).
    EXPECT_EQ(Object("stairs")->GetStartState(), str("f_1_2"));
    EXPECT_EQ(TypeCast<GStairsPult>(Screen("stairs_pult_scr"))->GetLeverColumn(), 2);

    // A press outside the close-up closes it, whatever its state.
    Tick();
    Press(50, 50);
    EXPECT_FALSE(IsShown("stairs_pult_scr"));
}

// With the stairs object deleted, nothing has to play, so the lever is not held back. The drag to
// (2,1) and then the drag to (2,3) solve at once.
TEST_F(StairsLeverTest, WithoutTheLadderTheLeverArrivesAtOnce)
{
    Restart();
    auto* pult = Open<GStairsPult>("stairs_pult_scr");
    ASSERT_TRUE(level->DeleteObject(Object("stairs")));
    Drag({{1, 1}, {2, 1}});
    Drag({{2, 3}});
    EXPECT_EQ(pult->GetLeverColumn(), 3);
    EXPECT_EQ(ActionLog(), "stairs_pult_scr solved;");
}

// ---- Safe
// --------------------------------------------------------------------------------------------------

TEST_F(PuzzleScreensTest, TheSafeOpensForExactlyItsCodeInAnyOrder)
{
    // One safe scenario. messages go to OnMessage first, and presses are the digit buttons
    // clicked. pressed is the expected comma-separated list of pressed buttons, e.g. "1,3,7".
    struct TCase
    {
        const char* name;
        std::vector<int> messages;
        std::vector<int> presses;
        const char* pressed;
        std::vector<std::string> texts;
        bool solved;
    };
    // With message 1 alone, a press gives the no-code remark; with 2 alone it gives the no-key
    // remark, and no button is pressed. With both, the code 1,3,7 opens the safe in any order. A
    // digit outside the code releases the others and stays pressed until the next press.
    const TCase cases[] = {
        {"no code yet", {1}, {7}, "", {"remark_safe_btn_no_code"}, false},
        {"no key yet", {2}, {7}, "", {"remark_safe_btn_no_key"}, false},
        {"both applied, in any order", {2, 1}, {3, 7, 1}, "1,3,7", {}, true},
        {"a digit outside the code releases the others", {1, 2}, {7, 5}, "5", {}, false},
        {"then the next press releases it", {1, 2}, {7, 5, 1}, "1", {}, false},
        {"and the code still opens it", {1, 2}, {7, 5, 1, 3, 7}, "1,3,7", {}, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        auto* safe = Open<GSafe>("safe_scr");
        for (int message : c.messages)
            safe->OnMessage(message);
        TakeJournal();
        for (int digit : c.presses)
            ClickAt(SafeButton(digit));
        // The pointer leaves every button, so each button's look can only come from its pressed
        // flag, not from hover.
        Move(512, 400);
        std::string pressed;
        std::string shownPressed;
        for (int digit = 0; digit <= 9; ++digit)
        {
            // Each digit's pressed flag and its "press" look are gathered into separate lists, and
            // both lists must equal the expected one.
            const GSafeButton& button = *safe->GetButtons()[size_t(digit)];
            if (button.IsPressed()) pressed += (pressed.empty() ? "" : ",") + std::to_string(digit);
            if (StateOf(button.GetVisual()) == "press")
                shownPressed += (shownPressed.empty() ? "" : ",") + std::to_string(digit);
        }
        EXPECT_EQ(pressed, c.pressed);
        EXPECT_EQ(shownPressed, c.pressed) << "the pointer has left every button";
        EXPECT_EQ(Texts(), c.texts);
        EXPECT_EQ(ActionLog(), c.solved ? "safe_scr solved;" : "");
    }
}

// A code in the inventory makes an opened safe that lacks it ask for it. After messages 1 and 2,
// with buttons 3 and 1 pressed, the save lists ten 0/1 values in button order and the state is
// "3". After a restore the look and the pressed buttons come back, and pressing 7 completes the
// code.
TEST_F(PuzzleScreensTest, TheSafeShowsItsFlagsAndRestoresItsButtons)
{
    Restart();
    // With the code in the inventory, a safe without it asks for it.
    items->items.push_back(NameIds().codeSafe);
    TakeJournal();
    auto* safe = Open<GSafe>("safe_scr");
    EXPECT_EQ(Texts(), std::vector<std::string>{"use_safe_code"});
    EXPECT_EQ(StateOf(safe->GetRootVisual()), "normal");
    safe->OnMessage(1);
    safe->OnMessage(2);
    ClickAt(SafeButton(3));
    ClickAt(SafeButton(1));
    TiXmlElement element("safe_scr");
    safe->SaveState(&element);
    EXPECT_STREQ(element.Attribute("btns"), "0,1,0,1,0,0,0,0,0,0");
    EXPECT_STREQ(element.Attribute("state"), "3");

    SaveAndRestore();
    safe = TypeCast<GSafe>(Screen("safe_scr"));
    EXPECT_EQ(StateOf(safe->GetRootVisual()), "code_apply");
    EXPECT_EQ(StateOf(safe->GetButtons()[3]->GetVisual()), "press");
    Tick();
    // The hand over a button, and "inactive" once the pointer left it.
    Move(SafeButton(5).x, SafeButton(5).y);
    // The cursor shows type 7 over a button and 0 away from it. The button left shows "inactive".
    EXPECT_EQ(cursor->GetCursorType(), 7);
    Move(600, 450);
    EXPECT_EQ(cursor->GetCursorType(), 0);
    EXPECT_EQ(StateOf(safe->GetButtons()[5]->GetVisual()), "inactive");
    ClickAt(SafeButton(7));
    EXPECT_EQ(ActionLog(), "safe_scr solved;") << "the restored buttons count";

    // Open: the buttons go and the safe shows open when shown again.
    safe->OnMessage(4);
    EXPECT_FALSE(safe->GetButtons()[0]->GetVisual()->GetLocal().visible);
    level->CloseScreen(safe);
    Open<GSafe>("safe_scr");
    EXPECT_EQ(StateOf(safe->GetRootVisual()), "show_as_open");
}

// ---- Cooker and the timed screen ----------------------------------------------------------------------

TEST_F(PuzzleScreensTest, TheCookerSucceedsOnTheTickAfterItsMessageAlsoAfterARestore)
{
    // Message 2 and a tick do not succeed. Message 1 succeeds only at the next tick, and only
    // once. Message 1 is then sent again, the game is saved and restored before any tick, and the
    // log is checked after the restored level's first tick.
    Restart();
    auto* cooker = Open<GKitchenCooker>("cooker_scr");
    cooker->OnMessage(2);
    Tick();
    EXPECT_EQ(ActionLog(), "");
    cooker->OnMessage(1);
    EXPECT_EQ(ActionLog(), "");
    Tick();
    EXPECT_EQ(ActionLog(), "cooker_scr solved;");
    Tick();
    EXPECT_EQ(ActionLog(), "cooker_scr solved;") << "once";

    cooker->OnMessage(1);
    SaveAndRestore();
    Tick();
    EXPECT_EQ(ActionLog(), "cooker_scr solved;");
}

// The knob's message boils the vinegar at the cooker's next tick; Escape closes the cooker before that
// tick or after it, with right presses in every tick. Opened again, and opened after a restore of the
// game saved while it was closed, the pot shows the vinegar boiled.
TEST_F(PuzzleScreensTest, TheCookersPotShowsTheVinegarBoiledWhicheverTickEscapeClosedItAt)
{
    // A press point outside the close-up. The loop closes the cooker after 0 to 3 ticks following
    // the knob's message, and "\x1b" is the Escape character.
    const TScreenPoint beside{100, 600};
    for (int ticks = 0; ticks <= 3; ++ticks)
    {
        SCOPED_TRACE(ticks);
        Restart();
        auto* cooker = Open<GKitchenCooker>("cooker_scr");
        const auto potState = [&] { return StateOf(Object("pot")->GetRootVisual()); };
        EXPECT_EQ(potState(), "empty");
        cooker->OnMessage(1);
        for (int tick = 0; tick < ticks; ++tick)
        {
            ctrl->OnMouseButton(TPoint{beside.x, beside.y}, 1);
            Tick();
        }
        ctrl->OnChar(str("\x1b"));
        ASSERT_FALSE(IsShown("cooker_scr"));
        ctrl->OnMouseButton(TPoint{beside.x, beside.y}, 1);
        // Five ticks after closing let any pending success run before the save is taken, which
        // happens while the cooker is closed.
        Tick(5);
        const std::string saved = SaveText();
        // The same cooker object is shown again; the pot must be full and the success logged once.
        level->OpenScreen(cooker);
        Tick();
        EXPECT_EQ(potState(), "full");
        EXPECT_EQ(ActionLog(), "cooker_scr solved;");

        RestoreOnFreshLevel(saved);
        level->OpenScreen(Screen("cooker_scr"));
        Tick();
        EXPECT_EQ(potState(), "full") << "restored";
        // Besides its look, the restored pot counts as filled: its acceptor reports not empty.
        EXPECT_FALSE(TypeCast<GAcceptorAcidPipette>(Object("pot"))->IsEmpty());
    }
}

// The close-up is ticked once by Open, then kShowTime / 16 - 2 more times, and still refuses to
// close; one more tick allows it. With 2000 ms and 16 ms ticks that is 125 ticks in all, the 124th
// still refusing. Shown again, a single tick is enough, and each press afterwards succeeds.
TEST_F(PuzzleScreensTest, TheTimedScreenClosesAndSucceedsOnlyAfterTwoSecondsShown)
{
    Restart();
    auto* beta = Open<GBetaScreen>("beta_scr");
    EXPECT_FALSE(beta->CanClose());
    Click(500, 300);
    EXPECT_EQ(ActionLog(), "");
    // 2000 ms of ticks as the current screen, the first one after the show included.
    Tick(GBetaScreen::kShowTime / 16 - 2);
    EXPECT_FALSE(beta->CanClose());
    Tick();
    EXPECT_TRUE(beta->CanClose());
    Click(500, 300);
    EXPECT_EQ(ActionLog(), "beta_scr solved;");

    // Shown again, the first press succeeds at once.
    level->CloseScreen(beta);
    level->OpenScreen(beta);
    EXPECT_FALSE(beta->CanClose());
    Tick();
    EXPECT_TRUE(beta->CanClose());
    Click(500, 300);
    EXPECT_EQ(ActionLog(), "beta_scr solved;beta_scr solved;");
}

// ---- Letters
// -----------------------------------------------------------------------------------------------

TEST_F(PuzzleScreensTest, TheLettersTakeTheAlphabetFramesOfTheSessionsLanguage)
{
    // Frame n of the alphabet starts at x = 20 n (letters 20 px wide, icons 30 px from frame 6 on).
    struct TCase
    {
        // Written to settings.xml as annagramma_lang before the session is initialised again.
        const char* language;
        // The first frame's x of W, N, T and U; -1 where a letter keeps no frames.
        std::vector<int> letters;
    };
    const TCase cases[] = {
        {"en", {0, 0, 40, 80}},
        {"de", {20, 20, 60, 100}},
        {"fr", {20, 20, 60, -1}},
        {"it", {-1, -1, -1, -1}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.language);
        // The settings are written and the session initialised before Restart, so the new level's
        // letters are built for that language.
        WriteAsset("settings.xml",
                   std::string("<settings><annagramma_lang>") + c.language + "</annagramma_lang></settings>");
        session->Init();
        ASSERT_EQ(session->GetLanguage(), str(c.language));
        Restart();
        GVObject* root = Screen("letters_scr")->GetRootVisual();
        size_t index = 0;
        for (const char* name : {"letter_w", "letter_n", "letter_t", "letter_u"})
        {
            SCOPED_TRACE(name);
            const GVObject* letter = GVObject::FindChild(root, name);
            // A negative x marks a letter expected to have no frames, so only its frame count is
            // checked.
            const int x = c.letters[index++];
            if (x < 0)
            {
                EXPECT_EQ(letter->GetFrames().Count(), 0);
                continue;
            }
            ASSERT_EQ(letter->GetFrames().Count(), 2);
            ASSERT_EQ(letter->GetImages().Count(), 2);
            const GVFrame* first = letter->GetFrames().Get(0);
            const GVFrame* icon = letter->GetFrames().Get(1);
            EXPECT_EQ(first->left, x);
            EXPECT_EQ(first->Width(), 20);
            EXPECT_EQ(first->img, 0);
            EXPECT_EQ(icon->left, x) << "six frames further on";
            EXPECT_EQ(icon->Width(), 30);
            EXPECT_EQ(icon->img, 1);
        }
    }
}

// ---- Forged states ------------------------------------------------------------------------------------

class ForgedPuzzleStatesTest : public PuzzleScreensTest
{
protected:
    // Every state the saves below set, in one line.
    std::string States()
    {
        // Reads every puzzle state that the forged saves touch back from the restored level's
        // screens and objects.
        auto* pult = TypeCast<GPult>(Screen("pult_scr"));
        auto* phone = TypeCast<GTelephon>(Screen("phone_scr"));
        auto* lever = TypeCast<GStairsPult>(Screen("stairs_pult_scr"));
        auto* safe = TypeCast<GSafe>(Screen("safe_scr"));
        auto* cooker = TypeCast<GKitchenCooker>(Screen("cooker_scr"));
        auto* tv = TypeCast<GTV>(Object("tv"));
        auto* box = TypeCast<GCHRHoleBox>(Object("box"));
        auto* pipette = TypeCast<GAcidPipette>(Object("pipette"));
        auto* jar = TypeCast<GAcceptorAcidPipette>(Object("acid_jar"));
        auto* beaker = TypeCast<GAcceptorAcidPipette>(Object("beaker"));
        std::string pressed;
        for (const auto& button : safe->GetButtons())
            pressed += button->IsPressed() ? "1" : "0";
        // Booleans print as 1 or 0, and the lever's row and column are printed side by side;
        // "lever 44" is row 4, column 4.
        return "pult " + std::to_string(pult->GetState()) + ", phone " + std::to_string(phone->CanUse()) +
               ", lever " + std::to_string(lever->GetLeverRow()) + std::to_string(lever->GetLeverColumn()) +
               ", safe " + std::to_string(safe->GetFlags()) + " " + pressed + ", tv " +
               std::to_string(tv->GetTvState()) + ", box " + std::to_string(box->IsOpened()) + ", pipette " +
               std::to_string(pipette->IsEmpty()) + ", jar " + std::to_string(jar->IsEmpty()) + " " +
               std::to_string(jar->GetPortionsLeft()) + ", beaker " +
               std::to_string(beaker->GetPortionsLeft()) + ", cooker " +
               std::to_string(cooker->IsSuccessPending());
    }
};

TEST_F(ForgedPuzzleStatesTest, EveryStateIsTakenAtItsBoundsAndRefusedPastThemWithTheSaveAndTheKey)
{
    // The save that sets every state at the end of its range restores with no refusal, and every
    // state shows its bound.
    const std::string atBounds = ReadTestData("hostile/saves/puzzle_states_at_bounds.xml");
    RestoreOnFreshLevel(atBounds);
    EXPECT_EQ(log.RefusedSavedValues(), std::vector<std::string>{});
    EXPECT_EQ(States(), "pult 3, phone 1, lever 44, safe 7 1111111111, tv 2, box 1, pipette 1, jar 1 3, "
                        "beaker -1, cooker 1");

    // The fresh level's values. A value refused on restore leaves its state as it was, and every
    // value in these files is out of range, so all states stay at these values.
    const std::string start =
        "pult 0, phone 0, lever 11, safe 0 0000000000, tv 0, box 0, pipette 1, jar 1 3, "
        "beaker 0, cooker 0";
    struct TCase
    {
        const char* file;
        std::vector<std::string> refused;
    };
    const TCase cases[] = {
        {"hostile/saves/puzzle_states_past_high.xml",
         {"\"objects/tv\" \"state\" is 3, outside 0..2", "\"objects/box\" \"open\" is 2, outside 0..1",
          "\"objects/pipette\" \"empty\" is 2, outside 0..1",
          "\"objects/acid_jar\" \"empty\" is 2, outside 0..1",
          "\"objects/acid_jar\" \"cur_acid_portion\" is 4, outside 0..3",
          "\"objects/beaker\" \"cur_acid_portion\" is 1, outside -1..0",
          "\"screens/pult_scr\" \"state\" is 4, outside 0..3",
          "\"screens/phone_scr\" \"can_use\" is 2, outside 0..1",
          "\"screens/stairs_pult_scr\" \"index\" is 16, outside 0..15",
          "\"screens/stairs_pult_scr\" \"hiding\" is 2, outside 0..1",
          "\"screens/safe_scr\" \"btns\" holds no list of 10 numbers in 0..1",
          "\"screens/safe_scr\" \"state\" is 8, outside 0..7",
          "\"screens/cooker_scr\" \"can_suc\" is 2, outside 0..1"}},
        {"hostile/saves/puzzle_states_past_low.xml",
         {"\"objects/tv\" \"state\" is -1, outside 0..2", "\"objects/box\" \"open\" is -1, outside 0..1",
          "\"objects/pipette\" \"empty\" is -1, outside 0..1",
          "\"objects/acid_jar\" \"empty\" is -1, outside 0..1",
          "\"objects/acid_jar\" \"cur_acid_portion\" is -1, outside 0..3",
          "\"objects/beaker\" \"cur_acid_portion\" is -2, outside -1..0",
          "\"screens/pult_scr\" \"state\" is -1, outside 0..3",
          "\"screens/phone_scr\" \"can_use\" is -1, outside 0..1",
          "\"screens/stairs_pult_scr\" \"index\" is -1, outside 0..15",
          "\"screens/stairs_pult_scr\" \"hiding\" is -1, outside 0..1",
          "\"screens/safe_scr\" \"btns\" holds no list of 10 numbers in 0..1",
          "\"screens/safe_scr\" \"state\" is -1, outside 0..7",
          "\"screens/cooker_scr\" \"can_suc\" is -1, outside 0..1"}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        // RestoreRefusing restores the file and answers the refusal lines logged for it, in order.
        EXPECT_EQ(RestoreRefusing(c.file), c.refused);
        EXPECT_EQ(States(), start);
    }

    // The safe's buttons are taken whole or not at all: a list of another length, with an empty item
    // or with text is refused with the line, and every button stays released.
    for (const char* buttons : {"abc", "1,,1", "1,1,1,1,1,1,1,1,1", "1,1,1,1,1,1,1,1,1,1,1", "",
                                ",1,1,1,1,1,1,1,1,1", "1,1,1,1,1,1,1,1,1,1,,"})
    {
        SCOPED_TRACE(buttons);
        std::string text = atBounds;
        text.replace(text.find("btns=\"1,1,1,1,1,1,1,1,1,1\""), 27, std::string("btns=\"") + buttons + "\"");
        // The log is cleared so that only this restore's refusals are compared.
        log.Clear();
        RestoreOnFreshLevel(text);
        EXPECT_EQ(log.RefusedSavedValues(),
                  std::vector<std::string>{"\"screens/safe_scr\" \"btns\" holds no list of 10 "
                                           "numbers in 0..1"});
        std::string pressed;
        for (const auto& button : TypeCast<GSafe>(Screen("safe_scr"))->GetButtons())
            pressed += button->IsPressed() ? "1" : "0";
        EXPECT_EQ(pressed, "0000000000");
    }
    // One comma after the last, as lists of other parts are written, is still the list.
    {
        std::string text = atBounds;
        text.replace(text.find("btns=\"1,1,1,1,1,1,1,1,1,1\""), 27, "btns=\"1,0,1,0,1,0,1,0,1,0,\"");
        log.Clear();
        RestoreOnFreshLevel(text);
        EXPECT_EQ(log.RefusedSavedValues(), std::vector<std::string>{});
        std::string pressed;
        for (const auto& button : TypeCast<GSafe>(Screen("safe_scr"))->GetButtons())
            pressed += button->IsPressed() ? "1" : "0";
        EXPECT_EQ(pressed, "1010101010");
    }

    // A safe state of every flag and more never opens the safe of a mid-game save.
    for (const char* state : {"255", "2147483647", "2147483648"})
    {
        SCOPED_TRACE(state);
        std::string text = atBounds;
        // Only the safe has state 7 in the save at bounds (the remote has 3, the television 2), so
        // the first match is the safe's. Nine is the length of state="7".
        text.replace(text.find("state=\"7\""), 9, std::string("state=\"") + state + "\"");
        RestoreOnFreshLevel(text);
        // Each of these values, including one past the 32-bit signed maximum, leaves the safe's
        // flags at 0 and its buttons shown.
        EXPECT_EQ(TypeCast<GSafe>(Screen("safe_scr"))->GetFlags(), 0);
        EXPECT_TRUE(TypeCast<GSafe>(Screen("safe_scr"))->GetButtons()[0]->GetVisual()->GetLocal().visible);
    }
}

} // namespace
} // namespace KV50::Test
