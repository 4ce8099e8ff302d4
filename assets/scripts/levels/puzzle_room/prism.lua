-- The prisms: a laser beam enters the board in row 3; eight prisms of fixed turns, carried from the tray
-- onto free cells, each reflect it on one face, until every prism is lit and the last sends the beam out
-- to the right. Two arrangements are accepted (cells counted row by row from 0, codes 2 + turn / 90).
Puzzle {
  screen = "minigame_prism_scr",
  opener = "case_prism",
  goal = true,
  description = { class = "GMinigamePrizma", speec_fly_prizma_hint = 1, index_mask_position_barrier = "2,14,20,45",
                  index_mask_is_true_pos_prizma_1 = "10,22,48,36,27,12,38,47",
                  true_rotete_prizma_1 = "2,3,4,5,2,3,4,5",
                  index_mask_is_true_pos_prizma_2 = "4,23,32,30,27,5,41,40",
                  true_rotete_prizma_2 = "2,3,4,5,2,3,4,5" },
}
