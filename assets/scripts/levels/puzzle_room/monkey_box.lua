-- The monkey-box: six crates of different weights (four shown once the puzzle starts) carried onto the
-- two pans of a balance until it reads the target weight, five, with every crate resting on a pan. The
-- crates fall, tumble and settle in a physics world.
Puzzle {
  screen = "minigame_monkey_box_scr",
  opener = "case_monkey_box",
  goal = true,
  description = { class = "GMinigameMonkeyBox", win_weight = 5,
                  box_weights = { box0 = 1, box1 = 2, box2 = 3, box3 = 4, box4 = 2, box5 = 5 },
                  solved = { box0 = 0, box1 = 1, box2 = 0, box3 = 1, box4 = 0, box5 = 1 } },
}
