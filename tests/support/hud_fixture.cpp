/*
 * Builds an in-process HUD test world and tears it down again. The constructor points texture
 * loading by name at the fixture's own pictures and starts the renderer on the given or recording
 * device. It writes the HUD content and the world's cursor description under the assets folder,
 * registers the HUD room class, and creates a session whose save slot names level 2. OpenGame
 * makes the game modal from a window script and finds the control window. StartLevel or
 * RestoreInNewGame then put a level in place. The destructor undoes each global change the
 * constructor made.
 */
#include "support/hud_fixture.h"

#include "core/file_table.h"
#include "core/prefs_db.h"
#include "core/program_link.h"
#include "core/settings.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_entry.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/save_slot.h"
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
    // Installs itself as the program link and keeps the one it replaced, which the destructor puts
    // back, so these objects must end in the reverse order of their making.
    explicit TProgram(TTaskList& tasks) : mTasks(tasks), mPrevious(GetProgramLink()) { SetProgramLink(this); }
    ~TProgram() override { SetProgramLink(mPrevious); }
    TTaskList& GetTaskList() override { return mTasks; }
    bool IsDeviceUsable() const override { return true; }
    // Takes ownership of each refresh task and frees it at once, so no refresh task ever runs
    // here.
    void AddRefreshTask(TTask* task) override { delete task; }
    TStringTable* GetStringTable() const override { return nullptr; }

private:
    TTaskList& mTasks;
    TProgramLink* mPrevious;
};

// Declared after the public members, so the link exists once they are built and before any step of
// the body below runs.
THudFixture::THudFixture(TDevice* device) : mProgram(std::make_unique<TProgram>(platform.tasks))
{
    screen->SetSize(1024, 768);
    SetSetting("virtualvram", "0");
    graphics.device = device ? device : &recording;
    graphics.windowWidth = 1024;
    graphics.windowHeight = 768;
    // Kept so the destructor can restore the creators as they were before RegisterTextureCreators
    // replaced them.
    mSavedCreators = GetTextureCreators();
    RegisterTextureCreators();
    TTextureCreators creators = GetTextureCreators();
    // The lambda reads `named` through `this`, so the pictures filled in further down are seen. A
    // name missing from the map loads as null.
    creators.loadByName = [this](const str& name, bool) -> TTexturePtr
    {
        auto it = named.find(name.CStr());
        return it != named.end() ? it->second : nullptr;
    };
    SetTextureCreators(creators);
    // The same 1024 by 768 as the screen and window sizes set above.
    renderer = StartRenderer(graphics, 1024, 768);
    mPreviousVisualRenderer = SetDefaultVisualRenderer(&GQWRenderer::Default());
    named = MakeHudPictures();
    for (const auto& [path, bytes] : HudContentFiles())
        tree.Write("assets/" + path, bytes);
    // Only the cursor description is taken from the world's content; the HUD content is written in
    // full.
    for (const auto& [path, bytes] : WorldContentFiles())
        if (path == "cursor/cursor.xml") tree.Write("assets/" + path, bytes);
    // Mounted only after both writes, so the roots hold every file.
    MountAssetRoots();
    GQWVFactory& factory = GQWVFactory::Instance();
    mSavedBasePath = factory.GetBasePath();
    factory.SetBasePath(kWorldXmlFolder);
    RegisterGameWindowTypes(manager);
    GGameClassFactory::Instance().RegisterScreen("THudScreen", &GGameClassFactory::Make<THudScreen>);
    GGameOptions::Create();
    GGameClassFactory::Instance().CreateSession();
    // The game window that OpenGame makes starts the level this names.
    GLogicalMediator::Instance().GetSession()->GetSaveSlot().SetLoadLevelNum(2);
    GLogicalMediator::Instance().CreateCursor();
}

THudFixture::~THudFixture()
{
    // The level goes before the windows, and one frame then runs with no windows left.
    ReleaseLevel();
    manager.DestroyAllWindows();
    RunFrames(1);
    GQWVFactory& factory = GQWVFactory::Instance();
    factory.UnloadAll();
    factory.SetBasePath(mSavedBasePath);
    // A step kept outside any object, reset so the next fixture does not inherit it.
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
    // The cast gives null when the script made no "game_ctrl", and StartLevel is then skipped.
    ctrl = static_cast<GGameCtrl*>(manager.GetTopModal()->FindChild("game_ctrl", -1));
    // The game window started the save slot's level.
    GGameSession* session = GLogicalMediator::Instance().GetSession();
    level = session ? session->GetLevel() : nullptr;
    if (start && ctrl) StartLevel();
}

void THudFixture::ReleaseLevel()
{
    level = nullptr;
    if (GGameSession* session = GLogicalMediator::Instance().GetSession()) session->DestroyLevel();
}

void THudFixture::StartLevel()
{
    // The old level saves itself as it is destroyed, so that save is cleared before the new level
    // starts.
    ReleaseLevel();
    // The level going saved itself: that save is not the new level's.
    ClearSavedState();
    GGameSession* session = GLogicalMediator::Instance().GetSession();
    session->StartLevel(2);
    level = session->GetLevel();
    // One tick before the room opens and one after it.
    Tick();
    level->OpenScreen(level->Screen("room_scr"));
    Tick();
}

std::string THudFixture::SaveText() const
{
    // Needs a level; `level` is null before one starts or after ReleaseLevel.
    return level->SaveToText().CStr();
}

void THudFixture::RestoreInNewGame(const std::string& text)
{
    // The old level goes, then the game modal. Two frames follow before the new game is opened.
    ReleaseLevel();
    manager.PopModal();
    RunFrames(2);
    // The text as the profile's saved game, which the game window's level restores at its first tick.
    GGameSession* session = GLogicalMediator::Instance().GetSession();
    TPrefsDB& prefs = GGameOptions::Instance()->GetPrefs();
    prefs.SetString("saved_data", text.c_str(), -2, false);
    prefs.SetInt("saved_version", session->GetProfileVersion(), -2, true);
    // Without `start`, so the window's level restores the stored text at its first tick rather
    // than starting afresh.
    OpenGame(false);
    Tick(2);
}

void THudFixture::Tick(int frames)
{
    RunFrames(frames);
}

std::string THudFixture::StateOf(const GVObject* visual)
{
    // A null visual or one with no current state gives "".
    const GVStateData* state = visual ? visual->GetStates().GetCurrentState() : nullptr;
    return state ? state->GetName().CStr() : "";
}

TVec2 THudFixture::WorldOf(const GGameObject* object)
{
    const GVObject* visual = object ? object->GetRootVisual() : nullptr;
    // (-1, -1) when the object or its root visual is missing.
    return visual ? TVec2(visual->GetWorld().delta_x, visual->GetWorld().delta_y) : TVec2(-1, -1);
}

} // namespace KV50::Test
