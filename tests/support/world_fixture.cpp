#include "support/world_fixture.h"

#include "core/file_table.h"
#include "core/xml_document.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/qw_visual_factory.h"
#include "game/world/game_screen.h"
#include "support/world_content.h"
#include "ui/lua/script.h"

namespace KV50::Test
{

namespace
{

std::string Joined(const std::vector<str>& texts)
{
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i)
        out += (i ? "|" : "") + std::string(texts[i].CStr());
    return out;
}

} // namespace

void TRecordingGoalPanel::SetGoalTexts(const std::vector<str>& list)
{
    texts.clear();
    for (const str& text : list)
        texts.push_back(text.CStr());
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

void TRecordingHintTextPanel::ShowText(const str& key)
{
    journal.push_back(std::string("text ") + key.CStr());
}

void TRecordingHintTextPanel::SetGoalFollows(bool follows)
{
    journal.push_back(std::string("goal follows ") + (follows ? "1" : "0"));
}

void TRecordingHintSystem::TrySetFireflyToScreen(GGameScreen* screen, bool appear)
{
    journal.push_back(std::string("firefly ") + (screen ? screen->GetName().CStr() : "-") +
                      (appear ? " 1" : " 0"));
}

TWorldFixture::TWorldFixture()
{
    for (const auto& [path, bytes] : WorldContentFiles())
        tree.Write("assets/" + path, bytes);
    MountAssetRoots();
    GQWVFactory& factory = GQWVFactory::Instance();
    mSavedBasePath = factory.GetBasePath();
    factory.SetBasePath(kWorldXmlFolder);

    ctrl = std::make_unique<GGameCtrl>();
    auto goals = std::make_unique<TRecordingGoalPanel>(hud);
    auto remarks = std::make_unique<TRecordingHintTextPanel>(hud);
    auto find = std::make_unique<TFakeFindItemsPanel>();
    goalPanel = goals.get();
    hintPanel = remarks.get();
    findItems = find.get();
    ctrl->SetGoalPanel(std::move(goals));
    ctrl->SetHintTextPanel(std::move(remarks));
    ctrl->SetFindItemsPanel(std::move(find));
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    mediator.SetControlWindow(ctrl.get());
    mediator.SetHintSystem(&hints);
    cursor = mediator.CreateCursor();
}

TWorldFixture::~TWorldFixture()
{
    level.reset();
    ctrl.reset();
    manager.DestroyAllWindows();
    if (GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny()) mediator->SetHintSystem(nullptr);
    GQWVFactory& factory = GQWVFactory::Instance();
    factory.UnloadAll();
    factory.SetBasePath(mSavedBasePath);
}

TTestLevel& TWorldFixture::StartLevel(bool play)
{
    level.reset();
    level = std::make_unique<TTestLevel>();
    level->Load(1, kWorldScript);
    level->StartObjectTimer(platform.tasks, 16);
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
        ctrl->GetVisualManager().Update(16);
    }
}

void TWorldFixture::Click(int x, int y)
{
    Press(x, y);
    Release(x, y);
}

std::string TWorldFixture::ActionLog() const
{
    level->script->DoLuaString("return log", -1, 1);
    return level->script->PopString().CStr();
}

std::string TWorldFixture::SaveText() const
{
    TXmlDocument document;
    TiXmlElement root("saved_data");
    level->SaveState(&root);
    document.InsertEndChild(root);
    return document.SaveToString().CStr();
}

TTestLevel& TWorldFixture::RestoreOnFreshLevel(const std::string& text)
{
    TXmlDocument document;
    document.Parse(text.c_str());
    level.reset();
    level = std::make_unique<TTestLevel>();
    level->Load(1, kWorldScript);
    level->StartObjectTimer(platform.tasks, 16);
    if (const TiXmlElement* root = document.RootElement())
        level->restoreFrom.reset(root->Clone()->ToElement());
    Tick();
    return *level;
}

std::vector<std::string> TWorldFixture::TakeJournal()
{
    std::vector<std::string> taken;
    taken.swap(hud);
    return taken;
}

} // namespace KV50::Test
