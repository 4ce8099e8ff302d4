-- The game's main loop, run in the window script once the game is up. Its function runs as the dialog
-- coroutine: the branding screens (scripts/logo.lua) fill the first modal window. The program calls
-- LogoFinished when the last image has been shown: the screen fades to black and the preload screen
-- (scripts/preload.lua) takes the logo's place; once it has loaded everything the program fades again
-- to the main menu (scripts/mainmenu.lua) and calls MainPreloadFinished.

function LogoFinished()
    CPP_ReplacementScreens("SwapToModal('scripts/preload.lua');", true)
end

function MainPreloadFinished()
    gPreloadFinished = true
    SM_SwitchToScheme("menu")
end

return function()
    DoMainWindow("scripts/logo.lua")
end
