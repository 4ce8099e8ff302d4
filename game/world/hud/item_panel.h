#pragma once

// The inventory panel of the in-game HUD: the items the player holds, the one lifted into the hand
// and the slide that opens and closes the panel. Owned by the control window; the level and its Lua
// functions take items into it, drop and delete them, and save and restore it.

#include "core/str.h"
#include "game/flow/name_registry.h"

class GGameObject;
class TiXmlElement;

class GItemPanel
{
public:
    // The state a taken object plays when the script names none.
    static constexpr const char* kDefaultTakeState = "found";

    virtual ~GItemPanel() = default;

    // The object plays the state, then flies into a new slot; true when a slot was made.
    virtual bool TakeObject(GGameObject* object, const KV50::str& state) = 0;
    // The object plays the state (which carries its own flight) and lands in a new slot at its end.
    virtual bool TakeObjectWithState(GGameObject* object, const KV50::str& state) = 0;
    // The piece is collected into the held item of that name; false without it.
    virtual bool TakeItemToItem(GGameObject* piece, GNameId target) = 0;
    // The object goes straight into the hand (and becomes the level's dragged object).
    virtual bool Take(GGameObject* object) = 0;
    virtual bool HasItem(GNameId id) const = 0;
    // Removes a held item and deletes it from the level; false when it is not held.
    virtual bool RemoveItem(GGameObject* object) = 0;
    // Forget the held object and its drag record.
    virtual void ClearDrag() = 0;
    virtual void ResetDrag() = 0;
    virtual bool IsOpened() const = 0;
    // Opens or closes with the slide; false when it is so already.
    virtual bool SetOpened(bool opened) = 0;
    // Every held object enabled and visible.
    virtual void ResetSlots() = 0;
    // "item_panel" and "drag_obj" under the root.
    virtual void SaveState(TiXmlElement* root) const = 0;
    virtual bool LoadState(const TiXmlElement* root) = 0;
    virtual void SaveDragObject(TiXmlElement* root) const = 0;
    virtual bool LoadDragObject(const TiXmlElement* root) = 0;
};
