-- LÖVE's side of the comparison with the engine (bench/love_compare.py; the engine's side is
-- bench/peer_scene.cpp, which does the same work and times it alike): a few warm-up frames and a
-- glFinish before the clocks start, every frame presented without waiting (with --wait, a glFinish
-- after every frame), and a glFinish after the last frame before the clocks stop. Prints the rates in
-- the same form.
--
-- love bench/love <scene> [frames] [--wait] [--capture=<file.rgba>] [--list=<file>]
--   empty | sprites:N | batch:N | text | richtext | particles:N | objects:N   as in peer_scene.cpp
--   level --list=<file>                                            the pictures of the engine's list
--   startup                                                        quits once the first frame is presented

local ffi = require("ffi")

local width, height, spriteSize = 1024, 768, 64
local warmUpFrames = 3
local paragraphCopies, textSize, textWidth = 100, 14, 240
local paragraph = "The lighthouse keeper climbed the spiral stairs one last time, counting every step as her "
    .. "grandmother had taught her. At the top the lamp still turned, sweeping its beam across the bay."
local particleStep = 0.016

-- glFinish of the current context, as the engine's side calls it, and the processor time of the
-- drawing thread alone.
ffi.cdef [[
void* SDL_GL_GetProcAddress(const char* proc);
typedef struct { long tv_sec; long tv_nsec; } kv_timespec;
int clock_gettime(int clock, kv_timespec* now);
]]
local glFinish = ffi.cast("void (*)(void)", ffi.load("SDL2-2.0.so.0").SDL_GL_GetProcAddress("glFinish"))
local threadClock = ffi.new("kv_timespec")
local function threadSeconds()
    ffi.C.clock_gettime(3, threadClock) -- CLOCK_THREAD_CPUTIME_ID
    return tonumber(threadClock.tv_sec) + tonumber(threadClock.tv_nsec) * 1e-9
end

-- The same generator as peer_scene.cpp, in exact integer steps.
local seed = 12345
local function nextRandom(range)
    seed = (seed * 1664525 + 1013904223) % 4294967296
    return math.floor(seed / 256) % range
end

local function spriteImage(size)
    size = size or spriteSize
    local data = love.image.newImageData(size, size)
    for y = 0, size - 1 do
        for x = 0, size - 1 do
            data:setPixel(x, y, 1, 0, 1, math.floor((x + y) * 255 / (2 * size - 2)) / 255)
        end
    end
    return love.graphics.newImage(data)
end

local function spritePositions(count, size)
    size = size or spriteSize
    local positions = {}
    for i = 1, count do
        positions[i] = {nextRandom(width - size), nextRandom(height - size)}
    end
    return positions
end

-- The coloured text of the markup in paragraph.txt: tags dropped, "font color" spans in their colour
-- (LÖVE has no bold or italic within one font), and the count of characters shown.
local function parseMarkup(markup)
    local text = {}
    local colours = {{1, 1, 1, 1}}
    local position = 1
    while position <= #markup do
        local open = markup:find("<", position, true)
        local chunk = markup:sub(position, (open or #markup + 1) - 1)
        if #chunk > 0 then
            table.insert(text, colours[#colours])
            table.insert(text, chunk)
        end
        if not open then break end
        local close = markup:find(">", open, true)
        local tag = markup:sub(open + 1, close - 1)
        local hex = tag:match("^font color='(%x%x%x%x%x%x)'")
        if hex then
            local r, g, b = tonumber(hex:sub(1, 2), 16), tonumber(hex:sub(3, 4), 16), tonumber(hex:sub(5, 6), 16)
            table.insert(colours, {r / 255, g / 255, b / 255, 1})
        elseif tag == "/font" and #colours > 1 then
            table.remove(colours)
        end
        position = close + 1
    end
    return text, require("utf8").len((markup:gsub("<[^>]*>", "")))
end

-- The emitter of the engine's demo fountain (fx/fountain.lua) with room for `count`: 0.6 x count new
-- particles a second from a 12-pixel line, up at 380 to 520 pixels a second within about 11 degrees
-- of vertical, 420 pixels a second squared of gravity, 2.2 s of life, 2 to 4 pixel squares drawn
-- additively, fading out at the end.
local function fountain(count)
    local pixel = love.image.newImageData(1, 1)
    pixel:setPixel(0, 0, 1, 1, 1, 1)
    local system = love.graphics.newParticleSystem(love.graphics.newImage(pixel), count)
    system:setEmissionRate(count * 0.6)
    system:setParticleLifetime(2.2)
    system:setEmissionArea("uniform", 6, 0)
    system:setDirection(-math.pi / 2)
    system:setSpread(0.4)
    system:setSpeed(380, 520)
    system:setLinearAcceleration(0, 420, 0, 420)
    system:setSizes(3)
    system:setSizeVariation(0.33)
    system:setColors(0.45, 0.8, 1, 0.9, 0.45, 0.8, 1, 0.9, 0.45, 0.8, 1, 0)
    system:setPosition(width * 0.5, height * 0.8)
    for _ = 1, 200 do
        system:update(particleStep)
    end
    return system
end

-- A scene: step (optional), draw, items of a frame and its background.
local function makeScene(name, listPath)
    local kind, count = name:match("^(%a+):?(%d*)$")
    count = tonumber(count) or 0
    local scene = {background = {0, 0, 0, 1}, items = function() return 1 end}
    if kind == "empty" or kind == "startup" then
        scene.draw = function() end
    elseif kind == "sprites" and count > 0 then
        local image, positions = spriteImage(), spritePositions(count)
        scene.draw = function()
            for i = 1, count do
                love.graphics.draw(image, positions[i][1], positions[i][2])
            end
        end
    elseif kind == "batch" and count > 0 then
        local image, positions = spriteImage(), spritePositions(count)
        local batch = love.graphics.newSpriteBatch(image, count)
        for i = 1, count do
            batch:add(positions[i][1], positions[i][2])
        end
        scene.draw = function() love.graphics.draw(batch) end
    elseif kind == "objects" and count > 0 then
        -- The visual objects' quads: 16 x 16 at three quarters of their alpha.
        local image, positions = spriteImage(16), spritePositions(count, 16)
        scene.draw = function()
            love.graphics.setColor(1, 1, 1, 0.75)
            for i = 1, count do
                love.graphics.draw(image, positions[i][1], positions[i][2])
            end
        end
    elseif kind == "level" and listPath then
        -- The engine's level frame: its pictures at its places, in its draw order, from its list.
        local images, draws = {}, {}
        for line in io.lines(listPath) do
            local path, left, top, right, bottom, x, y, alpha =
                line:match("^(%S+) (%S+) (%S+) (%S+) (%S+) (%S+) (%S+) (%S+)$")
            if not images[path] then
                local file = assert(io.open(path, "rb"))
                images[path] = love.graphics.newImage(love.image.newImageData(
                    love.filesystem.newFileData(file:read("*a"), path)))
                file:close()
            end
            local image = images[path]
            draws[#draws + 1] = {image, love.graphics.newQuad(tonumber(left), tonumber(top),
                tonumber(right) - tonumber(left), tonumber(bottom) - tonumber(top), image:getDimensions()),
                tonumber(x), tonumber(y), tonumber(alpha)}
        end
        scene.draw = function()
            for i = 1, #draws do
                local draw = draws[i]
                love.graphics.setColor(1, 1, 1, draw[5])
                love.graphics.draw(draw[1], draw[2], draw[3], draw[4])
            end
        end
    elseif kind == "text" then
        -- Laid out once, as the engine's side does.
        local font = love.graphics.newFont(textSize)
        local text = love.graphics.newText(font)
        text:addf(paragraph, textWidth, "left", 0, 0)
        scene.draw = function()
            for i = 0, paragraphCopies - 1 do
                love.graphics.draw(text, (i % 4) * 256 + 4, math.floor(i / 4) * 30 + 2)
            end
        end
        scene.items = function() return #paragraph * paragraphCopies end
    elseif kind == "richtext" then
        -- Laid out every frame, as the engine's rich-text layout does.
        local markup = love.filesystem.read("paragraph.txt"):gsub("%s+$", "")
        local text, shown = parseMarkup(markup)
        local font = love.graphics.newFont(16)
        scene.background = {0.05, 0.1, 0.25, 1}
        scene.draw = function()
            love.graphics.setFont(font)
            love.graphics.printf(text, 20, 20, width - 40, "left")
        end
        scene.items = function() return shown end
    elseif kind == "particles" and count > 0 then
        local system = fountain(count)
        scene.background = {0.05, 0.1, 0.25, 1}
        scene.step = function() system:update(particleStep) end
        scene.draw = function()
            love.graphics.setBlendMode("add")
            love.graphics.draw(system)
            love.graphics.setBlendMode("alpha")
        end
        scene.items = function() return system:getCount() end
    else
        return nil
    end
    return scene
end

function love.run()
    local sceneName, frames, wait, capturePath, listPath = arg[2] or "empty", 100, false, nil, nil
    for i = 3, #arg do
        if arg[i] == "--wait" then
            wait = true
        elseif arg[i]:sub(1, 10) == "--capture=" then
            capturePath = arg[i]:sub(11)
        elseif arg[i]:sub(1, 7) == "--list=" then
            listPath = arg[i]:sub(8)
        else
            frames = tonumber(arg[i])
        end
    end
    local scene = assert(makeScene(sceneName, listPath), "unknown scene " .. sceneName)

    local function frame()
        love.event.pump()
        for name in love.event.poll() do
            if name == "quit" then return false end
        end
        if scene.step then scene.step() end
        love.graphics.origin()
        love.graphics.clear(unpack(scene.background))
        love.graphics.setColor(1, 1, 1, 1)
        scene.draw()
        love.graphics.present()
        if wait then glFinish() end
        return true
    end

    return function()
        if sceneName == "startup" then
            frame()
            return 0
        end
        for _ = 1, warmUpFrames do
            if not frame() then return 1 end
        end
        glFinish()
        local items = 0
        local start, cpuStart, mainStart = love.timer.getTime(), os.clock(), threadSeconds()
        for _ = 1, frames do
            if not frame() then return 1 end
            items = items + scene.items()
        end
        glFinish()
        local seconds, cpu, main = love.timer.getTime() - start, os.clock() - cpuStart, threadSeconds() - mainStart
        print(string.format("frames=%d seconds=%.6f cpu=%.6f main=%.6f items=%.1f", frames, seconds, cpu, main,
            items / frames))
        if capturePath then
            -- One more frame of the same picture, read back at its present.
            love.graphics.captureScreenshot(function(data)
                local out = assert(io.open(capturePath, "wb"))
                out:write(data:getString())
                out:close()
            end)
            frame()
        end
        return 0
    end
end
