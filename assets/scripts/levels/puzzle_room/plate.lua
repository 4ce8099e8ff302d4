-- The plate: nine shards of a plate, the middle one on its place and the others turned and scattered on
-- the table. A shard is joined once it lies on its place the right way up beside a joined one; then
-- every crack is glued with the glue from the study's desk, held in the hand and traced along the crack
-- from one end to the other. The shards show when the puzzle starts (message 2).
local function Shard(cracks, neighbours)
  local linkable = {}
  for _, n in ipairs(neighbours) do linkable[#linkable + 1] = "plate_piece_" .. n end
  return { cracks = cracks, linkable_objects = linkable }
end

Puzzle {
  screen = "minigame_plate_scr",
  opener = "case_plate",
  room = "study_scr",
  goal = true,
  start_messages = { 2 },
  description = {
    class = "GMinigamePlate", speec_fly_plate_hint = 1.5, cracks_number = 12,
    -- The inventory stays at hand: the glue is taken from it.
    open_items_panel = 1,
    plate_piece_1 = Shard({ "crack_1_2", "crack_1_4" }, { 2, 4 }),
    plate_piece_2 = Shard({ "crack_1_2", "crack_2_3", "crack_2_9" }, { 1, 3, 9 }),
    plate_piece_3 = Shard({ "crack_2_3", "crack_3_5" }, { 2, 5 }),
    plate_piece_4 = Shard({ "crack_1_4", "crack_4_9", "crack_4_6" }, { 1, 9, 6 }),
    plate_piece_5 = Shard({ "crack_3_5", "crack_9_5", "crack_5_8" }, { 3, 9, 8 }),
    plate_piece_6 = Shard({ "crack_4_6", "crack_6_7" }, { 4, 7 }),
    plate_piece_7 = Shard({ "crack_6_7", "crack_7_8", "crack_9_7" }, { 6, 8, 9 }),
    plate_piece_8 = Shard({ "crack_5_8", "crack_7_8" }, { 5, 7 }),
    plate_piece_9 = Shard({ "crack_2_9", "crack_4_9", "crack_9_5", "crack_9_7" }, { 2, 4, 5, 7 }),
  },
}
