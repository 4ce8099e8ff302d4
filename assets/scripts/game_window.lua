-- The game: the game window, whose start starts the level the save slot names (restoring the player's
-- saved game of it, if any), and the control window with the HUD, which draws the level and takes its
-- input; it comes first, so that the level finds the HUD to draw its screens in. The modal is named
-- "game": the game knows a level is played by that name on top.

MakeDialog {
    name = "game",
    GGameCtrl { name = "game_ctrl", x = 0, y = 0, w = 1024, h = 768 },
    GGameWnd { name = "game_wnd", x = 0, y = 0, w = 1024, h = 768 },
    -- Steps the particle-library effects the level's objects play (the bricks' sparks).
    GEmbrixParticleLayer { name = "particles" },
}
