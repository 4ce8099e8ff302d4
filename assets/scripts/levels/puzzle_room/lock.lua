-- The elevator lock: sixteen balls of four colours in four arms around a turning slot. A click on the
-- panel turns the slot clockwise, a right press anticlockwise, a click on the slot takes or puts a ball.
Puzzle {
  screen = "minigame_lock_scr",
  opener = "case_lock",
  goal = true,
  description = { class = "GMinigameRubik", hint_action_count = 1, shuffle_deep = 50 },
}
