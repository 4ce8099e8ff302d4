#pragma once

// The firefly hint system as the level world uses it: the hint text and the point of interest the
// goals set, and the offer of a screen that has just come into view, where fireflies may settle.
// The mediator answers it while one is registered. Main thread only.

#include "core/str.h"
#include "game/flow/name_registry.h"

class GGameScreen;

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
};
