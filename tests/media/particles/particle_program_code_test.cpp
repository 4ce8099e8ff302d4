// Laid-out particle programs against the node-by-node run they replace: for statements that use every
// node the layout takes (random draws, value-dependent selections and early ends included), both runs
// must leave every record, alive flag and answer the same to the bit; programs whose outcome the
// layout cannot fix are refused, and the system then runs them node by node.

#include "media/particles/particle_program_code.h"

#include "media/particles/lua_particle_system.h"
#include "support/particle_nodes.h"
#include "support/script_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

class ParticleProgramCodeTest : public Test::TScriptFixture
{
protected:
    // Runs the program over 150 records node by node, laid out one particle at a time and, where the
    // code takes batches, in batches as the system cuts them, each from the same random state, several
    // passes with the given milliseconds each; expects the same records, alive flags and answers.
    // Answers whether the code takes batches.
    static bool ExpectSameRuns(TLuaParticleSystem& system, const TParticleProgram& program, uint32_t ms)
    {
        TParticleProgramCode code;
        EXPECT_TRUE(code.Compile(program, system.GetFloatsPerParticle()));
        const int floats = system.GetFloatsPerParticle();
        const size_t particles = 150;
        std::mt19937 numbers(7);
        std::uniform_real_distribution<float> spread(-2.0f, 4.0f);
        std::vector<float> slow(size_t(floats) * particles);
        for (float& value : slow)
            value = spread(numbers);
        std::vector<float> fast = slow, batched = slow;

        std::vector<uint8_t> sizes = system.GetAttributeSizes();
        TParticleView view;
        view.layout.sizes = sizes.data();
        view.layout.SetSizes(0, sizes.data(), int(sizes.size()));
        view.SetElapsed(ms);
        TParticleStackStorage storage;
        TParticleStack stack;
        TParticleEvalContext ctx;
        ctx.Prepare(stack, storage);
        for (int pass = 0; pass < 3; ++pass)
        {
            SeedParticleRandom(uint32_t(40 + pass));
            std::vector<int> slowAnswers;
            for (size_t p = 0; p < particles; ++p)
            {
                view.layout.data = slow.data() + p * size_t(floats);
                slowAnswers.push_back(RunParticleProgram(program, view, ctx) * 2 + view.alive);
            }
            SeedParticleRandom(uint32_t(40 + pass));
            std::vector<int> fastAnswers;
            for (size_t p = 0; p < particles; ++p)
            {
                view.layout.data = fast.data() + p * size_t(floats);
                fastAnswers.push_back(code.Run(view) * 2 + view.alive);
            }
            EXPECT_EQ(fastAnswers, slowAnswers) << "pass " << pass;
            EXPECT_EQ(std::memcmp(fast.data(), slow.data(), slow.size() * sizeof(float)), 0)
                << "pass " << pass;
            if (!code.RunsBatches()) continue;

            SeedParticleRandom(uint32_t(40 + pass));
            std::vector<int> batchAnswers;
            for (size_t first = 0; first < particles; first += TParticleProgramCode::kBatch)
            {
                const int count = int(std::min<size_t>(TParticleProgramCode::kBatch, particles - first));
                float* records[TParticleProgramCode::kBatch];
                bool alive[TParticleProgramCode::kBatch];
                for (int i = 0; i < count; ++i)
                    records[i] = batched.data() + (first + size_t(i)) * size_t(floats);
                const bool whole = code.RunBatch(records, count, view, alive);
                for (int i = 0; i < count; ++i)
                    batchAnswers.push_back(whole * 2 + alive[i]);
            }
            EXPECT_EQ(batchAnswers, slowAnswers) << "pass " << pass << ", in batches";
            EXPECT_EQ(std::memcmp(batched.data(), slow.data(), slow.size() * sizeof(float)), 0)
                << "pass " << pass << ", in batches";
        }
        return code.RunsBatches();
    }
};

TEST_F(ParticleProgramCodeTest, LaidOutProgramsRunAsTheNodesDo)
{
    const struct
    {
        const char* statements;
        // Whether the animation program runs in batches.
        bool batches;
    } cases[] = {
        // The demo fountain's statements.
        {"RequireVelocity() pPosition:Init(fRange(Vec2(-6, 0), Vec2(6, 0))) "
         "pVelocity:Init(fRange(Vec2(-90, -520), Vec2(90, -380))) pScale:Init(fRange(2, 4)) "
         "pColor:Init(fHsl(Color(fRange(0.5, 0.62), 1, fRange(0.55, 0.8), 0.9))) SetUpGravity(420) "
         "pPosition:Anim(pPosition + fTimeScale(pVelocity)) "
         "pColor:Anim(pColor - fTimeScale(Color(0, 0, 0, 0.9 / 2.2))) Anim(fExpire(fLess(pColor[4], 0)))",
         true},
        {"pScale:Anim(pPosition[2] * 3 / pUp[1]) pPosition:Anim(-pPosition) pFrame:Anim(fAge())", true},
        {"Anim(fExpire(fGreater(pScale, 3))) pFrame:Anim(fLessEqual(pScale, pUp[2]))", true},
        {"pPosition:Anim({pScale, 3}) pScale:Anim((pPosition + Vec2(1, 2))[2])", true},
        // A selector read from the record: out of range for some particles, whose run ends there.
        {"pUp:Anim(fSelect(pScale, Vec2(0, -1), Vec2(1, 0))) pFrame:Anim(pFrame + 1)", false},
        {"pUp:Anim(fPick(Vec2(1, 2), Vec2(3, 4), pPosition)) pScale:Anim(fFade(pScale, 1, 0.5, 2, 0.5, 3))",
         true},
        {"pColor:Anim(fAlpha(pColor, pScale)) pScale:Anim(fDistance(pPosition, pUp))", true},
        // Two nodes drawing random numbers: a batch would take the draws in another order.
        {"pPosition:Anim(f2dRadius(2, pUp)) pUp:Anim(f2dRotation(pScale)) pFrame:Anim(f2dRadius(pScale)[1])",
         false},
        {"Anim(CreateValue('newindex', {4, 1, pPosition[1]})) pColor:Anim(fHsl(pColor))", true},
        // Sizes that do not match end every run at that node; what came before stays done.
        {"pFrame:Anim(pFrame + 1) pScale:Anim(pPosition + pColor) pFrame:Anim(pFrame + 1)", true},
        {"pFrame:Anim(pFrame * 2) Anim(CreateValue('add', {})) pFrame:Anim(pFrame + 1)", true},
        {"pFrame:Anim(pFrame - 1) Anim(CreateValue('assign', {pScale, 9})) pScale:Anim(pScale * pUp)", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.statements);
        TLuaParticleSystem system;
        ASSERT_TRUE(system.Load(c.statements));
        if (!system.GetInitProgram().empty()) ExpectSameRuns(system, system.GetInitProgram(), 0);
        EXPECT_EQ(ExpectSameRuns(system, system.GetAnimProgram(), 16), c.batches);
    }
}

TEST_F(ParticleProgramCodeTest, ProgramsWhoseOutcomeTheLayoutCannotFixAreRefused)
{
    KV50::Test::TFixedPointNode locus;
    const char* const statements[] = {
        "pPosition:Anim(dLocus)",
        "pScale:Anim(fOpenCycle(0, 1, 4))",
        "Anim(fDebug(pFrame))",
        // An index from a computed base, and a wrong fHsl call, which logs every run.
        "pScale:Anim(CreateValue('index', {pFrame, 1}))",
        "pColor:Anim(fHsl(pPosition))",
        "pScale:Anim(pPosition[40])",
    };
    for (const char* statement : statements)
    {
        SCOPED_TRACE(statement);
        TLuaParticleSystem system;
        system.AddParticleFunction("dLocus", &locus);
        ASSERT_TRUE(system.Load(statement));
        TParticleProgramCode code;
        EXPECT_FALSE(code.Compile(system.GetAnimProgram(), system.GetFloatsPerParticle()));
        EXPECT_FALSE(code.IsCompiled());
    }
}

TEST_F(ParticleProgramCodeTest, TheSystemLaysProgramsOutAgainAfterChangesAndRunsRefusedOnesNodeByNode)
{
    TLuaParticleSystem system;
    ASSERT_TRUE(system.Load("SetNumParticles(2) pFrame:Anim(pFrame + 1) CreateParticles(2)"));
    system.Update(16);
    // A statement added after the first run joins the program that runs.
    ASSERT_TRUE(system.Load("pScale:Anim(pScale + 1)"));
    system.Update(16);
    ASSERT_EQ(system.GetCollection().GetCount(), 2);
    for (const float* record : system.GetCollection().GetLive().Items())
    {
        EXPECT_EQ(record[9], 2.0f);
        EXPECT_EQ(record[4], 2.0f);
    }
    // fDebug keeps the whole program node by node: it logs once per particle and pass.
    ASSERT_TRUE(system.Load("Anim(fDebug(pFrame))"));
    system.Update(16);
    size_t debugLines = 0;
    for (const std::string& line : Log())
        debugLines += line.find("Particle Values: (3.000000)") != std::string::npos ? 1 : 0;
    EXPECT_EQ(debugLines, 2u);
}

} // namespace
} // namespace KV50
