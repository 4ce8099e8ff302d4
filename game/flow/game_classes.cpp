/*
 * Runs each subsystem's registration in a fixed order: flow classes, visual classes, world
 * classes, mini-games on both factories, then puzzle screens.
 */
#include "game/flow/game_classes.h"

#include "game/flow/flow_classes.h"
#include "game/flow/game_class_factory.h"
#include "game/minigames/minigame_classes.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_classes.h"
#include "game/world/world_classes.h"

void RegisterGameClasses()
{
    RegisterFlowClasses();
    RegisterVisualClasses(GQWVFactory::Instance());
    RegisterWorldClasses();
    RegisterMinigames(GGameClassFactory::Instance(), GQWVFactory::Instance());
    RegisterPuzzleScreens();
}
