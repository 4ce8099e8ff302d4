#include "media/services/game_state.h"

#include "ui/lua/lua_binding.h"
#include "ui/lua/script.h"

#include <cstring>
#include <memory>
#include <vector>

namespace KV50
{

namespace
{

TGameState*& Hub()
{
    static TGameState* hub = nullptr;
    return hub;
}

std::vector<TGameStateHandler*>& Handlers()
{
    static std::vector<TGameStateHandler*> handlers;
    return handlers;
}

TGameStateLink*& InstalledLink()
{
    static TGameStateLink* link = nullptr;
    return link;
}

// The Lua globals act on the hub that exists when they are called, so they never outlive it.
str LuaGetState(str name)
{
    TGameState* hub = TGameState::InstanceIfAny();
    return hub ? hub->GetState(name) : str();
}

void LuaSetState(str name, str value)
{
    if (TGameState* hub = TGameState::InstanceIfAny()) hub->SetState(name, value);
}

bool LuaQueryMuteGame()
{
    TGameState* hub = TGameState::InstanceIfAny();
    return hub && hub->QueryMuteGame();
}

bool LuaQueryRestartMode()
{
    TGameState* hub = TGameState::InstanceIfAny();
    return hub && hub->QueryRestartMode();
}

bool LuaQueryJumpToMenu()
{
    TGameState* hub = TGameState::InstanceIfAny();
    return hub && hub->QueryJumpToMenu();
}

} // namespace

void SetGameStateLink(TGameStateLink* link)
{
    InstalledLink() = link;
}

TGameStateLink& GetGameStateLink()
{
    static TGameStateLink defaultLink;
    return InstalledLink() ? *InstalledLink() : defaultLink;
}

// ---- The hub ------------------------------------------------------------------------------------

TGameState* TGameState::GetInstance()
{
    if (!Hub() && GetGameStateLink().CanCreateHub())
    {
        Hub() = new TGameState();
        if (TScript* script = GetGameStateLink().GetScript()) Hub()->RegisterLua(script);
    }
    return Hub();
}

TGameState* TGameState::InstanceIfAny()
{
    return Hub();
}

void TGameState::DestroyInstance()
{
    delete Hub();
    // Handlers registered while no hub existed go too.
    std::vector<TGameStateHandler*> handlers;
    handlers.swap(Handlers());
    for (TGameStateHandler* handler : handlers)
    {
        handler->Shutdown();
        delete handler;
    }
}

TGameState::TGameState() = default;

TGameState::~TGameState()
{
    std::vector<TGameStateHandler*> handlers;
    handlers.swap(Handlers());
    for (TGameStateHandler* handler : handlers)
    {
        handler->Shutdown();
        delete handler;
    }
    if (Hub() == this) Hub() = nullptr;
}

void TGameState::SetState(const str& name, const str& value)
{
    str key = name;
    str stored = value;
    if (std::strncmp(name.CStr(), "++", 2) == 0)
    {
        key = name.Mid(2);
        stored = str::Format("%lld", static_cast<long long>(GetState(key).ToInt()) + 1);
    }
    auto previous = mValues.find(str("mute"));
    const bool wasMuted = previous != mValues.end() && previous->second.ToInt() != 0;
    mValues[key] = stored;

    // By index: a handler may set values, and so register or reach further handlers, while it runs.
    for (size_t i = 0; i < Handlers().size(); ++i)
        if (Handlers()[i]->HandleMessage(key.CStr(), stored.CStr())) return;

    if (key != str("mute")) return;
    const bool muted = stored.ToInt() != 0;
    TGameStateLink& link = GetGameStateLink();
    if (muted && !wasMuted)
    {
        mSavedVolume = link.GetGlobalVolume();
        link.SetGlobalVolume(0);
    }
    else if (!muted && wasMuted)
    {
        link.SetGlobalVolume(mSavedVolume);
        mSavedVolume = 0;
    }
}

void TGameState::SetStateInt(const str& name, int value)
{
    SetState(name, str::Format("%d", value));
}

str TGameState::GetState(const str& name)
{
    str value = mValues[name];
    for (size_t i = 0; i < Handlers().size(); ++i)
    {
        // A handler that answers nothing leaves the value as it was.
        if (const char* reported = Handlers()[i]->GetValue(name.CStr(), value.CStr())) value = str(reported);
    }
    return value;
}

bool TGameState::QueryMuteGame()
{
    for (size_t i = 0; i < Handlers().size(); ++i)
        if (Handlers()[i]->QueryMuteGame()) return true;
    return GetState("mute").ToInt() != 0;
}

bool TGameState::QueryRestartMode()
{
    for (size_t i = 0; i < Handlers().size(); ++i)
        if (Handlers()[i]->QueryRestartMode()) return true;
    return false;
}

bool TGameState::QueryJumpToMenu()
{
    for (size_t i = 0; i < Handlers().size(); ++i)
        if (Handlers()[i]->QueryJumpToMenu()) return true;
    return false;
}

void TGameState::RegisterLua(TScript* script)
{
    lua_State* state = script ? script->GetRootState() : nullptr;
    if (!state) return;
    BindLuaFunction(state, "GetState", &LuaGetState);
    BindLuaFunction(state, "_SetState", &LuaSetState);
    BindLuaFunction(state, "QueryMuteGame", &LuaQueryMuteGame);
    BindLuaFunction(state, "QueryRestartMode", &LuaQueryRestartMode);
    BindLuaFunction(state, "QueryJumpToMenu", &LuaQueryJumpToMenu);
}

size_t TGameState::GetHandlerCount()
{
    return Handlers().size();
}

TGameStateHandler* TGameState::GetHandler(size_t index)
{
    return index < Handlers().size() ? Handlers()[index] : nullptr;
}

void RegisterGameStateHandler(TGameStateHandler* handler)
{
    if (handler) Handlers().push_back(handler);
}

} // namespace KV50
