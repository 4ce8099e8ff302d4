-- A room of puzzles that the demo's levels can take their close-ups from. Each close-up of the room is
-- a small file of xml/level_1/ that takes its board from xml/minigames/ (pictures in minigames/); the
-- descriptions below hold what each puzzle reads. "minigame_play --set=minigames --do "msg 1000" --do
-- hint . minigame_circles_scr" plays the circles; minigame_cable_scr, minigame_box_lizard_scr and
-- minigame_lock_scr the electrical cable, the box-lizard and the elevator lock (a click on the lock's
-- panel turns its slot clockwise, a right press anticlockwise, a click on the slot takes or puts a
-- ball). Right presses reach a close-up only in a level with a tutorial ("need_tutorial = 1");
-- minigame_play's "rclick" step sends them to the screen itself.

function OnStartGame() end

screens = {
  puzzle_room_scr = {
    small_screens = {
      minigame_circles_scr = { class = "GMinigameCircles", action_type = 102, action = function() end,
                               slot_count = 6, circle_radius = 60, shuffle_deep = 20,
                               lost_chips = { "chip_lost" } },
      -- Stage 0 needs element 4 turned to let current down and element 12 turned back to open its left;
      -- the level answers the lamp with 1002, the card reader with 1001.
      minigame_cable_scr = { class = "GMinigameElectricalCable", action_type = 102, action = function() end,
                             type_element = "2,1,1,0,0,1,1,1,0,1,1,1,0,1,1,1,0,1,1,1,0,1,1,1",
                             start_rotate_element = "0,0,0,0,1,0,0,0,0,0,0,0,2,0,0,0,1,0,0,0,2,0,0,0",
                             solved_rotate_element_main = "0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,1,0,0,0,2,0,0,0",
                             solved_rotate_element_oper = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0" },
      minigame_box_lizard_scr = { class = "GMinigameBoxLizard", action_type = 102, action = function() end,
                                  shuffle_deep = 3, max_distance = 150,
                                  rotation_nodes = { "40,0", "20,35", "-20,35", "-40,0", "-20,-35", "20,-35" },
                                  blocks_positions = { "0,0", "60,35", "0,69", "-60,35", "-60,-35", "0,-69",
                                                       "60,-35", "120,0", "120,69", "60,104", "0,138", "-60,104",
                                                       "-120,69", "-120,0", "-120,-69", "-60,-104", "0,-138",
                                                       "60,-104", "120,-69" } },
      minigame_lock_scr = { class = "GMinigameRubik", action_type = 102, action = function() end,
                            hint_action_count = 1, shuffle_deep = 50 },
    },
  },
}

goals = {}
