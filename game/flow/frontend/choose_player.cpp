/*
 * Implements the player chooser. The constructor enters the window in GWindowHandles and binds
 * three Lua globals as closures that carry that handle number, so a script call reaches the window
 * only while the handle still resolves. SetPlayerChoices reads the players from GGameOptions,
 * passes them to the script's UpdatePlayerChoices and logs the call with the names escaped. A
 * button press picks the player by the number in the button's name, untoggles every button, asks
 * the script for a name when the chosen button has no label, and then refills the list.
 */
#include "game/flow/frontend/choose_player.h"

#include "core/log.h"
#include "game/flow/frontend/window_handles.h"
#include "game/flow/game_options.h"
#include "ui/button.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/message.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace KV50;

namespace
{

TWindowScript* WindowScript()
{
    TWindowManager* manager = TWindowManager::GetInstance();
    return manager ? manager->GetWindowScript() : nullptr;
}

// The chooser a global was bound to, while it lives.
TChoosePlayer* BoundChooser(lua_State* state)
{
    // Every uint32_t value is exact in a double, so the handle stored by Bind comes back
    // unchanged.
    const auto id = uint32_t(lua_tonumber(state, lua_upvalueindex(1)));
    return static_cast<TChoosePlayer*>(GWindowHandles::Instance().Find(id));
}

int LuaSetPlayerChoices(lua_State* state)
{
    if (TChoosePlayer* chooser = BoundChooser(state)) chooser->SetPlayerChoices();
    return 0;
}

int LuaGetCurrentSelectedUser(lua_State* state)
{
    GGameOptions* options = BoundChooser(state) ? GGameOptions::Instance() : nullptr;
    // -1 when there is no live chooser, no options or no players; otherwise the index the options
    // hold as current.
    lua_pushinteger(state, options && options->GetNumUsers() > 0 ? options->GetCurrentUser() : -1);
    return 1;
}

int LuaGetSelectedPlayerName(lua_State* state)
{
    GGameOptions* options = BoundChooser(state) ? GGameOptions::Instance() : nullptr;
    // A non-negative current index is also required before the name is asked for; otherwise an
    // empty string is pushed.
    const bool any = options && options->GetNumUsers() > 0 && options->GetCurrentUser() >= 0;
    LuaPushStr(state, any ? options->GetCurrentUserName() : str());
    return 1;
}

// The name as the log shows it: quotes, backslashes and control bytes escaped, so it stays one line.
str LogQuoted(const str& name)
{
    // For example, a name holding a quote and a newline, "Jo'e" plus newline, becomes "Jo\'e\010":
    // the quote gets a backslash and byte 10 is written as three decimal digits. Bytes from 0x80
    // up pass unchanged.
    std::string text;
    for (const char* p = name.CStr(); *p; ++p)
    {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte == '\'' || byte == '\\')
            text += {'\\', char(byte)};
        else if (byte < 0x20 || byte == 0x7F)
            text += str::Format("\\%03u", unsigned(byte)).CStr();
        else
            text += char(byte);
    }
    return str(text.c_str());
}

void Bind(lua_State* state, const char* name, lua_CFunction function, uint32_t id)
{
    // The handle becomes the closure's only upvalue, which BoundChooser reads back as upvalue 1.
    lua_pushnumber(state, double(id));
    lua_pushcclosure(state, function, 1);
    LuaSetRawGlobal(state, name);
}

// The script's global function called with the arguments the filler pushes; a missing function or an
// error goes to the script's error handler, as every call of the script does.
template <class Fill> void CallScript(const char* name, int nargs, Fill fill)
{
    TWindowScript* script = WindowScript();
    lua_State* state = script ? script->GetState() : nullptr;
    if (!state) return;
    // The top is saved and restored, so whatever RunFunction leaves on the stack is dropped and
    // the caller's stack ends as it began.
    const int top = lua_gettop(state);
    LuaPushRawGlobal(state, name);
    fill(state);
    script->RunFunction(nargs, 0);
    lua_settop(state, top);
}

} // namespace

// Each new chooser rebinds the three globals to its own handle, so the latest chooser is the one
// they reach.
TChoosePlayer::TChoosePlayer() : mHandle(GWindowHandles::Instance().Add(this))
{
    if (TWindowScript* script = WindowScript())
    {
        lua_State* state = script->GetRootState();
        Bind(state, "SetPlayerChoices", &LuaSetPlayerChoices, mHandle);
        Bind(state, "GetCurrentSelectedUser", &LuaGetCurrentSelectedUser, mHandle);
        Bind(state, "GetSelectedPlayerName", &LuaGetSelectedPlayerName, mHandle);
    }
}

TChoosePlayer::~TChoosePlayer()
{
    // Releasing the handle is what disarms the globals, which stay in the Lua state after the
    // window is gone.
    GWindowHandles::Instance().Release(mHandle);
}

TClassToken TChoosePlayer::ClassId()
{
    // The address of this static function serves as the class's token.
    return reinterpret_cast<TClassToken>(&TChoosePlayer::ClassId);
}

TWindow* TChoosePlayer::Create()
{
    return new TChoosePlayer();
}

const char* TChoosePlayer::GetClassName() const
{
    return "TChoosePlayer";
}

bool TChoosePlayer::IsKindOf(TClassToken token) const
{
    return token == ClassId() || TWindow::IsKindOf(token);
}

void TChoosePlayer::PostChildrenInit(const TWindowStyle& style)
{
    TWindow::PostChildrenInit(style);
    SetPlayerChoices();
}

void TChoosePlayer::SetPlayerChoices()
{
    GGameOptions* options = GGameOptions::Instance();
    // Without options the count is 0 and the current index -1, so the script still gets a call,
    // with an empty table.
    const int count = options ? options->GetNumUsers() : 0;
    const int current = options && count > 0 ? options->GetCurrentUser() : -1;
    // The names travel as Lua strings, never as Lua text: a name is data whatever it holds.
    str listed = "{";
    CallScript("UpdatePlayerChoices", 3,
               [&](lua_State* state)
               {
                   lua_pushinteger(state, current);
                   lua_pushinteger(state, count);
                   // At most kMostPlayers (5) names are sent: with 7 players the table holds
                   // entries 1..5, while the count still says 7.
                   lua_createtable(state, std::min(count, kMostPlayers), 0);
                   for (int i = 0; i < count && i < kMostPlayers; ++i)
                   {
                       const str name = options->GetUserName(i);
                       LuaPushStr(state, name);
                       // Lua tables start at 1, so player i goes to index i+1.
                       lua_rawseti(state, -2, i + 1);
                       listed += "'" + LogQuoted(name) + "',";
                   }
               });
    // The log line is written after the call, e.g. "UpdatePlayerChoices( 0, 2, {'Ann','Bob',} )".
    LogLine(str::Format("UpdatePlayerChoices( %d, %d, ", current, count) + listed + "} )");
}

bool TChoosePlayer::OnMessage(TMessage* message)
{
    if (!message || message->GetType() != TMessage::kButtonPress) return false;
    const str& name = message->GetName();
    // Only names that start with "button" count, and the rest is read as a number: "button3" gives
    // 3, and a name with no digits after the prefix gives 0.
    if (std::strncmp(name.CStr(), "button", 6) != 0) return false;
    const int n = std::atoi(name.CStr() + 6);
    GGameOptions* options = GGameOptions::Instance();
    // A negative number is ignored; any other number goes to SetCurrentUser as it stands.
    if (options && n >= 0) options->SetCurrentUser(n);
    for (int i = 0; i < kMostPlayers; ++i)
    {
        // All five buttons are untoggled, the pressed one too; a button that cannot be found is
        // skipped.
        TButton* button = TButton::Cast(FindChild(str::Format("button%d", i), -1));
        if (!button) continue;
        button->SetToggleState(false);
        // An empty label on the pressed button marks a slot with no player, so the script's
        // AddName is called with no arguments.
        if (i == n && button->GetLabel().IsEmpty()) CallScript("AddName", 0, [](lua_State*) {});
    }
    SetPlayerChoices();
    // Each "button..." press is taken as handled; other messages returned false above, so the
    // dialog gets them.
    return true;
}
