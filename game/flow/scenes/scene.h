#pragma once

// A scene: a scripted sequence of the level started by an action's Lua function. A goal target whose
// action started one waits for its end; the scene tells its end listener when it ends and when it
// goes away. The scene host builds on this class. Main thread only.

#include "core/str.h"

#include <cstdint>

class TiXmlElement;

// The side of a goal target a scene talks to.
class GIEndSceneListener
{
public:
    virtual ~GIEndSceneListener() = default;
    // The scene is going away: the listener forgets it.
    virtual void OnSceneDestroyed() = 0;
    // The scene has ended.
    virtual void OnSceneEnd() = 0;
    virtual void ClearGoalTexts() = 0;
    virtual void SetGoalTexts(const KV50::str& goalText, const KV50::str& remark) = 0;
    virtual void SetHintText(const KV50::str& text) = 0;
    // The goal thread the listener belongs to (0 outside parallel goals).
    virtual int32_t GetThreadIndex() const = 0;
};

class GScene
{
public:
    GScene() = default;
    // Its end listener is told that it goes.
    virtual ~GScene();
    GScene(const GScene&) = delete;
    GScene& operator=(const GScene&) = delete;

    GIEndSceneListener* GetEndListener() const { return mEndListener; }
    void SetEndListener(GIEndSceneListener* listener) { mEndListener = listener; }

    // Writes the running scene into the element of the target that waits for it.
    virtual void SaveState(TiXmlElement* element) const = 0;

protected:
    // The scene has ended: its listener is told once (and forgotten).
    void NotifyEnd();

private:
    GIEndSceneListener* mEndListener = nullptr;
};
