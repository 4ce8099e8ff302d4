// The keeper's house, the demo's third level: the living room (the television, the low table, the
// terrarium, the cabinet with the TV guide), the kitchen (the cooker, the shelf, the hook) and the
// library (the shelves with their rail, the desk, the lever, the letter board and the key box), and what
// the player meets there: the lizards, the keys, the herbs, the hairnet, the pipette, the ladder, the safe
// (shut and open), the letter board and the key box on the wall as their close-ups leave them, the open
// drawer with the diary, the pot on the cooker (with the herbs put in, and boiling) and the close-ups of
// the table, the remote, the telephone, the hairnet card, the cooker (its pot and the herbs put in), the
// key box, the diary, the letter board (with the alphabet strips of its close-up and of the wall), the
// ladder's lever and the safe.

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

const TRgba kIron = Rgb(96, 100, 110);
const TRgba kGlass = Rgb(170, 210, 220, 110);

// The letter board's alphabet strips: the close-up's letters are 80 x 96, the wall's the same drawn
// smaller, four tiles on the board from these places (library_scr.xml puts the letters there).
constexpr float kWallLetterScale = 0.375f;
constexpr float kWallTileWidth = 80 * kWallLetterScale;
constexpr float kWallTileHeight = 96 * kWallLetterScale;
constexpr float kWallTileLeft = 14;
constexpr float kWallTileStep = kWallTileWidth + 4;
constexpr float kWallTileTop = 32;

// A wall above boards, with a skirting board between.
void WallAndFloor(TCanvas& canvas, const TRgba& top, const TRgba& bottom, int floorAt)
{
    canvas.Paint(Rect(0, 0, 1024, float(floorAt)), Vertical(top, bottom, float(floorAt)));
    canvas.PaintIn(0, floorAt - 14, 1024, floorAt, Rect(0, float(floorAt - 12), 1024, float(floorAt)),
                   Plain(kDarkWood));
    Boards(canvas, 0, floorAt, 1024, 768, 48, false, Rgb(128, 88, 56), Rgb(88, 58, 36));
}

// A panelled door with a brass knob.
void Door(TCanvas& canvas, float left, float top, float right, float bottom)
{
    canvas.Paint(Rect(left - 8, top - 8, right + 8, bottom), Plain(kDarkWood));
    canvas.Paint(Rect(left, top, right, bottom), Vertical(Rgb(150, 102, 62), kWood, bottom));
    for (int panel = 0; panel < 2; ++panel)
    {
        const float y = top + 30 + float(panel) * (bottom - top - 60) / 2;
        const float h = (bottom - top - 90) / 2;
        canvas.Paint(
            [=](float x, float py)
            {
                return Rect(left + 20, y, right - 20, y + h)(x, py) &&
                       !Rect(left + 24, y + 4, right - 24, y + h - 4)(x, py);
            },
            Plain(kDarkWood));
    }
    canvas.Paint(Disc(right - 20, (top + bottom) / 2 + 10, 7), Plain(kBrass));
}

// The arrow painted on the floor that leads back.
void FloorArrow(TCanvas& canvas, float x, float y)
{
    const std::vector<std::pair<float, float>> arrow = {{x, y + 38},      {x + 44, y},      {x + 44, y + 22},
                                                        {x + 96, y + 22}, {x + 96, y + 54}, {x + 44, y + 54},
                                                        {x + 44, y + 76}};
    canvas.Paint([arrow](float px, float py) { return InPolygon(arrow, px, py); },
                 Plain(Rgb(236, 214, 150, 220)));
}

bool LivingRoom(const std::string& path)
{
    TCanvas canvas(1024, 768);
    WallAndFloor(canvas, Rgb(150, 120, 96), Rgb(120, 92, 72), 500);
    // Striped paper and a window with the evening outside.
    for (int x = 0; x < 1024; x += 40)
        canvas.PaintIn(x, 0, x + 14, 488, Rect(float(x), 0, float(x + 12), 488),
                       Plain(Rgb(255, 240, 220, 18)));
    canvas.Paint(Rect(300, 60, 500, 250), Plain(kDarkWood));
    canvas.Paint(Rect(308, 68, 492, 242), Vertical(Rgb(40, 50, 100), Rgb(220, 120, 80), 242));
    canvas.Paint(Rect(396, 68, 404, 242), Plain(kDarkWood));
    canvas.Paint(Rect(308, 151, 492, 159), Plain(kDarkWood));
    Door(canvas, 40, 170, 180, 560);
    Door(canvas, 850, 170, 990, 560);
    // The cabinet the television stands on, the TV guide on its right end.
    canvas.Paint(Rect(540, 380, 836, 470), Vertical(Rgb(140, 96, 60), kDarkWood, 470));
    canvas.Paint(Rect(550, 392, 680, 460), Plain(Rgb(92, 60, 36)));
    canvas.Paint(Rect(696, 392, 826, 460), Plain(Rgb(92, 60, 36)));
    canvas.Paint(Rect(790, 340, 830, 382), Plain(Rgb(200, 60, 50)));
    canvas.Paint(Rect(794, 346, 826, 352), Plain(Rgb(250, 240, 220)));
    canvas.Paint(Rect(794, 356, 826, 374), Plain(Rgb(90, 140, 200)));
    // The terrarium's stand and the low table with the remote and the telephone on it.
    canvas.Paint(Rect(230, 410, 390, 430), Plain(kDarkWood));
    canvas.Paint(Rect(240, 430, 252, 520), Plain(kDarkWood));
    canvas.Paint(Rect(368, 430, 380, 520), Plain(kDarkWood));
    canvas.Paint(Ellipse(380, 612, 150, 14), Plain(Rgb(0, 0, 0, 70)));
    canvas.Paint(Rect(240, 540, 520, 566), Vertical(Rgb(160, 110, 70), kWood, 566));
    canvas.Paint(Rect(256, 566, 272, 620), Plain(kDarkWood));
    canvas.Paint(Rect(488, 566, 504, 620), Plain(kDarkWood));
    canvas.Paint(Rect(300, 528, 318, 542), Plain(Rgb(40, 40, 46)));
    canvas.Paint(Rect(420, 522, 470, 542), Plain(Rgb(170, 40, 40)));
    return canvas.Save(path);
}

bool Television(const std::string& path)
{
    TCanvas canvas(440, 160);
    for (int frame = 0; frame < 2; ++frame)
    {
        const float left = float(frame) * 220;
        canvas.Paint(Rect(left + 4, 4, left + 216, 156), Plain(Rgb(60, 44, 30)));
        canvas.Paint(Rect(left + 16, 16, left + 176, 144), Plain(Rgb(24, 28, 30)));
        canvas.Paint(Disc(left + 196, 50, 9), Plain(kBrass));
        canvas.Paint(Disc(left + 196, 80, 9), Plain(kBrass));
        if (frame == 1)
            canvas.PaintIn(int(left) + 16, 16, int(left) + 176, 144, Rect(left + 16, 16, left + 176, 144),
                           [](float x, float y)
                           {
                               const float n = std::sin(x * 12.9898f + y * 78.233f) * 43758.5453f;
                               const int v = 90 + int(150 * (n - std::floor(n)));
                               return Rgb(v, v, v);
                           });
    }
    return canvas.Save(path);
}

bool TvNews(const std::string& path)
{
    TCanvas canvas(160, 128);
    canvas.Paint(Rect(0, 0, 160, 128), Vertical(Rgb(40, 80, 160), Rgb(20, 40, 100), 128));
    canvas.Paint(Disc(44, 50, 14), Plain(Rgb(230, 190, 150)));
    canvas.Paint(Ellipse(44, 96, 28, 30), Plain(Rgb(60, 60, 70)));
    canvas.Paint(Rect(0, 100, 160, 128), Plain(Rgb(200, 40, 40)));
    return canvas.Save(path);
}

// The terrarium empty, then with the three lizards put back in it, side by side.
bool Terrarium(const std::string& path, const std::string& lizardPath)
{
    TCanvas canvas(320, 110);
    for (int frame = 0; frame < 2; ++frame)
    {
        const float left = float(frame) * 160;
        canvas.Paint(Rect(left + 4, 10, left + 156, 106), Plain(kGlass));
        canvas.Paint(Rect(left + 8, 80, left + 152, 104), Plain(Rgb(150, 120, 70)));
        canvas.Paint(Ellipse(left + 40, 86, 16, 8), Plain(Rgb(120, 120, 110)));
        for (int lizard = 0; lizard < 3 * frame; ++lizard)
        {
            const float x = left + 50 + float(lizard) * 36, y = 72;
            canvas.Paint(Ellipse(x, y, 14, 5), Plain(Rgb(90, 170, 70)));
            canvas.Paint(Segment(x + 12, y, x + 24, y - 4, 2), Plain(Rgb(90, 170, 70)));
        }
        canvas.Paint(
            [=](float x, float y) {
                return Rect(left + 2, 8, left + 158, 108)(x, y) && !Rect(left + 6, 12, left + 154, 104)(x, y);
            },
            Plain(kIron));
        canvas.Paint(Rect(left, 4, left + 160, 12), Plain(kIron));
    }
    bool ok = canvas.Save(path);
    TCanvas lizard(64, 40);
    const TRgba green = Rgb(80, 170, 60);
    lizard.Paint(Ellipse(30, 20, 16, 7), Plain(green));
    lizard.Paint(Ellipse(48, 18, 7, 5), Plain(green));
    lizard.Paint(Segment(14, 20, 2, 28, 3), Plain(green));
    for (const float x : {22.0f, 38.0f})
    {
        lizard.Paint(Segment(x, 20, x - 4, 8, 2), Plain(green));
        lizard.Paint(Segment(x, 20, x - 4, 32, 2), Plain(green));
    }
    lizard.Paint(Disc(50, 16, 1.6f), Plain(Rgb(20, 20, 20)));
    ok &= lizard.Save(lizardPath);
    return ok;
}

// A key with a bow of its own colour.
bool Key(const std::string& path, const TRgba& bow)
{
    TCanvas canvas(56, 24);
    canvas.Paint(Ring(12, 12, 10, 5), Plain(bow));
    canvas.Paint(Rect(21, 10, 52, 14), Plain(kBrass));
    canvas.Paint(Rect(42, 14, 46, 21), Plain(kBrass));
    canvas.Paint(Rect(48, 14, 52, 19), Plain(kBrass));
    return canvas.Save(path);
}

bool Kitchen(const std::string& path)
{
    TCanvas canvas(1024, 768);
    WallAndFloor(canvas, Rgb(200, 206, 190), Rgb(170, 178, 160), 560);
    // Tiles behind the cooker.
    for (int y = 250; y < 548; y += 30)
        for (int x = 330; x < 690; x += 30)
            canvas.PaintIn(x, y, x + 30, y + 30,
                           Rect(float(x + 1), float(y + 1), float(x + 29), float(y + 29)),
                           Plain(Rgb(230, 236, 240)));
    // The cooker: its top, two burners, the oven door.
    canvas.Paint(Rect(380, 330, 640, 560), Plain(Rgb(220, 220, 214)));
    canvas.Paint(Rect(380, 330, 640, 350), Plain(Rgb(60, 60, 66)));
    canvas.Paint(Ring(450, 340, 26, 18), Plain(Rgb(30, 30, 30)));
    canvas.Paint(Ring(570, 340, 26, 18), Plain(Rgb(30, 30, 30)));
    canvas.Paint(Rect(400, 400, 620, 540), Plain(Rgb(70, 70, 76)));
    canvas.Paint(Rect(420, 420, 600, 500), Plain(Rgb(40, 36, 34)));
    for (int knob = 0; knob < 4; ++knob)
        canvas.Paint(Disc(420 + float(knob) * 60, 370, 9), Plain(Rgb(40, 40, 44)));
    // The shelf where the pipette stands, the window sill, the hook for the hairnet.
    canvas.Paint(Rect(160, 282, 360, 294), Plain(kWood));
    canvas.Paint(Rect(90, 120, 250, 330), Plain(Rgb(250, 250, 246)));
    canvas.Paint(Rect(100, 130, 240, 320), Vertical(Rgb(140, 190, 230), Rgb(200, 230, 250), 320));
    canvas.Paint(Rect(80, 320, 260, 334), Plain(Rgb(230, 230, 226)));
    canvas.Paint(Segment(880, 206, 880, 220, 3), Plain(kIron));
    canvas.Paint(Segment(760, 420, 980, 420, 6), Plain(kWood));
    FloorArrow(canvas, 860, 600);
    return canvas.Save(path);
}

// A pot of leaves in a clay pot.
bool Herbs(const std::string& path)
{
    TCanvas canvas(120, 40);
    const TRgba leaves[] = {Rgb(60, 150, 60), Rgb(110, 200, 150), Rgb(150, 170, 130)};
    for (int herb = 0; herb < 3; ++herb)
    {
        const float cx = 20 + float(herb) * 40;
        canvas.Paint(Rect(cx - 10, 26, cx + 10, 40), Plain(Rgb(190, 100, 60)));
        for (int leaf = 0; leaf < 5; ++leaf)
        {
            const float angle = -kPi / 2 + (float(leaf) - 2) * 0.5f;
            canvas.Paint(Ellipse(cx + std::cos(angle) * 9, 18 + std::sin(angle) * 9, 6, 4),
                         Plain(leaves[herb]));
        }
    }
    return canvas.Save(path);
}

bool Hairnet(const std::string& path, int size)
{
    TCanvas canvas(size, size);
    const float c = float(size) / 2, r = c - 4;
    canvas.Paint(Ring(c, c, r, r - 4), Plain(Rgb(150, 100, 170)));
    for (int line = -6; line <= 6; ++line)
    {
        const float at = float(line) * r / 7;
        const float half = std::sqrt(std::max(r * r - at * at, 0.0f)) - 2;
        canvas.Paint(Segment(c + at, c - half, c + at, c + half, 0.9f), Plain(Rgb(190, 150, 210, 200)));
        canvas.Paint(Segment(c - half, c + at, c + half, c + at, 0.9f), Plain(Rgb(190, 150, 210, 200)));
    }
    return canvas.Save(path);
}

// The pipette empty, then full of the pale green vinegar: 48 pixels high, as everything the closed
// inventory shows in a row.
bool Pipette(const std::string& path)
{
    TCanvas canvas(32, 48);
    for (int frame = 0; frame < 2; ++frame)
    {
        const float cx = 8 + float(frame) * 16;
        canvas.Paint(Ellipse(cx, 8, 5, 7), Plain(Rgb(200, 60, 50)));
        canvas.Paint(Rect(cx - 3.5f, 13, cx + 3.5f, 39), Plain(Rgb(220, 236, 240, 200)));
        canvas.Paint(Segment(cx, 39, cx, 47, 1.2f), Plain(Rgb(220, 236, 240, 220)));
        if (frame == 1) canvas.Paint(Rect(cx - 2.5f, 20, cx + 2.5f, 39), Plain(Rgb(170, 220, 90)));
    }
    return canvas.Save(path);
}

constexpr float kBayLeft = 80, kBayWidth = 140;

// The key box on the library's wall, 70 x 80 from the corner: shut, with its keyhole, or open as its
// close-up shows it (dark inside, the brass hook), the safe's key hanging there until it is taken.
void WallKeyBox(TCanvas& canvas, float left, float top, bool open, bool key)
{
    canvas.Paint(Rect(left, top, left + 70, top + 80), Plain(Rgb(120, 60, 40)));
    canvas.Paint(Rect(left + 6, top + 6, left + 64, top + 74),
                 Plain(open ? Rgb(60, 30, 20) : Rgb(150, 80, 50)));
    if (!open)
    {
        canvas.Paint(Disc(left + 35, top + 40, 6), Plain(Rgb(30, 20, 16)));
        return;
    }
    canvas.Paint(Segment(left + 35, top + 18, left + 35, top + 25, 1.2f), Plain(kBrass));
    if (!key) return;
    canvas.Paint(Ring(left + 30, top + 29, 3.5f, 1.8f), Plain(kIron));
    canvas.Paint(Rect(left + 33, top + 28, left + 44, top + 30), Plain(kBrass));
    canvas.Paint(Rect(left + 40, top + 30, left + 42, top + 33), Plain(kBrass));
}

// The key box as the library shows it over the wall: shut, open with the safe's key, open and empty.
bool WallKeyBoxes(const std::string& path)
{
    TCanvas canvas(210, 80);
    for (int frame = 0; frame < 3; ++frame)
        WallKeyBox(canvas, float(frame) * 70, 0, frame > 0, frame == 1);
    return canvas.Save(path);
}

bool Library(const std::string& path)
{
    TCanvas canvas(1024, 768);
    WallAndFloor(canvas, Rgb(90, 70, 60), Rgb(70, 54, 46), 640);
    // Four bays of shelves under the ladder's rail, full of books.
    canvas.Paint(Rect(kBayLeft - 10, 40, kBayLeft + 4 * kBayWidth + 10, 640), Plain(kDarkWood));
    canvas.Paint(Rect(kBayLeft - 20, 30, kBayLeft + 4 * kBayWidth + 20, 42), Plain(kBrass));
    const TRgba spines[] = {Rgb(150, 50, 40), Rgb(50, 90, 140), Rgb(60, 120, 70), Rgb(170, 140, 60),
                            Rgb(110, 60, 120)};
    for (int bay = 0; bay < 4; ++bay)
        for (int shelf = 0; shelf < 5; ++shelf)
        {
            const float left = kBayLeft + float(bay) * kBayWidth + 8, bottom = 150 + float(shelf) * 120;
            canvas.Paint(Rect(left - 8, bottom, left + kBayWidth - 8, bottom + 10), Plain(kWood));
            if (shelf == 0 && bay == 2) continue;
            for (int book = 0; book < 10; ++book)
            {
                const float x = left + float(book) * 12, h = 70 + float((book * 7 + bay * 3 + shelf) % 5) * 6;
                canvas.Paint(Rect(x, bottom - h, x + 10, bottom), Plain(spines[(book + bay + shelf) % 5]));
            }
        }
    // The desk beside the shelves with its drawer, left of the arrow back, which lies where the
    // kitchen's does: right of the remark line, whose cream it shares.
    canvas.Paint(Rect(664, 560, 844, 580), Vertical(Rgb(160, 110, 70), kWood, 580));
    canvas.Paint(Rect(672, 580, 836, 690), Plain(kDarkWood));
    canvas.Paint(Rect(700, 590, 808, 650), Plain(Rgb(110, 72, 44)));
    // The lever's plate, the letter board and the key box on the wall.
    canvas.Paint(Rect(860, 290, 940, 400), Plain(kIron));
    canvas.Paint(Segment(900, 380, 900, 320, 4), Plain(Rgb(30, 30, 30)));
    canvas.Paint(Disc(900, 318, 10), Plain(Rgb(200, 40, 40)));
    canvas.Paint(Rect(830, 90, 990, 190), Plain(kDarkWood));
    canvas.Paint(Rect(838, 98, 982, 182), Plain(Rgb(40, 60, 50)));
    for (int tile = 0; tile < 4; ++tile)
        canvas.Paint(Rect(848 + float(tile) * 34, 120, 876 + float(tile) * 34, 160), Plain(Rgb(70, 90, 80)));
    WallKeyBox(canvas, 880, 430, false, false);
    FloorArrow(canvas, 860, 600);
    return canvas.Save(path);
}

// The letter board as the library shows it: dark, then lit around its four tiles. The tiles are the
// letters themselves, drawn over it from the small alphabet strip for the language played, as its
// close-up draws its own; a slot under each shows where a tile goes.
bool LetterBoard(const std::string& path)
{
    TCanvas canvas(320, 100);
    for (int frame = 0; frame < 2; ++frame)
    {
        const float left = float(frame) * 160;
        canvas.Paint(Rect(left, 0, left + 160, 100), Plain(kDarkWood));
        canvas.Paint(Rect(left + 8, 8, left + 152, 92), Plain(Rgb(40, 60, 50)));
        for (int tile = 0; tile < 4; ++tile)
        {
            const float x = left + kWallTileLeft + float(tile) * kWallTileStep;
            if (frame == 1)
                canvas.Paint(
                    Rect(x - 4, kWallTileTop - 4, x + kWallTileWidth + 4, kWallTileTop + kWallTileHeight + 4),
                    Plain(Rgb(255, 210, 110, 90)));
            canvas.Paint(Rect(x, kWallTileTop, x + kWallTileWidth, kWallTileTop + kWallTileHeight),
                         Plain(Rgb(30, 44, 38)));
        }
    }
    return canvas.Save(path);
}

// The ladder in two parts, side by side: the upper part, which slides up with the brass hooks that
// hang it on the rail, and the foot part, which stays on the floor. Their rungs are 30 pixels apart,
// as the upper part's heights are, so that where the two overlap the rungs lie one behind the other.
bool Ladder(const std::string& path)
{
    TCanvas canvas(120, 300);
    const TRgba upper = Rgb(170, 120, 70), foot = Rgb(140, 96, 56);
    canvas.Paint(Rect(8, 0, 15, 300), Plain(upper));
    canvas.Paint(Rect(45, 0, 52, 300), Plain(upper));
    canvas.Paint(Rect(60 + 2, 0, 60 + 10, 300), Plain(foot));
    canvas.Paint(Rect(60 + 50, 0, 60 + 58, 300), Plain(foot));
    for (int rung = 0; rung < 10; ++rung)
    {
        const float y = 12 + float(rung) * 30;
        canvas.Paint(Rect(15, y, 45, y + 6), Plain(Rgb(150, 104, 60)));
        canvas.Paint(Rect(60 + 10, y, 60 + 50, y + 6), Plain(Rgb(124, 84, 48)));
    }
    canvas.Paint(Disc(11.5f, 4, 5), Plain(kBrass));
    canvas.Paint(Disc(48.5f, 4, 5), Plain(kBrass));
    canvas.Paint(Rect(60 + 1, 292, 60 + 11, 300), Plain(Rgb(40, 34, 30)));
    canvas.Paint(Rect(60 + 49, 292, 60 + 59, 300), Plain(Rgb(40, 34, 30)));
    return canvas.Save(path);
}

void SafeBody(TCanvas& canvas, float left, float top, float width, float height)
{
    canvas.Paint([=](float x, float y) { return RoundedBox(width, height, 8)(x - left, y - top); },
                 Vertical(Rgb(90, 96, 104), Rgb(60, 64, 72), top + height));
    canvas.Paint([=](float x, float y)
                 { return RoundedBox(width - 16, height - 16, 6)(x - left - 8, y - top - 8); },
                 Vertical(Rgb(120, 126, 134), Rgb(84, 88, 96), top + height));
}

// The safe on the top shelf: shut, then open as its close-up shows it, the keeper's medal inside.
bool SmallSafe(const std::string& path)
{
    TCanvas canvas(160, 64);
    SafeBody(canvas, 0, 0, 80, 64);
    canvas.Paint(Disc(40, 32, 10), Plain(kBrass));
    canvas.Paint(Disc(40, 32, 4), Plain(kIron));
    SafeBody(canvas, 80, 0, 80, 64);
    canvas.Paint(Rect(87, 7, 153, 57), Plain(Rgb(30, 30, 34)));
    canvas.Paint(Rect(87, 45, 153, 47), Plain(Rgb(90, 94, 100)));
    canvas.Paint(Segment(117, 24, 120, 31, 1.2f), Plain(Rgb(60, 80, 170)));
    canvas.Paint(Segment(123, 24, 120, 31, 1.2f), Plain(Rgb(170, 40, 40)));
    canvas.Paint(Disc(120, 36, 5), Plain(Rgb(230, 180, 70)));
    return canvas.Save(path);
}

// The rusty padlock of the drawer, then nothing (eaten away).
bool RustyLock(const std::string& path)
{
    TCanvas canvas(40, 48);
    canvas.Paint(Ring(20, 16, 12, 7), Plain(Rgb(150, 90, 50)));
    canvas.Paint(Rect(4, 18, 36, 46), Vertical(Rgb(170, 100, 50), Rgb(110, 60, 30), 46));
    canvas.Paint(Disc(20, 30, 4), Plain(Rgb(40, 24, 16)));
    for (int spot = 0; spot < 6; ++spot)
        canvas.Paint(Disc(8 + float(spot * 5), 24 + float((spot * 7) % 18), 2.5f), Plain(Rgb(190, 110, 50)));
    return canvas.Save(path);
}

// The desk's drawer pulled open, the keeper's diary lying in it.
bool OpenDrawer(const std::string& path)
{
    TCanvas canvas(120, 72);
    canvas.Paint(Rect(0, 6, 120, 48), Plain(kWood));
    canvas.Paint(Rect(5, 10, 115, 46), Plain(Rgb(44, 28, 18)));
    canvas.Paint(Rect(26, 14, 94, 42), Plain(Rgb(110, 40, 40)));
    canvas.Paint(Rect(30, 18, 90, 38), Plain(Rgb(140, 56, 50)));
    canvas.Paint(Rect(56, 14, 64, 42), Plain(kBrass));
    canvas.Paint(Rect(0, 46, 120, 72), Vertical(Rgb(140, 94, 58), Rgb(110, 72, 44), 72));
    canvas.Paint(Disc(60, 59, 4), Plain(kBrass));
    return canvas.Save(path);
}

// The close button of every close-up of the house.
bool CloseButton(const std::string& path)
{
    TCanvas canvas(36, 36);
    canvas.Paint(Disc(18, 18, 17), Plain(Rgb(60, 30, 24)));
    canvas.Paint(Disc(18, 18, 15), Vertical(Rgb(210, 80, 60), Rgb(150, 40, 30), 36));
    canvas.Paint(Segment(11, 11, 25, 25, 2.6f), Plain(Rgb(255, 240, 230)));
    canvas.Paint(Segment(25, 11, 11, 25, 2.6f), Plain(Rgb(255, 240, 230)));
    return canvas.Save(path);
}

// A panel of a close-up: a frame and a surface.
void Panel(TCanvas& canvas, float width, float height, const TRgba& frame, const TRgba& top,
           const TRgba& bottom)
{
    canvas.Paint(RoundedBox(width, height, 14), Plain(frame));
    canvas.Paint(RoundedBox(width, height, 14, 8), Vertical(top, bottom, height));
}

bool TableCloseUp(const std::string& path)
{
    TCanvas canvas(600, 380);
    Panel(canvas, 600, 380, kDarkWood, Rgb(170, 120, 76), Rgb(120, 80, 50));
    for (int grain = 0; grain < 8; ++grain)
        canvas.Paint(Rect(20, 40 + float(grain) * 40, 580, 42 + float(grain) * 40), Plain(Rgb(0, 0, 0, 24)));
    return canvas.Save(path);
}

bool SmallRemote(const std::string& path)
{
    TCanvas canvas(60, 150);
    canvas.Paint(RoundedBox(60, 150, 12), Plain(Rgb(40, 40, 46)));
    canvas.Paint(Disc(30, 22, 8), Plain(Rgb(200, 50, 40)));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            canvas.Paint(Disc(14 + float(column) * 16, 50 + float(row) * 22, 5), Plain(Rgb(170, 170, 180)));
    return canvas.Save(path);
}

bool SmallPhone(const std::string& path)
{
    TCanvas canvas(160, 110);
    canvas.Paint(RoundedBox(160, 110, 14), Plain(Rgb(150, 30, 30)));
    canvas.Paint(Rect(20, 4, 140, 24), Plain(Rgb(110, 20, 20)));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            canvas.Paint(Rect(46 + float(column) * 24, 40 + float(row) * 20, 62 + float(column) * 24,
                              54 + float(row) * 20),
                         Plain(Rgb(240, 230, 220)));
    return canvas.Save(path);
}

bool Remote(const std::string& path)
{
    TCanvas canvas(240, 460);
    canvas.Paint(RoundedBox(240, 460, 40), Plain(Rgb(24, 24, 28)));
    canvas.Paint(RoundedBox(240, 460, 40, 6), Vertical(Rgb(60, 60, 68), Rgb(36, 36, 42), 460));
    canvas.Paint(Rect(70, 30, 170, 40), Plain(Rgb(120, 20, 20)));
    return canvas.Save(path);
}

// A round button, up and lit, side by side.
bool RoundButton(const std::string& path, int size, const TRgba& colour)
{
    TCanvas canvas(size * 2, size);
    const float r = float(size) / 2;
    for (int frame = 0; frame < 2; ++frame)
    {
        const float cx = r + float(frame * size);
        canvas.Paint(Disc(cx, r, r - 1), Plain(Rgb(20, 20, 24)));
        canvas.Paint(Disc(cx, r, r - 4), Vertical(Mix(colour, Rgb(255, 255, 255), frame ? 0.45f : 0.15f),
                                                  Mix(colour, Rgb(0, 0, 0), 0.3f), float(size)));
    }
    return canvas.Save(path);
}

bool Phone(const std::string& path)
{
    TCanvas canvas(400, 460);
    canvas.Paint(RoundedBox(400, 460, 30), Plain(Rgb(90, 16, 16)));
    canvas.Paint(RoundedBox(400, 460, 30, 8), Vertical(Rgb(170, 40, 36), Rgb(120, 24, 22), 460));
    // The handset on top and the display.
    canvas.Paint([](float x, float y) { return RoundedBox(300, 34, 16)(x - 50, y - 18); },
                 Plain(Rgb(60, 12, 12)));
    canvas.Paint(Rect(60, 72, 340, 128), Plain(Rgb(30, 40, 30)));
    canvas.Paint(Rect(64, 76, 336, 124), Vertical(Rgb(150, 190, 140), Rgb(120, 160, 110), 124));
    return canvas.Save(path);
}

// A key of the telephone, up and pressed.
bool PhoneKey(const std::string& path)
{
    TCanvas canvas(144, 52);
    for (int frame = 0; frame < 2; ++frame)
    {
        const float left = float(frame) * 72;
        canvas.Paint([=](float x, float y) { return RoundedBox(72, 52, 10)(x - left, y); },
                     Plain(Rgb(60, 56, 52)));
        canvas.Paint([=](float x, float y) { return RoundedBox(72, 52, 10, 3)(x - left, y); },
                     Vertical(frame ? Rgb(255, 250, 236) : Rgb(236, 228, 214), Rgb(190, 182, 170), 52));
    }
    return canvas.Save(path);
}

bool HairnetCard(const std::string& path)
{
    TCanvas canvas(480, 340);
    Panel(canvas, 480, 340, Rgb(150, 130, 100), kPaper, Rgb(226, 214, 186));
    canvas.Paint(Ellipse(120, 150, 50, 22), Plain(Rgb(80, 170, 60)));
    canvas.Paint(Segment(160, 150, 190, 140, 5), Plain(Rgb(80, 170, 60)));
    canvas.Paint(Ring(110, 140, 70, 66), Plain(Rgb(150, 100, 170)));
    for (int line = -4; line <= 4; ++line)
    {
        const float at = float(line) * 14;
        const float half = std::sqrt(std::max(66.0f * 66.0f - at * at, 0.0f));
        canvas.Paint(Segment(110 + at, 140 - half, 110 + at, 140 + half, 1), Plain(Rgb(150, 100, 170, 180)));
        canvas.Paint(Segment(110 - half, 140 + at, 110 + half, 140 + at, 1), Plain(Rgb(150, 100, 170, 180)));
    }
    return canvas.Save(path);
}

bool CookerCloseUp(const std::string& path)
{
    TCanvas canvas(600, 420);
    Panel(canvas, 600, 420, Rgb(60, 60, 66), Rgb(220, 220, 214), Rgb(190, 190, 184));
    canvas.Paint(Ring(200, 190, 110, 96), Plain(Rgb(40, 40, 44)));
    canvas.Paint(Ring(200, 190, 70, 60), Plain(Rgb(40, 40, 44)));
    canvas.Paint(Rect(380, 260, 560, 380), Plain(Rgb(170, 170, 166)));
    return canvas.Save(path);
}

// Flames licking up round the bottom of a pot from the burner.
void Flames(TCanvas& canvas, float cx, float bottom, float spread, float height)
{
    for (int tongue = 0; tongue < 7; ++tongue)
    {
        const float x = cx - spread + float(tongue) * spread / 3;
        const float h = height * (0.7f + 0.3f * float(tongue % 2));
        canvas.Paint(Ellipse(x, bottom - h / 2, spread / 7, h / 2), Plain(Rgb(70, 120, 250, 220)));
        canvas.Paint(Ellipse(x, bottom - h / 3, spread / 12, h / 3), Plain(Rgb(255, 170, 60, 230)));
    }
}

// The pot of the cooker close-up: cold vinegar, then the vinegar boiling green with the herbs over the
// flame, side by side.
bool Pot(const std::string& path)
{
    TCanvas canvas(400, 150);
    for (int frame = 0; frame < 2; ++frame)
    {
        const float left = float(frame) * 200;
        if (frame == 1) Flames(canvas, left + 100, 150, 66, 24);
        canvas.Paint(Rect(left + 10, 60, left + 190, 70), Plain(Rgb(60, 60, 66)));
        canvas.Paint([=](float x, float y) { return InEllipse(x, y, left + 100, 70, 80, 70) && y > 60; },
                     Vertical(Rgb(180, 184, 190), Rgb(110, 114, 120), 140));
        canvas.Paint(Ellipse(left + 100, 62, 78, 16), Plain(Rgb(60, 60, 66)));
        canvas.Paint(Ellipse(left + 100, 64, 72, 13), Plain(frame ? Rgb(170, 210, 90) : Rgb(222, 214, 176)));
        if (frame == 1)
        {
            for (int leaf = 0; leaf < 4; ++leaf)
                canvas.Paint(Ellipse(left + 60 + float(leaf) * 26, 64, 7, 4), Plain(Rgb(50, 130, 50)));
            for (int puff = 0; puff < 3; ++puff)
                canvas.Paint(Disc(left + 70 + float(puff) * 30, 30 - float(puff % 2) * 10, 12),
                             Plain(Rgb(255, 255, 255, 120)));
        }
    }
    return canvas.Save(path);
}

// The herbs in the cold vinegar as the pot takes them: none, one, two and three sprigs of the herbs'
// greens, each frame as large as the pot's, over which it lies.
bool PotHerbs(const std::string& path)
{
    TCanvas canvas(800, 150);
    const TRgba leaves[] = {Rgb(60, 150, 60), Rgb(110, 200, 150), Rgb(150, 170, 130)};
    for (int frame = 1; frame < 4; ++frame)
        for (int herb = 0; herb < frame; ++herb)
        {
            const float cx = float(frame) * 200 + 58 + float(herb) * 42;
            canvas.Paint(Segment(cx - 12, 66, cx + 12, 62, 1.5f), Plain(Rgb(70, 110, 50)));
            for (int leaf = 0; leaf < 4; ++leaf)
                canvas.Paint(Ellipse(cx - 9 + float(leaf) * 6, 60 + float(leaf % 2) * 7, 7, 4.5f),
                             Plain(leaves[herb]));
        }
    return canvas.Save(path);
}

// The pot on the kitchen's cooker as the room shows it: cold, boiling over the flame, then cold with
// one, two and three of the herbs in it, as its close-up has them.
bool CookerPot(const std::string& path)
{
    TCanvas canvas(400, 70);
    const TRgba leaves[] = {Rgb(60, 150, 60), Rgb(110, 200, 150), Rgb(150, 170, 130)};
    for (int frame = 0; frame < 5; ++frame)
    {
        const float left = float(frame) * 80;
        if (frame == 1)
        {
            Flames(canvas, left + 40, 70, 24, 12);
            for (int puff = 0; puff < 3; ++puff)
                canvas.Paint(Disc(left + 24 + float(puff) * 16, 16 - float(puff % 2) * 6, 7),
                             Plain(Rgb(255, 255, 255, 120)));
        }
        canvas.Paint([=](float x, float y) { return InEllipse(x, y, left + 40, 40, 32, 28) && y > 34; },
                     Vertical(Rgb(180, 184, 190), Rgb(110, 114, 120), 68));
        canvas.Paint(Rect(left + 2, 36, left + 78, 41), Plain(Rgb(60, 60, 66)));
        canvas.Paint(Ellipse(left + 40, 35, 31, 6), Plain(Rgb(60, 60, 66)));
        canvas.Paint(Ellipse(left + 40, 36, 27, 4),
                     Plain(frame == 1 ? Rgb(170, 210, 90) : Rgb(222, 214, 176)));
        for (int herb = 0; herb < frame - 1; ++herb)
            for (int leaf = 0; leaf < 2; ++leaf)
                canvas.Paint(
                    Ellipse(left + 24 + float(herb) * 14 + float(leaf) * 4, 36 - float(leaf), 3, 1.8f),
                    Plain(leaves[herb]));
    }
    return canvas.Save(path);
}

// The cooker's knob, off and on (with its flame mark lit).
bool Knob(const std::string& path)
{
    TCanvas canvas(128, 64);
    for (int frame = 0; frame < 2; ++frame)
    {
        const float cx = 32 + float(frame) * 64;
        canvas.Paint(Disc(cx, 32, 30), Plain(Rgb(30, 30, 34)));
        canvas.Paint(Disc(cx, 32, 26), Vertical(Rgb(90, 90, 96), Rgb(50, 50, 56), 64));
        const float angle = frame ? 0.0f : -kPi / 2;
        canvas.Paint(Segment(cx, 32, cx + std::cos(angle) * 22, 32 + std::sin(angle) * 22, 4),
                     Plain(frame ? Rgb(255, 140, 40) : Rgb(220, 220, 220)));
    }
    return canvas.Save(path);
}

// The key box closed, then open (with its hook inside), side by side.
bool KeyBox(const std::string& path)
{
    TCanvas canvas(600, 360);
    for (int frame = 0; frame < 2; ++frame)
    {
        const float left = float(frame) * 300;
        canvas.Paint([=](float x, float y) { return RoundedBox(300, 360, 12)(x - left, y); },
                     Plain(Rgb(90, 44, 30)));
        canvas.Paint([=](float x, float y) { return RoundedBox(300, 360, 12, 10)(x - left, y); },
                     Plain(frame ? Rgb(60, 30, 20) : Rgb(150, 80, 50)));
        if (frame == 0)
        {
            canvas.Paint(Disc(left + 150, 240, 16), Plain(kBrass));
            canvas.Paint(Rect(left + 146, 240, left + 154, 270), Plain(Rgb(30, 20, 16)));
            canvas.Paint(Disc(left + 150, 240, 7), Plain(Rgb(30, 20, 16)));
        }
        else
            canvas.Paint(Segment(left + 150, 90, left + 150, 116, 3), Plain(kBrass));
    }
    return canvas.Save(path);
}

bool Diary(const std::string& path)
{
    TCanvas canvas(640, 420);
    canvas.Paint(RoundedBox(640, 420, 10), Plain(Rgb(110, 40, 40)));
    canvas.Paint(Rect(20, 16, 316, 404), Vertical(kPaper, Rgb(226, 214, 186), 404));
    canvas.Paint(Rect(324, 16, 620, 404), Vertical(kPaper, Rgb(226, 214, 186), 404));
    canvas.Paint(Rect(316, 16, 324, 404), Plain(Rgb(80, 30, 30)));
    return canvas.Save(path);
}

// The diary's page with the code, as the inventory shows it.
bool CodePage(const std::string& path)
{
    TCanvas canvas(48, 48);
    const std::vector<std::pair<float, float>> page = {{6, 4}, {42, 6}, {40, 24}, {44, 44}, {4, 42}};
    canvas.Paint([page](float x, float y) { return InPolygon(page, x, y); }, Plain(kPaper));
    for (int line = 0; line < 4; ++line)
        canvas.Paint(Segment(12, 14 + float(line) * 8, 34, 14 + float(line) * 8, 1.2f), Plain(kInk));
    return canvas.Save(path);
}

bool Board(const std::string& path)
{
    TCanvas canvas(520, 260);
    Panel(canvas, 520, 260, kDarkWood, Rgb(44, 66, 56), Rgb(34, 52, 44));
    return canvas.Save(path);
}

// The strokes of the letters the board uses, in a cell of 80 x 96 drawn at the scale, with strokes of
// half the width.
void Letter(TCanvas& canvas, char letter, float left, float scale, float half, const TRgba& ink)
{
    const float cx = left + 40 * scale, cy = 48 * scale;
    const auto line = [&](float x0, float y0, float x1, float y1) {
        canvas.Paint(Segment(left + x0 * scale, y0 * scale, left + x1 * scale, y1 * scale, half), Plain(ink));
    };
    const auto arc = [&](float from, float to)
    {
        canvas.Paint(
            [=](float x, float y)
            {
                if (!InEllipse(x, y, cx, cy, 26 * scale + half, 32 * scale + half) ||
                    InEllipse(x, y, cx, cy, 26 * scale - half, 32 * scale - half))
                    return false;
                float angle = std::atan2(y - cy, x - cx);
                if (angle < 0) angle += 2 * kPi;
                return angle >= from && angle <= to;
            },
            Plain(ink));
    };
    switch (letter)
    {
    case 'C':
        arc(0.9f, 2 * kPi - 0.9f);
        break;
    case 'G':
        arc(0.0f, 2 * kPi - 0.9f);
        line(40, 48, 66, 48);
        break;
    case 'H':
        line(16, 16, 16, 80);
        line(64, 16, 64, 80);
        line(16, 48, 64, 48);
        break;
    case 'I':
        line(40, 16, 40, 80);
        line(28, 16, 52, 16);
        line(28, 80, 52, 80);
        break;
    default:
        arc(0.0f, 2 * kPi);
        break;
    }
}

// An alphabet strip: C, G, H, I, O on slate, then the same letters lit, in cells of 80 x 96 drawn at the
// scale (the close-up's at 1, the library wall's smaller, with strokes a little bolder to stay legible).
bool Alphabet(const std::string& path, float scale, float half)
{
    const char letters[] = {'C', 'G', 'H', 'I', 'O'};
    const float width = 80 * scale, height = 96 * scale;
    TCanvas canvas(int(10 * width), int(height));
    for (int frame = 0; frame < 10; ++frame)
    {
        const float left = float(frame) * width;
        const bool lit = frame >= 5;
        canvas.Paint(
            [=](float x, float y) {
                return RoundedBox(width - 4 * scale, height - 4 * scale, 8 * scale)(x - left - 2 * scale,
                                                                                    y - 2 * scale);
            },
            Plain(lit ? Rgb(120, 90, 30) : Rgb(60, 80, 70)));
        Letter(canvas, letters[frame % 5], left, scale, half, lit ? Rgb(255, 220, 120) : Rgb(220, 226, 214));
    }
    return canvas.Save(path);
}

// The lever's gate: a slot along the bottom and one up from each of its four places.
bool Gate(const std::string& path)
{
    TCanvas canvas(400, 440);
    Panel(canvas, 400, 440, Rgb(40, 40, 46), Rgb(110, 114, 122), Rgb(80, 84, 92));
    const TRgba slot = Rgb(24, 24, 28);
    canvas.Paint(Segment(50, 370, 350, 370, 12), Plain(slot));
    for (int row = 0; row < 4; ++row)
        canvas.Paint(Segment(50 + float(row) * 100, 370, 50 + float(row) * 100, 70, 12), Plain(slot));
    return canvas.Save(path);
}

bool Shifter(const std::string& path)
{
    TCanvas canvas(56, 56);
    canvas.Paint(Disc(28, 28, 27), Plain(Rgb(40, 10, 10)));
    canvas.Paint(Disc(28, 28, 24), Vertical(Rgb(240, 90, 70), Rgb(160, 30, 20), 56));
    canvas.Paint(Disc(21, 20, 7), Plain(Rgb(255, 200, 190, 150)));
    return canvas.Save(path);
}

// The safe close up: the door shut, then open with the shelf inside.
bool SafeCloseUp(const std::string& path)
{
    TCanvas canvas(960, 480);
    for (int frame = 0; frame < 2; ++frame)
    {
        const float left = float(frame) * 480;
        SafeBody(canvas, left, 0, 480, 480);
        if (frame == 0)
        {
            canvas.Paint(Rect(left + 60, 80, left + 300, 420), Plain(Rgb(70, 74, 82)));
            canvas.Paint(Rect(left + 340, 150, left + 420, 330), Plain(Rgb(70, 74, 82)));
            canvas.Paint(Disc(left + 380, 200, 16), Plain(kBrass));
            canvas.Paint(Rect(left + 376, 200, left + 384, 226), Plain(Rgb(30, 30, 30)));
        }
        else
        {
            canvas.Paint(Rect(left + 40, 40, left + 440, 440), Plain(Rgb(30, 30, 34)));
            canvas.Paint(Rect(left + 40, 300, left + 440, 312), Plain(Rgb(90, 94, 100)));
        }
    }
    return canvas.Save(path);
}

// A button of the safe: dark (not ready), ready, pressed.
bool SafeButton(const std::string& path)
{
    TCanvas canvas(168, 56);
    const TRgba faces[] = {Rgb(70, 72, 80), Rgb(170, 176, 186), Rgb(120, 200, 120)};
    for (int frame = 0; frame < 3; ++frame)
    {
        const float cx = 28 + float(frame) * 56;
        canvas.Paint(Disc(cx, 28, 27), Plain(Rgb(30, 30, 34)));
        canvas.Paint(Disc(cx, 28, 23),
                     Vertical(Mix(faces[frame], Rgb(255, 255, 255), 0.2f), faces[frame], 56));
    }
    return canvas.Save(path);
}

bool Medal(const std::string& path)
{
    TCanvas canvas(48, 48);
    canvas.Paint(Segment(16, 2, 24, 18, 4), Plain(Rgb(60, 80, 170)));
    canvas.Paint(Segment(32, 2, 24, 18, 4), Plain(Rgb(170, 40, 40)));
    canvas.Paint(Disc(24, 31, 15), Plain(Rgb(170, 120, 30)));
    canvas.Paint(Disc(24, 31, 12), Vertical(Rgb(255, 226, 120), Rgb(210, 160, 50), 46));
    const std::vector<std::pair<float, float>> star = StarPoints(24, 31, 8, 4, 5);
    canvas.Paint([star](float x, float y) { return InPolygon(star, x, y); }, Plain(Rgb(250, 240, 200)));
    return canvas.Save(path);
}

} // namespace

bool HousePictures(const std::string& assets)
{
    const std::string folder = assets + "/images/level_3/";
    bool ok = LivingRoom(folder + "living_room.png");
    ok &= Television(folder + "tv.png");
    ok &= TvNews(folder + "tv_news.png");
    ok &= Terrarium(folder + "terrarium.png", folder + "lizard.png");
    ok &= Key(folder + "key_1.png", Rgb(200, 60, 50));
    ok &= Key(folder + "key_2.png", Rgb(60, 110, 200));
    ok &= Key(folder + "key_3.png", Rgb(70, 170, 80));
    ok &= Key(folder + "safe_key.png", kIron);
    ok &= Kitchen(folder + "kitchen.png");
    ok &= Herbs(folder + "herbs.png");
    ok &= Hairnet(folder + "hairnet.png", 48);
    ok &= Pipette(folder + "pipette.png");
    ok &= Library(folder + "library.png");
    ok &= LetterBoard(folder + "letter_board.png");
    ok &= Ladder(folder + "ladder.png");
    ok &= SmallSafe(folder + "safe_small.png");
    ok &= RustyLock(folder + "rusty_lock.png");
    ok &= OpenDrawer(folder + "diary_book.png");
    ok &= CloseButton(folder + "close.png");
    ok &= TableCloseUp(folder + "table.png");
    ok &= SmallRemote(folder + "remote_small.png");
    ok &= SmallPhone(folder + "phone_small.png");
    ok &= Remote(folder + "remote.png");
    ok &= RoundButton(folder + "remote_button.png", 48, Rgb(150, 154, 166));
    ok &= RoundButton(folder + "remote_power.png", 48, Rgb(210, 50, 40));
    ok &= Phone(folder + "phone.png");
    ok &= PhoneKey(folder + "phone_key.png");
    ok &= HairnetCard(folder + "hairnet_card.png");
    ok &= CookerCloseUp(folder + "cooker.png");
    ok &= Pot(folder + "pot.png");
    ok &= PotHerbs(folder + "pot_herbs.png");
    ok &= CookerPot(folder + "cooker_pot.png");
    ok &= Knob(folder + "knob.png");
    ok &= KeyBox(folder + "key_box.png");
    ok &= WallKeyBoxes(folder + "key_box_wall.png");
    ok &= Diary(folder + "diary.png");
    ok &= CodePage(folder + "code_page.png");
    ok &= Board(folder + "board.png");
    ok &= Alphabet(folder + "alphabet.png", 1, 4.5f);
    ok &= Alphabet(folder + "alphabet_wall.png", kWallLetterScale, 2.2f);
    ok &= Gate(folder + "gate.png");
    ok &= Shifter(folder + "shifter.png");
    ok &= SafeCloseUp(folder + "safe.png");
    ok &= SafeButton(folder + "safe_button.png");
    ok &= Medal(folder + "medal.png");
    return ok;
}

} // namespace DemoArt
