-- The chest opening on the mended key (the second goal's chest target starts it and is done when it
-- ends): the key turns, the chest shakes and opens with a chime, the keeper's quill flies out of it and
-- lands on the floor, the clip of the study plays, the quill joins the find-items row, and the lock
-- inside is named. A restored scene runs again from the top: what it did before the save is skipped.

-- Each waiting command hands control back to the game until it is done (at once when replayed).
local function Await()
  if not _IsEnd() then coroutine.yield() end
end

local function Play()
  cmShowRemark("lev1_scene_key_turns")
  cmWait(600, 600)
  Await()
  cmSetAnimStateAndWait("chest", 0, "", "opening")
  Await()
  -- The open chest stays open whenever the study is shown (and in the saved game).
  cmSetAnimState("chest", 0, "", "open")
  cmSetShowOwnerScreenState("chest", "open")
  cmPlaySound("chime", false, 0)
  cmSetVisibleObject("quill", true)
  cmSetAnimStateAndWait("quill", 0, "", "fly_out")
  Await()
  cmPlayVideo("keeper", 1000)
  Await()
  cmAddFindItems("keeper_quill")
  Await()
  cmEnableObject("chest", 1, true)
  cmShowRemarkAndWait("lev1_remark_chest_open")
  Await()
end

local scene

function Create(name)
  scene = coroutine.create(Play)
end

function Resume()
  local ok, message = coroutine.resume(scene)
  if not ok then return false, message end
  if coroutine.status(scene) == "dead" then return true, 0 end
  return true, -1
end
