/*
 * Exercises the plate close-up on the test bed: carrying shards to their homes, where only close,
 * unturned shards join; hints that join and then glue; tracing the glue line along a crack; the
 * glue tip and remark; saving and restoring with a damaged save starting again; a reset before the
 * shards appear; and descriptions the screen refuses. The PlateTest fixture opens the screen
 * through Open, which seeds the random source, sends messages 1000 and 2 and runs until idle, so
 * the shards are already placeable. Helpers such as Shard, Crack and Carry read the `puzzle`
 * pointer, which each Open or restore must set first.
 */
#include "game/flow/game_class_factory.h"
#include "game/flow/level.h"
#include "game/flow/tutorial.h"
#include "game/minigames/glue_path_effect.h"
#include "game/minigames/plate.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "support/minigame_test_bed.h"
#include "support/tutorial_swap.h"

#include <gtest/gtest.h>

namespace KV50::Test
{
namespace
{

// Name of the screen to open, find in a restored level, look for in the save text and expect
// refused.
constexpr const char* kScreen = "minigame_plate_scr";
// The root frame's origin in screen pixels; ScreenOf adds it, so root-frame (-300, -23) becomes
// screen (212, 277), with fractions cut toward zero by the int cast.
constexpr int kRootX = 512;
constexpr int kRootY = 300;

class PlateTest : public TMinigameTestBed
{
protected:
    GMinigamePlate* Open(const std::map<std::string, std::string>& overrides = {})
    {
        // A fixed seed before the level starts, so whatever the puzzle draws at random comes out
        // the same on every run.
        SeedRandom(400211);
        StartPuzzleLevel(overrides);
        puzzle = static_cast<GMinigamePlate*>(OpenPuzzle(kScreen));
        if (!puzzle) return nullptr;
        // Message 1000 alone leaves the phase at kHidden, as the reset test shows; message 2
        // brings the shards into kPlacing, and RunUntilIdle lets that finish before any test acts.
        puzzle->OnMessage(1000);
        puzzle->OnMessage(2);
        RunUntilIdle();
        return puzzle;
    }
    // Shards are numbered from 1 here, so Shard(9), the base, is index 8 in the puzzle.
    GPlatePiece* Shard(int i) const { return puzzle->Shard(size_t(i - 1)); }
    TPoint ScreenOf(TVec2 local) const { return TPoint{kRootX + int(local.x), kRootY + int(local.y)}; }
    // Drags the shard from where it lies and drops it with the pointer at the root-frame point.
    void Carry(int i, int x, int y)
    {
        const TPoint from = ScreenOf(Shard(i)->Position());
        // Picking and dropping are each a single click rather than a press held through a drag;
        // the Move before each click puts the pointer there first.
        Move(from.x, from.y);
        Click(from.x, from.y);
        Move(kRootX + x, kRootY + y);
        Click(kRootX + x, kRootY + y);
    }
    void Turn(int i, int rotation)
    {
        // Setting the field alone would leave the visual unturned; ApplyRotation makes it follow
        // the new angle.
        Shard(i)->rotation = rotation;
        Shard(i)->ApplyRotation();
    }
    static std::string StateOf(const GVObject* object)
    {
        const GVStateData* state = object->GetStates().GetCurrentState();
        return state ? state->GetName().CStr() : "";
    }
    // Cracks are numbered from 1 like shards, so Crack(i) belongs to Shard(i).
    const GCrackRecord& Crack(int i) const { return puzzle->GetCracks()[size_t(i - 1)]; }
    // Every loose shard joined by hints.
    void JoinAllByHints()
    {
        // At most eight hints, stopping as soon as the phase leaves kPlacing.
        for (int k = 0; k < 8 && puzzle->GetPhase() == GMinigamePlate::kPlacing; ++k)
        {
            ASSERT_TRUE(SendFirefly(puzzle)) << k;
            ASSERT_TRUE(RunUntilIdle(400)) << k;
        }
    }
    // Holding the glue means the level's drag object is the "glue" object; in the gluing phase a
    // press without it is refused.
    void HoldGlue() { level->SetDragObject(Object("glue")); }
    // The pointer at a screen point while the button is held.
    void Trace(int x, int y) { puzzle->OnMouseMove(TPoint{x, y}); }

    GMinigamePlate* puzzle = nullptr;
};

TEST_F(PlateTest, AShardJoinsBelowTenFromItsPlaceAtAngleZero)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(puzzle->GetPhase(), GMinigamePlate::kPlacing);
    EXPECT_TRUE(Shard(9)->linked) << "the base is fixed from the start";
    const struct
    {
        int shard, dx, dy, rotation;
        bool joins;
    } cases[] = {
        {2, 9, 0, 0, true},
        {3, 6, 8, 0, false}, // exactly 10
        {4, 0, -9, 0, true},
        {5, 0, 0, 90, false},
    };
    for (const auto& c : cases)
    {
        Turn(c.shard, c.rotation);
        const TVec2 home = PlateShardHome(c.shard);
        // Cleared so that back() is the sound of this carry alone.
        host.sounds.clear();
        Carry(c.shard, int(home.x) + c.dx, int(home.y) + c.dy);
        EXPECT_EQ(Shard(c.shard)->linked, c.joins) << c.shard;
        EXPECT_EQ(host.sounds.back(), c.joins ? "plate_puzzle_correct" : "plate_puzzle_incorrect") << c.shard;
        const GCrackRecord& crack = Crack(c.shard);
        EXPECT_EQ(crack.crack->GetLocal().visible, c.joins) << c.shard;
        if (!c.joins) continue;
        EXPECT_FLOAT_EQ(Shard(c.shard)->Position().x, home.x);
        EXPECT_FLOAT_EQ(Shard(c.shard)->Position().y, home.y);
        EXPECT_EQ(StateOf(crack.crack), "appear_crack");
        // A join leaves cursor 2 showing.
        EXPECT_EQ(host.cursor, 2);
    }
    EXPECT_EQ(puzzle->GetLinkedCount(), 2);
    // A fixed shard is no longer picked.
    const TPoint fixed = ScreenOf(Shard(2)->Position());
    Move(fixed.x, fixed.y);
    Click(fixed.x, fixed.y);
    EXPECT_EQ(puzzle->GetDragged(), nullptr);
}

TEST_F(PlateTest, AShardInHandWhenTheCloseUpClosesGoesBackWhereItLay)
{
    ASSERT_TRUE(Open());
    // The position before the pick, to compare with after the close.
    const TVec2 lay = Shard(3)->Position();
    const TPoint from = ScreenOf(lay);
    Move(from.x, from.y);
    Click(from.x, from.y);
    ASSERT_EQ(puzzle->GetDragged(), Shard(3)->visual);
    Move(kRootX + 5, kRootY + 5);
    ASSERT_TRUE(host.CloseCurrentScreen());
    EXPECT_EQ(puzzle->GetDragged(), nullptr);
    // With the close the pointer returns to the inventory, and the shard is neither linked nor
    // left where the pointer was.
    EXPECT_TRUE(host.inventoryTakesPointer);
    EXPECT_FLOAT_EQ(Shard(3)->Position().x, lay.x);
    EXPECT_FLOAT_EQ(Shard(3)->Position().y, lay.y);
    EXPECT_FALSE(Shard(3)->linked);
    ASSERT_EQ(OpenPuzzle(kScreen), puzzle);
    EXPECT_EQ(puzzle->GetDragged(), nullptr);
}

TEST_F(PlateTest, HintsJoinTheShardsAndTheGlueRemarkComesOnce)
{
    ASSERT_TRUE(Open());
    // Rotations 90 * (i % 4): shards 4 and 8 stay at 0 and the rest are turned, yet a hinted join
    // leaves every one at 0.
    for (int i = 1; i <= 8; ++i)
        Turn(i, 90 * (i % 4));
    // Shard 1 can join only beside shard 2: the first hint takes shard 2, the second shard 1.
    for (int shard : {2, 1})
    {
        ASSERT_TRUE(SendFirefly(puzzle));
        ASSERT_TRUE(RunUntilIdle(400));
        EXPECT_TRUE(Shard(shard)->linked) << shard;
    }
    EXPECT_EQ(puzzle->GetLinkedCount(), 2);
    JoinAllByHints();
    EXPECT_EQ(puzzle->GetLinkedCount(), 8);
    EXPECT_EQ(puzzle->GetPhase(), GMinigamePlate::kGluing);
    for (int i = 1; i <= 8; ++i)
    {
        EXPECT_EQ(Shard(i)->rotation, 0) << i;
        EXPECT_EQ(StateOf(Crack(i).crack), "appear_crack") << i;
    }
    // The remark and the tip "10,1,0" come once, on entering the gluing phase.
    EXPECT_EQ(host.hintTexts, std::vector<std::string>{"remark_need_glue"});
    EXPECT_EQ(host.tutorial, std::vector<std::string>{"10,1,0"});
    EXPECT_TRUE(puzzle->GetGlueEffect()->IsActive());

    // Without glue a press in the gluing phase is refused; a hint still glues, once.
    EXPECT_FALSE(puzzle->OnMouseDown(TPoint{10, 10}));
    // A hint glues even without the glue held; crack 1 goes first, and crack 2 stays unglued.
    EXPECT_TRUE(SendFirefly(puzzle));
    EXPECT_EQ(puzzle->GetGlueCount(), 1);
    EXPECT_EQ(StateOf(Crack(1).crack), "appear_glued");
    EXPECT_EQ(StateOf(Crack(2).crack), "appear_crack");
    EXPECT_EQ(host.hintTexts.size(), 1u) << "the remark is not repeated";
    EXPECT_EQ(host.tutorial.size(), 1u);
}

// The level's own tutorial, as a level that asks for one makes it: it records what it is asked.
class TRecordingTutorial final : public GITutorial
{
public:
    void Init(bool) override {}
    void SetEnabled(bool) override {}
    void Update(int32_t) override {}
    void RestoreSeen() override {}
    bool TutMessage(int32_t id, int32_t kind, int32_t delay) override
    {
        // Kept as "id,kind,delay", the same form as the host's record, so both tests expect
        // "10,1,0".
        Asked().push_back(std::to_string(id) + "," + std::to_string(kind) + "," + std::to_string(delay));
        return true;
    }
    void SaveState(TiXmlElement*) const override {}
    void LoadState(const TiXmlElement*) override {}
    bool OnMouseDown(TPoint) override { return false; }
    bool OnMouseUp(TPoint) override { return false; }
    bool OnMouseMove(TPoint) override { return false; }
    bool IsMessageShown() const override { return false; }

    static std::vector<std::string>& Asked()
    {
        // Static, so it outlives each tutorial and each test; the test clears it before use.
        static std::vector<std::string> asked;
        return asked;
    }
};

TEST_F(PlateTest, TheGlueTipReachesTheLevelsTutorialAndTheRemarkItsPanelThroughTheGamesHost)
{
    // Without a minigame host the tip must go to the level's tutorial and the remark to the hud;
    // the host is put back at the end.
    TTutorialSwap tutorialSwap{&GGameClassFactory::Make<TRecordingTutorial>};
    TRecordingTutorial::Asked().clear();
    SetMinigameHost(nullptr);
    ASSERT_TRUE(Open({{"level_lua", "need_tutorial = 1"}}));
    JoinAllByHints();
    EXPECT_EQ(puzzle->GetPhase(), GMinigamePlate::kGluing);
    EXPECT_EQ(TRecordingTutorial::Asked(), std::vector<std::string>{"10,1,0"});
    int remarks = 0;
    // Counts only hud lines that are exactly the remark, so a repeat would show as 2.
    for (const std::string& line : hud)
        remarks += line == "text remark_need_glue" ? 1 : 0;
    EXPECT_EQ(remarks, 1);
    SetMinigameHost(&host);
}

TEST_F(PlateTest, TheGlueLineKeepsPointsFourApartAndGluesItsCrackAtTheOtherEnd)
{
    ASSERT_TRUE(Open());
    JoinAllByHints();
    ASSERT_EQ(puzzle->GetPhase(), GMinigamePlate::kGluing);
    HoldGlue();
    // Crack 2 lies at the root-frame (-300, -23); its ends 15 to either side.
    const TPoint end1 = ScreenOf(PlateShardHome(2) + TVec2(-15.0f, 17.0f));
    const TPoint end2 = ScreenOf(PlateShardHome(2) + TVec2(15.0f, 17.0f));
    ASSERT_TRUE(puzzle->OnMouseDown(end1));
    Trace(end1.x, end1.y);
    EXPECT_TRUE(puzzle->IsPathActive());
    // The trace at end1 only starts the line; +2 is under 4 from it and dropped, +4 is kept, +6 is
    // 2 past it and dropped, +9 is kept, +11 is 2 past that and dropped, which leaves points at +4
    // and +9.
    for (int dx : {2, 4, 6, 9, 11})
        Trace(end1.x + dx, end1.y);
    const MGluePathEffect* glue = puzzle->GetGlueEffect();
    ASSERT_EQ(glue->PointCount(), 2u) << "the first point only starts the line; closer than 4 is left out";
    EXPECT_EQ(glue->GetPoints()[0].x, end1.x + 4);
    EXPECT_EQ(glue->GetPoints()[1].x, end1.x + 9);

    // Leaving the crack drops the line; a new one starts at an end again.
    Trace(end1.x + 11, end1.y + 20);
    EXPECT_FALSE(puzzle->IsPathActive());
    EXPECT_EQ(glue->PointCount(), 0u);
    Trace(end2.x, end2.y);
    EXPECT_TRUE(puzzle->IsPathActive());
    host.sounds.clear();
    // From end2 toward end1 in steps of 5; reaching end1, the far end from where the line began,
    // glues crack 2 and plays one sound.
    for (int x = end2.x - 5; x > end1.x; x -= 5)
        Trace(x, end1.y);
    Trace(end1.x, end1.y);
    EXPECT_EQ(host.sounds, std::vector<std::string>{"plate_piece_glued"});
    EXPECT_EQ(puzzle->GetGlueCount(), 1);
    EXPECT_FALSE(Crack(2).unglued);
    EXPECT_EQ(StateOf(Crack(2).crack), "appear_glued");
    EXPECT_EQ(glue->PointCount(), 0u);
    puzzle->OnMouseUp(end1);

    // The rest by hints: the last one completes the plate and uses the glue up.
    for (int k = 0; k < 7; ++k)
        EXPECT_TRUE(SendFirefly(puzzle)) << k;
    EXPECT_EQ(puzzle->GetGlueCount(), 8);
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_EQ(ActionLog(), "plate solved;");
    EXPECT_EQ(Object("glue"), nullptr);
    EXPECT_FALSE(glue->IsActive());
}

TEST_F(PlateTest, TheSaveKeepsShardsCracksAndPhaseAndADamagedOneStartsAgain)
{
    ASSERT_TRUE(Open());
    JoinAllByHints();
    ASSERT_TRUE(SendFirefly(puzzle));
    const std::string text = SaveText();
    // After every shard is joined and one hint has glued, the save holds phase 2 and crack 1 as
    // disabled.
    EXPECT_NE(text.find("current_phase=\"2\""), std::string::npos) << text;
    EXPECT_NE(text.find("disable=\"crack_1\""), std::string::npos) << text;

    RestoreOnFreshLevel(text);
    Tick();
    puzzle = static_cast<GMinigamePlate*>(Puzzle(kScreen));
    ASSERT_NE(puzzle, nullptr);
    EXPECT_EQ(puzzle->GetPhase(), GMinigamePlate::kGluing);
    EXPECT_EQ(puzzle->GetGlueCount(), 1);
    EXPECT_TRUE(puzzle->GetGlueEffect()->IsActive());
    EXPECT_FALSE(Crack(1).unglued);
    EXPECT_EQ(StateOf(Crack(2).crack), "appear_crack");
    EXPECT_TRUE(Shard(3)->linked);
    EXPECT_TRUE(Shard(3)->visual->GetLocal().visible);

    std::string damaged = text;
    // 17 is the length of current_phase="2"; phase 7 is outside the range 0..2.
    damaged.replace(damaged.find("current_phase=\"2\""), 17, "current_phase=\"7\"");
    log.Clear();
    RestoreOnFreshLevel(damaged);
    Tick();
    puzzle = static_cast<GMinigamePlate*>(Puzzle(kScreen));
    ASSERT_NE(puzzle, nullptr);
    int logged = 0;
    // Both lines must appear: the out-of-range phase and the broken save; the puzzle then starts
    // again with nothing linked and every crack unglued.
    for (const std::string& line : Log())
        logged +=
            line.find("\"current_phase\" is 7, outside 0..2") != std::string::npos ||
            line.find("Plate puzzle \"minigame_plate_scr\": the saved state is broken") != std::string::npos;
    EXPECT_EQ(logged, 2);
    EXPECT_EQ(puzzle->GetPhase(), GMinigamePlate::kPlacing);
    EXPECT_EQ(puzzle->GetLinkedCount(), 0);
    for (int i = 1; i <= 8; ++i)
    {
        EXPECT_FALSE(Shard(i)->linked) << i;
        EXPECT_TRUE(Crack(i).unglued) << i;
    }
}

TEST_F(PlateTest, AResetBeforeTheShardsAppearKeepsThemForTheMessage)
{
    // Opened without Open so the reset can fall between messages 1000 and 2.
    StartPuzzleLevel();
    puzzle = static_cast<GMinigamePlate*>(OpenPuzzle(kScreen));
    ASSERT_NE(puzzle, nullptr);
    puzzle->OnMessage(1000);
    puzzle->Reset();
    EXPECT_EQ(puzzle->GetPhase(), GMinigamePlate::kHidden);
    puzzle->OnMessage(2);
    EXPECT_EQ(puzzle->GetPhase(), GMinigamePlate::kPlacing);
    EXPECT_TRUE(Shard(1)->visual->GetLocal().visible);
}

TEST_F(PlateTest, AMissingShardOrGlueDropFailsTheScreen)
{
    // Renaming the shard visual or the glue drop in the description must make the screen refuse,
    // logging the missing name.
    ExpectScreenRefused(kScreen,
                        {{"plate.xml", ReplacedVisual(kScreen, "\"plate_piece_9\"", "\"plate_piece_x\"")}},
                        "\"plate_piece_9\" is missing");
    ExpectScreenRefused(kScreen, {{"plate.xml", ReplacedVisual(kScreen, "\"glue_drop\"", "\"glue_pot\"")}},
                        "\"glue_drop\"");
}

} // namespace
} // namespace KV50::Test
