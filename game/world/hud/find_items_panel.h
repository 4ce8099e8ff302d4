#pragma once

// The find-items panel of the in-game HUD: the row of items the player is asked to find on the
// screens. Owned by the control window. The level hands it the names the script asks for and marks
// found what is taken; an ignore set hides names from the level's "all found" question.

#include "game/flow/name_registry.h"

#include <vector>

class TiXmlElement;

class GFindItemsPanel
{
public:
    virtual ~GFindItemsPanel() = default;

    // True while the row lists at least one item.
    virtual bool HasEntries() const = 0;
    // True while added entries are still arriving in the row.
    virtual bool IsBusy() const = 0;
    // Adds the names to the row (in order).
    virtual void AddItems(const std::vector<GNameId>& items) = 0;
    // The listed item is crossed out; false when the row does not list it.
    virtual bool MarkFound(GNameId item) = 0;
    virtual void AddIgnored(GNameId item) = 0;
    virtual void RemoveIgnored(GNameId item) = 0;
    virtual void ClearIgnored() = 0;
    // Appends the names the row still lists (without the ignored ones while the ignore list is
    // active); nothing while entries fly.
    virtual void CollectListedItems(std::vector<GNameId>& items) const = 0;
    // "find_items" and "find_items_ignore" under the root.
    virtual void SaveState(TiXmlElement* root) const = 0;
    virtual void LoadState(const TiXmlElement* root) = 0;
};
