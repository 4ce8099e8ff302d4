#pragma once

// The playing screen of the hidden-object mode: one timed search location. Its scene, panel and up
// to four sub-locations are trees of visual objects; the location script names groups of hidden
// objects ("ho_list1"), of which the window chooses some at random and lists them in the panel's find
// list. A press is offered to the hint fireflies first, then to the object under the pointer, which
// the script judges ("OnMouseDown"); a find the script confirms ("FoundObject") plays "found", flies to
// its list entry ("fly_inv") and is crossed out there. When every listed object is found the location
// is finished: the best time is recorded, "well_done" plays and the map (or the main menu) takes the
// window's place. A countdown runs meanwhile; at its end the time-is-up dialog opens and the progress
// is not kept. Otherwise the progress is saved when the window closes and at shutdown, and resumed
// when the location opens again. Main thread only.

#include "core/vector.h"
#include "game/visual/hit_boxes.h"
#include "game/world/hidden_object/ho_base_window.h"
#include "game/world/hidden_object/ho_find_column.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace KV50
{
class TScript;
}

class GHintFireflyHO;
class GHintTextPanel;
struct GHOProgress;

// The draws of the random choice of groups: the C library's rand() unless replaced (null restores it).
using HoRand = std::function<int()>;
void SetHoRand(HoRand random);
int DrawHoRand();

// The object names of a location script's lists: the tables <field 1>, <field 2>, ... of the global
// table (field a format with one integer), up to the first that is missing or no table; each table's
// strings and numbers in Lua's iteration order.
std::vector<std::vector<KV50::str>> ReadHONameTables(KV50::TScript& script, const char* global,
                                                     const char* field);

class GHOSearchWindow : public GHOBaseWindow
{
public:
    using TGroup = std::vector<GVObject*>;
    static constexpr int kFireflies = 5;
    static constexpr int kColumns = 3;
    static constexpr int kTextSlots = 12;
    static constexpr int kSubLocations = 4;
    static constexpr const char* kProgressKey = "ho_mainlocation_save";
    static constexpr const char* kToMap =
        "ReplacementScreens(\"SwapToModal('scripts/ho_mod/ho_mod_map.lua');\",true);";
    static constexpr const char* kToMenu =
        "ReplacementScreens(\"SwapToModal('scripts/mainmenu.lua');\",true);";
    static constexpr const char* kTimeIsUp = "DoModal('scripts/time_is_up.lua');";

    // Registers with the mediator as the running search window.
    GHOSearchWindow();
    // Saves the progress (or resets the started mark when it is to be discarded) while it is still
    // the mediator's running window, then deletes what it loaded.
    ~GHOSearchWindow() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // Builds the location (scene, openers, panel, find list, sub-locations, groups, fireflies), then
    // resumes the saved progress or makes a new choice, then the Lua functions, timer and "OnInit".
    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    bool OnTimer() override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseUp(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    // The developer keys by key code (cheat mode only): 67 finds everything, 72 (and 104) refills the
    // fireflies. True.
    bool OnKeyDown(int8_t key, int modifiers) override;
    // Escape closes an open sub-location, else leaves as a press on the panel's "menu_btn" does (to the
    // map, the search kept); nothing while the input is locked or everything is found.
    bool OnChar(const KV50::str& character) override;
    void RegisterLua(KV50::TScript& script) override;
    // The scene first, then the panel, then the sub-locations.
    GVObject* FindObject(const KV50::str& name) override;

    // --- What the script asks ---------------------------------------------------------------------------
    void FlyObject(GVObject* object, const KV50::str& finalState);
    void ActivateSubLoc(int32_t index);
    void HideActivateSubLoc();
    void FoundObject(GVObject* object);
    void HideObject(GVObject* object);
    void SetDiscardProgress(bool discard) { mDiscardProgress = discard; }

    // --- The find list ----------------------------------------------------------------------------------
    void AddTextSlot(GVObject* text);
    void StepColumns();
    KV50::TVec2 FindListPosition(const KV50::str& name) const;
    // After a flight: the columns cross the object's name out; it leaves the in-flight list.
    void CrossOutEntry(GVObject* object);
    std::vector<KV50::str> GroupNames(const KV50::str& name) const;
    int CountVisible(const KV50::str& name) const;
    int CountSearchable(const KV50::str& name) const;
    bool IsGroupFound(const KV50::str& name) const;
    void MakeSearchable(const KV50::str& name);
    GVObject* FindWaitingObject() const;

    // --- The end of the location ------------------------------------------------------------------------
    bool UpdateAllFound();
    // Everything found and the list still: "well_done" starts.
    void CheckAllFound();
    // No find in flight, no name waiting to be crossed out and no entry disappearing.
    bool IsListSettled() const;
    void FinishLocation();
    void OnWellDoneEnd();
    void UpdateTimer();

    // --- Hints -------------------------------------------------------------------------------------------
    KV50::TVec2 ChooseHintTarget();
    int CountAvailableHints() const;

    // --- Hit tests ---------------------------------------------------------------------------------------
    GVObject* FindObjectAt(KV50::TPoint point);
    GVObject* FindHiddenObjectAt(KV50::TPoint point) const;

    // --- Progress ----------------------------------------------------------------------------------------
    // Writes the progress into the preferences (nothing for a finished or completed location).
    void SaveProgress();
    // False (nothing applied) when no sound progress of this location is stored.
    bool LoadProgress();
    // The window's state as the progress stream stores it.
    GHOProgress CollectProgress();

    // --- Read by tests and by the parts around it ---------------------------------------------------
    int32_t GetLocationIndex() const { return mLocationIndex; }
    bool IsAllFound() const { return mAllFound; }
    bool IsInputLocked() const { return mInputLock; }
    bool IsProgressDiscarded() const { return mDiscardProgress; }
    int32_t GetElapsed() const { return mElapsed; }
    int32_t GetTimeLimit() const { return mTimeLimit; }
    int32_t GetGroupsToFind() const { return mGroupsToFind; }
    const std::vector<TGroup>& GetGroups() const { return mGroups; }
    const std::vector<TGroup>& GetChosenGroups() const { return mChosen; }
    const std::vector<GVObject*>& GetCandidates() const { return mCandidates; }
    const std::vector<GVObject*>& GetHiddenList() const { return mHidden; }
    const std::vector<GVObject*>& GetInFlight() const { return mInFlight; }
    GHOFindColumn& GetColumn(int index) { return mColumns[size_t(index)]; }
    GVObject* GetPanel() const { return mPanel.get(); }
    GVObject* GetSubLocation(int index) const;
    int GetSubLocationCount() const { return int(mSubLocations.size()); }
    GVObject* GetOpenSubLocation() const { return mOpenSubLocation; }
    GHintFireflyHO* GetFirefly(int index) const;
    GHintTextPanel* GetHintTextPanel() const { return mHintText.get(); }

    // The end of a find's states.
    void OnFoundEnd(GVObject* object);
    void OnFlyEnd(GVObject* parent, GVObject* object, const KV50::str& finalState);

private:
    // In the scene, else in the sub-locations in order.
    GVObject* FindLocationObject(const KV50::str& name) const;
    void ReadGroups();
    void ReadBackground();
    // A new play: the random choice, its placing in the list and the candidates' order.
    void ChooseGroups();
    void CreateFireflies();
    void RefreshHintCount();
    // "well_done" on "done_effects" with its end, once.
    void StartWellDone();
    // The chosen groups holding the name; null when none.
    const TGroup* FindGroup(const KV50::str& name) const;
    // Every free list entry takes the group waiting last, as the end of a cross-out does.
    void FillFreeEntries();
    // The stream's content onto the window; false (nothing applied) when it does not fit the location.
    bool ApplyProgress(const GHOProgress& progress);
    void ResetStartedMark();

    bool mClosedByClick = false;
    bool mAllFound = false;
    int32_t mLocationIndex = 0;
    std::vector<GVObject*> mHidden;
    std::vector<GVObject*> mCandidates;
    // The candidates' boxes, built again by FindHiddenObjectAt after a candidate changed.
    mutable GVHitBoxes mHitBoxes;
    std::vector<TGroup> mGroups;
    std::vector<TGroup> mChosen;
    std::unique_ptr<GVObject> mPanel;
    std::vector<GVObject*> mOpeners;
    std::vector<GVObject*> mClosers;
    std::vector<std::unique_ptr<GVObject>> mSubLocations;
    GVObject* mOpenSubLocation = nullptr;
    int32_t mGroupsToFind = 0;
    std::array<GHOFindColumn, kColumns> mColumns;
    GVObject* mMenuButton = nullptr;
    std::array<std::unique_ptr<GHintFireflyHO>, kFireflies> mFireflies;
    bool mInputLock = false;
    bool mWellDoneStarted = false;
    std::vector<GVObject*> mInFlight;
    // Flying objects taken out of their trees until they land.
    std::vector<std::unique_ptr<GVObject>> mDetached;
    int32_t mTimeLimit = 0;
    int32_t mElapsed = 0;
    int32_t mLastShownSeconds = -1;
    bool mDiscardProgress = false;
    GHintFireflyHO* mHoveredFirefly = nullptr;
    std::array<GVObject*, 4> mTimerDigits{};
    std::unique_ptr<GHintTextPanel> mHintText;
};
