-- The demo's first level: a hall with an emblem to take, a door to a desk close-up and a box that is
-- locked until the emblem is used on it. "screen_view . hall_scr" shows what can be clicked on it. Two
-- puzzles wait as close-ups of the hall: minigame_play --do "msg 1000" --do hint --out=blocks.png .
-- minigame_puzzle_blocks_scr plays the sliding blocks; the same with minigame_chessknight_scr the knight.

function OnStartGame() end

screens = {
  hall_scr = {
    items = {
      emblem = { mouse_enter_state = "glow", mouse_leave_state = "normal",
                 action_type = 1, action = function() end },
      desk_door = { to_screen = "desk_cu", mouse_enter_cursor = 7, action_type = 1, action = function() end },
      locked_box = { disable = 1, accept_drag = "emblem", disable_text = "box_locked" },
    },
    small_screens = {
      desk_cu = { items = { note = { action_type = 1, action = function() end } } },
      minigame_puzzle_blocks_scr = { class = "GMinigamePuzzleBlocks", action_type = 102, action = function() end },
      minigame_chessknight_scr = { class = "GMinigameChessknight", action_type = 102, action = function() end,
                                   knightX = 0, knightY = 0, endX1 = 2, endY1 = 1, endX2 = 4, endY2 = 2,
                                   endX3 = 6, endY3 = 3, endX4 = 7, endY4 = 5 },
    },
  },
}

goals = {
  { targets = { emblem = { action_type = 1, action = function() end } } },
}
