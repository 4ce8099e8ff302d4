#pragma once

// What the level's Lua functions start scenes through: the scene manager, once it is registered with
// the mediator. A scene is created from its script first (so that the running action's target can
// wait for it) and started with the arguments its script's "Create" receives. Main thread only.

#include "core/str.h"
#include "game/flow/scene_script_registry.h"

#include <cstdint>
#include <variant>
#include <vector>

class GScene;

// One argument of a scene's "Create": a text, an integer or a flag.
using GSceneArgument = std::variant<KV50::str, int32_t, bool>;

class GISceneRunner
{
public:
    virtual ~GISceneRunner() = default;
    // A new scene of the script, owned by the runner; null when the script does not load.
    virtual GScene* CreateScene(GSceneScriptId script) = 0;
    // The scene's script receives the arguments in "Create" and starts.
    virtual void StartScene(GScene* scene, const std::vector<GSceneArgument>& arguments) = 0;
};
