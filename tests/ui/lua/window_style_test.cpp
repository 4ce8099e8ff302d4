// Style keys resolved through the window table, the default style and its "parent" chain; flags read
// with PopBool's rules.

#include "ui/lua/window_style.h"

#include "support/script_fixture.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>

namespace KV50
{
namespace
{

// The default style's chain runs gCurrentDefaultStyle, then middle, then grand, so a key can sit
// up to two parents above the default style. The window table has its own parent, "other", to show
// that lookups do not follow it.
class WindowStyleTest : public Test::TScriptFixture
{
protected:
    WindowStyleTest()
    {
        script.DoLuaString(
            "grand = { deep = 'grand', flag = '1' }"
            "middle = { parent = grand, mid = 7 }"
            "gCurrentDefaultStyle = { parent = middle, size = '12', title = 'default' }"
            "other = { ignored = 'other' }"
            "window = { title = 'hello', off = false, count = 3, parent = other, digits = '42',"
            "           fn = function() end }");
        // The handle to the global "window" table is kept for the whole test, and each
        // TWindowStyle under test is built over it.
        window.reset(script.GetTable("window"));
    }

    TScript script;
    std::unique_ptr<TLuaTable> window;
};

TEST_F(WindowStyleTest, KeysResolveThroughTheWindowThenTheDefaultStyleChain)
{
    TWindowStyle style(window.get());
    lua_State* state = script.GetRootState();
    // The stack top is recorded so the test can check that every lookup below leaves the Lua stack
    // as it found it.
    const int top = lua_gettop(state);
    const str d("d");
    EXPECT_EQ(style.GetString("title", d), str("hello"));
    // "deep" is neither in the window nor in the default style; it is found in grand, two parents
    // up.
    EXPECT_EQ(style.GetString("deep", d), str("grand"));
    // The number 3 is read back as the text "3".
    EXPECT_EQ(style.GetString("count", d), str("3"));
    // The window's own parent is not followed.
    EXPECT_EQ(style.GetString("ignored", d), d);
    // A function value gives an empty string rather than the default "d".
    EXPECT_EQ(style.GetString("fn", d), str());
    // The window's false is found and returned, so the default true is not used.
    EXPECT_FALSE(style.GetBool("off", true));
    // The text '12' in the default style is converted to the number 12.
    EXPECT_EQ(style.GetNumber("size", 0), 12);
    EXPECT_EQ(style.GetNumber("mid", 0), 7);
    // A key that is found but is not numeric gives 0, while a missing key gives the default, as
    // the next line shows.
    EXPECT_EQ(style.GetNumber("title", 5), 0);
    EXPECT_EQ(style.GetNumber("missing", 5), 5);
    EXPECT_EQ(style.GetInt("digits", 0), 42);
    EXPECT_EQ(style.GetInt("missing", -3), -3);
    std::unique_ptr<TLuaFunction> fn(style.GetFunction("fn"));
    EXPECT_TRUE(fn && fn->IsFunction());
    // No type check: a text comes back as a "table" handle.
    std::unique_ptr<TLuaTable> title(style.GetTable("title"));
    EXPECT_TRUE(title && title->IsString());
    EXPECT_EQ(style.GetTable("missing"), nullptr);
    EXPECT_EQ(lua_gettop(state), top);

    // A flag written as text counts as false and is reported.
    EXPECT_FALSE(style.GetBool("flag", true));
    EXPECT_EQ(Log(), std::vector<std::string>{"PopBool used on lua string 1"});
    EXPECT_EQ(lua_gettop(state), top);
}

// a and b are each other's parent, so a missing key would circle between them; the lookup still
// ends and returns the default.
TEST_F(WindowStyleTest, ALoopingParentChainEndsAsNotFound)
{
    script.DoLuaString("a = {} b = { parent = a } a.parent = b gCurrentDefaultStyle = a");
    TWindowStyle style(window.get());
    EXPECT_EQ(style.GetString("nowhere", "d"), str("d"));
    EXPECT_EQ(style.GetString("title", "d"), str("hello"));
}

TEST_F(WindowStyleTest, AStyleOverAValueThatIsNoTableReadsGlobals)
{
    script.DoLuaString("size = 99 notatable = 5");
    std::unique_ptr<TLuaTable> value(script.GetTable("window"));
    // The global number 5 is pushed, and the handle built from the root state right after it wraps
    // that value.
    lua_getfield(script.GetRootState(), LUA_GLOBALSINDEX, "notatable");
    TLuaTable number(script.GetRootState());
    TWindowStyle style(&number);
    // Over the number, the lookup ends up in the global table, where the script has just set size
    // = 99.
    EXPECT_EQ(style.GetNumber("size", 0), 99);
    TWindowStyle none(nullptr);
    // With no window at all, the global size is not found and the default comes back.
    EXPECT_EQ(none.GetString("size", "d"), str("d"));
}

// Each case gives the value PopBool should return, whether it takes the value off the stack, and
// the one log line it should write, if any.
TEST_F(WindowStyleTest, PopBoolReadsFlagsAndReportsStrayTypes)
{
    const struct
    {
        const char* expression;
        bool expected;
        bool popped;
        const char* log;
    } cases[] = {
        {"nil", false, true, nullptr},
        {"true", true, true, nullptr},
        {"false", false, true, nullptr},
        {"0", false, true, nullptr},
        {"-2", true, true, nullptr},
        {"'yes'", false, true, "PopBool used on lua string yes"},
        {"{}", false, false, "PopBool used on a type that isn't a number, a boolean, or nil. (type: 5)"},
    };
    lua_State* state = script.GetState();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expression);
        // The log and the stack are cleared so that each case is judged only on its own output.
        log.Clear();
        lua_settop(state, 0);
        // The returned value is left on top of the stack for PopBool to read.
        script.DoLuaString(str("return ") + c.expression, -1, 1);
        EXPECT_EQ(script.PopBool(), c.expected);
        // A table is not popped, so the stack still holds one value after the call.
        EXPECT_EQ(lua_gettop(state), c.popped ? 0 : 1);
        EXPECT_EQ(Log(), c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{});
    }
    // This drops the table left behind by the last case.
    lua_settop(state, 0);
}

} // namespace
} // namespace KV50
