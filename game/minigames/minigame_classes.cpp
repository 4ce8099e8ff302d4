#include "game/minigames/minigame_classes.h"

#include "game/minigames/minigame.h"

void RegisterMinigameClasses()
{
    GMinigame::StaticTypeInfo();
}
