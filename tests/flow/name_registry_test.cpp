/*
 * Checks the name-id registry, the scene-script registry and two text helpers that sit beside
 * them. Names listed at start-up hold ids 1 to 21 in a fixed order, id 0 is the null id, and later
 * names get the next counter value on first request and keep it through Compact. ParseNameIdList
 * and SplitTextLines are checked against tables of edge cases. Start-up scenes get fixed ids,
 * while Reset forgets level scenes and hands a re-resolved one a new id.
 */
#include "game/flow/name_registry.h"
#include "game/flow/scene_script_registry.h"
#include "game/flow/text_lines.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace
{

using KV50::str;

// Null ids become "<null>" so that whole lists can be compared as strings, and so that a null
// entry left by parsing shows up in a failure message.
std::vector<std::string> Names(const std::vector<GNameId>& ids)
{
    std::vector<std::string> names;
    for (GNameId id : ids)
        names.push_back(id.IsNull() ? "<null>" : id.GetName().CStr());
    return names;
}

TEST(NameRegistryTest, TheStartUpConstantsHoldTheFirstIdsInTheirOrder)
{
    const char* const inOrder[] = {"lizards",
                                   "net",
                                   "telephon",
                                   "tv",
                                   "stairs",
                                   "stairs_pult_scr",
                                   "minigame_puzzle_blocks_scr",
                                   "glue",
                                   "hairnet_scr",
                                   "code_safe",
                                   "acc_mps_cloth",
                                   "acc_t_d_keyhole",
                                   "gates_scr",
                                   "nail_on_wall",
                                   "shpatel",
                                   "scalpel",
                                   "new_tool_bricks",
                                   "letter_w",
                                   "letter_n",
                                   "letter_t",
                                   "letter_u"};
    // Ids count from 1 because 0 is the null id, so the list's first name, "lizards", must hold id
    // 1 and "letter_u" id 21.
    for (size_t i = 0; i < std::size(inOrder); ++i)
        EXPECT_EQ(GNameIdRegistry::Instance().FindId(inOrder[i]).GetId(), int(i) + 1) << inOrder[i];
    const GNameIdConstants& ids = NameIds();
    EXPECT_EQ(std::string(ids.accTDKeyhole.GetName().CStr()), "acc_t_d_keyhole");
    EXPECT_EQ(ids.letterU.GetId(), 21);
    EXPECT_TRUE(ids.null.IsNull());
    EXPECT_EQ(ids.null, GNameId());
}

TEST(NameRegistryTest, NamesGetAnIdOnFirstRequestAndKeepIt)
{
    GNameIdRegistry& registry = GNameIdRegistry::Instance();
    EXPECT_EQ(registry.GetId(""), NullNameId());
    EXPECT_EQ(registry.GetId("").GetId(), 0);

    // The counter is the id the next new name will get, so this test does not depend on what other
    // tests have registered before it.
    const int32_t next = registry.GetCounter();
    const GNameId first = registry.GetId("nr_first_name");
    EXPECT_EQ(first.GetId(), next);
    EXPECT_EQ(registry.GetId("nr_first_name"), first);
    EXPECT_EQ(registry.GetId("nr_second_name").GetId(), next + 1);
    // Case and bytes tell names apart; looking up makes nothing.
    EXPECT_NE(registry.GetId("NR_FIRST_NAME"), first);
    EXPECT_TRUE(registry.FindId("nr_never_asked").IsNull());
    // Three ids were made: nr_first_name, nr_second_name and NR_FIRST_NAME; FindId on an unknown
    // name added none.
    EXPECT_EQ(registry.GetCounter(), next + 3);

    // Leaving a level compacts the registry without renumbering anything.
    const size_t count = registry.GetCount();
    registry.Compact();
    EXPECT_EQ(registry.GetCount(), count);
    EXPECT_EQ(registry.GetCounter(), next + 3);
    EXPECT_EQ(registry.GetId("nr_first_name"), first);
    EXPECT_EQ(std::string(first.GetName().CStr()), "nr_first_name");
    EXPECT_EQ(registry.NullId().GetId(), 0);
}

TEST(NameRegistryTest, ParseNameIdListStopsAtTheFirstEmptyPiece)
{
    const struct
    {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"a,b", {"a", "b"}}, {"a,,b", {"a"}},       {"a,", {"a", "<null>"}}, {",a", {}},
        {"", {"<null>"}},    {"a, b", {"a", " b"}}, {"solo", {"solo"}},
    };
    for (const auto& c : cases)
    {
        // Each list starts with a leftover entry that no case expects, which shows the parse
        // replaces the list rather than appending to it.
        std::vector<GNameId> list = {GNameIdRegistry::Instance().GetId("left over")};
        ParseNameIdList(c.text, list);
        EXPECT_EQ(Names(list), c.names) << '"' << c.text << '"';
    }
}

TEST(NameRegistryTest, SplitTextLinesCutsAtTheLastSpaceThatFits)
{
    // Lines hold at most 64 characters: 130 'z's with no space give lines of 64, 64 and 2, and a
    // 70-character word on the third line is cut to 64.
    const std::string x64(64, 'x');
    // 65 characters with a space at index 10.
    const std::string spaced = std::string(10, 'a') + " " + std::string(54, 'b');
    // Line 1 full, line 2 cut at a space, line 3 longer than a line.
    const std::string three = std::string(60, 'a') + " " + std::string(60, 'b') + " " + std::string(70, 'c');
    const std::string noSpace(130, 'z');
    const struct
    {
        std::string text;
        int count;
        size_t length1, length2, length3;
    } cases[] = {
        {"", 1, 0, 0, 0},       {x64, 1, 64, 0, 0},      {spaced, 2, 10, 54, 0},
        {three, 3, 60, 60, 64}, {noSpace, 3, 64, 64, 2},
    };
    for (const auto& c : cases)
    {
        const GTextLines lines = SplitTextLines(str(c.text.c_str()));
        EXPECT_EQ(lines.count, c.count) << c.text;
        EXPECT_EQ(size_t(lines.line1.Length()), c.length1) << c.text;
        EXPECT_EQ(size_t(lines.line2.Length()), c.length2) << c.text;
        EXPECT_EQ(size_t(lines.line3.Length()), c.length3) << c.text;
    }
    EXPECT_EQ(std::string(SplitTextLines(str(spaced.c_str())).line2.CStr()), std::string(54, 'b'));
    EXPECT_EQ(std::string(SplitTextLines(str(three.c_str())).line3.CStr()), std::string(64, 'c'));
}

TEST(SceneScriptRegistryTest, StartUpScenesKeepTheirIdsAndLevelScenesAreForgottenOnLeaving)
{
    GSceneScriptRegistry& registry = GSceneScriptRegistry::Instance();
    // Start-up scenes get ids 2 and 4 whatever level is passed, while a level scene gets an even
    // id of at least 6 and a path under that level's folder.
    const GSceneScriptId common = registry.Resolve("common_minigame_finished", 7);
    EXPECT_EQ(common.GetId(), 2);
    EXPECT_EQ(std::string(common.GetPath().CStr()), "scripts/scenes/common_minigame_finished.lua");
    EXPECT_EQ(registry.Resolve("common_mg_finished_with_compl", 1).GetId(), 4);
    EXPECT_EQ(registry.Resolve("", 3), NullSceneScriptId());
    EXPECT_EQ(NullSceneScriptId().GetId(), 0);

    const GSceneScriptId x = registry.Resolve("x", 3);
    EXPECT_EQ(std::string(x.GetPath().CStr()), "scripts/scenes/level_3/x.lua");
    EXPECT_EQ(x.GetId() % 2, 0);
    EXPECT_GE(x.GetId(), 6);
    // Known in any level until the level is left.
    EXPECT_EQ(registry.Resolve("x", 9), x);
    EXPECT_EQ(registry.Register("x", "elsewhere.lua"), x);
    // Apart: the order in which the two calls of one expression run is the compiler's choice.
    const int next = registry.NextSceneId();
    EXPECT_EQ(next, registry.GetSceneCounter());

    // Reset zeroes the scene counter but keeps ids moving on: "x" comes back with its old id plus
    // 2, and the start-up scenes keep theirs.
    registry.Reset();
    EXPECT_EQ(registry.GetSceneCounter(), 0);
    EXPECT_EQ(registry.NextSceneId(), 1);
    const GSceneScriptId again = registry.Resolve("x", 4);
    EXPECT_EQ(std::string(again.GetPath().CStr()), "scripts/scenes/level_4/x.lua");
    EXPECT_EQ(again.GetId(), x.GetId() + 2);
    // The handle of the forgotten entry still reads.
    EXPECT_EQ(std::string(x.GetPath().CStr()), "scripts/scenes/level_3/x.lua");
    EXPECT_EQ(registry.Resolve("common_minigame_finished", 4), common);
    EXPECT_EQ(registry.Resolve("common_mg_finished_with_compl", 4).GetId(), 4);
}

} // namespace
