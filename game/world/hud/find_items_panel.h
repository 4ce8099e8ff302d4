#pragma once

// The find-items row of the in-game HUD: small pictures along the bottom of the screen of the objects
// the player is asked to find. The level script adds names; each new entry shows up over the scene and
// flies along a curve into its column, the object becoming clickable when it lands; a found entry
// leaves the row and the others close up; more than twelve entries scroll with two arrow buttons, and
// hovering an entry names it. The control window owns and steps it; the level asks which names are
// still listed, the hint system which are listed on a screen, and the saved game holds the row. Main
// thread only.

#include "core/str.h"
#include "core/vector.h"
#include "game/flow/name_registry.h"
#include "game/visual/visual_states.h"
#include "ui/window.h"

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <vector>

class GIVManager;
class GVControlContainer;
class GVButton;
class GVITextObject;
class GVObject;
class TiXmlElement;

// One entry of the row.
struct GFindItemView
{
    enum : int32_t
    {
        kAtRest = 0,
        kWaiting = 1,
        kShown = 2,
        kFlying = 3,
        kOnPanel = 4,
        kMoving = 5,
        kHidden = 6,
    };

    std::unique_ptr<GVObject> visual;
    GNameId id;
    int32_t state = kAtRest;
    bool found = false;
    // The fractional column the entry is drawn at.
    float position = 0.0f;
    // Negative: scrolled away to the left.
    int32_t column = 0;
    int32_t halfWidth = 25;
    int32_t halfHeight = 30;
    int32_t priority = 0;
    bool arriving = false;
};

class GFindItemsPanel;

// The end of an entry's "show" (kind 2) or "fly" (kind 3) state.
class GFlyItemNotify final : public GIVONotificationCommand
{
public:
    GFlyItemNotify(GFindItemsPanel* panel, std::list<GFindItemView>::iterator entry, int32_t kind)
        : mPanel(panel), mEntry(entry), mKind(kind)
    {
    }
    bool Execute() override;

private:
    GFindItemsPanel* mPanel;
    std::list<GFindItemView>::iterator mEntry;
    int32_t mKind;
};

class GFindItemsPanel
{
public:
    using TEntries = std::list<GFindItemView>;

    static constexpr int32_t kVisibleColumns = 12;
    static constexpr float kRowX = 220.0f;
    static constexpr float kRowY = 730.0f;
    static constexpr float kColumnWidth = 50.0f;
    static constexpr KV50::TVec2 kDefaultSpawn{220.0f, 530.0f};
    static constexpr float kSpawnSpacing = 66.0f;
    static constexpr int32_t kFlyInterval = 96;
    static constexpr float kFlightSpeedDivisor = 6.0f;
    // 0.390625 px per ms over a column of 50 px: an eighth of a column per 16 ms step.
    static constexpr float kColumnStep = 0.390625f * 16.0f / 50.0f;
    static constexpr int32_t kHoverLeft = 85;
    static constexpr int32_t kHoverRight = 867;
    static constexpr int32_t kHoverTop = 700;
    static constexpr int32_t kHoverBottom = 760;
    static constexpr float kHintTextLeftmost = 190.0f;
    static constexpr float kHintTextRightmost = 840.0f;

    GFindItemsPanel();
    ~GFindItemsPanel();
    GFindItemsPanel(const GFindItemsPanel&) = delete;
    GFindItemsPanel& operator=(const GFindItemsPanel&) = delete;

    // The hover text "finditem_hint_text" and the two scroll buttons of the right panel's tree; the
    // entries are drawn by the manager. Nothing without a right panel.
    void Init(GVControlContainer& controls, GVObject* rightPanelRoot, GIVManager* manager);
    // The 16 ms step: the flights waiting their turn, the column moves.
    void Step();

    // Adds the names to the row. While entries of an earlier addition still fly, the names wait and
    // are added, in order, once the last one landed.
    void AddItems(const std::vector<GNameId>& items);
    // The entry is crossed out and leaves the row (once no entry flies any more); false when the row
    // does not list the name.
    bool MarkFound(GNameId item);
    void AddIgnored(GNameId item) { mIgnored.insert(item); }
    void RemoveIgnored(GNameId item) { mIgnored.erase(item); }
    void ClearIgnored() { mIgnored.clear(); }
    // The names still listed, in row order: the priority entries when there are any, else all, less
    // the ignored ones. False (the list untouched) while entries fly in.
    bool CollectListedItems(std::vector<GNameId>& items) const;
    // The same, kept to the objects that show on the screen (or its close-ups), and on a scrolling
    // screen whose arrows are off, on its half in view.
    bool CollectListedItemsOnScreen(std::vector<GNameId>& items, GNameId screen) const;
    // Shifts the row by a column: 1 to the left (left button), 0 to the right.
    void Scroll(int32_t direction);
    // The hover text of the entry under the pointer; true when a new entry got it.
    bool OnMouseMove(KV50::TPoint point);
    // Whether an entry of the row lies under the point.
    bool IsOverEntry(KV50::TPoint point) const { return EntryAt(point) != nullptr; }
    // "find_items" and "find_items_ignore" under the root.
    void SaveState(TiXmlElement* root) const;
    bool LoadState(const TiXmlElement* root);

    void OnEntryStateEnd(TEntries::iterator entry, int32_t kind);

    // True while the row lists at least one entry.
    bool HasEntries() const { return !mEntries.empty(); }
    // From the start of an addition until its last entry landed.
    bool IsBusy() const { return mBusy; }
    bool IsMoving() const { return mMoving; }
    const TEntries& GetEntries() const { return mEntries; }
    const std::set<GNameId>& GetIgnored() const { return mIgnored; }
    const GFindItemView* GetHovered() const { return mHovered; }
    GVITextObject* GetHintText() const { return mHintText; }
    GVButton* GetLeftScrollButton() const { return mLeftScroll; }
    GVButton* GetRightScrollButton() const { return mRightScroll; }
    // Additions waiting for the flights to end.
    size_t GetQueuedCount() const { return mQueued.size(); }

private:
    // Builds an entry from "level_<n>/fi_<name>.xml" and puts it into the row before `before`;
    // false (nothing made) without the description or its flight.
    bool MakeEntry(GNameId id, KV50::TVec2 spawn, KV50::TVec2 target, bool first, TEntries::iterator before);
    std::unique_ptr<GVObject> LoadEntryVisual(GNameId id) const;
    void StartAddition(const std::vector<GNameId>& items);
    void OnAdditionLanded();
    void Compact();
    void LayOut();
    void UpdateScrollButtons();
    void Hide(GFindItemView& entry);
    void PlaceAt(GFindItemView& entry, float position);
    void DeleteEntry(TEntries::iterator entry);
    void HideHintText();
    int32_t LevelNumber() const;
    // The entry of the row under the point (in the row's band, not found, not scrolled away), or null.
    const GFindItemView* EntryAt(KV50::TPoint point) const;

    TEntries mEntries;
    bool mBusy = false;
    bool mMoving = false;
    bool mCompactionPending = false;
    std::vector<TEntries::iterator> mFlyStack;
    std::vector<GFindItemView*> mPriority;
    std::set<GNameId> mIgnored;
    int32_t mFlyTimer = 0;
    int32_t mArriving = 0;
    KV50::TVec2 mControlPoint;
    GVITextObject* mHintText = nullptr;
    const GFindItemView* mHovered = nullptr;
    GVButton* mLeftScroll = nullptr;
    GVButton* mRightScroll = nullptr;
    GIVManager* mManager = nullptr;
    std::vector<std::vector<GNameId>> mQueued;
    // Visuals of entries deleted while a state of theirs may still be ending; freed at the next step.
    std::vector<std::unique_ptr<GVObject>> mGraveyard;
};
