/*
 * Holds a named set of item ids read from a Lua list and counts takes of those items. When the
 * count reaches the number of distinct items, the held action runs once. Load registers the set
 * with the current level for each item. The count is saved under an element named after the set.
 */
#include "game/world/find_items_set.h"

#include "game/flow/game_action.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

using namespace KV50;

GFindItemsSet::GFindItemsSet() = default;

GFindItemsSet::~GFindItemsSet() = default;

void GFindItemsSet::SetAction(GGameAction* action)
{
    if (!action)
    {
        (void)mAction.release();
        return;
    }
    // Passing the action already held does nothing, so it is not deleted by its own reset.
    if (mAction.get() != action) mAction.reset(action);
}

void GFindItemsSet::Load(TLuaTable* table, const str& name)
{
    mName = GNameIdRegistry::Instance().GetId(name);
    mItems.clear();
    if (!table || !table->IsTable()) return;
    GIWorldLevel* level = CurrentWorldLevel();
    TLuaObjectWrapper* key = nullptr;
    while (std::unique_ptr<TLuaObjectWrapper> value{table->Next(key)})
    {
        // Non-string entries and names with a null id are skipped, and repeated names count once
        // in the set.
        if (!value->IsString()) continue;
        const GNameId item = GNameIdRegistry::Instance().GetId(value->ToStr());
        if (item.IsNull()) continue;
        mItems.insert(item);
        if (level) level->RegisterFindItemsSet(item, this);
    }
    delete key;
}

bool GFindItemsSet::OnItemTaken(GNameId item)
{
    if (!mItems.count(item)) return false;
    // Any take of a member counts, so taking the same item again also adds one.
    ++mTaken;
    if (mAction && mTaken >= static_cast<int32_t>(mItems.size()))
    {
        // SetAction(nullptr) releases without deleting, so the local pointer becomes the action's
        // only owner. The field is cleared before Execute, so a take during the action cannot run
        // it again. The action is deleted after it runs.
        std::unique_ptr<GGameAction> action(mAction.get());
        SetAction(nullptr);
        action->Execute();
    }
    return true;
}

void GFindItemsSet::SaveState(TiXmlElement* parent) const
{
    // The count lands in an attribute of a child element named after the set.
    if (TiXmlElement* element = AddChildElement(parent, mName.GetName()))
        WriteIntAttribute(element, "take_items", mTaken);
}

bool GFindItemsSet::LoadState(const TiXmlElement* element)
{
    ReadSavedInt(element, "take_items", 0, static_cast<int32_t>(mItems.size()), mTaken);
    return true;
}
