-- Each coroutine.wrap function resumes a new one from inside its coroutine, without end.
local function nest()
    return coroutine.wrap(nest)()
end
return nest()
