// The puzzle room's cases of the bricked-up niche (a brick wall with a putty knife) and of the monkey-box
// (a balance with a crate on each pan).

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace DemoArt
{
namespace
{

// Three rows of bricks, each row shifted by half a brick, with a putty knife across the lower right.
void BricksEmblem(TCanvas& canvas, float cx, float cy)
{
    const TRgba mortar = Rgb(150, 140, 124);
    canvas.Paint(Rect(cx - 46, cy - 36, cx + 46, cy + 30), Plain(mortar));
    for (int row = 0; row < 3; ++row)
    {
        const float top = cy - 34 + float(row) * 22;
        const float shift = row % 2 == 0 ? 0.0f : -15.0f;
        for (int brick = 0; brick < 4; ++brick)
        {
            const float left = cx - 44 + shift + float(brick) * 30;
            const float right = left + 27;
            if (right < cx - 44 || left > cx + 44) continue;
            canvas.Paint(Rect(std::max(left, cx - 44), top, std::min(right, cx + 44), top + 19),
                         Vertical(Rgb(196, 96, 64), Rgb(150, 66, 44), 19));
        }
    }
    canvas.Paint(Segment(cx + 2, cy + 44, cx + 22, cy + 20, 3), Plain(Rgb(120, 80, 44)));
    const std::vector<std::pair<float, float>> blade = {
        {cx + 18, cy + 18}, {cx + 26, cy + 24}, {cx + 44, cy + 4}, {cx + 36, cy - 2}};
    canvas.Paint([blade](float x, float y) { return InPolygon(blade, x, y); }, Plain(Rgb(200, 206, 214)));
}

// A balance: a post, a beam and two pans, a light crate on the left and a heavy one pulling the right down.
void MonkeyBoxEmblem(TCanvas& canvas, float cx, float cy)
{
    const TRgba metal = Rgb(190, 170, 120);
    canvas.Paint(Segment(cx, cy - 30, cx, cy + 40, 3), Plain(metal));
    canvas.Paint(Rect(cx - 18, cy + 38, cx + 18, cy + 44), Plain(metal));
    canvas.Paint(Segment(cx - 40, cy - 36, cx + 40, cy - 24, 2.5f), Plain(metal));
    canvas.Paint(Disc(cx, cy - 30, 5), Plain(Rgb(230, 210, 150)));
    const float pans[][2] = {{-40, -36}, {40, -24}};
    for (const auto& pan : pans)
    {
        canvas.Paint(Segment(cx + pan[0], cy + pan[1], cx + pan[0], cy + pan[1] + 34, 1.2f), Plain(metal));
        canvas.Paint(Rect(cx + pan[0] - 16, cy + pan[1] + 34, cx + pan[0] + 16, cy + pan[1] + 38),
                     Plain(metal));
    }
    canvas.Paint(Rect(cx - 50, cy - 16, cx - 30, cy - 2), Vertical(Rgb(200, 150, 90), Rgb(150, 100, 56), 14));
    canvas.Paint(Rect(cx + 26, cy - 16, cx + 54, cy + 10),
                 Vertical(Rgb(200, 150, 90), Rgb(150, 100, 56), 26));
    for (int pip = 0; pip < 3; ++pip)
        canvas.Paint(Disc(cx + 32 + float(pip) * 8, cy - 3, 2.2f), Plain(Rgb(70, 44, 24)));
}

} // namespace

bool WorkshopPictures(const std::string& assets)
{
    const std::string folder = assets + "/images/level_2/";
    bool ok = PuzzleRoomCase(folder + "case_bricks.png", &BricksEmblem);
    ok &= PuzzleRoomCase(folder + "case_monkey_box.png", &MonkeyBoxEmblem);
    return ok;
}

} // namespace DemoArt
