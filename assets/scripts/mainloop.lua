-- The game's main loop, run in the window script once the game is up. Its function runs as the dialog
-- coroutine: the branding screens (scripts/logo.lua) fill the first modal window. The program calls
-- LogoFinished when the last image has been shown: the screen fades to black and the preload screen
-- (scripts/preload.lua) takes the logo's place; once it has loaded everything the program fades again
-- to the main menu (scripts/mainmenu.lua) and calls MainPreloadFinished.
--
-- From the main menu a level starts behind the level loader (scripts/level_loader.lua), which calls
-- ShowGameWnd once the level's descriptions are ready: the game window and its HUD
-- (scripts/game_window.lua) take the loader's place and the level starts. The HUD's menu button calls
-- PressMenuBtn (the in-game menu); the level's end calls LoadNextLevel, and DebugGoMainMenu leaves it.
-- Each change of screens fades through black.

local function SwapTo(file)
    CPP_ReplacementScreens("SwapToModal('" .. file .. "');", true)
end

function LogoFinished()
    SwapTo("scripts/preload.lua")
end

function MainPreloadFinished()
    gPreloadFinished = true
    SM_SwitchToScheme("menu")
end

-- The level the save slot names starts behind the loader: a new game drops what the player's last
-- game left (its saved game and the fireflies kept for the next level) and starts from the first level,
-- "Continue" goes on in the level the player reached.
function StartGame(fresh)
    if fresh then
        CPP_StartNewGame()
    end
    SM_SwitchToScheme("quiet")
    SwapTo("scripts/level_loader.lua")
end

function ShowGameWnd()
    SwapTo("scripts/game_window.lua")
end

function GoMainMenu()
    SwapTo("scripts/mainmenu.lua")
    SM_SwitchToScheme("menu")
end

-- The level's end names the next level in the save slot; after the last one the game is done: nothing
-- is left to continue, the menu says so and a new game starts from the first level again.
function LoadNextLevel()
    if IsFileExists("scripts/levels/level_" .. CPP_GetLoadLevelNum() .. ".lua") then
        SM_SwitchToScheme("quiet")
        SwapTo("scripts/level_loader.lua")
        return
    end
    CPP_SetLoadLevelNum(1)
    gLevelDone = true
    GoMainMenu()
end

function DebugGoMainMenu()
    GoMainMenu()
end

-- The in-game menu opens over the game without waiting for it: the HUD's button calls this outside
-- the dialog coroutine.
function PressMenuBtn()
    PushModal("scripts/ingame_menu.lua")
    ReadFile("scripts/ingame_menu.lua")
    DoFitToChildren()
end

-- ---- Saved games brought in: the cheat window's rows and the developer's save.xml ---------------------

-- The cheat window's "Close": back to the game as it was.
function CloseCheatWnd()
    PopModal("cheat")
end

-- A row of the cheat window: the running level is saved and left, the row's saved game waits in the
-- save slot for the reload window.
function LoadCheatSavedState()
    LoadSavedState(1)
end

-- 1: a saved game waits to be applied; the reload window (scripts/reload_window.lua) takes the game's
-- place, over the cheat window too. 2: the reload window applied it: the level it names starts, with
-- the saved game restored.
function LoadSavedState(step)
    if step == 1 then
        SM_SwitchToScheme("quiet")
        CPP_ReplacementScreens("PopModal('cheat') SwapToModal('scripts/reload_window.lua');", true)
    else
        ShowGameWnd()
    end
end

return function()
    DoMainWindow("scripts/logo.lua")
end
