#pragma once

// The HUD's test descriptions, written below the assets folder beside the world's test content:
// "items_panel.xml" (a top part that slides, the middle part under it holding the items, the open and
// menu buttons and the hover text), "right_panel.xml" (the goal button with its blink, five hint
// places, the hint arrow), "goal_panel.xml" (three text lines with their sweep, a close button),
// "hint_text.xml" (three lines with their reveal) and "mist_smoke.xml"; and the pictures they draw,
// named "hud/panel.png", "hud/button.png" and "hud/item.png". And the HUD's level, level 2: one
// location "room_scr" with twenty gems "gem_1".."gem_20" in a row (each flies into the inventory when
// clicked), an amulet made of two shards, and a chest that accepts gem 1; the game script with two
// goal colours (blue, half-transparent red) and a remark delay of 4000 ms.

#include <string>
#include <utility>
#include <vector>

namespace KV50::Test
{

// Paths below the assets folder and their contents.
const std::vector<std::pair<std::string, std::string>>& HudContentFiles();

// The HUD level's script path.
inline constexpr const char* kHudLevelScript = "scripts/levels/level_2.lua";
inline constexpr int kHudGems = 20;

// A text object of the HUD: centred on its position, one style of the built-in font.
std::string HudText(const std::string& name, int x, int y, int w, int h, const std::string& inner = "");

} // namespace KV50::Test
