// The smaller pieces of the demo: the attic's nail file and the trap door in its roof (a sheet of four
// cells, the keyhole's glint moving across, cut by the game into frames), the plate's pieces and the
// cloth on the study's desk they are laid out on (a sheet of two cells: bare, and with the pieces), and
// the back of the main menu's hint frame.

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"

namespace DemoArt
{
namespace
{

const TRgba kSteel = Rgb(170, 176, 186);
const TRgba kSteelDark = Rgb(96, 100, 110);

// A nail file lying aslant: a steel blade with a cross-hatched face and a dark handle.
bool NailFile(const std::string& path)
{
    TCanvas canvas(60, 24);
    canvas.Paint(Segment(6, 18, 40, 6, 3.2f), Plain(kSteelDark));
    canvas.Paint(Segment(7, 17, 39, 6, 2.2f), Plain(kSteel));
    for (int i = 0; i < 7; ++i)
    {
        const float x = 12.0f + float(i) * 4.0f, y = 15.0f - float(i) * 1.4f;
        canvas.Paint(Segment(x - 1, y - 1.5f, x + 1, y + 1.5f, 0.4f), Plain(kSteelDark));
    }
    canvas.Paint(Segment(40, 6, 54, 2, 3.4f), Plain(Rgb(70, 40, 34)));
    return canvas.Save(path);
}

// The trap door in the attic's roof with its keyhole, in four cells side by side: the same door with a
// glint that crosses the keyhole's brass plate from cell to cell.
bool TrapDoorSheet(const std::string& path)
{
    constexpr int kCell = 96, kHeight = 80;
    TCanvas canvas(kCell * 4, kHeight);
    for (int cell = 0; cell < 4; ++cell)
    {
        const float left = float(cell * kCell);
        canvas.PaintIn(cell * kCell, 0, cell * kCell + kCell, kHeight, Rect(left + 4, 4, left + 92, 76),
                       Plain(Rgb(62, 42, 30)));
        Boards(canvas, cell * kCell + 8, 8, cell * kCell + 88, 72, 16, true, Rgb(120, 84, 54),
               Rgb(84, 58, 38));
        canvas.PaintIn(cell * kCell, 0, cell * kCell + kCell, kHeight, Rect(left + 8, 22, left + 88, 28),
                       Plain(Rgb(54, 54, 60)));
        canvas.PaintIn(cell * kCell, 0, cell * kCell + kCell, kHeight, Rect(left + 8, 52, left + 88, 58),
                       Plain(Rgb(54, 54, 60)));
        // The brass plate and the keyhole.
        canvas.PaintIn(cell * kCell, 0, cell * kCell + kCell, kHeight, Rect(left + 38, 30, left + 58, 50),
                       Plain(Rgb(200, 156, 70)));
        canvas.PaintIn(cell * kCell, 0, cell * kCell + kCell, kHeight, Disc(left + 48, 37, 3.5f),
                       Plain(Rgb(24, 16, 12)));
        canvas.PaintIn(cell * kCell, 0, cell * kCell + kCell, kHeight,
                       Rect(left + 46.5f, 37, left + 49.5f, 45), Plain(Rgb(24, 16, 12)));
        const float glint = left + 36.0f + float(cell) * 8.0f;
        canvas.PaintIn(
            cell * kCell, 0, cell * kCell + kCell, kHeight,
            [=](float x, float y)
            { return x >= left + 38 && x <= left + 58 && NearSegment(x, y, glint, 50, glint + 8, 30, 1.6f); },
            Plain(Rgb(255, 240, 200, 200)));
    }
    return canvas.Save(path);
}

// One shard of the plate: a white wedge with a blue rim line.
void Shard(TCanvas& canvas, const std::vector<std::pair<float, float>>& points)
{
    canvas.Paint([&](float x, float y) { return InPolygon(points, x, y); }, Plain(Rgb(236, 234, 226)));
    for (size_t i = 0; i + 1 < points.size(); ++i)
        canvas.Paint(
            Segment(points[i].first, points[i].second, points[i + 1].first, points[i + 1].second, 0.8f),
            Plain(Rgb(120, 130, 150)));
}

// The plate's pieces heaped together (on the floor and in the inventory).
bool PlatePieces(const std::string& path)
{
    TCanvas canvas(56, 40);
    Shard(canvas, {{4, 22}, {22, 8}, {30, 26}, {4, 22}});
    Shard(canvas, {{24, 30}, {40, 6}, {52, 24}, {24, 30}});
    Shard(canvas, {{12, 36}, {26, 30}, {34, 38}, {12, 36}});
    canvas.Paint(Segment(26, 14, 36, 12, 1.0f), Plain(Rgb(70, 100, 190)));
    return canvas.Save(path);
}

// The cloth on the desk, in two cells: bare, and with the plate's pieces laid out on it.
bool ClothSheet(const std::string& path)
{
    constexpr int kCell = 96, kHeight = 40;
    TCanvas canvas(kCell * 2, kHeight);
    for (int cell = 0; cell < 2; ++cell)
    {
        const float left = float(cell * kCell);
        canvas.PaintIn(
            cell * kCell, 0, cell * kCell + kCell, kHeight,
            [=](float x, float y)
            {
                return InPolygon(
                    {{left + 12, 6}, {left + 90, 8}, {left + 84, 36}, {left + 4, 34}, {left + 12, 6}}, x, y);
            },
            Vertical(Rgb(190, 60, 56), Rgb(140, 40, 40), float(kHeight)));
        for (int stripe = 0; stripe < 4; ++stripe)
        {
            const float y = 12.0f + float(stripe) * 6.0f;
            canvas.PaintIn(cell * kCell, 0, cell * kCell + kCell, kHeight,
                           Segment(left + 10, y, left + 86, y + 1, 0.6f), Plain(Rgb(236, 210, 170, 160)));
        }
        if (cell == 0) continue;
        for (const auto& [px0, py0] :
             {std::pair{30.0f, 18.0f}, std::pair{50.0f, 14.0f}, std::pair{66.0f, 24.0f}})
            canvas.PaintIn(
                cell * kCell, 0, cell * kCell + kCell, kHeight,
                [=, x = px0, y = py0](float px, float py)
                {
                    return InPolygon({{left + x - 9, y + 6},
                                      {left + x, y - 8},
                                      {left + x + 9, y + 5},
                                      {left + x - 9, y + 6}},
                                     px, py);
                },
                Plain(Rgb(236, 234, 226)));
    }
    return canvas.Save(path);
}

} // namespace

bool ExtrasPictures(const std::string& assets)
{
    bool ok = NailFile(assets + "/images/level_1/nail_file.png");
    ok &= TrapDoorSheet(assets + "/images/level_1/trap_door.png");
    ok &= PlatePieces(assets + "/images/level_2/plate_pieces.png");
    ok &= ClothSheet(assets + "/images/level_2/cloth.png");
    return ok;
}

} // namespace DemoArt
