-- The map window's own script: a press on the location's marker opens it, the back button closes the
-- open journal page or returns to the main menu.

function OnInit(page)
    if page == 1 then
        SetStateObject(GetObject("journal0"), "show")
        -- The page greets the first completion once; the map opened later starts closed.
        RunGlobalScript("ho_OpenPageBook = 0")
    end
end

function OnMouseDown(name, x, y)
    return true
end

function OnMouseUp(name, x, y)
    if name == "marker0" then
        RunGlobalScript([[ReplacementScreens("SwapToModal('scripts/ho_mod/ho_mod_loc1.lua');", true)]])
    elseif name == "back_btn" then
        OnBackMouseUp()
    end
end

function OnMouseIn(name, x, y)
    if name == "marker0" then
        SetStateObject(GetObject(name), "hover")
    end
end

function OnMouseOut(name, x, y)
    if name == "marker0" then
        SetStateObject(GetObject(name), "normal")
    end
end
