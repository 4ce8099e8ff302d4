/*
 * Each engine-core value is a function-local static, built on its first call and kept until
 * process exit; callers receive a changeable reference.
 */
#include "core/globals.h"

namespace KV50
{

str& LuaSearchPath()
{
    // Lua replaces each "?" with the module name and tries the patterns in order, from the current
    // folder up to two folders above.
    static str path("?.lua;scripts/?.lua;../?.lua;../../?.lua");
    return path;
}

str& AssetFolder()
{
    static str folder;
    return folder;
}

std::array<str, 3>& AssetRootTexts()
{
    static std::array<str, 3> roots;
    return roots;
}

str& WindowClassName()
{
    static str name;
    return name;
}

str& PrefsTextHolder()
{
    static str holder;
    return holder;
}

} // namespace KV50
