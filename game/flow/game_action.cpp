/*
 * Loads an action's Lua function and common fields from a level table and runs it. Nested runs are
 * counted, so an action disposed from inside its own Lua function is deleted only after the
 * outermost Execute returns.
 */
#include "game/flow/game_action.h"

#include "game/flow/logical_mediator.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

using namespace KV50;

GGameAction::GGameAction() = default;

GGameAction::~GGameAction() = default;

bool GGameAction::LoadCommon(TLuaTable& table, bool oneUse)
{
    mType = LuaBinding::ToInteger<int32_t>(table.GetNumber("action_type", 0));
    // A missing or zero action_type fails the load; an empty action_target leaves the target as
    // the default name ID.
    if (mType == 0) return false;
    mDestroyOnExecute = table.GetBool("action_destroy_on_execute", false);
    mOneUse = oneUse;
    const str target = table.GetString("action_target", "");
    mTarget = target.IsEmpty() ? GNameId() : GNameIdRegistry::Instance().GetId(target);
    return true;
}

bool GGameAction::Load(TLuaTable* table, bool oneUse)
{
    if (!table) return false;
    mFunction.reset(table->GetFunction("action"));
    if (!mFunction) return false;
    return LoadCommon(*table, oneUse);
}

void GGameAction::Dispose(GGameAction* action)
{
    if (!action) return;
    // Deleting while mRunning is above 0 would free the object under Execute, so only the flag is
    // set here.
    if (action->mRunning > 0)
        action->mDisposed = true;
    else
        delete action;
}

bool GGameAction::Execute()
{
    if (!mFunction) return false;
    if (GIWorldLevel* level = CurrentWorldLevel()) level->SetActionListener(mListener);
    // A counter rather than a flag lets the function run Execute again from inside itself, and
    // deletion waits until the count is back to 0.
    ++mRunning;
    mFunction->Call();
    --mRunning;
    // The Lua function may have ended the level.
    if (GIWorldLevel* after = CurrentWorldLevel()) after->SetActionListener(nullptr);
    if (mDisposed)
    {
        // Given up while it ran: its owner reported it used already.
        if (mRunning == 0) delete this;
        // Returns without touching members and without reporting, since the object may be gone.
        return true;
    }
    if (mListener) mListener->OnActionUsed();
    return true;
}

bool GGameAction::ReportUsed()
{
    if (!mListener) return false;
    mListener->OnActionUsed();
    return true;
}

bool GEmptyAction::Execute()
{
    if (GetListener()) GetListener()->OnActionUsed();
    return true;
}

bool GEmptyAction::Load(TLuaTable* table, bool oneUse)
{
    return table && LoadCommon(*table, oneUse);
}
