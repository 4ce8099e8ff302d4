#pragma once

// The Lua functions of the hidden-object windows, all in one place: those every window gives its
// script, the map window's five and the search window's, and "SetSave" of the window script. Objects
// come and go as the ids of the window's handle registry: 0 and ids the registry does not hold do
// nothing (GetStateObject answers ""). Numbers truncate toward zero. None raises a Lua error. Main
// thread only.

#include "core/str.h"

#include <cstdint>

namespace KV50
{
class TScript;
}

class GHOBaseWindow;
class GHOMapWindow;
class GHOSearchWindow;
class GVObject;

class GHOLuaApi
{
public:
    explicit GHOLuaApi(GHOBaseWindow& window) : mWindow(window) {}

    // RunGlobalScript, SetStateObject, GetStateObject, GetObject, SetZ.
    void RegisterBase(KV50::TScript& script);
    // GetCurrentLocation, SetCurrentLocation, GetCountLocation, GetCountReadyLocation, OnBackMouseUp.
    void RegisterMap(KV50::TScript& script, GHOMapWindow& map);
    // FlyObject, SetCursorNormal, SetCursorGlass, SetCursorPositive, ActivateSubLoc,
    // HideActivateSubLoc, FoundObject, HideObject; and SetSave in the window manager's window script,
    // where it acts on whichever search window is running when it is called.
    void RegisterSearch(KV50::TScript& script, GHOSearchWindow& search);

    // --- Every window --------------------------------------------------------------------------------
    void RunGlobalScript(KV50::str code);
    void SetStateObject(uint32_t object, KV50::str state);
    KV50::str GetStateObject(uint32_t object);
    uint32_t GetObject(KV50::str name);
    void SetZ(uint32_t object, int32_t depth);
    // --- The map ---------------------------------------------------------------------------------------
    int32_t GetCurrentLocation();
    void SetCurrentLocation(int32_t location);
    int32_t GetCountLocation();
    int32_t GetCountReadyLocation();
    void OnBackMouseUp();
    // --- The search window ------------------------------------------------------------------------------
    void FlyObject(uint32_t object, KV50::str state);
    void SetCursorNormal();
    void SetCursorGlass();
    void SetCursorPositive();
    void ActivateSubLoc(int32_t index);
    void HideActivateSubLoc();
    void FoundObject(uint32_t object);
    void HideObject(uint32_t object);
    // The running search window's discard-progress flag; nothing while none runs.
    static void SetSave(bool discard);

private:
    GVObject* Object(uint32_t id) const;

    GHOBaseWindow& mWindow;
    GHOMapWindow* mMap = nullptr;
    GHOSearchWindow* mSearch = nullptr;
};
