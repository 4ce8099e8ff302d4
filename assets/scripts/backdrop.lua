-- A dialog over the screen it opened from: the dialog's own screen draws no fill, so the screen behind
-- stays in view, and a shade (xml/dialog_shade.xml) dims it as the dialog opens. Dialogs take it as
-- their first window, `local Backdrop = ReadFile("scripts/backdrop.lua")`, then `Backdrop()` in their
-- table; it switches the fill of the dialog being built (the top modal window) off when it is called.

return function()
    SetScreenFill(false)
    return GVLayer {
        name = "backdrop", x = 0, y = 0, w = 1024, h = 768,
        objects = { { file = "dialog_shade.xml", name = "dialog_shade" } },
    }
end
