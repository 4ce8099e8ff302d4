// The electrical cable's pictures: its board (a switch panel with the well of the 4 x 6 pieces, the
// current's entry above the top right piece, the two lamps' sockets wired to the well and the card
// reader), the three pieces, a lamp, the key card and a lamp's shine. The board's places follow
// xml/minigames/cable.xml, whose board sits at (290, 160) on the screen.

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"

#include <string>

namespace DemoArt
{

namespace
{

const TRgba kCopper = Rgb(236, 160, 72);
const TRgba kCopperLight = Rgb(255, 214, 140);
const TRgba kInsulation = Rgb(58, 30, 14);
const TRgba kSteel = Rgb(120, 130, 150);
const TRgba kSteelDark = Rgb(58, 64, 80);

// A length of cable: dark insulation around a copper core lit along its middle.
void Cable(TCanvas& canvas, float x0, float y0, float x1, float y1)
{
    canvas.Paint(Segment(x0, y0, x1, y1, 6.5f), Plain(kInsulation));
    canvas.Paint(Segment(x0, y0, x1, y1, 4.0f), Plain(kCopper));
    canvas.Paint(Segment(x0, y0, x1, y1, 1.5f), Plain(kCopperLight));
}

// A screw head with its slot.
void Screw(TCanvas& canvas, float cx, float cy)
{
    canvas.Paint(Disc(cx, cy, 6.0f), Plain(kSteelDark));
    canvas.Paint(Disc(cx, cy, 4.8f), Vertical(Rgb(170, 178, 196), Rgb(96, 104, 124), 460.0f));
    canvas.Paint(Segment(cx - 3.5f, cy + 2.0f, cx + 3.5f, cy - 2.0f, 0.8f), Plain(kSteelDark));
}

bool Board(const std::string& path)
{
    constexpr float kWidth = 640.0f, kHeight = 460.0f;
    TCanvas canvas{int(kWidth), int(kHeight)};
    canvas.Paint(RoundedBox(kWidth, kHeight, 14.0f), Plain(Rgb(92, 112, 150)));
    canvas.Paint(RoundedBox(kWidth, kHeight, 14.0f, 2.0f),
                 Vertical(Rgb(34, 44, 70), Rgb(18, 24, 42), kHeight));
    // A brushed plate under the pieces and the lamps, its edge bevelled.
    canvas.Paint([](float x, float y) { return x >= 166 && x < 500 && y >= 18 && y < 372; },
                 Plain(Rgb(70, 78, 98)));
    canvas.Paint([](float x, float y) { return x >= 168 && x < 498 && y >= 20 && y < 370; },
                 [](float x, float y)
                 {
                     const float grain = 0.5f + 0.5f * std::sin(y * 1.7f + std::sin(x * 0.05f) * 2.0f);
                     return Mix(Rgb(44, 50, 66), Rgb(50, 57, 74), grain);
                 });
    for (const auto& [x, y] : {std::pair{178.0f, 30.0f}, {488.0f, 30.0f}, {178.0f, 360.0f}, {488.0f, 360.0f}})
        Screw(canvas, x, y);
    // The well the pieces turn in: one dark socket for each.
    canvas.Paint([](float x, float y) { return x >= 266 && x < 474 && y >= 36 && y < 344; },
                 Plain(kSteelDark));
    canvas.Paint([](float x, float y) { return x >= 268 && x < 472 && y >= 38 && y < 342; },
                 Plain(Rgb(10, 13, 22)));
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const float left = 270.0f + 50.0f * float(column), top = 40.0f + 50.0f * float(row);
            canvas.Paint([=](float x, float y) { return RoundedBox(50, 50, 7, 1.0f)(x - left, y - top); },
                         Plain(Rgb(22, 27, 40)));
        }
    // The current comes in from the top, through a terminal, into the top right piece.
    Cable(canvas, 445.0f, 0.0f, 445.0f, 40.0f);
    canvas.Paint([](float x, float y) { return RoundedBox(34, 16, 3)(x - 428, y - 10); }, Plain(kSteelDark));
    canvas.Paint([](float x, float y) { return RoundedBox(34, 16, 3, 1.5f)(x - 428, y - 10); },
                 Vertical(Rgb(170, 178, 196), Rgb(96, 104, 124), 30.0f));
    canvas.Paint(Disc(436.0f, 18.0f, 2.5f), Plain(kSteelDark));
    canvas.Paint(Disc(454.0f, 18.0f, 2.5f), Plain(kSteelDark));
    // The lamps' sockets, wired to the left of the third and the sixth row.
    for (const float y : {215.0f, 315.0f})
    {
        Cable(canvas, 246.0f, y, 270.0f, y);
        canvas.Paint(Ring(240.0f, y, 21.0f, 16.0f), Plain(kSteel));
        canvas.Paint(Ring(240.0f, y, 21.0f, 19.5f), Plain(kSteelDark));
        canvas.Paint(Disc(240.0f, y, 16.0f), Plain(Rgb(16, 18, 26)));
    }
    // The card reader: a steel frame around the slot the key card goes into, and its light below.
    canvas.Paint([](float x, float y) { return RoundedBox(96, 68, 8)(x - 62, y - 81); }, Plain(kSteelDark));
    canvas.Paint([](float x, float y) { return RoundedBox(96, 68, 8, 2.0f)(x - 62, y - 81); },
                 Vertical(Rgb(150, 158, 178), Rgb(84, 92, 112), 68.0f));
    canvas.Paint([](float x, float y) { return RoundedBox(68, 48, 4)(x - 76, y - 91); },
                 Plain(Rgb(8, 10, 16)));
    canvas.Paint(Disc(110.0f, 162.0f, 5.0f), Plain(kSteelDark));
    canvas.Paint(Disc(110.0f, 162.0f, 3.5f), Plain(Rgb(90, 200, 120)));
    for (const auto& [x, y] : {std::pair{18.0f, 18.0f}, {18.0f, 442.0f}, {622.0f, 442.0f}})
        Screw(canvas, x, y);
    return canvas.Save(path);
}

// The three pieces side by side, 50 px each, drawn unturned: a T-piece (down, left, up), a straight
// piece (right, left) and a corner (right, down), each a tile with its cables meeting at a hub.
bool Pieces(const std::string& path)
{
    TCanvas canvas(150, 50);
    const bool open[3][4] = {
        {false, true, true, true}, {true, false, true, false}, {true, true, false, false}};
    const float ends[4][2] = {{50, 25}, {25, 50}, {0, 25}, {25, 0}};
    for (int piece = 0; piece < 3; ++piece)
    {
        const float left = 50.0f * float(piece);
        canvas.Paint([=](float x, float y) { return RoundedBox(48, 48, 6)(x - left - 1, y - 1); },
                     Plain(Rgb(84, 94, 118)));
        canvas.Paint([=](float x, float y) { return RoundedBox(48, 48, 6, 1.5f)(x - left - 1, y - 1); },
                     Vertical(Rgb(50, 57, 76), Rgb(32, 37, 52), 50.0f));
        for (int side = 0; side < 4; ++side)
            if (open[piece][side]) Cable(canvas, left + 25, 25, left + ends[side][0], ends[side][1]);
        canvas.Paint(Disc(left + 25, 25, 8.0f), Plain(kInsulation));
        canvas.Paint(Disc(left + 25, 25, 6.0f), Plain(kCopper));
        canvas.Paint(Disc(left + 24, 24, 2.5f), Plain(kCopperLight));
    }
    return canvas.Save(path);
}

// The key card: a pale card with a gold contact and a stripe.
bool KeyCard(const std::string& path)
{
    TCanvas canvas(60, 40);
    canvas.Paint(RoundedBox(60, 40, 5), Plain(Rgb(70, 96, 140)));
    canvas.Paint(RoundedBox(60, 40, 5, 1.5f), Vertical(Rgb(214, 224, 240), Rgb(160, 180, 210), 40.0f));
    canvas.Paint([](float x, float y) { return y >= 27 && y < 32 && x >= 2 && x < 58; },
                 Plain(Rgb(60, 90, 140)));
    canvas.Paint([](float x, float y) { return RoundedBox(14, 11, 2)(x - 8, y - 9); },
                 Plain(Rgb(150, 110, 30)));
    canvas.Paint([](float x, float y) { return RoundedBox(14, 11, 2, 1.0f)(x - 8, y - 9); },
                 Vertical(Rgb(250, 220, 130), Rgb(210, 160, 60), 20.0f));
    return canvas.Save(path);
}

} // namespace

bool CablePictures(const std::string& assets)
{
    const std::string cable = assets + "/minigames/cable/";
    bool ok = Board(cable + "board.png");
    ok &= Pieces(cable + "pieces.png");
    ok &= Circle(cable + "lamp.png", 30, Rgb(90, 90, 90), Rgb(255, 250, 200), Rgb(230, 190, 60));
    ok &= KeyCard(cable + "key_card.png");
    ok &= Box(cable + "shine.png", 40, 12, 6, Rgb(255, 240, 160, 160), Rgb(255, 230, 120, 160),
              Rgb(255, 200, 80, 160));
    return ok;
}

} // namespace DemoArt
