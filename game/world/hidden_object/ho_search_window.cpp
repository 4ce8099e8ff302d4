/*
 * Runs one hidden-object location: it loads the scene, sub-locations and panel named by the window
 * style, picks the groups to find or restores stored progress, and each timer tick advances
 * animations, the find list and the countdown. A press reaches the script's mouse handlers through
 * FindObjectAt; the script confirms a find through FoundObject, which plays "found", flies the
 * object to its list entry in "fly_inv" and crosses the entry out. When no chosen object is left
 * in "can_search" the finish is recorded, and once the list settles "well_done" leads out. At
 * destruction, while the mediator still names this window, progress is stored, or after time ran
 * out the started mark is cleared.
 */
#include "game/world/hidden_object/ho_search_window.h"

#include "core/event.h"
#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/flow/prefs_stream.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/world/fly_found_item_anim.h"
#include "game/world/hidden_object/ho_firefly.h"
#include "game/world/hidden_object/ho_location_table.h"
#include "game/world/hidden_object/ho_lua_api.h"
#include "game/world/hidden_object/ho_progress.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/hud/hud_text.h"
#include "game/world/player_feedback.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_stack_guard.h"
#include "ui/lua/script.h"
#include "ui/lua/window_style.h"
#include "ui/modal_window.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>

using namespace KV50;

namespace
{

// Built on first use and empty until SetHoRand gives it a function; DrawHoRand falls back to
// std::rand while it is empty.
HoRand& RandomSource()
{
    static HoRand source;
    return source;
}

// What ChooseHintTarget returns when no searchable object can be pointed at; OnMouseDown compares
// both coordinates with it and then leaves the pressed firefly unspent.
const TVec2 kNoHint{-1.0f, -1.0f};
// Set on a found object when "found" starts and again after FlyObject moves it to the root, so
// both stages use one depth.
constexpr float kFoundDepth = 1000.0f;

// An empty name for a null object or one with no current state, so any test against a real state
// name is false for it.
str StateOf(const GVObject* object)
{
    const GVStateData* state = object ? object->GetStates().GetCurrentState() : nullptr;
    return state ? state->GetName() : str();
}

bool InState(const GVObject* object, const char* state)
{
    return StateOf(object) == str(state);
}

TVec2 WorldPosition(const GVObject* object)
{
    return TVec2(object->GetWorld().delta_x, object->GetWorld().delta_y);
}

bool Hits(GVObject* object, TPoint point)
{
    return object && object->HitTestXY(float(point.x), float(point.y)) != nullptr;
}

// Key of the per-location started mark, e.g. index 3 gives "ho_location_been_started_3".
// SaveProgress sets it to 1 with the stored bytes, PostChildrenInit resumes only while it is
// non-zero, and FinishLocation and ResetStartedMark set it back to 0.
str StartedMarkKey(int32_t index)
{
    return FormatPattern("ho_location_been_started_%i", index);
}

bool IsCheatMode()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    GGameSession* session = mediator ? mediator->GetSession() : nullptr;
    return session && session->IsCheatMode();
}

// A found object's "found" ended: it flies to its list entry.
class GIVOEndFoundObject final : public GIVONotificationCommand
{
public:
    GIVOEndFoundObject(GVObject* object, GHOSearchWindow* window) : mObject(object), mWindow(window) {}
    // Runs when "found" ends; OnFoundEnd sends the object flying toward its list entry.
    bool Execute() override
    {
        mWindow->OnFoundEnd(mObject);
        return false;
    }

private:
    GVObject* mObject;
    GHOSearchWindow* mWindow;
};

// A found object's "fly_inv" ended: it lands and its entry is crossed out.
class GIVOEndFlyCommand final : public GIVONotificationCommand
{
public:
    // The parent is captured before FlyObject detaches the object, so OnFlyEnd can put it back
    // under the same parent.
    GIVOEndFlyCommand(GVObject* parent, GVObject* object, str finalState, GHOSearchWindow* window)
        : mParent(parent), mObject(object), mFinalState(std::move(finalState)), mWindow(window)
    {
    }
    bool Execute() override
    {
        mWindow->OnFlyEnd(mParent, mObject, mFinalState);
        return false;
    }

private:
    GVObject* mParent;
    GVObject* mObject;
    str mFinalState;
    GHOSearchWindow* mWindow;
};

// "well_done" ended: the way out of the location.
class GIVOEndWellDone final : public GIVONotificationCommand
{
public:
    explicit GIVOEndWellDone(GHOSearchWindow* window) : mWindow(window) {}
    // Runs when "well_done" ends on the panel's effects object; OnWellDoneEnd unlocks input and
    // leaves through the script.
    bool Execute() override
    {
        mWindow->OnWellDoneEnd();
        return false;
    }

private:
    GHOSearchWindow* mWindow;
};

} // namespace

// Reads the global table `global` and inside it the keys made by formatting `field` with 1, 2, 3
// and so on, stopping at the first key whose value is not a table. With "object_%i", tables at
// object_1 and object_2 and none at object_3 give two lists, and an object_4 after the gap is
// never read. An empty result comes back when there is no root state or the global is not a table;
// the stack guard restores the stack on every return.
std::vector<std::vector<str>> ReadHONameTables(TScript& script, const char* global, const char* field)
{
    std::vector<std::vector<str>> tables;
    lua_State* state = script.GetRootState();
    if (!state) return tables;
    GLuaStackGuard guard(state);
    LuaPushRawGlobal(state, global);
    if (!lua_istable(state, -1)) return tables;
    const int list = lua_gettop(state);
    for (int i = 1;; ++i)
    {
        // The key is the formatted string, e.g. "object_1", looked up without metamethods.
        lua_pushstring(state, FormatPattern(field, i).CStr());
        lua_rawget(state, list);
        if (!lua_istable(state, -1)) break;
        const int names = lua_gettop(state);
        std::vector<str>& table = tables.emplace_back();
        lua_pushnil(state);
        // Values come in lua_next order, which Lua leaves unspecified; only strings and numbers
        // are kept, numbers as text, and other value types are skipped.
        while (lua_next(state, names) != 0)
        {
            const int type = lua_type(state, -1);
            if (type == LUA_TSTRING || type == LUA_TNUMBER) table.push_back(LuaArgStr(state, -1));
            lua_pop(state, 1);
        }
        lua_pop(state, 1);
    }
    return tables;
}

// An empty function brings DrawHoRand back to std::rand.
void SetHoRand(HoRand random)
{
    RandomSource() = std::move(random);
}

int DrawHoRand()
{
    const HoRand& source = RandomSource();
    // A set source may return negative numbers; ChooseGroups folds any value into range.
    return source ? source() : std::rand();
}

// Each column gets a pointer back to this window, and the mediator is told this is the current
// hidden-object window; the destructor checks that registration before storing progress.
GHOSearchWindow::GHOSearchWindow() : mHintText(std::make_unique<GHintTextPanel>())
{
    for (GHOFindColumn& column : mColumns)
        column.SetWindow(this);
    GLogicalMediator::Instance().SetHOWindow(this);
}

GHOSearchWindow::~GHOSearchWindow()
{
    // The hint panel goes first; progress is then handled only while the mediator still names this
    // window, so a window that already took over the registration is left alone.
    mHintText.reset();
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    if (mediator && mediator->GetHOWindow() == this)
    {
        mediator->SetHOWindow(nullptr);
        // mDiscardProgress is set when the countdown runs out; such an exit clears the started
        // mark instead of storing a half-done location.
        if (!mDiscardProgress)
            SaveProgress();
        else
            ResetStartedMark();
    }
    // Handles and the raw pointers into the trees are dropped before the trees themselves: the
    // detached flying objects, the panel, the sub-locations and the fireflies.
    GetHandles().Clear();
    mHoveredFirefly = nullptr;
    mOpenSubLocation = nullptr;
    mDetached.clear();
    mPanel.reset();
    mSubLocations.clear();
    for (auto& firefly : mFireflies)
        firefly.reset();
}

TClassToken GHOSearchWindow::ClassId()
{
    return reinterpret_cast<TClassToken>(&GHOSearchWindow::ClassId);
}

TWindow* GHOSearchWindow::Create()
{
    return new GHOSearchWindow();
}

const char* GHOSearchWindow::GetClassName() const
{
    return "GHOSearchWindow";
}

bool GHOSearchWindow::IsKindOf(TClassToken token) const
{
    return token == ClassId() || GHOBaseWindow::IsKindOf(token);
}

// ---- Loading ----------------------------------------------------------------------------------------

void GHOSearchWindow::PostChildrenInit(const TWindowStyle& style)
{
    // Order matters: the logic script runs before ReadGroups and ReadBackground read ho_list1 and
    // bg_list, the groups exist before stored progress is matched against them, and the Lua API is
    // registered before the script's init is called.
    TWindow::PostChildrenInit(style);
    mHintText->Load(true, &GetManager());
    RunLogicScript(style);
    mLocationIndex = style.GetInt("id_loc", 0);
    SetSceneRoot(LoadTree(style.GetString("xml", str())));
    // Without a scene root the window stays empty: no panel, groups, fireflies, timer or Lua
    // registration.
    if (!GetSceneRoot()) return;
    // Openers missing from the scene are skipped, so mOpeners holds the found ones in index order;
    // ChooseHintTarget pairs them by position with mSubLocations.
    for (int d = 0; d < kSubLocations; ++d)
        if (GVObject* opener = GVObject::FindChild(GetSceneRoot(), FormatPattern("enable_sub_loc%d", d)))
            mOpeners.push_back(opener);
    mPanel = LoadTree(style.GetString("xml_panel", str()));
    // Without a panel loading stops here, before the groups, the fireflies and the timer.
    if (!mPanel) return;
    mMenuButton = GVObject::FindChild(mPanel.get(), "menu_btn");
    // Each "ho_textN" found is offered to the columns in turn; a missing one is only logged.
    for (int slot = 0; slot < kTextSlots; ++slot)
    {
        const str name = FormatPattern("ho_text%d", slot);
        if (GVObject* text = GVObject::FindChild(mPanel.get(), name))
            AddTextSlot(text);
        else
            LogLine(FormatPattern("GHOSearchWindow: the panel has no %s", name));
    }
    mSubLocations.clear();
    // The first empty "xml_subN" path ends the list; a path that does not load is logged and
    // skipped, so the next sub-location takes its place in mSubLocations.
    for (int d = 0; d < kSubLocations; ++d)
    {
        const str path = style.GetString(FormatPattern("xml_sub%d", d), str());
        if (path.IsEmpty()) break;
        std::unique_ptr<GVObject> sub = LoadTree(path);
        if (!sub)
        {
            LogLine(FormatPattern("GHOSearchWindow: the sub-location %s does not load", path));
            continue;
        }
        if (GVObject* closer = GVObject::FindChild(sub.get(), FormatPattern("disable_sub_loc%d", d)))
            mClosers.push_back(closer);
        mSubLocations.push_back(std::move(sub));
    }
    // Both lists add to mCandidates, so the hit boxes built from it are invalidated.
    ReadGroups();
    ReadBackground();
    mHitBoxes.Invalidate();
    // count_need_hidden defaults to 0 groups and timer_for_screen to 10000 ms; mLastShownSeconds
    // of -1 matches no real second, so the first tick draws the digits.
    mGroupsToFind = style.GetInt("count_need_hidden", 0);
    mLastShownSeconds = -1;
    mTimeLimit = style.GetInt("timer_for_screen", 10000);
    CreateFireflies();
    RefreshHintCount();

    // Progress is resumed only for a location still not completed whose started mark is non-zero;
    // a stream that cannot be read or applied is logged, its mark is cleared and committed, and
    // groups are chosen afresh.
    GHOLocationTable& table = GHOLocationTable::Instance();
    bool resumed = false;
    if (table.IsNotCompleted(mLocationIndex) && HOProfileInt(StartedMarkKey(mLocationIndex), 0) != 0)
    {
        resumed = LoadProgress();
        if (!resumed)
        {
            LogLine(FormatPattern(
                "GHOSearchWindow: the progress of location %d cannot be resumed; it starts afresh",
                mLocationIndex));
            SetHOProfileInt(StartedMarkKey(mLocationIndex), 0, true);
        }
    }
    if (!resumed) ChooseGroups();

    // timer_text_1 to timer_text_4 fill mTimerDigits[0] to [3], the order UpdateTimer writes: tens
    // and ones of minutes, then tens and ones of seconds.
    if (GVObject* timer = GVObject::FindChild(GetSceneRoot(), "timer_text"))
        for (int digit = 0; digit < 4; ++digit)
            mTimerDigits[size_t(digit)] = TypeCast<GVImageTextObject>(
                GVObject::FindChild(timer, FormatPattern("timer_text_%d", digit + 1)));

    // The window takes focus from the manager and its modal parent, then registers the Lua API,
    // starts the kStep timer and last calls the script's init, which thus finds groups, progress
    // and API in place.
    SetProtectedFlags(kWindowFocusable, true);
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SetFocus(this);
    if (TModalWindow* modal = GetModalParent()) modal->SetFocusWindow(this);
    RegisterLua(GetScript());
    StartTimer(kStep, 1);
    CallLuaInit();
}

// The scene root is searched first, then each sub-location, and the first match wins; unlike
// FindObject, the panel is not searched.
GVObject* GHOSearchWindow::FindLocationObject(const str& name) const
{
    if (GVObject* object = GVObject::FindChild(GetSceneRoot(), name)) return object;
    for (const auto& sub : mSubLocations)
        if (GVObject* object = GVObject::FindChild(sub.get(), name)) return object;
    return nullptr;
}

// Each group keeps its table position even when none of its names resolve, so group indexes follow
// object_1, object_2 and so on; every resolved object starts in "can_not_search" and becomes a hit
// candidate.
void GHOSearchWindow::ReadGroups()
{
    for (const std::vector<str>& names : ReadHONameTables(GetScript(), "ho_list1", "object_%i"))
    {
        TGroup& group = mGroups.emplace_back();
        for (const str& name : names)
            if (GVObject* object = FindLocationObject(name))
            {
                GVObject::SetState(object, "can_not_search", -1);
                group.push_back(object);
                mCandidates.push_back(object);
            }
    }
}

void GHOSearchWindow::ReadBackground()
{
    // Background objects only join the hit candidates; being in no group, they never count as
    // finds.
    for (const std::vector<str>& names : ReadHONameTables(GetScript(), "bg_list", "bg_object_%i"))
        for (const str& name : names)
            if (GVObject* object = FindLocationObject(name)) mCandidates.push_back(object);
}

void GHOSearchWindow::ChooseGroups()
{
    // Asking for more groups than the location has is logged and clamped; with no group at all
    // nothing is drawn, so the modulo below never divides by zero.
    const int available = int(mGroups.size());
    int wanted = mGroupsToFind;
    if (wanted > available)
    {
        LogLine(
            FormatPattern("GHOSearchWindow: %d groups to find, but the location has %d", wanted, available));
        wanted = available;
    }
    std::vector<int> chosen;
    while (int(chosen.size()) < wanted)
    {
        // Folds any draw, negative ones included, into 0..available-1: with 5 groups a draw of -7
        // gives -7 % 5 = -2, plus 5 is 3, and 3 % 5 stays 3. Repeats are drawn again until
        // `wanted` distinct indexes are chosen.
        const int index = ((DrawHoRand() % available) + available) % available;
        if (std::find(chosen.begin(), chosen.end(), index) == chosen.end()) chosen.push_back(index);
    }
    for (int index : chosen)
    {
        // A chosen group with no resolved object is logged and dropped, so fewer groups than
        // wanted can be in play.
        if (mGroups[size_t(index)].empty())
        {
            LogLine(FormatPattern("GHOSearchWindow: group %d names no object of the location; left out",
                                  index + 1));
            continue;
        }
        mChosen.push_back(mGroups[size_t(index)]);
    }
    for (const TGroup& group : mChosen)
    {
        // A group is listed under its first object's name; it goes into the first column that
        // takes it and only then becomes searchable, while a group no column takes stays in
        // "can_not_search" until FindWaitingObject hands it to a freed entry.
        const str name = group.front()->GetName();
        for (GHOFindColumn& column : mColumns)
            if (column.PlaceName(name))
            {
                MakeSearchable(name);
                break;
            }
    }
    // Larger local depth first; among equals the later one comes first, as the exchange sort leaves them.
    for (size_t p = 0; p < mCandidates.size(); ++p)
        for (size_t q = p; q < mCandidates.size(); ++q)
            if (mCandidates[p]->GetLocal().delta_z <= mCandidates[q]->GetLocal().delta_z)
                std::swap(mCandidates[p], mCandidates[q]);
    // The boxes follow the candidates' order, which the sort above just changed.
    mHitBoxes.Invalidate();
}

void GHOSearchWindow::CreateFireflies()
{
    // Cleared first, since OnKeyDown destroys the fireflies it may point at before calling this.
    mHoveredFirefly = nullptr;
    for (int i = 0; i < kFireflies; ++i)
    {
        mFireflies[size_t(i)].reset(GHintFireflyHO::Create(&GetManager()));
        // Firefly i goes to x = 872 + 30·i, y = 734: firefly 0 at 872, firefly 4 at 992.
        GVObject* visual = mFireflies[size_t(i)]->GetRootVisual();
        // The row ends 32 pixels short of the screen's right edge, so that the last firefly, grown to
        // one and a half times its size when pressed, stays inside the panel's frame.
        GVObject::SetWorldPosition(visual, 872.0f + 30.0f * float(i), 734.0f);
        GVObject::SetDepth(visual, 10000.0f);
    }
}

int GHOSearchWindow::CountAvailableHints() const
{
    // Counts fireflies whose root visual is visible and in "on_panel" or "selected".
    int count = 0;
    for (const auto& firefly : mFireflies)
    {
        const GVObject* visual = firefly ? firefly->GetRootVisual() : nullptr;
        // A firefly spent before the progress was stored comes back hidden in its panel state.
        if (visual && visual->GetWorld().visible &&
            (InState(visual, "on_panel") || InState(visual, "selected")))
            ++count;
    }
    return count;
}

void GHOSearchWindow::RefreshHintCount()
{
    // Shows the available count against kFireflies through the "amount_hints" HUD text; a panel
    // without "count_hints" shows nothing.
    if (auto* text =
            TypeCast<GVTextObject>(mPanel ? GVObject::FindChild(mPanel.get(), "count_hints") : nullptr))
        text->SetText(HudText("amount_hints", FormatPattern("%d", CountAvailableHints()),
                              FormatPattern("%d", kFireflies)));
}

void GHOSearchWindow::RegisterLua(TScript& script)
{
    GHOBaseWindow::RegisterLua(script);
    GetLuaApi().RegisterSearch(script, *this);
}

GVObject* GHOSearchWindow::FindObject(const str& name)
{
    // Wider than FindLocationObject: the base window's lookup, then the panel, then the
    // sub-locations.
    if (GVObject* found = GHOBaseWindow::FindObject(name)) return found;
    if (GVObject* found = mPanel ? GVObject::FindChild(mPanel.get(), name) : nullptr) return found;
    for (const auto& sub : mSubLocations)
        if (GVObject* found = GVObject::FindChild(sub.get(), name)) return found;
    return nullptr;
}

GVObject* GHOSearchWindow::GetSubLocation(int index) const
{
    return index >= 0 && index < int(mSubLocations.size()) ? mSubLocations[size_t(index)].get() : nullptr;
}

GHintFireflyHO* GHOSearchWindow::GetFirefly(int index) const
{
    return index >= 0 && index < kFireflies ? mFireflies[size_t(index)].get() : nullptr;
}

// ---- Ticks ------------------------------------------------------------------------------------------

bool GHOSearchWindow::OnTimer()
{
    // The manager update advances the animations, whose end notifications can call OnFoundEnd,
    // OnFlyEnd and OnWellDoneEnd during this call; the columns step, the end is checked, then the
    // countdown, the hint text and a repaint follow.
    GetManager().Update(kStep);
    StepColumns();
    // A queued name that needs no cross-out ends no "disappear" to ask for the end: the tick asks too.
    if (mAllFound && !mWellDoneStarted) CheckAllFound();
    UpdateTimer();
    if (mHintText) mHintText->StepCountdown();
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
    return true;
}

void GHOSearchWindow::UpdateTimer()
{
    // Once everything is found the clock stops, so the time FinishLocation recorded stays the
    // last.
    if (UpdateAllFound()) return;
    mElapsed += kStep;
    // With a limit of 10000 and 3500 ms elapsed, 6500 remain, minutes is 0 and seconds 6, and the
    // digits read 0, 0, 0, 6; they are redrawn only when the second changes.
    if (mElapsed < mTimeLimit)
    {
        const int32_t remaining = mTimeLimit - mElapsed;
        const int32_t minutes = remaining / 60000;
        const int32_t seconds = remaining / 1000 - 60 * minutes;
        if (seconds == mLastShownSeconds) return;
        mLastShownSeconds = seconds;
        if (minutes > 99 || seconds > 99) return;
        const int32_t digits[4] = {minutes / 10, minutes % 10, seconds / 10, seconds % 10};
        for (size_t i = 0; i < 4; ++i)
            if (auto* text = TypeCast<GVITextObject>(mTimerDigits[i]))
                text->SetText(FormatPattern("%01d", digits[i]));
        return;
    }
    // Time is up: the clock restarts from zero, the destructor will clear the started mark rather
    // than store progress, and the global kTimeIsUp script runs.
    mElapsed = 0;
    mDiscardProgress = true;
    RunGlobalLua(kTimeIsUp);
}

// ---- Input ------------------------------------------------------------------------------------------

bool GHOSearchWindow::OnMouseDown(TPoint point)
{
    // Input is ignored while "well_done" plays or after everything is found; every path returns
    // false.
    if (mInputLock || mAllFound) return false;
    for (const auto& firefly : mFireflies)
    {
        // A firefly press is handled alone: it flies only when ChooseHintTarget finds a target,
        // and the hint count is refreshed after it leaves.
        if (!firefly || !firefly->HitTest(point, true)) continue;
        const TVec2 target = ChooseHintTarget();
        if (target.x == kNoHint.x && target.y == kNoHint.y) return false;
        firefly->BeginFly(target, "fly_around");
        RefreshHintCount();
        return false;
    }
    GVObject* pressed = FindObjectAt(point);
    // The pressed object is kept for OnMouseUp; a press the script's mouse-down rejects, or one on
    // nothing, plays "bad_click".
    SetPressedObject(pressed);
    if (pressed)
    {
        if (!CallLuaMouseDown(pressed, point.x, point.y))
        {
            PlaySoundOnce("bad_click");
            SetCursorKind(kCursorNegative);
        }
    }
    else
        PlaySoundOnce("bad_click");
    // A press on nothing while a sub-location is open closes it; mClosedByClick, which
    // FindObjectAt cleared, then keeps the negative cursor away.
    if (mOpenSubLocation && !pressed)
    {
        mClosedByClick = true;
        HideActivateSubLoc();
    }
    if (!pressed && !mClosedByClick) SetCursorKind(kCursorNegative);
    return false;
}

bool GHOSearchWindow::OnMouseUp(TPoint point)
{
    if (mInputLock || mAllFound) return false;
    GVObject* hit = FindObjectAt(point);
    GVObject* pressed = GetPressedObject();
    SetPressedObject(nullptr);
    // A click counts only when released over the object it was pressed on; the pressed object is
    // cleared either way.
    if (pressed && hit == pressed) CallLuaMouseUp(pressed, point.x, point.y);
    return false;
}

bool GHOSearchWindow::OnMouseMove(TPoint point)
{
    if (mInputLock || mAllFound) return false;
    GHintFireflyHO* hovered = nullptr;
    // Among overlapping fireflies the last in the array wins; hover and unhover go out only when
    // the hovered one changes.
    for (const auto& firefly : mFireflies)
        if (firefly && firefly->HitTest(point, false)) hovered = firefly.get();
    if (hovered != mHoveredFirefly)
    {
        if (mHoveredFirefly) mHoveredFirefly->OnUnhover();
        if (hovered) hovered->OnHover();
        mHoveredFirefly = hovered;
    }
    GVObject* hit = FindObjectAt(point);
    GVObject* old = GetHoveredObject();
    // Nothing is sent while the pointer stays on one object; on a change the old object's
    // mouse-out goes before the new one's mouse-in.
    if (hit == old) return false;
    SetHoveredObject(hit);
    if (old) CallLuaMouseOut(old, point.x, point.y);
    if (hit) CallLuaMouseIn(hit, point.x, point.y);
    return false;
}

bool GHOSearchWindow::OnChar(const str& character)
{
    // Only Escape is taken; any other character is reported unhandled. Escape is taken even while
    // input is locked.
    if (character.CharAt(0) != kKeyCodeEscape) return false;
    if (mInputLock || mAllFound) return true;
    if (mOpenSubLocation)
    {
        // An open sub-location closes first; only with none open does Escape act as a press on the
        // visible menu button at its world position.
        HideActivateSubLoc();
        return true;
    }
    // The script judges the press on its way out as it judges the button's own.
    if (mMenuButton && mMenuButton->GetWorld().visible)
    {
        const TVec2 at = WorldPosition(mMenuButton);
        CallLuaMouseDown(mMenuButton, int(at.x), int(at.y));
    }
    return true;
}

bool GHOSearchWindow::OnKeyDown(int8_t key, int)
{
    // Cheat keys work only in cheat mode and before everything is found; the key is read as
    // 0..255.
    if (mAllFound || !IsCheatMode()) return true;
    const int code = uint8_t(key);
    if (code == 67)
    {
        // Code 67 turns every chosen object "invisible", records the finish and starts "well_done"
        // at once, without waiting for the list to settle; code 72 or 104 replaces all fireflies
        // with newly created ones.
        for (const TGroup& group : mChosen)
            for (GVObject* object : group)
                GVObject::SetState(object, "invisible", -1);
        UpdateAllFound();
        StartWellDone();
    }
    else if (code == 72 || code == 104)
    {
        for (auto& firefly : mFireflies)
            firefly.reset();
        CreateFireflies();
    }
    return true;
}

GVObject* GHOSearchWindow::FindObjectAt(TPoint point)
{
    // Priority: the menu button, then an open sub-location's closers, then the hidden objects,
    // then the openers while no sub-location is open, else the open sub-location's own hit test. A
    // menu-button hit returns before mClosedByClick is cleared.
    if (Hits(mMenuButton, point)) return mMenuButton;
    GVObject* closer = nullptr;
    for (GVObject* candidate : mClosers)
        if (Hits(candidate, point))
        {
            closer = candidate;
            break;
        }
    mClosedByClick = false;
    if (closer) return closer;
    if (GVObject* hidden = FindHiddenObjectAt(point)) return hidden;
    if (!mOpenSubLocation)
    {
        for (GVObject* opener : mOpeners)
            if (Hits(opener, point)) return opener;
        return nullptr;
    }
    return mOpenSubLocation->HitTestXY(float(point.x), float(point.y));
}

GVObject* GHOSearchWindow::FindHiddenObjectAt(TPoint point) const
{
    // With a sub-location open, a point outside it finds no hidden object at all.
    if (mOpenSubLocation && !Hits(mOpenSubLocation, point)) return nullptr;
    // The hit with the largest world depth wins; starting at -1000000 lets any real hit beat it.
    float best = -1000000.0f;
    GVObject* result = nullptr;
    const TVec2 at(float(point.x), float(point.y));
    // The boxes pass over the candidates that cannot be hit here or cannot beat the best so far; the
    // few left are asked in full.
    for (const GVHitBoxes::TEntry& entry : mHitBoxes.Entries(mCandidates))
    {
        if (!entry.Admits(at, best)) continue;
        GVObject* candidate = mCandidates[entry.index];
        const GObjVData& world = candidate->GetWorld();
        if (!world.visible) continue;
        // While a sub-location is open, candidates under any other parent, the scene root
        // included, are passed over.
        if (mOpenSubLocation && candidate->GetParent() && candidate->GetParent() != mOpenSubLocation)
            continue;
        GIHitTester* tester = candidate->GetHitTester();
        if (!tester) continue;
        GVObject* hit = nullptr;
        // A tester of the object alone: an object that could not beat the best so far is not asked.
        if (tester->GetDepth() == 0)
        {
            if (world.delta_z <= best || !tester->IsHit(at)) continue;
            hit = candidate;
        }
        else if (!(hit = candidate->HitTest(at)))
            continue;
        // For a deeper tester the child it returns is compared by its own depth, not the
        // candidate's.
        if (hit->GetWorld().delta_z > best)
        {
            best = hit->GetWorld().delta_z;
            result = hit;
        }
    }
    return result;
}

// ---- What the script asks ---------------------------------------------------------------------------

void GHOSearchWindow::ActivateSubLoc(int32_t index)
{
    // An index out of range, or a request while another sub-location is open, is ignored.
    if (index < 0 || index >= int(mSubLocations.size()) || mOpenSubLocation) return;
    mOpenSubLocation = mSubLocations[size_t(index)].get();
    GVObject::SetState(mOpenSubLocation, "show", -1);
    mClosedByClick = false;
    PlaySoundOnce("switch_location");
}

void GHOSearchWindow::HideActivateSubLoc()
{
    if (!mOpenSubLocation) return;
    GVObject::SetState(mOpenSubLocation, "hide", -1);
    mOpenSubLocation = nullptr;
}

void GHOSearchWindow::FoundObject(GVObject* object)
{
    // A second confirmation of a find under way would queue its name twice.
    if (!object || std::find(mInFlight.begin(), mInFlight.end(), object) != mInFlight.end()) return;
    // The notification is added before the state is set, so it is in place when "found" ends; the
    // object stays in mInFlight until CrossOutEntry removes it.
    object->GetStates().AddEndStateNotify("found", std::make_unique<GIVOEndFoundObject>(object, this));
    GVObject::SetDepth(object, kFoundDepth);
    GVObject::SetState(object, "found", -1);
    mInFlight.push_back(object);
}

void GHOSearchWindow::HideObject(GVObject* object)
{
    if (!object) return;
    GVObject::SetState(object, "invisible", -1);
    // Remembered so stored progress can hide it again by name.
    mHidden.push_back(object);
}

void GHOSearchWindow::OnFoundEnd(GVObject* object)
{
    FlyObject(object, "invisible");
}

void GHOSearchWindow::FlyObject(GVObject* object, const str& finalState)
{
    if (!object) return;
    // A name in no column gives (-10000, -10000), which still becomes the flight's end point.
    const TVec2 target = FindListPosition(object->GetName());
    GVStateData* fly = object->GetStates().FindState("fly_inv");
    // Without a "fly_inv" state with an animator nothing changes; the end point is set only when
    // the first animator is a found-item flight.
    if (!fly || fly->GetAnimatorCount() == 0) return;
    if (auto* flight = TypeCast<GVFlyFoundItemAnim>(fly->GetAnimator(0))) flight->SetEndPoint(target);
    GVObject* parent = object->GetParent();
    object->GetStates().AddEndStateNotify(
        "fly_inv", std::make_unique<GIVOEndFlyCommand>(parent, object, finalState, this));
    const TVec2 at = WorldPosition(object);
    // The object leaves its parent and is owned by mDetached while it flies; it is placed in the
    // root at the world position read before, so it does not jump.
    if (parent)
        if (std::unique_ptr<GVObject> detached = GVObject::RemoveChild(parent, object))
            mDetached.push_back(std::move(detached));
    GVObject::SetPositionInRoot(object, at);
    GVObject::SetDepth(object, kFoundDepth);
    GVObject::SetState(object, "fly_inv", -1);
}

void GHOSearchWindow::OnFlyEnd(GVObject* parent, GVObject* object, const str& finalState)
{
    // The landing position is read before the object goes back under its parent and set again
    // afterwards in root terms; one not in mDetached, or with no parent, stays in the root.
    const TVec2 at = WorldPosition(object);
    auto detached = std::find_if(mDetached.begin(), mDetached.end(),
                                 [&](const auto& held) { return held.get() == object; });
    if (parent && detached != mDetached.end())
    {
        std::unique_ptr<GVObject> owned = std::move(*detached);
        mDetached.erase(detached);
        GVObject::AddChild(parent, std::move(owned));
        GVObject::SetPositionInRoot(object, at);
    }
    if (!finalState.IsEmpty()) GVObject::SetState(object, finalState, -1);
    // Crossing out also removes the object from mInFlight.
    CrossOutEntry(object);
}

// ---- The find list ----------------------------------------------------------------------------------

void GHOSearchWindow::AddTextSlot(GVObject* text)
{
    for (GHOFindColumn& column : mColumns)
        if (column.AddEntry(text)) return;
}

void GHOSearchWindow::StepColumns()
{
    for (GHOFindColumn& column : mColumns)
        column.Step();
}

TVec2 GHOSearchWindow::FindListPosition(const str& name) const
{
    for (const GHOFindColumn& column : mColumns)
    {
        const TVec2 at = column.EntryPosition(name);
        // A column answers (-10000, -10000) for a name it does not hold; a result with either
        // coordinate at -10000 counts as not found, and the first column with a real position
        // wins.
        if (at.x != -10000.0f && at.y != -10000.0f) return at;
    }
    return TVec2(-10000.0f, -10000.0f);
}

void GHOSearchWindow::CrossOutEntry(GVObject* object)
{
    for (GHOFindColumn& column : mColumns)
        if (column.CrossOut(object->GetName())) break;
    // Removed even when no column crossed the name out.
    mInFlight.erase(std::remove(mInFlight.begin(), mInFlight.end(), object), mInFlight.end());
}

const GHOSearchWindow::TGroup* GHOSearchWindow::FindGroup(const str& name) const
{
    // Any object's name finds its group, not only the first one; the first chosen group holding
    // that name wins.
    for (const TGroup& group : mChosen)
        for (const GVObject* object : group)
            if (object->GetName() == name) return &group;
    return nullptr;
}

std::vector<str> GHOSearchWindow::GroupNames(const str& name) const
{
    std::vector<str> names;
    if (const TGroup* group = FindGroup(name))
        for (const GVObject* object : *group)
            names.push_back(object->GetName());
    return names;
}

int GHOSearchWindow::CountVisible(const str& name) const
{
    // -1 for a name in no chosen group; otherwise the objects not yet "invisible", e.g. 2 for a
    // group of 3 with one found.
    const TGroup* group = FindGroup(name);
    if (!group) return -1;
    return int(std::count_if(group->begin(), group->end(),
                             [](const GVObject* o) { return !InState(o, "invisible"); }));
}

int GHOSearchWindow::CountSearchable(const str& name) const
{
    // Objects still to find, waiting or searchable; found and flying ones drop out.
    const TGroup* group = FindGroup(name);
    if (!group) return -1;
    return int(std::count_if(group->begin(), group->end(),
                             [](const GVObject* o)
                             { return InState(o, "can_search") || InState(o, "can_not_search"); }));
}

bool GHOSearchWindow::IsGroupFound(const str& name) const
{
    const TGroup* group = FindGroup(name);
    return group && std::all_of(group->begin(), group->end(),
                                [](const GVObject* o) { return InState(o, "invisible"); });
}

void GHOSearchWindow::MakeSearchable(const str& name)
{
    // Every object of the named group becomes "can_search", whatever state it was in.
    if (const TGroup* group = FindGroup(name))
        for (GVObject* object : *group)
            GVObject::SetState(object, "can_search", -1);
}

GVObject* GHOSearchWindow::FindWaitingObject() const
{
    // The last chosen group with a waiting object wins: with groups A and B both waiting, B's
    // first "can_not_search" object comes back.
    GVObject* waiting = nullptr;
    for (const TGroup& group : mChosen)
    {
        auto first = std::find_if(group.begin(), group.end(),
                                  [](const GVObject* o) { return InState(o, "can_not_search"); });
        if (first != group.end()) waiting = *first;
    }
    return waiting;
}

// ---- The end of the location ------------------------------------------------------------------------

bool GHOSearchWindow::UpdateAllFound()
{
    // Sticky once true; the first call that finds no chosen object in "can_search" records the
    // finish through FinishLocation, which thus runs once. With no chosen group it is true at the
    // first call.
    if (mAllFound) return true;
    for (const TGroup& group : mChosen)
        for (const GVObject* object : group)
            if (InState(object, "can_search")) return false;
    mAllFound = true;
    FinishLocation();
    return true;
}

void GHOSearchWindow::CheckAllFound()
{
    // "well_done" waits until the list is still: every find landed and its entry crossed out.
    if (UpdateAllFound() && IsListSettled()) StartWellDone();
}

bool GHOSearchWindow::IsListSettled() const
{
    // A find still flying, a queued name or an entry still playing "disappear" keeps the list
    // unsettled.
    if (!mInFlight.empty()) return false;
    for (const GHOFindColumn& column : mColumns)
    {
        if (!column.GetQueue().empty()) return false;
        for (const GHOFindEntry& entry : column.GetEntries())
            if (InState(entry.text, "disappear")) return false;
    }
    return true;
}

void GHOSearchWindow::StartWellDone()
{
    // Every cross-out that ends after the last find asks again; the way out runs once.
    if (mWellDoneStarted) return;
    mWellDoneStarted = true;
    // Input stays locked from here until OnWellDoneEnd, which runs when the panel's "done_effects"
    // finishes "well_done".
    if (GVObject* effects = mPanel ? GVObject::FindChild(mPanel.get(), "done_effects") : nullptr)
    {
        effects->GetStates().AddEndStateNotify("well_done", std::make_unique<GIVOEndWellDone>(this));
        GVObject::SetState(effects, "well_done", -1);
    }
    PlaySoundOnce("well_done");
    SetCursorKind(kCursorNormal);
    mInputLock = true;
}

void GHOSearchWindow::FinishLocation()
{
    if (!mAllFound) return;
    GHOLocationTable& table = GHOLocationTable::Instance();
    TWindowManager* manager = TWindowManager::GetInstance();
    TWindowScript* global = manager ? manager->GetWindowScript() : nullptr;
    // For a location still not completed the level id goes up by one, e.g. 4 becomes 5 and the
    // script is pointed at "ho_mod_loc5.lua"; the started mark is cleared in the same commit as
    // the new id. A completed location sets ho_OpenPageBook to 0.
    if (table.IsNotCompleted(mLocationIndex))
    {
        const int next = HOProfileInt("ho_level_id", 0) + 1;
        SetHOProfileInt(StartedMarkKey(mLocationIndex), 0, false);
        SetHOProfileInt("ho_level_id", next, true);
        if (global)
        {
            global->SetString("ho_id_current_location", FormatPattern("ho_mod_loc%d.lua", next));
            global->SetNumber("ho_OpenPageBook", 1);
        }
    }
    else if (global)
        global->SetNumber("ho_OpenPageBook", 0);
    if (global) global->SetNumber("is_restart_btn_ho_mode_enabled", 0);
    // Whole seconds spent, as the limit's seconds less the remaining ones: a limit of 10000 with
    // 3550 elapsed gives 10 - 6450/1000 = 10 - 6 = 4, recorded as 0 minutes 4 seconds.
    const int32_t seconds = mTimeLimit / 1000 - (mTimeLimit - mElapsed) / 1000;
    table.RecordTime(mLocationIndex, seconds / 60, seconds % 60);
    table.SaveTimers();
}

void GHOSearchWindow::OnWellDoneEnd()
{
    mInputLock = false;
    // Reads the level id FinishLocation may just have raised: 9 or less goes to kToMap, anything
    // above to kToMenu.
    RunGlobalLua(HOProfileInt("ho_level_id", 0) <= 9 ? kToMap : kToMenu);
}

// ---- Hints ------------------------------------------------------------------------------------------

TVec2 GHOSearchWindow::ChooseHintTarget()
{
    // With a sub-location open only its direct children are pointed at, and finding none shows
    // "hint_do_nothing". Otherwise a searchable object directly under the scene root comes first,
    // then the opener of the first sub-location holding one, matched by position in mOpeners.
    if (mOpenSubLocation)
    {
        for (const TGroup& group : mChosen)
            for (GVObject* object : group)
                if (InState(object, "can_search") && object->GetParent() == mOpenSubLocation)
                    return WorldPosition(object);
        if (mHintText) mHintText->ShowText("hint_do_nothing");
        return kNoHint;
    }
    for (const TGroup& group : mChosen)
        for (GVObject* object : group)
            if (InState(object, "can_search") && object->GetParent() == GetSceneRoot())
                return WorldPosition(object);
    for (const TGroup& group : mChosen)
        for (GVObject* object : group)
        {
            if (!InState(object, "can_search")) continue;
            for (size_t sub = 0; sub < mSubLocations.size(); ++sub)
                if (object->GetParent() == mSubLocations[sub].get())
                    return sub < mOpeners.size() ? WorldPosition(mOpeners[sub]) : kNoHint;
        }
    return kNoHint;
}

// ---- Progress ---------------------------------------------------------------------------------------

void GHOSearchWindow::ResetStartedMark()
{
    // Only a mark of 1, as SaveProgress writes it, is cleared, and only for a location in the
    // table; the clear is committed.
    if (!GHOLocationTable::IsInTable(mLocationIndex)) return;
    if (HOProfileInt(StartedMarkKey(mLocationIndex), 0) == 1)
        SetHOProfileInt(StartedMarkKey(mLocationIndex), 0, true);
}

GHOProgress GHOSearchWindow::CollectProgress()
{
    GHOProgress progress;
    // A find caught mid-animation goes back to "can_search" so it is stored as still to find; this
    // changes the live objects too.
    for (GVObject* object : mInFlight)
        GVObject::SetState(object, "can_search", -1);
    for (const TGroup& group : mChosen)
    {
        auto& saved = progress.groups.emplace_back();
        for (const GVObject* object : group)
            saved.push_back({object->GetName(), StateOf(object)});
    }
    for (size_t i = 0; i < progress.fireflies.size(); ++i)
    {
        const GVObject* visual = mFireflies[i] ? mFireflies[i]->GetRootVisual() : nullptr;
        // One sent off is spent though it still flies: it would come back to the panel otherwise.
        progress.fireflies[i] = visual && visual->GetWorld().visible && mFireflies[i]->IsClickable() ? 1 : 0;
    }
    for (const GVObject* object : mHidden)
        progress.hidden.push_back(object->GetName());
    for (size_t c = 0; c < mColumns.size(); ++c)
        for (const GHOFindEntry& entry : mColumns[c].GetEntries())
            progress.columns[c].push_back(entry.names);
    progress.elapsed = mElapsed;
    return progress;
}

void GHOSearchWindow::SaveProgress()
{
    // What a failed function left half done would come back at every opening.
    if (HasScriptCallFailed(&GetScript()))
    {
        LogLine(
            FormatPattern("GHOSearchWindow: the progress of location %d is not saved, as its script failed; "
                          "the progress stored before stays",
                          mLocationIndex));
        return;
    }
    // Nothing is stored once everything is found, and this call may itself be the one that records
    // the finish; nor for a location already completed.
    if (UpdateAllFound()) return;
    GHOLocationTable& table = GHOLocationTable::Instance();
    if (!table.IsNotCompleted(mLocationIndex)) return;
    const std::vector<uint8_t> bytes = CollectProgress().Write();
    // Too large a stream is logged and not written, and neither the mark nor the bytes change.
    if (int64_t(bytes.size()) > CPrefsStream::kMaxSize)
    {
        LogLine(FormatPattern("GHOSearchWindow: the progress of location %d takes %d bytes; not saved",
                              mLocationIndex, int(bytes.size())));
        return;
    }
    // The mark, the size and the bytes go into the preferences in one commit.
    SetHOProfileInt(StartedMarkKey(mLocationIndex), 1, false);
    CPrefsStream stream;
    if (!stream.Open(kProgressKey, CPrefsStream::kWrite, int(bytes.size()))) return;
    stream.Write(bytes.data(), int(bytes.size()));
    stream.Close();
}

bool GHOSearchWindow::LoadProgress()
{
    CPrefsStream stream;
    // A stream that does not open, or a read that returns non-zero, fails the load; an empty
    // stream still goes to Read, which decides on it.
    if (!stream.Open(kProgressKey, CPrefsStream::kRead, 0)) return false;
    std::vector<uint8_t> bytes(size_t(stream.GetSize()));
    if (!bytes.empty() && stream.Read(bytes.data(), int(bytes.size())) != 0) return false;
    GHOProgress progress;
    str why;
    if (!GHOProgress::Read(bytes.data(), bytes.size(), progress, why))
    {
        LogLine(FormatPattern("GHOSearchWindow: the stored progress is damaged: %s", why));
        return false;
    }
    return ApplyProgress(progress);
}

bool GHOSearchWindow::ApplyProgress(const GHOProgress& progress)
{
    // Everything is resolved before anything changes.
    std::vector<std::vector<std::pair<GVObject*, str>>> groups;
    // Stored names are matched against every object of every location group, so a name found in
    // several groups adds each; a stored group that matches nothing, or no group at all, rejects
    // the progress before anything changes.
    for (const auto& stored : progress.groups)
    {
        auto& group = groups.emplace_back();
        for (const GHOProgress::TObjectState& saved : stored)
            for (const TGroup& location : mGroups)
                for (GVObject* object : location)
                    if (object->GetName() == saved.name) group.emplace_back(object, saved.state);
        if (group.empty())
        {
            LogLine("GHOSearchWindow: a stored group names no object of the location");
            return false;
        }
    }
    if (groups.empty())
    {
        LogLine("GHOSearchWindow: the stored progress holds no group");
        return false;
    }
    // A stored column with more entries than the panel now has rejects it too.
    for (size_t c = 0; c < mColumns.size(); ++c)
        if (progress.columns[c].size() > mColumns[c].GetEntries().size())
        {
            LogLine(FormatPattern("GHOSearchWindow: the stored column %d has more entries than the panel",
                                  int(c)));
            return false;
        }

    mChosen.clear();
    for (const auto& group : groups)
    {
        TGroup& chosen = mChosen.emplace_back();
        for (const auto& [object, state] : group)
        {
            chosen.push_back(object);
            // Objects take their stored states: found ones "invisible", interrupted flights
            // "can_search" as CollectProgress left them.
            GVObject::SetState(object, state, -1);
        }
    }
    for (size_t i = 0; i < progress.fireflies.size(); ++i)
        if (mFireflies[i]) GVObject::SetVisible(mFireflies[i]->GetRootVisual(), progress.fireflies[i] != 0);
    RefreshHintCount();
    mHidden.clear();
    // Names are looked up with FindObject, which also searches the panel; names not found are
    // dropped.
    for (const str& name : progress.hidden)
        if (GVObject* object = FindObject(name))
        {
            GVObject::SetState(object, "invisible", -1);
            mHidden.push_back(object);
        }
    for (size_t c = 0; c < mColumns.size(); ++c)
    {
        std::vector<GHOFindEntry>& entries = mColumns[c].GetEntries();
        for (size_t e = 0; e < progress.columns[c].size(); ++e)
        {
            GHOFindEntry& entry = entries[e];
            entry.names.insert(entry.names.end(), progress.columns[c][e].begin(),
                               progress.columns[c][e].end());
            // An entry shows the name at position visible-1: with names A, B, C and two objects
            // still visible it shows B. Zero visible, or more visible than it has names, frees the
            // entry.
            const int visible = entry.names.empty() ? 0 : CountVisible(entry.names.front());
            auto* text = TypeCast<GVITextObject>(entry.text);
            // A group that was waiting to be crossed out has nothing left to show: the entry is free.
            if (visible <= 0 || visible > int(entry.names.size()))
            {
                entry.names.clear();
                if (text) text->SetText(str());
            }
            else if (text)
                text->SetText(entry.names[size_t(visible - 1)]);
        }
    }
    // Freed entries are filled with waiting groups before the clock is restored.
    FillFreeEntries();
    mElapsed = progress.elapsed;
    return true;
}

void GHOSearchWindow::FillFreeEntries()
{
    for (GHOFindColumn& column : mColumns)
        for (const GHOFindEntry& entry : column.GetEntries())
        {
            // Each empty entry asks for a waiting object; MakeSearchable moves its group to
            // "can_search", so the next call finds another one, and filling stops once none waits.
            if (!entry.names.empty()) continue;
            GVObject* waiting = FindWaitingObject();
            if (!waiting) return;
            const str name = waiting->GetName();
            column.PlaceName(name);
            MakeSearchable(name);
        }
}
