// The study of the demo's second level, beside the puzzle room: the room (five cases on the wall, a desk
// below them and the arrow back to the puzzle room painted on the floor), the small door in the puzzle
// room that leads there, the cases of the torn note, the plate, the toggles, the anagram and the
// manacles, and the hairpin lying on the desk.

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"
#include "tools/demo_art/room_palette.h"

#include <cmath>
#include <string>
#include <vector>

namespace DemoArt
{
namespace
{

using namespace RoomPalette;

bool Study(const std::string& path)
{
    TCanvas canvas(1024, 768);
    // Green striped paper above the wainscot, a beam along the ceiling, boards on the floor.
    canvas.Paint(Rect(0, 0, 1024, 440), Vertical(Rgb(70, 92, 78), Rgb(50, 68, 58), 440));
    for (int x = 0; x < 1024; x += 48)
        canvas.PaintIn(x, 40, x + 12, 440, Rect(float(x), 40, float(x + 10), 440),
                       Plain(Rgb(255, 255, 255, 14)));
    canvas.PaintIn(0, 0, 1024, 44, Rect(0, 0, 1024, 40), Vertical(Rgb(70, 46, 28), Rgb(48, 30, 18), 40));
    canvas.PaintIn(0, 360, 1024, 440, Rect(0, 362, 1024, 440),
                   Vertical(Rgb(96, 64, 40), Rgb(70, 46, 28), 440));
    canvas.PaintIn(0, 356, 1024, 366, Rect(0, 358, 1024, 364), Plain(Rgb(120, 84, 52)));
    Boards(canvas, 0, 440, 1024, 768, 52, false, Rgb(124, 86, 54), Rgb(86, 56, 34));
    // The desk: its top, its front with two drawers and their brass knobs, its shadow on the floor.
    canvas.PaintIn(280, 600, 800, 660, Ellipse(540, 628, 250, 22), Plain(Rgb(0, 0, 0, 70)));
    canvas.PaintIn(300, 470, 780, 500, Rect(300, 474, 780, 496), Vertical(Rgb(150, 102, 62), kWood, 496));
    canvas.PaintIn(300, 490, 780, 630, Rect(316, 496, 764, 624), Plain(kDarkWood));
    for (int drawer = 0; drawer < 2; ++drawer)
    {
        const float left = 330.0f + float(drawer) * 220;
        canvas.PaintIn(int(left), 500, int(left) + 200, 560, Rect(left, 506, left + 200, 556),
                       Vertical(Rgb(132, 88, 54), Rgb(100, 66, 40), 556));
        canvas.PaintIn(int(left) + 90, 520, int(left) + 110, 542, Disc(left + 100, 531, 6), Plain(kBrass));
    }
    // A green blotter on the desk, where the hairpin and the glue lie.
    canvas.PaintIn(380, 472, 700, 482, Rect(380, 474, 700, 480), Plain(Rgb(60, 110, 70)));
    // The arrow on the floor that leads back to the puzzle room.
    const std::vector<std::pair<float, float>> arrow = {{250, 700}, {294, 662}, {294, 684}, {346, 684},
                                                        {346, 716}, {294, 716}, {294, 738}};
    canvas.PaintIn(
        240, 650, 360, 750, [arrow](float x, float y) { return InPolygon(arrow, x, y); },
        Plain(Rgb(236, 214, 150, 220)));
    // A lamp hanging from the beam.
    canvas.PaintIn(200, 40, 840, 380, Ellipse(520, 170, 320, 200),
                   [](float x, float y)
                   {
                       const float d = std::sqrt((x - 520) * (x - 520) / (320.0f * 320.0f) +
                                                 (y - 170) * (y - 170) / (200.0f * 200.0f));
                       return Rgb(255, 230, 170, int(36 * (1.0f - std::min(d, 1.0f))));
                   });
    canvas.PaintIn(516, 40, 524, 80, Rect(518, 40, 522, 78), Plain(kDarkWood));
    canvas.PaintIn(490, 74, 550, 104, Ellipse(520, 90, 26, 14), Plain(kBrass));
    return canvas.Save(path);
}

// The small door from the puzzle room into the study: panels, a brass knob and a name plate.
bool StudyDoor(const std::string& path)
{
    constexpr float width = 140, height = 190;
    TCanvas canvas(static_cast<int>(width), static_cast<int>(height));
    canvas.Paint(RoundedBox(width, height, 8), Plain(kDarkWood));
    canvas.Paint(RoundedBox(width, height, 8, 6), Vertical(Rgb(150, 102, 62), kWood, height));
    for (int panel = 0; panel < 2; ++panel)
    {
        const float top = 40.0f + float(panel) * 74;
        canvas.Paint(
            [=](float x, float y) {
                return Rect(24, top, width - 24, top + 62)(x, y) &&
                       !Rect(28, top + 4, width - 28, top + 58)(x, y);
            },
            Plain(kDarkWood));
    }
    canvas.Paint(Rect(44, 14, 96, 30), Plain(kBrass));
    canvas.Paint(Rect(50, 20, 90, 24), Plain(Rgb(120, 90, 40)));
    canvas.Paint(Disc(width - 22, 110, 6), Plain(kBrass));
    return canvas.Save(path);
}

// Two torn pieces of a note with a digit on each.
void TornNoteEmblem(TCanvas& canvas, float cx, float cy)
{
    for (int piece = 0; piece < 2; ++piece)
    {
        const float left = cx - 40 + float(piece) * 42, top = cy - 24 + float(piece) * 10;
        const std::vector<std::pair<float, float>> paper = {{left, top},
                                                            {left + 36, top + 4},
                                                            {left + 32, top + 18},
                                                            {left + 38, top + 40},
                                                            {left + 2, top + 44}};
        canvas.Paint([paper](float x, float y) { return InPolygon(paper, x, y); }, Plain(kPaper));
    }
    // "3" and "8" as strokes.
    canvas.Paint(Segment(cx - 28, cy - 14, cx - 18, cy - 14, 1.6f), Plain(kInk));
    canvas.Paint(Segment(cx - 18, cy - 14, cx - 18, cy + 6, 1.6f), Plain(kInk));
    canvas.Paint(Segment(cx - 26, cy - 4, cx - 18, cy - 4, 1.6f), Plain(kInk));
    canvas.Paint(Segment(cx - 28, cy + 6, cx - 18, cy + 6, 1.6f), Plain(kInk));
    canvas.Paint(Ring(cx + 20, cy - 2, 5.5f, 3.8f), Plain(kInk));
    canvas.Paint(Ring(cx + 20, cy + 10, 6.5f, 4.8f), Plain(kInk));
}

// A plate broken along its cracks.
void PlateEmblem(TCanvas& canvas, float cx, float cy)
{
    canvas.Paint(Disc(cx, cy, 40), Plain(Rgb(232, 228, 220)));
    canvas.Paint(Ring(cx, cy, 32, 29), Plain(Rgb(90, 120, 190)));
    const float points[][2] = {{-40, -6}, {-14, -2}, {0, -18}, {18, -6}, {40, 4}};
    for (int i = 0; i + 1 < 5; ++i)
        canvas.Paint(
            Segment(cx + points[i][0], cy + points[i][1], cx + points[i + 1][0], cy + points[i + 1][1], 1.4f),
            Plain(Rgb(70, 60, 56)));
    canvas.Paint(Segment(cx - 14, cy - 2, cx - 6, cy + 38, 1.4f), Plain(Rgb(70, 60, 56)));
}

// Three switches, the middle one on.
void TogglesEmblem(TCanvas& canvas, float cx, float cy)
{
    for (int i = 0; i < 3; ++i)
    {
        const float x = cx - 30 + float(i) * 30;
        const bool on = i == 1;
        canvas.Paint(Rect(x - 11, cy - 26, x + 11, cy + 26), Plain(Rgb(110, 116, 126)));
        canvas.Paint(Disc(x, cy - 16, 4), Plain(on ? Rgb(60, 210, 80) : Rgb(200, 50, 40)));
        const float tip = on ? cy - 2 : cy + 20;
        canvas.Paint(Segment(x, cy + 8, x, tip, 2.2f), Plain(Rgb(230, 230, 236)));
    }
}

// Two letter tiles out of order.
void AnagramEmblem(TCanvas& canvas, float cx, float cy)
{
    for (int tile = 0; tile < 2; ++tile)
    {
        const float left = cx - 38 + float(tile) * 40, top = cy - 18 - float(tile) * 8;
        canvas.Paint([=](float x, float y) { return RoundedBox(34, 34, 5)(x - left, y - top); },
                     Plain(Rgb(240, 226, 190)));
    }
    // "T" on the first tile, "A" on the second.
    canvas.Paint(Segment(cx - 31, cy - 10, cx - 11, cy - 10, 1.8f), Plain(kInk));
    canvas.Paint(Segment(cx - 21, cy - 10, cx - 21, cy + 10, 1.8f), Plain(kInk));
    canvas.Paint(Segment(cx + 19, cy - 20, cx + 11, cy + 2, 1.8f), Plain(kInk));
    canvas.Paint(Segment(cx + 19, cy - 20, cx + 27, cy + 2, 1.8f), Plain(kInk));
    canvas.Paint(Segment(cx + 14, cy - 6, cx + 24, cy - 6, 1.8f), Plain(kInk));
}

// Two cuffs joined by a chain.
void ManaclesEmblem(TCanvas& canvas, float cx, float cy)
{
    const TRgba iron = Rgb(170, 174, 184);
    canvas.Paint(Ring(cx - 24, cy + 8, 17, 12), Plain(iron));
    canvas.Paint(Ring(cx + 24, cy + 8, 17, 12), Plain(iron));
    for (int link = 0; link < 3; ++link)
        canvas.Paint(Ring(cx - 8 + float(link) * 8, cy - 10 + float(link % 2) * 3, 4.5f, 2.5f), Plain(iron));
    canvas.Paint(Rect(cx - 27, cy + 20, cx - 21, cy + 27), Plain(Rgb(60, 60, 70)));
    canvas.Paint(Rect(cx + 21, cy + 20, cx + 27, cy + 27), Plain(Rgb(60, 60, 70)));
}

// The hairpin lying on the desk (and in the inventory).
bool HairpinItem(const std::string& path)
{
    TCanvas canvas(48, 48);
    const TRgba wire = Rgb(50, 40, 34);
    const float angle = -kPi / 5;
    const float dx = std::cos(angle), dy = std::sin(angle);
    const float nx = -dy * 3.0f, ny = dx * 3.0f;
    const float x0 = 24 - dx * 18, y0 = 24 - dy * 18, x1 = 24 + dx * 18, y1 = 24 + dy * 18;
    canvas.Paint(Segment(x0 + nx, y0 + ny, x1 + nx, y1 + ny, 1.6f), Plain(wire));
    canvas.Paint(Segment(x0 - nx, y0 - ny, x1 - nx, y1 - ny, 1.6f), Plain(wire));
    canvas.Paint(Disc(x1, y1, 3.5f), Plain(wire));
    canvas.Paint(Disc(x0 - dx * 2, y0 - dy * 2, 3.5f), Plain(Rgb(200, 170, 60)));
    return canvas.Save(path);
}

} // namespace

bool StudyPictures(const std::string& assets)
{
    const std::string folder = assets + "/images/level_2/";
    bool ok = Study(folder + "study.png");
    ok &= StudyDoor(folder + "door_study.png");
    ok &= PuzzleRoomCase(folder + "case_torn_note.png", &TornNoteEmblem);
    ok &= PuzzleRoomCase(folder + "case_plate.png", &PlateEmblem);
    ok &= PuzzleRoomCase(folder + "case_toggles.png", &TogglesEmblem);
    ok &= PuzzleRoomCase(folder + "case_anagram.png", &AnagramEmblem);
    ok &= PuzzleRoomCase(folder + "case_manacles.png", &ManaclesEmblem);
    ok &= HairpinItem(folder + "hairspin.png");
    return ok;
}

} // namespace DemoArt
