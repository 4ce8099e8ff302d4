-- The demo dialog, built from Lua tables, over the demo's menu: text with markup, a name to type, a
-- sound switch, a volume slider, a picture and three buttons. "Greet" answers inside the dialog (so does the link in the
-- text, which presses it); "More games" opens the cross-sell dialog over it; "Close" (or Escape) ends
-- the dialog, and DoModal returns its name.

local ink = Color(226, 232, 244)
local accent = Color(255, 200, 90)

local PushButton = ReadFile("scripts/pushbutton.lua")
local Backdrop = ReadFile("scripts/backdrop.lua")

MakeDialog {
    Backdrop(),
    -- Lower than the middle: the demo's menu it opens over shows its title above it.
    Window {
        name = "panel", x = kCenter, y = 232, w = 640, h = 460,
        Bitmap { name = "frame", image = "images/panel.png" },
        Bitmap { name = "emblem", x = 516, y = 28, image = "images/emblem.png" },
        Text {
            name = "title", x = 32, y = 26, w = 470, h = 40, label = "demo_welcome",
            font = { "__DEFAULT", 30, accent },
        },
        Text {
            name = "intro", x = 32, y = 76, w = 470, h = 96, font = { "__DEFAULT", 17, ink },
            label = "demo_intro",
        },
        Text { name = "namelabel", x = 32, y = 196, w = 140, h = 30, label = "demo_your_name", font = { "__DEFAULT", 18, ink } },
        Bitmap { name = "field", x = 164, y = 188, image = "images/field.png" },
        -- The name stays on the field's one line (the cursor's bar beside it), and holds no markup
        -- characters: the field and the greeting read markup, and would show another name. A character
        -- refused, one no font shows or one past the field's room, is told on the greeting's line until
        -- the name changes.
        TextEdit {
            name = "name", x = 172, y = 190, w = 300, h = 32, length = 24, label = "", flags = kVAlignCenter,
            font = { "__DEFAULT", 20, Color(255, 255, 255) }, ignore = "<>\\", fitwidth = 294,
            unshownwindow = "greeting", unshownlabel = "player_name_unshown", fulllabel = "player_name_full",
        },
        Text { name = "greeting", x = 32, y = 240, w = 576, h = 30, label = "", font = { "__DEFAULT", 20, accent } },
        Button {
            name = "sound", x = 32, y = 292, type = kToggle, on = true,
            graphics = { "images/check_off.png", "images/check_on.png", "images/check_off_over.png",
                         "images/check_on_over.png" },
            sound = "sounds/click.ogg",
            -- The game-state hub's mute follows the switch (when the program has a hub). A press runs
            -- its command before the switch turns: a switch on now is off once the press is done.
            command = function()
                if _SetState then
                    SetState(kMute, GetButtonToggleState("sound"))
                end
            end,
        },
        Text { name = "soundlabel", x = 66, y = 292, w = 120, h = 26, label = "demo_sound", font = { "__DEFAULT", 18, ink } },
        Text { name = "volumelabel", x = 200, y = 292, w = 90, h = 26, label = "demo_volume", font = { "__DEFAULT", 18, ink } },
        Slider {
            name = "volume", x = 290, y = 294, w = 300, h = 22, hslider = true, value = 0.7,
            railtop = "images/rail_top.png", railmid = "images/rail_mid.png", railbot = "images/rail_bot.png",
            sliderimage = "images/knob.png", sliderrollimage = "images/knob_over.png",
        },
        PushButton("moregames", "demo_more_games", 32, 392, {
            command = function() DoModal("scripts/xsell.lua") end,
        }),
        PushButton("greet", "demo_greet", 300, 392, {
            default = true,
            command = function() SetLabel("greeting", GetString("demo_hello", GetLabel("name"))) end,
        }),
        PushButton("close", "demo_close", 466, 392, { close = true, cancel = true }),
    },
}
SetFocus("name")
