/*
 * Each found button visual gets a control whose command calls OnButton with its index; OnButton
 * drives the level's TV and the hint point and moves the saved state (never switched, off, on,
 * solved). A solving press only marks the buttons for removal, and OnMouseUp or the next Tick
 * takes them out. Power on is derived from the state on load.
 */
#include "game/world/pult.h"

#include "core/str_format.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/hint_system.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "game/world/tv.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

using namespace KV50;

namespace
{

constexpr const char* kPowerName = "pult_btn_pwr";

str ChannelName(int32_t index)
{
    // Example: index 7 gives "pult_btn_7"; RemoveButtons finds the controls by the same names.
    return FormatPattern("pult_btn_%d", index);
}

GTV* LevelTv()
{
    return TypeCast<GTV>(FindLevelObject("tv"));
}

void SetPointOfInterest(GNameId id)
{
    if (GHintSystem* hints = GLogicalMediator::Instance().GetHintSystem()) hints->SetPointOfInterest(id);
}

} // namespace

KV_DEFINE_TYPE_INFO(GPult, GGameScreen, GGameScreen)

void GPult::GPultBtnCommand::Execute(GVControl*)
{
    if (mPult) mPult->OnButton(mIndex);
}

bool GPult::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    const bool loaded = GGameScreen::Load(description, name, levelScreen);
    if (!description) return loaded;
    // Read only with a description; otherwise the target stays 7.
    mChannel = LuaBinding::ToInteger<int32_t>(description->GetNumber("channel", 7));
    auto addButton = [this](GVObject* visual, int32_t index)
    {
        auto button = std::make_unique<GVButton>();
        button->Init(visual, std::make_unique<GPultBtnCommand>(index, this), true);
        GetControls().AddControl(std::move(button));
    };
    if (GVObject* power = GVObject::FindChild(GetRootVisual(), kPowerName)) addButton(power, kPowerButton);
    // Channels are searched from 0 to 20 and the search stops at the first missing name, so a gap
    // leaves the later channels without buttons.
    for (int32_t i = 0; i < kButtonCount; ++i)
    {
        GVObject* channel = GVObject::FindChild(GetRootVisual(), ChannelName(i));
        if (!channel) break;
        addButton(channel, i);
    }
    return loaded;
}

void GPult::Tick(int32_t elapsed)
{
    GGameScreen::Tick(elapsed);
    if (mRemoveButtons) RemoveButtons();
    // Set once; later hint updates come from OnButton.
    if (mHintPointSet) return;
    mHintPointSet = true;
    UpdateHintPoint();
}

bool GPult::OnMouseUp(TPoint point)
{
    // The base handles the press first, which may run a command; only then can that command's
    // control be removed.
    const bool taken = GGameScreen::OnMouseUp(point);
    if (mRemoveButtons) RemoveButtons();
    return taken;
}

void GPult::UpdateHintPoint()
{
    if (mState == kSolved) return;
    // Power off points at the power button, power on at the target channel, e.g. "pult_btn_7".
    SetPointOfInterest(GNameIdRegistry::Instance().GetId(mPowerOn ? ChannelName(mChannel) : str(kPowerName)));
}

void GPult::Show(bool restoring)
{
    GGameScreen::Show(restoring);
    if (!GetRootVisual()) return;
    SetEnabled(true);
    if (GGameScreen* table = FindLevelScreen("lr_table"))
        if (GIWorldLevel* level = CurrentWorldLevel()) level->CloseScreen(table);
    if (GGameObject* remote = FindLevelObject("lr_pult"))
        GVObject::SetVisible(remote->GetRootVisual(), false);
}

void GPult::Hide()
{
    GGameScreen::Hide();
    if (GGameObject* remote = FindLevelObject("lr_pult")) GVObject::SetVisible(remote->GetRootVisual(), true);
}

void GPult::OnButton(int32_t index)
{
    if (mState == kSolved) return;
    GTV* tv = LevelTv();
    if (index == kPowerButton)
    {
        if (!mPowerOn) SetCursorKind(kCursorPositive);
        mPowerOn = !mPowerOn;
        // Never switched and off both go to on; on goes to off.
        mState = mState == kSwitchedOn ? kSwitchedOff : kSwitchedOn;
        if (tv)
        {
            tv->SetTvState(mPowerOn ? GTV::kNotTuned : GTV::kOff);
            // Only the power button applies the TV state at once; the channel paths only set it.
            tv->ApplyTvState();
        }
        UpdateHintPoint();
        return;
    }
    if (!mPowerOn)
    {
        ShowHintText("tvoff_wrong_channel");
        return;
    }
    if (index == mChannel)
    {
        SetCursorKind(kCursorPositive);
        if (tv) tv->SetTvState(GTV::kTuned);
        // Removal is only marked: this runs inside the pressed button's own command.
        mRemoveButtons = true;
        if (GIWorldLevel* level = CurrentWorldLevel()) level->CloseScreen(this);
        mState = kSolved;
        SetPointOfInterest(NullNameId());
        OnSuccess();
        return;
    }
    ShowHintText("tvon_wrong_channel");
    PlaySoundOnce("tv_channel_wrong");
    if (tv)
    {
        tv->SetTvState(GTV::kNotTuned);
        // A wrong channel leaves the TV untuned and sets its "tv_basement" child back to "normal".
        GVObject::SetState(GVObject::FindChild(tv->GetRootVisual(), "tv_basement"), "normal", -1);
    }
}

void GPult::RemoveButtons()
{
    mRemoveButtons = false;
    GVControlContainer& controls = GetControls();
    if (GVControl* power = controls.FindControl(kPowerName)) controls.RemoveControl(power);
    for (int32_t i = 0; i < kButtonCount; ++i)
        if (GVControl* channel = controls.FindControl(ChannelName(i))) controls.RemoveControl(channel);
}

void GPult::SaveState(TiXmlElement* element)
{
    GGameScreen::SaveState(element);
    WriteIntAttribute(element, "state", mState);
}

bool GPult::LoadState(const TiXmlElement* element)
{
    GGameScreen::LoadState(element);
    int32_t state = kNeverSwitched;
    // An absent or out-of-range state keeps the current one, and the load still answers true.
    if (!ReadSavedInt(element, "state", kNeverSwitched, kSolved, state)) return true;
    mState = state;
    if (state == kSwitchedOn) mPowerOn = true;
    // A solved save removes the buttons at once: no press is running during a load.
    if (state == kSolved) RemoveButtons();
    return true;
}
