/*
 * Puts the game into level mode once the window's children are built and starts the level named by
 * the session's save slot. The destructor leaves level mode only while the mediator still names
 * this window, so any window registered since is left in place.
 */
#include "game/world/hud/game_wnd.h"

#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"

using namespace KV50;

GGameWnd::~GGameWnd()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    if (mediator && mediator->GetGameWindow() == this) mediator->SetInLevel(nullptr);
}

TClassToken GGameWnd::ClassId()
{
    // The address of this function serves as the class's token.
    return reinterpret_cast<TClassToken>(&GGameWnd::ClassId);
}

TWindow* GGameWnd::Create()
{
    return new GGameWnd();
}

const char* GGameWnd::GetClassName() const
{
    return "GGameWnd";
}

bool GGameWnd::IsKindOf(TClassToken token) const
{
    return token == ClassId() || TWindow::IsKindOf(token);
}

void GGameWnd::Init(const TWindowStyle& style)
{
    TWindow::Init(style);
    SetFlags(GetFlags() & ~0x200u);
}

void GGameWnd::PostChildrenInit(const TWindowStyle& style)
{
    TWindow::PostChildrenInit(style);
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    mediator.SetInLevel(this);
    if (GGameSession* session = mediator.GetSession())
        session->StartLevel(session->GetSaveSlot().GetLoadLevelNum());
}
