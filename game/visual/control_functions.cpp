/*
 * Gives Lua scripts access to controls by name. Each function looks up its control in the "main"
 * interface layer at the moment it is called, so layers and controls may change between calls.
 * When the layer, the name or the right kind of control is missing, getters return -1, false or ""
 * and setters do nothing. Instance registers the functions with the window script's root state
 * whenever that state lacks them.
 */
#include "game/visual/control_functions.h"

#include "game/visual/controls.h"
#include "game/visual/interface_layer.h"
#include "ui/lua/lua_binding.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

using KV50::str;

namespace
{

GVControl* FindControl(const str& name)
{
    GQWVInterfaceLayer* layer = GQWVInterfaceLayer::FindLayer("main");
    return layer != nullptr ? layer->GetControls().FindControl(name) : nullptr;
}

GVSlider* FindSlider(const str& name)
{
    GVControl* control = FindControl(name);
    // A control of another kind gives null here and counts as missing.
    return control != nullptr ? control->AsSlider() : nullptr;
}

GVCheckbox* FindCheckbox(const str& name)
{
    GVControl* control = FindControl(name);
    return control != nullptr ? control->AsCheckbox() : nullptr;
}

double GetSliderValue(const str& name)
{
    GVSlider* slider = FindSlider(name);
    // -1 marks a missing slider.
    return slider != nullptr ? slider->GetValue() : -1;
}

bool IsChecked(const str& name)
{
    GVCheckbox* checkbox = FindCheckbox(name);
    return checkbox != nullptr && checkbox->IsChecked();
}

void SetSliderValue(const str& name, int value)
{
    if (GVSlider* slider = FindSlider(name))
    {
        slider->SetValue(value);
    }
}

void SetChecked(const str& name, bool checked)
{
    if (GVCheckbox* checkbox = FindCheckbox(name))
    {
        checkbox->SetChecked(checked);
    }
}

void SetControlLabel(const str& name, const str& label)
{
    if (GVControl* control = FindControl(name))
    {
        control->SetLabel(label);
    }
}

str GetControlLabel(const str& name)
{
    GVControl* control = FindControl(name);
    return control != nullptr ? control->GetLabel() : str();
}

void EnableControl(const str& name, bool enable)
{
    if (GVControl* control = FindControl(name))
    {
        control->SetEnabled(enable);
    }
}

} // namespace

GLuaControlFunctions& GLuaControlFunctions::Instance()
{
    // The object is built once, but the registration check below runs on every call.
    static GLuaControlFunctions instance;
    KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
    KV50::TWindowScript* script = manager != nullptr ? manager->GetWindowScript() : nullptr;
    // "GetSliderValue" serves as the marker for the whole set, so a replaced window script gets
    // all of them again at the next call.
    if (script != nullptr && !script->HasFunction("GetSliderValue"))
    {
        Register(script->GetRootState());
    }
    return instance;
}

void GLuaControlFunctions::Register(lua_State* state)
{
    // Each C++ function becomes a Lua global of the same name.
    KV50::BindLuaFunction(state, "GetSliderValue", &GetSliderValue);
    KV50::BindLuaFunction(state, "IsChecked", &IsChecked);
    KV50::BindLuaFunction(state, "SetSliderValue", &SetSliderValue);
    KV50::BindLuaFunction(state, "SetChecked", &SetChecked);
    KV50::BindLuaFunction(state, "SetControlLabel", &SetControlLabel);
    KV50::BindLuaFunction(state, "GetControlLabel", &GetControlLabel);
    KV50::BindLuaFunction(state, "EnableControl", &EnableControl);
}
