// The prism puzzle: its panel with the board's 7 x 7 sockets, the tray's slot, a prism (a glass
// triangle whose long face is the mirror) and its shadow, a barrier block, the emitter, the ball dark
// and lit, and the beam's texture (bright along its middle, fading across).

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"

#include <string>

namespace DemoArt
{

namespace
{

// The panel reaches from (-330, -300) to (450, 320) of the screen; the board's cells are 70 px from
// (-220, -263), so in the panel's pixels from (110, 37).
constexpr float kGridLeft = 110.0f;
constexpr float kGridTop = 37.0f;
constexpr float kCell = 70.0f;

bool Panel(const std::string& path)
{
    TCanvas canvas(780, 620);
    canvas.Paint(RoundedBox(780, 620, 20), Plain(Rgb(70, 90, 120)));
    canvas.Paint(RoundedBox(780, 620, 20, 3), Vertical(Rgb(28, 32, 46, 250), Rgb(14, 16, 26, 250), 620));
    canvas.Paint(Rect(kGridLeft - 8, kGridTop - 8, kGridLeft + 7 * kCell + 8, kGridTop + 7 * kCell + 8),
                 Plain(Rgb(44, 52, 70)));
    canvas.Paint(
        [](float x, float y)
        {
            const float cx = std::fmod(x - kGridLeft, kCell), cy = std::fmod(y - kGridTop, kCell);
            return x >= kGridLeft && y >= kGridTop && x < kGridLeft + 7 * kCell && y < kGridTop + 7 * kCell &&
                   RoundedBox(kCell, kCell, 8, 3)(cx, cy);
        },
        Vertical(Rgb(30, 36, 50), Rgb(22, 26, 38), 620));
    // The tray's well on the right of the board.
    canvas.Paint([](float x, float y) { return RoundedBox(150, 600, 14)(x - 618, y - 10); },
                 Plain(Rgb(36, 42, 58)));
    return canvas.Save(path);
}

// The unturned prism fills the upper left half: closed on its left and top, the mirror facing down and
// right.
const std::vector<std::pair<float, float>> kTriangle = {{5, 5}, {55, 5}, {5, 55}};

bool Prism(const std::string& path)
{
    TCanvas canvas(60, 60);
    canvas.Paint([](float x, float y) { return InPolygon(kTriangle, x, y); },
                 [](float x, float y) {
                     return Mix(Rgb(190, 230, 255, 235), Rgb(60, 110, 170, 235),
                                std::clamp((x + y) / 70.0f, 0.0f, 1.0f));
                 });
    canvas.Paint(Segment(55, 5, 5, 55, 2.2f), Plain(Rgb(245, 250, 255)));
    canvas.Paint(Segment(5, 5, 55, 5, 1.2f), Plain(Rgb(40, 70, 110)));
    canvas.Paint(Segment(5, 5, 5, 55, 1.2f), Plain(Rgb(40, 70, 110)));
    return canvas.Save(path);
}

bool Shadow(const std::string& path)
{
    TCanvas canvas(60, 60);
    canvas.Paint([](float x, float y) { return InPolygon(kTriangle, x, y); }, Plain(Rgb(0, 0, 0, 110)));
    return canvas.Save(path);
}

bool Slot(const std::string& path)
{
    TCanvas canvas(64, 64);
    canvas.Paint(RoundedBox(64, 64, 10), Plain(Rgb(70, 80, 100)));
    canvas.Paint(RoundedBox(64, 64, 10, 3), Plain(Rgb(24, 28, 40)));
    return canvas.Save(path);
}

bool Barrier(const std::string& path)
{
    TCanvas canvas(62, 62);
    canvas.Paint(RoundedBox(62, 62, 6), Plain(Rgb(60, 50, 40)));
    canvas.Paint(RoundedBox(62, 62, 6, 3), Vertical(Rgb(150, 130, 100), Rgb(100, 84, 62), 62));
    canvas.Paint(Segment(12, 20, 50, 20, 1.5f), Plain(Rgb(80, 66, 50)));
    canvas.Paint(Segment(12, 42, 50, 42, 1.5f), Plain(Rgb(80, 66, 50)));
    return canvas.Save(path);
}

// The emitter's housing above the beam's start, its lens at the bottom middle.
bool Emitter(const std::string& path)
{
    TCanvas canvas(40, 56);
    canvas.Paint(RoundedBox(40, 50, 6), Plain(Rgb(120, 130, 150)));
    canvas.Paint(RoundedBox(40, 50, 6, 3), Vertical(Rgb(90, 100, 120), Rgb(50, 56, 70), 50));
    canvas.Paint(Disc(20, 50, 6), Plain(Rgb(255, 80, 60)));
    return canvas.Save(path);
}

// The beam's texture: u along the beam, v across it.
bool Beam(const std::string& path)
{
    TCanvas canvas(32, 32);
    canvas.Paint([](float, float) { return true; },
                 [](float, float y)
                 {
                     const float d = std::fabs(y - 16.0f) / 16.0f;
                     const TRgba core =
                         Mix(Rgb(255, 250, 240), Rgb(255, 60, 40), std::clamp(d * 3.0f, 0.0f, 1.0f));
                     return TRgba{core.r, core.g, core.b,
                                  255.0f * std::clamp(1.15f - d * d * 1.3f - d * 0.2f, 0.0f, 1.0f)};
                 });
    return canvas.Save(path);
}

} // namespace

bool PrismPictures(const std::string& assets)
{
    const std::string prism = assets + "/minigames/prism/";
    bool ok = Panel(prism + "panel.png");
    ok &= Prism(prism + "prism.png");
    ok &= Shadow(prism + "shadow.png");
    ok &= Slot(prism + "slot.png");
    ok &= Barrier(prism + "barrier.png");
    ok &= Emitter(prism + "emitter.png");
    ok &= Circle(prism + "ball_off.png", 36, Rgb(90, 90, 100), Rgb(120, 60, 60), Rgb(60, 30, 30));
    ok &= Circle(prism + "ball_on.png", 36, Rgb(255, 220, 200), Rgb(255, 240, 200), Rgb(255, 90, 50));
    ok &= Beam(assets + "/backgrounds/minigames/rays.png");
    return ok;
}

} // namespace DemoArt
