// Script tasks: the state's libraries and loaders, the error lines, coroutines resumed frame by frame,
// calls into a waiting coroutine, the instruction budget and the built-in helpers.

#include "ui/lua/script.h"

#include "core/asset_manager.h"
#include "core/file_table.h"
#include "core/settings.h"
#include "support/script_fixture.h"
#include "support/script_state_checks.h"
#include "support/strict_globals.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script_code.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Lines = std::vector<std::string>;

class ScriptTest : public Test::TScriptFixture
{
protected:
    // Pushes the global function `name` and arguments on the script's current stack.
    static void PushCall(TScript& script, const char* name)
    {
        // Uses the state GetState returns. While the script waits, that is the coroutine's state
        // rather than the root, so the function lands on the stack that a later RunFunction takes
        // its call from.
        lua_getfield(script.GetState(), LUA_GLOBALSINDEX, name);
    }
};

// A script that keeps the calls offered while its coroutine waits.
class TDeferringScript : public TScript
{
public:
    // Overrides the hook consulted when a call arrives while the coroutine waits. Keeping the call
    // and answering true lets RunFunction report success without running it. The call then runs
    // only when the test pushes and calls it itself.
    bool DeferCall() override
    {
        // Captures the packaged call through the root state. Each deferred call gets its own owned
        // wrapper, so several calls would queue in arrival order.
        deferred.emplace_back(new TLuaFunction(GetRootState()));
        return true;
    }
    // Owned wrappers in arrival order; the test reads index 0 for its single deferred call.
    std::vector<std::unique_ptr<TLuaFunction>> deferred;
};

// ---- State ----------------------------------------------------------------------------------------

TEST_F(ScriptTest, StatesOfferOnlyTheAllowedLibrariesWithTheCompilerOff)
{
    // Saves the global budget so it can be restored after the loop for the tests that follow.
    const uint64_t budget = GetLuaInstructionBudget();
    // One million instructions is enough for the library checks but well short of the
    // 3e6-iteration loop below, so that loop must hit the limit.
    SetLuaInstructionBudget(1000000);
    // Every value of the setting, the empty one included, must give the same locked-down state.
    for (const char* noJit : {"", "0", "1"})
    {
        SCOPED_TRACE(noJit);
        SetSetting("nojit", noJit);
        TScript script;
        // ScriptStateProblems returns one line per thing it finds amiss in the root state; an
        // empty list means the state passed.
        EXPECT_EQ(KV50::Test::ScriptStateProblems(script.GetRootState()), Lines{});
        // The five allowed libraries are all tables, and coroutine.coco must print true, giving
        // the single concatenated string.
        EXPECT_EQ(Eval(script, "type(coroutine)..type(package)..type(table)..type(string)..type(math).."
                               "tostring(coroutine.coco)"),
                  "tabletabletabletabletabletrue");
        // Each removed library reads as nil, six times over.
        EXPECT_EQ(Eval(script, "type(io)..type(os)..type(debug)..type(ffi)..type(bit)..type(jit)"),
                  "nilnilnilnilnilnil");
        // Nothing for "require" to find either.
        for (const char* module :
             {"ffi", "jit", "jit.util", "jit.profile", "string.buffer", "table.new", "io"})
            EXPECT_EQ(Eval(script, std::string("pcall(require, '") + module + "')"), "false") << module;
        // No way to native code: no loadlib, no C path, only the preload and Lua-file searchers.
        EXPECT_EQ(Eval(script, "tostring(package.loadlib)..'|'..package.cpath..'|'..#package.loaders"),
                  "nil||2");
        // Search order is the current folder, scripts/, then one and two levels up;
        // require('util') in a later test resolves through scripts/?.lua.
        EXPECT_EQ(Eval(script, "package.path"), "?.lua;scripts/?.lua;../?.lua;../../?.lua");
        // _SCRIPT is userdata while the other four names are functions; the helpers themselves are
        // exercised in the last tests.
        EXPECT_EQ(
            Eval(script, "type(_SCRIPT)..type(_ALERT)..type(DebugOut)..type(toparams)..type(GetClosure)"),
            "userdatafunctionfunctionfunctionfunction");
        // The compiler is off whatever the setting: a loop it would compile (and so hide from the hook)
        // still runs into the budget.
        log.Clear();
        // Three million empty iterations exceed the one-million budget, so the run is cut off and
        // logged even though the loop does nothing.
        script.DoLuaString("for i = 1, 3e6 do end");
        // Printing the whole log to one string lets a single substring search cover every line.
        EXPECT_NE(testing::PrintToString(Log()).find("script ran too long"), std::string::npos);
        // A coroutine opens the libraries again over the same globals.
        script.DoLuaString("return function() coroutine.yield() end");
        // Returning a function makes DoLuaString start it as a coroutine, which yields at once and
        // leaves the script waiting.
        ASSERT_TRUE(script.IsYielded());
        // Checks the root state again now that reopening has written into the shared globals.
        EXPECT_EQ(KV50::Test::ScriptStateProblems(script.GetRootState()), Lines{});
    }
    // Ends with the setting at 1 after trying all three values.
    SetSetting("nojit", "1");
    SetLuaInstructionBudget(budget);
}

TEST_F(ScriptTest, LoadFileDoFileAndRequireReadThroughTheFileLayer)
{
    WriteAsset("scripts/util.lua", "return 'util'");
    WriteAsset("scripts/mods/deep/leaf.lua", "return 'leaf'");
    WriteAsset("scripts/shebang.lua", "#!/usr/bin/lua\n\nerror('line three')");
    // This file exists only inside a package under assets, so dofile must read through the package
    // as well as loose files.
    tree.WritePackage("assets/extra.qwp", {{"scripts/packed.lua", "return 'packed'"}});
    // Written outside the asset tree; the case that reads 'user:evil.lua' must be refused.
    tree.Write("user/evil.lua", "return 'evil'");
    // All files are written before the roots are mounted and before the script is created.
    MountAssetRoots();
    TScript script;
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"loadfile('scripts/util.lua')()", "util"},
        {"dofile('scripts/util.lua')", "util"},
        {"require('util')", "util"},
        {"require('mods.deep.leaf')", "leaf"},
        {"dofile('scripts/packed.lua')", "packed"},
        // The "#" line is skipped but still counted.
        {"select(2, pcall(dofile, 'scripts/shebang.lua'))", "scripts/shebang.lua:3: line three"},
        // Code never comes from the data folders.
        {"select(2, loadfile('user:evil.lua'))",
         "cannot open user:evil.lua (scripts come only from the game's assets)"},
        {"string.find(select(2, pcall(require, 'nosuch')), \"no file 'scripts/nosuch.lua'\", 1, true) ~= nil",
         "true"},
    };
    // All cases share one script; streaming the expression into the failure message tells which
    // case broke.
    for (const auto& c : cases)
        EXPECT_EQ(Eval(script, c.expression), c.expected) << c.expression;
}

TEST_F(ScriptTest, FailuresOfScriptFilesAreLoggedWithNameLineAndStatus)
{
    WriteAsset("scripts/syntax.lua", "x = = 1");
    WriteAsset("scripts/runtime.lua", "local a = 1\nerror('boom')");
    WriteAsset("scripts/fine.lua", "fine = true");
    const struct
    {
        const char* file;
        bool result;
        // Expected log lines in order; the number after the name is the status RunScript reports
        // for that file.
        Lines log;
    } cases[] = {
        {"scripts/syntax.lua",
         false,
         {"Lua error: scripts/syntax.lua:1: unexpected symbol near '='",
          "Failed to run script scripts/syntax.lua: 3"}},
        {"scripts/runtime.lua",
         false,
         {"Lua error: scripts/runtime.lua:2: boom", "Failed to run script scripts/runtime.lua: 2"}},
        {"scripts/missing.lua", false, {"Failed to run script scripts/missing.lua: 6"}},
        {"", false, {"Failed to run script : 6"}},
        {"scripts/fine.lua", true, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        log.Clear();
        // A new script per case, so a failed run cannot leave state for the next case.
        TScript script;
        const int top = lua_gettop(script.GetState());
        EXPECT_EQ(script.RunScript(c.file), c.result);
        EXPECT_EQ(Log(), c.log);
        // Whether it succeeds or fails, RunScript must leave the stack at the height it found.
        EXPECT_EQ(lua_gettop(script.GetState()), top);
    }
}

TEST_F(ScriptTest, FailuresOfLuaTextAndFunctionsAreLoggedAsSpecified)
{
    TScript script;
    // LuaErrorMessage is the hook checked later; it stores whatever it receives in the global
    // seen.
    script.DoLuaString("function LuaErrorMessage(message) seen = message end");
    const int top = lua_gettop(script.GetState());

    // Three failures in a row: a parse error, a run error from text, then a run error from a
    // called function.
    script.DoLuaString("x = = 1");
    script.DoLuaString("error('run')");
    lua_getfield(script.GetState(), LUA_GLOBALSINDEX, "error");
    lua_pushstring(script.GetState(), "two");
    // Calls error('two') with one argument and asks for two results. The status is LUA_ERRRUN, and
    // the last log line reports the 2 results asked for with failure code 2.
    EXPECT_EQ(script.RunFunction(1, 2), LUA_ERRRUN);
    // RunFunction leaves the error value on the stack, so the test drops back to the saved height.
    lua_settop(script.GetState(), top);
    EXPECT_EQ(lua_gettop(script.GetState()), top);

    // The same text appears in the DoLuaString log line, followed by the source, and is exactly
    // what the hook received.
    const std::string parse = "Lua Error: [string \"x = = 1\"]:1: unexpected symbol near '='\n\twhen parsing";
    EXPECT_EQ(Log(), (Lines{"DoLuaString " + parse + " x = = 1",
                            "Lua error: [string \"error('run')\"]:1: run", "Lua error: two",
                            "TScript::RunFunction failure. Too many return results? (2, FAILURE CODE 2)"}));
    // The hook heard the parse error only; run errors are reported by "_ALERT" alone.
    EXPECT_EQ(Eval(script, "seen"), parse);

    // A hook that fails itself is logged, not fatal.
    log.Clear();
    script.DoLuaString("function LuaErrorMessage() error('hook broke', 0) end");
    // An unbalanced parenthesis is a parse error, so the failing hook is called; the second log
    // line is the hook's own error.
    script.DoLuaString("(");
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[1], "Lua error: hook broke");
    // The hook's failure leaves no values behind on the stack.
    EXPECT_EQ(lua_gettop(script.GetState()), top);
}

TEST_F(ScriptTest, ARunErrorReachesTheScriptsOwnAlertWithItsText)
{
    TScript script;
    lua_State* state = script.GetState();
    const int top = lua_gettop(state);
    const struct
    {
        const char* alert;
        int status;
        const char* errorValue;
        Lines log;
    } cases[] = {
        // Its first result is the error value the failed call leaves.
        {"function _ALERT(message) heard = message return 'seen: ' .. message end",
         LUA_ERRRUN,
         "seen: boom",
         {}},
        {"_ALERT = nil", LUA_ERRRUN, "nil", {"Lua error: boom"}},
        {"_ALERT = 5", LUA_ERRRUN, "nil", {"Lua error: boom"}},
        {"function _ALERT() error('alert broke', 0) end", LUA_ERRERR, "error in error handling", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.alert);
        log.Clear();
        // Each case installs its _ALERT in the same script, replacing the previous one.
        script.DoLuaString(c.alert);
        // Level 0 adds no position to the message, so it is exactly 'boom'.
        script.DoLuaString("function Fail() error('boom', 0) end");
        lua_getfield(state, LUA_GLOBALSINDEX, "Fail");
        EXPECT_EQ(script.RunFunction(0, 0), c.status);
        // Reads the value the failed call left on top before the stack is reset.
        EXPECT_EQ(lua_isnil(state, -1) ? std::string("nil") : std::string(lua_tostring(state, -1)),
                  c.errorValue);
        lua_settop(state, top);
        EXPECT_EQ(Log(), c.log);
    }
    // Only the first case's _ALERT set heard, and no later case overwrites it.
    EXPECT_EQ(Eval(script, "heard"), "boom");
}

// ---- Coroutines -----------------------------------------------------------------------------------

TEST_F(ScriptTest, AChunkReturningAFunctionRunsAsACoroutineResumedOncePerFrame)
{
    WriteAsset("scripts/steps.lua", "steps = 0\n"
                                    "return function()\n"
                                    "  for i = 1, 3 do\n"
                                    "    steps = steps + 1\n"
                                    "    coroutine.yield()\n"
                                    "  end\n"
                                    "  finished = true\n"
                                    "end\n");
    TScript script;
    // A fresh script reports not ready at time 0.
    EXPECT_FALSE(script.IsReady(0));
    // RunScript runs the chunk and then the returned function up to its first yield, which is why
    // steps already reads 1.
    ASSERT_TRUE(script.RunScript("scripts/steps.lua"));
    EXPECT_TRUE(script.IsYielded());
    // While the script waits, GetState gives the coroutine's state instead of the root.
    EXPECT_NE(script.GetState(), script.GetRootState());
    EXPECT_EQ(Eval(script, "steps"), "1");
    // One resume per frame: frames 2 and 3 raise steps to 2 and 3.
    for (int frame = 2; frame <= 3; ++frame)
    {
        RunFrames(script, 1);
        EXPECT_EQ(Eval(script, "steps"), std::to_string(frame));
    }
    // The fourth resume leaves the loop and returns, ending the coroutine.
    RunFrames(script, 1);
    EXPECT_EQ(Eval(script, "finished"), "true");
    EXPECT_FALSE(script.IsYielded());
    EXPECT_EQ(script.GetState(), script.GetRootState());
    // With no coroutine left nothing is scheduled, so the five extra frames below change nothing.
    EXPECT_EQ(script.GetDueTime(), TAnimTask::kNotScheduled);
    RunFrames(script, 5);
    EXPECT_EQ(Eval(script, "steps"), "3");
    EXPECT_TRUE(Log().empty());
}

TEST_F(ScriptTest, OnlyAFunctionResultStartsACoroutine)
{
    TScript script;
    script.DoLuaString(
        "function answer() return 42 end function maker() return function() made = true end end "
        "function sentinel() touched = true end");
    lua_State* state = script.GetState();
    const int top = lua_gettop(state);

    lua_getfield(state, LUA_GLOBALSINDEX, "answer");
    // A single non-function result comes back as a value and is popped.
    EXPECT_EQ(script.RunFunction(0, 1), 0);
    EXPECT_EQ(script.PopNumber(), 42);
    EXPECT_EQ(lua_gettop(state), top);

    // With more than one result asked the function is only a value.
    lua_getfield(state, LUA_GLOBALSINDEX, "maker");
    // Asking for two results leaves maker's function at -2 with a nil pad above it, and the
    // function never runs.
    EXPECT_EQ(script.RunFunction(0, 2), 0);
    EXPECT_EQ(lua_type(state, -2), LUA_TFUNCTION);
    lua_settop(state, top);
    EXPECT_EQ(Eval(script, "made"), "nil");

    lua_getfield(state, LUA_GLOBALSINDEX, "maker");
    // A single function result is started as a coroutine. This one never yields, so it finishes at
    // once, sets made, and leaves nothing on the stack.
    EXPECT_EQ(script.RunFunction(0, 1), 0);
    EXPECT_EQ(Eval(script, "made"), "true");
    EXPECT_EQ(lua_gettop(state), top);

    // The main state is no coroutine: resuming a script without one touches nothing.
    lua_getfield(state, LUA_GLOBALSINDEX, "sentinel");
    // Resume returns 0 and leaves sentinel where it was pushed, one above the saved height.
    EXPECT_EQ(script.Resume(0), 0);
    EXPECT_EQ(lua_gettop(state), top + 1);
    EXPECT_EQ(Eval(script, "touched"), "nil");
}

TEST_F(ScriptTest, CallsIntoAWaitingCoroutineArePackagedAndRunAtOnceWithTheirArguments)
{
    WriteAsset("scripts/wait.lua", "return function() while true do coroutine.yield() end end");
    TScript script;
    script.DoLuaString(
        "function record(a, b, c) got = tostring(a)..','..tostring(b)..','..tostring(c) return 'done' "
        "end");
    ASSERT_TRUE(script.RunScript("scripts/wait.lua"));
    ASSERT_TRUE(script.IsYielded());
    // Calls are pushed onto the waiting coroutine's stack, as a caller would do while the script
    // waits.
    lua_State* waiting = script.GetState();
    const int top = lua_gettop(waiting);

    lua_getfield(waiting, LUA_GLOBALSINDEX, "record");
    lua_pushnumber(waiting, 1);
    lua_pushnil(waiting);
    lua_pushstring(waiting, "three");
    // Three arguments including a nil in the middle; got shows the nil survives the packaging.
    EXPECT_EQ(script.RunFunction(3, 1), 0);
    EXPECT_EQ(script.PopString(), str("done"));
    EXPECT_EQ(lua_gettop(waiting), top);
    EXPECT_EQ(Eval(script, "got"), "1,nil,three");
    // The call ran without ending the wait: the script stays yielded now and over the next frames.
    EXPECT_TRUE(script.IsYielded());
    RunFrames(script, 2);
    EXPECT_TRUE(script.IsYielded());
    EXPECT_TRUE(Log().empty());
}

TEST_F(ScriptTest, AScriptThatTakesThePackagedCallRunsItOnlyWhenItChooses)
{
    WriteAsset("scripts/wait.lua", "return function() while true do coroutine.yield() end end");
    TDeferringScript script;
    script.DoLuaString("function record(a, b) got = tostring(a)..','..tostring(b) end");
    ASSERT_TRUE(script.RunScript("scripts/wait.lua"));
    lua_State* waiting = script.GetState();
    lua_getfield(waiting, LUA_GLOBALSINDEX, "record");
    lua_pushstring(waiting, "x");
    lua_pushnumber(waiting, 2);
    // RunFunction reports success even though record has not run yet.
    EXPECT_EQ(script.RunFunction(2, 0), 0);
    lua_State* root = script.GetRootState();
    // got is unset, read both through GetTable and directly from the root globals.
    EXPECT_EQ(script.GetTable("got"), nullptr);
    lua_getfield(root, LUA_GLOBALSINDEX, "got");
    EXPECT_TRUE(lua_isnil(root, -1));
    lua_pop(root, 1);

    ASSERT_EQ(script.deferred.size(), 1u);
    // Push places the stored call on the root stack. Calling it with no arguments runs record with
    // x and 2 already bound, as got shows.
    ASSERT_TRUE(script.deferred[0]->Push());
    ASSERT_EQ(lua_pcall(root, 0, 0, 0), 0);
    lua_getfield(root, LUA_GLOBALSINDEX, "got");
    EXPECT_EQ(LuaArgStr(root, -1), str("x,2"));
    lua_pop(root, 1);
}

TEST_F(ScriptTest, ErrorsInsideCoroutinesAreLoggedAndEndOnlyTheCoroutine)
{
    WriteAsset("scripts/early.lua", "return function()\n  error('at once')\nend");
    WriteAsset("scripts/late.lua", "return function()\n"
                                   "  coroutine.yield()\n"
                                   "  local t = nil\n"
                                   "  return t.field\n"
                                   "end\n");
    TScript script;
    // An error before the first yield still lets RunScript return true; the error is logged and no
    // coroutine is left waiting.
    EXPECT_TRUE(script.RunScript("scripts/early.lua"));
    EXPECT_FALSE(script.IsYielded());
    EXPECT_TRUE(script.RunScript("scripts/late.lua"));
    EXPECT_TRUE(script.IsYielded());
    RunFrames(script, 1);
    EXPECT_EQ(Log(), (Lines{"Lua error: scripts/early.lua:2: at once",
                            "Lua error: scripts/late.lua:4: attempt to index local 't' (a nil value)"}));
    EXPECT_FALSE(script.IsYielded());
    EXPECT_EQ(script.GetDueTime(), TAnimTask::kNotScheduled);
    // The script still evaluates code after both coroutines have ended.
    EXPECT_EQ(Eval(script, "1 + 1"), "2");
}

TEST_F(ScriptTest, RunsThatNeverReturnOrYieldAreStoppedAndNamed)
{
    const uint64_t budget = GetLuaInstructionBudget();
    // 200000 instructions is small for the endless loops here, yet far above the short sum run
    // after each case.
    SetLuaInstructionBudget(200000);
    WriteAsset("scripts/spin.lua", "local n = 0\nwhile true do\n  n = n + 1\nend");
    WriteAsset("scripts/noyield.lua", "return function()\n  coroutine.yield()\n  while true do end\nend");
    WriteAsset("scripts/stubborn.lua", "while true do\n  pcall(function() while true do end end)\nend");
    const struct
    {
        const char* file;
        bool result;
        int frames;
        const char* where;
    } cases[] = {
        {"scripts/spin.lua", false, 0, "Lua error: scripts/spin.lua:"},
        {"scripts/noyield.lua", true, 1, "Lua error: scripts/noyield.lua:3: "},
        // A pcall inside the script cannot keep it going.
        {"scripts/stubborn.lua", false, 0, "Lua error: scripts/stubborn.lua:"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        log.Clear();
        TScript script;
        EXPECT_EQ(script.RunScript(c.file), c.result);
        RunFrames(script, c.frames);
        const Lines lines = Log();
        ASSERT_FALSE(lines.empty());
        // rfind from position 0 matches only when the first log line starts with the expected
        // prefix.
        EXPECT_EQ(lines[0].rfind(c.where, 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("script ran too long"), std::string::npos) << lines[0];
        EXPECT_FALSE(script.IsYielded());
        // The next run has its whole budget again.
        log.Clear();
        // The sum of 1 to 1000 is 1000*1001/2 = 500500. It takes a few thousand instructions, well
        // under a fresh budget.
        EXPECT_EQ(Eval(script, "(function() local x = 0 for i = 1, 1000 do x = x + i end return x end)()"),
                  "500500");
        EXPECT_TRUE(Log().empty());
    }
    SetLuaInstructionBudget(budget);
}

// ---- Globals and helpers --------------------------------------------------------------------------

TEST_F(ScriptTest, GlobalsAndPoppedValues)
{
    TScript script;
    script.DoLuaString("digits = '123' t = { 1 } n = 7");
    // GetNumber converts the string '123' to 123, and a missing global reads as 0.
    EXPECT_EQ(script.GetNumber("digits"), 123);
    EXPECT_EQ(script.GetNumber("missing"), 0);
    EXPECT_EQ(script.GetNumber("n"), 7);
    // The unique_ptr owns the wrapper GetTable returns.
    std::unique_ptr<TLuaTable> table(script.GetTable("t"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->GetNumberAt(1, 0), 1);
    // A global that is not a table gives null.
    EXPECT_EQ(script.GetTable("n"), nullptr);

    // A quote, double quotes, a closing long bracket, a backslash and a newline must all come back
    // byte for byte.
    const str awkward("it's \"quoted\" ]] \\ \n");
    script.SetString("text", awkward);
    script.SetNumber("half", 0.5);
    EXPECT_EQ(Eval(script, "text .. half"), std::string(awkward.CStr()) + "0.5");

    // A path with quotes reaches package.path unchanged.
    script.SetScriptPath(awkward + "?.lua");
    EXPECT_EQ(Eval(script, "package.path"), std::string(awkward.CStr()) + "?.lua");
    // GetScriptPath returns the same value it was given.
    EXPECT_EQ(script.GetScriptPath(), awkward + "?.lua");
}

// The engine's own reads and writes of globals pass a script's strict mode, which would otherwise raise
// where nothing catches it: the error hook a parse error looks for, the globals read and written by name,
// the libraries opened again for a coroutine (one of whose names the script took away).
TEST_F(ScriptTest, TheEnginesGlobalsPassAScriptsStrictMode)
{
    WriteAsset("scripts/wait.lua", "return function() while true do coroutine.yield() end end");
    TScript script;
    // Clears module before strict mode is installed, so the name is undeclared when the
    // coroutine's libraries are opened again.
    script.DoLuaString("module = nil");
    // Strict mode applies from here on; each engine access below must get through it without
    // raising.
    script.DoLuaString(KV50::Test::kStrictGlobals);
    ASSERT_TRUE(script.RunScript("scripts/wait.lua"));
    EXPECT_TRUE(script.IsYielded());
    EXPECT_EQ(script.GetNumber("missing"), 0);
    EXPECT_EQ(script.GetTable("missing"), nullptr);
    script.SetNumber("made", 2);
    EXPECT_EQ(script.GetNumber("made"), 2);
    // The parse error makes the engine look for its error hook, an undeclared name under strict
    // mode; only the parse line may be logged.
    script.DoLuaString("x = = 1");
    EXPECT_EQ(Log(),
              (Lines{"DoLuaString Lua Error: [string \"x = = 1\"]:1: unexpected symbol near '='\n\twhen "
                     "parsing x = = 1"}));
}

TEST_F(ScriptTest, BuiltInHelpersDumpUnpackAndPackage)
{
    TScript script;
    script.DoLuaString("deep = { a = { b = { c = { d = { e = { f = 1 } } } } } }");
    // Two spaces of indent per level; the contents of e, the fifth nested table, are replaced by
    // '...'.
    const std::string dump = Eval(script, "_Internal_DumpTable(deep, 2)");
    EXPECT_EQ(dump, "  a -> {\n"
                    "    b -> {\n"
                    "      c -> {\n"
                    "        d -> {\n"
                    "          e -> {\n"
                    "            ...\n"
                    "          }\n"
                    "        }\n"
                    "      }\n"
                    "    }\n"
                    "  }\n");
    // toparams spreads the table's three entries into three values.
    EXPECT_EQ(Eval(script, "select('#', toparams({ 1, 2, 3 }))"), "3");
    // GetClosure binds 1, nil and 'z', so a call with no arguments still sees all three, nil
    // included.
    EXPECT_EQ(
        Eval(script, "GetClosure(function(a, b, c) return tostring(a)..tostring(b)..c end, 1, nil, 'z')()"),
        "1nilz");
    // Dumptable is the same function as DumpTable and runs without error on the nested table.
    EXPECT_EQ(Eval(script, "DumpTable == Dumptable and pcall(Dumptable, deep)"), "true");
    // After the dumps, the accumulation global reads as an empty string.
    EXPECT_EQ(Eval(script, "_accumulated_table_data"), "");
}

TEST_F(ScriptTest, CompiledChunksAreCachedByNameAndFoundAlongThePath)
{
    // The manager exists before compiling; the compiled chunk is later found in it under the
    // file's name.
    TAssetManager manager;
    WriteAsset("scripts/counter.lua", "counter = (counter or 0) + 1");
    TScriptCodePtr first = TScriptCode::Compile("scripts/counter.lua", "", nullptr);
    ASSERT_TRUE(first);
    // The stored code starts with byte 0x1b, not the 'c' the source begins with, so it is not the
    // source text.
    EXPECT_EQ(first->GetCode()[0], '\x1b');
    // Compiling the same name again returns the same cached pointer.
    EXPECT_EQ(TScriptCode::Compile("scripts/counter.lua", "", nullptr), first);
    EXPECT_EQ(manager.GetAsset("scripts/counter.lua"), first);

    // Runs use the cached chunk: a changed file is not compiled again.
    TScript script;
    EXPECT_TRUE(script.RunScript("scripts/counter.lua"));
    WriteAsset("scripts/counter.lua", "counter = 100");
    EXPECT_TRUE(script.RunScript("scripts/counter.lua"));
    // counter is 2 because both runs used the first compiled chunk and the rewrite to 100 was
    // never read.
    EXPECT_EQ(Eval(script, "counter"), "2");

    WriteAsset("scripts/util.lua", "return 1");
    // A bare module name is resolved through the path given as the second argument.
    EXPECT_TRUE(TScriptCode::Compile("util", "scripts/?.lua", nullptr));
    str error;
    int status = 0;
    // The overload with a status reports a missing file as LUA_ERRFILE with a 'cannot open'
    // message.
    EXPECT_FALSE(TScriptCode::Compile("scripts/none.lua", "", &error, &status));
    EXPECT_EQ(error, str("cannot open scripts/none.lua"));
    EXPECT_EQ(status, LUA_ERRFILE);
    // An empty name yields no chunk.
    EXPECT_FALSE(TScriptCode::Compile("", "", nullptr));
}

} // namespace
} // namespace KV50
