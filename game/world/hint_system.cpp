/*
 * Keeps the level's hint fireflies: the ones waiting on screens in mScreenFireflies and the caught
 * ones seated in the right panel in mPanelFireflies. Configure resets the per-level state from the
 * level's hints table and reseats caught fireflies carried over from the player's preferences.
 * TrySetFireflyToScreen and PlaceFirefly put a firefly on a screen within the per-screen and
 * per-level limits. MoveFireflyToPanel and Spend move a firefly on and arm a recharge countdown
 * that CountDownRecharge runs down. UseFirefly tries a mini-game's own hint, then listed items,
 * held items, the point of interest and the hint text, and spends the firefly only when one of
 * them gave a hint.
 */
#include "game/world/hint_system.h"

#include "core/prefs_db.h"
#include "core/str_format.h"
#include "game/flow/game_options.h"
#include "game/flow/logical_mediator.h"
#include "game/minigames/minigame.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hidden_object/ho_firefly.h"
#include "game/world/hint_firefly.h"
#include "game/world/hud/find_items_panel.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/hud/item_panel.h"
#include "game/world/hud/right_panel.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

#include <algorithm>

using namespace KV50;

namespace
{

// The preferences key that carries the count of caught fireflies into the next level:
// SavePanelCount writes it, and Configure reads it and then zeroes it.
constexpr const char* kPanelHintCount = "panelHintCount";
// The current player's preferences.
constexpr int kCurrentPlayer = -2;

// Null when the game options singleton is missing, and every caller then skips its preference read
// or write.
TPrefsDB* PlayerPrefs()
{
    GGameOptions* options = GGameOptions::Instance();
    return options ? &options->GetPrefs() : nullptr;
}

// Lua numbers arrive as doubles, and the binding helper converts them to the int32 fields.
int32_t ToInt(double value)
{
    return LuaBinding::ToInteger<int32_t>(value);
}

// A sub-screen and its parent resolve to the same screen, so HintForPointOfInterest treats them as
// one location; null stays null.
const GGameScreen* ParentOrSelf(const GGameScreen* screen)
{
    return screen && screen->GetParentScreen() ? screen->GetParentScreen() : screen;
}

} // namespace

// Constructed on first use; the private constructor makes this the only instance.
GHintSystem& GHintSystem::Instance()
{
    static GHintSystem instance;
    return instance;
}

// Assigning a default-constructed instance resets every field, hint text and screen places
// included; the firefly vectors are emptied without touching the panel or the screens.
void GHintSystem::Reset()
{
    *this = GHintSystem();
}

// ---- Configuration ------------------------------------------------------------------------------------

void GHintSystem::ForgetLevel()
{
    // Only the panel places holding a firefly this system seated are emptied; places filled by
    // anything else stay as they are.
    if (GRightPanel* panel = GLogicalMediator::Instance().GetRightPanel())
        for (int place = 0; place < GRightPanel::kPlaces; ++place)
            if (std::find(mPanelFireflies.begin(), mPanelFireflies.end(), panel->GetFirefly(place)) !=
                mPanelFireflies.end())
                panel->SetFirefly(place, nullptr);
    // Only the pointers are dropped here; the firefly objects are not deleted.
    mPanelFireflies.clear();
    mScreenFireflies.clear();
    // The null ID means there is no point of interest, and HintForPointOfInterest then returns
    // false.
    mPointOfInterest = GNameId();
    mRechargeArmed = false;
    mRechargeCountdown = 0;
}

void GHintSystem::Configure(TLuaTable* levelHints)
{
    if (!levelHints) return;
    // The old level's fireflies are forgotten first, so their panel places are free before the
    // carried fireflies are seated.
    ForgetLevel();
    mScreenPlaces.clear();
    // Defaults when a key is missing: speed 1.0, one firefly per screen and one per level, and
    // zero addition time, so an armed recharge is due on its first countdown.
    mHintCounter = 0;
    mFlySpeed = static_cast<float>(levelHints->GetNumber("fly_speed", 1.0));
    // The hidden-object search's fireflies fly at the speed of the last level that set one.
    GHintFireflyHO::SetFlySpeed(mFlySpeed);
    mMaxOnScreen = ToInt(levelHints->GetNumber("max_firefly_on_screen", 1));
    mMaxOnLevel = ToInt(levelHints->GetNumber("max_firefly_on_level", 1));
    mAdditionTime = ToInt(levelHints->GetNumber("addition_time", 0));
    // Each entry describes one screen, kept in table order; a duplicated screen name adds a second
    // entry that PlaceFirefly never reaches, because find_if stops at the first.
    for (auto& [key, table] : levelHints->GetTableEntries())
    {
        TScreenPlaces entry;
        entry.screenName = table->GetString("screen_name");
        // Read within kPlaceCountRange, with 0 as the default; the label names the screen the
        // value belongs to.
        entry.stateCount =
            ReadBoundedCount(*table, "state_count", 0, kPlaceCountRange,
                             LevelContentSource("\"level_hints\" of \"" + entry.screenName + "\""));
        mScreenPlaces.push_back(entry);
    }
    GIWorldLevel* level = CurrentWorldLevel();
    TPrefsDB* prefs = PlayerPrefs();
    // Level number 0, a missing level or missing preferences carry nothing over and leave the kept
    // count untouched.
    if (!level || level->GetNumber() == 0 || !prefs) return;
    // The count is the player's file: no more than the places there are.
    const int carried = std::min(prefs->GetInt(kPanelHintCount, 0, kCurrentPlayer), GRightPanel::kPlaces);
    // AddFireflyToPanel silently does nothing when no place is free, so fewer fireflies than
    // counted may be seated.
    for (int i = 0; i < carried; ++i)
        AddFireflyToPanel();
    // Zeroed once read, so a later Configure does not seat the same fireflies a second time.
    prefs->SetInt(kPanelHintCount, 0, kCurrentPlayer, true);
}

// ---- Fireflies on screens -----------------------------------------------------------------------------

void GHintSystem::TrySetFireflyToScreen(GGameScreen* screen, bool appear)
{
    // Every offer disarms the recharge, even one that ends up placing nothing.
    mRechargeArmed = false;
    // Screens offer themselves while the level builds them (a scrolling one sets its arrows), but
    // none is in view yet; a saved game then brings its own fireflies back on top of those.
    GIWorldLevel* level = CurrentWorldLevel();
    if (level && level->GetState() == GIWorldLevel::kLoading) return;
    // The level limit counts only the fireflies waiting on screens; caught ones are not counted.
    if (static_cast<int32_t>(mScreenFireflies.size()) >= mMaxOnLevel) return;
    GRightPanel* panel = GLogicalMediator::Instance().GetRightPanel();
    // A firefly appears only when the panel could take it once caught; with no panel at all this
    // check is skipped.
    if (panel && !panel->HasFreeFireflyPlace()) return;
    PlaceFirefly(appear, screen);
}

// Fireflies are matched by hint screen name, so screens that share a hint screen name share one
// count. Null gives 0.
int32_t GHintSystem::CountFirefliesOnScreen(const GGameScreen* screen) const
{
    if (!screen) return 0;
    const str name = screen->GetHintScreenName();
    return static_cast<int32_t>(std::count_if(mScreenFireflies.begin(), mScreenFireflies.end(),
                                              [&](const GHintFirefly* f)
                                              { return f->GetHintScreenName() == name; }));
}

bool GHintSystem::PlaceFirefly(bool appear, GGameScreen* screen, const str& savedPlace)
{
    // With mMaxOnScreen 1, a second call for the same screen returns false.
    if (!screen || CountFirefliesOnScreen(screen) >= mMaxOnScreen) return false;
    const str name = screen->GetHintScreenName();
    auto entry = std::find_if(mScreenPlaces.begin(), mScreenPlaces.end(),
                              [&](const TScreenPlaces& places) { return places.screenName == name; });
    if (entry == mScreenPlaces.end()) return false;
    // A saved place is kept only when it names one of this screen's place states. For example,
    // "hall_3" on a screen with a state count of 2 gives 0, so a new place is chosen; an empty
    // place always gets a new one.
    const str placeState = PlaceNumber(*entry, savedPlace) > 0 ? savedPlace : ChoosePlaceState(*entry);
    GHintFirefly* firefly = GHintFirefly::Create(GHintFirefly::kOnScreen);
    firefly->SetHintScreenName(name);
    screen->AddObject(firefly);
    GVObject* layer = screen->GetRootVisual();
    // On a scrolling screen the firefly hangs under the half in view, so it scrolls with that
    // half.
    if (screen->IsScrolling())
        layer = screen->IsShowingLeft() ? screen->GetLeftHalf() : screen->GetRightHalf();
    if (GVObject* visual = firefly->GetRootVisual())
    {
        if (layer) GVObject::AddChild(layer, visual);
        // The position is reset to the origin so that the place state's offset alone decides where
        // the firefly shows.
        GVObject::SetWorldPosition(visual, 0.0f, 0.0f);
        GVObject::SetState(visual, placeState, -1);
        GVObject::SetVisible(visual, true);
        if (appear)
        {
            // The place is the place state's offset, which the new state drops: it appears there all
            // the same.
            const TVec2 place(visual->GetWorld().delta_x, visual->GetWorld().delta_y);
            GVObject::SetState(visual, "appear", -1);
            GVObject::SetPositionInRoot(visual, place);
        }
    }
    // The place comes back whenever the screen is shown again.
    firefly->SetStartState(placeState);
    firefly->RiseOverScreen();
    mScreenFireflies.push_back(firefly);
    return true;
}

// A state count of 0 or 1 always gives place 1 and leaves lastPlace as it is. From 2 up, the draw
// repeats until it differs from lastPlace, so no place comes twice in a row. For example, a count
// of 3 and a draw of 0.7 give int(2.1) + 1 = 3.
str GHintSystem::ChoosePlaceState(TScreenPlaces& entry)
{
    int32_t place = 1;
    if (entry.stateCount >= 2)
    {
        GLogicalMediator& mediator = GLogicalMediator::Instance();
        do
            place = static_cast<int32_t>(mediator.MTRandomReal53() * entry.stateCount) + 1;
        while (place == entry.lastPlace);
        entry.lastPlace = place;
    }
    // The place state is named "<screen>_<n>", for example "cellar_2".
    return FormatPattern("%s_%i", entry.screenName, place);
}

// The loop tries 1 to max(stateCount, 1), so a screen with a state count of 0 still accepts
// "<screen>_1", the name ChoosePlaceState produces for it.
int32_t GHintSystem::PlaceNumber(const TScreenPlaces& entry, const str& state)
{
    for (int32_t place = 1; place <= std::max(entry.stateCount, 1); ++place)
        if (state == FormatPattern("%s_%i", entry.screenName, place)) return place;
    return 0;
}

// A firefly missing from the list is still detached from its visual parent and from its owner
// screen.
void GHintSystem::RemoveFromScreen(GHintFirefly* firefly)
{
    if (!firefly) return;
    auto found = std::find(mScreenFireflies.begin(), mScreenFireflies.end(), firefly);
    if (found != mScreenFireflies.end()) mScreenFireflies.erase(found);
    GVObject* visual = firefly->GetRootVisual();
    // The firefly owns its visual again once it hangs in no tree.
    if (visual && visual->GetParent()) (void)GVObject::RemoveChild(visual->GetParent(), visual).release();
    if (GGameScreen* screen = firefly->GetOwnerScreen()) screen->RemoveObject(firefly);
}

// Matching is by owner screen, not hint screen name. Each RemoveFromScreen erases the found
// firefly from mScreenFireflies, so the search loop ends once none is left.
void GHintSystem::DeleteNotTakenFirefly(GGameScreen* screen)
{
    if (!screen) return;
    GIWorldLevel* level = CurrentWorldLevel();
    for (;;)
    {
        auto found = std::find_if(mScreenFireflies.begin(), mScreenFireflies.end(),
                                  [&](const GHintFirefly* f) { return f->GetOwnerScreen() == screen; });
        if (found == mScreenFireflies.end()) return;
        GHintFirefly* firefly = *found;
        RemoveFromScreen(firefly);
        // With no level, the firefly is only detached and not deleted.
        if (level) level->DeleteObject(firefly);
    }
}

// For example, a countdown of 500 lowered by 16 per call is still 4 after 31 calls and reaches -12
// on the 32nd, which returns true. Because it disarms, it returns true only once.
bool GHintSystem::CountDownRecharge(int32_t elapsed)
{
    if (!mRechargeArmed) return false;
    mRechargeCountdown -= elapsed;
    if (mRechargeCountdown > 0) return false;
    mRechargeArmed = false;
    return true;
}

// ---- The panel ----------------------------------------------------------------------------------------

bool GHintSystem::Seat(GHintFirefly* firefly)
{
    GRightPanel* panel = GLogicalMediator::Instance().GetRightPanel();
    // No panel and a full panel both give a negative place.
    const int place = panel ? panel->FirstFreePlace() : -1;
    if (place < 0) return false;
    panel->SetFirefly(place, firefly);
    // Recorded so that ForgetLevel and Spend can find the firefly's place again.
    mPanelFireflies.push_back(firefly);
    return true;
}

void GHintSystem::AddFireflyToPanel()
{
    GRightPanel* panel = GLogicalMediator::Instance().GetRightPanel();
    GIWorldLevel* level = CurrentWorldLevel();
    if (!panel || !panel->HasFreeFireflyPlace() || !level) return;
    // A caught firefly goes straight into the level rather than onto a screen, so it never enters
    // mScreenFireflies or counts toward the level limit.
    GHintFirefly* firefly = GHintFirefly::Create(GHintFirefly::kCaught);
    level->AddObject(firefly);
    GVObject::SetPositionInRoot(firefly->GetRootVisual(), panel->GetFreePlacePosition());
    GVObject::SetDepth(firefly->GetRootVisual(), 1000.0f);
    // The free place was checked above, so the result of Seat is not needed.
    Seat(firefly);
}

bool GHintSystem::MoveFireflyToPanel(GHintFirefly* firefly)
{
    GRightPanel* panel = GLogicalMediator::Instance().GetRightPanel();
    if (!firefly || !panel || !panel->HasFreeFireflyPlace()) return false;
    RemoveFromScreen(firefly);
    Seat(firefly);
    // A catch always restarts the countdown at the full addition time.
    ArmRecharge(true);
    return true;
}

// Arms only when the top flagged screen has no way out and is below mMaxOnScreen. Without
// `restart`, a countdown already running keeps its remaining time.
void GHintSystem::ArmRecharge(bool restart)
{
    GIWorldLevel* level = CurrentWorldLevel();
    GGameScreen* screen = level ? level->FindTopFlaggedScreen() : nullptr;
    if (!screen || !screen->IsNoWayOut() || CountFirefliesOnScreen(screen) >= mMaxOnScreen) return;
    if (mRechargeArmed && !restart) return;
    mRechargeArmed = true;
    mRechargeCountdown = mAdditionTime;
}

void GHintSystem::SavePanelCount()
{
    GRightPanel* panel = GLogicalMediator::Instance().GetRightPanel();
    TPrefsDB* prefs = PlayerPrefs();
    if (!prefs) return;
    int count = 0;
    // Counts every occupied place, whoever seated the firefly there; with no panel the count saved
    // is 0.
    for (int place = 0; panel && place < GRightPanel::kPlaces; ++place)
        if (panel->GetFirefly(place)) ++count;
    prefs->SetInt(kPanelHintCount, count, kCurrentPlayer, true);
}

void GHintSystem::ForgetPanelCount()
{
    if (TPrefsDB* prefs = PlayerPrefs()) prefs->SetInt(kPanelHintCount, 0, kCurrentPlayer, true);
}

void GHintSystem::Spend(GHintFirefly* firefly)
{
    // Erase-remove drops every copy of the pointer.
    mPanelFireflies.erase(std::remove(mPanelFireflies.begin(), mPanelFireflies.end(), firefly),
                          mPanelFireflies.end());
    if (GRightPanel* panel = GLogicalMediator::Instance().GetRightPanel())
    {
        for (int place = 0; place < GRightPanel::kPlaces; ++place)
            if (panel->GetFirefly(place) == firefly) panel->SetFirefly(place, nullptr);
        panel->ClearHovered();
    }
    // The firefly a catch made due may have found every place taken and gone for good: the place freed
    // now brings one again, a while later, as a catch does.
    ArmRecharge(false);
}

// ---- Using a firefly ----------------------------------------------------------------------------------

void GHintSystem::UseFirefly(GHintFirefly* firefly)
{
    // Nothing happens without a current screen or a firefly, and the firefly stays unspent.
    GIWorldLevel* level = CurrentWorldLevel();
    GGameScreen* screen = level ? level->GetCurrentScreen() : nullptr;
    if (!firefly || !screen) return;
    GHintTextPanel* texts = GLogicalMediator::Instance().GetHintTextPanel();
    // A mini-game that has started and is not complete gives its own hint; if ShowHint refuses,
    // the firefly is kept.
    if (auto* puzzle = TypeCast<GMinigame>(screen); puzzle && puzzle->IsStarted() && !puzzle->IsComplete())
    {
        if (!puzzle->ShowHint()) return;
        int32_t x = -1;
        int32_t y = -1;
        // With no skip dot, x stays negative and the firefly only opens and closes where it is.
        puzzle->ShowSkipDot(x, y);
        if (x < 0)
            firefly->OpenClose();
        else
            firefly->BeginFly(TVec2(float(x), float(y)), "disappear");
        Spend(firefly);
        return;
    }
    // First the listed items on the current screen only. A result of 0 means the row is busy:
    // nothing is shown and the firefly stays. A result of 2 falls through to the next choices.
    const int32_t listed = HintForListedItem(firefly, true);
    if (listed == 0) return;
    if (listed == 1)
    {
        Spend(firefly);
        return;
    }
    // On a level screen the choices go on: the whole list, then held items, then the point of
    // interest, then the hint text.
    if (screen->IsLevelScreen())
    {
        if (HintForListedItem(firefly, false) == 1 || HintForHeldItem(firefly) ||
            HintForPointOfInterest(firefly))
        {
            Spend(firefly);
            return;
        }
        // With no hint text, nothing is shown and the firefly is not spent.
        if (mHintText.IsEmpty()) return;
        if (texts) texts->ShowText(mHintText);
        firefly->OpenClose();
        Spend(firefly);
        return;
    }
    // Off a level screen there is no whole-list search and no hint text. When nothing gives a
    // hint, "hint_do_nothing" is shown and the firefly is kept.
    if (HintForHeldItem(firefly) || HintForPointOfInterest(firefly))
    {
        Spend(firefly);
        return;
    }
    if (texts) texts->ShowText("hint_do_nothing");
}

void GHintSystem::PointAt(GHintFirefly* firefly, GGameObject* object)
{
    GIWorldLevel* level = CurrentWorldLevel();
    GGameScreen* screen = level ? level->GetCurrentScreen() : nullptr;
    float x = 0.0f;
    float y = 0.0f;
    if (screen) screen->GetObjectHintPoint(x, y, object);
    // Without a current screen the firefly flies to (0, 0).
    firefly->BeginFly(TVec2(x, y), "fly_around");
}

void GHintSystem::ShowScreenHint(GHintFirefly* firefly, const GGameScreen* screen)
{
    if (GHintTextPanel* texts = GLogicalMediator::Instance().GetHintTextPanel())
        texts->ShowText(screen->GetHintKey());
    firefly->OpenClose();
}

int32_t GHintSystem::HintForListedItem(GHintFirefly* firefly, bool currentScreenOnly)
{
    GIWorldLevel* level = CurrentWorldLevel();
    GGameScreen* current = level ? level->GetCurrentScreen() : nullptr;
    GFindItemsPanel* row = GLogicalMediator::Instance().GetFindItemsPanel();
    // A missing screen or row returns 2, so UseFirefly moves on to its other choices.
    if (!current || !row) return 2;
    std::vector<GNameId> listed;
    const bool ready = currentScreenOnly ? row->CollectListedItemsOnScreen(listed, current->GetNameId())
                                         : row->CollectListedItems(listed);
    if (!ready) return 0;
    if (listed.empty()) return 2;
    // A random listed item is picked; each call may point at a different one.
    const int32_t pick = GLogicalMediator::Instance().RandomInt(0, static_cast<int32_t>(listed.size()) - 1);
    GGameObject* object = level->FindObject(listed[size_t(pick)]);
    GGameScreen* home = object ? object->GetOwnerScreen() : nullptr;
    if (!home) return 2;
    if (home->GetNameId() == current->GetNameId())
    {
        PointAt(firefly, object);
        return 1;
    }
    // An item whose home is a level screen gets the screen's hint text rather than a pointer to a
    // way there. Otherwise the firefly points at the object on this screen that leads to the home,
    // and falls back to the text when there is none.
    GGameObject* leading = home->IsLevelScreen() ? nullptr : current->FindObjectLeadingTo(home);
    if (leading)
        PointAt(firefly, leading);
    else
        ShowScreenHint(firefly, home);
    return 1;
}

// Two passes over the held items. The first looks for a drop target, or a way to the screen
// holding it, on the current screen. The second looks for any screen of the level that accepts the
// item.
bool GHintSystem::HintForHeldItem(GHintFirefly* firefly)
{
    GIWorldLevel* level = CurrentWorldLevel();
    GGameScreen* current = level ? level->GetCurrentScreen() : nullptr;
    GItemPanel* inventory = GLogicalMediator::Instance().GetItemPanel();
    if (!current || !inventory) return false;
    // Each pass starts with ResetIteration, because NextItem goes on from wherever the last pass
    // stopped.
    inventory->ResetIteration();
    while (GGameObject* item = inventory->NextItem())
    {
        GGameObject* target = current->FindDropTarget(item);
        if (!target)
            if (GGameScreen* holder = current->FindDropTargetScreen(item))
                target = current->FindObjectLeadingTo(holder);
        if (target)
        {
            PointAt(firefly, target);
            return true;
        }
    }
    inventory->ResetIteration();
    while (GGameObject* item = inventory->NextItem())
        if (GGameScreen* owner = level->FindAcceptingItemOwner(item))
        {
            ShowScreenHint(firefly, owner);
            return true;
        }
    return false;
}

bool GHintSystem::HintForPointOfInterest(GHintFirefly* firefly)
{
    GIWorldLevel* level = CurrentWorldLevel();
    GGameObject* object = level ? level->FindObject(mPointOfInterest) : nullptr;
    GGameScreen* current = level ? level->GetCurrentScreen() : nullptr;
    GGameScreen* home = object ? object->GetOwnerScreen() : nullptr;
    if (!home || !current) return false;
    // When the object is at another location, the firefly shows that location's hint text. At the
    // same location, it points at the object itself when it is on this screen, or else at the way
    // to its screen.
    if (ParentOrSelf(current)->GetNameId() != ParentOrSelf(home)->GetNameId())
    {
        ShowScreenHint(firefly, home);
        return true;
    }
    GGameObject* target = home == current ? object : current->FindObjectLeadingTo(home);
    if (target)
        PointAt(firefly, target);
    else
        ShowScreenHint(firefly, home);
    return true;
}

// ---- Saved game ---------------------------------------------------------------------------------------

void GHintSystem::SaveState(TiXmlElement* root) const
{
    if (!root) return;
    // Each call appends one "hint_system" element at the end of the root.
    TiXmlElement* element = root->InsertEndChild(TiXmlElement("hint_system"))->ToElement();
    // Only the count of caught fireflies is saved; LoadState creates that many anew.
    WriteIntAttribute(element, "hint_on_panel", static_cast<int32_t>(mPanelFireflies.size()));
    for (const GHintFirefly* firefly : mScreenFireflies)
    {
        TiXmlElement* child = element->InsertEndChild(TiXmlElement("firefly"))->ToElement();
        const GGameScreen* screen = firefly->GetOwnerScreen();
        // A firefly with no owner screen is written with an empty screen name, which LoadState
        // skips.
        WriteStrAttribute(child, "screen", screen ? screen->GetName() : str());
        WriteStrAttribute(child, "place", firefly->GetStartState());
    }
    WriteStrAttribute(element, "hint_text", mHintText);
    WriteStrAttribute(element, "poiID", mPointOfInterest.GetName());
    // What the next choices and the next firefly depend on, so a restored game goes on as it would
    // have without the restore.
    if (mRechargeArmed) WriteIntAttribute(element, "recharge", mRechargeCountdown);
    // A lastPlace of 0 means no place was ever chosen, so that entry is left out.
    for (const TScreenPlaces& entry : mScreenPlaces)
        if (entry.lastPlace != 0)
        {
            TiXmlElement* child = element->InsertEndChild(TiXmlElement("last_place"))->ToElement();
            WriteStrAttribute(child, "screen", entry.screenName);
            WriteIntAttribute(child, "place", entry.lastPlace);
        }
}

void GHintSystem::LoadState(const TiXmlElement* root)
{
    // Without a "hint_system" element, the current state stays exactly as it is.
    const TiXmlElement* element = root ? root->FirstChildElement("hint_system") : nullptr;
    if (!element) return;
    // The screens restored before this may have offered themselves: the save says which wait where.
    GIWorldLevel* level = CurrentWorldLevel();
    // Deletes from the back; each RemoveFromScreen shrinks the vector, so the loop ends.
    while (!mScreenFireflies.empty())
    {
        GHintFirefly* firefly = mScreenFireflies.back();
        RemoveFromScreen(firefly);
        if (level) level->DeleteObject(firefly);
    }
    // The offers chose places: the save's choices hold instead.
    for (TScreenPlaces& entry : mScreenPlaces)
        entry.lastPlace = 0;
    int32_t onPanel = 0;
    // Bounded by 0 and kPlaces, with 0 as the default.
    ReadSavedInt(element, "hint_on_panel", 0, int32_t(GRightPanel::kPlaces), onPanel);
    // These fireflies are added to any already seated, because mPanelFireflies is not cleared
    // here.
    for (int32_t i = 0; i < onPanel; ++i)
        AddFireflyToPanel();
    GNameIdRegistry& names = GNameIdRegistry::Instance();
    for (const TiXmlElement* child = element->FirstChildElement("firefly"); child;
         child = child->NextSiblingElement("firefly"))
    {
        str screen;
        str place;
        ReadStrAttribute(child, "screen", screen);
        // An older save has no place: the firefly gets a new one.
        ReadStrAttribute(child, "place", place);
        // A screen the level cannot find drops its firefly. PlaceFirefly still checks the
        // per-screen limit, but not the per-level one.
        if (GGameScreen* found =
                level && !screen.IsEmpty() ? level->FindScreen(names.GetId(screen)) : nullptr)
            PlaceFirefly(false, found, place);
    }
    ReadStrAttribute(element, "hint_text", mHintText);
    str poi;
    ReadStrAttribute(element, "poiID", poi);
    // An empty name restores the null ID, meaning no point of interest.
    mPointOfInterest = poi.IsEmpty() ? GNameId() : names.GetId(poi);
    int32_t recharge = 0;
    // The recharge is armed exactly when "recharge" is read, bounded by 0 and the addition time,
    // or by 0 alone when that time is negative.
    mRechargeArmed = ReadSavedInt(element, "recharge", 0, std::max(mAdditionTime, 0), recharge);
    mRechargeCountdown = recharge;
    for (const TiXmlElement* child = element->FirstChildElement("last_place"); child;
         child = child->NextSiblingElement("last_place"))
    {
        str screen;
        ReadStrAttribute(child, "screen", screen);
        // An entry for an unknown screen changes nothing; the place is bounded by 1 and the
        // screen's state count.
        for (TScreenPlaces& entry : mScreenPlaces)
            if (entry.screenName == screen)
                ReadSavedInt(child, "place", 1, entry.stateCount, entry.lastPlace);
    }
}
