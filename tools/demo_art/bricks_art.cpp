// The bricks puzzle: the niche's panel, a brick, the mortar of the joints, a piece of plaster, the rat
// behind the wall, the three tools (spatula, scalpel, chisel) and the spark its particles are made of.

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"

#include <string>

namespace DemoArt
{

namespace
{

// A hash of the pixel, for the grain of stone and plaster: the same on every run.
float Grain(float x, float y)
{
    const unsigned h = unsigned(int(x)) * 73856093u ^ unsigned(int(y)) * 19349663u;
    return float((h * 2654435761u) >> 24) / 255.0f;
}

std::function<TRgba(float, float)> Grained(const TRgba& colour, float depth)
{
    return [=](float x, float y)
    {
        const float k = 1.0f - depth * Grain(x, y);
        return TRgba{colour.r * k, colour.g * k, colour.b * k, colour.a};
    };
}

// The niche: dark stone round a deeper hollow where the wall stands.
bool Panel(const std::string& path)
{
    TCanvas canvas(500, 420);
    canvas.Paint(RoundedBox(500, 420, 16), Plain(Rgb(120, 100, 80)));
    canvas.Paint(RoundedBox(500, 420, 16, 3), Grained(Rgb(80, 68, 58, 250), 0.25f));
    canvas.Paint(Rect(62, 118, 438, 262), Plain(Rgb(24, 18, 14)));
    return canvas.Save(path);
}

bool Brick(const std::string& path)
{
    TCanvas canvas(118, 58);
    canvas.Paint(RoundedBox(118, 58, 4), Plain(Rgb(110, 45, 30)));
    canvas.Paint(RoundedBox(118, 58, 4, 2), [](float x, float y)
                 { return Grained(Mix(Rgb(190, 90, 60), Rgb(140, 60, 40), y / 58.0f), 0.3f)(x, y); });
    return canvas.Save(path);
}

bool Mortar(const std::string& path, int width, int height)
{
    TCanvas canvas(width, height);
    canvas.Paint(Rect(0, 0, float(width), float(height)), Grained(Rgb(200, 195, 180), 0.35f));
    return canvas.Save(path);
}

bool Plaster(const std::string& path)
{
    TCanvas canvas(180, 60);
    canvas.Paint(Rect(0, 0, 180, 60), Grained(Rgb(225, 215, 195), 0.15f));
    // A hairline crack across it.
    canvas.Paint(Segment(20, 14, 70, 30, 0.8f), Plain(Rgb(150, 140, 120)));
    canvas.Paint(Segment(70, 30, 130, 24, 0.8f), Plain(Rgb(150, 140, 120)));
    return canvas.Save(path);
}

bool Rat(const std::string& path)
{
    TCanvas canvas(60, 30);
    const TRgba fur = Rgb(110, 105, 100);
    canvas.Paint(Segment(4, 24, 20, 18, 1.2f), Plain(Rgb(200, 150, 150)));
    canvas.Paint(Ellipse(30, 20, 14, 8), Plain(fur));
    canvas.Paint(Ellipse(46, 17, 9, 6), Plain(fur));
    canvas.Paint(Disc(44, 10, 4), Plain(Rgb(200, 150, 150)));
    canvas.Paint(Disc(50, 15, 1.5f), Plain(Rgb(20, 20, 20)));
    return canvas.Save(path);
}

// A tool lying from the lower left to the upper right: a wooden handle and a blade of the given shape.
bool Tool(const std::string& path, const std::vector<std::pair<float, float>>& blade)
{
    TCanvas canvas(48, 48);
    canvas.Paint(Segment(6, 42, 22, 26, 4.0f), Plain(Rgb(130, 80, 40)));
    canvas.Paint([&](float x, float y) { return InPolygon(blade, x, y); }, Plain(Rgb(200, 205, 215)));
    return canvas.Save(path);
}

bool Spark(const std::string& path)
{
    TCanvas canvas(8, 8);
    canvas.Paint(Disc(4, 4, 3.5f), [](float x, float y)
                 { return Mix(Rgb(255, 255, 255), Rgb(255, 255, 255, 0), std::hypot(x - 4, y - 4) / 4.0f); });
    return canvas.Save(path);
}

} // namespace

bool BricksPictures(const std::string& assets)
{
    const std::string bricks = assets + "/minigames/bricks/";
    bool ok = Panel(bricks + "panel.png");
    ok &= Brick(bricks + "brick.png");
    ok &= Mortar(bricks + "mortar_v.png", 12, 60);
    ok &= Mortar(bricks + "mortar_h.png", 120, 12);
    ok &= Plaster(bricks + "plaster.png");
    ok &= Rat(bricks + "rat.png");
    ok &= Tool(bricks + "shpatel.png", {{20, 28}, {36, 4}, {46, 14}, {24, 32}});
    ok &= Tool(bricks + "scalpel.png", {{20, 28}, {44, 4}, {24, 30}});
    ok &= Tool(bricks + "chisel.png", {{19, 27}, {38, 8}, {42, 12}, {23, 31}});
    ok &= Spark(assets + "/embrix/brick_spark.png");
    return ok;
}

} // namespace DemoArt
