#pragma once

// A piece of a mini-game: one visual object of the screen's tree (not owned) and the bookkeeping of
// the move and rotate animations that pieces play through named states. A piece clears `idle` when
// it starts an animation; the end-of-state command of that state calls EndMove or EndRotate, which
// commit what the state animated. A puzzle may save startAngle and startPosition while an animation
// runs, so that a save taken then records the state before it.

#include "core/vector.h"

#include <cstdint>

class GVObject;
class TiXmlElement;

class GMinigameObject
{
public:
    explicit GMinigameObject(GVObject* visual) : visual(visual) {}
    virtual ~GMinigameObject() = default;
    GMinigameObject(const GMinigameObject&) = delete;
    GMinigameObject& operator=(const GMinigameObject&) = delete;

    virtual void SaveState(TiXmlElement* element) = 0;
    // A null element is ignored.
    virtual void LoadState(const TiXmlElement* element) = 0;
    // The world rotation the state reached becomes the local one, and the visual alone goes back
    // to "normal" (which carries no rotation offset).
    virtual void EndRotate();
    // The state's offset, turned back by the world rotation, is added to the local position; the
    // whole tree goes back to "normal".
    virtual void EndMove();

    GVObject* visual;
    bool idle = true;
    int32_t startAngle = 0;
    KV50::TVec2 startPosition{0.0f, 0.0f};
    bool moving = false;
    bool rotating = false;
};

// The distance of two points computed in float and truncated.
int32_t PointDistance(const KV50::TVec2& a, const KV50::TVec2& b);

// A piece's whole-degree angle in radians, as the puzzles turn their visuals to it.
float PieceRadians(int32_t degrees);

// Flies the piece's visual to the target through its state "move_hint": the state's first animator
// gets the duration distance / speed (milliseconds, truncated) and, when it eases "obj_x" and "obj_y",
// the target as their end values. False, and nothing set, when the visual has no such state.
bool StartHintFlight(GVObject* visual, const KV50::TVec2& target, float speed);
