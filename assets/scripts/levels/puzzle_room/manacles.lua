-- The manacles: two locks picked with the hairpin from the study's desk, dragged from the keyhole into
-- the zone above, right of, below or left of it, in the order of each lock's combination. The room
-- selects the left lock when the puzzle starts (1002) and the right one when the left opens (1003). The
-- case opens only once the hairpin is taken; the hairpin is used up when both locks are open. The skip
-- works on the close-up's accessories, braces and manacles and uses the hairpin up too.
local screen = "minigame_manacles_scr"

-- Nothing to prepare: the skip opens both locks.
function MGManaclesPrepareSkip()
  level_data.manacles_skipped = 1
end

Puzzle {
  screen = screen,
  opener = "case_manacles",
  room = "study_scr",
  goal = true,
  start_messages = { 1002 },
  description = { class = "GMinigameManacles",
                  combinationOfOpenLeftLock = { 1, 3, 2 }, combinationOfOpenRightLock = { 4, 2, 3 } },
  -- The first success is the left lock: the right one is next.
  success = function()
    if level_data.manacles_skipped == 1 then return true end
    if level_data.manacles_left == 1 then
      CPP_DeleteFromItems("hairspin")
      return true
    end
    level_data.manacles_left = 1
    CPP_SendMessageScreen(screen, 1003)
    return false
  end,
  items = { acc_lock_1 = {}, acc_lock_2 = {}, br_manacles_left = {}, br_manacles_right = {},
            manacles_1 = {}, manacles_2 = {} },
}

-- Without the hairpin the cuffs stay shut.
local items = screens.study_scr.items
local open = items.case_manacles.action
items.case_manacles.action = function()
  if level_data.hairspin_taken ~= 1 then
    CPP_ShowRemark("lev2_remark_need_hairpin")
    return
  end
  open()
end
