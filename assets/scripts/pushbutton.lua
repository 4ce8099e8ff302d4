-- The dialogs' push button: a caption (a label of the string table), its state pictures and its sounds;
-- the fields of `extra` are added to it. Dialogs take it with
-- `local PushButton = ReadFile("scripts/pushbutton.lua")`. The caption's window is named after the
-- button with "_caption" added, so that SetLabel can change it.

local ink = Color(226, 232, 244)

return function(name, caption, x, y, extra)
    local button = {
        name = name, x = x, y = y,
        graphics = { "images/button.png", "images/button_down.png", "images/button_over.png" },
        sound = "sounds/click.ogg", rolloversound = "sounds/blip.ogg",
        Text {
            name = name .. "_caption", x = 0, y = 0, w = 140, h = 36, label = caption,
            flags = kHAlignCenter + kVAlignCenter, font = { "__DEFAULT", 18, ink },
        },
    }
    for key, value in pairs(extra or {}) do
        button[key] = value
    end
    return Button(button)
end
