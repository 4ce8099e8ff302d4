/*
 * Fills the game's two by-name factories with the mini-game classes and gives the puzzles' item
 * names their IDs in the name registry. Each puzzle screen is registered under its class-name
 * string, with the factory's Make template as its maker. Each draw effect is registered under the
 * header's name constant, with a lambda that builds a fresh instance. All three stages run in one
 * call, which has to happen before either factory is asked for one of these names.
 */
#include "game/minigames/minigame_classes.h"

#include "game/flow/game_class_factory.h"
#include "game/flow/name_registry.h"
#include "game/minigames/anagram.h"
#include "game/minigames/box_lizard.h"
#include "game/minigames/bricks.h"
#include "game/minigames/chess_knight.h"
#include "game/minigames/circles.h"
#include "game/minigames/debug_phys_draw_effect.h"
#include "game/minigames/electrical_cable.h"
#include "game/minigames/elevator_lock.h"
#include "game/minigames/glue_path_effect.h"
#include "game/minigames/manacles.h"
#include "game/minigames/minigame.h"
#include "game/minigames/monkey_box.h"
#include "game/minigames/plate.h"
#include "game/minigames/prism.h"
#include "game/minigames/puzzle_blocks.h"
#include "game/minigames/rays_effect.h"
#include "game/minigames/toggles.h"
#include "game/minigames/torn_note.h"
#include "game/visual/effect_list.h"
#include "game/visual/visual_factory.h"

namespace
{

// Requests the puzzle's static type info, then binds the name to Make<Puzzle>, so the factory
// builds a Puzzle for that name; the name is used as given and not checked against the class.
template <class Puzzle> void RegisterPuzzle(GGameClassFactory& factory, const char* name)
{
    Puzzle::StaticTypeInfo();
    factory.RegisterScreen(name, &GGameClassFactory::Make<Puzzle>);
}

} // namespace

void RegisterMinigames(GGameClassFactory& factory, GIVFactory& visuals)
{
    // The base class's type info is requested ahead of every puzzle's.
    GMinigame::StaticTypeInfo();
    RegisterPuzzle<GMinigamePuzzleBlocks>(factory, "GMinigamePuzzleBlocks");
    RegisterPuzzle<GMinigameChessknight>(factory, "GMinigameChessknight");
    RegisterPuzzle<GMinigameCircles>(factory, "GMinigameCircles");
    RegisterPuzzle<GMinigameElectricalCable>(factory, "GMinigameElectricalCable");
    RegisterPuzzle<GMinigameBoxLizard>(factory, "GMinigameBoxLizard");
    RegisterPuzzle<GMinigameRubik>(factory, "GMinigameRubik");
    RegisterPuzzle<GMinigamePrizma>(factory, "GMinigamePrizma");
    RegisterPuzzle<GMinigameNumber>(factory, "GMinigameNumber");
    RegisterPuzzle<GMinigamePlate>(factory, "GMinigamePlate");
    RegisterPuzzle<GMinigameToggles>(factory, "GMinigameToggles");
    RegisterPuzzle<GMinigameMonkeyBox>(factory, "GMinigameMonkeyBox");
    RegisterPuzzle<GMinigameAnnagramma>(factory, "GMinigameAnnagramma");
    RegisterPuzzle<GMinigameManacles>(factory, "GMinigameManacles");
    RegisterPuzzle<GMinigameBricks>(factory, "GMinigameBricks");

    MGluePathEffect::StaticTypeInfo();
    // Each lambda returns a new instance owned by the returned unique_ptr, so every request gets
    // its own effect.
    visuals.RegisterEffectClass(kGluePathEffectName,
                                []() -> std::unique_ptr<GIVEffect>
                                { return std::make_unique<MGluePathEffect>(); });

    visuals.RegisterEffectClass(
        kRaysEffectName, []() -> std::unique_ptr<GIVEffect> { return std::make_unique<MRaysEffect>(); });

    GDebugPhysDrawEffect::StaticTypeInfo();
    visuals.RegisterEffectClass(kDebugPhysDrawEffectName,
                                []() -> std::unique_ptr<GIVEffect>
                                { return std::make_unique<GDebugPhysDrawEffect>(); });

    GNameIdRegistry& names = GNameIdRegistry::Instance();
    // GetId's result is dropped: the call is made only so that each of these names has its ID in
    // the registry from start-up on.
    for (const char* item : {"glue", "shpatel", "scalpel", "new_tool_bricks"})
        names.GetId(item);
}
