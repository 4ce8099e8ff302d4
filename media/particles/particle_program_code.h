#pragma once

// A particle program laid out once for fast runs. The value stack of a program has the same shape for
// every particle: the size of each node's result follows from its arguments' sizes, and the checks that
// can end a run early mostly read only those sizes and the constants the script wrote. Laying the
// program out ahead fixes where every value lies and which checks pass, so that a run is one switch
// per node over floats at known places, with no virtual call and no stack bookkeeping; and where no
// node can end one particle's run alone and at most one node draws random numbers, one switch per node
// serves a whole batch of particles. It computes the same values in the same order as
// RunParticleProgram, random draws included.
//
// Programs with nodes whose outcome the layout cannot fix (published external nodes, the cycle nodes
// with their counters, fDebug, an index read from a computed value, a check that logs its failure)
// are refused; the system then runs them node by node as before. Main thread only.

#include "media/particles/particle_function.h"

#include <cstdint>
#include <vector>

namespace KV50
{

class TParticleProgramCode
{
public:
    // Lays the program out for records of recordFloats floats. False when it holds a node the layout
    // cannot take; the code is then empty and must not run.
    bool Compile(const TParticleProgram& program, int32_t recordFloats);
    void Clear();
    bool IsCompiled() const { return mCompiled; }

    // Particles a batch holds at most.
    static constexpr int kBatch = 64;

    // As RunParticleProgram on the record view.layout.data names: view.alive is set first; false when
    // the run ended early.
    bool Run(TParticleView& view) const;
    // Whether RunBatch may take more than one particle.
    bool RunsBatches() const { return mBatches; }
    // The program on `count` records (at most kBatch; one unless RunsBatches) with the milliseconds
    // and seconds of `timing`, each particle's fExpire outcome in alive; false when the runs ended early.
    bool RunBatch(float* const* records, int count, const TParticleView& timing, bool* alive) const;

private:
    enum class TCode : uint8_t
    {
        Push,
        Get,
        Assign,
        Add,
        Sub,
        Mul,
        Div,
        Unm,
        Lt,
        Le,
        ReadRecord,
        WriteRecord,
        Copy,
        TimeScale,
        Age,
        Expire,
        Range,
        Pick,
        Select,
        Fade,
        Hsl,
        Alpha,
        Distance,
        Radius2d,
        Rotation2d,
    };
    // One node: its result (`size` floats at `out` of the value stack) from its arguments at a and b,
    // or from the argument list at `index` of mArgs (count of them); `index` is also a constant's place
    // in mConstants or a place in the record.
    struct TOp
    {
        TCode code;
        uint8_t size;
        uint8_t count;
        int16_t out;
        int16_t a;
        int16_t b;
        int32_t index;
    };
    struct TArg
    {
        int16_t offset;
        uint8_t size;
    };

    std::vector<TOp> mOps;
    std::vector<TArg> mArgs;
    std::vector<float> mConstants;
    // Floats of the value stack the ops reach, and the stack of a batch, one place per particle.
    int mStackFloats = 0;
    mutable std::vector<float> mScratch;
    bool mBatches = false;
    // A node fails for every particle after the ops: the run ends early there.
    bool mEndsEarly = false;
    bool mCompiled = false;
};

} // namespace KV50
