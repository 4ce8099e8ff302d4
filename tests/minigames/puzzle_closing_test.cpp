// Every puzzle of the demo solved as a player solves it, its close-up then pressed beside, on its board
// and on the HUD, right-pressed and Escaped in every frame of its solved moment and of its closing, up to
// the frame after it went: nothing behind it opens, and it ends as it ends without those presses (its
// success road once, its remark, closed after the same frames). Rough input in the first frames of
// each close-up's opening logs no script error. Presses come through the control window, as a player's
// do, on a room whose whole floor opens another close-up when a press reaches it.

#include "core/event.h"
#include "game/minigames/toggles.h"
#include "game/visual/visual_object.h"
#include "game/world/hud/right_panel.h"
#include "support/minigame_test_bed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

// How a puzzle is solved: its skip as a rule (what three fireflies open), through its stages where the
// level answers each (the cable's card and its 1002, the wall's new tool); the toggles switch by switch.
struct TClosingPuzzle
{
    const char* screen;
    // The successes the puzzle reports on the way; the level closes it at the last.
    int successes;
    std::function<void(GMinigame&)> solve;
};

class PuzzleClosingTest : public TMinigameTestBed
{
protected:
    // The puzzle room as the demo plays it, the puzzle's success road the demo's (the close-up closed and
    // a remark, at its last success); the room's floor opens the test puzzle.
    void StartRoom(const TClosingPuzzle* puzzle)
    {
        std::map<std::string, std::string> overrides = {
            {"room_items",
             R"(floor = { action_type = 1, action = function() Log("floor") CPP_ShowScreen("test_puzzle_scr") end },)"},
            {"room_visuals", R"(<obj name="floor" delta_z="-1"><hit_test class="GHTRect" dx1="0" dy1="0" )"
                             R"(dx2="1024" dy2="768"/><states><state name="normal"/></states></obj>)"},
            {"level_lua", "need_tutorial = 1\nlast = " + std::to_string(puzzle ? puzzle->successes : 1) + R"(
successes = 0
function Solved(screen, text)
  Log(text)
  successes = successes + 1
  if successes == last then
    CPP_HideScreen(screen)
    CPP_ShowRemark("remark_solved")
  end
end)"},
        };
        if (puzzle)
        {
            const std::string screen = puzzle->screen;
            overrides[screen] = ReplacedDescription(screen, "Log(\"", "Solved(\"" + screen + "\", \"");
        }
        StartPuzzleLevel(overrides);
        // The level's tutorial (with no panel to show a tip in) lets right presses reach the close-ups, as
        // in the demo's second level.
        ASSERT_NE(level->GetTutorial(), nullptr);
        Run("menus = 0 function PressMenuBtn() menus = menus + 1 end");
        TakeJournal();
    }
    // A frame in the program's order: the control window steps the visuals (where a solving move ends)
    // before the level ticks.
    void Frame()
    {
        ctrl->GetVisualManager().Update(16);
        findItems->Step();
        TGameFixture::RunFrames(1);
    }
    void PressAt(TPoint p)
    {
        ctrl->OnMouseDown(p);
        ctrl->OnMouseUp(p);
    }
    // Everything a rough player does in one frame.
    void RoughInput(GMinigame& puzzle)
    {
        for (TPoint p : Points(puzzle))
        {
            PressAt(p);
            ctrl->OnMouseButton(p, 1);
        }
        ctrl->OnChar(str::FromCodePoint(kKeyCodeEscape));
    }
    // On the board (its root), beside it where it leaves room, and on the HUD's empty firefly place.
    std::vector<TPoint> Points(GMinigame& puzzle) const
    {
        const GObjVData& root = puzzle.GetRootVisual()->GetWorld();
        const TVec2 place = ctrl->GetRightPanel()->GetFreePlacePosition();
        return {TPoint{int(root.delta_x) + 5, int(root.delta_y) + 5}, TPoint{5, 5}, TPoint{1015, 400},
                TPoint{int(place.x) + 5, int(place.y) + 5}};
    }
    bool Shown(GMinigame* puzzle) const
    {
        const auto& shown = level->GetShownScreens();
        return std::find(shown.begin(), shown.end(), puzzle) != shown.end();
    }
    int Remarks() const { return int(std::count(hud.begin(), hud.end(), "text remark_solved")); }
    bool ScriptErrorLogged() const
    {
        for (const std::string& line : log.Messages())
            if (line.find("Lua error") != std::string::npos || line.find("Lua Error") != std::string::npos)
                return true;
        return false;
    }

    // How a solve ended: the frames from the solving step until the close-up went, the level's log and
    // the remarks shown.
    struct TEnd
    {
        int frames = 0;
        std::string actions;
        int remarks = 0;
        bool operator==(const TEnd& other) const
        {
            return frames == other.frames && actions == other.actions && remarks == other.remarks;
        }
    };
    TEnd Solve(const TClosingPuzzle& c, bool rough)
    {
        StartRoom(&c);
        GMinigame* puzzle = OpenPuzzle(c.screen);
        puzzle->OnMessage(kMinigameStartMessage);
        RunUntilIdle();
        c.solve(*puzzle);
        TEnd end;
        while (Shown(puzzle) && end.frames < 300)
        {
            // Until the solving move has played out the board is the player's as ever: only the solved
            // moment and the closing are pressed everywhere.
            if (rough && puzzle->IsComplete()) RoughInput(*puzzle);
            Frame();
            ++end.frames;
            for (GGameScreen* shown : level->GetShownScreens())
                EXPECT_TRUE(shown == Screen("room_scr") || shown == puzzle)
                    << shown->GetName().CStr() << " opened in frame " << end.frames;
        }
        EXPECT_FALSE(Shown(puzzle));
        EXPECT_TRUE(puzzle->IsComplete());
        if (rough)
        {
            // The frame after it went is still the close-up's.
            RoughInput(*puzzle);
            EXPECT_EQ(level->GetShownScreens(), std::vector<GGameScreen*>{Screen("room_scr")});
        }
        end.actions = ActionLog();
        end.remarks = Remarks();
        EXPECT_FALSE(ScriptErrorLogged());
        if (rough)
        {
            // The next is the room's own.
            Frame();
            PressAt(TPoint{5, 5});
            EXPECT_EQ(level->GetCurrentScreen(), Screen("test_puzzle_scr")) << "the room takes presses again";
        }
        return end;
    }

    static void SwitchEveryTogglePressed(GMinigame& puzzle, PuzzleClosingTest& test)
    {
        auto& toggles = static_cast<GMinigameToggles&>(puzzle);
        for (size_t i = 0; i < toggles.ToggleCount(); ++i)
            if (!toggles.Toggle(i)->IsResetter())
            {
                test.PressAt(TogglePoint(int(i) + 1));
                if (toggles.GetOpenedCount() + toggles.ResetterCount() + 1 < int32_t(toggles.ToggleCount()))
                    test.RunUntilIdle();
            }
    }
};

TEST_F(PuzzleClosingTest, EveryPuzzleEndsAsItEndsWhateverIsPressedWhileItIsSolvedAndCloses)
{
    const auto skip = [](GMinigame& puzzle) { puzzle.Skip(); };
    const TClosingPuzzle puzzles[] = {
        {"minigame_puzzle_blocks_scr", 1, skip},
        {"minigame_chessknight_scr", 1, skip},
        {"minigame_lock_scr", 1, skip},
        {"minigame_circles_scr", 1, skip},
        {"minigame_cable_scr", 2,
         [](GMinigame& puzzle)
         {
             puzzle.OnMessage(1001);
             puzzle.Skip();
             puzzle.OnMessage(1002);
             puzzle.Skip();
         }},
        {"minigame_box_lizard_scr", 1, skip},
        {"minigame_prism_scr", 1, skip},
        {"minigame_bricks_scr", 3,
         [](GMinigame& puzzle)
         {
             puzzle.Skip();
             puzzle.OnMessage(1001);
             puzzle.Skip();
         }},
        {"minigame_monkey_box_scr", 1, skip},
        {"minigame_torn_note_scr", 1, skip},
        {"minigame_plate_scr", 1, skip},
        {"minigame_toggles_scr", 1, [this](GMinigame& puzzle) { SwitchEveryTogglePressed(puzzle, *this); }},
        {"minigame_annagramma_scr", 1, skip},
        {"minigame_manacles_scr", 1, skip},
    };
    for (const TClosingPuzzle& c : puzzles)
    {
        SCOPED_TRACE(c.screen);
        const TEnd quiet = Solve(c, false);
        EXPECT_EQ(quiet.remarks, 1);
        EXPECT_GT(quiet.frames, kMinigameSolvedMoment / 16 - 2) << "it stays its moment";
        const TEnd rough = Solve(c, true);
        EXPECT_TRUE(rough == quiet) << "quiet: " << quiet.frames << " frames, " << quiet.actions
                                    << "; rough: " << rough.frames << " frames, " << rough.actions;
    }
}

TEST_F(PuzzleClosingTest, RoughInputWhileACloseUpOpensLogsNoScriptError)
{
    StartRoom(nullptr);
    for (const char* screen :
         {"minigame_puzzle_blocks_scr", "minigame_chessknight_scr", "minigame_lock_scr",
          "minigame_circles_scr", "minigame_cable_scr", "minigame_box_lizard_scr", "minigame_prism_scr",
          "minigame_bricks_scr", "minigame_monkey_box_scr", "minigame_torn_note_scr", "minigame_plate_scr",
          "minigame_toggles_scr", "minigame_annagramma_scr", "minigame_manacles_scr"})
    {
        SCOPED_TRACE(screen);
        GMinigame* puzzle = Puzzle(screen);
        for (int frame = 0; frame < 4; ++frame)
        {
            level->OpenScreen(puzzle);
            if (!puzzle->IsStarted()) puzzle->OnMessage(kMinigameStartMessage);
            Tick(frame);
            RoughInput(*puzzle);
            Tick(3);
            // Whatever the presses opened goes again.
            for (GGameScreen* shown : std::vector<GGameScreen*>(level->GetShownScreens()))
                if (shown != Screen("room_scr")) level->CloseScreen(shown);
            Tick(3);
        }
        EXPECT_FALSE(ScriptErrorLogged());
        EXPECT_EQ(level->GetShownScreens(), std::vector<GGameScreen*>{Screen("room_scr")});
    }
}

} // namespace
} // namespace KV50::Test
