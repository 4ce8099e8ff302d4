-- The dialog library of the window script (chunk "gScreenInit"): the constants of window and dialog
-- scripts, the style stack, the functions that turn nested tables into window trees, modal dialogs,
-- the message loop of dialog coroutines, the splash screen and stubs. It only defines globals.
--
-- A dialog is a tree of tables: a window table holds its style keys and, as its array part, entries
-- (functions of no arguments) that MakeDialog calls in order: window constructors, style changes and
-- groups. Every wait ends in "HandleGetMessage", which yields the dialog coroutine; so WaitForMessage,
-- DoModal, Pause and DisplaySplash stay Lua all the way down to it.

-- ---- Constants --------------------------------------------------------------------------------------

kHAlignLeft = 0
kHAlignCenter = 1
kHAlignRight = 2
kVAlignTop = 0
kVAlignCenter = 4
kVAlignBottom = 8
kNoWrap = 16
kPush = 0
kToggle = 1
kRadio = 2
kAllLayers = -1
kCenter = 80000
kMax = 160000
kDefault = 128
kPushButtonAlignment = kHAlignCenter + kVAlignCenter
kRadioButtonAlignment = kHAlignLeft + kVAlignCenter
kToggleButtonAlignment = kHAlignCenter + kVAlignCenter
kUserMessageBase = 1000

kGeneric = 0
kCloseWindow = 1
kDefaultAction = 2
kButtonPress = 3
kPressAnyKey = 4
kQuitNow = 5
kModalClosed = 6
kTextEditChanged = 7
kCommandOnly = 8
kSliderValChanged = 9
kSliderMouseUp = 10
kSliderPageUp = 11
kSliderPageDown = 12
kLowMemoryWarning = 13

kCmdLine = "cmdline"
kLevel = "level"
kSubLevel = "sublevel"
kPause = "pause"
kMute = "mute"
kBreakNow = "breaknow"
kScore = "score"
kGameMode = "gamemode"
kGameOver = "gameover"
kRestartButton = "restartbutton"
kSystemMode = "systemmode"
kCheatMode = "cheatmode"
kComputerId = "computerid"
kInstallKey = "installkey"
kGameName = "gamename"
kGameVersion = "version"
kEncryptionKey = "encryptionkey"
kHiscoreLocalOnly = "hiscorelocal"
kHiscoreAnonymous = "hiscoreanon"

-- ---- Global state -----------------------------------------------------------------------------------

gDeferredCommand = nil
gReturnValue = nil
idtable = {}
gParent = {}
gCurrentDefaultStyle = {}
gCurID = 100
gBeginGroup = 0
gClosedWindows = {}
gCommandQueue = {}
gMessageQueue = {}
gDialogTable = {}

-- Pairs of DelayedUnload waiting for Flush.
local pendingUnloads = {}

-- ---- Building windows -------------------------------------------------------------------------------

function Creating(typeName, table)
end

function CustomCreator()
end

function DoWindow(table)
    table.beginGroup = gBeginGroup
    gBeginGroup = 0
    GenericCreate(table)
    MakeDialog(table)
    PopWindow()
end

function MakeDialog(table)
    local kept = gCurrentDefaultStyle
    if table.name and table.name ~= "" then
        SetWindowName(table.name)
    end
    for _, entry in ipairs(table) do
        entry()
    end
    typename = table.typename
    gCurrentDefaultStyle = kept
    if typename then
        PostCreate(table, typename)
    end
end

function SetBeginGroup()
    gBeginGroup = 1
end

function BeginGroup()
    return function()
        SetBeginGroup()
    end
end

function Group(table)
    return function()
        MakeDialog(table)
    end
end

function SelectLayer(layer)
    return function()
        DoSelectLayer(layer)
    end
end

function FitToChildren()
    return function()
        DoFitToChildren()
    end
end

function SetDefault()
    return function()
    end
end

function SetFocus(name)
    RealSetFocus(name)
end

function Push(window)
    table.insert(gParent, 1, window)
end

function Pop()
    table.remove(gParent, 1)
end

function DistributeX(n)
    divisor = n + 1
    d = {}
    for i = 1, n do
        d[i] = i / divisor * gDialogWidth
    end
    return d
end

function DistributeY(n)
    local result = {}
    for i = 1, n do
        result[i] = i / (n + 1) * gDialogHeight
    end
    return result
end

function Color(r, g, b, a)
    return { r / 255, g / 255, b / 255, a and a / 255 or 1 }
end

function FColor(r, g, b, a)
    return { r, g, b, a or 1 }
end

-- ---- Styles -----------------------------------------------------------------------------------------

function SetDefaultStyle(style)
    gCurrentDefaultStyle = style
end

function SetStyle(style)
    return function()
        gCurrentDefaultStyle = style
    end
end

function AppendStyle(style)
    return function()
        style.parent = gCurrentDefaultStyle
        gCurrentDefaultStyle = style
    end
end

function ModifyStyle(style)
    return function()
        for key, value in pairs(style) do
            gCurrentDefaultStyle[key] = value
        end
    end
end

function PopStyle()
    return function()
        if gCurrentDefaultStyle.parent then
            gCurrentDefaultStyle = gCurrentDefaultStyle.parent
        end
    end
end

function GetTag(t, key, inherited)
    if t[key] then
        return t[key]
    end
    if not inherited then
        return GetTag(gCurrentDefaultStyle, key, true)
    end
    if t.parent then
        return GetTag(t.parent, key, true)
    end
    return nil
end

-- ---- Modal dialogs and messages ---------------------------------------------------------------------

-- loadfile, not dofile: a dialog file may wait, and only Lua frames can be yielded across.
function ReadFile(name)
    local f = assert(loadfile(name))
    return f()
end

function DoModal(file)
    local id = PushModal(file)
    ReadFile(file)
    DoFitToChildren()
    WaitForCloseMessage(id)
    local value = gReturnValue
    gReturnValue = nil
    return value
end

function DisplayDialog(table)
    local file = table[1]
    if file == nil or file == "" then
        DebugOut("DisplayDialog called with empty script; aborting")
        return
    end
    gDialogTable = table
    local id = PushModal(file)
    ReadFile(file)
    WaitForCloseMessage(id)
    local value = gReturnValue
    gReturnValue = nil
    return value
end

function DoMainWindow(file)
    PushModal(file)
    local depth = GetWindowDepth()
    ReadFile(file)
    DoFitToChildren()
    while GetWindowDepth() >= depth do
        gLastMessage = WaitForMessage()
    end
end

function SwapToModal(file)
    ClearModalChildren()
    ReadFile(file)
    DoFitToChildren()
end

function PopModal(name)
    DoPopModal(name)
end

function ModalReturn(value)
    gReturnValue = value
end

function CloseWindow(value)
    PostMessage(CreateCloseMessage())
    if value ~= nil then
        ModalReturn(value)
    end
end

-- Whether the message tells that the modal window of that id closed; the close of any other modal
-- window is remembered in gClosedWindows.
local function Closes(msg, id)
    if msg.type ~= kModalClosed then
        return false
    end
    if msg.name == id then
        return true
    end
    gClosedWindows[msg.name] = true
    return false
end

function WaitForCloseMessage(id)
    while true do
        local msg = WaitForMessage()
        if msg ~= nil then
            gLastMessage = msg
            if Closes(msg, id) then
                return
            end
        end
        if gClosedWindows[id] then
            gClosedWindows[id] = nil
            return
        end
    end
end

function WaitForMessage(timeout, skipQueue)
    while true do
        if not skipQueue and #gMessageQueue > 0 then
            message = table.remove(gMessageQueue)
            return message
        end
        local msg, command = HandleGetMessage(timeout)
        if command then
            gYieldResult = command()
        elseif #gCommandQueue > 0 then
            local queued = table.remove(gCommandQueue)
            gYieldResult = queued()
            if msg ~= nil then
                table.insert(gMessageQueue, msg)
            end
        else
            return msg
        end
    end
end

function FlushMessages()
    while HandleGetMessage(1) ~= nil do
    end
    gCommandQueue = {}
    gMessageQueue = {}
end

function Yield(...)
    return coroutine.yield(...)
end

function Pause(ms, interruptible)
    local deadline = GetTimer() + ms
    while GetTimer() < deadline do
        local msg = WaitForMessage(deadline - GetTimer(), true)
        if msg ~= nil then
            if interruptible and msg.type == kPressAnyKey then
                return
            end
            table.insert(gMessageQueue, msg)
        end
    end
end

function StartMovie(movie, translate, allowInput)
    DebugOut("StartMovie " .. tostring(movie))
    gDeferredCommand = function()
        return _StartMovie(movie, translate, allowInput)
    end
    return Yield()
end

function IsMoviePlaying()
    gDeferredCommand = function()
        return _IsMoviePlaying()
    end
    return Yield()
end

function DisplaySplash(movie, image, ms)
    local id = PushModal("DisplaySplash")
    local translate = GetTag(gCurrentDefaultStyle, "translate") or false
    local allowInput = GetTag(gCurrentDefaultStyle, "allowInput") or false
    local disableAbort = GetTag(gCurrentDefaultStyle, "disableAbort") or false
    inMovie = StartMovie(movie, translate, allowInput)
    local deadline = GetTimer() + ms
    local skipWait = false
    if not inMovie then
        local overlay = GetTag(gCurrentDefaultStyle, "splashoverlay") or Group({})
        if not image then
            -- Nothing to show: the empty layer must not stay and take the input.
            PopModal(id)
            return
        end
        MakeDialog({ Bitmap({ name = "splashimage", image = image, autoscale = true, overlay }) })
        UpdateWindow()
        UpdateWindow()
        Pause(50)
        skipWait = not ImageLoaded("splashimage")
    end
    while not skipWait do
        local msg = WaitForMessage(1)
        if not inMovie and GetTimer() > deadline then
            DebugOut("timeout!")
            break
        end
        if msg ~= nil then
            if msg.type == kCloseWindow or Closes(msg, id) then
                break
            end
            if not disableAbort and msg.type == kPressAnyKey then
                break
            end
        end
        if inMovie and not IsMoviePlaying() then
            break
        end
    end
    if inMovie then
        StopMovie()
    end
    PopModal(id)
end

-- ---- Other wrappers ---------------------------------------------------------------------------------

function GetString(label, a1, a2, a3, a4, a5)
    local function Text(value)
        if value == nil or value == false then
            return ""
        end
        return tostring(value)
    end
    return _GetString(label, Text(a1), Text(a2), Text(a3), Text(a4), Text(a5))
end

function SetBitmap(name, image, scale)
    _SetBitmap(name, image, scale or 1)
end

function SetState(name, value)
    if type(value) == "boolean" then
        value = value and 1 or 0
    end
    _SetState(tostring(name), tostring(value))
end

function RegisterHotkey(key, button)
    if key and button then
        _RegisterHotkey(key, button)
    end
end

function Load(script, group)
    _Load(script, group or "")
end

function Unload(script, group)
    _Unload(script, group or "")
end

function DelayedUnload(script, group)
    table.insert(pendingUnloads, { script, group })
end

function Flush()
    for _, pair in ipairs(pendingUnloads) do
        Unload(pair[1], pair[2])
    end
    pendingUnloads = {}
end

-- GetClosure comes with every script state (the Lua bridge defines it).

-- ---- Stubs ------------------------------------------------------------------------------------------

local function Nothing()
end

FB_SetState = Nothing
function FB_GetScreenWidth()
    return 0
end
function FB_GetScreenHeight()
    return 0
end
function FB_GetTopModalWindow()
    return ""
end
function IsModalWindowOpen()
    return false
end
function GetModalWindowTime()
    return 0
end
Facebook_PostNewsStream = Nothing
Facebook_PostPhoto = Nothing
Facebook_FriendList = Nothing
FBPauseAudio = Nothing
Facebook_TriggerMedalPopup = Nothing
Facebook_StartLogin = Nothing
Facebook_UpdateLogin = Nothing
Facebook_StopLogin = Nothing
Facebook_StartLogout = Nothing
Facebook_UpdateLogout = Nothing
Facebook_StopLogout = Nothing
Facebook_IsLoggedIn = Nothing
function Facebook_IsVersionTwo()
    return false
end
Facebook_SaveCurrentUser = Nothing
Facebook_LogoutCurrentUser = Nothing
Facebook_RemoveRequest = Nothing
SetGlobalIntPreference = Nothing
function GetGlobalIntPreference()
    return 0
end
CommitQueuedSaves = Nothing
