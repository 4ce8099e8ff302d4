-- The anagram: five letter tiles shuffled on the lower row spell "ATTIC" on the upper one, "TRUHE" in
-- German (the setting "annagramma_lang"). A click picks a tile up, a click on a free place puts it down.
-- The door out does not wait for it: in a language the description has no letters for, its close-up
-- fails to load (logged) and the case opens nothing.
Puzzle {
  screen = "minigame_annagramma_scr",
  opener = "case_anagram",
  room = "study_scr",
  description = { class = "GMinigameAnnagramma", speec_fly_letter_hint = 0.6,
                  en_letter_frames = "0,6,6,4,1", de_letter_frames = "6,5,7,3,2" },
}
