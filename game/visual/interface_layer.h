#pragma once

// The interface layer: an engine window (the window type "GVLayer") that shows trees of visual
// objects loaded from description files, binds controls to objects of those trees and runs Lua
// functions when the player points at, presses or releases objects, presses keys, or when a named
// state of an object ends. It is described by a Lua style table ("timer", "invalidate_screen",
// "allow_keys", "mouse_handle", "key_handle", "focus", "objects", "messages"). Every Lua command of
// a layer waits in a queue and runs on the layer's next timer tick, after the objects were stepped.
// The game's front-end windows derive from it. Main thread only.

#include "core/str.h"
#include "game/visual/control_container.h"
#include "game/visual/visual_manager.h"
#include "ui/window.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

class GVLayerLuaCommands;
class GVObject;

struct lua_State;

class GQWVInterfaceLayer : public KV50::TWindow
{
public:
    // Registers the layer's Lua globals when the window script's state does not have them yet.
    GQWVInterfaceLayer();
    // Deletes the command runner first (its destroy function sees every object), then the trees.
    ~GQWVInterfaceLayer() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // Reads the description: objects, controls and bindings; sets the start states, takes the focus
    // when asked to and starts the timer.
    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    void Draw() override;
    // Steps the objects by the timer period, then runs the queued commands.
    bool OnTimer() override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseButton(KV50::TPoint point, int code) override;
    bool OnMouseUp(KV50::TPoint point) override;
    // Never consumes the movement.
    bool OnMouseMove(KV50::TPoint point) override;
    bool OnChar(const KV50::str& character) override;
    bool OnKeyDown(int8_t key, int modifiers) override;
    bool OnKeyUp(int8_t key) override;

    // Called at the end of the initialisation, before the timer starts.
    virtual void OnLayerReady() {}
    // Queue the function bound to the object for the event; true when one was bound.
    virtual bool OnObjectMouseLeave(GVObject* object);
    virtual bool OnObjectMouseEnter(GVObject* object);
    virtual bool OnObjectMouseDown(GVObject* object);
    virtual bool OnObjectMouseUp(GVObject* object);
    virtual bool OnObjectMousePress(GVObject* object);
    virtual void CreateLuaCommands();

    // The top-level object of that name.
    GVObject* FindLayerObject(const KV50::str& name) const;
    // The first object of that name in the owner's tree; null when the owner is missing.
    GVObject* FindObject(const KV50::str& owner, const KV50::str& name) const;
    // The object hit at the point: the last top-level tree whose hit is at least as deep as the
    // trees accepted before it.
    GVObject* FindObjectAt(KV50::TPoint point) const;
    // Takes the tree (owned from now on): registered with the manager, listed and named.
    void AddObject(std::unique_ptr<GVObject> root);

    GVControlContainer& GetControls() { return mControls; }
    GVManager& GetManager() { return *mManager; }
    GVLayerLuaCommands* GetLuaCommands() const { return mCommands.get(); }
    const std::vector<std::unique_ptr<GVObject>>& GetObjects() const { return mObjects; }
    int GetTimerPeriod() const { return mTimerPeriod; }
    GVObject* GetHovered() const { return mHovered; }
    GVObject* GetPressed() const { return mPressed; }
    void SetMouseBlocked(bool blocked) { mMouseBlocked = blocked; }
    void SetKeysBlocked(bool blocked) { mKeysBlocked = blocked; }
    void SetInputBlocked(bool blocked) { mInputBlocked = blocked; }
    bool IsInputBlocked() const { return mInputBlocked; }
    KV50::TPoint GetLastPointer() const { return mLastPointer; }

    // Puts the layer's Lua globals ("SetStateVO" and the others) into the state.
    static void RegisterLuaFunctions(lua_State* state);
    // The layer of that name below the top modal window (itself included), or null.
    static GQWVInterfaceLayer* FindLayer(const KV50::str& name);

private:
    void ChangeHover(GVObject* hit);
    void LoadObjects(const KV50::TWindowStyle& style);

    std::vector<std::unique_ptr<GVObject>> mObjects;
    std::map<KV50::str, GVObject*> mIndex;
    std::unique_ptr<GVManager> mManager;
    std::vector<std::pair<GVObject*, KV50::str>> mStartStates;
    bool mInvalidate = false;
    int mTimerPeriod = 16;
    bool mMouseBlocked = false;
    bool mKeysBlocked = false;
    bool mInputBlocked = false;
    KV50::TPoint mLastPointer;
    GVObject* mHovered = nullptr;
    GVObject* mPressed = nullptr;
    std::unique_ptr<GVLayerLuaCommands> mCommands;
    GVControlContainer mControls;
};
