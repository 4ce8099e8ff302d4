-- The loading screen between the main menu and the level: the loader window drops the descriptions of
-- the level before, loads those of the level to start and calls ShowGameWnd; its text object
-- "level_loader" shows the string table's "loading" with dots that come and go.

MakeDialog {
    name = "level_loader",
    GLevelLoaderWnd {
        name = "loader", x = 0, y = 0, w = 1024, h = 768,
        objects = { { file = "level_loader.xml", name = "level_loader" } },
    },
}
