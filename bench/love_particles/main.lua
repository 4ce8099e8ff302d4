-- LÖVE's ParticleSystem with an emitter like our demo fountain (fx/fountain.lua): 6,000 new particles a
-- second from a 12-pixel line, up at 380 to 520 pixels a second within about 11 degrees of vertical,
-- 420 pixels a second squared of gravity, 2.2 s of life, 2 to 4 pixel squares drawn additively,
-- fading out at the end, at most 10,000 live. Once full it is stepped by 16 ms and drawn into a
-- cleared 1024 x 768 canvas for about the given seconds (argument 1, default 3); a one-pixel read of
-- the canvas waits for each frame to finish. Prints "love particles_per_second <rate>".

local function Fountain()
    local pixel = love.image.newImageData(1, 1)
    pixel:setPixel(0, 0, 1, 1, 1, 1)
    local system = love.graphics.newParticleSystem(love.graphics.newImage(pixel), 10000)
    system:setEmissionRate(6000)
    system:setParticleLifetime(2.2)
    system:setEmissionArea("uniform", 6, 0)
    system:setDirection(-math.pi / 2)
    system:setSpread(0.4)
    system:setSpeed(380, 520)
    system:setLinearAcceleration(0, 420, 0, 420)
    system:setSizes(3)
    system:setSizeVariation(0.33)
    system:setColors(0.45, 0.8, 1, 0.9, 0.45, 0.8, 1, 0.9, 0.45, 0.8, 1, 0)
    system:setPosition(512, 614)
    return system
end

function love.run()
    local seconds = tonumber(arg and arg[2]) or 3
    local system = Fountain()
    local canvas = love.graphics.newCanvas(1024, 768)
    local step = 0.016
    for _ = 1, 200 do
        system:update(step)
    end
    local function Frame()
        love.event.pump()
        system:update(step)
        love.graphics.setCanvas(canvas)
        love.graphics.clear(0.05, 0.1, 0.25, 1)
        love.graphics.setBlendMode("add")
        love.graphics.draw(system)
        love.graphics.setCanvas()
        canvas:newImageData(1, 1, 0, 0, 1, 1)
        return system:getCount()
    end
    for _ = 1, 10 do
        Frame()
    end
    local particles, start = 0, love.timer.getTime()
    while love.timer.getTime() - start < seconds do
        particles = particles + Frame()
    end
    local rate = particles / (love.timer.getTime() - start)
    print(string.format("love particles_per_second %.0f live %d", rate, system:getCount()))
    return function()
        return 0
    end
end
