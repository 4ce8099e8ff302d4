#include "support/minigame_test_bed.h"

#include "core/settings.h"
#include "core/str_format.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_classes.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/minigames/chess_knight.h"
#include "game/minigames/puzzle_blocks.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "game/world/game_object.h"
#include "support/world_content.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace KV50::Test
{

namespace
{

constexpr const char* kSlide = "160";

std::string Rect(int w, int h)
{
    return "<hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"" + std::to_string(w) + "\" dy2=\"" +
           std::to_string(h) + "\"/>";
}

std::string Obj(const std::string& name, int x, int y, const std::string& inside,
                const std::string& extra = "")
{
    return "<obj name=\"" + name + "\" delta_x=\"" + std::to_string(x) + "\" delta_y=\"" + std::to_string(y) +
           "\"" + extra + ">" + inside + "</obj>";
}

std::string States(const std::string& states)
{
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
    for (int i = 1; i <= 3; ++i)
        dots += Obj("dot_" + std::to_string(i), 10 + 20 * i, 5, States(Plain("appear")));
    std::string text = Obj("btn_reset", 0, y, Rect(60, 30) + buttonStates);
    text += Obj("btn_skip", 100, y, Rect(100, 30) + buttonStates + "<childs>" + dots + "</childs>");
    if (rotate) text += Obj("btn_rotate", 240, y, Rect(60, 30) + buttonStates);
    return text;
}

// The board at (300, 200): blocks of 100 px, block N home on cell N - 1, the gap on the top-left.
std::string BlocksScreen()
{
    std::string children = Obj("null_block", 0, 0, States(""));
    for (int id = 2; id <= 9; ++id)
    {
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
    for (const GKnightMove& move : GKnightSearchState::Moves())
        knightStates += Move(move.name.CStr(), 39 * move.dx, 39 * move.dy);
    std::string children = Obj("knight", 0, 0, Rect(39, 39) + States(knightStates));
    for (int d = 1; d <= 8; ++d)
    {
        const std::string name = "button" + std::to_string(d);
        const std::string indicators = Obj(name + "_ind1", 0, 0, Rect(30, 40) + States(Plain("active"))) +
                                       Obj(name + "_ind2", 30, 0, Rect(30, 40) + States(Plain("active")));
        children += Obj(name, 230, -200 + 45 * (d - 1),
                        Rect(60, 40) + States(Plain("pressed")) + "<childs>" + indicators + "</childs>");
    }
    for (int i = 1; i <= 4; ++i)
        children += Obj("indicator" + std::to_string(i), 0, 0, States(Plain("red") + Plain("green")));
    std::string steps;
    for (int i = 1; i <= 4; ++i)
        steps += Plain("step_" + std::to_string(i));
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
    children += Obj("piece_4", 200, 0, Rect(50, 50) + States(""), " delta_z=\"2\"");
    children += Obj("piece_5", 210, 0, Rect(50, 50) + States(""), " delta_z=\"3\"");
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
    const int centres[4][2] = {{0, -104}, {90, 52}, {-90, 52}, {0, 0}};
    std::string children;
    for (int c = 1; c <= 4; ++c)
    {
        std::string balls;
        for (int slot = 1; c < 4 && slot <= 6; ++slot)
            balls += Obj("ball_c" + std::to_string(c) + "_" + std::to_string(slot), 0, 0, States(""));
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
    const std::string piece =
        "<hit_test class=\"GHTRect\" dx1=\"-24\" dy1=\"-24\" dx2=\"24\" dy2=\"24\"/>" +
        States(Plain("on_light") + Plain("off_light") + Turn("rotate_cw", 90) + Turn("rotate_ccw", -90));
    std::string children;
    for (int k = 0; k < 24; ++k)
        children += Obj("element_" + std::to_string(k + 1), 585 + 50 * (k % 4), 225 + 50 * (k / 4), piece);
    const std::string lit = States(Plain("aktive"));
    children += Obj("lamp_maintenance", 530, 375, lit) + Obj("lamp_operation", 530, 475, lit);
    children += Obj("maintenance_shines", 500, 375, lit) + Obj("operation_shines", 500, 475, lit);
    children += Obj("key_card", 400, 280, Rect(40, 30) + lit);
    children += Buttons(600, false);
    return Obj("minigame_cable_scr", 0, 0,
               Rect(1024, 768) + States("") + "<childs>" + children + "</childs>");
}

// Seven hexagonal boxes of circumradius 40 around the first at (512, 384), each touching the first and
// its two neighbours at their corners.
std::string BoxLizardScreen()
{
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
        const std::string ends =
            Obj("end_1", 0, 0,
                "<hit_test class=\"GHTRect\" dx1=\"-20\" dy1=\"-20\" dx2=\"20\" dy2=\"10\"/>" + States("")) +
            Obj("end_2", 180, 0, Rect(20, 10) + States(""));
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

std::string LockScreenXml(bool ballsReversed)
{
    const std::string moves = Move("move_up", 0, -28) + Move("move_down", 0, 28) + Move("move_left", -28, 0) +
                              Move("move_right", 28, 0) + Plain("appear");
    std::vector<std::string> balls;
    const char* colours[] = {"blue", "green", "yellow", "purple"};
    for (int arm = 0; arm < 4; ++arm)
        for (int k = 1; k <= 4; ++k)
        {
            const TVec2 at = LockArmPlace(arm, k - 1);
            balls.push_back(Obj(std::string("lock_piece_") + colours[arm] + "_" + std::to_string(k),
                                int(at.x), int(at.y),
                                States(moves) + "<childs>" + Obj("ball_slot", 0, 0, States("")) + "</childs>",
                                " delta_z=\"2\""));
        }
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
    const float distance = 80.0f + 28.0f * float(place);
    const float dx[] = {0.0f, 1.0f, 0.0f, -1.0f};
    const float dy[] = {-1.0f, 0.0f, 1.0f, 0.0f};
    return TVec2(kLockSlot.x + distance * dx[arm], kLockSlot.y + distance * dy[arm]);
}

namespace
{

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
constexpr const char* kBoxLizardDescription =
    R"(minigame_box_lizard_scr = { class = "GMinigameBoxLizard", action_type = 102,
         action = function() Log("lizard solved") end, shuffle_deep = 0, max_distance = 150,
         rotation_nodes = { "40,0", "20,35", "-20,35", "-40,0", "-20,-35", "20,-35" },
         blocks_positions = { "0,0", "60,35", "0,69", "-60,35", "-60,-35", "0,-69", "60,-35", "120,0", "120,69",
                              "60,104", "0,138", "-60,104", "-120,69", "-120,0", "-120,-69", "-60,-104",
                              "0,-138", "60,-104", "120,-69" } },)";
// Bricks 1 and 2 hang on the wall by crack 1; bricks 3 to 6 form a chain from crack 3 to crack 7.
constexpr const char* kBricksDescription =
    R"(minigame_bricks_scr = { class = "GMinigameBricks", action_type = 102,
         action = function() Log("bricks action") end, scrap_count = 2, scrap_to_pause = 4,
         kill_scalpel_time = 500,
         brick_1 = { "crack_1", "crack_2" }, brick_2 = { "crack_2" }, brick_3 = { "crack_3", "crack_4" },
         brick_4 = { "crack_4", "crack_5" }, brick_5 = { "crack_5", "crack_6" },
         brick_6 = { "crack_6", "no_such_crack", "crack_7" }, patche_0 = { "crack_1", "crack_2" } },)";
constexpr const char* kTestDescription =
    R"(test_puzzle_scr = { class = "TTestMinigame", hint_action_count = 2.9, action_type = 102,
         action = function() Log("test solved") end },)";

std::string Pick(const std::map<std::string, std::string>& overrides, const std::string& key,
                 const std::string& fallback)
{
    auto found = overrides.find(key);
    return found != overrides.end() ? found->second : fallback;
}

} // namespace

KV_DEFINE_TYPE_INFO(TTestMinigame, GMinigame, GGameScreen)

bool TTestMinigame::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    if (!GMinigame::Load(description, name, levelScreen)) return false;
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
    tutorial.push_back(std::to_string(id) + "," + std::to_string(kind) + "," + std::to_string(delay));
    return true;
}

bool TRecordingMinigameHost::CloseCurrentScreen()
{
    GLevel* level = GLogicalMediator::Instance().GetLevel();
    return level && level->CloseCurrentScreen();
}

void RegisterPuzzleClassesOnce()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    SetSetting("nojit", "1");
    RegisterGameClasses();
    GGameClassFactory::Instance().RegisterScreen("TTestMinigame", &GGameClassFactory::Make<TTestMinigame>);
}

std::string MinigameRoomLua(const std::map<std::string, std::string>& overrides)
{
    std::string script = R"(
screens.room_scr = {
    items = { glue = {}, key_card = {}, shpatel = {}, scalpel = {}, new_tool_bricks = {} },
    small_screens = {
)";
    script += Pick(overrides, "minigame_puzzle_blocks_scr", kBlocksDescription) + "\n";
    script += Pick(overrides, "minigame_chessknight_scr", kKnightDescription) + "\n";
    script += Pick(overrides, "minigame_circles_scr", kCirclesDescription) + "\n";
    script += Pick(overrides, "minigame_cable_scr", kCableDescription) + "\n";
    script += Pick(overrides, "minigame_box_lizard_scr", kBoxLizardDescription) + "\n";
    script += Pick(overrides, "test_puzzle_scr", kTestDescription) + "\n";
    script += Pick(overrides, "minigame_lock_scr", kLockDescription) + "\n";
    script += Pick(overrides, "minigame_bricks_scr", kBricksDescription) + "\n";
    script += "    },\n}\n";
    return script;
}

std::map<std::string, std::string> MinigameRoomFiles(const std::map<std::string, std::string>& overrides)
{
    return {
        {"xml/level_1/room_scr.xml",
         Obj("room_scr", 0, 0,
             Rect(1024, 768) + States("") + "<childs>" + Obj("glue", 10, 700, Rect(20, 20) + States("")) +
                 Obj("key_card", 40, 700, Rect(20, 20) + States("")) +
                 Obj("shpatel", 70, 700, Rect(20, 20) + States("")) +
                 Obj("scalpel", 100, 700, Rect(20, 20) + States(Plain("broken"))) +
                 Obj("new_tool_bricks", 130, 700, Rect(20, 20) + States("")) + "</childs>")},
        {"xml/level_1/minigame_puzzle_blocks_scr.xml", Pick(overrides, "blocks.xml", BlocksScreen())},
        {"xml/level_1/minigame_chessknight_scr.xml", Pick(overrides, "knight.xml", KnightScreen())},
        {"xml/level_1/minigame_circles_scr.xml", Pick(overrides, "circles.xml", CirclesScreen())},
        {"xml/level_1/minigame_cable_scr.xml", Pick(overrides, "cable.xml", CableScreen())},
        {"xml/level_1/minigame_box_lizard_scr.xml", Pick(overrides, "box_lizard.xml", BoxLizardScreen())},
        {"xml/level_1/test_puzzle_scr.xml", Pick(overrides, "test.xml", TestScreen())},
        {"xml/level_1/minigame_lock_scr.xml", Pick(overrides, "lock.xml", LockScreenXml(false))},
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
    files[kWorldScript] = R"(
log = ""
function Log(text) log = log .. text .. ";" end
function OnStartGame() end
function GetSoundScheme() return "" end
screens = {}
)" + Pick(overrides, "level_lua", "") +
                          "\n" + MinigameRoomLua(overrides);
    return files;
}

TMinigameTestBed::TMinigameTestBed()
{
    GGameClassFactory::Instance().RegisterScreen("TTestMinigame", &GGameClassFactory::Make<TTestMinigame>);
    SetMinigameHost(&host);
}

TMinigameTestBed::~TMinigameTestBed()
{
    // The puzzles go with the level while their host is still registered.
    if (session) session->DestroyLevel();
    level = nullptr;
    SetMinigameHost(nullptr);
}

void TMinigameTestBed::StartPuzzleLevel(const std::map<std::string, std::string>& overrides)
{
    for (const auto& [path, text] : MinigameContentFiles(overrides))
        WriteAsset(path, text);
    StartLevel(false);
    Tick();
    level->OpenScreen(Screen("room_scr"));
    Tick();
}

GMinigame* TMinigameTestBed::Puzzle(const std::string& name) const
{
    return TypeCast<GMinigame>(Screen(name));
}

GMinigame* TMinigameTestBed::OpenPuzzle(const std::string& name)
{
    GMinigame* puzzle = Puzzle(name);
    level->OpenScreen(puzzle);
    Tick();
    return puzzle;
}

void TMinigameTestBed::RunFrames(int frames, int step)
{
    EXPECT_EQ(step, 16) << "the level ticks every 16 ms";
    Tick(frames);
}

namespace
{

bool Animates(const GVObject* object)
{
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
    mediator.GetRandom().Seed(seed);
}

void TMinigameTestBed::ExpectScreenRefused(const std::string& screen,
                                           const std::map<std::string, std::string>& overrides,
                                           const std::string& logged)
{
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
    std::string xml = MinigameContentFiles().at("xml/level_1/" + screen + ".xml");
    const size_t at = xml.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) xml.replace(at, from.size(), to);
    return xml;
}

bool TMinigameTestBed::SendFirefly(GMinigame* puzzle)
{
    if (!puzzle || !puzzle->IsStarted() || puzzle->IsComplete() || puzzle->GetDragged()) return false;
    if (!puzzle->ShowHint()) return false;
    int32_t x = 0;
    int32_t y = 0;
    puzzle->ShowSkipDot(x, y);
    return true;
}

} // namespace KV50::Test
