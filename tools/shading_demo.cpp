// Draws a lit, a toon and an inked cube side by side, headless, each through an effect made from its
// effect description (the form a model file's mesh entry carries), and writes the frame as a picture.
// The settings on the command line shape the effects (--help lists them); --print shows each
// description's bytes. Runs without a display on SDL's offscreen driver.

#include "core/asset_manager.h"
#include "core/command_syntax.h"
#include "model3d/schema/effect.pb.h"
#include "model3d/schema/protobuf_runtime.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "tools/support/hidden_gl.h"
#include "tools/support/renderer_start.h"
#include "tools/support/shaded_cubes.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace KV50;

// Accepts RRGGBB (opaque) or RRGGBBAA hexadecimal and stores it packed as ARGB.
bool ParseColour(const std::string& text, TColor& colour)
{
    if (text.size() != 6 && text.size() != 8) return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    // Rejects text with anything strtoul did not consume, e.g. "12345G".
    if (end == nullptr || *end != '\0') return false;
    // For eight digits the alpha byte moves from the bottom to the top: "FF000080" reads
    // 0xFF000080, shifting right by 8 gives 0x00FF0000, and the low byte 0x80 placed at bit 24
    // gives 0x80FF0000.
    const uint32_t argb = text.size() == 6 ? 0xFF000000u | uint32_t(value)
                                           : uint32_t(value >> 8) | uint32_t(value & 0xFF) << 24;
    colour = TColor::FromColor32(TColor32(argb));
    return true;
}

bool ParseFloat(const std::string& text, float& value)
{
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    // The empty check is needed because strtof on "" leaves end on the terminating zero, which
    // would otherwise pass.
    return !text.empty() && end != nullptr && *end == '\0';
}

// Reads a comma-separated list of cube names into cubes, keeping the given order; an unknown name,
// a repeated name or an empty list makes it fail. The list replaces the default instead of adding
// to it.
bool ParseCubes(const std::string& text, std::vector<TCubeShading>& cubes)
{
    cubes.clear();
    size_t start = 0;
    // The loop runs while start equals the size too, so a trailing comma yields an empty name that
    // fails, e.g. "lit," is rejected.
    while (start <= text.size())
    {
        const size_t comma = text.find(',', start);
        const std::string name =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        bool known = false;
        for (TCubeShading shading : {TCubeShading::kLit, TCubeShading::kToon, TCubeShading::kInked})
        {
            if (name != CubeShadingName(shading)) continue;
            for (TCubeShading taken : cubes)
                if (taken == shading) return false;
            cubes.push_back(shading);
            known = true;
        }
        if (!known) return false;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !cubes.empty();
}

// One option; false when it is unknown or its value does not read.
bool ParseOption(const std::string& option, TCubeLook& look, std::vector<TCubeShading>& cubes, int& width,
                 int& height, bool& print)
{
    const size_t equals = option.find('=');
    const std::string key = option.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : option.substr(equals + 1);
    // "--print" is accepted only bare; the assignment inside the expression sets print and yields
    // true, while "--print=x" is rejected.
    if (key == "--print") return equals == std::string::npos && (print = true);
    if (equals == std::string::npos) return false;
    if (key == "--cubes") return ParseCubes(value, cubes);
    if (key == "--size") return ReadSize(value, width, height);
    if (key == "--diffuse") return ParseColour(value, look.diffuse);
    if (key == "--specular") return ParseColour(value, look.specular);
    if (key == "--ambient") return ParseColour(value, look.ambient);
    if (key == "--light-colour") return ParseColour(value, look.lightColour);
    if (key == "--ink") return ParseColour(value, look.inkColour);
    if (key == "--background") return ParseColour(value, look.background);
    if (key == "--power") return ParseFloat(value, look.power);
    if (key == "--ink-width") return ParseFloat(value, look.inkWidth);
    if (key == "--turn") return ParseFloat(value, look.turn);
    if (key == "--tilt") return ParseFloat(value, look.tilt);
    if (key == "--bands") return std::sscanf(value.c_str(), "%d", &look.toonBands) == 1;
    if (key == "--shade")
    {
        // Any word other than "flat" or "gouraud" leaves the mode at zero, which makes the option
        // fail.
        look.shadeMode = value == "flat" ? 1 : value == "gouraud" ? 2 : 0;
        return look.shadeMode != 0;
    }
    if (key == "--light")
    {
        TVec3& d = look.lightDirection;
        // The light needs all three components, e.g. "0,-1,0.5"; fewer numbers fail.
        return std::sscanf(value.c_str(), "%f,%f,%f", &d.x, &d.y, &d.z) == 3;
    }
    return false;
}

TCommandSyntax Syntax()
{
    TCommandSyntax syntax;
    syntax.program = "shading_demo";
    syntax.forms = {"[out.png]"};
    syntax.description =
        "Draws cubes through the lit, toon and inked shading effects, each made from its effect\n"
        "description and shaped by the options, headless into a picture (shading.png unless given).\n"
        "Colours are hexadecimal, alpha last where it may be given.";
    // Every option but --print takes a value.
    const TOptionValue value = TOptionValue::kSeparate;
    syntax.options = {
        {"--cubes", value, "lit,toon,inked", "which cubes, in this order (each at most once)"},
        {"--size", value, "WxH", "the picture's size (480x160 unless given)"},
        {"--diffuse", value, "RRGGBB", "the material colour"},
        {"--specular", value, "RRGGBB", "the specular colour"},
        {"--power", value, "P", "the specular power"},
        {"--ambient", value, "RRGGBB", "the effects' own ambient colour"},
        {"--shade", value, "flat|gouraud", "the shade mode"},
        {"--light", value, "X,Y,Z", "the direction the light shines"},
        {"--light-colour", value, "RRGGBB", "the light's colour"},
        {"--bands", value, "N", "steps of the toon ramp (2-16)"},
        {"--ink", value, "RRGGBB[AA]", "the outline's colour"},
        {"--ink-width", value, "PIXELS", "the outline's width"},
        {"--turn", value, "DEGREES", "turn about the vertical"},
        {"--tilt", value, "DEGREES", "tilt towards the viewer"},
        {"--background", value, "RRGGBB", "the background colour"},
        {"--print", TOptionValue::kNone, "", "print the bytes of each effect description"},
    };
    syntax.maxArguments = 1;
    return syntax;
}

// Builds the same effect description a cube would be drawn with and prints its serialised bytes in
// hexadecimal, without reading them back.
void PrintDescription(TCubeShading shading, const TCubeLook& look)
{
    KvProtoBuf::Effect description;
    DescribeCubeEffect(shading, look, description);
    const std::string bytes = description.SerializeAsString();
    std::printf("%s (%zu bytes):", CubeShadingName(shading), bytes.size());
    for (unsigned char byte : bytes)
        std::printf(" %02X", byte);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    // Fixing the numeric locale makes strtof and sscanf read '.' as the decimal point whatever the
    // environment sets.
    std::setlocale(LC_NUMERIC, "C");
    // The offscreen driver is chosen only when there is no X or Wayland display, and the last
    // argument of setenv keeps a value already set by the user.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    StartProtobufRuntime();

    TCubeLook look;
    std::vector<TCubeShading> cubes = {TCubeShading::kLit, TCubeShading::kToon, TCubeShading::kInked};
    int width = 480;
    int height = 160;
    bool print = false;
    const TCommandSyntax syntax = Syntax();
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    const std::string path = line.arguments.empty() ? "shading.png" : line.arguments[0];
    for (const auto& [name, value] : line.given)
    {
        // Each given option is rebuilt as "name=value" (or the bare "--print") so that ParseOption
        // can split it the same way for every option.
        const std::string option = value.empty() && name == "--print" ? name : name + "=" + value;
        if (!ParseOption(option, look, cubes, width, height, print))
            ExitWithUsageError(syntax, "bad value '" + value + "' for " + name);
    }
    // Descriptions print before any GL device opens, so they appear even when drawing later fails.
    if (print)
        for (TCubeShading shading : cubes)
            PrintDescription(shading, look);

    TGlWindow window;
    std::shared_ptr<TGlDevice> device = OpenHiddenGlDevice(window, "shading_demo", width, height);
    if (!device) return 1;
    int status = 0;
    {
        // The platform link and asset manager live for the whole block, around the renderer
        // started on them.
        TNullPlatformLink platform(device.get(), width, height);
        TAssetManager assets;
        TRenderer* renderer = StartRenderer(platform, width, height);
        {
            // The inner block destroys the scene, which holds the renderer, before the renderer
            // instance itself is destroyed.
            TShadedCubes scene(*renderer, look);
            TPixelImage image;
            std::string error;
            if (!scene.MakeEffects(cubes, error))
            {
                std::fprintf(stderr, "shading_demo: %s\n", error.c_str());
                status = 1;
            }
            else if (!scene.DrawFrame() || !device->ReadBackBuffer(image))
            {
                std::fprintf(stderr, "shading_demo: the frame could not be drawn\n");
                status = 1;
            }
            else if (!image.SavePng(path, false))
            {
                std::fprintf(stderr, "shading_demo: cannot write %s\n", path.c_str());
                status = 1;
            }
            else
                std::printf("%s: %zu cubes (%s)\n", path.c_str(), cubes.size(),
                            device->GetRendererName().c_str());
        }
        // The renderer is destroyed and the platform link cleared before the link goes out of
        // scope, and the device is released only after that, then the protobuf runtime.
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }
    device.reset();
    ShutdownProtobufRuntime();
    return status;
}
