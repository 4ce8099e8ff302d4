-- The demo's second level: the keeper's puzzle room, reached once the medal of the first is taken. Each
-- puzzle of the room is a case on its wall that opens a close-up; the cases are described one a file in
-- scripts/levels/puzzle_room/ (the names below), each a call of Puzzle{}. Solving every puzzle that
-- counts for the goal unlocks the door out, which ends the game. Fireflies wait in the room: three spent
-- on a puzzle enable its skip button. Right presses reach the puzzles only through the level's tutorial.
-- "minigame_play --level=2 --do "msg 1000" . minigame_circles_scr" plays one close-up alone;
-- "screen_view --level=2 . puzzle_room_scr" shows what can be clicked in the room.

need_tutorial = 1

-- What the saved game keeps besides the objects: the puzzles started (each shuffles only once).
level_data = {}

level_hints = {
  fly_speed = 1.2, max_firefly_on_screen = 1, max_firefly_on_level = 1, addition_time = 1000,
  { screen_name = "puzzle_room_scr", state_count = 4 },
  { screen_name = "study_scr", state_count = 3 },
}

screens = {
  puzzle_room_scr = {
    items = {
      door_out = { disable = 1, disable_text = "lev2_door_locked", mouse_enter_cursor = 7 },
    },
    small_screens = {},
  },
}

-- The study beside the puzzle room, through the small door: five more cases, the glue the plate needs
-- and the hairpin that picks the manacles on the desk, and the arrow on the floor back.
local function GoTo(from, to)
  CPP_ShowScreen(to)
  CPP_HideScreen(from)
end

screens.puzzle_room_scr.items.door_study = {
  to_screen = "study_scr", mouse_enter_cursor = 7, action_type = 1,
  action = function() GoTo("puzzle_room_scr", "study_scr") end,
}
screens.study_scr = {
  items = {
    way_back = { to_screen = "puzzle_room_scr", mouse_enter_cursor = 7, action_type = 1,
                 action = function() GoTo("study_scr", "puzzle_room_scr") end },
    glue = { action_type = 1, action = function() CPP_TakeAsItem("glue") end },
    hairspin = { action_type = 1, action = function()
      level_data.hairspin_taken = 1
      CPP_TakeAsItem("hairspin")
    end },
  },
  small_screens = {},
}

-- The puzzles the door waits for, by close-up.
local counted = {}

local function AllSolved()
  for screen in pairs(counted) do
    if level_data["solved_" .. screen] ~= 1 then return false end
  end
  return true
end

-- A puzzle of the room: its close-up "screen" (xml/level_2/<screen>.xml) with the puzzle's own fields in
-- "description" (the class and what the class reads), the case on the room's wall that opens it
-- ("opener", an object of xml/level_2/puzzle_room_scr.xml with the states "normal" and "solved"),
-- "goal" when the door waits for it, "items" of the close-up, "success", asked each time the puzzle
-- reports success, which answers false while the puzzle has stages to go, "room", the screen the
-- case hangs in when it is not the puzzle room itself, and "start_messages", sent to the close-up after
-- the start (1000) the first time it opens.
function Puzzle(puzzle)
  local screen = puzzle.screen
  local room = screens[puzzle.room or "puzzle_room_scr"]
  local description = puzzle.description
  description.action_type = 102
  description.open_items_panel = description.open_items_panel or 0
  description.items = puzzle.items
  description.action = function()
    if puzzle.success and not puzzle.success() then return end
    level_data["solved_" .. screen] = 1
    CPP_HideScreen(screen)
    CPP_SetAnimState(puzzle.opener, 0, "", "solved")
    CPP_SetShowOwnerScreenState(puzzle.opener, "solved")
    if puzzle.goal and AllSolved() then
      CPP_EnableObject("door_out", 1, true)
      CPP_SetAnimState("door_out", 0, "", "open")
      CPP_SetShowOwnerScreenState("door_out", "open")
      CPP_ShowRemark("lev2_remark_door")
    else
      CPP_ShowRemark("lev2_remark_solved")
    end
  end
  if puzzle.goal then counted[screen] = true end
  room.small_screens[screen] = description
  room.items[puzzle.opener] = {
    to_screen = screen, mouse_enter_cursor = 8, action_type = 1,
    action = function()
      CPP_ShowScreen(screen)
      if level_data[screen] ~= 1 then
        level_data[screen] = 1
        CPP_SendMessageScreen(screen, 1000)
        for _, message in ipairs(puzzle.start_messages or {}) do CPP_SendMessageScreen(screen, message) end
      end
    end,
  }
end

for _, name in ipairs({
  "lock",
  "circles",
  "cable",
  "box_lizard",
  "prism",
  "bricks",
  "monkey_box",
  "torn_note",
  "plate",
  "toggles",
  "anagram",
  "manacles",
}) do
  dofile("scripts/levels/puzzle_room/" .. name .. ".lua")
end

function LoadLevelData(name, value)
  level_data[name] = value
end

function OnStartGame()
  CPP_ShowScreen("puzzle_room_scr")
  -- One room and no way out until the door opens: a firefly comes back a while after each catch.
  CPP_SetNoWayOut("puzzle_room_scr", true)
  CPP_SetNoWayOut("study_scr", true)
end

function GetSoundScheme()
  return "level_1"
end

goals = {
  { targets = {
      puzzles_intro = { action_type = 200, action = function()
        CPP_ShowHintAndGoalText("lev2_remark_start", "lev2_goal_puzzles", "lev2_hint_puzzles", 0)
      end },
      door_out = { action_type = 1, action = function() CPP_LoadNextLevel() end },
  } },
}

-- ---- The plate's pieces and the cloth ----------------------------------------------------------------
-- The plate's case stays empty until its pieces, found on the study's floor, are laid out on the cloth
-- on the desk. The cloth takes them only once the glue is at hand; before that the pieces' wrong-drag
-- handler says to find the glue first ("remark_find_glue").
local study = screens.study_scr.items
study.case_plate.disable = 1
study.case_plate.disable_text = "lev2_case_plate_empty"
study.plate_pieces = { action_type = 1, action = function() CPP_TakeAsItem("plate_pieces") end }
local takeGlue = study.glue.action
study.glue.action = function()
  takeGlue()
  CPP_AddAcceptDrag("acc_mps_cloth", "plate_pieces")
end
study.acc_mps_cloth = { action_type = 2, action = function()
  CPP_DeleteFromItems("plate_pieces")
  CPP_SetVisible("plate_pieces", false)
  CPP_SetAnimState("acc_mps_cloth", 0, "", "laid")
  CPP_SetShowOwnerScreenState("acc_mps_cloth", "laid")
  CPP_EnableObject("case_plate", 1, true)
  CPP_ShowRemark("lev2_remark_plate_laid")
end }
wrong_drag_handlers = wrong_drag_handlers or {}
wrong_drag_handlers.plate_pieces = "GPlatePiecesWrongDragHandler"
