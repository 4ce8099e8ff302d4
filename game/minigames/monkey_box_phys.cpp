/*
 * Runs the monkey-box puzzle's physics. BuildWorld turns the static-box table into bodies placed
 * against the root and gives each of the six items a dynamic box at its start place. Grab, DragTo
 * and ReleaseJoint move one box at a time through a single mouse joint. Step advances the world,
 * moves the visuals and records the poses of sleeping boxes. The puzzle checks build on one
 * another: IsResting, then IsOnPan, then PanWeight and IsWellPlaced. The hint height lives at
 * namespace scope, so every instance shares it until ResetRunWideValues clears it.
 */
#include "game/minigames/monkey_box_phys.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/minigames/debug_phys_draw_effect.h"
#include "game/visual/visual_object.h"
#include "game/world/save_attributes.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>

using namespace KV50;

namespace
{

// One static box of the frame, in pixels: its centre's x is fixed on screen or, for the frame's
// sides, taken from the root; its y always from the root.
struct TStaticBox
{
    float halfWidth;
    float halfHeight;
    float friction;
    // When true, x is an offset added to the root's x; when false, it is an absolute screen x. For
    // example, row 11 with a root x of 512 gives 880 px, which is 6.875 m.
    bool xFromRoot;
    float x;
    // This offset is added to the root's y in every row.
    float yFromRoot;
};

// The shelf the boxes start on, the ledges, the pan walls, the pans' floor, the frame and the block
// under the shelf, in the order they are made.
constexpr TStaticBox kStaticBoxes[] = {
    {100.0f, 10.0f, 0.8f, false, 330.0f, 204.0f}, {7.0f, 6.0f, 0.0f, false, 489.0f, 113.0f},
    {12.0f, 6.0f, 0.0f, false, 484.0f, 17.0f},    {6.0f, 45.0f, 0.0f, false, 498.0f, 61.0f},
    {6.0f, 45.0f, 0.0f, false, 676.0f, 61.0f},    {13.0f, 6.0f, 0.0f, false, 691.0f, 17.0f},
    {6.0f, 45.0f, 0.0f, false, 708.0f, 61.0f},    {6.0f, 45.0f, 0.0f, false, 899.0f, 61.0f},
    {10.0f, 6.0f, 0.0f, false, 905.0f, 17.0f},    {200.0f, 6.4f, 0.8f, false, 703.0f, 97.0f},
    {10.0f, 300.0f, 0.0f, true, 368.0f, 16.0f},   {10.0f, 300.0f, 0.0f, true, -366.0f, 16.0f},
    {400.0f, 10.0f, 0.0f, true, 0.0f, -259.0f},   {400.0f, 10.0f, 0.8f, true, 0.0f, 253.0f},
    {20.0f, 65.0f, 0.8f, false, 489.0f, 178.0f},
};

// Per box, in pixels: the start x and y below the root, the solution x and y below the root (box0,
// box2, box4 on the right pan, the others on the left) and the hint x.
struct TBoxPlaces
{
    float startX;
    float startY;
    float solvedX;
    float solvedY;
    float hintX;
};

// The x values are absolute screen pixels, because the placing methods ignore rootX. Box0 starts
// at 330 px, which is 2.578125 m and lies inside the start area. It is solved at 795 px, which is
// 6.2109375 m and lies past the pan border on the right pan.
constexpr TBoxPlaces kBoxPlaces[MonkeyBoxPhys::kBoxCount] = {
    {330.0f, 99.0f, 795.0f, 24.0f, 795.0f},  {330.0f, 129.0f, 550.0f, 39.0f, 550.0f},
    {330.0f, 159.0f, 760.0f, 39.0f, 760.0f}, {390.0f, 99.0f, 585.0f, 24.0f, 585.0f},
    {390.0f, 129.0f, 830.0f, 39.0f, 830.0f}, {390.0f, 159.0f, 620.0f, 39.0f, 620.0f},
};

// The hint height below the root, in pixels.
constexpr float kHintY = -76.0f;
// IsResting compares the angular velocity (rad/s) and the speed (m/s) against this one threshold.
constexpr float kResting = 1.0f;

// The hint height of the run (metres), fixed by its first hint.
bool gHintHeightSet = false;
// HintOneBox sets this only on its first call, and later calls reuse it even when they are given a
// different rootY.
float gHintHeight = 0.0f;

// For example, 204 px becomes 1.59375 m.
float Metres(float pixels)
{
    return pixels / MonkeyBoxPhys::kScale;
}

} // namespace

// The gravity of +12 on y pulls downwards, because y grows down the screen. The bounds of (-1, -1)
// to (9, 7) metres are only stored.
MonkeyBoxPhys::MonkeyBoxPhys()
    : mWorld(std::make_unique<GPhysWorld>(TVec2(-1.0f, -1.0f), TVec2(9.0f, 7.0f), TVec2(0.0f, 12.0f), true))
{
    mWorld->SetWarmStarting(true);
    // Position correction is always on in GPhysWorld, so this call changes nothing.
    mWorld->SetPositionCorrection(true);
    mWorld->SetContinuousPhysics(true);
}

MonkeyBoxPhys::~MonkeyBoxPhys()
{
    // This clears the effect's link back to this object and removes the world's drawer before the
    // object goes away.
    AttachDebugDraw(nullptr);
}

void MonkeyBoxPhys::ResetRunWideValues()
{
    gHintHeightSet = false;
    gHintHeight = 0.0f;
}

bool MonkeyBoxPhys::HasHintHeight()
{
    return gHintHeightSet;
}

void MonkeyBoxPhys::BuildWorld(float rootX, float rootY)
{
    // The root is kept for InsideFrame when saves are loaded.
    mRootX = rootX;
    mRootY = rootY;
    for (const TStaticBox& row : kStaticBoxes)
    {
        GPhysBodyDef def;
        // For example, row 0 with a root y of 384 sits at 330 px and 588 px, which is (2.578125,
        // 4.59375) m.
        def.position = TVec2(Metres(row.xFromRoot ? rootX + row.x : row.x), Metres(rootY + row.yFromRoot));
        GPhysBody* body = mWorld->CreateBody(def);
        GPhysBoxDef box;
        box.halfWidth = Metres(row.halfWidth);
        box.halfHeight = Metres(row.halfHeight);
        box.friction = row.friction;
        body->CreateBoxShape(box);
    }
    // The old item bodies must leave the world before the items are replaced, or they would stay
    // behind with nothing referring to them.
    for (MonkeyBoxItem& item : mItems)
        DestroyBody(item);
    // This resets visuals, weights, sides and rested flags to their defaults, so SetVisual and the
    // Assign calls must come after BuildWorld.
    mItems.assign(size_t(kBoxCount), MonkeyBoxItem{});
    PlaceAtStart(rootX, rootY);
}

void MonkeyBoxPhys::DestroyBody(MonkeyBoxItem& item)
{
    if (!item.body) return;
    // The joint goes with the body it holds.
    if (mJoint && mJoint->GetBody2() == item.body) mJoint = nullptr;
    // The world's DestroyBody also frees the joint wrapper, which is why mJoint was cleared first
    // so that it does not dangle.
    mWorld->DestroyBody(item.body);
    item.body = nullptr;
}

void MonkeyBoxPhys::NewBody(MonkeyBoxItem& item, TVec2 position)
{
    // Any old body, and a joint holding it, go first, so the item never has two bodies.
    DestroyBody(item);
    GPhysBodyDef def;
    def.position = position;
    def.linearDamping = 1.2f;
    def.angularDamping = 1.2f;
    def.allowSleep = true;
    // Bullet mode gives boxes continuous collision against each other, not only against the static
    // frame.
    def.isBullet = true;
    def.isDynamic = true;
    item.body = mWorld->CreateBody(def);
    GPhysBoxDef box;
    box.halfWidth = kBoxHalfWidth;
    box.halfHeight = kBoxHalfHeight;
    // The mass is density times area: 5 × 0.3359375 × 0.3515625 ≈ 0.59 kg.
    box.density = 5.0f;
    box.friction = 0.5f;
    item.body->CreateBoxShape(box);
    item.body->SetMassFromShapes();
}

void MonkeyBoxPhys::Grab(TVec2 point)
{
    if (mJoint) return;
    const TVec2 d(0.001f, 0.001f);
    // A 2 mm box around the point finds at most ten shapes whose broad-phase boxes touch it.
    // TestPoint then checks the exact shape, and static frame shapes are skipped because they are
    // not dynamic.
    for (const GPhysShape& shape : mWorld->Query(point - d, point + d, 10))
    {
        GPhysBody* body = shape.GetBody();
        if (!body || !body->IsDynamic() || body->GetMass() <= 0.0f || !shape.TestPoint(point)) continue;
        // The pull is capped at 1000 × mass, about 590 N for a box, with a 5 Hz spring and no
        // damping.
        mJoint = mWorld->CreateMouseJoint(body, point, 1000.0f * body->GetMass(), 5.0f, 0.0f);
        // A sleeping box would not answer the joint until it is woken.
        body->WakeUp();
        return;
    }
}

void MonkeyBoxPhys::DragTo(TVec2 point)
{
    if (!mJoint) return;
    mJoint->SetTarget(point);
    const TVec2 lag = mJoint->GetAnchor1() - mJoint->GetAnchor2();
    // For example, a target at (4, 2) with the held point at (4, 3.2) lags 1.2 m, which exceeds 1
    // m, so the box is dropped.
    if (std::sqrt(lag.x * lag.x + lag.y * lag.y) > kJointBreakDistance) ReleaseJoint();
}

void MonkeyBoxPhys::ReleaseJoint()
{
    // Without a joint this does nothing.
    if (!mJoint) return;
    mWorld->DestroyJoint(mJoint);
    mJoint = nullptr;
}

GVObject* MonkeyBoxPhys::FindBoxVisual(TVec2 point) const
{
    for (const MonkeyBoxItem& item : mItems)
        if (item.visual && item.visual->HitTest(point)) return item.visual;
    return nullptr;
}

bool MonkeyBoxPhys::IsResting(int32_t index) const
{
    // An index out of range, or an item without a body, never counts as resting.
    if (index < 0 || index >= int32_t(mItems.size())) return false;
    const GPhysBody* body = mItems[size_t(index)].body;
    if (!body) return false;
    // Signed on purpose: a box spinning the negative way counts as still.
    if (!(body->GetAngularVelocity() < kResting)) return false;
    const TVec2 v = body->GetLinearVelocity();
    // Writing the test as !(x < k) makes a NaN speed count as moving.
    if (!(std::sqrt(v.x * v.x + v.y * v.y) < kResting)) return false;
    // A box the joint holds is never resting, however still it is.
    return !mJoint || mJoint->GetBody2() != body;
}

int32_t MonkeyBoxPhys::CountInStartArea() const
{
    int32_t count = 0;
    for (int32_t i = 0; i < int32_t(mItems.size()); ++i)
    {
        // Items without a body take x = 0, but IsResting already rejects them.
        const float x = mItems[size_t(i)].body ? mItems[size_t(i)].body->GetPosition().x : 0.0f;
        if (IsResting(i) && x > kStartAreaLeft && x < kStartAreaRight) ++count;
    }
    return count;
}

bool MonkeyBoxPhys::IsOnPan(int32_t index, bool side) const
{
    // IsResting checks the index range first, so the index is valid below.
    if (!IsResting(index)) return false;
    const float x = mItems[size_t(index)].body->GetPosition().x;
    // True means the left pan, 468 to 693 px; false means the right pan, 693 to 950 px. Both are
    // open intervals, so a centre exactly on the border lies on neither pan.
    return side ? (x > kLeftPanLeft && x < kPanBorder) : (x > kPanBorder && x < kRightPanRight);
}

int32_t MonkeyBoxPhys::PanWeight(bool side, int32_t& count) const
{
    count = 0;
    int32_t weight = 0;
    for (int32_t i = 0; i < int32_t(mItems.size()); ++i)
    {
        if (!IsOnPan(i, side)) continue;
        ++count;
        // For example, boxes of 3 and 2 on the left pan give 5, while a 4 on the right pan gives
        // -4. A caller can add the two sums to compare the pans.
        weight += side ? mItems[size_t(i)].weight : -mItems[size_t(i)].weight;
    }
    return weight;
}

bool MonkeyBoxPhys::IsWellPlaced(int32_t index) const
{
    // A box with side true is well placed only on the left pan.
    if (IsOnPan(index, true)) return mItems[size_t(index)].side;
    if (IsOnPan(index, false)) return !mItems[size_t(index)].side;
    return false;
}

void MonkeyBoxPhys::AssignWeights(const std::vector<std::pair<str, int32_t>>& weights)
{
    for (MonkeyBoxItem& item : mItems)
    {
        // Items without a visual, or whose name is not listed, keep their current weight.
        if (!item.visual) continue;
        for (const auto& [name, weight] : weights)
            if (name == item.visual->GetName())
            {
                item.weight = weight;
                break;
            }
    }
}

void MonkeyBoxPhys::AssignSides(const std::vector<std::pair<str, bool>>& sides)
{
    for (MonkeyBoxItem& item : mItems)
    {
        // Items without a visual, or whose name is not listed, keep their current side.
        if (!item.visual) continue;
        for (const auto& [name, side] : sides)
            if (name == item.visual->GetName())
            {
                item.side = side;
                break;
            }
    }
}

void MonkeyBoxPhys::SetVisual(int32_t index, GVObject* visual)
{
    if (index < 0 || index >= int32_t(mItems.size())) return;
    mItems[size_t(index)].visual = visual;
    // A null visual gives a base depth of 0.
    mItems[size_t(index)].baseDepth = visual ? visual->GetLocal().delta_z : 0.0f;
}

void MonkeyBoxPhys::AttachDebugDraw(GDebugPhysDrawEffect* effect)
{
    // The previous effect is disconnected unless it is the same one being attached again.
    if (mDebugEffect && mDebugEffect != effect) mDebugEffect->SetPhysics(nullptr);
    mDebugEffect = effect;
    if (effect)
    {
        effect->SetPhysics(this);
        effect->SetScale(kScale);
    }
    mWorld->SetDebugDraw(effect, GPhysWorld::kDrawShapes);
}

void MonkeyBoxPhys::Step(float seconds)
{
    // Ten iterations are used for both velocity and position. The order matters: visuals follow
    // the new poses, and only then are sleeping poses recorded.
    mWorld->Step(seconds, 10);
    mWorld->Validate();
    SyncVisuals();
    RecordRestingPoses();
}

void MonkeyBoxPhys::Settle(float seconds, float limit)
{
    // With no items, or none that has a body, this is true at once and Settle does no steps.
    const auto asleep = [this]
    {
        return std::all_of(mItems.begin(), mItems.end(),
                           [](const MonkeyBoxItem& item) { return !item.body || item.body->IsSleeping(); });
    };
    // For example, steps of 1/60 s with a limit of 2 s give about 120 steps at most, counted in
    // simulated time.
    for (float run = 0.0f; run < limit && !asleep(); run += seconds)
        Step(seconds);
}

void MonkeyBoxPhys::SyncVisuals()
{
    for (MonkeyBoxItem& item : mItems)
    {
        if (!item.visual || !item.body) continue;
        const TVec2 position = item.body->GetPosition();
        // Metres are turned back into pixels, so 2.578125 m becomes 330 px.
        GVObject::SetWorldPosition(item.visual, position.x * kScale, position.y * kScale);
        item.visual->GetLocal().rotate = item.body->GetAngle();
        GVObject::ApplyVDataUpdate(item.visual, 32, -1);
        // A higher box is drawn over a lower one.
        GVObject::SetDepth(item.visual, item.baseDepth + (1000.0f - position.y) / 1000.0f);
    }
}

void MonkeyBoxPhys::RecordRestingPoses()
{
    for (MonkeyBoxItem& item : mItems)
    {
        if (!item.body || !item.body->IsSleeping()) continue;
        // Once set, rested stays true; the pose is refreshed on every step in which the body
        // sleeps.
        item.rested = true;
        item.x = item.body->GetPosition().x;
        item.y = item.body->GetPosition().y;
        item.angle = item.body->GetAngle();
    }
}

void MonkeyBoxPhys::PlaceAtStart(float, float rootY)
{
    for (size_t i = 0; i < mItems.size() && i < size_t(kBoxCount); ++i)
        NewBody(mItems[i], TVec2(Metres(kBoxPlaces[i].startX), Metres(rootY + kBoxPlaces[i].startY)));
    SyncVisuals();
}

void MonkeyBoxPhys::PlaceSolved(float, float rootY)
{
    for (size_t i = 0; i < mItems.size() && i < size_t(kBoxCount); ++i)
        NewBody(mItems[i], TVec2(Metres(kBoxPlaces[i].solvedX), Metres(rootY + kBoxPlaces[i].solvedY)));
    SyncVisuals();
}

bool MonkeyBoxPhys::HintOneBox(float, float rootY)
{
    // For example, a root y of 384 gives 308 px, which is 2.40625 m.
    if (!gHintHeightSet)
    {
        gHintHeight = Metres(rootY + kHintY);
        gHintHeightSet = true;
    }
    // Only the first box that is not well placed is moved, and it is dropped from above its hint
    // x. When every box is well placed nothing moves, and the result is still true.
    for (int32_t i = 0; i < int32_t(mItems.size()) && i < kBoxCount; ++i)
    {
        if (IsWellPlaced(i)) continue;
        NewBody(mItems[size_t(i)], TVec2(Metres(kBoxPlaces[i].hintX), gHintHeight));
        break;
    }
    SyncVisuals();
    return true;
}

void MonkeyBoxPhys::SaveBoxes(TiXmlElement* element)
{
    // A null element writes nothing.
    if (!element) return;
    TiXmlElement* boxes = AddChildElement(element, "boxes");
    for (MonkeyBoxItem& item : mItems)
    {
        TiXmlElement* box = AddChildElement(boxes, "box");
        // A box that has rested saves its last sleeping pose rather than where it is now. A box
        // without a body that never rested saves its stored or default pose.
        if (!item.rested && item.body)
        {
            item.x = item.body->GetPosition().x;
            item.y = item.body->GetPosition().y;
            item.angle = item.body->GetAngle();
        }
        box->SetAttribute("angle", FormatPattern("%f", double(item.angle)).CStr());
        box->SetAttribute("pos_x", FormatPattern("%f", double(item.x)).CStr());
        box->SetAttribute("pos_y", FormatPattern("%f", double(item.y)).CStr());
    }
}

bool MonkeyBoxPhys::InsideFrame(float x, float y) const
{
    // Inside the frame's walls, floor and ceiling (rows 11 to 14).
    return x > Metres(mRootX - 356.0f) && x < Metres(mRootX + 358.0f) && y > Metres(mRootY - 249.0f) &&
           y < Metres(mRootY + 243.0f);
}

bool MonkeyBoxPhys::LoadBoxes(const TiXmlElement* element)
{
    const TiXmlElement* boxes = element ? element->FirstChildElement("boxes") : nullptr;
    struct TPose
    {
        float x = 0.0f;
        float y = 0.0f;
        float angle = 0.0f;
    };
    std::vector<TPose> poses;
    // Every pose is read and checked before any body moves, so a bad box returns false with
    // everything unchanged. Box elements beyond the item count are ignored.
    for (const TiXmlElement* box = boxes ? boxes->FirstChildElement() : nullptr;
         box && poses.size() < mItems.size(); box = box->NextSiblingElement())
    {
        TPose pose;
        for (auto [name, value] : {std::pair{"angle", &pose.angle}, {"pos_x", &pose.x}, {"pos_y", &pose.y}})
        {
            // A missing attribute leaves 0. A missing pos_x therefore makes x = 0, which lies
            // outside the frame and fails the load.
            if (!box->Attribute(name)) continue;
            double number = 0.0;
            // Values outside ±1e6 make the whole load fail.
            if (!ReadSavedReal(box, name, -1.0e6, 1.0e6, number)) return false;
            *value = float(number);
        }
        // A box outside the frame would fall for ever.
        if (!InsideFrame(pose.x, pose.y)) return false;
        poses.push_back(pose);
    }
    // With no "boxes" element, no poses are read, and the load still returns true.
    for (size_t i = 0; i < poses.size(); ++i)
    {
        MonkeyBoxItem& item = mItems[i];
        // The pose is stored even for an item without a body, so SaveBoxes writes it back out.
        item.x = poses[i].x;
        item.y = poses[i].y;
        item.angle = poses[i].angle;
        if (!item.body) continue;
        // SetXForm also wakes the body, and the velocities are cleared so that it starts from
        // rest.
        item.body->SetXForm(TVec2(item.x, item.y), item.angle);
        item.body->SetLinearVelocity(TVec2(0.0f, 0.0f));
        item.body->SetAngularVelocity(0.0f);
    }
    // A zero-length step only updates the contacts at the new poses without moving anything.
    mWorld->Step(0.0f, 10);
    mWorld->Validate();
    SyncVisuals();
    RecordRestingPoses();
    return true;
}
