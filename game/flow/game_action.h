#pragma once

// A piece of level-script behaviour attached to a screen, an object, a find-items set or a goal
// target: a Lua function of the level script and a type that tells its owner when to run it. Actions
// are described in the level script's tables and created by their "action_class" through the game
// class factory.

#include "core/str.h"
#include "game/flow/name_registry.h"

#include <cstdint>
#include <memory>

namespace KV50
{
class TLuaFunction;
class TLuaTable;
} // namespace KV50

class GGameAction;
class GScene;

// The owner of an action that waits for it (a goal target). While the action's Lua function runs it
// is the level's action listener: the scenes that function starts, and the goal and hint texts it
// sets, go to it.
class GGameActionListener
{
public:
    virtual ~GGameActionListener() = default;
    // The action ran, or was given up.
    virtual void OnActionUsed() = 0;
    // A scene the action's function started: the listener waits for its end.
    virtual void SetScene(GScene*) {}
    virtual void ClearGoalTexts() {}
    virtual void SetGoalTexts(const KV50::str&, const KV50::str&) {}
    virtual void SetHintText(const KV50::str&) {}
    // Texts shown later, when another goal thread ends and this one's turn comes.
    virtual void SetLazyTexts(const KV50::str&, const KV50::str&) {}
    virtual void SetLazyPoi(const KV50::str&) {}
    virtual void SetLazyHint(const KV50::str&) {}
    virtual GNameId GetName() const { return GNameId(); }
};

class GGameAction
{
public:
    GGameAction();
    virtual ~GGameAction();
    GGameAction(const GGameAction&) = delete;
    GGameAction& operator=(const GGameAction&) = delete;

    // Makes the listener the level's action listener while the Lua function runs, then tells it the
    // action was used. False without a function.
    virtual bool Execute();
    // Deletes an action its owner let go of; one whose Execute is running (its Lua function gave it
    // up) is deleted when that Execute returns.
    static void Dispose(GGameAction* action);

    // Tells the listener the action was used without running it; false without a listener.
    virtual bool ReportUsed();
    // Reads "action" (a function, required), "action_type" (non-zero, required),
    // "action_destroy_on_execute" and "action_target"; false for a null table or what is required
    // missing.
    virtual bool Load(KV50::TLuaTable* table, bool oneUse);

    bool IsOneUse() const { return mOneUse; }
    GNameId GetOwner() const { return mOwner; }
    void SetOwner(GNameId owner) { mOwner = owner; }
    GNameId GetTarget() const { return mTarget; }
    int32_t GetType() const { return mType; }
    bool IsDestroyOnExecute() const { return mDestroyOnExecute; }
    GGameActionListener* GetListener() const { return mListener; }
    void SetListener(GGameActionListener* listener) { mListener = listener; }
    KV50::TLuaFunction* GetFunction() const { return mFunction.get(); }

protected:
    // The fields every action class reads.
    bool LoadCommon(KV50::TLuaTable& table, bool oneUse);

private:
    bool mOneUse = false;
    GNameId mOwner;
    GNameId mTarget;
    int32_t mType = 0;
    std::unique_ptr<KV50::TLuaFunction> mFunction;
    bool mDestroyOnExecute = false;
    GGameActionListener* mListener = nullptr;
    int32_t mRunning = 0;
    bool mDisposed = false;
};

// An action without a Lua function: running it only reports it used.
class GEmptyAction : public GGameAction
{
public:
    bool Execute() override;
    bool Load(KV50::TLuaTable* table, bool oneUse) override;
};
