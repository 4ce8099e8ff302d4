/*
 * Implements the shared piece bookkeeping and the small geometry helpers the puzzles use.
 * EndRotate and EndMove fold what a state animated into the visual's local data and clear the
 * flags. StartHintFlight aims a state's animator before entering that state.
 */
#include "game/minigames/minigame_object.h"

#include "core/matrix.h"
#include "game/visual/animators.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"

#include <cmath>

using namespace KV50;

void GMinigameObject::EndRotate()
{
    idle = true;
    visual->GetLocal().rotate = visual->GetWorld().rotate;
    GVObject::ApplyVDataUpdate(visual, kUpdateRotation, -1);
    GVObject::SetState(visual, "normal", 0);
    rotating = false;
}

void GMinigameObject::EndMove()
{
    idle = true;
    const GObjVData& offset = visual->GetStates().GetCurrentRecord();
    TVec2 shift(offset.delta_x, offset.delta_y);
    // The state's offset lies in the rotated frame; turning it by the negative world rotation
    // about the origin brings it into the local frame before it is added.
    RotatePointAround(shift, -visual->GetWorld().rotate, TVec2(0.0f, 0.0f));
    const GObjVData& local = visual->GetLocal();
    GVObject::SetPosition(visual, TVec2(local.delta_x + shift.x, local.delta_y + shift.y));
    GVObject::SetState(visual, "normal", -1);
    moving = false;
}

int32_t PointDistance(const TVec2& a, const TVec2& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float squares = dx * dx + dy * dy;
    const float distance = std::sqrt(squares);
    // Truncates toward zero: (0,0) and (3,4) give 5, while (0,0) and (1,1) give 1 from 1.414.
    return int32_t(distance);
}

float PieceRadians(int32_t degrees)
{
    // Computed in double and then narrowed: 90 gives about 1.5708.
    return float(double(degrees) * 3.1415927410125732 / 180.0);
}

bool StartHintFlight(GVObject* visual, const TVec2& target, float speed)
{
    GVStateData* state = visual ? visual->GetStates().FindState("move_hint") : nullptr;
    if (!state) return false;
    if (GVInterpolator* animator = state->GetAnimator(0))
    {
        const TVec2 from(visual->GetLocal().delta_x, visual->GetLocal().delta_y);
        const float dx = target.x - from.x;
        const float dy = target.y - from.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        // A non-positive speed gives a zero duration instead of a division by zero; a state
        // without a first animator is still entered.
        AimFlight(animator, speed > 0.0f ? FlightTime(distance / speed) : 0, target);
    }
    GVObject::SetState(visual, "move_hint", -1);
    return true;
}
