// The anagram's and the manacles' pictures: the anagram's board, its places and its glyph sheet (ivory
// tiles with the letters of the demo's words, drawn as strokes), and the manacles' board, the two
// cuffs with their keyholes, the hairpin in its five positions and the lock pins closed and open.

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"

#include <vector>

namespace DemoArt
{
namespace
{

struct TStroke
{
    float x0, y0, x1, y1;
};

// The letters of "ATTIC" and "TRUHE" in the glyph sheet's order, as strokes in a unit box.
const std::vector<std::vector<TStroke>>& Letters()
{
    static const std::vector<std::vector<TStroke>> letters = {
        // A
        {{0.5f, 0.0f, 0.1f, 1.0f}, {0.5f, 0.0f, 0.9f, 1.0f}, {0.28f, 0.6f, 0.72f, 0.6f}},
        // C
        {{0.85f, 0.15f, 0.6f, 0.0f},
         {0.6f, 0.0f, 0.35f, 0.02f},
         {0.35f, 0.02f, 0.15f, 0.2f},
         {0.15f, 0.2f, 0.1f, 0.5f},
         {0.1f, 0.5f, 0.15f, 0.8f},
         {0.15f, 0.8f, 0.35f, 0.98f},
         {0.35f, 0.98f, 0.6f, 1.0f},
         {0.6f, 1.0f, 0.85f, 0.85f}},
        // E
        {{0.2f, 0.0f, 0.2f, 1.0f},
         {0.2f, 0.0f, 0.85f, 0.0f},
         {0.2f, 0.5f, 0.7f, 0.5f},
         {0.2f, 1.0f, 0.85f, 1.0f}},
        // H
        {{0.2f, 0.0f, 0.2f, 1.0f}, {0.8f, 0.0f, 0.8f, 1.0f}, {0.2f, 0.5f, 0.8f, 0.5f}},
        // I
        {{0.5f, 0.0f, 0.5f, 1.0f}, {0.3f, 0.0f, 0.7f, 0.0f}, {0.3f, 1.0f, 0.7f, 1.0f}},
        // R
        {{0.2f, 0.0f, 0.2f, 1.0f},
         {0.2f, 0.0f, 0.6f, 0.0f},
         {0.6f, 0.0f, 0.8f, 0.15f},
         {0.8f, 0.15f, 0.8f, 0.35f},
         {0.8f, 0.35f, 0.6f, 0.5f},
         {0.6f, 0.5f, 0.2f, 0.5f},
         {0.45f, 0.5f, 0.85f, 1.0f}},
        // T
        {{0.1f, 0.0f, 0.9f, 0.0f}, {0.5f, 0.0f, 0.5f, 1.0f}},
        // U
        {{0.2f, 0.0f, 0.2f, 0.75f},
         {0.2f, 0.75f, 0.35f, 0.97f},
         {0.35f, 0.97f, 0.65f, 0.97f},
         {0.65f, 0.97f, 0.8f, 0.75f},
         {0.8f, 0.75f, 0.8f, 0.0f}},
    };
    return letters;
}

constexpr int kTile = 56;

// One tile a letter, side by side.
bool GlyphSheet(const std::string& path)
{
    const std::vector<std::vector<TStroke>>& letters = Letters();
    TCanvas canvas(kTile * int(letters.size()), kTile);
    for (size_t i = 0; i < letters.size(); ++i)
    {
        const float left = float(kTile) * float(i);
        auto tile = RoundedBox(float(kTile), float(kTile), 8.0f);
        auto inner = RoundedBox(float(kTile), float(kTile), 8.0f, 2.0f);
        canvas.PaintIn(
            int(left), 0, int(left) + kTile, kTile, [=](float x, float y) { return tile(x - left, y); },
            Plain(Rgb(120, 90, 50)));
        canvas.PaintIn(
            int(left), 0, int(left) + kTile, kTile, [=](float x, float y) { return inner(x - left, y); },
            Vertical(Rgb(252, 244, 222), Rgb(226, 210, 172), float(kTile)));
        for (const TStroke& s : letters[i])
        {
            const float x0 = left + 15.0f + s.x0 * 26.0f, y0 = 12.0f + s.y0 * 32.0f;
            const float x1 = left + 15.0f + s.x1 * 26.0f, y1 = 12.0f + s.y1 * 32.0f;
            canvas.PaintIn(int(left), 0, int(left) + kTile, kTile, Segment(x0, y0, x1, y1, 2.6f),
                           Plain(Rgb(70, 40, 20)));
        }
    }
    return canvas.Save(path);
}

// A sunken square where a tile goes.
bool Place(const std::string& path)
{
    TCanvas canvas(kTile, kTile);
    canvas.Paint(RoundedBox(float(kTile), float(kTile), 8.0f), Plain(Rgb(40, 28, 18, 220)));
    canvas.Paint(RoundedBox(float(kTile), float(kTile), 8.0f, 3.0f),
                 Vertical(Rgb(70, 52, 36, 220), Rgb(100, 76, 52, 220), float(kTile)));
    return canvas.Save(path);
}

// A steel cuff seen from the front: a thick ring with a lock case and its keyhole in the middle.
bool Cuff(const std::string& path)
{
    const float c = 80.0f;
    TCanvas canvas(160, 160);
    canvas.Paint(
        Ring(c, c, 78.0f, 56.0f), [=](float x, float y)
        { return Mix(Rgb(220, 225, 235), Rgb(90, 96, 110), std::clamp((x + y) / 320.0f, 0.0f, 1.0f)); });
    canvas.Paint(Ring(c, c, 78.0f, 75.0f), Plain(Rgb(50, 54, 64)));
    canvas.Paint(RoundedBox(160.0f, 160.0f, 10.0f, 42.0f),
                 Vertical(Rgb(180, 186, 198), Rgb(110, 116, 130), 160.0f));
    canvas.Paint(Disc(c, c - 6.0f, 8.0f), Plain(Rgb(20, 20, 26)));
    canvas.Paint(
        [=](float x, float y) {
            return InPolygon({{c - 4, c - 4}, {c + 4, c - 4}, {c + 7, c + 14}, {c - 7, c + 14}}, x, y);
        },
        Plain(Rgb(20, 20, 26)));
    return canvas.Save(path);
}

// The hairpin in the keyhole: frame 0 straight in, then pointing up, right, down and left.
bool Hairpin(const std::string& path)
{
    const int size = 100;
    TCanvas canvas(size * 5, size);
    const float directions[5][2] = {{0.0f, 0.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}};
    for (int frame = 0; frame < 5; ++frame)
    {
        const float cx = float(size * frame) + 50.0f, cy = 50.0f;
        const float dx = directions[frame][0], dy = directions[frame][1];
        const int left = size * frame;
        const TRgba wire = Rgb(60, 44, 36);
        if (frame == 0)
        {
            canvas.PaintIn(left, 0, left + size, size, Segment(cx - 3, cy - 18, cx - 3, cy + 18, 2.2f),
                           Plain(wire));
            canvas.PaintIn(left, 0, left + size, size, Segment(cx + 3, cy - 18, cx + 3, cy + 18, 2.2f),
                           Plain(wire));
            canvas.PaintIn(left, 0, left + size, size, Disc(cx, cy - 18, 4.5f), Plain(wire));
        }
        else
        {
            // Two wires from the keyhole out to a bend, the bead at the end.
            const float nx = -dy * 3.0f, ny = dx * 3.0f;
            const float ex = cx + dx * 42.0f, ey = cy + dy * 42.0f;
            canvas.PaintIn(left, 0, left + size, size, Segment(cx + nx, cy + ny, ex + nx, ey + ny, 2.2f),
                           Plain(wire));
            canvas.PaintIn(left, 0, left + size, size, Segment(cx - nx, cy - ny, ex - nx, ey - ny, 2.2f),
                           Plain(wire));
            canvas.PaintIn(left, 0, left + size, size, Disc(ex, ey, 4.5f), Plain(wire));
        }
        canvas.PaintIn(left, 0, left + size, size, Disc(cx, cy, 5.0f), Plain(Rgb(200, 170, 60)));
    }
    return canvas.Save(path);
}

// A lock pin: frame 0 down and red, frame 1 up and green.
bool Pin(const std::string& path)
{
    TCanvas canvas(40, 40);
    canvas.PaintIn(0, 0, 20, 40, RoundedBox(20.0f, 40.0f, 5.0f), Plain(Rgb(40, 40, 48)));
    canvas.PaintIn(0, 0, 20, 40, Rect(5.0f, 18.0f, 15.0f, 36.0f), Plain(Rgb(200, 60, 50)));
    canvas.PaintIn(
        20, 0, 40, 40, [](float x, float y) { return RoundedBox(20.0f, 40.0f, 5.0f)(x - 20.0f, y); },
        Plain(Rgb(40, 40, 48)));
    canvas.PaintIn(20, 0, 40, 40, Rect(25.0f, 4.0f, 35.0f, 22.0f), Plain(Rgb(80, 200, 90)));
    return canvas.Save(path);
}

} // namespace

bool AnagramManaclesPictures(const std::string& assets)
{
    const std::string anagram = assets + "/minigames/anagram/";
    bool ok = Box(anagram + "board.png", 500, 360, 18, Rgb(150, 110, 60), Rgb(96, 66, 40, 245),
                  Rgb(62, 42, 26, 245), 3.0f);
    ok &= Place(anagram + "place.png");
    ok &= GlyphSheet(anagram + "glyphs.png");
    const std::string manacles = assets + "/minigames/manacles/";
    ok &= Box(manacles + "board.png", 480, 400, 18, Rgb(120, 130, 150), Rgb(44, 50, 62, 245),
              Rgb(24, 28, 36, 245), 3.0f);
    ok &= Cuff(manacles + "cuff.png");
    ok &= Hairpin(manacles + "hairpin.png");
    ok &= Pin(manacles + "pin.png");
    return ok;
}

} // namespace DemoArt
