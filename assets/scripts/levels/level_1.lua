-- The demo's level: the keeper's study and its attic. The find-items row lists the things lost in the
-- attic and the two halves of an old key (one on the study's shelf, one in the attic); each becomes
-- clickable when its picture lands in the row. The halves join in the inventory, the mended key opens
-- the chest in the study (hanging it on the nail only earns a remark), the sliding-block lock inside the
-- chest gives up the keeper's medal (a firefly caught on the window sill shows a few moves of it), and
-- taking the medal ends the level.
-- "screen_view . room_scr" shows what can be clicked in the study; minigame_play --do "msg 1000" --do
-- hint --out=blocks.png . minigame_puzzle_blocks_scr plays the lock, and the same with
-- minigame_chessknight_scr the knight's puzzle on the study's wall, which no goal asks for.

-- What the saved game keeps besides the objects: whether the lock was started (it shuffles only once).
level_data = { lock_started = 0 }

local attic_things = { "feather", "candle", "spoon", "bell", "coin" }
local listed = { "feather", "candle", "spoon", "bell", "coin", "key_bow", "key_bit" }

function LoadLevelData(name, value)
  level_data[name] = value
end

function OnStartGame()
  CPP_ShowScreen("room_scr")
end

function GetSoundScheme()
  return "level_1"
end

-- The nail takes nothing: a key dropped on it earns the remark of its wrong-drag handler.
function GetNailState()
  return 1
end

-- The study and the attic are locations: one takes the other's place.
local function GoTo(from, to)
  CPP_ShowScreen(to)
  CPP_HideScreen(from)
end

local function Find(name)
  return { disable = 1, action_type = 1, action = function() CPP_TakeItem(name) end }
end

-- The chest, once open, shows its lock close up; the lock starts the first time it is shown.
local function OpenLock()
  CPP_ShowScreen("minigame_puzzle_blocks_scr")
  if level_data.lock_started ~= 1 then
    level_data.lock_started = 1
    CPP_SendMessageScreen("minigame_puzzle_blocks_scr", 1000)
  end
end

find_items = { attic_things = attic_things }

-- One firefly at a time waits on the study's window sill; another comes a minute after one is caught.
level_hints = {
  fly_speed = 1, max_firefly_on_screen = 1, max_firefly_on_level = 1, addition_time = 60000,
  { screen_name = "room_scr", state_count = 1 },
}

wrong_drag_handlers = { old_key = "GNotScoredNailWrongDragHandler" }

screens = {
  room_scr = {
    items = {
      door_attic = { to_screen = "attic_scr", mouse_enter_cursor = 7, action_type = 1,
                     action = function() GoTo("room_scr", "attic_scr") end },
      key_bow = { disable = 1, action_type = 1, action = function() CPP_TakeItemToItem("key_bow", "old_key") end },
      old_key = { sub_items = 2 },
      nail_on_wall = {},
      chessboard = { to_screen = "minigame_chessknight_scr", mouse_enter_cursor = 8, action_type = 1,
                     action = function()
                       CPP_ShowScreen("minigame_chessknight_scr")
                       CPP_SendMessageScreen("minigame_chessknight_scr", 1000)
                     end },
      chest = { disable = 1, accept_drag = "old_key", disable_text = "lev1_chest_locked", action_type = 1,
                action = OpenLock },
      medal = { visible = false, disable = 3 },
    },
    small_screens = {
      minigame_puzzle_blocks_scr = { class = "GMinigamePuzzleBlocks", open_items_panel = 0 },
      minigame_chessknight_scr = { class = "GMinigameChessknight", open_items_panel = 0,
                                   knightX = 0, knightY = 0, endX1 = 2, endY1 = 1, endX2 = 4, endY2 = 2,
                                   endX3 = 6, endY3 = 3, endX4 = 7, endY4 = 5 },
    },
  },
  attic_scr = {
    items = {
      hatch = { to_screen = "room_scr", mouse_enter_cursor = 7, action_type = 1,
                action = function() GoTo("attic_scr", "room_scr") end },
      feather = Find("feather"),
      candle = Find("candle"),
      spoon = Find("spoon"),
      bell = Find("bell"),
      coin = Find("coin"),
      key_bit = { disable = 1, action_type = 1, action = function() CPP_TakeItemToItem("key_bit", "old_key") end },
    },
  },
}

goals = {
  { targets = {
      attic_intro = { action_type = 200, action = function()
        CPP_AddFindItems(listed)
        CPP_ShowHintAndGoalText("lev1_remark_start", "lev1_goal_attic", "lev1_hint_attic", 0)
      end },
      attic_things = { action_type = 201, action = function() CPP_ShowRemark("lev1_remark_all_found") end },
  } },
  { targets = {
      chest_intro = { action_type = 200, action = function()
        CPP_ShowHintAndGoalText("lev1_remark_key", "lev1_goal_chest", "lev1_hint_chest", 0)
      end },
      chest = { action_type = 2, action = function()
        -- The open chest stays open whenever the study is shown (and in the saved game).
        CPP_SetAnimState("chest", 0, "", "open")
        CPP_SetShowOwnerScreenState("chest", "open")
        CPP_DeleteFromItems("old_key")
        CPP_SetVisible("old_key", false)
        CPP_EnableObject("chest", 1, true)
        CPP_ShowRemark("lev1_remark_chest_open")
      end },
  } },
  { targets = {
      lock_intro = { action_type = 200, action = function()
        CPP_ShowHintAndGoalText("", "lev1_goal_lock", "lev1_hint_lock", 0)
      end },
      minigame_puzzle_blocks_scr = { action_type = 102, action = function()
        CPP_HideScreen("minigame_puzzle_blocks_scr")
        CPP_SetVisible("medal", true)
        CPP_EnableObject("medal", 3, true)
        CPP_ShowRemark("lev1_remark_lock_open")
      end },
  } },
  { targets = {
      medal_intro = { action_type = 200, action = function()
        CPP_ShowHintAndGoalText("", "lev1_goal_medal", "lev1_hint_medal", 0)
      end },
      medal = { action_type = 1, action = function()
        CPP_TakeAsItem("medal")
        CPP_LoadNextLevel()
      end },
  } },
}
