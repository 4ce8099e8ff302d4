/*
 * Builds a small hidden-object location for window tests. Its scene, panel, sub-location, firefly
 * and map are XML text made by the helpers below. It also writes two Lua scripts that record each
 * callback into "calls", and a string sheet, all into the temporary assets tree. The constructor
 * installs TProgram as the program link for the test's task list and string table. It sets the
 * visual factory's base path, registers the window types, creates the options with a user and the
 * cursor, and feeds random draws from draws. OpenSearch and OpenMap run Lua that makes a modal
 * dialog and then look up the window by name. The other helpers read profile values, the progress
 * blob, states and texts.
 */
#include "support/ho_fixture.h"

#include "core/file_table.h"
#include "core/prefs_db.h"
#include "core/program_link.h"
#include "game/flow/game_entry.h"
#include "game/flow/game_options.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/world/hidden_object/ho_firefly.h"
#include "game/world/hidden_object/ho_location_table.h"
#include "game/world/hidden_object/ho_map_window.h"
#include "game/world/hidden_object/ho_search_window.h"
#include "support/world_content.h"
#include "ui/lua/script.h"

namespace KV50::Test
{

namespace
{

// Every preferences read and write in this fixture passes this one profile index.
constexpr int kProfile = -2;

std::string Anim(int ms)
{
    // Anim(64) gives <anim time="64"/>.
    return "<anim time=\"" + std::to_string(ms) + "\"/>";
}

// A hidden object: 40 x 40 from its position, with the states of a find.
std::string Hidden(const std::string& name, int x, int y, int depth = 1)
{
    // The depth becomes delta_z, so "hat" (3) and "rock" (2, set in Scene) overlap almost exactly
    // with different values.
    return VisualObject(name, x, y, 40, 40,
                        "<state name=\"can_not_search\"/><state name=\"can_search\"/>"
                        "<state name=\"found\">" +
                            Anim(64) +
                            "</state><state name=\"fly_inv\"><anim class=\"GVFlyFoundItemAnim\"/></state>"
                            "<state name=\"invisible\" visible=\"0\"/>",
                        "delta_z=\"" + std::to_string(depth) + "\"");
}

std::string Text(const std::string& name, int x, int y, const char* cls, const std::string& states = "")
{
    // A 200 x 30 text frame, empty, in the default font at size 16; extra states follow "normal".
    return "<obj class=\"" + std::string(cls) + "\" name=\"" + name + "\" delta_x=\"" + std::to_string(x) +
           "\" delta_y=\"" + std::to_string(y) +
           "\"><frames w=\"200\" h=\"30\"><text value=\"\"/><textframes><textframe font=\"__DEFAULT\" "
           "size=\"16\"/></textframes></frames><states><state name=\"normal\"/>" +
           states + "</states></obj>";
}

std::string ListText(int slot)
{
    // Slots fill columns of four: slot 5 is column 1, row 1, placed at (350, 650).
    const int column = slot / 4;
    const int row = slot % 4;
    // "move_up" shifts a text by one row (-30) over 32 ms; "disappear" takes 64 ms.
    return Text("ho_text" + std::to_string(slot), 100 + 250 * column, 620 + 30 * row, "GVImageTextObject",
                "<state name=\"disappear\">" + Anim(64) + "</state><state name=\"move_up\" delta_y=\"-30\">" +
                    Anim(32) + "</state><state name=\"appear\">" + Anim(32) +
                    "</state><state name=\"invisible\" visible=\"0\"/>");
}

std::string Scene()
{
    // The three cups form one group in the location script; "rock" sits 10 px right of and below
    // "hat".
    std::string children = Hidden("cup_a", 100, 100) + Hidden("cup_b", 160, 100) + Hidden("cup_c", 220, 100) +
                           Hidden("key", 300, 100) + Hidden("coin", 400, 100) + Hidden("ring", 500, 100) +
                           Hidden("hat", 100, 300, 3) +
                           VisualObject("rock", 110, 310, 40, 40, "", "delta_z=\"2\"") +
                           VisualObject("enable_sub_loc0", 800, 50, 60, 60);
    std::string digits;
    // The four digits timer_text_1 to timer_text_4 sit at x 20, 40, 60, 80 inside the "timer_text"
    // group placed at (20, 20).
    for (int digit = 1; digit <= 4; ++digit)
        digits += Text("timer_text_" + std::to_string(digit), 20 * digit, 0, "GVImageTextObject");
    children +=
        "<obj name=\"timer_text\" delta_x=\"20\" delta_y=\"20\"><childs>" + digits + "</childs></obj>";
    // The hit rectangle covers 1024 x 768, the screen size the constructor sets.
    return "<obj name=\"ho_scene\"><hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"1024\" dy2=\"768\"/>"
           "<states><state name=\"normal\"/></states><childs>" +
           children + "</childs></obj>";
}

std::string Panel()
{
    std::string children;
    // Twelve slots make three columns of four, at x 100, 350 and 600.
    for (int slot = 0; slot < 12; ++slot)
        children += ListText(slot);
    children += VisualObject("menu_btn", 950, 600, 60, 30);
    children += Text("count_hints", 900, 700, "GVTextObject");
    // Zero-sized, it carries only the 160 ms "well_done" animation.
    children +=
        VisualObject("done_effects", 0, 0, 0, 0, "<state name=\"well_done\">" + Anim(160) + "</state>");
    return "<obj name=\"ho_panel\"><states><state name=\"normal\"/></states><childs>" + children +
           "</childs></obj>";
}

// Hidden until it is shown ("normal" is its state after loading).
std::string SubLocation()
{
    // Placed at (600, 200) with a 300 x 300 hit area; "bell" and the close button
    // "disable_sub_loc0" are placed relative to it.
    return "<obj name=\"sub0\" delta_x=\"600\" delta_y=\"200\"><hit_test class=\"GHTRect\" dx1=\"0\" "
           "dy1=\"0\" "
           "dx2=\"300\" dy2=\"300\"/><states><state name=\"normal\" visible=\"0\"/><state name=\"show\"/>"
           "<state name=\"hide\" visible=\"0\"/></states><childs>" +
           Hidden("bell", 50, 50) + VisualObject("disable_sub_loc0", 250, 0, 40, 40) + "</childs></obj>";
}

std::string Firefly()
{
    // The hit area is 20 x 20 around the firefly's position.
    return "<obj name=\"ho_firefly\"><hit_test class=\"GHTRect\" dx1=\"-10\" dy1=\"-10\" dx2=\"10\" "
           "dy2=\"10\"/>"
           "<states><state name=\"normal\"/><state name=\"on_panel\"/><state name=\"selected\"/>"
           "<state name=\"clicked\"/><state name=\"begin_fly\">" +
           Anim(32) +
           "</state><state name=\"fly_from_panel\"><anim time=\"100\" obj_x=\"0\" obj_y=\"0\"/></state>" +
           "<state name=\"fly_around\">" + Anim(64) + "</state><state name=\"disappear\">" + Anim(32) +
           "</state><state name=\"open_close\">" + Anim(32) + "</state></states></obj>";
}

std::string Map()
{
    std::string children;
    // Nine texts spaced 60 px apart from y 50, the last at y 530; state names are kept as written.
    for (int i = 0; i < 9; ++i)
        children += Text("time_loc" + std::to_string(i), 100, 50 + 60 * i, "GVTextObject",
                         "<state name=\"show\"/><state name=\"complite\"/><state name=\"un_locked\"/>"
                         "<state name=\"locked\"/>");
    for (int i = 0; i < 3; ++i)
        children += VisualObject("journal" + std::to_string(i), 500, 100 + 100 * i, 80, 80,
                                 "<state name=\"show\"/><state name=\"complite\"/>");
    children += VisualObject("back", 900, 700, 80, 40);
    // The map's hit test carries depth 3 over the whole screen.
    return "<obj name=\"ho_map\"><hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"1024\" dy2=\"768\" "
           "depth=\"3\"/>"
           "<states><state name=\"normal\"/></states><childs>" +
           children + "</childs></obj>";
}

// A press on "enable_sub_loc0" or "disable_sub_loc0" toggles the sub-location. Any other press is
// confirmed only while accept is true and the object is in "can_search": the object is found and
// true is returned. Otherwise the press returns false, so a test can set accept = false to refuse
// finds.
constexpr const char* kLocationScript = R"(
calls = {}
accept = true
function Note(text) calls[#calls + 1] = text end
function OnInit(page) Note("init " .. page) end
function OnMouseDown(name, x, y)
    Note("down " .. name)
    local object = GetObject(name)
    if name == "enable_sub_loc0" then ActivateSubLoc(0) return true end
    if name == "disable_sub_loc0" then HideActivateSubLoc() return true end
    if accept and GetStateObject(object) == "can_search" then
        FoundObject(object)
        SetCursorPositive()
        return true
    end
    return false
end
function OnMouseUp(name, x, y) Note("up " .. name) end
function OnMouseIn(name, x, y) Note("in " .. name) end
function OnMouseOut(name, x, y) Note("out " .. name) end
ho_list1 = {
    object_1 = { "cup_a", "cup_b", "cup_c" },
    object_2 = { "key" },
    object_3 = { "coin" },
    object_4 = { "ring" },
    object_5 = { "bell" },
    object_6 = { "hat" },
}
bg_list = { bg_object_1 = { "rock" } }
)";

// Every press returns true; a release on "back" calls OnBackMouseUp.
constexpr const char* kMapScript = R"(
calls = {}
function Note(text) calls[#calls + 1] = text end
function OnInit(page) Note("init " .. page) end
function OnMouseDown(name, x, y) Note("down " .. name) return true end
function OnMouseUp(name, x, y) Note("up " .. name) if name == "back" then OnBackMouseUp() end end
function OnMouseIn(name, x, y) Note("in " .. name) end
function OnMouseOut(name, x, y) Note("out " .. name) end
)";

std::string Sheet(const std::vector<std::pair<std::string, std::string>>& rows)
{
    // Each pair becomes a row of two string cells, label then value; values keep their %1% and %2%
    // placeholders.
    std::string text = "<Workbook><Worksheet><Table>\n";
    for (const auto& [label, value] : rows)
        text += "<Row><Cell><Data ss:Type=\"String\">" + label +
                "</Data></Cell><Cell><Data ss:Type=\"String\">" + value + "</Data></Cell></Row>\n";
    return text + "</Table></Worksheet></Workbook>\n";
}

} // namespace

class THOFixture::TProgram final : public TProgramLink
{
public:
    // The previous program link is kept and put back by the destructor.
    TProgram(TTaskList& tasks, TStringTable& strings)
        : mTasks(tasks), mStrings(strings), mPrevious(GetProgramLink())
    {
        SetProgramLink(this);
    }
    ~TProgram() override { SetProgramLink(mPrevious); }
    TTaskList& GetTaskList() override { return mTasks; }
    bool IsDeviceUsable() const override { return true; }
    // Each refresh task is deleted at once, so none of them runs.
    void AddRefreshTask(TTask* task) override { delete task; }
    TStringTable* GetStringTable() const override { return &mStrings; }

private:
    TTaskList& mTasks;
    TStringTable& mStrings;
    TProgramLink* mPrevious;
};

// mProgram is made in the initializer list, so the link is in place before the body loads strings
// and creates options.
THOFixture::THOFixture() : mProgram(std::make_unique<TProgram>(platform.tasks, strings))
{
    screen->SetSize(1024, 768);
    // Only the cursor description is taken from the shared world content.
    for (const auto& [path, bytes] : WorldContentFiles())
        if (path == "cursor/cursor.xml") tree.Write("assets/" + path, bytes);
    tree.Write("assets/xml/ho/scene.xml", Scene());
    tree.Write("assets/xml/ho/panel.xml", Panel());
    tree.Write("assets/xml/ho/sub0.xml", SubLocation());
    tree.Write("assets/xml/ho/map.xml", Map());
    tree.Write("assets/xml/oh_mod/ho_firefly.xml", Firefly());
    tree.Write("assets/scripts/ho_test.lua", kLocationScript);
    tree.Write("assets/scripts/ho_map_test.lua", kMapScript);
    tree.Write("assets/strings.xml", Sheet({{"complete_ho_loc", "%1%:%2%"},
                                            {"amount_hints", "%1% of %2%"},
                                            {"hint_do_nothing", "Nothing here"}}));
    // Mounting must come before strings.Load, which reads strings.xml from the mounted assets.
    MountAssetRoots();
    strings.Load("strings.xml");
    GQWVFactory& factory = GQWVFactory::Instance();
    // The old base path is kept for the destructor. With "xml/" as the base, names such as
    // 'ho/scene.xml' refer to the files written under assets/xml/.
    mSavedBasePath = factory.GetBasePath();
    factory.SetBasePath("xml/");
    RegisterGameWindowTypes(manager);
    // A new user is made so the profile preferences have a player to belong to.
    GGameOptions::Create(script).CreateNewUser("Ann");
    GLogicalMediator::Instance().CreateCursor();
    GHOLocationTable::Reset();
    GHintFireflyHO::SetFlySpeed(1.0f);
    SetHoRand(
        [this]
        {
            // Once draws is empty every draw is 0; with draws {2, 1} the draws are 2, 1, 0, 0, ...
            if (draws.empty()) return 0;
            const int draw = draws.front();
            draws.pop_front();
            return draw;
        });
    Run("gGlobal = {} "
        "function ReplacementScreens(code, fade) table.insert(gGlobal, code) end "
        "function DoModal(file) table.insert(gGlobal, 'modal ' .. file) end "
        "function OhModeReloadLocation() table.insert(gGlobal, 'reload') end");
}

THOFixture::~THOFixture()
{
    // Windows are destroyed first, while the random hook, the location table and the factory are
    // still in place; the options go later, in TGameFixture's destructor.
    manager.DestroyAllWindows();
    SetHoRand(nullptr);
    GHOLocationTable::Reset();
    GQWVFactory& factory = GQWVFactory::Instance();
    factory.UnloadAll();
    factory.SetBasePath(mSavedBasePath);
}

GHOSearchWindow* THOFixture::OpenSearch(const std::string& fields)
{
    // Any extra fields go after a comma at the end of the window's style table.
    Run("PushModal('ho_location'); MakeDialog { GHOSearchWindow { name = 'search', w = 1024, h = 768, "
        "xml = 'ho/scene.xml', xml_panel = 'ho/panel.xml', xml_sub0 = 'ho/sub0.xml', "
        "logic_script = 'scripts/ho_test.lua', count_need_hidden = 3" +
        (fields.empty() ? "" : ", " + fields) + " } }");
    TWindow* top = manager.GetTopModal();
    // Null when no modal window is open or its "search" child is not a GHOSearchWindow.
    return top ? dynamic_cast<GHOSearchWindow*>(top->FindChild("search", -1)) : nullptr;
}

GHOMapWindow* THOFixture::OpenMap()
{
    Run("PushModal('ho_map'); MakeDialog { GHOMapWindow { name = 'map', w = 1024, h = 768, "
        "xml = 'ho/map.xml', logic_script = 'scripts/ho_map_test.lua' } }");
    TWindow* top = manager.GetTopModal();
    return top ? dynamic_cast<GHOMapWindow*>(top->FindChild("map", -1)) : nullptr;
}

void THOFixture::CloseAll()
{
    manager.DestroyAllWindows();
}

std::string THOFixture::TakeCalls(GHOSearchWindow* window)
{
    // The calls live in the window's own script, not in the fixture's window script; they are read
    // and then reset.
    TScript& own = window->GetScript();
    own.DoLuaString("return table.concat(calls, ';')", -1, 1);
    std::string calls = own.PopString().CStr();
    own.DoLuaString("calls = {}");
    return calls;
}

int THOFixture::ProfileInt(const std::string& key, int defaultValue)
{
    return GGameOptions::Instance()->GetPrefs().GetInt(key.c_str(), defaultValue, kProfile);
}

void THOFixture::SetProfileInt(const std::string& key, int value)
{
    GGameOptions::Instance()->GetPrefs().SetInt(key.c_str(), value, kProfile, true);
}

std::vector<uint8_t> THOFixture::StoredProgress()
{
    TPrefsDB& prefs = GGameOptions::Instance()->GetPrefs();
    // Called with no buffer, GetData gives the length; a negative length means no entry and gives
    // an empty vector, and zero skips the second read.
    const int length = prefs.GetData(GHOSearchWindow::kProgressKey, nullptr, 0, kProfile);
    if (length < 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (length > 0) prefs.GetData(GHOSearchWindow::kProgressKey, bytes.data(), length, kProfile);
    return bytes;
}

void THOFixture::StoreProgress(const std::vector<uint8_t>& bytes, int sizeEntry)
{
    TPrefsDB& prefs = GGameOptions::Instance()->GetPrefs();
    // sizeEntry is stored as given, so it need not match bytes.size().
    prefs.SetInt(str(GHOSearchWindow::kProgressKey) + "size", sizeEntry, kProfile, false);
    prefs.SetData(GHOSearchWindow::kProgressKey, bytes.data(), int(bytes.size()), kProfile, true);
}

std::string THOFixture::StateOf(const GVObject* object)
{
    // A null object or one without a current state gives "".
    const GVStateData* state = object ? object->GetStates().GetCurrentState() : nullptr;
    return state ? state->GetName().CStr() : "";
}

std::string THOFixture::TextOf(const GVObject* object)
{
    const auto* text = TypeCast<GVITextObject>(const_cast<GVObject*>(object));
    return text ? text->GetText().CStr() : "<none>";
}

bool THOFixture::Logged(const std::string& part) const
{
    // Matches a substring in any logged line, not only whole lines.
    for (const std::string& line : Log())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

TPoint THOFixture::Centre(const GVObject* object)
{
    // The +20 centres the 40 x 40 objects that Hidden makes; cup_b at world (160, 100) gives (180,
    // 120).
    return TPoint{int(object->GetWorld().delta_x) + 20, int(object->GetWorld().delta_y) + 20};
}

} // namespace KV50::Test
