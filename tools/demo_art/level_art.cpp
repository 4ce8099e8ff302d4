// The demo level: the study and the attic, the things to take and find, the chest, the close-ups'
// panels (each as large as its close-up), the sliding-block lock's blocks and the knight's board.

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"

#include <cmath>
#include <string>
#include <utility>

namespace DemoArt
{

namespace
{

// The keeper's study: a wall with a window, a shelf, the opening to the attic stairs and a floor of
// boards.
bool Room(const std::string& path)
{
    TCanvas canvas(1024, 768);
    canvas.Paint(Rect(0, 0, 1024, 520), Vertical(Rgb(104, 82, 66), Rgb(70, 52, 44), 520));
    // Wallpaper stripes.
    for (int x = 16; x < 1024; x += 64)
        canvas.PaintIn(x, 0, x + 20, 440, Rect(float(x), 0, float(x) + 20, 440),
                       Plain(Rgb(255, 230, 200, 14)));
    Boards(canvas, 0, 440, 1024, 520, 40, false, Rgb(84, 58, 42), Rgb(58, 38, 28));
    canvas.PaintIn(0, 436, 1024, 446, Rect(0, 436, 1024, 444), Plain(Rgb(140, 104, 70)));
    Boards(canvas, 0, 520, 1024, 768, 56, false, Rgb(112, 76, 50), Rgb(70, 46, 30));
    // The window: a frame, the evening sky and its bars.
    canvas.PaintIn(750, 80, 950, 310, Rect(750, 80, 950, 310), Plain(Rgb(132, 98, 64)));
    canvas.PaintIn(764, 94, 936, 296, Rect(764, 94, 936, 296),
                   Vertical(Rgb(60, 70, 140), Rgb(230, 140, 90), 296));
    canvas.PaintIn(880, 120, 920, 160, Disc(900, 140, 16), Plain(Rgb(255, 236, 190)));
    canvas.PaintIn(764, 190, 936, 200, Rect(764, 191, 936, 199), Plain(Rgb(132, 98, 64)));
    canvas.PaintIn(846, 94, 854, 296, Rect(846, 94, 854, 296), Plain(Rgb(132, 98, 64)));
    canvas.PaintIn(740, 300, 960, 320, Rect(740, 302, 960, 316), Plain(Rgb(150, 112, 74)));
    // The opening to the attic stairs, with its steps going up into the dark.
    canvas.PaintIn(60, 160, 240, 530, Rect(60, 160, 240, 530), Plain(Rgb(132, 98, 64)));
    canvas.PaintIn(74, 174, 226, 530, Rect(74, 174, 226, 530),
                   Vertical(Rgb(16, 12, 14), Rgb(44, 32, 28), 530));
    for (int step = 0; step < 7; ++step)
    {
        const float y = 500.0f - float(step) * 44.0f;
        const float inset = float(step) * 6.0f;
        canvas.PaintIn(74, int(y) - 2, 226, int(y) + 12, Rect(80 + inset, y, 220 - inset, y + 10),
                       Plain(Mix(Rgb(120, 86, 56), Rgb(40, 30, 26), float(step) / 7.0f)));
    }
    // The shelf with its two brackets.
    canvas.PaintIn(540, 250, 780, 268, Rect(540, 252, 780, 266), Plain(Rgb(150, 108, 70)));
    for (float x : {570.0f, 740.0f})
        canvas.PaintIn(int(x) - 12, 260, int(x) + 12, 300, Segment(x, 264, x, 292, 4),
                       Plain(Rgb(110, 78, 50)));
    // A picture frame and a rug.
    canvas.PaintIn(300, 90, 440, 190, Rect(300, 90, 440, 190), Plain(Rgb(150, 112, 60)));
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
    canvas.Paint(Rect(0, 0, 1024, 768), Vertical(Rgb(60, 44, 38), Rgb(36, 26, 24), 768));
    Boards(canvas, 0, 560, 1024, 768, 36, false, Rgb(96, 68, 46), Rgb(58, 40, 28));
    // The roof's slopes and rafters.
    canvas.Paint([](float x, float y) { return y < 300.0f - std::fabs(x - 512.0f) * 0.55f; },
                 Plain(Rgb(30, 22, 20)));
    for (int i = -4; i <= 4; ++i)
    {
        const float x = 512.0f + float(i) * 120.0f;
        canvas.Paint(Segment(x, 300.0f - std::fabs(x - 512.0f) * 0.55f, x + float(i) * 20.0f, 560, 7),
                     Plain(Rgb(92, 64, 42)));
    }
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

const TRgba kBrass = Rgb(222, 176, 84);
const TRgba kBrassDark = Rgb(150, 108, 40);

// The pictures of the things to take and find, each as large as its frame. A thing to take is at most
// 48 pixels high: the closed inventory shows its first row whole and its second not at all.
bool Thing(const std::string& path, const std::string& kind)
{
    if (kind == "key_bow" || kind == "key_bit" || kind == "old_key")
    {
        const bool bow = kind != "key_bit", bit = kind != "key_bow";
        const int width = kind == "old_key" ? 64 : kind == "key_bow" ? 40 : 44;
        TCanvas canvas(width, 28);
        const float ring = 13.0f;
        if (bow)
        {
            canvas.Paint([=](float x, float y)
                         { return InCircle(x, y, ring, 14, 11) && !InCircle(x, y, ring, 14, 5); },
                         Plain(kBrass));
            canvas.Paint([=](float x, float y)
                         { return InCircle(x, y, ring, 14, 11) && !InCircle(x, y, ring, 14, 9.5f); },
                         Plain(kBrassDark));
        }
        const float start = bow ? 23.0f : 2.0f;
        const float end = bow && !bit ? float(width) - 1.0f : float(width) - 4.0f;
        canvas.Paint(Rect(start, 11, end, 17), Vertical(kBrass, kBrassDark, 28));
        if (bit)
        {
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
        TCanvas canvas(24, 48);
        canvas.Paint(Rect(6, 14, 18, 46), Vertical(Rgb(250, 240, 210), Rgb(210, 196, 160), 48));
        canvas.Paint(Segment(12, 8, 12, 14, 1), Plain(Rgb(40, 30, 20)));
        canvas.Paint([](float x, float y) { return InCircle(x, y * 0.6f + 2.0f, 12, 6, 4); },
                     Plain(Rgb(255, 200, 80)));
        return canvas.Save(path);
    }
    if (kind == "spoon")
    {
        TCanvas canvas(52, 20);
        canvas.Paint([](float x, float y)
                     { return (x - 12) * (x - 12) / 100.0f + (y - 10) * (y - 10) / 36.0f <= 1.0f; },
                     Vertical(Rgb(230, 232, 240), Rgb(150, 156, 170), 20));
        canvas.Paint(Segment(20, 10, 50, 10, 2), Plain(Rgb(190, 194, 206)));
        return canvas.Save(path);
    }
    if (kind == "bell")
    {
        TCanvas canvas(40, 44);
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
        canvas.Paint(Disc(16, 16, 15), Plain(kBrassDark));
        canvas.Paint(Disc(16, 16, 12.5f), Vertical(Rgb(255, 220, 120), kBrass, 32));
        canvas.Paint(Disc(16, 16, 5), Plain(kBrassDark));
        return canvas.Save(path);
    }
    if (kind == "medal")
    {
        TCanvas canvas(48, 48);
        canvas.Paint([](float x, float y) { return y < 18 && std::fabs(x - 24.0f) < 11.0f - y * 0.2f; },
                     Plain(Rgb(60, 90, 170)));
        canvas.Paint(Disc(24, 31, 16), Plain(kBrassDark));
        canvas.Paint(Disc(24, 31, 13.5f), Vertical(Rgb(255, 226, 140), kBrass, 48));
        std::vector<std::pair<float, float>> star;
        for (int i = 0; i < 10; ++i)
        {
            const float angle = -1.5707964f + float(i) * 3.14159265f / 5.0f;
            const float radius = i % 2 == 0 ? 9.0f : 3.6f;
            star.emplace_back(24 + radius * std::cos(angle), 31 + radius * std::sin(angle));
        }
        canvas.Paint([&](float x, float y) { return InPolygon(star, x, y); }, Plain(kBrassDark));
        return canvas.Save(path);
    }
    if (kind == "nail")
    {
        TCanvas canvas(20, 20);
        canvas.Paint(Disc(10, 10, 6), Plain(Rgb(60, 60, 66)));
        canvas.Paint(Disc(9, 9, 4), Plain(Rgb(170, 172, 180)));
        return canvas.Save(path);
    }
    if (kind == "chessboard")
    {
        TCanvas canvas(88, 88);
        canvas.Paint(Rect(0, 0, 88, 88), Plain(Rgb(120, 84, 50)));
        canvas.Paint(
            Rect(4, 4, 84, 84), [](float x, float y)
            { return (int((x - 4) / 10) + int((y - 4) / 10)) % 2 ? Rgb(60, 40, 30) : Rgb(230, 210, 170); });
        return canvas.Save(path);
    }
    std::fprintf(stderr, "demo_art: no picture %s\n", kind.c_str());
    return false;
}

// The chest on the study's floor, shut or with its lid up and the sliding-block lock inside.
bool Chest(const std::string& path, bool open)
{
    TCanvas canvas(180, 130);
    const TRgba wood = Rgb(120, 70, 44), woodDark = Rgb(80, 44, 30), band = Rgb(190, 150, 80);
    canvas.Paint(Rect(6, 50, 174, 126), Vertical(wood, woodDark, 130));
    if (open)
    {
        canvas.Paint(Rect(14, 4, 166, 50), Vertical(woodDark, wood, 50));
        canvas.Paint(Rect(20, 50, 160, 70), Plain(Rgb(30, 20, 16)));
        canvas.Paint(Rect(64, 54, 116, 66), Plain(Rgb(70, 110, 140)));
    }
    else
    {
        canvas.Paint([](float x, float y) { return x >= 6 && x <= 174 && y >= 14 && y <= 54; },
                     Vertical(Mix(wood, Rgb(255, 255, 255), 0.1f), wood, 54));
        canvas.Paint(Rect(78, 48, 102, 74), Plain(band));
        canvas.Paint(Disc(90, 58, 4), Plain(Rgb(30, 20, 16)));
        canvas.Paint(Rect(88, 58, 92, 68), Plain(Rgb(30, 20, 16)));
    }
    for (float x : {26.0f, 154.0f})
        canvas.Paint(Rect(x - 5, open ? 50 : 14, x + 5, 126), Plain(band));
    return canvas.Save(path);
}

// The sliding-block lock's picture, cut into the eight blocks (block n shows cell n - 1; the top left
// cell is the gap): a sun over hills.
TRgba LockPicture(float x, float y)
{
    TRgba colour = Mix(Rgb(250, 200, 120), Rgb(120, 60, 110), y / 300.0f);
    if (InCircle(x, y, 190, 120, 54))
        colour = Mix(Rgb(255, 246, 200), Rgb(255, 190, 90), (y - 66.0f) / 108.0f);
    if (y > 210.0f + 30.0f * std::sin(x / 40.0f))
        colour = Mix(Rgb(70, 120, 80), Rgb(30, 60, 50), (y - 180.0f) / 120.0f);
    if (y > 250.0f + 16.0f * std::cos(x / 28.0f)) colour = Rgb(36, 70, 60);
    return colour;
}

bool LockBlock(const std::string& path, int id)
{
    const int cell = id - 1;
    const float left = float(cell % 3) * 100.0f, top = float(cell / 3) * 100.0f;
    TCanvas canvas(96, 96);
    canvas.Paint(RoundedBox(96, 96, 8), [=](float x, float y) { return LockPicture(left + x, top + y); });
    canvas.Paint([](float x, float y)
                 { return RoundedBox(96, 96, 8)(x, y) && !RoundedBox(96, 96, 8, 2)(x, y); },
                 Plain(Rgb(60, 36, 30, 200)));
    return canvas.Save(path);
}

// A close-up's panel, a board of wood with a lighter inlay where the puzzle lies.
bool CloseUpPanel(const std::string& path, int width, int height, int inlayLeft, int inlayTop, int inlaySize)
{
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
    TCanvas canvas(312, 312);
    canvas.Paint(Rect(0, 0, 312, 312), [](float x, float y)
                 { return (int(x / 39) + int(y / 39)) % 2 ? Rgb(90, 60, 40) : Rgb(226, 200, 156); });
    return canvas.Save(path);
}

// The glyph of a knight's move on its button's half: an arrow from a dot across the move's two by one
// cells (x right, y down) on the check box's dark square.
bool KnightMove(const std::string& path, int dx, int dy)
{
    TCanvas canvas(24, 24);
    canvas.Paint(RoundedBox(24, 24, 5), Plain(Rgb(140, 180, 240)));
    canvas.Paint(RoundedBox(24, 24, 5, 1.5f), Vertical(Rgb(24, 34, 60), Rgb(16, 22, 40), 24));
    const float x0 = 12.0f - 3.5f * float(dx), y0 = 12.0f - 3.5f * float(dy);
    const float x1 = 12.0f + 3.5f * float(dx), y1 = 12.0f + 3.5f * float(dy);
    const float length = std::hypot(x1 - x0, y1 - y0);
    const float ux = (x1 - x0) / length, uy = (y1 - y0) / length;
    // The head's two barbs, 6 px back from the tip at 35 degrees either side.
    const float c = std::cos(0.61f), s = std::sin(0.61f);
    const float bx1 = x1 - 6.0f * (ux * c - uy * s), by1 = y1 - 6.0f * (uy * c + ux * s);
    const float bx2 = x1 - 6.0f * (ux * c + uy * s), by2 = y1 - 6.0f * (uy * c - ux * s);
    canvas.Paint(
        [=](float x, float y)
        {
            return InCircle(x, y, x0, y0, 2.2f) || NearSegment(x, y, x0, y0, x1, y1, 1.3f) ||
                   NearSegment(x, y, x1, y1, bx1, by1, 1.3f) || NearSegment(x, y, x1, y1, bx2, by2, 1.3f);
        },
        Plain(Rgb(255, 200, 90)));
    return canvas.Save(path);
}

// A move's part of a picture name: "m" for minus ("knight_move_m1_2" is one left, two down).
std::string MoveName(int dx, int dy)
{
    const auto part = [](int d) { return (d < 0 ? "m" : "") + std::to_string(std::abs(d)); };
    return "knight_move_" + part(dx) + "_" + part(dy) + ".png";
}

} // namespace

bool LevelPictures(const std::string& assets)
{
    const std::string level = assets + "/images/level_1/";
    bool ok = true;
    ok &= Room(level + "room.png");
    ok &= Attic(level + "attic.png");
    for (const char* kind : {"key_bow", "key_bit", "old_key", "feather", "candle", "spoon", "bell", "coin",
                             "medal", "nail", "chessboard"})
        ok &= Thing(level + kind + ".png", kind);
    ok &= Chest(level + "chest_closed.png", false);
    ok &= Chest(level + "chest_open.png", true);
    for (int id = 2; id <= 9; ++id)
        ok &= LockBlock(level + "block_" + std::to_string(id) + ".png", id);
    ok &= CloseUpPanel(level + "blocks_panel.png", 340, 420, 20, 40, 300);
    ok &= CloseUpPanel(level + "knight_panel.png", 460, 440, 40, 38, 312);
    ok &= KnightBoard(level + "knight_board.png");
    // A direction button of the knight: the dialogs' button, as wide as its two moves.
    ok &=
        Box(level + "knight_button.png", 60, 36, 10, Rgb(140, 180, 240), Rgb(70, 110, 190), Rgb(40, 70, 140));
    for (const auto& [dx, dy] :
         {std::pair{1, 2}, {-1, -2}, {-1, 2}, {1, -2}, {2, 1}, {-2, -1}, {-2, 1}, {2, -1}})
        ok &= KnightMove(level + MoveName(dx, dy), dx, dy);
    return ok;
}

} // namespace DemoArt
