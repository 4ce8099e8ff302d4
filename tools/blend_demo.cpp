// Draws the blend-mode grid (seven modes; colour and alpha write on and off) on the OpenGL device and
// writes it as a picture: colours above, the alpha channel as grey below. Usage: blend_demo [out.png]
// (default "blend.png"). Runs without a display on SDL's offscreen driver.

#include "tools/support/blend_grid.h"
#include "tools/support/hidden_gl.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    using namespace KV50;
    std::setlocale(LC_NUMERIC, "C");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string path = argc > 1 ? argv[1] : "blend.png";

    TGlWindow window;
    std::shared_ptr<TGlDevice> device =
        OpenHiddenGlDevice(window, "blend_demo", TBlendGrid::kWidth, TBlendGrid::kHeight);
    if (!device) return 1;
    TPixelImage grid;
    if (!TBlendGrid::Draw(*device, grid))
    {
        std::fprintf(stderr, "blend_demo: the grid could not be drawn\n");
        return 1;
    }
    if (!TBlendGrid::ToPicture(grid).SavePng(path, false))
    {
        std::fprintf(stderr, "blend_demo: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: blend modes 0-6 left to right; rows: colour+alpha write, colour only, alpha only, "
                "neither; lower half: alpha (%s)\n",
                path.c_str(), device->GetRendererName().c_str());
    device.reset();
    return 0;
}
