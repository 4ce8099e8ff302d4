-- The demo's one hidden-object location (a dialog of the window script): the room, its cabinet as a
-- close-up, the panel with the find list. Eight of the twelve groups of loc1_logic.lua are chosen; ten
-- minutes to find them.

ReplacementScreens = ReplacementScreens or CPP_ReplacementScreens
ho_id_current_location = "ho_mod_loc1.lua"
gHoReloading = false

MakeDialog {
    GHOSearchWindow {
        name = "ho_location", x = 0, y = 0, w = 1024, h = 768,
        xml = "ho_mod/loc1_scene.xml", xml_panel = "ho_mod/panel.xml", xml_sub0 = "ho_mod/loc1_cabinet.xml",
        logic_script = "scripts/ho_mod/loc1_logic.lua",
        id_loc = 0, count_need_hidden = 8, timer_for_screen = 600000,
    },
}
