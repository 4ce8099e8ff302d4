/*
 * Runs the manacles lock-picking puzzle, in which each of two locks is picked with its own
 * hairpin. The player holds the hairpin and drags it over numbered zones. Releasing it on the zone
 * the lock's combination names next opens one pin; a wrong zone closes every pin of that lock. The
 * level script picks the active lock by message. Opening one lock hands control back with
 * OnSuccess, and having both open completes the puzzle. Hints open the next pin, a skip opens both
 * locks, and a restore that breaks the locks' rules closes both again.
 */
#include "game/minigames/manacles.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/game_action.h"
#include "game/flow/lua_calls.h"
#include "game/flow/name_registry.h"
#include "game/minigames/minigame_host.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

#include <algorithm>
#include <memory>

using namespace KV50;

namespace
{

// SetPosition picks an entry by position + 1: position 0 shows "hp_center" and position 4 shows
// "hp_left".
constexpr const char* kPositionStates[] = {"normal",   "hp_center", "hp_top",
                                           "hp_right", "hp_bottom", "hp_left"};

std::vector<int32_t> ReadCombination(TLuaTable& description, const char* field)
{
    std::vector<int32_t> combination;
    std::unique_ptr<TLuaTable> list{description.GetTable(field)};
    if (!list) return combination;
    for (int i = 1;; ++i)
    {
        // The value -1000 marks the list's end, so reading stops at the first missing or -1000
        // entry; an absent table gives an empty combination.
        const double value = list->GetNumberAt(i, -1000.0);
        if (value == -1000.0) break;
        combination.push_back(LuaBinding::ToInteger<int32_t>(value));
    }
    return combination;
}

int32_t CountOpen(const std::vector<GVObject*>& pins)
{
    int32_t open = 0;
    // Pins with no current state, or one of another name, are not counted.
    for (const GVObject* pin : pins)
        if (const GVStateData* state = pin->GetStates().GetCurrentState();
            state && state->GetName() == "open")
            ++open;
    return open;
}

} // namespace

KV_DEFINE_TYPE_INFO(GMinigameManacles, GMinigame, GGameScreen)

// ---- Hairpins ------------------------------------------------------------------------------------------

void GHairspin::SetPosition(int32_t value)
{
    // A value out of range keeps the old position but still applies its state again.
    if (value >= kNone && value <= 4) position = value;
    GVObject::SetState(visual, kPositionStates[position + 1], -1);
}

void GHairspin::SaveState(TiXmlElement* element)
{
    WriteIntAttribute(element, "STATE", position);
}

void GHairspin::LoadState(const TiXmlElement* element)
{
    if (!element) return;
    // The value starts at the current position, so whatever the read leaves unchanged re-applies
    // the position already held.
    int32_t value = position;
    ReadSavedInt(element, "STATE", kNone, 4, value);
    SetPosition(value);
}

// ---- Loading -------------------------------------------------------------------------------------------

bool GMinigameManacles::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    if (!GMinigame::Load(description, name, levelScreen)) return false;
    GVObject* root = GetRootVisual();
    // GetHairpin indexes this list by side, so the order in which the visuals are found decides
    // which hairpin serves which lock.
    for (GVObject* visual : FindNumberedVisuals(root, "hairspin_%i"))
    {
        auto hairpin = std::make_unique<GHairspin>(visual);
        mHairpins.push_back(hairpin.get());
        AddPiece(std::move(hairpin));
    }
    // With only one hairpin found, the log names "hairspin_2".
    if (mHairpins.size() < 2)
    {
        // Each lock is picked with its own hairpin.
        LogLine(FormatPattern("Manacles puzzle \"%s\": the hairpin \"hairspin_%d\" is missing", name,
                              int32_t(mHairpins.size()) + 1));
        return false;
    }
    // A zone's number is its place in this list plus one; ZoneUnderPointer returns it and the
    // combination is compared against it.
    mLocks[kLeft].zones = FindNumberedVisuals(root, "acc_rotate_hairspin_left_%i");
    mLocks[kRight].zones = FindNumberedVisuals(root, "acc_rotate_hairspin_right_%i");
    mLocks[kLeft].pins = FindNumberedVisuals(root, "lef_vk_%i");
    mLocks[kRight].pins = FindNumberedVisuals(root, "righ_vk_%i");
    // An empty combination makes a release check nothing, so that lock cannot open by the pointer.
    mLocks[kLeft].combination = ReadCombination(*description, "combinationOfOpenLeftLock");
    mLocks[kRight].combination = ReadCombination(*description, "combinationOfOpenRightLock");
    return true;
}

GHairspin* GMinigameManacles::GetHairpin(int32_t side) const
{
    // The unsigned cast turns a negative side into an out-of-range one, which gives null.
    return size_t(side) < mHairpins.size() ? mHairpins[size_t(side)] : nullptr;
}

// Only the hold flags are cleared; the pins, indices and open flags keep their values.
void GMinigameManacles::StartPuzzle()
{
    mLocks[kLeft].held = false;
    mLocks[kRight].held = false;
}

void GMinigameManacles::OnMessage(int32_t message)
{
    GMinigame::OnMessage(message);
    // Every other message goes only to the base handler.
    if (message != kSelectLeftMessage && message != kSelectRightMessage) return;
    mActive = message == kSelectLeftMessage ? kLeft : kRight;
    MinigameHost().TutMessage(kLockTip, 1, 0);
    // The selected hairpin is centred and the other is set to kNone.
    GetHairpin(mActive)->SetPosition(GHairspin::kCentre);
    GetHairpin(1 - mActive)->SetPosition(GHairspin::kNone);
}

// ---- Pointer -------------------------------------------------------------------------------------------

int32_t GMinigameManacles::ZoneUnderPointer(int32_t side, TPoint point) const
{
    const TLock& lock = mLocks[side];
    // Zones count only while the hairpin is held. The first zone that has a hit tester and lies
    // under the point wins.
    if (!lock.held) return kNoZone;
    for (size_t i = 0; i < lock.zones.size(); ++i)
        if (lock.zones[i]->GetHitTester() && VisualHitAt(lock.zones[i], point)) return int32_t(i + 1);
    return kNoZone;
}

void GMinigameManacles::DragHairpin(TPoint point)
{
    GIMinigameHost& host = MinigameHost();
    // The cursor is set only when it changes.
    if (host.GetCursorKind() != kCursorCarries) host.SetCursorKind(kCursorCarries);
    GetHairpin(mActive)->SetPosition(ZoneUnderPointer(mActive, point));
}

bool GMinigameManacles::OnMouseDown(TPoint point)
{
    if (!IsStarted() || IsComplete()) return GGameScreen::OnMouseDown(point);
    GMinigame::OnMouseDown(point);
    // An open lock has nothing left to pick until the script selects the other one.
    if (!IsStarted() || IsComplete() || mLocks[mActive].open) return true;
    if (VisualHitAt(GetHairpin(mActive)->visual, point))
    {
        // The held flag lets ZoneUnderPointer report zones, and mPressed sends later moves and the
        // release to the drag.
        mLocks[mActive].held = true;
        mPressed = true;
    }
    return true;
}

bool GMinigameManacles::OnMouseMove(TPoint point)
{
    if (!IsStarted() || IsComplete()) return GGameScreen::OnMouseMove(point);
    GMinigame::OnMouseMove(point);
    if (mPressed)
    {
        DragHairpin(point);
        return true;
    }
    if (mLocks[mActive].open) return true;
    // The hand cursor shows over the active hairpin while nothing is pressed.
    const int32_t kind = VisualHitAt(GetHairpin(mActive)->visual, point) ? kCursorHand : kCursorNormal;
    GIMinigameHost& host = MinigameHost();
    if (host.GetCursorKind() != kind) host.SetCursorKind(kind);
    return true;
}

bool GMinigameManacles::OnMouseUp(TPoint point)
{
    if (!IsStarted() || IsComplete()) return GGameScreen::OnMouseUp(point);
    GGameScreen::OnMouseUp(point);
    if (!mPressed) return true;
    TLock& lock = mLocks[mActive];
    GHairspin* hairpin = GetHairpin(mActive);
    // The index must lie within both the combination and the pins, because OpenNextPin indexes the
    // pins with it.
    if (!lock.open && size_t(lock.index) < lock.combination.size() && size_t(lock.index) < lock.pins.size())
    {
        // Combination {2, 4, 1} at index 0: a release on zone 2 opens pin 0 and moves on to index
        // 1, while a release on zone 3 recentres the hairpin and closes all pins.
        if (hairpin->position == lock.combination[size_t(lock.index)])
            OpenNextPin(false);
        else
        {
            hairpin->SetPosition(GHairspin::kCentre);
            CloseLock(lock);
            MinigameHost().PlaySound("lockpick_incorrect");
        }
    }
    // Every release drops the hold, whatever the result.
    lock.held = false;
    mPressed = false;
    // The cursor goes back to normal only when the lock is still closed and the pointer has left
    // the hairpin.
    if (!IsComplete() && !lock.open && !VisualHitAt(hairpin->visual, point))
        MinigameHost().SetCursorKind(kCursorNormal);
    return true;
}

void GMinigameManacles::CloseLock(TLock& lock)
{
    // Only the pins and the index go back; the open and held flags are the caller's business.
    for (GVObject* pin : lock.pins)
        GVObject::SetState(pin, "normal", -1);
    lock.index = 0;
}

void GMinigameManacles::OpenNextPin(bool byHint)
{
    TLock& lock = mLocks[mActive];
    GHairspin* hairpin = GetHairpin(mActive);
    // The caller must keep the index below the pin count; OnMouseUp and ShowHint check it first.
    GVObject::SetState(lock.pins[size_t(lock.index)], "open", -1);
    MinigameHost().PlaySound(byHint ? "plate_puzzle_correct" : "lockpick_correct");
    // On the last pin the index is not advanced, so an open lock keeps the index of its last pin,
    // as the restore rules expect.
    if (size_t(lock.index) + 1 < lock.combination.size())
    {
        ++lock.index;
        return;
    }
    GVObject::SetState(hairpin->visual, "disappear", -1);
    // The hairpin is gone: no position, without showing "normal" over its disappearing.
    if (byHint) hairpin->position = GHairspin::kNone;
    lock.open = true;
    CheckSolved();
}

void GMinigameManacles::CheckSolved()
{
    // This runs for every lock that is open, not only the one that just opened.
    for (int32_t side : {kLeft, kRight})
        if (mLocks[side].open)
        {
            GVObject::SetVisible(GetHairpin(side)->visual, false);
            MinigameHost().PlaySound("hand_cuff_opens");
        }
    // When both locks are open the puzzle completes and the cursor is reset; otherwise OnSuccess
    // follows.
    if (mLocks[kLeft].open && mLocks[kRight].open)
    {
        OnComplete();
        MinigameHost().SetCursorKind(kCursorNormal);
        return;
    }
    // Control goes back to the level script, which selects the other lock.
    OnSuccess();
}

// ---- Hints and skip ------------------------------------------------------------------------------------

bool GMinigameManacles::ShowHint()
{
    if (!IsStarted() || IsComplete()) return false;
    TLock& lock = mLocks[mActive];
    // Nothing is shown for an open lock or for an index that lies past the combination or the
    // pins.
    if (lock.open || size_t(lock.index) >= lock.combination.size() || size_t(lock.index) >= lock.pins.size())
        return false;
    // The hint first moves the hairpin to the correct zone, then opens the pin with the hint's
    // sound.
    GetHairpin(mActive)->SetPosition(lock.combination[size_t(lock.index)]);
    OpenNextPin(true);
    // After a hint opens a lock short of completion, the skip button is enabled when either lock
    // object holds an action.
    if (lock.open && !IsComplete() && GetSkipButton() &&
        (HoldsItem(LevelObject("acc_lock_1")) || HoldsItem(LevelObject("acc_lock_2"))))
        GetSkipButton()->SetEnabled(true);
    return true;
}

GGameObject* GMinigameManacles::LevelObject(const char* name)
{
    GIWorldLevel* level = CurrentWorldLevel();
    // The name is turned into an id for the lookup; without a current level this gives null.
    return level ? level->FindObject(GNameIdRegistry::Instance().GetId(name)) : nullptr;
}

bool GMinigameManacles::HoldsItem(const GGameObject* object)
{
    // An object counts as holding the item when it has an action; a null object holds nothing.
    return object && object->GetAction();
}

void GMinigameManacles::Skip()
{
    GGameObject* first = LevelObject("acc_lock_1");
    GGameObject* second = LevelObject("acc_lock_2");
    // A puzzle not yet started is started first when "acc_lock_1" exists and "acc_lock_2" holds an
    // action.
    if (!IsStarted() && first && HoldsItem(second)) OnMessage(kMinigameStartMessage);
    if (!IsStarted() || IsComplete()) return;
    DoSkip();
    // A skip that stopped early skipped nothing: the firefly-earned button stays.
    if (IsComplete() && GetSkipButton()) GetSkipButton()->SetEnabled(false);
}

void GMinigameManacles::DoSkip()
{
    if (!IsStarted() || IsComplete()) return;
    GIWorldLevel* level = CurrentWorldLevel();
    GNameIdRegistry& names = GNameIdRegistry::Instance();
    GGameObject* second = LevelObject("acc_lock_2");
    GGameObject* first = LevelObject("acc_lock_1");
    GGameScreen* screen = level ? level->FindScreen(names.GetId("minigame_manacles_scr")) : nullptr;
    // Any of the three objects missing stops the skip after logging, with nothing changed.
    if (!first || !second || !screen)
    {
        LogLine(FormatPattern("Manacles puzzle \"%s\": no skip without \"acc_lock_1\", \"acc_lock_2\" and "
                              "\"minigame_manacles_scr\"",
                              GetName()));
        return;
    }
    // When both objects hold an action the skip does nothing.
    if (HoldsItem(first) && HoldsItem(second)) return;
    if (HoldsItem(first) || HoldsItem(second))
    {
        // The screen's action is detached before the unique_ptr deletes it at the end of this
        // block, so the screen never points at a deleted action.
        if (GGameAction* action = screen->GetAction())
        {
            screen->SetAction(nullptr);
            std::unique_ptr<GGameAction> gone(action);
        }
        GGameObject* holder = HoldsItem(first) ? first : second;
        // Here too the holder drops the pointer before the block ends and the action is deleted.
        std::unique_ptr<GGameAction> item(holder->GetAction());
        holder->SetAction(nullptr);
    }
    // The level is not null here, because the screen was found through it.
    TScript* script = level->GetLevelScript();
    if (HasLuaFunction(script, "MGManaclesPrepareSkip"))
        CallLuaFunction(script, "MGManaclesPrepareSkip");
    else
        LogLine(FormatPattern(
            "Manacles puzzle \"%s\": the level script has no function \"MGManaclesPrepareSkip\"", GetName()));
    // For each pair whose brace's root visual is not visible, the manacle plays "opening" and will
    // start as "open"; a pair with a missing object is skipped.
    for (const auto& [brace, manacle] :
         {std::pair{"br_manacles_right", "manacles_2"}, std::pair{"br_manacles_left", "manacles_1"}})
    {
        GGameObject* braceObject = LevelObject(brace);
        GGameObject* manacleObject = LevelObject(manacle);
        if (!braceObject || !manacleObject || !braceObject->GetRootVisual()) continue;
        if (braceObject->GetRootVisual()->GetWorld().visible) continue;
        GVObject::SetState(manacleObject->GetRootVisual(), "opening", -1);
        manacleObject->SetStartState("open");
    }
    ConsumeItem(names.GetId("hairspin"));
    for (const char* name : {"hairspin_1", "hairspin_2"})
        if (GVObject* visual = GVObject::FindChild(GetRootVisual(), name))
            GVObject::SetVisible(visual, false);
    // Every pin shows open and both locks are flagged open. OnComplete is called directly, without
    // the sounds or OnSuccess of CheckSolved.
    for (TLock& lock : mLocks)
    {
        for (GVObject* pin : lock.pins)
            GVObject::SetState(pin, "open", -1);
        lock.open = true;
    }
    OnComplete();
}

// ---- Save ----------------------------------------------------------------------------------------------

void GMinigameManacles::SaveState(TiXmlElement* element)
{
    GMinigame::SaveState(element);
    // The base state is always written; the locks are written only while the puzzle is started and
    // unsolved, the same condition LoadState uses.
    if (!element || !IsStarted() || IsComplete()) return;
    // Hairpins are written in list order and read back in that order.
    TiXmlElement* hairpins = AddChildElement(element, "hairspinNode");
    for (GHairspin* hairpin : mHairpins)
        hairpin->SaveState(AddChildElement(hairpins, "hairspin"));
    TiXmlElement* game = AddChildElement(element, "gameNode");
    WriteIntAttribute(game, "isOpenLeftLock", mLocks[kLeft].open ? 1 : 0);
    WriteIntAttribute(game, "isOpenRightLock", mLocks[kRight].open ? 1 : 0);
    WriteIntAttribute(game, "index", mActive);
    WriteIntAttribute(game, "indexL", mLocks[kLeft].index);
    WriteIntAttribute(game, "indexR", mLocks[kRight].index);
    // The open-pin counts are saved apart from the indices; LoadState reads these same attribute
    // names.
    WriteIntAttribute(game, "countOpenControlLeft", CountOpen(mLocks[kLeft].pins));
    WriteIntAttribute(game, "coutnOpenControlRight", CountOpen(mLocks[kRight].pins));
}

bool GMinigameManacles::RestoredStateIsSound(str& why) const
{
    if (mActive != kLeft && mActive != kRight)
    {
        why = FormatPattern("the active lock %d", mActive);
        return false;
    }
    for (int32_t side : {kLeft, kRight})
    {
        const TLock& lock = mLocks[side];
        // The index stays on the last pin once the lock opened.
        const size_t pins = std::min(lock.combination.size(), lock.pins.size());
        // Index 0 is always accepted, even with no pins; with three pins, 0 .. 2 pass and 3 fails.
        if (lock.index < 0 || (lock.index > 0 && size_t(lock.index) >= pins))
        {
            why = FormatPattern("the %s lock's pin %d", side == kLeft ? "left" : "right", lock.index);
            return false;
        }
    }
    // A lock opens on its last pin.
    for (int32_t side : {kLeft, kRight})
    {
        const TLock& lock = mLocks[side];
        // With three pins an open lock must be at index 2; with no pins an open lock never passes.
        if (lock.open && size_t(lock.index) + 1 != std::min(lock.combination.size(), lock.pins.size()))
        {
            why =
                FormatPattern("the %s lock is open at pin %d", side == kLeft ? "left" : "right", lock.index);
            return false;
        }
    }
    // Both open is the puzzle solved, which a save of an unsolved one cannot hold.
    if (mLocks[kLeft].open && mLocks[kRight].open)
    {
        why = "both locks are open";
        return false;
    }
    return true;
}

void GMinigameManacles::ClearLocks()
{
    // The lock goes back to a fresh state: pins normal, index 0, not open, not held.
    for (TLock& lock : mLocks)
    {
        CloseLock(lock);
        lock.open = false;
        lock.held = false;
    }
    // The left lock becomes active, and both hairpins are shown again and centred.
    mActive = kLeft;
    mPressed = false;
    for (GHairspin* hairpin : mHairpins)
    {
        GVObject::SetVisible(hairpin->visual, true);
        hairpin->SetPosition(GHairspin::kCentre);
    }
}

bool GMinigameManacles::LoadState(const TiXmlElement* element)
{
    // The base state is read first; the locks are read only when the restored puzzle is started
    // and unsolved.
    GMinigame::LoadState(element);
    if (!element || !IsStarted() || IsComplete()) return true;
    // The refusal count is taken before the reads, so any read refused below shows up as a change.
    const uint32_t refused = RefusedSavedValues();
    if (const TiXmlElement* node = element->FirstChildElement("hairspinNode"))
    {
        const TiXmlElement* saved = node->FirstChildElement("hairspin");
        for (GHairspin* hairpin : mHairpins)
        {
            // When fewer hairpins are saved than exist, the remaining ones keep their current
            // state.
            if (!saved) break;
            hairpin->LoadState(saved);
            saved = saved->NextSiblingElement("hairspin");
        }
    }
    int32_t openLeft = 0;
    int32_t openRight = 0;
    if (const TiXmlElement* game = element->FirstChildElement("gameNode"))
    {
        ReadSavedFlag(game, "isOpenLeftLock", mLocks[kLeft].open);
        ReadSavedFlag(game, "isOpenRightLock", mLocks[kRight].open);
        // The index stays on the last pin once the lock opened.
        auto lastPin = [&](int32_t side)
        {
            const TLock& lock = mLocks[side];
            // The last usable pin index: three pins give 2, and none gives 0.
            return std::max(int32_t(std::min(lock.combination.size(), lock.pins.size())) - 1, 0);
        };
        ReadSavedInt(game, "index", kLeft, kRight, mActive);
        ReadSavedInt(game, "indexL", 0, lastPin(kLeft), mLocks[kLeft].index);
        ReadSavedInt(game, "indexR", 0, lastPin(kRight), mLocks[kRight].index);
        // The open-pin counts are bounded by the pin count, not by the index.
        ReadSavedInt(game, "countOpenControlLeft", 0, int32_t(mLocks[kLeft].pins.size()), openLeft);
        ReadSavedInt(game, "coutnOpenControlRight", 0, int32_t(mLocks[kRight].pins.size()), openRight);
    }
    str why = RefusedSavedValues() != refused ? str("a saved value is refused") : str();
    // A refused value or a broken rule closes both locks; the load still reports success.
    if (!why.IsEmpty() || !RestoredStateIsSound(why))
    {
        LogSavedGameLine(
            FormatPattern("Manacles puzzle \"%s\": the saved locks do not fit (%s); both locks close again",
                          GetName(), why));
        ClearLocks();
        return true;
    }
    for (int32_t side : {kLeft, kRight})
    {
        TLock& lock = mLocks[side];
        const int32_t open = side == kLeft ? openLeft : openRight;
        // The saved count, not the index, decides how many pins show open, starting from the first
        // pin.
        for (int32_t i = 0; i < open && size_t(i) < lock.pins.size(); ++i)
            GVObject::SetState(lock.pins[size_t(i)], "open", -1);
        // An open lock's hairpin is hidden again, as CheckSolved hid it.
        if (lock.open) GVObject::SetVisible(GetHairpin(side)->visual, false);
    }
    return true;
}
