// Renders a visual description the way the game draws it, for content makers, without a display:
//   vo_render [--base=<folder/>] [--state=<name>] [--strip] [--frames=N] [--step=MS] [--size=WxH]
//             [--at=X,Y] [--background=RRGGBB] [--out=<file.png>] <program folder> <description>
// The description is found below the base path ("xml/" unless given) in the program folder's
// assets (packages included). The tree is placed at --at (0,0 unless given), set to the state
// ("normal" unless given), attached to a visual manager, then updated by --step ms (16) and drawn --frames
// times (1) on the OpenGL device; the last frame is written as a picture ("vo_render.png").
// Broken elements are reported on stderr as "file:line: message"; the exit code is 1 when nothing
// could be built or the picture cannot be written.

#include "core/file_table.h"
#include "core/settings.h"
#include "game/visual/qw_renderer.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_classes.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_texture.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/pixel_image.h"
#include "render/renderer.h"
#include "tools/support/game/image_loads.h"
#include "tools/support/headless_graphics.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

int Usage()
{
    std::fprintf(stderr,
                 "usage: vo_render [--base=<folder/>] [--state=<name>] [--strip] [--frames=N] [--step=MS] "
                 "[--size=WxH] [--at=X,Y] [--background=RRGGBB] [--out=<file.png>] <program folder> "
                 "<description>\n");
    return 2;
}

struct TOptions
{
    std::string base = "xml/";
    std::string state = "normal";
    bool stateGiven = false;
    std::string out = "vo_render.png";
    bool strip = false;
    int frames = 1;
    int step = 16;
    int width = 800;
    int height = 600;
    float x = 0.0f;
    float y = 0.0f;
    uint32_t background = 0x202020;
    std::vector<std::string> plain;
};

bool Parse(int argc, char** argv, TOptions& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto value = [&](const char* prefix) { return arg.substr(std::string(prefix).size()); };
        if (arg.rfind("--base=", 0) == 0)
            options.base = value("--base=");
        else if (arg.rfind("--state=", 0) == 0)
        {
            options.state = value("--state=");
            options.stateGiven = true;
        }
        else if (arg.rfind("--out=", 0) == 0)
            options.out = value("--out=");
        else if (arg == "--strip")
            options.strip = true;
        else if (arg.rfind("--frames=", 0) == 0)
            options.frames = std::atoi(value("--frames=").c_str());
        else if (arg.rfind("--step=", 0) == 0)
            options.step = std::atoi(value("--step=").c_str());
        else if (arg.rfind("--size=", 0) == 0)
        {
            if (std::sscanf(value("--size=").c_str(), "%dx%d", &options.width, &options.height) != 2)
                return false;
        }
        else if (arg.rfind("--at=", 0) == 0)
        {
            if (std::sscanf(value("--at=").c_str(), "%f,%f", &options.x, &options.y) != 2) return false;
        }
        else if (arg.rfind("--background=", 0) == 0)
            options.background = uint32_t(std::strtoul(value("--background=").c_str(), nullptr, 16));
        else if (arg.rfind("--", 0) == 0)
            return false;
        else
            options.plain.push_back(arg);
    }
    return options.plain.size() == 2 && options.frames >= 1 && options.step >= 0 && options.width > 0 &&
           options.height > 0 && options.width <= 8192 && options.height <= 8192;
}

// Loads, updates and draws; the picture is the last frame. Everything visual is gone on return.
int Render(const TOptions& options, TGlDevice& device)
{
    GQWVFactory factory;
    RegisterVisualClasses(factory);
    factory.SetBasePath(options.base.c_str());
    factory.SetStripExtensions(options.strip);
    factory.SetErrorSink(
        [](const GVFactoryError& error)
        { std::fprintf(stderr, "%s:%d: %s\n", error.file.CStr(), error.line, error.message.CStr()); });
    // Text renders at load, outside any frame, as in the game.
    std::unique_ptr<GVObject> tree = factory.Load(options.plain[1].c_str(), false);
    if (!tree)
    {
        std::fprintf(stderr, "vo_render: nothing built from %s%s\n", options.base.c_str(),
                     options.plain[1].c_str());
        return 1;
    }
    GVObject::SetPositionXY(tree.get(), options.x, options.y);
    // An object shows no frame until a state selects one, as a layer's start state does in the game.
    if (!options.state.empty() && !GVObject::SetState(tree.get(), options.state.c_str(), -1) &&
        options.stateGiven)
        std::fprintf(stderr, "vo_render: no object has the state %s\n", options.state.c_str());
    WaitForImages(*tree);

    GVManager manager;
    GVObject::AttachToManager(tree.get(), &manager);
    GIRenderer* previous = SetDefaultVisualRenderer(&GQWRenderer::Default());
    TRenderer* renderer = TRenderer::Instance();
    const TColor background(float((options.background >> 16) & 0xFF) / 255.0f,
                            float((options.background >> 8) & 0xFF) / 255.0f,
                            float(options.background & 0xFF) / 255.0f, 1.0f);
    int status = 0;
    for (int frame = 0; frame < options.frames && status == 0; ++frame)
    {
        if (frame > 0) manager.Update(options.step);
        if (!renderer->BeginDraw())
        {
            status = 1;
            break;
        }
        if (renderer->Begin2d())
        {
            renderer->FillRect(TRect(0, 0, options.width, options.height), background);
            renderer->End2d();
        }
        manager.Draw(nullptr);
        renderer->EndDraw();
    }
    TPixelImage image;
    if (status == 0 && (!device.ReadBackBuffer(image) || !image.SavePng(options.out, false)))
    {
        std::fprintf(stderr, "vo_render: cannot write %s\n", options.out.c_str());
        status = 1;
    }
    if (status == 0)
        std::printf("%s: %s after %d frame(s) of %d ms (%s)\n", options.out.c_str(), options.plain[1].c_str(),
                    options.frames, options.step, device.GetRendererName().c_str());
    GVObject::DetachFromManagers(tree.get());
    SetDefaultVisualRenderer(previous);
    tree.reset();
    factory.UnloadAll();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    TOptions options;
    if (!Parse(argc, argv, options)) return Usage();

    SetAssetScanRoot(options.plain[0].c_str());
    SetFileFolders("", "", "");
    MountAssetRoots();

    THeadlessGraphics graphics;
    if (!graphics.Open("vo_render", options.width, options.height)) return 1;
    const int status = Render(options, graphics.Device());
    return status;
}
