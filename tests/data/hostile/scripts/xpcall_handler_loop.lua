-- An error handler that never returns: no hook runs inside it.
xpcall(error, function()
    while true do end
end)
