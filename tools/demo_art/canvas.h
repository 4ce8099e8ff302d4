/*
 * Paints pictures into an RGBA TPixelImage from two kinds of functions of a point: a shape is an
 * inside-test and a fill gives the colour. TCanvas runs the shape's test at 16 points in each
 * pixel and turns the hit count into a coverage. It then blends the fill colour over the pixel
 * with that coverage, so shapes painted later cover earlier ones. The shape builders return
 * closures and the fills ignore whatever they don't need. Box, Circle and Filled each build a
 * whole picture and save it.
 */
#pragma once

// What every picture of the demo art tool is painted with: a canvas that blends shapes sampled 4 x 4
// times per pixel (smooth edges, the same bytes on every run), the shapes as inside-tests, the colour
// fills, and the boxes and discs several pictures share.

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

namespace DemoArt
{

using namespace KV50;

// Every channel, alpha included, is on the 0 to 255 scale; Blend divides alpha by 255.
struct TRgba
{
    float r, g, b, a;
};

// Linear per channel, alpha too, and t is not clamped here; for example, mixing 0 and 200 at t =
// 0.25 gives 50.
inline TRgba Mix(const TRgba& x, const TRgba& y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

inline TRgba Rgb(int r, int g, int b, int a = 255)
{
    return {float(r), float(g), float(b), float(a)};
}

// A picture painted shape by shape, each blended over what is there.
class TCanvas
{
public:
    // The canvas starts as transparent black, so the first shape lands on clear pixels.
    TCanvas(int width, int height) : mImage(width, height)
    {
        // This relies on the pixels being one contiguous block of four bytes each.
        std::fill(mImage.GetPixels(), mImage.GetPixels() + size_t(width) * size_t(height) * 4, 0);
    }

    // Paints the points inside the shape with the colour of the point.
    void Paint(const std::function<bool(float x, float y)>& inside,
               const std::function<TRgba(float x, float y)>& colour)
    {
        PaintIn(0, 0, mImage.GetWidth(), mImage.GetHeight(), inside, colour);
    }

    // The same, looking only at the pixels of the rectangle (the shape lies inside it).
    void PaintIn(int left, int top, int right, int bottom,
                 const std::function<bool(float x, float y)>& inside,
                 const std::function<TRgba(float x, float y)>& colour)
    {
        // The rectangle is cut to the image, with right and bottom excluded; a rectangle wholly
        // off the canvas does nothing.
        for (int y = std::max(top, 0); y < std::min(bottom, mImage.GetHeight()); ++y)
            for (int x = std::max(left, 0); x < std::min(right, mImage.GetWidth()); ++x)
            {
                int hits = 0;
                // The samples sit at the centres of a 4 x 4 subgrid, at offsets 0.125, 0.375,
                // 0.625 and 0.875 in each direction.
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += inside(float(x) + (float(sx) + 0.5f) / 4.0f,
                                       float(y) + (float(sy) + 0.5f) / 4.0f);
                // Untouched pixels are skipped, so the colour function is never called for them.
                if (hits == 0) continue;
                // The colour is taken once, at the pixel centre, and not once per sample.
                const TRgba c = colour(float(x) + 0.5f, float(y) + 0.5f);
                // For example, 6 hits out of 16 give a coverage of 0.375.
                Blend(x, y, c, float(hits) / 16.0f);
            }
    }

    bool Save(const std::string& path) const
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // A failure is reported on stderr and returns false, so the callers' chains of &= end up
        // false.
        if (mImage.SavePng(path, true)) return true;
        std::fprintf(stderr, "demo_art: cannot write %s\n", path.c_str());
        return false;
    }

private:
    void Blend(int x, int y, const TRgba& c, float coverage)
    {
        uint8_t* p = mImage.At(x, y);
        // Source-over blending with straight alpha, where the shape's alpha is scaled by its
        // coverage. For example, opaque red at coverage 0.5 over a clear pixel gives a = 0.5,
        // below = 0 and out = 0.5. The red channel stays 255 and the alpha becomes 128.
        const float a = c.a / 255.0f * coverage;
        const float below = p[3] / 255.0f;
        const float out = a + below * (1.0f - a);
        // When both layers are clear, the pixel is left as it is and no division by zero occurs.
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
inline std::function<bool(float, float)> RoundedBox(float width, float height, float radius,
                                                    float inset = 0.0f)
{
    return [=](float x, float y)
    {
        // The inset shrinks the box and its radius together, so an inset border keeps the same
        // width round the corners.
        const float left = inset, top = inset, right = width - inset, bottom = height - inset;
        if (x < left || x > right || y < top || y > bottom) return false;
        const float r = std::max(radius - inset, 0.0f);
        // The point is clamped into the inner rectangle, and it counts as inside when it lies
        // within r of that nearest point. For example, in a 24 x 24 box of radius 5, the point
        // (0.5, 0.5) clamps to (5, 5), and its squared distance of 40.5 exceeds 25.
        const float cx = std::clamp(x, left + r, right - r);
        const float cy = std::clamp(y, top + r, bottom - r);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
}

inline std::function<TRgba(float, float)> Vertical(const TRgba& top, const TRgba& bottom, float height)
{
    // The x coordinate is ignored, and t = y / height is clamped so that rows past the height keep
    // the bottom colour.
    return [=](float, float y) { return Mix(top, bottom, std::clamp(y / height, 0.0f, 1.0f)); };
}

inline std::function<TRgba(float, float)> Plain(const TRgba& colour)
{
    return [=](float, float) { return colour; };
}

// A box with a border and a vertical gradient inside.
inline bool Box(const std::string& path, int width, int height, float radius, const TRgba& border,
                const TRgba& top, const TRgba& bottom, float borderWidth = 1.5f)
{
    TCanvas canvas(width, height);
    canvas.Paint(RoundedBox(float(width), float(height), radius), Plain(border));
    // The inner gradient is blended over the border colour, so a translucent gradient lets that
    // colour show through.
    canvas.Paint(RoundedBox(float(width), float(height), radius, borderWidth),
                 Vertical(top, bottom, float(height)));
    return canvas.Save(path);
}

// Inside the band of half-width `half` around the segment from (x0, y0) to (x1, y1).
inline bool NearSegment(float x, float y, float x0, float y0, float x1, float y1, float half)
{
    const float dx = x1 - x0, dy = y1 - y0;
    // Projecting onto the segment and clamping t to [0, 1] gives the band round caps at both ends.
    const float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    const float px = x0 + t * dx - x, py = y0 + t * dy - y;
    return px * px + py * py <= half * half;
}

inline bool Circle(const std::string& path, int size, const TRgba& rim, const TRgba& top, const TRgba& bottom)
{
    TCanvas canvas(size, size);
    // The rim is 2 px wide; for example, a size of 22 gives an outer radius of 11 and an inner one
    // of 9.
    const float c = float(size) / 2.0f;
    canvas.Paint([c](float x, float y) { return (x - c) * (x - c) + (y - c) * (y - c) <= c * c; },
                 Plain(rim));
    canvas.Paint([c](float x, float y) { return (x - c) * (x - c) + (y - c) * (y - c) <= (c - 2) * (c - 2); },
                 Vertical(top, bottom, float(size)));
    return canvas.Save(path);
}

// Inside the polygon (even-odd rule).
inline bool InPolygon(const std::vector<std::pair<float, float>>& points, float x, float y)
{
    bool in = false;
    // j starts at the last vertex, so the edge from the last point back to the first closes the
    // polygon.
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
    {
        const auto& a = points[i];
        const auto& b = points[j];
        // This counts the edges that straddle the row y and cross it to the right of x; an odd
        // count means inside.
        if ((a.second > y) != (b.second > y) &&
            x < (b.first - a.first) * (y - a.second) / (b.second - a.second) + a.first)
            in = !in;
    }
    return in;
}

inline bool InCircle(float x, float y, float cx, float cy, float r)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

inline bool Filled(const std::string& path, int width, int height, const TRgba& colour)
{
    TCanvas canvas(width, height);
    // Every sample hits, so each pixel is painted with full coverage.
    canvas.Paint([](float, float) { return true; }, Plain(colour));
    return canvas.Save(path);
}

inline std::function<bool(float, float)> Rect(float left, float top, float right, float bottom)
{
    // The test is half-open: left and top are included, right and bottom are not, so rectangles
    // that share an edge never share a sample.
    return [=](float x, float y) { return x >= left && x < right && y >= top && y < bottom; };
}

inline std::function<bool(float, float)> Disc(float cx, float cy, float r)
{
    return [=](float x, float y) { return InCircle(x, y, cx, cy, r); };
}

inline std::function<bool(float, float)> Segment(float x0, float y0, float x1, float y1, float half)
{
    return [=](float x, float y) { return NearSegment(x, y, x0, y0, x1, y1, half); };
}

// Wooden boards across the area: a gradient with a dark seam every `pitch` pixels.
inline void Boards(TCanvas& canvas, int left, int top, int right, int bottom, int pitch, bool vertical,
                   const TRgba& light, const TRgba& dark)
{
    canvas.PaintIn(left, top, right, bottom, Rect(float(left), float(top), float(right), float(bottom)),
                   [=](float x, float y)
                   {
                       const float along = vertical ? x - float(left) : y - float(top);
                       const float grain = 0.5f + 0.5f * std::sin((vertical ? y : x) * 0.05f + along * 0.7f);
                       // The fill darkens by up to 0.3 toward the next seam; for example, with a
                       // pitch of 40 and along = 30, it mixes toward dark by 0.75 × 0.3 = 0.225.
                       return Mix(Mix(light, dark, 0.35f * grain), dark,
                                  std::clamp(std::fmod(along, float(pitch)) / float(pitch), 0.0f, 1.0f) *
                                      0.3f);
                   });
    // Seams start one pitch in from the edge, so there is none at the edge itself. Each seam is 2
    // px wide and centred on at, inside a window of at ± 2.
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

inline bool InEllipse(float x, float y, float cx, float cy, float rx, float ry)
{
    return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1.0f;
}

// Edges included, unlike the level's Rect.
inline std::function<bool(float, float)> ClosedRect(float left, float top, float right, float bottom)
{
    // This variant includes the right and bottom edges.
    return [=](float x, float y) { return x >= left && x <= right && y >= top && y <= bottom; };
}

inline std::function<bool(float, float)> Ellipse(float cx, float cy, float rx, float ry)
{
    return [=](float x, float y) { return InEllipse(x, y, cx, cy, rx, ry); };
}

inline std::function<bool(float, float)> Ring(float cx, float cy, float outer, float inner)
{
    // This is an annulus; points exactly on the inner circle count as outside.
    return [=](float x, float y) { return InCircle(x, y, cx, cy, outer) && !InCircle(x, y, cx, cy, inner); };
}

inline std::vector<std::pair<float, float>> StarPoints(float cx, float cy, float outer, float inner, int tips)
{
    std::vector<std::pair<float, float>> star;
    for (int i = 0; i < 2 * tips; ++i)
    {
        // There are 2 × tips vertices alternating between the outer and inner radius, starting
        // straight up at -π/2 on a y-down canvas. Each step is π / tips, which is 36° for five
        // tips.
        const float angle = -1.5707964f + float(i) * 3.14159265f / float(tips);
        const float radius = i % 2 == 0 ? outer : inner;
        star.emplace_back(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    }
    return star;
}

} // namespace DemoArt
