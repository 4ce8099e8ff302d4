/*
 * Runs named global Lua functions of a script through one template, CallByName, which each public
 * call shapes with a push lambda for its arguments and a read lambda for its result. A call that
 * cannot run goes to CallFailed. CallFailed either ends the process through FatalScriptError or,
 * when a handler is installed, records the script in a process-wide list and hands the handler one
 * line. HasScriptCallFailed reads that list, dropping entries whose script has gone first. The
 * handler must be installed before the calls whose failures it should receive.
 */
#include "game/flow/lua_calls.h"

#include "core/platform/error_box.h"
#include "core/str_format.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_stack_guard.h"
#include "ui/lua/script.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

using namespace KV50;

namespace
{

// Null until SetScriptFailureHandler installs one; CallFailed reads it on every failure.
GScriptFailureHandler gFailureHandler = nullptr;

// The scripts whose calls failed, each known while it lives (a later script may take its address).
struct GFailedScript
{
    const TScript* script;
    // Shares the script's alive flag without keeping it alive: an entry counts as gone once the
    // flag is released or reads false.
    std::weak_ptr<bool> alive;
};

std::vector<GFailedScript>& FailedScripts()
{
    static std::vector<GFailedScript> scripts;
    return scripts;
}

void ForgetGoneScripts()
{
    // Runs before each append and each lookup, so a new script at a dead script's address is never
    // taken for the failed one.
    std::erase_if(FailedScripts(),
                  [](const GFailedScript& failed)
                  {
                      const std::shared_ptr<bool> alive = failed.alive.lock();
                      return !alive || !*alive;
                  });
}

// The call of `name` cannot run for the reason: the program's end, or the box and the exit.
void CallFailed(TScript* script, const char* name, const str& why)
{
    // FatalScriptError does not return, so the rest runs only while a handler is installed.
    if (!gFailureHandler) FatalScriptError(name);
    str label;
    if (script)
    {
        ForgetGoneScripts();
        FailedScripts().push_back({script, script->GetAliveFlag()});
        label = GetLuaScriptLabel(script->GetRootState());
    }
    if (label.IsEmpty()) label = "(no file)";
    // A function missing from a script whose file stopped half-way is that stop's doing: the stop is named.
    const str loadError = script && why.IsEmpty() ? script->GetLoadError() : str();
    if (!loadError.IsEmpty())
        gFailureHandler(FormatPattern("the script %s failed to load: %s", label, loadError));
    else
        gFailureHandler(why.IsEmpty()
                            ? FormatPattern("the script %s has no function %s", label, name)
                            : FormatPattern("the script %s failed in its function %s: %s", label, name, why));
}

// Pushes the global, the arguments `push` pushes (answering their count), runs it for `results`
// results and hands the state, with the first result on top, to `read`. A call that cannot run answers
// what `read` makes of nothing.
template <typename Push, typename Read>
auto CallByName(TScript* script, const char* name, int results, Push push, Read read)
{
    using TResult = decltype(read(static_cast<lua_State*>(nullptr)));
    // A null name is looked up and reported as the empty text.
    if (!name) name = "";
    lua_State* state = script ? script->GetState() : nullptr;
    if (!state)
    {
        CallFailed(nullptr, name, "there is no script to run it");
        // TResult{} is the answer of every failed call: 0, false or an empty text, as the read
        // lambda's type decides.
        return TResult{};
    }
    // Restores the stack depth on every way out, the rethrow below included, so no helper leaves
    // pushes behind.
    GLuaStackGuard guard(state);
    try
    {
        LuaPushRawGlobal(state, name);
        // Only nil counts as missing; any other non-function value reaches RunFunction, whose
        // failure is then reported with the Lua text.
        if (lua_isnil(state, -1))
        {
            CallFailed(script, name, str());
            return TResult{};
        }
        const int arguments = push(state);
        // Nonzero is failure, reported with the text LuaFailureText takes from the state.
        if (script->RunFunction(arguments, results) != 0)
        {
            CallFailed(script, name, LuaFailureText(script->GetState()));
            return TResult{};
        }
        // With one result asked for, read finds it at index -1.
        return read(state);
    }
    catch (const std::exception& exception)
    {
        CallFailed(script, name, exception.what());
        return TResult{};
    }
    catch (...)
    {
        // A Lua error of a run around this call (memory refused to the pushes): it goes on to that
        // run's protected call.
        CallFailed(script, name, "an error of the script run around the call");
        // The failure is recorded first, then the error goes on unchanged to the enclosing
        // protected call.
        throw;
    }
}

int PushNothing(lua_State*)
{
    return 0;
}

int32_t ReadInt(lua_State* state)
{
    // A numeric string such as "5" has the type string here, so it reads 0 rather than 5.
    return lua_type(state, -1) == LUA_TNUMBER ? LuaBinding::ToInteger<int32_t>(lua_tonumber(state, -1)) : 0;
}

} // namespace

void FatalScriptError(const str& name)
{
    ShowErrorBox(name.IsEmpty() ? str() : FormatPattern("Cannot run function: %s\n", name));
    // std::_Exit runs no atexit handlers and no static destructors.
    std::_Exit(1);
}

GScriptFailureHandler SetScriptFailureHandler(GScriptFailureHandler handler)
{
    // The previous handler is answered so that a caller can put it back later.
    const GScriptFailureHandler previous = gFailureHandler;
    gFailureHandler = handler;
    return previous;
}

bool HasScriptCallFailed(const TScript* script)
{
    ForgetGoneScripts();
    return script && std::any_of(FailedScripts().begin(), FailedScripts().end(),
                                 [script](const GFailedScript& failed) { return failed.script == script; });
}

bool HasLuaFunction(TScript* script, const char* name)
{
    // A null script, a null name or a script without a state answers false without touching Lua.
    lua_State* state = script && name ? script->GetState() : nullptr;
    if (!state) return false;
    GLuaStackGuard guard(state);
    LuaPushRawGlobal(state, name);
    return lua_isfunction(state, -1);
}

void CallLuaFunction(TScript* script, const char* name)
{
    // The read lambda's 0 only gives CallByName a result type; it is dropped.
    CallByName(script, name, 0, PushNothing, [](lua_State*) { return 0; });
}

void CallLuaFunctionWithInt(TScript* script, const char* name, int value)
{
    CallByName(
        script, name, 0,
        [value](lua_State* state)
        {
            lua_pushnumber(state, value);
            return 1;
        },
        [](lua_State*) { return 0; });
}

str CallLuaFunctionStr(TScript* script, const char* name, const str& defaultText)
{
    (void)defaultText;
    // LuaArgStr turns the top value into text; a failed call answers the empty text of TResult{}.
    return CallByName(script, name, 1, PushNothing, [](lua_State* state) { return LuaArgStr(state, -1); });
}

int32_t CallLuaFunctionNumber(TScript* script, const char* name)
{
    return CallByName(script, name, 1, PushNothing, ReadInt);
}

int32_t CallLuaFunctionTextNumber(TScript* script, const char* name, const str& text, float value)
{
    return CallByName(
        script, name, 1,
        [&](lua_State* state)
        {
            LuaPushStr(state, text);
            lua_pushnumber(state, value);
            return 2;
        },
        ReadInt);
}

int32_t CallLuaFunctionText(TScript* script, const char* name, const str& text)
{
    return CallByName(
        script, name, 1,
        [&](lua_State* state)
        {
            LuaPushStr(state, text);
            return 1;
        },
        ReadInt);
}

int32_t CallLuaFunctionTwoTexts(TScript* script, const char* name, const str& first, const str& second)
{
    return CallByName(
        script, name, 1,
        [&](lua_State* state)
        {
            LuaPushStr(state, first);
            LuaPushStr(state, second);
            return 2;
        },
        ReadInt);
}

namespace
{

int PushTextXY(lua_State* state, const str& text, int x, int y)
{
    LuaPushStr(state, text);
    lua_pushnumber(state, x);
    lua_pushnumber(state, y);
    return 3;
}

} // namespace

void CallLuaFunctionTextXY(TScript* script, const char* name, const str& text, int x, int y)
{
    CallByName(
        script, name, 0, [&](lua_State* state) { return PushTextXY(state, text, x, y); },
        [](lua_State*) { return 0; });
}

bool CallLuaFunctionBoolTextXY(TScript* script, const char* name, const str& text, int x, int y)
{
    return CallByName(
        script, name, 1, [&](lua_State* state) { return PushTextXY(state, text, x, y); },
        [](lua_State* state) { return lua_toboolean(state, -1) != 0; });
}

bool RunScriptFile(TScript* script, const str& path)
{
    return script && script->RunScript(path);
}

void LuaPushStrArg(TScript* script, const str& text)
{
    // No stack guard here: the text stays pushed for the caller's next call. Without a state,
    // nothing is pushed.
    if (lua_State* state = script ? script->GetState() : nullptr) LuaPushStr(state, text);
}
