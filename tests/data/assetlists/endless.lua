-- A list whose Load never ends, with an error handler of its own that never returns either.
_ALERT = function()
    while true do end
end
function Load()
    while true do end
end
list = { "images/icons/a" }
