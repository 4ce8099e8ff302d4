-- LÖVE's side of the comparison with the engine (bench/love_compare.py; the engine's side is
-- bench/peer_scene.cpp, which does the same work): draws one scene for a number of frames and prints
-- the frame rate in the same form.
--
-- love bench/love <scene> [frames] [capture.rgba]
--   empty | sprites:N | text   as in peer_scene.cpp
--   startup                    quits once the first frame is presented

local width, height, spriteSize = 1024, 768, 64
local paragraphCopies, textSize, textWidth = 100, 14, 240
local paragraph = "The lighthouse keeper climbed the spiral stairs one last time, counting every step as her "
    .. "grandmother had taught her. At the top the lamp still turned, sweeping its beam across the bay."

-- The same generator as peer_scene.cpp, in exact integer steps.
local seed = 12345
local function nextRandom(range)
    seed = (seed * 1664525 + 1013904223) % 4294967296
    return math.floor(seed / 256) % range
end

local function spriteImage()
    local data = love.image.newImageData(spriteSize, spriteSize)
    for y = 0, spriteSize - 1 do
        for x = 0, spriteSize - 1 do
            data:setPixel(x, y, 1, 0, 1, math.floor((x + y) * 255 / (2 * spriteSize - 2)) / 255)
        end
    end
    local image = love.graphics.newImage(data)
    return image
end

function love.run()
    local scene, frames, capturePath = arg[2] or "empty", tonumber(arg[3] or "100"), arg[4]
    local spriteCount = tonumber(scene:match("^sprites:(%d+)$") or "0")
    local sprites = {}
    local image
    if spriteCount > 0 then
        image = spriteImage()
        for i = 1, spriteCount do
            sprites[#sprites + 1] = {nextRandom(width - spriteSize), nextRandom(height - spriteSize)}
        end
    end
    local font, glyphs = nil, 0
    if scene == "text" then
        font = love.graphics.newFont(textSize)
        love.graphics.setFont(font)
        glyphs = #paragraph * paragraphCopies
    end

    -- The last timed frame reads the screen back at its present, which waits for the drawing as
    -- glFinish does on the engine's side.
    local finished
    local function frame(last)
        love.event.pump()
        for name in love.event.poll() do
            if name == "quit" then return false end
        end
        love.graphics.origin()
        love.graphics.clear(0, 0, 0, 1)
        love.graphics.setColor(1, 1, 1, 1)
        for i = 1, spriteCount do
            love.graphics.draw(image, sprites[i][1], sprites[i][2])
        end
        if font then
            for i = 0, paragraphCopies - 1 do
                love.graphics.printf(paragraph, (i % 4) * 256 + 4, math.floor(i / 4) * 30 + 2, textWidth)
            end
        end
        if last then
            love.graphics.captureScreenshot(function(data)
                finished = love.timer.getTime()
                if capturePath then
                    local out = assert(io.open(capturePath, "wb"))
                    out:write(data:getString())
                    out:close()
                end
            end)
        end
        love.graphics.present()
        return true
    end

    return function()
        if scene == "startup" then
            frame(false)
            return 0
        end
        frame(false)
        local start, cpuStart = love.timer.getTime(), os.clock()
        for i = 1, frames do
            if not frame(i == frames) then return 1 end
        end
        local cpu = os.clock() - cpuStart
        print(string.format("frames=%d seconds=%.6f cpu=%.6f glyphs=%d", frames, finished - start, cpu, glyphs))
        return 0
    end
end
