#include "game/minigames/minigame_classes.h"

#include "game/flow/game_class_factory.h"
#include "game/flow/name_registry.h"
#include "game/minigames/box_lizard.h"
#include "game/minigames/bricks.h"
#include "game/minigames/chess_knight.h"
#include "game/minigames/circles.h"
#include "game/minigames/electrical_cable.h"
#include "game/minigames/elevator_lock.h"
#include "game/minigames/minigame.h"
#include "game/minigames/puzzle_blocks.h"
#include "game/visual/effect_list.h"
#include "game/visual/visual_factory.h"

namespace
{

template <class Puzzle> void RegisterPuzzle(GGameClassFactory& factory, const char* name)
{
    Puzzle::StaticTypeInfo();
    factory.RegisterScreen(name, &GGameClassFactory::Make<Puzzle>);
}

} // namespace

void RegisterMinigames(GGameClassFactory& factory, GIVFactory& visuals)
{
    GMinigame::StaticTypeInfo();
    RegisterPuzzle<GMinigamePuzzleBlocks>(factory, "GMinigamePuzzleBlocks");
    RegisterPuzzle<GMinigameChessknight>(factory, "GMinigameChessknight");
    RegisterPuzzle<GMinigameCircles>(factory, "GMinigameCircles");
    RegisterPuzzle<GMinigameElectricalCable>(factory, "GMinigameElectricalCable");
    RegisterPuzzle<GMinigameBoxLizard>(factory, "GMinigameBoxLizard");
    RegisterPuzzle<GMinigameRubik>(factory, "GMinigameRubik");
    RegisterPuzzle<GMinigameBricks>(factory, "GMinigameBricks");

    // The names are taken now so that no other class can claim them; until an effect is built its
    // creator makes nothing, which a description meets as an unknown class.
    for (const char* name : {kGluePathEffectName, kDebugPhysDrawEffectName, kRaysEffectName})
        visuals.RegisterEffectClass(name, []() -> std::unique_ptr<GIVEffect> { return nullptr; });

    GNameIdRegistry& names = GNameIdRegistry::Instance();
    for (const char* item : {"glue", "shpatel", "scalpel", "new_tool_bricks"})
        names.GetId(item);
}
