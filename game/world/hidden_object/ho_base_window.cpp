/*
 * Loads one scene tree of visual objects into the window's own visual manager, runs the window's
 * Lua script and reports pointer events to it by object name. PostChildrenInit fixes the order:
 * logic script, scene, the window's Lua functions, the fixed-step timer, "OnInit", then the
 * location texts. The mouse handlers share mPressed and mHovered, raw pointers into the scene tree
 * that mSceneRoot owns. The timer steps the manager and the window draws it over itself.
 */
#include "game/world/hidden_object/ho_base_window.h"

#include "core/str_format.h"
#include "game/flow/game_sound_manager.h"
#include "game/flow/lua_calls.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/world/hidden_object/ho_location_table.h"
#include "game/world/hidden_object/ho_lua_api.h"
#include "game/world/hud/hud_text.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/script.h"
#include "ui/lua/window_style.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

using namespace KV50;

namespace
{

// An empty name when there is no object or the object has no current state.
str CurrentStateName(const GVObject* object)
{
    const GVStateData* state = object ? object->GetStates().GetCurrentState() : nullptr;
    return state ? state->GetName() : str();
}

// Pads one-digit values with a zero, so 7 becomes "07" and 42 stays "42".
str TwoDigits(int32_t value)
{
    return FormatPattern(value < 10 ? "0%i" : "%i", value);
}

} // namespace

GHOBaseWindow::GHOBaseWindow()
    : mLuaApi(std::make_unique<GHOLuaApi>(*this)), mScript(std::make_unique<TScript>())
{
    mScript->UseMemoryReserve();
}

// mPressed and mHovered point into the tree that mSceneRoot owns. The resets free the scene before
// the script and the Lua API, the reverse of what member order alone would give.
GHOBaseWindow::~GHOBaseWindow()
{
    mHandles.Clear();
    mPressed = nullptr;
    mHovered = nullptr;
    mSceneRoot.reset();
    mScript.reset();
    mLuaApi.reset();
}

TClassToken GHOBaseWindow::ClassId()
{
    // The address of this static function is the class token, so it differs from every other
    // class's token.
    return reinterpret_cast<TClassToken>(&GHOBaseWindow::ClassId);
}

TWindow* GHOBaseWindow::Create()
{
    return new GHOBaseWindow();
}

const char* GHOBaseWindow::GetClassName() const
{
    return "GHOBaseWindow";
}

bool GHOBaseWindow::IsKindOf(TClassToken token) const
{
    return token == ClassId() || TWindow::IsKindOf(token);
}

void GHOBaseWindow::RunGlobalLua(const str& code)
{
    TWindowManager* manager = TWindowManager::GetInstance();
    // Does nothing when there is no window manager or the manager has no window script.
    if (TWindowScript* script = manager ? manager->GetWindowScript() : nullptr) script->DoLuaString(code);
}

std::unique_ptr<GVObject> GHOBaseWindow::LoadTree(const str& path)
{
    std::unique_ptr<GVObject> root = GQWVFactory::Instance().Load(path, false);
    if (!root) return nullptr;
    // Attaching the tree to mManager is what lets OnTimer's Update and Draw reach it.
    GVObject::AttachToManager(root.get(), &mManager);
    GVObject::SetState(root.get(), "normal", -1);
    GVObject::LoadTexturesManual(root.get(), true);
    return root;
}

void GHOBaseWindow::RunLogicScript(const TWindowStyle& style)
{
    const str path = style.GetString("logic_script", str());
    if (!path.IsEmpty()) RunScriptFile(mScript.get(), path);
}

void GHOBaseWindow::PostChildrenInit(const TWindowStyle& style)
{
    TWindow::PostChildrenInit(style);
    RunLogicScript(style);
    mSceneRoot = LoadTree(style.GetString("xml", str()));
    // Without a scene the window stops here: no Lua functions, no timer and no "OnInit".
    if (!mSceneRoot) return;
    RegisterLua(*mScript);
    StartTimer(kStep, 1);
    GMSoundManager::Instance().LoadPackages("null");
    // "OnInit" runs after RegisterLua, so the script can already call the window's functions.
    CallLuaInit();
    ShowLocationStatuses();
}

void GHOBaseWindow::ShowLocationStatuses()
{
    // The number of completed locations. With 2, time_loc0 and time_loc1 show their times,
    // time_loc2 is "un_locked" and every later text is "locked". The loop ends at the first index
    // that has no text object.
    const int completed = HOProfileInt("ho_level_id", 0);
    for (int index = 0;; ++index)
    {
        auto* text = TypeCast<GVTextObject>(FindObject(FormatPattern("time_loc%d", index)));
        if (!text) break;
        if (index < completed)
        {
            // A completed text already in "show" stays there; otherwise it goes to "complite".
            GVObject::SetState(text, CurrentStateName(text) == str("show") ? "show" : "complite", -1);
            int32_t minutes = 100;
            int32_t seconds = 59;
            // minutes and seconds go to GetTime by reference. 100 and 59 are what shows if GetTime
            // leaves them unchanged.
            GHOLocationTable::Instance().GetTime(index, minutes, seconds);
            text->SetText(HudText("complete_ho_loc", TwoDigits(minutes), TwoDigits(seconds)));
        }
        else
            GVObject::SetState(text, index == completed ? "un_locked" : "locked", -1);
    }
}

void GHOBaseWindow::Draw()
{
    TWindow::Draw();
    mManager.Draw(nullptr);
}

bool GHOBaseWindow::OnTimer()
{
    // Steps by kStep whatever time has passed, then asks the window manager to redraw.
    mManager.Update(kStep);
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
    return true;
}

GVObject* GHOBaseWindow::HitScene(TPoint point) const
{
    return mSceneRoot ? mSceneRoot->HitTestXY(float(point.x), float(point.y)) : nullptr;
}

bool GHOBaseWindow::OnMouseDown(TPoint point)
{
    // Remembered so that OnMouseUp reports a release only when it is over the same object.
    mPressed = HitScene(point);
    if (mPressed) CallLuaMouseDown(mPressed, point.x, point.y);
    return false;
}

bool GHOBaseWindow::OnMouseUp(TPoint point)
{
    GVObject* hit = HitScene(point);
    GVObject* pressed = mPressed;
    // Cleared on every release, whether or not the call-out runs.
    mPressed = nullptr;
    if (pressed && hit == pressed) CallLuaMouseUp(pressed, point.x, point.y);
    return false;
}

bool GHOBaseWindow::OnMouseMove(TPoint point)
{
    GVObject* hit = HitScene(point);
    // There are no call-outs while the pointer stays over the same object or over nothing. On a
    // change, the old object gets "OnMouseOut" before the new one gets "OnMouseIn".
    if (hit == mHovered) return false;
    GVObject* old = mHovered;
    mHovered = hit;
    if (old) CallLuaMouseOut(old, point.x, point.y);
    if (hit) CallLuaMouseIn(hit, point.x, point.y);
    return false;
}

bool GHOBaseWindow::OnKeyDown(int8_t, int)
{
    return false;
}

bool GHOBaseWindow::CallLuaMouseDown(GVObject* object, int x, int y)
{
    // A null object is reported with an empty name.
    return CallLuaFunctionBoolTextXY(mScript.get(), "OnMouseDown", object ? object->GetName() : str(), x, y);
}

void GHOBaseWindow::CallLuaMouseUp(GVObject* object, int x, int y)
{
    CallLuaFunctionTextXY(mScript.get(), "OnMouseUp", object ? object->GetName() : str(), x, y);
}

void GHOBaseWindow::CallLuaMouseIn(GVObject* object, int x, int y)
{
    CallLuaFunctionTextXY(mScript.get(), "OnMouseIn", object ? object->GetName() : str(), x, y);
}

void GHOBaseWindow::CallLuaMouseOut(GVObject* object, int x, int y)
{
    CallLuaFunctionTextXY(mScript.get(), "OnMouseOut", object ? object->GetName() : str(), x, y);
}

void GHOBaseWindow::CallLuaInit()
{
    TWindowManager* manager = TWindowManager::GetInstance();
    TWindowScript* global = manager ? manager->GetWindowScript() : nullptr;
    // 0 when there is no window manager or window script. ToInteger turns the Lua number into an
    // int32.
    const double page = global ? global->GetNumber("ho_OpenPageBook") : 0.0;
    CallLuaFunctionWithInt(mScript.get(), "OnInit", LuaBinding::ToInteger<int32_t>(page));
}

void GHOBaseWindow::RegisterLua(TScript& script)
{
    mLuaApi->RegisterBase(script);
}

GVObject* GHOBaseWindow::FindObject(const str& name)
{
    return mSceneRoot ? GVObject::FindChild(mSceneRoot.get(), name) : nullptr;
}
