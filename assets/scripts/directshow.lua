-- The video dialog the movie player opens (PlayMovie): one window over the whole screen that plays the
-- movie. It has no buttons and takes every key; the movie player closes it when the movie ends, through
-- PopModalDirectshowWindow.

function PopModalDirectshowWindow()
    PopModal("directshow")
end

MakeDialog {
    name = "directshow",
    TDirectShowWindow { name = "flashwindow", x = 0, y = 0, w = 1024, h = 768 },
}
