#pragma once

// The game's own mouse cursor: a visual tree loaded from "cursor.xml" whose named states are the cursor
// kinds, drawn in a top-level window above every modal window. Refusals count up to a tumble
// ("somersaults"); the same window owns the black screen fade (GScreenFade) that swaps screens behind
// black, and the Lua globals "CPP_ReplacementScreens", "CPP_AppearScreenEffect" and
// "CPP_HasDelayLuaStr". The system pointer is hidden while the cursor draws itself; without
// "cursor.xml" the system pointer stays and only the kind is remembered. The fade moves on with every
// drawn frame whatever the pointer does, so a swap of screens never waits for a pointer that never
// came (a run without a display).
//
// A kind belongs to the screen in front when it is set (the top modal window with the children it holds
// between two swaps): a level's magnifier or hand must not stay over the menus that take its place, nor
// over a dialog opened above it, since the level hears nothing of the pointer once it is behind. A
// screen that comes to the front shows the kind it last set itself, the normal pointer if none; a
// passing kind (a refusal, a find, the tumble) does not come back with it, and once the pointer has
// moved meanwhile neither does a kind of what was under it: only the thing in hand ("take") stays, and
// the screen tells the rest anew as the pointer moves on. While the screens fade to a swap the pointer
// is the normal one. Main thread only.

#include "core/str.h"
#include "core/vector.h"
#include "game/flow/game_object_timer.h"
#include "game/flow/screen_fade.h"
#include "ui/window.h"

#include <cstdint>
#include <memory>
#include <vector>

class GVManager;
class GVObject;

struct lua_State;

class TCustomCursor : public KV50::TWindow, public GBaseTimerObj
{
public:
    enum TKind : int
    {
        kNormal = 0,
        kNegative = 1,
        kPositive = 2,
        kSomersaults = 3,
        kGear = 4,
        kTake = 5,
        kCanTake = 6,
        kHand = 7,
        kGlass = 8,
        kNegativeApply = 9,
    };
    static constexpr int32_t kNegativeDuration = 1400;
    static constexpr int32_t kTimerPeriod = 16;

    TCustomCursor();
    // Forgets the mediator's pointer, the visual and the timer.
    ~TCustomCursor() override;

    static KV50::TClassToken ClassId();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // Takes the size of the screen.
    bool OnAttach() override;
    // The fade first (drawn unless a movie plays), then the visual where the pointer is.
    void Draw() override;
    // The cursor follows the pointer and never takes an event.
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseUp(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    bool OnMouseLeave() override;
    // Every 16 ms: the negative countdown and the visual's animation.
    bool OnTimer() override;

    // Builds the visual from the file below the folder (the visual factory's folder meanwhile); an
    // empty file name builds none. Registers the Lua globals the first time.
    void Load(const KV50::str& file, const KV50::str& folder);
    // At the game's shutdown: the visual and its timer go; the kind stays.
    void ReleaseVisual();
    // Any value is kept as the kind of the screen in front; 0..9 set their state unless a somersault
    // runs.
    void SetCursorType(int kind);
    // The kind of the screen in front.
    int GetCursorType();
    // The end of the "positive" (2) or "somersaults" (3) state.
    void OnStateEnd(int kind);
    bool HasPendingCommand() const { return mFade.HasPendingCommand(); }

    GScreenFade& GetFade() { return mFade; }
    GVObject* GetVisual() const { return mVisual.get(); }
    KV50::TVec2 GetPosition() const { return mPosition; }
    bool IsOutside() const { return mOutside; }
    bool IsVisible() const { return mVisible; }
    void SetVisible(bool visible) { mVisible = visible; }
    bool IsSomersaultRunning() const { return mSomersault; }
    int32_t GetNegativeTimeLeft() const { return mNegativeTime; }
    int32_t GetNegativeRepeats() const { return mNegativeRepeats; }
    // A new screen: the refusals counted towards the somersault start again.
    void ResetNegative()
    {
        mNegativeTime = 0;
        mNegativeRepeats = 0;
    }

    // The Lua globals, reaching the mediator's cursor when called.
    static void RegisterLuaFunctions(lua_State* state);

private:
    // A screen the cursor keeps a kind for: its modal window, known by address and serial (a window made
    // later at the same address is another), and the count of the screens that window has held.
    struct TScreenKind
    {
        const KV50::TWindow* window = nullptr;
        int32_t serial = 0;
        uint32_t screen = 0;
        int kind = kNormal;
        // Where the pointer was when the screen went behind.
        KV50::TVec2 pointer;

        bool IsSame(const TScreenKind& other) const
        {
            return window == other.window && serial == other.serial && screen == other.screen;
        }
    };

    // Called before every use of the kind: another screen in front is brought there, and while the
    // screens fade to a swap the pointer is the normal one.
    void FollowFrontScreen();
    // The screen that went behind keeps its lasting kind, the kinds of screens that are gone are
    // forgotten, and the new front's own kind shows.
    void BringToFront(const TScreenKind& front);
    static TScreenKind FrontScreen();
    static bool IsOnModalStack(const TScreenKind& screen);
    static bool IsPassing(int kind) { return kind == kNegative || kind == kPositive || kind == kSomersaults; }
    // Sets the visual's state for the kind (kept in mKind).
    void ShowKind(int kind);
    void StartSomersault();
    // Shows or hides the system pointer; it is never shown over a playing movie.
    static void ShowSystemPointer(bool show);
    static bool IsMoviePlaying();
    void FollowPointer(KV50::TPoint point);

    KV50::TVec2 mPosition;
    std::unique_ptr<GVObject> mVisual;
    std::unique_ptr<GVManager> mManager;
    bool mOutside = true;
    bool mVisible = true;
    int mKind = kNormal;
    int32_t mNegativeTime = 0;
    int32_t mNegativeRepeats = 0;
    int32_t mSavedPointerX = 0;
    int32_t mSavedPointerY = 0;
    KV50::TVec2 mVisualStart;
    GScreenFade mFade;
    bool mSomersault = false;
    bool mLuaRegistered = false;
    // The screen mKind belongs to, and the kinds of the screens behind it.
    TScreenKind mFront;
    std::vector<TScreenKind> mBehind;
};
