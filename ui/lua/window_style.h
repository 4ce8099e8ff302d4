#pragma once

// The reader of a window's style table. A key is looked up in the table itself, then in the default
// style (the global "gCurrentDefaultStyle") and along its "parent" chain; the window table's own
// "parent" is not followed.

#include "core/str.h"

struct lua_State;

namespace KV50
{

class TLuaFunction;
class TLuaTable;

class TWindowStyle
{
public:
    // The table is not owned; its owner keeps it alive while the style is used.
    explicit TWindowStyle(TLuaTable* table);
    virtual ~TWindowStyle();
    TWindowStyle(const TWindowStyle&) = delete;
    TWindowStyle& operator=(const TWindowStyle&) = delete;

    // A string of digits converts; other values read 0.
    double GetNumber(const str& key, double defaultValue) const;
    // GetNumber truncated toward zero (saturating).
    int GetInt(const str& key, int defaultValue) const;
    // Numbers as text; other values "".
    str GetString(const str& key, const str& defaultValue) const;
    // Through TScript::PopBool's rules: a string reads false and is logged.
    bool GetBool(const str& key, bool defaultValue) const;
    // New handles (the caller owns them) on the value found, whatever its type; null when not found.
    TLuaTable* GetTable(const str& key) const;
    TLuaFunction* GetFunction(const str& key) const;

    // With the style's table on top of the state's stack: leaves the value found on top (the table
    // popped) and answers true, or pops everything it pushed and the table and answers false.
    static bool Lookup(lua_State* state, const str& key, bool useDefault);

private:
    // Pushes the resolved value on the main state; false (nothing pushed) when not found.
    bool Resolve(const str& key) const;

    TLuaTable* mTable;
};

} // namespace KV50
