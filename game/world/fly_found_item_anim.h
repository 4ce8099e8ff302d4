#pragma once

// The flight of a taken item to the inventory: the first animator of an item's "fly_inv" state. It
// moves the item in a straight line at 1.07 pixels per millisecond to the end point the inventory
// sets just before the state, shrinks it on the way so that its longer side ends at 56 pixels (never
// above its own size), and fades it over the last 170 pixels. A start or end point that is no number
// gives no flight: the item lands at once (logged); far points are held within the animation bounds.

#include "core/vector.h"
#include "game/visual/animators.h"

class GVObject;

class GVFlyFoundItemAnim : public GVAnimFunc
{
public:
    static constexpr double kSpeed = 1.07;
    static constexpr double kFadeDistance = 170.0;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GVFlyFoundItemAnim"; }

    // "final_scale" (0.3) and "min_size_final_scale" (56); the motion is always linear and runs once.
    bool Load(GIVFactory& factory, const GIFileNode& node, GVStates& states) override;
    void Update(int32_t elapsed) override;
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GVInterpolator> Clone(GVStates& target) const override;
    // The flight starts from where the item is now.
    void OnRestart(bool repeat) override;

    void SetEndPoint(KV50::TVec2 point) { mEnd = point; }
    KV50::TVec2 GetEndPoint() const { return mEnd; }
    GVObject* GetTarget() const { return mTarget; }
    int32_t GetDuration() const { return mDuration; }
    bool IsScaled() const { return mScaled; }
    float GetShrinkEnd() const { return mShrinkEnd; }
    float GetFinalScale() const { return mFinalScale; }
    float GetMinSize() const { return mMinSize; }
    int32_t GetTime() const { return mTime; }

private:
    float Ease(float t, float b, float c, float d) const;
    // The item at the end point, shrunk and faded; the flight is over.
    void Land();

    GVObject* mTarget = nullptr;
    int32_t mDuration = 0;
    bool mScaled = false;
    float mShrinkEnd = 0.0f;
    float mStartScale = 1.0f;
    float mStartAlpha = 1.0f;
    KV50::TVec2 mStart;
    KV50::TVec2 mEnd;
    float mFinalScale = 0.3f;
    float mMinSize = 56.0f;
    int32_t mTime = 0;
};
