-- The demo's main loop, run in the window script once the game is up. Its function runs as the dialog
-- coroutine: it shows the menu of visual objects; "dialog" opens the demo dialog and comes back to the
-- menu, anything else (Quit, Escape) ends the program. DoModal answers with the value the closing
-- command gave.

return function()
    while true do
        gMenuResult = DoModal("scripts/menu.lua")
        if gMenuResult ~= "dialog" then
            break
        end
        gDemoResult = DoModal("scripts/demo.lua")
    end
    PostMessage(CreateNamedMessage(kQuitNow, "demo"))
end
