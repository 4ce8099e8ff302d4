#pragma once

// Two animators of the game's own look and the record that drives the second:
// - GApplyAnimator plays the use of an item: the owner swells to 1.5, holds, then shrinks to 0.1
//   and fades out while a particle-library vortex ("apply_effect") plays on it.
// - GArrowMove plays one hint arrow: turned towards its target, it glides in from 82 pixels away,
//   slows down as it arrives and fades in and out; after its first 2 s it toggles the hint record.
// - GHintArrow holds the two arrows and the text of the in-game hint and shows them at a target.

#include "core/str.h"
#include "core/vector.h"
#include "game/visual/interpolator.h"

#include <cstdint>
#include <functional>

class GEmbrixParticleEffect;
class GVObject;
class GVTextObject;

class GApplyAnimator final : public GVInterpolator
{
public:
    static constexpr float kLowScale = 0.95f;
    static constexpr float kEndScale = 0.1f;
    static constexpr float kHighScale = 1.5f;
    static constexpr float kScaleRate = 0.0036458333f;
    static constexpr float kAlphaRate = 0.0026041667f;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;

    // "repeat", "sync" (both 1) and "all_time" (1600); the owner gets its effect unless it is a
    // prototype.
    bool Load(GIVFactory& factory, const GIFileNode& node, GVStates& states) override;
    void Update(int32_t elapsed) override;
    // Writes nothing.
    void Save(GIFileNode&) const override {}
    // A clone always plays an effect on its owner: the one the owner has, else a new one.
    std::unique_ptr<GVInterpolator> Clone(GVStates& target) const override;
    void OnRestart(bool repeat) override;
    const char* GetClassName() const override { return "GApplyAnimator"; }

    GEmbrixParticleEffect* GetEffect() const { return mEffect; }
    int32_t GetPhase() const { return mPhase; }
    float GetScale() const { return mScale; }
    float GetAlpha() const { return mAlpha; }
    int32_t GetAllTime() const { return mAllTime; }
    int32_t GetHoldTime() const { return mHoldTime; }

private:
    // The values of a new cycle; the effect unless skipped.
    void Initialise(bool skipEffect);
    void WriteScale();
    void WriteScaleAndAlpha();

    GVObject* mOwner = nullptr;
    GEmbrixParticleEffect* mEffect = nullptr;
    int32_t mHoldTime = 0;
    int32_t mHoldTimer = 0;
    float mScale = 0.0f;
    float mAlpha = 0.0f;
    int32_t mPhase = 0;
    int32_t mAllTime = 1600;
};

class GArrowMove final : public GVInterpolator
{
public:
    static constexpr float kDistance = 82.0f;
    static constexpr float kFirstPhaseTime = 2000.0f;
    static constexpr float kFadeInTime = 200.0f;
    static constexpr float kFadeOutTime = 3600.0f;
    static constexpr float kEndSpeed = 0.2f;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;

    // "repeat", "sync" (both 1).
    bool Load(GIVFactory& factory, const GIFileNode& node, GVStates& states) override;
    void Update(int32_t elapsed) override;
    void Save(GIFileNode&) const override {}
    // Nothing of Setup is copied: a clone needs its own.
    std::unique_ptr<GVInterpolator> Clone(GVStates& target) const override;
    void OnRestart(bool repeat) override;
    const char* GetClassName() const override { return "GArrowMove"; }

    // Turns the owner towards a target in that direction (degrees) and prepares the glide.
    void Setup(float angle);

    float GetStartX() const { return mDx; }
    float GetStartY() const { return mDy; }
    float GetSlowDownTime() const { return mSlowDownTime; }

private:
    GVObject* mOwner = nullptr;
    float mDx = 0.0f;
    float mDy = 0.0f;
    float mVx = 0.0f;
    float mVy = 0.0f;
    float mFadeTimer = 0.0f;
    float mMoveTimer = 0.0f;
    bool mFirstPhase = false;
    float mFadeInTime = 0.0f;
    float mFadeOutTime = 0.0f;
    float mFirstPhaseTime = 0.0f;
    float mSlowDownTime = 0.0f;
    float mEndSpeed = 0.0f;
    bool mFadingIn = false;
    bool mMoving = false;
};

// The animator as a GArrowMove, or null.
GArrowMove* AsArrowMove(GVInterpolator* animator);

// The in-game hint: two arrows that take turns and a text. The objects belong to their window's tree.
class GHintArrow
{
public:
    static constexpr float kLowDepth = 500.0f;
    static constexpr float kHighDepth = 501.0f;
    static constexpr float kTextDepth = 502.0f;

    // Finds "arrow_dir_1", "arrow_dir_2" and "arrow_dir_text" below the root and hides them.
    void Bind(GVObject* root);
    // Places the text at target + textOffset and the arrows towards the target from the angle
    // (degrees), starts the first arrow and shows the label's text. Nothing without all three.
    void Show(KV50::TVec2 textOffset, KV50::TVec2 target, float angle, const KV50::str& label);
    // The other arrow comes on top and plays.
    void Toggle();
    void Hide();

    GVObject* GetFirst() const { return mFirst; }
    GVObject* GetSecond() const { return mSecond; }
    GVTextObject* GetText() const { return mText; }
    bool IsSecondOnTop() const { return mSecondOnTop; }

private:
    GVObject* mFirst = nullptr;
    GVObject* mSecond = nullptr;
    GVTextObject* mText = nullptr;
    bool mSecondOnTop = false;
};

// The hint record arrows toggle: the game installs it while its control window exists.
using GHintArrowProvider = std::function<GHintArrow*()>;
void SetHintArrowProvider(GHintArrowProvider provider);
GHintArrow* GetHintArrow();
