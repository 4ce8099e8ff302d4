/*
 * Binds GHOLuaApi's member functions into a window script's Lua state so that the script acts on
 * its window through object ids. RegisterBase gives the calls every window shares. RegisterMap and
 * RegisterSearch add their window's calls and store that window, so the map and search calls do
 * nothing until their Register has run. Objects reach Lua only as ids of the window's handle
 * registry, and Object resolves them back.
 */
#include "game/world/hidden_object/ho_lua_api.h"

#include "game/flow/logical_mediator.h"
#include "game/visual/visual_object.h"
#include "game/world/hidden_object/ho_base_window.h"
#include "game/world/hidden_object/ho_location_table.h"
#include "game/world/hidden_object/ho_map_window.h"
#include "game/world/hidden_object/ho_search_window.h"
#include "game/world/player_feedback.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/script.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

using namespace KV50;

namespace
{

constexpr int kCursorGlass = 8;

} // namespace

void GHOLuaApi::RegisterBase(TScript& script)
{
    lua_State* state = script.GetRootState();
    if (!state) return;
    using A = GHOLuaApi;
    BindLuaMember(state, "RunGlobalScript", this, &A::RunGlobalScript);
    BindLuaMember(state, "SetStateObject", this, &A::SetStateObject);
    BindLuaMember(state, "GetStateObject", this, &A::GetStateObject);
    BindLuaMember(state, "GetObject", this, &A::GetObject);
    BindLuaMember(state, "SetZ", this, &A::SetZ);
}

void GHOLuaApi::RegisterMap(TScript& script, GHOMapWindow& map)
{
    lua_State* state = script.GetRootState();
    // Returning before mMap is set means that, without a state, the map calls keep doing nothing.
    if (!state) return;
    mMap = &map;
    using A = GHOLuaApi;
    BindLuaMember(state, "GetCurrentLocation", this, &A::GetCurrentLocation);
    BindLuaMember(state, "SetCurrentLocation", this, &A::SetCurrentLocation);
    BindLuaMember(state, "GetCountLocation", this, &A::GetCountLocation);
    BindLuaMember(state, "GetCountReadyLocation", this, &A::GetCountReadyLocation);
    BindLuaMember(state, "OnBackMouseUp", this, &A::OnBackMouseUp);
}

void GHOLuaApi::RegisterSearch(TScript& script, GHOSearchWindow& search)
{
    lua_State* state = script.GetRootState();
    if (!state) return;
    mSearch = &search;
    using A = GHOLuaApi;
    BindLuaMember(state, "FlyObject", this, &A::FlyObject);
    BindLuaMember(state, "SetCursorNormal", this, &A::SetCursorNormal);
    BindLuaMember(state, "SetCursorGlass", this, &A::SetCursorGlass);
    BindLuaMember(state, "SetCursorPositive", this, &A::SetCursorPositive);
    BindLuaMember(state, "ActivateSubLoc", this, &A::ActivateSubLoc);
    BindLuaMember(state, "HideActivateSubLoc", this, &A::HideActivateSubLoc);
    BindLuaMember(state, "FoundObject", this, &A::FoundObject);
    BindLuaMember(state, "HideObject", this, &A::HideObject);
    // SetSave goes into the window manager's global script, not this one. Being static, it finds
    // the running search window through the logical mediator when it is called and does not use
    // mSearch.
    TWindowManager* manager = TWindowManager::GetInstance();
    TWindowScript* global = manager ? manager->GetWindowScript() : nullptr;
    if (lua_State* globalState = global ? global->GetRootState() : nullptr)
        BindLuaFunction(globalState, "SetSave", &GHOLuaApi::SetSave);
}

GVObject* GHOLuaApi::Object(uint32_t id) const
{
    // Null for 0 and for unknown ids, which is why every caller below tests the result first.
    return mWindow.GetHandles().Find(id);
}

// ---- Every window -----------------------------------------------------------------------------------

void GHOLuaApi::RunGlobalScript(str code)
{
    GHOBaseWindow::RunGlobalLua(code);
}

void GHOLuaApi::SetStateObject(uint32_t object, str state)
{
    if (GVObject* visual = Object(object)) GVObject::SetState(visual, state, -1);
}

str GHOLuaApi::GetStateObject(uint32_t object)
{
    GVObject* visual = Object(object);
    const GVStateData* state = visual ? visual->GetStates().GetCurrentState() : nullptr;
    // An unknown id, or an object without a current state, answers an empty string.
    return state ? state->GetName() : str();
}

uint32_t GHOLuaApi::GetObject(str name)
{
    // When FindObject gives null, IdOf answers 0; any other object gets its id on the first
    // request.
    return mWindow.GetHandles().IdOf(mWindow.FindObject(name));
}

void GHOLuaApi::SetZ(uint32_t object, int32_t depth)
{
    // The integer depth from Lua becomes the float depth of the object.
    if (GVObject* visual = Object(object)) GVObject::SetDepth(visual, float(depth));
}

// ---- The map ----------------------------------------------------------------------------------------

int32_t GHOLuaApi::GetCurrentLocation()
{
    // The current location lives in the player's preferences and is 0 without a database or key.
    return HOProfileInt("ho_level_id", 0);
}

void GHOLuaApi::SetCurrentLocation(int32_t location)
{
    // Committed at once, so the choice is stored even when nothing else is saved.
    SetHOProfileInt("ho_level_id", location, true);
}

int32_t GHOLuaApi::GetCountLocation()
{
    return GHOLocationTable::kSize;
}

int32_t GHOLuaApi::GetCountReadyLocation()
{
    // Answers the table size, the same as GetCountLocation, so every location counts as ready.
    return GHOLocationTable::kSize;
}

void GHOLuaApi::OnBackMouseUp()
{
    // Null until RegisterMap has run.
    if (mMap) mMap->OnBackMouseUp();
}

// ---- The search window ------------------------------------------------------------------------------

void GHOLuaApi::FlyObject(uint32_t object, str state)
{
    if (GVObject* visual = Object(object); visual && mSearch) mSearch->FlyObject(visual, state);
}

void GHOLuaApi::SetCursorNormal()
{
    SetCursorKind(kCursorNormal);
}

void GHOLuaApi::SetCursorGlass()
{
    SetCursorKind(kCursorGlass);
}

void GHOLuaApi::SetCursorPositive()
{
    SetCursorKind(kCursorPositive);
    PlaySoundOnce("object_found");
}

void GHOLuaApi::ActivateSubLoc(int32_t index)
{
    if (mSearch) mSearch->ActivateSubLoc(index);
}

void GHOLuaApi::HideActivateSubLoc()
{
    if (mSearch) mSearch->HideActivateSubLoc();
}

void GHOLuaApi::FoundObject(uint32_t object)
{
    if (GVObject* visual = Object(object); visual && mSearch) mSearch->FoundObject(visual);
}

void GHOLuaApi::HideObject(uint32_t object)
{
    if (GVObject* visual = Object(object); visual && mSearch) mSearch->HideObject(visual);
}

void GHOLuaApi::SetSave(bool discard)
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    if (GHOSearchWindow* window = mediator ? mediator->GetHOWindow() : nullptr)
        window->SetDiscardProgress(discard);
}
