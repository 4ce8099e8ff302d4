#pragma once

// Publishing native operations to Lua as global functions. Each global is a native closure whose one
// upvalue is a full userdata holding the object and the member (or the free function); an adapter chosen
// by the operation's signature converts the Lua arguments at positions 1, 2, ..., makes the call and
// pushes the result.
//
// Arguments: text reads Lua's string conversion (numbers as text, anything else ""), numbers read as
// numbers (anything else 0), integers truncate toward zero and saturate, booleans read Lua truth, and a
// TLuaTable* is an attached handle valid during the call. A table parameter given anything but a table
// raises a Lua error (the call never reaches the operation). Results: none, numbers, booleans, text,
// and whatever a header specialises TLuaResult for (messages). The object must outlive the state, or
// the state be closed first.

#include "core/str.h"
#include "ui/lua/lua_args.h"

#include <lua.hpp>

#include <cstddef>
#include <limits>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace KV50
{

class TLuaTable;

// How many native operations bound through these adapters are on the C stack right now.
int GetLuaNativeDepth();

namespace LuaBinding
{

// Counts one bound native call for its lifetime.
class TNativeCall
{
public:
    TNativeCall();
    ~TNativeCall();
    TNativeCall(const TNativeCall&) = delete;
    TNativeCall& operator=(const TNativeCall&) = delete;
};

// Raises "bad argument #index to '<function>' (table expected, got <type>)".
[[noreturn]] void RaiseTableExpected(lua_State* state, int index);

template <typename Integer> Integer ToInteger(double value)
{
    using Limits = std::numeric_limits<Integer>;
    if (value != value) return 0;
    if (value <= static_cast<double>(Limits::min())) return Limits::min();
    if (value >= static_cast<double>(Limits::max())) return Limits::max();
    return static_cast<Integer>(value);
}

} // namespace LuaBinding

// Reads argument `index` as a T. Headers of other value kinds may specialise it.
template <typename T, typename = void> struct TLuaArg;

template <> struct TLuaArg<bool>
{
    static bool Read(lua_State* state, int index) { return lua_toboolean(state, index) != 0; }
};

template <typename T> struct TLuaArg<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
{
    static T Read(lua_State* state, int index)
    {
        return LuaBinding::ToInteger<T>(static_cast<double>(lua_tonumber(state, index)));
    }
};

template <typename T> struct TLuaArg<T, std::enable_if_t<std::is_floating_point_v<T>>>
{
    static T Read(lua_State* state, int index) { return static_cast<T>(lua_tonumber(state, index)); }
};

template <> struct TLuaArg<str>
{
    static str Read(lua_State* state, int index) { return LuaArgStr(state, index); }
};

template <> struct TLuaArg<const char*>
{
    // The text stays valid while the argument is on the stack, that is during the call.
    static const char* Read(lua_State* state, int index)
    {
        const int type = lua_type(state, index);
        if (type != LUA_TSTRING && type != LUA_TNUMBER) return "";
        return lua_tostring(state, index);
    }
};

template <> struct TLuaArg<TLuaTable*>
{
    static TLuaTable* Read(lua_State* state, int index)
    {
        TLuaTable* table = lua_istable(state, index) ? LuaArgTable(state, index) : nullptr;
        if (!table) LuaBinding::RaiseTableExpected(state, index);
        return table;
    }
};

// Pushes a result of type T and answers the number of values pushed.
template <typename T, typename = void> struct TLuaResult;

template <> struct TLuaResult<bool>
{
    static int Push(lua_State* state, bool value)
    {
        lua_pushboolean(state, value ? 1 : 0);
        return 1;
    }
};

template <typename T>
struct TLuaResult<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>>
{
    static int Push(lua_State* state, T value)
    {
        lua_pushnumber(state, static_cast<lua_Number>(value));
        return 1;
    }
};

template <> struct TLuaResult<str>
{
    static int Push(lua_State* state, const str& value)
    {
        LuaPushStr(state, value);
        return 1;
    }
};

template <> struct TLuaResult<const char*>
{
    static int Push(lua_State* state, const char* value)
    {
        lua_pushstring(state, value ? value : "");
        return 1;
    }
};

namespace LuaBinding
{

template <typename T> using TValue = std::remove_cv_t<std::remove_reference_t<T>>;

// Converts the arguments (in order, all before the call), calls and pushes the result.
template <typename R, typename... A, typename Call, size_t... I>
int Invoke(lua_State* state, Call&& call, std::index_sequence<I...>)
{
    std::tuple<TValue<A>...> args{TLuaArg<TValue<A>>::Read(state, static_cast<int>(I) + 1)...};
    if constexpr (std::is_void_v<R>)
    {
        std::apply(call, args);
        return 0;
    }
    else
        return TLuaResult<TValue<R>>::Push(state, std::apply(call, args));
}

template <typename T, typename Member> struct TMemberBinding
{
    T* object;
    Member member;
};

template <typename Function> struct TFunctionBinding
{
    Function function;
};

template <typename Binding> Binding& Upvalue(lua_State* state)
{
    return *static_cast<Binding*>(lua_touserdata(state, lua_upvalueindex(1)));
}

template <typename T, typename Member, typename R, typename... A> int MemberAdapter(lua_State* state)
{
    TNativeCall nativeCall;
    auto& binding = Upvalue<TMemberBinding<T, Member>>(state);
    return Invoke<R, A...>(
        state, [&](auto&&... args) -> decltype(auto) { return (binding.object->*binding.member)(args...); },
        std::index_sequence_for<A...>());
}

template <typename Function, typename R, typename... A> int FunctionAdapter(lua_State* state)
{
    TNativeCall nativeCall;
    auto& binding = Upvalue<TFunctionBinding<Function>>(state);
    return Invoke<R, A...>(
        state, [&](auto&&... args) -> decltype(auto) { return binding.function(args...); },
        std::index_sequence_for<A...>());
}

template <typename T, typename Member> int RawAdapter(lua_State* state)
{
    TNativeCall nativeCall;
    auto& binding = Upvalue<TMemberBinding<T, Member>>(state);
    return (binding.object->*binding.member)(state);
}

template <typename Binding> void PushBinding(lua_State* state, const Binding& binding)
{
    static_assert(std::is_trivially_destructible_v<Binding>, "the userdata is never finalised");
    new (lua_newuserdata(state, sizeof(Binding))) Binding(binding);
}

} // namespace LuaBinding

// object->member as the global `name`.
template <typename T, typename R, typename... A>
void BindLuaMember(lua_State* state, const char* name, T* object, R (T::*member)(A...))
{
    using Member = R (T::*)(A...);
    LuaBinding::PushBinding(state, LuaBinding::TMemberBinding<T, Member>{object, member});
    lua_pushcclosure(state, &LuaBinding::MemberAdapter<T, Member, R, A...>, 1);
    LuaSetRawGlobal(state, name);
}

template <typename T, typename R, typename... A>
void BindLuaMember(lua_State* state, const char* name, T* object, R (T::*member)(A...) const)
{
    using Member = R (T::*)(A...) const;
    LuaBinding::PushBinding(state, LuaBinding::TMemberBinding<T, Member>{object, member});
    lua_pushcclosure(state, &LuaBinding::MemberAdapter<T, Member, R, A...>, 1);
    LuaSetRawGlobal(state, name);
}

// A free function as the global `name`.
template <typename R, typename... A>
void BindLuaFunction(lua_State* state, const char* name, R (*function)(A...))
{
    using Function = R (*)(A...);
    LuaBinding::PushBinding(state, LuaBinding::TFunctionBinding<Function>{function});
    lua_pushcclosure(state, &LuaBinding::FunctionAdapter<Function, R, A...>, 1);
    LuaSetRawGlobal(state, name);
}

// A raw member: it reads its arguments from the state itself and answers how many results it pushed.
template <typename T>
void BindLuaRaw(lua_State* state, const char* name, T* object, int (T::*member)(lua_State*))
{
    using Member = int (T::*)(lua_State*);
    LuaBinding::PushBinding(state, LuaBinding::TMemberBinding<T, Member>{object, member});
    lua_pushcclosure(state, &LuaBinding::RawAdapter<T, Member>, 1);
    LuaSetRawGlobal(state, name);
}

} // namespace KV50
