-- The manacles: two locks picked with hairpins dragged from the keyhole into the zone above, right of,
-- below or left of it, in the order of each lock's combination. The room selects the left lock when the
-- puzzle starts (1002) and the right one when the left opens (1003). Its skip works on the close-up's
-- accessories, braces and manacles and uses the hairpin up.
local screen = "minigame_manacles_scr"

-- Nothing to prepare: the skip opens both locks.
function MGManaclesPrepareSkip()
  level_data.manacles_skipped = 1
end

Puzzle {
  screen = screen,
  opener = "case_manacles",
  goal = true,
  description = { class = "GMinigameManacles",
                  combinationOfOpenLeftLock = { 1, 3, 2 }, combinationOfOpenRightLock = { 4, 2, 3 } },
  -- The first success is the left lock: the right one is next.
  success = function()
    if level_data.manacles_skipped == 1 or level_data.manacles_left == 1 then return true end
    level_data.manacles_left = 1
    CPP_SendMessageScreen(screen, 1003)
    return false
  end,
  items = { hairspin = {}, acc_lock_1 = {}, acc_lock_2 = {}, br_manacles_left = {}, br_manacles_right = {},
            manacles_1 = {}, manacles_2 = {} },
}

-- The first opening also selects the left lock.
local items = screens.puzzle_room_scr.items
local open = items.case_manacles.action
items.case_manacles.action = function()
  local first = level_data[screen] ~= 1
  open()
  if first then CPP_SendMessageScreen(screen, 1002) end
end
