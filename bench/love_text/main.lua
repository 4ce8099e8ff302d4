-- LÖVE's love.graphics.printf with the paragraph our text benchmark lays out (paragraph.txt): the
-- same characters in the default font (Vera Sans) at 16 pixels, wrapped at 984 pixels, its coloured
-- spans as coloured text (LÖVE has no bold or italic within one font). Every frame lays the text out
-- and draws it into a cleared 1024 x 768 canvas, for about the given seconds (argument 1, default 3);
-- a one-pixel read of the canvas waits for each frame to finish. Prints
-- "love glyphs_per_second <rate> glyphs <characters>".

-- The coloured text of the markup: tags dropped, "font color" spans in their colour.
local utf8 = require("utf8")

local function Parse(markup)
    local text = {}
    local colours = { { 1, 1, 1, 1 } }
    local position = 1
    while position <= #markup do
        local open = markup:find("<", position, true)
        local chunk = markup:sub(position, (open or #markup + 1) - 1)
        if #chunk > 0 then
            table.insert(text, colours[#colours])
            table.insert(text, chunk)
        end
        if not open then
            break
        end
        local close = markup:find(">", open, true)
        local tag = markup:sub(open + 1, close - 1)
        local hex = tag:match("^font color='(%x%x%x%x%x%x)'")
        if hex then
            local r, g, b = tonumber(hex:sub(1, 2), 16), tonumber(hex:sub(3, 4), 16), tonumber(hex:sub(5, 6), 16)
            table.insert(colours, { r / 255, g / 255, b / 255, 1 })
        elseif tag == "/font" and #colours > 1 then
            table.remove(colours)
        end
        position = close + 1
    end
    return text
end

function love.run()
    -- The size of ours and no vsync; the rest of LÖVE's defaults do not matter here.
    love.window.setMode(1024, 768, { vsync = 0 })
    local seconds = tonumber(arg and arg[2]) or 3
    local markup = love.filesystem.read("paragraph.txt"):gsub("%s+$", "")
    local text = Parse(markup)
    local characters = utf8.len((markup:gsub("<[^>]*>", "")))
    local font = love.graphics.newFont(16)
    local canvas = love.graphics.newCanvas(1024, 768)
    local function Frame()
        love.event.pump()
        love.graphics.setCanvas(canvas)
        love.graphics.clear(0.05, 0.1, 0.25, 1)
        love.graphics.setFont(font)
        love.graphics.printf(text, 20, 20, 984, "left")
        love.graphics.setCanvas()
        canvas:newImageData(1, 1, 0, 0, 1, 1)
    end
    for _ = 1, 10 do
        Frame()
    end
    local frames, start = 0, love.timer.getTime()
    while love.timer.getTime() - start < seconds do
        Frame()
        frames = frames + 1
    end
    local rate = frames * characters / (love.timer.getTime() - start)
    print(string.format("love glyphs_per_second %.0f glyphs %d", rate, characters))
    return function()
        return 0
    end
end
