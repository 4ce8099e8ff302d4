#pragma once

// The arguments a scene starts with: a starter pushes them after the scene name onto the script's
// "Create" and records them as the scene's parameters, typed values saved with the scene ("params",
// one "param" with "type" and "value" each), so that a restored scene's "Create" receives them again.
// A scene's own parameter list is the starter of its restore. Main thread only.

#include "core/str.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

class GScene;
class TiXmlElement;

class GISceneStarterDef
{
public:
    virtual ~GISceneStarterDef() = default;
    // Pushes the arguments on the scene's Lua stack; answers their count.
    virtual int32_t PushArgs(GScene* scene) = 0;
};

class GIStarterValue
{
public:
    virtual ~GIStarterValue() = default;
    virtual void Push(lua_State* state) const = 0;
    // A "param" child with "type" and "value".
    virtual void Save(TiXmlElement* params) const = 0;
};

class GStarterValueInt final : public GIStarterValue
{
public:
    static constexpr int32_t kType = 0;
    explicit GStarterValueInt(int32_t value) : mValue(value) {}
    void Push(lua_State* state) const override;
    void Save(TiXmlElement* params) const override;
    int32_t GetValue() const { return mValue; }

private:
    int32_t mValue;
};

class GStarterValueFloat final : public GIStarterValue
{
public:
    static constexpr int32_t kType = 1;
    explicit GStarterValueFloat(float value) : mValue(value) {}
    void Push(lua_State* state) const override;
    void Save(TiXmlElement* params) const override;
    float GetValue() const { return mValue; }

private:
    float mValue;
};

class GStarterValueBool final : public GIStarterValue
{
public:
    static constexpr int32_t kType = 2;
    explicit GStarterValueBool(bool value) : mValue(value) {}
    void Push(lua_State* state) const override;
    void Save(TiXmlElement* params) const override;
    bool GetValue() const { return mValue; }

private:
    bool mValue;
};

class GStarterValueStr final : public GIStarterValue
{
public:
    static constexpr int32_t kType = 3;
    explicit GStarterValueStr(const KV50::str& value) : mValue(value) {}
    void Push(lua_State* state) const override;
    void Save(TiXmlElement* params) const override;
    const KV50::str& GetValue() const { return mValue; }

private:
    KV50::str mValue;
};

class GStarterValueList final : public GISceneStarterDef
{
public:
    // Pushes every value in order (the list stays as it is); 0 for a null scene.
    int32_t PushArgs(GScene* scene) override;

    void AddInt(int32_t value) { mValues.push_back(std::make_unique<GStarterValueInt>(value)); }
    void AddFloat(float value) { mValues.push_back(std::make_unique<GStarterValueFloat>(value)); }
    void AddBool(bool value) { mValues.push_back(std::make_unique<GStarterValueBool>(value)); }
    void AddStr(const KV50::str& value) { mValues.push_back(std::make_unique<GStarterValueStr>(value)); }
    void Clear() { mValues.clear(); }

    // Adds "params" with a "param" per value to the scene element.
    void SaveParams(TiXmlElement* scene) const;
    // The bytes the values take in a saved game (their "params" element); 0 without values.
    size_t SavedBytes() const;
    // Appends the values of the element's "params" (any child name; a child of another or no type
    // is skipped); false without "params".
    bool LoadParams(const TiXmlElement* scene);

    const std::vector<std::unique_ptr<GIStarterValue>>& GetValues() const { return mValues; }

private:
    std::vector<std::unique_ptr<GIStarterValue>> mValues;
};

// The starter of one shape of the level's "CPP_RunScene" family: up to six texts, integers and flags.
template <typename... Args> class GSceneStarter final : public GISceneStarterDef
{
    static_assert(sizeof...(Args) <= 6, "a scene starts with at most six arguments");
    static_assert(((std::is_same_v<Args, KV50::str> || std::is_same_v<Args, int32_t> ||
                    std::is_same_v<Args, bool>)&&...),
                  "scene arguments are texts, integers or flags");

public:
    explicit GSceneStarter(Args... args) : mArgs(std::move(args)...) {}

    // Replaces the scene's parameters with the arguments while pushing them.
    int32_t PushArgs(GScene* scene) override;

private:
    std::tuple<Args...> mArgs;
};

// Pushes one argument on the scene's state and records it in its list.
void PushStarterArgument(lua_State* state, GStarterValueList& list, const KV50::str& value);
void PushStarterArgument(lua_State* state, GStarterValueList& list, int32_t value);
void PushStarterArgument(lua_State* state, GStarterValueList& list, bool value);
// The scene's state and its parameters, emptied; null state for a null scene.
lua_State* PrepareStarter(GScene* scene, GStarterValueList*& list);

template <typename... Args> int32_t GSceneStarter<Args...>::PushArgs(GScene* scene)
{
    GStarterValueList* list = nullptr;
    lua_State* state = PrepareStarter(scene, list);
    if (!state) return 0;
    std::apply([&](const auto&... args) { (PushStarterArgument(state, *list, args), ...); }, mArgs);
    return static_cast<int32_t>(sizeof...(Args));
}
