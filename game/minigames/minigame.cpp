#include "game/minigames/minigame.h"

KV_DEFINE_TYPE_INFO(GMinigame, GGameScreen, GGameScreen)
