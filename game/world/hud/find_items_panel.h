#pragma once

// The find-items panel of the in-game HUD: the row of items the player is asked to find on the
// screens. Owned by the control window.

class GFindItemsPanel
{
public:
    virtual ~GFindItemsPanel() = default;

    // True while the row lists at least one item.
    virtual bool HasEntries() const = 0;
};
