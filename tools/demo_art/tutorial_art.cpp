// The tutorial's tip panel: the parchment behind the text, the frame's edges, corners and sides (a
// tile the sides repeat), the ornament above it, the OK button and the pointing arrow.

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"

#include <string>
#include <utility>
#include <vector>

namespace DemoArt
{

namespace
{

const TRgba kRim = Rgb(190, 150, 90);
const TRgba kWood = Rgb(110, 76, 50);
const TRgba kDark = Rgb(70, 46, 30);
const TRgba kParchment = Rgb(236, 220, 180);

bool Parchment(const std::string& path)
{
    TCanvas canvas(340, 420);
    canvas.Paint(Rect(0, 0, 340, 420), Vertical(Rgb(60, 40, 30, 235), Rgb(40, 26, 20, 235), 420));
    canvas.Paint(Rect(8, 0, 332, 420), Vertical(Rgb(84, 58, 40, 235), Rgb(58, 38, 26, 235), 420));
    return canvas.Save(path);
}

// The frame's edge across (the top and the bottom), or its side as a tile that repeats downwards.
bool Strip(const std::string& path, int width, int height, bool across)
{
    TCanvas canvas(width, height);
    canvas.Paint(Rect(0, 0, float(width), float(height)), Plain(kRim));
    if (across)
        canvas.Paint(Rect(0, 3, float(width), float(height) - 3), Vertical(kWood, kDark, float(height)));
    else
        canvas.Paint(Rect(2, 0, float(width) - 2, float(height)), Plain(kWood));
    return canvas.Save(path);
}

bool Corner(const std::string& path)
{
    TCanvas canvas(24, 24);
    canvas.Paint(Disc(12, 12, 12), Plain(kRim));
    canvas.Paint(Disc(12, 12, 8), Vertical(kWood, kDark, 24));
    canvas.Paint(Disc(12, 12, 3), Plain(kParchment));
    return canvas.Save(path);
}

bool OkButton(const std::string& path)
{
    TCanvas canvas(80, 30);
    canvas.Paint(RoundedBox(80, 30, 8), Plain(kRim));
    canvas.Paint(RoundedBox(80, 30, 8, 2), Vertical(Rgb(120, 84, 56), Rgb(84, 56, 36), 30));
    // A tick.
    canvas.Paint(Segment(30, 15, 37, 22, 2.2f), Plain(kParchment));
    canvas.Paint(Segment(37, 22, 51, 8, 2.2f), Plain(kParchment));
    return canvas.Save(path);
}

bool Ornament(const std::string& path)
{
    TCanvas canvas(160, 24);
    canvas.Paint(Ellipse(80, 12, 78, 9), Plain(kRim));
    canvas.Paint(Ellipse(80, 12, 74, 6), Vertical(kWood, kDark, 24));
    canvas.Paint(Disc(80, 12, 5), Plain(kParchment));
    return canvas.Save(path);
}

// Points to the left; the tip's state turns it.
bool Arrow(const std::string& path)
{
    TCanvas canvas(64, 32);
    const std::vector<std::pair<float, float>> outline = {{0, 16},  {24, 0},  {24, 9}, {64, 9},
                                                          {64, 23}, {24, 23}, {24, 32}};
    const std::vector<std::pair<float, float>> inner = {{5, 16},  {21, 5},  {21, 12}, {61, 12},
                                                        {61, 20}, {21, 20}, {21, 27}};
    canvas.Paint([&](float x, float y) { return InPolygon(outline, x, y); }, Plain(kRim));
    canvas.Paint([&](float x, float y) { return InPolygon(inner, x, y); }, Plain(Rgb(255, 200, 90)));
    return canvas.Save(path);
}

} // namespace

bool TutorialPictures(const std::string& assets)
{
    const std::string hud = assets + "/hud/";
    bool ok = Parchment(hud + "tut_back.png");
    ok &= Strip(hud + "tut_edge.png", 300, 12, true);
    ok &= Strip(hud + "tut_side.png", 8, 8, false);
    ok &= Corner(hud + "tut_corner.png");
    ok &= OkButton(hud + "tut_ok.png");
    ok &= Ornament(hud + "tut_title.png");
    ok &= Arrow(hud + "tut_arrow.png");
    return ok;
}

} // namespace DemoArt
