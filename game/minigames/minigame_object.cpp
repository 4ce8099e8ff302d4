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
    return int32_t(distance);
}

float PieceRadians(int32_t degrees)
{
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
        const int32_t duration = speed > 0.0f ? int32_t(distance / speed) : 0;
        std::vector<int32_t>& times = animator->GetTimes();
        if (times.empty())
            times.push_back(duration);
        else
            times.back() = duration;
        if (auto* easing = TypeCast<GVAnimFunc>(animator))
        {
            if (GVAnimTrack* x = easing->FindTrack("obj_x"); x && !x->keys.empty()) x->keys.back() = target.x;
            if (GVAnimTrack* y = easing->FindTrack("obj_y"); y && !y->keys.empty()) y->keys.back() = target.y;
        }
    }
    GVObject::SetState(visual, "move_hint", -1);
    return true;
}
