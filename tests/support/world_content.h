#pragma once

// The world's test level: tiny visual descriptions and a level script, written below an assets
// folder. The script's actions act through the level's "CPP_" functions. Level 1 has two locations
// ("hall_scr" and the scrolling "garden_scr"), close-ups
// ("desk_cu" 500 px high, "shelf_cu" 530 px high, "hairnet_scr"), objects with accept lists, a key box
// with two keys, a pipette with a source and a receiver, a television, an active zone and point,
// lizards with their net, a find-items set of two gems, and three goals: a sequential one of three
// steps, a parallel one of two threads with lazy texts, and one whose action starts a scene; the
// find-items pictures and the firefly ("hint_firefly.xml" with its flights and place states for the
// hall (three), the garden's halves, the desk and the shelf). Also the game cursor's description,
// "cursor/cursor.xml".

#include <string>
#include <utility>
#include <vector>

namespace KV50::Test
{

// Paths below the assets folder and their contents.
const std::vector<std::pair<std::string, std::string>>& WorldContentFiles();

// The level script's text (tests add lines such as a "level_hints" table to it).
const std::string& WorldLevelScript();
// A find-items picture "fi_<name>.xml": states "show" (32 ms), "fly" (a curve the row aims) and
// "on_panel". Level 1 has them for sixteen of its objects, the gems and the hall's things.
std::string FindItemDescription(const std::string& name);
// The firefly "hint_firefly.xml": its twelve states (the flights timed, "fly_to_panel" and
// "fly_from_panel" with easing animators on "obj_x" and "obj_y"), a 20 x 20 hit area round its
// position, and the level's place states.
std::string FireflyDescription();

// The level script's path and the visual factory's folder the content expects.
inline constexpr const char* kWorldScript = "scripts/levels/level_1.lua";
inline constexpr const char* kWorldXmlFolder = "xml/";

// An object of a description: a rectangle of hit area (w x h from its position), its states and
// attributes, and children.
std::string VisualObject(const std::string& name, int x, int y, int w, int h, const std::string& states = "",
                         const std::string& attributes = "", const std::string& children = "");

} // namespace KV50::Test
