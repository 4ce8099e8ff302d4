/*
 * Builds the tutorial panel from its description and keeps pointers to its named parts.
 * ShowMessage puts the tree into the current control window's visual manager, loads its textures,
 * switches it to the tip's state, sets the text and lays the frame out around that text. Load must
 * run first: without a root, ShowMessage, Layout and Hide do nothing. The OK button's command
 * calls back into the manager to close the tip. Hide and the destructor release the textures that
 * ShowMessage loads.
 */
#include "game/flow/tutorial_panel.h"

#include "game/flow/logical_mediator.h"
#include "game/flow/tutorial_manager.h"
#include "game/visual/draw_effects.h"
#include "game/visual/effect_list.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/type_info.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/world/hud/game_ctrl.h"
#include "game/world/hud/hud_text.h"

#include <algorithm>

using namespace KV50;

void GTutBtnCloseCommand::Execute(GVControl*)
{
    // The control that fired is ignored; the manager decides what closing means.
    mManager.CloseMessage();
}

GTutorialPanel::GTutorialPanel(GTutorialManager& manager) : mManager(manager) {}

GTutorialPanel::~GTutorialPanel()
{
    // Textures are released only when a tree was loaded.
    if (mRoot) GVObject::LoadTexturesManual(mRoot.get(), false);
}

bool GTutorialPanel::Load(const str& path)
{
    mRoot = GQWVFactory::Instance().Load(path, true);
    // On failure every part pointer stays null.
    if (!mRoot) return false;
    AttachToControlWindow();
    // The tree starts in "normal" and hidden; it becomes visible only through ShowMessage.
    GVObject::SetState(mRoot.get(), "normal", -1);
    GVObject::SetVisible(mRoot.get(), false);
    GVObject* root = mRoot.get();
    // TypeCast gives null when "tut_text" is missing or is not a text object, and then ShowMessage
    // and Layout do nothing.
    mText = TypeCast<GVITextObject>(GVObject::FindChild(root, "tut_text"));
    mArrow = GVObject::FindChild(root, "arrow");
    mOk = GVObject::FindChild(root, "btn_ok");
    mTop = GVObject::FindChild(root, "top");
    mTopLeft = GVObject::FindChild(root, "top_left");
    mTopRight = GVObject::FindChild(root, "top_right");
    mBottomLeft = GVObject::FindChild(root, "bottom_left");
    mBottomRight = GVObject::FindChild(root, "bottom_right");
    mBottom = GVObject::FindChild(root, "bottom");
    mLeft = GVObject::FindChild(root, "tut_left");
    mTitle = GVObject::FindChild(root, "title");
    mRight = GVObject::FindChild(root, "tut_right");
    // The button exists only when "btn_ok" does; the control container takes ownership of it.
    if (mOk)
    {
        auto button = std::make_unique<GVButton>();
        button->Init(mOk, std::make_unique<GTutBtnCloseCommand>(mManager), true);
        mControls.AddControl(std::move(button));
    }
    // A side without a "fill" effect, or whose effect is not a fill texture, keeps a null fill,
    // and LayoutSide skips that side.
    if (mLeft) mLeftFill = TypeCast<GFillTexture>(mLeft->GetEffects().FindEffect("fill"));
    if (mRight) mRightFill = TypeCast<GFillTexture>(mRight->GetEffects().FindEffect("fill"));
    return true;
}

GVObject* GTutorialPanel::GetPart(const str& name) const
{
    // Null before Load, or when no child has that name.
    return mRoot ? GVObject::FindChild(mRoot.get(), name) : nullptr;
}

void GTutorialPanel::AttachToControlWindow()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    GGameCtrl* ctrl = mediator ? mediator->GetControlWindow() : nullptr;
    if (!ctrl || !mRoot) return;
    GIVManager* manager = &ctrl->GetVisualManager();
    const std::vector<GIVManager*>& managers = mRoot->GetManagers();
    // Already drawing in the manager on screen: nothing to do, so showing again does not detach
    // and re-attach the tree.
    if (std::find(managers.begin(), managers.end(), manager) != managers.end()) return;
    // The level outlives a HUD that closes and opens again: the panel follows the one on screen.
    GVObject::DetachFromManagers(mRoot.get());
    // Detaching first keeps the tree out of a HUD that is no longer on screen.
    GVObject::AttachToManager(mRoot.get(), manager);
}

void GTutorialPanel::ShowMessage(const str& name, const str& label, bool arrow)
{
    if (!mRoot || !mText) return;
    // Checked on every show, because the HUD may have closed and opened again since Load.
    AttachToControlWindow();
    GVObject::LoadTexturesManual(mRoot.get(), true);
    GVObject::SetVisible(mRoot.get(), true);
    GVObject::SetState(mRoot.get(), name, -1);
    // The text is set before Layout, which measures it.
    mText->SetText(HudText(label));
    Layout();
    if (mArrow) GVObject::SetVisible(mArrow, arrow);
}

void GTutorialPanel::LayoutSide(GVObject* top, GVObject* bottom, GVObject* side, GFillTexture* fill)
{
    // With any piece missing the side is left exactly as it was.
    if (!top || !bottom || !side || !fill) return;
    const int32_t from = int32_t(top->GetBoundingBox().bottom);
    const int32_t to = int32_t(bottom->GetBoundingBox().top);
    // The fill stops before the size test, so a side squeezed to nothing shows no fill at all.
    fill->Stop();
    if (to <= from) return;
    const GVBoundingBox& box = side->GetBoundingBox();
    // The height counts both ends: a top corner ending at 40 and a bottom corner starting at 100
    // give a fill 61 high, starting at 40.
    fill->SetRect(int32_t(box.left), from, int32_t(box.right - box.left), to - from + 1);
    fill->Start();
}

void GTutorialPanel::Layout()
{
    if (!mRoot || !mText) return;
    const GVTextExtent bounds = mText->GetTextBounds();
    const TRect box = mText->GetTextRect();
    // The frame holds at least the text box's room below its top.
    float height = bounds.bottom - bounds.top;
    // For example, text bounds 120 high in a box whose top is 50 give 200 − 50 = 150, the larger
    // of the two.
    if (200.0f - float(box.top) > height) height = 200.0f - float(box.top);
    const float half = height * 0.5f;
    // Only the vertical position changes; each part keeps its local x.
    auto placeY = [](GVObject* part, float y)
    {
        if (part) GVObject::SetPositionXY(part, part->GetLocal().delta_x, y);
    };
    // The parts sit around the centre at offsets from half the height. With a height of 150 (half
    // 75): OK at 103, bottom at 117, bottom corners at 118, top at −101, top-left at −93,
    // top-right at −92, title at −114.
    placeY(mOk, half + 28.0f);
    placeY(mBottom, half + 42.0f);
    placeY(mBottomLeft, half + 43.0f);
    placeY(mBottomRight, half + 43.0f);
    const float top = -(half + 26.0f);
    placeY(mTop, top);
    placeY(mTopLeft, top + 8.0f);
    placeY(mTopRight, top + 9.0f);
    placeY(mTitle, top - 13.0f);
    // The sides run after the corners are placed, because LayoutSide reads the corners' boxes.
    LayoutSide(mTopLeft, mBottomLeft, mLeft, mLeftFill);
    LayoutSide(mTopRight, mBottomRight, mRight, mRightFill);

    // The background's bottom edge follows the frame's bottom; what lies above the frame is cut off.
    const GVFrame* frame = mRoot->GetCurrentFrame();
    // Without a current frame only the pieces are placed.
    if (!frame) return;
    const int32_t w = int32_t(frame->Width());
    const int32_t h = int32_t(frame->Height());
    // For a frame 300 high and half = 75, the pivot is at 300 − 126 = 174.
    const int32_t pivotY = int32_t(float(h) - (half + 51.0f));
    mRoot->SetCurrentFramePivot(w / 2, pivotY);
    const float x = mRoot->GetWorld().delta_x;
    const float y = mRoot->GetWorld().delta_y;
    // The clip rectangle spans x ± w/2 around the root; its top is height/2 (rounded down to an
    // integer) + 22 above the root, and its bottom is at the pivot's depth below it.
    mRoot->SetClipRect(TRect(int32_t(x - float(w / 2)), int32_t(y - float(int32_t(height) / 2 + 22)),
                             int32_t(x + float(w / 2)), int32_t(y + float(pivotY))));
}

void GTutorialPanel::Hide()
{
    if (!mRoot) return;
    GVObject::LoadTexturesManual(mRoot.get(), false);
    GVObject::SetVisible(mRoot.get(), false);
    // Hover is cleared so the controls keep no hovered state while the panel is hidden.
    mControls.ResetHover();
    if (mLeftFill) mLeftFill->Stop();
    if (mRightFill) mRightFill->Stop();
}

bool GTutorialPanel::HitTest(TPoint point) const
{
    // False without a root; otherwise true when the root's hit test finds an object at the point.
    return mRoot && mRoot->HitTest(TVec2(float(point.x), float(point.y))) != nullptr;
}
