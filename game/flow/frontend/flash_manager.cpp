/*
 * Keeps one movie player for the program: it is created on first use and binds PlayMovie and
 * StopFlashMovie into the window script. Start records the movie's path and start point, sets up a
 * repeating task every kPollMs and polls once at once. The first poll blocks closing, tells the
 * listener and runs kDialogText. Later polls find the video window in the top modal and stop the
 * movie once that window reports it is no longer playing. StopFlashMovie releases the backend,
 * pops the dialog, runs the end command and allows closing again.
 */
#include "game/flow/frontend/flash_manager.h"

#include "core/task.h"
#include "core/time_source.h"
#include "game/flow/display_link.h"
#include "game/flow/frontend/direct_show_window.h"
#include "game/flow/game_sound_manager.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/script.h"
#include "ui/window_manager.h"
#include "ui/window_platform_link.h"
#include "ui/window_script.h"

#include <algorithm>
#include <memory>

using KV50::str;

namespace
{

std::unique_ptr<GFlashManager>& PlayerSlot()
{
    static std::unique_ptr<GFlashManager> manager;
    return manager;
}

KV50::TWindowScript* PlayerWindowScript()
{
    KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
    return manager ? manager->GetWindowScript() : nullptr;
}

} // namespace

class GFlashManager::GFlashManagerTimer final : public KV50::TAnimTask
{
public:
    explicit GFlashManagerTimer(GFlashManager* manager) : mManager(manager) {}
    ~GFlashManagerTimer() override
    {
        // The task list may delete the task first (at the program's teardown).
        if (mManager) mManager->mTimer = nullptr;
    }

    bool Step() override
    {
        if (!mManager) return false;
        mManager->Poll();
        // True keeps the task repeating; a detached task stops at its next step.
        return true;
    }

    void Detach() { mManager = nullptr; }

private:
    GFlashManager* mManager;
};

GFlashManager& GFlashManager::Instance()
{
    std::unique_ptr<GFlashManager>& slot = PlayerSlot();
    if (!slot)
    {
        slot.reset(new GFlashManager());
        // Bindings are made only when the instance is created, and only if a window script exists
        // at that moment.
        if (KV50::TWindowScript* script = PlayerWindowScript()) slot->RegisterLua(*script);
    }
    return *slot;
}

GFlashManager* GFlashManager::InstanceIfAny()
{
    return PlayerSlot().get();
}

void GFlashManager::DestroyInstance()
{
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    // The mediator forgets the player before the player is freed, but only if it names this
    // player.
    if (mediator.GetMoviePlayer() == PlayerSlot().get()) mediator.SetMoviePlayer(nullptr);
    PlayerSlot().reset();
}

GFlashManager& GetMoviePlayer()
{
    return GFlashManager::Instance();
}

GFlashManager::~GFlashManager()
{
    // A task that outlives the player no longer calls Poll.
    DetachTimer();
}

void GFlashManager::RegisterLua(KV50::TScript& script)
{
    lua_State* state = script.GetRootState();
    if (!state) return;
    KV50::BindLuaMember(state, "PlayMovie", this, &GFlashManager::PlayMovie);
    KV50::BindLuaMember(state, "StopFlashMovie", this, &GFlashManager::StopFlashMovie);
}

void GFlashManager::PlayMovie(const str& name, int32_t minPlayMs, const str& endCommand)
{
    Start(name, minPlayMs, endCommand, 0);
}

void GFlashManager::ResumeMovie(const str& name, int32_t minPlayMs, int32_t fromMs)
{
    // A negative start point becomes 0. A resumed movie has no end command.
    Start(name, minPlayMs, str(), std::max(fromMs, 0));
}

void GFlashManager::Start(const str& name, int32_t minPlayMs, const str& endCommand, int32_t fromMs)
{
    GMSoundManager::Instance().StartMovieFadeOut();
    mActive = true;
    mPath = str(kMovieFolder) + name + kMovieExtension;
    mStartMs = fromMs;
    mStartPending = true;
    StartTimer();
    // This poll runs with mStartPending set, so the dialog opens before the fields below are set.
    // The timing and start-point fields are reset after it, dropping whatever that poll counted.
    Poll();
    mPlayedMs = fromMs;
    // Zero marks that there is no earlier tick, so the first timed poll only records the time.
    mLastTimeMs = 0;
    mMinPlayMs = minPlayMs;
    mEndCommand = endCommand;
}

int32_t GFlashManager::GetMoviePosition() const
{
    // Returns −1 while no movie is active. Before the window exists, it returns the requested
    // start point.
    if (!mActive) return -1;
    if (const TDirectShowWindow* window = GLogicalMediator::Instance().GetMovieWindow())
        return window->GetPositionMs();
    return mStartMs;
}

void GFlashManager::StartTimer()
{
    // An earlier task is detached first, so only one task keeps polling.
    DetachTimer();
    KV50::TWindowPlatformLink* platform = KV50::GetWindowPlatformLink();
    if (!platform) return;
    mTimer = new GFlashManagerTimer(this);
    platform->GetMainTaskList().Add(mTimer);
    mTimer->SetDelay(kPollMs, KV50::TAnimTask::kDelayFromNow);
}

void GFlashManager::DetachTimer()
{
    if (!mTimer) return;
    mTimer->Detach();
    mTimer = nullptr;
}

void GFlashManager::Poll()
{
    if (mStartPending)
    {
        // Closing stays blocked until StopFlashMovie allows it again.
        GLogicalMediator::Instance().SetCanClose(false);
        if (mListener) mListener->OnMovieStart();
        mStartPending = false;
        if (KV50::TWindowScript* script = PlayerWindowScript()) script->DoLuaString(kDialogText);
    }
    else
    {
        KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
        KV50::TWindow* top = manager ? manager->GetTopModal() : nullptr;
        // Only the top modal is searched. While the video window is not found there, the movie is
        // left running.
        KV50::TWindow* found = top ? top->FindChild(kWindowName) : nullptr;
        TDirectShowWindow* window = TDirectShowWindow::Cast(found);
        if (window && !window->IsPlaying())
        {
            StopFlashMovie();
            return;
        }
    }
    const int32_t now = int32_t(KV50::GetEngineTimer());
    // Worked: ticks at 1000 and 1040 ms add 40 to mPlayedMs. A tick taken just after a reset only
    // records the time.
    if (mLastTimeMs > 0) mPlayedMs += now - mLastTimeMs;
    mLastTimeMs = now;
}

void GFlashManager::StopFlashMovie()
{
    GMSoundManager::Instance().StartMovieFadeIn();
    mActive = false;
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    TDirectShowWindow* window = mediator.GetMovieWindow();
    // With no movie window, only the fade-in and the inactive flag take effect; the timer and the
    // end command are left as they are.
    if (!window) return;
    GIDisplayLink& display = GetDisplayLink();
    display.SetDialogBoxMode(false);
    window->ReleaseGraph();
    display.ActivateMainWindow();
    mediator.SetMovieWindow(nullptr);
    // kStateEnded makes the window's IsPlaying return false from now on.
    window->SetState(TDirectShowWindow::kStateEnded);
    DetachTimer();
    // The dialog is popped before the end command runs, and closing is allowed only after both.
    CallLuaFunction(PlayerWindowScript(), "PopModalDirectshowWindow");
    if (!mEndCommand.IsEmpty())
        if (KV50::TWindowScript* script = PlayerWindowScript()) script->DoLuaString(mEndCommand);
    mediator.SetCanClose(true);
    if (TFlashManagerListener* listener = mListener) listener->OnMovieEnd();
}
