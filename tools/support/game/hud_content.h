#pragma once

// The HUD's descriptions for tests and benchmarks, written below an assets folder: "items_panel.xml" (a top
// part that slides, the middle part under it holding the items, the open and menu buttons and the hover
// text), "right_panel.xml" (the goal button with its blink, five hint places, the hint arrow),
// "goal_panel.xml" (three text lines with their sweep, a close button), "hint_text.xml" (three lines with
// their reveal) and "mist_smoke.xml"; and the pictures they draw, "hud/bar.png", "hud/panel.png",
// "hud/button.png", "hud/item.png" and "hud/room.png". And the HUD's level, level 2: one location "room_scr"
// (of the class "THudScreen", which a test or benchmark registers) with twenty gems "gem_1".."gem_20" in a
// row (each flies into the inventory when clicked), an amulet made of two shards, and a chest that accepts
// gem 1; the game script with two goal colours (blue, half-transparent red) and a remark delay of 4000 ms.

#include "render/texture.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace KV50
{

// Paths below the assets folder and their contents.
const std::vector<std::pair<std::string, std::string>>& HudContentFiles();

// The HUD level's script path.
inline constexpr const char* kHudLevelScript = "scripts/levels/level_2.lua";
inline constexpr int kHudGems = 20;

// The pictures by name, made as engine textures (the renderer's texture creators must be there).
std::map<std::string, TTexturePtr> MakeHudPictures();
// A texture of the engine whose pixels (0xAARRGGBB) the function gives.
TTexturePtr MakeHudTexture(int width, int height, const std::function<uint32_t(int, int)>& pixel);

// A text object of the HUD: centred on its position, one style of the built-in font.
std::string HudTextObject(const std::string& name, int x, int y, int w, int h, const std::string& inner = "");

} // namespace KV50
