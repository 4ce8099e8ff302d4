-- The window the comparison draws in: the size of ours, no vsync, only the modules it needs.
function love.conf(t)
    t.identity = "kelvane-particles-bench"
    t.window.title = "particles vs love"
    t.window.width = 1024
    t.window.height = 768
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.touch = false
    t.modules.video = false
end
