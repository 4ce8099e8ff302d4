/*
 * Builds the test level's content as text. The visual descriptions are XML assembled from
 * VisualObject and State strings, and the level script and two scenes are Lua. CloseUp, Hall and
 * Garden compose objects into screen descriptions, while FindItemDescription and
 * FireflyDescription generate the per-name pictures and the firefly. WorldContentFiles gathers
 * everything once, as paths below the assets folder paired with their contents, and returns the
 * same list on every call.
 */
#include "support/world_content.h"

namespace KV50::Test
{

std::string VisualObject(const std::string& name, int x, int y, int w, int h, const std::string& states,
                         const std::string& attributes, const std::string& children)
{
    // Extra attributes go inside the opening tag after one space: VisualObject("coin_a", 400, 400,
    // 40, 40, "", "delta_z=\"5\"") opens with name coin_a, delta_x 400, delta_y 400 and delta_z 5.
    std::string text = "<obj name=\"" + name + "\" delta_x=\"" + std::to_string(x) + "\" delta_y=\"" +
                       std::to_string(y) + "\"" + (attributes.empty() ? "" : " " + attributes) + ">";
    // The hit rectangle starts at 0,0 and ends at w,h, so w and h act as a size.
    text += "<hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"" + std::to_string(w) + "\" dy2=\"" +
            std::to_string(h) + "\"/>";
    // A "normal" state always comes first and the caller's states follow it, so every object has
    // at least that one.
    text += "<states><state name=\"normal\"/>" + states + "</states>";
    // With no children, the childs element is left out entirely rather than written empty.
    if (!children.empty()) text += "<childs>" + children + "</childs>";
    return text + "</obj>";
}

namespace
{

std::string State(const std::string& name, const std::string& attributes = "", const std::string& anims = "")
{
    // State("hover") gives an empty state element; State("left", "delta_x=\"0\"") puts the offset
    // in its opening tag, and anims go between the tags.
    return "<state name=\"" + name + "\"" + (attributes.empty() ? "" : " " + attributes) + ">" + anims +
           "</state>";
}

// A close-up: one frame of the height (so the screen can place it), its close button and children.
// Every close-up dims the room behind it, as the content check asks.
const char* const kRoomShadow =
    R"(<effects><effect class="GBackAlphaShadow" name="back_dark" alpha="0.5" time="160"
       dx1="0" dy1="0" dx2="1024" dy2="768"/></effects>)";

std::string CloseUp(const std::string& name, int height, const std::string& children,
                    const std::string& extra = "")
{
    // Every close-up sits at 262,200 and is 500 wide, which leaves 262 px on each side within
    // 1024. The close button at 470, 30 wide, ends exactly at the panel's right edge of 500. extra
    // lands before the children, which is where the room shadow's effects element goes.
    return "<obj name=\"" + name +
           "\" delta_x=\"262\" delta_y=\"200\">"
           "<images path=\"images/\"><img name=\"panel.png\"/></images>"
           "<frames><frame w=\"500\" h=\"" +
           std::to_string(height) +
           "\"/></frames>"
           "<hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"500\" dy2=\"" +
           std::to_string(height) +
           "\"/>"
           "<states><state name=\"normal\"><anim frame=\"0\"/></state></states>" +
           extra + "<childs>" + VisualObject("btn_close", 470, 0, 30, 30) + children + "</childs></obj>";
}

// One 1024 x 768 screen whose objects are named like the level script's hall_scr items. coin_a and
// coin_b overlap between x 420 and 440 at the same delta_z of 5. coin_c and coin_d overlap between
// 610 and 640 with delta_z 5 and 7. ghost lies on lamp's rectangle with delta_z 9, while lamp has
// no delta_z at all.
std::string Hall()
{
    std::string items;
    items += VisualObject("door", 100, 100, 80, 200, State("hover"));
    items += VisualObject("ring", 300, 300, 20, 20);
    items += VisualObject("coin_a", 400, 400, 40, 40, "", "delta_z=\"5\"");
    items += VisualObject("coin_b", 420, 400, 40, 40, "", "delta_z=\"5\"");
    items += VisualObject("coin_c", 600, 400, 40, 40, "", "delta_z=\"5\"");
    items += VisualObject("coin_d", 610, 400, 40, 40, "", "delta_z=\"7\"");
    items += VisualObject("lamp", 500, 100, 40, 40, State("lit"));
    items += VisualObject("ghost", 500, 100, 40, 40, "", "delta_z=\"9\"");
    items += VisualObject("statue", 700, 100, 40, 40);
    items += VisualObject("vase", 800, 100, 40, 40);
    items += VisualObject("chest", 100, 500, 100, 80);
    items += VisualObject("hammer", 300, 500, 40, 20);
    items += VisualObject("window_zone", 850, 300, 100, 100);
    // The box and both keys each list a "box" state besides their own.
    items += VisualObject("box", 100, 650, 60, 60, State("pre_open") + State("box"));
    items += VisualObject("chr_key_1", 200, 650, 20, 20, State("normal_inv") + State("box"));
    items += VisualObject("chr_key_2", 250, 650, 20, 20, State("normal_inv") + State("box"));
    // The pipette and the beaker have empty and full states; acid_jar adds the "recharge" state
    // that the script names as its recharge_state.
    items += VisualObject("pipette", 400, 650, 20, 60, State("empty") + State("full"));
    items += VisualObject("acid_jar", 500, 650, 40, 60, State("empty") + State("full") + State("recharge"));
    items += VisualObject("beaker", 600, 650, 40, 60, State("empty") + State("full"));
    items += VisualObject("tv", 850, 500, 100, 80, State("not_tuned"));
    items += VisualObject("button", 960, 620, 20, 20);
    return "<obj name=\"hall_scr\"><hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"1024\" dy2=\"768\"/>"
           "<states><state name=\"normal\"/></states><childs>" +
           items + "</childs></obj>";
}

// The garden is twice the screen wide. The right half sits at delta_x 1024, and the parent's
// "right" state shifts everything by -1024, so the right half lands at 0 with emerald. The "left"
// state keeps ruby, the lizards and the net at their own places.
std::string Garden()
{
    // Each half's move state carries one 160 ms animation.
    const std::string move = "<anim time=\"160\"/>";
    std::string left = VisualObject("ruby", 200, 200, 20, 20);
    left += VisualObject("lizard_1", 400, 400, 40, 40);
    left += VisualObject("net", 500, 500, 60, 60);
    left += VisualObject("lizards", 600, 500, 40, 40);
    const std::string right = VisualObject("emerald", 300, 200, 20, 20);
    std::string children =
        VisualObject("garden_scr_left", 0, 0, 1024, 768, State("move_left", "", move), "", left);
    children +=
        VisualObject("garden_scr_right", 1024, 0, 1024, 768, State("move_right", "", move), "", right);
    // The scroll buttons sit at y 384, half of 768, near the left and right edges.
    children += VisualObject("btn_left_scroll", 10, 384, 30, 30);
    children += VisualObject("btn_right_scroll", 980, 384, 30, 30);
    return "<obj name=\"garden_scr\"><hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"1024\" "
           "dy2=\"768\"/>"
           "<states><state name=\"normal\"/>" +
           State("left", "delta_x=\"0\"") + State("right", "delta_x=\"-1024\"") + "</states><childs>" +
           children + "</childs></obj>";
}

// The game cursor: one state per kind; "positive" ends by itself.
constexpr const char* kCursor = R"(<obj name="cursor"><states>
  <state name="normal"/><state name="negative"/><state name="positive"><anim time="100"/></state>
  <state name="somersaults"><anim time="16"/></state><state name="gear"/><state name="take"/>
  <state name="can_take"/><state name="hand"/><state name="glass"/><state name="negative_apply"/>
</states></obj>)";

// Log appends each text with a ';', so running door's action and then ring's leaves log as
// "door;ring;". The globals started, loaded and lizard_asked likewise count calls or gather
// arguments for tests to read back. The wrong-drag entries name TRecordingWrongDrag. hall_scr also
// lists map_note, which has its own file, and phantom, which has no description.
constexpr const char* kLevelScript = R"(
log = ""
function Log(text) log = log .. text .. ";" end
function OnStartGame() started = (started or 0) + 1 end
function GetSoundScheme() return "" end
function LoadLevelData(name, value) loaded = (loaded or "") .. name .. "=" .. tostring(value) .. ";" end
lizard_state = 0
lizard_counter = 0
function GetLizardState() lizard_asked = (lizard_asked or 0) + 1; return lizard_state end
function GetLizardCounter() return lizard_counter end
function DeskState() return "normal" end

find_items = { gems = { "ruby", "emerald" } }

wrong_drag_handlers = { ring = "TRecordingWrongDrag", hammer = "TRecordingWrongDrag",
                        chr_key_2 = "TRecordingWrongDrag", pipette = "TRecordingWrongDrag" }

screens = {
  hall_scr = {
    items = {
      door = { mouse_enter_state = "hover", mouse_leave_state = "normal", to_screen = "desk_cu",
               mouse_enter_cursor = 7, action_type = 1, action = function() Log("door"); CPP_ShowScreen("desk_cu") end },
      ring = { action_type = 1, action = function() Log("ring"); CPP_TakeAsItem("ring") end },
      coin_a = { action_type = 1, action = function() Log("coin_a") end },
      coin_b = { action_type = 1, action = function() Log("coin_b") end },
      coin_c = { action_type = 1, action = function() Log("coin_c") end },
      coin_d = { action_type = 1, action = function() Log("coin_d") end },
      lamp = { disable = 1, mouse_enter_state = "lit", mouse_leave_state = "normal" },
      ghost = { disable = 3, action_type = 1, action = function() Log("ghost") end },
      statue = { disable = 1, accept_drag = "ring", total_accept = "ring,hammer", disable_text = "statue_locked" },
      vase = {},
      chest = { accept_drag = "hammer", action_type = 2, action = function() Log("chest") end },
      hammer = { action_type = 3, action_target = "chest", action = function() Log("hammer") end },
      box = { class = "GCHRHoleBox", right_key = "chr_key_2", action_type = 2, action = function() Log("box") end },
      chr_key_1 = {},
      chr_key_2 = { action_type = 3, action = function() Log("key") end },
      pipette = { class = "GAcidPipette", empty_state = "empty", full_state = "full" },
      acid_jar = { class = "GAcceptorAcidPipette", is_acid_source = true, recharge_state = "recharge",
                   empty_state = "empty", full_state = "full", acid_portion = 3,
                   action_type = 2, action = function() Log("jar") end },
      beaker = { class = "GAcceptorAcidPipette", empty_state = "empty", full_state = "full",
                 action_type = 2, action = function() Log("beaker") end },
      tv = { class = "GTV" },
      button = { class = "GActivePoint", mouse_enter_cursor = 8, action_type = 1,
                 action = function() Log("button") end },
      map_note = { self_contained = true },
      phantom = { action_type = 1, action = function() Log("phantom") end },
    },
    active_zones = {
      window_zone = { text = "zone_text", arrow_x = 900, arrow_y = 350, text_delta_x = 10, text_delta_y = -20,
                      angle = 90, action_type = 1, action = function() Log("zone") end },
    },
    small_screens = {
      desk_cu = { on_show_state_func_name = "DeskState", items = { drawer = {} } },
      shelf_cu = { can_close = false, open_items_panel = 0 },
    },
  },
  garden_scr = {
    scrolling = true, can_scroll = true,
    items = {
      ruby = { action_type = 1, action = function() Log("ruby"); CPP_TakeItem("ruby") end },
      emerald = { action_type = 1, action = function() Log("emerald"); CPP_TakeItem("emerald") end },
      lizard_1 = { class = "GLizardObj", action_type = 1, action = function() Log("lizard") end },
      net = { class = "GLizardNet" },
      lizards = { sub_items = 1 },
    },
    small_screens = {
      hairnet_scr = { action_type = 102, action = function() Log("hairnet") end },
    },
  },
}

goals = {
  { goals = {
      { targets = { ring = { action_type = 1, action = function() Log("goal ring"); CPP_TakeAsItem("ring") end } } },
      { targets = { chest = { action_type = 2, action = function() Log("goal chest") end } } },
      { targets = { desk_cu = { action_type = 100, action = function() Log("goal desk") end } } },
  } },
  { goals = { execution = 1,
      { targets = {
          intro_a = { action_type = 200, action = function()
            CPP_ShowHintAndGoalText("remark_a", "goal_a", "hint_a", 0); CPP_SetThreadLazyGoal("", "", "lazy_hint_a") end },
          vase = { action_type = 1, action = function() Log("goal vase") end },
      } },
      { targets = {
          intro_b = { action_type = 200, action = function()
            CPP_SetThreadLazyGoal("lazy_remark_b", "lazy_goal_b", "lazy_hint_b") end },
          gems = { action_type = 201, action = function() Log("goal gems") end },
      } },
  } },
  { targets = { finale = { action_type = 200, action = function() Log("finale"); CPP_RunScene("finale") end } } },
}
)";

// The last goal's scene: a short wait, then the end. A restored scene waits out what the wait had left.
constexpr const char* kFinaleScene = R"(
function Create(name) end
local waited = false
function Resume()
  if not waited then
    waited = true
    cmWait(32, 32)
    if not _IsEnd() then return true, -1 end
  end
  return true, 0
end
)";

// A scene that ends at once.
constexpr const char* kIntroScene = R"(
function Create(name, ...) end
function Resume() return true, 0 end
)";

// The level's find-items pictures: every object of the list has one (a row of more than twelve).
const char* const kFindItemNames[] = {"ruby",   "emerald", "vase", "ring",   "coin_a", "coin_b",
                                      "coin_c", "coin_d",  "lamp", "statue", "chest",  "hammer",
                                      "door",   "tv",      "box",  "button"};

// The firefly's place states per hint screen, and how many each has.
const std::pair<const char*, int> kFireflyPlaces[] = {
    {"hall_scr", 3}, {"garden_scr_left", 1}, {"garden_scr_right", 1}, {"desk_cu", 1}, {"shelf_cu", 1}};

} // namespace

std::string FindItemDescription(const std::string& name)
{
    // Each picture is 40 x 40 at 0,0 with four states: normal, show with a 32 ms animation, fly
    // along a spline from 0,0 to 10,0, and on_panel.
    return VisualObject(name, 0, 0, 40, 40,
                        State("show", "", "<anim time=\"32\"/>") +
                            State("fly", "", "<anim class=\"GVAnimSpline\" path=\"0,0;10,0\"/>") +
                            State("on_panel"));
}

std::string FireflyDescription()
{
    // The flight to the panel is two 16 ms steps and then a 100 ms linear move on obj_x and obj_y;
    // the flight back uses only the linear move.
    const std::string flight = "<anim time=\"16\"/><anim time=\"16\"/>"
                               "<anim obj_x=\"0\" obj_y=\"0\" time=\"100\" transition=\"Linear\"/>";
    std::string states =
        State("on_scene_clicked", "", "<anim time=\"32\"/>") + State("fly_to_panel", "", flight) +
        State("on_panel") + State("clicked") + State("selected") +
        State("begin_fly", "", "<anim time=\"32\"/>") +
        State("fly_from_panel", "", "<anim obj_x=\"0\" obj_y=\"0\" time=\"100\" transition=\"Linear\"/>") +
        State("fly_around", "", "<anim time=\"32\"/>") + State("disappear", "", "<anim time=\"32\"/>") +
        State("open_close", "", "<anim time=\"32\"/>") + State("appear", "", "<anim time=\"32\"/>");
    // Place states are named <screen>_<n>, with delta_x 100 * n and delta_y 50 + n. The hall's
    // three are hall_scr_1 at 100,51, hall_scr_2 at 200,52 and hall_scr_3 at 300,53. Every other
    // screen has only <screen>_1 at 100,51, which makes seven place states in all.
    for (const auto& [screen, count] : kFireflyPlaces)
        for (int place = 1; place <= count; ++place)
            states += State(std::string(screen) + "_" + std::to_string(place),
                            "delta_x=\"" + std::to_string(100 * place) + "\" delta_y=\"" +
                                std::to_string(50 + place) + "\"");
    // The hit area runs from -10 to 10 on both axes, centred on the firefly's position.
    return "<obj name=\"hint_firefly\"><hit_test class=\"GHTRect\" dx1=\"-10\" dy1=\"-10\" dx2=\"10\" "
           "dy2=\"10\"/><states><state name=\"normal\"/>" +
           states + "</states></obj>";
}

const std::string& WorldLevelScript()
{
    // Copied from the literal once, on the first call; later calls return the same string.
    static const std::string script = kLevelScript;
    return script;
}

const std::vector<std::pair<std::string, std::string>>& WorldContentFiles()
{
    // Built on the first call, in this order: the two locations, three close-ups, map_note, the
    // level script under kWorldScript, two scenes, the cursor and the firefly, eleven entries in
    // all.
    static std::vector<std::pair<std::string, std::string>> files = {
        {"xml/level_1/hall_scr.xml", Hall()},
        {"xml/level_1/garden_scr.xml", Garden()},
        {"xml/level_1/desk_cu.xml",
         CloseUp("desk_cu", 500, VisualObject("drawer", 100, 200, 100, 50), kRoomShadow)},
        {"xml/level_1/shelf_cu.xml", CloseUp("shelf_cu", 530, "", kRoomShadow)},
        {"xml/level_1/hairnet_scr.xml", CloseUp("hairnet_scr", 300, "", kRoomShadow)},
        {"xml/level_1/map_note.xml", VisualObject("map_note", 700, 600, 30, 30)},
        {kWorldScript, kLevelScript},
        {"scripts/scenes/level_1/finale.lua", kFinaleScene},
        {"scripts/scenes/level_1/intro.lua", kIntroScene},
        {"cursor/cursor.xml", kCursor},
        {"xml/level_1/hint_firefly.xml", FireflyDescription()},
    };
    // A second function-local static appends the sixteen find-items pictures exactly once, after
    // files is built, so every call sees 27 entries with the pictures last.
    static const bool pictures = []
    {
        // Picture paths take the form fi_<name>.xml in the level's folder, for example
        // xml/level_1/fi_ruby.xml.
        for (const char* name : kFindItemNames)
            files.emplace_back(std::string("xml/level_1/fi_") + name + ".xml", FindItemDescription(name));
        return true;
    }();
    (void)pictures;
    return files;
}

} // namespace KV50::Test
