#pragma once

// The monkey-box puzzle's world: a fixed frame of static walls, ledges, a shelf and two pans, and six
// dynamic boxes the player drags with a mouse joint. It places the boxes (start, solution, a hint for
// one box), answers the puzzle's questions (the box visual under the pointer, the resting boxes in the
// start area or on a pan, each pan's weight), lets the box visuals follow their bodies and saves and
// loads the boxes' poses. One metre is 128 screen pixels, y grows downwards, angles are radians. The
// frame's shelf, ledges and pans and the areas lie at fixed screen x, so the screen's root visual
// stands at x = 512. Main thread only.

#include "core/str.h"
#include "core/vector.h"
#include "game/minigames/phys_world.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class GDebugPhysDrawEffect;
class GVObject;
class TiXmlElement;

struct MonkeyBoxItem
{
    // The pose the body had when it last lay still, or the one read from a save (metres, radians).
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;
    GPhysBody* body = nullptr;
    GVObject* visual = nullptr;
    // The visual's own depth when it was given; the synchronisation adds the height offset to it.
    float baseDepth = 0.0f;
    // Set once the body has been seen asleep.
    bool rested = false;
    int32_t weight = 0;
    // True: the box belongs on the left pan; false: on the right.
    bool side = false;
};

class MonkeyBoxPhys
{
public:
    static constexpr float kScale = 128.0f;
    static constexpr int32_t kBoxCount = 6;
    static constexpr float kBoxHalfWidth = 0.16796875f;
    static constexpr float kBoxHalfHeight = 0.17578125f;
    // How far the held point may lag behind the pointer before the box drops (metres).
    static constexpr float kJointBreakDistance = 1.0f;
    // Open intervals on a box centre's x (metres).
    static constexpr float kStartAreaLeft = 1.8359375f;
    static constexpr float kStartAreaRight = 3.4921875f;
    static constexpr float kLeftPanLeft = 3.65625f;
    static constexpr float kPanBorder = 5.4140625f;
    static constexpr float kRightPanRight = 7.421875f;

    // The world with its bounds, gravity and sleeping; no bodies yet.
    MonkeyBoxPhys();
    virtual ~MonkeyBoxPhys();
    MonkeyBoxPhys(const MonkeyBoxPhys&) = delete;
    MonkeyBoxPhys& operator=(const MonkeyBoxPhys&) = delete;

    // The fifteen static bodies for the root's world position (pixels) and six fresh items with their
    // boxes at the start positions.
    void BuildWorld(float rootX, float rootY);

    // Starts a mouse joint on the dynamic box shape under the point (metres); nothing while one exists.
    void Grab(KV50::TVec2 point);
    // Moves the joint's target; the box drops once its held point lags more than a metre behind.
    void DragTo(KV50::TVec2 point);
    // Lets the held box go.
    void ReleaseJoint();
    GPhysMouseJoint* GetMouseJoint() const { return mJoint; }

    // The first item's visual, in box order, that the point (pixels) hits; null when none.
    GVObject* FindBoxVisual(KV50::TVec2 point) const;
    // Still (angular velocity below 1 rad/s, signed, and speed below 1 m/s) and not held.
    bool IsResting(int32_t index) const;
    int32_t CountInStartArea() const;
    // The weight on a pan (true: left) and how many boxes rest on it; the right pan's sum is negated.
    int32_t PanWeight(bool side, int32_t& count) const;
    bool IsOnPan(int32_t index, bool side) const;
    // On the pan its side flag names.
    bool IsWellPlaced(int32_t index) const;
    // Each item takes the value of the first pair naming its visual.
    void AssignWeights(const std::vector<std::pair<KV50::str, int32_t>>& weights);
    void AssignSides(const std::vector<std::pair<KV50::str, bool>>& sides);
    // The item's visual; its depth at this moment becomes its base depth.
    void SetVisual(int32_t index, GVObject* visual);

    // Connects the effect to the world (shapes only, 128 pixels a metre); null disconnects.
    void AttachDebugDraw(GDebugPhysDrawEffect* effect);
    // One step of the world of `seconds`, then the visuals follow and resting poses are recorded.
    void Step(float seconds);
    // Steps of `seconds` until every box sleeps, for at most `limit` seconds of the world's time.
    void Settle(float seconds, float limit);
    void SyncVisuals();
    void RecordRestingPoses();

    void PlaceAtStart(float rootX, float rootY);
    void PlaceSolved(float rootX, float rootY);
    // The first box that is not well placed gets a new body above its place on its pan, from where it
    // falls. True.
    bool HintOneBox(float rootX, float rootY);

    // A "boxes" element with one "box" per item ("angle", "pos_x", "pos_y").
    void SaveBoxes(TiXmlElement* element);
    // Puts the boxes listed under the element's "boxes" back at their poses, at rest; boxes the save
    // does not list stay where they are. False, with nothing moved, when a listed pose is no number
    // or lies outside the frame.
    bool LoadBoxes(const TiXmlElement* element);

    const std::vector<MonkeyBoxItem>& GetItems() const { return mItems; }
    std::vector<MonkeyBoxItem>& GetItems() { return mItems; }
    GPhysWorld& GetWorld() { return *mWorld; }
    GDebugPhysDrawEffect* GetDebugEffect() const { return mDebugEffect; }

    // The hint height is fixed by the first hint of the run and kept; tests start it afresh.
    static void ResetRunWideValues();
    static bool HasHintHeight();

private:
    // The item's body replaced by a fresh box at the position (metres), angle 0.
    void NewBody(MonkeyBoxItem& item, KV50::TVec2 position);
    void DestroyBody(MonkeyBoxItem& item);
    bool InsideFrame(float x, float y) const;

    std::unique_ptr<GPhysWorld> mWorld;
    GDebugPhysDrawEffect* mDebugEffect = nullptr;
    GPhysMouseJoint* mJoint = nullptr;
    std::vector<MonkeyBoxItem> mItems;
    float mRootX = 512.0f;
    float mRootY = 384.0f;
};
