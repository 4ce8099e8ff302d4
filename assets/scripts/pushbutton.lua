-- The dialogs' push button: a caption (a label of the string table), its state pictures and its sounds;
-- the fields of `extra` are added to it (`wide = true` takes the wide button, 220 pixels in place of
-- 140, for a caption that would fill the plain one). Dialogs take it with
-- `local PushButton = ReadFile("scripts/pushbutton.lua")`. The caption's window is named after the
-- button with "_caption" added, so that SetLabel can change it.

local ink = Color(226, 232, 244)

return function(name, caption, x, y, extra)
    local wide = extra and extra.wide
    local picture = wide and "images/button_wide" or "images/button"
    local button = {
        name = name, x = x, y = y,
        graphics = { picture .. ".png", picture .. "_down.png", picture .. "_over.png" },
        sound = "sounds/click.ogg", rolloversound = "sounds/blip.ogg",
        Text {
            name = name .. "_caption", x = 0, y = 0, w = wide and 220 or 140, h = 36, label = caption,
            flags = kHAlignCenter + kVAlignCenter, font = { "__DEFAULT", 18, ink },
        },
    }
    for key, value in pairs(extra or {}) do
        if key ~= "wide" then
            button[key] = value
        end
    end
    return Button(button)
end
