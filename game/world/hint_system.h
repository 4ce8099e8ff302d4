#pragma once

// The firefly hint system as the level uses it: the hint text and the point of interest the goals
// set, the offer of a screen that has just come into view, where fireflies may settle, the recharge
// the level counts down, and its part of the saved game. The mediator answers it while one is
// registered. Main thread only.

#include "core/str.h"
#include "game/flow/name_registry.h"

#include <cstdint>

namespace KV50
{
class TLuaTable;
}

class GGameScreen;
class TiXmlElement;

class GHintSystem
{
public:
    virtual ~GHintSystem() = default;

    // The text key of the current hint (the "dc_%s" remarks are built from it).
    virtual KV50::str GetHintText() const = 0;
    virtual void SetHintText(const KV50::str& text) = 0;
    // The object or screen a hint points at; the null ID for none.
    virtual GNameId GetPointOfInterest() const = 0;
    virtual void SetPointOfInterest(GNameId id) = 0;
    // The screen came into view; with `appear` a recharged firefly shows up on it.
    virtual void TrySetFireflyToScreen(GGameScreen* screen, bool appear) = 0;

    // The level script's "level_hints" (null when it has none).
    virtual void Configure(KV50::TLuaTable* levelHints) = 0;
    // Lowers an armed recharge by the elapsed time; true (and disarmed) once it ran out.
    virtual bool CountDownRecharge(int32_t elapsed) = 0;
    // The firefly not yet caught on the screen (any screen for null) goes.
    virtual void DeleteNotTakenFirefly(GGameScreen* screen) = 0;
    // One more hint asked for (a counter no rule reads).
    virtual void CountHint() = 0;
    // The fireflies on the hint panel, kept for the next level ("panelHintCount").
    virtual void SavePanelCount() = 0;
    // "hint_system" under the root.
    virtual void SaveState(TiXmlElement* root) const = 0;
    virtual void LoadState(const TiXmlElement* root) = 0;
};
