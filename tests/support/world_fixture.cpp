/*
 * HUD fakes that write into the fixture's hud journal, and a fixture that stands up a playable
 * level 1 from the test content. The constructor writes the content under assets, points the
 * visual factory at its xml folder and registers the recording wrong-drag handler. It then gives
 * the control window the fakes before setting up the options, session, mediator, hints, right
 * panel, find-items panel and cursor, in that order. Levels start through the session and advance
 * by Tick. The destructor tears all of this down and restores the factory's base path.
 */
#include "support/world_fixture.h"

#include "core/file_table.h"
#include "core/prefs_db.h"
#include "core/xml_document.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/save_slot.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hint_firefly.h"
#include "game/world/hud/right_panel.h"
#include "game/world/save_attributes.h"
#include "support/test_data.h"
#include "support/world_content.h"
#include "tools/support/game/hud_content.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"

#include <tinyxml.h>

#include <algorithm>

namespace KV50::Test
{

namespace
{

std::string Joined(const std::vector<str>& texts)
{
    // Joined({"a", "b"}) gives "a|b"; an empty list gives an empty string.
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i)
        out += (i ? "|" : "") + std::string(texts[i].CStr());
    return out;
}

std::string NameOf(const GGameObject* object)
{
    return object ? object->GetName().CStr() : "-";
}

} // namespace

// ---- HUD fakes ----------------------------------------------------------------------------------------

void TRecordingGoalPanel::SetGoalTexts(const std::vector<str>& list)
{
    texts.clear();
    for (const str& text : list)
        texts.push_back(text.CStr());
    // Both setters replace texts; only the journal line tells a set list from a pending one, for
    // example "goal set a|b".
    journal.push_back("goal set " + Joined(list));
}

void TRecordingGoalPanel::SetPendingTexts(const std::vector<str>& list)
{
    texts.clear();
    for (const str& text : list)
        texts.push_back(text.CStr());
    journal.push_back("goal pending " + Joined(list));
}

void TRecordingGoalPanel::Update(bool animate)
{
    journal.push_back(std::string("goal update ") + (animate ? "1" : "0"));
}

void TRecordingGoalPanel::ResetEntries()
{
    journal.push_back("goal reset");
}

void TRecordingGoalPanel::SaveState(TiXmlElement* root) const
{
    TiXmlElement panel("goal_panel");
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i)
        joined += (i ? "|" : "") + texts[i];
    // The texts are saved as one '|'-joined attribute that LoadState splits again.
    panel.SetAttribute("texts", joined.c_str());
    root->InsertEndChild(panel);
}

bool TRecordingGoalPanel::LoadState(const TiXmlElement* root)
{
    const TiXmlElement* panel = root->FirstChildElement("goal_panel");
    const char* joined = panel ? panel->Attribute("texts") : nullptr;
    // Without the element or its attribute, the load fails with texts untouched and nothing
    // journaled.
    if (!joined) return false;
    journal.push_back(std::string("goal load ") + joined);
    texts.clear();
    std::string all = joined;
    // Splitting "a|b": the first pass takes "a" and moves at to 2, the second finds no '|', cuts
    // at the end and takes "b", and at 4 ends the loop. An empty attribute yields no texts, and
    // "a|" yields "a" plus an empty text.
    for (size_t at = 0; !all.empty() && at <= all.size();)
    {
        const size_t end = std::min(all.find('|', at), all.size());
        texts.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

void TRecordingHintTextPanel::ShowText(const str& key)
{
    CountText(key);
    journal.push_back(std::string("text ") + key.CStr());
}

void TRecordingHintTextPanel::SetGoalFollows(bool follows)
{
    journal.push_back(std::string("goal follows ") + (follows ? "1" : "0"));
}

bool TFakeItemPanel::TakeObject(GGameObject* object, const str& state)
{
    if (!object) return false;
    journal.push_back("take " + NameOf(object) + " " + state.CStr());
    // The object leaves its screen and its root visual is hidden before its name id joins the
    // inventory; taking the same object twice lists it twice.
    if (GGameScreen* screen = object->GetOwnerScreen()) screen->RemoveObject(object);
    if (object->GetRootVisual()) GVObject::SetVisible(object->GetRootVisual(), false);
    items.push_back(object->GetNameId());
    return true;
}

bool TFakeItemPanel::TakeObjectWithState(GGameObject* object, const str& state)
{
    // A take with a state journals its own line and then the plain take's line, so a test sees
    // both.
    if (object) journal.push_back("take with state " + NameOf(object) + " " + state.CStr());
    return TakeObject(object, state);
}

bool TFakeItemPanel::TakeItemToItem(GGameObject* piece, GNameId target)
{
    // Only journals; the answer is whether the target is already held, and the inventory is not
    // changed.
    journal.push_back("take " + NameOf(piece) + " into " + target.GetName().CStr());
    return HasItem(target);
}

bool TFakeItemPanel::Take(GGameObject* object)
{
    if (!object) return false;
    // Answers true for any non-null object, even when there is no current level to carry it.
    if (GIWorldLevel* level = CurrentWorldLevel()) level->SetDragObject(object);
    return true;
}

bool TFakeItemPanel::PutBack()
{
    GIWorldLevel* level = CurrentWorldLevel();
    GGameObject* carried = level ? level->GetDragObject() : nullptr;
    if (!carried) return false;
    // The carried object's name is recorded before the level drops it.
    putBack.push_back(carried->GetName().CStr());
    level->ClearDragObject();
    return true;
}

bool TFakeItemPanel::HasItem(GNameId id) const
{
    return std::find(items.begin(), items.end(), id) != items.end();
}

bool TFakeItemPanel::RemoveItem(GGameObject* object)
{
    if (!object || !HasItem(object->GetNameId())) return false;
    // Only the first matching entry is erased, and it is erased even when the level then fails to
    // delete the object or no level exists.
    items.erase(std::find(items.begin(), items.end(), object->GetNameId()));
    GIWorldLevel* level = CurrentWorldLevel();
    return level && level->DeleteObject(object);
}

bool TFakeItemPanel::SetOpened(bool open)
{
    // Setting the same state answers false and journals nothing, so a load that keeps the
    // visibility adds no line.
    if (open == opened) return false;
    opened = open;
    journal.push_back(std::string("inventory ") + (open ? "open" : "closed"));
    return true;
}

void TFakeItemPanel::SaveState(TiXmlElement* root) const
{
    TiXmlElement panel("item_panel");
    panel.SetAttribute("visible", opened ? 1 : 0);
    // Each held item becomes a child element named after it, beside the visible flag.
    for (GNameId id : items)
        panel.InsertEndChild(TiXmlElement(id.GetName().CStr()));
    root->InsertEndChild(panel);
}

bool TFakeItemPanel::LoadState(const TiXmlElement* root)
{
    const TiXmlElement* panel = root->FirstChildElement("item_panel");
    if (!panel) return false;
    items.clear();
    // Child names map back to name ids through the registry and replace the list; visible starts
    // at 0 before the attribute is read.
    for (const TiXmlElement* child = panel->FirstChildElement(); child; child = child->NextSiblingElement())
        items.push_back(GNameIdRegistry::Instance().GetId(child->Value()));
    int32_t visible = 0;
    ReadIntAttribute(panel, "visible", visible);
    SetOpened(visible != 0);
    return true;
}

bool TRecordingWrongDrag::Handle(GGameObject*, GGameObject*, int reason, uint8_t&)
{
    // Every reason goes into one static list shared by all handler objects and cleared by each
    // fixture; the handler always answers false.
    Reasons().push_back(reason);
    return false;
}

std::vector<int>& TRecordingWrongDrag::Reasons()
{
    static std::vector<int> reasons;
    return reasons;
}

// ---- The fixture --------------------------------------------------------------------------------------

TWorldFixture::TWorldFixture()
{
    for (const auto& [path, bytes] : WorldContentFiles())
        tree.Write("assets/" + path, bytes);
    // Only the right panel's description is taken from the HUD content.
    for (const auto& [path, bytes] : HudContentFiles())
        if (path == "xml/right_panel.xml") tree.Write("assets/" + path, bytes);
    MountAssetRoots();
    GQWVFactory& factory = GQWVFactory::Instance();
    // The previous base path is kept so the destructor can restore it.
    mSavedBasePath = factory.GetBasePath();
    factory.SetBasePath(kWorldXmlFolder);
    GGameClassFactory::Instance().RegisterWrongDragHandler("TRecordingWrongDrag",
                                                           &GGameClassFactory::Make<TRecordingWrongDrag>);
    // The reasons list is static and outlives a test, so each fixture starts it empty.
    TRecordingWrongDrag::Reasons().clear();

    ctrl = std::make_unique<GGameCtrl>();
    auto goals = std::make_unique<TRecordingGoalPanel>(hud);
    auto remarks = std::make_unique<TRecordingHintTextPanel>(hud);
    auto inventory = std::make_unique<TFakeItemPanel>(hud);
    // The raw pointers are taken before the moves hand the panels to ctrl, and they stay usable
    // until ctrl is reset.
    goalPanel = goals.get();
    hintPanel = remarks.get();
    findItems = ctrl->GetFindItemsPanel();
    items = inventory.get();
    ctrl->SetGoalPanel(std::move(goals));
    ctrl->SetHintTextPanel(std::move(remarks));
    ctrl->SetItemPanel(std::move(inventory));
    GGameOptions::Create();
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    session = new GGameSession();
    mediator.SetSession(session);
    mediator.SetControlWindow(ctrl.get());
    hints.Reset();
    GHintFirefly::ResetNameCounter();
    mediator.SetHintSystem(&hints);
    ctrl->GetRightPanel()->Load(ctrl->GetControls(), &ctrl->GetVisualManager(), nullptr);
    // Find items are initialised on the right panel's root, so that panel must be loaded first.
    findItems->Init(ctrl->GetControls(), ctrl->GetRightPanel()->GetRoot(), &ctrl->GetVisualManager());
    cursor = mediator.CreateCursor();
}

TWorldFixture::~TWorldFixture()
{
    // The level goes before ctrl and the windows; the hint system is detached only if a mediator
    // still exists.
    if (session) session->DestroyLevel();
    level = nullptr;
    ctrl.reset();
    manager.DestroyAllWindows();
    if (GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny()) mediator->SetHintSystem(nullptr);
    hints.Reset();
    GSceneManager::Instance().Clear();
    GSceneManager::Instance().ForgetTimer();
    GQWVFactory& factory = GQWVFactory::Instance();
    factory.UnloadAll();
    factory.SetBasePath(mSavedBasePath);
}

GLevel& TWorldFixture::LoadLevel(int number)
{
    // The level going is saved: that save is not the new level's.
    if (session->GetLevel()) session->DestroyLevel();
    // RestoreOnFreshLevel, by contrast, fills the saved prefs before the same start.
    ClearSavedState();
    return StartSessionLevel(number);
}

GLevel& TWorldFixture::StartSessionLevel(int number)
{
    level = nullptr;
    session->StartLevel(number);
    level = session->GetLevel();
    // The object timer runs every 16 ms, and the scene timer joins the same task list, so both
    // advance with the frames Tick runs.
    level->StartObjectTimer(platform.tasks, 16);
    GSceneManager::Instance().StartTimer(platform.tasks);
    return *level;
}

GLevel& TWorldFixture::StartLevel(bool play)
{
    LoadLevel(1);
    // With play, the fixture ticks once, opens hall_scr and ticks again, so the new screen has
    // been stepped once.
    if (play)
    {
        Tick();
        level->OpenScreen(Screen("hall_scr"));
        Tick();
    }
    return *level;
}

void TWorldFixture::Tick(int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        // The level's timer runs with the program's tasks; the control window steps the HUD.
        RunFrames(1);
        // Each frame moves the HUD's visuals by the same 16 ms as the level's timer, so Tick(3)
        // advances them by 48 ms.
        ctrl->GetVisualManager().Update(16);
        findItems->Step();
    }
}

void TWorldFixture::Click(int x, int y)
{
    Press(x, y);
    Release(x, y);
}

std::string TWorldFixture::ActionLog() const
{
    // Reads the Lua global that Log fills, for example "door;ring;".
    level->GetScript().DoLuaString("return log", -1, 1);
    return level->GetScript().PopString().CStr();
}

void TWorldFixture::RunLevelLua(const std::string& lua)
{
    level->GetScript().DoLuaString(lua.c_str());
}

void TWorldFixture::ConfigureHints(const std::string& table)
{
    // The table goes into the level script as the global level_hints, then is read back and handed
    // to the hint system.
    RunLevelLua("level_hints = " + table);
    std::unique_ptr<TLuaTable> levelHints{level->GetScript().GetTable("level_hints")};
    hints.Configure(levelHints.get());
}

std::string TWorldFixture::SaveText() const
{
    return level->SaveToText().CStr();
}

GLevel& TWorldFixture::RestoreOnFreshLevel(const std::string& text)
{
    if (session->GetLevel()) session->DestroyLevel();
    TPrefsDB& prefs = GGameOptions::Instance()->GetPrefs();
    // The text and the profile version go into the prefs, then a fresh level 1 starts and ticks
    // once; the number is fixed at 1 whatever level the text came from.
    prefs.SetString("saved_data", text.c_str(), -2, false);
    prefs.SetInt("saved_version", session->GetProfileVersion(), -2, true);
    StartSessionLevel(1);
    Tick();
    return *level;
}

std::vector<std::string> TWorldFixture::RestoreRefusing(const std::string& testData)
{
    // The log is cleared so the refused values returned come from this restore alone.
    log.Clear();
    RestoreOnFreshLevel(ReadTestData(testData));
    return log.RefusedSavedValues();
}

std::vector<std::string> TWorldFixture::TakeJournal()
{
    // This returns hud, the journal the HUD fakes write, not the window journal.
    std::vector<std::string> taken;
    taken.swap(hud);
    return taken;
}

} // namespace KV50::Test
