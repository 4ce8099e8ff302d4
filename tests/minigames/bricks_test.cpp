/*
 * Exercises the bricks close-up, which runs in two phases. Phase 0 scrapes plaster pieces with the
 * shpatel. Phase 1 draws the scalpel, and later the new tool, along cracks from end to end until
 * enough passes destroy a crack. Bricks fall once no standing crack ties their group to the wall,
 * and cracks can give way with them. The fixture holds a tool and records its offset, so each tool
 * point is turned into the pointer position by subtracting that offset. After a set number of
 * destroyed cracks the scalpel breaks, and play pauses until message 1001 brings the new tool.
 */
#include "game/minigames/bricks.h"
#include "game/visual/embrix_particle_effect.h"
#include "game/visual/embrix_particle_manager.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "support/minigame_test_bed.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

namespace KV50::Test
{
namespace
{

constexpr const char* kScreen = "minigame_bricks_scr";

class BricksTest : public TMinigameTestBed
{
protected:
    GMinigameBricks* Open(const std::map<std::string, std::string>& overrides = {})
    {
        StartPuzzleLevel(overrides);
        // The sparks' particle sets come from the configuration the test bed writes.
        GEmbrixParticleManager::Instance().ReadConfig();
        puzzle = static_cast<GMinigameBricks*>(OpenPuzzle(kScreen));
        // Message 1000 is sent only if the screen opened, so a refused description leaves puzzle
        // null.
        if (puzzle) puzzle->OnMessage(1000);
        return puzzle;
    }
    // Holding an item is what chooses the tool: it becomes the level's drag object.
    void Hold(const char* item) { level->SetDragObject(Object(item)); }
    // Presses, moves and releases with the tool's working point at the given points.
    void ToolDown(TPoint tool) { Press(tool.x - offset.x, tool.y - offset.y); }
    void ToolMove(TPoint tool) { Move(tool.x - offset.x, tool.y - offset.y); }
    void ToolUp(TPoint tool) { Release(tool.x - offset.x, tool.y - offset.y); }
    // Crack i's ends and middle in screen pixels.
    static TPoint End1(int i) { return TPoint{305, 205 + 50 * (i - 1)}; }
    // Cracks lie 50 px apart from top to bottom; crack 3, for example, runs from (305,305) through
    // (400,305) to (490,305).
    static TPoint Middle(int i) { return TPoint{400, 205 + 50 * (i - 1)}; }
    static TPoint End2(int i) { return TPoint{490, 205 + 50 * (i - 1)}; }
    // One drag with the tool from one point to the next.
    void Drag(std::initializer_list<TPoint> points)
    {
        // The first point gets a move as well as the press, every later point gets a move, and the
        // release happens at the last point.
        ToolDown(*points.begin());
        for (TPoint point : points)
            ToolMove(point);
        ToolUp(*(points.end() - 1));
    }
    // The plaster phase played with the plaster tool.
    void ScrapeThePlaster()
    {
        Hold("shpatel");
        offset = GMinigameBricks::kShpatelOffset;
        // The plaster targets are the tool points (125,125) and (225,125); scraping both enters
        // phase 1, and the scalpel is then held with its own offset.
        Click(125 - offset.x, 125 - offset.y);
        Click(225 - offset.x, 125 - offset.y);
        ASSERT_EQ(puzzle->GetPhase(), 1);
        Hold("scalpel");
        offset = GMinigameBricks::kScalpelOffset;
    }
    std::string StateOf(const std::string& name) const
    {
        // Finds the named child of the screen's root visual and gives its current state's name, or
        // "-" when it has none.
        const GVStateData* state =
            GVObject::FindChild(puzzle->GetRootVisual(), name.c_str())->GetStates().GetCurrentState();
        return state ? state->GetName().CStr() : "-";
    }
    // The removed bricks as "1,2,".
    std::string Removed() const
    {
        std::string text;
        // Bricks are numbered from 1 to match the brick_N visuals.
        for (size_t i = 0; i < puzzle->GetBricks().size(); ++i)
            if (puzzle->GetBricks()[i]->removed) text += std::to_string(i + 1) + ",";
        return text;
    }
    std::string Destroyed() const
    {
        std::string text;
        for (size_t i = 0; i < puzzle->GetCracks().size(); ++i)
            if (puzzle->GetCracks()[i]->destroyed) text += std::to_string(i + 1) + ",";
        return text;
    }
    // Index i is 1-based like the crack_N names; the default layout has cracks 1 to 7.
    BricksCrack& Crack(int i) const { return *puzzle->GetCracks()[size_t(i - 1)]; }

    GMinigameBricks* puzzle = nullptr;
    TPoint offset{0, 0};
};

TEST_F(BricksTest, ThePlasterToolClearsThePlasterAndOpensTheBrickPhase)
{
    Open();
    ASSERT_NE(puzzle, nullptr);
    EXPECT_EQ(puzzle->GetPhase(), 0);
    EXPECT_EQ(puzzle->GetPlasterPieces().size(), 2u);
    EXPECT_EQ(puzzle->GetBricks().size(), 6u);
    EXPECT_EQ(puzzle->GetCracks().size(), 7u);
    EXPECT_EQ(Crack(1).end1->GetWorld().alpha, 0.0f) << "the ends are hidden";

    // Clicks with no tool held, or with the glue, hit nothing.
    Click(125, 125);
    Hold("glue");
    Click(125 - 49, 125 + 66);
    EXPECT_EQ(puzzle->GetScrapedPlaster(), 0) << "no tool, or the wrong one, scrapes nothing";

    Hold("shpatel");
    Click(125, 125);
    // The shpatel's tool point is the pointer plus (49,-66), so the pointer (76,191) reaches the
    // piece at (125,125).
    EXPECT_EQ(puzzle->GetScrapedPlaster(), 0) << "the plaster tool works 49 px right and 66 px up";
    Click(125 - 49, 125 + 66);
    EXPECT_EQ(puzzle->GetScrapedPlaster(), 1);
    EXPECT_EQ(StateOf("plaster_piece_1"), "scrap");
    EXPECT_EQ(host.sounds, std::vector<std::string>{"remove_plaster"});
    // A piece already scraped no longer counts as a target, so the count stays at 1.
    Click(125 - 49, 125 + 66);
    EXPECT_EQ(puzzle->GetScrapedPlaster(), 1) << "a piece off the wall is no target";
    EXPECT_EQ(ActionLog(), "");

    // Scraping the second piece ends phase 0: the shpatel leaves the inventory, the cursor is
    // reset and the screen's action runs once.
    Click(225 - 49, 125 + 66);
    EXPECT_EQ(puzzle->GetPhase(), 1);
    EXPECT_EQ(Object("shpatel"), nullptr) << "the plaster tool is used up";
    EXPECT_EQ(host.cursor, 0);
    EXPECT_EQ(ActionLog(), "bricks action;") << "the level hands over the next tool";
}

TEST_F(BricksTest, EachToolWorksAtItsOwnOffsetFromThePointer)
{
    Open();
    const TPoint pointer{500, 400};
    EXPECT_EQ(puzzle->ToolPoint(pointer), pointer) << "nothing held";
    Hold("shpatel");
    // Worked offsets from the pointer (500,400): shpatel (+49,-66), scalpel (-67,+63), new tool
    // (-88,+94).
    EXPECT_EQ(puzzle->ToolPoint(pointer), (TPoint{549, 334}));
    ScrapeThePlaster();
    EXPECT_EQ(puzzle->ToolPoint(pointer), (TPoint{433, 463}));
    // The new tool's offset only shows once 1001 has been sent and the new tool is held.
    puzzle->OnMessage(1001);
    Hold("new_tool_bricks");
    EXPECT_EQ(puzzle->ToolPoint(pointer), (TPoint{412, 494}));
}

TEST_F(BricksTest, APassRunsFromOneEndToTheOtherWithoutLeavingTheCrack)
{
    Open();
    ScrapeThePlaster();
    host.sounds.clear();

    // Under the default script one pass only raises the count and shows pre_destroy; a second pass
    // is needed to destroy a crack.
    Drag({End1(1), Middle(1), End2(1)});
    EXPECT_EQ(Crack(1).scrapeCount, 1);
    EXPECT_FALSE(Crack(1).destroyed);
    EXPECT_EQ(StateOf("crack_1"), "pre_destroy");
    EXPECT_FALSE(puzzle->IsScraping()) << "the release ends the scraping";

    // A drag that strays off the crack and its start end ends without a pass.
    ToolDown(End1(3));
    ToolMove(End1(3));
    EXPECT_TRUE(puzzle->IsDragging());
    EXPECT_EQ(puzzle->GetTargetEnd(), Crack(3).end2);
    ToolMove(TPoint{400, 240});
    EXPECT_FALSE(puzzle->IsDragging());
    ToolMove(End2(3));
    EXPECT_TRUE(puzzle->IsDragging()) << "a new drag begins on end 2";
    EXPECT_EQ(puzzle->GetTargetEnd(), Crack(3).end1);
    EXPECT_EQ(Crack(3).scrapeCount, 0);
    ToolUp(End2(3));

    // A pass from end 2 must reach end 1.
    Drag({End2(3), Middle(3), End1(3)});
    EXPECT_EQ(Crack(3).scrapeCount, 1);

    // On the start end the tool may leave the crack.
    ToolDown(End1(1));
    ToolMove(End1(1));
    ToolMove(TPoint{290, 190});
    EXPECT_TRUE(puzzle->IsDragging()) << "still on end 1 beyond the crack";
    ToolMove(Middle(1));
    ToolMove(End2(1));
    // Reaching the target end completes the pass and ends the drag even before the release.
    EXPECT_FALSE(puzzle->IsDragging());
    ToolUp(End2(1));
    EXPECT_TRUE(Crack(1).destroyed);
    EXPECT_EQ(StateOf("crack_1"), "destroy");
    EXPECT_EQ(host.sounds, std::vector<std::string>{"pick_cement_small"});
    EXPECT_EQ(puzzle->GetScrapedCracks(), 1);
    // Crack 1 now has its second pass; with it destroyed, bricks 1 and 2 fall, and the small sound
    // plays once.
    EXPECT_EQ(Removed(), "1,2,") << "nothing holds bricks 1 and 2 any more";

    // A destroyed crack takes no more passes; a release while paused or before the start is the
    // screen's.
    Drag({End1(1), Middle(1), End2(1)});
    EXPECT_EQ(puzzle->GetScrapedCracks(), 1);
}

TEST_F(BricksTest, BricksFallWhenNoCrackToTheWallHoldsTheirGroup)
{
    Open();
    ScrapeThePlaster();
    const struct
    {
        int crack;
        const char* removed;
        const char* destroyed;
    } steps[] = {
        {3, "", "3,"},                 // bricks 3 to 6 still hang on crack 7
        {2, "2,", "2,3,"},             // brick 2 had no other crack
        {1, "1,2,", "1,2,3,"},         // brick 1 hung only on the wall
        {5, "1,2,3,4,", "1,2,3,4,5,"}, // bricks 3 and 4 fall together, crack 4 with them
        {7, "1,2,3,4,5,6,", "1,2,3,4,5,6,7,"},
    };
    // Scrape(2) applies two passes directly, enough under the default script to destroy a crack,
    // and each step then checks the fallen bricks and the destroyed cracks.
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.crack);
        Crack(step.crack).Scrape(2);
        EXPECT_EQ(Removed(), step.removed);
        EXPECT_EQ(Destroyed(), step.destroyed);
        // Removed lists one-digit numbers, each followed by a comma, so half its length is the
        // count, e.g. "1,2,3,4," gives 4.
        EXPECT_EQ(puzzle->GetRemovedBricks(), int(std::string(step.removed).size() / 2));
    }
    EXPECT_EQ(StateOf("brick_4"), "remove");
    EXPECT_EQ(StateOf("rat_location"), "play") << "brick 6 sets the rat going";
    // The count covers only cracks that were scraped through, so cracks that gave way do not add
    // to it.
    EXPECT_EQ(puzzle->GetScrapedCracks(), 5) << "cracks 4 and 6 gave way under bricks and are not counted";
    EXPECT_TRUE(puzzle->IsComplete());
}

TEST_F(BricksTest, EveryBrickOutCompletesThePuzzleAndUsesUpTheNewTool)
{
    // With scrap_count 1 and every brick on crack 1 alone, one pass with the new tool drops all
    // six.
    Open({{kScreen, R"(minigame_bricks_scr = { class = "GMinigameBricks", action_type = 102,
             action = function() Log("bricks action") end, scrap_count = 1,
             brick_1 = { "crack_1" }, brick_2 = { "crack_1" }, brick_3 = { "crack_1" }, brick_4 = { "crack_1" },
             brick_5 = { "crack_1" }, brick_6 = { "crack_1" } },)"}});
    ScrapeThePlaster();
    puzzle->OnMessage(1001);
    Hold("new_tool_bricks");
    offset = GMinigameBricks::kNewToolOffset;
    host.sounds.clear();
    Drag({End1(1), Middle(1), End2(1)});
    // The new tool destroying the crack plays the heavy sound, not the small one.
    EXPECT_EQ(host.sounds, std::vector<std::string>{"pick_cement_heavy"});
    EXPECT_EQ(Removed(), "1,2,3,4,5,6,");
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_EQ(Object("new_tool_bricks"), nullptr);
    // The action runs twice, once at the end of the plaster phase and once when the puzzle
    // completes; the new tool leaves the inventory.
    EXPECT_EQ(ActionLog(), "bricks action;bricks action;");
}

TEST_F(BricksTest, TheScalpelBreaksAfterItsCracksAndPlayWaitsForTheNewTool)
{
    Open({{kScreen, R"(minigame_bricks_scr = { class = "GMinigameBricks", action_type = 102,
             action = function() Log("bricks action") end, scrap_count = 1, scrap_to_pause = 2,
             kill_scalpel_time = 100, brick_1 = { "crack_1", "crack_2" }, brick_2 = { "crack_3", "crack_4" },
             brick_3 = { "crack_5" }, brick_4 = { "crack_6" }, brick_5 = { "crack_7" } },)"}});
    ScrapeThePlaster();
    // Crack 2 is the first destroyed; crack 3, the second, reaches scrap_to_pause 2 during the
    // drag, so the scalpel breaks before any release.
    Drag({End1(2), End2(2)});
    ToolDown(End1(3));
    ToolMove(End1(3));
    ToolMove(End2(3));
    EXPECT_TRUE(puzzle->IsPaused());
    EXPECT_FALSE(puzzle->IsScraping()) << "the break ends the scraping";
    EXPECT_EQ(ActionLog(), "bricks action;bricks action;");
    EXPECT_EQ(StateOf("crack_3"), "destroy");
    EXPECT_EQ(
        std::string(Object("scalpel")->GetRootVisual()->GetStates().GetCurrentState()->GetName().CStr()),
        "broken");
    EXPECT_FALSE(puzzle->CanClose());
    EXPECT_FALSE(SendFirefly(puzzle)) << "no hint while paused";
    // Moves made while paused add no pass to crack 4.
    ToolMove(End1(4));
    ToolMove(End2(4));
    EXPECT_EQ(Crack(4).scrapeCount, 0);
    ToolUp(End2(4));

    // With kill_scalpel_time 100, five 16 ms frames (80 ms) keep the broken scalpel and three more
    // (128 ms in all) remove it, after which the screen may close.
    RunFrames(5, 16);
    EXPECT_NE(Object("scalpel"), nullptr);
    RunFrames(3, 16);
    EXPECT_EQ(Object("scalpel"), nullptr) << "the broken scalpel goes once its time is up";
    EXPECT_TRUE(puzzle->CanClose());
    EXPECT_FALSE(puzzle->IsBrokenToolTimerRunning());

    // Message 1001 lifts the pause and switches to the new tool.
    puzzle->OnMessage(1001);
    EXPECT_FALSE(puzzle->IsPaused());
    EXPECT_TRUE(puzzle->UsesNewTool());
    Hold("new_tool_bricks");
    offset = GMinigameBricks::kNewToolOffset;
    Drag({End1(4), End2(4)});
    EXPECT_TRUE(Crack(4).destroyed);
    // With three cracks destroyed the count is past 2, so the next crack does not pause again.
    EXPECT_FALSE(puzzle->IsPaused()) << "the count passed the pause";
}

// A saved count of destroyed cracks at the one that breaks the scalpel or past it (a save may hold any
// count up to every crack) breaks it at the next crack, once; a count past every crack is refused.
TEST_F(BricksTest, ASavedCountAtOrPastThePauseBreaksTheScalpelAtTheNextCrackOnce)
{
    // Same layout as the break test: scrap_to_pause 2 and one pass per crack.
    const std::map<std::string, std::string> content = {
        {kScreen,
         R"(minigame_bricks_scr = { class = "GMinigameBricks", action_type = 102, action = function() end,
             scrap_count = 1, scrap_to_pause = 2, kill_scalpel_time = 100, brick_1 = { "crack_1", "crack_2" },
             brick_2 = { "crack_3", "crack_4" }, brick_3 = { "crack_5" }, brick_4 = { "crack_6" },
             brick_5 = { "crack_7" } },)"}};
    const struct
    {
        const char* count;
        bool breaksAtTheFirst;
        bool refused;
    } cases[] = {
        {"0", false, false}, {"1", true, false}, {"2", true, false},
        {"7", true, false},  {"8", false, true}, {"2147483647", false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        Open(content);
        ScrapeThePlaster();
        std::string saved = SaveText();
        // Replaces the 24-character attribute scraped_cracks_count="0" in the save with the case's
        // count.
        saved.replace(saved.find("scraped_cracks_count=\"0\""), 24,
                      std::string("scraped_cracks_count=\"") + c.count + "\"");
        log.Clear();
        RestoreOnFreshLevel(saved);
        puzzle = static_cast<GMinigameBricks*>(OpenPuzzle(kScreen));
        // One tick after the restore, so that any refusal of the count has been logged.
        Tick();
        bool refused = false;
        for (const std::string& line : Log())
            refused = refused || line.find("\"scraped_cracks_count\" is " + std::string(c.count) +
                                           ", outside 0..7") != std::string::npos;
        EXPECT_EQ(refused, c.refused);
        Hold("scalpel");
        offset = GMinigameBricks::kScalpelOffset;
        Drag({End1(1), End2(1)});
        ASSERT_TRUE(Crack(1).destroyed);
        // A count of 1 to 7 puts the next crack at or past the pause, so crack 1 breaks the
        // scalpel; a count of 0, or a refused one, breaks it only at crack 2.
        EXPECT_EQ(puzzle->IsPaused(), c.breaksAtTheFirst);
        if (!c.breaksAtTheFirst)
        {
            Drag({End1(2), End2(2)});
            ASSERT_TRUE(Crack(2).destroyed);
            EXPECT_TRUE(puzzle->IsPaused()) << "the second crack reaches the pause";
        }
        // Eight frames (128 ms) outlast kill_scalpel_time 100, so the broken scalpel is gone
        // before 1001.
        RunFrames(8, 16);
        puzzle->OnMessage(1001);
        Hold("new_tool_bricks");
        offset = GMinigameBricks::kNewToolOffset;
        Drag({End1(3), End2(3)});
        EXPECT_TRUE(Crack(3).destroyed);
        EXPECT_FALSE(puzzle->IsPaused()) << "the new tool never breaks";
    }
}

TEST_F(BricksTest, TheNewToolReenablesAnEarnedSkip)
{
    for (const int hints : {2, 3})
    {
        SCOPED_TRACE(hints);
        // hint_action_count 1 with scrap_count 1: each hint scrapes one piece or destroys one
        // crack, and scrap_to_pause 1 makes the first crack break the scalpel.
        Open({{kScreen, R"(minigame_bricks_scr = { class = "GMinigameBricks", action_type = 102,
                 action = function() end, scrap_count = 1, scrap_to_pause = 1, hint_action_count = 1,
                 brick_1 = { "crack_1" }, brick_2 = { "crack_2" }, brick_3 = { "crack_3" }, brick_4 = { "crack_4" },
                 brick_5 = { "crack_5" }, brick_6 = { "crack_6", "crack_7" } },)"}});
        ASSERT_TRUE(SendFirefly(puzzle));
        ASSERT_TRUE(SendFirefly(puzzle));
        // Two hints scrape both plaster pieces, ending phase 0.
        ASSERT_EQ(puzzle->GetPhase(), 1);
        for (int i = 2; i < hints; ++i)
            ASSERT_TRUE(SendFirefly(puzzle));
        ASSERT_TRUE(hints < 3 || puzzle->IsPaused()) << "the third hint broke the scalpel";
        // With three hints the skip button is forced off here, so the test can see 1001 turn it
        // back on; with two hints it is expected off after 1001.
        if (hints == 3) puzzle->GetSkipButton()->SetEnabled(false);
        puzzle->OnMessage(1001);
        EXPECT_EQ(puzzle->GetSkipButton()->IsEnabled(), hints == 3);
    }
}

TEST_F(BricksTest, HintsScrapeUpToTheHintActionCount)
{
    // scrap_count 3, scrap_to_pause 3 and hint_action_count 2.
    Open({{kScreen, R"(minigame_bricks_scr = { class = "GMinigameBricks", action_type = 102,
             action = function() Log("bricks action") end, scrap_count = 3, scrap_to_pause = 3,
             hint_action_count = 2, brick_1 = { "crack_1", "crack_2" }, brick_2 = { "crack_2" },
             brick_3 = { "crack_3", "crack_4" }, brick_4 = { "crack_4", "crack_5" }, brick_5 = { "crack_5", "crack_6" },
             brick_6 = { "crack_6", "crack_7" } },)"}});
    // One hint scrapes two plaster pieces and so ends phase 0.
    ASSERT_TRUE(SendFirefly(puzzle));
    EXPECT_EQ(puzzle->GetPhase(), 1) << "two plaster pieces for a count of two";
    EXPECT_EQ(ActionLog(), "bricks action;");

    Hold("scalpel");
    // Crack 3 is given one pass beforehand, and the hint still takes it to the full 3.
    Crack(3).scrapeCount = 1;
    ASSERT_TRUE(SendFirefly(puzzle));
    EXPECT_EQ(Destroyed(), "1,2,3,") << "crack 2 gave way under brick 2 before the walk reached it";
    EXPECT_EQ(Removed(), "1,2,");
    EXPECT_EQ(Crack(3).scrapeCount, 3);
    ASSERT_TRUE(SendFirefly(puzzle));
    EXPECT_EQ(Destroyed(), "1,2,3,4,5,") << "the pause at crack 4 does not stop the hint";
    EXPECT_EQ(Removed(), "1,2,3,4,");
    // The pause was reached during the hint, so the next SendFirefly is refused.
    EXPECT_TRUE(puzzle->IsPaused());
    EXPECT_EQ(puzzle->GetScrapedCracks(), 4);
    EXPECT_FALSE(SendFirefly(puzzle));
}

TEST_F(BricksTest, ASkipInThePlasterPhaseEndsItFirstAndStopsAtThePause)
{
    Open();
    Hold("shpatel");
    // From phase 0 the skip first finishes the plaster the way the last scrape would, then
    // destroys cracks until the scalpel breaks.
    puzzle->Skip();
    EXPECT_EQ(Object("shpatel"), nullptr) << "the plaster tool is used up as the last scrape does";
    EXPECT_EQ(StateOf("plaster_piece_2"), "scrap");
    EXPECT_EQ(puzzle->GetScrapedPlaster(), 2);
    EXPECT_EQ(ActionLog(), "bricks action;bricks action;") << "the plaster's end, then the break";
    EXPECT_TRUE(puzzle->IsPaused());
    EXPECT_EQ(Destroyed(), "1,2,3,4,5,");
    EXPECT_EQ(Removed(), "1,2,3,4,");
    EXPECT_FALSE(puzzle->IsComplete());

    // After 1001 a second skip runs to completion.
    puzzle->OnMessage(1001);
    puzzle->Skip();
    EXPECT_TRUE(puzzle->IsComplete());
}

// A level that answers the break at once (new tool, 1001) lets a skip run on to the end; the broken
// scalpel whose timer had not run out yet is used up with the puzzle, not left in the inventory.
TEST_F(BricksTest, ASkipThroughTheBreakAnsweredAtOnceUsesTheBrokenScalpelUp)
{
    // On the second action, the break, the script sends 1001 straight back to the screen, so the
    // skip carries on through to the open wall.
    Open({{kScreen, R"(minigame_bricks_scr = { class = "GMinigameBricks", action_type = 102,
             action = function()
               stage = (stage or 0) + 1
               Log("bricks action")
               if stage == 2 then CPP_SendMessageScreen("minigame_bricks_scr", 1001) end
             end, scrap_count = 2, scrap_to_pause = 4, kill_scalpel_time = 500,
             brick_1 = { "crack_1", "crack_2" }, brick_2 = { "crack_2" }, brick_3 = { "crack_3", "crack_4" },
             brick_4 = { "crack_4", "crack_5" }, brick_5 = { "crack_5", "crack_6" },
             brick_6 = { "crack_6", "crack_7" } },)"}});
    ASSERT_NE(puzzle, nullptr);
    ASSERT_NE(Object("scalpel"), nullptr);
    puzzle->Skip();
    EXPECT_EQ(ActionLog(), "bricks action;bricks action;bricks action;") << "plaster, break, open wall";
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_EQ(Object("scalpel"), nullptr) << "the broken scalpel is used up with the puzzle";
    EXPECT_TRUE(puzzle->CanClose());
    // Sixty frames (960 ms) outlast kill_scalpel_time 500 without the scalpel coming back; the new
    // tool is gone as well.
    RunFrames(60, 16);
    EXPECT_EQ(Object("new_tool_bricks"), nullptr);
}

TEST_F(BricksTest, TheOldestSparkIsTakenWhenAllPlay)
{
    Open();
    ASSERT_EQ(puzzle->GetSparks().size(), 3u);
    ScrapeThePlaster();
    ToolDown(End1(1));
    std::vector<GEmbrixParticleEffect*> taken;
    // Five moves 15 px apart: each takes a spark, and once all three are playing the oldest is
    // restarted, giving the order 0, 1, 2, 0, 1.
    for (int x = 305; x <= 365; x += 15)
    {
        ToolMove(TPoint{x, 205});
        ASSERT_NE(puzzle->GetCurrentSpark(), nullptr);
        EXPECT_TRUE(puzzle->GetCurrentSpark()->IsActive());
        taken.push_back(puzzle->GetCurrentSpark());
        RunFrames(1, 16);
    }
    const std::vector<GEmbrixParticleEffect*>& sparks = puzzle->GetSparks();
    EXPECT_EQ(taken,
              (std::vector<GEmbrixParticleEffect*>{sparks[0], sparks[1], sparks[2], sparks[0], sparks[1]}));
    // sparks[1] was restarted by the fifth move, so it has run for less time than sparks[2].
    EXPECT_LT(sparks[1]->GetElapsed(), sparks[2]->GetElapsed()) << "restarted";
    const GVObject* owner = sparks[1]->GetOwner();
    // (370,205) is only 5 px from the last spark, so no spark is taken and the current one's owner
    // moves to x 370.
    ToolMove(TPoint{370, 205});
    EXPECT_EQ(puzzle->GetCurrentSpark(), sparks[1]) << "5 px from the last spark";
    EXPECT_FLOAT_EQ(owner->GetWorld().delta_x, 370.0f) << "the spark follows the tool";
    ToolUp(TPoint{370, 205});
}

TEST_F(BricksTest, PatchesMarkThemselvesOnceTwoOfTheirCracksHavePasses)
{
    Open();
    ScrapeThePlaster();
    // The first patch starts hidden and is marked only after cracks 1 and 2 have each had a pass.
    const GPatch& patch = *puzzle->GetPatches()[0];
    EXPECT_FALSE(patch.visual->GetWorld().visible);
    Drag({End1(1), End2(1)});
    EXPECT_FALSE(patch.marked);
    Drag({End1(2), End2(2)});
    EXPECT_TRUE(patch.marked);
}

TEST_F(BricksTest, TheWallRoundTripsThroughTheSave)
{
    Open();
    Hold("shpatel");
    offset = GMinigameBricks::kShpatelOffset;
    // One plaster piece is scraped before the first save.
    Click(125 - offset.x, 125 - offset.y);
    std::string saved = SaveText();
    EXPECT_NE(saved.find("scraped_plaster_pieces=\"1\""), std::string::npos) << saved;
    RestoreOnFreshLevel(saved);
    puzzle = static_cast<GMinigameBricks*>(Puzzle(kScreen));
    EXPECT_EQ(puzzle->GetScrapedPlaster(), 1);
    // After the restore the scraped piece is not idle while the other one is, and the uncracked
    // plaster shows invisible.
    EXPECT_FALSE(puzzle->GetPlasterPieces()[0]->idle);
    EXPECT_TRUE(puzzle->GetPlasterPieces()[1]->idle);
    EXPECT_EQ(StateOf("plaster_piece_1"), "scrap");
    EXPECT_EQ(StateOf("plaster_not_cracked"), "invisible");

    // The screen is reopened and ticked before play resumes on the restored puzzle.
    level->OpenScreen(puzzle);
    Tick();
    ScrapeThePlaster();
    Drag({End1(6), End2(6)});
    // Crack 6 has one pass from the drag; crack 1 is destroyed directly, which drops bricks 1 and
    // 2.
    Crack(1).Scrape(2);
    saved = SaveText();
    EXPECT_NE(saved.find("removed_bricks=\"2\""), std::string::npos) << saved;
    RestoreOnFreshLevel(saved);
    puzzle = static_cast<GMinigameBricks*>(Puzzle(kScreen));
    EXPECT_EQ(puzzle->GetPhase(), 1);
    EXPECT_EQ(Removed(), "1,2,");
    EXPECT_EQ(puzzle->GetRemovedBricks(), 2);
    EXPECT_EQ(Destroyed(), "1,2,");
    EXPECT_EQ(Crack(6).scrapeCount, 1);
    EXPECT_EQ(StateOf("crack_6"), "pre_destroy");
    EXPECT_EQ(puzzle->GetScrapedCracks(), 1);
    EXPECT_EQ(puzzle->GetScrapedPlaster(), 2);
    // The restore must log no line that contains "Bricks".
    for (const std::string& line : Log())
        EXPECT_EQ(line.find("Bricks"), std::string::npos) << line;
}

TEST_F(BricksTest, ASaveWhileTheBrokenScalpelIsInTheHandTakesItAway)
{
    // kill_scalpel_time 1000 keeps the broken-scalpel timer running at the save.
    Open({{kScreen, R"(minigame_bricks_scr = { class = "GMinigameBricks", action_type = 102,
             action = function() end, scrap_count = 1, scrap_to_pause = 1, kill_scalpel_time = 1000,
             brick_1 = { "crack_1" }, brick_2 = { "crack_2" }, brick_3 = { "crack_3" }, brick_4 = { "crack_4" },
             brick_5 = { "crack_5" }, brick_6 = { "crack_6", "crack_7" } },)"}});
    ScrapeThePlaster();
    Drag({End1(1), End2(1)});
    ASSERT_TRUE(puzzle->IsBrokenToolTimerRunning());
    const std::string saved = SaveText();
    // The save removes the broken scalpel from the inventory and writes pause="1", so the restored
    // puzzle waits for 1001.
    EXPECT_EQ(Object("scalpel"), nullptr);
    EXPECT_NE(saved.find("pause=\"1\""), std::string::npos) << saved;
    RestoreOnFreshLevel(saved);
    puzzle = static_cast<GMinigameBricks*>(Puzzle(kScreen));
    EXPECT_TRUE(puzzle->IsPaused());
    puzzle->OnMessage(1001);
    EXPECT_TRUE(puzzle->UsesNewTool());
}

TEST_F(BricksTest, ADamagedSaveIsLoggedAndItsPhaseStartsAgain)
{
    // Every case logs a final line naming the screen and saying what was wrong; a value out of
    // range adds a line before it.
    const char* kRefused = "a saved value is refused";
    const struct
    {
        const char* name;
        const char* attributes;
        const char* children;
        int phase;
        const char* logged;
        const char* refused;
    } cases[] = {
        {"no such phase", "current_phase=\"3\"", "", 0, kRefused, "\"current_phase\" is 3, outside 0..1"},
        {"plaster miscounted", "current_phase=\"0\" scraped_plaster_pieces=\"0\"",
         "<plaster_piece hit_test=\"0\"/><plaster_piece hit_test=\"1\"/>", 0, "0 plaster pieces are counted",
         nullptr},
        {"every plaster piece off in phase 0", "current_phase=\"0\" scraped_plaster_pieces=\"1\"",
         "<plaster_piece hit_test=\"0\"/><plaster_piece hit_test=\"0\"/>", 0, "2 of 2 are off the wall",
         nullptr},
        {"plaster counted past its pieces", "current_phase=\"0\" scraped_plaster_pieces=\"2\"", "", 0,
         kRefused, "\"scraped_plaster_pieces\" is 2, outside 0..1"},
        {"bricks miscounted", "current_phase=\"1\" removed_bricks=\"5\"", "<brick remove=\"1\"/>", 1,
         "5 bricks are counted as removed, 1 of 6", nullptr},
        {"every brick out", "current_phase=\"1\" removed_bricks=\"5\"",
         "<brick remove=\"1\"/><brick remove=\"1\"/><brick remove=\"1\"/><brick remove=\"1\"/>"
         "<brick remove=\"1\"/><brick remove=\"1\"/>",
         1, "6 of 6 are out", nullptr},
        {"bricks counted past them", "current_phase=\"1\" removed_bricks=\"6\"", "", 1, kRefused,
         "\"removed_bricks\" is 6, outside 0..5"},
        {"passes below zero", "current_phase=\"1\" removed_bricks=\"0\"",
         "<crack destroy=\"0\" current_scrap=\"-4\"/>", 1, kRefused,
         "\"crack\" \"current_scrap\" is -4, outside 0..1"},
        {"a crack neither standing nor destroyed", "current_phase=\"1\" removed_bricks=\"0\"",
         "<crack destroy=\"2\"/>", 1, kRefused, "\"crack\" \"destroy\" is 2, outside 0..1"},
        {"negative crack count", "current_phase=\"1\" removed_bricks=\"0\" scraped_cracks_count=\"-1\"", "",
         1, kRefused, "\"scraped_cracks_count\" is -1, outside 0..7"},
        {"every crack and one more", "current_phase=\"1\" removed_bricks=\"0\" scraped_cracks_count=\"8\"",
         "", 1, kRefused, "\"scraped_cracks_count\" is 8, outside 0..7"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Open();
        log.Clear();
        TiXmlDocument document;
        // Builds the screen's state element from the case's attributes and children, as a save
        // would hold them.
        document.Parse((std::string("<") + kScreen + " minigame_start=\"1\" " + c.attributes + ">" +
                        c.children + "</" + kScreen + ">")
                           .c_str());
        ASSERT_NE(document.RootElement(), nullptr);
        EXPECT_TRUE(puzzle->LoadState(document.RootElement()));
        const std::vector<std::string> lines = Log();
        // Two lines when a value is refused, otherwise one.
        ASSERT_EQ(lines.size(), c.refused ? 2u : 1u);
        if (c.refused) EXPECT_NE(lines[0].find(c.refused), std::string::npos) << lines[0];
        EXPECT_NE(lines.back().find(kScreen), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find(c.logged), std::string::npos) << lines.back();
        EXPECT_FALSE(puzzle->IsComplete());
        EXPECT_EQ(puzzle->GetPhase(), c.phase);
        EXPECT_EQ(Removed(), "");
        EXPECT_EQ(Destroyed(), "");
        EXPECT_EQ(puzzle->GetRemovedBricks(), 0);
        // The phase starts again: phase 0 puts both plaster pieces back as normal, while phase 1
        // counts both as scraped, and no brick or crack keeps saved progress.
        EXPECT_EQ(puzzle->GetScrapedPlaster(), c.phase == 0 ? 0 : 2);
        EXPECT_EQ(StateOf("plaster_piece_1"), c.phase == 0 ? "normal" : "scrap");
        EXPECT_EQ(StateOf("brick_1"), "normal");
        EXPECT_EQ(ActionLog(), "");
    }
}

TEST_F(BricksTest, ADescriptionWithoutWhatThePuzzleNeedsFailsTheScreen)
{
    const struct
    {
        const char* name;
        std::map<std::string, std::string> overrides;
        const char* logged;
    } cases[] = {
        {"no plaster",
         {{"bricks.xml", ReplacedVisual(kScreen, "name=\"plaster_piece_1\"", "name=\"plaster_1\"")}},
         "no \"plaster_piece_1\""},
        {"no bricks",
         {{"bricks.xml", ReplacedVisual(kScreen, "name=\"brick_1\"", "name=\"block_1\"")}},
         "no \"brick_1\""},
        {"no cracks",
         {{"bricks.xml", ReplacedVisual(kScreen, "name=\"crack_1\"", "name=\"gap_1\"")}},
         "no \"crack_1\""},
        {"a crack without its second end",
         {{"bricks.xml", ReplacedVisual(kScreen, "name=\"end_2\"", "name=\"tip_2\"")}},
         "\"crack_1\" lacks an end"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each renamed visual makes the screen refuse to open, with the given text in the log.
        ExpectScreenRefused(kScreen, c.overrides, c.logged);
    }
}

TEST_F(BricksTest, ASparkWithoutItsEffectIsLeftOut)
{
    // Adds sparks_4 with no effects and sparks_5 with only a "positive" effect before patche_0;
    // neither joins the three sparks.
    Open({{"bricks.xml",
           ReplacedVisual(
               kScreen, "<obj name=\"patche_0\"",
               "<obj name=\"sparks_4\"><states><state name=\"normal\"/></states></obj><obj name=\"sparks_5\">"
               "<states><state name=\"normal\"/></states><effects><effect class=\"GEmbrixParticleEffect\" "
               "name=\"positive\" script=\"fx/spark.embrix\"/></effects></obj><obj name=\"patche_0\"")}});
    EXPECT_EQ(puzzle->GetSparks().size(), 3u);
    bool logged = false;
    for (const std::string& line : Log())
        logged = logged || line.find("\"sparks_5\" has no particle effect \"negative\"") != std::string::npos;
    EXPECT_TRUE(logged);
    ScrapeThePlaster();
    ToolDown(End1(1));
    // Nine moves over 120 px still find a current spark among the three that remain.
    for (int x = 305; x <= 425; x += 15)
        ToolMove(TPoint{x, 205});
    EXPECT_NE(puzzle->GetCurrentSpark(), nullptr);
    ToolUp(TPoint{425, 205});
}

} // namespace
} // namespace KV50::Test
