#include "game/world/hud/game_ctrl.h"

#include "core/event.h"
#include "core/log.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/tutorial.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hud/find_items_panel.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/hud/item_panel.h"
#include "game/world/hud/right_panel.h"
#include "game/world/world_level.h"
#include "ui/modal_window.h"
#include "ui/window_manager.h"

using namespace KV50;

namespace
{

GITutorial* LevelTutorial(GIWorldLevel* level)
{
    return level ? level->GetTutorial() : nullptr;
}

} // namespace

GGameCtrl::GGameCtrl()
    : mItemPanel(std::make_unique<GItemPanel>()), mRightPanel(std::make_unique<GRightPanel>()),
      mGoalPanel(std::make_unique<GGoalPanel>()), mFindItemsPanel(std::make_unique<GFindItemsPanel>()),
      mHintTextPanel(std::make_unique<GHintTextPanel>())
{
}

GGameCtrl::~GGameCtrl()
{
    if (GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny())
        if (mediator->GetControlWindow() == this) mediator->SetControlWindow(nullptr);
    mMistSmoke.reset();
    mFindItemsPanel.reset();
    mItemPanel.reset();
    mHintTextPanel.reset();
    mGoalPanel.reset();
    mRightPanel.reset();
}

TClassToken GGameCtrl::ClassId()
{
    return reinterpret_cast<TClassToken>(&GGameCtrl::ClassId);
}

TWindow* GGameCtrl::Create()
{
    return new GGameCtrl();
}

const char* GGameCtrl::GetClassName() const
{
    return "GGameCtrl";
}

bool GGameCtrl::IsKindOf(TClassToken token) const
{
    return token == ClassId() || TWindow::IsKindOf(token);
}

void GGameCtrl::SetHintTextPanel(std::unique_ptr<GHintTextPanel> panel)
{
    mHintTextPanel = std::move(panel);
}

void GGameCtrl::SetGoalPanel(std::unique_ptr<GGoalPanel> panel)
{
    mGoalPanel = std::move(panel);
}

void GGameCtrl::SetItemPanel(std::unique_ptr<GItemPanel> panel)
{
    mItemPanel = std::move(panel);
}

void GGameCtrl::Init(const TWindowStyle& style)
{
    SetProtectedFlags(0x2, true);
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SetFocus(this);
    if (TModalWindow* modal = GetModalParent()) modal->SetFocusWindow(this);
    TWindow::Init(style);
}

void GGameCtrl::PostChildrenInit(const TWindowStyle& style)
{
    TWindow::PostChildrenInit(style);
    LoadHud();
    StartTimer(16, 1);
}

void GGameCtrl::LoadHud()
{
    GLogicalMediator::Instance().SetControlWindow(this);
    mItemPanel->Load(mControls, &mVisualManager);
    mGoalPanel->Load(mControls, &mVisualManager);
    mRightPanel->Load(mControls, &mVisualManager, mGoalPanel.get());
    mFindItemsPanel->Init(mControls, mRightPanel->GetRoot(), &mVisualManager);
    mHintTextPanel->Load(false, &mVisualManager);
    mHintArrow.Bind(mRightPanel->GetRoot());
    mMistSmoke = GQWVFactory::Instance().Load("mist_smoke.xml", true);
    if (mMistSmoke)
    {
        GVObject::AttachToManager(mMistSmoke.get(), &mVisualManager);
        GVObject::SetPositionXY(mMistSmoke.get(), 512.0f, 768.0f);
        GVObject::SetState(mMistSmoke.get(), "normal", -1);
        GVObject::SetState(mMistSmoke.get(), "smoke", -1);
    }
}

void GGameCtrl::Draw()
{
    TWindow::Draw();
    mVisualManager.Draw(nullptr);
}

bool GGameCtrl::OnTimer()
{
    mVisualManager.Update(16);
    if (mItemPanel) mItemPanel->Step();
    mFindItemsPanel->Step();
    if (mHintTextPanel) mHintTextPanel->StepCountdown();
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
    return true;
}

bool GGameCtrl::OnMouseDown(TPoint point)
{
    if (mLeaving || mBusy) return true;
    GIWorldLevel* level = CurrentWorldLevel();
    // A shown tip holds the game as it is; a HUD button uses nothing carried.
    if (GITutorial* tutorial = LevelTutorial(level); tutorial && tutorial->OnMouseDown(point)) return true;
    if (mControls.OnMouseDown(point))
    {
        PutBackCarried();
        return true;
    }
    if (mItemPanel && mItemPanel->OnMouseDown(point)) return true;
    if (mRightPanel && ClickRightPanel(level, point, true)) return true;
    if (IsOverHud(level, point))
    {
        PutBackCarried();
        return true;
    }
    return level && level->OnMouseDown(point);
}

bool GGameCtrl::ClickRightPanel(GIWorldLevel* level, TPoint point, bool down)
{
    // While a close-up stands between the player and what lies behind it, a firefly would be spent on
    // that: its place keeps the press.
    if (level && !level->TakesPresses()) return mRightPanel->IsOverPlace(point);
    return down ? mRightPanel->OnMouseDown(point) : mRightPanel->OnMouseUp(point);
}

bool GGameCtrl::IsOverHud(GIWorldLevel* level, TPoint point) const
{
    // A firefly place with a firefly drawn on it keeps the press over a room too: a press on a firefly
    // that takes none (it flies in, or it was just spent) would reach what lies behind it.
    if (mRightPanel && mRightPanel->IsOverDrawnPlace(point)) return true;
    // Over a close-up, a press on the HUD where nothing of it answers (a firefly place just emptied, the
    // goal list, the find list's row) stays the HUD's: the close-up would take it as a press beside it.
    const GGameScreen* screen = level ? level->GetCurrentScreen() : nullptr;
    if (!screen || screen->IsLevelScreen()) return false;
    return (mRightPanel && mRightPanel->IsOverPlace(point)) || (mGoalPanel && mGoalPanel->IsOver(point)) ||
           mFindItemsPanel->IsOverEntry(point);
}

bool GGameCtrl::OnMouseUp(TPoint point)
{
    if (mLeaving) return true;
    GIWorldLevel* level = CurrentWorldLevel();
    if (GITutorial* tutorial = LevelTutorial(level); tutorial && tutorial->OnMouseUp(point)) return true;
    if (mControls.OnMouseUp(point)) return true;
    if (mItemPanel && mItemPanel->OnMouseUp(point)) return true;
    if (mRightPanel && ClickRightPanel(level, point, false)) return true;
    return level && level->OnMouseUp(point);
}

bool GGameCtrl::OnMouseMove(TPoint point)
{
    if (mLeaving) return true;
    GIWorldLevel* level = CurrentWorldLevel();
    GGameObject* dragged = level ? level->GetDragObject() : nullptr;
    if (GITutorial* tutorial = LevelTutorial(level); tutorial && tutorial->OnMouseMove(point))
    {
        if (dragged) GVObject::SetPositionXY(dragged->GetRootVisual(), float(point.x), float(point.y));
        mControls.ResetHover();
        level->OnMouseMoveOutside(point);
        return true;
    }
    if (dragged) GVObject::SetPosition(dragged->GetRootVisual(), TVec2(float(point.x), float(point.y)));
    if (mBusy) return true;
    if (mControls.OnMouseMove(point))
    {
        if (level) level->OnMouseMoveOutside(point);
        return true;
    }
    mFindItemsPanel->OnMouseMove(point);
    if (mItemPanel && mItemPanel->OnMouseMove(point))
    {
        if (level) level->OnMouseMoveOutside(point);
        return true;
    }
    if (mRightPanel && mRightPanel->OnMouseMove(point)) return true;
    return level && level->OnMouseMove(point);
}

bool GGameCtrl::OnMouseButton(TPoint point, int code)
{
    if (code != 1 || mLeaving) return true;
    GIWorldLevel* level = CurrentWorldLevel();
    // A right press puts back whatever the hand carries, and does nothing else.
    if (PutBackCarried()) return true;
    GITutorial* tutorial = LevelTutorial(level);
    if (!tutorial || tutorial->IsMessageShown() || !level->AreObjectsStarted() || !level->TakesPresses())
        return true;
    if (GGameScreen* screen = level->GetCurrentScreen()) screen->OnRightButtonDown(point);
    return true;
}

bool GGameCtrl::OnKeyDown(int8_t, int)
{
    return mLeaving || mBusy;
}

bool GGameCtrl::OnKeyUp(int8_t)
{
    return mLeaving || mBusy;
}

bool GGameCtrl::OnChar(const str& character)
{
    if (character.CharAt(0) != kKeyCodeEscape || mLeaving || mBusy) return mLeaving || mBusy;
    // While the screens fade to a swap nothing opens: the swap takes the top modal's place, and a menu
    // opened now would be what it replaces (the game would stay alive below the new screen).
    if (TCustomCursor* cursor = GLogicalMediator::Instance().GetCursor();
        cursor && cursor->GetFade().GetMode() == GScreenFade::kReplace)
        return true;
    GIWorldLevel* level = CurrentWorldLevel();
    if (GITutorial* tutorial = LevelTutorial(level); tutorial && tutorial->IsMessageShown())
    {
        tutorial->CloseMessage();
        return true;
    }
    // A close-up in front closes by its own rules, or stays as its close box would: one that may not
    // close yet (a page to be read first) is no way to the menu either, nor one holding its moment (a
    // solved puzzle shown solved), which closes by itself.
    GGameScreen* screen = level ? level->GetCurrentScreen() : nullptr;
    if (screen && !screen->IsLevelScreen())
    {
        if (level->TakesPresses()) screen->LeaveOnRequest();
        return true;
    }
    OpenInGameMenu();
    return true;
}
