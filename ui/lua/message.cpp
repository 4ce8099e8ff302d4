/*
 * Shows window messages to scripts as userdata objects that each hold one TMessage pointer under a
 * shared registry metatable, whose "__gc" deletes the message and whose "__index" reveals only
 * "type" and "name". PushMessage creates these objects, while MessageSlot and ToMessage recognise
 * them by their metatable. A TLuaMessageWrapper copies a posted object's fields and keeps the
 * object in the registry. PushMessageObject then pushes that same object back and deletes the
 * wrapper, or pushes a new object when the hold no longer works.
 */
#include "ui/lua/message.h"

#include "core/class_kind.h"
#include "ui/lua/lua_args.h"

#include <lua.hpp>

#include <cstring>

namespace KV50
{

namespace
{

constexpr const char* kMetatableName = "qwMessageMetatable";

// The slot of a message object, or null for any other value.
TMessage** MessageSlot(lua_State* state, int index)
{
    void* data = lua_touserdata(state, index);
    // lua_getmetatable pushes nothing when there is no metatable, so the pop of two below happens
    // only after both the value's metatable and the registry entry are on the stack.
    if (!data || !lua_getmetatable(state, index)) return nullptr;
    lua_getfield(state, LUA_REGISTRYINDEX, kMetatableName);
    // A raw comparison, so no "__eq" metamethod runs; any userdata made elsewhere has another
    // metatable and reads as null.
    const bool isMessage = lua_rawequal(state, -1, -2) != 0;
    lua_pop(state, 2);
    return isMessage ? static_cast<TMessage**>(data) : nullptr;
}

// "__gc": deletes the message; the slot is cleared, so a second call deletes nothing.
int CollectMessage(lua_State* state)
{
    if (TMessage** slot = MessageSlot(state, 1))
    {
        TMessage* message = *slot;
        *slot = nullptr;
        // The slot is cleared before the delete, so a later "__index" on this object finds null
        // and reads nil.
        delete message;
    }
    return 0;
}

// "__index": "type" and "name"; every other key reads nil.
int IndexMessage(lua_State* state)
{
    TMessage** slot = MessageSlot(state, 1);
    const TMessage* message = slot ? *slot : nullptr;
    if (message && lua_type(state, 2) == LUA_TSTRING)
    {
        const char* key = lua_tostring(state, 2);
        if (std::strcmp(key, "type") == 0)
        {
            lua_pushnumber(state, message->GetType());
            return 1;
        }
        if (std::strcmp(key, "name") == 0)
        {
            LuaPushStr(state, message->GetName());
            return 1;
        }
    }
    lua_pushnil(state);
    return 1;
}

void PushMetatable(lua_State* state)
{
    // When the entry already exists, luaL_newmetatable answers 0 and still pushes it, so the
    // fields are set once per state and one table is always left on top.
    if (luaL_newmetatable(state, kMetatableName))
    {
        lua_pushcfunction(state, CollectMessage);
        lua_setfield(state, -2, "__gc");
        lua_pushcfunction(state, IndexMessage);
        lua_setfield(state, -2, "__index");
        // Scripts cannot fetch the metatable, so neither can they put a finalizer of theirs in.
        lua_pushboolean(state, 0);
        lua_setfield(state, -2, "__metatable");
    }
}

} // namespace

// ---- TMessage -----------------------------------------------------------------------------------

TMessage::TMessage(int type, const str& name, TWindow* target) : mType(type), mName(name), mTarget(target) {}

TMessage::~TMessage() = default;

TMessage* TMessage::Create()
{
    return new TMessage(kGeneric, str(), nullptr);
}

const void* TMessage::ClassId()
{
    // The creator's address serves as the class token, distinct for each class.
    return reinterpret_cast<const void*>(&TMessage::Create);
}

const char* TMessage::GetClassName() const
{
    return "TMessage";
}

bool TMessage::IsKindOf(const void* classToken) const
{
    return classToken == ClassId();
}

bool TMessage::IsKindOfClass(const void* classToken) const
{
    return classToken == ClassId();
}

// ---- Lua message objects ------------------------------------------------------------------------

TLuaMessage::~TLuaMessage() = default;

namespace
{

// The message of the object on top, or an empty one; the object stays on the stack.
const TMessage& MessageOnTop(lua_State* state)
{
    // Returned when the top value is no message object, or its message is already collected: type
    // 0, no name, no target.
    static const TMessage kEmpty(TMessage::kGeneric, str(), nullptr);
    TMessage** slot = MessageSlot(state, -1);
    return slot && *slot ? **slot : kEmpty;
}

} // namespace

TLuaMessageWrapper::TLuaMessageWrapper(lua_State* state)
    : TMessage(MessageOnTop(state).GetType(), MessageOnTop(state).GetName(), MessageOnTop(state).GetTarget()),
      mLuaMessage(state)
{
}

TLuaMessageWrapper::~TLuaMessageWrapper() = default;

KV_DEFINE_CLASS_ID(TLuaMessageWrapper)
KV_DEFINE_KIND_OF(TLuaMessageWrapper, TMessage)

const char* TLuaMessageWrapper::GetClassName() const
{
    return "TLuaMessageWrapper";
}

void InstallMessageMetatable(lua_State* state)
{
    PushMetatable(state);
    lua_pop(state, 1);
}

void PushMessage(lua_State* state, TMessage* message)
{
    if (!message)
    {
        lua_pushnil(state);
        return;
    }
    auto** slot = static_cast<TMessage**>(lua_newuserdata(state, sizeof(TMessage*)));
    *slot = message;
    PushMetatable(state);
    lua_setmetatable(state, -2);
}

void PushMessageObject(lua_State* state, TMessage* message)
{
    auto* wrapper = message && message->IsKindOf(TLuaMessageWrapper::ClassId())
                        ? static_cast<TLuaMessageWrapper*>(message)
                        : nullptr;
    // Push answers false once the owning script is gone; the wrapper is then pushed as a new
    // object that owns it.
    if (wrapper && wrapper->GetLuaMessage().Push(state))
    {
        delete wrapper;
        return;
    }
    PushMessage(state, message);
}

TMessage* ToMessage(lua_State* state, int index)
{
    TMessage** slot = MessageSlot(state, index);
    return slot ? *slot : nullptr;
}

} // namespace KV50
