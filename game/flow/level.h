#pragma once

// One running level of the adventure: the owner of the level's Lua script (a state of its own). The
// session creates exactly one per level through the game class factory and deletes it when the level
// is left. Main thread only.

#include "core/str.h"
#include "game/world/world_level.h"

#include <cstdint>
#include <memory>

namespace KV50
{
class TScript;
}

class GGameActionListener;

class GLevel : public GLevelStates
{
public:
    GLevel();
    ~GLevel();
    GLevel(const GLevel&) = delete;
    GLevel& operator=(const GLevel&) = delete;

    // Runs the level script (a failure is logged and loading goes on with whatever it defined).
    // Always true.
    bool Load(int number, const KV50::str& scriptPath);

    int32_t GetNumber() const { return mNumber; }
    const KV50::str& GetScriptPath() const { return mScriptPath; }
    int32_t GetState() const { return mState; }
    KV50::TScript& GetScript() { return *mScript; }

    // The listener of the game action whose Lua function is running (null between actions).
    GGameActionListener* GetActionListener() const { return mActionListener; }
    void SetActionListener(GGameActionListener* listener) { mActionListener = listener; }

    // Set when the level is destroyed because its game window went: the timer went with the window.
    bool IsTimerGone() const { return mTimerGone; }
    void SetTimerGone() { mTimerGone = true; }

private:
    bool mTimerGone = false;
    std::unique_ptr<KV50::TScript> mScript;
    int32_t mNumber = 0;
    KV50::str mScriptPath;
    int32_t mState = kCreated;
    GGameActionListener* mActionListener = nullptr;
};
