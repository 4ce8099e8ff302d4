/*
 * Drives the prism puzzle through the test bed with simulated clicks, hints, skip, reset and save
 * text, then checks the beam segments, cell codes, tray slots and prism placements that follow.
 * PrismTest opens the screen and sends message 1000 to it. Its helpers turn board rows and columns
 * into screen points, so each test is a sequence of Put or Click calls followed by expectations. A
 * prism's index is its tray slot while it lies in the tray and its board cell once placed.
 * Placement digits read 2 for the tray, 1 for lit and 0 for on the board but dark, as Placements
 * and the saves show.
 */
#include "game/minigames/prism.h"
#include "game/minigames/rays_effect.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "support/minigame_test_bed.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>

namespace KV50::Test
{
namespace
{

constexpr const char* kScreen = "minigame_prism_scr";
using D = PrizmaDirection;

// The test bed's board centred at (512, 384): cells 70 px apart, row 3 at the emitter's end.
TPoint CellAt(int row, int column)
{
    // Screen centre of a board cell, 70 px per step. Row 3, column 1 gives (327 + 70, 156 + 210) =
    // (397, 366), and y 366 is also where the beam's row 3 segment runs.
    return TPoint{327 + 70 * column, 156 + 70 * row};
}
TPoint SlotAt(int slot)
{
    // Tray slots lie in one row at y 684, 60 px apart, so slot 1 is pressed at (362, 684).
    return TPoint{302 + 60 * slot, 684};
}
int Cell(int row, int column)
{
    // Cell number on the 7 by 7 board, 0..48 row by row, as GetCode, PrismAtCell and the saved
    // indexVector use it. Row 3, column 1 is 22, and the barrier cells 14 and 45 are row 2, column
    // 0 and row 6, column 3.
    return 7 * row + column;
}

// PrizmaReflect either turns the incoming direction and returns true, or returns false and leaves
// out untouched. Because out starts equal to in, each row checks both halves. Empty and barrier
// codes never reflect.
TEST(PrizmaReflect, EachCodeTurnsTwoWaysInAndStopsTheOtherTwo)
{
    const struct
    {
        int32_t code;
        D in;
        bool reflects;
        D out;
    } cases[] = {
        {kPrizma0, D::kLeft, true, D::kDown},        {kPrizma0, D::kUp, true, D::kRight},
        {kPrizma0, D::kRight, false, D::kRight},     {kPrizma0, D::kDown, false, D::kDown},
        {kPrizma90, D::kRight, true, D::kDown},      {kPrizma90, D::kUp, true, D::kLeft},
        {kPrizma90, D::kLeft, false, D::kLeft},      {kPrizma90, D::kDown, false, D::kDown},
        {kPrizma180, D::kRight, true, D::kUp},       {kPrizma180, D::kDown, true, D::kLeft},
        {kPrizma180, D::kLeft, false, D::kLeft},     {kPrizma180, D::kUp, false, D::kUp},
        {kPrizma270, D::kLeft, true, D::kUp},        {kPrizma270, D::kDown, true, D::kRight},
        {kPrizma270, D::kRight, false, D::kRight},   {kPrizma270, D::kUp, false, D::kUp},
        {kPrizmaEmpty, D::kRight, false, D::kRight}, {kPrizmaBarrier, D::kUp, false, D::kUp},
    };
    for (const auto& c : cases)
    {
        // The code and the direction are printed as numbers, so a failing row can be told apart
        // from the others.
        SCOPED_TRACE(testing::Message() << "code " << c.code << " in " << int(c.in));
        D out = c.in;
        EXPECT_EQ(PrizmaReflect(c.code, c.in, out), c.reflects);
        EXPECT_EQ(out, c.out);
    }
}

// Addresses prisms by their position in GetPrisms and board places by row and column. puzzle is
// set by Open, or by a test after a restore, and every helper dereferences it.
class PrismTest : public TMinigameTestBed
{
protected:
    // Message 1000 lays out the started puzzle the tests rely on, including the alternating start
    // rotations. A null return means the screen was not built, and the caller's ASSERT stops the
    // test.
    GMinigamePrizma* Open(const std::map<std::string, std::string>& overrides = {})
    {
        StartPuzzleLevel(overrides);
        puzzle = static_cast<GMinigamePrizma*>(OpenPuzzle(kScreen));
        if (puzzle) puzzle->OnMessage(1000);
        return puzzle;
    }
    // Eight prisms, positions 0..7, in the order that Placements prints them.
    GPrizma* Prism(int index) const { return puzzle->GetPrisms()[size_t(index)]; }
    // The player's click: move, press and release at one point. Picking a prism up takes one such
    // click, and dropping it takes another.
    void Click(TPoint point)
    {
        Move(point.x, point.y);
        Press(point.x, point.y);
        Release(point.x, point.y);
    }
    // The prism's world offset, cut to whole pixels. Clicking here picks the prism up whether it
    // lies in the tray or on the board.
    TPoint WhereIs(int prism) const
    {
        const GObjVData& world = Prism(prism)->visual->GetWorld();
        return TPoint{int(world.delta_x), int(world.delta_y)};
    }
    // Picks the prism up where it lies and drops it on the cell.
    void Put(int prism, int row, int column)
    {
        Click(WhereIs(prism));
        // A failed ASSERT only returns from Put, so the calling test goes on with the failure
        // recorded.
        ASSERT_EQ(puzzle->GetDragged(), Prism(prism)->visual) << "prism " << prism << " picked";
        Click(CellAt(row, column));
        EXPECT_EQ(puzzle->GetDragged(), nullptr) << "prism " << prism << " dropped";
    }
    std::string StateOf(GVObject* object) const
    {
        const GVStateData* state = object->GetStates().GetCurrentState();
        // Objects with no current state read "-".
        return state ? state->GetName().CStr() : "-";
    }
    // Where the beam ends: at the board's edge, or on a dark prism that stopped it.
    RaySegment LastSegment() const { return puzzle->GetRays()->GetSegments().back(); }
    int OnBoard() const
    {
        return int(std::count_if(puzzle->GetPrisms().begin(), puzzle->GetPrisms().end(),
                                 [](const GPrizma* p) { return p->IsOnBoard(); }));
    }
    // One digit per prism, for example "21112122" when prisms 1, 2, 3 and 5 are lit and the rest
    // lie in the tray.
    std::string Placements() const
    {
        std::string text;
        for (const GPrizma* prism : puzzle->GetPrisms())
            text += std::to_string(prism->placement);
        return text;
    }

    GMinigamePrizma* puzzle = nullptr;
};

TEST_F(PrismTest, TheLoadLaysTheTrayBarriersAndTheEmittersBeam)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(puzzle->GetSolutions().size(), 2u);
    // Barriers are loaded as codes on cells 14 and 45.
    EXPECT_EQ(puzzle->GetCode(14), kPrizmaBarrier);
    EXPECT_EQ(puzzle->GetCode(45), kPrizmaBarrier);
    const GObjVData& barrier = GVObject::FindChild(puzzle->GetRootVisual(), "barriers_2")->GetWorld();
    // The barrier visual sits on CellAt(6, 3) = (537, 576), which is cell 45.
    EXPECT_FLOAT_EQ(barrier.delta_x, float(CellAt(6, 3).x));
    EXPECT_FLOAT_EQ(barrier.delta_y, float(CellAt(6, 3).y));
    EXPECT_EQ(Placements(), "22222222");
    EXPECT_EQ(Prism(1)->rotation, 90);
    EXPECT_EQ(StateOf(Prism(1)->body), "start_rotate_90");
    // Start rotations alternate: prism 1 is at 90 degrees and prism 7 at 270.
    EXPECT_EQ(StateOf(Prism(7)->body), "start_rotate_270") << "the start turned every other prism";

    // The emitter's segment, then the beam straight through the empty row 3 to its exit.
    const std::vector<RaySegment>& beam = puzzle->GetRays()->GetSegments();
    // With nothing placed there are two segments. The emitter's drops at x 235 from y 281 to row
    // 3's y 366, and the second runs along row 3 to x 815.
    ASSERT_EQ(beam.size(), 2u);
    EXPECT_TRUE(beam[0].vertical);
    EXPECT_FLOAT_EQ(beam[0].startX, 235.0f);
    EXPECT_FLOAT_EQ(beam[0].startY, 281.0f);
    EXPECT_FLOAT_EQ(beam[0].endY, 366.0f);
    EXPECT_FALSE(beam[1].vertical);
    EXPECT_FLOAT_EQ(beam[1].endX, 815.0f);
    EXPECT_FLOAT_EQ(beam[1].endY, 366.0f);
    EXPECT_EQ(StateOf(puzzle->GetBall()), "normal") << "the beam reaches the ball only through a prism";
    EXPECT_TRUE(puzzle->GetRays()->IsActive());
    EXPECT_FALSE(puzzle->GetRootVisual() == nullptr);
}

TEST_F(PrismTest, TheBeamLeavesEachEdgeWhereItsRowOrColumnEnds)
{
    ASSERT_NE(Open(), nullptr);
    // Row 3 turned down at column 1: out through the bottom below column 1.
    Put(1, 3, 1);
    EXPECT_TRUE(LastSegment().vertical);
    EXPECT_FLOAT_EQ(LastSegment().endX, float(CellAt(0, 1).x));
    EXPECT_FLOAT_EQ(LastSegment().endY, 632.0f);
    EXPECT_EQ(Prism(1)->placement, GPrizma::kLit);

    // Turned right in row 4: its own exit further out.
    Put(3, 4, 1);
    EXPECT_FALSE(LastSegment().vertical);
    EXPECT_FLOAT_EQ(LastSegment().endX, 870.0f);
    EXPECT_FLOAT_EQ(LastSegment().endY, float(CellAt(4, 0).y));

    // Moved to row 5: the board's right edge.
    Put(3, 5, 1);
    // Dropping an already placed prism on a new cell moves it. The beam now falls two rows before
    // turning.
    EXPECT_FLOAT_EQ(LastSegment().endX, 782.0f);
    EXPECT_FLOAT_EQ(LastSegment().endY, float(CellAt(5, 0).y));

    // Turned up in column 3 and left in row 1: out at the top, then at the left edge.
    Put(2, 5, 3);
    EXPECT_FLOAT_EQ(LastSegment().endY, 136.0f);
    EXPECT_FLOAT_EQ(LastSegment().endX, float(CellAt(0, 3).x));
    Put(5, 1, 3);
    EXPECT_FLOAT_EQ(LastSegment().endX, 292.0f);
    EXPECT_FLOAT_EQ(LastSegment().endY, float(CellAt(1, 0).y));
    // Six segments: the emitter's, one for each of prisms 1, 3, 2 and 5 on the way, and the run to
    // the edge.
    EXPECT_EQ(puzzle->GetRays()->GetSegments().size(), 6u) << "emitter, one per prism, the edge";
    EXPECT_EQ(Placements(), "21112122");
}

TEST_F(PrismTest, OnlyAPrismTurningTheBeamRightInRowThreeLightsTheBall)
{
    ASSERT_NE(Open(), nullptr);
    // Cells 23, 30, 34 and 27 in turn. The last prism sends the beam right along row 3 to the
    // row's exit, and only that lights the ball.
    Put(1, 3, 2); // right -> down
    Put(3, 4, 2); // down -> right
    Put(2, 4, 6); // right -> up
    EXPECT_EQ(StateOf(puzzle->GetBall()), "normal");
    Put(0, 3, 6); // up -> right, out of row 3
    EXPECT_EQ(StateOf(puzzle->GetBall()), "activ");
    EXPECT_FLOAT_EQ(LastSegment().endX, 815.0f);
    // A lit ball alone does not complete the puzzle while prisms remain in the tray.
    EXPECT_FALSE(puzzle->IsComplete()) << "four prisms still lie in the tray";

    // A prism hit on its closed side stops the beam there and stays dark.
    Put(5, 3, 1); // right -> down, before the beam reaches the others
    EXPECT_EQ(Prism(5)->placement, GPrizma::kLit);
    Put(4, 4, 1); // code 2 met travelling down: its closed side
    // kOnBoard means placed but not reached by the beam on an open side. The beam stops on the
    // prism's cell.
    EXPECT_EQ(Prism(4)->placement, GPrizma::kOnBoard);
    EXPECT_FLOAT_EQ(LastSegment().endY, float(CellAt(4, 1).y)) << "the beam ends on the prism";
    EXPECT_EQ(StateOf(puzzle->GetBall()), "normal");
}

TEST_F(PrismTest, PickingUpALitPrismRetracesAndDropsNeedAFreePlace)
{
    ASSERT_NE(Open(), nullptr);
    Put(1, 3, 1);
    // Sounds are cleared so that only the pick-up's sound is compared.
    host.sounds.clear();
    Click(WhereIs(1));
    ASSERT_EQ(puzzle->GetDragged(), Prism(1)->visual);
    // Cursor kind 5 is shown while a prism is carried.
    EXPECT_EQ(host.cursor, 5);
    // Lifting the prism empties cell 22 at once and retraces, so the beam runs straight to row 3's
    // exit with the no-reflect sound.
    EXPECT_EQ(puzzle->GetCode(Cell(3, 1)), kPrizmaEmpty);
    EXPECT_FLOAT_EQ(LastSegment().endX, 815.0f) << "the beam runs through the empty cell";
    EXPECT_EQ(host.sounds, std::vector<std::string>{"laser_beam_no_reflect"});
    Click(SlotAt(1));
    EXPECT_EQ(puzzle->GetDragged(), nullptr) << "its own free slot takes it back";
    EXPECT_EQ(Prism(1)->placement, GPrizma::kInTray);
    EXPECT_EQ(Prism(1)->index, 1);
    EXPECT_FALSE(puzzle->GetTray()[1].free);
    // Searches backwards for the last carrying cursor 5. A 0 met before it in reverse order came
    // after it in time, so it is the drop's normal cursor.
    const auto carried = std::find(host.cursorKinds.rbegin(), host.cursorKinds.rend(), 5);
    ASSERT_NE(carried, host.cursorKinds.rend());
    EXPECT_NE(std::find(host.cursorKinds.rbegin(), carried, 0), carried)
        << "the drop shows the normal cursor";

    // Drops that are refused while the prism stays carried: barrier cell 14, slot 4 still holding
    // prism 4, and a point half a cell (35 px) right of cell 0's centre.
    const struct
    {
        const char* name;
        TPoint at;
    } refused[] = {
        {"a barrier", CellAt(2, 0)},
        {"a taken slot", SlotAt(4)},
        {"between cells", TPoint{CellAt(0, 0).x + 35, CellAt(0, 0).y}},
    };
    // Prism 3 leaves slot 3 free and takes cell 0, which serves as the occupied cell below.
    Put(3, 0, 0);
    Click(WhereIs(1));
    ASSERT_EQ(puzzle->GetDragged(), Prism(1)->visual);
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.name);
        Click(r.at);
        EXPECT_EQ(puzzle->GetDragged(), Prism(1)->visual);
    }
    Click(CellAt(0, 0));
    EXPECT_EQ(puzzle->GetDragged(), Prism(1)->visual) << "an occupied cell";
    // Slots belong to no prism in particular. Prism 1 takes slot 3 as its index, and its old slot
    // 1 becomes free.
    Click(SlotAt(3));
    EXPECT_EQ(puzzle->GetDragged(), nullptr) << "the slot prism 3 left";
    EXPECT_EQ(Prism(1)->index, 3);
    EXPECT_TRUE(puzzle->GetTray()[1].free);
}

TEST_F(PrismTest, ATrayPrismIsNeverTakenForTheBoardPrismOnTheCellOfItsNumber)
{
    ASSERT_NE(Open(), nullptr);
    // Prism 3 waits in slot 3 while prism 4 turns the beam on cell 3 (row 0, column 3).
    Put(2, 3, 3); // right -> up
    Put(4, 0, 3); // up -> right
    EXPECT_EQ(Prism(4)->placement, GPrizma::kLit);
    EXPECT_EQ(Prism(3)->placement, GPrizma::kInTray);
    EXPECT_EQ(puzzle->PrismAtCell(3), Prism(4));
    EXPECT_FLOAT_EQ(LastSegment().endX, 782.0f);
    // Retrace traces the beam again from the current cells. The placements must come out the same.
    puzzle->Retrace();
    EXPECT_EQ(Prism(3)->placement, GPrizma::kInTray) << "a second trace keeps it in the tray";
    EXPECT_EQ(Prism(4)->placement, GPrizma::kLit);
}

TEST_F(PrismTest, TheFirstHintMovesTwoPrismsAndLaterHintsOne)
{
    ASSERT_NE(Open(), nullptr);
    // The hint sets its targets when it starts: prism 0 already has index 10 while it flies, and
    // the puzzle stays busy until the landing.
    ASSERT_TRUE(SendFirefly(puzzle));
    EXPECT_TRUE(puzzle->IsBusy());
    EXPECT_FALSE(puzzle->ShowHint()) << "a second hint is refused during the flight";
    EXPECT_EQ(Prism(0)->index, 10) << "the first pair of the first arrangement";
    Click(WhereIs(5));
    EXPECT_EQ(puzzle->GetDragged(), nullptr) << "presses wait for the flight";
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_FALSE(puzzle->IsBusy());
    EXPECT_FALSE(puzzle->IsChainedHintPending());
    // The first hint landed two prisms, on cells 10 and 22, freed slots 0 and 1, and played one
    // reflect sound for each prism it lit.
    EXPECT_EQ(OnBoard(), 2);
    EXPECT_EQ(puzzle->GetCode(10), kPrizma0);
    EXPECT_EQ(puzzle->GetCode(22), kPrizma90);
    const GObjVData& flown = Prism(1)->visual->GetWorld();
    EXPECT_FLOAT_EQ(flown.delta_x, float(CellAt(3, 1).x));
    EXPECT_FLOAT_EQ(flown.delta_y, float(CellAt(3, 1).y));
    EXPECT_TRUE(puzzle->GetTray()[0].free);
    EXPECT_TRUE(puzzle->GetTray()[1].free);
    EXPECT_EQ(std::count(host.sounds.begin(), host.sounds.end(), "laser_beam_reflect"), 2);

    // The second hint adds a single prism, on cell 48, and counts as the second firefly.
    ASSERT_TRUE(SendFirefly(puzzle));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(OnBoard(), 3);
    EXPECT_EQ(puzzle->GetCode(48), kPrizma180);
    EXPECT_EQ(puzzle->GetFirefliesUsed(), 2);
}

TEST_F(PrismTest, AHintFollowsTheNearerArrangementAndClearsAWrongPrismFromItsCell)
{
    ASSERT_NE(Open(), nullptr);
    // Two prisms where the second arrangement wants them, one on a cell it wants for another code.
    Put(1, 3, 2);
    Put(3, 4, 2);
    Put(2, 0, 4); // the second arrangement's cell 4 wants code 2
    EXPECT_EQ(&puzzle->ChooseSolution(), &puzzle->GetSolutions()[1]);
    ASSERT_TRUE(SendFirefly(puzzle));
    EXPECT_EQ(Prism(2)->placement, GPrizma::kInTray) << "the wrong prism flies to the first free slot";
    // Prism 2 goes to slot 1, the lowest free slot, because prism 0 still holds slot 0 and prism 1
    // left slot 1.
    EXPECT_EQ(Prism(2)->index, 1);
    EXPECT_FALSE(puzzle->GetTray()[1].free);
    EXPECT_EQ(Prism(0)->index, 4) << "the first tray prism of code 2 flies in";
    EXPECT_EQ(puzzle->GetCode(4), kPrizmaEmpty) << "until it lands";
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(puzzle->GetCode(4), kPrizma0);
    // The second flight of this hint fills cell 32 (row 4, column 4).
    EXPECT_EQ(puzzle->GetCode(32), kPrizma180) << "the first hint's second flight";
    EXPECT_EQ(OnBoard(), 4);
}

TEST_F(PrismTest, AHintWithNothingToFlyLeavesThePuzzleFreeAndPressesWaitForEveryFlight)
{
    ASSERT_NE(Open(), nullptr);
    // Both prisms of code 2 stand on cells of the first arrangement, so none can fill its cell 10.
    Put(0, 3, 6);
    Put(4, 3, 1);
    // SendFirefly still returns true, but no flight starts and IsBusy stays false.
    EXPECT_TRUE(SendFirefly(puzzle));
    EXPECT_FALSE(puzzle->IsBusy());
    EXPECT_EQ(OnBoard(), 2);

    // A prism still flying while the puzzle is no longer busy (the other flight of a hint ended first).
    puzzle->FlyPrismTo(Prism(5), TVec2(0.0f, 0.0f));
    Click(WhereIs(6));
    EXPECT_EQ(puzzle->GetDragged(), nullptr);
    ASSERT_TRUE(RunUntilIdle());
    Click(WhereIs(6));
    EXPECT_EQ(puzzle->GetDragged(), Prism(6)->visual);
}

TEST_F(PrismTest, SkipLightsEveryPrismAndCompletes)
{
    ASSERT_NE(Open(), nullptr);
    // Prism 6 is placed on cell 0 first. Skip still ends with all eight lit and ten segments: the
    // emitter's, one per prism and the edge run.
    Put(6, 0, 0);
    puzzle->Skip();
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_EQ(Placements(), "11111111");
    EXPECT_EQ(StateOf(puzzle->GetBall()), "activ");
    EXPECT_EQ(puzzle->GetRays()->GetSegments().size(), 10u);
    EXPECT_EQ(ActionLog(), "prism solved;");
}

TEST_F(PrismTest, ResetTakesEveryBoardPrismBackToAFreeSlot)
{
    ASSERT_NE(Open(), nullptr);
    Put(1, 3, 1);
    Put(6, 5, 1);
    // After Reset no slot is free, cell 22 is empty and the beam is back to its two starting
    // segments.
    puzzle->Reset();
    EXPECT_EQ(Placements(), "22222222");
    EXPECT_TRUE(std::none_of(puzzle->GetTray().begin(), puzzle->GetTray().end(),
                             [](const PrizmaTraySlot& s) { return s.free; }));
    EXPECT_EQ(puzzle->GetCode(Cell(3, 1)), kPrizmaEmpty);
    EXPECT_EQ(puzzle->GetRays()->GetSegments().size(), 2u);
}

TEST_F(PrismTest, TheSaveRestoresBoardTrayAndACarriedPrism)
{
    ASSERT_NE(Open(), nullptr);
    Put(1, 3, 1);
    Put(3, 5, 1);
    // This carries prism 6. The tray list then marks slots 1, 3 and 6 as free (1) and the rest as
    // taken (0).
    Click(WhereIs(6));
    const std::string saved = SaveText();
    EXPECT_NE(saved.find("strInitPositionPrizma=\"0,1,0,1,0,0,1,0,\""), std::string::npos) << saved;

    RestoreOnFreshLevel(saved);
    // The restore builds a new level, so the pointer must be fetched again.
    puzzle = static_cast<GMinigamePrizma*>(Puzzle(kScreen));
    ASSERT_NE(puzzle, nullptr);
    // The carried prism 6 reads 2, yet its slot 6 stays free, and it is both dragged and active.
    EXPECT_EQ(Placements(), "21212222");
    EXPECT_EQ(puzzle->GetCode(Cell(3, 1)), kPrizma90);
    EXPECT_EQ(puzzle->GetCode(Cell(5, 1)), kPrizma270);
    EXPECT_EQ(puzzle->GetDragged(), Prism(6)->visual);
    EXPECT_EQ(puzzle->GetActivePrism(), Prism(6));
    EXPECT_TRUE(puzzle->GetTray()[6].free);
    const GObjVData& seated = Prism(3)->visual->GetWorld();
    EXPECT_FLOAT_EQ(seated.delta_x, float(CellAt(5, 1).x));
    EXPECT_FLOAT_EQ(seated.delta_y, float(CellAt(5, 1).y));
    // The screen is reopened and ticked so that the click below reaches the restored puzzle.
    level->OpenScreen(puzzle);
    Tick();
    // The beam falls at column 1, prism 3 on row 5 turns it right, and prism 6 on row 5, column 3
    // turns it up to the top edge.
    Click(CellAt(5, 3)); // right -> up
    EXPECT_EQ(Prism(6)->placement, GPrizma::kLit);
    EXPECT_FLOAT_EQ(LastSegment().endY, 136.0f);
}

TEST_F(PrismTest, ADamagedSaveIsLoggedAndThePrismsGoBackToTheTray)
{
    ASSERT_NE(Open(), nullptr);
    Put(1, 3, 1);
    const std::string good = SaveText();
    // Replaces the first match only. A pattern that is not found fails the test and returns the
    // good text unchanged.
    auto damaged = [&](const std::string& from, const std::string& to)
    {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    const struct
    {
        const char* name;
        std::string save;
        const char* logged;
    } cases[] = {
        {"a prism on a barrier", damaged("indexVector=\"22\"", "indexVector=\"14\""), "taken cell 14"},
        {"a cell off the board", damaged("indexVector=\"22\"", "indexVector=\"49\""),
         "\"indexVector\" is 49, outside 0..48"},
        {"no quarter turn", damaged("rotate=\"90\"", "rotate=\"45\""), "45 degrees"},
        {"a turn past three quarters", damaged("rotate=\"90\"", "rotate=\"360\""), "\"rotate\" is 360"},
        {"an unknown place", damaged("isPosition=\"1\"", "isPosition=\"7\""),
         "\"isPosition\" is 7, outside 0..2"},
        {"a tray of two slots too few", damaged("strInitPositionPrizma=\"0,1,", "strInitPositionPrizma=\""),
         "\"strInitPositionPrizma\" holds no list of 8 numbers in 0..1"},
        {"two prisms on one cell",
         damaged("isPosition=\"2\" indexVector=\"0\"", "isPosition=\"0\" indexVector=\"22\""),
         "taken cell 22"},
        {"a tray prism on a free slot",
         damaged("strInitPositionPrizma=\"0,1,", "strInitPositionPrizma=\"1,1,"), "slot 0"},
        {"a slot taken by nothing", damaged("strInitPositionPrizma=\"0,1,", "strInitPositionPrizma=\"0,0,"),
         "slot 1 is taken by no prism"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The log is cleared so that only this restore's lines are searched.
        log.Clear();
        RestoreOnFreshLevel(c.save);
        puzzle = static_cast<GMinigamePrizma*>(Puzzle(kScreen));
        ASSERT_NE(puzzle, nullptr);
        bool logged = false;
        bool broken = false;
        for (const std::string& line : Log())
        {
            logged = logged || line.find(c.logged) != std::string::npos;
            broken = broken || line.find("Prism puzzle \"minigame_prism_scr\": the saved state is broken") !=
                                   std::string::npos;
        }
        EXPECT_TRUE(logged) << c.logged;
        EXPECT_TRUE(broken);
        EXPECT_TRUE(puzzle->IsStarted());
        // After any damaged save the puzzle is a fresh start: started, all prisms in the tray,
        // barriers laid, cell 22 empty and the start rotations applied.
        EXPECT_EQ(Placements(), "22222222");
        EXPECT_EQ(puzzle->GetCode(14), kPrizmaBarrier);
        EXPECT_EQ(puzzle->GetCode(Cell(3, 1)), kPrizmaEmpty);
        EXPECT_EQ(StateOf(Prism(7)->body), "start_rotate_270");
    }
}

TEST_F(PrismTest, ADescriptionWithoutWhatThePuzzleNeedsFailsTheScreen)
{
    auto replaced = [&](const std::string& from, const std::string& to)
    { return ReplacedVisual(kScreen, from, to); };
    // A screen description whose two arrangements the puzzle refuses, logged as having no accepted
    // arrangement.
    const std::string noSolution =
        R"(minigame_prism_scr = { class = "GMinigamePrizma",
             index_mask_is_true_pos_prizma_1 = "10,22,48,36,27,12,38", true_rotete_prizma_1 = "2,3,4,5,2,3,4",
             index_mask_is_true_pos_prizma_2 = "10,22,48,36,27,12,38,49", true_rotete_prizma_2 = "2,3,4,5,2,3,4,5" },)";
    const struct
    {
        const char* name;
        std::map<std::string, std::string> overrides;
        const char* logged;
    } cases[] = {
        {"a cell missing", {{"prism.xml", replaced("\"maskCell_49\"", "\"maskCell_50\"")}}, "48 cells"},
        {"a tray slot missing",
         {{"prism.xml", replaced("\"initPositionPrizma_8\"", "\"initPositionPrizma_9\"")}},
         "7 tray slots"},
        {"a prism missing", {{"prism.xml", replaced("\"prizma_8\"", "\"prizma_9\"")}}, "7 prisms"},
        {"no accepted arrangement", {{kScreen, noSolution}}, "no accepted arrangement"},
        {"no beam object",
         {{"prism.xml", replaced("name=\"rays\"", "name=\"rayz\"")}},
         "\"rays\" is missing"},
        {"no beam effect",
         {{"prism.xml", replaced("name=\"rays_effect\"", "name=\"beam\"")}},
         "no effect \"rays_effect\""},
        {"no ball", {{"prism.xml", replaced("name=\"ball\"", "name=\"bal\"")}}, "\"ball\" is missing"},
        {"no flight state",
         {{"prism.xml", replaced("<state name=\"move_hint\">", "<state name=\"move_hin\">")}},
         "no state \"move_hint\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case changes one name and expects the screen to be refused with its own logged
        // reason.
        ExpectScreenRefused(kScreen, c.overrides, c.logged);
    }
}

TEST_F(PrismTest, AScreenWhoseVisualFailsToLoadIsNotKept)
{
    log.Clear();
    // prism.xml becomes an unclosed element. The prism screen is dropped while the circles screen
    // still loads.
    StartPuzzleLevel({{"prism.xml", "<obj name=\"minigame_prism_scr\""}});
    EXPECT_EQ(Screen(kScreen), nullptr);
    EXPECT_NE(Screen("minigame_circles_scr"), nullptr);
}

} // namespace
} // namespace KV50::Test
