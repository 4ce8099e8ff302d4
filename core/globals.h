#pragma once

#include "core/str.h"

#include <array>

namespace KV50
{

// Engine-core values with static storage. Each exists from its first use to process exit,
// after the engine main has returned; they are filled at start-up on the main thread.

// The package search path every Lua state takes.
str& LuaSearchPath();

// The assets folder: the program folder followed by "assets/".
str& AssetFolder();

// The three asset-root texts of the file layer's mounting.
std::array<str, 3>& AssetRootTexts();

// Window-class and instance name built from the program's path.
str& WindowClassName();

// Keeps the last text value read from the preferences database, so its C text stays valid.
str& PrefsTextHolder();

} // namespace KV50
