-- The hidden-object location's time ran out: its progress is not kept. "Map" goes back to the map.

local ink = Color(226, 232, 244)
local PushButton = ReadFile("scripts/pushbutton.lua")
local Backdrop = ReadFile("scripts/backdrop.lua")

MakeDialog {
    name = "time_is_up",
    Backdrop(),
    Window {
        name = "time_is_up_panel", x = 332, y = 294, w = 360, h = 180,
        Bitmap { name = "frame", image = "images/dialog_panel.png" },
        Text {
            name = "message", x = 20, y = 30, w = 320, h = 40, label = "ho_time_is_up",
            flags = kHAlignCenter, font = { "__DEFAULT", 24, ink },
        },
        PushButton("map", "ho_map", 110, 110, {
            command = function()
                CloseWindow()
                ReplacementScreens("SwapToModal('scripts/ho_mod/ho_mod_map.lua');", true)
            end,
        }),
    },
}
