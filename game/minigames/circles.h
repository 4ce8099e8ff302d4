#pragma once

// The circles puzzle: three circles of six balls ("circle_1" .. "circle_3", balls "ball_c<circle>_<slot>")
// overlap in an inner ring ("circle_4") whose six slots coincide with two slots of each circle. A left
// click turns the circle under the pointer one step clockwise ("rotate_cw"), a right click anticlockwise
// ("rotate_ccw"); the puzzle is solved when the six chips fill the ring. Two views are kept in step:
// the logical arrangement of 18 slot values, which decides the solution, the hint and the save; and the
// ball visuals, which travel with their circle's visual and pass to another circle where slots coincide
// (closer than 10 px). The start shuffles; a hint turns one step of a searched path. A description
// without the four circles, six slots or "gears" does not load; a saved arrangement that is not six
// chips is logged and the puzzle starts again.

#include "game/minigames/circles_search.h"
#include "game/minigames/minigame.h"

#include <memory>
#include <vector>

class GMinigameCircles;

struct GCircleBall
{
    GVObject* visual = nullptr;
    int32_t type = 0;
};

class GCircle final : public GMinigameObject
{
public:
    struct TSlot
    {
        KV50::TVec2 point;
        GCircleBall* ball = nullptr;
    };

    GCircle(GVObject* visual, GMinigameCircles* puzzle, int32_t index);

    // "rotate" and a "slot" per slot, with its "ball" ("name", "type").
    void SaveState(TiXmlElement* element) override;
    void LoadState(const TiXmlElement* element) override;

    // Animated by the state "rotate_cw" (direction 1) or "rotate_ccw"; nothing while busy.
    void Rotate(int32_t direction);
    // At once, without sound or state.
    void RotateNow(int32_t direction);
    // Home rotation; the ring forgets its balls, a circle seats its own by name.
    void ResetVisual();
    // Every empty slot takes the ball another circle holds on the same spot.
    void TakeOverBalls();
    void SeatBall(size_t slot, GCircleBall* ball);
    void ClearSlots();
    // The first held ball closer than 10 to the world point, given up; null for none.
    GCircleBall* TakeBallAt(const KV50::TVec2& point);
    // Forgets the ball in whichever slot holds it.
    void ForgetBall(const GCircleBall* ball);

    int32_t index;
    int32_t angle = 0;
    std::vector<TSlot> slots;

private:
    // The angle stepped for the direction, wrapping within 0..359.
    void StepAngle(int32_t direction);

    GMinigameCircles* mPuzzle;
};

class GCircleEndRotate final : public GIVONotificationCommand
{
public:
    explicit GCircleEndRotate(GCircle* circle, GMinigameCircles* puzzle) : mCircle(circle), mPuzzle(puzzle) {}
    bool Execute() override;

private:
    GCircle* mCircle;
    GMinigameCircles* mPuzzle;
};

class GMinigameCircles final : public GMinigame
{
public:
    static constexpr int32_t kCircleCount = GCirclesSearchState::kCircles + 1;

    GMinigameCircles();

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GMinigameCircles"; }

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

    // The ball another circle than `asker` holds at the world point, taken from it.
    GCircleBall* FindBallAt(const GCircle* asker, const KV50::TVec2& point);
    GCircleBall* FindBall(const KV50::str& name) const;
    void ShowLostChips();
    // A circle's turn ended.
    void OnRotateEnd();

    int32_t GetSlotCount() const { return mSlotCount; }
    float GetRadius() const { return mRadius; }
    int32_t GetStepAngle() const { return mStepAngle; }
    GCircle* GetCircle(size_t index) const { return index < mCircles.size() ? mCircles[index] : nullptr; }
    const GCirclesSearchState& GetArrangement() const { return mArrangement; }
    int32_t GetShuffleDepth() const { return mShuffleDepth; }
    bool IsRotating() const { return mRotating; }
    bool AreChipsPut() const { return mChipsPut; }
    bool IsHintPathValid() const { return mHintPath.IsValid(); }

private:
    bool BuildCircles();
    // Turns circle `index` animated, with the logical arrangement and the gears.
    void Turn(size_t index, int32_t direction);
    // Saved circles that break the puzzle's rules: the reason, or "" when they hold.
    KV50::str CheckRestored(bool systemFound, int32_t circlesFound) const;

    int32_t mShuffleDepth = 50;
    int32_t mSlotCount = 0;
    float mRadius = 0.0f;
    int32_t mStepAngle = 0;
    bool mRotating = false;
    std::vector<GVObject*> mLostChips;
    bool mChipsPut = false;
    std::vector<std::unique_ptr<GCircleBall>> mBalls;
    std::vector<GCircle*> mCircles;
    GCirclesSearchState mArrangement;
    GCirclesSearchState::Goal mTarget;
    GCirclesSearch mSearch;
    GHintPath<GCirclesSearchState> mHintPath;
    GVObject* mGears = nullptr;
};
