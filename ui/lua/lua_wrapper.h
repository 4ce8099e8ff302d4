#pragma once

// Native handles on Lua values. The value lives in the registry under the wrapper's own address, so a
// handle costs no reference number. A handle keeps the main state of its Lua universe, never a
// coroutine's, and the owning script's alive flag: once the script is gone every access does nothing.
// Main thread only.

#include "core/color.h"
#include "core/str.h"

#include <memory>
#include <utility>
#include <vector>

struct lua_State;

namespace KV50
{

class TLuaFunction;

class TLuaObjectWrapper
{
public:
    // Takes the value on top of the state's stack (popped).
    explicit TLuaObjectWrapper(lua_State* state);
    // The same Lua value under a key of its own.
    TLuaObjectWrapper(const TLuaObjectWrapper& other);
    virtual ~TLuaObjectWrapper();
    TLuaObjectWrapper& operator=(const TLuaObjectWrapper&) = delete;

    // The main state of the universe; null when the value could not be stored.
    lua_State* GetState() const { return mState; }
    // False once the owning script is destroyed.
    bool IsAlive() const;

    // Pushes the value on the given state of the same universe (the main state for null). Nothing is
    // pushed, and the answer is false, when the owning script is gone.
    bool Push(lua_State* onto = nullptr) const;
    bool IsTable() const;
    bool IsFunction() const;
    // A string or a number.
    bool IsString() const;
    // Strings and numbers as text, else "".
    str ToStr() const;
    // Numbers and numeric strings, else 0.
    double ToNumber() const;
    // Hands the wrapper to the script that "_SCRIPT" names, which deletes it at its next run step.
    // False (the caller keeps it) without such a script.
    bool AttachToScript();

private:
    void Store(lua_State* from);

    lua_State* mState = nullptr;
    std::shared_ptr<bool> mAlive;
};

// A handle on a table. Every getter indexes as Lua does (metamethods apply); an error on the way, or a
// value that cannot be indexed, reads as a missing field.
class TLuaTable : public TLuaObjectWrapper
{
public:
    using TLuaObjectWrapper::TLuaObjectWrapper;
    ~TLuaTable() override;

    // Strings and numbers as text, other values ""; the default when the field is nil.
    str GetString(const str& field, const str& defaultValue = str()) const;
    str GetStringAt(int index, const str& defaultValue = str()) const;
    // The default when the field is absent or not a number.
    double GetNumber(const str& field, double defaultValue = 0) const;
    double GetNumberAt(int index, double defaultValue = 0) const;
    // Lua truth; the default when nil.
    bool GetBool(const str& field, bool defaultValue = false) const;
    // New handles (the caller owns them) when the field holds a table or a function, else null.
    TLuaTable* GetTable(const str& field) const;
    TLuaTable* GetTableAt(int index) const;
    TLuaFunction* GetFunction(const str& field) const;
    // Element [index] as a colour {r, g, b, a}: each component a number or the default's.
    TColor GetColorAt(int index, const TColor& defaultValue) const;

    // Lua's next: deletes the key handle given (null starts), stores a handle on the next key in it
    // and answers a new handle on that key's value. At the end the key is null and the answer null.
    TLuaObjectWrapper* Next(TLuaObjectWrapper*& key) const;
    // The values that are tables, in Lua's iteration order (for an array, index order), each with its
    // key as text (numbers as their text).
    std::vector<std::pair<str, std::unique_ptr<TLuaTable>>> GetTableEntries() const;

private:
    // Pushes the field's value on the main state (nil when missing or on an error).
    bool PushField(const str& field) const;
    bool PushIndex(int index) const;
};

// A handle on a function.
class TLuaFunction : public TLuaObjectWrapper
{
public:
    using TLuaObjectWrapper::TLuaObjectWrapper;
    ~TLuaFunction() override;

    // Calls the function without arguments inside the script "_SCRIPT" names (TScript::RunFunction,
    // results on that script's GetState stack); without a script, protected with "_ALERT" and one
    // result left on the main state. Answers the Lua status; a value that is no function does nothing.
    int Call(int nresults = 0);
};

// Indexes the value at the stack index with the key on top, which the result replaces: a plain table
// is read directly, anything else goes through Lua's own indexing in protected mode. An error is
// logged ("Lua error: %s") and reads nil.
void LuaIndex(lua_State* state, int index);

} // namespace KV50
