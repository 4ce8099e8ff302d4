#pragma once

// The firefly hint system of the adventure levels: fireflies settle on the screens the level script's
// "level_hints" lists (within a limit per screen and per level, and again a while after one was
// caught or spent), fly into the right panel's five hint places when caught, and when spent point at
// a listed item, at where a held item is used, at the goals' point of interest, or ask a mini-game for
// its own hint; the level, the goals and the Lua functions reach it through the mediator. One instance
// for the run; a level that starts or goes takes its fireflies with it. Main thread only.

#include "core/str.h"
#include "core/vector.h"
#include "game/flow/name_registry.h"
#include "game/world/content_counts.h"

#include <cstdint>
#include <vector>

namespace KV50
{
class TLuaTable;
}

class GGameObject;
class GGameScreen;
class GHintFirefly;
class TiXmlElement;

class GHintSystem
{
public:
    // The place states of a screen's fireflies ("state_count").
    static constexpr GCountRange kPlaceCountRange{0, 64};

    // A screen of "level_hints" and the place states of its fireflies ("<screen>_1" ..).
    struct TScreenPlaces
    {
        KV50::str screenName;
        int32_t stateCount = 0;
        int32_t lastPlace = 0;
    };

    static GHintSystem& Instance();
    // Everything as at the start of the run (tests).
    void Reset();

    // The text key shown when a spent firefly has nothing to point at on a location.
    KV50::str GetHintText() const { return mHintText; }
    void SetHintText(const KV50::str& text) { mHintText = text; }
    // The object the goals want looked at; the null ID for none.
    GNameId GetPointOfInterest() const { return mPointOfInterest; }
    void SetPointOfInterest(GNameId id) { mPointOfInterest = id; }

    // The level script's "level_hints" (null: the level has none and nothing changes); caught
    // fireflies carried over from the level before ("panelHintCount") take their places.
    void Configure(KV50::TLuaTable* levelHints);
    // A level starts or goes: its fireflies go with it.
    void ForgetLevel();
    // The screen came into view: a firefly settles on it when the limits allow (with `appear` it
    // shows up with its "appear" state). Disarms the recharge.
    void TrySetFireflyToScreen(GGameScreen* screen, bool appear);
    // Places a firefly on the screen, in `placeState` when that is one of the screen's place states
    // (a saved game's) and in a place chosen by the mediator's generator otherwise; false when its
    // limit is reached or "level_hints" lacks it.
    bool PlaceFirefly(bool appear, GGameScreen* screen, const KV50::str& placeState = KV50::str());
    // Lowers an armed recharge by the elapsed time; true (and disarmed) once it ran out.
    bool CountDownRecharge(int32_t elapsed);
    // The fireflies waiting on the screen leave the level (null does nothing).
    void DeleteNotTakenFirefly(GGameScreen* screen);
    // A caught firefly in the first free hint place (nothing when all are taken).
    void AddFireflyToPanel();
    // One more hint asked for (a counter no rule reads).
    void CountHint() { ++mHintCounter; }
    // The caught fireflies, kept for the next level ("panelHintCount").
    void SavePanelCount();
    // A new game carries no fireflies over: the kept count of the current player goes.
    static void ForgetPanelCount();
    // "hint_system" under the root.
    void SaveState(TiXmlElement* root) const;
    void LoadState(const TiXmlElement* root);

    // The caught firefly leaves its screen for the first free hint place; false (nothing changed)
    // when none is free.
    bool MoveFireflyToPanel(GHintFirefly* firefly);
    // Spends a selected caught firefly on the best hint there is.
    void UseFirefly(GHintFirefly* firefly);
    int32_t CountFirefliesOnScreen(const GGameScreen* screen) const;
    void RemoveFromScreen(GHintFirefly* firefly);

    // The hint choices: 0 nothing now (the row is busy), 1 pointed, 2 nothing listed to point at.
    int32_t HintForListedItem(GHintFirefly* firefly, bool currentScreenOnly);
    bool HintForHeldItem(GHintFirefly* firefly);
    bool HintForPointOfInterest(GHintFirefly* firefly);

    float GetFlySpeed() const { return mFlySpeed; }
    int32_t GetMaxOnScreen() const { return mMaxOnScreen; }
    int32_t GetMaxOnLevel() const { return mMaxOnLevel; }
    int32_t GetAdditionTime() const { return mAdditionTime; }
    bool IsRechargeArmed() const { return mRechargeArmed; }
    int32_t GetRechargeCountdown() const { return mRechargeCountdown; }
    int32_t GetHintCounter() const { return mHintCounter; }
    const std::vector<TScreenPlaces>& GetScreenPlaces() const { return mScreenPlaces; }
    const std::vector<GHintFirefly*>& GetPanelFireflies() const { return mPanelFireflies; }
    const std::vector<GHintFirefly*>& GetScreenFireflies() const { return mScreenFireflies; }

private:
    GHintSystem() = default;

    KV50::str ChoosePlaceState(TScreenPlaces& entry);
    // The place number of `state` among the entry's place states; 0 when it is none of them.
    static int32_t PlaceNumber(const TScreenPlaces& entry, const KV50::str& state);
    // Seats the firefly in the first free hint place; false when none is free.
    bool Seat(GHintFirefly* firefly);
    // A firefly is due on the topmost location, when it has no way out and room for one, once the
    // addition time has run; `restart` counts it afresh when one is due already.
    void ArmRecharge(bool restart);
    void Spend(GHintFirefly* firefly);
    void PointAt(GHintFirefly* firefly, GGameObject* object);
    void ShowScreenHint(GHintFirefly* firefly, const GGameScreen* screen);

    std::vector<TScreenPlaces> mScreenPlaces;
    std::vector<GHintFirefly*> mPanelFireflies;
    std::vector<GHintFirefly*> mScreenFireflies;
    int32_t mHintCounter = 0;
    KV50::str mHintText;
    GNameId mPointOfInterest;
    int32_t mMaxOnScreen = 1;
    int32_t mMaxOnLevel = 1;
    float mFlySpeed = 1.0f;
    bool mRechargeArmed = false;
    int32_t mAdditionTime = 0;
    int32_t mRechargeCountdown = 0;
};
