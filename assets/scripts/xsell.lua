-- The "More games" dialog: a cross-sell window whose texts and links come from "xsell/xsell.xml".
-- SetupXSell fills the descriptions (their link lines press the game's button), hides the slots no
-- game uses and, with autoexpand, centres each game button, the site button and the logo on the
-- point its x and y give. The buttons open their links through LaunchGameLink.

local ink = Color(226, 232, 244)
local accent = Color(255, 200, 90)

local PushButton = ReadFile("scripts/pushbutton.lua")
local Backdrop = ReadFile("scripts/backdrop.lua")

MakeDialog {
    Backdrop(),
    XSellWindow {
        name = "xsell", x = kCenter, y = kCenter, w = 640, h = 460, autoexpand = true,
        Bitmap { name = "frame", image = "images/panel.png" },
        Bitmap { name = "sitelogo", x = 564, y = 76, image = "images/emblem.png" },
        Text { name = "centertext1", x = 32, y = 26, w = 470, h = 40, label = "", font = { "__DEFAULT", 30, accent } },
        Text { name = "centertext2", x = 32, y = 72, w = 470, h = 30, label = "", font = { "__DEFAULT", 18, ink } },
        Text { name = "descrip1", x = 32, y = 130, w = 420, h = 90, label = "", font = { "__DEFAULT", 17, ink } },
        PushButton("xsellbutton1", "xsell_get_it", 540, 160, { command = function() LaunchGameLink(1) end }),
        Text { name = "descrip2", x = 32, y = 240, w = 420, h = 90, label = "", font = { "__DEFAULT", 17, ink } },
        PushButton("xsellbutton2", "xsell_get_it", 540, 270, { command = function() LaunchGameLink(2) end }),
        PushButton("gamesite", "xsell_our_site", 370, 410, { command = function() LaunchGameLink(0) end }),
        PushButton("close", "dialog_back", 466, 392, { close = true, cancel = true }),
    },
}
SetupXSell()
