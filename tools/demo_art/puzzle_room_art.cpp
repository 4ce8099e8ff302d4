// The puzzle room of the demo's second level: the room, the four cases on its wall (each with its
// puzzle's emblem behind glass and a lamp that is lit once the puzzle is solved, the two frames side by
// side) and the door out (shut with a padlock, then open).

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

// Each case picture holds two frames of this size side by side, so its canvas is 2 * 140 = 280
// wide; the glass and emblem positions in Case are counted from a frame's left edge.
constexpr int kCaseWidth = 140;
constexpr int kCaseHeight = 190;

// Shapes are painted in order and each covers what lies under it, so the plaster comes first and
// the beam, wainscot, rail and panels are laid over it.
bool Room(const std::string& path)
{
    TCanvas canvas(1024, 768);
    // Plaster above the wainscot, a beam along the ceiling, boards on the floor, a rug in the middle.
    canvas.Paint(Rect(0, 0, 1024, 440), Vertical(Rgb(78, 86, 100), Rgb(56, 62, 76), 440));
    // The first four numbers give a box that encloses the shape after them, here 0..1024 by 0..44
    // around a beam 40 tall.
    canvas.PaintIn(0, 0, 1024, 44, Rect(0, 0, 1024, 40), Vertical(Rgb(70, 46, 28), Rgb(48, 30, 18), 40));
    // The wainscot starts at 362, covering the plaster's lower rows, which the plaster rectangle
    // had filled down to 440.
    canvas.PaintIn(0, 360, 1024, 440, Rect(0, 362, 1024, 440),
                   Vertical(Rgb(96, 64, 40), Rgb(70, 46, 28), 440));
    // The rail spans 358..364, so it is painted after the wainscot to lie over its top two rows.
    canvas.PaintIn(0, 356, 1024, 366, Rect(0, 358, 1024, 364), Plain(Rgb(120, 84, 52)));
    // Panel outlines start at x = 30 and repeat every 120 px: 30, 150, ... 990, nine in all.
    for (int x = 30; x < 1024; x += 120)
        canvas.PaintIn(
            x, 372, x + 100, 432,
            [x](float px, float py)
            {
                // A panel's border is its outer rectangle minus one inset by 3 px, leaving a frame
                // 3 px wide and the wainscot showing through the middle.
                return Rect(float(x), 374, float(x + 96), 430)(px, py) &&
                       !Rect(float(x + 3), 377, float(x + 93), 427)(px, py);
            },
            Plain(Rgb(58, 38, 22)));
    Boards(canvas, 0, 440, 1024, 768, 46, false, Rgb(132, 92, 58), Rgb(92, 60, 36));
    // The rug is three layers, each drawn over the one before: a dark edge, a lighter field, then
    // a gold band between two slightly smaller ellipses.
    canvas.PaintIn(200, 560, 760, 740, Ellipse(480, 650, 270, 80), Plain(Rgb(120, 44, 40)));
    canvas.PaintIn(200, 560, 760, 740, Ellipse(480, 650, 250, 68), Plain(Rgb(150, 64, 52)));
    canvas.PaintIn(
        200, 560, 760, 740,
        [](float x, float y)
        { return InEllipse(x, y, 480, 650, 226, 56) && !InEllipse(x, y, 480, 650, 218, 50); },
        Plain(Rgb(210, 170, 90)));
    // A lamp hanging from the beam throws a soft light on the wall, fading outwards.
    canvas.PaintIn(200, 40, 800, 360, Ellipse(500, 150, 300, 190),
                   [](float x, float y)
                   {
                       // d is the distance from (500, 150) scaled by the ellipse's radii: 0 at the
                       // centre and 1 on its edge; halfway out d = 0.5 gives alpha 40 * 0.5 = 20,
                       // and the min keeps alpha from going negative.
                       const float d = std::sqrt((x - 500) * (x - 500) / (300.0f * 300.0f) +
                                                 (y - 150) * (y - 150) / (190.0f * 190.0f));
                       return Rgb(255, 230, 170, int(40 * (1.0f - std::min(d, 1.0f))));
                   });
    // The lamp's rod hangs from the beam's lower edge at y = 40, then its brass shade and, over
    // that, the bright bulb.
    canvas.PaintIn(496, 40, 504, 80, Rect(498, 40, 502, 78), Plain(kDarkWood));
    canvas.PaintIn(470, 74, 530, 104, Ellipse(500, 90, 26, 14), Plain(kBrass));
    canvas.PaintIn(480, 90, 520, 116, Disc(500, 100, 11), Plain(Rgb(255, 238, 190)));
    return canvas.Save(path);
}

// The emblem of a puzzle inside the glass, centred on (cx, cy).
using TEmblem = void (*)(TCanvas& canvas, float cx, float cy);

// Four arms at 0, 90, 180 and 270 degrees, each a bar from 14 to 44 px out with balls at 24 and
// 38; a ball's colour is (arm + ball) % 4, so arm 0 gets colours 0 and 1 and arm 3 gets 3 and 0.
void LockEmblem(TCanvas& canvas, float cx, float cy)
{
    const TRgba balls[] = {Rgb(80, 130, 230), Rgb(90, 190, 110), Rgb(240, 200, 70), Rgb(170, 100, 210)};
    for (int arm = 0; arm < 4; ++arm)
    {
        const float dx = std::cos(float(arm) * kPi / 2), dy = std::sin(float(arm) * kPi / 2);
        canvas.Paint(Segment(cx + dx * 14, cy + dy * 14, cx + dx * 44, cy + dy * 44, 6),
                     Plain(Rgb(150, 150, 160)));
        for (int ball = 0; ball < 2; ++ball)
            canvas.Paint(Disc(cx + dx * (24 + 14 * float(ball)), cy + dy * (24 + 14 * float(ball)), 6),
                         Plain(balls[(arm + ball) % 4]));
    }
    // The hub is drawn last, covering the bars' inner ends.
    canvas.Paint(Disc(cx, cy, 13), Plain(Rgb(200, 200, 210)));
    canvas.Paint(Disc(cx, cy, 8), Plain(Rgb(90, 90, 100)));
}

void CirclesEmblem(TCanvas& canvas, float cx, float cy)
{
    const TRgba rims[] = {Rgb(230, 120, 90), Rgb(110, 190, 230), Rgb(150, 220, 120)};
    for (int i = 0; i < 3; ++i)
    {
        // The three ring centres lie 16 px from (cx, cy) at -90, 30 and 150 degrees.
        const float angle = -kPi / 2 + float(i) * 2 * kPi / 3;
        const float x = cx + std::cos(angle) * 16, y = cy + std::sin(angle) * 16;
        canvas.Paint(Ring(x, y, 26, 22), Plain(rims[i]));
        for (int ball = 0; ball < 6; ++ball)
        {
            const float b = float(ball) * kPi / 3;
            // Six balls per ring, one every 60 degrees at radius 24, between the ring's 22 and 26.
            canvas.Paint(Disc(x + std::cos(b) * 24, y + std::sin(b) * 24, 3.5f), Plain(Rgb(240, 236, 220)));
        }
    }
}

void CableEmblem(TCanvas& canvas, float cx, float cy)
{
    const float points[][2] = {{-40, -40}, {-40, -10}, {0, -10}, {0, 20}, {30, 20}};
    // Five points joined by four segments make the stepped cable, ending at (30, 20).
    for (int i = 0; i + 1 < 5; ++i)
        canvas.Paint(
            Segment(cx + points[i][0], cy + points[i][1], cx + points[i + 1][0], cy + points[i + 1][1], 4),
            Plain(Rgb(230, 140, 60)));
    canvas.Paint(Rect(cx + 24, cy + 14, cx + 36, cy + 26), Plain(Rgb(120, 120, 130)));
    canvas.Paint(Disc(cx + 30, cy + 38, 12), Plain(Rgb(255, 236, 150)));
    // The grey band is painted after the pale disc, over its top where it meets the block at the
    // cable's end.
    canvas.Paint(Rect(cx + 24, cy + 24, cx + 36, cy + 30), Plain(Rgb(160, 160, 170)));
}

void LizardEmblem(TCanvas& canvas, float cx, float cy)
{
    // Hexagons of radius 14 with a corner at angle 0 are about 24 px tall, so centres 26 px apart
    // leave a thin gap between neighbours.
    const float centres[][2] = {{0, 0}, {23, 13}, {0, 26}, {-23, 13}, {-23, -13}, {0, -26}, {23, -13}};
    for (int i = 0; i < 7; ++i)
    {
        std::vector<std::pair<float, float>> hexagon;
        for (int corner = 0; corner < 6; ++corner)
        {
            const float angle = float(corner) * kPi / 3;
            hexagon.emplace_back(cx + centres[i][0] + std::cos(angle) * 14,
                                 cy + centres[i][1] + std::sin(angle) * 14);
        }
        canvas.Paint(
            [hexagon](float x, float y) { return InPolygon(hexagon, x, y); },
            Plain(i == 0 ? Rgb(120, 190, 90) : Mix(Rgb(90, 160, 70), Rgb(160, 210, 110), float(i) / 7)));
    }
    canvas.Paint(Disc(cx + 4, cy - 4, 3), Plain(Rgb(30, 40, 20)));
}

// A prism turning a beam that comes from the left down and out.
void PrismEmblem(TCanvas& canvas, float cx, float cy)
{
    // The beam bends at (cx + 4, cy - 8), which lies on the line y = x - 12 through the prism's
    // long face, so the bend sits on the bright mirror edge drawn last.
    canvas.Paint(Segment(cx - 44, cy - 8, cx + 4, cy - 8, 3.5f), Plain(Rgb(255, 80, 60)));
    canvas.Paint(Segment(cx + 4, cy - 8, cx + 4, cy + 44, 3.5f), Plain(Rgb(255, 80, 60)));
    const std::vector<std::pair<float, float>> prism = {
        {cx - 14, cy - 26}, {cx + 22, cy - 26}, {cx + 22, cy + 10}};
    canvas.Paint([prism](float x, float y) { return InPolygon(prism, x, y); }, Plain(Rgb(170, 215, 245)));
    canvas.Paint(Segment(cx - 14, cy - 26, cx + 22, cy + 10, 1.5f), Plain(Rgb(250, 252, 255)));
}

// A case: wood round a glass front with the emblem; its lamp dark (frame 0) or lit (frame 1).
bool Case(const std::string& path, TEmblem emblem)
{
    TCanvas canvas(2 * kCaseWidth, kCaseHeight);
    for (int frame = 0; frame < 2; ++frame)
    {
        // Frame n starts at n * 140; box shifts a RoundedBox by that offset so one shape serves
        // both frames.
        const float left = float(frame * kCaseWidth);
        const auto box = [left](float radius, float inset)
        {
            const auto shape = RoundedBox(float(kCaseWidth), float(kCaseHeight), radius, inset);
            return [shape, left](float x, float y) { return shape(x - left, y); };
        };
        canvas.Paint(box(10, 0), Plain(kDarkWood));
        canvas.Paint(box(10, 4), Vertical(Mix(kWood, Rgb(255, 255, 255), 0.1f), kWood, float(kCaseHeight)));
        // The glass spans 16..124 by 36..172, whose centre (70, 104) is where the emblem is
        // placed.
        canvas.Paint(Rect(left + 16, 36, left + 124, 172), Plain(kDarkWood));
        canvas.Paint(Rect(left + 19, 39, left + 121, 169), Vertical(Rgb(34, 42, 52), Rgb(22, 28, 36), 170));
        // The emblem goes on after the glass and before the gleam, so the gleam lies over it.
        emblem(canvas, left + 70, 104);
        // The glass's gleam.
        canvas.Paint(Segment(left + 30, 150, left + 60, 50, 3), Plain(Rgb(255, 255, 255, 40)));
        const TRgba lamp = frame == 0 ? Rgb(90, 60, 50) : Rgb(140, 255, 130);
        // Only the lit frame gets the translucent halo of radius 13, under the brass rim of radius
        // 8 and the lamp of radius 6.
        if (frame == 1) canvas.Paint(Disc(left + 70, 19, 13), Plain(Rgb(140, 255, 130, 90)));
        canvas.Paint(Disc(left + 70, 19, 8), Plain(kBrass));
        canvas.Paint(Disc(left + 70, 19, 6), Plain(lamp));
    }
    return canvas.Save(path);
}

// The door out: shut with a padlock (frame 0), then open on a lit hall (frame 1).
bool Door(const std::string& path)
{
    constexpr int width = 170, height = 400;
    TCanvas canvas(2 * width, height);
    for (int frame = 0; frame < 2; ++frame)
    {
        const float left = float(frame * width);
        // The dark wood fills the whole frame first; the leaf or the opening is then inset 12 px
        // on the left, top and right, reaching the bottom.
        canvas.Paint(Rect(left, 0, left + width, height), Plain(kDarkWood));
        if (frame == 0)
        {
            canvas.Paint(Rect(left + 12, 12, left + width - 12, height),
                         Vertical(Rgb(140, 94, 56), kWood, float(height)));
            for (int panel = 0; panel < 2; ++panel)
            {
                // Two panel outlines 140 tall, with tops at 40 and 210, each a 6 px border.
                const float top = 40.0f + float(panel) * 170;
                canvas.Paint(
                    [=](float x, float y)
                    {
                        return Rect(left + 34, top, left + width - 34, top + 140)(x, y) &&
                               !Rect(left + 40, top + 6, left + width - 40, top + 134)(x, y);
                    },
                    Plain(kDarkWood));
            }
            // On the shut door: the knob at y = 216, the padlock's ring at 240, its body 244..272
            // and the keyhole at 256, all 34 px in from the right.
            canvas.Paint(Disc(left + width - 34, 216, 8), Plain(kBrass));
            canvas.Paint(Ring(left + width - 34, 240, 12, 8), Plain(Rgb(170, 170, 180)));
            canvas.Paint(Rect(left + width - 50, 244, left + width - 18, 272), Plain(Rgb(150, 150, 160)));
            canvas.Paint(Disc(left + width - 34, 256, 4), Plain(Rgb(40, 40, 48)));
        }
        else
        {
            canvas.Paint(Rect(left + 12, 12, left + width - 12, height),
                         Vertical(Rgb(255, 226, 160), Rgb(200, 150, 90), float(height)));
            // In the open frame a wooden strip 28 px wide runs down the left of the lit opening.
            canvas.Paint(Rect(left + 12, 12, left + 40, height),
                         Vertical(Rgb(120, 80, 48), Rgb(96, 62, 36), float(height)));
        }
    }
    return canvas.Save(path);
}

} // namespace

// Exposes Case through pictures.h; TCaseEmblem and TEmblem are the same function pointer type, so
// the emblem passes straight through.
bool PuzzleRoomCase(const std::string& path, TCaseEmblem emblem)
{
    return Case(path, emblem);
}

bool PuzzleRoomPictures(const std::string& assets)
{
    // Every picture is attempted, since &= evaluates each call; the result is false if any Save
    // reported failure.
    const std::string folder = assets + "/images/level_2/";
    bool ok = Room(folder + "puzzle_room.png");
    ok &= Case(folder + "case_lock.png", &LockEmblem);
    ok &= Case(folder + "case_circles.png", &CirclesEmblem);
    ok &= Case(folder + "case_cable.png", &CableEmblem);
    ok &= Case(folder + "case_box_lizard.png", &LizardEmblem);
    ok &= Case(folder + "case_prism.png", &PrismEmblem);
    ok &= Door(folder + "door_out.png");
    return ok;
}

} // namespace DemoArt
