/*
 * Carries out each command a scene script issues. Every Execute first calls TryReplay and returns
 * when the recorded command counts as done; some commands reset a result or flag before that call,
 * so the value RestoreState writes survives. Commands that wait are finished from Update, which
 * the scene manager's tick calls: a timer runs down, a woken flag set through a visual's state-end
 * notification is checked, or a panel or the movie player is polled. SaveAttributes and
 * RestoreState carry a recorded result or how far a wait had come.
 */
#include "game/flow/scenes/scene_commands.h"

#include "core/log.h"
#include "core/time_source.h"
#include "game/flow/game_sound_manager.h"
#include "game/flow/level.h"
#include "game/flow/level_lua_api.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/flow/tutorial.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hud/find_items_panel.h"
#include "game/world/hud/game_wnd.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/hud/item_panel.h"
#include "game/world/hud/right_panel.h"
#include "game/world/save_attributes.h"
#include "ui/window.h"

#include <tinyxml.h>

#include <algorithm>
#include <limits>
#include <memory>

using namespace KV50;

namespace
{

GLogicalMediator& Mediator()
{
    return GLogicalMediator::Instance();
}

GLevel* Level()
{
    return GBaseCommand::CurrentLevel();
}

// The level's "CPP_" functions, for the commands that act as they do; null without a level.
GLevelLuaApi* Api()
{
    GLevel* level = Level();
    return level ? &level->GetLuaApi() : nullptr;
}

GGameObject* FindObject(const str& name)
{
    GLevel* level = Level();
    return level ? level->FindObject(GNameIdRegistry::Instance().GetId(name)) : nullptr;
}

GGameScreen* FindScreen(const str& name)
{
    GLevel* level = Level();
    return level ? level->FindScreen(GNameIdRegistry::Instance().GetId(name)) : nullptr;
}

// The rows that pass a missing name by silently still log it (in a level: without one, nothing is
// there to find).
GGameObject* FindObject(const GBaseCommand& command, const str& name)
{
    GGameObject* object = FindObject(name);
    if (!object && Level()) command.LogMissing("object", name);
    return object;
}

GGameScreen* FindScreen(const GBaseCommand& command, const str& name)
{
    GGameScreen* screen = FindScreen(name);
    if (!screen && Level()) command.LogMissing("screen", name);
    return screen;
}

// Registers the command's wake-up for the end of the state on the visual. When the visual has no such
// state nothing would ever wake the command: that is logged and the command finishes at the next tick
// (`woken` set), so the scene does not wait for good.
void AwaitState(GBaseCommand* command, GVObject* visual, GNameId object, const str& state, bool& woken)
{
    // AddEndStateNotify answers false when the visual has no such state; a null visual takes the
    // same path.
    if (visual &&
        visual->GetStates().AddEndStateNotify(state, std::make_unique<GSceneCommandNotify>(object, command)))
        return;
    GICommandListener* scene = command->GetScene();
    LogLine(str::Format("Scene %d: %s waits for state \"%s\" of \"%s\", which it does not have",
                        scene ? scene->GetSceneId() : 0, command->GetClassName(), state.CStr(),
                        visual ? visual->GetName().CStr() : ""));
    woken = true;
}

// Whether the level's script has the function that the command calls by name. Without it the command
// ends its scene (the log line names the command and the function) and the level goes on: a call of a
// missing function would end the program.
bool LevelHasFunction(GBaseCommand* command, const char* call, const str& function)
{
    GLevel* level = Level();
    if (level && HasLuaFunction(&level->GetScript(), function.CStr())) return true;
    command->FinishWithError(
        1, str::Format("%s calls \"%s\", which the level script does not have", call, function.CStr()));
    return false;
}

// Finishes a command whose awaited state has ended.
void FinishWhenWoken(GBaseCommand* command, bool& woken)
{
    if (!woken) return;
    // Cleared before Finish, so a later tick does not finish the command a second time.
    woken = false;
    command->Finish();
}

} // namespace

// ---- Waits --------------------------------------------------------------------------------------------

C_cmWait::C_cmWait(GICommandListener* scene, int32_t low, int32_t high)
    : GBaseCommand(scene),
      mRemaining(low == high ? low : Mediator().RandomInt(std::min(low, high), std::max(low, high))),
      mLongest(std::max({low, high, 0}))
{
}

// Only records the command; the wait runs down in Update, with mRemaining drawn in the constructor
// between the smaller and the larger bound, or taken as is when both are equal.
void C_cmWait::Execute()
{
    TryReplay();
}

void C_cmWait::SaveAttributes(TiXmlElement& element, bool waitedOn) const
{
    // Clamped at 0: a wait already overdrawn is saved as 0, and the restore then finishes it at
    // its first tick.
    if (waitedOn) WriteIntAttribute(&element, "remaining", std::max(mRemaining, 0));
}

bool C_cmWait::RestoreState(const TiXmlElement* element)
{
    // No attribute means it was saved while its scene was not waiting on it, so it counts as done.
    // Otherwise the wait resumes; a saved value that ReadSavedInt does not take within 0 to
    // mLongest leaves the constructor's draw. Example: cmWait(1000, 3000) saved at 1200 resumes
    // with 1200; one saved as 5000, above mLongest 3000, waits afresh.
    if (!element->Attribute("remaining")) return true;
    int32_t remaining = 0;
    if (ReadSavedInt(element, "remaining", 0, mLongest, remaining)) mRemaining = remaining;
    return false;
}

void C_cmWait::Update(int32_t elapsed)
{
    // Example: 40 left with ticks of 16 gives 24, then 8, then -8, which finishes on the third
    // tick; a wait of 0 or less finishes on the first.
    mRemaining -= elapsed;
    if (mRemaining < 1) Finish();
}

// ---- Screens ------------------------------------------------------------------------------------------

void C_cmShowScreen::Execute()
{
    if (TryReplay()) return;
    GLevelLuaApi* api = Api();
    // Without a level nothing is shown or hidden and nothing is logged.
    if (!api) return;
    // The lookup only logs a missing name; hiding and showing go by the name itself, also when no
    // screen was found.
    const GGameScreen* screen = FindScreen(*this, mScreen);
    if (!mShow)
    {
        api->HideScreen(mScreen);
        return;
    }
    // Showing the screen calls its "on show" state function.
    if (screen && !screen->GetOnShowStateFunction().IsEmpty() &&
        !LevelHasFunction(this, "cmShowScreen", screen->GetOnShowStateFunction()))
        return;
    api->ShowScreen(mScreen);
}

void C_cmEnableScreen::Execute()
{
    if (TryReplay()) return;
    // The lookup serves the log line only; EnableScreen acts by name, as the level API calls of
    // the object commands below do.
    FindScreen(*this, mScreen);
    if (GLevelLuaApi* api = Api()) api->EnableScreen(mScreen, mEnable);
}

void C_cmSetCanClose::Execute()
{
    if (TryReplay()) return;
    // Acts only on a screen that was found, as the next two commands do; a missing one is only
    // logged.
    if (GGameScreen* screen = FindScreen(*this, mScreen)) screen->SetCanClose(mFlag);
}

void C_cmScreenSuccess::Execute()
{
    if (TryReplay()) return;
    if (GGameScreen* screen = FindScreen(*this, mScreen)) screen->OnSuccess();
}

void C_cmSendMessageScreen::Execute()
{
    if (TryReplay()) return;
    if (GGameScreen* screen = FindScreen(*this, mScreen)) screen->OnMessage(mMessage);
}

void C_cmEnableCurScreen::Execute()
{
    if (TryReplay()) return;
    GLevel* level = Level();
    // Acts on the level's current screen, whatever its name; without a level or a current screen
    // nothing happens.
    if (GGameScreen* screen = level ? level->GetCurrentScreen() : nullptr) screen->SetEnabled(mEnable);
}

// ---- Visual states ------------------------------------------------------------------------------------

GVObject* C_cmSetAnimState::FindVisual()
{
    GVObject* visual = nullptr;
    // mKind picks the owner: 0 an object, 1 a screen, 2 the right panel's root; any other value
    // finds nothing and fails below.
    if (mKind == 0)
    {
        GGameObject* object = FindCommandObject(mName);
        if (!object) return nullptr;
        visual = object->GetRootVisual();
    }
    else if (mKind == 1)
    {
        GGameScreen* screen = FindCommandScreen(mName);
        if (!screen) return nullptr;
        visual = screen->GetRootVisual();
    }
    else if (mKind == 2)
    {
        if (GRightPanel* panel = Mediator().GetRightPanel()) visual = panel->GetRoot();
    }
    // A non-empty child name narrows the search to that child of the root visual.
    if (visual && !mChild.IsEmpty()) visual = GVObject::FindChild(visual, mChild);
    if (!visual) FinishWithError(1, "visual object not found!");
    return visual;
}

void C_cmSetAnimState::Execute()
{
    if (TryReplay()) return;
    if (GVObject* visual = FindVisual()) GVObject::SetState(visual, mState, -1);
}

void C_cmSetAnimStateAndWait::Execute()
{
    // Reset before TryReplay, so every run, replayed or not, starts unwoken.
    mWoken = false;
    if (TryReplay()) return;
    GVObject* visual = FindVisual();
    // Without a scene neither a wake-up is registered nor the state set.
    if (!visual || !GetScene()) return;
    // Registered before the state is set, so an end that SetState reports straight away is not
    // missed.
    AwaitState(this, visual, GNameIdRegistry::Instance().GetId(mName), mState, mWoken);
    // When AwaitState has already set mWoken the visual lacks the state, so it is not set.
    if (!mWoken) GVObject::SetState(visual, mState, -1);
}

void C_cmSetAnimStateAndWait::Update(int32_t)
{
    FinishWhenWoken(this, mWoken);
}

void C_cmSetAnimStateAndWait::SaveAttributes(TiXmlElement& element, bool waitedOn) const
{
    MarkWaitedOn(element, waitedOn);
}

// ---- Objects ------------------------------------------------------------------------------------------

void C_cmDeleteObject::Execute()
{
    // Reset before TryReplay, because RestoreState then writes the recorded result into mResult
    // and a skipped command must keep it.
    mResult = false;
    if (TryReplay()) return;
    if (GGameObject* object = FindCommandObject(mObject)) mResult = Mediator().RemoveObject(object);
}

void C_cmDeleteObject::SaveAttributes(TiXmlElement& element, bool) const
{
    // Written whether or not the scene waits on it, so the replayed command answers the script as
    // the first run did.
    element.SetAttribute("success", mResult ? 1 : 0);
}

bool C_cmDeleteObject::RestoreState(const TiXmlElement* element)
{
    int32_t success = 0;
    // A missing attribute leaves 0, read as false; the command counts as done either way.
    ReadIntAttribute(element, "success", success);
    mResult = success != 0;
    return true;
}

void C_cmEnableObject::Execute()
{
    if (TryReplay()) return;
    FindObject(*this, mObject);
    if (GLevelLuaApi* api = Api()) api->EnableObject(mObject, mMask, mEnable);
}

void C_cmPutObject::Execute()
{
    if (TryReplay()) return;
    GGameObject* object = FindObject(*this, mObject);
    GGameObject* target = FindObject(*this, mTarget);
    // Both names must resolve; Level() is not null here, since the lookups found objects through
    // it.
    if (object && target) Level()->PlaceObjectOn(target, object, mText);
}

void C_cmSetEnterCursorType::Execute()
{
    if (TryReplay()) return;
    FindObject(*this, mObject);
    if (GLevelLuaApi* api = Api()) api->SetEnterMouseCursor(mObject, mKind);
}

void C_cmSetAcceptDrag::Execute()
{
    if (TryReplay()) return;
    if (GGameObject* object = FindCommandObject(mObject))
        object->SetAcceptDrag(GNameIdRegistry::Instance().GetId(mAccepted));
}

void C_cmSetVisibleObject::Execute()
{
    if (TryReplay()) return;
    FindObject(*this, mObject);
    if (GLevelLuaApi* api = Api()) api->SetVisible(mObject, mVisible);
}

void C_cmSetShowOwnerScreenState::Execute()
{
    if (TryReplay()) return;
    FindObject(*this, mObject);
    if (GLevelLuaApi* api = Api()) api->SetShowOwnerScreenState(mObject, mState);
}

void C_cmSetCanCloseFromOwner::Execute()
{
    if (TryReplay()) return;
    GGameObject* object = FindObject(*this, mObject);
    // An object without an owner screen is passed by without a log line.
    if (GGameScreen* screen = object ? object->GetOwnerScreen() : nullptr) screen->SetCanClose(mFlag);
}

void C_cmSendMessageObject::Execute()
{
    // Starts at 0, which is the answer when the object is missing.
    mAnswer = 0;
    if (TryReplay()) return;
    if (GGameObject* object = FindCommandObject(mObject)) mAnswer = object->OnMessage(mMessage);
}

void C_cmTakeItem::Execute()
{
    if (TryReplay()) return;
    FindObject(*this, mObject);
    if (GLevelLuaApi* api = Api()) api->TakeItem(mObject);
}

void C_cmAddItemAndWait::Execute()
{
    mWoken = false;
    if (TryReplay()) return;
    GGameObject* object = FindCommandObject(mObject);
    if (!object) return;
    // The object exists but has no root visual, so the take state could never be awaited.
    if (!object->GetRootVisual())
    {
        FinishWithError(1, "visual object not found!");
        return;
    }
    if (!GetScene()) return;
    // Waits for the take state on the object's root visual, registered before the take starts.
    AwaitState(this, object->GetRootVisual(), object->GetNameId(), GItemPanel::kDefaultTakeState, mWoken);
    if (mWoken) return;
    // Api() is not null here: the object was found through the level.
    GLevelLuaApi* api = Api();
    if (mMode == 1)
        api->TakeAsItem(mObject);
    else if (mMode == 2)
        api->TakeItem(mObject);
    else
    {
        // Nothing would take the object and end its state: the scene goes on at the next tick.
        LogLine(str::Format("cmAddItemAndWait(\"%s\", %d): no such mode", mObject.CStr(), mMode));
        mWoken = true;
    }
}

void C_cmAddItemAndWait::Update(int32_t)
{
    FinishWhenWoken(this, mWoken);
}

// ---- Find items ---------------------------------------------------------------------------------------

void C_cmAddFindItems::Execute()
{
    mCallFailed = false;
    // RestoreState sets mResumed when the saved element carried the waiting mark: the level call
    // was made before the save, so only the wait for the panel is taken up again.
    if (TryReplay() || mResumed) return;
    GLevel* level = Level();
    if (!level)
    {
        // Without a level the flag makes the next tick finish the command.
        mCallFailed = true;
        return;
    }
    if (!LevelHasFunction(this, "cmAddFindItems", "AddFindItems")) return;
    // A zero answer from CallLuaFunctionText counts as failure, and the next tick finishes the
    // command instead of polling the panel.
    if (CallLuaFunctionText(&level->GetScript(), "AddFindItems", mArgument) == 0) mCallFailed = true;
}

void C_cmAddFindItems::Update(int32_t)
{
    GFindItemsPanel* panel = Mediator().GetFindItemsPanel();
    // Finishes once the call failed, there is no panel, or the panel is no longer busy.
    if (mCallFailed || !panel || !panel->IsBusy()) Finish();
}

void C_cmAddFindItems::SaveAttributes(TiXmlElement& element, bool waitedOn) const
{
    MarkWaitedOn(element, waitedOn);
}

bool C_cmAddFindItems::RestoreState(const TiXmlElement* element)
{
    mResumed = WasWaitedOn(element);
    // A waited-on command is not done and resumes its wait; any other counts as done.
    return !mResumed;
}

// ---- Texts --------------------------------------------------------------------------------------------

void C_cmShowHintGoalText::Execute()
{
    if (TryReplay()) return;
    GHintTextPanel* hints = Mediator().GetHintTextPanel();
    GGoalPanel* goals = Mediator().GetGoalPanel();
    GICommandListener* scene = GetScene();
    // Hiding hides the hint panel and resets the goal entries; the scene's goal texts stay.
    if (!mShow)
    {
        if (hints) hints->Hide();
        if (goals) goals->ResetEntries();
    }
    else
    {
        // A non-empty goal replaces the scene's goal texts with this goal and remark.
        if (scene && !mGoal.IsEmpty())
        {
            if (goals) goals->ResetEntries();
            scene->ClearGoalTexts();
            scene->SetGoalTexts(mGoal, mRemark);
        }
        // Remark and goal: the remark shows with the panel told that a goal follows; remark only:
        // it shows alone; goal only: the goal panel updates.
        if (!mRemark.IsEmpty() && !mGoal.IsEmpty())
        {
            if (hints)
            {
                hints->SetGoalFollows(true);
                hints->ShowText(mRemark);
            }
        }
        else if (!mRemark.IsEmpty())
        {
            if (hints) hints->ShowText(mRemark);
        }
        else if (!mGoal.IsEmpty())
        {
            if (goals) goals->Update(true);
        }
    }
    // The hint goes to the scene in both branches whenever it is non-empty.
    if (scene && !mHint.IsEmpty()) scene->SetHintText(mHint);
}

void C_cmShowRemark::Execute()
{
    // -1 marks that no remark of this command is on show; it stays when the panel is missing, the
    // key is empty or the command was replayed.
    mTextNumber = -1;
    if (TryReplay()) return;
    GHintTextPanel* hints = Mediator().GetHintTextPanel();
    if (!hints) return;
    hints->ShowText(mKey);
    // The panel's count of texts given, taken right after showing, identifies this remark for
    // SaveAttributes.
    if (!mKey.IsEmpty()) mTextNumber = hints->GetTextsGiven();
}

void C_cmShowRemark::SaveAttributes(TiXmlElement& element, bool) const
{
    const GHintTextPanel* hints = Mediator().GetHintTextPanel();
    // Saves "showing" only while the panel still shows this remark. Example: the count was 7 after
    // it; another remark raises it to 8, and this command no longer saves the mark.
    if (mTextNumber >= 0 && hints && hints->IsShowing() && hints->GetTextsGiven() == mTextNumber)
        element.SetAttribute("showing", 1);
}

bool C_cmShowRemark::RestoreState(const TiXmlElement* element)
{
    // No mark means done; a mark read as true makes the command show its remark again on restore.
    if (!element->Attribute("showing")) return true;
    bool showing = true;
    ReadSavedFlag(element, "showing", showing);
    return !showing;
}

void C_cmShowRemarkAndWait::Execute()
{
    if (TryReplay()) return;
    if (GHintTextPanel* hints = Mediator().GetHintTextPanel()) hints->ShowText(mKey);
}

void C_cmShowRemarkAndWait::Update(int32_t)
{
    GHintTextPanel* hints = Mediator().GetHintTextPanel();
    // Finishes when the panel is gone or no longer shows a text.
    if (!hints || !hints->IsShowing()) Finish();
}

void C_cmShowRemarkAndWait::SaveAttributes(TiXmlElement& element, bool waitedOn) const
{
    MarkWaitedOn(element, waitedOn);
}

void C_cmHideRemark::Execute()
{
    if (TryReplay()) return;
    if (GHintTextPanel* hints = Mediator().GetHintTextPanel()) hints->Hide();
}

void C_cmHideCurGoalText::Execute()
{
    if (TryReplay()) return;
    if (GICommandListener* scene = GetScene()) scene->ClearGoalTexts();
}

void C_cmTutMessage::Execute()
{
    if (TryReplay()) return;
    GLevel* level = Level();
    if (GITutorial* tutorial = level ? level->GetTutorial() : nullptr)
        tutorial->TutMessage(mId, mKind, mDelay);
}

// ---- Sound --------------------------------------------------------------------------------------------

void C_cmPlaySound::Execute()
{
    if (TryReplay()) return;
    GMSoundManager& sounds = GMSoundManager::Instance();
    // An unknown sound is logged and still handed to Play.
    if (!sounds.GetSoundTable().count(mSound)) LogMissing("sound", mSound);
    sounds.Play(mSound, mLoop, mFade);
}

void C_cmSwitchScheme::Execute()
{
    if (TryReplay()) return;
    GMSoundManager::Instance().SwitchToScheme(mScheme);
}

// ---- Movies -------------------------------------------------------------------------------------------

C_cmPlayVideo::~C_cmPlayVideo()
{
    // Detaches only while the player's listener is still this command, so a later command's
    // listener stays.
    if (!mListening) return;
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    GIMoviePlayer* player = mediator ? mediator->GetMoviePlayer() : nullptr;
    if (player && player->GetListener() == this) player->SetListener(nullptr);
}

void C_cmPlayVideo::Execute()
{
    // Set on every Execute, also for a replayed command; SaveAttributes measures the time seen
    // from it.
    mStartTime = GetEngineTimer();
    mEnded = false;
    if (TryReplay()) return;
    GIMoviePlayer* player = Mediator().GetMoviePlayer();
    if (!player)
    {
        // Nothing can play it: the scene goes on at the next tick.
        LogLine("cmPlayVideo(\"" + mVideo + "\"): there is no movie player");
        mEnded = true;
        return;
    }
    // mListening marks this command as the player's listener, for the destructor and for saving
    // the position.
    mListening = true;
    player->SetListener(this);
    // A position restored from "at" resumes the movie there; otherwise it plays from its start.
    if (mResumeAt > 0)
        player->ResumeMovie(mVideo, mMinimumTime, mResumeAt);
    else
        player->PlayMovie(mVideo, mMinimumTime, str());
}

void C_cmPlayVideo::Update(int32_t elapsed)
{
    mStartTime += static_cast<uint32_t>(elapsed);
    // mEnded, set by OnMovieEnd or when there is no player, finishes the command at the next tick.
    if (!mEnded) return;
    mEnded = false;
    Finish();
}

void C_cmPlayVideo::OnMovieEnd()
{
    GLogicalMediator& mediator = Mediator();
    // Inside a level the game window is made visible again if it is hidden when the movie ends.
    if (GGameWnd* window = mediator.IsInLevel() ? mediator.GetGameWindow() : nullptr)
        if (!window->HasFlags(KV50::kWindowVisible))
            window->SetFlags(window->GetFlags() | KV50::kWindowVisible);
    mEnded = true;
    // The listener is dropped only while it is still this command; clearing mListening then keeps
    // the destructor from touching the player.
    if (GIMoviePlayer* player = mediator.GetMoviePlayer())
        if (player->GetListener() == this) player->SetListener(nullptr);
    mListening = false;
}

void C_cmPlayVideo::SaveAttributes(TiXmlElement& element, bool waitedOn) const
{
    const uint32_t elapsed = GetEngineTimer() - mStartTime;
    // Done, it was seen (or could not be): the restore skips it, also when the save came soon after.
    element.SetAttribute("shown", IsDone() || (!mEnded && elapsed > kShownAfter) ? 1 : 0);
    // The position is kept only for the awaited command still listening, and only when the player
    // reports one of 0 or more.
    if (!waitedOn || !mListening) return;
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    const GIMoviePlayer* player = mediator ? mediator->GetMoviePlayer() : nullptr;
    if (const int32_t at = player ? player->GetMoviePosition() : -1; at >= 0)
        WriteIntAttribute(&element, "at", at);
}

bool C_cmPlayVideo::RestoreState(const TiXmlElement* element)
{
    // A saved position means the command was awaited: not done, resuming there when the value
    // reads; otherwise mResumeAt stays and the movie starts over.
    if (element->Attribute("at"))
    {
        int32_t at = 0;
        if (ReadSavedInt(element, "at", 0, std::numeric_limits<int32_t>::max(), at)) mResumeAt = at;
        return false;
    }
    int32_t shown = 0;
    // Without a position it is done only when "shown" reads non-zero; a missing attribute plays it
    // again.
    return ReadIntAttribute(element, "shown", shown) && shown != 0;
}

// ---- Well done ----------------------------------------------------------------------------------------

void C_cmWellDone::Execute()
{
    mWoken = false;
    if (TryReplay()) return;
    GRightPanel* panel = Mediator().GetRightPanel();
    // The effect is the "done_effects" child of the right panel's root; without it the command
    // fails.
    GVObject* effects =
        panel && panel->GetRoot() ? GVObject::FindChild(panel->GetRoot(), "done_effects") : nullptr;
    if (!effects)
    {
        FinishWithError(1, "visual object not found!");
        return;
    }
    if (!GetScene()) return;
    // No object ID goes with this wake-up; the notification finds the command by scene ID and
    // serial.
    AwaitState(this, effects, GNameId(), "well_done", mWoken);
    if (mWoken) return;
    // Used when there is no current screen visual; otherwise the effect goes to the centre of its
    // bounding box, so left 100, right 500, top 50 and bottom 250 give (300, 150).
    TVec2 position{512.0f, 384.0f};
    GLevel* level = Level();
    GGameScreen* screen = level ? level->GetCurrentScreen() : nullptr;
    if (GVObject* root = screen ? screen->GetRootVisual() : nullptr)
    {
        const GVBoundingBox& box = root->GetBoundingBox();
        position = TVec2{box.left + (box.right - box.left) * 0.5f, box.top + (box.bottom - box.top) * 0.5f};
    }
    GVObject::SetPositionInRoot(effects, position);
    // Sound and state come after the registration, so the end of "well_done" wakes the command.
    GMSoundManager::Instance().Play("well_done", false, 0);
    GVObject::SetState(effects, "well_done", -1);
}

void C_cmWellDone::Update(int32_t)
{
    FinishWhenWoken(this, mWoken);
}

void C_cmWellDone::SaveAttributes(TiXmlElement& element, bool waitedOn) const
{
    // Only the waiting mark is saved.
    MarkWaitedOn(element, waitedOn);
}
