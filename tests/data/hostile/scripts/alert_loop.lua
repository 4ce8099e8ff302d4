-- A loop the instruction budget stops, with an error handler of the script's own ("_ALERT") that
-- never returns.
_ALERT = function()
    while true do end
end
while true do end
