-- The electrical cable: turned pieces bring the current from the top to the maintenance lamp (stage one:
-- element 4 turned to let the current down, element 12 turned back to open its left), then to the
-- operation lamp; the key card pushed into its reader completes it. The room answers the maintenance
-- lamp with 1002 (the second stage); a click on the card sends 1001.
local screen = "minigame_cable_scr"

Puzzle {
  screen = screen,
  opener = "case_cable",
  goal = true,
  description = { class = "GMinigameElectricalCable",
                  type_element = "2,1,1,0,0,1,1,1,0,1,1,1,0,1,1,1,0,1,1,1,0,1,1,1",
                  start_rotate_element = "0,0,0,0,1,0,0,0,0,0,0,0,2,0,0,0,1,0,0,0,2,0,0,0",
                  solved_rotate_element_main = "0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,1,0,0,0,2,0,0,0",
                  solved_rotate_element_oper = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0" },
  -- The first success is the maintenance lamp: the second stage opens.
  success = function()
    if level_data.cable_stage == 1 then return true end
    level_data.cable_stage = 1
    CPP_SendMessageScreen(screen, 1002)
    return false
  end,
  items = {
    key_card = { action_type = 1, action = function() CPP_SendMessageScreen(screen, 1001) end },
  },
}
