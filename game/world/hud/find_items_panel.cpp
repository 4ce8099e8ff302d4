/*
 * Lists the items the player must find as entries in a row of the right panel. Each request loads
 * one visual per name; the first entry shows, the rest show one after another, and then the
 * entries fly along splines from a spawn point into their columns. A landing entry makes its level
 * object clickable. Only one addition runs at a time: while mBusy is set, new requests queue, and
 * OnAdditionLanded starts the next. Step staggers the flights and slides entries between columns;
 * MarkFound and Compact close the gaps found items leave; the scroll buttons shift the row when
 * there are more entries than columns. The hint system reads the unfound entries.
 */
#include "game/world/hud/find_items_panel.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/anim_spline.h"
#include "game/visual/control_container.h"
#include "game/visual/controls.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hud/hud_text.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>

using namespace KV50;

namespace
{

// Every entry visual, new or restored, is drawn at this depth.
constexpr float kEntryDepth = 1000.0f;
// The spline's start offset; MakeEntry derives the end offset from it.
constexpr KV50::TVec2 kFlightBegin{-100.0f, 0.0f};
constexpr const char* kShowState = "show";
constexpr const char* kFlyState = "fly";
constexpr const char* kOnPanelState = "on_panel";
constexpr const char* kNormalState = "normal";
// Played each time an entry starts its show state.
constexpr const char* kCreatedSound = "fi_created_fly";
// The entries that take their picture from the current language's letter.
constexpr const char* kLetterItems[] = {"letter_w", "letter_n", "letter_t", "letter_u"};

// The scroll arrows: 1 shifts the row to the left, 0 to the right.
class GFIBtnScrollCommand final : public GIVControlCommand
{
public:
    GFIBtnScrollCommand(GFindItemsPanel* panel, int32_t direction) : mPanel(panel), mDirection(direction) {}
    // Scroll ignores the press while the row is moving or busy.
    void Execute(GVControl*) override { mPanel->Scroll(mDirection); }

private:
    GFindItemsPanel* mPanel;
    int32_t mDirection;
};

GGameObject* LevelObject(GNameId id)
{
    GIWorldLevel* level = CurrentWorldLevel();
    return level ? level->FindObject(id) : nullptr;
}

// Clears only the click-disabled flag and keeps every other disable flag.
void AllowClicks(GNameId id)
{
    if (GGameObject* object = LevelObject(id))
        object->SetDisableFlags(object->GetDisableFlags() & ~GGameObject::kClicksDisabled);
}

// An object that cannot be found has priority 0; an entry with priority 1 or more joins mPriority.
int32_t PriorityOf(GNameId id)
{
    const GGameObject* object = LevelObject(id);
    return object ? object->GetFindItemsPriority() : 0;
}

bool IsLetterItem(const str& name)
{
    return std::any_of(std::begin(kLetterItems), std::end(kLetterItems),
                       [&](const char* letter) { return name == str(letter); });
}

// The letter pictures of "Alphabet" hold one frame per language: the entry shows the current one.
void ApplyAlphabet(GVObject* visual)
{
    GVObject* alphabet = GVObject::FindChild(visual, "Alphabet");
    GGameSession* session = GLogicalMediator::Instance().GetSession();
    // The entry keeps its own picture when "Alphabet" is missing, is the visual itself, or there
    // is no session.
    if (!alphabet || alphabet == visual || !session) return;
    const int32_t language = session->GetLanguageIndex();
    // The language index must be a valid frame of the letter pictures, or nothing is copied.
    if (language < 0 || language >= alphabet->GetFrames().Count()) return;
    visual->GetImages().CopyFrom(alphabet->GetImages());
    visual->GetFrames().CopyFrom(alphabet->GetFrames());
    visual->GetFrames().SelectFrame(language);
    GVObject::Invalidate(visual, 0xFFFFFFFFu);
}

// True when `tree` is the visual itself or any ancestor of it, found by walking up the parents.
bool ContainsVisual(const GVObject* tree, const GVObject* visual)
{
    for (const GVObject* walk = visual; walk; walk = walk->GetParent())
        if (walk == tree) return true;
    return false;
}

} // namespace

// Forwards to OnEntryStateEnd with the kind MakeEntry registered: 2 when the show state ended, 3
// when the flight ended.
bool GFlyItemNotify::Execute()
{
    mPanel->OnEntryStateEnd(mEntry, mKind);
    return false;
}

GFindItemsPanel::GFindItemsPanel() = default;

GFindItemsPanel::~GFindItemsPanel() = default;

void GFindItemsPanel::Init(GVControlContainer& controls, GVObject* rightPanelRoot, GIVManager* manager)
{
    // The manager is stored even when the root is missing; the entries attach their visuals to it.
    mManager = manager;
    if (!rightPanelRoot) return;
    mHintText = TypeCast<GVITextObject>(GVObject::FindChild(rightPanelRoot, "finditem_hint_text"));
    const std::pair<const char*, int32_t> buttons[] = {{"btn_left_scroll_fi", 1}, {"btn_right_scroll_fi", 0}};
    for (const auto& [name, direction] : buttons)
    {
        GVObject* visual = GVObject::FindChild(rightPanelRoot, name);
        if (!visual) continue;
        auto button = std::make_unique<GVButton>();
        button->Init(visual, std::make_unique<GFIBtnScrollCommand>(this, direction), true);
        // Both buttons start hidden; UpdateScrollButtons shows them when entries are hidden at a
        // side.
        button->SetVisible(false);
        (direction == 1 ? mLeftScroll : mRightScroll) = button.get();
        controls.AddControl(std::move(button));
    }
}

int32_t GFindItemsPanel::LevelNumber() const
{
    GIWorldLevel* level = CurrentWorldLevel();
    // 0 without a level; the number goes into entry file paths and hint text keys.
    return level ? level->GetNumber() : 0;
}

// ---- Adding -------------------------------------------------------------------------------------------

void GFindItemsPanel::AddItems(const std::vector<GNameId>& items)
{
    // An empty request is ignored and never queued.
    if (items.empty()) return;
    // Dropping the request would leave its objects unlisted and click-disabled for good.
    if (mBusy)
    {
        mQueued.push_back(items);
        return;
    }
    StartAddition(items);
}

std::unique_ptr<GVObject> GFindItemsPanel::LoadEntryVisual(GNameId id) const
{
    // Loads "level_<n>/fi_<name>.xml"; a missing file gives null.
    std::unique_ptr<GVObject> visual =
        GQWVFactory::Instance().Load(FormatPattern("level_%d/fi_%s.xml", LevelNumber(), id.GetName()), true);
    if (visual && IsLetterItem(id.GetName())) ApplyAlphabet(visual.get());
    return visual;
}

void GFindItemsPanel::StartAddition(const std::vector<GNameId>& items)
{
    mBusy = true;
    TVec2 spawn = kDefaultSpawn;
    GIWorldLevel* level = CurrentWorldLevel();
    GGameScreen* screen = level ? level->GetCurrentScreen() : nullptr;
    // On a screen that is not a level screen, entries spawn 50 units in from its bottom-left
    // corner.
    if (screen && !screen->IsLevelScreen() && screen->GetRootVisual())
    {
        const GVBoundingBox& box = screen->GetRootVisual()->GetBoundingBox();
        spawn = TVec2(box.left + 50.0f, box.bottom - 50.0f);
    }
    const int32_t existing = static_cast<int32_t>(mEntries.size());
    const int32_t count = static_cast<int32_t>(items.size());
    // The spline's middle point lies beyond both the right end of the row and the last spawn
    // point, and at least at x 400, so every flight arcs to the right; its y lies halfway between
    // the spawn and the row.
    const float reach =
        std::max(float(existing - 1) * kColumnWidth + kRowX, spawn.x + float(count - 1) * kSpawnSpacing);
    mControlPoint = TVec2(std::max(reach + kRowX, 400.0f), (spawn.y + kRowY) / 2.0f);
    mArriving = 0;

    int32_t first = existing;
    // On overflow the existing entries shift left so that the new ones end at the right. For
    // example, with 6 columns, 5 existing entries and 2 new: first = min(4, 5) = 4, the existing
    // entries take columns 3, 2, 1, 0 and -1 from the last back, and the new ones take 4 and 5.
    if (existing + count > kVisibleColumns)
    {
        first = std::min(kVisibleColumns - count, existing);
        int32_t column = first;
        for (auto entry = mEntries.rbegin(); entry != mEntries.rend(); ++entry)
        {
            entry->column = --column;
            entry->state = GFindItemView::kMoving;
        }
        // Entries leaving at the left make the right scroll button the one that brings them back.
        if (mRightScroll) mRightScroll->SetVisible(true);
        if (mLeftScroll) mLeftScroll->SetVisible(false);
        mMoving = true;
    }

    // Each new entry goes in front of the one made before it: the first name ends rightmost.
    TEntries::iterator before = mEntries.end();
    for (int32_t l = 0; l < count; ++l)
    {
        const TVec2 from(spawn.x + kColumnWidth * float(l), spawn.y);
        // Targets run in reverse: name 0 heads for column first + count - 1, the rightmost.
        const TVec2 to(kRowX + kColumnWidth * float(first + count - 1 - l), kRowY);
        // The first entry made shows first (a name without a description must not stall the rest).
        if (MakeEntry(items[size_t(l)], from, to, mArriving == 0, before))
        {
            // The next entry is inserted in front of this one.
            before = std::prev(before);
            ++mArriving;
        }
    }

    // The arriving entries sit at the list's end in reverse order of making, and each takes the
    // column after the entry before it, so their columns match the flight targets above.
    int32_t previous = -1;
    bool any = false;
    for (GFindItemView& entry : mEntries)
    {
        if (entry.arriving)
        {
            entry.column = any ? previous + 1 : first;
            entry.position = float(entry.column);
        }
        previous = entry.column;
        any = true;
    }
    // No entry could be made: nothing will land to end the addition.
    if (mArriving == 0) OnAdditionLanded();
}

// With no visual or no fly spline, the name is logged and nothing is inserted, so its object's
// clicks stay as they were.
bool GFindItemsPanel::MakeEntry(GNameId id, TVec2 spawn, TVec2 target, bool first, TEntries::iterator before)
{
    std::unique_ptr<GVObject> visual = LoadEntryVisual(id);
    if (!visual)
    {
        LogLine(FormatPattern("Find items: no description for \"%s\"", id.GetName()));
        return false;
    }
    GVStateData* fly = visual->GetStates().FindState(kFlyState);
    auto* spline = fly ? TypeCast<GVAnimSpline>(fly->GetAnimator(0)) : nullptr;
    if (!spline)
    {
        LogLine(FormatPattern("Find items: \"%s\" has no flight", id.GetName()));
        return false;
    }
    GVObject::SetPositionXY(visual.get(), spawn.x, spawn.y);
    GVObject::SetDepth(visual.get(), kEntryDepth);
    if (mManager) GVObject::AttachToManager(visual.get(), mManager);

    GFindItemView view;
    view.visual = std::move(visual);
    view.id = id;
    view.priority = PriorityOf(id);
    view.arriving = true;
    const TEntries::iterator entry = mEntries.insert(before, std::move(view));
    if (entry->priority >= 1) mPriority.push_back(&*entry);
    GVObject* root = entry->visual.get();
    root->GetStates().AddEndStateNotify(kShowState, std::make_unique<GFlyItemNotify>(this, entry, 2));
    root->GetStates().AddEndStateNotify(kFlyState, std::make_unique<GFlyItemNotify>(this, entry, 3));

    const TVec2 d(target.x - spawn.x, target.y - spawn.y);
    // The spline is in offsets from the spawn point. Total time grows with path length, so long
    // and short flights move at the same speed.
    spline->SetEnds(kFlightBegin, TVec2(d.x + kFlightBegin.x, d.y), 0.0f);
    spline->ClearPath();
    spline->AddPoint(TVec2(0.0f, 0.0f));
    spline->AddPoint(TVec2(mControlPoint.x - spawn.x, mControlPoint.y - spawn.y));
    spline->AddPoint(d);
    spline->SetTotalTime(spline->GetPathLength() / kFlightSpeedDivisor);

    // Only the first entry starts showing; the others wait in the normal state until
    // OnEntryStateEnd calls each one in turn.
    if (first)
    {
        GVObject::SetState(root, kShowState, -1);
        entry->state = GFindItemView::kShown;
        PlaySoundOnce(kCreatedSound);
    }
    else
    {
        GVObject::SetState(root, kNormalState, -1);
        entry->state = GFindItemView::kWaiting;
    }
    return true;
}

void GFindItemsPanel::OnEntryStateEnd(TEntries::iterator entry, int32_t kind)
{
    // A finished show passes on to the nearest waiting entry in front of this one. When none is
    // waiting, this entry starts its flight and every other shown entry is stacked for Step.
    if (kind == 2)
    {
        for (auto walk = TEntries::reverse_iterator(entry); walk != mEntries.rend(); ++walk)
            if (walk->state == GFindItemView::kWaiting)
            {
                walk->state = GFindItemView::kShown;
                GVObject::SetState(walk->visual.get(), kShowState, -1);
                PlaySoundOnce(kCreatedSound);
                return;
            }
        entry->state = GFindItemView::kFlying;
        GVObject::SetState(entry->visual.get(), kFlyState, -1);
        // The step of this same tick follows at once: counting from -16 lets the next entry leave a
        // full 96 ms after this one, as each later one does.
        mFlyTimer = -16;
        mFlyStack.clear();
        for (auto walk = mEntries.begin(); walk != mEntries.end(); ++walk)
            if (walk->state == GFindItemView::kShown) mFlyStack.push_back(walk);
        return;
    }
    if (kind != 3) return;
    GVObject* visual = entry->visual.get();
    // The landing point is read before the on_panel state replaces the fly offset, and then set
    // again.
    const TVec2 landed(visual->GetWorld().delta_x, visual->GetWorld().delta_y);
    GVObject::SetState(visual, kOnPanelState, -1);
    GVObject::SetPositionXY(visual, landed.x, landed.y);
    entry->state = GFindItemView::kOnPanel;
    entry->arriving = false;
    AllowClicks(entry->id);
    // The last landing ends the addition.
    if (--mArriving <= 0) OnAdditionLanded();
}

void GFindItemsPanel::OnAdditionLanded()
{
    // Also reached directly when an addition made no entries.
    mArriving = 0;
    mBusy = false;
    mFlyStack.clear();
    // Items found while the addition ran are compacted now.
    if (mCompactionPending) Compact();
    if (GIWorldLevel* level = CurrentWorldLevel()) level->ShowPendingHintText();
    // Queued requests start one at a time in the order they arrived.
    if (!mBusy && !mQueued.empty())
    {
        const std::vector<GNameId> next = std::move(mQueued.front());
        mQueued.erase(mQueued.begin());
        StartAddition(next);
    }
}

// ---- Stepping -----------------------------------------------------------------------------------------

void GFindItemsPanel::Step()
{
    // Visuals retired during the last step are destroyed here, once none of their states is
    // running.
    mGraveyard.clear();
    if (mBusy && !mFlyStack.empty())
    {
        // Each Step counts 16 ms, and one stacked entry takes off each time kFlyInterval is
        // reached, taken from the back of the stack.
        mFlyTimer += 16;
        if (mFlyTimer >= kFlyInterval)
        {
            mFlyTimer = 0;
            const TEntries::iterator entry = mFlyStack.back();
            mFlyStack.pop_back();
            entry->state = GFindItemView::kFlying;
            GVObject::SetState(entry->visual.get(), kFlyState, -1);
        }
    }
    if (!mMoving) return;
    bool stillMoving = false;
    for (GFindItemView& entry : mEntries)
    {
        if (entry.state != GFindItemView::kMoving) continue;
        const float target = float(entry.column);
        const float direction = target > entry.position ? 1.0f : -1.0f;
        // Moves kColumnStep per step and snaps to the target once it reaches or passes it.
        entry.position += kColumnStep * direction;
        if ((direction > 0 && entry.position >= target) || (direction < 0 && entry.position <= target))
        {
            entry.position = target;
            entry.state = GFindItemView::kAtRest;
            continue;
        }
        // An entry heading for a negative column is hidden as soon as it crosses 0, rather than
        // sliding on off the row.
        if (direction < 0 && entry.column < 0 && entry.position < 0.0f)
        {
            Hide(entry);
            continue;
        }
        stillMoving = true;
        PlaceAt(entry, entry.position);
        // Visible only between column 0 and kVisibleColumns, with a small tolerance at each end.
        const bool visible = entry.position >= -0.01f && entry.position <= float(kVisibleColumns) + 0.01f;
        if (entry.visual && entry.visual->GetLocal().visible != visible)
            GVObject::SetVisible(entry.visual.get(), visible);
    }
    // Once nothing moves, LayOut snaps every entry to its column and updates the buttons.
    if (!stillMoving) LayOut();
}

void GFindItemsPanel::PlaceAt(GFindItemView& entry, float position)
{
    if (entry.visual) GVObject::SetPositionXY(entry.visual.get(), kRowX + kColumnWidth * position, kRowY);
}

void GFindItemsPanel::Hide(GFindItemView& entry)
{
    entry.position = float(entry.column);
    entry.state = GFindItemView::kHidden;
    if (entry.visual) GVObject::SetVisible(entry.visual.get(), false);
}

void GFindItemsPanel::LayOut()
{
    // Arriving entries are skipped so their flights are not disturbed. From the front, the first
    // kVisibleColumns entries with a non-negative column are shown and the rest are hidden.
    mMoving = false;
    int32_t shown = 0;
    for (GFindItemView& entry : mEntries)
    {
        if (entry.arriving) continue;
        if (entry.column >= 0 && shown < kVisibleColumns)
        {
            ++shown;
            entry.position = float(entry.column);
            if (entry.state == GFindItemView::kHidden) entry.state = GFindItemView::kAtRest;
            PlaceAt(entry, entry.position);
            if (entry.visual) GVObject::SetVisible(entry.visual.get(), true);
        }
        else
            Hide(entry);
    }
    UpdateScrollButtons();
}

void GFindItemsPanel::UpdateScrollButtons()
{
    // A hidden front entry shows the right button, and a hidden back entry shows the left one.
    const bool firstHidden = !mEntries.empty() && mEntries.front().state == GFindItemView::kHidden;
    const bool lastHidden = !mEntries.empty() && mEntries.back().state == GFindItemView::kHidden;
    if (mRightScroll) mRightScroll->SetVisible(firstHidden);
    if (mLeftScroll) mLeftScroll->SetVisible(lastHidden);
}

void GFindItemsPanel::Scroll(int32_t direction)
{
    // Also ignored when no entry is hidden on the side the row would move toward.
    if (mEntries.empty() || mMoving || mBusy) return;
    const GFindItemView& edge = direction == 1 ? mEntries.back() : mEntries.front();
    if (edge.state != GFindItemView::kHidden) return;
    int32_t moving = 0;
    for (GFindItemView& entry : mEntries)
    {
        // Every entry shifts one column. Counting from the front, the first kVisibleColumns
        // entries with a non-negative column start moving and the rest are hidden.
        entry.column += direction == 1 ? -1 : 1;
        if (moving >= kVisibleColumns || entry.column < 0)
            Hide(entry);
        else
        {
            entry.state = GFindItemView::kMoving;
            ++moving;
        }
    }
    mMoving = true;
}

// ---- Finding ------------------------------------------------------------------------------------------

bool GFindItemsPanel::MarkFound(GNameId item)
{
    // Compaction is flagged even when nothing matches; while busy it waits for OnAdditionLanded.
    mCompactionPending = true;
    bool marked = false;
    for (GFindItemView& entry : mEntries)
        if (entry.id == item && !entry.found)
        {
            entry.found = true;
            mPriority.erase(std::remove(mPriority.begin(), mPriority.end(), &entry), mPriority.end());
            marked = true;
            break;
        }
    if (!mBusy) Compact();
    return marked;
}

void GFindItemsPanel::DeleteEntry(TEntries::iterator entry)
{
    // The hover and priority pointers are cleared before the erase, so neither is left pointing at
    // the erased entry.
    if (mHovered == &*entry)
    {
        mHovered = nullptr;
        HideHintText();
    }
    mPriority.erase(std::remove(mPriority.begin(), mPriority.end(), &*entry), mPriority.end());
    // A state of this visual may be ending right now: it goes at the next step.
    if (entry->visual)
    {
        GVObject::SetVisible(entry->visual.get(), false);
        GVObject::DetachFromManagers(entry->visual.get());
        mGraveyard.push_back(std::move(entry->visual));
    }
    mEntries.erase(entry);
}

void GFindItemsPanel::Compact()
{
    mCompactionPending = false;
    if (mEntries.empty()) return;
    // The row keeps its view: start is the front column plus one for each found entry removed left
    // of the edge. For example, with 6 columns and entries at columns -2 to 5, finding the one at
    // -1 gives start -1; the last column would then be 4, so start moves up by 1 to 0.
    int32_t start = mEntries.front().column;
    for (auto entry = mEntries.begin(); entry != mEntries.end();)
    {
        if (!entry->found)
        {
            ++entry;
            continue;
        }
        if (entry->column < 0) ++start;
        DeleteEntry(entry++);
    }
    const int32_t count = static_cast<int32_t>(mEntries.size());
    if (count > kVisibleColumns)
    {
        const int32_t last = mEntries.front().column + count - 1;
        if (last < kVisibleColumns - 1) start += kVisibleColumns - 1 - last;
    }
    else
        start = 0;
    int32_t column = start;
    int32_t moving = 0;
    for (GFindItemView& entry : mEntries)
    {
        entry.column = column++;
        // One column past the visible ones also moves, so the entry sliding in from the right is
        // drawn on its way; LayOut hides any extra once the movement ends.
        if (entry.column < 0 || moving >= kVisibleColumns + 1)
            Hide(entry);
        else
        {
            if (entry.visual) GVObject::SetVisible(entry.visual.get(), true);
            entry.state = GFindItemView::kMoving;
            ++moving;
        }
    }
    mMoving = true;
}

// False while an addition runs. While any priority entry is unfound, only priority entries are
// offered, and ignored IDs never are.
bool GFindItemsPanel::CollectListedItems(std::vector<GNameId>& items) const
{
    if (mBusy) return false;
    items.clear();
    const bool priorityOnly = !mPriority.empty();
    for (const GFindItemView& entry : mEntries)
    {
        if (entry.found || (priorityOnly && entry.priority < 1)) continue;
        if (!mIgnored.empty() && mIgnored.count(entry.id)) continue;
        items.push_back(entry.id);
    }
    return true;
}

bool GFindItemsPanel::CollectListedItemsOnScreen(std::vector<GNameId>& items, GNameId screenId) const
{
    std::vector<GNameId> listed;
    if (!CollectListedItems(listed)) return false;
    items.clear();
    GIWorldLevel* level = CurrentWorldLevel();
    GGameScreen* screen = level ? level->FindScreen(screenId) : nullptr;
    // An unknown screen yields an empty list but still returns true, which HintForListedItem
    // reports as nothing to point at.
    if (!screen) return true;
    // A scrolling screen that cannot scroll shows one half, so only items in the half shown count.
    const bool oneHalf = screen->IsScrolling() && !screen->CanScroll();
    for (GNameId id : listed)
    {
        GGameObject* object = level->FindObject(id);
        GVObject* visual = object ? object->GetRootVisual() : nullptr;
        if (!visual || !object->GetOwnerScreen()) continue;
        const GVStateData* state = visual->GetStates().GetCurrentState();
        // An item whose current state is invisible is not offered.
        if (state && !state->GetRecord().visible) continue;
        if (!screen->FindObjectById(true, id)) continue;
        if (oneHalf)
        {
            if (screen->IsShowingLeft() ? !screen->IsInLeftHalf(visual)
                                        : !ContainsVisual(screen->GetRightHalf(), visual))
                continue;
        }
        items.push_back(id);
    }
    return true;
}

// ---- Hover --------------------------------------------------------------------------------------------

void GFindItemsPanel::HideHintText()
{
    if (mHintText && mHintText->GetLocal().visible) GVObject::SetVisible(mHintText, false);
}

const GFindItemView* GFindItemsPanel::EntryAt(TPoint point) const
{
    // Points outside the hover rectangle match nothing. Inside it, each shown, unfound entry
    // matches a box of its half sizes around its world position, with the edges excluded.
    if (point.x < kHoverLeft || point.x > kHoverRight || point.y < kHoverTop || point.y > kHoverBottom)
        return nullptr;
    for (const GFindItemView& entry : mEntries)
    {
        if (entry.column < 0 || entry.found || !entry.visual) continue;
        const float x = entry.visual->GetWorld().delta_x;
        const float y = entry.visual->GetWorld().delta_y;
        if (float(point.x) > x - float(entry.halfWidth) && float(point.x) < x + float(entry.halfWidth) &&
            float(point.y) > y - float(entry.halfHeight) && float(point.y) < y + float(entry.halfHeight))
            return &entry;
    }
    return nullptr;
}

bool GFindItemsPanel::OnMouseMove(TPoint point)
{
    if (!mHintText) return false;
    // Nothing is hovered while an addition runs.
    const GFindItemView* under = mBusy ? nullptr : EntryAt(point);
    if (!under)
    {
        mHovered = nullptr;
        HideHintText();
        return false;
    }
    // The same entry again redoes nothing and returns false.
    if (under == mHovered) return false;
    mHovered = under;
    // The text key is "lev<n>_<name>".
    mHintText->SetText(HudText(FormatPattern("lev%d_%s", LevelNumber(), under->id.GetName())));
    const float width = float(mHintText->GetFirstLineWidth());
    // The text is centred above the entry, shifted 10 units left and kept within the limits. The
    // left limit is applied last, so it wins when the text is wider than the span.
    float x = under->visual->GetWorld().delta_x - width / 2.0f - 10.0f;
    x = std::min(x, kHintTextRightmost - width);
    x = std::max(x, kHintTextLeftmost);
    GVObject::SetPositionInRoot(mHintText, TVec2(x, under->visual->GetWorld().delta_y - 30.0f));
    GVObject::SetVisible(mHintText, true);
    return true;
}

// ---- Saved game ---------------------------------------------------------------------------------------

void GFindItemsPanel::SaveState(TiXmlElement* root) const
{
    if (!root) return;
    TiXmlElement* listed = root->InsertEndChild(TiXmlElement("find_items"))->ToElement();
    for (const GFindItemView& entry : mEntries)
        if (!entry.found) AddChildElement(listed, entry.id.GetName());
    TiXmlElement* ignored = root->InsertEndChild(TiXmlElement("find_items_ignore"))->ToElement();
    for (GNameId id : mIgnored)
        AddChildElement(ignored, id.GetName());
}

bool GFindItemsPanel::LoadState(const TiXmlElement* root)
{
    // Always returns true, even without a root.
    if (!root) return true;
    mHovered = nullptr;
    HideHintText();
    mPriority.clear();
    mFlyStack.clear();
    // Old visuals go to the graveyard and are destroyed at the next Step.
    for (GFindItemView& entry : mEntries)
        if (entry.visual)
        {
            GVObject::DetachFromManagers(entry.visual.get());
            mGraveyard.push_back(std::move(entry.visual));
        }
    mEntries.clear();
    mIgnored.clear();
    mQueued.clear();
    // Queued requests and flights in progress are dropped, not finished.
    mBusy = mMoving = mCompactionPending = false;
    mArriving = 0;
    GNameIdRegistry& names = GNameIdRegistry::Instance();
    int32_t column = 0;
    if (const TiXmlElement* listed = root->FirstChildElement("find_items"))
        for (const TiXmlElement* child = listed->FirstChildElement(); child;
             child = child->NextSiblingElement())
        {
            const GNameId id = names.GetId(child->Value());
            std::unique_ptr<GVObject> visual = LoadEntryVisual(id);
            // A name with no description is skipped and takes no column.
            if (!visual) continue;
            GVObject::SetDepth(visual.get(), kEntryDepth);
            // Restored entries fill consecutive columns from 0 in saved order.
            GVObject::SetPositionXY(visual.get(), kRowX + kColumnWidth * float(column), kRowY);
            if (mManager) GVObject::AttachToManager(visual.get(), mManager);
            GVObject::SetState(visual.get(), kNormalState, -1);
            GVObject::SetState(visual.get(), kOnPanelState, -1);
            AllowClicks(id);
            GFindItemView view;
            view.visual = std::move(visual);
            view.id = id;
            view.state = GFindItemView::kOnPanel;
            view.column = column;
            view.position = float(column);
            view.priority = PriorityOf(id);
            mEntries.push_back(std::move(view));
            if (mEntries.back().priority >= 1) mPriority.push_back(&mEntries.back());
            ++column;
        }
    if (const TiXmlElement* ignored = root->FirstChildElement("find_items_ignore"))
        for (const TiXmlElement* child = ignored->FirstChildElement(); child;
             child = child->NextSiblingElement())
            mIgnored.insert(names.GetId(child->Value()));
    int32_t index = 0;
    // Entries past the visible columns start hidden, and the buttons follow from that.
    for (GFindItemView& entry : mEntries)
        if (index++ >= kVisibleColumns) Hide(entry);
    UpdateScrollButtons();
    return true;
}
