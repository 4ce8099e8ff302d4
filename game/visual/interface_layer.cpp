/*
 * A window that shows root visual objects loaded from its style, steps them on a timer and turns
 * pointer and key input into events for its Lua commands. PostChildrenInit reads the style in
 * order: LoadObjects loads, places and indexes each root and its controls, the messages table
 * binds the commands, and only then are start states applied and the timer started. Mouse input
 * goes to the controls first, then to a depth-ordered hit test that drives hover, down, up and
 * press events. Free Lua functions find a layer by name under the top modal window and change its
 * objects or its blocking flags.
 */
#include "game/visual/interface_layer.h"

#include "core/class_kind.h"
#include "game/visual/controls.h"
#include "game/visual/layer_lua_commands.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/window_style.h"
#include "ui/modal_window.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

using KV50::str;
using KV50::TClassToken;
using KV50::TLuaTable;
using KV50::TPoint;
using KV50::TWindow;
using KV50::TWindowManager;
using KV50::TWindowStyle;

namespace
{

// Hit tests accept nothing below this depth.
constexpr float kFirstThreshold = -1000.0f;

// ---- Lua globals ------------------------------------------------------------------------------

GVObject* FindLayerObject(const str& layerName, const str& object, const str& sub)
{
    GQWVInterfaceLayer* layer = GQWVInterfaceLayer::FindLayer(layerName);
    if (layer == nullptr)
    {
        return nullptr;
    }
    // An empty sub names a root object of the layer by its index name; otherwise sub is looked up
    // under that root.
    return sub.IsEmpty() ? layer->FindLayerObject(object) : layer->FindObject(object, sub);
}

bool SetStateVO(const str& layer, const str& object, const str& sub, const str& state)
{
    GVObject* found = FindLayerObject(layer, object, sub);
    return found != nullptr && GVObject::SetState(found, state, -1);
}

bool SetVisibleVO(const str& layer, const str& object, const str& sub, bool visible)
{
    GVObject* found = FindLayerObject(layer, object, sub);
    // The result only tells Lua whether the object was found, here as in SetPosVO.
    GVObject::SetVisible(found, visible);
    return found != nullptr;
}

bool SetPosVO(const str& layer, const str& object, const str& sub, double x, double y)
{
    GVObject* found = FindLayerObject(layer, object, sub);
    GVObject::SetPositionXY(found, float(x), float(y));
    return found != nullptr;
}

bool SetTextVO(const str& layer, const str& object, const str& sub, const str& text)
{
    // TypeCast gives null for an object that is not a text object, so such an object also returns
    // false.
    GVITextObject* found = TypeCast<GVITextObject>(FindLayerObject(layer, object, sub));
    if (found == nullptr)
    {
        return false;
    }
    found->SetText(text);
    return true;
}

bool SetBlockMouseMessageVO(const str& name, bool block)
{
    GQWVInterfaceLayer* layer = GQWVInterfaceLayer::FindLayer(name);
    if (layer == nullptr)
    {
        return false;
    }
    layer->SetMouseBlocked(block);
    // The hover follows at once: an object under a pointer that stood still is entered or left now.
    layer->OnMouseMove(layer->GetLastPointer());
    return true;
}

bool SetBlockKeyMessageVO(const str& name, bool block)
{
    GQWVInterfaceLayer* layer = GQWVInterfaceLayer::FindLayer(name);
    if (layer != nullptr)
    {
        layer->SetKeysBlocked(block);
    }
    return layer != nullptr;
}

bool SetBlockLayerInput(const str& name, bool block)
{
    GQWVInterfaceLayer* layer = GQWVInterfaceLayer::FindLayer(name);
    if (layer != nullptr)
    {
        layer->SetInputBlocked(block);
    }
    return layer != nullptr;
}

bool SetEnableControl(const str& name, const str& control, bool enable)
{
    GQWVInterfaceLayer* layer = GQWVInterfaceLayer::FindLayer(name);
    // Without the layer or a control of that name nothing changes and Lua gets false.
    GVControl* found = layer != nullptr ? layer->GetControls().FindControl(control) : nullptr;
    if (found != nullptr)
    {
        found->SetEnabled(enable);
    }
    return found != nullptr;
}

void RegisterWithWindowScript()
{
    TWindowManager* manager = TWindowManager::GetInstance();
    KV50::TWindowScript* script = manager != nullptr ? manager->GetWindowScript() : nullptr;
    if (script == nullptr)
    {
        return;
    }
    // Once per Lua state: a new window script gets them again.
    if (!script->HasFunction("SetStateVO"))
    {
        // HasFunction on the first name stands for all eight bindings, since RegisterLuaFunctions
        // binds them together.
        GQWVInterfaceLayer::RegisterLuaFunctions(script->GetRootState());
    }
}

} // namespace

void GQWVInterfaceLayer::RegisterLuaFunctions(lua_State* state)
{
    KV50::BindLuaFunction(state, "SetStateVO", &SetStateVO);
    KV50::BindLuaFunction(state, "SetVisibleVO", &SetVisibleVO);
    KV50::BindLuaFunction(state, "SetPosVO", &SetPosVO);
    KV50::BindLuaFunction(state, "SetTextVO", &SetTextVO);
    KV50::BindLuaFunction(state, "SetBlockMouseMessageVO", &SetBlockMouseMessageVO);
    KV50::BindLuaFunction(state, "SetBlockKeyMessageVO", &SetBlockKeyMessageVO);
    KV50::BindLuaFunction(state, "SetBlockLayerInput", &SetBlockLayerInput);
    KV50::BindLuaFunction(state, "SetEnableControl", &SetEnableControl);
}

GQWVInterfaceLayer* GQWVInterfaceLayer::FindLayer(const str& name)
{
    TWindowManager* manager = TWindowManager::GetInstance();
    // Only the top modal window is searched, so a layer under any other window is not found from
    // Lua.
    TWindow* top = manager != nullptr ? manager->GetTopModal() : nullptr;
    TWindow* window = top != nullptr ? top->FindChild(name) : nullptr;
    // IsKindOf guards the static_cast: a child with that name that is not an interface layer gives
    // null.
    if (window == nullptr || !window->IsKindOf(ClassId()))
    {
        return nullptr;
    }
    return static_cast<GQWVInterfaceLayer*>(window);
}

// ---- Life -------------------------------------------------------------------------------------

GQWVInterfaceLayer::GQWVInterfaceLayer() : mManager(std::make_unique<GVManager>())
{
    // Each new layer makes sure the Lua globals above exist in the current window script.
    RegisterWithWindowScript();
}

GQWVInterfaceLayer::~GQWVInterfaceLayer()
{
    // The destroy function runs while every object still exists.
    mCommands.reset();
    // Hover and press pointers are cleared before the objects they point to are destroyed.
    mHovered = nullptr;
    mPressed = nullptr;
    for (std::unique_ptr<GVObject>& object : mObjects)
    {
        // Releases the textures loaded by hand in PostChildrenInit before each object goes.
        GVObject::LoadTexturesManual(object.get(), false);
        object.reset();
    }
    mObjects.clear();
    mIndex.clear();
}

KV_DEFINE_CLASS_ID(GQWVInterfaceLayer)
KV_DEFINE_KIND_OF(GQWVInterfaceLayer, TWindow)

TWindow* GQWVInterfaceLayer::Create()
{
    return new GQWVInterfaceLayer();
}

const char* GQWVInterfaceLayer::GetClassName() const
{
    return "GQWVInterfaceLayer";
}

// ---- Description ------------------------------------------------------------------------------

void GQWVInterfaceLayer::PostChildrenInit(const TWindowStyle& style)
{
    TWindow::PostChildrenInit(style);
    mStartStates.clear();
    // OnTimer advances the manager by this period on each tick; it is 16 unless the style gives
    // "timer".
    mTimerPeriod = style.GetInt("timer", 16);
    mInvalidate = style.GetBool("invalidate_screen", false);
    const bool allowKeys = style.GetBool("allow_keys", false);
    // Mouse and key events reach objects only when the style sets mouse_handle or key_handle.
    mMouseBlocked = !style.GetBool("mouse_handle", false);
    mKeysBlocked = !style.GetBool("key_handle", false);
    const bool focus = style.GetBool("focus", false);
    // LoadObjects fills mStartStates, which the loop below consumes and empties.
    LoadObjects(style);
    if (std::unique_ptr<TLuaTable> messages{style.GetTable("messages")}; messages && messages->IsTable())
    {
        CreateLuaCommands();
        mCommands->Load(*messages);
    }
    // After the bindings, so that the end of a start state reaches its command.
    for (auto& [object, state] : mStartStates)
    {
        GVObject::LoadTexturesManual(object, true);
        if (!state.IsEmpty())
        {
            GVObject::SetState(object, state, -1);
        }
    }
    mStartStates.clear();
    if (allowKeys || focus)
    {
        // allow_keys or focus makes the window focusable; only focus also takes the focus now.
        SetProtectedFlags(KV50::kWindowFocusable, true);
    }
    if (focus)
    {
        if (TWindowManager* manager = TWindowManager::GetInstance())
        {
            manager->SetFocus(this);
        }
        if (KV50::TModalWindow* modal = GetModalParent())
        {
            modal->SetFocusWindow(this);
        }
    }
    OnLayerReady();
    // The timer starts last, once objects, commands and start states are in place.
    StartTimer(mTimerPeriod, 1);
}

void GQWVInterfaceLayer::LoadObjects(const TWindowStyle& style)
{
    std::unique_ptr<TLuaTable> objects{style.GetTable("objects")};
    if (objects == nullptr || !objects->IsTable())
    {
        return;
    }
    for (const auto& [key, entry] : objects->GetTableEntries())
    {
        // Entries without a file or a name are skipped, as are files the factory cannot load;
        // use_preload defaults to true.
        const str file = entry->GetString("file");
        const str name = entry->GetString("name");
        if (file.IsEmpty() || name.IsEmpty())
        {
            continue;
        }
        std::unique_ptr<GVObject> root =
            GQWVFactory::Instance().Load(file, entry->GetBool("use_preload", true));
        if (root == nullptr)
        {
            continue;
        }
        GVObject* object = root.get();
        object->SetName(name);
        // Missing x, y and z read as 0; the object is visible unless start_visible is false.
        GVObject::SetPositionXY(object, float(entry->GetNumber("x", 0)), float(entry->GetNumber("y", 0)));
        GVObject::SetDepth(object, float(entry->GetNumber("z", 0)));
        GVObject::SetVisible(object, entry->GetBool("start_visible", true));
        // The start state defaults to "normal"; an empty start_state only loads textures in
        // PostChildrenInit.
        mStartStates.emplace_back(object, entry->GetString("start_state", "normal"));
        AddObject(std::move(root));
        std::unique_ptr<TLuaTable> controls{entry->GetTable("controls")};
        if (controls == nullptr || !controls->IsTable())
        {
            continue;
        }
        for (const auto& [controlName, controlEntry] : controls->GetTableEntries())
        {
            // A control is kept only when its type can be created, its named child exists under
            // this root and InitFromTable succeeds.
            std::unique_ptr<GVControl> control = CreateControl(controlEntry->GetString("type"));
            GVObject* target = GVObject::FindChild(object, controlName);
            if (control != nullptr && target != nullptr && control->InitFromTable(target, *controlEntry))
            {
                mControls.AddControl(std::move(control));
            }
        }
    }
}

void GQWVInterfaceLayer::AddObject(std::unique_ptr<GVObject> root)
{
    if (root == nullptr)
    {
        return;
    }
    GVObject* object = root.get();
    // Each root is attached to the layer's own manager, the one OnTimer updates and Draw draws.
    GVObject::AttachToManager(object, mManager.get());
    mObjects.push_back(std::move(root));
    // A name given twice stays with the first object; the later one is still drawn and hit.
    mIndex.emplace(object->GetName(), object);
}

void GQWVInterfaceLayer::CreateLuaCommands()
{
    if (mCommands == nullptr)
    {
        // Made at most once, so a later call reuses the same commands.
        mCommands = std::make_unique<GVLayerLuaCommands>(this);
    }
}

GVObject* GQWVInterfaceLayer::FindLayerObject(const str& name) const
{
    auto it = mIndex.find(name);
    return it != mIndex.end() ? it->second : nullptr;
}

GVObject* GQWVInterfaceLayer::FindObject(const str& owner, const str& name) const
{
    GVObject* root = FindLayerObject(owner);
    return root != nullptr ? GVObject::FindChild(root, name) : nullptr;
}

// ---- Frame ------------------------------------------------------------------------------------

bool GQWVInterfaceLayer::OnTimer()
{
    // Steps by the period whatever time really passed, so that animations never jump.
    mManager->Update(mTimerPeriod);
    // With invalidate_screen set, each tick also invalidates the window manager after the update.
    if (mInvalidate)
    {
        if (TWindowManager* manager = TWindowManager::GetInstance())
        {
            manager->Invalidate();
        }
    }
    if (mCommands != nullptr)
    {
        // Pending commands run once per tick, after the objects were updated.
        mCommands->RunPending();
    }
    return true;
}

void GQWVInterfaceLayer::Draw()
{
    TWindow::Draw();
    // The window's own drawing comes first, the objects after it.
    mManager->Draw(nullptr);
}

// ---- Pointer ----------------------------------------------------------------------------------

GVObject* GQWVInterfaceLayer::FindObjectAt(TPoint point) const
{
    // Every root is asked in the order added; a hit wins when its depth reaches the bar, which
    // then becomes the winning root's depth, so at equal depth a later root takes over. Example:
    // two roots both at z 0 that both hit give the second one's hit.
    float threshold = kFirstThreshold;
    GVObject* result = nullptr;
    for (const std::unique_ptr<GVObject>& object : mObjects)
    {
        GVObject* hit = object->HitTestXY(float(point.x), float(point.y));
        if (hit != nullptr && hit->GetWorld().delta_z >= threshold)
        {
            result = hit;
            threshold = object->GetWorld().delta_z;
        }
    }
    return result;
}

void GQWVInterfaceLayer::ChangeHover(GVObject* hit)
{
    // A move within the same object posts nothing; a change posts the old object's leave before
    // the new one's enter.
    GVObject* hovered = mHovered;
    if (hovered != nullptr && hit != hovered)
    {
        OnObjectMouseLeave(hovered);
    }
    if (hit != nullptr && hit != hovered)
    {
        OnObjectMouseEnter(hit);
    }
    mHovered = hit;
}

bool GQWVInterfaceLayer::OnMouseDown(TPoint point)
{
    if (mInputBlocked)
    {
        return false;
    }
    // Controls see the press before the mouse block is checked, so a blocked layer still works its
    // controls.
    if (mControls.OnMouseDown(point))
    {
        return true;
    }
    if (mMouseBlocked)
    {
        return false;
    }
    GVObject* hit = FindObjectAt(point);
    ChangeHover(hit);
    // A press on empty space clears mPressed.
    mPressed = hit;
    return hit != nullptr && OnObjectMouseDown(hit);
}

bool GQWVInterfaceLayer::OnMouseButton(TPoint, int)
{
    // Other buttons are ignored.
    return false;
}

bool GQWVInterfaceLayer::OnMouseUp(TPoint point)
{
    if (mInputBlocked)
    {
        return false;
    }
    if (mControls.OnMouseUp(point))
    {
        return true;
    }
    if (mMouseBlocked)
    {
        return false;
    }
    GVObject* hit = FindObjectAt(point);
    ChangeHover(hit);
    const bool result = hit != nullptr && OnObjectMouseUp(hit);
    // A press event follows only when the release is still on the pressed object, which
    // OnMouseMove drops once the pointer leaves it; mPressed is cleared before the event is
    // posted.
    if (mPressed != nullptr && mPressed->HitTestXY(float(point.x), float(point.y)) != nullptr)
    {
        GVObject* pressed = mPressed;
        mPressed = nullptr;
        const bool press = OnObjectMousePress(pressed);
        // The release counts as handled if either the up or the press event was taken.
        return result || press;
    }
    return result;
}

bool GQWVInterfaceLayer::OnMouseMove(TPoint point)
{
    if (mInputBlocked)
    {
        return false;
    }
    // Stored before the mouse block is checked, so SetBlockMouseMessageVO can replay the last
    // position when it changes a block.
    mLastPointer = point;
    mControls.OnMouseMove(point);
    if (mMouseBlocked)
    {
        return false;
    }
    // Leaving the pressed object cancels the press, even when the pointer comes back.
    if (mPressed != nullptr && mPressed->HitTestXY(float(point.x), float(point.y)) == nullptr)
    {
        mPressed = nullptr;
    }
    ChangeHover(FindObjectAt(point));
    // Moves are never reported as handled.
    return false;
}

bool GQWVInterfaceLayer::OnObjectMouseLeave(GVObject* object)
{
    // Each object event goes to the Lua commands; without a messages table none is handled.
    return mCommands != nullptr && mCommands->PostMouseEvent(GVLayerLuaCommands::kMouseLeave, object);
}

bool GQWVInterfaceLayer::OnObjectMouseEnter(GVObject* object)
{
    return mCommands != nullptr && mCommands->PostMouseEvent(GVLayerLuaCommands::kMouseEnter, object);
}

bool GQWVInterfaceLayer::OnObjectMouseDown(GVObject* object)
{
    return mCommands != nullptr && mCommands->PostMouseEvent(GVLayerLuaCommands::kMouseDown, object);
}

bool GQWVInterfaceLayer::OnObjectMouseUp(GVObject* object)
{
    return mCommands != nullptr && mCommands->PostMouseEvent(GVLayerLuaCommands::kMouseUp, object);
}

bool GQWVInterfaceLayer::OnObjectMousePress(GVObject* object)
{
    return mCommands != nullptr && mCommands->PostMouseEvent(GVLayerLuaCommands::kMousePress, object);
}

// ---- Keys -------------------------------------------------------------------------------------

bool GQWVInterfaceLayer::OnKeyDown(int8_t key, int)
{
    // Keys need both blocks off and a messages table.
    if (mInputBlocked || mKeysBlocked || mCommands == nullptr)
    {
        return false;
    }
    // Widened with its sign, so that the engine's negative codes match negative "key" values.
    return mCommands->PostKeyEvent(GVLayerLuaCommands::kKeyDown, int(key));
}

bool GQWVInterfaceLayer::OnKeyUp(int8_t key)
{
    if (mInputBlocked || mKeysBlocked || mCommands == nullptr)
    {
        return false;
    }
    return mCommands->PostKeyEvent(GVLayerLuaCommands::kKeyUp, int(key));
}

bool GQWVInterfaceLayer::OnChar(const str& character)
{
    if (!mInputBlocked && !mKeysBlocked)
    {
        // Typed characters go only to the controls and are never reported as handled.
        mControls.OnChar(character);
    }
    return false;
}
