-- The engine's demo: the menu of visual objects and, from it, the demo dialog, until the menu is left
-- (Quit or Escape). RunEngineDemo answers the value the menu closed with. The main menu runs it from
-- its "Engine demo" button; run as a main loop of its own, leaving the demo ends the program.

function RunEngineDemo()
    while true do
        gMenuResult = DoModal("scripts/menu.lua")
        if gMenuResult ~= "dialog" then
            return gMenuResult
        end
        gDemoResult = DoModal("scripts/demo.lua")
    end
end

return function()
    RunEngineDemo()
    PostMessage(CreateNamedMessage(kQuitNow, "demo"))
end
