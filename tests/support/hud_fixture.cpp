#include "support/hud_fixture.h"

#include "core/file_table.h"
#include "core/program_link.h"
#include "core/settings.h"
#include "core/xml_document.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_entry.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/qw_renderer.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/world/hint_firefly.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "support/world_content.h"
#include "tools/support/game/hud_content.h"
#include "tools/support/renderer_start.h"

namespace KV50::Test
{

// The program as the visual layer asks for it: the tasks and a refresh list.
class THudFixture::TProgram final : public TProgramLink
{
public:
    explicit TProgram(TTaskList& tasks) : mTasks(tasks), mPrevious(GetProgramLink()) { SetProgramLink(this); }
    ~TProgram() override { SetProgramLink(mPrevious); }
    TTaskList& GetTaskList() override { return mTasks; }
    bool IsDeviceUsable() const override { return true; }
    void AddRefreshTask(TTask* task) override { delete task; }
    TStringTable* GetStringTable() const override { return nullptr; }

private:
    TTaskList& mTasks;
    TProgramLink* mPrevious;
};

THudFixture::THudFixture(TDevice* device) : mProgram(std::make_unique<TProgram>(platform.tasks))
{
    screen->SetSize(1024, 768);
    SetSetting("virtualvram", "0");
    graphics.device = device ? device : &recording;
    graphics.windowWidth = 1024;
    graphics.windowHeight = 768;
    mSavedCreators = GetTextureCreators();
    RegisterTextureCreators();
    TTextureCreators creators = GetTextureCreators();
    creators.loadByName = [this](const str& name, bool) -> TTexturePtr
    {
        auto it = named.find(name.CStr());
        return it != named.end() ? it->second : nullptr;
    };
    SetTextureCreators(creators);
    renderer = StartRenderer(graphics, 1024, 768);
    mPreviousVisualRenderer = SetDefaultVisualRenderer(&GQWRenderer::Default());
    named = MakeHudPictures();
    for (const auto& [path, bytes] : HudContentFiles())
        tree.Write("assets/" + path, bytes);
    for (const auto& [path, bytes] : WorldContentFiles())
        if (path == "cursor/cursor.xml") tree.Write("assets/" + path, bytes);
    MountAssetRoots();
    GQWVFactory& factory = GQWVFactory::Instance();
    mSavedBasePath = factory.GetBasePath();
    factory.SetBasePath(kWorldXmlFolder);
    RegisterGameWindowTypes(manager);
    GGameClassFactory::Instance().RegisterScreen("THudScreen", &GGameClassFactory::Make<THudScreen>);
    GGameClassFactory::Instance().CreateSession();
    GLogicalMediator::Instance().GetSession()->GetSaveSlot().SetLoadLevelNum(2);
    GLogicalMediator::Instance().CreateCursor();
}

THudFixture::~THudFixture()
{
    level.reset();
    manager.DestroyAllWindows();
    RunFrames(1);
    GQWVFactory& factory = GQWVFactory::Instance();
    factory.UnloadAll();
    factory.SetBasePath(mSavedBasePath);
    GHintTextEffect::ResetFadeStep();
    SetDefaultVisualRenderer(mPreviousVisualRenderer);
    TRenderer::DestroyInstance();
    TRenderer::SetPlatformLink(nullptr);
    named.clear();
    SetTextureCreators(mSavedCreators);
}

void THudFixture::OpenGame(bool start)
{
    Run("PushModal('game'); MakeDialog { GGameWnd { name = 'game_wnd', w = 1024, h = 768 }, "
        "GGameCtrl { name = 'game_ctrl', w = 1024, h = 768 } }");
    ctrl = static_cast<GGameCtrl*>(manager.GetTopModal()->FindChild("game_ctrl", -1));
    if (start && ctrl) StartLevel();
}

void THudFixture::StartLevel()
{
    level.reset();
    level = std::make_unique<TTestLevel>();
    level->Load(2, kHudLevelScript);
    level->StartObjectTimer(platform.tasks, 16);
    Tick();
    level->OpenScreen(level->Screen("room_scr"));
    Tick();
}

std::string THudFixture::SaveText() const
{
    TXmlDocument document;
    TiXmlElement root("saved_data");
    level->SaveState(&root);
    document.InsertEndChild(root);
    return document.SaveToString().CStr();
}

void THudFixture::RestoreInNewGame(const std::string& text)
{
    level.reset();
    manager.PopModal();
    RunFrames(2);
    OpenGame(false);
    TXmlDocument document;
    document.Parse(text.c_str());
    level = std::make_unique<TTestLevel>();
    level->Load(2, kHudLevelScript);
    level->StartObjectTimer(platform.tasks, 16);
    if (const TiXmlElement* root = document.RootElement())
        level->restoreFrom.reset(root->Clone()->ToElement());
    Tick(2);
}

void THudFixture::Tick(int frames)
{
    RunFrames(frames);
}

std::string THudFixture::StateOf(const GVObject* visual)
{
    const GVStateData* state = visual ? visual->GetStates().GetCurrentState() : nullptr;
    return state ? state->GetName().CStr() : "";
}

TVec2 THudFixture::WorldOf(const GGameObject* object)
{
    const GVObject* visual = object ? object->GetRootVisual() : nullptr;
    return visual ? TVec2(visual->GetWorld().delta_x, visual->GetWorld().delta_y) : TVec2(-1, -1);
}

} // namespace KV50::Test
