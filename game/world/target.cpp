/*
 * Drives one target of a goal. Load builds its action from the Lua table. Activate hands that
 * action to the object, screen or find-items set of the target's name, by type range, or runs it
 * in place for type 200. The action's use completes the target, but a scene attached by SetScene
 * holds completion until that scene ends. Complete counts on the receiver and finishes the goal
 * once every target is counted. Texts, hints and points of interest go to the goal's thread when
 * the goal is a parallel root, and otherwise to the goal panel and the hint system.
 */
#include "game/world/target.h"

#include "core/log.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/world/find_items_set.h"
#include "game/world/game_goal.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/goal_evidence.h"
#include "game/world/hint_system.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

using namespace KV50;

namespace
{

bool InThread(const GGameGoal* goal)
{
    return goal && goal->GetMode() == GGameGoal::kInParallelRoot;
}

} // namespace

GTarget::GTarget() = default;

GTarget::~GTarget()
{
    // The scene is detached first, so it no longer reports its end to this target.
    ForgetScene();
    mAction.reset();
}

void GTarget::ForgetScene()
{
    // The listener is cleared only when it is this target, so another listener on the same scene
    // stays.
    if (mScene && mScene->GetEndListener() == this) mScene->SetEndListener(nullptr);
    mScene = nullptr;
}

bool GTarget::Load(const str& name, TLuaTable* table, GGameGoal* goal)
{
    mGoal = goal;
    mAction = GGameClassFactory::Instance().CreateAction(table, true);
    if (mAction)
    {
        mAction->SetListener(this);
        // mActionType is set only when an action was made.
        mActionType = mAction->GetType();
    }
    mName = GNameIdRegistry::Instance().GetId(name);
    // SaveState uses this name as its element, and AddChildElement writes nothing for such a name,
    // so the target would not be saved.
    if (!IsXmlElementName(name)) LogLine("Goal target \"" + name + "\": the name is no XML element name");
    mAsHint = table && table->GetBool("as_hint", false);
    // Without an action, Load answers false.
    return mAction != nullptr;
}

void GTarget::Activate()
{
    mActionUsed = false;
    mActive = true;
    if (!mAction) return;
    GIWorldLevel* level = CurrentWorldLevel();
    // Types below 100 go to an object, 100..199 to a screen, and 201 to a find-items set. After
    // release the target no longer holds the action, so a later Activate only resets the flags. A
    // receiver that is not found leaves the action with the target.
    if (mActionType < 100)
    {
        if (GGameObject* object = level ? level->FindObject(mName) : nullptr)
            object->SetAction(mAction.release());
    }
    else if (mActionType < 200)
    {
        if (GGameScreen* screen = level ? level->FindScreen(mName) : nullptr)
            screen->SetAction(mAction.release());
    }
    else if (mActionType == 200)
    {
        // The target keeps the action; running it may complete the target (and its goal) at once.
        const bool asHint = mAsHint;
        const GNameId name = mName;
        mAction->Execute();
        // The point of interest is set only when the run left the target active, that is, when the
        // action did not complete it.
        if (asHint && mActive) SetPoi(name);
        return;
    }
    else if (mActionType == 201)
    {
        if (GFindItemsSet* set = level ? level->FindFindItemsSet(mName) : nullptr)
            set->SetAction(mAction.release());
    }
    if (mAsHint) SetPoi(mName);
}

void GTarget::OnActionUsed()
{
    mActionUsed = true;
    // Completion needs the used action and no pending scene, whichever comes last; OnSceneEnd
    // covers the other order.
    if (!mScene) Complete();
}

void GTarget::SetScene(GScene* scene)
{
    // The old scene is released only when it differs from the new one and still listens to this
    // target.
    if (mScene && mScene != scene && mScene->GetEndListener() == this) mScene->SetEndListener(nullptr);
    mScene = scene;
    if (mScene) mScene->SetEndListener(this);
}

void GTarget::OnSceneDestroyed()
{
    // A destroyed scene is dropped without completing the target.
    mScene = nullptr;
}

void GTarget::OnSceneEnd()
{
    mScene = nullptr;
    if (mActionUsed) Complete();
}

int32_t GTarget::GetThreadIndex() const
{
    return mGoal ? mGoal->GetThreadIndex() : 0;
}

bool GTarget::Complete()
{
    // mDone is set even when Complete answers false. A target with no goal, or one already
    // inactive, counts nothing, so a second Complete cannot count twice.
    mDone = true;
    if (mActionType == 2 || mActionType == 3) GLogicalMediator::Instance().SyncDragPosition();
    if (!mGoal)
    {
        mActive = false;
        return false;
    }
    if (!mActive) return false;
    mActive = false;
    CountOnReceiver();
    if (mAsHint) SetPoi(GNameId());
    if (mGoal->IsDone()) return true;
    if (InThread(mGoal)) GGameGoal::SelectThread(mGoal);
    mGoal->CountFinishedTarget();
    // Of 3 targets, the third completion makes 3 >= 3 and completes the goal.
    if (mGoal->GetFinishedTargets() >= static_cast<int32_t>(mGoal->GetTargets().size())) mGoal->Complete();
    return true;
}

void GTarget::CountOnReceiver() const
{
    GIWorldLevel* level = CurrentWorldLevel();
    if (!level) return;
    // Types 200 and above have no receiver to count on.
    if (mActionType < 100)
    {
        // The action may have taken the object out of the level: its absence then tells the same.
        if (GGameObject* object = level->FindObject(mName)) object->CountGoalDone();
    }
    else if (mActionType < 200)
    {
        if (GGameScreen* screen = level->FindScreen(mName)) screen->CountGoalDone();
    }
}

bool GTarget::ResumeFromLevel(GGoalEvidence& evidence)
{
    // A target the evidence marks as done is set used, inactive and done without Complete, so
    // nothing is counted here; any other target is activated anew.
    if (!evidence.TakeDone(mName, mActionType))
    {
        Activate();
        return false;
    }
    mActionUsed = true;
    mActive = false;
    mDone = true;
    return true;
}

void GTarget::SetGoalTexts(const str& goalText, const str& remark)
{
    if (InThread(mGoal))
    {
        GGameGoal::SetThreadTexts(mGoal, goalText, remark);
        return;
    }
    GGoalPanel* panel = GLogicalMediator::Instance().GetGoalPanel();
    // Outside a thread, the panel takes only the goal text, and not while it is loading.
    if (panel && !panel->IsLoading()) panel->SetPendingTexts({goalText});
}

void GTarget::ClearGoalTexts()
{
    if (InThread(mGoal))
    {
        GGameGoal::ClearThreadTexts(mGoal);
        return;
    }
    if (GGoalPanel* panel = GLogicalMediator::Instance().GetGoalPanel()) panel->SetGoalTexts({});
}

void GTarget::SetHintText(const str& text)
{
    if (InThread(mGoal))
    {
        GGameGoal::SetThreadHint(mGoal, text);
        return;
    }
    if (GHintSystem* hints = GLogicalMediator::Instance().GetHintSystem()) hints->SetHintText(text);
}

void GTarget::SetPoi(GNameId id)
{
    if (InThread(mGoal))
    {
        GGameGoal::SetThreadPoi(mGoal, id);
        return;
    }
    if (GHintSystem* hints = GLogicalMediator::Instance().GetHintSystem()) hints->SetPointOfInterest(id);
}

void GTarget::SetLazyTexts(const str& goalText, const str& remark)
{
    // The lazy setters act only for thread goals and do nothing otherwise.
    if (InThread(mGoal)) GGameGoal::SetThreadLazyTexts(mGoal, goalText, remark);
}

void GTarget::SetLazyPoi(const str& name)
{
    if (InThread(mGoal)) GGameGoal::SetThreadLazyPoi(mGoal, name);
}

void GTarget::SetLazyHint(const str& text)
{
    if (InThread(mGoal)) GGameGoal::SetThreadLazyHint(mGoal, text);
}

void GTarget::SaveState(TiXmlElement* goalElement)
{
    // A name that is no XML element name gives no element, and then nothing of the target is
    // saved.
    TiXmlElement* element = AddChildElement(goalElement, mName.GetName());
    if (!element) return;
    WriteIntAttribute(element, "action_used", mActionUsed ? 1 : 0);
    WriteIntAttribute(element, "active", mActive ? 1 : 0);
    if (mScene) mScene->SaveState(element);
}

bool GTarget::LoadState(const TiXmlElement* element)
{
    // A flag that is absent or refused keeps its current value. An unused action is activated
    // again, which sets the flags anew.
    ReadSavedFlag(element, "action_used", mActionUsed);
    ReadSavedFlag(element, "active", mActive);
    if (!mActionUsed)
    {
        Activate();
        return true;
    }
    // A running scene comes back by a replay of its script against its saved history.
    const TiXmlElement* saved = element ? element->FirstChildElement("scene") : nullptr;
    if (!saved)
    {
        // Still active after its action ran, it waited for a scene the save does not hold.
        if (mActive)
        {
            LogLine(str("Goal target \"") + mName.GetName() +
                    "\": the save holds no scene for it to wait for; it counts as ended");
            OnSceneEnd();
        }
        return true;
    }
    GSceneManager& scenes = GSceneManager::Instance();
    GIWorldLevel* level = CurrentWorldLevel();
    // The scene is restored with the current level's number, or 0 without a level.
    GScene* scene = scenes.RestoreScene(saved, level ? level->GetNumber() : 0);
    if (!scene)
    {
        // Waiting for a scene that cannot come back would stop the goals for good: it counts as ended.
        const char* name = saved->Attribute("name");
        LogLine(str("Goal target \"") + mName.GetName() + "\": the scene \"" + (name ? name : "") +
                "\" cannot be restored; it counts as ended");
        OnSceneEnd();
        return true;
    }
    // The target becomes the scene's end listener before the scene is started, so the scene's end
    // reaches OnSceneEnd.
    SetScene(scene);
    scenes.StartScene(scene);
    return true;
}
