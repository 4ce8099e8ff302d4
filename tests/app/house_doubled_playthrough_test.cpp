// The kitchen's save of the keeper's house with elements written twice, the second other than the first,
// and with names the house does not have (support/house_restored.h). The first of each is kept and the
// rest left out, each with its line, and the house plays on to its medal as from the game's own save:
// the cooker's knob written again as gone no longer takes the knob away.

#include "support/house_restored.h"

namespace KV50::Test
{
namespace
{

// The element, then its second copy.
std::string Twice(const std::string& save, const std::string& element, const std::string& second)
{
    return SwapOnce(save, element, element + second);
}

TEST(HouseDoubledPlaythroughTest, ElementsWrittenTwiceKeepTheFirstAndUnknownNamesAreLeftOut)
{
    PlayHouseRestored({
        {"the cooker's knob twice, the second gone",
         [](const std::string& save)
         {
             return Twice(
                 save,
                 "<cooker_knob en=\"1\" emc=\"8\" v=\"1\" md=\"0\" dis_txt=\"lev3_cooker_herbs_out\" />",
                 "<cooker_knob en=\"3\" emc=\"-1\" v=\"0\" md=\"0\" dis_txt=\"\" />");
         },
         {"\"objects/cooker_knob\" is written twice; the first is kept"}},
        {"the cooker's close-up twice, the second shut",
         [](const std::string& save)
         {
             return Twice(save,
                          "<cooker_scr csl=\"0\" can_s=\"0\" en=\"1\" can_cl=\"1\" oip=\"1\" nwo=\"0\" "
                          "can_suc=\"0\" />",
                          "<cooker_scr csl=\"0\" can_s=\"0\" en=\"0\" can_cl=\"0\" oip=\"0\" nwo=\"1\" "
                          "can_suc=\"1\" />");
         },
         {"\"screens/cooker_scr\" is written twice; the first is kept"}},
        {"the herbs' set twice, the second with none taken",
         [](const std::string& save)
         { return Twice(save, "<herbs take_items=\"3\" />", "<herbs take_items=\"0\" />"); },
         {"\"find_items_set/herbs\" is written twice; the first is kept"}},
        {"the goal twice, the second the first goal",
         [](const std::string& save)
         {
             return SwapOnce(save, "</goal>\n    </goals>",
                             "</goal><goal index=\"0\" finished_targets=\"0\" /></goals>");
         },
         {"\"goals/goal\" is written twice; the first is kept"}},
        {"a target twice, the second done",
         [](const std::string& save)
         {
             return Twice(save, "<cooker_scr action_used=\"0\" active=\"1\" />",
                          "<cooker_scr action_used=\"1\" active=\"0\" />");
         },
         {"\"goals/goal/cooker_scr\" is written twice; the first is kept"}},
        {"names the house does not have",
         [](const std::string& save)
         {
             std::string forged = Twice(save, "<herbs take_items=\"3\" />", "<nettles take_items=\"1\" />");
             forged = Twice(forged, "<net />", "<ghost />");
             forged = SwapOnce(forged, "<objects>", "<objects><ghost en=\"3\" v=\"0\" />");
             forged = SwapOnce(forged, "<screens>", "<screens><cellar_scr en=\"1\" />");
             forged = Twice(forged, "<safe_key />", "<crowbar />");
             forged = Twice(forged, "<goal index=\"4\" finished_targets=\"2\">",
                            "<cellar_scr action_used=\"1\" active=\"0\" />");
             return SwapOnce(forged, "<kitchen_scr />\n    </show_screens>",
                             "<cellar_scr /><kitchen_scr />\n    </show_screens>");
         },
         {"\"find_items_set/nettles\" names no find-items set of the level; it is left out",
          "\"item_panel/crowbar\" names no object of the level; it is left out",
          "\"deleted_objects/ghost\" names no object of the level; it is left out",
          "\"objects/ghost\" names no object of the level; it is left out",
          "\"screens/cellar_scr\" names no screen of the level; it is left out",
          "\"show_screens/cellar_scr\" names no screen of the level; it is left out",
          "\"goals/goal/cellar_scr\" names no target of the goal; it is left out"}},
    });
}

} // namespace
} // namespace KV50::Test
