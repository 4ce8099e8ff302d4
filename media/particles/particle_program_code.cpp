/*
 * Compiles a particle program, the postfix node list, into a flat list of ops over fixed float
 * places, then runs those ops over one particle or a batch of particles. Compile models the value
 * stack: each value gets a float offset, a result overwrites its arguments starting at the first
 * one, constants go to mConstants, and Pick, Select and Fade list their argument places in mArgs.
 * A node whose run would surely fail stops compilation with mEndsEarly set and keeps the ops
 * before it, while a node this code cannot lay out makes Compile return false. RunBatch keeps a
 * scratch array in which each float place has kBatch lanes, one per particle, and runs each op
 * across all lanes before the next. This order is why mBatches is cleared when a Select, or more
 * than one random node, is present.
 */
#include "media/particles/particle_program_code.h"

#include "core/color.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace KV50
{

namespace
{

// A value of the laid-out stack: where it lies, its size, and its floats when a constant wrote it.
struct TEntry
{
    // Float index of the value's first float in the modelled stack; at run time each such place is
    // a row of kBatch lanes.
    int16_t offset = 0;
    uint8_t size = 0;
    // Set only for values an FPush wrote; FIndex, FVIndex, FNewIndex and FAssign need constant
    // arguments to resolve record indices while compiling.
    bool constant = false;
    float value[TParticleStack::kMaxValueSize] = {};
};

// Matches the exact dynamic type only, so a class derived from T does not count as T.
template <typename T> bool Is(const TParticleFunction* node)
{
    return typeid(*node) == typeid(T);
}

} // namespace

// Returns to the uncompiled state; mScratch is kept, since RunBatch only ever grows it.
void TParticleProgramCode::Clear()
{
    mStackFloats = 0;
    mBatches = false;
    mOps.clear();
    mArgs.clear();
    mConstants.clear();
    mEndsEarly = false;
    mCompiled = false;
}

// Returns false, with mCompiled unset, for a null node, a node kind with no op, or a call that
// cannot be laid out; returns true otherwise, even when mEndsEarly cuts the ops short.
// recordFloats bounds every record index checked here.
bool TParticleProgramCode::Compile(const TParticleProgram& program, int32_t recordFloats)
{
    Clear();
    std::vector<TEntry> stack;
    // The place after the last value: where a node without arguments puts its result.
    auto end = [&stack]
    { return stack.empty() ? int16_t(0) : int16_t(stack.back().offset + stack.back().size); };
    for (const TParticleProgramEntry& entry : program)
    {
        const TParticleFunction* node = entry.node.get();
        const int n = entry.nargs;
        if (!node) return false;
        // With too few values the interpreter's run would end here too, so compilation stops and
        // keeps the ops before it.
        if (int(stack.size()) < n)
        {
            mEndsEarly = true;
            break;
        }
        const size_t base = stack.size() - size_t(n);
        const TEntry* args = stack.data() + base;
        // Example: two vec3 values at offsets 0 and 3 under add give out 0, a 0 and b 3, and the
        // result entry {0, 3} replaces both.
        const int16_t out = n > 0 ? args[0].offset : end();
        auto size = [&](int j) { return int(args[j].size); };
        auto sameSizes = [&](int from, int step)
        {
            for (int j = from; j < n; j += step)
                if (size(j) != size(from)) return false;
            return true;
        };
        // Constant nodes leave op.code value-initialised here, and the Push handling after the
        // failure check relies on that.
        TOp op{};
        op.count = uint8_t(n);
        op.out = out;
        op.a = n > 0 ? args[0].offset : int16_t(0);
        op.b = n > 1 ? args[1].offset : int16_t(0);
        // The result's size, -1 for none; fails: the node ends every run here without a message.
        int result = -1;
        bool fails = false;
        TEntry made;

        if (Is<FPush<float>>(node) || Is<FPush<TVec2>>(node) || Is<FPush<TVec3>>(node) ||
            Is<FPush<TVec4>>(node))
        {
            if (Is<FPush<float>>(node))
                made.value[0] = static_cast<const FPush<float>*>(node)->GetValue();
            else if (Is<FPush<TVec2>>(node))
                std::memcpy(made.value, &static_cast<const FPush<TVec2>*>(node)->GetValue(), sizeof(TVec2));
            else if (Is<FPush<TVec3>>(node))
                std::memcpy(made.value, &static_cast<const FPush<TVec3>*>(node)->GetValue(), sizeof(TVec3));
            else
                std::memcpy(made.value, &static_cast<const FPush<TVec4>*>(node)->GetValue(), sizeof(TVec4));
            // The size follows the pushed type: 1, 2, 3 or 4 floats.
            result = Is<FPush<float>>(node) ? 1 : Is<FPush<TVec2>>(node) ? 2 : Is<FPush<TVec3>>(node) ? 3 : 4;
        }
        else if (Is<FGetParticleParam>(node))
        {
            const int32_t member = static_cast<const FGetParticleParam*>(node)->GetMember();
            const int offset = MemberOffset(member);
            const int length = MemberSize(member);
            // Negative offsets name published nodes, which have no op.
            if (offset < 0) return false;
            op.code = TCode::Get;
            op.index = offset;
            // Example: a size-3 member at offset 6 needs recordFloats of at least 9, or the
            // program ends here.
            fails = offset + length > recordFloats;
            result = length;
        }
        else if (Is<FAssign>(node))
        {
            // Only a three-argument call with a constant start compiles; any other count gives
            // start -1 and fails. Example: a vec3 with start 4 writes record floats 4 to 6 and
            // fails when recordFloats is below 7. The result stays -1, so all three arguments
            // leave the stack.
            if (n == 3 && size(1) >= 1 && !args[1].constant) return false;
            const int64_t start = n == 3 && size(1) >= 1 ? TruncateParticleFloat(args[1].value[0]) : -1;
            fails = start < 0 || start + size(0) > recordFloats;
            op.code = TCode::Assign;
            op.size = uint8_t(n == 3 ? size(0) : 0);
            op.index = int32_t(start);
        }
        else if (Is<FAdd>(node) || Is<FSub>(node) || Is<FRange>(node))
        {
            fails = n != 2 || size(1) != size(0);
            op.code = Is<FAdd>(node) ? TCode::Add : Is<FSub>(node) ? TCode::Sub : TCode::Range;
            result = n > 0 ? size(0) : 0;
        }
        else if (Is<FMul>(node) || Is<FDiv>(node))
        {
            fails = n != 2 || size(1) != 1;
            op.code = Is<FMul>(node) ? TCode::Mul : TCode::Div;
            result = n > 0 ? size(0) : 0;
        }
        else if (Is<FUnm>(node) || Is<FTimeScale>(node))
        {
            fails = n != 1;
            op.code = Is<FUnm>(node) ? TCode::Unm : TCode::TimeScale;
            result = n > 0 ? size(0) : 0;
        }
        else if (Is<FLt>(node) || Is<FLe>(node))
        {
            fails = n != 2 || size(0) != 1 || size(1) != 1;
            op.code = Is<FLt>(node) ? TCode::Lt : TCode::Le;
            result = 1;
        }
        else if (Is<FIndex>(node))
        {
            if (n != 2 || size(0) != 1 || size(1) != 1)
                fails = true;
            else
            {
                // A negative base names a published node; a computed one is known only when the run is on.
                if (!args[0].constant || !args[1].constant || args[0].value[0] < 0) return false;
                // Example: base 260 and key 3 give 260 % 256 + 3 - 1 = 6, the record float that
                // ReadRecord reads.
                const int64_t index = int64_t(TruncateParticleFloat(args[0].value[0]) % 256) +
                                      int64_t(TruncateParticleFloat(args[1].value[0])) - 1;
                // The run would log its failure every time.
                if (index < 0 || index >= recordFloats) return false;
                op.code = TCode::ReadRecord;
                op.index = int32_t(index);
            }
            result = 1;
        }
        else if (Is<FVIndex>(node))
        {
            if (n != 2 || size(1) != 1)
                fails = true;
            else
            {
                if (!args[1].constant) return false;
                // Example: a vec3 at offset 6 with key 2 gives k 1 and op.a 7, so Copy moves that
                // one float down to place 6.
                const int64_t k = int64_t(TruncateParticleFloat(args[1].value[0])) - 1;
                fails = k < 0 || k >= size(0);
                op.code = TCode::Copy;
                op.a = int16_t(args[0].offset + (fails ? 0 : k));
            }
            result = 1;
        }
        else if (Is<FNewIndex>(node))
        {
            if (n != 3 || size(0) != 1 || size(1) != 1 || size(2) != 1)
                fails = true;
            else
            {
                if (!args[0].constant || !args[1].constant) return false;
                const float start = args[0].value[0];
                const int64_t key = TruncateParticleFloat(args[1].value[0]);
                // Uses the same index rule as FIndex; the value written is argument 2, whose place
                // op.b keeps, and that value is also the result.
                const int64_t index = int64_t(TruncateParticleFloat(start) % 256) + key - 1;
                // The test !(start >= 0) rejects NaN as well as negative bases.
                fails = !(start >= 0) || key < 1 || index >= recordFloats;
                op.code = TCode::WriteRecord;
                op.index = int32_t(index);
                op.b = args[2].offset;
            }
            result = 1;
        }
        else if (Is<FVec>(node))
        {
            // The first n floats from argument 0 on, which lie where the result goes: nothing moves.
            int floats = 0;
            for (int j = 0; j < n; ++j)
                floats += size(j);
            fails = n == 0 || n > TParticleStack::kMaxValueSize;
            // Fewer floats than arguments means some argument is empty, which cannot be laid out.
            if (!fails && floats < n) return false;
            if (!fails)
            {
                stack.resize(base);
                // A full stack ends the program here, as Push does in the interpreter.
                if (base >= size_t(TParticleStack::kMaxEntries))
                {
                    mEndsEarly = true;
                    break;
                }
                // Example: three scalars at offsets 0, 1 and 2 become one entry {0, 3} with no op.
                // The new entry is not constant.
                stack.push_back({out, uint8_t(n)});
                continue;
            }
        }
        else if (Is<FAge>(node))
        {
            // Puts the pass's elapsed milliseconds after the last value.
            fails = n != 0;
            op.code = TCode::Age;
            result = 1;
        }
        else if (Is<FExpire>(node))
        {
            fails = n != 1 || size(0) != 1;
            op.code = TCode::Expire;
            result = 1;
        }
        else if (Is<FPick>(node) || Is<FSelect>(node))
        {
            const bool pick = Is<FPick>(node);
            // Pick needs at least one choice; Select needs an index and at least one choice. Every
            // choice must have the same size.
            fails = pick ? n == 0 : n < 2 || size(0) < 1;
            if (!fails && !sameSizes(pick ? 0 : 1, 1)) return false;
            op.code = pick ? TCode::Pick : TCode::Select;
            result = fails ? 0 : size(pick ? 0 : 1);
        }
        else if (Is<FFade>(node))
        {
            // The arguments are a time, then value, duration, value, and so on: n is even, the
            // durations at 2, 4 and so on are non-empty, and the values at 1, 3 and so on share
            // one size.
            fails = n < 2 || n % 2 != 0 || size(0) < 1;
            for (int j = 2; j < n && !fails; j += 2)
                fails = size(j) < 1;
            if (!fails && !sameSizes(1, 2)) return false;
            op.code = TCode::Fade;
            result = n > 1 ? size(1) : 0;
        }
        else if (Is<FHSL>(node))
        {
            // A wrong call logs every time it runs.
            if (n != 1 || size(0) != 4) return false;
            op.code = TCode::Hsl;
            result = 4;
        }
        else if (Is<FAlpha>(node))
        {
            fails = n != 2 || size(0) < 3 || size(1) < 1;
            op.code = TCode::Alpha;
            result = 4;
        }
        else if (Is<FDistance>(node))
        {
            fails = n != 2 || size(1) != size(0);
            op.code = TCode::Distance;
            // op.index holds the number of components the run sums over.
            op.index = n > 0 ? size(0) : 0;
            result = 1;
        }
        else if (Is<F2dRadius>(node))
        {
            // Takes a radius, and optionally a vec2 centre.
            fails = n == 0 || size(0) != 1 || (n >= 2 && size(1) != 2);
            op.code = TCode::Radius2d;
            result = 2;
        }
        else if (Is<F2dRotation>(node))
        {
            fails = n == 0 || size(0) != 1;
            op.code = TCode::Rotation2d;
            result = 2;
        }
        else
            return false;

        // A node sure to fail, a result above four floats, or a full stack (base 255) ends the
        // program here. mEndsEarly then makes every run return false after the ops already
        // recorded.
        if (fails || (result >= 0 && (base >= size_t(TParticleStack::kMaxEntries) ||
                                      result > TParticleStack::kMaxValueSize)))
        {
            mEndsEarly = true;
            break;
        }
        // The constant's floats go to mConstants with op.index pointing at them; made.constant
        // lets later index nodes read the value while compiling.
        if (op.code == TCode::Push)
        {
            op.size = uint8_t(result);
            op.index = int32_t(mConstants.size());
            mConstants.insert(mConstants.end(), made.value, made.value + result);
            made.constant = true;
        }
        else if (result >= 0)
            op.size = uint8_t(result);
        // These nodes take any number of arguments, so their places are listed in mArgs from
        // op.index on.
        if (op.code == TCode::Pick || op.code == TCode::Select || op.code == TCode::Fade)
        {
            op.index = int32_t(mArgs.size());
            for (int j = 0; j < n; ++j)
                mArgs.push_back({args[j].offset, args[j].size});
        }
        mOps.push_back(op);
        // The arguments leave the modelled stack, and the result, if any, takes their place
        // starting at out.
        stack.resize(base);
        if (result >= 0)
        {
            made.offset = out;
            made.size = uint8_t(result);
            stack.push_back(made);
        }
    }
    int randomNodes = 0;
    mBatches = true;
    for (const TOp& op : mOps)
    {
        // Range, Pick and Radius2d each draw random numbers.
        randomNodes +=
            op.code == TCode::Range || op.code == TCode::Pick || op.code == TCode::Radius2d ? 1 : 0;
        mBatches = mBatches && op.code != TCode::Select;
        // Each place is given room for 4 floats. Example: out 6 with size 2, a 6 and b 8 reach
        // max(10, 12) = 12 places, so the scratch needs 12 * kBatch floats.
        const int reach = std::max<int>(op.out + std::max<int>(op.size, 4), std::max(op.a, op.b) + 4);
        mStackFloats = std::max(mStackFloats, reach);
    }
    for (const TArg& arg : mArgs)
        mStackFloats = std::max(mStackFloats, arg.offset + 4);
    // Several nodes drawing random numbers would take them in another order node by node.
    mBatches = mBatches && randomNodes <= 1;
    mCompiled = true;
    return true;
}

// Runs one particle as a batch of one. view.alive gets that lane's flag, and the return is false
// when the program ends early.
bool TParticleProgramCode::Run(TParticleView& view) const
{
    bool alive = true;
    const bool whole = RunBatch(&view.layout.data, 1, view, &alive);
    view.alive = alive;
    return whole;
}

// records holds one record pointer per particle. alive gets one flag per particle, first set true
// and cleared by Expire. timing supplies the elapsed time and seconds shared by the whole batch.
bool TParticleProgramCode::RunBatch(float* const* records, int count, const TParticleView& timing,
                                    bool* alive) const
{
    // Counts above kBatch are cut to kBatch, the number of lanes each place has.
    count = std::clamp(count, 0, kBatch);
    // Value k of a place lies at s[k * kBatch + particle].
    if (mScratch.size() < size_t(mStackFloats) * kBatch) mScratch.resize(size_t(mStackFloats) * kBatch);
    float* s = mScratch.data();
    constexpr int B = kBatch;
    std::fill(alive, alive + count, true);
    for (const TOp& op : mOps)
    {
        // These point at lane 0 of each place; component c of a place lies c * B further on.
        float* out = s + op.out * B;
        const float* a = s + op.a * B;
        const float* b = s + op.b * B;
        // n is the result size, or the value's size for Assign.
        const int n = op.size;
        switch (op.code)
        {
        case TCode::Push:
            for (int c = 0; c < n; ++c)
                std::fill(out + c * B, out + c * B + count, mConstants[size_t(op.index + c)]);
            break;
        case TCode::Get:
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < n; ++c)
                    out[c * B + i] = records[i][op.index + c];
            break;
        case TCode::Assign:
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < n; ++c)
                    records[i][op.index + c] = a[c * B + i];
            break;
        case TCode::Add:
            for (int k = 0; k < n * B; k += B)
                for (int i = 0; i < count; ++i)
                    out[k + i] = a[k + i] + b[k + i];
            break;
        case TCode::Sub:
            for (int k = 0; k < n * B; k += B)
                for (int i = 0; i < count; ++i)
                    out[k + i] = a[k + i] - b[k + i];
            break;
        case TCode::Range:
            // Particle by particle, component by component: the order the draws are taken in.
            for (int i = 0; i < count; ++i)
                for (int k = 0; k < n * B; k += B)
                    out[k + i] = a[k + i] + ParticleRandomUnit() * (b[k + i] - a[k + i]);
            break;
        case TCode::Mul:
            for (int k = 0; k < n * B; k += B)
                for (int i = 0; i < count; ++i)
                    out[k + i] = a[k + i] * b[i];
            break;
        case TCode::Div:
            for (int k = 0; k < n * B; k += B)
                for (int i = 0; i < count; ++i)
                    out[k + i] = a[k + i] / b[i];
            break;
        case TCode::Unm:
            for (int k = 0; k < n * B; k += B)
                for (int i = 0; i < count; ++i)
                    out[k + i] = -a[k + i];
            break;
        case TCode::TimeScale:
            for (int k = 0; k < n * B; k += B)
                for (int i = 0; i < count; ++i)
                    out[k + i] = a[k + i] * timing.seconds;
            break;
        case TCode::Lt:
            for (int i = 0; i < count; ++i)
                out[i] = a[i] < b[i] ? 1.0f : 0.0f;
            break;
        case TCode::Le:
            for (int i = 0; i < count; ++i)
                out[i] = a[i] <= b[i] ? 1.0f : 0.0f;
            break;
        case TCode::ReadRecord:
            for (int i = 0; i < count; ++i)
                out[i] = records[i][op.index];
            break;
        case TCode::WriteRecord:
            for (int i = 0; i < count; ++i)
            {
                const float value = b[i];
                records[i][op.index] = value;
                // The written value is also the node's result.
                out[i] = value;
            }
            break;
        case TCode::Copy:
            for (int i = 0; i < count; ++i)
                out[i] = a[i];
            break;
        case TCode::Age:
            // Age is the same for every particle in the batch.
            std::fill(out, out + count, float(timing.elapsed));
            break;
        case TCode::Expire:
            for (int i = 0; i < count; ++i)
            {
                // Any non-zero value, NaN included, expires the particle.
                const bool expire = a[i] != 0.0f;
                if (expire) alive[i] = false;
                out[i] = expire ? 1.0f : 0.0f;
            }
            break;
        case TCode::Pick:
        {
            const TArg* args = mArgs.data() + op.index;
            for (int i = 0; i < count; ++i)
            {
                // ParticleRandomReal53 stays below 1, so the index lies in 0 to count - 1, with
                // one draw per particle.
                const float* from = s + args[int(ParticleRandomReal53() * op.count)].offset * B;
                // The picked value lies after the result's place or is it: copying forward is safe.
                for (int k = 0; k < n * B; k += B)
                    out[k + i] = from[k + i];
            }
            break;
        }
        case TCode::Select:
        {
            // Only one particle at a time reaches a node that can end its run alone.
            const TArg* args = mArgs.data() + op.index;
            // The index comes from lane 0 only. Example: select(1, x, y) yields y.
            const int64_t i = TruncateParticleFloat(s[args[0].offset * B]);
            // An index outside 0 to count - 2 returns false at once, so later ops don't run and
            // alive keeps its flags.
            if (i < 0 || i > op.count - 2) return false;
            const float* from = s + args[i + 1].offset * B;
            for (int k = 0; k < n * B; k += B)
                out[k] = from[k];
            break;
        }
        case TCode::Fade:
        {
            const TArg* args = mArgs.data() + op.index;
            const int arguments = op.count;
            for (int p = 0; p < count; ++p)
            {
                auto arg = [&](int j, int c) { return s[(args[j].offset + c) * B + p]; };
                // Negative times count as 0.
                float t = std::max(arg(0, 0), 0.0f);
                int i = 1;
                // Skips each whole segment whose duration fits in t. Example: fade(0.5, 0, 2, 10)
                // keeps i at 1 and gives 0 + 0.25 * 10 = 2.5; with time 3 the segment is skipped,
                // t becomes 1, and the last value 10 holds.
                while (i + 1 < arguments && arg(i + 1, 0) <= t)
                {
                    t -= arg(i + 1, 0);
                    i += 2;
                }
                // The result is built apart because out is the time's place and its next floats
                // are the first value's, which arg() still reads.
                float result[TParticleStack::kMaxValueSize];
                if (i >= arguments - 2)
                    for (int c = 0; c < n; ++c)
                        result[c] = arg(i, c);
                else
                {
                    const float d = arg(i + 1, 0);
                    for (int c = 0; c < n; ++c)
                        result[c] = arg(i, c) + (t / d) * (arg(i + 2, c) - arg(i, c));
                }
                for (int c = 0; c < n; ++c)
                    out[c * B + p] = result[c];
            }
            break;
        }
        case TCode::Hsl:
            for (int i = 0; i < count; ++i)
            {
                // The vec4's four floats go to FromHsl in order, and the colour's r, g, b and a
                // fill the same four places.
                const TColor colour = TColor::FromHsl(a[i], a[B + i], a[2 * B + i], a[3 * B + i]);
                out[i] = colour.r;
                out[B + i] = colour.g;
                out[2 * B + i] = colour.b;
                out[3 * B + i] = colour.a;
            }
            break;
        case TCode::Alpha:
            // The colour's first three floats already lie where the result goes.
            for (int i = 0; i < count; ++i)
                out[3 * B + i] = b[i];
            break;
        case TCode::Distance:
            for (int i = 0; i < count; ++i)
            {
                float sum = 0.0f;
                // op.index is the vector size, so k walks over its components.
                for (int k = 0; k < op.index * B; k += B)
                {
                    const float d = a[k + i] - b[k + i];
                    sum += d * d;
                }
                out[i] = std::sqrt(sum);
            }
            break;
        case TCode::Radius2d:
            for (int i = 0; i < count; ++i)
            {
                const float r = a[i];
                float centre[2] = {0.0f, 0.0f};
                // op.count is the argument count; with two arguments the centre comes from
                // argument 1.
                if (op.count >= 2)
                {
                    // The centre is read before any write because out's second float is the
                    // centre's first place.
                    centre[0] = b[i];
                    centre[1] = b[B + i];
                }
                // One draw per particle gives a uniform angle in [0, 2π), placing the point on the
                // circle of radius r.
                const float angle = 2.0f * 3.1415927f * ParticleRandomUnit();
                out[i] = centre[0] + r * std::cos(angle);
                out[B + i] = centre[1] + r * std::sin(angle);
            }
            break;
        case TCode::Rotation2d:
            for (int i = 0; i < count; ++i)
            {
                const float angle = a[i];
                // Example: an angle of 0 gives (1, 0).
                out[i] = std::cos(angle);
                out[B + i] = std::sin(angle);
            }
            break;
        }
    }
    // Every op has run; false still reports a program that Compile cut short.
    return !mEndsEarly;
}

} // namespace KV50
