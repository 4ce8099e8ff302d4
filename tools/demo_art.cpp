// Draws the pictures of the demo dialog and writes them as PNG files below the given assets folder:
// the panel, the field behind the edit, the push-button states, the check box states, the slider rail
// and knob, and an emblem; for the menu its panel and the slider's track and fill; the spark of the
// particle library's vortex; the start-up's branding screens, the game cursor's pictures (one per
// cursor kind) and its black fade, the loading screen's bar and backdrop, the panels of the main menu
// and the taller dialogs, and the pieces of the circles, electrical-cable, box-lizard and elevator-lock
// puzzles below "minigames/". For the demo's level: the study and the attic, the things to take and
// find, the chest shut and open, the close-ups' panels (each as large as its close-up), the
// sliding-block lock's eight blocks cut from one picture and the knight's board; the HUD's bar, panel,
// buttons and goal list; and the hidden-object mode's room, cabinet, panel, firefly, map, markers,
// journal page and hidden things.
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

// A colour whose four channels are floats, so that mixes and gradients keep their fractions until
// Blend rounds the result into bytes.
struct TRgba
{
    // Every channel, alpha included, is on the 0 to 255 scale, not 0 to 1. Blend divides alpha by
    // 255 and stores the colour channels after rounding them.
    float r, g, b, a;
};

// Linear interpolation of every channel, alpha too: t = 0 gives x and t = 1 gives y. t is not
// clamped here, so callers that need it clamp it first. For example, mixing red 0 with red 200 at
// t = 0.25 gives red 50.
TRgba Mix(const TRgba& x, const TRgba& y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Keeps the 0 to 255 scale and does not clamp; alpha defaults to fully opaque.
TRgba Rgb(int r, int g, int b, int a = 255)
{
    return {float(r), float(g), float(b), float(a)};
}

// A picture painted shape by shape, each blended over what is there.
class TCanvas
{
public:
    // The pixel buffer is zeroed so the canvas starts fully transparent, and the first shape
    // blends over nothing. The byte count is worked out in size_t so that width times height times
    // 4 is not an int product.
    TCanvas(int width, int height) : mImage(width, height)
    {
        std::fill(mImage.GetPixels(), mImage.GetPixels() + size_t(width) * size_t(height) * 4, 0);
    }

    // Paints the points inside the shape with the colour of the point.
    void Paint(const std::function<bool(float x, float y)>& inside,
               const std::function<TRgba(float x, float y)>& colour)
    {
        // Scans every pixel of the picture at 16 samples each. On large canvases the small shapes
        // go through PaintIn with a bounding rectangle, which keeps the number of callback calls
        // down.
        PaintIn(0, 0, mImage.GetWidth(), mImage.GetHeight(), inside, colour);
    }

    // The same, looking only at the pixels of the rectangle (the shape lies inside it).
    void PaintIn(int left, int top, int right, int bottom,
                 const std::function<bool(float x, float y)>& inside,
                 const std::function<TRgba(float x, float y)>& colour)
    {
        // The rectangle is clipped to the picture. Right and bottom are exclusive, so a rectangle
        // with left >= right paints nothing. Anything of the shape outside the rectangle is never
        // sampled.
        for (int y = std::max(top, 0); y < std::min(bottom, mImage.GetHeight()); ++y)
            for (int x = std::max(left, 0); x < std::min(right, mImage.GetWidth()); ++x)
            {
                // Counts how many of the 16 sub-samples fall inside the shape. They sit at offsets
                // 0.125, 0.375, 0.625 and 0.875 of the pixel on each axis, so pixel (3, 5) is
                // sampled from x 3.125 to 3.875 and y 5.125 to 5.875.
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += inside(float(x) + (float(sx) + 0.5f) / 4.0f,
                                       float(y) + (float(sy) + 0.5f) / 4.0f);
                // A pixel that no sub-sample hits is left as it is, and the colour callback is not
                // called for it.
                if (hits == 0) continue;
                // The colour is taken once, at the pixel centre, so gradients change per pixel
                // while only the coverage is anti-aliased.
                const TRgba c = colour(float(x) + 0.5f, float(y) + 0.5f);
                // Coverage scales the colour's alpha. For example, 6 hits give 6 / 16 = 0.375, so
                // an opaque colour is laid down at 37.5 % over the pixel.
                Blend(x, y, c, float(hits) / 16.0f);
            }
    }

    // Creates the parent folders and writes the PNG. On failure it prints one line naming the path
    // and returns false, which the callers fold into their overall result.
    bool Save(const std::string& path) const
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (mImage.SavePng(path, true)) return true;
        std::fprintf(stderr, "demo_art: cannot write %s\n", path.c_str());
        return false;
    }

private:
    // Porter-Duff "over" with colours stored straight, not premultiplied. With a = colour alpha
    // times coverage and below = the existing alpha, the new alpha is a + below(1 - a), and each
    // channel is the weighted sum divided by that alpha. An opaque colour at full coverage gives a
    // = 1 and replaces the pixel. Half coverage over a transparent pixel gives below = 0 and out =
    // 0.5, so the channel is c * 0.5 / 0.5 = c and the alpha is round(127.5) = 128.
    void Blend(int x, int y, const TRgba& c, float coverage)
    {
        uint8_t* p = mImage.At(x, y);
        const float a = c.a / 255.0f * coverage;
        const float below = p[3] / 255.0f;
        const float out = a + below * (1.0f - a);
        // When both the paint and the pixel are fully transparent the division would be by zero,
        // so the pixel is left untouched.
        if (out <= 0.0f) return;
        const float channels[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i)
            p[i] = uint8_t(
                std::lround(std::clamp((channels[i] * a + p[i] * below * (1.0f - a)) / out, 0.0f, 255.0f)));
        // The alpha is stored rounded to the nearest integer, so 0.5 becomes 128.
        p[3] = uint8_t(std::lround(out * 255.0f));
    }

    // Four bytes per pixel in R, G, B, A order, as the constructor's fill size and Blend's p[3]
    // index take for granted.
    TPixelImage mImage;
};

// Inside a rectangle with rounded corners, inset by `inset`.
std::function<bool(float, float)> RoundedBox(float width, float height, float radius, float inset = 0.0f)
{
    // Returns a predicate over canvas coordinates. The inset shrinks every side and the corner
    // radius by the same amount, so an inset outline runs parallel to the outer one. For example,
    // 24 x 24 with radius 5 and inset 1.5 covers 1.5 to 22.5 with corners of radius 3.5.
    return [=](float x, float y)
    {
        const float left = inset, top = inset, right = width - inset, bottom = height - inset;
        if (x < left || x > right || y < top || y > bottom) return false;
        // When the inset is larger than the radius, the radius clamps to 0 and the corners come
        // out square.
        const float r = std::max(radius - inset, 0.0f);
        // Clamping the point into the rectangle shrunk by r finds the nearest point of that core.
        // Along the straight edges the clamp returns the point itself, the distance is 0 and the
        // test passes; only the four corner areas are really tested against the circle.
        const float cx = std::clamp(x, left + r, right - r);
        const float cy = std::clamp(y, top + r, bottom - r);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
}

// Colour depends on y alone: t = y / height, clamped. Callers pass the whole canvas height, so the
// gradient ends at the canvas bottom even when the shape is shorter. For example, with height 24 a
// pixel centred at y = 12 gets the halfway mix.
std::function<TRgba(float, float)> Vertical(const TRgba& top, const TRgba& bottom, float height)
{
    return [=](float, float y) { return Mix(top, bottom, std::clamp(y / height, 0.0f, 1.0f)); };
}

// The same colour for every point. Its alpha still goes through Blend, so a translucent Plain lets
// what is below show through.
std::function<TRgba(float, float)> Plain(const TRgba& colour)
{
    return [=](float, float) { return colour; };
}

// A box with a border and a vertical gradient inside.
bool Box(const std::string& path, int width, int height, float radius, const TRgba& border, const TRgba& top,
         const TRgba& bottom, float borderWidth = 1.5f)
{
    // The border is the whole rounded box, and the inset fill is painted over it, leaving a ring
    // borderWidth wide. Because the fill is blended, a top or bottom colour with alpha under 255
    // lets a little of the border colour show through beneath it.
    TCanvas canvas(width, height);
    canvas.Paint(RoundedBox(float(width), float(height), radius), Plain(border));
    canvas.Paint(RoundedBox(float(width), float(height), radius, borderWidth),
                 Vertical(top, bottom, float(height)));
    return canvas.Save(path);
}

// Inside the band of half-width `half` around the segment from (x0, y0) to (x1, y1).
bool NearSegment(float x, float y, float x0, float y0, float x1, float y1, float half)
{
    // t is the projection of the point onto the segment as a fraction of its length, clamped to
    // 0..1. Past either end the nearest point becomes the end itself, so the band has round caps.
    // For example, for segment (0,0)-(10,0) and point (12,1), t = 1.2 is clamped to 1, the nearest
    // point is (10,0) and the squared distance is 5.
    const float dx = x1 - x0, dy = y1 - y0;
    const float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    const float px = x0 + t * dx - x, py = y0 + t * dy - y;
    // Squared distances are compared, so no square root is needed.
    return px * px + py * py <= half * half;
}

// 24 x 24. The border brightens when the pointer is over the box, and the dark inset fill is the
// same in all four states.
bool CheckBox(const std::string& path, bool on, bool over)
{
    TCanvas canvas(24, 24);
    const TRgba border = over ? Rgb(210, 230, 255) : Rgb(140, 180, 240);
    canvas.Paint(RoundedBox(24, 24, 5), Plain(border));
    canvas.Paint(RoundedBox(24, 24, 5, 1.5f), Vertical(Rgb(24, 34, 60), Rgb(16, 22, 40), 24));
    // The tick is only drawn when the box is on. Its two strokes share the point (10, 17), so the
    // 1.8 half-width caps join into one check mark.
    if (on)
        canvas.Paint(
            [](float x, float y)
            { return NearSegment(x, y, 6, 12.5f, 10, 17, 1.8f) || NearSegment(x, y, 10, 17, 18, 7, 1.8f); },
            Plain(Rgb(255, 200, 90)));
    return canvas.Save(path);
}

// The rim disc has radius size / 2 and the gradient disc is 2 px smaller, which leaves a 2 px rim.
// For the 22 px knob that is radius 11 over radius 9; for the 6 px pip it is radius 3 over radius
// 1.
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
    // Always 10 px wide. The top cap, the middle piece and the bottom cap are meant to stack, and
    // each cap holds half of a circle of radius 5 centred 5 px inside its rounded end.
    TCanvas canvas(10, height);
    const auto inside = [height, topCap, bottomCap](float x, float y, float inset)
    {
        // The inset narrows the sides and the cap radius by the same amount while the cap centres
        // stay put, so the inner shape sits concentric in the outer one.
        const float r = 5.0f - inset;
        if (x < inset || x > 10.0f - inset) return false;
        // For the 5 px top piece every row is above y = 5, so the whole piece is the upper half of
        // the disc centred at (5, 5).
        if (topCap && y < 5.0f) return (x - 5) * (x - 5) + (y - 5) * (y - 5) <= r * r;
        // The bottom cap's centre is at height - 5. For the 5 px bottom piece that is y = 0, so
        // the piece holds the lower half of the disc.
        if (bottomCap && y > float(height) - 5.0f)
            return (x - 5) * (x - 5) + (y - float(height) + 5) * (y - float(height) + 5) <= r * r;
        // Outside the caps the rail is a full-width strip, so middle pieces repeat seamlessly.
        return true;
    };
    // Painted outer first and then 1.5 px inset, which leaves a 1.5 px light edge around the dark
    // channel.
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
    // The gold disc has radius 48 and the teal disc over it radius 44, so the gold rim is 4 px.
    canvas.Paint([c](float x, float y) { return (x - c) * (x - c) + (y - c) * (y - c) <= c * c; },
                 Plain(Rgb(255, 200, 90)));
    canvas.Paint([c](float x, float y) { return (x - c) * (x - c) + (y - c) * (y - c) <= (c - 4) * (c - 4); },
                 Vertical(Rgb(40, 120, 140), Rgb(16, 52, 80), kSize));
    float px[10], py[10];
    for (int i = 0; i < 10; ++i)
    {
        // Starts at minus a quarter turn, which is straight up because y grows downwards, and
        // steps by a tenth of a turn (36 degrees). Even i are the tips at radius 34 and odd i the
        // notches at radius 14, so i = 0 is the top tip at (48, 14).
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
            // The ray runs to the right from the point, and every edge it crosses toggles the
            // answer. j trails i, so the first edge tested is the one from vertex 9 to vertex 0.
            // The test that one end lies above y and the other does not skips horizontal edges, so
            // the division never has a zero denominator.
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
                     // fall is 1 at the centre and 0 at the rim. The alpha is 255 times fall
                     // squared, so the brightness drops fast near the edge. For example, 8 px from
                     // the centre fall = 0.5, which gives an alpha of round(63.75) = 64.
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
    // The same even-odd crossing test as the emblem's star, for any number of points in either
    // winding order; the last point closes back onto the first.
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

// Points exactly on the circle count as inside.
bool InCircle(float x, float y, float cx, float cy, float r)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// A branding screen: a panel with rings of dots around a star (`points` tips) or a disc.
bool Branding(const std::string& path, int points, const TRgba& from, const TRgba& to)
{
    // A fixed 512 x 256 screen. The rounded panel is painted first, then the dot rings, then the
    // star or disc on top.
    constexpr int kWidth = 512, kHeight = 256;
    TCanvas canvas(kWidth, kHeight);
    canvas.Paint(RoundedBox(kWidth, kHeight, 24), Vertical(from, to, kHeight));
    const float cx = kWidth / 2.0f, cy = kHeight / 2.0f;
    // Two rings of 24 dots. Ring 0 sits at radius 78 with dots of radius 4; ring 1 sits at radius
    // 100 with dots of radius 3 and is turned 0.13 rad so its dots fall between those of ring 0.
    for (int ring = 0; ring < 2; ++ring)
        for (int i = 0; i < 24; ++i)
        {
            // 24 steps around the full turn are 15 degrees each.
            const float angle = float(i) * 6.2831853f / 24.0f + float(ring) * 0.13f;
            const float radius = 78.0f + 22.0f * float(ring);
            const float dx = cx + radius * std::cos(angle), dy = cy + radius * std::sin(angle);
            // Each dot is painted over the whole canvas, so all 48 dots each scan 512 x 256 pixels
            // at 16 samples.
            canvas.Paint([=](float x, float y) { return InCircle(x, y, dx, dy, 4.0f - float(ring)); },
                         Plain(Rgb(255, 230, 170, 200)));
        }
    // With no points a disc of radius 56 stands in the middle, and the function returns before any
    // star is built.
    if (points == 0)
    {
        canvas.Paint([=](float x, float y) { return InCircle(x, y, cx, cy, 56); },
                     Vertical(Rgb(255, 246, 214), Rgb(255, 206, 110), kHeight));
        return canvas.Save(path);
    }
    std::vector<std::pair<float, float>> star;
    // 2 x points vertices, tips at radius 60 and notches at radius 26, starting at the top. 5
    // points give 10 vertices, 36 degrees apart.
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
    // A point has to be inside the polygon first. With an inset, anything within that distance of
    // any edge is then rejected, which shrinks the arrow evenly. With an inset of 0 the loop never
    // rejects.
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
    // 32 x 32. A kind that none of the branches below knows leaves the canvas transparent, and it
    // is still saved.
    TCanvas canvas(32, 32);
    const TRgba outline = Rgb(20, 24, 40);
    // The outline-coloured arrow is painted whole, then the fill is painted over it 1.4 px in from
    // the edges, leaving a 1.4 px outline.
    const auto arrow = [&](const TRgba& fill)
    {
        canvas.Paint([](float x, float y) { return InArrow(x, y, 0.0f); }, Plain(outline));
        canvas.Paint([](float x, float y) { return InArrow(x, y, 1.4f); }, Plain(fill));
    };
    // An annulus between radius r - width and r.
    const auto ring = [&](float cx, float cy, float r, float width, const TRgba& colour)
    {
        canvas.Paint([=](float x, float y)
                     { return InCircle(x, y, cx, cy, r) && !InCircle(x, y, cx, cy, r - width); },
                     Plain(colour));
    };
    // The hand is a palm box, four fingers and a thumb, all round-capped segments. An open hand
    // spreads the finger bases apart and lifts the tips higher.
    const auto hand = [&](const TRgba& fill, bool open)
    {
        const float spread = open ? 1.5f : 0.0f;
        // grow widens every part. The outline is painted grown by 1.2 first and the fill at 0 over
        // it, which leaves a 1.2 px dark edge around the whole hand.
        const auto inside = [=](float x, float y, float grow)
        {
            // The palm covers x 7 to 25 and y 14 to 28, each bound pushed out by grow.
            if (RoundedBox(32, 32, 6, 0)(x, y) && x >= 7 - grow && x <= 25 + grow && y >= 14 - grow &&
                y <= 28 + grow)
                return true;
            for (int f = 0; f < 4; ++f)
            {
                // Each finger base moves by (f - 1.5) x spread and its tip moves back by the same
                // amount. Open finger 0 runs from (6.75, 15) to (9, 4); closed it runs from (9,
                // 15) to (9, 9).
                const float fx = 9.0f + float(f) * 4.5f + (float(f) - 1.5f) * spread;
                if (NearSegment(x, y, fx, 15, fx - (float(f) - 1.5f) * spread, open ? 4 : 9, 1.8f + grow))
                    return true;
            }
            // The thumb runs from (8, 20) to (2, 13) when the hand is open and to (4, 16) when it
            // is shut.
            return NearSegment(x, y, 8, 20, open ? 2 : 4, open ? 13 : 16, 1.8f + grow);
        };
        canvas.Paint([=](float x, float y) { return inside(x, y, 1.2f); }, Plain(outline));
        canvas.Paint([=](float x, float y) { return inside(x, y, 0.0f); }, Plain(fill));
    };
    if (kind == "normal" || kind == "somersaults")
        arrow(Rgb(250, 250, 252));
    else if (kind == "negative")
    {
        // A no-entry sign: a red ring of radius 14 and width 4, crossed by a 4 px bar from corner
        // to corner.
        ring(16, 16, 14, 4, Rgb(220, 50, 40));
        canvas.Paint([](float x, float y) { return NearSegment(x, y, 7, 7, 25, 25, 2.0f); },
                     Plain(Rgb(220, 50, 40)));
    }
    else if (kind == "negative_apply")
    {
        // The plain arrow with a small red cross in its lower right quarter.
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
        // Compares the distance from the centre with a radius that depends on the angle. cos(8 x
        // angle) gives eight teeth of radius 15 with gaps of 11.5, and the hole has radius 4.5.
        // shrink pulls the outer edge in and pushes the hole's edge out, so the fill painted over
        // the outline leaves 1.4 px of dark at every edge.
        const auto gear = [](float x, float y, float shrink)
        {
            const float dx = x - 16, dy = y - 16;
            const float radius = std::sqrt(dx * dx + dy * dy);
            // cos(8 x angle) > 0.2 holds for a little under half of each 45 degree step, so the
            // teeth are slightly narrower than the gaps.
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
        // A wooden handle goes under a lens of alpha 110, and a dark ring from radius 8 to 11 sits
        // around it.
        canvas.Paint([](float x, float y) { return NearSegment(x, y, 18, 18, 29, 29, 3.0f); },
                     Plain(Rgb(120, 80, 40)));
        canvas.Paint([](float x, float y) { return InCircle(x, y, 12, 12, 10); },
                     Plain(Rgb(180, 220, 255, 110)));
        ring(12, 12, 11, 3, Rgb(70, 80, 100));
    }
    return canvas.Save(path);
}

// Every pixel is fully covered over transparent pixels, so the colour is stored as given. Rgb(60,
// 64, 72, 160) comes out with alpha 160.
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
    // Shading goes by distance from the highlight at (11, 11) and reaches the dark colour 26 px
    // away. The ball's centre (17, 17) is about 8.5 px off, which is a third of the way to dark.
    canvas.Paint([](float x, float y) { return InCircle(x, y, 17, 17, 16); }, [=](float x, float y)
                 { return Mix(light, dark, std::clamp(std::hypot(x - 11, y - 11) / 26.0f, 0.0f, 1.0f)); });
    // The chip is the same ball with a brown centre of radius 6.
    if (chip)
        canvas.Paint([](float x, float y) { return InCircle(x, y, 17, 17, 6); }, Plain(Rgb(90, 50, 10)));
    return canvas.Save(path);
}

// The track of a circle: a band of radius 60 on which its balls sit.
bool Track(const std::string& path, const TRgba& colour)
{
    TCanvas canvas(160, 160);
    // An annulus from radius 42 to 79 around the centre of the 160 px picture, plus a hub of
    // radius 8.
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
            // The teeth are where cos(8 x angle) > 0.2, giving eight teeth reaching radius 23
            // between gaps at 18, around a hole of radius 6.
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
    // fmod maps each 50 px cell onto 0..50, so the one 48 x 48 rounded box repeats in all three
    // cells; the -1 leaves a 1 px margin round each. For example, x = 123 lies in the third cell
    // and is tested at 22.
    canvas.Paint([](float x, float y) { return RoundedBox(48, 48, 6)(std::fmod(x, 50.0f) - 1.0f, y - 1.0f); },
                 Plain(Rgb(36, 40, 52)));
    // Rows are the pieces and columns the sides, in the order right, down, left, up, which is the
    // same order as ends.
    const bool open[3][4] = {
        {false, true, true, true}, {true, false, true, false}, {true, true, false, false}};
    // The midpoint of each side of a 50 px cell, in the order right, down, left, up.
    const float ends[4][2] = {{50, 25}, {25, 50}, {0, 25}, {25, 0}};
    for (int piece = 0; piece < 3; ++piece)
        for (int side = 0; side < 4; ++side)
        {
            if (!open[piece][side]) continue;
            const float left = 50.0f * float(piece);
            // Each open side gets a 10 px wide bar from the cell centre (left + 25, 25) to that
            // side's midpoint, so the bars of a piece meet in its middle.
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
    // The point is turned by 0.5 rad into the body's own axes, so the body is an ellipse tilted by
    // that angle: 72 along u and 20 across it.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const float u = x * c + y * s, v = -x * s + y * c;
    const bool body = (u * u) / (72.0f * 72.0f) + (v * v) / (20.0f * 20.0f) <= 1.0f;
    const bool head = InCircle(x, y, 70, 36, 20);
    const bool tail = NearSegment(x, y, -60, -32, -96, -70, 7.0f);
    bool legs = false;
    for (const auto& [x0, y0, x1, y1] :
         {std::array<float, 4>{30, 14, 14, 48}, {24, 18, 52, -8}, {-32, -14, -52, 14}, {-34, -20, -18, -52}})
        legs = legs || NearSegment(x, y, x0, y0, x1, y1, 5.0f);
    // The eye is tested before the body so it is drawn over it.
    if (InCircle(x, y, 78, 30, 4)) return Rgb(20, 30, 20);
    // The lizard's green darkens with y over the range -100 to 100. The sand behind it goes from
    // light to dark along the diagonal x + y over -200 to 200.
    if (body || head || tail || legs)
        return Mix(Rgb(80, 170, 70), Rgb(40, 110, 40), std::clamp((y + 100) / 200, 0.0f, 1.0f));
    return Mix(Rgb(230, 205, 150), Rgb(200, 170, 110), std::clamp((x + y + 200) / 400, 0.0f, 1.0f));
}

// A box of the lizard: its hexagon of the picture (frame 0) and the same dimmed (frame 1), side by side.
bool LizardBox(const std::string& path, float homeX, float homeY)
{
    // Two 80 x 70 frames side by side: frame 0 the plain hexagon and frame 1 the dimmed one.
    TCanvas canvas(160, 70);
    for (int frame = 0; frame < 2; ++frame)
    {
        const float left = 80.0f * float(frame);
        canvas.Paint(
            [=](float x, float y)
            {
                // A hexagon with its points left and right and circumradius 40: |dy| at most 34.6,
                // which is 40 x sqrt(3) / 2, and the slanted edges satisfy dy <= sqrt(3) x (40 -
                // dx). At dx = 40 only dy = 0 is left, so the frame is 80 px across and about 69
                // tall.
                const float dx = std::abs(x - left - 40), dy = std::abs(y - 35);
                return dy <= 34.6f && dy <= 1.7320508f * (40.0f - dx);
            },
            [=](float x, float y)
            {
                // The frame's centre (left + 40, 35) is moved onto the box's home position in the
                // puzzle frame, so seven boxes at their home cells show one continuous lizard.
                const TRgba c = LizardAt(homeX + x - left - 40, homeY + y - 35);
                // Frame 1 is the same colour mixed 35 % toward a dull red.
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
    // A dark brass disc of radius 60, a lighter gradient disc of radius 57 over it for a 3 px rim,
    // then the groove, the socket and the hub on top.
    canvas.Paint([c](float x, float y) { return InCircle(x, y, c, c, c); }, Plain(Rgb(150, 110, 50)));
    canvas.Paint([c](float x, float y) { return InCircle(x, y, c, c, c - 3); },
                 Vertical(Rgb(226, 186, 104), Rgb(150, 104, 40), float(kSize)));
    // The groove is 30 px wide, centred, and runs from the top edge down to 8 px above the centre.
    canvas.Paint([c](float x, float y) { return std::fabs(x - c) <= 15.0f && y <= c - 8.0f; },
                 Plain(Rgb(60, 40, 18)));
    // The socket is a disc of radius 15 centred 8 px below the top, over the upper end of the
    // groove.
    canvas.Paint([c](float x, float y) { return InCircle(x, y, c, 8.0f, 15.0f); }, Plain(Rgb(60, 40, 18)));
    canvas.Paint([c](float x, float y) { return InCircle(x, y, c, c, 10.0f); }, Plain(Rgb(110, 76, 30)));
    return canvas.Save(path);
}

// An arm's channel, upright, open at the slot's end (the bottom).
bool LockArm(const std::string& path)
{
    TCanvas canvas(36, 150);
    // The outer radius of 17 nearly rounds the 36 px width into semicircular ends. The inner box
    // is inset by 3, which leaves a 3 px border around the dark channel.
    canvas.Paint(RoundedBox(36, 150, 17), Plain(Rgb(70, 90, 130)));
    canvas.Paint(RoundedBox(36, 150, 15, 3.0f), Vertical(Rgb(12, 16, 30), Rgb(26, 34, 58), 150));
    return canvas.Save(path);
}

bool LockBall(const std::string& path, const TRgba& light, const TRgba& dark)
{
    constexpr int kSize = 26;
    TCanvas canvas(kSize, kSize);
    const float c = kSize / 2.0f;
    // A dark disc of radius 13, then a shaded disc 1.5 px smaller over it, so a thin dark rim
    // stays.
    canvas.Paint([c](float x, float y) { return InCircle(x, y, c, c, c); }, Plain(dark));
    canvas.Paint([c](float x, float y) { return InCircle(x, y, c, c, c - 1.5f); },
                 [&](float x, float y)
                 {
                     // Distance from a highlight 4 px up and left of the centre, divided by the
                     // radius 13. The centre pixel (13, 13) is about 5.7 px from it, a mix of 0.44
                     // toward dark.
                     const float d = std::sqrt((x - c + 4) * (x - c + 4) + (y - c + 4) * (y - c + 4)) / c;
                     return Mix(light, dark, std::clamp(d, 0.0f, 1.0f));
                 });
    return canvas.Save(path);
}

bool MinigamePictures(const std::string& assets)
{
    // ok &= has no short-circuit, so every picture is drawn and saved even after a failure; the
    // result is false if any save failed.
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
    // The seven hexagon centres in the puzzle frame: the middle box at (0, 0), then six around it.
    // Columns are 60 px apart and rows 69 px, which is how hexagons of circumradius 40 tile.
    const float cells[7][2] = {{0, 0}, {60, 35}, {0, 69}, {-60, 35}, {-60, -35}, {0, -69}, {60, -35}};
    for (int n = 0; n < 7; ++n)
        ok &= LizardBox(lizard + "lizard" + std::to_string(n) + ".png", cells[n][0], cells[n][1]);
    // The elevator lock: its panel, an arm's channel, the turning slot, a ball of each colour, the pip
    // that shows a ball's arm and the skip button's dot.
    const std::string lock = assets + "/minigames/lock/";
    // The lock's panel, 440 x 520, with the same colours as main's panels.
    ok &= Box(lock + "panel.png", 440, 520, 18, Rgb(90, 120, 180), Rgb(30, 40, 70, 245), Rgb(16, 22, 42, 245),
              2.0f);
    ok &= LockArm(lock + "arm.png");
    ok &= LockSlot(lock + "slot.png");
    ok &= LockBall(lock + "ball_blue.png", Rgb(150, 200, 255), Rgb(20, 60, 160));
    ok &= LockBall(lock + "ball_green.png", Rgb(170, 240, 160), Rgb(20, 110, 40));
    ok &= LockBall(lock + "ball_yellow.png", Rgb(255, 246, 170), Rgb(190, 140, 10));
    ok &= LockBall(lock + "ball_purple.png", Rgb(230, 170, 255), Rgb(100, 30, 140));
    // At 6 px the pip is a disc of radius 3 with a 1 px gradient core, so it shows as a plain
    // white dot.
    ok &= Circle(lock + "pip.png", 6, Rgb(255, 255, 255), Rgb(255, 255, 255), Rgb(220, 220, 220));
    ok &= Circle(lock + "dot.png", 12, Rgb(255, 220, 150), Rgb(255, 230, 170), Rgb(240, 190, 100));
    return ok;
}

// ---- The level
// -------------------------------------------------------------------------------------------

std::function<bool(float, float)> Rect(float left, float top, float right, float bottom)
{
    // Left and top are included, right and bottom are not, so two rectangles sharing an edge never
    // both cover the pixels along it.
    return [=](float x, float y) { return x >= left && x < right && y >= top && y < bottom; };
}

// Disc as a predicate, edge included as in InCircle.
std::function<bool(float, float)> Disc(float cx, float cy, float r)
{
    return [=](float x, float y) { return InCircle(x, y, cx, cy, r); };
}

// The round-capped band of NearSegment as a predicate.
std::function<bool(float, float)> Segment(float x0, float y0, float x1, float y1, float half)
{
    return [=](float x, float y) { return NearSegment(x, y, x0, y0, x1, y1, half); };
}

// Wooden boards across the area: a gradient with a dark seam every `pitch` pixels.
void Boards(TCanvas& canvas, int left, int top, int right, int bottom, int pitch, bool vertical,
            const TRgba& light, const TRgba& dark)
{
    // The whole area gets a wood gradient first. The seams are painted over it afterwards, one
    // every pitch pixels.
    canvas.PaintIn(left, top, right, bottom, Rect(float(left), float(top), float(right), float(bottom)),
                   [=](float x, float y)
                   {
                       // along is measured across the boards: x for upright boards, y for boards
                       // lying flat. The grain runs along them.
                       const float along = vertical ? x - float(left) : y - float(top);
                       // grain swings between 0 and 1 and moves the colour up to 35 % toward dark,
                       // which makes the streaks.
                       const float grain = 0.5f + 0.5f * std::sin((vertical ? y : x) * 0.05f + along * 0.7f);
                       return Mix(Mix(light, dark, 0.35f * grain), dark,
                                  std::clamp(std::fmod(along, float(pitch)) / float(pitch), 0.0f, 1.0f) *
                                      0.3f);
                   });
    // Seams start one pitch past the area's start edge and stop before its end edge. The study's
    // wall boards from 440 to 520 with pitch 40 get a single seam, at 480.
    for (int at = (vertical ? left : top) + pitch; at < (vertical ? right : bottom); at += pitch)
    {
        const float a = float(at);
        if (vertical)
            canvas.PaintIn(at - 2, top, at + 2, bottom, Rect(a - 1, float(top), a + 1, float(bottom)),
                           Plain(Mix(dark, Rgb(0, 0, 0), 0.4f)));
        else
            canvas.PaintIn(left, at - 2, right, at + 2, Rect(float(left), a - 1, float(right), a + 1),
                           Plain(Mix(dark, Rgb(0, 0, 0), 0.4f)));
    }
}

// The keeper's study: a wall with a window, a shelf, the opening to the attic stairs and a floor of
// boards.
bool Room(const std::string& path)
{
    // 1024 x 768. The wall is painted first, then the wall boards, a rail, the floor, and the
    // objects over them in drawing order.
    TCanvas canvas(1024, 768);
    canvas.Paint(Rect(0, 0, 1024, 520), Vertical(Rgb(104, 82, 66), Rgb(70, 52, 44), 520));
    // Wallpaper stripes.
    for (int x = 16; x < 1024; x += 64)
        canvas.PaintIn(x, 0, x + 20, 440, Rect(float(x), 0, float(x) + 20, 440),
                       Plain(Rgb(255, 230, 200, 14)));
    // Wall boards from 440 to 520 with a seam every 40 px. The floor from 520 to 768 has seams
    // every 56 px, at 576, 632, 688 and 744.
    Boards(canvas, 0, 440, 1024, 520, 40, false, Rgb(84, 58, 42), Rgb(58, 38, 28));
    // A lighter rail 8 px tall, from 436 to 444, capping the wall boards.
    canvas.PaintIn(0, 436, 1024, 446, Rect(0, 436, 1024, 444), Plain(Rgb(140, 104, 70)));
    Boards(canvas, 0, 520, 1024, 768, 56, false, Rgb(112, 76, 50), Rgb(70, 46, 30));
    // The window: a frame, the evening sky and its bars.
    canvas.PaintIn(750, 80, 950, 310, Rect(750, 80, 950, 310), Plain(Rgb(132, 98, 64)));
    // The glass is 14 px inside the frame. Its gradient runs from the canvas top to y = 296, so
    // only its lower part shows inside the window.
    canvas.PaintIn(764, 94, 936, 296, Rect(764, 94, 936, 296),
                   Vertical(Rgb(60, 70, 140), Rgb(230, 140, 90), 296));
    // A pale disc of radius 16, drawn before the window bars so the bars cross over it.
    canvas.PaintIn(880, 120, 920, 160, Disc(900, 140, 16), Plain(Rgb(255, 236, 190)));
    // The horizontal bar covers y 191 to 199 and the vertical bar x 846 to 854; both are in the
    // frame colour.
    canvas.PaintIn(764, 190, 936, 200, Rect(764, 191, 936, 199), Plain(Rgb(132, 98, 64)));
    canvas.PaintIn(846, 94, 854, 296, Rect(846, 94, 854, 296), Plain(Rgb(132, 98, 64)));
    canvas.PaintIn(740, 300, 960, 320, Rect(740, 302, 960, 316), Plain(Rgb(150, 112, 74)));
    // The opening to the attic stairs, with its steps going up into the dark.
    canvas.PaintIn(60, 160, 240, 530, Rect(60, 160, 240, 530), Plain(Rgb(132, 98, 64)));
    // The dark stairwell fills the frame's inside, 14 px in from it.
    canvas.PaintIn(74, 174, 226, 530, Rect(74, 174, 226, 530),
                   Vertical(Rgb(16, 12, 14), Rgb(44, 32, 28), 530));
    // Seven steps rise from y = 500 by 44 px each, so the top one is at y = 236. Each step is 6 px
    // narrower on both sides and darker by a seventh; step 6 is mixed 6 / 7 of the way toward the
    // dark colour.
    for (int step = 0; step < 7; ++step)
    {
        const float y = 500.0f - float(step) * 44.0f;
        const float inset = float(step) * 6.0f;
        canvas.PaintIn(74, int(y) - 2, 226, int(y) + 12, Rect(80 + inset, y, 220 - inset, y + 10),
                       Plain(Mix(Rgb(120, 86, 56), Rgb(40, 30, 26), float(step) / 7.0f)));
    }
    // The shelf with its two brackets.
    canvas.PaintIn(540, 250, 780, 268, Rect(540, 252, 780, 266), Plain(Rgb(150, 108, 70)));
    // Brackets at x 570 and 740, each an 8 px thick upright stroke under the shelf.
    for (float x : {570.0f, 740.0f})
        canvas.PaintIn(int(x) - 12, 260, int(x) + 12, 300, Segment(x, 264, x, 292, 4),
                       Plain(Rgb(110, 78, 50)));
    // A picture frame and a rug.
    canvas.PaintIn(300, 90, 440, 190, Rect(300, 90, 440, 190), Plain(Rgb(150, 112, 60)));
    // The picture's canvas sits 10 px inside its frame. The translucent disc painted on it has
    // alpha 160, so the canvas colour shows through.
    canvas.PaintIn(310, 100, 430, 180, Rect(310, 100, 430, 180),
                   Vertical(Rgb(70, 110, 90), Rgb(40, 70, 60), 180));
    canvas.PaintIn(340, 130, 400, 170, Disc(370, 150, 22), Plain(Rgb(220, 190, 120, 160)));
    canvas.PaintIn(300, 620, 760, 740, RoundedBox(460, 120, 40),
                   [](float x, float y)
                   {
                       const float dx = x - 530.0f, dy = (y - 680.0f) * 2.0f;
                       return std::sqrt(dx * dx + dy * dy) < 120.0f ? Rgb(150, 60, 50) : Rgb(110, 40, 36);
                   });
    return canvas.Save(path);
}

// The attic, where the hidden things lie: sloping beams, a round window, crates and a trunk.
bool Attic(const std::string& path)
{
    TCanvas canvas(1024, 768);
    // The back wall's gradient covers the whole picture. The floor boards are laid from 560 down
    // with a seam every 36 px.
    canvas.Paint(Rect(0, 0, 1024, 768), Vertical(Rgb(60, 44, 38), Rgb(36, 26, 24), 768));
    Boards(canvas, 0, 560, 1024, 768, 36, false, Rgb(96, 68, 46), Rgb(58, 40, 28));
    // The roof's slopes and rafters.
    canvas.Paint([](float x, float y) { return y < 300.0f - std::fabs(x - 512.0f) * 0.55f; },
                 Plain(Rgb(30, 22, 20)));
    // Nine rafters 120 px apart. Each starts on the roof line and its foot at y = 560 is pushed
    // outward by i x 20. For i = 2 the rafter runs from (752, 168) to (792, 560).
    for (int i = -4; i <= 4; ++i)
    {
        const float x = 512.0f + float(i) * 120.0f;
        canvas.Paint(Segment(x, 300.0f - std::fabs(x - 512.0f) * 0.55f, x + float(i) * 20.0f, 560, 7),
                     Plain(Rgb(92, 64, 42)));
    }
    // The two sloping beams follow the roof line from the picture's edges to the peak and are
    // painted over the rafters' tops.
    canvas.Paint(Segment(0, 300 - 512 * 0.55f, 512, 300, 9), Plain(Rgb(110, 78, 52)));
    canvas.Paint(Segment(512, 300, 1024, 300 - 512 * 0.55f, 9), Plain(Rgb(110, 78, 52)));
    // A round window with moonlight.
    canvas.PaintIn(440, 320, 584, 464, Disc(512, 392, 70), Plain(Rgb(110, 78, 52)));
    canvas.PaintIn(440, 320, 584, 464, Disc(512, 392, 60),
                   Vertical(Rgb(40, 60, 110), Rgb(90, 110, 160), 464));
    canvas.PaintIn(440, 320, 584, 464, Rect(508, 332, 516, 452), Plain(Rgb(110, 78, 52)));
    canvas.PaintIn(440, 320, 584, 464, Rect(452, 388, 572, 396), Plain(Rgb(110, 78, 52)));
    // Crates and a trunk.
    const auto crate = [&](int left, int top, int size)
    {
        const float l = float(left), t = float(top), s = float(size);
        canvas.PaintIn(left, top, left + size, top + size, Rect(l, t, l + s, t + s),
                       Plain(Rgb(138, 100, 62)));
        canvas.PaintIn(left, top, left + size, top + size, Rect(l + 6, t + 6, l + s - 6, t + s - 6),
                       Plain(Rgb(116, 82, 50)));
        canvas.PaintIn(left, top, left + size, top + size, Segment(l + 8, t + 8, l + s - 8, t + s - 8, 5),
                       Plain(Rgb(138, 100, 62)));
    };
    crate(80, 470, 140);
    crate(200, 520, 110);
    crate(780, 450, 160);
    // The trunk's body fills 580 to 690. The lid band from 560 to 596 is painted over its top,
    // then two brass straps at x 630 and 750.
    canvas.PaintIn(600, 560, 780, 690, Rect(600, 580, 780, 690),
                   Vertical(Rgb(90, 50, 40), Rgb(60, 32, 28), 690));
    canvas.PaintIn(600, 556, 780, 600, Rect(600, 560, 780, 596), Plain(Rgb(110, 62, 48)));
    for (float x : {630.0f, 750.0f})
        canvas.PaintIn(int(x) - 6, 556, int(x) + 6, 690, Rect(x - 5, 560, x + 5, 690),
                       Plain(Rgb(190, 160, 90)));
    // The hatch down to the study.
    canvas.PaintIn(400, 700, 624, 768, Rect(400, 704, 624, 768), Plain(Rgb(24, 18, 16)));
    canvas.PaintIn(396, 696, 628, 708, Rect(396, 698, 628, 706), Plain(Rgb(130, 94, 60)));
    return canvas.Save(path);
}

// Brass and its shade, shared by the keys, the bell, the coin and the medal.
const TRgba kBrass = Rgb(222, 176, 84);
const TRgba kBrassDark = Rgb(150, 108, 40);

// The pictures of the things to take and find, each as large as its frame.
bool Thing(const std::string& path, const std::string& kind)
{
    // Three pictures from one drawing. old_key has both bow and bit, key_bow only the ring end and
    // key_bit only the toothed end. Their widths are 64, 40 and 44 px, all 28 tall.
    if (kind == "key_bow" || kind == "key_bit" || kind == "old_key")
    {
        // The bow is drawn unless the kind is key_bit, and the bit unless it is key_bow.
        const bool bow = kind != "key_bit", bit = kind != "key_bow";
        const int width = kind == "old_key" ? 64 : kind == "key_bow" ? 40 : 44;
        TCanvas canvas(width, 28);
        const float ring = 13.0f;
        if (bow)
        {
            // A brass annulus from radius 5 to 11 around (13, 14). Its outer 1.5 px are then
            // overpainted darker.
            canvas.Paint([=](float x, float y)
                         { return InCircle(x, y, ring, 14, 11) && !InCircle(x, y, ring, 14, 5); },
                         Plain(kBrass));
            canvas.Paint([=](float x, float y)
                         { return InCircle(x, y, ring, 14, 11) && !InCircle(x, y, ring, 14, 9.5f); },
                         Plain(kBrassDark));
        }
        // The shaft spans x 23 to 39 for key_bow, 2 to 40 for key_bit and 23 to 60 for old_key.
        const float start = bow ? 23.0f : 2.0f;
        const float end = bow && !bit ? float(width) - 1.0f : float(width) - 4.0f;
        canvas.Paint(Rect(start, 11, end, 17), Vertical(kBrass, kBrassDark, 28));
        if (bit)
        {
            // Two teeth hang under the shaft's end. For old_key, whose shaft ends at 60, they
            // cover x 48 to 54 down to y 26 and x 55 to 60 down to y 23.
            canvas.Paint(Rect(end - 12, 17, end - 6, 26), Plain(kBrassDark));
            canvas.Paint(Rect(end - 5, 17, end, 23), Plain(kBrassDark));
        }
        return canvas.Save(path);
    }
    if (kind == "feather")
    {
        TCanvas canvas(56, 24);
        canvas.Paint(
            [](float x, float y)
            {
                // t runs from 0 to 1 across x 4 to 54. The half-thickness 9 sin(3.1 t) is zero at
                // both ends and widest in the middle, while the middle line sways by 3 sin(3 t).
                const float t = (x - 4.0f) / 50.0f;
                return t >= 0 && t <= 1 &&
                       std::fabs(y - 12.0f - 3.0f * std::sin(t * 3.0f)) < 9.0f * std::sin(t * 3.1f);
            },
            Plain(Rgb(236, 232, 220)));
        canvas.Paint(Segment(2, 14, 54, 10, 1), Plain(Rgb(150, 140, 120)));
        return canvas.Save(path);
    }
    if (kind == "candle")
    {
        TCanvas canvas(24, 52);
        canvas.Paint(Rect(6, 14, 18, 50), Vertical(Rgb(250, 240, 210), Rgb(210, 196, 160), 52));
        canvas.Paint(Segment(12, 8, 12, 14, 1), Plain(Rgb(40, 30, 20)));
        // y is squeezed by 0.6 before the circle test, which stretches a circle of radius 4 into a
        // flame 8 px wide and about 13 px tall, from y 0 to 13.3.
        canvas.Paint([](float x, float y) { return InCircle(x, y * 0.6f + 2.0f, 12, 6, 4); },
                     Plain(Rgb(255, 200, 80)));
        return canvas.Save(path);
    }
    if (kind == "spoon")
    {
        TCanvas canvas(52, 20);
        // The bowl is an ellipse, 10 px by 6 around (12, 10), shaded from top to bottom. The
        // handle is a 4 px stroke out to x = 50.
        canvas.Paint([](float x, float y)
                     { return (x - 12) * (x - 12) / 100.0f + (y - 10) * (y - 10) / 36.0f <= 1.0f; },
                     Vertical(Rgb(230, 232, 240), Rgb(150, 156, 170), 20));
        canvas.Paint(Segment(20, 10, 50, 10, 2), Plain(Rgb(190, 194, 206)));
        return canvas.Save(path);
    }
    if (kind == "bell")
    {
        TCanvas canvas(40, 44);
        // Between y 8 and 34 the half-width grows from 6 by 0.5 per row, reaching 19 at the
        // bottom. A lip bar, a clapper disc and a loop on top follow.
        canvas.Paint([](float x, float y)
                     { return y >= 8 && y <= 34 && std::fabs(x - 20.0f) <= 6.0f + (y - 8.0f) * 0.5f; },
                     Vertical(kBrass, kBrassDark, 44));
        canvas.Paint(Rect(4, 32, 36, 36), Plain(kBrassDark));
        canvas.Paint(Disc(20, 39, 4), Plain(kBrassDark));
        canvas.Paint(Disc(20, 6, 4), Plain(kBrass));
        return canvas.Save(path);
    }
    if (kind == "coin")
    {
        TCanvas canvas(32, 32);
        // A dark disc of radius 15, a face of radius 12.5 over it for the rim, and a dark centre
        // hole of radius 5.
        canvas.Paint(Disc(16, 16, 15), Plain(kBrassDark));
        canvas.Paint(Disc(16, 16, 12.5f), Vertical(Rgb(255, 220, 120), kBrass, 32));
        canvas.Paint(Disc(16, 16, 5), Plain(kBrassDark));
        return canvas.Save(path);
    }
    if (kind == "medal")
    {
        TCanvas canvas(48, 60);
        // The ribbon above the medal narrows going down, from a half-width of 12 at the top to 6.8
        // at y = 26.
        canvas.Paint([](float x, float y) { return y < 26 && std::fabs(x - 24.0f) < 12.0f - y * 0.2f; },
                     Plain(Rgb(60, 90, 170)));
        canvas.Paint(Disc(24, 40, 18), Plain(kBrassDark));
        canvas.Paint(Disc(24, 40, 15), Vertical(Rgb(255, 226, 140), kBrass, 60));
        // A five-pointed star built like the emblem's, tips at radius 10 and notches at 4, centred
        // on the medal's face at (24, 40).
        std::vector<std::pair<float, float>> star;
        for (int i = 0; i < 10; ++i)
        {
            const float angle = -1.5707964f + float(i) * 3.14159265f / 5.0f;
            const float radius = i % 2 == 0 ? 10.0f : 4.0f;
            star.emplace_back(24 + radius * std::cos(angle), 40 + radius * std::sin(angle));
        }
        canvas.Paint([&](float x, float y) { return InPolygon(star, x, y); }, Plain(kBrassDark));
        return canvas.Save(path);
    }
    if (kind == "nail")
    {
        TCanvas canvas(20, 20);
        // A dark head of radius 6 with a lighter disc of radius 4 set 1 px up and left, so it
        // looks lit from the upper left.
        canvas.Paint(Disc(10, 10, 6), Plain(Rgb(60, 60, 66)));
        canvas.Paint(Disc(9, 9, 4), Plain(Rgb(170, 172, 180)));
        return canvas.Save(path);
    }
    if (kind == "chessboard")
    {
        // An 88 px board with a 4 px frame around eight by eight cells of 10 px, from 4 to 84.
        TCanvas canvas(88, 88);
        canvas.Paint(Rect(0, 0, 88, 88), Plain(Rgb(120, 84, 50)));
        canvas.Paint(
            Rect(4, 4, 84, 84), [](float x, float y)
            { return (int((x - 4) / 10) + int((y - 4) / 10)) % 2 ? Rgb(60, 40, 30) : Rgb(230, 210, 170); });
        return canvas.Save(path);
    }
    // An unknown kind prints one line and returns false without writing any file.
    std::fprintf(stderr, "demo_art: no picture %s\n", kind.c_str());
    return false;
}

// The chest on the study's floor, shut or with its lid up and the sliding-block lock inside.
bool Chest(const std::string& path, bool open)
{
    // 180 x 130. The body goes from x 6 to 174 and from y 50 to 126; the lid, the hasp and the
    // straps are painted over it.
    TCanvas canvas(180, 130);
    const TRgba wood = Rgb(120, 70, 44), woodDark = Rgb(80, 44, 30), band = Rgb(190, 150, 80);
    canvas.Paint(Rect(6, 50, 174, 126), Vertical(wood, woodDark, 130));
    // Open: the lid stands above the body, shaded the other way, and a dark inside shows a blue
    // patch where the lock lies.
    if (open)
    {
        canvas.Paint(Rect(14, 4, 166, 50), Vertical(woodDark, wood, 50));
        canvas.Paint(Rect(20, 50, 160, 70), Plain(Rgb(30, 20, 16)));
        canvas.Paint(Rect(64, 54, 116, 66), Plain(Rgb(70, 110, 140)));
    }
    else
    {
        // Shut: the lid covers y 14 to 54, edges included, so it overlaps the body by 4 px. Its
        // top is mixed 10 % toward white.
        canvas.Paint([](float x, float y) { return x >= 6 && x <= 174 && y >= 14 && y <= 54; },
                     Vertical(Mix(wood, Rgb(255, 255, 255), 0.1f), wood, 54));
        // The hasp is a brass plate with a keyhole: a small dark disc above a slot.
        canvas.Paint(Rect(78, 48, 102, 74), Plain(band));
        canvas.Paint(Disc(90, 58, 4), Plain(Rgb(30, 20, 16)));
        canvas.Paint(Rect(88, 58, 92, 68), Plain(Rgb(30, 20, 16)));
    }
    // Straps at x 26 and 154. They start at the lid's top when shut (y 14) and at the body's top
    // when open (y 50).
    for (float x : {26.0f, 154.0f})
        canvas.Paint(Rect(x - 5, open ? 50 : 14, x + 5, 126), Plain(band));
    return canvas.Save(path);
}

// The sliding-block lock's picture, cut into the eight blocks (block n shows cell n - 1; the top left
// cell is the gap): a sun over hills.
TRgba LockPicture(float x, float y)
{
    // The whole picture is 300 px square, three cells of 100 on each side. Later tests overwrite
    // earlier ones, so the near hills cover the far ones, the far hills the sun, and the sun the
    // sky.
    TRgba colour = Mix(Rgb(250, 200, 120), Rgb(120, 60, 110), y / 300.0f);
    // The sun has radius 54 around (190, 120). Its gradient runs from its top edge at y = 66 down
    // across its 108 px height.
    if (InCircle(x, y, 190, 120, 54))
        colour = Mix(Rgb(255, 246, 200), Rgb(255, 190, 90), (y - 66.0f) / 108.0f);
    // The far hills' edge waves 30 px up and down around y = 210; the near hills wave 16 px around
    // y = 250.
    if (y > 210.0f + 30.0f * std::sin(x / 40.0f))
        colour = Mix(Rgb(70, 120, 80), Rgb(30, 60, 50), (y - 180.0f) / 120.0f);
    if (y > 250.0f + 16.0f * std::cos(x / 28.0f)) colour = Rgb(36, 70, 60);
    return colour;
}

bool LockBlock(const std::string& path, int id)
{
    // Block ids run from 2 to 9 and show cells 1 to 8; cell 0, the top left, is the gap and has no
    // block. Block 6 shows cell 5, column 2, row 1, so its picture starts at (200, 100).
    const int cell = id - 1;
    const float left = float(cell % 3) * 100.0f, top = float(cell / 3) * 100.0f;
    // A 96 px block is cut from the top left of its 100 px cell, so the last 4 px of each cell's
    // picture are not on any block.
    TCanvas canvas(96, 96);
    canvas.Paint(RoundedBox(96, 96, 8), [=](float x, float y) { return LockPicture(left + x, top + y); });
    // A 2 px translucent ring that follows the block's rounded outline.
    canvas.Paint([](float x, float y)
                 { return RoundedBox(96, 96, 8)(x, y) && !RoundedBox(96, 96, 8, 2)(x, y); },
                 Plain(Rgb(60, 36, 30, 200)));
    return canvas.Save(path);
}

// A close-up's panel, a board of wood with a lighter inlay where the puzzle lies.
bool CloseUpPanel(const std::string& path, int width, int height, int inlayLeft, int inlayTop, int inlaySize)
{
    // A dark rounded board with a 4 px border, then the inlay frame: 4 px wider than the puzzle on
    // every side. The blocks panel's inlay at (20, 40) with size 300 covers 16 to 324 across and
    // 36 to 344 down.
    TCanvas canvas(width, height);
    canvas.Paint(RoundedBox(float(width), float(height), 16), Plain(Rgb(70, 44, 30)));
    canvas.Paint(RoundedBox(float(width), float(height), 16, 4),
                 Vertical(Rgb(130, 90, 60), Rgb(90, 58, 38), float(height)));
    const float l = float(inlayLeft), t = float(inlayTop), s = float(inlaySize);
    canvas.Paint(Rect(l - 4, t - 4, l + s + 4, t + s + 4), Plain(Rgb(50, 30, 22)));
    return canvas.Save(path);
}

// The knight's board: eight by eight cells of 39 pixels.
bool KnightBoard(const std::string& path)
{
    // 312 px is eight cells of 39. The top left cell is light because the parity of column plus
    // row is even there.
    TCanvas canvas(312, 312);
    canvas.Paint(Rect(0, 0, 312, 312), [](float x, float y)
                 { return (int(x / 39) + int(y / 39)) % 2 ? Rgb(90, 60, 40) : Rgb(226, 200, 156); });
    return canvas.Save(path);
}

// The HUD: the inventory's bar and panel, its buttons, the goal button and the goal list's backdrop.
bool HudPicture(const std::string& path, const std::string& kind)
{
    // Three kinds are plain boxes and return at once. The goal button gets a 50 x 50 canvas and
    // every other kind a 40 x 30 one.
    if (kind == "bar")
        return Box(path, 200, 40, 8, Rgb(190, 150, 90), Rgb(110, 76, 50, 245), Rgb(80, 52, 34, 245), 2.0f);
    if (kind == "panel")
        return Box(path, 200, 470, 10, Rgb(190, 150, 90), Rgb(70, 48, 34, 235), Rgb(46, 30, 22, 235), 2.0f);
    if (kind == "goals")
        return Box(path, 600, 170, 16, Rgb(190, 150, 90), Rgb(60, 40, 30, 235), Rgb(40, 26, 20, 235), 2.0f);
    TCanvas canvas(kind == "goal_button" ? 50 : 40, kind == "goal_button" ? 50 : 30);
    if (kind == "goal_button")
    {
        // A ring of radius 24 to 21, then a paper rectangle with three ruled lines on it.
        canvas.Paint(Disc(25, 25, 24), Plain(Rgb(190, 150, 90)));
        canvas.Paint(Disc(25, 25, 21), Vertical(Rgb(110, 76, 50), Rgb(70, 46, 30), 50));
        canvas.Paint(Rect(15, 12, 35, 38), Plain(Rgb(236, 220, 180)));
        for (float y : {18.0f, 24.0f, 30.0f})
            canvas.Paint(Rect(18, y, 32, y + 2), Plain(Rgb(120, 90, 60)));
        return canvas.Save(path);
    }
    // The item and menu buttons share one rounded 40 x 30 base with a 2 px border.
    canvas.Paint(RoundedBox(40, 30, 6), Plain(Rgb(190, 150, 90)));
    canvas.Paint(RoundedBox(40, 30, 6, 2), Vertical(Rgb(120, 84, 56), Rgb(84, 56, 36), 30));
    if (kind == "items_button")
    {
        // A bag: a disc of radius 8 with everything above y = 11 cut away, and a small loop of
        // radius 2.5 to 4 on top as its handle.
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

// ---- The hidden-object mode -------------------------------------------------------------------------

bool InEllipse(float x, float y, float cx, float cy, float rx, float ry)
{
    // The squared distance, with each axis scaled by its own radius, compared with 1; points on
    // the ellipse count as inside.
    return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1.0f;
}

// Edges included, unlike the level's Rect.
std::function<bool(float, float)> ClosedRect(float left, float top, float right, float bottom)
{
    // With right and bottom included, a ClosedRect from 0 to 1024 also covers the 1024th column
    // wherever a sample reaches it.
    return [=](float x, float y) { return x >= left && x <= right && y >= top && y <= bottom; };
}

std::function<bool(float, float)> Ellipse(float cx, float cy, float rx, float ry)
{
    return [=](float x, float y) { return InEllipse(x, y, cx, cy, rx, ry); };
}

// Between the inner circle, which is left out, and the outer circle, which is kept.
std::function<bool(float, float)> Ring(float cx, float cy, float outer, float inner)
{
    return [=](float x, float y) { return InCircle(x, y, cx, cy, outer) && !InCircle(x, y, cx, cy, inner); };
}

// 2 x tips vertices starting straight up, alternating between outer and inner radius every half
// tip. With tips 5, outer 21 and inner 9 around (24, 25), the first vertex is (24, 4).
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
    // 48 x 48. A kind that none of the branches knows is saved as an empty transparent picture.
    TCanvas canvas(48, 48);
    const TRgba gold = Rgb(236, 190, 70), dark = Rgb(70, 46, 24), white = Rgb(244, 240, 228);
    if (kind == "teacup")
    {
        // The saucer is painted first, then the handle ring, so the cup's body, painted
        // afterwards, covers the handle's inner half.
        canvas.Paint(Ellipse(24, 40, 20, 5), Plain(Rgb(200, 200, 214)));
        canvas.Paint(Ring(36, 24, 8, 4.5f), Plain(white));
        canvas.Paint(RoundedBox(32, 28, 8), Plain(white));
        // The cup's body is an ellipse cut flat by the box from y 14 to 38, with a blue band
        // across it.
        canvas.Paint([](float x, float y)
                     { return x >= 6 && x <= 34 && y >= 14 && y <= 38 && InEllipse(x, y, 20, 22, 14, 17); },
                     Vertical(white, Rgb(200, 206, 230), 48));
        canvas.Paint(ClosedRect(8, 18, 32, 20), Plain(Rgb(90, 140, 200)));
    }
    else if (kind == "key")
    {
        // A bow ring from radius 5 to 10 around (14, 24), a shaft from x 22 to 44, and two teeth
        // of different lengths under its end.
        canvas.Paint(Ring(14, 24, 10, 5), Plain(gold));
        canvas.Paint(ClosedRect(22, 21, 44, 27), Plain(gold));
        canvas.Paint(ClosedRect(36, 27, 39, 34), Plain(gold));
        canvas.Paint(ClosedRect(41, 27, 44, 32), Plain(gold));
    }
    else if (kind == "coin")
    {
        // Equal radii make both ellipses circles: a 3 px darker rim and a thin inner ring from
        // radius 8 to 10.
        canvas.Paint(Ellipse(24, 24, 18, 18), Plain(Rgb(180, 130, 40)));
        canvas.Paint(Ellipse(24, 24, 15, 15), Vertical(Rgb(255, 226, 120), Rgb(210, 160, 50), 48));
        canvas.Paint(Ring(24, 24, 10, 8), Plain(Rgb(180, 130, 40)));
    }
    else if (kind == "ring")
    {
        // A band from radius 11 to 15 with a diamond gem on top. The gem's four-point polygon is
        // built afresh for every sample.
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
                // The bell is one seven-point outline widening into a flared lip at y 36 to 40,
                // with the clapper ellipse below it.
                return InPolygon({{24, 4}, {34, 12}, {38, 36}, {44, 40}, {4, 40}, {10, 36}, {14, 12}}, x, y);
            },
            Vertical(Rgb(250, 214, 110), Rgb(190, 130, 40), 48));
        canvas.Paint(Ellipse(24, 42, 5, 4), Plain(dark));
    }
    else if (kind == "hat")
    {
        // The brim ellipse is painted first, the crown over it, then a red band across the crown.
        canvas.Paint(Ellipse(24, 38, 22, 6), Plain(Rgb(40, 40, 56)));
        canvas.Paint(ClosedRect(12, 10, 36, 38), Vertical(Rgb(70, 70, 96), Rgb(36, 36, 50), 48));
        canvas.Paint(ClosedRect(12, 28, 36, 33), Plain(Rgb(170, 40, 50)));
    }
    else if (kind == "apple")
    {
        // The fruit is an ellipse shaded from top to bottom, with a dark stem above it and a green
        // leaf ellipse beside the stem.
        canvas.Paint(Ellipse(24, 28, 16, 15), Vertical(Rgb(240, 80, 70), Rgb(160, 20, 30), 48));
        canvas.Paint(ClosedRect(23, 6, 26, 15), Plain(dark));
        canvas.Paint(Ellipse(32, 10, 7, 3.5f), Plain(Rgb(80, 170, 70)));
    }
    else if (kind == "candle")
    {
        // The flame is an ellipse shaded over 18 px, so it reaches the orange before its bottom
        // meets the wax.
        canvas.Paint(ClosedRect(17, 18, 31, 44), Vertical(white, Rgb(220, 210, 180), 48));
        canvas.Paint(Ellipse(24, 10, 4, 7), Vertical(Rgb(255, 250, 200), Rgb(255, 150, 40), 18));
    }
    else if (kind == "book")
    {
        // The cover sits at the canvas's top left, 40 x 44, with a dark spine from x 2 to 8 and a
        // gold title bar.
        canvas.Paint(RoundedBox(40, 44, 3, 0), Vertical(Rgb(60, 110, 170), Rgb(30, 60, 110), 48));
        canvas.Paint(ClosedRect(2, 2, 8, 42), Plain(Rgb(20, 40, 80)));
        canvas.Paint(ClosedRect(14, 12, 34, 15), Plain(gold));
    }
    else if (kind == "feather")
    {
        // The coordinates are turned by 45 degrees before the test, so an upright ellipse 6 by 20
        // lies across the picture's diagonal, centred on the middle.
        canvas.Paint([](float x, float y)
                     { return InEllipse((x - y) * 0.7071f + 24, (x + y) * 0.7071f - 10, 24, 24, 6, 20); },
                     Vertical(Rgb(250, 250, 255), Rgb(170, 190, 230), 48));
        canvas.Paint([](float x, float y) { return NearSegment(x, y, 8, 42, 40, 8, 1.0f); },
                     Plain(Rgb(120, 120, 140)));
    }
    else if (kind == "star")
    {
        // A five-pointed star with tips at radius 21 and notches at 9, centred slightly below the
        // middle.
        const auto star = StarPoints(24, 25, 21, 9, 5);
        canvas.Paint([&](float x, float y) { return InPolygon(star, x, y); },
                     Vertical(Rgb(255, 246, 200), Rgb(250, 190, 60), 48));
    }
    else if (kind == "shell")
    {
        // Keeping y <= 40 around an ellipse centred at y = 40 leaves its upper half: a fan 40 px
        // wide and 30 tall. The seven ribs run from the hinge at (24, 40) to points 7 px apart
        // along y = 12.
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
    // ok gathers every save's result; nothing stops after a failure.
    bool ok = true;
    // Each kind doubles as its file name.
    for (const char* kind : {"teacup", "key", "coin", "ring", "bell", "hat", "apple", "candle", "book",
                             "feather", "star", "shell"})
        ok &= HiddenThing(folder + kind + ".png", kind);
    {
        // 1024 x 628. The wall comes down to y = 430 and the floor fills the rest. Then a window
        // with its bar, a shelf, a table on two legs, a cabinet with its door and knob, and a
        // translucent rug.
        TCanvas room(1024, 628);
        room.Paint(ClosedRect(0, 0, 1024, 430), Vertical(Rgb(120, 96, 80), Rgb(82, 62, 52), 430));
        room.Paint(ClosedRect(0, 430, 1024, 628), Vertical(Rgb(96, 64, 40), Rgb(60, 38, 24), 628));
        room.Paint(ClosedRect(90, 60, 330, 300), Plain(Rgb(60, 44, 36)));
        room.Paint(ClosedRect(100, 70, 320, 290), Vertical(Rgb(150, 190, 230), Rgb(220, 230, 240), 290));
        room.Paint(ClosedRect(206, 70, 214, 290), Plain(Rgb(60, 44, 36)));
        room.Paint(ClosedRect(420, 150, 760, 164), Plain(Rgb(70, 46, 30)));
        room.Paint(ClosedRect(380, 360, 700, 380), Plain(Rgb(110, 72, 44)));
        room.Paint(ClosedRect(400, 380, 414, 520), Plain(Rgb(90, 58, 36)));
        room.Paint(ClosedRect(666, 380, 680, 520), Plain(Rgb(90, 58, 36)));
        room.Paint(ClosedRect(800, 220, 980, 520), Vertical(Rgb(130, 86, 54), Rgb(96, 62, 40), 520));
        room.Paint(ClosedRect(812, 232, 968, 508), Plain(Rgb(110, 72, 46)));
        room.Paint(Ellipse(950, 370, 6, 6), Plain(Rgb(236, 190, 70)));
        room.Paint(Ellipse(200, 560, 150, 40), Plain(Rgb(130, 50, 50, 200)));
        ok &= room.Save(folder + "room.png");
    }
    {
        // 420 x 320. The inset of 8 leaves a dark border around a shaded door, with a shelf across
        // it.
        TCanvas cabinet(420, 320);
        cabinet.Paint(RoundedBox(420, 320, 16), Plain(Rgb(60, 38, 24)));
        cabinet.Paint(RoundedBox(420, 320, 16, 8), Vertical(Rgb(150, 104, 66), Rgb(100, 66, 42), 320));
        cabinet.Paint(ClosedRect(20, 150, 400, 160), Plain(Rgb(70, 46, 30)));
        ok &= cabinet.Save(folder + "cabinet.png");
    }
    // A 1024 x 140 strip with a 3 px border and translucent fill.
    ok &= Box(folder + "panel.png", 1024, 140, 12, Rgb(200, 160, 100), Rgb(60, 44, 30, 245),
              Rgb(36, 26, 18, 245), 3.0f);
    {
        // A red disc with a pale X made of two round-capped strokes.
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
                          // The alpha falls linearly with distance, unlike the spark's squared
                          // fall. Halfway out, at 6 px, fall = 0.5 and the alpha is round(127.5) =
                          // 128. A bright core of radius 4 goes on top.
                          const float fall =
                              1.0f - std::sqrt((x - 12) * (x - 12) + (y - 12) * (y - 12)) / 12.0f;
                          return Rgb(255, 240, 140, int(std::lround(255.0f * std::clamp(fall, 0.0f, 1.0f))));
                      });
        firefly.Paint([](float x, float y) { return InCircle(x, y, 12, 12, 4); }, Plain(Rgb(255, 255, 230)));
        ok &= firefly.Save(folder + "firefly.png");
    }
    {
        TCanvas map(1024, 768);
        // Parchment shaded top to bottom, with a translucent route line across it.
        map.Paint(ClosedRect(0, 0, 1024, 768), Vertical(Rgb(232, 212, 170), Rgb(200, 170, 120), 768));
        map.Paint([](float x, float y) { return NearSegment(x, y, 150, 600, 870, 150, 3); },
                  Plain(Rgb(150, 110, 70, 160)));
        ok &= map.Save(folder + "map.png");
    }
    {
        TCanvas marker(64, 64);
        // The marker and its locked form share one shape: a disc of radius 30 with one of radius
        // 25 over it. The locked one is grey.
        marker.Paint([](float x, float y) { return InCircle(x, y, 32, 32, 30); }, Plain(Rgb(120, 70, 40)));
        marker.Paint([](float x, float y) { return InCircle(x, y, 32, 32, 25); },
                     Vertical(Rgb(250, 220, 140), Rgb(220, 160, 70), 64));
        ok &= marker.Save(folder + "marker.png");
        TCanvas locked(64, 64);
        locked.Paint([](float x, float y) { return InCircle(x, y, 32, 32, 30); }, Plain(Rgb(90, 90, 90)));
        locked.Paint([](float x, float y) { return InCircle(x, y, 32, 32, 25); }, Plain(Rgb(160, 160, 160)));
        ok &= locked.Save(folder + "marker_locked.png");
    }
    // A 320 x 380 pale page with a 4 px brown border.
    ok &= Box(folder + "journal.png", 320, 380, 10, Rgb(120, 80, 40), Rgb(250, 238, 210), Rgb(230, 210, 170),
              4.0f);
    {
        TCanvas done(360, 120);
        // A translucent rounded banner with a pale five-pointed star in its centre.
        done.Paint(RoundedBox(360, 120, 24), Vertical(Rgb(255, 226, 140, 235), Rgb(230, 160, 60, 235), 120));
        const auto star = StarPoints(180, 60, 44, 18, 5);
        done.Paint([&](float x, float y) { return InPolygon(star, x, y); }, Plain(Rgb(255, 250, 230)));
        ok &= done.Save(folder + "well_done.png");
    }
    return ok;
}

} // namespace

// Takes exactly one argument, the assets folder. It exits with 2 on wrong usage, 1 if any picture
// could not be written and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: demo_art <assets folder>\n");
        return 2;
    }
    // The dialog pieces go below images/; the other groups get folders of their own under the same
    // root.
    const std::string images = std::string(argv[1]) + "/images/";
    // The panels share one border and fill colouring and differ only in size.
    bool ok = Box(images + "panel.png", 640, 460, 18, Rgb(90, 120, 180), Rgb(30, 40, 70, 240),
                  Rgb(16, 22, 42, 240), 2.0f);
    ok &= Box(images + "field.png", 312, 36, 6, Rgb(90, 120, 180), Rgb(8, 12, 24, 235), Rgb(14, 20, 38, 235));
    ok &= Box(images + "button.png", 140, 36, 10, Rgb(140, 180, 240), Rgb(70, 110, 190), Rgb(40, 70, 140));
    ok &=
        Box(images + "button_over.png", 140, 36, 10, Rgb(200, 225, 255), Rgb(92, 138, 218), Rgb(56, 92, 168));
    ok &=
        Box(images + "button_down.png", 140, 36, 10, Rgb(120, 160, 220), Rgb(34, 58, 118), Rgb(52, 86, 160));
    // Four check box pictures: off and on, each plain and with the pointer over it.
    ok &= CheckBox(images + "check_off.png", false, false);
    ok &= CheckBox(images + "check_on.png", true, false);
    ok &= CheckBox(images + "check_off_over.png", false, true);
    ok &= CheckBox(images + "check_on_over.png", true, true);
    // Three rail pieces: a 5 px top cap, an 8 px middle piece and a 5 px bottom cap.
    ok &= Rail(images + "rail_top.png", 5, true, false);
    ok &= Rail(images + "rail_mid.png", 8, false, false);
    ok &= Rail(images + "rail_bot.png", 5, false, true);
    // The knob in its plain form and with the pointer over it, both 22 px.
    ok &= Circle(images + "knob.png", 22, Rgb(120, 150, 210), Rgb(240, 244, 250), Rgb(190, 200, 220));
    ok &= Circle(images + "knob_over.png", 22, Rgb(255, 220, 150), Rgb(255, 230, 170), Rgb(240, 190, 100));
    ok &= Emblem(images + "emblem.png");
    // The menu of visual objects: its panel, and the slider's track and the fill cropped over it.
    ok &= Box(images + "menu_panel.png", 360, 420, 18, Rgb(90, 120, 180), Rgb(30, 40, 70, 240),
              Rgb(16, 22, 42, 240), 2.0f);
    // The main menu's panel, and the taller dialogs' (players, options).
    ok &= Box(images + "main_menu_panel.png", 360, 560, 18, Rgb(90, 120, 180), Rgb(30, 40, 70, 240),
              Rgb(16, 22, 42, 240), 2.0f);
    ok &= Box(images + "tall_panel.png", 440, 520, 18, Rgb(90, 120, 180), Rgb(30, 40, 70, 240),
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
    // Five star tips on the first screen; 0 gives the second screen a disc.
    ok &= Branding(branding + "01_studio.png", 5, Rgb(40, 60, 110), Rgb(14, 20, 44));
    ok &= Branding(branding + "02_engine.png", 0, Rgb(110, 60, 40), Rgb(44, 20, 14));
    // The game cursor: a picture per kind, and the texture of its black screen fade.
    const std::string cursor = std::string(argv[1]) + "/cursor/";
    // Each kind's picture is written as "<kind>.png".
    for (const char* kind :
         {"normal", "negative", "positive", "gear", "take", "can_take", "hand", "glass", "negative_apply"})
        ok &= CursorPicture(cursor + kind + ".png", kind);
    // An 8 x 8 opaque black picture.
    ok &= Filled(std::string(argv[1]) + "/ascr_back/black_fade.png", 8, 8, Rgb(0, 0, 0));
    // The loading screen: the bar's back and fill, and the grey veil that lifts as it fills.
    ok &= Box(images + "loading_back.png", 400, 20, 8, Rgb(90, 120, 180), Rgb(8, 12, 24, 235),
              Rgb(14, 20, 38, 235));
    ok &= Box(images + "loading_fill.png", 400, 20, 8, Rgb(255, 220, 150), Rgb(255, 200, 90),
              Rgb(220, 150, 60));
    // The veil is a 16 x 16 picture of translucent grey, alpha 160.
    ok &= Filled(images + "loading_veil.png", 16, 16, Rgb(60, 64, 72, 160));
    // Gets the root folder itself and builds the minigames/ subfolders from it.
    ok &= MinigamePictures(argv[1]);
    // The demo level: the study and the attic, the things to take and find, the chest, the close-ups'
    // panels (each as large as its close-up), the sliding-block lock's blocks and the knight's board.
    const std::string level = images + "level_1/";
    ok &= Room(level + "room.png");
    ok &= Attic(level + "attic.png");
    for (const char* kind : {"key_bow", "key_bit", "old_key", "feather", "candle", "spoon", "bell", "coin",
                             "medal", "nail", "chessboard"})
        ok &= Thing(level + kind + ".png", kind);
    ok &= Chest(level + "chest_closed.png", false);
    ok &= Chest(level + "chest_open.png", true);
    // Eight blocks, ids 2 to 9; cell 0 has none because it is the gap.
    for (int id = 2; id <= 9; ++id)
        ok &= LockBlock(level + "block_" + std::to_string(id) + ".png", id);
    // The inlay arguments put a 4 px frame around where the puzzle lies. The knight panel's inlay
    // size, 312, is the knight board's size.
    ok &= CloseUpPanel(level + "blocks_panel.png", 340, 420, 20, 40, 300);
    ok &= CloseUpPanel(level + "knight_panel.png", 460, 440, 40, 38, 312);
    ok &= KnightBoard(level + "knight_board.png");
    // The HUD.
    const std::string hud = std::string(argv[1]) + "/hud/";
    // Each kind is also its file name.
    for (const char* kind : {"bar", "panel", "goals", "goal_button", "items_button", "menu_button"})
        ok &= HudPicture(hud + kind + ".png", kind);
    // The hidden-object mode's location, map and hidden things.
    ok &= HiddenObjectArt(std::string(argv[1]) + "/ho/");
    // A single failed picture anywhere makes the exit code 1.
    return ok ? 0 : 1;
}
