-- A saved game brought in (a row of the cheat window, or the developer's save.xml): the reload window
-- waits a few ticks with the line below on screen, then saves and leaves the running level, applies the
-- saved game, loads the descriptions of the level it names and calls LoadSavedState(2) (mainloop.lua).

MakeDialog {
    name = "reload",
    GReloadWindow { name = "reload_window", x = 0, y = 0, w = 1024, h = 768 },
    Text {
        name = "reload_text", x = 0, y = 360, w = 1024, h = 48, label = "reload_saved_game",
        flags = kHAlignCenter, font = { "__DEFAULT", 26, Color(255, 236, 190) },
    },
}
