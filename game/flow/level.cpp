#include "game/flow/level.h"

#include "game/flow/lua_calls.h"
#include "ui/lua/script.h"

using namespace KV50;

GLevel::GLevel() : mScript(std::make_unique<TScript>()) {}

GLevel::~GLevel() = default;

bool GLevel::Load(int number, const str& scriptPath)
{
    mState = kLoading;
    mNumber = number;
    mScriptPath = scriptPath;
    RunScriptFile(mScript.get(), mScriptPath);
    mState = kLoaded;
    return true;
}
