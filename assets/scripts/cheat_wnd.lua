-- The developer's cheat window, opened by the 'C' key in a running level while cheat mode is on (the
-- program started with "options=cheatmode=1", or "cheatmode" 1 in settings.xml): the saved games of
-- cheats/ listed level by level ("level_1", "level_2": the number of each level's first file in name
-- order), each row the string "cheat_description_<file number>". A row replaces the running game by its
-- saved game (LoadCheatSavedState, in mainloop.lua); "Close" goes back to the game (CloseCheatWnd).

MakeDialog {
    name = "cheat",
    GCheatWnd {
        name = "cheat_layer", x = 0, y = 0, w = 1024, h = 768,
        objects = { { file = "cheat_wnd.xml", name = "cheat_wnd" } },
        mouse_handle = true, level_1 = 1, level_2 = 3,
    },
}
