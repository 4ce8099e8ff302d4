-- The players: the chooser's five buttons (a press makes that player the current one, whose button
-- wears a gold rim; a press on a free button asks for a name), a name to type into the game's text field
-- (in capitals, of characters the font shows, no longer than its button shows on one line with room on
-- both sides) and "Create", "Delete" for the current player (asked first), and "Done" (or Escape). The
-- players are the game's profiles: the chooser hands their names to UpdatePlayerChoices, the option
-- globals make and delete them. A name is made as CleanPlayerName makes it: one of spaces alone is
-- refused. A character the field refuses, one the font cannot show or one the name has no room for, is
-- told on the line under the buttons until the name changes again.

local ink = Color(226, 232, 244)
local accent = Color(255, 200, 90)
local PushButton = ReadFile("scripts/pushbutton.lua")
local Backdrop = ReadFile("scripts/backdrop.lua")
local kMostPlayers = 5
-- A player's button and the room its name has: the field takes no more than this shows.
local kButtonWidth = 140
local kNameRoom = 10
local kNameSize = 18

-- Set while a name is asked for: the line under the buttons says so until a player is made.
local asking = false

-- The chooser's call: the current player's index (-1 for none), how many there are, the first names.
function UpdatePlayerChoices(current, count, names)
    for i = 0, kMostPlayers - 1 do
        local name = names[i + 1]
        SetWindowVisible("button" .. i, name ~= nil or i == count)
        SetLabel("button" .. i, name or "")
        SetButtonToggleState("button" .. i, (name ~= nil and i == current) and 1 or 0)
    end
    if asking then
        SetLabel("current", GetString("player_type_name"))
    elseif current >= 0 and names[current + 1] then
        SetLabel("current", GetString("player_current", names[current + 1]))
    else
        SetLabel("current", GetString("player_none"))
    end
end

-- A press on the free button: the name is typed into the field.
function AddName()
    asking = true
    SetLabel("current", GetString("player_type_name"))
    SetFocus("newname")
end

local function Create()
    local typed = GetLabel("newname")
    local name = CleanPlayerName(typed)
    if typed == "" then
        SetLabel("current", GetString("player_type_name"))
    elseif name == "" then
        SetLabel("current", GetString("player_name_blank"))
    elseif IsNameInUse(name) then
        SetLabel("current", GetString("player_name_taken", name))
    elseif GetNumUsers() >= kMostPlayers then
        SetLabel("current", GetString("player_too_many"))
    else
        CreateNewUser(name)
        SetCurrentUser(GetNumUsers() - 1)
        SetLabel("newname", "")
        asking = false
        SetPlayerChoices()
    end
end

-- The player goes (with the saved game) only once the question is answered "Delete".
local function Delete()
    if GetNumUsers() > 0 and GetCurrentUser() >= 0 and DoModal("scripts/player_delete.lua") == "yes" then
        DeleteUser(GetCurrentUser())
    end
    SetPlayerChoices()
end

-- A player's button: its name in the text "label" (as typed, not a label of the string table); the
-- chooser takes the press. A toggle: the current player's is on, in its gold-rimmed pictures.
local function PlayerButton(i)
    return Button {
        name = "button" .. i, x = 150, y = 80 + i * 42, type = kToggle,
        graphics = {
            "images/button.png", "images/button_current.png", "images/button_over.png",
            "images/button_current_over.png",
        },
        sound = "sounds/click.ogg", rolloversound = "sounds/blip.ogg",
        -- A stored name wider than the field lets a typed one be (a script's, an older game's) is cut
        -- with "…", in the letters of the other buttons: the line below and the menu's welcome show it
        -- whole.
        Text {
            name = "label", x = kNameRoom, y = 0, w = kButtonWidth - 2 * kNameRoom, h = 36, label = "",
            flags = kHAlignCenter + kVAlignCenter, font = { "__DEFAULT", kNameSize, ink }, ellipsis = true,
        },
    }
end

MakeDialog {
    name = "players",
    Backdrop(),
    Window {
        name = "playerpanel", x = 292, y = 124, w = 440, h = 520,
        Bitmap { name = "frame", image = "images/tall_panel.png" },
        Text {
            name = "title", x = 20, y = 24, w = 400, h = 40, label = "player_title",
            flags = kHAlignCenter, font = { "__DEFAULT", 28, accent },
        },
        ChoosePlayerWindow {
            name = "chooser", x = 0, y = 0, w = 440, h = 290,
            PlayerButton(0), PlayerButton(1), PlayerButton(2), PlayerButton(3), PlayerButton(4),
        },
        -- One line, set smaller for the widest names.
        Text {
            name = "current", x = 20, y = 296, w = 400, h = 28, label = "player_none",
            flags = kHAlignCenter + kNoWrap, font = { "__DEFAULT", 18, accent },
            shrink = 9, ellipsis = true,
        },
        Bitmap { name = "field", x = 64, y = 338, image = "images/field.png" },
        -- No markup characters: a name is shown as it is. A character no font shows, and one past the
        -- button's room or the name's length, is refused, and the line above says why.
        TextEdit {
            name = "newname", x = 72, y = 340, w = 296, h = 32, length = 24, label = "", flags = kVAlignCenter,
            font = { "__DEFAULT", 20, Color(255, 255, 255) }, ignore = "<>\\",
            fitwidth = kButtonWidth - 2 * kNameRoom, fitsize = kNameSize,
            unshownwindow = "current", unshownlabel = "player_name_unshown", fulllabel = "player_name_full",
        },
        PushButton("create", "player_create", 70, 390, { default = true, command = Create }),
        PushButton("delete", "player_delete", 230, 390, { command = Delete }),
        PushButton("done", "player_done", 150, 450, { close = true, cancel = true }),
    },
}
SetFocus("newname")
SetPlayerChoices()
