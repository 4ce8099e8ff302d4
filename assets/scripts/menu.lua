-- The demo's first screen: a menu made of visual objects (xml/menu.xml) in an interface layer. Its
-- controls are a push button that opens the Lua-table dialog (scripts/demo.lua) over the menu, a sound
-- switch, a volume slider, a name field that takes what is typed while the pointer is over it, a status
-- line and a quit button. Enter opens the dialog and Escape quits, through the layer's key bindings;
-- DoModal answers "quit". The title sparkles in a particle layer; the dialog button is used up in the
-- particle library's vortex before the dialog opens, and grows back once the dialog has closed.

local function Status(text)
    SetControlLabel("status", text)
end

-- Set while the dialog button grows back after the dialog.
local growing = false

-- The dialog button is used up in its vortex (the state's end opens the dialog); meanwhile the menu
-- takes no input.
local function UseDialogButton()
    if growing then
        return
    end
    SetBlockLayerInput("main", true)
    SetStateVO("main", "menu", "play", "used")
end

-- The dialog opens over the menu; DoModal answers the button that closed it. Then the menu takes input
-- again at once, its dialog button once it has grown back.
local function OpenDialog()
    gDemoResult = DoModal("scripts/demo.lua")
    growing = true
    SetEnableControl("main", "play", false)
    SetBlockLayerInput("main", false)
    SetStateVO("main", "menu", "play", "back")
end

local function ButtonBack()
    growing = false
    SetEnableControl("main", "play", true)
end

MakeDialog {
    GVLayer {
        name = "main", x = 0, y = 0, w = 1024, h = 768,
        mouse_handle = true, key_handle = true, focus = true,
        -- The title's sparkles draw over the menu; the vortex's particles are stepped by their own layer.
        GVParticleLayer { name = "sparkles", x = 0, y = 0, w = 1024, h = 768 },
        GEmbrixParticleLayer { name = "vortex" },
        objects = {
            { file = "menu.xml", name = "menu", x = 512, y = 384, controls = {
                play = { type = "button", sounds = { "sounds/click.ogg" }, command = UseDialogButton },
                quit = { type = "button", sounds = { "sounds/click.ogg" },
                         command = function() CloseWindow("quit") end },
                sound = { type = "checkbox", label = GetString("demo_sound"), sounds = { "sounds/click.ogg", "sounds/blip.ogg" },
                          command = function()
                              if _SetState then
                                  SetState(kMute, not IsChecked("sound"))
                              end
                              Status(GetString(IsChecked("sound") and "demo_sound_on" or "demo_sound_off"))
                          end },
                volume = { type = "slider", command = function() Status(GetString("demo_volume_value", GetSliderValue("volume"))) end },
                name = { type = "input", label = "" },
                status = { type = "label", label = "" },
            } },
        },
        messages = {
            create = { command = function()
                SetChecked("sound", true)
                SetSliderValue("volume", 70)
            end },
            end_state = {
                { top_owner = "menu", name = "title", state = "normal",
                  command = function() Status(GetString("demo_status_start")) end },
                { top_owner = "menu", name = "play", state = "used", command = OpenDialog },
                { top_owner = "menu", name = "play", state = "back", command = ButtonBack },
            },
            mouse_enter = {
                { top_owner = "menu", name = "play", command = function() Status(GetString("demo_status_dialog")) end },
                { top_owner = "menu", name = "quit", command = function() Status(GetString("demo_status_quit")) end },
            },
            key_down = {
                { key = 13, command = UseDialogButton },
                { key = 27, command = function() CloseWindow("quit") end },
            },
        },
    },
}
