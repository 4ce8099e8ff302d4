#pragma once

// The goal panel of the in-game HUD: up to three goal texts, shown when the panel is open and
// revealed by a sweep when a new goal arrives; the goal button blinks while it is closed. The goals
// hand it their text keys. Owned by the control window.

#include "core/str.h"

#include <vector>

class TiXmlElement;

class GGoalPanel
{
public:
    virtual ~GGoalPanel() = default;

    // Replaces the texts and fills the lines at once.
    virtual void SetGoalTexts(const std::vector<KV50::str>& texts) = 0;
    // Replaces the texts and marks them changed: the lines take them at the next Update.
    virtual void SetPendingTexts(const std::vector<KV50::str>& texts) = 0;
    // Fills the lines when the panel is open and its texts changed; with `animate` a new goal is
    // announced (the sweep, or the blinking button while closed).
    virtual void Update(bool animate) = 0;
    // Every line back to its plain state.
    virtual void ResetEntries() = 0;
    // True while the panel is restored from a save (the goals then leave its texts alone).
    virtual bool IsLoading() const = 0;
    // "goal_panel" under the root.
    virtual void SaveState(TiXmlElement* root) const = 0;
    virtual void LoadState(const TiXmlElement* root) = 0;
};
