-- A column of a dialog's buttons, one under the other: a hidden button leaves no gap (the ones below it
-- close up), and the shorter column stays centred on the place of the whole one. Dialogs take it with
-- `local ButtonColumn = ReadFile("scripts/button_column.lua")`, describe the column once their buttons
-- are made: `local LayOutColumn = ButtonColumn { x = 110, top = 234, step = 44, apart = { quit = 8 },
-- "newgame", "continue", ... }` (its buttons' names from the top; a button in `apart` stands that much
-- further from the one above it), and lay it out with the names of the buttons hidden,
-- `LayOutColumn { "continue" }`, whenever what shows changes.

return function(column)
    local apart = column.apart or {}
    return function(hidden)
        local gone = {}
        for _, name in ipairs(hidden or {}) do
            gone[name] = true
        end
        local missing = 0
        for _, name in ipairs(column) do
            if gone[name] then
                missing = missing + 1
            end
        end
        local y = column.top + missing * column.step / 2
        for _, name in ipairs(column) do
            SetWindowVisible(name, not gone[name])
            if not gone[name] then
                y = y + (apart[name] or 0)
                SetPosition(name, column.x, y)
                y = y + column.step
            end
        end
    end
end
