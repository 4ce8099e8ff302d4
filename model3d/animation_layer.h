#pragma once

#include "render/animation.h"

#include <memory>

namespace KV50
{

// What a caller hands a skinned model's draw to pose it: an animation, the weight its samples get
// when a skeleton blends several layers, and the layer's own clock. How the clock runs (whether it
// loops, how fast) is the layer's business.
class TAnimationLayer
{
public:
    TAnimationLayer() = default;
    explicit TAnimationLayer(std::shared_ptr<TAnimation> animation, float layerWeight = 1.0f)
        : weight(layerWeight), mAnimation(std::move(animation))
    {
    }
    virtual ~TAnimationLayer() = default;

    // Moves the clock on; a skeleton calls it once per blend for each layer that takes part.
    virtual void Advance() = 0;
    // The time to sample, in seconds.
    virtual float GetTime() const = 0;

    // May be empty: the layer then takes no part.
    const std::shared_ptr<TAnimation>& GetAnimation() const { return mAnimation; }
    void SetAnimation(std::shared_ptr<TAnimation> animation) { mAnimation = std::move(animation); }

    // A layer of weight 0 takes no part.
    float weight = 1.0f;

private:
    std::shared_ptr<TAnimation> mAnimation;
};

// A layer whose time stays where its owner puts it: a viewer posing a model at one moment, or a
// caller that runs its own clock.
class TFixedTimeLayer : public TAnimationLayer
{
public:
    TFixedTimeLayer(std::shared_ptr<TAnimation> animation, float time, float layerWeight = 1.0f)
        : TAnimationLayer(std::move(animation), layerWeight), mTime(time)
    {
    }

    void Advance() override {}
    float GetTime() const override { return mTime; }
    void SetTime(float time) { mTime = time; }

private:
    float mTime;
};

} // namespace KV50
