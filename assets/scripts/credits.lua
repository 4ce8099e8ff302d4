-- The credits roll over the evening sky ("CreditsWindow": the entries of credits/credits.xml shown by the
-- description xml/credits/credits_content.xml). They close by themselves once the last entry has left,
-- through HideWindow, or at once with "Back" (or Escape).

local PushButton = ReadFile("scripts/pushbutton.lua")

function HideWindow()
    PopModal("credits")
end

MakeDialog {
    name = "credits",
    Bitmap { name = "creditssky", x = 0, y = 0, image = "images/main_menu/sky.png" },
    CreditsWindow {
        name = "credits_roll", x = 0, y = 0, w = 1024, h = 768,
        objects = { { file = "credits/credits_content.xml", name = "credits_content" } },
    },
    PushButton("creditsback", "credits_back", 862, 716, { close = true, cancel = true, default = true }),
}
