-- The players: up to five names to choose from (a press makes that player the current one), a name to
-- type into the game's text field (in capitals) and "Create", "Delete" for the current player, and
-- "Done" (or Escape). The players are the game's profiles, through the option globals.

local ink = Color(226, 232, 244)
local accent = Color(255, 200, 90)
local PushButton = ReadFile("scripts/pushbutton.lua")
local kMostPlayers = 5

local function Refresh()
    local count = GetNumUsers()
    for i = 1, kMostPlayers do
        SetWindowVisible("player" .. i, i <= count)
        if i <= count then
            SetLabel("player" .. i .. "_caption", GetUserName(i - 1))
        end
    end
    if count > 0 and GetCurrentUser() >= 0 then
        SetLabel("current", GetString("player_current", GetCurrentUserName()))
    else
        SetLabel("current", GetString("player_none"))
    end
end

local function Create()
    local name = GetLabel("newname")
    if name == "" then
        SetLabel("current", GetString("player_type_name"))
    elseif IsNameInUse(name) then
        SetLabel("current", GetString("player_name_taken", name))
    elseif GetNumUsers() >= kMostPlayers then
        SetLabel("current", GetString("player_too_many"))
    else
        CreateNewUser(name)
        SetCurrentUser(GetNumUsers() - 1)
        SetLabel("newname", "")
        Refresh()
    end
end

local function Delete()
    if GetNumUsers() > 0 and GetCurrentUser() >= 0 then
        DeleteUser(GetCurrentUser())
    end
    Refresh()
end

local players = {}
for i = 1, kMostPlayers do
    players[i] = PushButton("player" .. i, "", 150, 80 + (i - 1) * 42, { command = function()
        SetCurrentUser(i - 1)
        Refresh()
    end })
end

MakeDialog {
    name = "players",
    Window {
        name = "playerpanel", x = 292, y = 124, w = 440, h = 520,
        Bitmap { name = "frame", image = "images/tall_panel.png" },
        Text {
            name = "title", x = 20, y = 24, w = 400, h = 40, label = "player_title",
            flags = kHAlignCenter, font = { "__DEFAULT", 28, accent },
        },
        players[1], players[2], players[3], players[4], players[5],
        Text {
            name = "current", x = 20, y = 296, w = 400, h = 28, label = "player_none",
            flags = kHAlignCenter, font = { "__DEFAULT", 18, accent },
        },
        Bitmap { name = "field", x = 64, y = 338, image = "images/field.png" },
        TextEdit {
            name = "newname", x = 72, y = 340, w = 296, h = 32, length = 16, label = "", flags = kVAlignCenter,
            font = { "__DEFAULT", 20, Color(255, 255, 255) },
        },
        PushButton("create", "player_create", 70, 390, { default = true, command = Create }),
        PushButton("delete", "player_delete", 230, 390, { command = Delete }),
        PushButton("done", "player_done", 150, 450, { close = true, cancel = true }),
    },
}
SetFocus("newname")
Refresh()
