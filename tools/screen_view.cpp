// Shows what a player can click on a screen of a level, for content makers, without a display:
//   screen_view [--level=N] [--set=levels|endless_levels] [--step=PX] [--frames=N] [--out=<file.png>]
//               <program folder> <screen>
// The level script "scripts/<set>/level_<N>.lua" (level 1 of "levels" unless given) of the program
// folder's assets builds the level's screens and objects as the game does; the screen is shown in its
// start states, stepped --frames times (1) and drawn at 1024 x 768 on the OpenGL device. Over it, every
// area a click reaches is filled in its object's colour and outlined, with the object's name at its
// top left, exactly as the screen's own hit test answers for a press at each point (the deepest object
// wins), sampled every --step pixels (2). Areas that only hover (clicks disabled, nothing to remark)
// are outlined in grey. The picture goes to "screen_view.png" unless given; each object is listed on
// standard output with its click area and how it answers, and what the game logged while loading goes
// to standard error. The exit code is 1 when the screen does not exist or nothing could be drawn.

#include "game/visual/qw_renderer.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_texture.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hud/game_ctrl.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/pixel_image.h"
#include "render/effect.h"
#include "render/renderer.h"
#include "render/vector_draw.h"
#include "render/vector_font.h"
#include "render/vertex_array.h"
#include "tools/support/game/headless_tool.h"
#include "tools/support/game/image_loads.h"
#include "tools/support/level_options.h"
#include "tools/support/text_setter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

struct TOptions
{
    int level = 1;
    std::string set = "levels";
    int step = 2;
    int frames = 1;
    std::string out = "screen_view.png";
    std::vector<std::string> plain;
};

bool IsStep(const std::string& value)
{
    return IsPositiveCount(value) && std::atoi(value.c_str()) <= 64;
}

TOptions Parse(int argc, char** argv)
{
    TCommandSyntax syntax;
    syntax.program = "screen_view";
    syntax.forms = {"<program folder> <screen>"};
    syntax.description =
        "Shows what a player can click on a screen of a level: the level is built from its script as the\n"
        "game does, the screen drawn in its start states at 1024 x 768 without a display, and every area\n"
        "a press reaches filled, outlined and named as the screen's own hit test answers (areas that\n"
        "only hover outlined in grey). Each object is listed with its area on standard output, what the\n"
        "game logged on standard error.";
    syntax.options = {
        LevelNumberOption(),
        LevelSetOption(),
        {"--step", TOptionValue::kSeparate, "PX", "ask the hit test every PX pixels (2 unless given)",
         &IsStep, "a whole number from 1 to 64"},
        {"--frames", TOptionValue::kSeparate, "N",
         "frames the screen runs before it is drawn (1 unless given)", &IsPositiveCount,
         "a whole number from 1 up"},
        {"--out", TOptionValue::kSeparate, "FILE", "the picture to write (screen_view.png unless given)"},
    };
    syntax.minArguments = 2;
    syntax.maxArguments = 2;
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    TOptions options;
    options.level = std::atoi(line.Value("--level", "1").c_str());
    options.set = line.Value("--set", options.set);
    options.step = std::atoi(line.Value("--step", "2").c_str());
    options.frames = std::atoi(line.Value("--frames", "1").c_str());
    options.out = line.Value("--out", options.out);
    options.plain = line.arguments;
    return options;
}

// A colour per object, apart from its neighbours in the list.
TColor ObjectColour(size_t index)
{
    static const TColor palette[] = {
        {0.95f, 0.26f, 0.21f, 1.0f}, {0.13f, 0.59f, 0.95f, 1.0f}, {0.30f, 0.69f, 0.31f, 1.0f},
        {1.00f, 0.60f, 0.00f, 1.0f}, {0.61f, 0.15f, 0.69f, 1.0f}, {0.00f, 0.74f, 0.83f, 1.0f},
        {0.91f, 0.12f, 0.39f, 1.0f}, {0.80f, 0.86f, 0.22f, 1.0f}, {0.47f, 0.33f, 0.28f, 1.0f},
    };
    return palette[index % (sizeof(palette) / sizeof(palette[0]))];
}

// Which object a press and a hover reach at each sampled point: -1 none, else the object's index.
struct TClickMap
{
    int columns = 0;
    int rows = 0;
    int step = 1;
    std::vector<int> click;
    std::vector<int> hover;

    int At(const std::vector<int>& map, int column, int row) const
    {
        return column < 0 || row < 0 || column >= columns || row >= rows
                   ? -1
                   : map[size_t(row * columns + column)];
    }
    // The cell lies inside the area and a neighbour does not.
    bool IsEdge(const std::vector<int>& map, int column, int row) const
    {
        const int own = At(map, column, row);
        return own >= 0 && (At(map, column - 1, row) != own || At(map, column + 1, row) != own ||
                            At(map, column, row - 1) != own || At(map, column, row + 1) != own);
    }
};

TClickMap MapClicks(GGameScreen& screen, int step)
{
    TClickMap map;
    map.step = step;
    map.columns = (kWidth + step - 1) / step;
    map.rows = (kHeight + step - 1) / step;
    map.click.assign(size_t(map.columns * map.rows), -1);
    map.hover.assign(map.click.size(), -1);
    const std::vector<GGameObject*>& objects = screen.GetObjects();
    auto indexOf = [&](GGameObject* object)
    { return object ? int(std::find(objects.begin(), objects.end(), object) - objects.begin()) : -1; };
    for (int row = 0; row < map.rows; ++row)
        for (int column = 0; column < map.columns; ++column)
        {
            const TPoint point{column * step + step / 2, row * step + step / 2};
            map.click[size_t(row * map.columns + column)] = indexOf(screen.HitTestObject(point, true));
            map.hover[size_t(row * map.columns + column)] = indexOf(screen.HitTestObject(point, false));
        }
    return map;
}

// The bounds (in cells) of each object's cells in the map; empty when it has none.
struct TArea
{
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -1;
    int bottom = -1;
    int cells = 0;
};

std::vector<TArea> Areas(const TClickMap& map, const std::vector<int>& cells, size_t count)
{
    std::vector<TArea> areas(count);
    for (int row = 0; row < map.rows; ++row)
        for (int column = 0; column < map.columns; ++column)
            if (const int index = map.At(cells, column, row); index >= 0)
            {
                TArea& area = areas[size_t(index)];
                area.left = std::min(area.left, column);
                area.top = std::min(area.top, row);
                area.right = std::max(area.right, column);
                area.bottom = std::max(area.bottom, row);
                ++area.cells;
            }
    return areas;
}

// A rectangle of the colour blended over what is drawn (the renderer's own fill replaces the pixels).
void Fill(TRenderer& renderer, const TRect& rect, const TColor& colour)
{
    const TColor32 packed = TColor32::FromColor(colour);
    const float l = float(rect.left);
    const float t = float(rect.top);
    const float r = float(rect.right);
    const float b = float(rect.bottom);
    const TColourVertex quad[6] = {{l, t, 0, packed, 0, 0}, {r, t, 0, packed, 0, 0}, {l, b, 0, packed, 0, 0},
                                   {r, t, 0, packed, 0, 0}, {r, b, 0, packed, 0, 0}, {l, b, 0, packed, 0, 0}};
    renderer.GetDefaultEffect()->SetTexture(nullptr);
    TVertexArray array;
    array.InitFormat2(quad, 6);
    renderer.DrawVertices(kPrimTriangleList, &array);
}

void DrawOverlay(TRenderer& renderer, const TClickMap& map, const std::vector<GGameObject*>& objects,
                 const std::vector<TArea>& clickAreas)
{
    const int step = map.step;
    const TColor hoverOnly(0.75f, 0.75f, 0.75f, 1.0f);
    for (int row = 0; row < map.rows; ++row)
    {
        // Fills in runs along the row; edges opaque.
        for (int column = 0; column < map.columns;)
        {
            const int index = map.At(map.click, column, row);
            int end = column + 1;
            while (end < map.columns && map.At(map.click, end, row) == index)
                ++end;
            if (index >= 0)
            {
                TColor fill = ObjectColour(size_t(index));
                fill.a = 0.28f;
                Fill(renderer, TRect(column * step, row * step, end * step, row * step + step), fill);
            }
            column = end;
        }
        for (int column = 0; column < map.columns; ++column)
        {
            const TRect cell(column * step, row * step, column * step + step, row * step + step);
            if (map.IsEdge(map.click, column, row))
                Fill(renderer, cell, ObjectColour(size_t(map.At(map.click, column, row))));
            else if (map.At(map.click, column, row) < 0 && map.IsEdge(map.hover, column, row))
                Fill(renderer, cell, hoverOnly);
        }
    }
    TVectorFont font;
    font.LoadBuiltIn();
    if (font.IsEmpty()) return;
    TQwMiniVecDraw* draw = TQwMiniVecDraw::Instance();
    TTextSetter setter(font, *draw, 13.0f);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const TArea& area = clickAreas[i];
        if (area.cells == 0) continue;
        const std::u32string name = AsciiText(objects[i]->GetName().CStr());
        const float width = setter.Width(name);
        const float x =
            std::clamp(float(area.left * step), 0.0f, std::max(0.0f, float(kWidth) - width - 4.0f));
        const float y = std::clamp(float(area.top * step) - 16.0f, 0.0f, float(kHeight - 16));
        Fill(renderer, TRect(int(x), int(y), int(x + width) + 4, int(y) + 16),
             TColor(0.0f, 0.0f, 0.0f, 0.65f));
        const TColor ink = ObjectColour(i);
        draw->MakeAlphaRamp(1, &ink, 1.0f);
        setter.Draw({name}, x + 2.0f, y + 1.0f);
    }
}

// What the object answers: a click reaches it, it only hovers, or it is never hit.
const char* Answer(const TArea& click, const TArea& hover)
{
    return click.cells ? "click" : hover.cells ? "hover only" : "never hit";
}

int View(const TOptions& options, TGlDevice& device)
{
    THeadlessLevel headless(options.set, options.level);
    GGameCtrl& hud = headless.Hud();
    const std::string& script = headless.Script();
    int status = 0;
    GGameScreen* screen = headless.FindScreen("screen_view", "screen", options.plain[1]);
    if (!screen)
        status = 1;
    else
    {
        // Shown as the game first shows it, without the level's reactions to a show.
        GVObject* root = screen->GetRootVisual();
        GVObject::SetVisible(root, true);
        screen->ResetVisual();
        if (screen->IsScrolling()) screen->UpdateScrollArrows(screen->IsDefaultLeft());
        for (GGameObject* object : screen->GetObjects())
            object->ApplyStartState();
        GVObject::LoadTexturesManual(root, true);
        WaitForImages(*root);
        for (int frame = 1; frame < options.frames; ++frame)
            hud.GetVisualManager().Update(16);

        const TClickMap map = MapClicks(*screen, options.step);
        const std::vector<GGameObject*>& objects = screen->GetObjects();
        const std::vector<TArea> clicks = Areas(map, map.click, objects.size());
        const std::vector<TArea> hovers = Areas(map, map.hover, objects.size());

        GIRenderer* previous = SetDefaultVisualRenderer(&GQWRenderer::Default());
        TRenderer* renderer = TRenderer::Instance();
        if (renderer->BeginDraw())
        {
            if (renderer->Begin2d())
            {
                renderer->FillRect(TRect(0, 0, kWidth, kHeight), TColor(0.12f, 0.12f, 0.12f, 1.0f));
                renderer->End2d();
            }
            hud.GetVisualManager().Draw(nullptr);
            if (renderer->Begin2d())
            {
                DrawOverlay(*renderer, map, objects, clicks);
                renderer->End2d();
            }
            renderer->EndDraw();
        }
        else
            status = 1;
        SetDefaultVisualRenderer(previous);

        TPixelImage image;
        if (status == 0 && (!device.ReadBackBuffer(image) || !image.SavePng(options.out, false)))
        {
            std::fprintf(stderr, "screen_view: cannot write %s\n", options.out.c_str());
            status = 1;
        }
        if (status == 0)
        {
            std::printf("%s: screen %s of %s, %zu objects (%s)\n", options.out.c_str(),
                        options.plain[1].c_str(), script.c_str(), objects.size(),
                        device.GetRendererName().c_str());
            for (size_t i = 0; i < objects.size(); ++i)
            {
                const TArea& area = clicks[i].cells ? clicks[i] : hovers[i];
                std::printf("  %-24s %-10s", objects[i]->GetName().CStr(), Answer(clicks[i], hovers[i]));
                if (area.cells)
                    std::printf(" %d,%d - %d,%d", area.left * options.step, area.top * options.step,
                                (area.right + 1) * options.step, (area.bottom + 1) * options.step);
                std::printf("\n");
            }
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const TOptions options = Parse(argc, argv);
    return RunHeadlessGameTool("screen_view", options.plain[0], kWidth, kHeight,
                               [&](TGlDevice& device) { return View(options, device); });
}
