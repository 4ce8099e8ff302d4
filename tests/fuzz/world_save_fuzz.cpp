// Reads arbitrary bytes as a saved game ("saved_data") and restores it onto the world's level, with
// the mini-games' puzzle room and the lounge of puzzle close-ups added to it, before its first tick, as the
// level's restore does, under a control window with the HUD's panels: level data, objects, screens,
// placements, deletions, find-items counts, the find-items row, the fireflies and hints, the inventory with
// its pieces and the item in the hand, the goal texts, the shown screens and the goal path with the scenes
// its targets wait for (replayed, then ticked; a scene "flood" issues commands without waiting, and one
// "waits" issues every command that waits). The restored level is played a little (ticks, presses on its
// objects and panels), saved again, and that save must read back; every object a screen lists must belong
// to the level.
//
// Each input builds its level afresh from the same content; what does not depend on the input is made
// once for the process: the content's files, mounted as the assets, and a prototype of every description
// of the level's screens, which each level clones, as the game's level loader caches them.

#include "core/xml_document.h"
#include "core/xml_shape.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hint_firefly.h"
#include "game/world/hint_system.h"
#include "game/world/hud/game_ctrl.h"
#include "support/minigame_test_bed.h"
#include "support/puzzle_screens_content.h"
#include "support/world_content.h"
#include "tools/support/game/hud_content.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using namespace KV50;
using namespace KV50::Test;

namespace
{

void Check(bool condition)
{
    if (!condition) std::abort();
}

// A scene that issues commands without ever waiting, for saved games that name it.
constexpr const char* kFloodScene = R"(
function Create(name) end
function Resume()
  while true do cmWait(0, 0) end
end
)";

// Every command that waits, one after the other, for saved games that name it: what a save keeps of the
// wait it was in (the time left, the clip's point, the marks of a state, a remark, the find-items row and
// "well done" under way) is read back from them.
constexpr const char* kWaitsScene = R"(
local function Await() if not _IsEnd() then coroutine.yield() end end
local function Play()
  cmShowRemark("remark_a")
  cmWait(100, 100) Await()
  cmSetAnimStateAndWait("garden_scr", 1, "garden_scr_left", "move_left") Await()
  cmPlayVideo("intro", 1000) Await()
  cmAddFindItems("gems") Await()
  cmShowRemarkAndWait("remark_b") Await()
  cmAddItemAndWait("ring", 1) Await()
  cmWellDone() Await()
end
local scene
function Create(name) scene = coroutine.create(Play) end
function Resume()
  local ok, message = coroutine.resume(scene)
  if not ok then return false, message end
  if coroutine.status(scene) == "dead" then return true, 0 end
  return true, -1
end
)";

// Fireflies may settle on the hall and the garden, so saved ones come back onto them; the scene of every
// wait adds the gems to the find-items row.
constexpr const char* kLevelHints =
    "\nlevel_hints = { max_firefly_on_level = 3, "
    "{ screen_name = 'hall_scr', state_count = 3 }, "
    "{ screen_name = 'garden_scr_left', state_count = 1 } }\n"
    "function AddFindItems(name) return CPP_AddFindItems({ 'ruby', 'emerald' }) end\n";

// The HUD, the world's level with the puzzle room, the puzzle screens and the hints, and the scene.
std::map<std::string, std::string> ContentFiles()
{
    std::map<std::string, std::string> files;
    for (const auto& [path, bytes] : HudContentFiles())
        files[path] = bytes;
    for (const auto& [path, bytes] : WorldContentFiles())
        files[path] =
            path == kWorldScript ? bytes + MinigameRoomLua() + PuzzleScreensLua() + kLevelHints : bytes;
    for (const auto& [path, bytes] : MinigameRoomFiles())
        files[path] = bytes;
    for (const auto& [path, bytes] : PuzzleScreensFiles())
        files[path] = bytes;
    files["scripts/scenes/level_1/flood.lua"] = kFloodScene;
    files["scripts/scenes/level_1/waits.lua"] = kWaitsScene;
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TFuzzContent content(ContentFiles());
    const std::string text(reinterpret_cast<const char*>(data), size);
    GHintSystem::Instance().Reset();
    GHintFirefly::ResetNameCounter();
    GLogicalMediator::Instance().SetHintSystem(&GHintSystem::Instance());
    {
        GGameCtrl ctrl;
        ctrl.LoadHud();
        GLevel level;
        level.Load(1, kWorldScript);
        level.RestoreFromText(str(text.c_str()), "fuzz");
        GSceneManager& scenes = GSceneManager::Instance();
        for (int tick = 0; tick < 3; ++tick)
        {
            level.OnTimer();
            scenes.OnTimer();
        }
        for (const TPoint point :
             {TPoint{305, 305}, TPoint{130, 680}, TPoint{150, 540}, TPoint{990, 394}, TPoint{50, 238},
              TPoint{112, 288}, TPoint{277, 115}, TPoint{377, 215}, TPoint{287, 155}})
        {
            ctrl.OnMouseDown(point);
            ctrl.OnMouseUp(point);
            ctrl.OnMouseMove(TPoint{point.x + 9, point.y});
            level.OnTimer();
            ctrl.OnTimer();
        }
        for (const auto& screen : level.GetScreens())
            for (GGameObject* object : screen->GetObjects())
                Check(level.FindObject(object->GetNameId()) == object);
        GGameScreen* current = level.GetCurrentScreen();
        Check(!current || level.FindScreen(current->GetNameId()) == current);

        TXmlDocument again;
        Check(ParseXmlText(again, level.SaveToText().CStr(), "fuzz save"));
        scenes.Clear();
    }
    GLogicalMediator::DestroyInstance();
    return 0;
}
