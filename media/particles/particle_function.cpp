/*
 * Implements the nodes of particle programs and the helpers they share. Each node's Evaluate
 * checks the count and sizes of its arguments on the context's value stack, pushes one result or
 * none, and answers false on any mismatch. RunParticleProgram applies a program's entries in order
 * to one particle view. A member reference packs a signed offset and a size into one int32; a
 * negative offset names an external node by position. One random generator, created on first use,
 * serves every random node, and a name table maps script names to node creators.
 */
#include "media/particles/particle_function.h"

#include "core/color.h"
#include "core/failure.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace KV50
{

// Explicit instantiations emit FPush's code here for float and the three vector types.
template class FPush<float>;
template class FPush<TVec2>;
template class FPush<TVec3>;
template class FPush<TVec4>;

namespace
{

// Shared by every random node of every system; created and seeded by GetParticleRandom on first
// use.
std::unique_ptr<TRandom> gParticleRandom;

// Its address serves as the base class's id, so ClassId answers the same pointer every time and
// IsKindOf compares addresses only.
void BaseClassToken() {}

// Argument j's first float, for arguments read as scalars; false for an empty value.
bool ReadScalar(const TParticleEvalContext* ctx, int j, float& value)
{
    if (ctx->ArgSize(j) < 1) return false;
    value = ctx->Arg(j)[0];
    return true;
}

// The result size of nodes whose result matches their first argument; 0 when there are no
// arguments or no size array.
uint8_t FirstSize(uint8_t nargs, const uint8_t* argSizes)
{
    return nargs > 0 && argSizes ? argSizes[0] : 0;
}

// Component-wise a op b over a's size; b must have the same size.
template <typename Op> bool Componentwise(TParticleEvalContext* ctx, Op op)
{
    // Both arguments must have the same size. For example, add of (1,2) and (3,4) pushes (4,6).
    if (ctx->nargs != 2 || ctx->ArgSize(1) != ctx->ArgSize(0)) return false;
    const int n = ctx->ArgSize(0);
    const float* a = ctx->Arg(0);
    const float* b = ctx->Arg(1);
    float result[TParticleStack::kMaxValueSize];
    for (int i = 0; i < n; ++i)
        result[i] = op(a[i], b[i]);
    return ctx->Push(result, n);
}

// a op s over a's size, s a scalar.
template <typename Op> bool ByScalar(TParticleEvalContext* ctx, Op op)
{
    // The second argument must be one float; mul of (2,4) by 0.5 pushes (1,2).
    if (ctx->nargs != 2 || ctx->ArgSize(1) != 1) return false;
    const int n = ctx->ArgSize(0);
    const float* a = ctx->Arg(0);
    const float s = ctx->Arg(1)[0];
    float result[TParticleStack::kMaxValueSize];
    for (int i = 0; i < n; ++i)
        result[i] = op(a[i], s);
    return ctx->Push(result, n);
}

template <typename Op> bool Compare(TParticleEvalContext* ctx, Op op)
{
    if (ctx->nargs != 2 || ctx->ArgSize(0) != 1 || ctx->ArgSize(1) != 1) return false;
    // A comparison yields 1.0 for true and 0.0 for false, so its result can feed fSelect or
    // fExpire.
    const float result = op(ctx->Arg(0)[0], ctx->Arg(1)[0]) ? 1.0f : 0.0f;
    return ctx->Push(&result, 1);
}

// The value of a cycle node at counter c; the counter then moves on and wraps at steps.
bool Cycle(TParticleEvalContext* ctx, uint32_t& counter, bool closed)
{
    float steps = 0;
    if (ctx->nargs != 3 || ctx->ArgSize(0) != ctx->ArgSize(1) || ctx->ArgSize(0) < 1 ||
        !ReadScalar(ctx, 2, steps))
        return false;
    const float a = ctx->Arg(0)[0];
    const float b = ctx->Arg(1)[0];
    // Only the first components of a and b are used, though their sizes must match. With a=0, b=10
    // and steps=4, an open cycle yields 0, 2.5, 5 and 7.5, while a closed one divides by 3 and
    // yields 0, 3.33, 6.67 and 10. The counter lives in the node, so every particle that evaluates
    // the same node advances it.
    const float result = a + (float(counter) / (closed ? steps - 1.0f : steps)) * (b - a);
    counter = float(counter) + 1.0f < steps ? counter + 1 : 0;
    return ctx->Push(&result, 1);
}

} // namespace

// ---- Stack and context --------------------------------------------------------------------------

void TParticleStack::SetSizes(int index, const uint8_t* newSizes, int n)
{
    // The offsets are running sums from index onward; sizes {3,1} at index 0 with offsets[0]=0
    // give offsets[1]=3 and offsets[2]=4. The copy is skipped when the sizes already sit in place.
    count = index + n;
    if (newSizes != sizes + index) std::memcpy(sizes + index, newSizes, size_t(n));
    for (int i = index; i < index + n; ++i)
        offsets[i + 1] = offsets[i] + sizes[i];
}

// This must run before any program does, because it points the stack at the storage. Every offset
// and size is zeroed, so each entry reads as empty until it is pushed.
void TParticleEvalContext::Prepare(TParticleStack& valueStack, TParticleStackStorage& storage)
{
    valueStack.data = storage.data;
    valueStack.sizes = storage.sizes;
    std::fill(std::begin(valueStack.offsets), std::end(valueStack.offsets), 0);
    std::fill(std::begin(storage.sizes), std::end(storage.sizes), uint8_t(0));
    valueStack.count = TParticleStack::kMaxEntries;
    stack = &valueStack;
    base = top = nargs = 0;
}

TParticleFunction* TParticleEvalContext::GetExternalFunction(int index) const
{
    // Reference -1 names externals[0] and -k names externals[k-1], matching the -k that
    // AddParticleFunction answers. A non-negative or too large index gives null, and the negation
    // is done in 64 bits.
    const int64_t number = -int64_t(index) - 1;
    if (!externals || number < 0 || number >= int64_t(externals->size())) return nullptr;
    return (*externals)[size_t(number)];
}

int32_t PackParticleMember(int offset, int size)
{
    // The size goes in the high 16 bits and the offset in the low 16. Offset -2 with size 3 packs
    // to 0x0003FFFE.
    return int32_t(uint32_t(size & 0xFFFF) << 16 | uint32_t(offset & 0xFFFF));
}

int MemberOffset(int32_t packed)
{
    // Going through int16 sign-extends the low half, so 0x0003FFFE gives back -2.
    return int16_t(uint32_t(packed) & 0xFFFF);
}

int MemberSize(int32_t packed)
{
    return int(uint32_t(packed) >> 16);
}

int32_t TruncateParticleFloat(float value)
{
    // Only NaN differs from itself, and it maps to 0. Values beyond the int32 range clamp to its
    // ends, and everything else truncates toward zero, so 2.9 gives 2 and -2.9 gives -2.
    if (value != value) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return int32_t(value);
}

bool RunParticleProgram(const TParticleProgram& program, TParticleView& view, TParticleEvalContext& ctx)
{
    // Each run starts with the particle alive so that an fExpire entry can clear the flag. The
    // first entry that fails stops the run and skips the remaining entries.
    view.alive = true;
    ctx.base = ctx.top = 0;
    for (const TParticleProgramEntry& entry : program)
    {
        if (!ctx.SetArgs(entry.nargs) || !entry.node->Evaluate(&view, &ctx)) return false;
        // Putting top back to base after each entry discards whatever it pushed, so every
        // top-level statement starts from the same stack position.
        ctx.top = ctx.base;
    }
    return true;
}

// ---- Random draws -------------------------------------------------------------------------------

TRandom& GetParticleRandom()
{
    // The generator is seeded from four GUID words, so draws differ between runs unless
    // SeedParticleRandom fixes the seed.
    if (!gParticleRandom)
    {
        gParticleRandom = std::make_unique<TRandom>();
        uint32_t words[4];
        NewGuid(words);
        gParticleRandom->SeedArray(words, 4);
    }
    return *gParticleRandom;
}

void DropParticleRandom()
{
    // After this, the next draw creates and seeds a fresh generator.
    gParticleRandom.reset();
}

bool HasParticleRandom()
{
    return gParticleRandom != nullptr;
}

void SeedParticleRandom(uint32_t seed)
{
    // This creates the generator if needed, then replaces its seed.
    GetParticleRandom().Seed(seed);
}

float ParticleRandomUnit()
{
    return RandomFloat(GetParticleRandom());
}

double ParticleRandomReal53()
{
    return MTRandomReal53(GetParticleRandom());
}

// ---- Base class ---------------------------------------------------------------------------------

TParticleFunction::~TParticleFunction() = default;

const void* TParticleFunction::ClassId()
{
    return reinterpret_cast<const void*>(&BaseClassToken);
}

const char* TParticleFunction::GetClassName() const
{
    return "TParticleFunction";
}

bool TParticleFunction::IsKindOf(const void* classToken) const
{
    return classToken == ClassId();
}

// ---- Constants and members ----------------------------------------------------------------------

uint8_t FGetParticleParam::ResultSize(uint8_t, const uint8_t*) const
{
    return uint8_t(MemberSize(mMember));
}

bool FGetParticleParam::Evaluate(TParticleView* view, TParticleEvalContext* ctx)
{
    const int offset = MemberOffset(mMember);
    // A negative offset names an external node, which is evaluated in place and pushes its own
    // result.
    if (offset < 0)
    {
        TParticleFunction* function = ctx->GetExternalFunction(offset);
        return function && function->Evaluate(view, ctx);
    }
    const int size = MemberSize(mMember);
    // A reference made for another system's layout may not fit this one's records.
    return offset + size <= view->layout.GetTotal() && ctx->Push(view->layout.data + offset, size);
}

// ---- Named nodes --------------------------------------------------------------------------------

uint8_t FAssign::ResultSize(uint8_t, const uint8_t*) const
{
    return 0;
}

bool FAssign::Evaluate(TParticleView* view, TParticleEvalContext* ctx)
{
    float base = 0;
    // The third argument must be present, but only the value (argument 0) and the start offset
    // (argument 1) are read. The value's floats are copied into the record from that offset, and
    // nothing is pushed, matching a result size of 0.
    if (ctx->nargs != 3 || !ReadScalar(ctx, 1, base)) return false;
    const int64_t start = TruncateParticleFloat(base);
    const int size = ctx->ArgSize(0);
    if (start < 0 || start + size > view->layout.GetTotal()) return false;
    CopyParticleValue(view->layout.data + start, ctx->Arg(0), size);
    return true;
}

uint8_t FAdd::ResultSize(uint8_t nargs, const uint8_t* argSizes) const
{
    return FirstSize(nargs, argSizes);
}

bool FAdd::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    return Componentwise(ctx, [](float a, float b) { return a + b; });
}

uint8_t FSub::ResultSize(uint8_t nargs, const uint8_t* argSizes) const
{
    return FirstSize(nargs, argSizes);
}

bool FSub::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    return Componentwise(ctx, [](float a, float b) { return a - b; });
}

uint8_t FMul::ResultSize(uint8_t nargs, const uint8_t* argSizes) const
{
    return FirstSize(nargs, argSizes);
}

bool FMul::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    return ByScalar(ctx, [](float a, float s) { return a * s; });
}

uint8_t FDiv::ResultSize(uint8_t nargs, const uint8_t* argSizes) const
{
    return FirstSize(nargs, argSizes);
}

bool FDiv::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    return ByScalar(ctx, [](float a, float s) { return a / s; });
}

uint8_t FUnm::ResultSize(uint8_t nargs, const uint8_t* argSizes) const
{
    return FirstSize(nargs, argSizes);
}

bool FUnm::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    if (ctx->nargs != 1) return false;
    const int n = ctx->ArgSize(0);
    float result[TParticleStack::kMaxValueSize];
    for (int i = 0; i < n; ++i)
        result[i] = -ctx->Arg(0)[i];
    return ctx->Push(result, n);
}

uint8_t FLt::ResultSize(uint8_t, const uint8_t*) const
{
    return 1;
}

bool FLt::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    return Compare(ctx, [](float a, float b) { return a < b; });
}

uint8_t FLe::ResultSize(uint8_t, const uint8_t*) const
{
    return 1;
}

bool FLe::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    return Compare(ctx, [](float a, float b) { return a <= b; });
}

uint8_t FIndex::ResultSize(uint8_t, const uint8_t*) const
{
    return 1;
}

bool FIndex::Evaluate(TParticleView* view, TParticleEvalContext* ctx)
{
    if (ctx->nargs != 2 || ctx->ArgSize(0) != 1 || ctx->ArgSize(1) != 1) return false;
    const float base = ctx->Arg(0)[0];
    const int32_t key = TruncateParticleFloat(ctx->Arg(1)[0]);
    // Keys count from 1, so key 1 reads component 0.
    const int64_t k = int64_t(key) - 1;
    // A negative base is an external node reference. Its declared size bounds the key, then it is
    // evaluated on a stack rewound to the current base.
    if (base < 0)
    {
        TParticleFunction* function = ctx->GetExternalFunction(TruncateParticleFloat(base));
        if (!function) return false;
        if (k < 0 || k >= function->ResultSize(0, nullptr))
        {
            const str message = str::Format("Out of range parameter index [%d] when indexing %s", key,
                                            function->GetName().CStr());
            gFailure->ReportAt(message.CStr(), __LINE__, __FILE_NAME__);
            return false;
        }
        const uint8_t start = ctx->base;
        ctx->top = start;
        float value = 0.0f;
        if (function->Evaluate(view, ctx))
        {
            // The component is read only when the node pushed exactly one value at start and that
            // value is long enough; otherwise 0 is pushed. In both cases the stack is rewound to
            // start first.
            ctx->SetArgs(1);
            // The function may push less than it declares.
            if (ctx->base == start && k < ctx->ArgSize(0)) value = ctx->Arg(0)[k];
        }
        ctx->base = ctx->top = start;
        return ctx->Push(&value, 1);
    }
    // For a record member the key indexes from the base's truncated value modulo 256; base 5 with
    // key 2 reads float 6, and base 261 with key 2 also reads float 6.
    const int64_t index = int64_t(TruncateParticleFloat(base) % 256) + k;
    if (index < 0 || index >= view->layout.GetTotal())
    {
        const str message = str::Format("Out of range parameter index [%d]", key);
        gFailure->ReportAt(message.CStr(), __LINE__, __FILE_NAME__);
        return false;
    }
    return ctx->Push(view->layout.data + index, 1);
}

uint8_t FVIndex::ResultSize(uint8_t, const uint8_t*) const
{
    return 1;
}

bool FVIndex::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    if (ctx->nargs != 2 || ctx->ArgSize(1) != 1) return false;
    // This indexes into the value argument itself, so key 3 on (7,8,9) pushes 9.
    const int64_t k = int64_t(TruncateParticleFloat(ctx->Arg(1)[0])) - 1;
    if (k < 0 || k >= ctx->ArgSize(0)) return false;
    const float value = ctx->Arg(0)[k];
    return ctx->Push(&value, 1);
}

uint8_t FNewIndex::ResultSize(uint8_t, const uint8_t*) const
{
    return 1;
}

bool FNewIndex::Evaluate(TParticleView* view, TParticleEvalContext* ctx)
{
    if (ctx->nargs != 3 || ctx->ArgSize(0) != 1 || ctx->ArgSize(1) != 1 || ctx->ArgSize(2) != 1) return false;
    const float base = ctx->Arg(0)[0];
    const int64_t key = TruncateParticleFloat(ctx->Arg(1)[0]);
    // The negated test also rejects a NaN base. The written value is pushed too, so the assignment
    // has a result.
    if (!(base >= 0) || key < 1) return false;
    const int64_t index = int64_t(TruncateParticleFloat(base) % 256) + key - 1;
    if (index >= view->layout.GetTotal()) return false;
    const float value = ctx->Arg(2)[0];
    view->layout.data[index] = value;
    return ctx->Push(&value, 1);
}

uint8_t FVec::ResultSize(uint8_t, const uint8_t*) const
{
    return 1;
}

bool FVec::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    if (ctx->nargs == 0 || ctx->nargs > TParticleStack::kMaxValueSize) return false;
    // This reads nargs consecutive floats from where argument 0 starts and pushes them as one
    // value, so scalar arguments 1, 2 and 3 become (1,2,3).
    return ctx->Push(ctx->Arg(0), ctx->nargs);
}

uint8_t FTimeScale::ResultSize(uint8_t nargs, const uint8_t* argSizes) const
{
    return FirstSize(nargs, argSizes);
}

bool FTimeScale::Evaluate(TParticleView* view, TParticleEvalContext* ctx)
{
    if (ctx->nargs != 1) return false;
    const int n = ctx->ArgSize(0);
    float result[TParticleStack::kMaxValueSize];
    for (int i = 0; i < n; ++i)
        result[i] = ctx->Arg(0)[i] * view->seconds;
    return ctx->Push(result, n);
}

uint8_t FAge::ResultSize(uint8_t, const uint8_t*) const
{
    return 1;
}

bool FAge::Evaluate(TParticleView* view, TParticleEvalContext* ctx)
{
    if (ctx->nargs != 0) return false;
    const float value = float(view->elapsed);
    return ctx->Push(&value, 1);
}

uint8_t FExpire::ResultSize(uint8_t, const uint8_t*) const
{
    return 1;
}

bool FExpire::Evaluate(TParticleView* view, TParticleEvalContext* ctx)
{
    if (ctx->nargs != 1 || ctx->ArgSize(0) != 1) return false;
    // Any nonzero flag ends the particle after this run of the program. The flag is also pushed
    // back as 1 or 0.
    const bool expire = ctx->Arg(0)[0] != 0.0f;
    if (expire) view->alive = false;
    const float value = expire ? 1.0f : 0.0f;
    return ctx->Push(&value, 1);
}

uint8_t FRange::ResultSize(uint8_t nargs, const uint8_t* argSizes) const
{
    return FirstSize(nargs, argSizes);
}

bool FRange::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    // Each component draws separately, so fRange of (0,0) and (1,1) can give (0.2,0.9).
    return Componentwise(ctx, [](float a, float b) { return a + ParticleRandomUnit() * (b - a); });
}

uint8_t FPick::ResultSize(uint8_t nargs, const uint8_t* argSizes) const
{
    return FirstSize(nargs, argSizes);
}

bool FPick::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    if (ctx->nargs == 0) return false;
    // The draw lies in [0,1), so its product with nargs truncates to an argument index from 0 to
    // nargs-1, each equally likely.
    const int pick = int(ParticleRandomReal53() * ctx->nargs);
    return ctx->Push(ctx->Arg(pick), ctx->ArgSize(pick));
}

uint8_t FSelect::ResultSize(uint8_t nargs, const uint8_t* argSizes) const
{
    return nargs > 1 && argSizes ? argSizes[1] : 0;
}

bool FSelect::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    float selector = 0;
    if (ctx->nargs < 2 || !ReadScalar(ctx, 0, selector)) return false;
    const int64_t i = TruncateParticleFloat(selector);
    // Selector 0 picks argument 1, and selector nargs-2 picks the last argument; any other
    // selector fails.
    if (i < 0 || i > ctx->nargs - 2) return false;
    return ctx->Push(ctx->Arg(int(i) + 1), ctx->ArgSize(int(i) + 1));
}

uint8_t FFade::ResultSize(uint8_t nargs, const uint8_t* argSizes) const
{
    return nargs > 1 && argSizes ? argSizes[1] : 0;
}

bool FFade::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    const int n = ctx->nargs;
    float t = 0;
    // The arguments are t followed by value, duration, value, duration and so on, ending with a
    // value, so the count is even.
    if (n < 2 || n % 2 != 0 || !ReadScalar(ctx, 0, t)) return false;
    for (int j = 2; j < n; j += 2)
        if (ctx->ArgSize(j) < 1) return false;
    t = std::max(t, 0.0f);
    int i = 1;
    // Whole durations are taken off t stage by stage. With t=1.5 and arguments (A,1,B,2,C), the
    // first stage is passed, leaving t=0.5, and the result lies a quarter of the way from B to C.
    // With t=5, C is pushed as is.
    while (i + 1 < n && ctx->Arg(i + 1)[0] <= t)
    {
        t -= ctx->Arg(i + 1)[0];
        i += 2;
    }
    // Every value is read at the size of the first value.
    const int size = ctx->ArgSize(1);
    if (i >= n - 2) return ctx->Push(ctx->Arg(i), size);
    const float d = ctx->Arg(i + 1)[0];
    const float* from = ctx->Arg(i);
    const float* to = ctx->Arg(i + 2);
    float result[TParticleStack::kMaxValueSize];
    for (int c = 0; c < size; ++c)
        result[c] = from[c] + (t / d) * (to[c] - from[c]);
    return ctx->Push(result, size);
}

uint8_t FOpenCycle::ResultSize(uint8_t, const uint8_t*) const
{
    return 1;
}

bool FOpenCycle::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    return Cycle(ctx, mCounter, false);
}

uint8_t FClosedCycle::ResultSize(uint8_t, const uint8_t*) const
{
    return 1;
}

bool FClosedCycle::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    return Cycle(ctx, mCounter, true);
}

uint8_t FHSL::ResultSize(uint8_t nargs, const uint8_t* argSizes) const
{
    return FirstSize(nargs, argSizes);
}

bool FHSL::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    bool fits = true;
    if (ctx->nargs != 1)
    {
        const str message =
            str::Format("fHsl: Wrong number of parameters. Expecting 1, found %d", ctx->nargs);
        gFailure->ReportAt(message.CStr(), __LINE__, __FILE_NAME__);
        fits = false;
    }
    if (ctx->nargs >= 1 && ctx->ArgSize(0) != 4)
    {
        gFailure->ReportAt("fHsl: Parameter not a Color() value", __LINE__, __FILE_NAME__);
        fits = false;
    }
    if (!fits) return false;
    const float* hsl = ctx->Arg(0);
    // The fourth component goes to FromHsl along with the other three.
    const TColor colour = TColor::FromHsl(hsl[0], hsl[1], hsl[2], hsl[3]);
    const float result[4] = {colour.r, colour.g, colour.b, colour.a};
    return ctx->Push(result, 4);
}

uint8_t FAlpha::ResultSize(uint8_t, const uint8_t*) const
{
    return 4;
}

bool FAlpha::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    float alpha = 0;
    if (ctx->nargs != 2 || ctx->ArgSize(0) < 3 || !ReadScalar(ctx, 1, alpha)) return false;
    const float* colour = ctx->Arg(0);
    // The colour's first three components are kept and its fourth is replaced; a three-component
    // colour still yields four floats.
    const float result[4] = {colour[0], colour[1], colour[2], alpha};
    return ctx->Push(result, 4);
}

uint8_t FDistance::ResultSize(uint8_t, const uint8_t*) const
{
    return 1;
}

bool FDistance::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    if (ctx->nargs != 2 || ctx->ArgSize(1) != ctx->ArgSize(0)) return false;
    float sum = 0.0f;
    for (int i = 0; i < ctx->ArgSize(0); ++i)
    {
        const float d = ctx->Arg(0)[i] - ctx->Arg(1)[i];
        sum += d * d;
    }
    // This is the Euclidean distance, so (0,0) and (3,4) give 5.
    const float value = std::sqrt(sum);
    return ctx->Push(&value, 1);
}

uint8_t F2dRadius::ResultSize(uint8_t, const uint8_t*) const
{
    return 2;
}

bool F2dRadius::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    if (ctx->nargs == 0 || ctx->ArgSize(0) != 1 || (ctx->nargs >= 2 && ctx->ArgSize(1) != 2)) return false;
    const float r = ctx->Arg(0)[0];
    float centre[2] = {0.0f, 0.0f};
    if (ctx->nargs >= 2) std::memcpy(centre, ctx->Arg(1), sizeof centre);
    // The point is drawn uniformly in angle on the circle of radius r around the centre (the
    // origin when no centre is given); r=2 at angle 0 gives the centre plus (2,0).
    const float angle = 2.0f * 3.1415927f * ParticleRandomUnit();
    const float result[2] = {centre[0] + r * std::cos(angle), centre[1] + r * std::sin(angle)};
    return ctx->Push(result, 2);
}

uint8_t F2dRotation::ResultSize(uint8_t, const uint8_t*) const
{
    return 2;
}

bool F2dRotation::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    if (ctx->nargs == 0 || ctx->ArgSize(0) != 1) return false;
    const float angle = ctx->Arg(0)[0];
    // This is the unit vector for an angle in radians; 0 gives (1,0).
    const float result[2] = {std::cos(angle), std::sin(angle)};
    return ctx->Push(result, 2);
}

uint8_t FDebug::ResultSize(uint8_t, const uint8_t*) const
{
    return 0;
}

bool FDebug::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    std::string text;
    // Each argument is shown in parentheses with its components separated by commas. Nothing is
    // pushed and true is answered, so the program carries on.
    for (int j = 0; j < ctx->nargs; ++j)
    {
        text += "(";
        for (int i = 0; i < ctx->ArgSize(j); ++i)
        {
            if (i > 0) text += ",";
            text += str::Format("%f", double(ctx->Arg(j)[i])).CStr();
        }
        text += ") ";
    }
    gFailure->Report(str::Format("Particle Values: %s", text.c_str()).CStr());
    return true;
}

// ---- Names --------------------------------------------------------------------------------------

TParticleFunction::TCreator FindParticleFunctionCreator(const str& name)
{
    // Operator names and script names share one table, and fLess and fLessEqual create the same
    // nodes as lt and le. An unknown name gives null.
    static const std::map<std::string, TParticleFunction::TCreator> creators = {
        {"assign", &FAssign::Create},
        {"lt", &FLt::Create},
        {"le", &FLe::Create},
        {"add", &FAdd::Create},
        {"unm", &FUnm::Create},
        {"mul", &FMul::Create},
        {"div", &FDiv::Create},
        {"sub", &FSub::Create},
        {"index", &FIndex::Create},
        {"vindex", &FVIndex::Create},
        {"newindex", &FNewIndex::Create},
        {"fTimeScale", &FTimeScale::Create},
        {"fAge", &FAge::Create},
        {"fPick", &FPick::Create},
        {"fSelect", &FSelect::Create},
        {"fFade", &FFade::Create},
        {"fHsl", &FHSL::Create},
        {"fOpenCycle", &FOpenCycle::Create},
        {"fClosedCycle", &FClosedCycle::Create},
        {"fAlpha", &FAlpha::Create},
        {"fDebug", &FDebug::Create},
        {"fDistance", &FDistance::Create},
        {"f2dRadius", &F2dRadius::Create},
        {"f2dRotation", &F2dRotation::Create},
        {"fVec", &FVec::Create},
        {"fRange", &FRange::Create},
        {"fExpire", &FExpire::Create},
        {"fLess", &FLt::Create},
        {"fLessEqual", &FLe::Create},
    };
    const auto found = creators.find(std::string(name.CStr(), size_t(name.ByteLength())));
    return found == creators.end() ? nullptr : found->second;
}

const std::vector<const char*>& GetParticleFunctionNames()
{
    // Only the script-facing names are listed, each of them also a key of the creator table; the
    // operator names are left out.
    static const std::vector<const char*> names = {
        "fTimeScale",  "fAge",         "fPick",  "fSelect", "fFade",     "fHsl",
        "fOpenCycle",  "fClosedCycle", "fAlpha", "fDebug",  "fDistance", "f2dRadius",
        "f2dRotation", "fVec",         "fRange", "fExpire", "fLess",     "fLessEqual",
    };
    return names;
}

} // namespace KV50
