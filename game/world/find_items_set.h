#pragma once

// A group of the level's find items: once all its items are taken, its action runs (once). The
// level makes one per entry of the level script's "find_items" (the key is the set's name), keeps
// them by name and deletes them; a goal target of type 201 hands the set its action. Main thread
// only.

#include "game/flow/name_registry.h"

#include <cstdint>
#include <memory>
#include <set>

namespace KV50
{
class TLuaTable;
}

class GGameAction;
class TiXmlElement;

class GFindItemsSet
{
public:
    GFindItemsSet();
    virtual ~GFindItemsSet();
    GFindItemsSet(const GFindItemsSet&) = delete;
    GFindItemsSet& operator=(const GFindItemsSet&) = delete;

    // A new action replaces the one held (which goes); null takes the held one out (its caller owns
    // it then).
    virtual void SetAction(GGameAction* action);

    // The name and the items: every string (or number) value of the table; each item is registered
    // with the level as belonging to this set.
    void Load(KV50::TLuaTable* table, const KV50::str& name);
    // Counts a taken item of the set (false for others); when all are counted the action runs and
    // goes.
    bool OnItemTaken(GNameId item);
    // A child of the parent named after the set, with "take_items".
    void SaveState(TiXmlElement* parent) const;
    bool LoadState(const TiXmlElement* element);

    GGameAction* GetAction() const { return mAction.get(); }
    GNameId GetNameId() const { return mName; }
    int32_t GetTakenCount() const { return mTaken; }
    const std::set<GNameId>& GetItems() const { return mItems; }

private:
    std::unique_ptr<GGameAction> mAction;
    GNameId mName;
    int32_t mTaken = 0;
    std::set<GNameId> mItems;
};
