/*
 * A single process-wide mediator, made on the first Instance call, links the game window, its
 * modal, the HUD control window and the world level. It owns the game session, and through it the
 * level, and keeps a lazily seeded random source and a cursor it creates. Setting the game window
 * starts the scene timer on the modal's task list. Clearing it destroys the level and drops
 * scenes. Lua text can be queued to run later on the platform's main task list. Drag visuals and
 * the cursor type follow whether the game modal is on top.
 */
#include "game/flow/logical_mediator.h"

#include "core/log.h"
#include "core/program_link.h"
#include "core/time_source.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/name_registry.h"
#include "game/flow/scene_script_registry.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hud/game_ctrl.h"
#include "game/world/player_feedback.h"
#include "game/world/world_level.h"
#include "ui/modal_window.h"
#include "ui/window.h"
#include "ui/window_manager.h"
#include "ui/window_platform_link.h"
#include "ui/window_script.h"

#include <cstdlib>
#include <memory>

using namespace KV50;

namespace
{

// Fixed seed used when there is no program link, so the random sequence then repeats from run to
// run.
constexpr uint32_t kSeedWithoutPlatform = 400211;
// Delay given to each deferred Lua command, counted from the moment it is queued.
constexpr int32_t kLuaDelay = 16;

// A function-local static is set up on first use, whatever the order of static initialization.
// Returning a reference lets Instance and DestroyInstance both assign the one pointer.
GLogicalMediator*& HeldMediator()
{
    static GLogicalMediator* mediator = nullptr;
    return mediator;
}

// The program's shutdown saves and deletes the level. A level still here means the process is ending
// some other way (a library calling exit): it is left as it is, since its save would run over what the
// destructors of statics have already taken down.
void DestroyAtExit()
{
    if (HeldMediator() && HeldMediator()->GetLevel()) return;
    GLogicalMediator::DestroyInstance();
}

} // namespace

// Empty text runs nothing. Otherwise the text goes to the window manager's script only when both
// the manager and its script exist. Both paths return false.
bool GLogicalMediator::GDelayLuaCommand::Step()
{
    if (mLua.IsEmpty()) return false;
    if (TWindowManager* manager = TWindowManager::GetInstance())
        if (TWindowScript* script = manager->GetWindowScript()) script->DoLuaString(mLua);
    return false;
}

GLogicalMediator& GLogicalMediator::Instance()
{
    if (!HeldMediator())
    {
        static bool teardownRegistered = false;
        // The exit hook is registered at most once per process, even when the mediator is
        // destroyed and made again. A failed registration leaves the flag false, so the next
        // creation tries again.
        if (!teardownRegistered) teardownRegistered = std::atexit(&DestroyAtExit) == 0;
        HeldMediator() = new GLogicalMediator();
    }
    return *HeldMediator();
}

GLogicalMediator* GLogicalMediator::InstanceIfAny()
{
    return HeldMediator();
}

// Nulling after the delete lets a later Instance call build a fresh mediator. Deleting a null
// pointer does nothing, so repeated calls are harmless.
void GLogicalMediator::DestroyInstance()
{
    delete HeldMediator();
    HeldMediator() = nullptr;
}

GLogicalMediator::~GLogicalMediator()
{
    delete mSession;
}

// Passing the current window again does nothing. With a window, the modal on top at that moment
// becomes the game modal. With null, the level is told its timer is gone before the session
// destroys the level.
void GLogicalMediator::SetInLevel(GGameWnd* window)
{
    if (window == mGameWindow) return;
    mGameWindow = window;
    if (mGameWindow)
    {
        TWindowManager* manager = TWindowManager::GetInstance();
        mGameModal = manager ? manager->GetTopModal() : nullptr;
        if (auto* modal = dynamic_cast<TModalWindow*>(mGameModal))
            GSceneManager::Instance().StartTimer(modal->GetTaskList());
        return;
    }
    mGameModal = nullptr;
    if (GLevel* level = GetLevel())
    {
        level->SetTimerGone();
        mSession->DestroyLevel();
    }
    // The timer goes with the window's task list.
    GSceneManager::Instance().Clear();
    GSceneManager::Instance().ForgetTimer();
}

void GLogicalMediator::LeaveLevel()
{
    GSceneManager::Instance().Clear();
    GNameIdRegistry::Instance().Compact();
    GSceneScriptRegistry::Instance().Reset();
}

bool GLogicalMediator::IsGameWindowOnTop() const
{
    TWindowManager* manager = TWindowManager::GetInstance();
    TWindow* top = manager ? manager->GetTopModal() : nullptr;
    return top && top->GetName() == str("game");
}

// The new session is stored before the old one is deleted. Anything the old session's destructor
// reaches through the mediator already sees the new pointer.
void GLogicalMediator::SetSession(GGameSession* session)
{
    if (session == mSession) return;
    GGameSession* previous = mSession;
    mSession = session;
    delete previous;
}

// Clears the pointer without deleting, and only when it matches the held session. Any other
// session leaves mSession untouched.
void GLogicalMediator::ForgetSession(GGameSession* session)
{
    if (mSession == session) mSession = nullptr;
}

GLevel* GLogicalMediator::GetLevel() const
{
    return mSession ? mSession->GetLevel() : nullptr;
}

// Seeding happens once, on first use: from the engine timer when a program link exists, else from
// the fixed seed.
TRandom& GLogicalMediator::GetRandom()
{
    if (!mRandomSeeded)
    {
        mRandom.Seed(GetProgramLink() ? GetEngineTimer() : kSeedWithoutPlatform);
        mRandomSeeded = true;
    }
    return mRandom;
}

int32_t GLogicalMediator::RandomInt(int32_t low, int32_t high)
{
    return KV50::RandomRange(GetRandom(), low, high);
}

double GLogicalMediator::MTRandomReal53()
{
    return KV50::MTRandomReal53(GetRandom());
}

TCustomCursor* GLogicalMediator::CreateCursor()
{
    auto* cursor = new TCustomCursor();
    mCursor = cursor;
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->AddTopLevelWindow(cursor);
    cursor->Load("cursor.xml", "cursor/");
    return cursor;
}

void GLogicalMediator::RunLuaLater(const str& lua)
{
    TWindowPlatformLink* platform = GetWindowPlatformLink();
    if (!platform)
    {
        LogLine("RunLuaLater without a platform; not run: " + lua);
        return;
    }
    auto* command = new GDelayLuaCommand(lua);
    platform->GetMainTaskList().Add(command);
    command->SetDelay(kLuaDelay, TAnimTask::kDelayFromNow);
}

// When the owner screen removes the object, true is returned whatever the level's delete reports.
// Otherwise the level's delete result decides. A null level or object gives false.
bool GLogicalMediator::RemoveObject(GGameObject* object)
{
    GIWorldLevel* level = mWorldLevel;
    if (!level || !object) return false;
    GGameScreen* screen = object->GetOwnerScreen();
    if (screen && screen->RemoveObject(object))
    {
        level->DeleteObject(object);
        return true;
    }
    return level->DeleteObject(object);
}

GVManager* GLogicalMediator::GetHudManager() const
{
    return mControlWindow ? &mControlWindow->GetVisualManager() : nullptr;
}

GFindItemsPanel* GLogicalMediator::GetFindItemsPanel() const
{
    return mControlWindow ? mControlWindow->GetFindItemsPanel() : nullptr;
}

GHintTextPanel* GLogicalMediator::GetHintTextPanel() const
{
    return mControlWindow ? mControlWindow->GetHintTextPanel() : nullptr;
}

GGoalPanel* GLogicalMediator::GetGoalPanel() const
{
    return mControlWindow ? mControlWindow->GetGoalPanel() : nullptr;
}

GItemPanel* GLogicalMediator::GetItemPanel() const
{
    return mControlWindow ? mControlWindow->GetItemPanel() : nullptr;
}

GRightPanel* GLogicalMediator::GetRightPanel() const
{
    return mControlWindow ? mControlWindow->GetRightPanel() : nullptr;
}

void GLogicalMediator::SetHudBusy(bool busy)
{
    if (mControlWindow) mControlWindow->SetBusy(busy);
}

// Without a cursor the last stored position comes back. Coordinates truncate toward zero, so
// (12.7, -3.2) becomes (12, -3).
TPoint GLogicalMediator::GetCursorPosition()
{
    if (mCursor)
    {
        const TVec2 position = mCursor->GetPosition();
        mCursorPosition = TPoint{static_cast<int32_t>(position.x), static_cast<int32_t>(position.y)};
    }
    return mCursorPosition;
}

// Activation restores a dragged object only when the game modal is on top. Its root visual is
// shown at the cursor and the cursor switches to carrying. Deactivation hides that visual and
// resets any cursor that is not normal.
void GLogicalMediator::ActivateGameWnd(bool active)
{
    GGameObject* dragged = mGameWindow && mWorldLevel ? mWorldLevel->GetDragObject() : nullptr;
    if (active)
    {
        TWindowManager* manager = TWindowManager::GetInstance();
        if (!dragged || !manager || manager->GetTopModal() != mGameModal) return;
        if (GVObject* visual = dragged->GetRootVisual())
        {
            GVObject::SetVisible(visual, true);
            const TPoint position = GetCursorPosition();
            GVObject::SetPositionXY(visual, static_cast<float>(position.x), static_cast<float>(position.y));
        }
        if (mCursor) mCursor->SetCursorType(kCursorCarries);
        return;
    }
    if (dragged && dragged->GetRootVisual()) GVObject::SetVisible(dragged->GetRootVisual(), false);
    if (mCursor && mCursor->GetCursorType() != kCursorNormal) mCursor->SetCursorType(kCursorNormal);
}

// Moving to (0,0) first makes the final move to the cursor a change of position, even when the
// cursor has not moved.
void GLogicalMediator::SyncDragPosition()
{
    if (!mControlWindow) return;
    TWindowManager* manager = TWindowManager::GetInstance();
    if (!manager || manager->GetTopModal() != mGameModal) return;
    mControlWindow->OnMouseMove(TPoint{0, 0});
    mControlWindow->OnMouseMove(GetCursorPosition());
}
