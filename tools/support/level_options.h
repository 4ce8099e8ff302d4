#pragma once

// The options of the tools that build a level from its script, "scripts/<set>/level_<N>.lua".

#include "core/command_syntax.h"

namespace KV50
{

// "--set=levels|endless_levels" ("levels" unless given).
const TCommandOption& LevelSetOption();
// "--level=N" (1 unless given).
const TCommandOption& LevelNumberOption();

} // namespace KV50
