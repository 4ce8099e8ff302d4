-- The hidden-object mode's map (a dialog of the window script): the window that shows the location with
-- its status and best time. Its own script (map_logic.lua) opens the location and goes back; a location
-- just completed for the first time opens a journal page ("ho_OpenPageBook"), which the back button
-- closes before it returns to the main menu.

ReplacementScreens = ReplacementScreens or CPP_ReplacementScreens

MakeDialog {
    GHOMapWindow {
        name = "ho_map", x = 0, y = 0, w = 1024, h = 768,
        xml = "ho_mod/map.xml", logic_script = "scripts/ho_mod/map_logic.lua",
    },
}
