// The kitchen's save of the keeper's house with its goals forged or lost (support/house_restored.h): an
// index outside the house's goals or no number, no index, an empty "goals" and none at all. Each is
// refused with its line, and the goals go on past those the rooms show done: the cooking, as the
// game's own save has it, and the house plays on to its medal.

#include "support/house_restored.h"

namespace KV50::Test
{
namespace
{

const std::string kGoalHead = "<goal index=\"4\" finished_targets=\"2\">";
const std::string kGoesOn = "; the goals go on at index 4, past those the level shows done";

std::string WithGoalHead(const std::string& save, const std::string& head)
{
    return SwapOnce(save, kGoalHead, head);
}

// The save's goals element, whole with its line.
std::string GoalsElement(const std::string& save)
{
    const size_t from = save.find("    <goals>");
    const size_t to = save.find("</goals>\n");
    return save.substr(from, to + 9 - from);
}

TEST(HouseForgedGoalsPlaythroughTest, GoalsForgedOrLostGoOnPastWhatTheRoomsShowDone)
{
    PlayHouseRestored({
        {"a goal before the first",
         [](const std::string& save)
         { return WithGoalHead(save, "<goal index=\"-1\" finished_targets=\"2\">"); },
         {"\"goals/goal\" \"index\" is -1, outside 0..8" + kGoesOn}},
        {"a goal far past the last",
         [](const std::string& save)
         { return WithGoalHead(save, "<goal index=\"999999\" finished_targets=\"2\">"); },
         {"\"goals/goal\" \"index\" is 999999, outside 0..8" + kGoesOn}},
        {"the largest index",
         [](const std::string& save)
         { return WithGoalHead(save, "<goal index=\"2147483647\" finished_targets=\"2\">"); },
         {"\"goals/goal\" \"index\" is 2147483647, outside 0..8" + kGoesOn}},
        {"an index that is no number",
         [](const std::string& save)
         { return WithGoalHead(save, "<goal index=\"abc\" finished_targets=\"2\">"); },
         {"\"goals/goal\" \"index\" holds no number" + kGoesOn}},
        {"no index",
         [](const std::string& save) { return WithGoalHead(save, "<goal finished_targets=\"2\">"); },
         {"\"goals/goal\" \"index\" is missing" + kGoesOn}},
        {"an empty goals element",
         [](const std::string& save) { return SwapOnce(save, GoalsElement(save), "    <goals />\n"); },
         {"\"goals\" holds no goal" + kGoesOn}},
        {"no goals element",
         [](const std::string& save) { return SwapOnce(save, GoalsElement(save), ""); },
         {"no \"goals\"" + kGoesOn}},
    });
}

} // namespace
} // namespace KV50::Test
