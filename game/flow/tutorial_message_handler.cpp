/*
 * Carries each tutorial tip through idle, armed, ready, shown and done. Arm sets a delay; Tick
 * counts elapsed time and, once the delay has run out, asks CheckReady whether the tip may show.
 * Show marks the tip shown and hands its name, label and arrow flag to the panel. MarkDone stores
 * a flag under the tip's key in the current player's preferences, and IsSeen reads that flag back.
 * The kinds below decide readiness and showing from the current level's screen, the control
 * window's right panel and the hint system, all reached through a mediator that may be absent.
 */
#include "game/flow/tutorial_message_handler.h"

#include "core/prefs_db.h"
#include "game/flow/game_options.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/tutorial_panel.h"
#include "game/minigames/minigame.h"
#include "game/visual/type_info.h"
#include "game/world/game_screen.h"
#include "game/world/hint_system.h"
#include "game/world/hud/game_ctrl.h"
#include "game/world/hud/right_panel.h"

#include <algorithm>

using namespace KV50;

namespace
{

// The current player's profile.
constexpr int kPlayer = -2;

// Null when there is no mediator or the mediator has no level.
GLevel* CurrentLevel()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    return mediator ? mediator->GetLevel() : nullptr;
}

// Whether the player is on the screen of that name.
GGameScreen* CurrentScreenNamed(const char* name)
{
    // Null when there is no level, no current screen, or the screen has another name.
    GLevel* level = CurrentLevel();
    GGameScreen* screen = level ? level->GetCurrentScreen() : nullptr;
    return screen && screen->GetName() == str(name) ? screen : nullptr;
}

} // namespace

// The label is "txt_" followed by the name, so the name "abc" reads the label "txt_abc". The
// registered name ID keeps the original name for GetKey even after a kind changes mName.
GTutorialMessageHandler::GTutorialMessageHandler(int32_t id, const str& name, bool arrow)
    : mName(name), mId(id), mLabel(str("txt_") + name), mNameId(GNameIdRegistry::Instance().GetId(name)),
      mArrow(arrow)
{
}

void GTutorialMessageHandler::Show(GTutorialPanel& panel)
{
    mState = kShown;
    panel.ShowMessage(mName, mLabel, mArrow);
}

int32_t GTutorialMessageHandler::Tick(int32_t elapsed)
{
    // Any state other than armed comes back unchanged, so ticking a shown or done tip does
    // nothing.
    if (mState != kArmed) return mState;
    // A negative elapsed time counts as zero, and the count stops at the delay: with a delay of
    // 500, ticks of 300 and then 400 leave 300 and then 500.
    if (mElapsed < mDelay) mElapsed = std::min(mDelay, mElapsed + std::max(elapsed, 0));
    // At or past the delay: a restored tip has counted time but lost its delay.
    if (mElapsed >= mDelay) mState = CheckReady();
    return mState;
}

void GTutorialMessageHandler::Arm(int32_t delay)
{
    // Re-arming starts the count again from zero; a negative delay becomes 0, so the tip asks
    // CheckReady on its next tick.
    mState = kArmed;
    mDelay = std::max(delay, 0);
    mElapsed = 0;
}

void GTutorialMessageHandler::MarkDone()
{
    // The state turns done even when there are no game options; only the stored flag needs them.
    mState = kDone;
    if (GGameOptions* options = GGameOptions::Instance())
        options->GetPrefs().SetInt(GetKey(), 1, kPlayer, true);
}

bool GTutorialMessageHandler::IsSeen() const
{
    GGameOptions* options = GGameOptions::Instance();
    // Without game options no tip counts as seen.
    return options && options->GetPrefs().GetInt(GetKey(), 0, kPlayer) != 0;
}

void GTutorialMessageHandler::Restore(int32_t state, int32_t elapsed)
{
    // The saved state is taken as it is and mDelay is left alone; only a negative count is raised
    // to zero.
    mState = state;
    mElapsed = std::max(elapsed, 0);
}

void GTMH_tutFIREFLY::Show(GTutorialPanel& panel)
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    GGameCtrl* ctrl = mediator ? mediator->GetControlWindow() : nullptr;
    GRightPanel* right = ctrl ? ctrl->GetRightPanel() : nullptr;
    bool fireflyWaits = false;
    // Every right-panel place is scanned; without a right panel the loop never runs and the name
    // stays unchanged.
    for (int place = 0; right && place < GRightPanel::kPlaces; ++place)
        fireflyWaits = fireflyWaits || right->GetFirefly(place) != nullptr;
    // The suffix is added only while the name still equals the key, so showing again cannot add it
    // twice; the key used for the preferences keeps the plain name.
    if (fireflyWaits && mName == GetKey()) mName += "_PANEL";
    GTutorialMessageHandler::Show(panel);
}

int32_t GTMH_tutFIREFLY::CheckReady()
{
    // Stays armed, asking again on every tick, until the current screen is "gates_scr".
    return CurrentScreenNamed("gates_scr") ? kReady : kArmed;
}

void GTMH_tutINV_ITEM::Show(GTutorialPanel& panel)
{
    GLevel* level = CurrentLevel();
    // The base Show is bypassed here, so the state is set through Restore, which keeps the counted
    // time.
    Restore(kShown, GetElapsed());
    // The arrow shows when there is no level or nothing is being dragged.
    panel.ShowMessage(mName, GetLabel(), !level || !level->GetDragObject());
}

void GTMH_tutSKIP_MINIGAME::Show(GTutorialPanel& panel)
{
    GTutorialMessageHandler::Show(panel);
    GLevel* level = CurrentLevel();
    // The room is looked up by its registered name ID; without a level there is no room and no
    // firefly is placed.
    GGameScreen* room = level ? level->FindScreen(GNameIdRegistry::Instance().GetId("living_room")) : nullptr;
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    if (GHintSystem* hints = mediator ? mediator->GetHintSystem() : nullptr; hints && room)
        hints->TrySetFireflyToScreen(room, false);
}

int32_t GTMH_tutSKIP_MINIGAME::CheckReady()
{
    // Not on the puzzle's screen: the tip stays armed and asks again next tick.
    GGameScreen* screen = CurrentScreenNamed("minigame_puzzle_blocks_scr");
    if (!screen) return kArmed;
    // When the screen is not a mini-game, the tip is simply ready.
    if (auto* puzzle = TypeCast<GMinigame>(screen); puzzle && puzzle->IsComplete())
    {
        MarkDone();
        return kDone;
    }
    return kReady;
}
