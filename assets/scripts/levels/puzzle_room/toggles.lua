-- The toggles: twenty-five switches, five of them resetters that look like the others and switch every
-- switch off again; the panel opens once every other switch is on.
Puzzle {
  screen = "minigame_toggles_scr",
  opener = "case_toggles",
  room = "study_scr",
  goal = true,
  description = { class = "GMinigameToggles", toggles_count = 25, toggle_reseter_count = 5 },
}
