#pragma once

// The movie player: the one entry through which the game plays its video clips. Lua calls
// "PlayMovie" and "StopFlashMovie", the scene command that plays a video and the main menu call the
// same operations from code. Playing a movie fades the game's sound out, opens the video dialog
// ("scripts/directshow.lua", whose window "flashwindow" plays "assets/movies/<name>.avi") from the
// first poll, and polls every 250 ms on the main task list: a movie that has played out is stopped by
// the poll after the one that saw its end. Stopping pops the dialog through the window script's
// "PopModalDirectshowWindow", runs the end command, fades the game's sound back in and tells the
// listener. Main thread only.

#include "core/str.h"
#include "game/flow/scenes/movie_player.h"

#include <cstdint>

namespace KV50
{
class TScript;
}

// The game's movie player: scenes reach it through the mediator as their `GIMoviePlayer`.
class GFlashManager final : public GIMoviePlayer
{
public:
    static constexpr int32_t kPollMs = 250;
    static constexpr const char* kMovieFolder = "assets/movies/";
    static constexpr const char* kMovieExtension = ".avi";
    static constexpr const char* kDialogText = "DoModal('scripts/directshow.lua');";
    static constexpr const char* kWindowName = "flashwindow";

    // The player, made on first use; making it registers its Lua globals in the window script.
    static GFlashManager& Instance();
    static GFlashManager* InstanceIfAny();
    // Detaches the timer and deletes the player (the end of the program, tests).
    static void DestroyInstance();

    ~GFlashManager() override;
    GFlashManager(const GFlashManager&) = delete;
    GFlashManager& operator=(const GFlashManager&) = delete;

    // "PlayMovie" (name, minimum play time in ms, end command) and "StopFlashMovie" in the script.
    void RegisterLua(KV50::TScript& script);

    void PlayMovie(const KV50::str& name, int32_t minPlayMs, const KV50::str& endCommand) override;
    // The video window starts the movie at that point, and the time before it counts as played.
    void ResumeMovie(const KV50::str& name, int32_t minPlayMs, int32_t fromMs) override;
    // The video window's position while a movie is under way (where it starts while its dialog is yet
    // to open).
    int32_t GetMoviePosition() const override;
    void StopFlashMovie();
    // One poll: opens the dialog the first time, then stops a movie whose window no longer plays and
    // counts play time.
    void Poll();
    // Detaches the poll timer (it ends at its next run).
    void DetachTimer();

    // Not owned; null for none.
    void SetListener(TFlashManagerListener* listener) override { mListener = listener; }
    TFlashManagerListener* GetListener() const override { return mListener; }

    // A movie is in progress: the level and the game's event handler hold their own dialogs back.
    bool IsActive() const { return mActive; }
    const KV50::str& GetPath() const { return mPath; }
    int32_t GetPlayedMs() const { return mPlayedMs; }
    int32_t GetMinPlayMs() const { return mMinPlayMs; }
    bool IsStartPending() const { return mStartPending; }
    // Where the movie under way starts (ms).
    int32_t GetStartMs() const { return mStartMs; }
    bool HasTimer() const { return mTimer != nullptr; }

private:
    class GFlashManagerTimer;

    GFlashManager() = default;
    void StartTimer();
    void Start(const KV50::str& name, int32_t minPlayMs, const KV50::str& endCommand, int32_t fromMs);

    KV50::str mPath;
    bool mStartPending = false;
    GFlashManagerTimer* mTimer = nullptr;
    TFlashManagerListener* mListener = nullptr;
    int32_t mMinPlayMs = 0;
    int32_t mPlayedMs = 0;
    int32_t mLastTimeMs = 0;
    int32_t mStartMs = 0;
    KV50::str mEndCommand;
    bool mActive = false;
};

// The movie player (built on first use).
GFlashManager& GetMoviePlayer();
