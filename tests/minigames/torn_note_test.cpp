/*
 * Tests of the torn-note puzzle, GMinigameNumber: pieces snap to their places, turn in quarters,
 * get hints, survive a save, and return when the close-up closes mid-carry. The fixture assumes
 * the board's root sits at (300, 200) on screen: Lay writes a piece's rotation and root-frame
 * position directly, At converts a piece's position to a screen point, and PickUp and Carry move
 * the pointer before clicking, so the puzzle sees a hover and then a press as a player makes them.
 * Rotations step by 90; each press on the right button or on the rotate button adds a quarter,
 * wrapping 270 to 0.
 */
#include "game/minigames/torn_note.h"
#include "game/visual/visual_object.h"
#include "support/minigame_test_bed.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

namespace KV50::Test
{
namespace
{

constexpr const char* kScreen = "minigame_torn_note_scr";
// Screen offset of the board's root, added to every root-frame point the tests press.
constexpr int kRootX = 300;
constexpr int kRootY = 200;

class TornNoteTest : public TMinigameTestBed
{
protected:
    GMinigameNumber* Open(const std::map<std::string, std::string>& overrides = {})
    {
        StartPuzzleLevel(overrides);
        puzzle = static_cast<GMinigameNumber*>(OpenPuzzle(kScreen));
        if (!puzzle) return nullptr;
        // Message 1 shows the pieces, which the first test checks; RunUntilIdle lets its animation
        // settle.
        puzzle->OnMessage(1000);
        puzzle->OnMessage(1);
        RunUntilIdle();
        return puzzle;
    }
    GNumberPiece* Piece(int n) const { return puzzle->Piece(size_t(n)); }
    // The piece laid at a root-frame point, turned.
    void Lay(int n, float x, float y, int rotation)
    {
        Piece(n)->rotation = rotation;
        // Rotation is written as a number first, then applied so the visual matches it.
        Piece(n)->ApplyRotation();
        GVObject::SetPosition(Piece(n)->visual, TVec2(x, y));
    }
    TPoint At(int n) const
    {
        const TVec2 p = Piece(n)->Position();
        return TPoint{kRootX + int(p.x), kRootY + int(p.y)};
    }
    // A press on the piece with the pointer over it (which picks it up); answers where.
    TPoint PickUp(int n)
    {
        const TPoint at = At(n);
        // Moving first puts the pointer over the piece before the press.
        Move(at.x, at.y);
        Click(at.x, at.y);
        return at;
    }
    // Picks the piece up and drops it with the pointer at the root-frame point.
    void Carry(int n, int x, int y)
    {
        PickUp(n);
        Move(kRootX + x, kRootY + y);
        Click(kRootX + x, kRootY + y);
    }
    // Every piece but the given ones on its place at angle 0.
    void PlaceAllBut(std::initializer_list<int> loose)
    {
        // The layout is taken to hold four pieces, numbered 0 to 3.
        for (int n = 0; n < 4; ++n)
        {
            bool skip = false;
            for (int l : loose)
                skip = skip || l == n;
            if (!skip) Lay(n, Piece(n)->home.x, Piece(n)->home.y, 0);
        }
    }

    GMinigameNumber* puzzle = nullptr;
};

TEST_F(TornNoteTest, APieceSnapsWithinTenOfItsPlaceAndNoFurther)
{
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Piece(0)->visual->GetWorld().visible) << "message 1 shows the pieces";
    PlaceAllBut({0, 1});
    Lay(0, 0.0f, 150.0f, 0);
    Lay(1, 200.0f, 150.0f, 0);
    host.sounds.clear();
    // Piece 0's place is (0, 0): 10 off in x and y is on the edge, and snaps.
    Carry(0, 10, -10);
    EXPECT_FLOAT_EQ(Piece(0)->Position().x, 0.0f);
    EXPECT_FLOAT_EQ(Piece(0)->Position().y, 0.0f);
    EXPECT_FLOAT_EQ(Piece(0)->visual->GetLocal().delta_z, GMinigameNumber::kPlacedDepth);
    EXPECT_EQ(host.sounds, (std::vector<std::string>{"paper_puzzle_move", "phone_number_correct"}));
    // Piece 1's place is (100.5, 0.5): dropped at (111, 11) it misses by 10.5 and stays.
    host.sounds.clear();
    // (111, 11) is 10.5 off (100.5, 0.5) in each axis: the piece stays where dropped and only the
    // move sound plays, twice. (110, 10), 9.5 off, snaps and completes the note.
    Carry(1, 111, 11);
    EXPECT_FLOAT_EQ(Piece(1)->Position().x, 111.0f);
    EXPECT_FLOAT_EQ(Piece(1)->Position().y, 11.0f);
    EXPECT_EQ(host.sounds, (std::vector<std::string>{"paper_puzzle_move", "paper_puzzle_move"}));
    EXPECT_FALSE(puzzle->IsComplete());
    Carry(1, 110, 10);
    EXPECT_FLOAT_EQ(Piece(1)->Position().x, 100.5f);
    EXPECT_TRUE(puzzle->IsComplete()) << "every piece on its place at angle 0";
    EXPECT_EQ(ActionLog(), "note solved;");
}

TEST_F(TornNoteTest, APlacedPieceIsPickedOnlyWhileItIsTurned)
{
    ASSERT_TRUE(Open());
    PlaceAllBut({0, 1});
    Lay(0, 0.0f, 0.0f, 180);
    Lay(1, 200.0f, 150.0f, 0);
    const TPoint at = At(0);
    Move(at.x, at.y);
    // A piece on its place but turned to 180 still shows the pickable cursor and is picked up by
    // the click.
    EXPECT_EQ(host.cursor, 7) << "a turned piece on its place is still movable";
    Click(at.x, at.y);
    EXPECT_EQ(puzzle->GetCarried(), Piece(0));
    EXPECT_EQ(puzzle->GetDragged(), Piece(0)->visual);

    // Two quarter turns by the right button, one by the rotate button (a press on it keeps the piece).
    for (int turn = 0; turn < 2; ++turn)
    {
        puzzle->OnRightButtonDown(at);
        EXPECT_TRUE(puzzle->IsTurning());
        // While a quarter turn plays, presses are refused; two turns take 180 back to 0.
        EXPECT_FALSE(puzzle->OnMouseDown(at)) << "presses wait for the turn";
        ASSERT_TRUE(RunUntilIdle());
    }
    EXPECT_EQ(Piece(0)->rotation, 0);
    Piece(0)->rotation = 270;
    Piece(0)->ApplyRotation();
    // A point inside the rotate button: 270 plus one quarter wraps to 0, and the carried piece
    // stays in hand.
    const TPoint rotate{kRootX + 240 + 30, kRootY + 300 + 15};
    Move(rotate.x, rotate.y);
    Click(rotate.x, rotate.y);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Piece(0)->rotation, 0);
    EXPECT_EQ(puzzle->GetCarried(), Piece(0)) << "the rotate button's press does not drop the piece";

    Move(at.x, at.y);
    Click(at.x, at.y);
    EXPECT_EQ(puzzle->GetCarried(), nullptr);
    EXPECT_TRUE(Piece(0)->InPlace());
    host.sounds.clear();
    // Once dropped on its place at angle 0 the piece no longer picks up, and the press plays no
    // sound.
    Move(at.x, at.y);
    Click(at.x, at.y);
    EXPECT_EQ(puzzle->GetCarried(), nullptr) << "in place at angle 0 it stays";
    EXPECT_TRUE(host.sounds.empty());
}

TEST_F(TornNoteTest, AHintFliesAPieceHomeAndTurnsAPieceOnItsPlaceToZero)
{
    ASSERT_TRUE(Open());
    PlaceAllBut({0, 1});
    // Piece 0 lies exactly on its place turned: the hint only turns it, quarter by quarter.
    Lay(0, 0.0f, 0.0f, 180);
    // Piece 0 sits exactly on its place at 180, so the first hint only turns it, two quarters with
    // two move sounds; piece 1, off its place at 90, is left for the second hint.
    Lay(1, 200.0f, 150.0f, 90);
    host.sounds.clear();
    EXPECT_TRUE(SendFirefly(puzzle));
    EXPECT_TRUE(puzzle->IsHintMoving());
    EXPECT_FALSE(puzzle->ShowHint()) << "one hint at a time";
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Piece(0)->rotation, 0);
    EXPECT_FLOAT_EQ(Piece(0)->visual->GetLocal().rotate, 0.0f);
    EXPECT_EQ(host.sounds, (std::vector<std::string>{"paper_puzzle_move", "paper_puzzle_move"}));
    EXPECT_FALSE(puzzle->IsHintMoving());
    EXPECT_FALSE(puzzle->IsComplete());

    // Piece 1 flies home, then turns the three quarters left.
    EXPECT_TRUE(SendFirefly(puzzle));
    // The longer bound covers the flight home plus three quarter turns; afterwards the note is
    // complete and no hint remains.
    ASSERT_TRUE(RunUntilIdle(400));
    EXPECT_FLOAT_EQ(Piece(1)->Position().x, 100.5f);
    EXPECT_FLOAT_EQ(Piece(1)->Position().y, 0.5f);
    EXPECT_EQ(Piece(1)->rotation, 0);
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_FALSE(puzzle->ShowHint());
}

TEST_F(TornNoteTest, TheSaveKeepsPiecesAndTheCarriedOneAndADamagedOneStartsAgain)
{
    ASSERT_TRUE(Open());
    Lay(2, 250.0f, 120.0f, 270);
    PickUp(2);
    const std::string text = SaveText();
    EXPECT_NE(text.find("selected_object=\"number_piece_2\""), std::string::npos) << text;
    // The save records the carried piece by name and each piece's rotation; the restore brings
    // back the carried piece, its 270 and the shown pieces.
    EXPECT_NE(text.find("<note_piece rotate=\"270\""), std::string::npos) << text;

    RestoreOnFreshLevel(text);
    Tick();
    puzzle = static_cast<GMinigameNumber*>(Puzzle(kScreen));
    ASSERT_NE(puzzle, nullptr);
    EXPECT_EQ(puzzle->GetCarried(), Piece(2));
    EXPECT_EQ(Piece(2)->rotation, 270);
    EXPECT_TRUE(Piece(0)->visual->GetLocal().visible);

    std::string damaged = text;
    // 12 is the length of rotate="270". A rotation of 45 is not a quarter, so the restore logs it,
    // every piece ends on a multiple of 90, and nothing is carried.
    damaged.replace(damaged.find("rotate=\"270\""), 12, "rotate=\"45\"");
    log.Clear();
    RestoreOnFreshLevel(damaged);
    Tick();
    puzzle = static_cast<GMinigameNumber*>(Puzzle(kScreen));
    ASSERT_NE(puzzle, nullptr);
    bool logged = false;
    for (const std::string& line : Log())
        logged =
            logged || (line.find("Torn-note") != std::string::npos && line.find("45") != std::string::npos);
    EXPECT_TRUE(logged);
    for (size_t n = 0; n < puzzle->PieceCount(); ++n)
        EXPECT_EQ(puzzle->Piece(n)->rotation % 90, 0) << n;
    EXPECT_EQ(puzzle->GetCarried(), nullptr);
}

TEST_F(TornNoteTest, APieceInHandWhenTheCloseUpClosesGoesBackAndLeavesNothingHeld)
{
    ASSERT_TRUE(Open());
    Lay(2, 250.0f, 120.0f, 270);
    PickUp(2);
    Move(kRootX + 40, kRootY + 200);
    // Picked up at 270, the piece gets one more quarter; the close comes while that turn plays,
    // and the HUD is not taking the pointer while a piece is in hand.
    puzzle->OnRightButtonDown(TPoint{kRootX + 40, kRootY + 200});
    ASSERT_TRUE(puzzle->IsTurning());
    EXPECT_FALSE(host.inventoryTakesPointer);

    // Closed mid-turn: the piece lies where it was picked up, the turn ends, the HUD takes presses.
    ASSERT_TRUE(host.CloseCurrentScreen());
    // Sixty 16 ms frames let the cut-short turn finish: the piece ends at angle 0 back where it
    // was picked up, nothing is held, and the save names no carried or dragged object.
    RunFrames(60, 16);
    EXPECT_EQ(puzzle->GetCarried(), nullptr);
    EXPECT_EQ(puzzle->GetDragged(), nullptr);
    EXPECT_TRUE(host.inventoryTakesPointer);
    EXPECT_FALSE(puzzle->IsTurning());
    EXPECT_FLOAT_EQ(Piece(2)->Position().x, 250.0f);
    EXPECT_FLOAT_EQ(Piece(2)->Position().y, 120.0f);
    EXPECT_EQ(Piece(2)->rotation, 0);
    const std::string text = SaveText();
    EXPECT_EQ(text.find("selected_object"), std::string::npos) << text;
    EXPECT_EQ(text.find("draging_object"), std::string::npos) << text;

    // Opened again, three fireflies enable the skip and the skip solves the note.
    ASSERT_EQ(OpenPuzzle(kScreen), puzzle);
    EXPECT_TRUE(host.inventoryTakesPointer);
    // Three fireflies, each awaited, enable the skip button, and the skip completes the note.
    for (int firefly = 0; firefly < 3; ++firefly)
    {
        EXPECT_TRUE(SendFirefly(puzzle)) << firefly;
        ASSERT_TRUE(RunUntilIdle(400));
    }
    EXPECT_TRUE(puzzle->GetSkipButton()->IsEnabled());
    puzzle->Skip();
    EXPECT_TRUE(puzzle->IsComplete());
}

TEST_F(TornNoteTest, TheLastPieceTurnedRightInHandOnItsPlaceSolvesTheNoteWhenItOpensAgain)
{
    ASSERT_TRUE(Open());
    PlaceAllBut({0});
    Lay(0, 0.0f, 0.0f, 270);
    const TPoint at = PickUp(0);
    // The turn takes the last piece from 270 to 0 in hand; closing then lays it back where it was
    // picked up, its own place, so it is in place yet the note only completes when the close-up
    // opens again.
    puzzle->OnRightButtonDown(at);
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_EQ(puzzle->GetCarried(), Piece(0));
    Move(kRootX + 200, kRootY + 200);
    ASSERT_TRUE(host.CloseCurrentScreen());
    EXPECT_TRUE(Piece(0)->InPlace()) << "back on its place, at angle 0";
    EXPECT_FALSE(puzzle->IsComplete());
    OpenPuzzle(kScreen);
    EXPECT_TRUE(puzzle->IsComplete()) << "no piece left to pick up, and no hint to give";
}

TEST_F(TornNoteTest, OnePieceLoadsAndStartsWithoutHanging)
{
    std::string xml = ReplacedVisual(kScreen, "number_piece_1", "other_piece_1");
    for (const char* name : {"number_piece_2", "number_piece_3"})
        xml.replace(xml.find(name), 14, "other_piece_x");
    log.Clear();
    ASSERT_TRUE(Open({{"torn_note.xml", xml}}));
    EXPECT_EQ(puzzle->PieceCount(), 1u);
    EXPECT_TRUE(puzzle->IsStarted());
    bool logged = false;
    for (const std::string& line : Log())
        logged = logged || line.find("nothing to exchange") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(TornNoteTest, ALayoutWithoutPiecesOrTheirStatesIsRefused)
{
    // Without number_piece_0, or with the rotate state renamed, the screen fails to load and the
    // message names what is missing.
    ExpectScreenRefused(kScreen,
                        {{"torn_note.xml", ReplacedVisual(kScreen, "number_piece_0", "other_piece_0")}},
                        "\"number_piece_0\" is missing");
    ExpectScreenRefused(
        kScreen,
        {{"torn_note.xml", ReplacedVisual(kScreen, "<state name=\"rotate\">", "<state name=\"spin\">")}},
        "has no state \"rotate\"");
}

} // namespace
} // namespace KV50::Test
