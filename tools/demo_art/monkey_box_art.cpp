// The monkey-box's pictures: the frame of walls, shelf, ledges and pans drawn where the puzzle's world
// has its fixed boxes (the close-up's root at 512, 384), a crate for each box with its weight in pips
// (the puzzle room's weights), the shelf's lamps, the read-out's segments and its red and green lamps.

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"

namespace DemoArt
{

namespace
{

// The frame picture's top-left corner on screen.
constexpr float kFrameLeft = 132.0f;
constexpr float kFrameTop = 112.0f;

// The world's fixed boxes on screen (centre x, centre y, half width, half height), root at 512, 384.
constexpr float kFixed[15][4] = {
    {330, 588, 100, 10}, {489, 497, 7, 6},    {484, 401, 12, 6},   {498, 445, 6, 45},   {676, 445, 6, 45},
    {691, 401, 13, 6},   {708, 445, 6, 45},   {899, 445, 6, 45},   {905, 401, 10, 6},   {703, 481, 200, 6.4f},
    {880, 400, 10, 300}, {146, 400, 10, 300}, {512, 125, 400, 10}, {512, 637, 400, 10}, {489, 562, 20, 65},
};

// The frame's walls among the fixed boxes (right, left, top, bottom), and the room inside them in the
// picture's pixels.
constexpr int kFirstWall = 10;
constexpr float kInsideLeft = 156.0f - kFrameLeft;
constexpr float kInsideRight = 870.0f - kFrameLeft;
constexpr float kInsideTop = 135.0f - kFrameTop;
constexpr float kInsideBottom = 627.0f - kFrameTop;

bool Frame(const std::string& path)
{
    // Below the world's floor a strip holds the puzzle's buttons.
    TCanvas canvas(760, 592);
    canvas.Paint(RoundedBox(760, 592, 8), Plain(Rgb(70, 44, 22)));
    canvas.Paint(RoundedBox(756, 588, 7, 2.0f), Vertical(Rgb(92, 62, 34), Rgb(60, 40, 22), 592));
    // The back wall inside the frame, then every fixed box as a wooden beam: the frame's four last, over
    // the others, which show only inside it (the pans' far wall and ledge lie beyond the right wall).
    canvas.Paint(Rect(24, 23, 738, 515), Vertical(Rgb(52, 44, 40), Rgb(28, 24, 22), 540));
    const auto beam = [&](const float* box, bool inside)
    {
        const float left = box[0] - box[2] - kFrameLeft, top = box[1] - box[3] - kFrameTop;
        const float width = 2 * box[2], height = 2 * box[3];
        const auto shown = [=](float x, float y)
        { return !inside || (x >= kInsideLeft && x < kInsideRight && y >= kInsideTop && y < kInsideBottom); };
        canvas.Paint([=](float x, float y)
                     { return shown(x, y) && RoundedBox(width, height, 2)(x - left, y - top); },
                     Plain(Rgb(70, 44, 22)));
        canvas.Paint([=](float x, float y)
                     { return shown(x, y) && RoundedBox(width, height, 2, 1.5f)(x - left, y - top); },
                     [=](float x, float y)
                     {
                         const float grain = 0.5f + 0.5f * std::sin((width > height ? x : y) * 0.09f);
                         return Mix(Rgb(176, 122, 66), Rgb(128, 84, 40), 0.5f * grain);
                     });
    };
    for (int i = 0; i < 15; ++i)
        if (i < kFirstWall || i >= kFirstWall + 4) beam(kFixed[i], true);
    for (int i = kFirstWall; i < kFirstWall + 4; ++i)
        beam(kFixed[i], false);
    return canvas.Save(path);
}

bool Crate(const std::string& path, int pips)
{
    TCanvas canvas(44, 46);
    canvas.Paint(RoundedBox(43, 45, 3), Plain(Rgb(90, 56, 24)));
    canvas.Paint(RoundedBox(43, 45, 3, 2.0f), Vertical(Rgb(214, 164, 96), Rgb(168, 114, 56), 46));
    canvas.Paint(Segment(5, 5, 38, 40, 1.6f), Plain(Rgb(128, 84, 40)));
    canvas.Paint(Segment(38, 5, 5, 40, 1.6f), Plain(Rgb(128, 84, 40)));
    // The pips in a row or two, centred.
    for (int i = 0; i < pips; ++i)
    {
        const int row = pips > 3 ? i / 3 : 0;
        const int inRow = pips > 3 ? (row == 0 ? 3 : pips - 3) : pips;
        const float x = 21.5f + 10.0f * (float(i % 3) - float(inRow - 1) / 2.0f);
        const float y = pips > 3 ? 15.0f + 15.0f * float(row) : 22.5f;
        canvas.Paint(Disc(x, y, 4.5f), Plain(Rgb(40, 24, 10)));
        canvas.Paint(Disc(x - 1, y - 1, 3.0f), Plain(Rgb(250, 230, 190)));
    }
    return canvas.Save(path);
}

// Round lamps side by side, one frame a colour.
bool Lamps(const std::string& path, int size, const std::vector<TRgba>& colours)
{
    TCanvas canvas(size * int(colours.size()), size);
    const float r = float(size) / 2.0f;
    for (size_t i = 0; i < colours.size(); ++i)
    {
        const float cx = r + float(size) * float(i);
        canvas.Paint(Disc(cx, r, r), Plain(Rgb(30, 30, 30)));
        canvas.Paint(Disc(cx, r, r - 2.0f), Plain(colours[i]));
        canvas.Paint(Disc(cx - r / 3, r - r / 3, r / 4), Plain(Mix(colours[i], Rgb(255, 255, 255), 0.5f)));
    }
    return canvas.Save(path);
}

// A segment of the read-out: dark (closed) and lit (open).
bool Segment(const std::string& path, const TRgba& dark, const TRgba& lit)
{
    TCanvas canvas(44, 14);
    canvas.Paint(RoundedBox(22, 14, 3), Plain(dark));
    canvas.Paint([](float x, float y) { return RoundedBox(22, 14, 3)(x - 22, y); }, Plain(lit));
    return canvas.Save(path);
}

} // namespace

bool MonkeyBoxPictures(const std::string& assets)
{
    const std::string folder = assets + "/minigames/monkey_box/";
    bool ok = Frame(folder + "frame.png");
    const int weights[6] = {1, 2, 3, 4, 2, 5};
    for (int n = 0; n < 6; ++n)
        ok &= Crate(folder + "box" + std::to_string(n) + ".png", weights[n]);
    ok &= Lamps(folder + "lamp.png", 20, {Rgb(60, 60, 60), Rgb(240, 170, 40), Rgb(90, 230, 90)});
    ok &= Segment(folder + "segment.png", Rgb(30, 70, 30), Rgb(110, 250, 110));
    ok &= Segment(folder + "segment_neg.png", Rgb(80, 30, 30), Rgb(250, 110, 90));
    ok &= Filled(folder + "zero.png", 6, 22, Rgb(230, 230, 230));
    ok &= Lamps(folder + "lamp_red.png", 28, {Rgb(90, 20, 20), Rgb(255, 60, 40)});
    ok &= Lamps(folder + "lamp_green.png", 28, {Rgb(20, 80, 20), Rgb(80, 255, 80)});
    return ok;
}

} // namespace DemoArt
