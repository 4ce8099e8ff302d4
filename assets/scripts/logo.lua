-- The branding screens: the images of "branding/" one after the other, in name order, each fading in
-- and out as "xml/logo.xml" describes. The layer places the logo's corner, so (256, 256) centres the
-- 512 x 256 images in the 1024 x 768 frame.

MakeDialog {
    GLogoWnd {
        name = "logo_layer", x = 0, y = 0, w = 1024, h = 768,
        objects = { { file = "logo.xml", name = "logo", x = 256, y = 256 } },
    },
}
