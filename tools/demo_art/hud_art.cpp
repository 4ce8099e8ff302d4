// The HUD: the inventory's bar and panel, its buttons, the goal button, the goal list's backdrop and the
// arrow that points at a region explaining itself.

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"

#include <string>
#include <utility>
#include <vector>

namespace DemoArt
{

namespace
{

// The HUD: the inventory's bar and panel, its buttons, the goal button and the goal list's backdrop.
bool HudPicture(const std::string& path, const std::string& kind)
{
    if (kind == "bar")
        return Box(path, 200, 40, 8, Rgb(190, 150, 90), Rgb(110, 76, 50, 245), Rgb(80, 52, 34, 245), 2.0f);
    if (kind == "panel")
        return Box(path, 200, 480, 10, Rgb(190, 150, 90), Rgb(70, 48, 34, 235), Rgb(46, 30, 22, 235), 2.0f);
    if (kind == "goals")
        return Box(path, 600, 170, 16, Rgb(190, 150, 90), Rgb(60, 40, 30, 235), Rgb(40, 26, 20, 235), 2.0f);
    TCanvas canvas(kind == "goal_button" ? 50 : 40, kind == "goal_button" ? 50 : 30);
    if (kind == "goal_button")
    {
        canvas.Paint(Disc(25, 25, 24), Plain(Rgb(190, 150, 90)));
        canvas.Paint(Disc(25, 25, 21), Vertical(Rgb(110, 76, 50), Rgb(70, 46, 30), 50));
        canvas.Paint(Rect(15, 12, 35, 38), Plain(Rgb(236, 220, 180)));
        for (float y : {18.0f, 24.0f, 30.0f})
            canvas.Paint(Rect(18, y, 32, y + 2), Plain(Rgb(120, 90, 60)));
        return canvas.Save(path);
    }
    canvas.Paint(RoundedBox(40, 30, 6), Plain(Rgb(190, 150, 90)));
    canvas.Paint(RoundedBox(40, 30, 6, 2), Vertical(Rgb(120, 84, 56), Rgb(84, 56, 36), 30));
    if (kind == "items_button")
    {
        canvas.Paint([](float x, float y) { return InCircle(x, y, 20, 17, 8) && y > 11; },
                     Plain(Rgb(236, 220, 180)));
        canvas.Paint([](float x, float y)
                     { return InCircle(x, y, 20, 11, 4) && !InCircle(x, y, 20, 11, 2.5f); },
                     Plain(Rgb(236, 220, 180)));
    }
    else
        for (float y : {9.0f, 14.0f, 19.0f})
            canvas.Paint(Rect(11, y, 29, y + 2.5f), Plain(Rgb(236, 220, 180)));
    return canvas.Save(path);
}

// The hint arrow pointing up, its tip at the top middle (where the game turns it round to the target).
bool HintArrow(const std::string& path)
{
    TCanvas canvas(40, 60);
    const std::vector<std::pair<float, float>> outline = {{20, 1},  {39, 24}, {27, 24}, {27, 59},
                                                          {13, 59}, {13, 24}, {1, 24}};
    const std::vector<std::pair<float, float>> inside = {{20, 5},  {34, 22}, {24, 22}, {24, 56},
                                                         {16, 56}, {16, 22}, {6, 22}};
    canvas.Paint([&](float x, float y) { return InPolygon(outline, x, y); }, Plain(Rgb(90, 50, 20)));
    canvas.Paint([&](float x, float y) { return InPolygon(inside, x, y); },
                 Vertical(Rgb(255, 230, 140), Rgb(230, 160, 60), 60));
    return canvas.Save(path);
}

} // namespace

bool HudPictures(const std::string& assets)
{
    const std::string hud = assets + "/hud/";
    bool ok = true;
    for (const char* kind : {"bar", "panel", "goals", "goal_button", "items_button", "menu_button"})
        ok &= HudPicture(hud + kind + ".png", kind);
    ok &= HintArrow(hud + "hint_arrow.png");
    return ok;
}

} // namespace DemoArt
