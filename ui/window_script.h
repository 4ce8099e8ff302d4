#pragma once

// The global window script as the engine core sees it: the label-translation switch and the close of
// its Lua side. The Lua-scripted window layer replaces this class; until then it holds only the state
// the core reads and writes.

#include "core/str.h"

#include <vector>

namespace KV50
{

class TWindowScript
{
public:
    // The platform passes 0.
    explicit TWindowScript(int flag = 0) : mFlag(flag) {}
    virtual ~TWindowScript() = default;
    TWindowScript(const TWindowScript&) = delete;
    TWindowScript& operator=(const TWindowScript&) = delete;

    int GetFlag() const { return mFlag; }

    // While on, text windows translate their "label" attribute through the string table. Answers the
    // previous value.
    bool SetQuiet(bool on)
    {
        bool previous = mQuiet;
        mQuiet = on;
        return previous;
    }
    bool IsQuiet() const { return mQuiet; }

    // Tears the Lua side down when flagged for closing (a close request of the window). Also known
    // as StopMovieIfAny.
    void CloseScript() { ++mCloseRequests; }
    void StopMovieIfAny() { CloseScript(); }
    int GetCloseRequests() const { return mCloseRequests; }

    // Window types and Lua functions the manager registers when it installs the script.
    void RegisterWindowType(const str& name) { mWindowTypes.push_back(name); }
    void RegisterFunction(const str& name) { mFunctions.push_back(name); }
    bool HasWindowType(const str& name) const { return Contains(mWindowTypes, name); }
    bool HasFunction(const str& name) const { return Contains(mFunctions, name); }

private:
    static bool Contains(const std::vector<str>& list, const str& name)
    {
        for (const str& entry : list)
            if (entry == name) return true;
        return false;
    }

    int mFlag = 0;
    bool mQuiet = false;
    int mCloseRequests = 0;
    std::vector<str> mWindowTypes;
    std::vector<str> mFunctions;
};

} // namespace KV50
