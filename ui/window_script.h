#pragma once

// The global window script as the window manager sees it: the parent stack new windows are added to,
// the window types scripts create by name, the label-translation switch, and the end of the road for
// messages no window handled. The Lua-scripted window layer completes this class; until then messages
// that reach it are dropped and resuming it does nothing.

#include "core/str.h"
#include "ui/window.h"

#include <map>
#include <vector>

namespace KV50
{

class TLuaFunction;
class TMessage;
class TWindowManager;

class TWindowScript
{
public:
    // 0: a Lua state of its own.
    explicit TWindowScript(int flag = 0);
    virtual ~TWindowScript();
    TWindowScript(const TWindowScript&) = delete;
    TWindowScript& operator=(const TWindowScript&) = delete;

    int GetFlag() const { return mFlag; }

    // While on, text windows translate their "label" attribute through the string table. Answers the
    // previous value.
    bool SetQuiet(bool on);
    bool IsQuiet() const { return mQuiet; }

    // Resumes the waiting dialog with that many values; the Lua status.
    virtual int Resume(int nargs);
    // A message (or none) and a Lua command (or none) that no window handled; both owned from now on.
    virtual void DeliverMessage(TMessage* message, TLuaFunction* command);

    // Window types scripts create by name.
    virtual void RegisterWindowType(const str& name, TWindowCreator creator);
    bool HasWindowType(const str& name) const { return mWindowTypes.count(name) != 0; }
    TWindowCreator GetWindowCreator(const str& name) const;
    // Publishes the manager's Lua functions ("SetTopModalOnly").
    virtual void RegisterManagerFunctions(TWindowManager& manager);
    bool HasFunction(const str& name) const;

    // The windows new windows are added to; the last is the current parent.
    void PushParent(TWindow* window);
    // Empties the stack and pushes the window (none for null).
    void ResetParentStack(TWindow* window);
    TWindow* GetCurrentParent() const { return mParents.empty() ? nullptr : mParents.back(); }
    const std::vector<TWindow*>& GetParentStack() const { return mParents; }
    // A destroyed window leaves the parent stack.
    void ForgetWindow(TWindow* window);

    // Tears the Lua side down when flagged for closing (a close request of the window). Also known
    // as StopMovieIfAny.
    void CloseScript() { ++mCloseRequests; }
    void StopMovieIfAny() { CloseScript(); }
    int GetCloseRequests() const { return mCloseRequests; }

private:
    int mFlag = 0;
    bool mQuiet = false;
    int mCloseRequests = 0;
    std::vector<TWindow*> mParents;
    std::map<str, TWindowCreator> mWindowTypes;
    std::vector<str> mFunctions;
};

} // namespace KV50
