-- A loop the instruction budget stops, inside xpcall with a handler that never returns: the budget's
-- error reaches the handler from inside the hook that raised it, where no hook runs.
xpcall(function()
    while true do end
end, function()
    while true do end
end)
