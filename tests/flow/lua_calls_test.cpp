#include "game/flow/lua_calls.h"

#include "core/platform/error_box.h"
#include "support/script_fixture.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

class LuaCallsTest : public TScriptFixture
{
protected:
    void Define(const std::string& lua) { script.DoLuaString(str(lua.c_str())); }
    int Top() { return lua_gettop(script.GetState()); }

    TScript script;
};

// No box may wait for a click in a test; the death tests read stderr.
void NoBox(const str&) {}

// Failed calls caught as the lines the program's end would get, with small script budgets; the handler
// and the budgets before are put back at the end.
class TCaughtFailures
{
public:
    TCaughtFailures()
        : mPrevious(SetScriptFailureHandler([](const str& reason) { Reasons().push_back(reason.CStr()); })),
          mInstructions(GetLuaInstructionBudget()), mMemory(GetLuaMemoryBudget())
    {
        Reasons().clear();
        SetLuaInstructionBudget(200000);
        SetLuaMemoryBudget(size_t(16) << 20);
    }
    ~TCaughtFailures()
    {
        SetLuaMemoryBudget(mMemory);
        SetLuaInstructionBudget(mInstructions);
        SetScriptFailureHandler(mPrevious);
    }
    TCaughtFailures(const TCaughtFailures&) = delete;
    TCaughtFailures& operator=(const TCaughtFailures&) = delete;

    static std::vector<std::string>& Reasons()
    {
        static std::vector<std::string> reasons;
        return reasons;
    }

private:
    GScriptFailureHandler mPrevious;
    uint64_t mInstructions;
    size_t mMemory;
};

TEST_F(LuaCallsTest, CallsRunTheGlobalWithTheirArgumentsAndLeaveTheStackAsItWas)
{
    Define("calls = {} "
           "function Hook() calls[#calls + 1] = 'hook' end "
           "function WithInt(n) calls[#calls + 1] = 'int ' .. n end "
           "function TextNumber(t, f) calls[#calls + 1] = t .. ' ' .. f return f * 2 end "
           "function TwoTexts(a, b) calls[#calls + 1] = a .. '+' .. b return #a + #b end");
    const int top = Top();
    CallLuaFunction(&script, "Hook");
    CallLuaFunctionWithInt(&script, "WithInt", 2);
    EXPECT_EQ(CallLuaFunctionTextNumber(&script, "TextNumber", "x", 1.25f), 2);
    EXPECT_EQ(CallLuaFunctionTwoTexts(&script, "TwoTexts", "ab", "cde"), 5);
    EXPECT_EQ(Top(), top);
    EXPECT_EQ(Eval(script, "table.concat(calls, '|')"), "hook|int 2|x 1.25|ab+cde");
}

TEST_F(LuaCallsTest, ResultsConvertAsTheShapesSay)
{
    Define("function Number() return result end function Text() return result end");
    const struct
    {
        const char* value;
        int32_t number;
        const char* text;
    } cases[] = {
        {"2.9", 2, "2.9"}, {"-2.9", -2, "-2.9"},          {"nil", 0, ""}, {"'7'", 0, "7"}, {"true", 0, ""},
        {"{}", 0, ""},     {"1e20", 2147483647, "1e+20"},
    };
    for (const auto& c : cases)
    {
        Define(std::string("result = ") + c.value);
        EXPECT_EQ(CallLuaFunctionNumber(&script, "Number"), c.number) << c.value;
        EXPECT_EQ(std::string(CallLuaFunctionStr(&script, "Text", "default").CStr()), c.text) << c.value;
    }
    Define("function Nothing() end");
    EXPECT_EQ(std::string(CallLuaFunctionStr(&script, "Nothing", "default").CStr()), "");
}

TEST_F(LuaCallsTest, RunScriptFileRunsAFileAndReportsAFailure)
{
    WriteAsset("scripts/good.lua", "loaded = 'yes'");
    WriteAsset("scripts/bad.lua", "loaded = ");
    EXPECT_TRUE(RunScriptFile(&script, "scripts/good.lua"));
    EXPECT_EQ(Eval(script, "loaded"), "yes");
    EXPECT_FALSE(RunScriptFile(&script, "scripts/bad.lua"));
    EXPECT_FALSE(RunScriptFile(&script, "scripts/missing.lua"));
    EXPECT_FALSE(RunScriptFile(nullptr, "scripts/good.lua"));
}

using LuaCallsDeathTest = LuaCallsTest;

TEST_F(LuaCallsDeathTest, ACallThatCannotRunEndsTheProcessWithCodeOneAfterTheErrorBox)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetErrorBoxShower(&NoBox);
    Define("function Fails() error('broken') end function Works() end");
    EXPECT_EXIT(CallLuaFunction(&script, "NotDefined"), testing::ExitedWithCode(1),
                "Error: Cannot run function: NotDefined\n");
    EXPECT_EXIT(CallLuaFunctionStr(&script, "Fails", ""), testing::ExitedWithCode(1),
                "Cannot run function: Fails");
    EXPECT_EXIT(CallLuaFunctionNumber(nullptr, "Works"), testing::ExitedWithCode(1),
                "Cannot run function: Works");
    // Nothing after the box runs: no exit handler, no destructor of a static.
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("exit handler ran\n", stderr); });
            FatalScriptError("Hook");
        },
        testing::ExitedWithCode(1), "^Error: Cannot run function: Hook\n$");
    EXPECT_EXIT(FatalScriptError(""), testing::ExitedWithCode(1), "^Error: \n$");
    SetErrorBoxShower(nullptr);
}

// The program's end over a call that cannot run, for every way a call fails: one line naming the script,
// the function and why; the call answers as a function that answered nothing, leaves the stack as it
// was, and the script is known to have failed while it lives. A metatable on the globals (a strict mode)
// is never run by the lookup, whose error would escape every protected call.
TEST_F(LuaCallsTest, ACallThatCannotRunGoesToTheProgramsEndNamingTheScriptTheFunctionAndWhy)
{
    TCaughtFailures caught;
    std::vector<std::string>& reasons = TCaughtFailures::Reasons();
    WriteAsset("scripts/levels/level_9.lua",
               "function Fails() error('the key is lost') end\n"
               "function Grows() local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 4096) .. i end end\n"
               "function Loops() while true do end end\n"
               "function Keeps() return 7 end\n"
               "not_a_function = 3\n"
               "setmetatable(_G, { __index = function(_, name) error('no global ' .. name) end })\n");
    TScript level;
    ASSERT_TRUE(RunScriptFile(&level, "scripts/levels/level_9.lua"));
    const std::string prefix = "the script scripts/levels/level_9.lua ";
    const struct
    {
        const char* function;
        std::string reason;
    } cases[] = {
        {"Missing", prefix + "has no function Missing"},
        {"Fails", prefix + "failed in its function Fails: scripts/levels/level_9.lua:1: the key is lost"},
        {"Grows", prefix + "failed in its function Grows: not enough memory"},
        {"Loops", prefix + "failed in its function Loops: scripts/levels/level_9.lua:3: script ran too long"},
        {"not_a_function", prefix + "failed in its function not_a_function: attempt to call a number value"},
    };
    lua_State* state = level.GetState();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.function);
        reasons.clear();
        const int top = lua_gettop(state);
        EXPECT_EQ(CallLuaFunctionNumber(&level, c.function), 0);
        EXPECT_EQ(std::string(CallLuaFunctionStr(&level, c.function, "").CStr()), "");
        EXPECT_FALSE(CallLuaFunctionBoolTextXY(&level, c.function, "", 0, 0));
        EXPECT_EQ(lua_gettop(state), top);
        ASSERT_EQ(reasons.size(), 3u);
        for (const std::string& reason : reasons)
            EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason);
    }
    EXPECT_TRUE(HasScriptCallFailed(&level));
    EXPECT_FALSE(HasScriptCallFailed(&script)) << "the other script's calls did not fail";
    reasons.clear();
    EXPECT_EQ(CallLuaFunctionNumber(&level, "Keeps"), 7) << "the script goes on";
    EXPECT_TRUE(reasons.empty());
    CallLuaFunction(nullptr, "Hook");
    EXPECT_EQ(reasons,
              std::vector<std::string>{"the script (no file) failed in its function Hook: there is no "
                                       "script to run it"});
}

// A script whose file stopped as it ran (its own raise, a raise or a syntax error in a file it runs with
// "dofile", the file missing, the budgets) lacks the functions the rest of the file would have defined: a
// call of one ends the program naming the stop (file, line and message), which the log alone told before,
// not the function. What the file defined before the stop still runs, a function failing on its own is
// named as ever, and a file that runs afterwards leaves no stop to name.
TEST_F(LuaCallsTest, AFunctionMissingFromAScriptThatStoppedLoadingIsNamedByTheStop)
{
    TCaughtFailures caught;
    std::vector<std::string>& reasons = TCaughtFailures::Reasons();
    WriteAsset("scripts/levels/room/manacles.lua",
               "local screen = 'manacles'\n\nPuzzle { screen = screen }\n");
    WriteAsset("scripts/levels/room/broken.lua", "Puzzle {\n");
    WriteAsset("scripts/levels/room/raises.lua", "error('the lid is stuck')\n");
    const std::string head = "function Kept() return 7 end\nfunction Fails() error('broken', 0) end\n";
    const std::string prefix = "the script scripts/levels/level_9.lua failed to load: ";
    const struct
    {
        const char* name;
        std::string body;
        std::string reason;
    } cases[] = {
        {"its own raise", head + "error('the lid is stuck')\n",
         prefix + "scripts/levels/level_9.lua:3: the lid is stuck"},
        {"a raise in a file it runs", head + "dofile('scripts/levels/room/raises.lua')\n",
         prefix + "scripts/levels/room/raises.lua:1: the lid is stuck"},
        {"a call of nothing in a file it runs", head + "dofile('scripts/levels/room/manacles.lua')\n",
         prefix + "scripts/levels/room/manacles.lua:3: attempt to call global 'Puzzle' (a nil value)"},
        {"a syntax error in a file it runs", head + "dofile('scripts/levels/room/broken.lua')\n",
         prefix + "scripts/levels/room/broken.lua:2: unexpected symbol near '<eof>'"},
        {"a file it runs missing", head + "dofile('scripts/levels/room/gone.lua')\n",
         prefix + "cannot open scripts/levels/room/gone.lua"},
        {"its own syntax error", "function Kept() return 7\n",
         prefix + "scripts/levels/level_9.lua:2: 'end' expected"},
        {"the instruction budget", head + "while true do end\n",
         prefix + "scripts/levels/level_9.lua:3: script ran too long"},
        {"out of memory", head + "local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 4096) .. i end\n",
         prefix + "not enough memory"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteAsset("scripts/levels/level_9.lua", c.body + "function OnStartGame() end\n");
        TScript level;
        ASSERT_FALSE(RunScriptFile(&level, "scripts/levels/level_9.lua"));
        reasons.clear();
        CallLuaFunction(&level, "OnStartGame");
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_EQ(reasons[0].substr(0, c.reason.size()), c.reason);
        if (c.body.rfind(head, 0) != 0) continue;
        reasons.clear();
        EXPECT_EQ(CallLuaFunctionNumber(&level, "Kept"), 7);
        CallLuaFunction(&level, "Fails");
        EXPECT_EQ(reasons, std::vector<std::string>{
                               "the script scripts/levels/level_9.lua failed in its function Fails: broken"});
    }
    TScript level;
    ASSERT_FALSE(RunScriptFile(&level, "scripts/levels/level_8.lua"));
    reasons.clear();
    CallLuaFunction(&level, "OnStartGame");
    EXPECT_EQ(reasons, std::vector<std::string>{
                           "the script (no file) failed to load: cannot open scripts/levels/level_8.lua"});
    WriteAsset("scripts/levels/level_7.lua", "function OnStartGame() end\n");
    ASSERT_TRUE(RunScriptFile(&level, "scripts/levels/level_7.lua"));
    reasons.clear();
    CallLuaFunction(&level, "Missing");
    EXPECT_EQ(reasons,
              std::vector<std::string>{"the script scripts/levels/level_7.lua has no function Missing"});
}

TEST(ErrorBoxTest, TheTextReachesTheLogStderrAndTheShower)
{
    static std::string shown;
    TErrorBoxShower previous = SetErrorBoxShower([](const str& text) { shown = text.CStr(); });
    testing::internal::CaptureStderr();
    ShowErrorBox("Cannot run function: X\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Cannot run function: X\n");
    EXPECT_EQ(shown, "Cannot run function: X\n");
    SetErrorBoxShower(previous);
}

} // namespace
} // namespace KV50::Test
