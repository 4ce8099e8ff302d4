/*
 * Each found digit visual becomes a GSafeButton with its own pressed, hovered and ready state;
 * GSafe routes mouse moves and presses to them and keeps the flags set by screen messages. The
 * buttons turn ready once both the key and code flags are set, and OnButtonPressed reports success
 * when the pressed set equals the code set. The flags and the pressed states are saved, and a load
 * replays the flag messages.
 */
#include "game/world/safe.h"

#include "core/str_format.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/name_registry.h"
#include "game/visual/effect_list.h"
#include "game/visual/value_lists.h"
#include "game/visual/visual_object.h"
#include "game/world/hud/item_panel.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_wrapper.h"

#include <algorithm>

using namespace KV50;

namespace
{

// True while the level has a carried object; the buttons then leave the cursor to the drag.
bool IsDragging()
{
    GIWorldLevel* level = CurrentWorldLevel();
    return level && level->GetDragObject();
}

} // namespace

// ---- A button ------------------------------------------------------------------------------------------

void GSafeButton::Init(GVObject* visual, bool inCode)
{
    mVisual = visual;
    mInCode = inCode;
    mPressed = false;
    mHovered = false;
    mPressable = false;
    // Null when the visual has no "highlight" effect; every use checks it.
    mHighlight = visual ? visual->GetEffects().FindEffect("highlight") : nullptr;
}

bool GSafeButton::IsShownAt(TPoint point) const
{
    return mVisual && mVisual->GetWorld().visible && mVisual->HitTestXY(float(point.x), float(point.y));
}

GSafeButton::THit GSafeButton::HitPress(TPoint point)
{
    if (!IsShownAt(point)) return kMissed;
    // A hidden or missed button reports kMissed; a hit on a button not yet ready reports kNotReady
    // and keeps its look.
    if (!mPressable) return kNotReady;
    if (!mPressed) SetPressed(true);
    return kPressed;
}

void GSafeButton::SetPressed(bool pressed)
{
    mPressed = pressed;
    GVObject::SetState(mVisual, pressed ? "press" : "normal", -1);
}

bool GSafeButton::UpdateHover(TPoint point)
{
    if (!mVisual || !mVisual->GetWorld().visible) return false;
    if (mVisual->HitTestXY(float(point.x), float(point.y)))
    {
        if (!mHovered)
        {
            mHovered = true;
            if (!IsDragging()) SetCursorKind(kCursorHand);
            // Entering starts the highlight for a ready button; staying over restarts it once it
            // has run out.
            if (mPressable && mHighlight) mHighlight->Start();
        }
        else if (mPressable && mHighlight && !mHighlight->IsActive())
            mHighlight->Start();
    }
    else if (mHovered)
    {
        mHovered = false;
        if (!IsDragging()) SetCursorKind(kCursorNormal);
        // A pressed button stays pressed to the eye: the code pressed so far is what the safe holds.
        if (mPressed)
            SetPressed(true);
        else
            SetInactive();
        if (mHighlight) mHighlight->Stop();
    }
    return mPressable;
}

void GSafeButton::SetInactive()
{
    GVObject::SetState(mVisual, "inactive", -1);
}

// ---- The safe ------------------------------------------------------------------------------------------

KV_DEFINE_TYPE_INFO(GSafe, GGameScreen, GGameScreen)

bool GSafe::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    const bool loaded = GGameScreen::Load(description, name, levelScreen);
    if (description) ParseIntListOrNone(mCode, description->GetString("pressed_sequence", ""));
    mButtons.clear();
    // A button is in the code when its digit appears in "pressed_sequence"; a missing visual is
    // skipped, so a button's index equals its digit only while all ten exist.
    for (int32_t digit = 0; digit <= 9; ++digit)
        AddButton(FormatPattern("safe_btn_%d", digit),
                  std::find(mCode.begin(), mCode.end(), digit) != mCode.end());
    return loaded;
}

void GSafe::AddButton(const str& name, bool inCode)
{
    GVObject* visual = GVObject::FindChild(GetRootVisual(), name);
    if (!visual) return;
    auto button = std::make_unique<GSafeButton>();
    button->Init(visual, inCode);
    button->SetInactive();
    mButtons.push_back(std::move(button));
}

void GSafe::SetAllPressable()
{
    for (auto& button : mButtons)
        button->SetPressable(true);
}

void GSafe::OnMessage(int32_t message)
{
    // The flags before the message decide: the key message makes the buttons ready only if the
    // code flag was already set, and the other way round, so either order works.
    const int32_t before = mFlags;
    switch (message)
    {
    case 0:
        mFlags = 0;
        break;
    case kKeyApplied:
        mFlags |= kKeyApplied;
        if (before & kCodeApplied) SetAllPressable();
        break;
    case kCodeApplied:
        mFlags |= kCodeApplied;
        if (before & kKeyApplied) SetAllPressable();
        break;
    case kOpen:
        mFlags |= kOpen;
        for (auto& button : mButtons)
            GVObject::SetVisible(button->GetVisual(), false);
        break;
    default:
        break;
    }
}

void GSafe::ResetVisual()
{
    GVObject* root = GetRootVisual();
    // Open wins over the other flags; with key and code both set, both states are applied,
    // "code_apply" last.
    if (mFlags == 0)
        GVObject::SetState(root, "normal", -1);
    else if (mFlags & kOpen)
        GVObject::SetState(root, "show_as_open", -1);
    else
    {
        if (mFlags & kKeyApplied) GVObject::SetState(root, "key_apply", -1);
        if (mFlags & kCodeApplied) GVObject::SetState(root, "code_apply", -1);
    }
}

void GSafe::Show(bool restoring)
{
    GGameScreen::Show(restoring);
    // Pressed buttons get their "press" look back whenever the screen is shown.
    for (auto& button : mButtons)
        if (button->IsPressed()) GVObject::SetState(button->GetVisual(), "press", -1);
    if (mFlags & kCodeApplied) return;
    GItemPanel* panel = GLogicalMediator::Instance().GetItemPanel();
    if (panel && panel->HasItem(NameIds().codeSafe)) ShowHintText("use_safe_code");
}

bool GSafe::OnMouseMove(TPoint point)
{
    const bool taken = GGameScreen::OnMouseMove(point);
    for (auto& button : mButtons)
        button->UpdateHover(point);
    return taken;
}

bool GSafe::OnMouseDown(TPoint point)
{
    if (IsInputBlocked() || !IsEnabled()) return false;
    // The first button in list order whose visual takes the point decides.
    for (size_t i = 0; i < mButtons.size(); ++i)
    {
        switch (mButtons[i]->HitPress(point))
        {
        case GSafeButton::kMissed:
            continue;
        // A button takes no thing: pressed while one is carried, it goes back to the inventory, as after
        // any press that does not use it.
        case GSafeButton::kNotReady:
            PutBackCarried();
            if (!(mFlags & kCodeApplied))
                ShowHintText("remark_safe_btn_no_code");
            else if (!(mFlags & kKeyApplied))
                ShowHintText("remark_safe_btn_no_key");
            return true;
        case GSafeButton::kPressed:
            PutBackCarried();
            OnButtonPressed(i);
            return true;
        }
    }
    // Only a press that hits no shown button reaches the base screen.
    return GGameScreen::OnMouseDown(point);
}

void GSafe::OnButtonPressed(size_t index)
{
    if (!mButtons[index]->IsInCode())
    {
        // A second wrong digit releases all others and becomes the held wrong one; pressing the
        // held wrong digit again releases it, as the next line then targets itself.
        ReleaseOthers(index);
        if (mWrongButton >= 0 && size_t(mWrongButton) < mButtons.size())
            mButtons[size_t(mWrongButton)]->SetPressed(false);
        mWrongButton = int32_t(index);
        return;
    }
    // A code digit only releases a held wrong digit; pressed code digits stay.
    if (mWrongButton >= 0 && size_t(mWrongButton) < mButtons.size())
        mButtons[size_t(mWrongButton)]->SetPressed(false);
    mWrongButton = -1;
    // Success needs every code button pressed and no other: with code {3, 7}, pressing 3 then 7
    // succeeds on the 7.
    if (std::all_of(mButtons.begin(), mButtons.end(),
                    [](const auto& button) { return button->IsPressed() == button->IsInCode(); }))
        OnSuccess();
}

void GSafe::ReleaseOthers(size_t index)
{
    for (size_t i = 0; i < mButtons.size(); ++i)
        if (i != index) mButtons[i]->SetPressed(false);
}

void GSafe::SaveState(TiXmlElement* element)
{
    GGameScreen::SaveState(element);
    WriteIntAttribute(element, "state", mFlags);
    std::vector<int32_t> pressed;
    for (const auto& button : mButtons)
        pressed.push_back(button->IsPressed() ? 1 : 0);
    WriteStrAttribute(element, "btns", FormatIntList(pressed));
}

bool GSafe::LoadState(const TiXmlElement* element)
{
    GGameScreen::LoadState(element);
    std::vector<int32_t> pressed;
    // Exactly one 0 or 1 per current button is needed; a list of another length is refused and the
    // buttons keep their state.
    if (ReadSavedIntList(element, "btns", mButtons.size(), 0, 1, pressed))
        for (size_t i = 0; i < pressed.size(); ++i)
            mButtons[i]->SetPressed(pressed[i] > 0);
    // Any mix of the key, the code and the open door; a value outside them leaves the safe locked.
    int32_t state = 0;
    ReadSavedInt(element, "state", 0, kKeyApplied | kCodeApplied | kOpen, state);
    // The flags are set before the replay, so each replayed key or code message already sees the
    // other flag: a saved 3 makes the buttons ready, and a saved value holding 4 hides them.
    mFlags = state;
    for (const int32_t flag : {kKeyApplied, kCodeApplied, kOpen})
        if (state & flag) OnMessage(flag);
    return true;
}
