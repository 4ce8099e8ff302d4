// The content check of a hidden-object location: a sound location has no problems; a script that
// lacks call-outs, list names no description holds, a group that names nothing, a hidden object
// without the states of a find and a panel without its objects are each named with file and line.

#include "game/world/hidden_object/ho_location_check.h"
#include "support/ho_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

// Runs CheckLocationContent over a location's script, scene, panel and sub-location files, and
// turns each reported problem into a std::string so whole lists can be compared with EXPECT_EQ.
// One test expects the fixture's stock location to give an empty list. The other writes broken
// assets and expects the first five problems in a fixed order, finds the rest anywhere in the
// list, and then tries two scripts that cannot be read as a location. Every problem starts with
// "path:line:".
class HOLocationCheckTest : public THOFixture
{
protected:
    // Keeps the order the check reports in, which the comparison of the first five problems
    // depends on.
    std::vector<std::string> Check(const GHOLocationFiles& files)
    {
        std::vector<std::string> lines;
        for (const str& problem : CheckLocationContent(files))
            lines.push_back(problem.CStr());
        return lines;
    }
};

TEST_F(HOLocationCheckTest, ASoundLocationHasNoProblems)
{
    EXPECT_EQ(Check({"scripts/ho_test.lua", "ho/scene.xml", "ho/panel.xml", {"ho/sub0.xml"}}),
              std::vector<std::string>{});
}

TEST_F(HOLocationCheckTest, EveryProblemIsNamedWithItsFileAndLine)
{
    // Defines three of the five call-outs. object_1 names one real object and one unknown one,
    // object_2 names nothing in the scene, and bg_list points at an object that does not exist.
    WriteAsset("scripts/ho_broken.lua", R"(function OnInit() end
function OnMouseDown() return false end
function OnMouseUp() end
ho_list1 = {
    object_1 = { "key", "ghost" },
    object_2 = { "phantom" },
    object_3 = { "plain" },
}
bg_list = { bg_object_1 = { "nowhere" } }
)");
    // "key" has only a "normal" state. "plain" has every state of a find, but its "fly_inv" begins
    // with a plain anim.
    WriteAsset("xml/ho/plain.xml", R"(<obj name="root"><childs>
<obj name="key"><states><state name="normal"/></states></obj>
<obj name="plain"><states><state name="can_not_search"/><state name="can_search"/><state name="found"/>
<state name="fly_inv"><anim time="10"/></state><state name="invisible"/></states></obj>
</childs></obj>)");
    // The panel holds only "done_effects", with no states, so each required panel object is also
    // reported missing.
    WriteAsset("xml/ho/bare_panel.xml",
               R"(<obj name="panel"><childs><obj name="done_effects"/></childs></obj>)");
    // "ho/missing.xml" is never written, and its failure is reported against the script's first
    // line.
    const std::vector<std::string> problems =
        Check({"scripts/ho_broken.lua", "ho/plain.xml", "ho/bare_panel.xml", {"ho/missing.xml"}});
    const std::vector<std::string> expected = {
        "scripts/ho_broken.lua:1: the call-out OnMouseIn is not defined: the window would end the program",
        "scripts/ho_broken.lua:1: the call-out OnMouseOut is not defined: the window would end the program",
        "scripts/ho_broken.lua:1: the sub-location xml/ho/missing.xml does not load",
        "xml/ho/bare_panel.xml:1: the panel has no \"menu_btn\"",
        "xml/ho/bare_panel.xml:1: the panel has no \"count_hints\"",
    };
    // Guards the begin() + 5 below. Problems past the fifth are checked only for presence, not for
    // order.
    ASSERT_GE(problems.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(problems.begin(), problems.begin() + 5), expected);
    auto has = [&](const std::string& line)
    { return std::find(problems.begin(), problems.end(), line) != problems.end(); };
    EXPECT_TRUE(has("xml/ho/bare_panel.xml:1: the panel has no \"ho_text11\""));
    EXPECT_TRUE(
        has("xml/ho/bare_panel.xml:1: \"done_effects\" has no state \"well_done\": a finished location "
            "never leaves"));
    EXPECT_TRUE(has("xml/ho/plain.xml:2: hidden object \"key\" has no state \"can_search\""));
    EXPECT_TRUE(
        has("scripts/ho_broken.lua:5: ho_list1.object_1 names \"ghost\", which the location does not have"));
    EXPECT_TRUE(has("scripts/ho_broken.lua:6: ho_list1.object_2 names no object of the location"));
    EXPECT_TRUE(has("xml/ho/plain.xml:3: hidden object \"plain\": \"fly_inv\" does not begin with a "
                    "GVFlyFoundItemAnim"));
    EXPECT_TRUE(
        has("scripts/ho_broken.lua:9: bg_list.bg_object_1 names \"nowhere\", which the location does not "
            "have"));

    // With no panel and no sub-locations given, only the last reported line is checked.
    WriteAsset("scripts/ho_nolist.lua", "function OnInit() end");
    EXPECT_TRUE(
        Check({"scripts/ho_nolist.lua", "ho/scene.xml", "", {}}).back().find("has no table \"ho_list1\"") !=
        std::string::npos);
    // A script that errors while loading yields exactly this one problem and nothing else.
    WriteAsset("scripts/ho_fails.lua", "error('no')");
    EXPECT_EQ(Check({"scripts/ho_fails.lua", "ho/scene.xml", "", {}}),
              std::vector<std::string>{"scripts/ho_fails.lua:1: the location script does not run"});
}

} // namespace
} // namespace KV50::Test
