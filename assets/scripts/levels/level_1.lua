-- The demo's first level: the keeper's study and its attic. The player finds the five things lost in the
-- attic (listed in the find-items row), mends the old key (its bow lies on the
-- study's shelf, its bit in the attic: the bow put to the bit makes the key), opens the chest in the study with it (hanging it on the nail only earns a remark),
-- solves the sliding-block lock inside the chest and takes the keeper's medal, which ends the level.
-- "screen_view . room_scr" shows what can be clicked in the study; minigame_play --do "msg 1000" --do
-- hint --out=blocks.png . minigame_puzzle_blocks_scr plays the lock, and the same with
-- minigame_chessknight_scr the knight's puzzle on the study's wall, which no goal asks for.

-- Tips for a new player, each shown once to each player: how to search, the inventory, the lock and how
-- to skip it.
need_tutorial = 1
local kTipFindItem, kTipInventory, kTipBlocks, kTipSkip = 2, 3, 11, 17

-- Fireflies wait in the study and the attic, one at a time, each in one of two places; a firefly spent
-- on the sliding-block lock plays its next moves and lights a dot of its skip button.
level_hints = {
  fly_speed = 1.2, max_firefly_on_screen = 1, max_firefly_on_level = 1, addition_time = 1000,
  { screen_name = "room_scr", state_count = 2 },
  { screen_name = "attic_scr", state_count = 2 },
}

-- What the saved game keeps besides the objects: whether the lock was started (it shuffles only once).
level_data = { lock_started = 0 }


function LoadLevelData(name, value)
  level_data[name] = value
end

function OnStartGame()
  CPP_ShowScreen("room_scr")
  CPP_TutMessage(kTipFindItem, 1, 600)
end

-- A thing taken into the inventory; the first one brings the inventory's tip.
local function Take(name)
  CPP_TakeAsItem(name)
  CPP_TutMessage(kTipInventory, 1, 800)
end

function GetSoundScheme()
  return "level_1"
end

-- The nail takes nothing: a key dropped on it earns the remark of its wrong-drag handler.
function GetNailState()
  return 1
end

-- The study and the attic are locations: one takes the other's place, and a firefly left waiting in the
-- one left goes, so that one waits in the other.
local function GoTo(from, to)
  CPP_DeleteNotTakenFirefly(from)
  CPP_ShowScreen(to)
  CPP_HideScreen(from)
end

-- The lost things of the attic, listed in the find-items row: the first goal is done once all are found.
local lost = { "feather", "candle", "spoon", "bell", "coin" }
find_items = { lost_things = lost }

-- A lost thing clicked: it is found, leaving the row.
local function Found(name)
  return { action_type = 1, action = function() CPP_TakeItem(name) end }
end

-- The bow put to the bit: both go, the mended key comes into the inventory.
local function MendKey()
  CPP_DeleteFromItems("key_bow")
  CPP_SetVisible("key_bow", false)
  CPP_SetVisible("key_bit", false)
  CPP_EnableObject("key_bit", 3, false)
  CPP_SetVisible("old_key", true)
  CPP_TakeAsItem("old_key")
  CPP_ShowRemark("lev1_remark_key_mended")
end

-- The chest, once open, shows its lock close up; the lock starts the first time it is shown.
local function OpenLock()
  CPP_ShowScreen("minigame_puzzle_blocks_scr")
  CPP_TutMessage(kTipBlocks, 1, 0)
  CPP_TutMessage(kTipSkip, 1, 0)
  if level_data.lock_started ~= 1 then
    level_data.lock_started = 1
    CPP_SendMessageScreen("minigame_puzzle_blocks_scr", 1000)
  end
end

wrong_drag_handlers = { old_key = "GNotScoredNailWrongDragHandler" }

screens = {
  room_scr = {
    items = {
      door_attic = { to_screen = "attic_scr", mouse_enter_cursor = 7, action_type = 1,
                     action = function() GoTo("room_scr", "attic_scr") end },
      key_bow = { action_type = 1, action = function() Take("key_bow") end },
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
      feather = Found("feather"),
      candle = Found("candle"),
      spoon = Found("spoon"),
      bell = Found("bell"),
      coin = Found("coin"),
      key_bit = { accept_drag = "key_bow", action_type = 2, action = MendKey },
      old_key = { visible = false },
    },
  },
}

goals = {
  { targets = {
      attic_intro = { action_type = 200, action = function()
        CPP_ShowHintAndGoalText("lev1_remark_start", "lev1_goal_attic", "lev1_hint_attic", 0)
        CPP_AddFindItems(lost)
      end },
      lost_things = { action_type = 201, action = function() end },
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

-- ---- The attic's trap door and the nail file ---------------------------------------------------------
-- A nail file lies on a crate in the attic; the trap door in the roof is locked, and the file is no key
-- for it: dropped on the door's keyhole it earns the remark of its wrong-drag handler ("remark_nwn").
screens.attic_scr.items.nail_file = { action_type = 1, action = function() Take("nail_file") end }
screens.attic_scr.items.acc_t_d_keyhole = {}
wrong_drag_handlers.nail_file = "GNailfileTrDoorWrongDragHandler"
