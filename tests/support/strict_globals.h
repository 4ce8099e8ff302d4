#pragma once

// A strict mode for a script's globals, as a script may guard them: a metatable on the globals that
// raises for a name nobody declared. The script's own Lua code still declares a name by assigning it and
// reads an undeclared one as nil; any other reader or writer of an undeclared name (the engine's C side,
// which has no Lua function where it reaches the metamethod) meets "strict: undeclared global <name>
// read" or "... written". The scripts have no debug library: error's level 4 names the place the
// metamethod was reached from, or nothing when that is no Lua function.

#include <string>

namespace KV50::Test
{

inline constexpr const char* kStrictGlobals = R"(
do
  local error, pcall, rawset, tostring = error, pcall, rawset, tostring
  local function FromScript()
    local _, where = pcall(error, "", 4)
    return where ~= ""
  end
  setmetatable(_G, {
    __index = function(_, name)
      if not FromScript() then error("strict: undeclared global " .. tostring(name) .. " read", 2) end
    end,
    __newindex = function(globals, name, value)
      if not FromScript() then error("strict: undeclared global " .. tostring(name) .. " written", 2) end
      rawset(globals, name, value)
    end,
  })
end
)";

// The script with the strict mode put in once its own globals are there: at its end, or before the
// closing top-level "return" of a script that hands back its main function.
inline std::string WithStrictGlobals(std::string script)
{
    const size_t end = script.rfind("\nreturn ");
    script.insert(end == std::string::npos ? script.size() : end + 1, kStrictGlobals);
    return script;
}

} // namespace KV50::Test
