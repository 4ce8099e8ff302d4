// The Lua particle system with its built-in library: the postfix programs effect statements compile
// to, loading text and files, particle creation with its fractional debt, records after updates,
// expiry and reuse, published nodes, the attribute limits and the layout made again, the shared
// state with its per-system updates, the demo fountain run headless under a fixed seed, and what the
// effect scripts can reach.

#include "media/particles/lua_particle_system.h"

#include "core/settings.h"
#include "media/particles/particle_renderer.h"
#include "support/particle_nodes.h"
#include "support/script_fixture.h"
#include "support/script_state_checks.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Program = std::vector<std::string>;

// Each entry as text: constants as their values, member reads as "member(offset,size)", other nodes
// as "<class>/<argument count>".
Program Describe(const TParticleProgram& program)
{
    Program text;
    for (const TParticleProgramEntry& entry : program)
    {
        const TParticleFunction* node = entry.node.get();
        std::ostringstream out;
        // Each node is matched against the concrete push types first, then member reads; anything
        // else prints its class with its argument count. Floats go through the stream's default
        // format, so 0.5 prints as "0.5" and 3.0 as "3".
        if (auto* scalar = dynamic_cast<const FPush<float>*>(node))
            out << scalar->GetValue();
        else if (auto* v2 = dynamic_cast<const FPush<TVec2>*>(node))
            out << "(" << v2->GetValue().x << "," << v2->GetValue().y << ")";
        else if (auto* v4 = dynamic_cast<const FPush<TVec4>*>(node))
            out << "(" << v4->GetValue().x << "," << v4->GetValue().y << "," << v4->GetValue().z << ","
                << v4->GetValue().w << ")";
        else if (auto* member = dynamic_cast<const FGetParticleParam*>(node))
            out << "member(" << MemberOffset(member->GetMember()) << "," << MemberSize(member->GetMember())
                << ")";
        else
            out << node->GetClassName() << "/" << int(entry.nargs);
        text.push_back(out.str());
    }
    return text;
}

// Remembers what it is asked to draw.
class TRecordingParticleRenderer : public T2dParticleRenderer
{
public:
    // Only records its arguments and counts calls; nothing is drawn, so a test can check both what
    // a system handed over and whether it called at all.
    void Render(const TVec3& origin, float alpha, const TQwLinkList<float*>& live, int32_t capacity) override
    {
        lastOrigin = origin;
        lastAlpha = alpha;
        lastCount = live.Size();
        lastCapacity = capacity;
        ++renders;
    }
    TVec3 lastOrigin;
    float lastAlpha = 0;
    int lastCount = 0;
    int lastCapacity = 0;
    int renders = 0;
};

class LuaParticleSystemTest : public Test::TScriptFixture
{
protected:
    // Seeded before any system is built, so the random draws each test sees come out the same on
    // every run.
    LuaParticleSystemTest() { SeedParticleRandom(99); }
    // Clears the shared-state setting so a test that turned it on leaves the next test's systems
    // with their own state.
    ~LuaParticleSystemTest() override { SetSetting("lpsonescript", ""); }

    std::string Eval(TLuaParticleSystem& system, const std::string& expression)
    {
        // Evaluates in the system's own script, which in shared mode is the state every shared
        // system uses; the shared test relies on this to see another system's update function.
        return TScriptFixture::Eval(*system.GetScript(), expression);
    }
    // The floats of each live particle, newest first.
    static std::vector<std::vector<float>> Records(TLuaParticleSystem& system)
    {
        std::vector<std::vector<float>> records;
        // The stride is in bytes, so dividing by sizeof(float) gives floats per record: a stride
        // of 13 * 4 gives 13 floats copied for each live record.
        const int floats = system.GetCollection().GetStride() / int(sizeof(float));
        for (const float* record : system.GetCollection().GetLive().Items())
            records.emplace_back(record, record + floats);
        return records;
    }
    size_t Count(const std::string& line) const
    {
        // Counts messages, not occurrences: a message holding the text twice still adds one.
        size_t count = 0;
        for (const std::string& message : Log())
            count += message.find(line) != std::string::npos ? 1 : 0;
        return count;
    }
};

TEST_F(LuaParticleSystemTest, ScriptsReachOnlyTheAllowedLibrariesAndAreWatched)
{
    // Its own state and the shared one.
    for (const char* shared : {"", "1"})
    {
        // An empty setting gives the system its own state, "1" the shared state; both must come
        // out with no reported problems.
        SCOPED_TRACE(shared);
        SetSetting("lpsonescript", shared);
        TLuaParticleSystem system;
        ASSERT_TRUE(system.Load("pScale:Init(-pScale)"));
        EXPECT_EQ(KV50::Test::ScriptStateProblems(system.GetScript()->GetRootState()),
                  std::vector<std::string>{});
    }
    // Back to its own state, so the watchdog check runs on a state that no other system holds.
    SetSetting("lpsonescript", "");
    TLuaParticleSystem system;
    ASSERT_TRUE(system.Load("pScale:Init(-pScale)"));
    KV50::Test::ExpectWatchdogEndsSpinningFinalizer(*system.GetScript());
}

TEST_F(LuaParticleSystemTest, EffectStatementsCompileToPostfixPrograms)
{
    // The two numbers before FAssign are the member's offset and size in floats. Position is 0
    // with 2 floats, up 2 with 2, scale 4 with 1, colour 5 with 4 and frame 9 with 1, giving the
    // 10 floats and the sizes {2, 2, 1, 4, 1} checked after a reset. fGreater(pScale, 3) shows up
    // as FLt with its operands swapped.
    const struct
    {
        const char* statement;
        bool init;
        Program program;
    } cases[] = {
        {"pPosition:Init(pPosition + Vec2(1, 2))",
         true,
         {"member(0,2)", "(1,2)", "FAdd/2", "0", "2", "FAssign/3"}},
        {"pColor:Anim(fHsl(Color(0.5, 1, 0.5, 1)))",
         false,
         {"(0.5,1,0.5,1)", "FHSL/1", "5", "4", "FAssign/3"}},
        {"pScale:Init(-pScale)", true, {"member(4,1)", "FUnm/1", "4", "1", "FAssign/3"}},
        {"pScale:Anim(pPosition[2] * 3)",
         false,
         {"0", "2", "FIndex/2", "3", "FMul/2", "4", "1", "FAssign/3"}},
        {"Anim(fExpire(fGreater(pScale, 3)))", false, {"3", "member(4,1)", "FLt/2", "FExpire/1"}},
        {"Init(fDebug(pFrame))", false, {"member(9,1)", "FDebug/1"}},
        {"pPosition:Init({pScale, 3})", true, {"member(4,1)", "3", "FVec/2", "0", "2", "FAssign/3"}},
        // A one-number table compiles to nothing: the assignment is left one value short.
        {"pFrame:Init(Value(3))", true, {"9", "1", "FAssign/3"}},
        {"pUp:Anim(fSelect(RandomRange(0, 0), Vec2(0, -1), Vec2(1, 0)))",
         false,
         {"0", "(0,-1)", "(1,0)", "FSelect/3", "2", "2", "FAssign/3"}},
    };
    // A fresh system per case, so each statement fills one program while the other program and the
    // compile stream stay empty.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.statement);
        TLuaParticleSystem system;
        ASSERT_TRUE(system.Load(c.statement));
        EXPECT_EQ(Describe(c.init ? system.GetInitProgram() : system.GetAnimProgram()), c.program);
        EXPECT_TRUE((c.init ? system.GetAnimProgram() : system.GetInitProgram()).empty());
        EXPECT_TRUE(system.GetCompileStream().empty());
    }
}

TEST_F(LuaParticleSystemTest, CompileParamAnswersDeclaredSizesAndNothingForWhatDoesNotCompile)
{
    TLuaParticleSystem system;
    // The size is answered as a string, or "nil" where nothing compiles: tables of one or five
    // numbers, text that is not a number, booleans and userdata. The numeric text '2.5' compiles
    // as one float.
    const struct
    {
        const char* value;
        const char* size;
    } cases[] = {
        {"pPosition + Vec2(1, 2)", "2"},
        {"Color(1, 2, 3, 4)", "4"},
        {"'2.5'", "1"},
        {"pColor", "4"},
        {"fDistance(pUp, pPosition)", "1"},
        {"{1}", "nil"},
        {"{1, 2, 3, 4, 5}", "nil"},
        {"'x'", "nil"},
        {"true", "nil"},
        {"newproxy()", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(system, std::string("(CompileParam(") + c.value + "))"), c.size) << c.value;

    // An unknown type is logged exactly once; its argument stays behind as the last entry of the
    // compile stream.
    EXPECT_EQ(Eval(system, "(CompileParam(CreateValue('fBogus', {1})))"), "nil");
    EXPECT_EQ(Count("Lua error: Type not found: fBogus"), 1u);
    EXPECT_EQ(Describe(system.GetCompileStream()).back(), "1");
}

TEST_F(LuaParticleSystemTest, TheLibraryBuildsExpressionTablesAndKeepsItsGenerators)
{
    TLuaParticleSystem system;
    // Indexing a member keeps the member's offset as its first parameter: 0 for pPosition and 5
    // for pColor.
    const struct
    {
        const char* expression;
        const char* value;
    } cases[] = {
        {"(pPosition + Vec2(1, 2)).cmd", "add"},
        {"(pPosition + Vec2(1, 2)).params[1] == pPosition", "true"},
        {"(pPosition + Vec2(1, 2))[1].cmd", "vindex"},
        {"Vec2(1, 2)[3].cmd", "vindex"},
        {"pPosition[2].params[1]", "0"},
        {"pColor[3].params[1]", "5"},
        {"#(-pScale).params", "1"},
        {"(pScale - 1).cmd", "sub"},
        {"(2 / pScale).params[1]", "2"},
        {"Vec2(1, 2) < Vec2(3, 4)", "true"},
        {"select('#', GUI_ColorPick(1, 2, 3, 4))", "4"},
        {"GUI_Slider(7)", "7"},
        {"kBlendSubtractive .. kBlendMode", "3blendmode"},
        {"pcall(Spawn, 1)", "false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(system, c.expression), c.value) << c.expression;

    // The generator and the timeout keep their state between calls, so the four calls in each loop
    // build one string.
    system.Load("gen = NewParticleGenerator(); timeout = NewTimeout(1)");
    std::string due, expired;
    for (int i = 0; i < 4; ++i)
    {
        due += Eval(system, "gen(30, 16)");
        expired += Eval(system, "timeout(0.5)");
    }
    // Four calls of gen(30, 16) give 0, 0, 1, 0, and timeout(0.5) turns true only on the fourth
    // call.
    EXPECT_EQ(due, "0010");
    EXPECT_EQ(expired, "falsefalsefalsetrue");
}

TEST_F(LuaParticleSystemTest, LoadRunsTextOrEffectFilesAndAnswersFalseForMissingOrBrokenOnes)
{
    WriteAsset("fx/sparks.lua", "SetNumParticles(5)\nloaded = (loaded or 0) + 1\n");
    // The unclosed parenthesis makes this file fail to compile, which Load reports as false.
    WriteAsset("fx/broken.lua", "SetNumParticles(5\n");
    TLuaParticleSystem system;
    // Text that is not a file name is run as script; Done() marks the system done.
    EXPECT_TRUE(system.Load("Done()"));
    EXPECT_TRUE(system.IsDone());
    EXPECT_FALSE(system.Load("fx/missing.lua"));
    EXPECT_FALSE(system.Load("fx/broken.lua"));
    // A failed load leaves the done flag as the earlier load set it.
    EXPECT_TRUE(system.IsDone());
    EXPECT_EQ(Count("TLuaParticleSystem: fx/broken.lua does not compile"), 1u);

    // A good file clears the done flag, and its SetNumParticles call sets the capacity to 5.
    EXPECT_TRUE(system.Load("fx/sparks.lua"));
    EXPECT_FALSE(system.IsDone());
    EXPECT_EQ(Eval(system, "loaded"), "1");
    EXPECT_EQ(system.GetCollection().GetCapacity(), 5);
    ASSERT_TRUE(system.GetScriptCode());

    // A reset starts a new state with the renderer's attributes only.
    system.Reset();
    // The reset drops every global the file set and sets the capacity back to 0.
    EXPECT_EQ(Eval(system, "loaded"), "nil");
    EXPECT_EQ(system.GetFloatsPerParticle(), 10);
    EXPECT_EQ(system.GetAttributeSizes(), (std::vector<uint8_t>{2, 2, 1, 4, 1}));
    EXPECT_EQ(system.GetCollection().GetCapacity(), 0);
}

TEST_F(LuaParticleSystemTest, CreateParticlesCarriesFractionsAndStopsWhenNoRecordIsFree)
{
    TLuaParticleSystem system;
    // The first 0.5 makes one particle at once, and the second 0.5 adds none, leaving nothing
    // pending. NaN and negative infinity add nothing.
    system.Load("SetNumParticles(3) CreateParticles(0.5) first = GetParticleCount() CreateParticles(0.5) "
                "second = GetParticleCount() CreateParticles(0/0) CreateParticles(-1/0)");
    EXPECT_EQ(Eval(system, "first"), "1");
    EXPECT_EQ(Eval(system, "second"), "1");
    EXPECT_EQ(system.GetCollection().GetCount(), 1);
    EXPECT_EQ(system.GetPendingParticles(), 0.0f);
    // Asking for 3 with 1 live and a capacity of 3 stops at the limit, and the part that did not
    // fit is not kept as pending.
    system.Load("CreateParticles(3)");
    EXPECT_EQ(system.GetCollection().GetCount(), 3);
    EXPECT_EQ(system.GetPendingParticles(), 0.0f);
    EXPECT_EQ(Eval(system, "GetParticleCount()"), "3");

    // New particles start as the renderer's default particle.
    EXPECT_EQ(Records(system)[0], (std::vector<float>{0, 0, 0, -1, 1, 1, 1, 1, 1, 0}));

    // 200 draws must hit both ends of the range, so RandomRange(1, 6) includes 1 and 6;
    // RandomFloat stays in [0, 1).
    std::set<std::string> faces;
    for (int i = 0; i < 200; ++i)
        faces.insert(Eval(system, "RandomRange(1, 6)"));
    EXPECT_EQ(faces, (std::set<std::string>{"1", "2", "3", "4", "5", "6"}));
    const double unit = std::stod(Eval(system, "RandomFloat()"));
    EXPECT_TRUE(unit >= 0.0 && unit < 1.0);
}

TEST_F(LuaParticleSystemTest, UpdateRunsTheScriptThenTheAnimationProgramOnEveryRecord)
{
    WriteAsset("fx/drift.lua", R"(
SetNumParticles(4)
RequireVelocity()
pPosition:Init(Vec2(1, 2))
pVelocity:Init(Vec2(10, 0))
SetUpGravity(100)
pPosition:Anim(pPosition + fTimeScale(pVelocity))
function Update(seconds)
    last = seconds
    if not spawned then spawned = true CreateParticles(1) end
end
)");
    TLuaParticleSystem system;
    ASSERT_TRUE(system.Load("fx/drift.lua"));
    // RequireVelocity adds two floats after the 10 built-in ones, at 10 and 11.
    EXPECT_EQ(system.GetFloatsPerParticle(), 12);
    system.Update(500);
    EXPECT_EQ(Eval(system, "last"), "0.5");
    // Created in the script's update, then moved in the same pass.
    ASSERT_EQ(Records(system).size(), 1u);
    // Traced with 0.5 s: velocity y gains 100 * 0.5 = 50 before the move, so x = 1 + 10 * 0.5 = 6
    // and y = 2 + 50 * 0.5 = 27. Gravity is applied before the animation program moves the
    // particle.
    EXPECT_EQ(Records(system)[0], (std::vector<float>{6, 27, 0, -1, 1, 1, 1, 1, 1, 0, 10, 50}));
    system.Update(500);
    // The second step: velocity y 100, x = 6 + 5 = 11, y = 27 + 100 * 0.5 = 77.
    EXPECT_EQ(Records(system)[0], (std::vector<float>{11, 77, 0, -1, 1, 1, 1, 1, 1, 0, 10, 100}));

    // A failing update is logged and the particles move on.
    system.Load("function Update() error('no update') end");
    system.Update(100);
    EXPECT_EQ(Count("no update"), 1u);
    // The script error is logged, and the particle still moves: velocity y becomes 110, and y
    // becomes 77 + 110 * 0.1 = 88.
    EXPECT_FLOAT_EQ(Records(system)[0][1], 88.0f);
}

TEST_F(LuaParticleSystemTest, ExpiredParticlesLeaveAfterTheirPassAndTheirRecordIsReusedFirst)
{
    TLuaParticleSystem system;
    // The animation expires any particle whose frame is below 1 and then adds 1 to its frame, so a
    // new particle lasts exactly one update.
    system.Load("SetNumParticles(3) pScale:Init(fExpire(1)) Anim(fExpire(fLess(pFrame, 1))) "
                "pFrame:Anim(pFrame + 1)");
    system.Load("CreateParticles(1)");
    // fExpire in the init program keeps the particle.
    ASSERT_EQ(system.GetCollection().GetCount(), 1);
    // The raw pointer into the block is kept so the test can see that the same memory comes back.
    const float* newest = system.GetCollection().GetLive().Items().front();
    EXPECT_EQ(newest[4], 1.0f);
    system.Update(16);
    EXPECT_EQ(system.GetCollection().GetCount(), 0);
    // The program ran on after fExpire.
    EXPECT_EQ(newest[9], 1.0f);
    system.Load("CreateParticles(1)");
    // The freed record is the first one handed out again.
    EXPECT_EQ(system.GetCollection().GetLive().Items().front(), newest);
}

TEST_F(LuaParticleSystemTest, PublishedNodesAreMembersWithNegativeOffsets)
{
    KV50::Test::TFixedPointNode locus;
    TLuaParticleSystem system;
    // A published node answers a negative offset, which marks it as a node rather than a record
    // member.
    EXPECT_EQ(system.AddParticleFunction("dLocus", &locus), -1);
    EXPECT_EQ(locus.GetName(), str("dLocus"));
    EXPECT_EQ(Eval(system, "select(2, GetParticleMemberParts(dLocus))"), "2");
    system.Load("SetNumParticles(2) pPosition:Init(dLocus) pScale:Init(dLocus[2]) pFrame:Init(dLocus[3])");
    system.Load("CreateParticles(1)");
    const std::vector<float> record = Records(system)[0];
    // The node supplies (3, 4). Its second part sets the scale to 4; the third part is out of
    // range, is logged once and leaves the frame at 0.
    EXPECT_EQ(record[0], 3.0f);
    EXPECT_EQ(record[1], 4.0f);
    EXPECT_EQ(record[4], 4.0f);
    EXPECT_EQ(record[9], 0.0f);
    EXPECT_EQ(Count("Out of range parameter index [3] when indexing dLocus"), 1u);
}

TEST_F(LuaParticleSystemTest, AllocateStopsAtTheRecordLimitAndLaysTheBlockOutAgain)
{
    TLuaParticleSystem system;
    // 10 built-in floats + 250 passes 255, so this Allocate is refused, logged and answers nil; a
    // negative size is refused too.
    system.Load("big = Allocate(250)");
    system.Load("negative = Allocate(-1)");
    EXPECT_EQ(Count("Allocate(250): a particle holds at most 255 floats"), 1u);
    EXPECT_EQ(Count("Allocate(-1)"), 1u);
    EXPECT_EQ(system.GetFloatsPerParticle(), 10);
    EXPECT_EQ(Eval(system, "big"), "nil");
    // 10 + 245 lands exactly on the 255-float limit, which is accepted.
    system.Load("full = Allocate(245)");
    EXPECT_EQ(system.GetFloatsPerParticle(), 255);
    system.Reset();

    // Allocate in the same load drops the two particles already made, since the block is laid out
    // again. The stride becomes 13 floats, 52 bytes.
    system.Load("SetNumParticles(4) CreateParticles(2) pExtra = Allocate(3) pExtra:Init(Vec3(7, 8, 9))");
    EXPECT_EQ(system.GetCollection().GetCount(), 0);
    EXPECT_EQ(system.GetCollection().GetCapacity(), 4);
    EXPECT_EQ(system.GetCollection().GetStride(), 13 * 4);
    system.Load("CreateParticles(4)");
    // Every particle made after the layout runs the new member's init, filling floats 10 to 12.
    for (const std::vector<float>& record : Records(system))
        EXPECT_EQ(std::vector<float>(record.begin() + 10, record.end()), (std::vector<float>{7, 8, 9}));
}

TEST_F(LuaParticleSystemTest, AFinalizerInTheMemberMetatableIsLoggedNotRaised)
{
    TLuaParticleSystem system;
    // The member finalizer raises an error during collectgarbage(). It ends up in the log, and the
    // function still returns normally.
    EXPECT_EQ(Eval(system, "(function() ParticleMemberMT.__gc = function() error('member finalizer', 0) end "
                           "local extra = Allocate(1) extra = nil collectgarbage() return 'ran on' end)()"),
              "ran on");
    EXPECT_GE(Count("Lua error in a finalizer: member finalizer"), 1u);
    // The members still work through what the library stored.
    EXPECT_EQ(Eval(system, "(pPosition + Vec2(1, 2)).cmd"), "add");
}

TEST_F(LuaParticleSystemTest, DrawHandsTheLiveParticlesToTheRendererItWasGiven)
{
    TRecordingParticleRenderer renderer;
    {
        TLuaParticleSystem system(&renderer);
        system.Load("SetNumParticles(8)");
        // With no live particles, Draw never calls the renderer.
        system.Draw(TVec3(1, 2, 3));
        EXPECT_EQ(renderer.renders, 0);
        system.Load("CreateParticles(3)");
        system.Draw(TVec3(1, 2, 3));
        EXPECT_EQ(renderer.renders, 1);
        EXPECT_EQ(renderer.lastOrigin, TVec3(1, 2, 3));
        // Alpha 1, three live particles and the capacity of 8 from SetNumParticles are what the
        // renderer receives.
        EXPECT_EQ(renderer.lastAlpha, 1.0f);
        EXPECT_EQ(renderer.lastCount, 3);
        EXPECT_EQ(renderer.lastCapacity, 8);
        system.Load("SetBlendMode(kBlendAdditiveAlpha)");
        EXPECT_EQ(renderer.GetBlendMode(), 2);
    }
    // The given renderer outlives the system; a system without one owns a 2D renderer.
    EXPECT_EQ(renderer.renders, 1);
    TLuaParticleSystem own;
    EXPECT_NE(dynamic_cast<T2dParticleRenderer*>(own.GetRenderer()), nullptr);
}

TEST_F(LuaParticleSystemTest, SharedSystemsKeepTheirOwnUpdatesAndNeverReachADestroyedOne)
{
    WriteAsset("fx/pulse.lua", "SetNumParticles(4)\nfunction Update(s) CreateParticles(1) end\n");
    SetSetting("lpsonescript", "1");
    auto first = std::make_unique<TLuaParticleSystem>();
    TLuaParticleSystem second;
    ASSERT_TRUE(first->IsShared());
    // Shared systems hold one script and take consecutive ids; each one's update is kept as the
    // global "Update" followed by its id.
    EXPECT_EQ(first->GetScript(), second.GetScript());
    EXPECT_EQ(second.GetId(), first->GetId() + 1);
    const std::string firstUpdate = "Update" + std::to_string(first->GetId());
    const std::string secondUpdate = "Update" + std::to_string(second.GetId());
    ASSERT_TRUE(first->Load("fx/pulse.lua"));
    ASSERT_TRUE(second.Load("fx/pulse.lua"));
    EXPECT_EQ(Eval(second, "type(" + firstUpdate + ")"), "function");

    // Each Update call runs only that system's own update function, so the counts come out 2 and
    // 1.
    first->Update(16);
    first->Update(16);
    second.Update(16);
    EXPECT_EQ(first->GetCollection().GetCount(), 2);
    EXPECT_EQ(second.GetCollection().GetCount(), 1);

    first.reset();
    // Destroying a system removes its update global and leaves the other system's one.
    EXPECT_EQ(Eval(second, "type(" + firstUpdate + ")"), "nil");
    EXPECT_EQ(Eval(second, "type(" + secondUpdate + ")"), "function");
    // Natives called from the shared state between updates act on no system at all.
    EXPECT_EQ(Eval(second, "(GetParticleCount())"), "nil");
    second.Update(16);
    // The surviving system still updates and creates its own particle.
    EXPECT_EQ(second.GetCollection().GetCount(), 2);

    // The mode is fixed when a system is made: turning it off never lets one delete the shared state.
    SetSetting("lpsonescript", "");
    // A system made after the setting is cleared gets its own state, and the shared one stays in
    // use.
    TLuaParticleSystem alone;
    EXPECT_FALSE(alone.IsShared());
    EXPECT_NE(alone.GetScript(), second.GetScript());
}

TEST_F(LuaParticleSystemTest, TheDemoFountainRunsHeadlessAndRepeatsUnderASeed)
{
    std::ifstream file(std::string(KV_TEST_DATA_DIR) + "/../../assets/fx/fountain.lua", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    ASSERT_FALSE(text.str().empty());
    // The demo effect is read from the assets folder and written where Load finds effect files.
    WriteAsset("fx/fountain.lua", text.str());

    int most = 0;
    // Both runs reseed with the same value, so they must end with identical records.
    auto run = [&most]
    {
        SeedParticleRandom(2024);
        TLuaParticleSystem system;
        EXPECT_TRUE(system.Load("fx/fountain.lua"));
        for (int frame = 0; frame < 150; ++frame)
        {
            system.Update(16);
            most = std::max(most, system.GetCollection().GetCount());
        }
        return Records(system);
    };
    const std::vector<std::vector<float>> records = run();
    EXPECT_EQ(run(), records);
    // 6,000 a second fill the 10,000 records before the first expire after 2.2 s.
    EXPECT_EQ(most, 10000);
    EXPECT_GT(records.size(), 9000u);
    for (const std::vector<float>& r : records)
    {
        ASSERT_EQ(r.size(), 12u);
        // Each record is 12 floats; the checks bound position, scale, alpha and velocity y.
        EXPECT_TRUE(std::abs(r[0]) < 400 && r[1] > -400 && r[1] < 250) << r[0] << "," << r[1];
        EXPECT_TRUE(r[4] >= 2 && r[4] < 4);
        // Alpha counts the life down; a spark is gone once it runs out.
        EXPECT_TRUE(r[8] >= 0 && r[8] < 0.9f);
        // The lower bound is -520 + 420 * 0.016 = -513.28, less a thousandth.
        EXPECT_GT(r[11], -520 + 420 * 0.016f - 1e-3f);
    }
}

} // namespace
} // namespace KV50
