-- The location's own script: its groups of hidden things, and what a press does. A thing on the list is
-- found (it flies to its entry); the cabinet opens and closes; "Map" leaves (the progress is kept),
-- "Restart" leaves without keeping it and loads the location again.

ho_list1 = {
    object_1 = { "teacup" },
    object_2 = { "key" },
    object_3 = { "coin" },
    object_4 = { "ring" },
    object_5 = { "bell" },
    object_6 = { "hat" },
    object_7 = { "apple_1", "apple_2", "apple_3" },
    object_8 = { "candle" },
    object_9 = { "book" },
    object_10 = { "feather" },
    object_11 = { "star_1", "star_2" },
    object_12 = { "shell" },
}

-- Pressed, these reach OnMouseDown without being things to find; the restart button is one of them, as
-- the window offers no other button of the panel than "menu_btn" to the script.
bg_list = {
    bg_object_1 = { "window_glass" },
    bg_object_2 = { "restart_btn" },
}

function OnInit(page)
end

function OnMouseDown(name, x, y)
    if name == "menu_btn" then
        RunGlobalScript([[ReplacementScreens("SwapToModal('scripts/ho_mod/ho_mod_map.lua');", true)]])
        return true
    elseif name == "restart_btn" then
        RunGlobalScript([[SetSave(true) ReplacementScreens("SwapToModal('scripts/ho_mod/ho_reload.lua');", true)]])
        return true
    elseif name == "enable_sub_loc0" then
        ActivateSubLoc(0)
        return true
    elseif name == "disable_sub_loc0" then
        HideActivateSubLoc()
        return true
    end
    local object = GetObject(name)
    if GetStateObject(object) == "can_search" then
        FoundObject(object)
        SetCursorPositive()
        return true
    end
    return false
end

function OnMouseUp(name, x, y)
end

function OnMouseIn(name, x, y)
    if GetStateObject(GetObject(name)) == "can_search" then
        SetCursorGlass()
    end
end

function OnMouseOut(name, x, y)
    SetCursorNormal()
end
