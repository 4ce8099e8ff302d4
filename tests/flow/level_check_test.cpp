// The content check of a level: each kind of problem is named with its file and line.

#include "game/flow/level_check.h"

#include "core/file.h"
#include "support/world_content.h"
#include "support/world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace KV50::Test
{
namespace
{

// Runs the level content check on a small level 3 built from the fixture's level 1 content, and
// reads the problems and the log as plain strings.
class LevelCheckTest : public TWorldFixture
{
protected:
    // True when any line the fixture logged contains `part` as a substring, so a message can be
    // matched without its prefix.
    bool Logged(const std::string& part) const
    {
        const std::vector<std::string> lines = Log();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // Writes `script` as the level 3 script and returns the check's problem lines for level 3 in
    // the order the check gives them.
    std::vector<std::string> Check(const std::string& script)
    {
        WriteAsset("scripts/levels/level_3.lua", script);
        // Copies level 1's hall_scr description into level 3, so only screens the script adds
        // without a description (cellar_scr, lost_cu) are reported as missing.
        for (const auto& [path, bytes] : WorldContentFiles())
            if (path == "xml/level_1/hall_scr.xml") WriteAsset("xml/level_3/hall_scr.xml", bytes);
        std::vector<std::string> lines;
        // CheckLevelContent yields engine strings, so each is converted through CStr for gtest to
        // compare and print.
        for (const str& line : CheckLevelContent(3, "scripts/levels/level_3.lua"))
            lines.push_back(line.CStr());
        return lines;
    }
};

TEST_F(LevelCheckTest, TheFixtureLevelHasNoProblems)
{
    // The unchanged fixture level 1 is checked with its own script; after the filter below, any
    // problem left fails.
    std::vector<std::string> problems;
    for (const str& line : CheckLevelContent(1, kWorldScript))
        problems.push_back(line.CStr());
    // The fixture's handlers are of a class only its tests register, and its "phantom" has no visual
    // on purpose.
    problems.erase(std::remove_if(problems.begin(), problems.end(),
                                  [](const std::string& p) {
                                      // A problem is dropped if it names the test-only handler
                                      // class or the object "phantom" anywhere in its text.
                                      return p.find("TRecordingWrongDrag") != std::string::npos ||
                                             p.find("\"phantom\"") != std::string::npos;
                                  }),
                   problems.end());
    EXPECT_EQ(problems, std::vector<std::string>{});
}

TEST_F(LevelCheckTest, EveryProblemIsNamedWithItsFileAndLine)
{
    // Script lines in this text: vase is on 5, ghost_obj 6, "bad name" 7, chest 8, small_screens
    // 10, cellar_scr 12, find_items 14, wrong_drag_handlers 15, and the goal targets on 17 to 20.
    const std::vector<std::string> problems = Check(R"(function OnStartGame() end
screens = {
  hall_scr = {
    items = {
      vase = { to_screen = "nowhere_scr" },
      ghost_obj = {},
      ["bad name"] = {},
      chest = { action_type = 2, action_target = "phantom", action = function() end },
    },
    small_screens = { lost_cu = {} },
  },
  cellar_scr = {},
}
find_items = { one = { "vase" }, two = { "vase" }, three = { "unicorn" } }
wrong_drag_handlers = { yeti = "GNailfileTrDoorWrongDragHandler", vase = "GNoSuchClass" }
goals = { { targets = {
  nothing_here = { action_type = 1, action = function() end },
  cellar_scr = { action_type = 100, action = function() end },
  no_set = { action_type = 201, action = function() end },
  vase = { action_type = 2, action_target = "dragon", action = function() end },
} } }
)");
    // A problem about a name the script defines elsewhere points at that definition, not at the
    // use: the goal target vase is reported at 5, not 20, and cellar_scr at 12, not 18. "bad name"
    // gives two problems, one for the name and one for the missing element.
    const char* expected[] = {
        "scripts/levels/level_3.lua:5: object \"vase\" leads to the unknown screen \"nowhere_scr\"",
        "xml/level_3/hall_scr.xml:1: the description has no object \"ghost_obj\" (listed in "
        "scripts/levels/level_3.lua:6)",
        "scripts/levels/level_3.lua:7: object \"bad name\": the name is no XML element name",
        "xml/level_3/hall_scr.xml:1: the description has no object \"bad name\"",
        "scripts/levels/level_3.lua:8: the action of \"chest\" waits for the unknown object \"phantom\"",
        "scripts/levels/level_3.lua:10: screen \"lost_cu\": its description xml/level_3/lost_cu.xml is "
        "missing",
        "scripts/levels/level_3.lua:12: screen \"cellar_scr\": its description xml/level_3/cellar_scr.xml is "
        "missing",
        "scripts/levels/level_3.lua:5: item \"vase\" is listed by the find-items sets",
        "scripts/levels/level_3.lua:14: find item \"unicorn\" of the set \"three\" is no object of the level",
        "scripts/levels/level_3.lua:15: wrong-drag handler for the unknown object \"yeti\"",
        "scripts/levels/level_3.lua:5: wrong-drag handler of \"vase\": \"GNoSuchClass\" is no handler class",
        "scripts/levels/level_3.lua:17: goal target \"nothing_here\" (action type 1) names no object of the "
        "level",
        "scripts/levels/level_3.lua:12: goal target \"cellar_scr\" (action type 100) names no screen of the "
        "level",
        "scripts/levels/level_3.lua:19: goal target \"no_set\" (action type 201) names no find-items set of "
        "the level",
        "scripts/levels/level_3.lua:5: goal target \"vase\": its action waits for the unknown object "
        "\"dragon\"",
    };
    // Each expected text only needs to be found inside some problem, in any order; the message
    // names the one not found.
    for (const char* line : expected)
        EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
                                [&](const std::string& p) { return p.find(line) != std::string::npos; }))
            << line;
    // The count check makes sure there is no problem outside the list, and prints them all if
    // there is.
    EXPECT_EQ(problems.size(), std::size(expected)) << ::testing::PrintToString(problems);
}

// A spent firefly sends the player to a screen by the screen's hint text: a level with fireflies needs
// one in the string table for each of its screens, close-ups too.
TEST_F(LevelCheckTest, ALevelWithFirefliesNeedsAHintTextForEachScreen)
{
    // Writes strings.xml as a spreadsheet with a single row whose label is `label`, so exactly one
    // screen's hint text exists.
    const auto strings = [this](const std::string& label)
    {
        WriteAsset("strings.xml",
                   R"(<?xml version="1.0"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">
 <Worksheet ss:Name="Texts"><Table>
  <Row><Cell><Data ss:Type="String">)" +
                       label +
                       R"(</Data></Cell><Cell><Data ss:Type="String">Look here.</Data></Cell></Row>
 </Table></Worksheet>
</Workbook>
)");
    };
    // Gives the close-up desk_cu a description, so it is a valid screen of level 3.
    WriteAsset("xml/level_3/desk_cu.xml",
               "<obj name=\"desk_cu\"><childs><obj name=\"btn_close\"/></childs></obj>");
    const std::string screens = "function OnStartGame() end\n"
                                "screens = { hall_scr = { small_screens = { desk_cu = {} } } }\n";
    // A level_hints table is what gives the level fireflies; the "no fireflies" case leaves it out
    // and expects no hint problem.
    const std::string hints = "level_hints = { { screen_name = 'hall_scr', state_count = 1 } }\n";
    // `named` holds the screens whose hint text must be reported, in order: with only
    // hint_hall_scr present, desk_cu is named, and the reverse for hint_desk_cu.
    const struct
    {
        const char* name;
        std::string script;
        std::string label;
        std::vector<std::string> named;
    } cases[] = {
        {"fireflies, the close-up's text missing", screens + hints, "hint_hall_scr", {"desk_cu"}},
        {"fireflies, the room's text missing", screens + hints, "hint_desk_cu", {"hall_scr"}},
        {"no fireflies", screens, "other", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        strings(c.label);
        std::vector<std::string> named;
        // Problems of other kinds are filtered out by their "its hint text" wording.
        for (const std::string& problem : Check(c.script))
            if (problem.find("its hint text") != std::string::npos) named.push_back(problem);
        // Stops this case on a count mismatch, printing what was found.
        ASSERT_EQ(named.size(), c.named.size()) << ::testing::PrintToString(named);
        for (size_t i = 0; i < named.size(); ++i)
            EXPECT_EQ(named[i],
                      "scripts/levels/level_3.lua:2: screen \"" + c.named[i] + "\": its hint text \"hint_" +
                          c.named[i] +
                          "\", which a firefly shows to send the player there, is no label of strings.xml");
    }
}

// Each file in cheats/ is read as a saved game and must name an existing level; a_good names level
// 3 and gives no problem.
TEST_F(LevelCheckTest, TheCheatWindowsFilesMustBeSavedGamesNamingALevel)
{
    WriteAsset("cheats/a_good.xml", "<saved_data level=\"3\"/>");
    // Cut off mid-attribute, so it is not a readable saved game.
    WriteAsset("cheats/b_broken.xml", "<saved_data level=");
    WriteAsset("cheats/c_no_level.xml", "<saved_data/>");
    WriteAsset("cheats/d_no_such_level.xml", "<saved_data level=\"999\"/>");
    // A good saved game with room after it, past what a saved game may hold.
    WriteAsset("cheats/e_oversized.xml",
               "<saved_data level=\"3\"/>" + std::string(size_t(kMaxSavedTextBytes), ' '));
    // The expected problems are listed in the order of the files' names, b to e.
    const std::vector<std::string> problems = Check("function OnStartGame() end");
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "cheats/b_broken.xml:1: no saved game that names a level to load",
                            "cheats/c_no_level.xml:1: no saved game that names a level to load",
                            "cheats/d_no_such_level.xml:1: no saved game that names a level to load",
                            "cheats/e_oversized.xml:1: cannot be read or holds more than 4194304 bytes: no "
                            "saved game",
                        }));
    // The missing level is named only in the log; the problem line keeps the general wording.
    EXPECT_TRUE(Logged("cheats/d_no_such_level.xml names level 999, which does not exist"));
    // The logged size is the 23 bytes of `<saved_data level="3"/>` plus the padding of exactly the
    // limit: 23 + 4194304 = 4194327.
    EXPECT_TRUE(
        Logged("Cheat file cheats/e_oversized.xml holds 4194327 bytes, more than 4194304; it is not read"));
}

} // namespace
} // namespace KV50::Test
