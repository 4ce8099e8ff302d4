-- A dialog that builds its window and then never returns, as a loop appended to a menu's script does.
MakeDialog {
    Text { name = "hostile_title", x = 0, y = 0, w = 100, h = 20, label = "#never shown" },
}
while true do
end
