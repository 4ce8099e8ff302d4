/*
 * Builds in-memory content for a test level: the room screen and fifteen puzzle screens as XML,
 * their Lua descriptions, and a world script that appends every Log call to a global string. Any
 * XML file or description can be swapped for the text under its key in an overrides map.
 * TMinigameTestBed writes these files as assets, starts the level, opens the room, and then opens
 * puzzles and ticks them. A recording host stands in for the game's host and keeps the inventory
 * removals and tutorial messages it receives. TTestMinigame collects its pieces from the visuals
 * named piece_1, piece_2 and so on.
 */
#include "support/minigame_test_bed.h"

#include "core/file_table.h"
#include "core/settings.h"
#include "core/str_format.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_classes.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/minigames/chess_knight.h"
#include "game/minigames/puzzle_blocks.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "game/world/game_object.h"
#include "support/world_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace KV50::Test
{

namespace
{

// Stored as text so it drops straight into the time attribute of every Move and Turn state.
// TestScreen spells the same 160 out for itself.
constexpr const char* kSlide = "160";

// The hit test spans from the object's point to (w, h), so that point is the top-left corner;
// CentredRect puts it in the middle instead.
std::string Rect(int w, int h)
{
    return "<hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"" + std::to_string(w) + "\" dy2=\"" +
           std::to_string(h) + "\"/>";
}

// inside carries the hit test, states and children. extra is pasted into the opening tag as it is,
// so it must begin with a space, as the delta_z callers pass it.
std::string Obj(const std::string& name, int x, int y, const std::string& inside,
                const std::string& extra = "")
{
    return "<obj name=\"" + name + "\" delta_x=\"" + std::to_string(x) + "\" delta_y=\"" + std::to_string(y) +
           "\"" + extra + ">" + inside + "</obj>";
}

std::string States(const std::string& states)
{
    // Every list opens with "normal" and the caller's states follow, so States("") gives only
    // "normal".
    return "<states><state name=\"normal\"/>" + states + "</states>";
}

std::string Plain(const std::string& name)
{
    return "<state name=\"" + name + "\"/>";
}

// A state that moves the object by (x, y) over the slide's time.
std::string Move(const std::string& name, int x, int y)
{
    return "<state name=\"" + name + "\"><anim x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\" time=\"" + kSlide + "\" transition=\"Linear\"/></state>";
}

// The three buttons of the framework below the board; the skip button carries its dots.
std::string Buttons(int y, bool rotate)
{
    const std::string buttonStates = States(Plain("disabled") + Plain("active") + Plain("press"));
    std::string dots;
    // Dots 1 to 3 sit at x 30, 50 and 70 inside the skip button.
    for (int i = 1; i <= 3; ++i)
        dots += Obj("dot_" + std::to_string(i), 10 + 20 * i, 5, States(Plain("appear")));
    // Reset sits at x 0 and skip at x 100, both at the given y of the screen root. Rotate, at x
    // 240, appears only when asked for.
    std::string text = Obj("btn_reset", 0, y, Rect(60, 30) + buttonStates);
    text += Obj("btn_skip", 100, y, Rect(100, 30) + buttonStates + "<childs>" + dots + "</childs>");
    if (rotate) text += Obj("btn_rotate", 240, y, Rect(60, 30) + buttonStates);
    return text;
}

// The board at (300, 200): blocks of 100 px, block N home on cell N - 1, the gap on the top-left.
std::string BlocksScreen()
{
    // null_block stands on cell 0; the loop puts blocks 2 to 9 on cells 1 to 8.
    std::string children = Obj("null_block", 0, 0, States(""));
    for (int id = 2; id <= 9; ++id)
    {
        // Block 5 goes on cell 4, which is row 1, column 1, so it sits at (100, 100) from the
        // board's origin.
        const int row = (id - 1) / 3;
        const int column = (id - 1) % 3;
        children += Obj("puzzle_block_" + std::to_string(id), 100 * column, 100 * row,
                        Rect(96, 96) + States(Move("move_up", 0, -100) + Move("move_down", 0, 100) +
                                              Move("move_left", -100, 0) + Move("move_right", 100, 0)));
    }
    children += Buttons(320, false);
    return Obj("minigame_puzzle_blocks_scr", 300, 200,
               Rect(400, 360) + States("") + "<childs>" + children + "</childs>");
}

// The board centred at (512, 384); cell (x, y) of the knight at (39x - 166, 39y - 168). Buttons to
// the right, each an indicator per half.
std::string KnightScreen()
{
    std::string knightStates;
    // There is one state per entry of the knight's move table, named after the move. Each shifts
    // the knight by 39 px per cell of its dx and dy.
    for (const GKnightMove& move : GKnightSearchState::Moves())
        knightStates += Move(move.name.CStr(), 39 * move.dx, 39 * move.dy);
    std::string children = Obj("knight", 0, 0, Rect(39, 39) + States(knightStates));
    for (int d = 1; d <= 8; ++d)
    {
        const std::string name = "button" + std::to_string(d);
        const std::string indicators = Obj(name + "_ind1", 0, 0, Rect(30, 40) + States(Plain("active"))) +
                                       Obj(name + "_ind2", 30, 0, Rect(30, 40) + States(Plain("active")));
        // The buttons stack 45 px apart from y -200, so button 8 sits at -200 + 315 = 115, inside
        // the root's hit test, which reaches 290.
        children += Obj(name, 230, -200 + 45 * (d - 1),
                        Rect(60, 40) + States(Plain("pressed")) + "<childs>" + indicators + "</childs>");
    }
    // The four indicators have no hit test and only switch between their red and green states.
    for (int i = 1; i <= 4; ++i)
        children += Obj("indicator" + std::to_string(i), 0, 0, States(Plain("red") + Plain("green")));
    std::string steps;
    for (int i = 1; i <= 4; ++i)
        steps += Plain("step_" + std::to_string(i));
    // water and hall_door_key share the same four step states.
    children += Obj("water", -200, 220, States(steps));
    children += Obj("hall_door_key", -150, 220, States(steps));
    children += Obj("cover", -100, 220, States(Plain("activate")));
    children += Buttons(250, false);
    return Obj("minigame_chessknight_scr", 512, 384,
               "<hit_test class=\"GHTRect\" dx1=\"-200\" dy1=\"-200\" dx2=\"300\" dy2=\"290\"/>" +
                   States("") + "<childs>" + children + "</childs>");
}

// Pieces in a row: "piece_2" and "piece_3" overlap at equal depth, "piece_5" lies deeper than the
// earlier "piece_4" it overlaps, "piece_6" is invisible; "piece_1" slides and turns.
std::string TestScreen()
{
    std::string children;
    children += Obj(
        "piece_1", 0, 0,
        Rect(50, 50) +
            States(
                "<state name=\"slide\"><anim x=\"30\" y=\"10\" time=\"160\" transition=\"Linear\"/></state>"
                "<state name=\"turn\"><anim rotate=\"90\" time=\"160\" transition=\"Linear\"/></state>"));
    children += Obj("piece_2", 100, 0, Rect(50, 50) + States(""));
    children += Obj("piece_3", 120, 0, Rect(50, 50) + States(""));
    // Depth comes only from delta_z. piece_2 and piece_3 leave it out and so share the default
    // depth.
    children += Obj("piece_4", 200, 0, Rect(50, 50) + States(""), " delta_z=\"2\"");
    children += Obj("piece_5", 210, 0, Rect(50, 50) + States(""), " delta_z=\"3\"");
    // Written out by hand because States would add a visible "normal" state; this one sets
    // visible="0".
    children +=
        Obj("piece_6", 300, 0, Rect(50, 50) + "<states><state name=\"normal\" visible=\"0\"/></states>");
    children += Buttons(100, true);
    return Obj("test_puzzle_scr", 200, 300,
               Rect(400, 150) + States("") + "<childs>" + children + "</childs>");
}

// A state that turns the object by the degrees over the slide's time.
std::string Turn(const std::string& name, int degrees)
{
    return "<state name=\"" + name + "\"><anim rotate=\"" + std::to_string(degrees) + "\" time=\"" + kSlide +
           "\" transition=\"Linear\"/></state>";
}

// Three circles of radius 60 around the ring at (512, 384): circle 1 above it, 2 to the lower right,
// 3 to the lower left, so that each circle's two ring slots lie on the ring's. The ring is deeper, so
// a press on it turns it; the balls take no presses.
std::string CirclesScreen()
{
    // These are offsets from the ring's centre. Circles 2 and 3 lie at (±90, 52), about 104 px out
    // like circle 1, because 90² + 52² = 10804 and 104² = 10816. Entry 3 is the ring itself, at
    // the origin.
    const int centres[4][2] = {{0, -104}, {90, 52}, {-90, 52}, {0, 0}};
    std::string children;
    for (int c = 1; c <= 4; ++c)
    {
        std::string balls;
        // The ring (c == 4) gets no balls. Each outer circle gets ball_cC_1 to ball_cC_6, matching
        // slot_count = 6 in the description.
        for (int slot = 1; c < 4 && slot <= 6; ++slot)
            balls += Obj("ball_c" + std::to_string(c) + "_" + std::to_string(slot), 0, 0, States(""));
        // Each circle's hit test is a square of 2 × 70 = 140 px; the ring's is 90 px.
        const int half = c == 4 ? 45 : 70;
        children +=
            Obj("circle_" + std::to_string(c), centres[c - 1][0], centres[c - 1][1],
                "<hit_test class=\"GHTRect\" dx1=\"-" + std::to_string(half) + "\" dy1=\"-" +
                    std::to_string(half) + "\" dx2=\"" + std::to_string(half) + "\" dy2=\"" +
                    std::to_string(half) + "\"/>" + States(Turn("rotate_cw", 60) + Turn("rotate_ccw", -60)) +
                    (balls.empty() ? "" : "<childs>" + balls + "</childs>"),
                c == 4 ? " delta_z=\"1\"" : "");
    }
    children += Obj("gears", -200, -200, States(Turn("rotate_cw", 30) + Turn("rotate_ccw", -30)));
    children += Obj("chip_lost", -200, -150, States(Plain("lost")));
    children += Buttons(200, false);
    return Obj("minigame_circles_scr", 512, 384,
               "<hit_test class=\"GHTRect\" dx1=\"-250\" dy1=\"-250\" dx2=\"250\" dy2=\"250\"/>" +
                   States("") + "<childs>" + children + "</childs>");
}

// The cable's 24 pieces of 50 px, centred at (585 + 50 column, 225 + 50 row), right of the card
// reader ("key_card", inside the reader's pass-through area); the lamps left of rows 3 and 5.
std::string CableScreen()
{
    // The hit test is 48 px square around the piece's point, which leaves 2 px between neighbours
    // 50 px apart. Every piece can turn a quarter either way.
    const std::string piece =
        "<hit_test class=\"GHTRect\" dx1=\"-24\" dy1=\"-24\" dx2=\"24\" dy2=\"24\"/>" +
        States(Plain("on_light") + Plain("off_light") + Turn("rotate_cw", 90) + Turn("rotate_ccw", -90));
    std::string children;
    // Four columns and six rows. Element k + 1 sits at column k % 4, row k / 4, so element 13 (k =
    // 12) sits at (585, 375).
    for (int k = 0; k < 24; ++k)
        children += Obj("element_" + std::to_string(k + 1), 585 + 50 * (k % 4), 225 + 50 * (k / 4), piece);
    const std::string lit = States(Plain("aktive"));
    children += Obj("lamp_maintenance", 530, 375, lit) + Obj("lamp_operation", 530, 475, lit);
    children += Obj("maintenance_shines", 500, 375, lit) + Obj("operation_shines", 500, 475, lit);
    // The card is the only object here with a hit test, 40 × 30 from (400, 280).
    children += Obj("key_card", 400, 280, Rect(40, 30) + lit);
    children += Buttons(600, false);
    return Obj("minigame_cable_scr", 0, 0,
               Rect(1024, 768) + States("") + "<childs>" + children + "</childs>");
}

// Seven hexagonal boxes of circumradius 40 around the first at (512, 384), each touching the first and
// its two neighbours at their corners.
std::string BoxLizardScreen()
{
    // These match the first seven blocks_positions of kBoxLizardDescription, so the two lists must
    // change together.
    const int cells[7][2] = {{0, 0}, {60, 35}, {0, 69}, {-60, 35}, {-60, -35}, {0, -69}, {60, -35}};
    std::string children;
    for (int n = 0; n < 7; ++n)
        children += Obj("lizard" + std::to_string(n), cells[n][0], cells[n][1],
                        "<hit_test class=\"GHTRect\" dx1=\"-25\" dy1=\"-25\" dx2=\"25\" dy2=\"25\"/>" +
                            States(Plain("highlight") + Turn("rotate_cw", 120) + Turn("rotate_ccw", -120)));
    children += Buttons(200, false);
    return Obj("minigame_box_lizard_scr", 512, 384,
               "<hit_test class=\"GHTRect\" dx1=\"-250\" dy1=\"-250\" dx2=\"250\" dy2=\"250\"/>" +
                   States("") + "<childs>" + children + "</childs>");
}

// The prism board centred at (512, 384): cell (row, column) at (70 column - 185, 70 row - 228), 70 px
// apart, row 3 level with the emitter; the tray's eight slots below it, 60 px apart from -210; the
// prisms on their slots, each with its body and four shadows; barriers for two cells; the beam and
// the ball right of row 3.
std::string PrismScreen()
{
    std::string children;
    // Cell n + 1 sits at row n / 7, column n % 7. Cell 22 (n = 21) is row 3, column 0, at (-185,
    // -18): the same y as the ball at (330, -18).
    for (int n = 0; n < 49; ++n)
        children +=
            Obj("maskCell_" + std::to_string(n + 1), 70 * (n % 7) - 185, 70 * (n / 7) - 228,
                "<hit_test class=\"GHTRect\" dx1=\"-34\" dy1=\"-34\" dx2=\"34\" dy2=\"34\"/>" + States(""));
    for (int b = 1; b <= 2; ++b)
        children += Obj("barriers_" + std::to_string(b), 0, 0, States(""), " delta_z=\"1\"");
    const std::string shadowStates = States(Plain("will") + "<state name=\"novisible\" visible=\"0\"/>");
    std::string bodyStates;
    // The body gets start_rotate_0, _90, _180 and _270, then the hidden "novisible" state.
    for (int degrees = 0; degrees < 360; degrees += 90)
        bodyStates += Plain("start_rotate_" + std::to_string(degrees));
    bodyStates += "<state name=\"novisible\" visible=\"0\"/>";
    for (int j = 0; j < 8; ++j)
    {
        // Tray slot j + 1 and prism j + 1 share (60 j - 210, 300), so slot 8 lies at x 210. The
        // prism's 50 px hit test sits inside its slot's 56 px one, and delta_z 1 sets the prism
        // deeper.
        children +=
            Obj("initPositionPrizma_" + std::to_string(j + 1), 60 * j - 210, 300,
                "<hit_test class=\"GHTRect\" dx1=\"-28\" dy1=\"-28\" dx2=\"28\" dy2=\"28\"/>" + States(""));
        std::string parts = Obj("prizma", 0, 0, States(bodyStates));
        for (int k = 1; k <= 4; ++k)
            parts += Obj("shadow_" + std::to_string(k), 0, 0, shadowStates);
        children += Obj("prizma_" + std::to_string(j + 1), 60 * j - 210, 300,
                        "<hit_test class=\"GHTRect\" dx1=\"-25\" dy1=\"-25\" dx2=\"25\" dy2=\"25\"/>" +
                            States("<state name=\"move_hint\"><anim obj_x=\"0\" obj_y=\"0\" time=\"100\" "
                                   "transition=\"Linear\"/></state>") +
                            "<childs>" + parts + "</childs>",
                        " delta_z=\"1\"");
    }
    // The rays carry only their effect, with no hit test.
    children += Obj("rays", 0, 0,
                    States("") + "<effects><effect class=\"MRaysEffect\" name=\"rays_effect\"/></effects>");
    children += Obj("ball", 330, -18, States(Plain("activ")));
    children += Buttons(340, false);
    return Obj("minigame_prism_scr", 512, 384,
               "<hit_test class=\"GHTRect\" dx1=\"-300\" dy1=\"-300\" dx2=\"380\" dy2=\"380\"/>" +
                   States("") + "<childs>" + children + "</childs>");
}

// The torn note at (300, 200): four pieces of 60 px whose places lie in a row 100 apart, the second
// half a unit off the grid, so that a drop can miss its place by 10.5.
std::string TornNoteScreen()
{
    const std::string pieceStates = States(Plain("appear") + Plain("selected") + Turn("rotate", 90) +
                                           "<state name=\"move_hint\"><anim obj_x=\"0\" obj_y=\"0\" "
                                           "time=\"160\" transition=\"Linear\"/></state>");
    std::string children;
    for (int n = 0; n < 4; ++n)
    {
        // Written without Obj because Obj takes whole numbers and piece 1 needs (100.5, 0.5). The
        // other pieces sit at x 0, 200 and 300.
        const std::string x = n == 1 ? "100.5" : std::to_string(100 * n);
        const std::string y = n == 1 ? "0.5" : "0";
        children += "<obj name=\"number_piece_" + std::to_string(n) + "\" delta_x=\"" + x + "\" delta_y=\"" +
                    y + "\"><hit_test class=\"GHTRect\" dx1=\"-30\" dy1=\"-30\" dx2=\"30\" dy2=\"30\"/>" +
                    pieceStates + "</obj>";
    }
    children += Buttons(300, true);
    return Obj("minigame_torn_note_scr", 300, 200,
               "<hit_test class=\"GHTRect\" dx1=\"-100\" dy1=\"-100\" dx2=\"500\" dy2=\"350\"/>" +
                   States("") + "<childs>" + children + "</childs>");
}

// A square hit test of side 2 × half around the object's point; CentredRect(14) gives the 28 px
// shard box.
std::string CentredRect(int half)
{
    const std::string h = std::to_string(half);
    return "<hit_test class=\"GHTRect\" dx1=\"-" + h + "\" dy1=\"-" + h + "\" dx2=\"" + h + "\" dy2=\"" + h +
           "\"/>";
}

// The monkey-box at (512, 384), the root covering the screen: the six boxes (hit where their bodies
// stand), a row of seven lamps, twelve segments, the red and green lamps and the world's debug drawing.
std::string MonkeyBoxScreen()
{
    std::string children;
    for (int n = 0; n < 6; ++n)
        children +=
            Obj("box" + std::to_string(n), 0, 0,
                "<hit_test class=\"GHTRect\" dx1=\"-21\" dy1=\"-22\" dx2=\"21\" dy2=\"22\"/>" + States(""));
    const std::string lamp = States(Plain("on") + Plain("off"));
    for (int i = 0; i < 7; ++i)
        children += Obj("lamp1_" + std::to_string(i), -400 + 20 * i, -340, lamp);
    for (int i = 1; i <= 12; ++i)
        children += Obj("rt" + std::to_string(i), 20 * i, -340, States(Plain("open") + Plain("close")));
    children += Obj("lamp_red", 300, -340, lamp) + Obj("lamp_green", 330, -340, lamp);
    children +=
        Obj("debug_draw", 0, 0,
            States("") + "<effects><effect class=\"GDebugPhysDrawEffect\" name=\"debug\"/></effects>");
    children += Buttons(320, false);
    return Obj("minigame_monkey_box_scr", 512, 384,
               "<hit_test class=\"GHTRect\" dx1=\"-512\" dy1=\"-384\" dx2=\"512\" dy2=\"384\"/>" +
                   States("") + "<childs>" + children + "</childs>");
}

// What the manacles' skip works on in the room: the item "hairspin", the two accessories, the braces
// and the manacles, whose "opening" the skip plays.
std::string ManaclesRoomObjects()
{
    // Only the hairpin item has a hit test. The other room objects here have states alone, since
    // the skip changes them without presses.
    std::string objects = Obj("hairspin", 70, 700, Rect(20, 20) + States(""));
    for (const char* name : {"acc_lock_1", "acc_lock_2", "br_manacles_left", "br_manacles_right"})
        objects += Obj(name, 100, 650, States(""));
    for (const char* name : {"manacles_1", "manacles_2"})
        objects += Obj(name, 150, 650, States(Plain("opening")));
    return objects;
}

// The anagram at (200, 200): three answer places on top, three pool places 150 px below, the tiles
// starting on the pool places; an alphabet of six glyphs 40 px apart.
std::string AnagramScreen()
{
    std::string frames;
    for (int i = 0; i < 6; ++i)
        frames += "<frame x=\"" + std::to_string(40 * i) + "\" y=\"0\" w=\"40\" h=\"40\" img=\"0\"/>";
    std::string children =
        "<obj name=\"Alphabet\"><images path=\"images/\"><img name=\"glyphs.png\"/></images>"
        "<frames>" +
        frames + "</frames>" + States("") + "</obj>";
    const std::string letter =
        Rect(50, 50) + States(Plain("activ") + Plain("will") + "<state name=\"novisible\" visible=\"0\"/>" +
                              "<state name=\"move_hint\"><anim obj_x=\"0\" obj_y=\"0\" time=\"100\" "
                              "transition=\"Linear\"/></state>");
    for (int i = 1; i <= 3; ++i)
    {
        // Answer place i sits at x 60 (i - 1). Its pool place and its tile sit 150 px lower, and
        // the tile, at delta_z 1, starts on top of its pool place.
        const int x = 60 * (i - 1);
        children += Obj("TruePositionLetters_" + std::to_string(i), x, 0, Rect(50, 50) + States(""));
        children += Obj("PositionForLetters_" + std::to_string(i), x, 150, Rect(50, 50) + States(""));
        children += Obj("PositionLetters_" + std::to_string(i), x, 150, letter, " delta_z=\"1\"");
    }
    children += Buttons(250, false);
    return Obj("minigame_annagramma_scr", 200, 200,
               Rect(400, 300) + States("") + "<childs>" + children + "</childs>");
}

// The manacles at (300, 150): the hairpins at (100, 100) and (300, 100) of the root, each with its
// four zones 70 px out (top, right, bottom, left), three pins a lock below.
std::string ManaclesScreen()
{
    const std::string hairpinStates = States(Plain("hp_center") + Plain("hp_top") + Plain("hp_right") +
                                             Plain("hp_bottom") + Plain("hp_left") + Plain("disappear"));
    std::string children;
    const struct
    {
        const char* side;
        const char* pins;
        int x;
    } locks[] = {{"left", "lef_vk_", 100}, {"right", "righ_vk_", 300}};
    for (int side = 0; side < 2; ++side)
    {
        const int x = locks[side].x;
        children += Obj("hairspin_" + std::to_string(side + 1), x, 100, Rect(40, 40) + hairpinStates);
        // The zones lie 70 px out from the hairpin at (x, 100), in the order top, right, bottom,
        // left, which gives the zone numbers 1 to 4.
        const int zones[4][2] = {{x, 30}, {x + 70, 100}, {x, 170}, {x - 70, 100}};
        for (int zone = 0; zone < 4; ++zone)
            children +=
                Obj("acc_rotate_hairspin_" + std::string(locks[side].side) + "_" + std::to_string(zone + 1),
                    zones[zone][0], zones[zone][1], Rect(40, 40) + States(""));
        // For the left lock (x 100) the pins sit at x 90, 120 and 150, at y 250.
        for (int pin = 1; pin <= 3; ++pin)
            children +=
                Obj(locks[side].pins + std::to_string(pin), x - 40 + 30 * pin, 250, States(Plain("open")));
    }
    children += Buttons(300, false);
    return Obj("minigame_manacles_scr", 300, 150,
               Rect(450, 340) + States("") + "<childs>" + children + "</childs>");
}

// The wall: two plaster pieces of 50 px at (100, 100) and (200, 100); six bricks; seven cracks of
// 200 x 10 px from (300, 200 + 50 (i - 1)), each with end 1 over its left end (reaching 20 px beyond
// the crack) and end 2 over its right end; three sparks; a patch; the rat.
std::string BricksScreen()
{
    std::string children;
    for (int i = 1; i <= 2; ++i)
        children += Obj("plaster_piece_" + std::to_string(i), 100 * i, 100,
                        Rect(50, 50) + States(Plain("scrap")), " delta_z=\"2\"");
    children += Obj("plaster_not_cracked", 0, 0, States(Plain("invisible")));
    for (int i = 1; i <= 6; ++i)
        children += Obj("brick_" + std::to_string(i), 60 * i, 600, States(Plain("remove")));
    for (int i = 1; i <= 7; ++i)
    {
        // The hit test of end_1 runs from (-20, -20) to (20, 10). end_2, at x 180 with a 20 × 10
        // box, ends at x 200, the crack's right end.
        const std::string ends =
            Obj("end_1", 0, 0,
                "<hit_test class=\"GHTRect\" dx1=\"-20\" dy1=\"-20\" dx2=\"20\" dy2=\"10\"/>" + States("")) +
            Obj("end_2", 180, 0, Rect(20, 10) + States(""));
        // Crack i sits at y 200 + 50 (i - 1), so crack 7 lies at y 500, all under the 1024 × 768
        // root.
        children += Obj("crack_" + std::to_string(i), 300, 200 + 50 * (i - 1),
                        Rect(200, 10) + States(Plain("pre_destroy") + Plain("destroy")) + "<childs>" + ends +
                            "</childs>",
                        " delta_z=\"1\"");
    }
    for (int i = 1; i <= 3; ++i)
        children += Obj("sparks_" + std::to_string(i), 0, 0,
                        States("") + "<effects><effect class=\"GEmbrixParticleEffect\" name=\"negative\" "
                                     "script=\"fx/spark.embrix\" time=\"1000\"/></effects>");
    children += Obj("patche_0", 0, 0, States(""));
    children += Obj("rat_location", 0, 0, States(Plain("play")));
    children += Buttons(700, false);
    return Obj("minigame_bricks_scr", 0, 0,
               Rect(1024, 768) + States("") + "<childs>" + children + "</childs>");
}

} // namespace

// The homes form a 3 × 3 block with columns at -340, -300 and -260 and rows at -40, 0 and 40.
// Shard 5 sits at (-300, 0) and shard 9, the base, at (-260, 40). shard is counted from 1.
TVec2 PlateShardHome(int shard)
{
    return TVec2(float(-340 + 40 * ((shard - 1) % 3)), float(-40 + 40 * ((shard - 1) / 3)));
}

namespace
{

// The plate at (512, 300): nine shards of 36 px whose places form a 3 x 3 block left of the grid the
// shuffle lays them on; the base is the bottom-right one. Shard i (1 .. 8) carries the crack
// "crack_i" along its lower edge, its ends 15 px either side of the middle, shared with the base, but
// crack 1, which shard 1 shares with shard 2, its only neighbour.
std::string PlateScreen()
{
    const std::string shardStates = States(Plain("appear") + Turn("rotate", 90) +
                                           "<state name=\"move_hint\"><anim obj_x=\"0\" obj_y=\"0\" "
                                           "time=\"160\" transition=\"Linear\"/></state>");
    const std::string crackStates = States(Plain("appear_crack") + Plain("appear_glued"));
    std::string children;
    for (int i = 1; i <= 9; ++i)
    {
        std::string crack;
        // Only shards 1 to 8 get a crack. It is a 36 × 6 box 17 px below the shard's point, with
        // ends at ±15 that each carry a 6 px box.
        if (i < 9)
            crack = "<childs>" +
                    Obj("crack_" + std::to_string(i), 0, 17,
                        "<hit_test class=\"GHTRect\" dx1=\"-18\" dy1=\"-3\" dx2=\"18\" dy2=\"3\"/>" +
                            crackStates + "<childs>" + Obj("end_1", -15, 0, CentredRect(3) + States("")) +
                            Obj("end_2", 15, 0, CentredRect(3) + States("")) + "</childs>") +
                    "</childs>";
        const TVec2 home = PlateShardHome(i);
        // The homes are whole numbers, so the int conversion loses nothing.
        children += Obj("plate_piece_" + std::to_string(i), int(home.x), int(home.y),
                        CentredRect(14) + shardStates + crack);
    }
    children +=
        "<obj name=\"glue_drop\" delta_x=\"0\" delta_y=\"0\"><states><state name=\"normal\"/></states>"
        "<effects><effect class=\"MGluePathEffect\" name=\"glue_effect\"/></effects></obj>";
    children += Buttons(280, true);
    return Obj("minigame_plate_scr", 512, 300,
               "<hit_test class=\"GHTRect\" dx1=\"-400\" dy1=\"-100\" dx2=\"300\" dy2=\"330\"/>" +
                   States("") + "<childs>" + children + "</childs>");
}

// Toggles of 30 px in rows of ten 40 px apart from (100, 100); switching takes 160 ms.
std::string TogglesScreen(int count)
{
    // turn_on and turn_off are moves by (0, 0), so they take the slide's time without moving the
    // toggle.
    const std::string toggleStates =
        States(Move("turn_on", 0, 0) + Plain("turn_on_end") + Move("turn_off", 0, 0) + Plain("highlight"));
    std::string children;
    for (int i = 1; i <= count; ++i)
        children += Obj("toggle_" + std::to_string(i), 40 * ((i - 1) % 10), 40 * ((i - 1) / 10),
                        Rect(30, 30) + toggleStates);
    children += Buttons(200, false);
    return Obj("minigame_toggles_scr", 100, 100,
               Rect(500, 300) + States("") + "<childs>" + children + "</childs>");
}

} // namespace

TPoint TogglePoint(int toggle)
{
    // A toggle's centre on the screen is the root's (100, 100), plus its 40 px offset, plus half
    // its 30 px box. Toggle 12 lands at (155, 155).
    return TPoint{115 + 40 * ((toggle - 1) % 10), 115 + 40 * ((toggle - 1) / 10)};
}

std::string TogglesScreenXml(int count)
{
    return TogglesScreen(count);
}

std::string LockScreenXml(bool ballsReversed)
{
    // The 28 px steps equal the spacing of places in LockArmPlace, so one move carries a ball to
    // the next place.
    const std::string moves = Move("move_up", 0, -28) + Move("move_down", 0, 28) + Move("move_left", -28, 0) +
                              Move("move_right", 28, 0) + Plain("appear");
    std::vector<std::string> balls;
    const char* colours[] = {"blue", "green", "yellow", "purple"};
    for (int arm = 0; arm < 4; ++arm)
        for (int k = 1; k <= 4; ++k)
        {
            // Ball k of arm a starts on place k - 1 of that arm.
            const TVec2 at = LockArmPlace(arm, k - 1);
            balls.push_back(Obj(std::string("lock_piece_") + colours[arm] + "_" + std::to_string(k),
                                int(at.x), int(at.y),
                                States(moves) + "<childs>" + Obj("ball_slot", 0, 0, States("")) + "</childs>",
                                " delta_z=\"2\""));
        }
    // Reversing changes only the order the balls are written after the slot; every ball keeps its
    // place.
    if (ballsReversed) std::reverse(balls.begin(), balls.end());
    std::string children;
    for (int arm = 0; arm < 4; ++arm)
        children += Obj("place_" + std::to_string(arm), 0, 0, States(""));
    children +=
        Obj("slot", int(kLockSlot.x), int(kLockSlot.y),
            "<hit_test class=\"GHTRect\" dx1=\"-30\" dy1=\"-30\" dx2=\"30\" dy2=\"30\"/>" +
                States(Plain("highlight") + "<state name=\"rotate_cw\"><anim rotate=\"90\" time=\"160\" "
                                            "transition=\"Linear\"/></state><state name=\"rotate_ccw\"><anim "
                                            "rotate=\"-90\" time=\"160\" transition=\"Linear\"/></state>"),
            " delta_z=\"1\"");
    for (const std::string& ball : balls)
        children += ball;
    children += Buttons(470, false);
    return Obj("minigame_lock_scr", 300, 100,
               Rect(420, 510) + States("") + "<childs>" + children + "</childs>");
}

TVec2 LockArmPlace(int arm, int place)
{
    // Arms 0 to 3 point up, right, down and left from kLockSlot, and arm must lie in that range,
    // the size of the tables. Place p lies 80 + 28 p away, so place 3 of arm 1 is 164 px right of
    // the slot.
    const float distance = 80.0f + 28.0f * float(place);
    const float dx[] = {0.0f, 1.0f, 0.0f, -1.0f};
    const float dy[] = {-1.0f, 0.0f, 1.0f, 0.0f};
    return TVec2(kLockSlot.x + distance * dx[arm], kLockSlot.y + distance * dy[arm]);
}

namespace
{

// Every description ends with "}," so the descriptions can sit one after another in the room's
// small_screens table. Each action calls Log, which appends its text and ";" to the script's
// global log.
constexpr const char* kLockDescription =
    R"(minigame_lock_scr = { class = "GMinigameRubik", action_type = 102,
         action = function() Log("lock solved") end },)";
constexpr const char* kBlocksDescription =
    R"(minigame_puzzle_blocks_scr = { class = "GMinigamePuzzleBlocks", action_type = 102,
         action = function() Log("blocks solved") end },)";
constexpr const char* kKnightDescription =
    R"(minigame_chessknight_scr = { class = "GMinigameChessknight", action_type = 102,
         action = function() Log("knight solved") end,
         knightX = 0, knightY = 0, endX1 = 2, endY1 = 1, endX2 = 4, endY2 = 2, endX3 = 6, endY3 = 3,
         endX4 = 7, endY4 = 5 },)";
// The second name of lost_chips has no object in CirclesScreen; only chip_lost exists there.
constexpr const char* kCirclesDescription =
    R"(minigame_circles_scr = { class = "GMinigameCircles", action_type = 102,
         action = function() Log("circles solved") end, slot_count = 6, circle_radius = 60, shuffle_deep = 6,
         lost_chips = { "chip_lost", "no_such_chip" } },)";
// Stage 0 needs two turns (element 4 to let current down, element 12 anticlockwise to open its
// left); stage 1 two more on the way down to element 20.
constexpr const char* kCableDescription =
    R"(minigame_cable_scr = { class = "GMinigameElectricalCable", action_type = 102,
         action = function() Log("cable stage") end,
         type_element = "2,1,1,0,0,1,1,1,0,1,1,1,0,1,1,1,0,1,1,1,0,1,1,1",
         start_rotate_element = "0,0,0,0,1,0,0,0,0,0,0,0,2,0,0,0,1,0,0,0,2,0,0,0",
         solved_rotate_element_main = "0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,1,0,0,0,2,0,0,0",
         solved_rotate_element_oper = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0" },)";
// blocks_positions continues past the seven boxes into a second ring of twelve positions, 19 in
// all. The rotation nodes lie about 40 px from a box's centre: 20² + 35² = 1625, close to 40² =
// 1600.
constexpr const char* kBoxLizardDescription =
    R"(minigame_box_lizard_scr = { class = "GMinigameBoxLizard", action_type = 102,
         action = function() Log("lizard solved") end, shuffle_deep = 0, max_distance = 150,
         rotation_nodes = { "40,0", "20,35", "-20,35", "-40,0", "-20,-35", "20,-35" },
         blocks_positions = { "0,0", "60,35", "0,69", "-60,35", "-60,-35", "0,-69", "60,-35", "120,0", "120,69",
                              "60,104", "0,138", "-60,104", "-120,69", "-120,0", "-120,-69", "-60,-104",
                              "0,-138", "60,-104", "120,-69" } },)";
// Two accepted arrangements of the same eight prisms (codes 2, 3, 4, 5, 2, 3, 4, 5); barriers on the cells
// 14 and 45, off both beams.
constexpr const char* kPrismDescription =
    R"(minigame_prism_scr = { class = "GMinigamePrizma", action_type = 102,
         action = function() Log("prism solved") end, speec_fly_prizma_hint = 2,
         index_mask_position_barrier = "14,45",
         index_mask_is_true_pos_prizma_1 = "10,22,48,36,27,12,38,47", true_rotete_prizma_1 = "2,3,4,5,2,3,4,5",
         index_mask_is_true_pos_prizma_2 = "4,23,32,30,27,5,41,40", true_rotete_prizma_2 = "2,3,4,5,2,3,4,5" },)";
constexpr const char* kTornNoteDescription =
    R"(minigame_torn_note_scr = { class = "GMinigameNumber", action_type = 102,
         action = function() Log("note solved") end, speec_fly_piece_hint = 0.5 },)";
// Each piece's cracks list names only cracks built in PlateScreen, and plate_piece_9, the base,
// lists all eight.
constexpr const char* kPlateDescription =
    R"(minigame_plate_scr = { class = "GMinigamePlate", action_type = 102,
         action = function() Log("plate solved") end, speec_fly_plate_hint = 2, cracks_number = 8,
         plate_piece_1 = { cracks = { "crack_1" }, linkable_objects = { "plate_piece_2" } },
         plate_piece_2 = { cracks = { "crack_2", "crack_1" }, linkable_objects = { "plate_piece_1", "plate_piece_3", "plate_piece_9" } },
         plate_piece_3 = { cracks = { "crack_3" }, linkable_objects = { "plate_piece_2", "plate_piece_9" } },
         plate_piece_4 = { cracks = { "crack_4" }, linkable_objects = { "plate_piece_1", "plate_piece_9" } },
         plate_piece_5 = { cracks = { "crack_5" }, linkable_objects = { "plate_piece_9" } },
         plate_piece_6 = { cracks = { "crack_6" }, linkable_objects = { "plate_piece_9" } },
         plate_piece_7 = { cracks = { "crack_7" }, linkable_objects = { "plate_piece_9" } },
         plate_piece_8 = { cracks = { "crack_8" }, linkable_objects = { "plate_piece_9" } },
         plate_piece_9 = { cracks = { "crack_1", "crack_2", "crack_3", "crack_4", "crack_5", "crack_6", "crack_7",
                                      "crack_8" } } },)";
// toggles_count matches the TogglesScreen(25) that MinigameRoomFiles writes.
constexpr const char* kTogglesDescription =
    R"(minigame_toggles_scr = { class = "GMinigameToggles", action_type = 102,
         action = function() Log("toggles solved") end, toggles_count = 25, toggle_reseter_count = 10 },)";
// Left pan 2 + 4 + 5, right pan 1 + 3 + 2: the solution weighs 5.
constexpr const char* kMonkeyBoxDescription =
    R"(minigame_monkey_box_scr = { class = "GMinigameMonkeyBox", action_type = 102,
         action = function() Log("monkey solved") end, win_weight = 5,
         box_weights = { box0 = 1, box1 = 2, box2 = 3, box3 = 4, box4 = 2, box5 = 5 },
         solved = { box0 = 0, box1 = 1, box2 = 0, box3 = 1, box4 = 0, box5 = 1 } },)";
constexpr const char* kAnagramDescription =
    R"(minigame_annagramma_scr = { class = "GMinigameAnnagramma", action_type = 102,
         action = function() Log("anagram solved") end, speec_fly_letter_hint = 1.0,
         en_letter_frames = "3,1,3", en_index_letter_is_no_visible = "2",
         de_letter_frames = "2,0,4", de_index_letter_is_no_visible = "0" },)";
// The right lock's combination holds two entries, against three for the left lock.
constexpr const char* kManaclesDescription =
    R"(minigame_manacles_scr = { class = "GMinigameManacles", action_type = 102,
         action = function() Log("manacles step") end,
         combinationOfOpenLeftLock = { 1, 2, 3 }, combinationOfOpenRightLock = { 4, 2 } },)";
// Bricks 1 and 2 hang on the wall by crack 1; bricks 3 to 6 form a chain from crack 3 to crack 7.
constexpr const char* kBricksDescription =
    R"(minigame_bricks_scr = { class = "GMinigameBricks", action_type = 102,
         action = function() Log("bricks action") end, scrap_count = 2, scrap_to_pause = 4,
         kill_scalpel_time = 500,
         brick_1 = { "crack_1", "crack_2" }, brick_2 = { "crack_2" }, brick_3 = { "crack_3", "crack_4" },
         brick_4 = { "crack_4", "crack_5" }, brick_5 = { "crack_5", "crack_6" },
         brick_6 = { "crack_6", "no_such_crack", "crack_7" }, patche_0 = { "crack_1", "crack_2" } },)";
// The class name is the one RegisterPuzzleClassesOnce and the test bed register for TTestMinigame.
constexpr const char* kTestDescription =
    R"(test_puzzle_scr = { class = "TTestMinigame", hint_action_count = 2.9, action_type = 102,
         action = function() Log("test solved") end },)";

std::string Pick(const std::map<std::string, std::string>& overrides, const std::string& key,
                 const std::string& fallback)
{
    // A key in overrides replaces the whole default text, even with an empty value; a missing key
    // keeps the fallback.
    auto found = overrides.find(key);
    return found != overrides.end() ? found->second : fallback;
}

} // namespace

KV_DEFINE_TYPE_INFO(TTestMinigame, GMinigame, GGameScreen)

bool TTestMinigame::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    if (!GMinigame::Load(description, name, levelScreen)) return false;
    // Pieces are looked up from piece_1 upward, and the first missing number ends the search, so a
    // gap in the numbering leaves out every later piece.
    for (int i = 1;; ++i)
    {
        GVObject* visual = GVObject::FindChild(GetRootVisual(), FormatPattern("piece_%d", i));
        if (!visual) break;
        AddPiece(std::make_unique<TTestPiece>(visual));
    }
    return true;
}

bool TRecordingMinigameHost::RemoveFromInventory(GGameObject* object)
{
    // Only a name that is in the recorded inventory counts. Its first copy is removed and logged
    // in removed. The level object is deleted only while a world level exists; otherwise the
    // answer is still true.
    const std::string name = object->GetName().CStr();
    auto found = std::find(inventory.begin(), inventory.end(), name);
    if (found == inventory.end()) return false;
    inventory.erase(found);
    removed.push_back(name);
    if (GIWorldLevel* level = CurrentWorldLevel()) level->DeleteObject(object);
    return true;
}

bool TRecordingMinigameHost::TutMessage(int32_t id, int32_t kind, int32_t delay)
{
    // Kept as "id,kind,delay", so 3, 1 and 500 are recorded as "3,1,500"; the answer is always
    // true.
    tutorial.push_back(std::to_string(id) + "," + std::to_string(kind) + "," + std::to_string(delay));
    return true;
}

bool TRecordingMinigameHost::CloseCurrentScreen()
{
    // The answer is false without a level, and otherwise whatever the level answers.
    GLevel* level = GLogicalMediator::Instance().GetLevel();
    return level && level->CloseCurrentScreen();
}

void RegisterPuzzleClassesOnce()
{
    // The static flag makes registration happen once per process, however many fixtures call it.
    // The setting is written before the game classes register.
    static bool registered = false;
    if (registered) return;
    registered = true;
    SetSetting("nojit", "1");
    RegisterGameClasses();
    GGameClassFactory::Instance().RegisterScreen("TTestMinigame", &GGameClassFactory::Make<TTestMinigame>);
}

TFuzzContent::TFuzzContent(const std::map<std::string, std::string>& files)
{
    RegisterPuzzleClassesOnce();
    // The tree serves the file layer, and every file goes under assets/ before the roots are
    // mounted, so the mount sees them.
    tree.UseForFileLayer();
    for (const auto& [path, bytes] : files)
        tree.Write("assets/" + path, bytes);
    MountAssetRoots();
    GQWVFactory& factory = GQWVFactory::Instance();
    factory.SetBasePath(kWorldXmlFolder);
    std::vector<str> descriptions;
    // Descriptions of level_1/ are gathered first, then those of the root, into one list that the
    // visual factory caches.
    GGameClassFactory::Instance().PreloadDescriptions("level_1/", descriptions);
    GGameClassFactory::Instance().PreloadDescriptions("", descriptions);
    for (const str& description : descriptions)
        factory.Cache(description);
}

std::string MinigameRoomLua(const std::map<std::string, std::string>& overrides)
{
    // The room_items override goes straight into the items table after the trailing ", ", so it
    // must be Lua fields separated by commas.
    std::string script = R"(
screens.room_scr = {
    items = { glue = {}, key_card = {}, hairspin = {}, acc_lock_1 = {}, acc_lock_2 = {}, br_manacles_left = {},
              br_manacles_right = {}, manacles_1 = {}, manacles_2 = {}, shpatel = {}, scalpel = {},
              new_tool_bricks = {}, )" +
                         Pick(overrides, "room_items", "") + R"( },
    small_screens = {
)";
    script += Pick(overrides, "minigame_puzzle_blocks_scr", kBlocksDescription) + "\n";
    script += Pick(overrides, "minigame_chessknight_scr", kKnightDescription) + "\n";
    script += Pick(overrides, "minigame_circles_scr", kCirclesDescription) + "\n";
    script += Pick(overrides, "minigame_cable_scr", kCableDescription) + "\n";
    script += Pick(overrides, "minigame_box_lizard_scr", kBoxLizardDescription) + "\n";
    script += Pick(overrides, "test_puzzle_scr", kTestDescription) + "\n";
    script += Pick(overrides, "minigame_lock_scr", kLockDescription) + "\n";
    script += Pick(overrides, "minigame_prism_scr", kPrismDescription) + "\n";
    script += Pick(overrides, "minigame_torn_note_scr", kTornNoteDescription) + "\n";
    script += Pick(overrides, "minigame_plate_scr", kPlateDescription) + "\n";
    script += Pick(overrides, "minigame_toggles_scr", kTogglesDescription) + "\n";
    script += Pick(overrides, "minigame_monkey_box_scr", kMonkeyBoxDescription) + "\n";
    script += Pick(overrides, "minigame_annagramma_scr", kAnagramDescription) + "\n";
    script += Pick(overrides, "minigame_manacles_scr", kManaclesDescription) + "\n";
    script += Pick(overrides, "minigame_bricks_scr", kBricksDescription) + "\n";
    // Closes small_screens and then screens.room_scr.
    script += "    },\n}\n";
    return script;
}

std::map<std::string, std::string> MinigameRoomFiles(const std::map<std::string, std::string>& overrides)
{
    // The room_visuals override goes inside the room's childs after the fixed items; each other
    // key replaces one screen's XML outright.
    return {
        {"xml/level_1/room_scr.xml",
         Obj("room_scr", 0, 0,
             Rect(1024, 768) + States("") + "<childs>" + Obj("glue", 10, 700, Rect(20, 20) + States("")) +
                 Obj("key_card", 40, 700, Rect(20, 20) + States("")) + ManaclesRoomObjects() +
                 Obj("shpatel", 160, 700, Rect(20, 20) + States("")) +
                 Obj("scalpel", 190, 700, Rect(20, 20) + States(Plain("broken"))) +
                 Obj("new_tool_bricks", 220, 700, Rect(20, 20) + States("")) +
                 Pick(overrides, "room_visuals", "") + "</childs>")},
        {"xml/level_1/minigame_puzzle_blocks_scr.xml", Pick(overrides, "blocks.xml", BlocksScreen())},
        {"xml/level_1/minigame_chessknight_scr.xml", Pick(overrides, "knight.xml", KnightScreen())},
        {"xml/level_1/minigame_circles_scr.xml", Pick(overrides, "circles.xml", CirclesScreen())},
        {"xml/level_1/minigame_cable_scr.xml", Pick(overrides, "cable.xml", CableScreen())},
        {"xml/level_1/minigame_box_lizard_scr.xml", Pick(overrides, "box_lizard.xml", BoxLizardScreen())},
        {"xml/level_1/test_puzzle_scr.xml", Pick(overrides, "test.xml", TestScreen())},
        {"xml/level_1/minigame_lock_scr.xml", Pick(overrides, "lock.xml", LockScreenXml(false))},
        {"xml/level_1/minigame_prism_scr.xml", Pick(overrides, "prism.xml", PrismScreen())},
        {"xml/level_1/minigame_torn_note_scr.xml", Pick(overrides, "torn_note.xml", TornNoteScreen())},
        {"xml/level_1/minigame_plate_scr.xml", Pick(overrides, "plate.xml", PlateScreen())},
        {"xml/level_1/minigame_toggles_scr.xml", Pick(overrides, "toggles.xml", TogglesScreen(25))},
        {"xml/level_1/minigame_monkey_box_scr.xml", Pick(overrides, "monkey_box.xml", MonkeyBoxScreen())},
        {"xml/level_1/minigame_annagramma_scr.xml", Pick(overrides, "anagram.xml", AnagramScreen())},
        {"xml/level_1/minigame_manacles_scr.xml", Pick(overrides, "manacles.xml", ManaclesScreen())},
        {"xml/level_1/minigame_bricks_scr.xml", Pick(overrides, "bricks.xml", BricksScreen())},
        // The bricks' sparks.
        {"embrix/embrix.xml",
         R"(<embrix path="fx/" ext="embrix"><file file_name="spark" count="3"/></embrix>)"},
        {"fx/spark.embrix", R"(<effect><emitter rate="10" duration="0"/></effect>)"},
    };
}

std::map<std::string, std::string> MinigameContentFiles(const std::map<std::string, std::string>& overrides)
{
    std::map<std::string, std::string> files = MinigameRoomFiles(overrides);
    // screens = {} comes before the level_lua override and the room script, so both can add to it.
    // log starts empty for each world script.
    files[kWorldScript] = R"(
log = ""
function Log(text) log = log .. text .. ";" end
function OnStartGame() end
function GetSoundScheme() return "" end
function MGManaclesPrepareSkip() Log("prepare skip") end
screens = {}
)" + Pick(overrides, "level_lua", "") +
                          "\n" + MinigameRoomLua(overrides);
    return files;
}

TMinigameTestBed::TMinigameTestBed()
{
    // Registers the test class without RegisterPuzzleClassesOnce, then makes host the puzzles'
    // host until the destructor clears it.
    GGameClassFactory::Instance().RegisterScreen("TTestMinigame", &GGameClassFactory::Make<TTestMinigame>);
    SetMinigameHost(&host);
}

TMinigameTestBed::~TMinigameTestBed()
{
    // The puzzles go with the level while their host is still registered.
    if (session) session->DestroyLevel();
    // The pointer is cleared once the session has destroyed the level it pointed into.
    level = nullptr;
    SetMinigameHost(nullptr);
}

void TMinigameTestBed::StartPuzzleLevel(const std::map<std::string, std::string>& overrides)
{
    // Every file goes in before StartLevel, so the level loads this content. One tick runs before
    // the room opens and one after.
    for (const auto& [path, text] : MinigameContentFiles(overrides))
        WriteAsset(path, text);
    StartLevel(false);
    Tick();
    level->OpenScreen(Screen("room_scr"));
    Tick();
}

GMinigame* TMinigameTestBed::Puzzle(const std::string& name) const
{
    // Answers the TypeCast of the screen of that name to a minigame.
    return TypeCast<GMinigame>(Screen(name));
}

GMinigame* TMinigameTestBed::OpenPuzzle(const std::string& name)
{
    // The puzzle is opened over the current screen and gets one tick, so it has started before it
    // is returned.
    GMinigame* puzzle = Puzzle(name);
    level->OpenScreen(puzzle);
    Tick();
    return puzzle;
}

void TMinigameTestBed::RunFrames(int frames, int step)
{
    // Only a step of 16 is checked; frames ticks go by at the level's own step.
    EXPECT_EQ(step, 16) << "the level ticks every 16 ms";
    Tick(frames);
}

namespace
{

bool Animates(const GVObject* object)
{
    // A missing object counts as still. Otherwise the current state's running animator, or any
    // descendant's, makes the tree animate.
    if (!object) return false;
    if (const GVStateData* state = object->GetStates().GetCurrentState())
        if (state->GetRunningAnimator()) return true;
    for (int i = 0; i < object->GetChildCount(); ++i)
        if (Animates(GVObject::GetChild(object, i))) return true;
    return false;
}

} // namespace

bool TMinigameTestBed::RunUntilIdle(int limit)
{
    // The check comes before each tick: a limit of 0 answers false, and true comes as soon as no
    // screen is open or nothing in its tree animates.
    for (int frame = 0; frame < limit; ++frame)
    {
        GGameScreen* screen = level->GetCurrentScreen();
        if (!screen || !Animates(screen->GetRootVisual())) return true;
        Tick();
    }
    return false;
}

void TMinigameTestBed::SeedRandom(uint32_t seed)
{
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    mediator.GetRandom();
    // GetRandom is called once on its own before the generator is seeded with seed.
    mediator.GetRandom().Seed(seed);
}

void TMinigameTestBed::ExpectScreenRefused(const std::string& screen,
                                           const std::map<std::string, std::string>& overrides,
                                           const std::string& logged)
{
    // The log is cleared first, so only messages from this start are searched. The check passes
    // when a single message holds both the logged text and the screen's name.
    log.Clear();
    StartPuzzleLevel(overrides);
    EXPECT_EQ(Screen(screen), nullptr);
    bool named = false;
    for (const std::string& line : Log())
        named = named || (line.find(logged) != std::string::npos && line.find(screen) != std::string::npos);
    EXPECT_TRUE(named) << logged;
}

std::string TMinigameTestBed::ReplacedVisual(const std::string& screen, const std::string& from,
                                             const std::string& to)
{
    // Starts from the default content, with no overrides, and replaces only the first match. A
    // missing from fails the test and the XML comes back unchanged.
    std::string xml = MinigameContentFiles().at("xml/level_1/" + screen + ".xml");
    const size_t at = xml.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) xml.replace(at, from.size(), to);
    return xml;
}

std::string TMinigameTestBed::ReplacedDescription(const std::string& screen, const std::string& from,
                                                  const std::string& to)
{
    const std::map<std::string, const char*> descriptions = {
        {"minigame_puzzle_blocks_scr", kBlocksDescription},
        {"minigame_chessknight_scr", kKnightDescription},
        {"minigame_circles_scr", kCirclesDescription},
        {"minigame_cable_scr", kCableDescription},
        {"minigame_box_lizard_scr", kBoxLizardDescription},
        {"test_puzzle_scr", kTestDescription},
        {"minigame_lock_scr", kLockDescription},
        {"minigame_prism_scr", kPrismDescription},
        {"minigame_torn_note_scr", kTornNoteDescription},
        {"minigame_plate_scr", kPlateDescription},
        {"minigame_toggles_scr", kTogglesDescription},
        {"minigame_monkey_box_scr", kMonkeyBoxDescription},
        {"minigame_annagramma_scr", kAnagramDescription},
        {"minigame_manacles_scr", kManaclesDescription},
        {"minigame_bricks_scr", kBricksDescription},
    };
    // at throws for a screen that is not in the table. As with the visuals, only the first match
    // of from is replaced.
    std::string description = descriptions.at(screen);
    const size_t at = description.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) description.replace(at, from.size(), to);
    return description;
}

bool TMinigameTestBed::SendFirefly(GMinigame* puzzle)
{
    // No hint is asked for while the puzzle has not started, is complete or has a piece being
    // dragged.
    if (!puzzle || !puzzle->IsStarted() || puzzle->IsComplete() || puzzle->GetDragged()) return false;
    if (!puzzle->ShowHint()) return false;
    int32_t x = 0;
    int32_t y = 0;
    // ShowSkipDot fills x and y, and those values are not used here.
    puzzle->ShowSkipDot(x, y);
    return true;
}

} // namespace KV50::Test
