/*
 * Exercises the three-tile anagram minigame through a test bed that writes assets, seeds the
 * random source and sends mouse input. Open writes the language setting, initialises the session,
 * seeds, starts the level and opens the screen, optionally sending message 1000 to start play.
 * Helpers turn the puzzle into strings: Layout gives each tile's row and place, Free gives each
 * place's free flag, and StateOf gives a tile's visual state. Carry drives a full pick-up and drop
 * with Move, Press and Release. The tests cover language glyphs, shuffle and reset, drops, hint
 * flights, save and restore, damaged saves, broken screen descriptions and a one-tile level.
 */
#include "game/flow/game_session.h"
#include "game/minigames/anagram.h"
#include "game/visual/visual_object.h"
#include "game/world/player_feedback.h"
#include "support/minigame_test_bed.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>

namespace KV50::Test
{
namespace
{

// Screen name shared by Open, Puzzle, ReplacedVisual and the screen overrides in the failure
// cases.
constexpr const char* kScreen = "minigame_annagramma_scr";

class AnagramTest : public TMinigameTestBed
{
protected:
    // The level in the language ("" writes no "annagramma_lang"), the puzzle shown and started.
    GMinigameAnnagramma* Open(const std::string& language = "", bool start = true,
                              const std::map<std::string, std::string>& overrides = {})
    {
        // The settings are written before Init so the session reads the language from them. With
        // an empty language no tag is written, and the first test shows the puzzle then reports
        // "en".
        WriteAsset("settings.xml", language.empty() ? std::string("<settings></settings>")
                                                    : "<settings><annagramma_lang>" + language +
                                                          "</annagramma_lang></settings>");
        session->Init();
        // A fixed seed gives the same shuffle on every Open, so a layout read after loading can be
        // compared later in the same test.
        SeedRandom(400211);
        StartPuzzleLevel(overrides);
        puzzle = static_cast<GMinigameAnnagramma*>(OpenPuzzle(kScreen));
        // Message 1000 starts play; before it, hidden tiles stay in state "novisible", and after
        // it they turn to "will".
        if (puzzle && start) puzzle->OnMessage(1000);
        return puzzle;
    }
    GVObject* Visual(const std::string& name) const
    {
        return GVObject::FindChild(puzzle->GetRootVisual(), name.c_str());
    }
    static TPoint Centre(const GVObject* visual)
    {
        // Aims 25 px right and down of a visual's world position so that a press lands on the
        // visual and not on its corner.
        return TPoint{int(visual->GetWorld().delta_x) + 25, int(visual->GetWorld().delta_y) + 25};
    }
    // Picks the tile (1-based) up and drops it on the place of the row.
    void Carry(int tile, const std::string& row, int place)
    {
        // Tiles are numbered from 1 here, while the letters vector is indexed from 0.
        const TPoint from = Centre(puzzle->GetLetters()[size_t(tile - 1)]->visual);
        Move(from.x, from.y);
        // A press over a tile picks it up; the later press over the target drops it there, and the
        // release ends the gesture.
        Press(from.x, from.y);
        const TPoint to = Centre(Visual(row + std::to_string(place)));
        Move(to.x, to.y);
        Press(to.x, to.y);
        Release(to.x, to.y);
    }
    std::string StateOf(int tile) const
    {
        const GVStateData* state =
            puzzle->GetLetters()[size_t(tile - 1)]->visual->GetStates().GetCurrentState();
        // "-" stands for a tile with no current state, so a comparison still prints readable text.
        return state ? state->GetName().CStr() : "-";
    }
    // Where each tile stands: "a<n>" on the answer row, "p<n>" on the pool row.
    std::string Layout() const
    {
        std::string text;
        // For example "p3,a2,a1" means tile 1 is on pool place 3 and tiles 2 and 3 are on answer
        // places 2 and 1.
        for (const GLetter* letter : puzzle->GetLetters())
            text += (text.empty() ? "" : ",") + std::string(letter->inAnswerRow ? "a" : "p") +
                    std::to_string(letter->currentPosition);
        return text;
    }
    static std::string Free(const std::vector<GLetterSlot>& row)
    {
        std::string text;
        for (const GLetterSlot& place : row)
            text += place.free ? "1" : "0";
        return text;
    }
    // Every tile's visual stands on the place its position names.
    void ExpectVisualsOnTheirPlaces() const
    {
        for (const GLetter* letter : puzzle->GetLetters())
        {
            const auto& row = letter->inAnswerRow ? puzzle->GetAnswerRow() : puzzle->GetPoolRow();
            // Positions are 1-based, like the place names "TruePositionLetters_1" and onward.
            const GVObject* place = row[size_t(letter->currentPosition - 1)].visual;
            // The tile's truePosition is streamed with the failure so the message names the tile
            // that is off its place.
            EXPECT_FLOAT_EQ(letter->visual->GetWorld().delta_x, place->GetWorld().delta_x)
                << letter->truePosition;
            EXPECT_FLOAT_EQ(letter->visual->GetWorld().delta_y, place->GetWorld().delta_y)
                << letter->truePosition;
        }
    }

    // Set by Open, and reassigned after a restore because that builds a fresh puzzle object.
    GMinigameAnnagramma* puzzle = nullptr;
};

TEST_F(AnagramTest, TilesTakeTheGlyphsAndHiddenTilesOfTheSessionsLanguage)
{
    // glyphs are frame indices into the alphabet image, acceptable lists the answer places each
    // tile may take, and hidden is the tile that starts out invisible. In "en" tiles 1 and 3 share
    // glyph 3, so each accepts both places 1 and 3.
    const struct
    {
        const char* language;
        std::vector<int> glyphs;
        std::vector<std::vector<int32_t>> acceptable;
        int hidden;
    } cases[] = {
        {"", {3, 1, 3}, {{1, 3}, {2}, {1, 3}}, 3},
        {"en", {3, 1, 3}, {{1, 3}, {2}, {1, 3}}, 3},
        {"de", {2, 0, 4}, {{1}, {2}, {3}}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.language);
        // Opened without starting, so the hidden tile can be checked in its state from before the
        // start.
        ASSERT_NE(Open(c.language, false), nullptr);
        EXPECT_EQ(puzzle->GetLanguage(), str(*c.language ? c.language : "en"));
        for (int tile = 1; tile <= 3; ++tile)
        {
            const GLetter* letter = puzzle->GetLetters()[size_t(tile - 1)];
            ASSERT_EQ(letter->visual->GetFrames().Count(), 1);
            ASSERT_EQ(letter->visual->GetImages().Count(), 1);
            // Each glyph occupies a 40 px frame, so glyph 3 starts at left 120 and glyph 0 starts
            // at 0.
            EXPECT_EQ(letter->visual->GetFrames().Get(0)->left, 40 * c.glyphs[size_t(tile - 1)]);
            EXPECT_EQ(letter->acceptable, c.acceptable[size_t(tile - 1)]);
            EXPECT_EQ(StateOf(tile), tile == c.hidden ? "novisible" : "normal");
        }
        puzzle->OnMessage(1000);
        EXPECT_EQ(StateOf(c.hidden), "will") << "the start shows the hidden tiles";
    }
}

TEST_F(AnagramTest, TheLoadShufflesTheTilesAndAResetLaysThemOutSoAgain)
{
    Open();
    const std::string shuffled = Layout();
    // The three sorted places must come out as 1, 2, 3: every pool place holds exactly one tile
    // after the shuffle.
    EXPECT_NE(shuffled, "p1,p2,p3") << "ten exchanges of three tiles";
    std::vector<int32_t> places;
    for (const GLetter* letter : puzzle->GetLetters())
    {
        EXPECT_FALSE(letter->inAnswerRow);
        places.push_back(letter->currentPosition);
    }
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<int32_t>{1, 2, 3}));
    ExpectVisualsOnTheirPlaces();

    // Two tiles are put on answer places 2 and 3, so that Reset has something to undo.
    Carry(1, "TruePositionLetters_", 2);
    Carry(2, "TruePositionLetters_", 3);
    EXPECT_EQ(Free(puzzle->GetAnswerRow()), "100");
    // Reset restores the layout from the load, with the full pool and an empty answer row, without
    // shuffling again.
    puzzle->Reset();
    EXPECT_EQ(Layout(), shuffled) << "no new shuffle";
    EXPECT_EQ(Free(puzzle->GetAnswerRow()), "111");
    EXPECT_EQ(Free(puzzle->GetPoolRow()), "000");
    ExpectVisualsOnTheirPlaces();
}

TEST_F(AnagramTest, TilesOfOneGlyphMayTakeEachOthersPlacesAndAPoolDropNeverWins)
{
    Open();
    // Tile 3 is accepted on place 1 because it shares tile 1's glyph; tile 2 goes to its own place
    // 2.
    Carry(3, "TruePositionLetters_", 1);
    Carry(2, "TruePositionLetters_", 2);
    EXPECT_NE(host.cursor, kCursorCarries) << "an answer drop ends the carrying cursor";
    // The last tile goes back to the pool first: no win test, and the carrying cursor stays.
    const TPoint from = Centre(puzzle->GetLetters()[0]->visual);
    Move(from.x, from.y);
    Press(from.x, from.y);
    // Pressing a tile selects it (state "activ") and makes it the carried tile.
    EXPECT_EQ(StateOf(1), "activ");
    EXPECT_EQ(puzzle->GetSelected(), puzzle->GetLetters()[0]);
    const TPoint pool = Centre(puzzle->GetPoolRow()[2].visual);
    Move(pool.x, pool.y);
    // The drop onto pool place 3 leaves nothing carried. The carrying cursor is not reset and no
    // win test runs, even though the other two tiles stand on accepted places.
    Press(pool.x, pool.y);
    EXPECT_EQ(puzzle->GetDragged(), nullptr);
    EXPECT_EQ(host.cursor, kCursorCarries);
    EXPECT_FALSE(puzzle->IsComplete());
    EXPECT_EQ(Layout(), "p3,a2,a1");

    // A drop on a taken place keeps the tile in the hand.
    const TPoint taken = Centre(Visual("TruePositionLetters_1"));
    const TPoint back = Centre(puzzle->GetLetters()[0]->visual);
    // The press picks tile 1 up again from pool place 3. The next press targets answer place 1,
    // which tile 3 holds, so the tile must stay in the hand.
    Press(back.x, back.y);
    Move(taken.x, taken.y);
    Press(taken.x, taken.y);
    EXPECT_NE(puzzle->GetDragged(), nullptr);
    const TPoint last = Centre(Visual("TruePositionLetters_3"));
    Move(last.x, last.y);
    Press(last.x, last.y);
    // Solving logs one action and sets the hint move count to -1, after which ShowHint refuses.
    EXPECT_TRUE(puzzle->IsComplete()) << "tile 1 on place 3 and tile 3 on place 1 spell the word";
    EXPECT_EQ(ActionLog(), "anagram solved;");
    EXPECT_EQ(puzzle->GetHintMoveCount(), -1);
    EXPECT_FALSE(puzzle->ShowHint());
}

TEST_F(AnagramTest, AHintFliesOneTileAndItsLandingASecond)
{
    Open();
    // The firefly starts a hint flight for tile 1. Until it lands, further hints are refused and
    // presses pick up no tile.
    EXPECT_TRUE(SendFirefly(puzzle));
    EXPECT_TRUE(puzzle->IsHintFlight());
    EXPECT_FALSE(puzzle->GetLetters()[0]->idle);
    EXPECT_FALSE(puzzle->ShowHint()) << "no hint while a tile flies";
    const TPoint other = Centre(puzzle->GetLetters()[1]->visual);
    Press(other.x, other.y);
    EXPECT_EQ(puzzle->GetDragged(), nullptr) << "no pick while a tile flies";
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_FALSE(puzzle->IsHintFlight());
    // The flight and the one it starts on landing put tiles 1 and 2 on their answer places. The
    // count then drops to 0 and the chain stops.
    EXPECT_EQ(puzzle->GetHintMoveCount(), 0) << "two tiles flown, the chain ends";
    EXPECT_EQ(Layout().substr(0, 5), "a1,a2");
    ExpectVisualsOnTheirPlaces();
    EXPECT_EQ(StateOf(1), "normal");

    // The second hint flies the last tile. The word counts as solved at once, before that flight
    // has landed.
    EXPECT_TRUE(SendFirefly(puzzle));
    EXPECT_TRUE(puzzle->IsComplete()) << "the last tile's flight solves the word";
    ASSERT_TRUE(RunUntilIdle());
    ExpectVisualsOnTheirPlaces();
    EXPECT_FALSE(puzzle->ShowHint());
}

TEST_F(AnagramTest, AHintExchangesATileWithTheMisplacedOneOnItsPlace)
{
    Open();
    // Tile 3 is put on answer place 2, which it does not accept, so the hint has a misplaced tile
    // to exchange.
    Carry(3, "TruePositionLetters_", 2);
    // Tile 2's pool place is recorded now, because after the hint tile 3 is expected to stand
    // there.
    const int32_t poolOfTwo = puzzle->GetLetters()[1]->currentPosition;
    EXPECT_TRUE(SendFirefly(puzzle));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Layout(), "a1,a2,p" + std::to_string(poolOfTwo)) << "tile 3 went to tile 2's pool place";
    EXPECT_EQ(Free(puzzle->GetAnswerRow()), "001");
    // The expected pool string is "111" with tile 3's new place marked as taken.
    std::string pool = "111";
    pool[size_t(poolOfTwo - 1)] = '0';
    EXPECT_EQ(Free(puzzle->GetPoolRow()), pool);
    ExpectVisualsOnTheirPlaces();
    EXPECT_FALSE(puzzle->IsHintFlight()) << "both flights landed";
    EXPECT_EQ(puzzle->GetHintMoveCount(), 0);
    for (const GLetter* letter : puzzle->GetLetters())
        EXPECT_TRUE(letter->idle);
}

TEST_F(AnagramTest, SkipLaysTheWordAndTheSaveKeepsTheTiles)
{
    Open();
    // Tile 2 only accepts place 2, so putting it on place 1 leaves a misplaced tile in the save.
    Carry(2, "TruePositionLetters_", 1);
    const std::string layout = Layout();
    const std::string saved = SaveText();
    // strTruePosLetter holds the answer row's free flags with a trailing comma. Here place 1 is
    // taken and places 2 and 3 are free.
    EXPECT_NE(saved.find("strTruePosLetter=\"0,1,1,\""), std::string::npos);
    // A save taken while a tile flew holds a point on the way: the tile lands on its place.
    std::string flying = saved;
    const size_t position = flying.find("position=\"", flying.find("<letter "));
    ASSERT_NE(position, std::string::npos);
    // Ten characters is the length of position=", so the first letter gets a point on its way and
    // its saved position moves to a "was" attribute. The restore must still land the tile on its
    // place.
    flying.replace(position, 10, "position=\"33.5,-7.25\" was=\"");
    RestoreOnFreshLevel(flying);
    // The restore builds a new puzzle, so the pointer is fetched again.
    puzzle = static_cast<GMinigameAnnagramma*>(Puzzle(kScreen));
    EXPECT_EQ(Layout(), layout);
    EXPECT_EQ(Free(puzzle->GetAnswerRow()), "011");
    ExpectVisualsOnTheirPlaces();
    EXPECT_EQ(StateOf(3), "will");

    // Skip puts each tile n on answer place n; only x is compared, place by place.
    puzzle->Skip();
    EXPECT_TRUE(puzzle->IsComplete());
    for (int tile = 1; tile <= 3; ++tile)
        EXPECT_FLOAT_EQ(puzzle->GetLetters()[size_t(tile - 1)]->visual->GetWorld().delta_x,
                        Visual("TruePositionLetters_" + std::to_string(tile))->GetWorld().delta_x);
}

TEST_F(AnagramTest, ADamagedSaveIsLoggedAndTheTilesAreLaidOutAsLoaded)
{
    Open();
    const std::string shuffled = Layout();
    const struct
    {
        const char* name;
        const char* letters;
        const char* logged;
        const char* refused;
    } cases[] = {
        {"a place past the row", R"(<letter truePosition="1" currentPosition="9"/>)",
         "a saved value is refused", "\"letterNode/letter\" \"currentPosition\" is 9, outside 1..3"},
        {"a row of free places with one missing",
         R"(<letter/></letterNode><data strTruePosLetter="1,,1"/><letterNode>)", "a saved value is refused",
         "\"data\" \"strTruePosLetter\" holds no list of 3 numbers in 0..1"},
        {"another tile's answer place", R"(<letter truePosition="2"/>)", "tile 1 names the answer place 2",
         nullptr},
        {"a false claim to be placed", R"(<letter isTruePos="1"/>)", "tile 1 is marked placed", nullptr},
        {"two tiles on one place",
         R"(<letter currentPosition="1" isCurentList="1" isTruePos="1"/><letter currentPosition="1" isCurentList="1"/>)",
         "disagree at place 1", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        TiXmlDocument document;
        document.Parse(
            (std::string("<s minigame_start=\"1\"><letterNode>") + c.letters + "</letterNode></s>").c_str());
        EXPECT_TRUE(puzzle->LoadState(document.RootElement()));
        ASSERT_EQ(Log().size(), c.refused ? 2u : 1u);
        if (c.refused) EXPECT_NE(Log()[0].find(c.refused), std::string::npos) << Log()[0];
        EXPECT_NE(Log().back().find(c.logged), std::string::npos) << Log().back();
        EXPECT_EQ(Layout(), shuffled);
        ExpectVisualsOnTheirPlaces();
    }
    // After all the damaged loads, a normal carry still works.
    Carry(1, "TruePositionLetters_", 1);
    EXPECT_EQ(Layout().substr(0, 2), "a1") << "the puzzle plays on";
}

TEST_F(AnagramTest, ADescriptionWithoutRowsOrFramesFailsTheScreen)
{
    // Each case changes one part of the anagram.xml visual or the screen script, and the screen
    // must be refused with the given log text.
    auto replaced = [&](const std::string& from, const std::string& to)
    { return ReplacedVisual(kScreen, from, to); };
    const struct
    {
        const char* name;
        std::map<std::string, std::string> overrides;
        const char* logged;
    } cases[] = {
        {"no alphabet",
         {{"anagram.xml", replaced("name=\"Alphabet\"", "name=\"Alfabet\"")}},
         "\"Alphabet\" is missing"},
        {"no tiles",
         {{"anagram.xml", replaced("name=\"PositionLetters_1\"", "name=\"Letters_1\"")}},
         "\"PositionLetters_1\" is missing"},
        {"an answer place missing",
         {{"anagram.xml", replaced("name=\"TruePositionLetters_3\"", "name=\"TruePosition_3\"")}},
         "3 tiles, 2 answer places, 3 pool places and 3 frames"},
        {"a frame missing",
         {{kScreen,
           R"(minigame_annagramma_scr = { class = "GMinigameAnnagramma", en_letter_frames = "3,1" },)"}},
         "and 2 frames in \"en_letter_frames\" differ"},
        {"no frames",
         {{kScreen, R"(minigame_annagramma_scr = { class = "GMinigameAnnagramma" },)"}},
         "1 frames"},
        {"a glyph the alphabet lacks",
         {{kScreen,
           R"(minigame_annagramma_scr = { class = "GMinigameAnnagramma", en_letter_frames = "3,6,0" },)"}},
         "\"Alphabet\" has no frame 6 (for \"PositionLetters_2\")"},
        {"no landing",
         {{"anagram.xml", replaced("<state name=\"move_hint\">", "<state name=\"move\">")}},
         "has no state \"move_hint\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectScreenRefused(kScreen, c.overrides, c.logged);
    }
}

TEST_F(AnagramTest, OneTileLoadsWithoutAShuffle)
{
    // Tiles 2 and 3 and their answer and pool places are renamed with "x_", and
    // "PositionLetters_2" becomes "Tile_2". Only tile 1 and its places keep the names the screen
    // looks for.
    std::string xml = ReplacedVisual(kScreen, "name=\"PositionLetters_2\"", "name=\"Tile_2\"");
    for (const char* name : {"PositionLetters_3\"", "TruePositionLetters_2\"", "TruePositionLetters_3\"",
                             "PositionForLetters_2\"", "PositionForLetters_3\""})
    {
        const std::string from = std::string("name=\"") + name;
        xml.replace(xml.find(from), from.size(), std::string("name=\"x_") + name);
    }
    log.Clear();
    // A single frame "5" matches the single tile, so the screen opens and logs that there is
    // nothing to shuffle.
    Open("", true,
         {{"anagram.xml", xml},
          {kScreen,
           R"(minigame_annagramma_scr = { class = "GMinigameAnnagramma", en_letter_frames = "5" },)"}});
    ASSERT_NE(puzzle, nullptr);
    bool logged = false;
    for (const std::string& line : Log())
        logged = logged || line.find("1 tile, nothing to shuffle") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(Layout(), "p1");
    // With one tile, one carry to answer place 1 solves the word.
    Carry(1, "TruePositionLetters_", 1);
    EXPECT_TRUE(puzzle->IsComplete());
}

} // namespace
} // namespace KV50::Test
