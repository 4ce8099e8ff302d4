-- The branding screens: the images of "branding/" one after the other, in name order, each fading in
-- and out as "xml/logo.xml" describes.

MakeDialog {
    GLogoWnd {
        name = "logo_layer", x = 0, y = 0, w = 1024, h = 768,
        objects = { { file = "logo.xml", name = "logo" } },
    },
}
