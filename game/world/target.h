#pragma once

// A target of a goal: it names an object, a screen or a find-items set of the level and carries an
// action that it hands to it when its goal starts (by the action's type: below 100 an object, 100 to
// 199 a screen, 201 a set; 200 runs at once). When the player uses what the action waits for, the
// action runs and the target is done, unless the action's function started a scene: then the target
// waits for the scene's end. Once all its targets are done the goal is complete. Main thread only.

#include "core/str.h"
#include "game/flow/game_action.h"
#include "game/flow/name_registry.h"
#include "game/flow/scenes/scene.h"

#include <cstdint>
#include <memory>

namespace KV50
{
class TLuaTable;
}

class GGameGoal;
class GGoalEvidence;
class TiXmlElement;

class GTarget : public GGameActionListener, public GIEndSceneListener
{
public:
    GTarget();
    // Deletes an action it still holds; a scene it waits for forgets it.
    ~GTarget() override;

    // --- As the action's listener -------------------------------------------------------------------
    void OnActionUsed() override;
    void SetScene(GScene* scene) override;
    void ClearGoalTexts() override;
    void SetGoalTexts(const KV50::str& goalText, const KV50::str& remark) override;
    void SetHintText(const KV50::str& text) override;
    void SetLazyTexts(const KV50::str& goalText, const KV50::str& remark) override;
    void SetLazyPoi(const KV50::str& name) override;
    void SetLazyHint(const KV50::str& text) override;
    GNameId GetName() const override { return mName; }

    // --- Its own ------------------------------------------------------------------------------------
    // The action from the table (one-use; "action_class", "action", "action_type" ...) and "as_hint";
    // false without an action.
    virtual bool Load(const KV50::str& name, KV50::TLuaTable* table, GGameGoal* goal);
    // Hands the action out (or runs it, type 200); with "as_hint" the target becomes the hints'
    // point of interest.
    virtual void Activate();
    virtual void SetPoi(GNameId id);
    // A child of the goal's element named after the target.
    virtual void SaveState(TiXmlElement* goalElement);
    virtual bool LoadState(const TiXmlElement* element);
    // Done; counts for its goal once per activation (false when it did not count). The object or
    // screen it names counts it too, so that what the rooms hold tells which targets are done.
    virtual bool Complete();
    // Its goal taken up from what the restored level shows, without its saved state: done (its action
    // neither handed out nor run again) when the evidence shows it so, else activated. True when done.
    bool ResumeFromLevel(GGoalEvidence& evidence);

    // --- As a scene's end listener -------------------------------------------------------------------
    void OnSceneDestroyed() override;
    void OnSceneEnd() override;
    int32_t GetThreadIndex() const override;

    GGameGoal* GetGoal() const { return mGoal; }
    GGameAction* GetHeldAction() const { return mAction.get(); }
    bool IsActive() const { return mActive; }
    bool IsDone() const { return mDone; }
    GScene* GetScene() const { return mScene; }
    bool IsActionUsed() const { return mActionUsed; }
    int32_t GetActionType() const { return mActionType; }
    bool IsHint() const { return mAsHint; }
    // The scene stops reporting to this target (the goals are about to go).
    void ForgetScene();

private:
    // The object or screen the target names counts it as done.
    void CountOnReceiver() const;

    GGameGoal* mGoal = nullptr;
    GNameId mName;
    std::unique_ptr<GGameAction> mAction;
    bool mActive = false;
    bool mDone = false;
    GScene* mScene = nullptr;
    bool mActionUsed = false;
    int32_t mActionType = 0;
    bool mAsHint = false;
};
