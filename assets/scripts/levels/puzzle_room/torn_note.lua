-- The torn note: eight pieces of paper, each with a digit, lie turned and shuffled on the study's desk;
-- a click picks a piece up and the next puts it down, a right press (or the rotate button) turns the
-- piece in hand a quarter, and a piece put on its place the right way up stays. The pieces show when
-- the puzzle starts (message 1).
Puzzle {
  screen = "minigame_torn_note_scr",
  opener = "case_torn_note",
  room = "study_scr",
  goal = true,
  start_messages = { 1 },
  description = { class = "GMinigameNumber", speec_fly_piece_hint = 2 },
}
