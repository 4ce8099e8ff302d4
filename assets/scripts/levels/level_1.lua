-- The demo's first level: a hall with an emblem to take, a door to a desk close-up and a box that is
-- locked until the emblem is used on it. "screen_view . hall_scr" shows what can be clicked on it.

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
    },
  },
}

goals = {
  { targets = { emblem = { action_type = 1, action = function() end } } },
}
