#include "ui/window_script.h"

#include "ui/lua/lua_wrapper.h"
#include "ui/lua/message.h"

#include <algorithm>

namespace KV50
{

TWindowScript::TWindowScript(int flag) : mFlag(flag) {}

TWindowScript::~TWindowScript() = default;

bool TWindowScript::SetQuiet(bool on)
{
    bool previous = mQuiet;
    mQuiet = on;
    return previous;
}

int TWindowScript::Resume(int)
{
    return 0;
}

void TWindowScript::DeliverMessage(TMessage* message, TLuaFunction* command)
{
    delete message;
    delete command;
}

void TWindowScript::RegisterWindowType(const str& name, TWindowCreator creator)
{
    mWindowTypes[name] = creator;
}

TWindowCreator TWindowScript::GetWindowCreator(const str& name) const
{
    auto it = mWindowTypes.find(name);
    return it == mWindowTypes.end() ? nullptr : it->second;
}

void TWindowScript::RegisterManagerFunctions(TWindowManager&)
{
    if (!HasFunction("SetTopModalOnly")) mFunctions.push_back("SetTopModalOnly");
}

bool TWindowScript::HasFunction(const str& name) const
{
    return std::find(mFunctions.begin(), mFunctions.end(), name) != mFunctions.end();
}

void TWindowScript::PushParent(TWindow* window)
{
    if (window) mParents.push_back(window);
}

void TWindowScript::ResetParentStack(TWindow* window)
{
    mParents.clear();
    PushParent(window);
}

void TWindowScript::ForgetWindow(TWindow* window)
{
    mParents.erase(std::remove(mParents.begin(), mParents.end(), window), mParents.end());
}

} // namespace KV50
