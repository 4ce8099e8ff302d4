-- Three million coroutines, all kept.
local kept = {}
for i = 1, 3e6 do
    kept[i] = coroutine.create(print)
end
return #kept
