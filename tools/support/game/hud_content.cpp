/*
 * Builds the HUD test content as text and textures. The XML strings are put together by
 * concatenation from small builders: plain hit areas, firefly places, pictures and inventory
 * items. Panels nest these under "childs". HudContentFiles pairs each asset path with its content
 * in a static list that is filled once, on the first call. MakeHudPictures fills textures pixel by
 * pixel. Its keys are the images path "hud/" joined with the image names the XML uses, so each
 * picture matches its reference.
 */
#include "tools/support/game/hud_content.h"

#include "core/color.h"

#include <cstdlib>

namespace KV50
{

// The text starts empty and `inner` goes just before the closing tag, so callers add states,
// effects or children.
std::string HudTextObject(const std::string& name, int x, int y, int w, int h, const std::string& inner)
{
    return "<obj class=\"GVTextObject\" name=\"" + name + "\" delta_x=\"" + std::to_string(x) +
           "\" delta_y=\"" + std::to_string(y) + "\"><frames w=\"" + std::to_string(w) + "\" h=\"" +
           std::to_string(h) +
           "\" auto_center=\"5\"><text value=\"\"/><textframes><textframe font=\"__DEFAULT\" size=\"16\" "
           "color=\"255,255,255,255\"/></textframes></frames>" +
           inner + "</obj>";
}

namespace
{

// An object without a picture: a rectangle of hit area from its position.
std::string Area(const std::string& name, int x, int y, int w, int h)
{
    // The hit rectangle runs from the position to (w, h); there are no images or frames.
    return "<obj name=\"" + name + "\" delta_x=\"" + std::to_string(x) + "\" delta_y=\"" + std::to_string(y) +
           "\"><hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"" + std::to_string(w) + "\" dy2=\"" +
           std::to_string(h) + "\"/><states><state name=\"normal\"/></states></obj>";
}

// A firefly place: a square of hit area centred on its position, where a caught firefly sits centred.
std::string Place(const std::string& name, int x, int y, int half)
{
    // Half 18 gives a rectangle from -18 to 18, a square 36 wide centred on (x, y).
    return "<obj name=\"" + name + "\" delta_x=\"" + std::to_string(x) + "\" delta_y=\"" + std::to_string(y) +
           "\"><hit_test class=\"GHTRect\" dx1=\"" + std::to_string(-half) + "\" dy1=\"" +
           std::to_string(-half) + "\" dx2=\"" + std::to_string(half) + "\" dy2=\"" + std::to_string(half) +
           "\"/><states><state name=\"normal\"/></states></obj>";
}

// An object showing a picture of the HUD in one frame of w x h, with a hit area of the same size.
std::string Picture(const std::string& name, int x, int y, int w, int h, const std::string& image,
                    const std::string& states = "", const std::string& children = "",
                    const std::string& extra = "")
{
    const std::string size = "w=\"" + std::to_string(w) + "\" h=\"" + std::to_string(h) + "\"";
    // `states` follows the "normal" state, `extra` (such as effects) comes after the states, and
    // "childs" is written only when there are children.
    return "<obj name=\"" + name + "\" delta_x=\"" + std::to_string(x) + "\" delta_y=\"" + std::to_string(y) +
           "\"><images path=\"hud/\"><img name=\"" + image + "\"/></images><frames><frame " + size +
           "/></frames><hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"" + std::to_string(w) +
           "\" dy2=\"" + std::to_string(h) +
           "\"/><states><state name=\"normal\"><anim frame=\"0\"/></state>" + states + "</states>" + extra +
           (children.empty() ? "" : "<childs>" + children + "</childs>") + "</obj>";
}

std::string ItemsPanel()
{
    // The hover text sits at the middle panel's origin.
    const std::string middle = Picture("middle_panel_items", 0, 40, 200, 470, "panel.png", "",
                                       HudTextObject("hint_text", 0, 0, 160, 24));
    // Only the open button gets the "new_item" state, a 160 ms animation.
    std::string top = Picture("open_item_panel_btn", 150, 5, 40, 30, "button.png",
                              "<state name=\"new_item\"><anim time=\"160\"/></state>");
    top += Picture("menu_btn", 10, 5, 40, 30, "button.png");
    top += middle;
    // The buttons and the middle panel are children of the top bar at y -153, not its siblings.
    return "<obj name=\"items_panel\"><states><state name=\"normal\"/></states><childs>" +
           Picture("top_panel_items", 0, -153, 200, 40, "bar.png", "", top) + "</childs></obj>";
}

std::string RightPanel()
{
    // The goal button has the glow effect under the same name as its "new_goal" state.
    std::string children = Picture("goal_btn", -120, -70, 50, 50, "button.png",
                                   "<state name=\"new_goal\"><anim time=\"320\"/></state>", "",
                                   "<effects><effect class=\"GHighlightGlow\" name=\"new_goal\"/></effects>");
    // Five places at x -300, -260, -220, -180 and -140, all at y -40.
    for (int i = 0; i < 5; ++i)
        children += Place("hint_place_" + std::to_string(i), -300 + 40 * i, -40, 18);
    children += HudTextObject("finditem_hint_text", -500, -100, 200, 24);
    children += Area("arrow_dir_1", 0, 0, 20, 20);
    children += Area("arrow_dir_2", 0, 0, 20, 20);
    children += HudTextObject("arrow_dir_text", 0, 0, 200, 24);
    // The two scroll areas are 660 apart, at x -1000 and -340.
    children += Area("btn_left_scroll_fi", -1000, -40, 20, 30);
    children += Area("btn_right_scroll_fi", -340, -40, 20, 30);
    return "<obj name=\"right_panel\"><states><state name=\"normal\"/></states><childs>" + children +
           "</childs></obj>";
}

std::string GoalPanel()
{
    // Every goal line shares these states and the sweep effect with vel_x 12.
    const std::string line =
        "<states><state name=\"normal\"/><state name=\"blink\"><anim time=\"160\"/></state>"
        "</states><effects><effect class=\"GGoalTextEffect\" name=\"goal_text_eff\" "
        "vel_x=\"12\"/></effects>";
    std::string children;
    for (int i = 1; i <= 3; ++i)
        children += HudTextObject("goal_text_" + std::to_string(i), 512, 40 + 40 * i, 480, 24, line);
    children += Picture("btn_close", 740, 30, 40, 30, "button.png");
    return "<obj name=\"goal_panel\"><states><state name=\"normal\"/><state name=\"show\"/>"
           "<state name=\"hide\"><anim time=\"160\"/></state></states><childs>" +
           children + "</childs></obj>";
}

std::string HintText()
{
    const std::string reveal = "<effects><effect class=\"GHintTextEffect\" name=\"hint_text\"/></effects>";
    std::string children;
    for (int i = 1; i <= 3; ++i)
        children += HudTextObject("hint_text_" + std::to_string(i), 512, 560 + 26 * i, 560, 24, reveal);
    return "<obj name=\"hint_text\"><states><state name=\"normal\"/></states><childs>" + children +
           "</childs></obj>";
}

// An item of the HUD level: 20 x 20 with the inventory's states; the flight is the real one.
std::string Item(const std::string& name, int x, int y, const std::string& children = "")
{
    // The inventory states an item passes through; only "fly_inv" names an animation class.
    const std::string states = "<state name=\"found\"><anim time=\"48\"/></state>"
                               "<state name=\"fly_inv\"><anim class=\"GVFlyFoundItemAnim\"/></state>"
                               "<state name=\"end_fly_inv\"/><state name=\"take_inv\"/>"
                               "<state name=\"take_from_screen\"/><state name=\"active_inv\"/>"
                               "<state name=\"normal_inv\"/><state name=\"hide_numbers\"/>"
                               "<state name=\"show_numbers\"/>";
    // Frame centre (10, 10) and the hit box from -10 to 10 centre the 20 × 20 item on its
    // position.
    return "<obj name=\"" + name + "\" delta_x=\"" + std::to_string(x) + "\" delta_y=\"" + std::to_string(y) +
           "\"><images path=\"hud/\"><img name=\"item.png\"/></images><frames><frame w=\"20\" h=\"20\" "
           "cx=\"10\" cy=\"10\"/></frames><hit_test class=\"GHTRect\" dx1=\"-10\" dy1=\"-10\" dx2=\"10\" "
           "dy2=\"10\"/><states><state name=\"normal\"><anim frame=\"0\"/></state>" +
           states + "</states>" + (children.empty() ? "" : "<childs>" + children + "</childs>") + "</obj>";
}

std::string Room()
{
    std::string items;
    // Ten gems per row, 30 apart, with rows 40 apart: gem_1 at (300, 100), gem_10 at (570, 100),
    // gem_11 at (300, 140) and gem_20 at (570, 140).
    for (int i = 1; i <= kHudGems; ++i)
        items += Item("gem_" + std::to_string(i), 300 + 30 * ((i - 1) % 10), 100 + 40 * ((i - 1) / 10));
    // The amulet carries a text child 16 below its centre.
    items += Item("amulet", 300, 300, HudTextObject("ict", 0, 16, 60, 20));
    items += Item("shard_1", 400, 300);
    items += Item("shard_2", 450, 300);
    items += Area("chest", 600, 400, 100, 80);
    items += Area("window_zone", 800, 200, 100, 100);
    // Below the HUD, which draws in the same visual manager.
    return "<obj name=\"room_scr\" delta_z=\"-100\"><images path=\"hud/\"><img "
           "name=\"room.png\"/></images><frames><frame "
           "w=\"1024\" h=\"768\"/></frames><hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"1024\" "
           "dy2=\"768\"/><states><state name=\"normal\"><anim frame=\"0\"/></state></states><childs>" +
           items + "</childs></obj>";
}

// Log appends each name and ";" to the global `log`, so clicking gem_3 and then the chest leaves
// "gem_3;chest;". The Lua loop to 20 must match kHudGems, or gems in the room XML would have no
// entry.
constexpr const char* kHudLevel = R"(
log = ""
function Log(text) log = log .. text .. ";" end
function OnStartGame() end
function GetSoundScheme() return "" end
-- A tutorial when the game has a tutorial class.
need_tutorial = 1
local items = {
  amulet = { sub_items = 2 }, shard_1 = {}, shard_2 = {},
  chest = { accept_drag = "gem_1", action_type = 2, action = function() Log("chest") end },
}
for i = 1, 20 do
  local name = "gem_" .. i
  items[name] = { action_type = 1, action = function() Log(name); CPP_TakeAsItem(name) end }
end
screens = { room_scr = { class = "THudScreen", items = items,
  active_zones = { window_zone = { disable = 2, text = "zone_text", arrow_x = 850, arrow_y = 250,
                                   text_delta_x = 10, text_delta_y = -20, angle = 90 } } } }
goals = {}
)";

// Goal colours blue and half-transparent red; the remark delay the game gives.
constexpr const char* kGameScript = R"(
goal_colors = { "0,0,255,255", "255,0,0,128" }
delay_between_remark_and_task = 4000
)";

// Only a "smoke" state of 1000 ms besides "normal"; there are no pictures.
constexpr const char* kMistSmoke =
    R"(<obj name="mist_smoke"><states><state name="normal"/><state name="smoke"><anim time="1000"/></state>
</states></obj>)";

} // namespace

// When creation or locking fails, the texture comes back as it is: null, or unfilled.
TTexturePtr MakeHudTexture(int width, int height, const std::function<uint32_t(int, int)>& pixel)
{
    TTexturePtr texture = TTexture::Create(width, height, true, TTexture::kBlankPlain);
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    if (!texture || !texture->Lock(&pixels, &pitch, TTexture::kLockWriteOnly)) return texture;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y * pitch + x] = TColor32(pixel(x, y));
    texture->Unlock();
    return texture;
}

std::map<std::string, TTexturePtr> MakeHudPictures()
{
    std::map<std::string, TTexturePtr> pictures;
    // Each as large as the frames that show it: a blue-grey bar and panel with a lighter rim, a green
    // button, an orange item with dark stripes, and a dim room with a brighter diagonal band.
    auto rimmed = [](int w, int h)
    {
        return MakeHudTexture(w, h,
                              [w, h](int x, int y) {
                                  // With w = 200, columns 0, 1, 198 and 199 (and rows likewise)
                                  // are the rim.
                                  return x < 2 || y < 2 || x >= w - 2 || y >= h - 2 ? 0xFFA0B0C8u
                                                                                    : 0xE0304058u;
                              });
    };
    pictures["hud/bar.png"] = rimmed(200, 40);
    pictures["hud/panel.png"] = rimmed(200, 470);
    pictures["hud/button.png"] = MakeHudTexture(50, 50, [](int, int) { return 0xFF30A050u; });
    pictures["hud/item.png"] =
        MakeHudTexture(20, 20, [](int x, int y) { return (x + y) % 7 ? 0xFFF08020u : 0xFF602000u; });
    pictures["hud/room.png"] = MakeHudTexture(
        1024, 768, [](int x, int y) { return std::abs(x - y) < 48 ? 0xFF40506Au : 0xFF1C2030u; });
    return pictures;
}

const std::vector<std::pair<std::string, std::string>>& HudContentFiles()
{
    // Built once by the function-local static; the level script's entry uses kHudLevelScript, so
    // it sits at "scripts/levels/level_2.lua".
    static const std::vector<std::pair<std::string, std::string>> files = {
        {"xml/items_panel.xml", ItemsPanel()}, {"xml/right_panel.xml", RightPanel()},
        {"xml/goal_panel.xml", GoalPanel()},   {"xml/hint_text.xml", HintText()},
        {"xml/mist_smoke.xml", kMistSmoke},    {"xml/level_2/room_scr.xml", Room()},
        {kHudLevelScript, kHudLevel},          {"scripts/levels/game.lua", kGameScript},
    };
    return files;
}

} // namespace KV50
