/*
 * Plays a movie backend inside a window and keeps it going across focus and display changes. Init
 * turns the focus to the window, sets the saved position to the movie player's start point and
 * calls BuildGraph. BuildGraph centres the picture on a larger full-screen display, registers the
 * window with the mediator and runs the backend from the saved position. OnActivate and Reattach
 * save the backend's position, release the backend and queue a GWaitFMCommand that calls
 * BuildGraph after kRebuildDelayMs. The video offset and the saved position are file-wide, so
 * every video window shares them.
 */
#include "game/flow/frontend/direct_show_window.h"

#include "core/class_kind.h"
#include "core/log.h"
#include "core/prefs_db.h"
#include "core/task.h"
#include "game/flow/display_link.h"
#include "game/flow/frontend/flash_manager.h"
#include "game/flow/game_options.h"
#include "game/flow/logical_mediator.h"
#include "media/movie/movie_backend.h"
#include "media/sound/output/sound_device.h"
#include "render/renderer.h"
#include "render/texture.h"
#include "ui/lua/window_style.h"
#include "ui/modal_window.h"
#include "ui/window_manager.h"
#include "ui/window_platform_link.h"

#include <algorithm>
#include <limits>

using KV50::str;
using KV50::TPoint;

namespace
{

// Passed as the user of the preferences lookup that reads "musiclevel" in BuildGraph.
constexpr int kMoviePrefsUser = -2;

// Reset and recomputed by each BuildGraph, so a rebuild after a display change centres the picture
// again.
TPoint gVideoOffset;
// In backend units. Init sets it from the start point, a focus loss or Reattach saves the
// backend's position into it, and BuildGraph seeks there when it is above zero.
int64_t gSavedPosition = 0;

} // namespace

// Rebuilds the movie of its window once, 500 ms after the focus came back or the display changed.
class TDirectShowWindow::GWaitFMCommand final : public KV50::TAnimTask
{
public:
    explicit GWaitFMCommand(TDirectShowWindow* window) : mWindow(window) {}
    // Whichever goes first, the task or the window, unlinks the other: a window destroyed first
    // calls Detach, so this destructor then does nothing.
    ~GWaitFMCommand() override
    {
        if (mWindow) mWindow->mWaitCommand = nullptr;
    }

    // Runs once: returning false ends the task. Both links are cleared before the rebuild, so the
    // destructor that follows leaves the window alone.
    bool Step() override
    {
        TDirectShowWindow* window = mWindow;
        if (!window) return false;
        window->mWaitCommand = nullptr;
        mWindow = nullptr;
        // The rebuild happens only while the mediator still has a movie window; StopFlashMovie
        // clears it, so a movie stopped during the delay stays stopped.
        if (GLogicalMediator::Instance().GetMovieWindow())
        {
            GetDisplayLink().SetDialogBoxMode(true);
            window->BuildGraph();
            window->mRebuildPending = false;
        }
        return false;
    }

    void Detach() { mWindow = nullptr; }

private:
    TDirectShowWindow* mWindow;
};

TDirectShowWindow::TDirectShowWindow() = default;

TDirectShowWindow::~TDirectShowWindow()
{
    // Detached before the release, so a queued task can no longer reach the freed window.
    if (mWaitCommand) mWaitCommand->Detach();
    ReleaseGraph();
    // The mediator's slot is cleared only while it still names this window.
    if (GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny())
        if (mediator->GetMovieWindow() == this) mediator->SetMovieWindow(nullptr);
}

KV_DEFINE_CLASS_ID(TDirectShowWindow)
KV_DEFINE_KIND_OF(TDirectShowWindow, KV50::TWindow)

KV50::TWindow* TDirectShowWindow::Create()
{
    return new TDirectShowWindow();
}

TDirectShowWindow* TDirectShowWindow::Cast(KV50::TWindow* window)
{
    return window && window->IsKindOf(ClassId()) ? static_cast<TDirectShowWindow*>(window) : nullptr;
}

const char* TDirectShowWindow::GetClassName() const
{
    return "TDirectShowWindow";
}

TPoint TDirectShowWindow::GetVideoOffset()
{
    return gVideoOffset;
}

int64_t TDirectShowWindow::GetSavedPosition()
{
    return gSavedPosition;
}

int32_t TDirectShowWindow::GetPositionMs() const
{
    // Without a backend (detached or failed) the saved position is reported. Clamping keeps a
    // negative or oversized position from wrapping the int32.
    const int64_t position = mBackend ? mBackend->GetPosition() : gSavedPosition;
    return int32_t(std::clamp<int64_t>(position / KV50::TMovieBackend::kUnitsPerMs, 0,
                                       std::numeric_limits<int32_t>::max()));
}

int32_t TDirectShowWindow::VolumeForLevel(int32_t level)
{
    if (level == 0) return KV50::kSoundVolumeMin;
    if (level >= 100) return KV50::kSoundVolumeMax;
    // Worked: level 50 gives 40 × 50 − 4000 = −2000, and level 1 gives −3960. A negative level
    // goes through the formula and is clamped to the device's range.
    return std::clamp(40 * level - 4000, KV50::kSoundVolumeMin, KV50::kSoundVolumeMax);
}

void TDirectShowWindow::Init(const KV50::TWindowStyle& style)
{
    TWindow::Init(style);
    // Named by content, not used: the player's path is played.
    style.GetString("moviename", str());
    // Keys come here, so that none reaches the dialog's default actions.
    SetProtectedFlags(KV50::kWindowFocusable, true);
    if (KV50::TModalWindow* modal = GetModalParent()) modal->SetFocusWindow(this);
    if (KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance()) manager->SetFocus(this);
    // BuildGraph overwrites this with kStateFailed when the backend cannot be made or the file
    // cannot be rendered.
    mState = kStatePlaying;
    // Each new window starts from the player's start point and drops any position left by an
    // earlier window.
    gSavedPosition = int64_t(GetMoviePlayer().GetStartMs()) * KV50::TMovieBackend::kUnitsPerMs;
    BuildGraph();
    // Dialog-box mode goes on even after a failed build. The failed state makes IsPlaying false,
    // so the manager's next poll stops the movie.
    GetDisplayLink().SetDialogBoxMode(true);
}

void TDirectShowWindow::BuildGraph()
{
    gVideoOffset = TPoint();
    KV50::TWindowPlatformLink* platform = KV50::GetWindowPlatformLink();
    if (GetDisplayLink().IsFullScreen() && platform)
    {
        int width = 0;
        int height = 0;
        platform->GetDisplaySize(&width, &height);
        // Worked: a 1280 × 1024 display gives an offset of (128, 128). An axis no larger than the
        // design size keeps 0.
        if (width > kVideoWidth) gVideoOffset.x = (width - kVideoWidth) / 2;
        if (height > kVideoHeight) gVideoOffset.y = (height - kVideoHeight) / 2;
    }
    // The window is registered before the backend is made, so StopFlashMovie still finds the
    // window when the build fails.
    GLogicalMediator::Instance().SetMovieWindow(this);
    mBackend = KV50::CreateMovieBackend();
    if (!mBackend || !mBackend->Create())
    {
        KV50::LogLine("No movie player: the movie ends at once");
        mBackend.reset();
        mState = kStateFailed;
        return;
    }
    if (!mBackend->RenderFile(GetMoviePlayer().GetPath()))
    {
        // The backend is fully released, so Draw and IsPlaying see none.
        ReleaseGraph();
        mState = kStateFailed;
        return;
    }
    // The backend stays hidden while its rect is set and it seeks; Draw shows no picture until
    // SetVisible(true).
    mBackend->SetVisible(false);
    mBackend->SetVideoRect(gVideoOffset.x, gVideoOffset.y, kVideoWidth, kVideoHeight);
    int32_t level = GGameOptions::DefaultMusicLevel();
    if (GGameOptions* options = GGameOptions::Instance())
        level = options->GetPrefs().GetInt("musiclevel", level, kMoviePrefsUser);
    mBackend->SetVolume(VolumeForLevel(level));
    // Zero means from the start, so no seek is made.
    if (gSavedPosition > 0) mBackend->SetPosition(gSavedPosition);
    mBackend->SetVisible(true);
    mBackend->Run();
    mState = kStatePlaying;
}

void TDirectShowWindow::ReleaseGraph()
{
    // Does nothing without a backend, so the destructor may call it after StopFlashMovie has
    // already released the backend.
    if (!mBackend) return;
    mBackend->Pause();
    mBackend->StopWhenReady();
    mBackend->SetVisible(false);
    mBackend->Release();
    mBackend.reset();
}

bool TDirectShowWindow::IsPlaying()
{
    switch (mState)
    {
    case kStateDetached:
        // A detached window counts as playing, so the manager's poll does not stop a movie that is
        // waiting for its rebuild.
        return true;
    case kStatePlaying:
        if (!mBackend) return false;
        // The call that sees the end still returns true and records kStateEnded; the next call
        // reaches default and returns false.
        if (mBackend->IsComplete()) mState = kStateEnded;
        return true;
    default:
        return false;
    }
}

void TDirectShowWindow::Draw()
{
    KV50::TRenderer* renderer = KV50::TRenderer::InstanceIfAny();
    if (!renderer) return;
    const TPoint origin = ScreenToClient(TPoint());
    renderer->FillRect(KV50::TRect(origin.x, origin.y, origin.x + kVideoWidth, origin.y + kVideoHeight),
                       KV50::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    // With no backend, or a hidden one, only the black rectangle is drawn.
    KV50::TTexturePtr texture = mBackend && mBackend->IsVisible() ? mBackend->GetTexture() : nullptr;
    if (!texture || texture->GetWidth() <= 0 || texture->GetHeight() <= 0) return;
    // A window draws outside the 2D state; the picture needs it, as every window's image does.
    KV50::TBegin2dScope scope(!renderer->IsIn2d() && renderer->Begin2d());
    const KV50::TVec2 centre(float(origin.x) + kVideoWidth / 2.0f, float(origin.y) + kVideoHeight / 2.0f);
    // The picture is stretched to 1024 × 768 whatever the texture's size: a 512 × 384 texture gets
    // a scale of (2, 2).
    const KV50::TVec2 scale(float(kVideoWidth) / float(texture->GetWidth()),
                            float(kVideoHeight) / float(texture->GetHeight()));
    KV50::TDrawSpec request(centre, 1.0f, scale);
    texture->Draw(&request);
}

bool TDirectShowWindow::OnMouseDown(TPoint)
{
    GFlashManager& player = GetMoviePlayer();
    // A click before the minimum play time is consumed and does nothing.
    if (player.GetPlayedMs() >= player.GetMinPlayMs()) player.StopFlashMovie();
    return true;
}

bool TDirectShowWindow::OnChar(const str&)
{
    return true;
}

bool TDirectShowWindow::OnKeyDown(int8_t, int)
{
    return true;
}

void TDirectShowWindow::OnActivate(bool active)
{
    GIDisplayLink& display = GetDisplayLink();
    // In a window without Alt held, a focus change only runs or pauses the backend; while a
    // rebuild is pending, the backend is not touched.
    if (!display.IsFullScreen() && !GLogicalMediator::Instance().IsAltHeld())
    {
        if (mBackend && !mRebuildPending)
        {
            if (active)
                mBackend->Run();
            else
                mBackend->Pause();
        }
        return;
    }
    if (!active)
    {
        mState = kStateDetached;
        // The position is saved before the release, so BuildGraph can seek back to it.
        if (mBackend) gSavedPosition = mBackend->GetPosition();
        display.SetDialogBoxMode(false);
        ReleaseGraph();
        return;
    }
    // A backend still present means nothing was released, so nothing is rebuilt.
    if (mBackend) return;
    // Detached keeps IsPlaying true until the task rebuilds; an activation while a rebuild is
    // pending queues no second task.
    mState = kStateDetached;
    display.ActivateMainWindow();
    if (!mRebuildPending) ScheduleRebuild();
}

void TDirectShowWindow::Reattach()
{
    // Only one rebuild is queued at a time.
    if (mRebuildPending) return;
    // Without a backend, the state and the saved position are kept as they are.
    if (mBackend)
    {
        mState = kStateDetached;
        gSavedPosition = mBackend->GetPosition();
    }
    GIDisplayLink& display = GetDisplayLink();
    display.SetDialogBoxMode(false);
    ReleaseGraph();
    display.ActivateMainWindow();
    ScheduleRebuild();
}

void TDirectShowWindow::ScheduleRebuild()
{
    KV50::TWindowPlatformLink* platform = KV50::GetWindowPlatformLink();
    // Without a platform link no task is made and mRebuildPending stays false.
    if (!platform) return;
    // The task list holds the task; the window keeps only a raw pointer, which the task's Step or
    // destructor clears.
    mWaitCommand = new GWaitFMCommand(this);
    platform->GetMainTaskList().Add(mWaitCommand);
    mWaitCommand->SetDelay(kRebuildDelayMs, KV50::TAnimTask::kDelayFromNow);
    mRebuildPending = true;
}
