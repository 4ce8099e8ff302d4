/*
 * Binds a named object to a visual and to the game's click, hover and drop rules, and saves and
 * restores the fields that change while the game runs. Load runs first and fills the fields the
 * other methods read: the disable flags, the accept lists, the cursor kinds, the states and the
 * action. Input reaches the object through its screen, which calls HitTest and then OnClick,
 * OnMouseEnter, OnMouseLeave or Receive. Receive can shrink the accept list, and that changes what
 * HitTest and the hover cursor do afterwards. SaveState writes XML attributes and LoadState reads
 * them back; LoadState needs the visual from Load to restore visibility.
 */
#include "game/world/game_object.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/game_action.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/world/game_screen.h"
#include "game/world/hint_system.h"
#include "game/world/hud/find_items_panel.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

#include <algorithm>
#include <limits>

using namespace KV50;

namespace
{

// A missing field yields defaultValue; any number found is narrowed to int32 through the Lua
// binding.
int32_t ReadInt(TLuaTable& table, const char* field, int32_t defaultValue)
{
    return LuaBinding::ToInteger<int32_t>(table.GetNumber(field, defaultValue));
}

} // namespace

GGameObject::GGameObject() = default;

// The actions are deleted first. A visual that still has a parent belongs to that tree and is left
// alone; a parentless one (self-contained, or taken out by DetachVisual) is deleted here.
GGameObject::~GGameObject()
{
    mAction.reset();
    mPreviousAction.reset();
    if (mRoot && !mRoot->GetParent()) delete mRoot;
}

const GITypeInfo& GGameObject::StaticTypeInfo()
{
    static const GBaseClassTypeInfo<GGameObject> info;
    return info;
}

const GITypeInfo& GGameObject::GetTypeInfo() const
{
    return StaticTypeInfo();
}

// Unlike Load, this sets only the name and the visual, so every other field keeps its default.
bool GGameObject::Attach(GNameId id, GVObject* visual)
{
    mNameId = id;
    SetRootVisual(visual);
    return true;
}

// The owner screen keeps hit boxes built from each object's visual, so any change of visual must
// invalidate them. An object without a screen yet has nothing to invalidate.
void GGameObject::SetRootVisual(GVObject* visual)
{
    mRoot = visual;
    if (mScreen) mScreen->InvalidateHitBoxes();
}

// Values outside 0..9 collapse to -1, which OnMouseEnter treats as having no enter cursor. For
// example, 12 becomes -1 and 3 stays 3.
int32_t GGameObject::ReadCursorKind(TLuaTable& description, const char* field)
{
    const int32_t kind = ReadInt(description, field, -1);
    return kind >= 0 && kind <= 9 ? kind : -1;
}

// Any value below 0 or above kFullyDisabled falls back to 0, meaning fully enabled. For example, 4
// gives 0; its low bits are not kept.
int32_t GGameObject::ReadDisableFlags(TLuaTable& description)
{
    const int32_t flags = ReadInt(description, "disable", 0);
    return flags >= 0 && flags <= kFullyDisabled ? flags : 0;
}

// The root itself is never handed to the search: each top-level child subtree is searched in
// order, and the first match wins. A null screen or a null root gives null.
GVObject* GGameObject::FindScreenVisual(GGameScreen* screen, const str& name)
{
    GVObject* root = screen ? screen->GetRootVisual() : nullptr;
    if (!root) return nullptr;
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (GVObject* found = GVObject::FindChild(GVObject::GetChild(root, i), name)) return found;
    return nullptr;
}

void GGameObject::LoadAction(TLuaTable& description)
{
    // The action is tagged with the object's name ID, so mNameId must be set before this runs.
    // When the factory returns null, the object simply has no action.
    mAction = GGameClassFactory::Instance().CreateAction(&description, false);
    if (mAction) mAction->SetOwner(mNameId);
}

void GGameObject::LoadScreenLinks(TLuaTable& description)
{
    // An empty or missing "to_screen" leaves mScreenLinks untouched.
    const str links = description.GetString("to_screen", "");
    if (!links.IsEmpty()) ParseNameIdList(links, mScreenLinks);
}

void GGameObject::LoadAcceptList(TLuaTable& description)
{
    const str accepts = description.GetString("accept_drag", "");
    if (!accepts.IsEmpty()) ParseNameIdList(accepts, mAcceptList);
}

void GGameObject::LoadVisibility(TLuaTable& description)
{
    if (mRoot) GVObject::SetVisible(mRoot, description.GetBool("visible", true));
}

bool GGameObject::Load(GNameId id, GGameScreen* screen, TLuaTable* description)
{
    // The name is set first because the XML-name check, the self-contained path, LoadAction and
    // the log lines all read it.
    mNameId = id;
    if (!IsXmlElementName(GetName()))
        LogLine("Object \"" + GetName() + "\": the name is no XML element name");
    // With no description the object keeps its name only, has no visual, and still reports
    // success.
    if (!description) return true;
    TLuaTable& table = *description;
    if (table.GetBool("self_contained", false))
    {
        GIWorldLevel* level = CurrentWorldLevel();
        // For level 3 and the name box, the path is level_3/box.xml. Without a current level,
        // level_0 is used.
        const str path = FormatPattern("level_%d/", level ? level->GetNumber() : 0) + GetName() + ".xml";
        // A self-contained visual is its own tree with no parent, so the destructor deletes it. It
        // starts in the normal state and hidden.
        std::unique_ptr<GVObject> visual = GQWVFactory::Instance().Load(path, true);
        if (visual)
        {
            if (GVManager* manager = GLogicalMediator::Instance().GetHudManager())
                GVObject::AttachToManager(visual.get(), manager);
            GVObject::SetState(visual.get(), "normal", -1);
            GVObject::SetVisible(visual.get(), false);
            SetRootVisual(visual.release());
        }
        else
            LogLine("Object \"" + GetName() + "\": its description " + path + " does not load");
        // The flag is set even when the load failed. The object is then self-contained without a
        // visual, and HitTest never hits it.
        mSelfContained = true;
    }
    else
        SetRootVisual(FindScreenVisual(screen, GetName()));

    mFindItemsPriority = ReadInt(table, "fi_priority", 0);
    mSubItemsNeeded = ReadInt(table, "sub_items", 0);
    LoadAction(table);

    LoadAcceptList(table);
    // When given, the hover list is what AcceptsOnHover checks instead of the drop accept list.
    const str hoverAccepts = table.GetString("total_accept", "");
    if (!hoverAccepts.IsEmpty()) ParseNameIdList(hoverAccepts, mHoverAcceptList);
    mEnterState = table.GetString("mouse_enter_state", "");
    mLeaveState = table.GetString("mouse_leave_state", "");
    mEnterCursor = ReadCursorKind(table, "mouse_enter_cursor");
    mDisableFlags = ReadDisableFlags(table);
    // Visibility needs mRoot, so this must follow the visual lookup above.
    LoadVisibility(table);
    mTakeCursor = ReadCursorKind(table, "mouse_takeinv_cursor");
    mDisabledText = table.GetString("disable_text", "");
    LoadScreenLinks(table);
    mGripOffset = TPoint{ReadInt(table, "delta_cursor_x", 0), ReadInt(table, "delta_cursor_y", 0)};
    return true;
}

void GGameObject::Tick(int32_t) {}

void GGameObject::OnClick()
{
    // While clicks are enabled, the level first tries to take the object as a found item. If it
    // does, the click ends there.
    if (!(mDisableFlags & kClicksDisabled))
    {
        GIWorldLevel* level = CurrentWorldLevel();
        // The take action may have ended this object: nothing of it is touched afterwards.
        if (level && level->TakeFoundItem(this)) return;
    }
    // A remark follows only for an object with an accept list or an enter cursor above 0. A plain
    // object with neither stays silent; a cursor of 0 also counts as none here.
    if (mAcceptList.empty() && mEnterCursor <= 0) return;
    ShowDisabledRemark();
}

void GGameObject::ShowDisabledRemark() const
{
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    GHintTextPanel* panel = mediator.GetHintTextPanel();
    if (!panel) return;
    // A specific disabled text always wins over the hint-based key.
    if (!mDisabledText.IsEmpty())
    {
        panel->ShowText(mDisabledText);
        return;
    }
    const GFindItemsPanel* findItems = mediator.GetFindItemsPanel();
    const GHintSystem* hints = mediator.GetHintSystem();
    const str hint = hints ? hints->GetHintText() : str();
    // With hint text x, the key is dcfi_x while the find-items panel has entries and dc_x
    // otherwise. Without a hint system, the hint part is empty.
    panel->ShowText(FormatPattern(findItems && findItems->HasEntries() ? "dcfi_%s" : "dc_%s", hint));
}

bool GGameObject::OnDraggedClick(GGameObject*)
{
    return false;
}

bool GGameObject::HitTest(TPoint point, bool click)
{
    // An object is never hit without a visual, or while its visual's world visibility is off (for
    // example, under a hidden parent).
    if (!mRoot || !mRoot->GetWorld().visible) return false;
    // A click on a click-disabled object still hits when the object has an accept list or an enter
    // cursor above 0, so the press reaches OnClick and its remark. Hover tests (click false)
    // ignore the flag.
    if (click && (mDisableFlags & kClicksDisabled) && mAcceptList.empty() && mEnterCursor <= 0) return false;
    // Only whether the visual reports a hit node matters; which node it is does not.
    return mRoot->HitTestXY(float(point.x), float(point.y)) != nullptr;
}

void GGameObject::SetAction(GGameAction* action)
{
    // The current action is released without being deleted. The pushed-aside one, which may be
    // null, becomes current, and mPreviousAction is left empty.
    if (!action)
    {
        // The caller runs (and deletes) the action it takes out.
        (void)mAction.release();
        mAction = std::move(mPreviousAction);
        return;
    }
    // Setting the current action again does nothing; a reset to the same pointer would delete it.
    if (mAction.get() == action) return;
    // A reusable current action becomes the previous one, deleting the old previous one; only one
    // level is kept. A one-use action is deleted by the reset below.
    if (mAction && !mAction->IsOneUse()) mPreviousAction = std::move(mAction);
    mAction.reset(action);
}

bool GGameObject::IsSubItemsComplete() const
{
    // With 0 needed and 0 added, an object without sub-items counts as complete. Adding more than
    // needed makes this false.
    return mSubItemsAdded == mSubItemsNeeded;
}

bool GGameObject::IsAreaDropObject() const
{
    return false;
}

bool GGameObject::AcceptsOnHover(GNameId id) const
{
    // An empty hover list falls back to the drop accept list. A non-empty one decides alone and
    // may admit IDs the drop list lacks.
    if (mHoverAcceptList.empty()) return CanAccept(id);
    return std::find(mHoverAcceptList.begin(), mHoverAcceptList.end(), id) != mHoverAcceptList.end();
}

bool GGameObject::CanAccept(GNameId id) const
{
    return std::find(mAcceptList.begin(), mAcceptList.end(), id) != mAcceptList.end();
}

bool GGameObject::HasAcceptList() const
{
    return !mAcceptList.empty();
}

int32_t GGameObject::OnMessage(int32_t)
{
    return 0;
}

bool GGameObject::IsPickUp() const
{
    return false;
}

str GGameObject::GetInventoryState() const
{
    return mInventoryState;
}

TPoint GGameObject::GetGripOffset() const
{
    return mGripOffset;
}

void GGameObject::OnDroppedOn(GGameObject*) {}

void GGameObject::Receive(GGameObject* dropped)
{
    // A null drop only clears the last accepted ID: no sound is played and the list is unchanged.
    if (!dropped)
    {
        mLastAccepted = GNameId();
        return;
    }
    mLastAccepted = dropped->GetNameId();
    // A single-drag object is removed from the accept list (every copy of its ID), so it cannot be
    // accepted twice. A multi-drag object stays acceptable.
    if (!dropped->IsMultiDrag())
        mAcceptList.erase(std::remove(mAcceptList.begin(), mAcceptList.end(), dropped->GetNameId()),
                          mAcceptList.end());
    PlaySoundOnce("place_object");
}

bool GGameObject::OnMouseEnter()
{
    // A hover-disabled object changes neither its state nor the cursor, yet still reports the
    // event handled.
    if (mDisableFlags & kHoverDisabled) return true;
    if (mRoot && !mEnterState.IsEmpty()) GVObject::SetState(mRoot, mEnterState, -1);
    GIWorldLevel* level = CurrentWorldLevel();
    // While something is carried, only the accept cursor is considered, and only when the hover
    // check admits it. Otherwise the enter cursor (0..9) wins over the has-accept-list cursor.
    if (GGameObject* dragged = level ? level->GetDragObject() : nullptr)
    {
        if (AcceptsOnHover(dragged->GetNameId()) && GetCursorKind() != kCursorAccepts)
            SetCursorKind(kCursorAccepts);
    }
    else if (mEnterCursor >= 0 && mEnterCursor <= 9)
        SetCursorKind(mEnterCursor);
    else if (!mAcceptList.empty())
        SetCursorKind(kCursorHasAcceptList);
    return true;
}

void GGameObject::ShowLeaveCursor()
{
    GIWorldLevel* level = CurrentWorldLevel();
    const int kind = level && level->GetDragObject() ? kCursorCarries : kCursorNormal;
    if (GetCursorKind() != kind) SetCursorKind(kind);
}

bool GGameObject::OnMouseLeave()
{
    // The leave state and cursor apply even to hover-disabled objects, which OnMouseEnter skips.
    if (mRoot && !mLeaveState.IsEmpty()) GVObject::SetState(mRoot, mLeaveState, -1);
    ShowLeaveCursor();
    return true;
}

void GGameObject::Start() {}

void GGameObject::ApplyStartState()
{
    // Called on every show of the screen, so a start state set by a script or restored from "nns"
    // is applied again each time.
    if (mRoot && !mStartState.IsEmpty()) GVObject::SetState(mRoot, mStartState, -1);
}

void GGameObject::PreDestroy() {}

GVObject* GGameObject::FindChildVisual(const str& name) const
{
    return mRoot ? GVObject::FindChild(mRoot, name) : nullptr;
}

void GGameObject::SaveState(TiXmlElement* element)
{
    if (!element) return;
    // "en", "emc", "md" and "dis_txt" are always written, and "v" whenever there is a visual. The
    // other fields are written only when they differ from their defaults.
    WriteIntAttribute(element, "en", mDisableFlags);
    if (!mLastAccepted.IsNull()) WriteStrAttribute(element, "last_acc", mLastAccepted.GetName());
    if (!mAcceptList.empty())
    {
        TiXmlElement accepts("can_acc");
        for (size_t i = 0; i < mAcceptList.size(); ++i)
        {
            // Null entries keep their place in the numbering.
            if (mAcceptList[i].IsNull()) continue;
            // Attributes are numbered by list position: for the list [door, null, key], the
            // attributes written are a1=door and a3=key.
            accepts.SetAttribute(FormatPattern("a%d", int(i + 1)).CStr(), mAcceptList[i].GetName().CStr());
        }
        element->InsertEndChild(accepts);
    }
    WriteIntAttribute(element, "emc", mEnterCursor);
    // The local visibility is saved, not the world one, so a hidden parent does not make the
    // object load hidden.
    if (mRoot) WriteIntAttribute(element, "v", mRoot->GetLocal().visible ? 1 : 0);
    WriteIntAttribute(element, "md", mMultiDrag ? 1 : 0);
    if (!mStartState.IsEmpty()) WriteStrAttribute(element, "nns", mStartState);
    if (mDescriptionIndex != 0) WriteIntAttribute(element, "desc_ind", mDescriptionIndex);
    if (mUsed) WriteIntAttribute(element, "adac", 1);
    WriteStrAttribute(element, "dis_txt", mDisabledText);
    if (mGoalsDone > 0) WriteIntAttribute(element, "goals_done", mGoalsDone);
}

void GGameObject::CountGoalDone()
{
    // The count stops at the int32 maximum instead of wrapping.
    if (mGoalsDone < std::numeric_limits<int32_t>::max()) ++mGoalsDone;
}

bool GGameObject::LoadState(const TiXmlElement* element)
{
    // No element leaves the state as loaded and still counts as success.
    if (!element) return true;
    str text;
    ReadSavedIntOr(element, "en", 0, kFullyDisabled, 0, mDisableFlags);
    if (ReadStrAttribute(element, "last_acc", text) && !text.IsEmpty())
        mLastAccepted = GNameIdRegistry::Instance().GetId(text);
    // The accept list is rebuilt from the save alone. Attribute names are ignored and document
    // order decides, so gaps close up: a1=door and a3=key give [door, key].
    mAcceptList.clear();
    if (const TiXmlElement* accepts = element->FirstChildElement("can_acc"))
        for (const TiXmlAttribute* attribute = accepts->FirstAttribute(); attribute;
             attribute = attribute->Next())
        {
            const GNameId id = GNameIdRegistry::Instance().GetId(str(attribute->Value()));
            // Names the registry maps to the null ID are dropped.
            if (!id.IsNull()) mAcceptList.push_back(id);
        }
    ReadSavedInt(element, "emc", -1, 9, mEnterCursor);
    bool visible = false;
    // Visibility is restored only when the save has "v" and the object has a visual, so Load must
    // have run before this.
    if (mRoot && ReadSavedFlag(element, "v", visible)) GVObject::SetVisible(mRoot, visible);
    ReadSavedFlagOr(element, "md", false, mMultiDrag);
    // A missing "nns" keeps the start state the object already has.
    if (ReadStrAttribute(element, "nns", text)) mStartState = text;
    // Any number: it only names the label of the item's description.
    ReadSavedIntOr(element, "desc_ind", std::numeric_limits<int32_t>::min(),
                   std::numeric_limits<int32_t>::max(), 0, mDescriptionIndex);
    ReadSavedFlagOr(element, "adac", false, mUsed);
    // The one-use action ran before the save.
    if (mUsed) mAction.reset();
    if (ReadStrAttribute(element, "dis_txt", text)) mDisabledText = text;
    ReadSavedIntOr(element, "goals_done", 0, std::numeric_limits<int32_t>::max(), 0, mGoalsDone);
    return true;
}

void GGameObject::AddSubItem(GVObject* itemVisual, const str& state)
{
    // The count rises before the counter text is built. With 3 needed, successive pieces show 1 /
    // 3, 2 / 3 and 3 / 3.
    ++mSubItemsAdded;
    // The counter is optional: a missing "ict" child, or one that is not a text visual, is
    // skipped.
    if (auto* counter = TypeCast<GVITextObject>(FindChildVisual("ict")))
        counter->SetText(FormatPattern("%d / %d", mSubItemsAdded, mSubItemsNeeded));
    if (itemVisual && mRoot)
    {
        GVObject::SetPositionXY(itemVisual, 0.0f, 0.0f);
        GVObject::SetDepth(itemVisual, 0.0f);
        // The piece is put under this object's root at its origin and depth 0, so it moves and
        // shows with the object.
        GVObject::AddChild(mRoot, itemVisual);
    }
    if (!state.IsEmpty()) SetVisualState(state);
}

void GGameObject::SetAcceptDrag(GNameId id)
{
    mAcceptList.clear();
    if (!id.IsNull()) mAcceptList.push_back(id);
}

void GGameObject::DetachVisual()
{
    // The visual is released without being deleted; having no parent now, it is deleted by the
    // destructor.
    if (mRoot && mRoot->GetParent()) (void)GVObject::RemoveChild(mRoot->GetParent(), mRoot).release();
}

void GGameObject::SetVisualState(const str& state)
{
    if (mRoot) GVObject::SetState(mRoot, state, -1);
}
