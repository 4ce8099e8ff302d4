-- The main menu: a plain dialog of the window script, placed by hand (a swapped-in dialog has no size
-- to centre on). "Engine demo" runs the engine's demo (the menu
-- of visual objects and the demo dialog) and comes back here; "Quit" asks before the game ends.

local ink = Color(226, 232, 244)
local accent = Color(255, 200, 90)

local PushButton = ReadFile("scripts/pushbutton.lua")
ReadFile("scripts/demo_loop.lua")

MakeDialog {
    Window {
        name = "mainmenu", x = 332, y = 174, w = 360, h = 420,
        Bitmap { name = "frame", image = "images/menu_panel.png" },
        Bitmap { name = "emblem", x = 132, y = 40, image = "images/emblem.png" },
        Text {
            name = "title", x = 20, y = 150, w = 320, h = 44, label = "Kelvane",
            flags = kHAlignCenter, font = { "__DEFAULT", 32, accent },
        },
        Text {
            name = "welcome", x = 20, y = 200, w = 320, h = 30, label = "A casual adventure",
            flags = kHAlignCenter, font = { "__DEFAULT", 18, ink },
        },
        PushButton("demo", "Engine demo", 110, 260, { command = function() RunEngineDemo() end }),
        PushButton("quit", "Quit", 110, 320, { command = function() DoModal("scripts/quit.lua") end }),
        PushButton("hidden_objects", "Hidden objects", 110, 370, {
            command = function() CPP_ReplacementScreens("SwapToModal('scripts/ho_mod/ho_mod_map.lua');", true) end,
        }),
    },
}
