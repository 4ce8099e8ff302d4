// Renders a visual description the way the game draws it, for content makers, without a display:
//   vo_render [--base=<folder/>] [--state=<name>] [--strip] [--frames=N] [--step=MS] [--size=WxH]
//             [--at=X,Y] [--background=RRGGBB] [--out=<file.png>] <program folder> <description>
// The description is found below the base path ("xml/" unless given) in the program folder's
// assets (packages included). The tree is placed at --at (0,0 unless given), set to the state
// ("normal" unless given), attached to a visual manager, then updated by --step ms (16) and drawn --frames
// times (1) on the OpenGL device; the last frame is written as a picture ("vo_render.png").
// Broken elements are reported on stderr as "file:line: message"; the exit code is 1 when nothing
// could be built or the picture cannot be written.

#include "core/command_syntax.h"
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

bool ReadPoint(const std::string& value, float& x, float& y)
{
    const size_t comma = value.find(',');
    if (comma == std::string::npos) return false;
    char* end = nullptr;
    const std::string first = value.substr(0, comma);
    const std::string second = value.substr(comma + 1);
    x = std::strtof(first.c_str(), &end);
    if (first.empty() || *end) return false;
    y = std::strtof(second.c_str(), &end);
    return !second.empty() && !*end;
}

bool IsPoint(const std::string& value)
{
    float x = 0.0f;
    float y = 0.0f;
    return ReadPoint(value, x, y);
}

bool IsColour(const std::string& value)
{
    return value.size() == 6 && value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

TOptions Parse(int argc, char** argv)
{
    TCommandSyntax syntax;
    syntax.program = "vo_render";
    syntax.forms = {"<program folder> <description>"};
    syntax.description =
        "Draws a visual description the way the game does (set to its state, attached to a visual manager,\n"
        "updated by the step and drawn for the frames given) on the OpenGL device without a display, and\n"
        "writes the last frame as a picture.";
    syntax.options = {
        {"--base", TOptionValue::kSeparate, "FOLDER/",
         "where descriptions are found below assets/ (xml/ unless given)"},
        {"--state", TOptionValue::kSeparate, "NAME", "the state to set (normal unless given)"},
        {"--strip", TOptionValue::kNone, "",
         "strip the extension (\".ext\") of picture names, as the game does"},
        {"--frames", TOptionValue::kSeparate, "N", "frames to draw (1 unless given)", &IsPositiveCount,
         "a whole number from 1 up"},
        {"--step", TOptionValue::kSeparate, "MS", "milliseconds between frames (16 unless given)", &IsCount,
         "a whole number from 0 up"},
        {"--size", TOptionValue::kSeparate, "WxH", "the picture's size (800x600 unless given)", &IsSize,
         "a size such as 800x600"},
        {"--at", TOptionValue::kSeparate, "X,Y", "where the description's root stands (0,0 unless given)",
         &IsPoint, "two numbers such as 160,120"},
        {"--background", TOptionValue::kSeparate, "RRGGBB", "the background colour (202020 unless given)",
         &IsColour, "six hexadecimal digits"},
        {"--out", TOptionValue::kSeparate, "FILE", "the picture to write (vo_render.png unless given)"},
    };
    syntax.minArguments = 2;
    syntax.maxArguments = 2;
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    TOptions options;
    options.base = line.Value("--base", options.base);
    options.stateGiven = line.Has("--state");
    options.state = line.Value("--state", options.state);
    options.out = line.Value("--out", options.out);
    options.strip = line.Has("--strip");
    options.frames = std::atoi(line.Value("--frames", "1").c_str());
    options.step = std::atoi(line.Value("--step", "16").c_str());
    ReadSize(line.Value("--size", "800x600"), options.width, options.height);
    ReadPoint(line.Value("--at", "0,0"), options.x, options.y);
    options.background = uint32_t(std::strtoul(line.Value("--background", "202020").c_str(), nullptr, 16));
    options.plain = line.arguments;
    return options;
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
    const TOptions options = Parse(argc, argv);

    SetAssetScanRoot(options.plain[0].c_str());
    SetFileFolders("", "", "");
    MountAssetRoots();

    THeadlessGraphics graphics;
    if (!graphics.Open("vo_render", options.width, options.height)) return 1;
    const int status = Render(options, graphics.Device());
    return status;
}
