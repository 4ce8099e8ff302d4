#pragma once

// The hint-text panel of the in-game HUD: a remark or hint, localised and split into up to three
// lines revealed one after the other, held and faded. When a goal is to follow the remark, its end
// starts a countdown after which the goal panel reveals the goal. Owned by the control window.

#include "core/str.h"

class GHintTextPanel
{
public:
    virtual ~GHintTextPanel() = default;

    // Shows the localised text of the key; an empty key only starts the goal countdown when a goal
    // is to follow.
    virtual void ShowText(const KV50::str& key) = 0;
    // Set just before a text whose end reveals the next goal.
    virtual void SetGoalFollows(bool follows) = 0;
};
