// Draws the blend-mode grid (seven modes; colour and alpha write on and off) on the OpenGL device and
// writes it as a picture: colours above, the alpha channel as grey below. Runs without a display on
// SDL's offscreen driver.

#include "core/command_syntax.h"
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
    TCommandSyntax syntax;
    syntax.program = "blend_demo";
    syntax.forms = {"[out.png]"};
    syntax.description =
        "Draws the grid of the seven blend modes on the OpenGL device (colour and alpha write\n"
        "on and off) and writes it as a picture, the alpha channel as grey below the\n"
        "colours; out.png is \"blend.png\" unless given.";
    syntax.maxArguments = 1;
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    const std::string path = line.arguments.empty() ? "blend.png" : line.arguments[0];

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
