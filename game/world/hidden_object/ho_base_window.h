#pragma once

// The common window of the hidden-object mode: it loads one scene of visual objects (the style's
// "xml"), runs a Lua script of its own (the style's "logic_script") and tells that script about the
// pointer by object name through the call-outs "OnMouseDown", "OnMouseUp", "OnMouseIn", "OnMouseOut"
// and "OnInit", which the script must define: a call-out that cannot run ends the program. The script
// drives the scene through the window's Lua functions, which know objects by the ids of the window's
// handle registry. Used as it is by scripts, and as the base of the map and the search window. Its
// scene's "time_loc%d" texts show the locations' statuses and best times. Main thread only.

#include "core/vector.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/world/hidden_object/ho_object_handles.h"
#include "ui/window.h"

#include <memory>

namespace KV50
{
class TScript;
}

class GHOLuaApi;
class GVObject;

class GHOBaseWindow : public KV50::TWindow
{
public:
    static constexpr int32_t kStep = 16;

    GHOBaseWindow();
    // The ids are forgotten, then the scene and the script go.
    ~GHOBaseWindow() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // Script, scene, Lua functions, the 16 ms timer, "OnInit", then the location statuses.
    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    void Draw() override;
    // The scene steps 16 ms whatever time passed.
    bool OnTimer() override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseUp(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    bool OnMouseLeave() override { return false; }
    bool OnKeyDown(int8_t key, int modifiers) override;

    // The call-outs into the window's script, with the object's name and the point.
    virtual bool CallLuaMouseDown(GVObject* object, int x, int y);
    virtual void CallLuaMouseUp(GVObject* object, int x, int y);
    virtual void CallLuaMouseIn(GVObject* object, int x, int y);
    virtual void CallLuaMouseOut(GVObject* object, int x, int y);
    // "OnInit" with the window script's "ho_OpenPageBook".
    virtual void CallLuaInit();
    // The window's Lua functions as globals of the script.
    virtual void RegisterLua(KV50::TScript& script);
    // The object of that name in the scene; null without one.
    virtual GVObject* FindObject(const KV50::str& name);

    KV50::TScript& GetScript() { return *mScript; }
    GVManager& GetManager() { return mManager; }
    GVObject* GetSceneRoot() const { return mSceneRoot.get(); }
    GHOObjectHandles& GetHandles() { return mHandles; }
    GVObject* GetPressedObject() const { return mPressed; }
    GVObject* GetHoveredObject() const { return mHovered; }

    // Lua text in the window manager's window script.
    static void RunGlobalLua(const KV50::str& code);

protected:
    // The description through the visual factory (uncached), registered with the manager, every
    // object in "normal", manual textures loaded; null when it does not load.
    std::unique_ptr<GVObject> LoadTree(const KV50::str& path);
    // The style's "logic_script" in the window's script.
    void RunLogicScript(const KV50::TWindowStyle& style);
    void SetSceneRoot(std::unique_ptr<GVObject> root) { mSceneRoot = std::move(root); }
    // "time_loc0", "time_loc1", ... from "ho_level_id" and the location table.
    void ShowLocationStatuses();
    void SetPressedObject(GVObject* object) { mPressed = object; }
    void SetHoveredObject(GVObject* object) { mHovered = object; }
    GHOLuaApi& GetLuaApi() { return *mLuaApi; }
    // The scene root's hit test at the point.
    GVObject* HitScene(KV50::TPoint point) const;

private:
    GVManager mManager;
    std::unique_ptr<GVObject> mSceneRoot;
    GVObject* mPressed = nullptr;
    GVObject* mHovered = nullptr;
    GHOObjectHandles mHandles;
    std::unique_ptr<GHOLuaApi> mLuaApi;
    std::unique_ptr<KV50::TScript> mScript;
};
