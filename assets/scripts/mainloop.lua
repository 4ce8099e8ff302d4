-- The demo's main loop, run in the window script once the game is up. Its function runs as the dialog
-- coroutine: it opens the demo dialog, waits until a "close" button ends it and then ends the program.
-- The name of that button comes back from DoModal.

return function()
    gDemoResult = DoModal("scripts/demo.lua")
    PostMessage(CreateNamedMessage(kQuitNow, "demo"))
end
