#include "game/world/hud/game_ctrl.h"

#include "game/flow/logical_mediator.h"
#include "game/world/hud/find_items_panel.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/hud/item_panel.h"

using namespace KV50;

GGameCtrl::GGameCtrl() = default;

GGameCtrl::~GGameCtrl()
{
    if (GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny())
        if (mediator->GetControlWindow() == this) mediator->SetControlWindow(nullptr);
    mFindItemsPanel.reset();
    mHintTextPanel.reset();
    mGoalPanel.reset();
    mItemPanel.reset();
}

TClassToken GGameCtrl::ClassId()
{
    return reinterpret_cast<TClassToken>(&GGameCtrl::ClassId);
}

const char* GGameCtrl::GetClassName() const
{
    return "GGameCtrl";
}

bool GGameCtrl::IsKindOf(TClassToken token) const
{
    return token == ClassId() || TWindow::IsKindOf(token);
}

void GGameCtrl::SetFindItemsPanel(std::unique_ptr<GFindItemsPanel> panel)
{
    mFindItemsPanel = std::move(panel);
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
