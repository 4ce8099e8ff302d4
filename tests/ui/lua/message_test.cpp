// Message objects: what scripts can read of them, who owns the message, and a posted object coming back.

#include "ui/lua/message.h"

#include "support/script_fixture.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <lua.hpp>

namespace KV50
{
namespace
{

// Counts destroyed TCountedMessage objects; the fixture constructor resets it for each test.
int gDestroyed = 0;

class TCountedMessage : public TMessage
{
public:
    TCountedMessage(int type, const str& name) : TMessage(type, name, nullptr) {}
    ~TCountedMessage() override { ++gDestroyed; }
};

// Bound as the Lua global Make. Each message it creates becomes owned by the Lua object it is
// pushed as, and the collector deletes it, as the tests show.
TMessage* Make(int type, str name)
{
    return new TCountedMessage(type, name);
}

class MessageTest : public Test::TScriptFixture
{
protected:
    MessageTest()
    {
        gDestroyed = 0;
        BindLuaFunction(state, "Make", &Make);
    }

    void Collect() { lua_gc(state, LUA_GCCOLLECT, 0); }

    TScript script;
    // Initialised from script, so it must stay declared after script.
    lua_State* state = script.GetRootState();
};

// Only type and name are readable. Every other key gives nil, and an assignment raises an error
// and leaves the value unchanged.
TEST_F(MessageTest, ScriptsSeeOnlyTypeAndNameAndCannotAssign)
{
    script.DoLuaString("m = Make(3, 'ok')");
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"m.type", "3"},
        {"m.name", "ok"},
        {"m.target", "nil"},
        {"m[1]", "nil"},
        {"m[m]", "nil"},
        {"type(m)", "userdata"},
        {"pcall(function() m.type = 4 end)", "false"},
        {"m.type", "3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(script, c.expression), c.expected) << c.expression;
    lua_getfield(state, LUA_GLOBALSINDEX, "m");
    // The native message behind the Lua object carries what the script passed to Make.
    const TMessage* message = ToMessage(state, -1);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetType(), TMessage::kButtonPress);
    EXPECT_EQ(message->GetName(), str("ok"));
    lua_pop(state, 1);
}

TEST_F(MessageTest, TheCollectorDeletesTheMessageExactlyOnce)
{
    // Scripts cannot reach the metatable; the engine's finalizer still stands a second call.
    EXPECT_EQ(Eval(script, "(function() m = Make(1000, 'x') return getmetatable(m) end)()"), "false");
    lua_getfield(state, LUA_GLOBALSINDEX, "m");
    ASSERT_TRUE(lua_getmetatable(state, -1));
    lua_getfield(state, -1, "__gc");
    for (int i = 0; i < 2; ++i)
    {
        lua_pushvalue(state, -1);
        // The stack holds m, its metatable, __gc and a copy of __gc, so -4 is m. The finalizer is
        // called twice on the same object.
        lua_pushvalue(state, -4);
        lua_call(state, 1, 0);
    }
    lua_pushvalue(state, -1);
    // A finalizer call on a value that is not a message does nothing.
    lua_pushstring(state, "not a message");
    lua_call(state, 1, 0);
    lua_settop(state, 0);
    script.DoLuaString("m = nil");
    // Two finalizer calls deleted the message once, and a later collection deletes nothing more.
    EXPECT_EQ(gDestroyed, 1);
    Collect();
    EXPECT_EQ(gDestroyed, 1);

    script.DoLuaString("Make(1001, 'y')");
    // An object nothing refers to is deleted by a full collection.
    Collect();
    EXPECT_EQ(gDestroyed, 2);
}

TEST_F(MessageTest, APostedObjectComesBackAsItselfWhileTheWrapperKeepsItAlive)
{
    script.DoLuaString(
        "keep = setmetatable({}, { __mode = 'v' }) posted = Make(1000, 'custom') keep[1] = posted");
    lua_getfield(state, LUA_GLOBALSINDEX, "posted");
    // The wrapper takes the top value and keeps that object alive after the global is cleared, so
    // collection deletes nothing.
    auto* wrapper = new TLuaMessageWrapper(state);
    EXPECT_EQ(wrapper->GetType(), 1000);
    EXPECT_EQ(wrapper->GetName(), str("custom"));
    script.DoLuaString("posted = nil");
    Collect();
    EXPECT_EQ(gDestroyed, 0);

    PushMessageObject(state, wrapper);
    lua_getfield(state, LUA_GLOBALSINDEX, "keep");
    lua_rawgeti(state, -1, 1);
    // Pushing the wrapper pushes the original object: the value at -3 is raw-equal to keep[1].
    EXPECT_TRUE(lua_rawequal(state, -1, -3));
    lua_settop(state, 0);
    // Once the stack is cleared, nothing holds the object, and collection deletes its message.
    Collect();
    EXPECT_EQ(gDestroyed, 1);

    // Any other message becomes a new object that owns it.
    PushMessageObject(state, new TCountedMessage(5, "quit"));
    EXPECT_EQ(ToMessage(state, -1)->GetType(), TMessage::kQuitNow);
    lua_settop(state, 0);
    Collect();
    EXPECT_EQ(gDestroyed, 2);
}

TEST_F(MessageTest, OnlyMessageObjectsAreMessages)
{
    lua_pushnil(state);
    lua_newtable(state);
    lua_newuserdata(state, sizeof(TMessage*));
    lua_pushstring(state, "m");
    // Stack slots 1 to 4 hold nil, a table, a bare userdata of pointer size and a string, and none
    // of them is a message.
    for (int index = 1; index <= 4; ++index)
        EXPECT_EQ(ToMessage(state, index), nullptr) << index;
    lua_settop(state, 0);
    // A null message is pushed as nil.
    PushMessage(state, nullptr);
    EXPECT_TRUE(lua_isnil(state, -1));
    lua_settop(state, 0);
}

TEST_F(MessageTest, ClassTokensAndTheEmptyMessage)
{
    std::unique_ptr<TMessage> empty(TMessage::Create());
    EXPECT_EQ(empty->GetType(), TMessage::kGeneric);
    EXPECT_TRUE(empty->GetName().IsEmpty());
    EXPECT_EQ(empty->GetTarget(), nullptr);
    // The class token is the address of Create.
    EXPECT_EQ(TMessage::ClassId(), reinterpret_cast<const void*>(&TMessage::Create));
    EXPECT_STREQ(empty->GetClassName(), "TMessage");
    EXPECT_TRUE(empty->IsKindOfClass(TMessage::ClassId()));
    EXPECT_FALSE(empty->IsKindOf(TLuaMessageWrapper::ClassId()));

    PushMessage(state, new TMessage(TMessage::kSliderMouseUp, "slider", nullptr));
    TLuaMessageWrapper wrapper(state);
    EXPECT_STREQ(wrapper.GetClassName(), "TLuaMessageWrapper");
    // IsKindOf accepts the wrapper's own class and TMessage. IsKindOfClass accepts only TMessage.
    EXPECT_TRUE(wrapper.IsKindOf(TLuaMessageWrapper::ClassId()));
    EXPECT_TRUE(wrapper.IsKindOf(TMessage::ClassId()));
    EXPECT_TRUE(wrapper.IsKindOfClass(TMessage::ClassId()));
    EXPECT_FALSE(wrapper.IsKindOfClass(TLuaMessageWrapper::ClassId()));
    EXPECT_EQ(wrapper.GetType(), 10);
}

} // namespace
} // namespace KV50
