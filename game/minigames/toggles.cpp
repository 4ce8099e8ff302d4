/*
 * Runs a panel of switches: a press turns the toggle under the pointer on, and the end of its
 * "turn_on" animation reports back to the puzzle through a notification command. Ordinary toggles
 * add to a running count, while a resetter, picked at random when the puzzle starts, switches the
 * whole panel off and clears the count. The mBusy flag blocks input from the press until a
 * "turn_on" or "turn_off" animation ends. The puzzle is solved when the count plus the resetters
 * equals the number of toggles. Saved state stores that count and each toggle's type and on flag,
 * and a restore checks both against the panel.
 */
#include "game/minigames/toggles.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/logical_mediator.h"
#include "game/minigames/minigame_host.h"
#include "game/visual/visual_object.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

#include <algorithm>

using namespace KV50;

KV_DEFINE_TYPE_INFO(GMinigameToggles, GMinigame, GGameScreen)

// ---- Toggles ------------------------------------------------------------------------------------------

void GToggle::TurnOn()
{
    // Does nothing when already on, so a repeated call neither replays the animation nor changes
    // state.
    if (on) return;
    GVObject::SetState(visual, "turn_on", -1);
    on = true;
}

void GToggle::TurnOff()
{
    // Does nothing when already off, so DoReset can call this on every toggle and only the lit
    // ones animate.
    if (!on) return;
    on = false;
    GVObject::SetState(visual, "turn_off", -1);
}

void GToggle::Highlight()
{
    if (!IsResetter() && !on) GVObject::SetState(visual, "highlight", -1);
}

void GToggle::SaveState(TiXmlElement* element)
{
    WriteIntAttribute(element, "type", type);
    // A resetter's on flag is not saved, because a resetter never stays lit once the reset runs.
    if (!IsResetter()) WriteIntAttribute(element, "turn_on", on ? 1 : 0);
}

void GToggle::LoadState(const TiXmlElement* element)
{
    if (!element) return;
    ReadSavedInt(element, "type", 0, 1, type);
    // Type is read first, within 0 to 1, because whether the on flag is read at all depends on it.
    if (!IsResetter()) ReadSavedFlag(element, "turn_on", on);
    // Shows the finished "turn_on_end" state so a restored lit toggle does not replay its
    // switching animation.
    if (on) GVObject::SetState(visual, "turn_on_end", -1);
}

bool GTurnOnCommand::Execute()
{
    // Runs when the toggle's "turn_on" animation ends, which is the point where the puzzle counts
    // the toggle or starts a reset.
    mPuzzle->OnTurnedOn(mToggle);
    return true;
}

bool GTurnOffCommand::Execute()
{
    // The same command is attached to every toggle, so each "turn_off" that ends clears the busy
    // flag.
    mPuzzle->OnTurnedOff();
    return true;
}

// ---- The puzzle ---------------------------------------------------------------------------------------

bool GMinigameToggles::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    if (!GMinigame::Load(description, name, levelScreen)) return false;
    // Toggles are looked up from "toggle_1" upward; a missing one fails the load rather than
    // leaving a gap in the panel.
    const int32_t count =
        ReadBoundedCount(*description, "toggles_count", 25, kTogglesRange, DescriptionSource());
    // A negative or oversized value is not rejected here; StartPuzzle then draws no resetters.
    mResetterCount = LuaBinding::ToInteger<int32_t>(description->GetNumber("toggle_reseter_count", 10));
    for (int32_t i = 1; i <= count; ++i)
    {
        GVObject* visual = GVObject::FindChild(GetRootVisual(), FormatPattern("toggle_%i", i));
        if (!visual)
        {
            LogLine(FormatPattern("Toggles puzzle \"%s\": \"toggle_%i\" is missing (it takes %d toggles)",
                                  name, i, count));
            return false;
        }
        auto toggle = std::make_unique<GToggle>(visual);
        // A switch that never ends would lock the panel for good.
        if (!visual->GetStates().AddEndStateNotify("turn_on",
                                                   std::make_unique<GTurnOnCommand>(toggle.get(), this)) ||
            !visual->GetStates().AddEndStateNotify("turn_off", std::make_unique<GTurnOffCommand>(this)))
        {
            LogLine(FormatPattern(
                "Toggles puzzle \"%s\": \"toggle_%i\" lacks the state \"turn_on\" or \"turn_off\"", name, i));
            return false;
        }
        // The toggle is kept as a raw pointer before ownership moves to the base class through
        // AddPiece.
        mToggles.push_back(toggle.get());
        AddPiece(std::move(toggle));
    }
    return true;
}

int32_t GMinigameToggles::ResetterCount() const
{
    return int32_t(
        std::count_if(mToggles.begin(), mToggles.end(), [](const GToggle* t) { return t->IsResetter(); }));
}

void GMinigameToggles::StartPuzzle()
{
    const size_t count = mToggles.size();
    if (mResetterCount < 0 || count < size_t(mResetterCount)) return;
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    // A draw that lands on a toggle that is already a resetter is repeated, so the loop ends with
    // exactly mResetterCount distinct resetters. For example, 10 resetters among 25 toggles leaves
    // 15 ordinary toggles.
    for (int32_t chosen = 0; chosen < mResetterCount;)
    {
        GToggle* toggle = mToggles[size_t(mediator.MTRandomReal53() * double(count))];
        if (toggle->IsResetter()) continue;
        toggle->type = 1;
        ++chosen;
    }
}

bool GMinigameToggles::OnMouseDown(TPoint point)
{
    GMinigame::OnMouseDown(point);
    if (!IsStarted() || IsComplete() || mBusy) return true;
    // Every piece this class adds is a GToggle, which is what makes the cast hold.
    auto* toggle = static_cast<GToggle*>(FindPiece(TopPieceAt(point)));
    // A press on a lit toggle is ignored and does not lock input.
    if (toggle && !toggle->on)
    {
        toggle->TurnOn();
        mBusy = true;
    }
    return true;
}

void GMinigameToggles::OnTurnedOn(GToggle* toggle)
{
    // mBusy stays set through the reset. The resetter itself is lit, so at least one "turn_off"
    // will end and clear it.
    if (toggle->IsResetter())
    {
        MinigameHost().PlaySound("slide_puzzle_nomove");
        DoReset();
        return;
    }
    MinigameHost().PlaySound("switch_puzzle_move_switch");
    ++mOpenedCount;
    mBusy = false;
    CheckSolved();
}

void GMinigameToggles::DoReset()
{
    // Clears the count before the toggles animate off, so the count never includes toggles that
    // are switching off.
    mOpenedCount = 0;
    for (GToggle* toggle : mToggles)
        toggle->TurnOff();
}

bool GMinigameToggles::OnMouseMove(TPoint point)
{
    if (!IsStarted() || IsComplete()) return true;
    GMinigame::OnMouseMove(point);
    const TVec2 at(float(point.x), float(point.y));
    GToggle* found = nullptr;
    // Hover goes to the first hit in load order, not necessarily the toggle drawn on top.
    for (GToggle* toggle : mToggles)
        if (toggle->visual->HitTest(at))
        {
            found = toggle;
            break;
        }
    HoverPiece(found);
    return true;
}

void GMinigameToggles::CheckSolved()
{
    // Only the resetters really drawn count: with fewer toggles than asked for there are none.
    if (mOpenedCount + ResetterCount() != int32_t(mToggles.size())) return;
    MinigameHost().SetCursorKind(kCursorNormal);
    OnComplete();
}

bool GMinigameToggles::ShowHint()
{
    // Refused while a switch animation is running, so highlight states do not overwrite "turn_on"
    // or "turn_off" mid-play.
    if (mBusy) return false;
    for (GToggle* toggle : mToggles)
        toggle->Highlight();
    return true;
}

void GMinigameToggles::DoSkip()
{
    for (GToggle* toggle : mToggles)
        if (!toggle->IsResetter()) toggle->TurnOn();
    OnComplete();
}

void GMinigameToggles::SaveState(TiXmlElement* element)
{
    GMinigame::SaveState(element);
    // Only a panel in progress writes its toggles; a finished or unstarted one has nothing to
    // restore.
    if (!element || !IsStarted() || IsComplete()) return;
    WriteIntAttribute(element, "opened_toggle", mOpenedCount);
    for (GToggle* toggle : mToggles)
        toggle->SaveState(AddChildElement(element, "toggle"));
}

bool GMinigameToggles::LoadState(const TiXmlElement* element)
{
    GMinigame::LoadState(element);
    if (!element || !IsStarted() || IsComplete()) return true;
    const uint32_t refused = RefusedSavedValues();
    // The count is limited to 0..toggle count. Its match with the lit toggles is checked further
    // down.
    ReadSavedInt(element, "opened_toggle", 0, int32_t(mToggles.size()), mOpenedCount);
    const TiXmlElement* saved = element->FirstChildElement("toggle");
    // Saved toggles are paired with the panel in order, and pairing stops when either list runs
    // out.
    for (size_t i = 0; i < mToggles.size() && saved; ++i, saved = saved->NextSiblingElement("toggle"))
        mToggles[i]->LoadState(saved);
    const int32_t on = int32_t(std::count_if(mToggles.begin(), mToggles.end(),
                                             [](const GToggle* t) { return !t->IsResetter() && t->on; }));
    // The start draws that many resetters, or none when there are fewer toggles: a forged panel of
    // resetters would leave one ordinary toggle to solve it.
    const bool drawn = mResetterCount >= 0 && mToggles.size() >= size_t(mResetterCount);
    if (RefusedSavedValues() != refused || ResetterCount() != (drawn ? mResetterCount : 0))
    {
        LogSavedGameLine(FormatPattern(
            "Toggles puzzle \"%s\": the saved state is broken (%s); the resetters are drawn "
            "again and the panel is switched off",
            GetName(),
            RefusedSavedValues() != refused
                ? str("a saved value is refused")
                : FormatPattern("%d resetters, not %d", ResetterCount(), drawn ? mResetterCount : 0)));
        // Types are cleared first because StartPuzzle keeps redrawing while it lands on a toggle
        // that is already a resetter.
        for (GToggle* toggle : mToggles)
            toggle->type = 0;
        StartPuzzle();
        DoReset();
        return true;
    }
    // Example: a save with 3 in the count but 4 ordinary toggles lit is switched off, and the
    // count returns to 0.
    if (on != mOpenedCount)
    {
        LogSavedGameLine(
            FormatPattern("Toggles puzzle \"%s\": the saved state is broken (%d toggles counted on, %d on); "
                          "the panel is switched off",
                          GetName(), mOpenedCount, on));
        DoReset();
    }
    return true;
}
