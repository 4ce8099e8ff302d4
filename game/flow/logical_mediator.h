#pragma once

// The game's central singleton: it connects the parts of the game that do not know each other (the
// game window and its modal window, the session with the current level, the in-game control window,
// the cursor, the movie window, the hidden-object search window) and holds the random generator every
// game part draws from. Every accessor answers null until its part has registered. Main thread only.

#include "core/random.h"
#include "core/str.h"
#include "core/task.h"
#include "ui/window.h"

#include <cstdint>

namespace KV50
{
class TWindow;
}

class GFindItemsPanel;
class GGameCtrl;
class GGameObject;
class GGameSession;
class GGameWnd;
class GGoalPanel;
class GHintSystem;
class GHintTextPanel;
class GHOSearchWindow;
class GIWorldLevel;
class GItemPanel;
class GIMoviePlayer;
class GLevel;
class GRightPanel;
class GVManager;
class TCustomCursor;
class TDirectShowWindow;

class GLogicalMediator
{
public:
    // Runs a Lua text in the window script once, 16 ms after it was made.
    class GDelayLuaCommand : public KV50::TAnimTask
    {
    public:
        explicit GDelayLuaCommand(const KV50::str& lua) : mLua(lua) {}
        bool Step() override;
        const KV50::str& GetLua() const { return mLua; }

    private:
        KV50::str mLua;
    };

    // Made on first use; destroyed at the end of the program (its session with it).
    static GLogicalMediator& Instance();
    static GLogicalMediator* InstanceIfAny();
    // Deletes the mediator and its session; the next Instance makes a new one (tests, the end).
    static void DestroyInstance();

    ~GLogicalMediator();
    GLogicalMediator(const GLogicalMediator&) = delete;
    GLogicalMediator& operator=(const GLogicalMediator&) = delete;

    // --- Level ----------------------------------------------------------------------------------------
    // The game window enters (the top modal window becomes the game modal, whose tasks then tick the
    // scene manager) or, with null, leaves level mode: the scenes go and the session destroys its level.
    void SetInLevel(GGameWnd* window);
    bool IsInLevel() const { return mGameWindow != nullptr; }
    GGameWnd* GetGameWindow() const { return mGameWindow; }
    KV50::TWindow* GetGameModal() const { return mGameModal; }
    // Whenever a level is deleted: its scenes go, the name registry is compacted and the scene names
    // of the level forgotten.
    void LeaveLevel();
    // True when the top modal window is named "game".
    bool IsGameWindowOnTop() const;

    // --- Session --------------------------------------------------------------------------------------
    GGameSession* GetSession() const { return mSession; }
    // The mediator owns the session from now on; a different earlier one is deleted.
    void SetSession(GGameSession* session);
    // The session is going: forgotten, not deleted.
    void ForgetSession(GGameSession* session);
    // The session's current level, or null.
    GLevel* GetLevel() const;
    // The running level as its world sees it: registered by the level while it lives, else null.
    GIWorldLevel* GetWorldLevel() const { return mWorldLevel; }
    void SetWorldLevel(GIWorldLevel* level) { mWorldLevel = level; }
    // Takes the object off its screen and has the level delete it; false without a level or when the
    // level does not hold it.
    bool RemoveObject(GGameObject* object);

    // --- Parts that register themselves ------------------------------------------------------------
    GGameCtrl* GetControlWindow() const { return mControlWindow; }
    void SetControlWindow(GGameCtrl* window) { mControlWindow = window; }
    // The control window's parts; null while there is no control window (or it lacks the part).
    GVManager* GetHudManager() const;
    GFindItemsPanel* GetFindItemsPanel() const;
    GHintTextPanel* GetHintTextPanel() const;
    GGoalPanel* GetGoalPanel() const;
    GItemPanel* GetItemPanel() const;
    GRightPanel* GetRightPanel() const;
    // Sets the control window's busy flag; nothing without a control window.
    void SetHudBusy(bool busy);
    // The firefly hint system while one is registered, else null.
    GHintSystem* GetHintSystem() const { return mHintSystem; }
    void SetHintSystem(GHintSystem* hints) { mHintSystem = hints; }
    TCustomCursor* GetCursor() const { return mCursor; }
    void SetCursor(TCustomCursor* cursor) { mCursor = cursor; }
    // The game cursor at start-up: a top-level window of the window manager (which owns it) built from
    // "cursor/cursor.xml". Answers the cursor.
    TCustomCursor* CreateCursor();
    // The movie player scenes play their movies through, while one is registered.
    GIMoviePlayer* GetMoviePlayer() const { return mMoviePlayer; }
    void SetMoviePlayer(GIMoviePlayer* player) { mMoviePlayer = player; }
    TDirectShowWindow* GetMovieWindow() const { return mMovieWindow; }
    void SetMovieWindow(TDirectShowWindow* window) { mMovieWindow = window; }
    GHOSearchWindow* GetHOWindow() const { return mHOWindow; }
    void SetHOWindow(GHOSearchWindow* window) { mHOWindow = window; }
    // A close request may open the quit dialog.
    bool CanClose() const { return mCanClose; }
    void SetCanClose(bool canClose) { mCanClose = canClose; }
    bool IsAltHeld() const { return mAltHeld; }
    void SetAltHeld(bool held) { mAltHeld = held; }

    // --- Pointer ----------------------------------------------------------------------------------------
    // Where the game cursor last was (truncated toward zero); (0, 0) before there was a cursor.
    KV50::TPoint GetCursorPosition();
    // The game window gains (true) or loses the focus: the object in the hand is shown at the cursor
    // with the carrying cursor (only while the game modal is on top), or hidden with the normal one.
    void ActivateGameWnd(bool active);
    // After a drop: the control window is moved to (0, 0) and back to the cursor, so that hover and the
    // carried object follow the pointer again. Only while the game modal is on top.
    void SyncDragPosition();

    // --- Random draws ---------------------------------------------------------------------------------
    // The shared generator, seeded at its first use with the engine timer, or with 400211 while there
    // is no platform yet (the same sequence in every run).
    KV50::TRandom& GetRandom();
    bool IsRandomSeeded() const { return mRandomSeeded; }
    // low + the integer part of MTRandomReal53 x (high - low + 1): both bounds can occur. The other
    // draws take the generator: KV50::RandomFloat(GetRandom()), KV50::RandomRange(GetRandom(), ...).
    int32_t RandomInt(int32_t low, int32_t high);
    // A real in [0, 1) with 53 random bits.
    double MTRandomReal53();

    // --- Deferred Lua ---------------------------------------------------------------------------------
    // Runs the text in the window script 16 ms from now, once (an empty text runs nothing).
    void RunLuaLater(const KV50::str& lua);

private:
    GLogicalMediator() = default;

    GGameWnd* mGameWindow = nullptr;
    GGameSession* mSession = nullptr;
    GGameCtrl* mControlWindow = nullptr;
    KV50::TWindow* mGameModal = nullptr;
    KV50::TRandom mRandom;
    TCustomCursor* mCursor = nullptr;
    bool mRandomSeeded = false;
    bool mCanClose = false;
    TDirectShowWindow* mMovieWindow = nullptr;
    bool mAltHeld = false;
    GHOSearchWindow* mHOWindow = nullptr;
    GIWorldLevel* mWorldLevel = nullptr;
    GHintSystem* mHintSystem = nullptr;
    GIMoviePlayer* mMoviePlayer = nullptr;
    KV50::TPoint mCursorPosition{0, 0};
};
