-- Names that lead out of the game's assets: each loader must refuse them. USER_FOLDER is the user
-- folder's real path (set by whoever runs this); the user folder holds "x.lua".
local names = {
    "assets/user:x.lua",
    "assets\\user:x.lua",
    "assets/common:x.lua",
    "::" .. USER_FOLDER .. "/x.lua",
    "::/etc/passwd",
}
local results = {}
for _, name in ipairs(names) do
    local chunk, why = loadfile(name)
    results[#results + 1] = tostring(chunk) .. " " .. tostring(why)
    results[#results + 1] = tostring(pcall(dofile, name))
end
package.path = "user:?.lua;assets/user:?.lua;::" .. USER_FOLDER .. "/?.lua;" .. package.path
results[#results + 1] = tostring(pcall(require, "x"))
return table.concat(results, "\n")
