-- The options of the current player: the music and sound volumes, a tenth up or down at a press (the
-- option globals store them in the player's profile), and the full-screen switch. "Done" (or Escape)
-- keeps them. The dialog sits in a frame ("ResizableWndContainer") laid out around the screen's centre
-- for the dialog's size, with its title on it; it chimes as it opens. It shows the settings as they
-- are: after its own presses (a switch to a window the screen has no room for is refused) and, through
-- SettingsChanged, which the game calls, after a key changed one while it shows (Alt+Enter, Escape in
-- full screen).

local ink = Color(226, 232, 244)
local accent = Color(255, 200, 90)
local PushButton = ReadFile("scripts/pushbutton.lua")
local Backdrop = ReadFile("scripts/backdrop.lua")

local function Refresh()
    SetLabel("musicvalue", tostring(GetMusicVolume()))
    SetLabel("soundvalue", tostring(GetSfxVolume()))
    SetButtonToggleState("fullscreen", IsFullScreen() and 1 or 0)
end

local function Step(value, by)
    return math.max(0, math.min(100, value + by))
end

local function Row(name, label, y, get, set)
    return {
        Text { name = name .. "label", x = 30, y = y, w = 150, h = 36, label = label,
               flags = kVAlignCenter, font = { "__DEFAULT", 20, ink } },
        Button { name = name .. "down", x = 190, y = y + 6, graphics = { "images/check_off.png", "images/check_off.png",
                 "images/check_off_over.png" }, sound = "sounds/click.ogg",
                 command = function() set(Step(get(), -10)); Refresh() end,
                 Text { name = name .. "minus", x = 0, y = 0, w = 24, h = 24, label = "#-",
                        flags = kHAlignCenter + kVAlignCenter, font = { "__DEFAULT", 18, ink } } },
        Text { name = name .. "value", x = 220, y = y, w = 60, h = 36, label = "0",
               flags = kHAlignCenter + kVAlignCenter, font = { "__DEFAULT", 20, accent } },
        Button { name = name .. "up", x = 286, y = y + 6, graphics = { "images/check_off.png", "images/check_off.png",
                 "images/check_off_over.png" }, sound = "sounds/click.ogg",
                 command = function() set(Step(get(), 10)); Refresh() end,
                 Text { name = name .. "plus", x = 0, y = 0, w = 24, h = 24, label = "#+",
                        flags = kHAlignCenter + kVAlignCenter, font = { "__DEFAULT", 18, ink } } },
    }
end

local music = Row("music", "options_music", 90, GetMusicVolume, SetMusicVolume)
local sound = Row("sound", "options_sound", 140, GetSfxVolume, SetSfxVolume)

-- A layer of the frame: the description's object under the name the frame looks for.
local function FrameLayer(name, file, object, x, y)
    return GVLayer {
        name = name, x = 0, y = 0, w = 1024, h = 768,
        objects = { { file = "frame/" .. file, name = object, x = x or 0, y = y or 0 } },
    }
end

MakeDialog {
    name = "options",
    Backdrop(),
    ResizableWndContainer {
        name = "optionsframe", x = 0, y = 0, w = 1024, h = 768,
        sw = 360, sh = 420, border = 8, border_delta = 2, corner_w = 12, corner_h = 12,
        title = GetString("options_title"), sounds = { "sounds/chime.ogg" },
        FrameLayer("resizable", "background.xml", "rbg"),
        FrameLayer("environment", "environment.xml", "renvironment"),
        FrameLayer("title", "title.xml", "rtitle", 512, 218),
    },
    Window {
        name = "optionspanel", x = 332, y = 174, w = 360, h = 420,
        music[1], music[2], music[3], music[4],
        sound[1], sound[2], sound[3], sound[4],
        Button {
            name = "fullscreen", x = 30, y = 206, type = kToggle, on = IsFullScreen(),
            graphics = { "images/check_off.png", "images/check_on.png", "images/check_off_over.png",
                         "images/check_on_over.png" },
            sound = "sounds/click.ogg",
            -- A press runs its command before the switch turns: the switch is set to the other side of
            -- the mode as it is now, and the press turns it onto it.
            command = function()
                ToggleFullScreen(true)
                SetButtonToggleState("fullscreen", IsFullScreen() and 0 or 1)
            end,
        },
        Text { name = "fullscreenlabel", x = 64, y = 204, w = 260, h = 28, label = "options_full_screen",
               font = { "__DEFAULT", 20, ink } },
        PushButton("done", "options_done", 110, 340, { close = true, cancel = true, default = true,
                                                       command = function()
                                                           SettingsChanged = nil
                                                           SaveOptions(false)
                                                       end }),
    },
}
SettingsChanged = Refresh
Refresh()
