#pragma once

// The game's own mouse cursor: a visual tree loaded from "cursor.xml" whose named states are the cursor
// kinds, drawn in a top-level window above every modal window. Refusals count up to a tumble
// ("somersaults"); the same window owns the black screen fade (GScreenFade) that swaps screens behind
// black, and the Lua globals "CPP_ReplacementScreens", "CPP_AppearScreenEffect" and
// "CPP_HasDelayLuaStr". The system pointer is hidden while the cursor draws itself; without
// "cursor.xml" the system pointer stays and only the kind is remembered. The fade moves on with every
// drawn frame whatever the pointer does, so a swap of screens never waits for a pointer that never
// came (a run without a display). Main thread only.

#include "core/str.h"
#include "core/vector.h"
#include "game/flow/game_object_timer.h"
#include "game/flow/screen_fade.h"
#include "ui/window.h"

#include <cstdint>
#include <memory>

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
    // Any value is kept as the kind; 0..9 set their state unless a somersault runs.
    void SetCursorType(int kind);
    int GetCursorType() const { return mKind; }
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
};
