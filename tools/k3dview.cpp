// Draws the first model of a model file (".k3d") or a Collada document (".dae"), headless, posed
// by the file's first animation at a given time, and writes the frame as a picture. The file is
// loaded by name through the asset manager, as the game loads it; textures its effects name are
// looked up beside it (for a document, in the "textures" folder beside it). The engine
// fills no scene lights, so the viewer lights the model itself (one directional light and an
// ambient colour) and draws entries without an effect of their own with a lit grey effect. The
// model stands at the origin (its model matrix is not applied, as in the engine); the camera looks
// at it from in front and a little above. --help lists the options. Runs without a display on SDL's
// offscreen driver. When the file does not load whole, one line says so with what the engine logged
// about it, and the exit code is 1.

#include "core/asset_manager.h"
#include "core/command_syntax.h"
#include "core/log.h"
#include "model3d/container_file.h"
#include "model3d/model.h"
#include "model3d/schema/protobuf_runtime.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "tools/support/engine_log.h"
#include "tools/support/hidden_gl.h"
#include "tools/support/model_view.h"
#include "tools/support/renderer_start.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

using namespace KV50;

struct TOptions
{
    std::string file;
    std::string out = "k3dview.png";
    float time = 0.0f;
    int width = 256;
    int height = 256;
};

bool ReadTime(const std::string& value, float& time)
{
    char* end = nullptr;
    time = std::strtof(value.c_str(), &end);
    return !value.empty() && *end == '\0';
}

bool IsTime(const std::string& value)
{
    float time = 0.0f;
    return ReadTime(value, time);
}

TOptions ParseArguments(int argc, char** argv)
{
    TCommandSyntax syntax;
    syntax.program = "k3dview";
    syntax.forms = {"<file.k3d|file.dae>"};
    syntax.description =
        "Draws the first model of a model file or Collada document headless, posed by the file's first\n"
        "animation at the given time and lit by the viewer, and writes the frame as a picture; when the\n"
        "file does not load whole, one line says why (exit code 1).";
    syntax.options = {
        {"--time", TOptionValue::kSeparate, "SECONDS",
         "seconds into the first animation (0 unless given; clamped to its length)", &IsTime, "a number"},
        {"--out", TOptionValue::kSeparate, "FILE", "the picture to write (k3dview.png unless given)"},
        {"--size", TOptionValue::kSeparate, "WxH", "the picture's size (256x256 unless given)", &IsSize,
         "a size such as 256x256"},
    };
    syntax.minArguments = 1;
    syntax.maxArguments = 1;
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    TOptions options;
    options.file = line.arguments[0];
    options.out = line.Value("--out", options.out);
    ReadTime(line.Value("--time", "0"), options.time);
    ReadSize(line.Value("--size", "256x256"), options.width, options.height);
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    const TOptions options = ParseArguments(argc, argv);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The engine log goes to a folder of its own, printed when something goes wrong.
    const std::filesystem::path logFolder =
        std::filesystem::temp_directory_path() / ("k3dview-" + std::to_string(getpid()));
    SetLogPath(logFolder.c_str());
    StartProtobufRuntime();

    TGlWindow window;
    std::shared_ptr<TGlDevice> device = OpenHiddenGlDevice(window, "k3dview", options.width, options.height);
    if (!device) return 1;
    int status = 0;
    {
        RegisterTextureCreators();
        RegisterContainerFileCreators();
        TNullPlatformLink platform(device.get(), options.width, options.height);
        TRenderer* renderer = StartRenderer(platform, options.width, options.height);
        {
            TAssetManager assets;
            TModelView view(*renderer);
            std::string error;
            TPixelImage image;
            if (!view.Load(options.file, error))
            {
                const std::string why =
                    FirstLoggedLine(logFolder, std::filesystem::path(options.file).filename().string());
                std::fprintf(stderr, "k3dview: %s%s%s\n", error.c_str(), why.empty() ? "" : ": ",
                             why.c_str());
                status = 1;
            }
            else if (!view.DrawFrame(options.time) || !device->ReadBackBuffer(image))
            {
                std::fprintf(stderr, "k3dview: the frame could not be drawn\n");
                status = 1;
            }
            else if (!image.SavePng(options.out, false))
            {
                std::fprintf(stderr, "k3dview: cannot write %s\n", options.out.c_str());
                status = 1;
            }
            else
                std::printf("%s: model %s at %g s (%s)\n", options.out.c_str(),
                            view.GetModel()->GetName().CStr(), double(options.time),
                            device->GetRendererName().c_str());
        }
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }
    device.reset();
    SetLogPath(nullptr);
    std::filesystem::remove_all(logFolder);
    ShutdownProtobufRuntime();
    return status;
}
