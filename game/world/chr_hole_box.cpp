/*
 * A key box keeps the ids of the accepted keys, the right key from its description, the key now in
 * its hole and whether it is open. CanAccept lets one accepted key in at a time. Receive either
 * keeps a wrong key in the hole or opens the box with the right one. A click gives a kept key back
 * to the hand. "Just taken" blocks the same drop until the pointer leaves. The open flag and the
 * inserted key are saved and restored with the object's state.
 */
#include "game/world/chr_hole_box.h"

#include "core/str_format.h"
#include "game/world/game_screen.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_wrapper.h"

using namespace KV50;

KV_DEFINE_TYPE_INFO(GCHRHoleBox, GGameObject, GGameObject)

const char* GCHRHoleBox::GetClassName() const
{
    return "GCHRHoleBox";
}

void GCHRHoleBox::FillKeys()
{
    mKeys.clear();
    // The set holds the ids of "chr_key_1" through "chr_key_10".
    for (int i = 1; i <= kKeyCount; ++i)
        mKeys.insert(GNameIdRegistry::Instance().GetId(FormatPattern("chr_key_%d", i)));
}

bool GCHRHoleBox::Attach(GNameId id, GVObject* visual)
{
    GGameObject::Attach(id, visual);
    FillKeys();
    return true;
}

bool GCHRHoleBox::Load(GNameId id, GGameScreen* screen, TLuaTable* description)
{
    GGameObject::Load(id, screen, description);
    FillKeys();
    const str rightKey = description ? description->GetString("right_key", "") : str();
    // Without "right_key" the right key is the null id.
    mRightKey = rightKey.IsEmpty() ? GNameId() : GNameIdRegistry::Instance().GetId(rightKey);
    return true;
}

bool GCHRHoleBox::CanAccept(GNameId id) const
{
    if (mOpened || !mInsertedKey.IsNull()) return false;
    // Once a key has been taken back, no key is accepted until OnMouseLeave clears the flag.
    return mKeys.count(id) != 0 && !mKeyJustTaken;
}

void GCHRHoleBox::Receive(GGameObject* key)
{
    if (!key) return;
    // A wrong key is placed on the box. Its visual and start states are named after the box, and
    // its id is remembered as the inserted key.
    if (key->GetNameId() != mRightKey)
    {
        if (GIWorldLevel* level = CurrentWorldLevel()) level->PlaceObjectOn(this, key, "normal");
        key->SetVisualState(GetName());
        key->SetStartState(GetName());
        mInsertedKey = key->GetNameId();
        return;
    }
    Open(key);
}

void GCHRHoleBox::Open(GGameObject* key)
{
    // The ids are kept before OnSuccess, because after it the box and the key are checked by
    // looking them up again and comparing pointers.
    const GNameId self = GetNameId();
    const GNameId keyId = key->GetNameId();
    mOpened = true;
    SetVisualState("pre_open");
    SetStartState("pre_open");
    if (GGameScreen* screen = GetOwnerScreen()) screen->OnSuccess();
    // The screen's success runs Lua, which may have ended the box or the key.
    GIWorldLevel* level = CurrentWorldLevel();
    if (!level) return;
    if (level->FindObject(self) == this)
    {
        GetAcceptList().clear();
        // The box is fully disabled and given an empty accept list, so no key can be dropped on it
        // again.
        SetDisableFlags(kFullyDisabled);
        mInsertedKey = GNameId();
    }
    SetCursorKind(kCursorNormal);
    if (level->FindObject(keyId) != key) return;
    key->DetachVisual();
    // The drop that brought the key is still running and uses it: it goes once the drop is over.
    level->DeleteObjectAfterDrop(key);
}

void GCHRHoleBox::OnClick()
{
    GIWorldLevel* level = CurrentWorldLevel();
    if (!level || level->GetDragObject()) return;
    // With no key in its hole the box answers as any object does (the content's remark on it).
    if (mInsertedKey.IsNull())
    {
        GGameObject::OnClick();
        return;
    }
    GGameObject* key = level->FindObject(mInsertedKey);
    if (!key) return;
    key->SetVisualState("normal_inv");
    // The id is copied before the field is cleared, since the take needs it afterwards.
    const GNameId keyId = mInsertedKey;
    mInsertedKey = GNameId();
    mKeyJustTaken = true;
    level->Take(keyId);
}

bool GCHRHoleBox::OnMouseLeave()
{
    GGameObject::OnMouseLeave();
    mKeyJustTaken = false;
    return true;
}

void GCHRHoleBox::SaveState(TiXmlElement* element)
{
    GGameObject::SaveState(element);
    WriteIntAttribute(element, "open", mOpened ? 1 : 0);
    // With no key inserted, the name written is that of the null id. LoadState turns an empty name
    // back into the null id.
    WriteStrAttribute(element, "key", mInsertedKey.GetName());
}

bool GCHRHoleBox::LoadState(const TiXmlElement* element)
{
    GGameObject::LoadState(element);
    ReadSavedFlag(element, "open", mOpened);
    str key;
    mInsertedKey = ReadStrAttribute(element, "key", key) && !key.IsEmpty()
                       ? GNameIdRegistry::Instance().GetId(key)
                       : GNameId();
    return true;
}
