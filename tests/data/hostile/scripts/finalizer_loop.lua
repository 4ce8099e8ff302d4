-- A finalizer that never returns, run by a collection the script asks for: no hook runs inside it.
local proxy = newproxy(true)
getmetatable(proxy).__gc = function()
    while true do end
end
proxy = nil
collectgarbage()
