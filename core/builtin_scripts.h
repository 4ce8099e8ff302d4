#pragma once

#include <cstddef>

namespace KV50
{

// The Lua modules compiled into the program (the scripts/ folder, embedded at build time).
// Answers the source text of the module with that file name ("assetloadersupport.lua") and its
// size in bytes (a zero byte follows the text); null and size 0 when there is none.
const char* FindBuiltinScript(const char* name, size_t* size);

} // namespace KV50
