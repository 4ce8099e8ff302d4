-- The main menu: the evening sky with its drifting bands (a "GMainMenuContainer" of nine strip layers),
-- the menu's scene ("MainMenu": two flocks of birds taking turns, a glowworm and the welcome line for
-- the current player), and over them a plain dialog of the window script, placed by hand (a swapped-in
-- dialog has no size to centre on). "New game" starts the first level afresh, with nothing of the
-- player's last game (asking for a player first when there is none), "Continue" (shown only with a
-- saved game, which the end of the game does not leave) goes on where the player left, "Player"
-- chooses, makes and deletes players, "Options" sets the volumes, "Hidden objects" opens the
-- hidden-object mode's map, "Engine demo" runs the engine's demo (the menu of visual objects and the
-- demo dialog) and comes back here, "Credits" rolls the credits and "Quit" (or Escape) asks before the
-- game ends.
-- The line under the title is the tagline, or says that the game is done.

local ink = Color(226, 232, 244)
local accent = Color(255, 200, 90)

local PushButton = ReadFile("scripts/pushbutton.lua")
local ButtonColumn = ReadFile("scripts/button_column.lua")
ReadFile("scripts/demo_loop.lua")

-- The menu runs this on its ticks while there is no player; the game asks for one when a new game
-- starts ("New game"), so nothing opens by itself.
function NewUser()
end

-- The panel's buttons from the top; "Quit" stands a little apart from the others.
local LayOutColumn = ButtonColumn {
    x = 110, top = 234, step = 44, apart = { quit = 8 },
    "newgame", "continue", "player", "options", "hidden", "demo", "quit",
}

local function Refresh()
    SetLabel("welcome", GetString(gLevelDone and "menu_level_done" or "menu_tagline"))
    SetWelcomeName()
    -- "Continue" is there only while the player has a game to go on with: not before the first, nor
    -- after the end of the game.
    LayOutColumn(HasSavedState() and {} or { "continue" })
end

local function HasPlayer()
    if GetNumUsers() == 0 then
        DoModal("scripts/player.lua")
        Refresh()
    end
    return GetNumUsers() > 0
end

-- A strip layer: the band's description shown across the sky at that height.
local function Strip(number, band, y)
    return GVLayer {
        name = "stl_" .. number, x = 0, y = 0, w = 1024, h = 768,
        objects = { { file = "main_menu/strip_" .. band .. ".xml", name = "mm_strip_" .. number, x = 512, y = y } },
    }
end

MakeDialog {
    name = "menu",
    Bitmap { name = "sky", x = 0, y = 0, image = "images/main_menu/sky.png" },
    GMainMenuContainer {
        name = "mm_strips", x = 0, y = 0, w = 1024, h = 768,
        Strip(1, "stars", 40), Strip(2, "cloud", 110), Strip(3, "mist", 180),
        Strip(4, "stars", 250), Strip(5, "cloud", 330), Strip(6, "mist", 410),
        Strip(7, "cloud", 490), Strip(8, "mist", 570), Strip(9, "cloud", 650),
    },
    MainMenu {
        name = "mainmenu_layer", x = 0, y = 0, w = 1024, h = 768,
        objects = { { file = "main_menu/main_menu.xml", name = "main_menu" } },
    },
    Window {
        name = "mainmenu", x = 332, y = 104, w = 360, h = 560,
        Bitmap { name = "frame", image = "images/main_menu_panel.png" },
        Bitmap { name = "emblem", x = 132, y = 30, image = "images/emblem.png" },
        Text {
            name = "title", x = 20, y = 130, w = 320, h = 44, label = "game_title",
            flags = kHAlignCenter, font = { "__DEFAULT", 32, accent },
        },
        Text {
            name = "welcome", x = 20, y = 176, w = 320, h = 52, label = "menu_tagline",
            flags = kHAlignCenter, font = { "__DEFAULT", 18, ink },
        },
        PushButton("newgame", "menu_new_game", 110, 234, { command = function()
            if HasPlayer() then
                gLevelDone = false
                StartGame(true)
            end
        end }),
        PushButton("continue", "menu_continue", 110, 278, { command = function() StartGame(false) end }),
        PushButton("player", "menu_player", 110, 322, { command = function()
            local before = GetCurrentUserName()
            DoModal("scripts/player.lua")
            -- The end of the game is told to the player who reached it, not to the next one.
            if GetCurrentUserName() ~= before then
                gLevelDone = false
            end
            Refresh()
        end }),
        PushButton("options", "menu_options", 110, 366, { command = function() DoModal("scripts/options.lua") end }),
        PushButton("hidden", "menu_hidden_objects", 110, 410, { command = function()
            CPP_ReplacementScreens("SwapToModal('scripts/ho_mod/ho_mod_map.lua');", true)
        end }),
        PushButton("demo", "menu_engine_demo", 110, 454, { command = function() RunEngineDemo() end }),
        -- Escape asks to quit, as the button does.
        PushButton("quit", "menu_quit", 110, 506, {
            cancel = true, command = function() DoModal("scripts/quit.lua") end,
        }),
    },
    PushButton("credits", "menu_credits", 862, 716, { command = function() DoModal("scripts/credits.lua") end }),
}
Refresh()
