// Handles on Lua values: table getters, iteration, calls, and handles that outlive the coroutine or the
// script they were made in.

#include "ui/lua/lua_wrapper.h"

#include "support/script_fixture.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_stack_guard.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

// The caller owns the handle that GetTable returns, and the unique_ptr deletes it. It can be null,
// which is why the tests assert on it.
class LuaWrapperTest : public Test::TScriptFixture
{
protected:
    std::unique_ptr<TLuaTable> Global(const char* name)
    {
        return std::unique_ptr<TLuaTable>(script.GetTable(name));
    }

    TScript script;
};

// Keeps what scripts hand it beyond the call.
struct TKeeper
{
    // The handle is copied into kept so that the table stays reachable after the call, past the
    // argument pointer that the binding passed in.
    void Keep(TLuaTable* table) { kept.reset(new TLuaTable(*table)); }
    // The argument is pushed again because constructing a handle takes the top value off the
    // stack; see the stack check in ValueOperationsAndCopiesReferToTheSameValue. Returning 0 gives
    // Lua no results.
    int KeepFunction(lua_State* state)
    {
        lua_pushvalue(state, 1);
        function.reset(new TLuaFunction(state));
        return 0;
    }
    // Runs more Lua while the table argument is in use.
    void Inspect(TLuaTable* table)
    {
        // The nested run happens before the read, so the test sees whether the argument stays
        // usable across more Lua; "gone" would show that it did not.
        owner->DoLuaString("nested = true");
        seen = table->GetString("name", "gone").CStr();
    }

    // Must be set before Inspect is called from Lua.
    TScript* owner = nullptr;
    std::unique_ptr<TLuaTable> kept;
    std::unique_ptr<TLuaFunction> function;
    std::string seen;
};

TEST_F(LuaWrapperTest, TableGettersIndexAsLuaDoesAndFallBackToTheirDefaults)
{
    script.DoLuaString(
        "t = { name = 'box', count = 3, digits = '12', word = 'abc', off = false, on = true, zero = 0,"
        "      sub = { 1 }, fn = function() end, 'one', 2,"
        "      colors = { { 1, 0.5 }, 'x' } }"
        "meta = setmetatable({}, { __index = { inherited = 'yes' } })"
        "broken = setmetatable({}, { __index = function() error('no index', 0) end })");
    auto t = Global("t");
    ASSERT_TRUE(t);
    // Each getter below falls back to this default only when the value is absent or cannot
    // convert.
    const str d("d");
    EXPECT_EQ(t->GetString("name", d), str("box"));
    EXPECT_EQ(t->GetString("count", d), str("3"));
    // A present value that is not a string or number gives an empty string, not the default.
    EXPECT_EQ(t->GetString("sub", d), str(""));
    EXPECT_EQ(t->GetString("missing", d), d);
    EXPECT_EQ(t->GetStringAt(1, d), str("one"));
    // The array part holds only 'one' and 2, so index 3 is absent.
    EXPECT_EQ(t->GetStringAt(3, d), d);

    EXPECT_EQ(t->GetNumber("count", -1), 3);
    // A numeric string converts, as in Lua. 'abc' does not, so the default is returned.
    EXPECT_EQ(t->GetNumber("digits", -1), 12);
    EXPECT_EQ(t->GetNumber("word", -1), -1);
    EXPECT_EQ(t->GetNumber("missing", -1), -1);
    EXPECT_EQ(t->GetNumberAt(2, -1), 2);
    EXPECT_EQ(t->GetNumberAt(1, -1), -1);

    EXPECT_FALSE(t->GetBool("off", true));
    EXPECT_TRUE(t->GetBool("on", false));
    // Only false and nil count as false, so 0 is true.
    EXPECT_TRUE(t->GetBool("zero", false));
    EXPECT_TRUE(t->GetBool("missing", true));

    std::unique_ptr<TLuaTable> sub(t->GetTable("sub"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->GetNumberAt(1, 0), 1);
    EXPECT_EQ(t->GetTable("name"), nullptr);
    EXPECT_EQ(t->GetTableAt(1), nullptr);
    std::unique_ptr<TLuaFunction> fn(t->GetFunction("fn"));
    EXPECT_TRUE(fn && fn->IsFunction());
    EXPECT_EQ(t->GetFunction("sub"), nullptr);

    std::unique_ptr<TLuaTable> colors(t->GetTable("colors"));
    const TColor fallback(0.1f, 0.2f, 0.3f, 0.4f);
    // colors[1] is {1, 0.5}, so it supplies r and g, and b and a come from the fallback. colors[2]
    // is the string 'x', so nothing comes from it.
    const TColor first = colors->GetColorAt(1, fallback);
    EXPECT_EQ((std::vector<float>{first.r, first.g, first.b, first.a}),
              (std::vector<float>{1, 0.5f, 0.3f, 0.4f}));
    const TColor second = colors->GetColorAt(2, fallback);
    EXPECT_EQ(second.b, fallback.b);

    // An __index metatable is honoured. A raising __index gives the default and logs the error
    // once.
    EXPECT_EQ(Global("meta")->GetString("inherited", d), str("yes"));
    EXPECT_EQ(Global("broken")->GetString("x", d), d);
    EXPECT_EQ(Log(), std::vector<std::string>{"Lua error: no index"});
}

TEST_F(LuaWrapperTest, NextWalksEveryPairAndAnEmptyTableEndsAtOnce)
{
    script.DoLuaString("t = { a = 1, b = 'two', 'first' } empty = {}");
    auto t = Global("t");
    std::vector<std::string> pairs;
    TLuaObjectWrapper* key = nullptr;
    // Starting from a null key, each call returns the next value and moves key along. At the end
    // it returns null and resets key to null. The pair order is unspecified, hence the sort.
    while (TLuaObjectWrapper* value = t->Next(key))
    {
        ASSERT_TRUE(key);
        pairs.push_back(std::string(key->ToStr().CStr()) + "=" + value->ToStr().CStr());
        // The caller owns each returned value.
        delete value;
    }
    EXPECT_EQ(key, nullptr);
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, (std::vector<std::string>{"1=first", "a=1", "b=two"}));

    key = nullptr;
    EXPECT_EQ(Global("empty")->Next(key), nullptr);
    EXPECT_EQ(key, nullptr);
}

TEST_F(LuaWrapperTest, ValueOperationsAndCopiesReferToTheSameValue)
{
    lua_State* state = script.GetRootState();
    const int top = lua_gettop(state);
    lua_pushnumber(state, 2.5);
    // Each construction takes the top value, so after all three the stack is back at top.
    TLuaObjectWrapper number(state);
    lua_pushstring(state, "7");
    TLuaObjectWrapper text(state);
    lua_newtable(state);
    TLuaObjectWrapper table(state);
    EXPECT_EQ(lua_gettop(state), top);

    // IsString is true for a number, matching lua_isstring.
    EXPECT_TRUE(number.IsString());
    EXPECT_EQ(number.ToStr(), str("2.5"));
    EXPECT_EQ(text.ToNumber(), 7);
    EXPECT_FALSE(text.IsTable());
    EXPECT_TRUE(table.IsTable());
    EXPECT_FALSE(table.IsString());
    // A table converts to an empty string and to 0.
    EXPECT_EQ(table.ToStr(), str());
    EXPECT_EQ(table.ToNumber(), 0);

    TLuaObjectWrapper copy(table);
    // The copy and the original push the same table. Push returns true while the state is alive.
    ASSERT_TRUE(copy.Push());
    ASSERT_TRUE(table.Push());
    EXPECT_TRUE(lua_rawequal(state, -1, -2));
    lua_settop(state, top);
}

TEST_F(LuaWrapperTest, HandlesMadeInACoroutineKeepTheMainStateAndOutliveIt)
{
    TKeeper keeper;
    BindLuaMember(script.GetRootState(), "Keep", &keeper, &TKeeper::Keep);
    BindLuaRaw(script.GetRootState(), "KeepFunction", &keeper, &TKeeper::KeepFunction);
    WriteAsset("scripts/keep.lua", "return function()\n"
                                   "  Keep({ name = 'inside' })\n"
                                   "  KeepFunction(function() called = 'yes' end)\n"
                                   "  coroutine.yield()\n"
                                   "end\n");
    // The chunk returns a function that runs as a coroutine. Both handles made inside it report
    // the root state, not the coroutine's.
    ASSERT_TRUE(script.RunScript("scripts/keep.lua"));
    ASSERT_TRUE(keeper.kept && keeper.function);
    EXPECT_EQ(keeper.kept->GetState(), script.GetRootState());
    EXPECT_EQ(keeper.function->GetState(), script.GetRootState());

    // One frame resumes the coroutine past its yield, so it finishes.
    RunFrames(script, 1);
    ASSERT_FALSE(script.IsYielded());
    // After a full collection the kept handles still reach their table and function, so they hold
    // references of their own.
    lua_gc(script.GetRootState(), LUA_GCCOLLECT, 0);
    EXPECT_EQ(keeper.kept->GetString("name"), str("inside"));
    EXPECT_EQ(keeper.function->Call(), 0);
    EXPECT_EQ(Eval(script, "called"), "yes");
}

TEST_F(LuaWrapperTest, HandlesOutlivingTheirScriptDoNothing)
{
    auto doomed = std::make_unique<TScript>();
    TKeeper keeper;
    BindLuaMember(doomed->GetRootState(), "Keep", &keeper, &TKeeper::Keep);
    doomed->DoLuaString("t = { name = 'x', f = function() end } Keep(t)");
    std::unique_ptr<TLuaTable> table(doomed->GetTable("t"));
    std::unique_ptr<TLuaFunction> function(table->GetFunction("f"));
    ASSERT_TRUE(function);
    // Destroying the script closes its state while the handles still exist.
    doomed.reset();

    // Every operation on a dead handle is answered without touching the closed state: getters
    // return defaults, Next returns null, Call returns LUA_ERRRUN, and a copy is dead too.
    EXPECT_FALSE(table->IsAlive());
    EXPECT_FALSE(table->Push());
    EXPECT_EQ(table->GetString("name", "gone"), str("gone"));
    EXPECT_EQ(keeper.kept->GetNumber("name", -1), -1);
    TLuaObjectWrapper* key = nullptr;
    EXPECT_EQ(table->Next(key), nullptr);
    EXPECT_EQ(function->Call(), LUA_ERRRUN);
    TLuaTable copy(*table);
    EXPECT_FALSE(copy.IsAlive());
}

TEST_F(LuaWrapperTest, TableArgumentsLiveThroughTheWholeCallAndGoAtTheNextRunStep)
{
    TKeeper keeper;
    keeper.owner = &script;
    BindLuaMember(script.GetRootState(), "Inspect", &keeper, &TKeeper::Inspect);
    // The weak-valued table lets the test see when the argument table is collected.
    script.DoLuaString("weak = setmetatable({}, { __mode = 'v' })"
                       "function go() local t = { name = 'arg' } weak[1] = t Inspect(t) end");
    script.DoLuaString("go()");
    // The table was still readable after the nested DoLuaString inside Inspect.
    EXPECT_EQ(keeper.seen, "arg");

    lua_State* state = script.GetRootState();
    // Collects fully, then reports whether weak[1] survived, popping both values it pushed.
    auto weakEntry = [&]
    {
        lua_gc(state, LUA_GCCOLLECT, 0);
        lua_getfield(state, LUA_GLOBALSINDEX, "weak");
        lua_rawgeti(state, -1, 1);
        const bool present = !lua_isnil(state, -1);
        lua_pop(state, 2);
        return present;
    };
    // After go() returns, the argument is still held. It is released only at the next Resume step,
    // which frees it for collection.
    EXPECT_TRUE(weakEntry());
    EXPECT_EQ(script.Resume(0), 0);
    EXPECT_FALSE(weakEntry());
}

TEST_F(LuaWrapperTest, FunctionsCallInsideTheirScriptOrProtectedWithoutOne)
{
    script.DoLuaString("function f() count = (count or 0) + 1 return count end");
    lua_getfield(script.GetRootState(), LUA_GLOBALSINDEX, "f");
    TLuaFunction f(script.GetRootState());
    // Call(1) leaves one result on the stack, and PopNumber takes it.
    EXPECT_EQ(f.Call(1), 0);
    EXPECT_EQ(script.PopNumber(), 1);
    lua_pushnumber(script.GetRootState(), 3);
    TLuaFunction notAFunction(script.GetRootState());
    const int top = lua_gettop(script.GetRootState());
    // Calling a handle to a non-function returns 0 and leaves the stack as it was.
    EXPECT_EQ(notAFunction.Call(), 0);
    EXPECT_EQ(lua_gettop(script.GetRootState()), top);

    // A state without a script: the caller closes it after its handles.
    lua_State* raw = luaL_newstate();
    {
        // Without a script the call is still protected and leaves its result on the stack. The
        // inner scope destroys the handle before lua_close.
        luaL_loadstring(raw, "return 5");
        TLuaFunction plain(raw);
        EXPECT_EQ(plain.Call(), 0);
        EXPECT_EQ(lua_tonumber(raw, -1), 5);
    }
    lua_close(raw);
}

TEST_F(LuaWrapperTest, ArgumentHelpersAndTheStackGuard)
{
    lua_State* state = script.GetRootState();
    lua_pushnumber(state, 12);
    lua_pushnil(state);
    lua_newtable(state);
    LuaPushStr(state, str("h\xc3\xa9llo"));
    // The number is read as text, but it stays a number on the stack, unlike lua_tolstring, which
    // converts it in place.
    EXPECT_EQ(LuaArgStr(state, -4), str("12"));
    EXPECT_EQ(lua_type(state, -4), LUA_TNUMBER);
    // nil and a table both give an empty string.
    EXPECT_EQ(LuaArgStr(state, -3), str());
    EXPECT_EQ(LuaArgStr(state, -2), str());
    EXPECT_EQ(LuaArgStr(state, -1), str("h\xc3\xa9llo"));
    // The string is pushed byte for byte: six bytes for five characters.
    EXPECT_EQ(lua_objlen(state, -1), 6u);
    lua_settop(state, 0);

    lua_State* raw = luaL_newstate();
    lua_newtable(raw);
    // In a state without a script, no table handle is made.
    EXPECT_EQ(LuaArgTable(raw, -1), nullptr);
    lua_close(raw);

    {
        // The guard restores the stack top on leaving scope, dropping both pushes.
        GLuaStackGuard guard(state);
        lua_pushnumber(state, 1);
        lua_pushnumber(state, 2);
    }
    EXPECT_EQ(lua_gettop(state), 0);
}

} // namespace
} // namespace KV50
