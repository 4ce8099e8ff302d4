/*
 * Maps the TV's three states to its visuals, answers clicks according to the state, and saves the
 * state.
 */
#include "game/world/tv.h"

#include "game/flow/logical_mediator.h"
#include "game/world/active_zone.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/save_attributes.h"

using namespace KV50;

KV_DEFINE_TYPE_INFO(GTV, GGameObject, GGameObject)

const char* GTV::GetClassName() const
{
    return "GTV";
}

void GTV::ApplyTvState()
{
    // Both off and tuned show "normal"; only the not-tuned state shows "not_tuned".
    SetVisualState(mTvState == kNotTuned ? "not_tuned" : "normal");
}

void GTV::ApplyStartState()
{
    ApplyTvState();
}

void GTV::OnClick()
{
    // A TV with hover disabled ignores clicks, and HitTest reports no hit for it either.
    if (GetDisableFlags() & kHoverDisabled) return;
    // Switched on it answers as any object does: the content says what the screen shows.
    if (mTvState != kOff)
    {
        GGameObject::OnClick();
        return;
    }
    // While the TV is off, a click only shows a remark in the hint panel. Nothing happens when
    // there is no panel.
    if (GHintTextPanel* panel = GLogicalMediator::Instance().GetHintTextPanel())
        panel->ShowText("remark_click_on_tv");
}

bool GTV::HitTest(TPoint point, bool)
{
    if (GetDisableFlags() & kHoverDisabled) return false;
    return HitVisibleVisual(GetRootVisual(), point);
}

void GTV::SaveState(TiXmlElement* element)
{
    GGameObject::SaveState(element);
    WriteIntAttribute(element, "state", mTvState);
}

bool GTV::LoadState(const TiXmlElement* element)
{
    GGameObject::LoadState(element);
    int32_t state = kOff;
    // The value is read with kOff as the default and kOff to kTuned as its range.
    ReadSavedInt(element, "state", kOff, kTuned, state);
    mTvState = state;
    // The look is applied only when visuals exist; ApplyStartState otherwise applies it from
    // mTvState.
    if (GetRootVisual()) ApplyTvState();
    return true;
}
