/*
 * Starts a 100 ms timer once its children are set up and counts its ticks from zero; past the
 * quiet ticks, each tick calls the window script's "OhModeReloadLocation". The class token is the
 * address of ClassId.
 */
#include "game/world/hidden_object/ho_reload_window.h"

#include "game/flow/lua_calls.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

using namespace KV50;

TClassToken GHOReloadWindow::ClassId()
{
    return reinterpret_cast<TClassToken>(&GHOReloadWindow::ClassId);
}

TWindow* GHOReloadWindow::Create()
{
    return new GHOReloadWindow();
}

const char* GHOReloadWindow::GetClassName() const
{
    return "GHOReloadWindow";
}

bool GHOReloadWindow::IsKindOf(TClassToken token) const
{
    return token == ClassId() || TWindow::IsKindOf(token);
}

void GHOReloadWindow::PostChildrenInit(const TWindowStyle& style)
{
    TWindow::PostChildrenInit(style);
    StartTimer(kPeriod, 1);
    mTicks = 0;
}

bool GHOReloadWindow::OnTimer()
{
    // With kQuietTicks at 2, ticks one and two only count; the third and every later tick makes
    // the call.
    if (++mTicks <= kQuietTicks) return true;
    TWindowManager* manager = TWindowManager::GetInstance();
    CallLuaFunction(manager ? manager->GetWindowScript() : nullptr, "OhModeReloadLocation");
    return true;
}
