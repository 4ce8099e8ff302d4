/*
 * Makes GHOMapWindow a window class of its own, with a type token, a factory and the map's Lua
 * calls, and gives it the Escape and back-button handling.
 */
#include "game/world/hidden_object/ho_map_window.h"

#include "core/event.h"
#include "core/str_format.h"
#include "game/visual/visual_object.h"
#include "game/world/hidden_object/ho_lua_api.h"
#include "ui/modal_window.h"
#include "ui/window_manager.h"

using namespace KV50;

TClassToken GHOMapWindow::ClassId()
{
    // The address of this static function is unique to the class, so it serves as the token that
    // IsKindOf compares.
    return reinterpret_cast<TClassToken>(&GHOMapWindow::ClassId);
}

TWindow* GHOMapWindow::Create()
{
    return new GHOMapWindow();
}

const char* GHOMapWindow::GetClassName() const
{
    return "GHOMapWindow";
}

bool GHOMapWindow::IsKindOf(TClassToken token) const
{
    return token == ClassId() || GHOBaseWindow::IsKindOf(token);
}

void GHOMapWindow::RegisterLua(TScript& script)
{
    GHOBaseWindow::RegisterLua(script);
    // Base calls first, then the map calls, which also store this window for OnBackMouseUp.
    GetLuaApi().RegisterMap(script, *this);
}

void GHOMapWindow::PostChildrenInit(const TWindowStyle& style)
{
    GHOBaseWindow::PostChildrenInit(style);
    SetProtectedFlags(kWindowFocusable, true);
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SetFocus(this);
    if (TModalWindow* modal = GetModalParent()) modal->SetFocusWindow(this);
}

bool GHOMapWindow::OnChar(const str& character)
{
    // Only the first character is compared; any other key is left unhandled.
    if (character.CharAt(0) != kKeyCodeEscape) return false;
    OnBackMouseUp();
    return true;
}

void GHOMapWindow::OnBackMouseUp()
{
    bool closed = false;
    // Every page is checked, not just the first open one, so one press closes all open pages.
    for (int page = 0; page < kJournalPages; ++page)
    {
        GVObject* journal =
            GetSceneRoot() ? GVObject::FindChild(GetSceneRoot(), FormatPattern("journal%d", page)) : nullptr;
        const GVStateData* state = journal ? journal->GetStates().GetCurrentState() : nullptr;
        if (!state || state->GetName() != str("show")) continue;
        GVObject::SetState(journal, "complite", -1);
        closed = true;
    }
    // The main menu is reached only when no page was in "show", so with an open journal the first
    // press closes it and the second returns to the menu.
    if (!closed) RunGlobalLua(kBackToMenu);
}
