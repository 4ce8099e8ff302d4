// The pieces of the torn-note, plate and toggles puzzles: paper pieces with a digit each and the note's
// outline, the plate's nine shards with their cracks (a crack and its glued line side by side), the
// glue tube, the drop the glue line is drawn with and the table, and a toggle switched off, on and
// highlighted.

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"

#include <string>

namespace DemoArt
{

namespace
{

// The segments a .. g of a seven-segment digit, each lit or not, for 0 .. 9.
constexpr const char* kSegments[10] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                       "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};

bool Lit(int digit, char segment)
{
    for (const char* s = kSegments[digit]; *s; ++s)
        if (*s == segment) return true;
    return false;
}

// A torn paper piece of 80 x 80 with a large digit written on it.
bool NotePiece(const std::string& path, int digit, int seed)
{
    TCanvas canvas(80, 80);
    const float wobble = 1.5f + float(seed % 3);
    canvas.Paint(
        [=](float x, float y)
        {
            // Torn edges: the border wanders in and out.
            const float inset = 3.0f + wobble * (0.5f + 0.5f * std::sin((x + y) * 0.45f + float(seed)));
            return x > inset && x < 80.0f - inset && y > inset && y < 80.0f - inset;
        },
        Vertical(Rgb(250, 244, 226), Rgb(236, 226, 200), 80.0f));
    const float l = 26, r = 54, t = 14, m = 40, b = 66, half = 3.5f;
    const struct
    {
        char name;
        float x0, y0, x1, y1;
    } segments[] = {{'a', l, t, r, t}, {'b', r, t, r, m}, {'c', r, m, r, b}, {'d', l, b, r, b},
                    {'e', l, m, l, b}, {'f', l, t, l, m}, {'g', l, m, r, m}};
    for (const auto& s : segments)
        if (Lit(digit, s.name)) canvas.Paint(Segment(s.x0, s.y0, s.x1, s.y1, half), Plain(Rgb(40, 52, 120)));
    return canvas.Save(path);
}

// Where the note's pieces go: a faint paper shadow with a thin border.
bool NoteOutline(const std::string& path)
{
    TCanvas canvas(320, 160);
    canvas.Paint(RoundedBox(320, 160, 6), Plain(Rgb(70, 60, 40, 110)));
    canvas.Paint(RoundedBox(320, 160, 6, 2), Plain(Rgb(120, 104, 80, 70)));
    return canvas.Save(path);
}

// The plate: a disc of radius 115 around (120, 120), cut into 80 x 80 cells.
TRgba PlateAt(float x, float y)
{
    const float r = std::hypot(x - 120.0f, y - 120.0f);
    if (r > 100.0f) return Rgb(54, 84, 160);
    if (r > 62.0f && r < 68.0f) return Rgb(84, 118, 190);
    const float angle = std::atan2(y - 120.0f, x - 120.0f);
    if (r > 78.0f && r < 92.0f && std::sin(angle * 12.0f) > 0.6f) return Rgb(96, 128, 196);
    return Mix(Rgb(250, 250, 244), Rgb(226, 228, 222), r / 100.0f);
}

bool Shard(const std::string& path, int row, int column)
{
    TCanvas canvas(80, 80);
    const float left = 80.0f * float(column), top = 80.0f * float(row);
    canvas.Paint([=](float x, float y) { return InCircle(left + x, top + y, 120.0f, 120.0f, 115.0f); },
                 [=](float x, float y) { return PlateAt(left + x, top + y); });
    return canvas.Save(path);
}

// A crack across (horizontal) or down (vertical) a shard's edge, 72 x 10: frame 0 the crack, frame 1
// the glued line.
bool Crack(const std::string& path, bool horizontal)
{
    const int w = horizontal ? 144 : 10;
    const int h = horizontal ? 10 : 144;
    TCanvas canvas(w, h);
    for (int frame = 0; frame < 2; ++frame)
    {
        const TRgba colour = frame == 0 ? Rgb(60, 50, 50) : Rgb(214, 160, 60);
        const float half = frame == 0 ? 1.2f : 2.6f;
        for (int k = 0; k < 8; ++k)
        {
            // A zigzag along the edge.
            const float a = 4.0f + 8.0f * float(k);
            const float b = a + 8.0f;
            const float da = (k % 2 == 0) ? -2.0f : 2.0f;
            const float off = 72.0f * float(frame);
            if (horizontal)
                canvas.Paint(Segment(off + a, 5.0f + da, off + b, 5.0f - da, half), Plain(colour));
            else
                canvas.Paint(Segment(5.0f + da, off + a, 5.0f - da, off + b, half), Plain(colour));
        }
    }
    return canvas.Save(path);
}

// The drop the glue line is drawn with: amber, opaque in the middle, soft to its rim.
bool Drop(const std::string& path)
{
    TCanvas canvas(16, 16);
    canvas.Paint(Disc(8, 8, 7.5f),
                 [](float x, float y)
                 {
                     const float r = std::hypot(x - 8.0f, y - 8.0f) / 7.5f;
                     return Rgb(222, 168, 64, int(255.0f * std::clamp(1.3f - r, 0.0f, 1.0f)));
                 });
    return canvas.Save(path);
}

// The glue tube on the table.
bool GlueTube(const std::string& path)
{
    TCanvas canvas(48, 48);
    canvas.Paint(RoundedBox(40, 20, 5), Vertical(Rgb(240, 240, 240), Rgb(180, 186, 196), 20));
    canvas.Paint(Rect(40, 6, 47, 14), Plain(Rgb(214, 160, 60)));
    canvas.Paint(Disc(14, 34, 9), Plain(Rgb(222, 168, 64)));
    return canvas.Save(path);
}

bool Table(const std::string& path)
{
    TCanvas canvas(806, 560);
    canvas.Paint(RoundedBox(806, 560, 14), Plain(Rgb(70, 46, 30)));
    Boards(canvas, 6, 6, 800, 554, 70, false, Rgb(150, 104, 66), Rgb(112, 74, 44));
    return canvas.Save(path);
}

// A toggle of 60 x 80 per frame: off (lever down, red lamp), on (lever up, green lamp), and off with a
// yellow rim (a hint's highlight).
bool Toggle(const std::string& path)
{
    TCanvas canvas(180, 80);
    for (int frame = 0; frame < 3; ++frame)
    {
        const float left = 60.0f * float(frame);
        if (frame == 2)
            canvas.PaintIn(
                int(left), 0, int(left) + 60, 80,
                [=](float x, float y) { return RoundedBox(60, 80, 10)(x - left, y); },
                Plain(Rgb(250, 214, 60)));
        canvas.PaintIn(
            int(left), 0, int(left) + 60, 80,
            [=](float x, float y) { return RoundedBox(56, 76, 8)(x - left - 2, y - 2); },
            Vertical(Rgb(120, 126, 136), Rgb(70, 74, 84), 80));
        const bool on = frame == 1;
        canvas.Paint(Disc(left + 30, 16, 7), Plain(on ? Rgb(60, 210, 80) : Rgb(200, 50, 40)));
        canvas.Paint(Disc(left + 30, 50, 10), Plain(Rgb(40, 42, 48)));
        const float tipY = on ? 30.0f : 70.0f;
        canvas.Paint(Segment(left + 30, 50, left + 30, tipY, 3.5f), Plain(Rgb(220, 222, 228)));
        canvas.Paint(Disc(left + 30, tipY, 5), Plain(Rgb(236, 236, 240)));
    }
    return canvas.Save(path);
}

} // namespace

bool PickAndDropPictures(const std::string& assets)
{
    const std::string note = assets + "/minigames/torn_note/";
    bool ok = NoteOutline(note + "note.png");
    const int digits[8] = {3, 8, 1, 4, 2, 7, 9, 6};
    for (int n = 0; n < 8; ++n)
        ok &= NotePiece(note + "piece_" + std::to_string(n) + ".png", digits[n], n);
    const std::string plate = assets + "/minigames/plate/";
    const int cells[9][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {1, 1}};
    for (int i = 0; i < 9; ++i)
        ok &= Shard(plate + "shard_" + std::to_string(i + 1) + ".png", cells[i][0], cells[i][1]);
    ok &= Crack(plate + "crack_h.png", true);
    ok &= Crack(plate + "crack_v.png", false);
    ok &= GlueTube(plate + "glue.png");
    ok &= Table(plate + "table.png");
    ok &= Drop(assets + "/backgrounds/minigames/drop.png");
    ok &= Toggle(assets + "/minigames/toggles/toggle.png");
    return ok;
}

} // namespace DemoArt
