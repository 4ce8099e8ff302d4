// The animated main menu's pictures (the evening sky, the bands of cloud, mist and stars that drift over
// it, a crow, a small bird and the glowworm), the framed dialogs' frame (corners, the top and bottom
// ornaments, the side tiles and the inner tile) and the credits' backdrop.

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"

#include <cstdint>
#include <string>

namespace DemoArt
{

namespace
{

// A fixed sequence of numbers in [0, 1) for the scattered shapes, the same on every run.
class TScatter
{
public:
    // The seed fixes the whole sequence, so each TScatter built with the same seed gives the same
    // numbers in the same order.
    explicit TScatter(uint32_t seed) : mState(seed) {}
    float Next()
    {
        // A linear congruential step; unsigned 32-bit overflow wraps, so the modulus is 2^32 with
        // no explicit remainder.
        mState = mState * 1664525u + 1013904223u;
        // Keeps the top 24 bits and divides by 2^24, which a float holds exactly: the largest
        // value, 2^24 - 1, gives just under 1, so 1.0 is never returned.
        return float(mState >> 8) / float(1u << 24);
    }

private:
    uint32_t mState;
};

// The bands are wider than the screen, so that they cover it while they drift.
constexpr int kBandWidth = 1100;

// A soft edge: full inside the radius, fading to nothing at twice the radius.
std::function<TRgba(float, float)> Glow(float cx, float cy, float r, const TRgba& colour)
{
    return [=](float x, float y)
    {
        const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        // t runs from 0 at the radius to 1 at twice the radius. For example, with r = 2.5 and d =
        // 3.75, t = 0.5 and the alpha is scaled by 0.25.
        const float t = std::clamp((d - r) / r, 0.0f, 1.0f);
        return TRgba{colour.r, colour.g, colour.b, colour.a * (1.0f - t) * (1.0f - t)};
    };
}

bool Sky(const std::string& path)
{
    TCanvas canvas(1024, 768);
    // The shape test always passes, so every pixel takes the two-part gradient, which turns at 60%
    // of the height (y ≈ 461).
    canvas.Paint([](float, float) { return true; },
                 [](float, float y)
                 {
                     const float t = y / 768.0f;
                     return t < 0.6f ? Mix(Rgb(14, 18, 46), Rgb(52, 40, 92), t / 0.6f)
                                     : Mix(Rgb(52, 40, 92), Rgb(150, 84, 96), (t - 0.6f) / 0.4f);
                 });
    // Each star takes four numbers in the order x, y, radius and alpha. Changing that order or the
    // count moves every later star.
    TScatter scatter(7);
    for (int i = 0; i < 90; ++i)
    {
        // The radius stays below 1.6, so the disc fits the 7-pixel box painted round each star,
        // and the stars keep to the upper 380 rows.
        const float x = scatter.Next() * 1024.0f, y = scatter.Next() * 380.0f, r = 0.6f + scatter.Next();
        canvas.PaintIn(int(x) - 3, int(y) - 3, int(x) + 4, int(y) + 4, Disc(x, y, r),
                       Plain(Rgb(255, 250, 230, 120 + int(scatter.Next() * 120))));
    }
    // Hills along the bottom.
    canvas.Paint([](float x, float y) { return y > 690.0f + 26.0f * std::sin(x / 130.0f); },
                 Vertical(Rgb(30, 26, 50), Rgb(14, 12, 26), 768));
    return canvas.Save(path);
}

bool Band(const std::string& path, int height, uint32_t seed, const TRgba& colour, int blobs, float size)
{
    TCanvas canvas(kBandWidth, height);
    TScatter scatter(seed);
    for (int i = 0; i < blobs; ++i)
    {
        // The blob centres lie between 30% and 70% of the band's height.
        const float x = scatter.Next() * float(kBandWidth), y = height * (0.3f + 0.4f * scatter.Next());
        const float rx = size * (0.6f + scatter.Next()), ry = rx * 0.35f;
        // Only pixels within 2·rx of the centre are visited, which is as far as the fade below
        // reaches horizontally.
        canvas.PaintIn(int(x - 2 * rx), 0, int(x + 2 * rx) + 1, height, Ellipse(x, y, 2 * rx, 2 * ry),
                       [=](float px, float py)
                       {
                           const float d =
                               ((px - x) * (px - x)) / (rx * rx) + ((py - y) * (py - y)) / (ry * ry);
                           // sqrt(d) is 1 on the ellipse with radii rx and ry, so alpha is full
                           // inside it and falls to zero at twice those radii. For example, at px
                           // = x + 1.5·rx on the centre row, t = 0.5 and the alpha is halved.
                           const float t = std::clamp((std::sqrt(d) - 1.0f), 0.0f, 1.0f);
                           return TRgba{colour.r, colour.g, colour.b, colour.a * (1.0f - t)};
                       });
    }
    return canvas.Save(path);
}

bool Stars(const std::string& path)
{
    TCanvas canvas(kBandWidth, 50);
    TScatter scatter(31);
    for (int i = 0; i < 40; ++i)
    {
        const float x = scatter.Next() * float(kBandWidth), y = 8.0f + scatter.Next() * 34.0f;
        // The glow is full out to 2.5 and gone by 5, inside the disc of radius 7 that bounds it.
        canvas.PaintIn(int(x) - 8, int(y) - 8, int(x) + 9, int(y) + 9, Disc(x, y, 7),
                       Glow(x, y, 2.5f, Rgb(255, 240, 190, 230)));
        // A thin horizontal streak, 14 pixels wide and 1.2 high, crosses each glow.
        canvas.PaintIn(int(x) - 8, int(y) - 2, int(x) + 9, int(y) + 2, Rect(x - 7, y - 0.6f, x + 7, y + 0.6f),
                       Plain(Rgb(255, 250, 220, 160)));
    }
    return canvas.Save(path);
}

// A bird seen from below: a body and two swept wings.
bool Bird(const std::string& path, int width, int height, const TRgba& body, const TRgba& wing)
{
    TCanvas canvas(width, height);
    const float w = float(width), h = float(height);
    canvas.Paint(
        [=](float x, float y)
        {
            // The two wings are mirror images about w/2: each x here becomes w − x in the second
            // polygon (0↔w, 0.45↔0.55, 0.3↔0.7).
            return InPolygon(
                {{0, h * 0.15f}, {w * 0.45f, h * 0.55f}, {w * 0.5f, h * 0.8f}, {w * 0.3f, h * 0.6f}}, x, y);
        },
        Plain(wing));
    canvas.Paint(
        [=](float x, float y)
        {
            return InPolygon(
                {{w, h * 0.15f}, {w * 0.55f, h * 0.55f}, {w * 0.5f, h * 0.8f}, {w * 0.7f, h * 0.6f}}, x, y);
        },
        Plain(wing));
    // The body is painted after the wings, so it covers the point where they meet at w·0.5.
    canvas.Paint(Ellipse(w * 0.5f, h * 0.62f, w * 0.12f, h * 0.3f), Plain(body));
    return canvas.Save(path);
}

bool Glowworm(const std::string& path)
{
    TCanvas canvas(48, 48);
    // Full brightness to radius 11, fading to nothing at 22, just inside the disc of radius 23.
    canvas.Paint(Disc(24, 24, 23), Glow(24, 24, 11, Rgb(210, 255, 120, 240)));
    canvas.Paint(Disc(24, 24, 5), Plain(Rgb(250, 255, 220)));
    return canvas.Save(path);
}

bool FramePictures(const std::string& folder)
{
    // The ground is opaque: the screen the dialog opened from shows around the frame, not through it.
    const TRgba gold = Rgb(226, 184, 92), deep = Rgb(120, 84, 30), ink = Rgb(24, 30, 58);
    bool ok = true;
    {
        TCanvas canvas(28, 28);
        canvas.Paint(Disc(14, 14, 13), Plain(deep));
        canvas.Paint(Disc(14, 14, 11), Vertical(Rgb(255, 226, 140), gold, 28));
        canvas.Paint(Disc(14, 14, 4), Plain(deep));
        ok &= canvas.Save(folder + "corner.png");
    }
    {
        TCanvas canvas(140, 28);
        canvas.Paint(
            [](float x, float y) {
                // The outer diamond of the top ornament; the inner one below is inset by 6 at the
                // ends and 3 at the top and bottom, leaving a dark rim.
                return InPolygon({{0, 14}, {70, 2}, {140, 14}, {70, 26}}, x, y);
            },
            Plain(deep));
        canvas.Paint(
            [](float x, float y) {
                return InPolygon({{6, 14}, {70, 5}, {134, 14}, {70, 23}}, x, y);
            },
            Vertical(Rgb(255, 226, 140), gold, 28));
        canvas.Paint(Disc(70, 14, 5), Plain(Rgb(120, 180, 230)));
        ok &= canvas.Save(folder + "top_big.png");
    }
    {
        TCanvas canvas(8, 32);
        // Gold at the centre column and deep at both edges. For example, x = 0 gives Mix(deep,
        // gold, 0), which is deep.
        canvas.Paint(Rect(0, 0, 8, 32),
                     [=](float x, float) { return Mix(deep, gold, 1.0f - std::abs(x - 4.0f) / 4.0f); });
        ok &= canvas.Save(folder + "side_v.png");
    }
    {
        TCanvas canvas(32, 8);
        canvas.Paint(Rect(0, 0, 32, 8),
                     [=](float, float y) { return Mix(deep, gold, 1.0f - std::abs(y - 4.0f) / 4.0f); });
        ok &= canvas.Save(folder + "side_h.png");
    }
    ok &= Filled(folder + "back.png", 32, 32, ink);
    return ok;
}

} // namespace

bool MainMenuPictures(const std::string& assets)
{
    const std::string folder = assets + "/images/main_menu/";
    bool ok = Sky(folder + "sky.png");
    ok &= Band(folder + "cloud_band.png", 90, 11, Rgb(236, 230, 250, 150), 14, 40.0f);
    ok &= Band(folder + "mist_band.png", 70, 23, Rgb(170, 190, 240, 110), 18, 50.0f);
    ok &= Stars(folder + "star_band.png");
    ok &= Bird(folder + "crow.png", 44, 26, Rgb(16, 14, 22), Rgb(36, 32, 46));
    ok &= Bird(folder + "birdy.png", 24, 16, Rgb(250, 200, 120), Rgb(230, 120, 90));
    ok &= Glowworm(folder + "glowworm.png");
    // The frame's pictures go to their own folder, not to the main menu's.
    ok &= FramePictures(assets + "/images/frame/");
    return ok;
}

} // namespace DemoArt
