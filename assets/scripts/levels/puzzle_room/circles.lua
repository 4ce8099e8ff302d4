-- The circles: three rings of six balls turn about their centres (a click clockwise, a right press
-- anticlockwise) until the six chips fill the inner ring.
Puzzle {
  screen = "minigame_circles_scr",
  opener = "case_circles",
  goal = true,
  description = { class = "GMinigameCircles", slot_count = 6, circle_radius = 60, shuffle_deep = 20,
                  lost_chips = { "chip_lost" } },
}
