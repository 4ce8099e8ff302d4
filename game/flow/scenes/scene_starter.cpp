/*
 * Implements the typed start values of a scene. Each value pushes itself onto a Lua state and
 * saves itself as a "param" with a numeric type and a text value. A value list pushes its values
 * in order, writes them under "params", measures their printed size and reads them back, choosing
 * each parser by the saved type. PrepareStarter and the PushStarterArgument overloads let a
 * template starter empty a scene's parameter list and then push and record each argument in one
 * step, so the saved list matches what "Create" received.
 */
#include "game/flow/scenes/scene_starter.h"

#include "core/str_format.h"
#include "game/flow/scenes/scene.h"
#include "game/world/save_attributes.h"
#include "ui/lua/lua_args.h"

#include <tinyxml.h>

#include <cstdlib>

using namespace KV50;

namespace
{

// The type is written as an integer and the value always as text; LoadParams later picks the
// parser from the type.
TiXmlElement* AddParam(TiXmlElement* params, int32_t type, const str& value)
{
    TiXmlElement* param = AddChildElement(params, "param");
    WriteIntAttribute(param, "type", type);
    WriteStrAttribute(param, "value", value);
    return param;
}

} // namespace

void GStarterValueInt::Push(lua_State* state) const
{
    // Lua receives the integer as a lua_Number, the same way a float value arrives.
    lua_pushnumber(state, mValue);
}

void GStarterValueInt::Save(TiXmlElement* params) const
{
    AddParam(params, kType, str::Format("%d", mValue));
}

void GStarterValueFloat::Push(lua_State* state) const
{
    lua_pushnumber(state, mValue);
}

void GStarterValueFloat::Save(TiXmlElement* params) const
{
    // "%f" keeps six decimals, so 0.1234567f is saved as "0.123457" and comes back with only that
    // precision.
    AddParam(params, kType, str::Format("%f", static_cast<double>(mValue)));
}

void GStarterValueBool::Push(lua_State* state) const
{
    lua_pushboolean(state, mValue ? 1 : 0);
}

void GStarterValueBool::Save(TiXmlElement* params) const
{
    // Saved as "1" or "0"; on load any nonzero integer reads as true.
    AddParam(params, kType, str::Format("%d", mValue ? 1 : 0));
}

void GStarterValueStr::Push(lua_State* state) const
{
    LuaPushStr(state, mValue);
}

void GStarterValueStr::Save(TiXmlElement* params) const
{
    AddParam(params, kType, mValue);
}

int32_t GStarterValueList::PushArgs(GScene* scene)
{
    // A null scene, or a scene with no Lua state, pushes nothing and counts 0.
    lua_State* state = scene ? scene->GetLuaState() : nullptr;
    if (!state) return 0;
    for (const auto& value : mValues)
        value->Push(state);
    return static_cast<int32_t>(mValues.size());
}

void GStarterValueList::SaveParams(TiXmlElement* scene) const
{
    TiXmlElement* params = AddChildElement(scene, "params");
    if (!params) return;
    for (const auto& value : mValues)
        value->Save(params);
}

size_t GStarterValueList::SavedBytes() const
{
    if (mValues.empty()) return 0;
    // A temporary "scene" element receives the params and is printed in stream mode (no
    // indentation or line breaks), so the size counts that compact text, the wrapping element's
    // tags included.
    TiXmlElement scene("scene");
    SaveParams(&scene);
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    scene.Accept(&printer);
    return printer.Size();
}

bool GStarterValueList::LoadParams(const TiXmlElement* scene)
{
    const TiXmlElement* params = scene ? scene->FirstChildElement("params") : nullptr;
    if (!params) return false;
    // Values are appended to any already in the list; nothing is cleared first.
    for (const TiXmlElement* param = params->FirstChildElement(); param; param = param->NextSiblingElement())
    {
        int32_t type = -1;
        // A param without a type is skipped like one of an unknown type.
        if (!ReadIntAttribute(param, "type", type)) continue;
        // Starts at 0 for each param before its integer "value" is read.
        int32_t number = 0;
        switch (type)
        {
        case GStarterValueInt::kType:
            ReadIntAttribute(param, "value", number);
            AddInt(number);
            break;
        case GStarterValueFloat::kType:
        {
            const char* text = param->Attribute("value");
            // strtod reads the leading number of the text; a missing attribute gives 0.0.
            AddFloat(text ? static_cast<float>(std::strtod(text, nullptr)) : 0.0f);
            break;
        }
        case GStarterValueBool::kType:
            ReadIntAttribute(param, "value", number);
            AddBool(number != 0);
            break;
        case GStarterValueStr::kType:
        {
            str text;
            ReadStrAttribute(param, "value", text);
            AddStr(text);
            break;
        }
        default:
            break;
        }
    }
    return true;
}

lua_State* PrepareStarter(GScene* scene, GStarterValueList*& list)
{
    if (!scene) return nullptr;
    // The list is emptied before any argument is pushed, so a second start replaces the parameters
    // instead of adding to them.
    list = &scene->GetParams();
    list->Clear();
    return scene->GetLuaState();
}

void PushStarterArgument(lua_State* state, GStarterValueList& list, const str& value)
{
    LuaPushStr(state, value);
    // Pushing and recording together keeps the saved list in the same order as the arguments
    // "Create" received.
    list.AddStr(value);
}

void PushStarterArgument(lua_State* state, GStarterValueList& list, int32_t value)
{
    lua_pushnumber(state, value);
    list.AddInt(value);
}

void PushStarterArgument(lua_State* state, GStarterValueList& list, bool value)
{
    lua_pushboolean(state, value ? 1 : 0);
    list.AddBool(value);
}
