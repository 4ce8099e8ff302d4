-- The bricked-up niche: the plaster scraped off with the putty knife ("shpatel", handed over when the case
-- first opens), then the joints opened with the scalpel until it breaks, and the rest with the chisel
-- ("new_tool_bricks") until every brick has fallen. Joints 1-4 stand between bricks side by side, 5-7
-- between the rows, 8-10 hold the upper row to the ceiling; two passes open a joint, and the scalpel
-- breaks at the fourth. The puzzle reports success three times: the plaster is off (the scalpel is
-- handed over), the scalpel broke (the chisel, and 1001 lets the puzzle go on), the wall is open.
local screen = "minigame_bricks_scr"

Puzzle {
  screen = screen,
  opener = "case_bricks",
  goal = true,
  description = { class = "GMinigameBricks", open_items_panel = 1,
                  scrap_count = 2, scrap_to_pause = 4, kill_scalpel_time = 1000, hint_action_count = 2,
                  brick_1 = { "crack_1", "crack_5", "crack_8" },
                  brick_2 = { "crack_1", "crack_2", "crack_6", "crack_9" },
                  brick_3 = { "crack_2", "crack_7", "crack_10" },
                  brick_4 = { "crack_3", "crack_5" }, brick_5 = { "crack_3", "crack_4", "crack_6" },
                  brick_6 = { "crack_4", "crack_7" } },
  success = function()
    local stage = (level_data.bricks_stage or 0) + 1
    level_data.bricks_stage = stage
    if stage == 1 then
      CPP_TakeAsItem("scalpel")
      return false
    elseif stage == 2 then
      CPP_TakeAsItem("new_tool_bricks")
      CPP_SendMessageScreen(screen, 1001)
      return false
    end
    return true
  end,
  items = { shpatel = {}, scalpel = {}, new_tool_bricks = {} },
}

-- The first opening hands over the putty knife.
local items = screens.puzzle_room_scr.items
local open = items.case_bricks.action
items.case_bricks.action = function()
  local first = level_data[screen] ~= 1
  open()
  if first then CPP_TakeAsItem("shpatel") end
end
