#pragma once

// Particle expression nodes for tests.

#include "media/particles/particle_function.h"

namespace KV50::Test
{

// A published node with the fixed 2-vector (3, 4), as the game's emitter nodes publish theirs.
class TFixedPointNode : public TParticleFunction
{
public:
    uint8_t ResultSize(uint8_t, const uint8_t*) const override { return 2; }
    bool Evaluate(TParticleView*, TParticleEvalContext* ctx) override
    {
        const float value[2] = {3.0f, 4.0f};
        return ctx->Push(value, 2);
    }
};

} // namespace KV50::Test
