#pragma once

// The window that plays a movie (window type "TDirectShowWindow", named "flashwindow" in the video
// dialog). It owns the movie player's backend: Init builds it for the movie player's path at the
// volume of the player's "musiclevel" and runs it from the player's start point; the window draws the movie's
// picture over the whole 1024 x 768 design screen. A click after the minimum play time stops the movie; keys
// never do. Losing the focus in full screen (or with Alt held) releases the backend and remembers the
// position; coming back rebuilds it 500 ms later from there. In a window the movie only pauses.

#include "ui/window.h"

#include <cstdint>
#include <memory>

namespace KV50
{
class TMovieBackend;
class TWindowStyle;
} // namespace KV50

class TDirectShowWindow : public KV50::TWindow
{
public:
    enum : int32_t
    {
        kStateNone = 0,
        kStateDetached = 1,
        kStateFailed = 2,
        kStatePlaying = 3,
        kStateEnded = 4,
    };
    static constexpr int32_t kVideoWidth = 1024;
    static constexpr int32_t kVideoHeight = 768;
    static constexpr int32_t kRebuildDelayMs = 500;

    TDirectShowWindow();
    // Releases the backend; a pending rebuild is forgotten and the mediator lets go of the window.
    ~TDirectShowWindow() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    // The window when it is a video window, else null.
    static TDirectShowWindow* Cast(KV50::TWindow* window);
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // The window's place, then the backend is built and run (dialog-box mode on).
    void Init(const KV50::TWindowStyle& style) override;
    void Draw() override;
    // Stops the movie once the minimum play time has passed; always consumed.
    bool OnMouseDown(KV50::TPoint point) override;
    // Keys never end a movie, not even through the dialog's Enter and Escape.
    bool OnChar(const KV50::str& character) override;
    bool OnKeyDown(int8_t key, int modifiers) override;

    // False when failed, ended or never started; true while detached; while playing, true also at
    // the end, which is noted (ended), so the poll after that stops the movie.
    bool IsPlaying();
    void BuildGraph();
    void ReleaseGraph();
    // The program's window gained or lost the focus.
    void OnActivate(bool active);
    // The display mode changed: the backend is rebuilt 500 ms later where it was.
    void Reattach();

    int32_t GetState() const { return mState; }
    void SetState(int32_t state) { mState = state; }
    bool IsRebuildPending() const { return mRebuildPending; }
    KV50::TMovieBackend* GetBackend() const { return mBackend.get(); }
    // How far the movie has played (ms): the backend's position, or where a rebuild resumes.
    int32_t GetPositionMs() const;

    // Where the movie sits in the program's window (full screen on a larger display: centred).
    static KV50::TPoint GetVideoOffset();
    // The position a rebuilt movie resumes at (100 ns units).
    static int64_t GetSavedPosition();
    // Hundredths of a decibel for a "musiclevel": 0 is silence, 100 and above the recorded level,
    // 40 x level - 4000 between.
    static int32_t VolumeForLevel(int32_t level);

private:
    class GWaitFMCommand;

    void ScheduleRebuild();

    std::unique_ptr<KV50::TMovieBackend> mBackend;
    bool mRebuildPending = false;
    int32_t mState = kStateNone;
    GWaitFMCommand* mWaitCommand = nullptr;
};
