// The particle expression nodes: results and failures of every node on the value stack, the record
// writes and reads with their bounds, the runner's stack limits, the cycle counters, the random nodes
// under a fixed seed, and the failure reports.

#include "media/particles/particle_function.h"

#include "support/log_capture.h"
#include "support/particle_nodes.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Floats = std::vector<float>;

// The number of floats picks the push type: 1 gives a float, 2 and 3 give vectors of that size,
// and any other count builds a four-float vector from the first four values.
TParticleFunctionPtr MakePush(const Floats& v)
{
    switch (v.size())
    {
    case 1:
        return std::make_shared<FPush<float>>(v[0]);
    case 2:
        return std::make_shared<FPush<TVec2>>(TVec2(v[0], v[1]));
    case 3:
        return std::make_shared<FPush<TVec3>>(TVec3(v[0], v[1], v[2]));
    default:
        return std::make_shared<FPush<TVec4>>(TVec4(v[0], v[1], v[2], v[3]));
    }
}

// A node of that name applied to constant arguments, in postfix order.
TParticleProgram Call(const char* name, const std::vector<Floats>& args)
{
    TParticleProgram program;
    for (const Floats& arg : args)
        program.push_back({MakePush(arg), 0, {}});
    TParticleFunction::TCreator creator = FindParticleFunctionCreator(name);
    EXPECT_NE(creator, nullptr) << name;
    // The node's child count is the number of arguments, which is how many values the runner hands
    // it from the stack.
    program.push_back({creator(), uint8_t(args.size()), {}});
    return program;
}

// One particle of 16 floats in attributes of 2, 2, 1, 4, 1 and 6 floats, and a pass over it.
class ParticleFunctionTest : public testing::Test
{
protected:
    // The record holds 0, 10, …, 150, so a read shows which offset it hit, and the attribute sizes
    // 2+2+1+4+1+6 cover exactly its 16 floats.
    ParticleFunctionTest()
    {
        for (size_t i = 0; i < record.size(); ++i)
            record[i] = float(i) * 10.0f;
        view.layout.sizes = layoutSizes;
        view.layout.SetSizes(0, layoutSizes, 6);
        view.layout.data = record.data();
        ctx.Prepare(stack, storage);
        ctx.externals = &externals;
        SeedParticleRandom(7);
    }

    // The 16 ms default is what fAge returns, and it is the factor in fTimeScale: {100, 50} × 16 /
    // 1000 = {1.6, 0.8}.
    bool Run(const TParticleProgram& program, uint32_t elapsed = 16)
    {
        view.SetElapsed(elapsed);
        return RunParticleProgram(program, view, ctx);
    }
    // The value on top of the stack after a run.
    Floats Top() const
    {
        if (ctx.top == 0) return {};
        // The last entry's offset into the shared float buffer and its size give the top value.
        const int entry = ctx.top - 1;
        const float* data = stack.data + stack.offsets[entry];
        return Floats(data, data + stack.sizes[entry]);
    }

    KV50::Test::TTempTree tree;
    KV50::Test::TLogCapture log{tree};
    std::vector<float> record = std::vector<float>(16);
    uint8_t layoutSizes[6] = {2, 2, 1, 4, 1, 6};
    std::vector<TParticleFunction*> externals;
    TParticleStackStorage storage;
    TParticleStack stack;
    TParticleEvalContext ctx;
    TParticleView view;
};

struct TNodeCase
{
    const char* name;
    std::vector<Floats> args;
    // Empty: the node fails.
    Floats result;
};

// In these cases vindex counts from 1, mul takes a scalar only on the right, fVec takes 1 to 4
// scalars, and fSelect truncates its selector (2.9 picks the third value). fFade reads a start
// value and then span/value pairs: {0,10} at 0 and {4,20} after a span of 2, so at 1 it gives
// {2,15} and outside it clamps. In the six-argument fFade, spans of 2 place 4 at time 2 and 8 at
// time 4, which gives 6 at time 3.
TEST_F(ParticleFunctionTest, NodesComputeTheirResultsAndFailWhenTheArgumentsDoNotFit)
{
    const TNodeCase cases[] = {
        {"add", {{1, 2}, {3, 4}}, {4, 6}},
        {"add", {{1, 2}, {3}}, {}},
        {"add", {{1}, {2}, {3}}, {}},
        {"sub", {{5, 5, 5}, {1, 2, 3}}, {4, 3, 2}},
        {"sub", {{5, 5}, {1, 2, 3}}, {}},
        {"mul", {{1, 2}, {3}}, {3, 6}},
        {"mul", {{3}, {1, 2}}, {}},
        {"div", {{2, 4, 6, 8}, {2}}, {1, 2, 3, 4}},
        {"unm", {{1, -2}}, {-1, 2}},
        {"lt", {{1}, {2}}, {1}},
        {"lt", {{2}, {2}}, {0}},
        {"le", {{2}, {2}}, {1}},
        {"fLess", {{3}, {2}}, {0}},
        {"fLessEqual", {{1}, {2}}, {1}},
        {"lt", {{1, 2}, {3}}, {}},
        {"vindex", {{7, 8}, {1}}, {7}},
        {"vindex", {{7, 8}, {0}}, {}},
        {"vindex", {{7, 8}, {3}}, {}},
        {"fVec", {{1}, {2}, {3}}, {1, 2, 3}},
        {"fVec", {}, {}},
        {"fVec", {{1}, {2}, {3}, {4}, {5}}, {}},
        {"fAge", {}, {16}},
        {"fAge", {{1}}, {}},
        {"fTimeScale", {{100, 50}}, {1.6f, 0.8f}},
        {"fExpire", {{0}}, {0}},
        {"fExpire", {{1, 1}}, {}},
        {"fRange", {{2, 3}, {2, 3}}, {2, 3}},
        {"fRange", {{2, 3}, {2}}, {}},
        {"fPick", {{5, 6}}, {5, 6}},
        {"fPick", {}, {}},
        {"fSelect", {{1}, {1}, {2, 2}, {3}}, {2, 2}},
        {"fSelect", {{2.9f}, {1}, {2}, {3}}, {3}},
        {"fSelect", {{3}, {1}, {2}, {3}}, {}},
        {"fSelect", {{-1}, {1}, {2}}, {}},
        {"fSelect", {{0}}, {}},
        {"fFade", {{0}, {0, 10}, {2}, {4, 20}}, {0, 10}},
        {"fFade", {{1}, {0, 10}, {2}, {4, 20}}, {2, 15}},
        {"fFade", {{2}, {0, 10}, {2}, {4, 20}}, {4, 20}},
        {"fFade", {{5}, {0, 10}, {2}, {4, 20}}, {4, 20}},
        {"fFade", {{-1}, {0, 10}, {2}, {4, 20}}, {0, 10}},
        {"fFade", {{3}, {0}, {2}, {4}, {2}, {8}}, {6}},
        {"fFade", {{9}, {7}}, {7}},
        {"fFade", {{1}, {0}, {2}}, {}},
        {"fHsl", {{0, 1, 0.5f, 1}}, {1, 0, 0, 1}},
        {"fHsl", {{0.3f, 0, 0.4f, 0.5f}}, {0.4f, 0.4f, 0.4f, 0.5f}},
        {"fAlpha", {{0.1f, 0.2f, 0.3f, 0.9f}, {0.5f}}, {0.1f, 0.2f, 0.3f, 0.5f}},
        {"fAlpha", {{1, 2}, {0.5f}}, {}},
        {"fAlpha", {{1, 2, 3}}, {}},
        {"fDistance", {{0, 0}, {3, 4}}, {5}},
        {"fDistance", {{0, 0}, {3}}, {}},
        {"f2dRotation", {{0}}, {1, 0}},
        {"f2dRotation", {{1, 2}}, {}},
        {"f2dRadius", {{0}, {5, 6}}, {5, 6}},
        {"f2dRadius", {{1}, {5, 6, 7}}, {}},
        {"fOpenCycle", {{0}, {10, 1}, {4}}, {}},
    };
    for (const TNodeCase& c : cases)
    {
        SCOPED_TRACE(c.name + ("/" + std::to_string(c.args.size())));
        const bool ran = Run(Call(c.name, c.args));
        // An empty expected result means the run must fail.
        EXPECT_EQ(ran, !c.result.empty());
        if (!ran) continue;
        const Floats top = Top();
        ASSERT_EQ(top.size(), c.result.size());
        for (size_t i = 0; i < top.size(); ++i)
            EXPECT_NEAR(top[i], c.result[i], 1e-5f) << i;
    }
}

TEST_F(ParticleFunctionTest, AssignAndNewIndexWriteOnlyInsideTheRecord)
{
    // The arguments are value, offset and size: {9, 8} goes into record[2] and record[3], and
    // assign leaves nothing on the stack.
    EXPECT_TRUE(Run(Call("assign", {{9, 8}, {2}, {2}})));
    EXPECT_EQ(record[2], 9.0f);
    EXPECT_EQ(record[3], 8.0f);
    EXPECT_TRUE(Top().empty());

    // The value's own size is copied, whatever the size argument says.
    EXPECT_TRUE(Run(Call("assign", {{1, 2, 3}, {13}, {1}})));
    EXPECT_EQ(record[15], 3.0f);

    const Floats before = record;
    // Two floats at offset 15 would reach float 16, past the record's end.
    EXPECT_FALSE(Run(Call("assign", {{1, 2}, {15}, {2}})));
    EXPECT_FALSE(Run(Call("assign", {{1}, {-1}, {1}})));
    EXPECT_FALSE(Run(Call("assign", {{1}, {2}})));

    // Base 4 and 1-based index 2 write record[4 + 2 − 1] = record[5], and the written value stays
    // on the stack.
    EXPECT_TRUE(Run(Call("newindex", {{4}, {2}, {5}})));
    EXPECT_EQ(record[5], 5.0f);
    EXPECT_EQ(Top(), Floats{5});
    // Each successful write is undone, so the final comparison shows the failing calls wrote
    // nothing.
    record[5] = before[5];
    // The base counts modulo 256.
    EXPECT_TRUE(Run(Call("newindex", {{260}, {1}, {7}})));
    EXPECT_EQ(record[4], 7.0f);
    record[4] = before[4];
    // Index 0, index 17, a negative base and a two-float value are all refused.
    EXPECT_FALSE(Run(Call("newindex", {{0}, {0}, {1}})));
    EXPECT_FALSE(Run(Call("newindex", {{0}, {17}, {1}})));
    EXPECT_FALSE(Run(Call("newindex", {{-1}, {1}, {1}})));
    EXPECT_FALSE(Run(Call("newindex", {{0}, {1}, {1, 1}})));
    EXPECT_EQ(record, before);
}

TEST_F(ParticleFunctionTest, IndexReadsAttributesAndPublishedNodesWithinRange)
{
    KV50::Test::TFixedPointNode locus;
    locus.SetName("dLocus");
    externals.push_back(&locus);

    EXPECT_TRUE(Run(Call("index", {{4}, {2}})));
    EXPECT_EQ(Top(), Floats{50});
    // A base of −1 reads the published node instead of the record; parameter 2 of it gives 4.
    EXPECT_TRUE(Run(Call("index", {{-1}, {2}})));
    EXPECT_EQ(Top(), Floats{4});
    // Each run starts from an empty stack, so only this run's result is left.
    EXPECT_EQ(ctx.top, 1);

    log.Clear();
    // Only the out-of-range index on the node and the one past the record log; the negative base
    // and the two-float index fail without a line.
    EXPECT_FALSE(Run(Call("index", {{-1}, {3}})));
    EXPECT_FALSE(Run(Call("index", {{0}, {17}})));
    EXPECT_FALSE(Run(Call("index", {{-5}, {1}})));
    EXPECT_FALSE(Run(Call("index", {{0}, {1, 1}})));
    const std::vector<std::string> lines = log.Messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("): Out of range parameter index [3] when indexing dLocus"), std::string::npos);
    EXPECT_NE(lines[1].find("): Out of range parameter index [17]"), std::string::npos);
}

TEST_F(ParticleFunctionTest, MemberReadsStayInsideTheRecordAndTheExternals)
{
    KV50::Test::TFixedPointNode up;
    externals.push_back(&up);
    const struct
    {
        int offset;
        int size;
        Floats result;
    } cases[] = {
        {0, 2, {0, 10}}, {5, 4, {50, 60, 70, 80}}, {-1, 2, {3, 4}}, {14, 4, {}}, {-2, 2, {}}, {0, 6, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        TParticleProgram program = {
            {std::make_shared<FGetParticleParam>(PackParticleMember(c.offset, c.size)), 0, {}}};
        // ResultSize reports the packed size even for members whose read will fail.
        EXPECT_EQ(program[0].node->ResultSize(0, nullptr), c.size);
        const bool ran = Run(program);
        EXPECT_EQ(ran, !c.result.empty());
        if (ran)
        {
            EXPECT_EQ(Top(), c.result);
        }
    }
}

TEST_F(ParticleFunctionTest, TheRunnerStopsAtAFullStackAndAtMissingArguments)
{
    TParticleProgram program;
    // Each push takes 4 floats.
    for (int i = 0; i < TParticleStack::kMaxEntries; ++i)
        program.push_back({MakePush({float(i), 1, 2, 3}), 0, {}});
    EXPECT_TRUE(Run(program));
    // kMaxEntries pushes leave top at 255, and the offset after the last entry is 255 × 4 = 1020.
    EXPECT_EQ(ctx.top, 255);
    EXPECT_EQ(stack.offsets[255], 1020);
    program.push_back({MakePush({1}), 0, {}});
    // One push more than the stack holds stops the run.
    EXPECT_FALSE(Run(program));

    // A parameter that compiled to nothing leaves its parent short of values.
    EXPECT_FALSE(Run({{MakePush({1}), 0, {}}, {FindParticleFunctionCreator("add")(), 2, {}}}));

    // Later statements run on a clean start for the next particle.
    EXPECT_TRUE(Run(Call("add", {{1}, {2}})));
    EXPECT_EQ(ctx.top, 1);
}

TEST_F(ParticleFunctionTest, ExpireKillsOnlyAfterTheWholeProgram)
{
    TParticleProgram program = Call("fExpire", {{1}});
    const TParticleProgram assign = Call("assign", {{42}, {0}, {1}});
    program.insert(program.end(), assign.begin(), assign.end());
    // fExpire(1) marks the particle dead, but the assign after it still writes record[0].
    EXPECT_TRUE(Run(program));
    EXPECT_FALSE(view.alive);
    EXPECT_EQ(record[0], 42.0f);
    EXPECT_TRUE(Run(Call("fExpire", {{0}})));
    // The alive flag is set again at each run, so fExpire(0) leaves the particle alive.
    EXPECT_TRUE(view.alive);
}

TEST_F(ParticleFunctionTest, CyclesSpreadTheirValuesOverSuccessiveEvaluations)
{
    // The programs are built once, so each node's counter carries over between runs. Both cycles
    // step 10 / 4 = 2.5: the open one wraps before reaching 10, while the closed one reaches 10 on
    // its fifth value and wraps after it.
    const TParticleProgram open = Call("fOpenCycle", {{0}, {10}, {4}});
    const TParticleProgram closed = Call("fClosedCycle", {{0}, {10}, {5}});
    Floats openValues, closedValues;
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE(Run(open));
        openValues.push_back(Top()[0]);
        ASSERT_TRUE(Run(closed));
        closedValues.push_back(Top()[0]);
    }
    EXPECT_EQ(openValues, (Floats{0, 2.5f, 5, 7.5f, 0, 2.5f}));
    EXPECT_EQ(closedValues, (Floats{0, 2.5f, 5, 7.5f, 10, 0}));
}

TEST_F(ParticleFunctionTest, RandomNodesStayInRangeAndRepeatUnderASeed)
{
    auto draw = [this]
    {
        Floats values;
        for (int i = 0; i < 50; ++i)
        {
            // The point lies on a circle of radius 3 around {10, 20}.
            EXPECT_TRUE(Run(Call("f2dRadius", {{3}, {10, 20}})));
            const Floats p = Top();
            EXPECT_NEAR(std::hypot(p[0] - 10, p[1] - 20), 3.0f, 1e-4f);
            EXPECT_TRUE(Run(Call("fRange", {{-1, 5}, {1, 6}})));
            const Floats r = Top();
            // Each fRange component lies in [low, high).
            EXPECT_TRUE(r[0] >= -1 && r[0] < 1 && r[1] >= 5 && r[1] < 6);
            EXPECT_TRUE(Run(Call("fPick", {{1}, {2}, {3}})));
            values.insert(values.end(), {p[0], r[0], Top()[0]});
        }
        return values;
    };
    SeedParticleRandom(11);
    const Floats first = draw();
    SeedParticleRandom(11);
    // Seeding again with the same value repeats every draw of all three nodes.
    EXPECT_EQ(draw(), first);
    bool picked[4] = {};
    for (size_t i = 2; i < first.size(); i += 3)
        picked[int(first[i])] = true;
    // Over 50 fPick draws, every one of the three values comes up.
    EXPECT_TRUE(picked[1] && picked[2] && picked[3]);
}

TEST_F(ParticleFunctionTest, HslAndDebugReportThroughTheFailureReporter)
{
    log.Clear();
    // A three-float argument is not a color value, and two arguments are the wrong count; each of
    // these failures logs one line.
    EXPECT_FALSE(Run(Call("fHsl", {{1, 2, 3}})));
    EXPECT_FALSE(Run(Call("fHsl", {{1, 2, 3, 4}, {1}})));
    // fDebug succeeds, leaves the stack empty, and logs each value with six decimals.
    EXPECT_TRUE(Run(Call("fDebug", {{1, 2}, {3}})));
    EXPECT_TRUE(Top().empty());
    const std::vector<std::string> lines = log.Messages();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("): fHsl: Parameter not a Color() value"), std::string::npos);
    EXPECT_NE(lines[1].find("): fHsl: Wrong number of parameters. Expecting 1, found 2"), std::string::npos);
    EXPECT_EQ(lines[2], "Particle Values: (1.000000,2.000000) (3.000000) ");
}

TEST_F(ParticleFunctionTest, NamedNodesAnswerTheirCreatorAsClassToken)
{
    const TParticleFunctionPtr add = FindParticleFunctionCreator("add")();
    EXPECT_STREQ(add->GetClassName(), "FAdd");
    // The class token that IsA compares against is the address of the node's creator function.
    EXPECT_TRUE(add->IsA(reinterpret_cast<const void*>(&FAdd::Create)));
    EXPECT_TRUE(add->IsKindOf(TParticleFunction::ClassId()));
    EXPECT_FALSE(add->IsKindOf(FSub::ClassId()));
    // fLess and lt share one creator, and fRandom has none.
    EXPECT_EQ(FindParticleFunctionCreator("fLess"), FindParticleFunctionCreator("lt"));
    EXPECT_EQ(FindParticleFunctionCreator("fRandom"), nullptr);
    const FPush<float> push(1.0f);
    // A push node has no registered name, so it answers with the base class name.
    EXPECT_STREQ(push.GetClassName(), "TParticleFunction");
    EXPECT_FALSE(push.IsKindOf(FAdd::ClassId()));
    EXPECT_EQ(GetParticleFunctionNames().size(), 18u);
}

} // namespace
} // namespace KV50
