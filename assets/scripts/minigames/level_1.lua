-- A room for the bricks puzzle alone, for minigame_play: "minigame_play --set=minigames --do "msg 1000"
-- --do "hold shpatel" --do "click 373,330" . minigame_bricks_scr". minigame_bricks_scr is the bricked-up
-- niche, opened with the room's tools: "hold shpatel" and clicks on the plaster, then "hold scalpel"
-- and drags ("down", "move", "up") along the joints; the level answers the plaster's end by handing
-- over the scalpel and the scalpel's break by handing over the chisel ("new_tool_bricks", message 1001).

function OnStartGame() end

-- The bricks' action of type 102: the plaster is off, then the scalpel broke, then the wall is open.
bricks_stage = 0
function BricksAction()
  bricks_stage = bricks_stage + 1
  if bricks_stage == 1 then
    CPP_TakeAsItem("scalpel")
  elseif bricks_stage == 2 then
    CPP_TakeAsItem("new_tool_bricks")
    CPP_SendMessageScreen("minigame_bricks_scr", 1001)
  end
end

screens = {
  puzzle_room_scr = {
    items = { shpatel = {}, scalpel = {}, new_tool_bricks = {} },
    small_screens = {
      -- Joints 1-4 stand between bricks side by side, 5-7 between the rows, 8-10 hold the upper row to
      -- the ceiling; two passes open a joint, and the scalpel breaks at the fourth.
      minigame_bricks_scr = { class = "GMinigameBricks", action_type = 102, action = BricksAction,
                              scrap_count = 2, scrap_to_pause = 4, kill_scalpel_time = 1000, hint_action_count = 2,
                              brick_1 = { "crack_1", "crack_5", "crack_8" },
                              brick_2 = { "crack_1", "crack_2", "crack_6", "crack_9" },
                              brick_3 = { "crack_2", "crack_7", "crack_10" },
                              brick_4 = { "crack_3", "crack_5" }, brick_5 = { "crack_3", "crack_4", "crack_6" },
                              brick_6 = { "crack_4", "crack_7" } },
    },
  },
}

goals = {}
