-- string.dump's output with one byte changed, given to every loader of text that takes a string or a
-- reader function: each must refuse it (nil and a message), never run it.
local dumped = string.dump(function(a) return a + 1 end)
local changed = dumped:sub(1, 20) .. string.char((dumped:byte(21) + 7) % 256) .. dumped:sub(22)
local function reader()
    local text = changed
    return function()
        local piece = text
        text = nil
        return piece
    end
end
local a, why_a = loadstring(changed)
local b, why_b = load(changed, "changed")
local c, why_c = load(reader(), "read")
return tostring(a) .. "|" .. tostring(b) .. "|" .. tostring(c) .. "|" .. why_a .. "|" .. why_b .. "|" .. why_c
