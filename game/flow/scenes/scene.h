#pragma once

// A scene: a scripted sequence of the level ("scripts/scenes/level_<n>/<name>.lua"), run in a Lua state
// of its own. The script defines "Create", called once with the scene name and the start arguments,
// and "Resume", called again each time the command it waits for has finished; "Resume" answers
// (true, negative) to wait, (true, zero or more) at the end, or (false, message) on failure. Every
// command the script issues enters the scene's history, which is saved with the scene; a restored
// scene runs its script again while the recorded commands are skipped. A goal target whose action
// started the scene listens for its end. The scene manager owns and ticks the scenes. Main thread only.
//
// A scene's commands are bounded: a scene that issues more than 1,000 commands within one call of
// "Create" or "Resume" (without waiting), or more than 10,000 in all, or gives a command a text of more
// than 4 KiB, ends with one log line; every later command of it raises a Lua error. The commands a
// restored scene replays from its saved history were issued before the save, each within its own run:
// they never count against the run that replays them. Every failure names a reason, also when "Resume"
// answers nil, NaN or an error object that is no text.

#include "core/str.h"
#include "game/flow/scene_script_registry.h"
#include "game/flow/scenes/scene_command.h"
#include "game/flow/scenes/scene_starter.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace KV50
{
class TScript;
}

struct lua_State;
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

// Told when a wait channel of the scene manager lets the scene through.
class GISceneChannelCallback
{
public:
    virtual ~GISceneChannelCallback() = default;
    virtual void OnChannel(int32_t value) = 0;
};

class GScene : public GICommandListener
{
public:
    enum State : int32_t
    {
        kCreated = 0,
        kWaiting = 1,
        kRunning = 2,
        kEnded = 3,
    };

    GScene();
    // The globals a scene's script issues its commands by ("cmASSERT", which writes a line of the
    // manager's log, among them).
    static std::span<const char* const> CommandGlobals();
    // Tells a remaining end listener, deletes the history and the Lua state, leaves the manager's
    // channels and scene list.
    ~GScene() override;

    // --- As its commands' listener ------------------------------------------------------------------
    // The first failure above 0 ends the scene and is logged; later ones change nothing.
    void OnCommandError(int32_t code, const KV50::str& text) override;
    void OnCommandDone(GBaseCommand* command) override;
    void AddToHistory(GBaseCommand* command) override;
    const TiXmlElement* NextHistoryNode(const char* className) override;
    void ClearGoalTexts() override;
    void SetGoalTexts(const KV50::str& goal, const KV50::str& remark) override;
    void SetHintText(const KV50::str& hint) override;
    int32_t GetSceneId() const override { return mSceneId; }
    GSceneScriptId GetScriptEntry() const override { return mScript; }

    // --- Channels and the scene list -----------------------------------------------------------------
    void AcquireChannel(GISceneChannelCallback* callback, int32_t channel, bool flag);
    void ReleaseChannel(int32_t channel);
    bool JoinSceneList(int32_t listIndex, bool flag);

    // --- Life ----------------------------------------------------------------------------------------
    // The "cm" functions, "_IsEnd", "_Pop" and "ScriptDump" as globals of the scene's state.
    void RegisterLuaApi();
    // Runs the script file; on success the scene takes its name and the next scene ID, else it ends
    // with "Fatal Error: cannot run script <path>".
    void Bind(GSceneScriptId script);
    // "Create" with the name and the starter's arguments, then the first "Resume"; true without error.
    bool Start(GISceneStarterDef& starter);
    // One call of the script's "Resume" (nothing once the scene has an error).
    void Resume();
    // The "scene" element: name, "params", "history".
    virtual void SaveState(TiXmlElement* parent) const;
    // The restore is the manager's (a replay); true.
    virtual bool LoadState(const TiXmlElement*) { return true; }
    // The manager's clear while the scene may still run: ended for good, and its listener forgets it
    // now; the object goes later.
    void Abandon();

    // Whether the command the global `name` is about to issue passes the scene's ceilings (its longest
    // text argument against textLimit) and those of the level's scenes together (with the bytes of all
    // its texts); false once the scene has been ended by one.
    bool AdmitCommand(const char* name, size_t longestText, size_t allTexts, size_t textLimit);

    GBaseCommand* LastCommand() const;
    int32_t GetState() const { return mState; }
    int32_t GetErrorCode() const { return mErrorCode; }
    const KV50::str& GetErrorText() const { return mErrorText; }
    const KV50::str& GetName() const { return mName; }
    const std::vector<std::unique_ptr<GBaseCommand>>& GetHistory() const { return mHistory; }
    // The bytes of text the scene keeps: its commands' texts and its start arguments as saved.
    size_t GetTextBytes() const { return mTextBytes; }
    GStarterValueList& GetParams() { return mParams; }
    GIEndSceneListener* GetEndListener() const { return mEndListener; }
    void SetEndListener(GIEndSceneListener* listener) { mEndListener = listener; }
    // The first element of the saved history to replay (null: none, or the replay is over).
    void SetReplayCursor(const TiXmlElement* element);
    const TiXmlElement* GetReplayCursor() const { return mReplay; }
    // The commands of the saved history replayed so far, and how many it holds.
    size_t GetReplayedCount() const { return mReplayed; }
    size_t GetSavedHistoryLength() const { return mSavedHistoryLength; }
    // The state the starter pushes arguments on.
    lua_State* GetLuaState() const;
    GISceneChannelCallback* GetChannelCallback() const { return mChannelCallback; }
    bool IsOnChannel(int32_t channel) const { return channel >= 0 && channel < 2 && mOnChannel[channel]; }

private:
    // The end: state 3, and the listener told once and forgotten.
    void End();
    void Fail(const KV50::str& text);

    // The Lua globals.
    void CmASSERT(KV50::str text);
    void CmWait(int32_t low, int32_t high);
    void CmShowScreen(KV50::str screen, bool show);
    void CmEnableScreen(KV50::str screen, bool enable);
    int32_t CmSetAnimStateAndWait(KV50::str name, int32_t kind, KV50::str child, KV50::str state);
    void CmSetAnimState(KV50::str name, int32_t kind, KV50::str child, KV50::str state);
    bool CmDeleteObject(KV50::str object);
    void CmShowHintGoalText(KV50::str remark, KV50::str goal, KV50::str hint, int32_t unused, bool show);
    void CmEnableObject(KV50::str object, int32_t mask, bool enable);
    void CmPutObject(KV50::str object, KV50::str target, KV50::str text);
    void CmSetEnterCursorType(KV50::str object, int32_t kind);
    void CmSetCanClose(KV50::str screen, bool flag);
    int32_t CmPlayVideo(KV50::str video, int32_t minimumTime);
    void CmScreenSuccess(KV50::str screen);
    void CmSetAcceptDrag(KV50::str object, KV50::str accepted);
    void CmAddFindItems(KV50::str argument);
    void CmSendMessageScreen(KV50::str screen, int32_t message);
    void CmSetVisibleObject(KV50::str object, bool visible);
    void CmSetShowOwnerScreenState(KV50::str object, KV50::str state);
    int32_t CmAddItemAndWait(KV50::str object, int32_t mode);
    void CmPlaySound(KV50::str sound, bool loop, int32_t fadeMs);
    void CmSwitchToScheme(KV50::str scheme);
    void CmSetCanCloseFromOwner(KV50::str object, bool flag);
    void CmShowRemark(KV50::str key);
    void CmTutMessage(int32_t id, int32_t kind, int32_t delay);
    int32_t CmSendMessageObject(KV50::str object, int32_t message);
    void CmTakeItem(KV50::str object);
    int32_t CmShowRemarkAndWait(KV50::str key);
    void CmEnableCurScreen(bool enable);
    void CmHideCurGoalText();
    void CmHideRemark();
    int32_t CmWellDone();
    bool IsEnd();
    void ScriptDump(KV50::str);

    int32_t mSceneId = 0;
    GSceneScriptId mScript;
    int32_t mErrorCode = 0;
    KV50::str mErrorText;
    std::unique_ptr<KV50::TScript> mLua;
    int32_t mState = kCreated;
    KV50::str mName;
    std::vector<std::unique_ptr<GBaseCommand>> mHistory;
    GISceneChannelCallback* mChannelCallback = nullptr;
    GIEndSceneListener* mEndListener = nullptr;
    bool mOnChannel[2] = {false, false};
    int32_t mChannelIndex = 0;
    int32_t mListIndex = 0;
    GStarterValueList mParams;
    const TiXmlElement* mReplay = nullptr;
    size_t mReplayed = 0;
    size_t mSavedHistoryLength = 0;
    // Commands issued since "Create" or "Resume" was last called, the replayed ones left out.
    size_t mCommandsThisRun = 0;
    bool mCommandsRefused = false;
    size_t mTextBytes = 0;
};
