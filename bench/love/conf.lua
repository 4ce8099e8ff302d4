-- LÖVE's side of the comparison with the engine (bench/love_compare.py).
function love.conf(t)
    t.identity = "kelvane-peer"
    t.window.title = "peer scene"
    t.window.width = 1024
    t.window.height = 768
    t.window.vsync = 0
end
