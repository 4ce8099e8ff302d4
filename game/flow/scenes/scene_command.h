#pragma once

// The commands a scene script issues ("cmWait", "cmShowScreen", ...): each call makes one command
// object, which enters its scene's history and acts at once. Some then wait (a time, the end of a
// visual state, a movie, a panel) and are finished by the scene manager's tick. A restored scene runs
// its script again: a command that finds itself in the saved history skips its action (or decides from
// what was recorded). The command the scene waits for when it is saved also keeps how far its wait had
// come (the time a wait had left, the point a clip had reached, a remark or state still under way), and
// the restore takes it up there; a history saved without that skips the command as done. Main thread
// only.

#include "core/str.h"
#include "game/flow/name_registry.h"
#include "game/flow/scene_script_registry.h"
#include "game/visual/visual_states.h"

#include <cstdint>

struct lua_State;

class GBaseCommand;
class GGameObject;
class GLevel;
class GGameScreen;
class TiXmlElement;

// What commands report to the scene that issued them.
class GICommandListener
{
public:
    virtual ~GICommandListener() = default;
    // A command failed; above 0 the scene ends.
    virtual void OnCommandError(int32_t code, const KV50::str& text) = 0;
    // A command finished: a waiting scene's script goes on.
    virtual void OnCommandDone(GBaseCommand* command) = 0;
    // The scene owns the command from now on.
    virtual void AddToHistory(GBaseCommand* command) = 0;
    // During a replay: the recorded element when it is a command of that class (the cursor then moves
    // on), else null.
    virtual const TiXmlElement* NextHistoryNode(const char* className) = 0;
    virtual void ClearGoalTexts() = 0;
    virtual void SetGoalTexts(const KV50::str& goal, const KV50::str& remark) = 0;
    virtual void SetHintText(const KV50::str& hint) = 0;
    virtual int32_t GetSceneId() const = 0;
    virtual GSceneScriptId GetScriptEntry() const = 0;
};

class GBaseCommand
{
public:
    explicit GBaseCommand(GICommandListener* scene);
    virtual ~GBaseCommand() = default;
    GBaseCommand(const GBaseCommand&) = delete;
    GBaseCommand& operator=(const GBaseCommand&) = delete;

    // The end of an awaited visual state arrived (the commands that wait for one set their flag).
    virtual void OnObjectNotify(int32_t) {}
    // The class name, which also names the command's element in a saved history.
    virtual const char* GetClassName() const = 0;
    // The command's action; every one begins with TryReplay.
    virtual void Execute() = 0;
    bool IsDone() const { return mDone; }
    // Pushes the results "_Pop" hands the script; none.
    virtual int PushResults(lua_State*) { return 0; }
    // The scene manager's tick while this is the last command of a waiting scene.
    virtual void Update(int32_t) {}
    // Done, and the scene told.
    void Finish();
    void FinishWithError(int32_t code, const KV50::str& text);
    // Enters the history; true (and done) when the recorded command counts as already done.
    bool TryReplay();
    // The command's element in the history element. `waitedOn`: its scene waits for it, and the
    // element then also keeps how far the wait had come.
    void SaveState(TiXmlElement* history, bool waitedOn) const;
    // Whether the recorded command counts as done (skipped on replay). One saved while its scene waited
    // for it answers false and takes its wait up where the element says; a value there that cannot be
    // taken is logged, and the command runs again from its start.
    virtual bool RestoreState(const TiXmlElement*) { return true; }

    GICommandListener* GetScene() const { return mScene; }
    // The running level the commands act on, or null.
    static GLevel* CurrentLevel();
    // Unique over the run: a notification recognises its command by it, never by its address, which
    // a later command may reuse.
    uint64_t GetSerial() const { return mSerial; }
    // The log line for a name the script gave that names nothing of its kind ("object", "screen",
    // "sound"): the commands that pass such a name by go on, and the content maker learns of it.
    void LogMissing(const char* kind, const KV50::str& name) const;

protected:
    // The attributes of the command's element (see SaveState).
    virtual void SaveAttributes(TiXmlElement&, bool /*waitedOn*/) const {}
    // Whether the element marks the command as one its scene waited for ("waiting"); a forged mark
    // counts as one, so the command runs again.
    static bool WasWaitedOn(const TiXmlElement* element);
    // Marks the element as the command's its scene waits for.
    static void MarkWaitedOn(TiXmlElement& element, bool waitedOn);

    // The level's object or screen of that name; a missing one is logged and ends the command with
    // "object not found!" or "screen not found!".
    GGameObject* FindCommandObject(const KV50::str& name);
    GGameScreen* FindCommandScreen(const KV50::str& name);

private:
    bool mDone = false;
    GICommandListener* mScene;
    uint64_t mSerial;
};

// Registered on a visual for the end of a state: wakes the command when it is still the last command
// of its scene. Answers false, so that the visual drops it after the state's first end.
class GSceneCommandNotify : public GIVONotificationCommand
{
public:
    GSceneCommandNotify(GNameId object, GBaseCommand* command);
    bool Execute() override;

private:
    GNameId mObject;
    int32_t mSceneId;
    GSceneScriptId mScript;
    uint64_t mCommand;
};
