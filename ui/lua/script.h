#pragma once

// Script tasks: a Lua state with the engine's libraries and helpers, the functions and chunks it runs,
// and the coroutine a run may start, resumed once per frame until it ends. Main thread only.

#include "core/str.h"
#include "core/task.h"
#include "ui/lua/lua_watchdog.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct lua_State;

namespace KV50
{

class TLuaObjectWrapper;
class TLuaTable;
class TLuaThread;
struct TLuaUniverse;

// "?.lua;scripts/?.lua;../?.lua;../../?.lua": the package path every script starts with.
const str& GetDefaultScriptPath();

// Switches the JIT engine off for the state's whole Lua universe. Every script's state has it off.
void DisableLuaJit(lua_State* state);

// A run that never returns or yields would hang the program: every Lua universe made afterwards stops
// an outermost run (a call, a chunk, a resume) after this many Lua instructions with a Lua error that
// names the script and line. 0 turns the limit off.
void SetLuaInstructionBudget(uint64_t instructions);
uint64_t GetLuaInstructionBudget();
// Whether the run under way in the state's universe has used up its budget. Its error is then on the
// way out, and reaches error handlers from inside the hook that raised it, where no hook runs: a
// handler of the script's own is passed over then.
bool IsLuaBudgetSpent(lua_State* state);
// The error with which the budget stopped the last outermost run of the state's universe (it names
// the script and line), or "" when that run was not stopped by it; kept until the next run begins.
str GetLuaBudgetStop(lua_State* state);
// The error the last failed run of the state's universe stopped on, as its message handler saw it (the
// handler logs it, and the value a failed call leaves may be none); "" before any. Errors the handler
// never sees (Lua's "not enough memory") are the failed call's own value.
str GetLuaLastError(lua_State* state);
// Why the run whose error value lies on top of the state's stack failed: the value when it is a text
// or a number, else the error the message handler logged (the default "_ALERT" leaves none).
str LuaFailureText(lua_State* state);
// The script file the state's universe last ran outside every run, which its log lines name; "" before
// any.
str GetLuaScriptLabel(lua_State* state);

// One memory budget for every script of the program together (each script's states: a main state and
// its coroutines), however many scenes, particle systems or windows run one. While a script's code
// runs, an allocation fails with Lua's "not enough memory" error, which a protected call catches, and
// one log line per run names the script, when it would take
// - the script past three quarters of the budget (the most one script may hold), or
// - every script together past the budget, or past its first three quarters for a script that does
//   not use the reserve (see TScript::UseMemoryReserve): scenes and particle scripts that hold much
//   then leave the last quarter to the scripts the program stands on.
// Outside runs the engine's own pushes are never refused (an error there could not be caught). The
// setting "luamemorymax" (MiB) overrides the budget when a script is made; the default is 256 MiB, far
// above what a game's scripts hold together. 0 means no budget.
void SetLuaMemoryBudget(size_t bytes);
size_t GetLuaMemoryBudget();
// What the script's states hold now, in bytes.
size_t GetLuaMemoryUsed(lua_State* state);
// What every script's states hold now, in bytes.
size_t GetLuaMemoryTotal();

// Marks a run of Lua code for the instruction budget, the watchdog (lua_watchdog.h) and the release
// of attached wrappers; RunFunction, Resume and the library's own entries use it. Code that calls
// lua_pcall on a script's state itself wraps the call in one.
class TLuaRunScope
{
public:
    explicit TLuaRunScope(lua_State* state);
    explicit TLuaRunScope(TLuaUniverse* universe);
    ~TLuaRunScope();
    TLuaRunScope(const TLuaRunScope&) = delete;
    TLuaRunScope& operator=(const TLuaRunScope&) = delete;

private:
    TLuaUniverse* mUniverse;
    std::optional<TLuaWatchScope> mWatch;
};

// Runs of one universe nested inside each other, native code calling back into Lua included (a
// string.gsub callback, a coroutine resumed from a coroutine, a script calling the engine calling a
// script): each level takes C stack, which LuaJIT does not guard, so a script recursing through them
// would overflow it. Past this many levels the call fails with a Lua error instead.
inline constexpr int kMaxNestedLuaRuns = 200;

// A run begun by native code called from Lua. Raises "calls nested too deep" (a Lua error, so the
// object is never made) past kMaxNestedLuaRuns.
class TLuaNestedCall
{
public:
    explicit TLuaNestedCall(lua_State* state);

private:
    static TLuaUniverse* Checked(lua_State* state);
    TLuaRunScope mScope;
};

class TScript : public TAnimTask
{
public:
    // A new state of its own (null), or the given state, which the script owns from now on.
    explicit TScript(lua_State* state = nullptr);
    ~TScript() override;
    TScript(const TScript&) = delete;
    TScript& operator=(const TScript&) = delete;

    // The state of the innermost running coroutine; the script's own state without one.
    lua_State* GetState() const;
    // The main state of the script's Lua universe: globals, the registry and wrappers live there.
    lua_State* GetRootState() const;
    // The script's own state (a coroutine for a TLuaThread).
    lua_State* GetOwnState() const { return mState; }
    // True while the state GetState answers is a suspended coroutine.
    bool IsYielded() const;

    // Calls the function lying below nargs arguments on GetState's stack with "_ALERT" as error
    // handler. A function that returns a function (one result asked) starts that one as a coroutine,
    // resumed once per frame from then on. Answers the Lua status.
    int RunFunction(int nargs, int nresults);
    // Compiles and runs Lua text (length -1: all of it). nresults 0 leaves the stack as it was.
    void DoLuaString(const str& code, int length = -1, int nresults = 0);
    // Compiles a script file (through the chunk cache) and runs it; false after a logged failure, whose
    // reason GetLoadError keeps.
    bool RunScript(const str& fileName);
    // Why the last RunScript failed: the file missing, its syntax error, or the error its run stopped on
    // (a raise in a file it ran with "dofile" names that file and line); "" after one that ran. A script
    // that failed half-way lacks what the rest of its file would have defined.
    const str& GetLoadError() const { return mLoadError; }

    // The task's work: resumes the coroutine; without one the script is no longer due.
    bool Step() override;
    virtual int Resume(int nargs);
    // A packaged call (a closure on top of the root state's stack) offered while the coroutine waits.
    // The plain script pops it and declines, so the call runs at once.
    virtual bool DeferCall();
    virtual bool IsThread() const { return false; }
    // The script may take the last quarter of the memory budget, which scripts without it never reach:
    // for the scripts the program stands on (the window script, the game's, a level's, a hidden-object
    // location's), whose failure would end the program or stall the level.
    void UseMemoryReserve();
    // A coroutine of the script's own state (the caller owns it). Below 0 the JIT is also switched off
    // on it; every size gives an ordinary coroutine.
    TLuaThread* StartThread(int nativeStackSize);
    // Deletes the wrappers attached to the root script (not while Lua code of the universe runs).
    void ReleaseWrappers();
    // Appends a wrapper that the root script deletes at its next run step.
    void Attach(TLuaObjectWrapper* wrapper);

    void SetScriptPath(const str& path);
    const str& GetScriptPath() const { return mScriptPath; }

    // Globals (on the root state).
    TLuaTable* GetTable(const str& name);
    double GetNumber(const str& name);
    void SetNumber(const str& name, double value);
    void SetString(const str& name, const str& value);
    // The top value of GetState's stack, popped.
    double PopNumber();
    str PopString();
    // The top value through LuaPopBool's rules.
    bool PopBool();

    // False once the script is being destroyed; wrappers hold it so they never touch a closed state.
    const std::shared_ptr<bool>& GetAliveFlag() const { return mAlive; }
    // The script the state's "_SCRIPT" global names, or null.
    static TScript* FromState(lua_State* state);

protected:
    // The part of a coroutine: a state owned by the parent's universe.
    TScript(lua_State* coroutine, TScript* parent);
    // Forgets the state so that destruction does not close it.
    void ForgetState() { mState = nullptr; }
    // Resumes the script's own state (a coroutine); errors are logged and popped.
    int ResumeOwnState(int nargs);
    // Calls the function below nargs arguments on that state of the universe with "_ALERT" as error
    // handler; the Lua status.
    int CallProtected(lua_State* state, int nargs, int nresults);

private:
    void SetupState();
    void OpenLibraries();
    void DeleteChild();
    bool IsResuming() const;
    void StartCoroutine(lua_State* state);

    lua_State* mState = nullptr;
    std::unique_ptr<TScript> mChild;
    int mCreatorThread = 0;
    std::vector<TLuaObjectWrapper*> mAttached;
    str mScriptPath;
    bool mPathApplied = false;
    str mLoadError;
    std::shared_ptr<bool> mAlive;
    // Owned by the root script; coroutines share their parent's.
    std::unique_ptr<TLuaUniverse> mOwnUniverse;
    TScript* mRoot = nullptr;
    TLuaUniverse* mUniverse = nullptr;
    bool mResuming = false;
};

// A script that runs as a coroutine of another script's state.
class TLuaThread : public TScript
{
public:
    // The coroutine lies on top of the parent state's stack; it is taken from there.
    TLuaThread(TScript* parent, lua_State* coroutine, int nativeStackSize);
    ~TLuaThread() override;

    int Resume(int nargs) override;
    bool IsThread() const override { return true; }

private:
    std::unique_ptr<TLuaObjectWrapper> mHolder;
};

} // namespace KV50
