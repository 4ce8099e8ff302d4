// The hidden-object mode's room, cabinet, panel, firefly, map, markers, journal page and hidden things.

#include "tools/demo_art/canvas.h"
#include "tools/demo_art/pictures.h"

#include <string>

namespace DemoArt
{

namespace
{

// The hidden things of the demo's location, 48 x 48 each, drawn from a few shapes.
bool HiddenThing(const std::string& path, const std::string& kind)
{
    // Every kind ends in the same Save, so a kind matching none of the branches below still writes
    // a 48 x 48 picture with nothing painted on it.
    TCanvas canvas(48, 48);
    const TRgba gold = Rgb(236, 190, 70), dark = Rgb(70, 46, 24), white = Rgb(244, 240, 228);
    if (kind == "teacup")
    {
        canvas.Paint(Ellipse(24, 40, 20, 5), Plain(Rgb(200, 200, 214)));
        canvas.Paint(Ring(36, 24, 8, 4.5f), Plain(white));
        canvas.Paint(RoundedBox(32, 28, 8), Plain(white));
        // The box test clips the ellipse, and the cut at y 14 takes off its top, leaving the cup's
        // body with a flat rim.
        canvas.Paint([](float x, float y)
                     { return x >= 6 && x <= 34 && y >= 14 && y <= 38 && InEllipse(x, y, 20, 22, 14, 17); },
                     Vertical(white, Rgb(200, 206, 230), 48));
        // The thin band painted over the body is the cup's coloured stripe.
        canvas.Paint(ClosedRect(8, 18, 32, 20), Plain(Rgb(90, 140, 200)));
    }
    else if (kind == "key")
    {
        // The bow is a ring on the left, the shaft runs from x 22 to 44, and the two small boxes
        // hanging below it at y 27 are the bits.
        canvas.Paint(Ring(14, 24, 10, 5), Plain(gold));
        canvas.Paint(ClosedRect(22, 21, 44, 27), Plain(gold));
        canvas.Paint(ClosedRect(36, 27, 39, 34), Plain(gold));
        canvas.Paint(ClosedRect(41, 27, 44, 32), Plain(gold));
    }
    else if (kind == "coin")
    {
        canvas.Paint(Ellipse(24, 24, 18, 18), Plain(Rgb(180, 130, 40)));
        canvas.Paint(Ellipse(24, 24, 15, 15), Vertical(Rgb(255, 226, 120), Rgb(210, 160, 50), 48));
        // This ring is painted in the rim's darker gold over the bright face, giving the coin an
        // inner circle.
        canvas.Paint(Ring(24, 24, 10, 8), Plain(Rgb(180, 130, 40)));
    }
    else if (kind == "ring")
    {
        canvas.Paint(Ring(24, 28, 15, 11), Plain(gold));
        // The gradient spans 20 pixels rather than the canvas's 48, so the gem, whose points run
        // from y 4 to 18, gets nearly the whole range of blue.
        canvas.Paint(
            [](float x, float y) {
                return InPolygon({{24, 4}, {32, 12}, {24, 18}, {16, 12}}, x, y);
            },
            Vertical(Rgb(200, 240, 255), Rgb(80, 160, 230), 20));
    }
    else if (kind == "bell")
    {
        canvas.Paint(
            [](float x, float y) {
                return InPolygon({{24, 4}, {34, 12}, {38, 36}, {44, 40}, {4, 40}, {10, 36}, {14, 12}}, x, y);
            },
            Vertical(Rgb(250, 214, 110), Rgb(190, 130, 40), 48));
        canvas.Paint(Ellipse(24, 42, 5, 4), Plain(dark));
    }
    else if (kind == "hat")
    {
        canvas.Paint(Ellipse(24, 38, 22, 6), Plain(Rgb(40, 40, 56)));
        canvas.Paint(ClosedRect(12, 10, 36, 38), Vertical(Rgb(70, 70, 96), Rgb(36, 36, 50), 48));
        canvas.Paint(ClosedRect(12, 28, 36, 33), Plain(Rgb(170, 40, 50)));
    }
    else if (kind == "apple")
    {
        canvas.Paint(Ellipse(24, 28, 16, 15), Vertical(Rgb(240, 80, 70), Rgb(160, 20, 30), 48));
        canvas.Paint(ClosedRect(23, 6, 26, 15), Plain(dark));
        canvas.Paint(Ellipse(32, 10, 7, 3.5f), Plain(Rgb(80, 170, 70)));
    }
    else if (kind == "candle")
    {
        canvas.Paint(ClosedRect(17, 18, 31, 44), Vertical(white, Rgb(220, 210, 180), 48));
        // The flame's gradient spans 18 pixels, about the flame's own height (y 3 to 17), so it
        // runs from pale at the tip to orange at the wick.
        canvas.Paint(Ellipse(24, 10, 4, 7), Vertical(Rgb(255, 250, 200), Rgb(255, 150, 40), 18));
    }
    else if (kind == "book")
    {
        canvas.Paint(RoundedBox(40, 44, 3, 0), Vertical(Rgb(60, 110, 170), Rgb(30, 60, 110), 48));
        canvas.Paint(ClosedRect(2, 2, 8, 42), Plain(Rgb(20, 40, 80)));
        canvas.Paint(ClosedRect(14, 12, 34, 15), Plain(gold));
    }
    else if (kind == "feather")
    {
        // The sample point is turned by 45 degrees (0.7071 is the cosine of 45 degrees) before the
        // ellipse test, so the feather lies on a diagonal; the pixel (24, 24) maps to about (24,
        // 23.9), the ellipse's centre.
        canvas.Paint([](float x, float y)
                     { return InEllipse((x - y) * 0.7071f + 24, (x + y) * 0.7071f - 10, 24, 24, 6, 20); },
                     Vertical(Rgb(250, 250, 255), Rgb(170, 190, 230), 48));
        // The quill is a thin line across the whole canvas, painted after the vane so it lies on
        // top.
        canvas.Paint([](float x, float y) { return NearSegment(x, y, 8, 42, 40, 8, 1.0f); },
                     Plain(Rgb(120, 120, 140)));
    }
    else if (kind == "star")
    {
        const auto star = StarPoints(24, 25, 21, 9, 5);
        canvas.Paint([&](float x, float y) { return InPolygon(star, x, y); },
                     Vertical(Rgb(255, 246, 200), Rgb(250, 190, 60), 48));
    }
    else if (kind == "shell")
    {
        // Only the part of the ellipse above y 40 is kept, which gives the half-oval of the shell.
        canvas.Paint([](float x, float y) { return y <= 40 && InEllipse(x, y, 24, 40, 20, 30); },
                     Vertical(Rgb(255, 220, 210), Rgb(230, 150, 140), 48));
        // Seven ribs fan from the hinge at (24, 40) to y 12, their ends 7 pixels apart: rib -3
        // ends at x 3, rib 3 at x 45, and the y 40 cut keeps them inside the shell.
        for (int rib = -3; rib <= 3; ++rib)
            canvas.Paint(
                [rib](float x, float y)
                { return y <= 40 && NearSegment(x, y, 24, 40, 24.0f + 7.0f * float(rib), 12, 0.8f); },
                Plain(Rgb(200, 120, 110)));
    }
    return canvas.Save(path);
}

} // namespace

// The location's room, its cabinet close-up, the panel, the firefly, the map and its markers.
bool HiddenObjectPictures(const std::string& assets)
{
    // The folder ends in a slash, so each picture's name is simply appended.
    const std::string folder = assets + "/ho/";
    // The results are combined with &= rather than &&, so a failed save makes the result false but
    // every later picture is still drawn and saved.
    bool ok = true;
    // Each name is both the file's name and the kind HiddenThing matches, so a name must be
    // spelled as one of its branches or its picture stays empty.
    for (const char* kind : {"teacup", "key", "coin", "ring", "bell", "hat", "apple", "candle", "book",
                             "feather", "star", "shell"})
        ok &= HiddenThing(folder + kind + ".png", kind);
    {
        // The room is 1024 x 628: wall above y 430 and floor below, then a window, a shelf, a
        // table, a cabinet and a rug.
        TCanvas room(1024, 628);
        room.Paint(ClosedRect(0, 0, 1024, 430), Vertical(Rgb(120, 96, 80), Rgb(82, 62, 52), 430));
        room.Paint(ClosedRect(0, 430, 1024, 628), Vertical(Rgb(96, 64, 40), Rgb(60, 38, 24), 628));
        // The window's dark frame is 10 pixels wider on each side than the glass, and the bar at x
        // 206 to 214 splits the glass at its middle (210).
        room.Paint(ClosedRect(90, 60, 330, 300), Plain(Rgb(60, 44, 36)));
        room.Paint(ClosedRect(100, 70, 320, 290), Vertical(Rgb(150, 190, 230), Rgb(220, 230, 240), 290));
        room.Paint(ClosedRect(206, 70, 214, 290), Plain(Rgb(60, 44, 36)));
        room.Paint(ClosedRect(420, 150, 760, 164), Plain(Rgb(70, 46, 30)));
        room.Paint(ClosedRect(380, 360, 700, 380), Plain(Rgb(110, 72, 44)));
        room.Paint(ClosedRect(400, 380, 414, 520), Plain(Rgb(90, 58, 36)));
        room.Paint(ClosedRect(666, 380, 680, 520), Plain(Rgb(90, 58, 36)));
        room.Paint(ClosedRect(800, 220, 980, 520), Vertical(Rgb(130, 86, 54), Rgb(96, 62, 40), 520));
        room.Paint(ClosedRect(812, 232, 968, 508), Plain(Rgb(110, 72, 46)));
        // The small gold disc near the cabinet's right edge is its knob.
        room.Paint(Ellipse(950, 370, 6, 6), Plain(Rgb(236, 190, 70)));
        // The rug's colour has alpha 200, so the floor's boards show faintly through it.
        room.Paint(Ellipse(200, 560, 150, 40), Plain(Rgb(130, 50, 50, 200)));
        ok &= room.Save(folder + "room.png");
    }
    {
        TCanvas cabinet(420, 320);
        cabinet.Paint(RoundedBox(420, 320, 16), Plain(Rgb(60, 38, 24)));
        // The second box, given the extra argument 8, sits inside the first, which is left as a
        // dark frame around the lighter wood.
        cabinet.Paint(RoundedBox(420, 320, 16, 8), Vertical(Rgb(150, 104, 66), Rgb(100, 66, 42), 320));
        cabinet.Paint(ClosedRect(20, 150, 400, 160), Plain(Rgb(70, 46, 30)));
        ok &= cabinet.Save(folder + "cabinet.png");
    }
    ok &= Box(folder + "panel.png", 1024, 140, 12, Rgb(200, 160, 100), Rgb(60, 44, 30, 245),
              Rgb(36, 26, 18, 245), 3.0f);
    {
        TCanvas close(32, 32);
        close.Paint([](float x, float y) { return InCircle(x, y, 16, 16, 15); }, Plain(Rgb(160, 50, 40)));
        // Two crossing strokes from (10, 10) to (22, 22) and from (22, 10) to (10, 22) make the
        // cross, kept well inside the disc of radius 15.
        close.Paint([](float x, float y)
                    { return NearSegment(x, y, 10, 10, 22, 22, 2) || NearSegment(x, y, 22, 10, 10, 22, 2); },
                    Plain(Rgb(255, 240, 230)));
        ok &= close.Save(folder + "close.png");
    }
    {
        TCanvas firefly(24, 24);
        firefly.Paint([](float x, float y) { return InCircle(x, y, 12, 12, 12); },
                      [](float x, float y)
                      {
                          // Opacity falls off in a straight line from the centre: 255 at the
                          // centre, 128 at 6 pixels out (0.5 times 255 is 127.5, rounded up), and
                          // 0 at the edge 12 pixels out; the clamp keeps the factor within 0 to 1.
                          const float fall =
                              1.0f - std::sqrt((x - 12) * (x - 12) + (y - 12) * (y - 12)) / 12.0f;
                          return Rgb(255, 240, 140, int(std::lround(255.0f * std::clamp(fall, 0.0f, 1.0f))));
                      });
        // A small solid core of radius 4 is painted over the glow so the firefly's centre stays
        // bright.
        firefly.Paint([](float x, float y) { return InCircle(x, y, 12, 12, 4); }, Plain(Rgb(255, 255, 230)));
        ok &= firefly.Save(folder + "firefly.png");
    }
    {
        TCanvas map(1024, 768);
        map.Paint(ClosedRect(0, 0, 1024, 768), Vertical(Rgb(232, 212, 170), Rgb(200, 170, 120), 768));
        // A translucent path of half-width 3 runs from lower left (150, 600) to upper right (870,
        // 150) across the parchment.
        map.Paint([](float x, float y) { return NearSegment(x, y, 150, 600, 870, 150, 3); },
                  Plain(Rgb(150, 110, 70, 160)));
        ok &= map.Save(folder + "map.png");
    }
    {
        TCanvas marker(64, 64);
        marker.Paint([](float x, float y) { return InCircle(x, y, 32, 32, 30); }, Plain(Rgb(120, 70, 40)));
        marker.Paint([](float x, float y) { return InCircle(x, y, 32, 32, 25); },
                     Vertical(Rgb(250, 220, 140), Rgb(220, 160, 70), 64));
        ok &= marker.Save(folder + "marker.png");
        // The locked marker has the same two circles as the marker above, in flat greys with no
        // gradient.
        TCanvas locked(64, 64);
        locked.Paint([](float x, float y) { return InCircle(x, y, 32, 32, 30); }, Plain(Rgb(90, 90, 90)));
        locked.Paint([](float x, float y) { return InCircle(x, y, 32, 32, 25); }, Plain(Rgb(160, 160, 160)));
        ok &= locked.Save(folder + "marker_locked.png");
    }
    ok &= Box(folder + "journal.png", 320, 380, 10, Rgb(120, 80, 40), Rgb(250, 238, 210), Rgb(230, 210, 170),
              4.0f);
    {
        TCanvas done(360, 120);
        // The banner's colours have alpha 235, so it shows slightly see-through over whatever lies
        // behind it.
        done.Paint(RoundedBox(360, 120, 24), Vertical(Rgb(255, 226, 140, 235), Rgb(230, 160, 60, 235), 120));
        const auto star = StarPoints(180, 60, 44, 18, 5);
        done.Paint([&](float x, float y) { return InPolygon(star, x, y); }, Plain(Rgb(255, 250, 230)));
        ok &= done.Save(folder + "well_done.png");
    }
    // The result is true only if every Save and Box call above succeeded.
    return ok;
}

} // namespace DemoArt
