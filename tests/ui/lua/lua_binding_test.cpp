// Native members and functions published to Lua: argument and result conversions, raw members, and
// wrong argument types answered by a Lua error.

#include "ui/lua/lua_binding.h"

#include "support/script_fixture.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <string>

namespace KV50
{
namespace
{

// The members bound as Lua globals by the fixture. Most of them return their converted argument,
// so a test can read back how the binding converted a Lua value. The calls and depth fields record
// what happened inside Names.
struct TProbe
{
    // All four converted arguments are formatted into one string, with the flag as 1 or 0. Per the
    // cases below, Describe('x', 2.9, 1.5, true) gives "x|2|1.5|1", and missing arguments arrive
    // as empty, zero and false.
    str Describe(str text, int whole, double real, bool flag)
    {
        return str::Format("%s|%d|%g|%d", text.CStr(), whole, real, flag ? 1 : 0);
    }
    int Same(int value) const { return value; }
    int64_t Wide(int64_t value) { return value; }
    uint8_t Byte(uint8_t value) { return value; }
    // The result is above the int range, so the test shows that an unsigned result reaches Lua
    // whole, as "4000000000".
    unsigned Big() { return 4000000000u; }
    float Half(float value) { return value / 2; }
    bool Not(bool value) { return !value; }
    void Remember(const char* text) { remembered = text; }
    // A null string result reaches Lua as something Eval prints as "".
    const char* Nothing() { return nullptr; }
    // Names counts each entry and records the native depth at that moment. The second test relies
    // on calls staying 0 when the argument is not a table. A table without "n" yields -1.
    int Names(TLuaTable* table)
    {
        ++calls;
        depth = GetLuaNativeDepth();
        return static_cast<int>(table->GetNumber("n", -1));
    }
    // The raw form receives the state itself. It pushes the argument count and then "raw", and
    // returns 2, so Raw(1, 2, 3) gives 3 and select(2, Raw()) gives "raw".
    int Raw(lua_State* state)
    {
        lua_pushnumber(state, lua_gettop(state));
        lua_pushstring(state, "raw");
        return 2;
    }

    // This is a std::string, so the text is copied and outlives the Lua string that Remember was
    // given.
    std::string remembered;
    int calls = 0;
    int depth = 0;
};

// A free function, bound without an object through BindLuaFunction.
int Plus(int a, int b)
{
    return a + b;
}

// Members are destroyed in reverse order of declaration, so script, whose globals hold &probe,
// goes before probe.
class LuaBindingTest : public Test::TScriptFixture
{
protected:
    // Each member becomes a global of the same name in the root state.
    LuaBindingTest()
    {
        lua_State* state = script.GetRootState();
        BindLuaMember(state, "Describe", &probe, &TProbe::Describe);
        BindLuaMember(state, "Same", &probe, &TProbe::Same);
        BindLuaMember(state, "Wide", &probe, &TProbe::Wide);
        BindLuaMember(state, "Byte", &probe, &TProbe::Byte);
        BindLuaMember(state, "Big", &probe, &TProbe::Big);
        BindLuaMember(state, "Half", &probe, &TProbe::Half);
        BindLuaMember(state, "Not", &probe, &TProbe::Not);
        BindLuaMember(state, "Remember", &probe, &TProbe::Remember);
        BindLuaMember(state, "Nothing", &probe, &TProbe::Nothing);
        BindLuaMember(state, "Names", &probe, &TProbe::Names);
        // BindLuaRaw takes a member that works on the lua_State directly rather than on converted
        // arguments.
        BindLuaRaw(state, "Raw", &probe, &TProbe::Raw);
        BindLuaFunction(state, "Plus", &Plus);
    }

    TProbe probe;
    TScript script;
};

TEST_F(LuaBindingTest, ArgumentsConvertAsLuaDoesAndIntegersTruncateAndSaturate)
{
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"Describe('x', 2.9, 1.5, true)", "x|2|1.5|1"},
        {"Describe(12, -2.9, '3.25', nil)", "12|-2|3.25|0"},
        {"Describe(nil, {}, false, 0)", "|0|0|1"},
        {"Describe()", "|0|0|0"},
        {"Same(1e20)", "2147483647"},
        {"Same(-1e20)", "-2147483648"},
        {"Same(0/0)", "0"},
        {"Same('12')", "12"},
        {"Wide(2^40)", "1099511627776"},
        {"Byte(300)", "255"},
        {"Byte(-1)", "0"},
        {"Big()", "4000000000"},
        {"Half(3)", "1.5"},
        {"Not(nil)", "true"},
        {"Nothing()", ""},
        {"Names({ n = 4 })", "4"},
        {"Raw(1, 2, 3)", "3"},
        {"select(2, Raw())", "raw"},
        {"Plus(2, 3)", "5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(script, c.expression), c.expected) << c.expression;
    // Names ran exactly once, from Lua, with one native call frame active.
    EXPECT_EQ(probe.depth, 1);

    // The number 42 is converted to the text "42" for a const char* parameter.
    script.DoLuaString("Remember(42)");
    EXPECT_EQ(probe.remembered, "42");
}

TEST_F(LuaBindingTest, AWrongTableArgumentRaisesALuaErrorAndNeverReachesTheMember)
{
    // Through pcall the function has no name, so the message says '?'. Run from a script, the same
    // error names 'Names' and its line (2).
    EXPECT_EQ(Eval(script, "select(2, pcall(Names, 5))"),
              "bad argument #1 to '?' (table expected, got number)");
    WriteAsset("scripts/wrong.lua", "local x = 1\nNames(nil)");
    EXPECT_FALSE(script.RunScript("scripts/wrong.lua"));
    EXPECT_EQ(Log(),
              (std::vector<std::string>{
                  "Lua error: scripts/wrong.lua:2: bad argument #1 to 'Names' (table expected, got nil)",
                  "Failed to run script scripts/wrong.lua: 2"}));
    // The argument check fails before the member is entered, so the member never runs.
    EXPECT_EQ(probe.calls, 0);
    // The error unwound the adapter's frame properly.
    EXPECT_EQ(GetLuaNativeDepth(), 0);
}

TEST_F(LuaBindingTest, EachGlobalIsAClosureOverAUserdataUpvalue)
{
    lua_State* state = script.GetRootState();
    lua_getfield(state, LUA_GLOBALSINDEX, "Same");
    ASSERT_TRUE(lua_iscfunction(state, -1));
    // A missing upvalue makes lua_getupvalue return null and push nothing. The first upvalue is
    // pushed here, which is why the function is at -2 below and two values are popped.
    ASSERT_NE(lua_getupvalue(state, -1, 1), nullptr);
    EXPECT_EQ(lua_type(state, -1), LUA_TUSERDATA);
    EXPECT_EQ(lua_getupvalue(state, -2, 2), nullptr);
    lua_pop(state, 2);
}

} // namespace
} // namespace KV50
