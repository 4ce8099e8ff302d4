-- A scene whose "Resume" recurses without end, issuing one command a level.
local function Deeper(level)
    cmWait(0, 0)
    return Deeper(level + 1) + 1
end

function Create()
end

function Resume()
    return true, Deeper(1)
end
