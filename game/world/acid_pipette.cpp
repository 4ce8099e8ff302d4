/*
 * Implements the pipette and its acceptors on top of GGameObject. Both read their state names from
 * the Lua description in Load, show them through SetVisualState, and save the empty flag as an XML
 * attribute; an acceptor also saves its remaining portions. A pipette changes its fill when
 * dropped on an acceptor, and CanAccept gates that on the pipette's current fill. A source spends
 * a portion in Receive and is refilled by OnMessage. LoadState restores the flags and then calls
 * SetEmpty, so the visual matches what was read.
 */
#include "game/world/acid_pipette.h"

#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

#include <algorithm>

using namespace KV50;

// ---- GAcidPipette -----------------------------------------------------------------------------------

KV_DEFINE_TYPE_INFO(GAcidPipette, GGameObject, GGameObject)

const char* GAcidPipette::GetClassName() const
{
    return "GAcidPipette";
}

bool GAcidPipette::Load(GNameId id, GGameScreen* screen, TLuaTable* description)
{
    GGameObject::Load(id, screen, description);
    if (description)
    {
        // A missing name leaves an empty string, which SetEmpty would then pass to SetVisualState.
        mEmptyState = description->GetString("empty_state", "");
        mFullState = description->GetString("full_state", "");
    }
    return true;
}

void GAcidPipette::SetEmpty(bool empty)
{
    SetVisualState(empty ? mEmptyState : mFullState);
    mEmpty = empty;
}

str GAcidPipette::GetInventoryState() const
{
    return mEmpty ? mEmptyState : mFullState;
}

void GAcidPipette::OnDroppedOn(GGameObject* target)
{
    // If the target is not an acceptor, the pipette keeps its fill.
    if (const auto* acceptor = TypeCast<GAcceptorAcidPipette>(target)) SetEmpty(!acceptor->IsAcidSource());
}

void GAcidPipette::ApplyStartState()
{
    // A start state given by the level wins. Otherwise the inventory state is applied so that a
    // filled pipette does not reappear empty.
    if (!GetStartState().IsEmpty())
        GGameObject::ApplyStartState();
    else
        SetVisualState(GetInventoryState());
}

void GAcidPipette::SaveState(TiXmlElement* element)
{
    GGameObject::SaveState(element);
    WriteIntAttribute(element, "empty", mEmpty ? 1 : 0);
}

bool GAcidPipette::LoadState(const TiXmlElement* element)
{
    GGameObject::LoadState(element);
    ReadSavedFlag(element, "empty", mEmpty);
    // SetEmpty reapplies the empty or full visual state for the value just read.
    SetEmpty(mEmpty);
    return true;
}

// ---- GAcceptorAcidPipette ---------------------------------------------------------------------------

KV_DEFINE_TYPE_INFO(GAcceptorAcidPipette, GGameObject, GGameObject)

const char* GAcceptorAcidPipette::GetClassName() const
{
    return "GAcceptorAcidPipette";
}

bool GAcceptorAcidPipette::Load(GNameId id, GGameScreen* screen, TLuaTable* description)
{
    GGameObject::Load(id, screen, description);
    if (!description) return true;
    mAcidSource = description->GetBool("is_acid_source", false);
    mRechargeState = description->GetString("recharge_state", "");
    mEmptyState = description->GetString("empty_state", "");
    mFullState = description->GetString("full_state", "");
    // The portion count starts full. With acid_portion 3, the third Receive brings it to 0 and
    // turns off the pipette's multi-drag.
    mPortions = LuaBinding::ToInteger<int32_t>(description->GetNumber("acid_portion", 0));
    mPortionsLeft = mPortions;
    return true;
}

void GAcceptorAcidPipette::SetEmpty(bool empty)
{
    SetVisualState(empty ? mEmptyState : mFullState);
    mEmpty = empty;
}

bool GAcceptorAcidPipette::CanAccept(GNameId id) const
{
    // A source starts empty (mEmpty defaults to true), so it refuses everything until OnMessage
    // refills it.
    if (mAcidSource && mEmpty) return false;
    GIWorldLevel* level = CurrentWorldLevel();
    const auto* pipette = TypeCast<GAcidPipette>(level ? level->FindObject(id) : nullptr);
    if (!pipette) return false;
    // A pipette not found in the current level is refused. A source takes only empty pipettes; any
    // other acceptor takes only full ones.
    return mAcidSource ? pipette->IsEmpty() : !pipette->IsEmpty();
}

void GAcceptorAcidPipette::Receive(GGameObject* dropped)
{
    GGameObject::Receive(dropped);
    // The base Receive always runs. Portions are counted only for a source that has a recharge
    // state and a dropped object.
    if (!mAcidSource || mRechargeState.IsEmpty() || !dropped) return;
    PlaySoundOnce("pipet_use");
    SetVisualState(mRechargeState);
    --mPortionsLeft;
    // With no acid_portion described, mPortions is 0: the first Receive gives -1 and ends
    // multi-drag at once.
    if (mPortionsLeft < 1) dropped->SetMultiDrag(false);
}

str GAcceptorAcidPipette::GetHeldState() const
{
    if (mEmpty) return mEmptyState;
    // The recharge state shows only once at least one portion has been taken; for example, 2 left
    // of 3.
    if (mAcidSource && !mRechargeState.IsEmpty() && mPortionsLeft < mPortions) return mRechargeState;
    return mFullState;
}

void GAcceptorAcidPipette::ApplyStartState()
{
    // The screen's reset to "normal" would show a pot of boiled vinegar empty, whichever moment it was
    // closed at.
    if (!GetStartState().IsEmpty())
        GGameObject::ApplyStartState();
    else
        SetVisualState(GetHeldState());
}

int32_t GAcceptorAcidPipette::OnMessage(int32_t message)
{
    // A non-source ignores messages, but still returns the number unchanged.
    if (mAcidSource) SetEmpty(false);
    return message;
}

void GAcceptorAcidPipette::SaveState(TiXmlElement* element)
{
    GGameObject::SaveState(element);
    WriteIntAttribute(element, "empty", mEmpty ? 1 : 0);
    WriteIntAttribute(element, "cur_acid_portion", mPortionsLeft);
}

bool GAcceptorAcidPipette::LoadState(const TiXmlElement* element)
{
    GGameObject::LoadState(element);
    ReadSavedFlag(element, "empty", mEmpty);
    // The last portion taken leaves none, or one less than none when the source was described without.
    ReadSavedInt(element, "cur_acid_portion", std::min(0, mPortions - 1), mPortions, mPortionsLeft);
    // This shows only the empty or full state; the recharge state returns only through
    // ApplyStartState via GetHeldState.
    SetEmpty(mEmpty);
    return true;
}
