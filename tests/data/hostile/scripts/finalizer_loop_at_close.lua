-- A finalizer that never returns, left for the state's closing.
kept = newproxy(true)
getmetatable(kept).__gc = function()
    while true do end
end
