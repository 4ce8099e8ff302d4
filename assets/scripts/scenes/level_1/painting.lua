-- The painting on the study's wall, clicked (the level's own action starts it; no goal waits for it):
-- the keeper's remark on it, then the clip of the study once more.

local function Await()
  if not _IsEnd() then coroutine.yield() end
end

local function Play()
  cmPlaySound("chime", false, 0)
  cmShowRemark("lev1_scene_painting")
  cmWait(1500, 1500)
  Await()
  cmHideRemark()
  cmPlayVideo("keeper", 1000)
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
