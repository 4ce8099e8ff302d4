// Draws the pictures of the demo dialog and writes them as PNG files below the given assets folder:
// the panel, the field behind the edit, the push-button states, the check box states, the slider rail
// and knob, and an emblem; for the menu its panel and the slider's track and fill; the spark of the
// particle library's vortex; the start-up's branding screens, the game cursor's pictures (one per
// cursor kind) and its black fade, and the loading screen's bar and backdrop; the pieces of the circles,
// electrical-cable and box-lizard puzzles below "minigames/"; the hidden-object mode's room, cabinet,
// panel, firefly, map, markers, journal page and hidden things.
// Every shape is sampled 4 x 4 times per pixel, so edges are smooth; the same run gives the same
// bytes. The committed pictures are made, from the source folder, with:
//   demo_art assets

#include "render/device/gl/pixel_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace KV50;

namespace
{

struct TRgba
{
    float r, g, b, a;
};

TRgba Mix(const TRgba& x, const TRgba& y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

TRgba Rgb(int r, int g, int b, int a = 255)
{
    return {float(r), float(g), float(b), float(a)};
}

// A picture painted shape by shape, each blended over what is there.
class TCanvas
{
public:
    TCanvas(int width, int height) : mImage(width, height)
    {
        std::fill(mImage.GetPixels(), mImage.GetPixels() + size_t(width) * size_t(height) * 4, 0);
    }

    // Paints the points inside the shape with the colour of the point.
    void Paint(const std::function<bool(float x, float y)>& inside,
               const std::function<TRgba(float x, float y)>& colour)
    {
        for (int y = 0; y < mImage.GetHeight(); ++y)
            for (int x = 0; x < mImage.GetWidth(); ++x)
            {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += inside(float(x) + (float(sx) + 0.5f) / 4.0f,
                                       float(y) + (float(sy) + 0.5f) / 4.0f);
                if (hits == 0) continue;
                const TRgba c = colour(float(x) + 0.5f, float(y) + 0.5f);
                Blend(x, y, c, float(hits) / 16.0f);
            }
    }

    bool Save(const std::string& path) const
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (mImage.SavePng(path, true)) return true;
        std::fprintf(stderr, "demo_art: cannot write %s\n", path.c_str());
        return false;
    }

private:
    void Blend(int x, int y, const TRgba& c, float coverage)
    {
        uint8_t* p = mImage.At(x, y);
        const float a = c.a / 255.0f * coverage;
        const float below = p[3] / 255.0f;
        const float out = a + below * (1.0f - a);
        if (out <= 0.0f) return;
        const float channels[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i)
            p[i] = uint8_t(
                std::lround(std::clamp((channels[i] * a + p[i] * below * (1.0f - a)) / out, 0.0f, 255.0f)));
        p[3] = uint8_t(std::lround(out * 255.0f));
    }

    TPixelImage mImage;
};

// Inside a rectangle with rounded corners, inset by `inset`.
std::function<bool(float, float)> RoundedBox(float width, float height, float radius, float inset = 0.0f)
{
    return [=](float x, float y)
    {
        const float left = inset, top = inset, right = width - inset, bottom = height - inset;
        if (x < left || x > right || y < top || y > bottom) return false;
        const float r = std::max(radius - inset, 0.0f);
        const float cx = std::clamp(x, left + r, right - r);
        const float cy = std::clamp(y, top + r, bottom - r);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
}

std::function<TRgba(float, float)> Vertical(const TRgba& top, const TRgba& bottom, float height)
{
    return [=](float, float y) { return Mix(top, bottom, std::clamp(y / height, 0.0f, 1.0f)); };
}

std::function<TRgba(float, float)> Plain(const TRgba& colour)
{
    return [=](float, float) { return colour; };
}

// A box with a border and a vertical gradient inside.
bool Box(const std::string& path, int width, int height, float radius, const TRgba& border, const TRgba& top,
         const TRgba& bottom, float borderWidth = 1.5f)
{
    TCanvas canvas(width, height);
    canvas.Paint(RoundedBox(float(width), float(height), radius), Plain(border));
    canvas.Paint(RoundedBox(float(width), float(height), radius, borderWidth),
                 Vertical(top, bottom, float(height)));
    return canvas.Save(path);
}

// Inside the band of half-width `half` around the segment from (x0, y0) to (x1, y1).
bool NearSegment(float x, float y, float x0, float y0, float x1, float y1, float half)
{
    const float dx = x1 - x0, dy = y1 - y0;
    const float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    const float px = x0 + t * dx - x, py = y0 + t * dy - y;
    return px * px + py * py <= half * half;
}

bool CheckBox(const std::string& path, bool on, bool over)
{
    TCanvas canvas(24, 24);
    const TRgba border = over ? Rgb(210, 230, 255) : Rgb(140, 180, 240);
    canvas.Paint(RoundedBox(24, 24, 5), Plain(border));
    canvas.Paint(RoundedBox(24, 24, 5, 1.5f), Vertical(Rgb(24, 34, 60), Rgb(16, 22, 40), 24));
    if (on)
        canvas.Paint(
            [](float x, float y)
            { return NearSegment(x, y, 6, 12.5f, 10, 17, 1.8f) || NearSegment(x, y, 10, 17, 18, 7, 1.8f); },
            Plain(Rgb(255, 200, 90)));
    return canvas.Save(path);
}

bool Circle(const std::string& path, int size, const TRgba& rim, const TRgba& top, const TRgba& bottom)
{
    TCanvas canvas(size, size);
    const float c = float(size) / 2.0f;
    canvas.Paint([c](float x, float y) { return (x - c) * (x - c) + (y - c) * (y - c) <= c * c; },
                 Plain(rim));
    canvas.Paint([c](float x, float y) { return (x - c) * (x - c) + (y - c) * (y - c) <= (c - 2) * (c - 2); },
                 Vertical(top, bottom, float(size)));
    return canvas.Save(path);
}

// The rail of a slider drawn upright: the caps are the two halves of a rounded bar.
bool Rail(const std::string& path, int height, bool topCap, bool bottomCap)
{
    TCanvas canvas(10, height);
    const auto inside = [height, topCap, bottomCap](float x, float y, float inset)
    {
        const float r = 5.0f - inset;
        if (x < inset || x > 10.0f - inset) return false;
        if (topCap && y < 5.0f) return (x - 5) * (x - 5) + (y - 5) * (y - 5) <= r * r;
        if (bottomCap && y > float(height) - 5.0f)
            return (x - 5) * (x - 5) + (y - float(height) + 5) * (y - float(height) + 5) <= r * r;
        return true;
    };
    canvas.Paint([&](float x, float y) { return inside(x, y, 0.0f); }, Plain(Rgb(110, 140, 200)));
    canvas.Paint([&](float x, float y) { return inside(x, y, 1.5f); }, Plain(Rgb(30, 42, 74)));
    return canvas.Save(path);
}

// A round badge with a five-pointed star.
bool Emblem(const std::string& path)
{
    constexpr int kSize = 96;
    TCanvas canvas(kSize, kSize);
    const float c = kSize / 2.0f;
    canvas.Paint([c](float x, float y) { return (x - c) * (x - c) + (y - c) * (y - c) <= c * c; },
                 Plain(Rgb(255, 200, 90)));
    canvas.Paint([c](float x, float y) { return (x - c) * (x - c) + (y - c) * (y - c) <= (c - 4) * (c - 4); },
                 Vertical(Rgb(40, 120, 140), Rgb(16, 52, 80), kSize));
    float px[10], py[10];
    for (int i = 0; i < 10; ++i)
    {
        const float angle = -1.5707964f + float(i) * 3.14159265f / 5.0f;
        const float radius = i % 2 == 0 ? 34.0f : 14.0f;
        px[i] = c + radius * std::cos(angle);
        py[i] = c + radius * std::sin(angle);
    }
    // Even-odd rule over the star's ten edges.
    canvas.Paint(
        [&](float x, float y)
        {
            bool in = false;
            for (int i = 0, j = 9; i < 10; j = i++)
                if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i])
                    in = !in;
            return in;
        },
        Vertical(Rgb(255, 246, 214), Rgb(255, 206, 110), kSize));
    return canvas.Save(path);
}

// A soft white spark for the particle library: opaque in the middle, fading to clear at the rim.
bool Spark(const std::string& path)
{
    constexpr int kSize = 32;
    TCanvas canvas(kSize, kSize);
    const float c = kSize / 2.0f;
    canvas.Paint([c](float x, float y) { return (x - c) * (x - c) + (y - c) * (y - c) <= c * c; },
                 [c](float x, float y)
                 {
                     const float fall = 1.0f - std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) / c;
                     return Rgb(255, 255, 255,
                                int(std::lround(255.0f * std::clamp(fall, 0.0f, 1.0f) *
                                                std::clamp(fall, 0.0f, 1.0f))));
                 });
    return canvas.Save(path);
}

// Inside the polygon (even-odd rule).
bool InPolygon(const std::vector<std::pair<float, float>>& points, float x, float y)
{
    bool in = false;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
    {
        const auto& a = points[i];
        const auto& b = points[j];
        if ((a.second > y) != (b.second > y) &&
            x < (b.first - a.first) * (y - a.second) / (b.second - a.second) + a.first)
            in = !in;
    }
    return in;
}

bool InCircle(float x, float y, float cx, float cy, float r)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// A branding screen: a panel with rings of dots around a star (`points` tips) or a disc.
bool Branding(const std::string& path, int points, const TRgba& from, const TRgba& to)
{
    constexpr int kWidth = 512, kHeight = 256;
    TCanvas canvas(kWidth, kHeight);
    canvas.Paint(RoundedBox(kWidth, kHeight, 24), Vertical(from, to, kHeight));
    const float cx = kWidth / 2.0f, cy = kHeight / 2.0f;
    for (int ring = 0; ring < 2; ++ring)
        for (int i = 0; i < 24; ++i)
        {
            const float angle = float(i) * 6.2831853f / 24.0f + float(ring) * 0.13f;
            const float radius = 78.0f + 22.0f * float(ring);
            const float dx = cx + radius * std::cos(angle), dy = cy + radius * std::sin(angle);
            canvas.Paint([=](float x, float y) { return InCircle(x, y, dx, dy, 4.0f - float(ring)); },
                         Plain(Rgb(255, 230, 170, 200)));
        }
    if (points == 0)
    {
        canvas.Paint([=](float x, float y) { return InCircle(x, y, cx, cy, 56); },
                     Vertical(Rgb(255, 246, 214), Rgb(255, 206, 110), kHeight));
        return canvas.Save(path);
    }
    std::vector<std::pair<float, float>> star;
    for (int i = 0; i < 2 * points; ++i)
    {
        const float angle = -1.5707964f + float(i) * 3.14159265f / float(points);
        const float radius = i % 2 == 0 ? 60.0f : 26.0f;
        star.emplace_back(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    }
    canvas.Paint([&](float x, float y) { return InPolygon(star, x, y); },
                 Vertical(Rgb(255, 246, 214), Rgb(255, 206, 110), kHeight));
    return canvas.Save(path);
}

// The pointer arrow, its tip at (1, 1) of a 32 x 32 picture.
const std::vector<std::pair<float, float>> kArrow = {{1, 1},      {1, 25},        {7, 19},    {11.5f, 28},
                                                     {15, 26.5f}, {10.5f, 17.5f}, {19, 17.5f}};

// Inside the arrow and at least `inset` away from its edges.
bool InArrow(float x, float y, float inset)
{
    if (!InPolygon(kArrow, x, y)) return false;
    for (size_t i = 0, j = kArrow.size() - 1; i < kArrow.size(); j = i++)
        if (inset > 0 &&
            NearSegment(x, y, kArrow[j].first, kArrow[j].second, kArrow[i].first, kArrow[i].second, inset))
            return false;
    return true;
}

// One picture per cursor kind, 32 x 32.
bool CursorPicture(const std::string& path, const std::string& kind)
{
    TCanvas canvas(32, 32);
    const TRgba outline = Rgb(20, 24, 40);
    const auto arrow = [&](const TRgba& fill)
    {
        canvas.Paint([](float x, float y) { return InArrow(x, y, 0.0f); }, Plain(outline));
        canvas.Paint([](float x, float y) { return InArrow(x, y, 1.4f); }, Plain(fill));
    };
    const auto ring = [&](float cx, float cy, float r, float width, const TRgba& colour)
    {
        canvas.Paint([=](float x, float y)
                     { return InCircle(x, y, cx, cy, r) && !InCircle(x, y, cx, cy, r - width); },
                     Plain(colour));
    };
    const auto hand = [&](const TRgba& fill, bool open)
    {
        const float spread = open ? 1.5f : 0.0f;
        const auto inside = [=](float x, float y, float grow)
        {
            if (RoundedBox(32, 32, 6, 0)(x, y) && x >= 7 - grow && x <= 25 + grow && y >= 14 - grow &&
                y <= 28 + grow)
                return true;
            for (int f = 0; f < 4; ++f)
            {
                const float fx = 9.0f + float(f) * 4.5f + (float(f) - 1.5f) * spread;
                if (NearSegment(x, y, fx, 15, fx - (float(f) - 1.5f) * spread, open ? 4 : 9, 1.8f + grow))
                    return true;
            }
            return NearSegment(x, y, 8, 20, open ? 2 : 4, open ? 13 : 16, 1.8f + grow);
        };
        canvas.Paint([=](float x, float y) { return inside(x, y, 1.2f); }, Plain(outline));
        canvas.Paint([=](float x, float y) { return inside(x, y, 0.0f); }, Plain(fill));
    };
    if (kind == "normal" || kind == "somersaults")
        arrow(Rgb(250, 250, 252));
    else if (kind == "negative")
    {
        ring(16, 16, 14, 4, Rgb(220, 50, 40));
        canvas.Paint([](float x, float y) { return NearSegment(x, y, 7, 7, 25, 25, 2.0f); },
                     Plain(Rgb(220, 50, 40)));
    }
    else if (kind == "negative_apply")
    {
        arrow(Rgb(250, 250, 252));
        canvas.Paint(
            [](float x, float y)
            { return NearSegment(x, y, 19, 19, 29, 29, 2.2f) || NearSegment(x, y, 29, 19, 19, 29, 2.2f); },
            Plain(Rgb(220, 50, 40)));
    }
    else if (kind == "positive")
        canvas.Paint(
            [](float x, float y)
            { return NearSegment(x, y, 5, 17, 12, 25, 3.0f) || NearSegment(x, y, 12, 25, 27, 7, 3.0f); },
            Plain(Rgb(60, 190, 90)));
    else if (kind == "gear")
    {
        const auto gear = [](float x, float y, float shrink)
        {
            const float dx = x - 16, dy = y - 16;
            const float radius = std::sqrt(dx * dx + dy * dy);
            const float tooth = std::cos(std::atan2(dy, dx) * 8.0f) > 0.2f ? 15.0f : 11.5f;
            return radius <= tooth - shrink && radius >= 4.5f + shrink;
        };
        canvas.Paint([&](float x, float y) { return gear(x, y, 0.0f); }, Plain(outline));
        canvas.Paint([&](float x, float y) { return gear(x, y, 1.4f); }, Plain(Rgb(190, 196, 210)));
    }
    else if (kind == "take")
        hand(Rgb(255, 226, 190), false);
    else if (kind == "can_take")
        hand(Rgb(255, 240, 215), true);
    else if (kind == "hand")
        hand(Rgb(250, 250, 252), true);
    else if (kind == "glass")
    {
        canvas.Paint([](float x, float y) { return NearSegment(x, y, 18, 18, 29, 29, 3.0f); },
                     Plain(Rgb(120, 80, 40)));
        canvas.Paint([](float x, float y) { return InCircle(x, y, 12, 12, 10); },
                     Plain(Rgb(180, 220, 255, 110)));
        ring(12, 12, 11, 3, Rgb(70, 80, 100));
    }
    return canvas.Save(path);
}

bool Filled(const std::string& path, int width, int height, const TRgba& colour)
{
    TCanvas canvas(width, height);
    canvas.Paint([](float, float) { return true; }, Plain(colour));
    return canvas.Save(path);
}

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

// The three cable pieces side by side, 50 px each: a T-piece (down, left, up), a straight piece (right,
// left) and a corner (right, down), drawn unturned.
bool CablePieces(const std::string& path)
{
    TCanvas canvas(150, 50);
    canvas.Paint([](float x, float y) { return RoundedBox(48, 48, 6)(std::fmod(x, 50.0f) - 1.0f, y - 1.0f); },
                 Plain(Rgb(36, 40, 52)));
    const bool open[3][4] = {
        {false, true, true, true}, {true, false, true, false}, {true, true, false, false}};
    const float ends[4][2] = {{50, 25}, {25, 50}, {0, 25}, {25, 0}};
    for (int piece = 0; piece < 3; ++piece)
        for (int side = 0; side < 4; ++side)
        {
            if (!open[piece][side]) continue;
            const float left = 50.0f * float(piece);
            canvas.Paint(
                [=](float x, float y)
                { return NearSegment(x, y, left + 25, 25, left + ends[side][0], ends[side][1], 5.0f); },
                Plain(Rgb(220, 140, 60)));
        }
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

bool MinigamePictures(const std::string& assets)
{
    const std::string circles = assets + "/minigames/circles/";
    bool ok = Ball(circles + "ball.png", Rgb(210, 220, 240), Rgb(70, 80, 110), false);
    ok &= Ball(circles + "chip.png", Rgb(255, 230, 150), Rgb(170, 110, 30), true);
    ok &= Track(circles + "track.png", Rgb(120, 100, 70, 200));
    ok &= Track(circles + "ring.png", Rgb(150, 60, 60, 200));
    ok &= Gears(circles + "gears.png");
    const std::string cable = assets + "/minigames/cable/";
    ok &= CablePieces(cable + "pieces.png");
    ok &= Circle(cable + "lamp.png", 30, Rgb(90, 90, 90), Rgb(255, 250, 200), Rgb(230, 190, 60));
    ok &= Box(cable + "key_card.png", 60, 40, 5, Rgb(200, 200, 210), Rgb(80, 140, 200), Rgb(40, 80, 140));
    ok &= Box(cable + "shine.png", 40, 12, 6, Rgb(255, 240, 160, 160), Rgb(255, 230, 120, 160),
              Rgb(255, 200, 80, 160));
    const std::string lizard = assets + "/minigames/box_lizard/";
    const float cells[7][2] = {{0, 0}, {60, 35}, {0, 69}, {-60, 35}, {-60, -35}, {0, -69}, {60, -35}};
    for (int n = 0; n < 7; ++n)
        ok &= LizardBox(lizard + "lizard" + std::to_string(n) + ".png", cells[n][0], cells[n][1]);
    return ok;
}

// ---- The hidden-object mode -------------------------------------------------------------------------

bool InEllipse(float x, float y, float cx, float cy, float rx, float ry)
{
    return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1.0f;
}

std::function<bool(float, float)> Rect(float left, float top, float right, float bottom)
{
    return [=](float x, float y) { return x >= left && x <= right && y >= top && y <= bottom; };
}

std::function<bool(float, float)> Ellipse(float cx, float cy, float rx, float ry)
{
    return [=](float x, float y) { return InEllipse(x, y, cx, cy, rx, ry); };
}

std::function<bool(float, float)> Ring(float cx, float cy, float outer, float inner)
{
    return [=](float x, float y) { return InCircle(x, y, cx, cy, outer) && !InCircle(x, y, cx, cy, inner); };
}

std::vector<std::pair<float, float>> StarPoints(float cx, float cy, float outer, float inner, int tips)
{
    std::vector<std::pair<float, float>> star;
    for (int i = 0; i < 2 * tips; ++i)
    {
        const float angle = -1.5707964f + float(i) * 3.14159265f / float(tips);
        const float radius = i % 2 == 0 ? outer : inner;
        star.emplace_back(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    }
    return star;
}

// The hidden things of the demo's location, 48 x 48 each, drawn from a few shapes.
bool HiddenThing(const std::string& path, const std::string& kind)
{
    TCanvas canvas(48, 48);
    const TRgba gold = Rgb(236, 190, 70), dark = Rgb(70, 46, 24), white = Rgb(244, 240, 228);
    if (kind == "teacup")
    {
        canvas.Paint(Ellipse(24, 40, 20, 5), Plain(Rgb(200, 200, 214)));
        canvas.Paint(Ring(36, 24, 8, 4.5f), Plain(white));
        canvas.Paint(RoundedBox(32, 28, 8), Plain(white));
        canvas.Paint([](float x, float y)
                     { return x >= 6 && x <= 34 && y >= 14 && y <= 38 && InEllipse(x, y, 20, 22, 14, 17); },
                     Vertical(white, Rgb(200, 206, 230), 48));
        canvas.Paint(Rect(8, 18, 32, 20), Plain(Rgb(90, 140, 200)));
    }
    else if (kind == "key")
    {
        canvas.Paint(Ring(14, 24, 10, 5), Plain(gold));
        canvas.Paint(Rect(22, 21, 44, 27), Plain(gold));
        canvas.Paint(Rect(36, 27, 39, 34), Plain(gold));
        canvas.Paint(Rect(41, 27, 44, 32), Plain(gold));
    }
    else if (kind == "coin")
    {
        canvas.Paint(Ellipse(24, 24, 18, 18), Plain(Rgb(180, 130, 40)));
        canvas.Paint(Ellipse(24, 24, 15, 15), Vertical(Rgb(255, 226, 120), Rgb(210, 160, 50), 48));
        canvas.Paint(Ring(24, 24, 10, 8), Plain(Rgb(180, 130, 40)));
    }
    else if (kind == "ring")
    {
        canvas.Paint(Ring(24, 28, 15, 11), Plain(gold));
        canvas.Paint(
            [](float x, float y) {
                return InPolygon({{24, 4}, {32, 12}, {24, 18}, {16, 12}}, x, y);
            },
            Vertical(Rgb(200, 240, 255), Rgb(80, 160, 230), 20));
    }
    else if (kind == "bell")
    {
        canvas.Paint(
            [](float x, float y) {
                return InPolygon({{24, 4}, {34, 12}, {38, 36}, {44, 40}, {4, 40}, {10, 36}, {14, 12}}, x, y);
            },
            Vertical(Rgb(250, 214, 110), Rgb(190, 130, 40), 48));
        canvas.Paint(Ellipse(24, 42, 5, 4), Plain(dark));
    }
    else if (kind == "hat")
    {
        canvas.Paint(Ellipse(24, 38, 22, 6), Plain(Rgb(40, 40, 56)));
        canvas.Paint(Rect(12, 10, 36, 38), Vertical(Rgb(70, 70, 96), Rgb(36, 36, 50), 48));
        canvas.Paint(Rect(12, 28, 36, 33), Plain(Rgb(170, 40, 50)));
    }
    else if (kind == "apple")
    {
        canvas.Paint(Ellipse(24, 28, 16, 15), Vertical(Rgb(240, 80, 70), Rgb(160, 20, 30), 48));
        canvas.Paint(Rect(23, 6, 26, 15), Plain(dark));
        canvas.Paint(Ellipse(32, 10, 7, 3.5f), Plain(Rgb(80, 170, 70)));
    }
    else if (kind == "candle")
    {
        canvas.Paint(Rect(17, 18, 31, 44), Vertical(white, Rgb(220, 210, 180), 48));
        canvas.Paint(Ellipse(24, 10, 4, 7), Vertical(Rgb(255, 250, 200), Rgb(255, 150, 40), 18));
    }
    else if (kind == "book")
    {
        canvas.Paint(RoundedBox(40, 44, 3, 0), Vertical(Rgb(60, 110, 170), Rgb(30, 60, 110), 48));
        canvas.Paint(Rect(2, 2, 8, 42), Plain(Rgb(20, 40, 80)));
        canvas.Paint(Rect(14, 12, 34, 15), Plain(gold));
    }
    else if (kind == "feather")
    {
        canvas.Paint([](float x, float y)
                     { return InEllipse((x - y) * 0.7071f + 24, (x + y) * 0.7071f - 10, 24, 24, 6, 20); },
                     Vertical(Rgb(250, 250, 255), Rgb(170, 190, 230), 48));
        canvas.Paint([](float x, float y) { return NearSegment(x, y, 8, 42, 40, 8, 1.0f); },
                     Plain(Rgb(120, 120, 140)));
    }
    else if (kind == "star")
    {
        const auto star = StarPoints(24, 25, 21, 9, 5);
        canvas.Paint([&](float x, float y) { return InPolygon(star, x, y); },
                     Vertical(Rgb(255, 246, 200), Rgb(250, 190, 60), 48));
    }
    else if (kind == "shell")
    {
        canvas.Paint([](float x, float y) { return y <= 40 && InEllipse(x, y, 24, 40, 20, 30); },
                     Vertical(Rgb(255, 220, 210), Rgb(230, 150, 140), 48));
        for (int rib = -3; rib <= 3; ++rib)
            canvas.Paint(
                [rib](float x, float y)
                { return y <= 40 && NearSegment(x, y, 24, 40, 24.0f + 7.0f * float(rib), 12, 0.8f); },
                Plain(Rgb(200, 120, 110)));
    }
    return canvas.Save(path);
}

// The location's room, its cabinet close-up, the panel, the firefly, the map and its markers.
bool HiddenObjectArt(const std::string& folder)
{
    bool ok = true;
    for (const char* kind : {"teacup", "key", "coin", "ring", "bell", "hat", "apple", "candle", "book",
                             "feather", "star", "shell"})
        ok &= HiddenThing(folder + kind + ".png", kind);
    {
        TCanvas room(1024, 628);
        room.Paint(Rect(0, 0, 1024, 430), Vertical(Rgb(120, 96, 80), Rgb(82, 62, 52), 430));
        room.Paint(Rect(0, 430, 1024, 628), Vertical(Rgb(96, 64, 40), Rgb(60, 38, 24), 628));
        room.Paint(Rect(90, 60, 330, 300), Plain(Rgb(60, 44, 36)));
        room.Paint(Rect(100, 70, 320, 290), Vertical(Rgb(150, 190, 230), Rgb(220, 230, 240), 290));
        room.Paint(Rect(206, 70, 214, 290), Plain(Rgb(60, 44, 36)));
        room.Paint(Rect(420, 150, 760, 164), Plain(Rgb(70, 46, 30)));
        room.Paint(Rect(380, 360, 700, 380), Plain(Rgb(110, 72, 44)));
        room.Paint(Rect(400, 380, 414, 520), Plain(Rgb(90, 58, 36)));
        room.Paint(Rect(666, 380, 680, 520), Plain(Rgb(90, 58, 36)));
        room.Paint(Rect(800, 220, 980, 520), Vertical(Rgb(130, 86, 54), Rgb(96, 62, 40), 520));
        room.Paint(Rect(812, 232, 968, 508), Plain(Rgb(110, 72, 46)));
        room.Paint(Ellipse(950, 370, 6, 6), Plain(Rgb(236, 190, 70)));
        room.Paint(Ellipse(200, 560, 150, 40), Plain(Rgb(130, 50, 50, 200)));
        ok &= room.Save(folder + "room.png");
    }
    {
        TCanvas cabinet(420, 320);
        cabinet.Paint(RoundedBox(420, 320, 16), Plain(Rgb(60, 38, 24)));
        cabinet.Paint(RoundedBox(420, 320, 16, 8), Vertical(Rgb(150, 104, 66), Rgb(100, 66, 42), 320));
        cabinet.Paint(Rect(20, 150, 400, 160), Plain(Rgb(70, 46, 30)));
        ok &= cabinet.Save(folder + "cabinet.png");
    }
    ok &= Box(folder + "panel.png", 1024, 140, 12, Rgb(200, 160, 100), Rgb(60, 44, 30, 245),
              Rgb(36, 26, 18, 245), 3.0f);
    {
        TCanvas close(32, 32);
        close.Paint([](float x, float y) { return InCircle(x, y, 16, 16, 15); }, Plain(Rgb(160, 50, 40)));
        close.Paint([](float x, float y)
                    { return NearSegment(x, y, 10, 10, 22, 22, 2) || NearSegment(x, y, 22, 10, 10, 22, 2); },
                    Plain(Rgb(255, 240, 230)));
        ok &= close.Save(folder + "close.png");
    }
    {
        TCanvas firefly(24, 24);
        firefly.Paint([](float x, float y) { return InCircle(x, y, 12, 12, 12); },
                      [](float x, float y)
                      {
                          const float fall =
                              1.0f - std::sqrt((x - 12) * (x - 12) + (y - 12) * (y - 12)) / 12.0f;
                          return Rgb(255, 240, 140, int(std::lround(255.0f * std::clamp(fall, 0.0f, 1.0f))));
                      });
        firefly.Paint([](float x, float y) { return InCircle(x, y, 12, 12, 4); }, Plain(Rgb(255, 255, 230)));
        ok &= firefly.Save(folder + "firefly.png");
    }
    {
        TCanvas map(1024, 768);
        map.Paint(Rect(0, 0, 1024, 768), Vertical(Rgb(232, 212, 170), Rgb(200, 170, 120), 768));
        map.Paint([](float x, float y) { return NearSegment(x, y, 150, 600, 870, 150, 3); },
                  Plain(Rgb(150, 110, 70, 160)));
        ok &= map.Save(folder + "map.png");
    }
    {
        TCanvas marker(64, 64);
        marker.Paint([](float x, float y) { return InCircle(x, y, 32, 32, 30); }, Plain(Rgb(120, 70, 40)));
        marker.Paint([](float x, float y) { return InCircle(x, y, 32, 32, 25); },
                     Vertical(Rgb(250, 220, 140), Rgb(220, 160, 70), 64));
        ok &= marker.Save(folder + "marker.png");
        TCanvas locked(64, 64);
        locked.Paint([](float x, float y) { return InCircle(x, y, 32, 32, 30); }, Plain(Rgb(90, 90, 90)));
        locked.Paint([](float x, float y) { return InCircle(x, y, 32, 32, 25); }, Plain(Rgb(160, 160, 160)));
        ok &= locked.Save(folder + "marker_locked.png");
    }
    ok &= Box(folder + "journal.png", 320, 380, 10, Rgb(120, 80, 40), Rgb(250, 238, 210), Rgb(230, 210, 170),
              4.0f);
    {
        TCanvas done(360, 120);
        done.Paint(RoundedBox(360, 120, 24), Vertical(Rgb(255, 226, 140, 235), Rgb(230, 160, 60, 235), 120));
        const auto star = StarPoints(180, 60, 44, 18, 5);
        done.Paint([&](float x, float y) { return InPolygon(star, x, y); }, Plain(Rgb(255, 250, 230)));
        ok &= done.Save(folder + "well_done.png");
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: demo_art <assets folder>\n");
        return 2;
    }
    const std::string images = std::string(argv[1]) + "/images/";
    bool ok = Box(images + "panel.png", 640, 460, 18, Rgb(90, 120, 180), Rgb(30, 40, 70, 240),
                  Rgb(16, 22, 42, 240), 2.0f);
    ok &= Box(images + "field.png", 312, 36, 6, Rgb(90, 120, 180), Rgb(8, 12, 24, 235), Rgb(14, 20, 38, 235));
    ok &= Box(images + "button.png", 140, 36, 10, Rgb(140, 180, 240), Rgb(70, 110, 190), Rgb(40, 70, 140));
    ok &=
        Box(images + "button_over.png", 140, 36, 10, Rgb(200, 225, 255), Rgb(92, 138, 218), Rgb(56, 92, 168));
    ok &=
        Box(images + "button_down.png", 140, 36, 10, Rgb(120, 160, 220), Rgb(34, 58, 118), Rgb(52, 86, 160));
    ok &= CheckBox(images + "check_off.png", false, false);
    ok &= CheckBox(images + "check_on.png", true, false);
    ok &= CheckBox(images + "check_off_over.png", false, true);
    ok &= CheckBox(images + "check_on_over.png", true, true);
    ok &= Rail(images + "rail_top.png", 5, true, false);
    ok &= Rail(images + "rail_mid.png", 8, false, false);
    ok &= Rail(images + "rail_bot.png", 5, false, true);
    ok &= Circle(images + "knob.png", 22, Rgb(120, 150, 210), Rgb(240, 244, 250), Rgb(190, 200, 220));
    ok &= Circle(images + "knob_over.png", 22, Rgb(255, 220, 150), Rgb(255, 230, 170), Rgb(240, 190, 100));
    ok &= Emblem(images + "emblem.png");
    // The menu of visual objects: its panel, and the slider's track and the fill cropped over it.
    ok &= Box(images + "menu_panel.png", 360, 420, 18, Rgb(90, 120, 180), Rgb(30, 40, 70, 240),
              Rgb(16, 22, 42, 240), 2.0f);
    // The small dialogs' panel (quit, pause).
    ok &= Box(images + "dialog_panel.png", 360, 180, 18, Rgb(90, 120, 180), Rgb(30, 40, 70, 240),
              Rgb(16, 22, 42, 240), 2.0f);
    ok &= Box(images + "track.png", 200, 12, 5, Rgb(90, 120, 180), Rgb(8, 12, 24, 235), Rgb(14, 20, 38, 235));
    ok &=
        Box(images + "track_fill.png", 200, 12, 5, Rgb(255, 220, 150), Rgb(255, 200, 90), Rgb(220, 150, 60));
    // The spark of the particle library's item-use vortex.
    ok &= Spark(std::string(argv[1]) + "/embrix/vortex_spark.png");
    // The branding screens the logo window shows in name order.
    const std::string branding = std::string(argv[1]) + "/branding/";
    ok &= Branding(branding + "01_studio.png", 5, Rgb(40, 60, 110), Rgb(14, 20, 44));
    ok &= Branding(branding + "02_engine.png", 0, Rgb(110, 60, 40), Rgb(44, 20, 14));
    // The game cursor: a picture per kind, and the texture of its black screen fade.
    const std::string cursor = std::string(argv[1]) + "/cursor/";
    for (const char* kind :
         {"normal", "negative", "positive", "gear", "take", "can_take", "hand", "glass", "negative_apply"})
        ok &= CursorPicture(cursor + kind + ".png", kind);
    ok &= Filled(std::string(argv[1]) + "/ascr_back/black_fade.png", 8, 8, Rgb(0, 0, 0));
    // The loading screen: the bar's back and fill, and the grey veil that lifts as it fills.
    ok &= Box(images + "loading_back.png", 400, 20, 8, Rgb(90, 120, 180), Rgb(8, 12, 24, 235),
              Rgb(14, 20, 38, 235));
    ok &= Box(images + "loading_fill.png", 400, 20, 8, Rgb(255, 220, 150), Rgb(255, 200, 90),
              Rgb(220, 150, 60));
    ok &= Filled(images + "loading_veil.png", 16, 16, Rgb(60, 64, 72, 160));
    ok &= MinigamePictures(argv[1]);
    // The hidden-object mode's location, map and hidden things.
    ok &= HiddenObjectArt(std::string(argv[1]) + "/ho/");
    return ok ? 0 : 1;
}
