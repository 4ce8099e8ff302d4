/*
 * Runs the reload window's timer. The early ticks only redraw. The last tick tears down the
 * running level, applies the imported saved game, and swaps the cached level descriptions when the
 * saved game's level differs from theirs. It then hands control to the window script. The only
 * state is the tick count, which is reset when the children are initialised.
 */
#include "game/flow/reload_window.h"

#include "game/flow/game_class_factory.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/visual/qw_visual_factory.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

using namespace KV50;

TClassToken GReloadWindow::ClassId()
{
    // The address of this function belongs to this class alone, so it serves as the class token.
    return reinterpret_cast<TClassToken>(&GReloadWindow::ClassId);
}

TWindow* GReloadWindow::Create()
{
    return new GReloadWindow();
}

const char* GReloadWindow::GetClassName() const
{
    return "GReloadWindow";
}

bool GReloadWindow::IsKindOf(TClassToken token) const
{
    return token == ClassId() || TWindow::IsKindOf(token);
}

void GReloadWindow::PostChildrenInit(const TWindowStyle& style)
{
    TWindow::PostChildrenInit(style);
    StartTimer(kPeriod, 1);
    mTicks = 0;
}

bool GReloadWindow::OnTimer()
{
    TWindowManager* manager = TWindowManager::GetInstance();
    // With kTicks at 3, ticks 1 and 2 only redraw and return true; the third does the reload and
    // returns false.
    if (++mTicks < kTicks)
    {
        if (manager) manager->Invalidate();
        return true;
    }
    GGameSession* session = GLogicalMediator::Instance().GetSession();
    if (session)
    {
        // Saved and left first: the import then replaces that save.
        session->DestroyLevel();
        GSaveSlot& slot = session->GetSaveSlot();
        slot.Import();
        GGameClassFactory& factory = GGameClassFactory::Instance();
        // Only a change of level pays for the swap: for example, loading level 2 while level 1's
        // descriptions are held.
        if (factory.GetDescriptionLevel() != slot.GetLoadLevelNum())
        {
            GQWVFactory& visuals = GQWVFactory::Instance();
            for (const str& description : factory.GetDescriptions())
                visuals.Uncache(description);
            factory.GetDescriptions().clear();
            factory.PreloadDescriptions(str::Format("level_%d/", slot.GetLoadLevelNum()),
                                        factory.GetDescriptions());
            for (const str& description : factory.GetDescriptions())
                visuals.Cache(description);
            factory.SetDescriptionLevel(slot.GetLoadLevelNum());
        }
    }
    if (manager && manager->GetWindowScript())
        CallLuaFunctionWithInt(manager->GetWindowScript(), "LoadSavedState", 2);
    return false;
}
