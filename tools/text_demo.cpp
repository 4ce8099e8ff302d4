// Draws a paragraph in the built-in vector font at three sizes on the OpenGL device, through the
// renderer and the span rasteriser as the game draws its text, and writes the frame as a picture.
// Runs without a display on SDL's offscreen driver.

#include "core/color.h"
#include "core/command_syntax.h"
#include "core/settings.h"
#include "render/device/gl/pixel_image.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "render/vector_draw.h"
#include "render/vector_font.h"
#include "tools/support/hidden_gl.h"
#include "tools/support/renderer_start.h"
#include "tools/support/text_setter.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace KV50;

// The frame's size in pixels, and the blank border around the text.
constexpr int kWidth = 960;
constexpr int kHeight = 720;
constexpr int kMargin = 24;

// The paragraph holds accented letters, curly quotes, dashes and symbols beyond ASCII; any the
// built-in font lacks are drawn as '?'.
const char32_t* const kParagraph =
    U"The lighthouse keeper climbed the spiral stairs one last time, counting every step as her "
    U"grandmother had taught her: forty-two, forty-three… At the top the lamp still turned, sweeping "
    U"its pale beam across the bay. “Who keeps the light when the keeper is gone?” she asked the gulls. "
    U"Façades in Zürich, a naïve café in Kraków, 12½ km to Ålesund — ¿qué tal? Price: €19.99 (–15%).";

} // namespace

int main(int argc, char** argv)
{
    // Keeps the decimal point of the printed span offsets a dot whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    // Falls back to the offscreen driver only without a display; the 0 keeps an SDL_VIDEODRIVER
    // the user already set.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    TCommandSyntax syntax;
    syntax.program = "text_demo";
    syntax.forms = {"[out.png]"};
    syntax.description =
        "Draws a paragraph in the built-in vector font at three sizes on the OpenGL device, as\n"
        "the game draws its text, and writes the frame as a picture; out.png is\n"
        "\"text.png\" unless given.";
    syntax.maxArguments = 1;
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    const std::string path = line.arguments.empty() ? "text.png" : line.arguments[0];

    TGlWindow window;
    std::shared_ptr<TGlDevice> device = OpenHiddenGlDevice(window, "text_demo", kWidth, kHeight);
    if (!device) return 1;
    TNullPlatformLink platform(device.get(), kWidth, kHeight);
    // The texture creators are registered before the renderer is started on the platform link.
    RegisterTextureCreators();
    TRenderer* renderer = StartRenderer(platform, kWidth, kHeight);

    TVectorFont font;
    font.LoadBuiltIn();
    if (font.IsEmpty())
    {
        std::fprintf(stderr, "text_demo: the built-in font does not load\n");
        return 1;
    }
    TQwMiniVecDraw* draw = TQwMiniVecDraw::Instance();

    int status = 0;
    if (renderer->BeginDraw())
    {
        if (renderer->Begin2d())
        {
            renderer->FillRect(TRect(0, 0, kWidth, kHeight), TColor(0.97f, 0.95f, 0.90f, 1.0f));
            const TColor ink(0.10f, 0.10f, 0.16f, 1.0f);
            // One ink colour serves every size, so the ramp is made once before any glyph is
            // drawn.
            draw->MakeAlphaRamp(1, &ink, 1.0f);
            float y = float(kMargin);
            // Each size gets its own setter because the scale depends on the size; y carries on
            // from one paragraph to the next.
            for (float size : {14.0f, 21.0f, 34.0f})
            {
                TTextSetter setter(font, *draw, size);
                // The wrap width is 912 pixels: 960 less the margin on both sides.
                y = setter.Draw(setter.Wrap(kParagraph, float(kWidth - 2 * kMargin)), float(kMargin), y);
                // The gap between paragraphs grows with the size, 8.4 pixels after the 14-pixel
                // one.
                y += size * 0.6f;
            }
            renderer->End2d();
        }
        else
            status = 1;
        // The frame is ended even when the 2D block could not begin.
        renderer->EndDraw();
    }
    else
        status = 1;

    TPixelImage image;
    // The back buffer is read only after a frame that drew.
    if (status == 0 && (!device->ReadBackBuffer(image) || !image.SavePng(path, false)))
    {
        std::fprintf(stderr, "text_demo: cannot write %s\n", path.c_str());
        status = 1;
    }
    if (status == 0)
        std::printf(
            "%s: built-in font, %d glyphs, sizes 14, 21 and 34 px; span offsets %.2f %.2f %.2f (%s)\n",
            path.c_str(), font.GetGlyphCount(), draw->GetXStartOffset(), draw->GetXEndOffset(),
            draw->GetYOffset(), device->GetRendererName().c_str());
    // Teardown runs from the rasteriser down to the device, which is released last.
    TQwMiniVecDraw::DestroyInstance();
    TRenderer::DestroyInstance();
    TRenderer::SetPlatformLink(nullptr);
    device.reset();
    return status;
}
