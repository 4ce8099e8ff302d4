#pragma once

// The particle expression language: programs are postfix sequences of nodes that work on a stack of
// short float vectors (1 to 4 floats) and read and write one particle's record of floats. A particle
// system compiles its effect script into an init program, run once on every new particle, and an
// animation program, run on every live particle at every update. Main thread only.
//
// Evaluation allocates nothing: one value stack serves a whole pass, arguments are read in place and
// a result replaces its node's arguments. A node whose arguments do not fit answers false, which ends
// that particle's program for the pass; the particle itself lives on.

#include "core/random.h"
#include "core/str.h"
#include "core/vector.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KV50
{

class TParticleFunction;

// A sequence of values in one float array: entry i has sizes[i] floats from data[offsets[i]] on.
// As the value stack of a pass it has room for kMaxEntries entries of at most 4 floats; as a
// particle's layout its entries are the system's attributes and data is the particle's record.
struct TParticleStack
{
    static constexpr int kMaxEntries = 255;
    static constexpr int kMaxValueSize = 4;

    float* data = nullptr;
    uint8_t* sizes = nullptr;
    int32_t offsets[kMaxEntries + 1] = {};
    int32_t count = 0;

    // count = index + n; entries index ... index + n - 1 take the n sizes (copied unless they are
    // the array in use) and their offsets are recomputed from offsets[index] on. n is at most
    // kMaxEntries - index.
    void SetSizes(int index, const uint8_t* newSizes, int n);
    // Floats the entries cover: the offset after the last.
    int32_t GetTotal() const { return offsets[count]; }
};

// Copies a value of n floats (at most 4) between places that may overlap. Values are this small, so
// plain moves beat a copy routine's start-up.
inline void CopyParticleValue(float* to, const float* from, int n)
{
    float value[TParticleStack::kMaxValueSize];
    switch (n)
    {
    case 4:
        value[3] = from[3];
        [[fallthrough]];
    case 3:
        value[2] = from[2];
        [[fallthrough]];
    case 2:
        value[1] = from[1];
        [[fallthrough]];
    case 1:
        value[0] = from[0];
        break;
    default:
        return;
    }
    switch (n)
    {
    case 4:
        to[3] = value[3];
        [[fallthrough]];
    case 3:
        to[2] = value[2];
        [[fallthrough]];
    case 2:
        to[1] = value[1];
        [[fallthrough]];
    default:
        to[0] = value[0];
    }
}

// The storage of a value stack; one per pass.
struct TParticleStackStorage
{
    float data[TParticleStack::kMaxEntries * TParticleStack::kMaxValueSize] = {};
    uint8_t sizes[TParticleStack::kMaxEntries] = {};
};

// What a node sees of the evaluation under way. Argument j of the node is entry base + j.
struct TParticleEvalContext
{
    // The system's published nodes, reached through negative member offsets; may be null.
    const std::vector<TParticleFunction*>* externals = nullptr;
    TParticleStack* stack = nullptr;
    uint8_t base = 0;
    uint8_t top = 0;
    int32_t capacity = TParticleStack::kMaxEntries;
    uint8_t nargs = 0;

    // The stack over the storage: empty sizes and offsets, count kMaxEntries.
    void Prepare(TParticleStack& valueStack, TParticleStackStorage& storage);
    // The node's arguments are the top n entries; false (nothing changes) when fewer are there.
    bool SetArgs(int n)
    {
        if (top < n) return false;
        base = uint8_t(top - n);
        nargs = uint8_t(n);
        return true;
    }
    // Writes a result of n floats at entry base, which becomes the top. False (nothing written) when
    // the stack is full or n is above 4. The values may be the node's own arguments.
    bool Push(const float* values, int n)
    {
        // Every entry holds at most four floats, so the storage always has room below entry 255.
        if (base >= TParticleStack::kMaxEntries || n < 0 || n > TParticleStack::kMaxValueSize) return false;
        const int32_t offset = stack->offsets[base];
        stack->sizes[base] = uint8_t(n);
        stack->offsets[base + 1] = offset + n;
        CopyParticleValue(stack->data + offset, values, n);
        stack->count = base + 1;
        top = ++base;
        return true;
    }
    // External function number -index - 1, or null when there is none.
    TParticleFunction* GetExternalFunction(int index) const;

    int ArgSize(int j) const { return stack->sizes[base + j]; }
    const float* Arg(int j) const { return stack->data + stack->offsets[base + j]; }
};

// One program run on one particle.
struct TParticleView
{
    // The system's attributes over the particle's record.
    TParticleStack layout;
    void SetElapsed(uint32_t ms)
    {
        elapsed = ms;
        seconds = float(ms / 1000.0);
    }

    // Milliseconds of the pass: the update's in the animation program, 0 in the init program.
    uint32_t elapsed = 0;
    // The same in seconds.
    float seconds = 0.0f;
    // Set before the program runs; fExpire clears it and the system then kills the particle.
    bool alive = true;
};

// A member reference packs an attribute (offset >= 0, the float index in the record) or a published
// node (offset -k for external function k - 1) with its size: low 16 bits the signed offset, high
// 16 bits the size.
int32_t PackParticleMember(int offset, int size);
int MemberOffset(int32_t packed);
int MemberSize(int32_t packed);

// Truncation toward zero that saturates and reads NaN as 0, for floats scripts make.
int32_t TruncateParticleFloat(float value);

class TParticleFunction
{
public:
    using TCreator = std::shared_ptr<TParticleFunction> (*)();

    TParticleFunction() = default;
    TParticleFunction(const TParticleFunction&) = delete;
    TParticleFunction& operator=(const TParticleFunction&) = delete;
    virtual ~TParticleFunction();

    // The base token: the address of a function of the base's own.
    static const void* ClassId();

    virtual const char* GetClassName() const;
    virtual bool IsKindOf(const void* classToken) const;
    bool IsA(const void* classToken) const { return IsKindOf(classToken); }
    // The result size declared for those argument sizes (compilation reports it to the script).
    virtual uint8_t ResultSize(uint8_t nargs, const uint8_t* argSizes) const = 0;
    // Called with ctx's base, top and nargs set for this node; false stops the particle's program.
    virtual bool Evaluate(TParticleView* view, TParticleEvalContext* ctx) = 0;

    // External functions carry their global Lua name (used in messages).
    const str& GetName() const { return mName; }
    void SetName(const str& name) { mName = name; }

private:
    str mName;
};

using TParticleFunctionPtr = std::shared_ptr<TParticleFunction>;

// One element of a program.
struct TParticleProgramEntry
{
    TParticleFunctionPtr node;
    uint8_t nargs = 0;
    // The argument sizes compilation recorded; only read while compiling.
    std::vector<uint8_t> argSizes;
};

using TParticleProgram = std::vector<TParticleProgramEntry>;

// Runs the program on the particle whose record view.layout.data names: the stack starts empty and
// each entry's node evaluates its arguments; a node that fails, or finds fewer values than its
// argument count, ends the run. view.alive is set first. False when the run ended early.
bool RunParticleProgram(const TParticleProgram& program, TParticleView& view, TParticleEvalContext& ctx);

// The creator of the node the script names (an operator such as "add" or a function such as
// "fRange"), or null.
TParticleFunction::TCreator FindParticleFunctionCreator(const str& name);
// The 18 function names scripts call, in registration order.
const std::vector<const char*>& GetParticleFunctionNames();

// ---- Random draws: one generator shared by all particle systems ---------------------------------

// The generator, made and seeded from a new GUID when there is none.
TRandom& GetParticleRandom();
// Deletes the generator (the last particle system does so).
void DropParticleRandom();
bool HasParticleRandom();
// Seeds the generator (making it first when needed), so that random nodes repeat; tests and tools.
void SeedParticleRandom(uint32_t seed);
// A float in [0, 1): the next output times 2.3283063671497593e-10.
float ParticleRandomUnit();
// A real in [0, 1) with 53 random bits.
double ParticleRandomReal53();

// ---- Nodes the compiler makes from constants and member references ------------------------------

template <typename T> class FPush : public TParticleFunction
{
public:
    static constexpr int kSize = sizeof(T) / sizeof(float);

    explicit FPush(const T& value) : mValue(value) {}

    uint8_t ResultSize(uint8_t, const uint8_t*) const override { return kSize; }
    bool Evaluate(TParticleView*, TParticleEvalContext* ctx) override
    {
        return ctx->Push(reinterpret_cast<const float*>(&mValue), kSize);
    }
    const T& GetValue() const { return mValue; }

private:
    T mValue;
};

extern template class FPush<float>;
extern template class FPush<TVec2>;
extern template class FPush<TVec3>;
extern template class FPush<TVec4>;

// Reads an attribute of the particle, or evaluates a published node.
class FGetParticleParam : public TParticleFunction
{
public:
    explicit FGetParticleParam(int32_t member) : mMember(member) {}

    uint8_t ResultSize(uint8_t, const uint8_t*) const override;
    bool Evaluate(TParticleView* view, TParticleEvalContext* ctx) override;
    int32_t GetMember() const { return mMember; }

private:
    int32_t mMember;
};

// ---- Nodes created by name ----------------------------------------------------------------------

// The class token of each named node is its creator's address.
template <typename Derived> class TNamedParticleFunction : public TParticleFunction
{
public:
    static std::shared_ptr<TParticleFunction> Create() { return std::make_shared<Derived>(); }
    static const void* ClassId() { return reinterpret_cast<const void*>(&TNamedParticleFunction::Create); }

    const char* GetClassName() const override { return Derived::kClassName; }
    bool IsKindOf(const void* classToken) const override
    {
        return classToken == ClassId() || TParticleFunction::IsKindOf(classToken);
    }
};

#define KV_PARTICLE_NODE(Name)                                                                               \
    class Name : public TNamedParticleFunction<Name>                                                         \
    {                                                                                                        \
    public:                                                                                                  \
        static constexpr const char* kClassName = #Name;                                                     \
        uint8_t ResultSize(uint8_t nargs, const uint8_t* argSizes) const override;                           \
        bool Evaluate(TParticleView* view, TParticleEvalContext* ctx) override;                              \
    }

KV_PARTICLE_NODE(FAssign);
KV_PARTICLE_NODE(FAdd);
KV_PARTICLE_NODE(FSub);
KV_PARTICLE_NODE(FMul);
KV_PARTICLE_NODE(FDiv);
KV_PARTICLE_NODE(FUnm);
KV_PARTICLE_NODE(FLt);
KV_PARTICLE_NODE(FLe);
KV_PARTICLE_NODE(FIndex);
KV_PARTICLE_NODE(FVIndex);
KV_PARTICLE_NODE(FNewIndex);
KV_PARTICLE_NODE(FVec);
KV_PARTICLE_NODE(FTimeScale);
KV_PARTICLE_NODE(FAge);
KV_PARTICLE_NODE(FExpire);
KV_PARTICLE_NODE(FRange);
KV_PARTICLE_NODE(FPick);
KV_PARTICLE_NODE(FSelect);
KV_PARTICLE_NODE(FFade);
KV_PARTICLE_NODE(FHSL);
KV_PARTICLE_NODE(FAlpha);
KV_PARTICLE_NODE(FDistance);
KV_PARTICLE_NODE(F2dRadius);
KV_PARTICLE_NODE(F2dRotation);
KV_PARTICLE_NODE(FDebug);

#undef KV_PARTICLE_NODE

// Each cycle node spreads its values over successive evaluations with a counter of its own.
class FOpenCycle : public TNamedParticleFunction<FOpenCycle>
{
public:
    static constexpr const char* kClassName = "FOpenCycle";
    uint8_t ResultSize(uint8_t nargs, const uint8_t* argSizes) const override;
    bool Evaluate(TParticleView* view, TParticleEvalContext* ctx) override;

private:
    uint32_t mCounter = 0;
};

class FClosedCycle : public TNamedParticleFunction<FClosedCycle>
{
public:
    static constexpr const char* kClassName = "FClosedCycle";
    uint8_t ResultSize(uint8_t nargs, const uint8_t* argSizes) const override;
    bool Evaluate(TParticleView* view, TParticleEvalContext* ctx) override;

private:
    uint32_t mCounter = 0;
};

} // namespace KV50
