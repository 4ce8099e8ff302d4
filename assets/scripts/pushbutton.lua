-- The demo dialogs' push button: a caption, its state pictures and its sounds; the fields of `extra`
-- are added to it. Dialogs take it with `local PushButton = ReadFile("scripts/pushbutton.lua")`.

local ink = Color(226, 232, 244)

return function(name, caption, x, y, extra)
    local button = {
        name = name, x = x, y = y,
        graphics = { "images/button.png", "images/button_down.png", "images/button_over.png" },
        sound = "sounds/click.ogg", rolloversound = "sounds/blip.ogg",
        Text {
            name = "label", x = 0, y = 0, w = 140, h = 36, label = caption,
            flags = kHAlignCenter + kVAlignCenter, font = { "__DEFAULT", 18, ink },
        },
    }
    for key, value in pairs(extra) do
        button[key] = value
    end
    return Button(button)
end
