#pragma once

// The tutorial of a level as the in-game control window meets it: a shown tutorial message sees the
// pointer before the HUD and the level, and a modal one keeps it. Levels without a tutorial have none.
// Main thread only.

#include "ui/window.h"

class GTutorialManager
{
public:
    virtual ~GTutorialManager() = default;

    // True when the shown message takes the press (a modal message takes every press).
    virtual bool OnMouseDown(KV50::TPoint point) = 0;
    virtual bool OnMouseUp(KV50::TPoint point) = 0;
    // True when a message is shown and the point is over its panel.
    virtual bool OnMouseMove(KV50::TPoint point) = 0;
    virtual bool IsMessageShown() const = 0;
};
