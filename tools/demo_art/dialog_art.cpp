// The pictures of the demo dialog (panel, field, push buttons, check box, slider rail and knob,
// emblem), the menus' and dialogs' panels, the particle library's vortex spark, the branding screens,
// the game cursor's pictures and its black fade, and the loading screen.

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"

#include <string>

namespace DemoArt
{

namespace
{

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

// The close box of panels and close-ups: a light cross on the check box's dark square, brighter under
// the pointer.
bool CloseBox(const std::string& path, bool over)
{
    TCanvas canvas(24, 24);
    const TRgba border = over ? Rgb(210, 230, 255) : Rgb(140, 180, 240);
    canvas.Paint(RoundedBox(24, 24, 5), Plain(border));
    canvas.Paint(RoundedBox(24, 24, 5, 1.5f), Vertical(Rgb(24, 34, 60), Rgb(16, 22, 40), 24));
    canvas.Paint([](float x, float y)
                 { return NearSegment(x, y, 7, 7, 17, 17, 1.9f) || NearSegment(x, y, 17, 7, 7, 17, 1.9f); },
                 Plain(over ? Rgb(255, 220, 130) : Rgb(226, 232, 244)));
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

} // namespace

bool DialogPictures(const std::string& assets)
{
    const std::string images = assets + "/images/";
    bool ok = Box(images + "panel.png", 640, 460, 18, Rgb(90, 120, 180), Rgb(30, 40, 70, 240),
                  Rgb(16, 22, 42, 240), 2.0f);
    ok &= Box(images + "field.png", 312, 36, 6, Rgb(90, 120, 180), Rgb(8, 12, 24, 235), Rgb(14, 20, 38, 235));
    ok &= Box(images + "button.png", 140, 36, 10, Rgb(140, 180, 240), Rgb(70, 110, 190), Rgb(40, 70, 140));
    ok &=
        Box(images + "button_over.png", 140, 36, 10, Rgb(200, 225, 255), Rgb(92, 138, 218), Rgb(56, 92, 168));
    ok &=
        Box(images + "button_down.png", 140, 36, 10, Rgb(120, 160, 220), Rgb(34, 58, 118), Rgb(52, 86, 160));
    // The wide push button, for captions longer than the plain one holds with room around them.
    ok &=
        Box(images + "button_wide.png", 220, 36, 10, Rgb(140, 180, 240), Rgb(70, 110, 190), Rgb(40, 70, 140));
    ok &= Box(images + "button_wide_over.png", 220, 36, 10, Rgb(200, 225, 255), Rgb(92, 138, 218),
              Rgb(56, 92, 168));
    ok &= Box(images + "button_wide_down.png", 220, 36, 10, Rgb(120, 160, 220), Rgb(34, 58, 118),
              Rgb(52, 86, 160));
    // The current player's button in the players' dialog: a gold rim, thicker than the plain one's.
    ok &= Box(images + "button_current.png", 140, 36, 10, Rgb(255, 200, 90), Rgb(70, 110, 190),
              Rgb(40, 70, 140), 3.0f);
    ok &= Box(images + "button_current_over.png", 140, 36, 10, Rgb(255, 220, 140), Rgb(92, 138, 218),
              Rgb(56, 92, 168), 3.0f);
    ok &= CheckBox(images + "check_off.png", false, false);
    ok &= CheckBox(images + "check_on.png", true, false);
    ok &= CheckBox(images + "check_off_over.png", false, true);
    ok &= CheckBox(images + "check_on_over.png", true, true);
    ok &= CloseBox(images + "close.png", false);
    ok &= CloseBox(images + "close_over.png", true);
    ok &= Rail(images + "rail_top.png", 5, true, false);
    ok &= Rail(images + "rail_mid.png", 8, false, false);
    ok &= Rail(images + "rail_bot.png", 5, false, true);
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
    ok &= Spark(assets + "/embrix/vortex_spark.png");
    // The branding screens the logo window shows in name order.
    const std::string branding = assets + "/branding/";
    ok &= Branding(branding + "01_studio.png", 5, Rgb(40, 60, 110), Rgb(14, 20, 44));
    ok &= Branding(branding + "02_engine.png", 0, Rgb(110, 60, 40), Rgb(44, 20, 14));
    // The game cursor: a picture per kind, and the texture of its black screen fade.
    const std::string cursor = assets + "/cursor/";
    for (const char* kind :
         {"normal", "negative", "positive", "gear", "take", "can_take", "hand", "glass", "negative_apply"})
        ok &= CursorPicture(cursor + kind + ".png", kind);
    ok &= Filled(assets + "/ascr_back/black_fade.png", 8, 8, Rgb(0, 0, 0));
    // The loading screen: the bar's back and fill, and the grey veil that lifts as it fills.
    ok &= Box(images + "loading_back.png", 400, 20, 8, Rgb(90, 120, 180), Rgb(8, 12, 24, 235),
              Rgb(14, 20, 38, 235));
    ok &= Box(images + "loading_fill.png", 400, 20, 8, Rgb(255, 220, 150), Rgb(255, 200, 90),
              Rgb(220, 150, 60));
    ok &= Filled(images + "loading_veil.png", 16, 16, Rgb(60, 64, 72, 160));
    return ok;
}

} // namespace DemoArt
