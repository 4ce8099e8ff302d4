-- The preload screen: the game session and the descriptions of "xml/" load while the bar fills; the
-- grey veil over the emblem thins out with it.

local ink = Color(226, 232, 244)

MakeDialog {
    Loader {
        name = "preload", x = 0, y = 0, w = 1024, h = 768,
        Bitmap { name = "emblem", x = 464, y = 260, image = "images/emblem.png" },
        Bitmap { name = "grayimage", x = 464, y = 260, image = "images/loading_veil.png", scale = 6 },
        Text {
            name = "caption", x = 312, y = 380, w = 400, h = 30, label = "loading",
            flags = kHAlignCenter, font = { "__DEFAULT", 20, ink },
        },
        ProgressBar {
            name = "LoadingProgressing", x = 312, y = 420,
            Background = "images/loading_back.png", Foreground = "images/loading_fill.png",
            MinRange = 0, MaxRange = 100, Value = 0,
        },
    },
}
