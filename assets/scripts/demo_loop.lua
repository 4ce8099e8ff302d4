-- The engine's demo: the menu of visual objects, which opens the demo dialog over itself, until the
-- menu is left (Quit or Escape). RunEngineDemo answers the value the menu closed with. The main menu
-- runs it from its "Engine demo" button; run as a main loop of its own, leaving the demo ends the
-- program.

function RunEngineDemo()
    gMenuResult = DoModal("scripts/menu.lua")
    return gMenuResult
end

return function()
    RunEngineDemo()
    PostMessage(CreateNamedMessage(kQuitNow, "demo"))
end
