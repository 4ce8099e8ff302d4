-- The box lizard: seven hexagonal boxes that together show a lizard; a click turns a box a third of a
-- turn one way about a node where it touches another, a right press the other way.
Puzzle {
  screen = "minigame_box_lizard_scr",
  opener = "case_box_lizard",
  goal = true,
  description = { class = "GMinigameBoxLizard", shuffle_deep = 3, max_distance = 150,
                  rotation_nodes = { "40,0", "20,35", "-20,35", "-40,0", "-20,-35", "20,-35" },
                  blocks_positions = { "0,0", "60,35", "0,69", "-60,35", "-60,-35", "0,-69", "60,-35", "120,0",
                                       "120,69", "60,104", "0,138", "-60,104", "-120,69", "-120,0", "-120,-69",
                                       "-60,-104", "0,-138", "60,-104", "120,-69" } },
}
