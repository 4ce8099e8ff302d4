#pragma once

// The box-lizard puzzle: boxes ("lizard0", "lizard1", ...; at least seven) that together show a
// lizard. A left click turns the box under the pointer +120 degrees ("rotate_cw"), a right click
// -120 ("rotate_ccw"), about a node where it touches another box ("rotation_nodes", in the box's
// own frame); a box whose turn would leave "max_distance" of the first box, or that touches nothing
// turnable, plays "gecko_not_possible". A turned box snaps to a "blocks_positions" point within 19.
// Solved when every box is home at angle 0. The start exchanges and turns boxes 1-6 "shuffle_deep"
// times. The turns are recorded (a turn that undoes the newest one removes it); a hint plays up to
// three recorded turns backwards. A restored box at an angle that cannot be is logged and the puzzle
// starts again.

#include "game/minigames/minigame.h"

#include <list>
#include <vector>

class GMinigameBoxLizard;

struct GRotationNode
{
    int32_t x = 0;
    int32_t y = 0;
    bool free = true;
};

class GBoxLizard final : public GMinigameObject
{
public:
    GBoxLizard(GVObject* visual, GMinigameBoxLizard* puzzle);

    // "rotate", "position", "base_node_index" and "name"; a running turn saves where it started.
    void SaveState(TiXmlElement* element) override;
    void LoadState(const TiXmlElement* element) override;
    // The turn's end: the box leaves the node, shows its frame and snaps; the puzzle goes on.
    void EndRotate() override;

    // The node's point on the screen's root: turned by the angle, plus the box's position.
    KV50::TVec2 NodePoint(const GRotationNode& node) const;
    KV50::TVec2 Position() const;
    // Angle 0 and within 5 of home.
    bool InPlace() const;
    // Frame 0 in place, frame 1 otherwise.
    void UpdateFrame();
    // The pivot of the current frame at the registration point moved by the offset.
    void SetRegistration(int32_t dx, int32_t dy);
    // Frames 0 and 1 back at the registration point.
    void RestoreRegistration();
    // Home at angle 0 in "normal".
    void ResetToHome();
    // The angle and the node where the next pivot search starts, stepped for the direction.
    void StepAngle(int32_t direction);
    // The visual turned to the angle at once.
    void ApplyAngle();

    std::vector<GRotationNode> nodes;
    int32_t pivot = -1;
    int32_t pivotIndex = -1;
    int32_t angle = 0;
    int32_t baseNodeIndex = 0;
    int32_t registrationX = 0;
    int32_t registrationY = 0;
    KV50::TVec2 home;

private:
    GMinigameBoxLizard* mPuzzle;
    // The frame's pivot (where the position sits) at construction.
    int32_t mPivotX = 0;
    int32_t mPivotY = 0;
};

class GBoxLizardEndRotate final : public GIVONotificationCommand
{
public:
    explicit GBoxLizardEndRotate(GBoxLizard* box) : mBox(box) {}
    bool Execute() override;

private:
    GBoxLizard* mBox;
};

class GMinigameBoxLizard final : public GMinigame
{
public:
    static constexpr int32_t kMinBoxes = 7;
    static constexpr int32_t kHintChain = 3;

    struct TAction
    {
        KV50::str box;
        int32_t node = -1;
        int32_t direction = 0;
    };

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GMinigameBoxLizard"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    bool OnRightButtonDown(KV50::TPoint point) override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;
    bool ShowHint() override;
    void StartPuzzle() override;
    void DoSkip() override;
    void DoReset() override;
    void CheckSolved() override;

    // Turns the box about the node (-1: the pivot search's); false, with the refusal sound when no
    // node serves, when it cannot.
    bool StartTurn(int32_t nodeIndex, GBoxLizard* box, int32_t direction);
    // The first node from the box's base node that touches another box, has a free neighbour on the
    // side the turn leaves, and keeps the box within reach; -1 for none.
    int32_t FindPivot(GBoxLizard* box, int32_t direction);
    bool CanTurnAbout(const GRotationNode& node, const GBoxLizard* box, int32_t direction) const;
    void RecomputeContacts();
    // A turn of the box ended (the box has snapped).
    void OnTurnEnd();
    // The first snap point within 19 of the point, or the point itself.
    KV50::TVec2 Snap(const KV50::TVec2& point) const;

    bool CanTurn() const { return mCanTurn; }
    int32_t GetHintSteps() const { return mHintSteps; }
    bool IsHintRunning() const { return mHintRunning; }
    const std::list<TAction>& GetActions() const { return mActions; }
    const std::vector<GBoxLizard*>& GetBoxes() const { return mBoxes; }
    GBoxLizard* FindBox(const KV50::str& name) const;
    const KV50::TVec2& GetOrigin() const { return mOrigin; }
    int32_t GetShuffleDepth() const { return mShuffleDepth; }

private:
    void Record(GBoxLizard* box, int32_t direction);
    void MarkContacts(GBoxLizard& a, GBoxLizard& b);
    // A left (1) or right (0) press.
    void Press(KV50::TPoint point, int32_t direction);
    // Ends a hint that turns nothing, so that no later turn is taken for its step.
    bool EndHint();

    bool mCanTurn = true;
    int32_t mHintSteps = 0;
    bool mHintRunning = false;
    int32_t mShuffleDepth = 0;
    std::vector<KV50::TVec2> mSnapPoints;
    GBoxLizard* mHovered = nullptr;
    int32_t mMaxDistance = 0;
    KV50::TVec2 mOrigin;
    // The boxes in the order the shuffle leaves them (the pieces keep the load order).
    std::vector<GBoxLizard*> mBoxes;
    std::vector<GBoxLizard*> mLoadOrder;
    std::list<TAction> mActions;
};
