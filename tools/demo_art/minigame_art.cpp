// The pieces of the circles, box-lizard and elevator-lock puzzles (the cable's are cable_art.cpp's).

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"

#include <string>

namespace DemoArt
{

namespace
{

// A ball of the circles: shaded from the upper left, with a dark centre for a chip.
bool Ball(const std::string& path, const TRgba& light, const TRgba& dark, bool chip)
{
    TCanvas canvas(34, 34);
    canvas.Paint([](float x, float y) { return InCircle(x, y, 17, 17, 16); }, [=](float x, float y)
                 { return Mix(light, dark, std::clamp(std::hypot(x - 11, y - 11) / 26.0f, 0.0f, 1.0f)); });
    if (chip)
        canvas.Paint([](float x, float y) { return InCircle(x, y, 17, 17, 6); }, Plain(Rgb(90, 50, 10)));
    return canvas.Save(path);
}

// The track of a circle: a band of radius 60 on which its balls sit.
bool Track(const std::string& path, const TRgba& colour)
{
    TCanvas canvas(160, 160);
    canvas.Paint([](float x, float y) { return InCircle(x, y, 80, 80, 79) && !InCircle(x, y, 80, 80, 42); },
                 Plain(colour));
    canvas.Paint([](float x, float y) { return InCircle(x, y, 80, 80, 8); }, Plain(colour));
    return canvas.Save(path);
}

bool Gears(const std::string& path)
{
    TCanvas canvas(48, 48);
    canvas.Paint(
        [](float x, float y)
        {
            const float r = std::hypot(x - 24, y - 24);
            const float teeth = std::cos(8.0f * std::atan2(y - 24, x - 24)) > 0.2f ? 23.0f : 18.0f;
            return r <= teeth && r >= 6.0f;
        },
        Plain(Rgb(170, 140, 80)));
    return canvas.Save(path);
}

// The lizard the seven hexagons show together, in the puzzle's frame (the middle box at 0, 0).
TRgba LizardAt(float x, float y)
{
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const float u = x * c + y * s, v = -x * s + y * c;
    const bool body = (u * u) / (72.0f * 72.0f) + (v * v) / (20.0f * 20.0f) <= 1.0f;
    const bool head = InCircle(x, y, 70, 36, 20);
    const bool tail = NearSegment(x, y, -60, -32, -96, -70, 7.0f);
    bool legs = false;
    for (const auto& [x0, y0, x1, y1] :
         {std::array<float, 4>{30, 14, 14, 48}, {24, 18, 52, -8}, {-32, -14, -52, 14}, {-34, -20, -18, -52}})
        legs = legs || NearSegment(x, y, x0, y0, x1, y1, 5.0f);
    if (InCircle(x, y, 78, 30, 4)) return Rgb(20, 30, 20);
    if (body || head || tail || legs)
        return Mix(Rgb(80, 170, 70), Rgb(40, 110, 40), std::clamp((y + 100) / 200, 0.0f, 1.0f));
    return Mix(Rgb(230, 205, 150), Rgb(200, 170, 110), std::clamp((x + y + 200) / 400, 0.0f, 1.0f));
}

// A box of the lizard: its hexagon of the picture (frame 0) and the same dimmed (frame 1), side by side.
bool LizardBox(const std::string& path, float homeX, float homeY)
{
    TCanvas canvas(160, 70);
    for (int frame = 0; frame < 2; ++frame)
    {
        const float left = 80.0f * float(frame);
        canvas.Paint(
            [=](float x, float y)
            {
                const float dx = std::abs(x - left - 40), dy = std::abs(y - 35);
                return dy <= 34.6f && dy <= 1.7320508f * (40.0f - dx);
            },
            [=](float x, float y)
            {
                const TRgba c = LizardAt(homeX + x - left - 40, homeY + y - 35);
                return frame == 0 ? c : Mix(c, Rgb(120, 60, 60), 0.35f);
            });
    }
    return canvas.Save(path);
}

// The lock's slot seen from above: a brass disc with a socket at its top, where the taken ball sits,
// and a groove leading to it from the arm the slot faces.
bool LockSlot(const std::string& path)
{
    constexpr int kSize = 120;
    TCanvas canvas(kSize, kSize);
    const float c = kSize / 2.0f;
    canvas.Paint([c](float x, float y) { return InCircle(x, y, c, c, c); }, Plain(Rgb(150, 110, 50)));
    canvas.Paint([c](float x, float y) { return InCircle(x, y, c, c, c - 3); },
                 Vertical(Rgb(226, 186, 104), Rgb(150, 104, 40), float(kSize)));
    canvas.Paint([c](float x, float y) { return std::fabs(x - c) <= 15.0f && y <= c - 8.0f; },
                 Plain(Rgb(60, 40, 18)));
    canvas.Paint([c](float x, float y) { return InCircle(x, y, c, 8.0f, 15.0f); }, Plain(Rgb(60, 40, 18)));
    canvas.Paint([c](float x, float y) { return InCircle(x, y, c, c, 10.0f); }, Plain(Rgb(110, 76, 30)));
    return canvas.Save(path);
}

// An arm's channel, upright, open at the slot's end (the bottom).
bool LockArm(const std::string& path)
{
    TCanvas canvas(36, 150);
    canvas.Paint(RoundedBox(36, 150, 17), Plain(Rgb(70, 90, 130)));
    canvas.Paint(RoundedBox(36, 150, 15, 3.0f), Vertical(Rgb(12, 16, 30), Rgb(26, 34, 58), 150));
    return canvas.Save(path);
}

bool LockBall(const std::string& path, const TRgba& light, const TRgba& dark)
{
    constexpr int kSize = 26;
    TCanvas canvas(kSize, kSize);
    const float c = kSize / 2.0f;
    canvas.Paint([c](float x, float y) { return InCircle(x, y, c, c, c); }, Plain(dark));
    canvas.Paint([c](float x, float y) { return InCircle(x, y, c, c, c - 1.5f); },
                 [&](float x, float y)
                 {
                     const float d = std::sqrt((x - c + 4) * (x - c + 4) + (y - c + 4) * (y - c + 4)) / c;
                     return Mix(light, dark, std::clamp(d, 0.0f, 1.0f));
                 });
    return canvas.Save(path);
}

} // namespace

bool MinigamePictures(const std::string& assets)
{
    const std::string circles = assets + "/minigames/circles/";
    bool ok = Ball(circles + "ball.png", Rgb(210, 220, 240), Rgb(70, 80, 110), false);
    ok &= Ball(circles + "chip.png", Rgb(255, 230, 150), Rgb(170, 110, 30), true);
    ok &= Track(circles + "track.png", Rgb(120, 100, 70, 200));
    ok &= Track(circles + "ring.png", Rgb(150, 60, 60, 200));
    ok &= Gears(circles + "gears.png");
    const std::string lizard = assets + "/minigames/box_lizard/";
    const float cells[7][2] = {{0, 0}, {60, 35}, {0, 69}, {-60, 35}, {-60, -35}, {0, -69}, {60, -35}};
    for (int n = 0; n < 7; ++n)
        ok &= LizardBox(lizard + "lizard" + std::to_string(n) + ".png", cells[n][0], cells[n][1]);
    // The elevator lock: its panel, an arm's channel, the turning slot, a ball of each colour, the pip
    // that shows a ball's arm and the skip button's dot.
    const std::string lock = assets + "/minigames/lock/";
    ok &= Box(lock + "panel.png", 440, 520, 18, Rgb(90, 120, 180), Rgb(30, 40, 70, 245), Rgb(16, 22, 42, 245),
              2.0f);
    ok &= LockArm(lock + "arm.png");
    ok &= LockSlot(lock + "slot.png");
    ok &= LockBall(lock + "ball_blue.png", Rgb(150, 200, 255), Rgb(20, 60, 160));
    ok &= LockBall(lock + "ball_green.png", Rgb(170, 240, 160), Rgb(20, 110, 40));
    ok &= LockBall(lock + "ball_yellow.png", Rgb(255, 246, 170), Rgb(190, 140, 10));
    ok &= LockBall(lock + "ball_purple.png", Rgb(230, 170, 255), Rgb(100, 30, 140));
    ok &= Circle(lock + "pip.png", 6, Rgb(255, 255, 255), Rgb(255, 255, 255), Rgb(220, 220, 220));
    ok &= Circle(lock + "dot.png", 12, Rgb(255, 220, 150), Rgb(255, 230, 170), Rgb(240, 190, 100));
    return ok;
}

} // namespace DemoArt
