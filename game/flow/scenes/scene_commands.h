#pragma once

// The scene commands, one class per "cm" function of a scene script (class "C_" + its name;
// "cmSwitchToScheme" makes C_cmSwitchScheme). Each acts on the current level, its screens and objects,
// the HUD panels, the sound manager, the movie player or the tutorial; the waiting ones finish in the
// scene manager's tick. Main thread only.

#include "core/str.h"
#include "game/flow/scenes/movie_player.h"
#include "game/flow/scenes/scene_command.h"

#include <cstdint>
#include <utility>

class GVObject;

// The class name a command answers, which also names it in a saved history.
#define KV_SCENE_COMMAND_NAME(Name)                                                                          \
    const char* GetClassName() const override                                                                \
    {                                                                                                        \
        return #Name;                                                                                        \
    }

class C_cmWait final : public GBaseCommand
{
public:
    // The wait is drawn between the bounds (both included) when they differ.
    C_cmWait(GICommandListener* scene, int32_t low, int32_t high);
    KV_SCENE_COMMAND_NAME(C_cmWait)
    void Execute() override;
    void Update(int32_t elapsed) override;
    // Saved while its scene waits, it keeps the time it had left ("remaining"), which the restore
    // waits out; a time past the longer bound, or below 0, has the whole wait run again.
    bool RestoreState(const TiXmlElement* element) override;
    int32_t GetRemaining() const { return mRemaining; }

protected:
    void SaveAttributes(TiXmlElement& element, bool waitedOn) const override;

private:
    int32_t mRemaining;
    int32_t mLongest;
};

class C_cmShowScreen final : public GBaseCommand
{
public:
    C_cmShowScreen(GICommandListener* scene, KV50::str screen, bool show)
        : GBaseCommand(scene), mScreen(std::move(screen)), mShow(show)
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmShowScreen)
    void Execute() override;

private:
    KV50::str mScreen;
    bool mShow;
};

class C_cmEnableScreen final : public GBaseCommand
{
public:
    C_cmEnableScreen(GICommandListener* scene, KV50::str screen, bool enable)
        : GBaseCommand(scene), mScreen(std::move(screen)), mEnable(enable)
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmEnableScreen)
    void Execute() override;

private:
    KV50::str mScreen;
    bool mEnable;
};

// The visual of an object (kind 0), a screen (1) or the right panel (2), or its descendant of the
// child name; a missing object, screen or visual ends the command with its error.
class C_cmSetAnimState : public GBaseCommand
{
public:
    C_cmSetAnimState(GICommandListener* scene, KV50::str name, int32_t kind, KV50::str child, KV50::str state)
        : GBaseCommand(scene), mName(std::move(name)), mState(std::move(state)), mChild(std::move(child)),
          mKind(kind)
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmSetAnimState)
    void Execute() override;
    // Set again on replay, so the restored visual ends in the recorded state.
    bool RestoreState(const TiXmlElement*) override { return false; }

protected:
    GVObject* FindVisual();

    KV50::str mName;
    KV50::str mState;
    KV50::str mChild;
    int32_t mKind;
};

class C_cmSetAnimStateAndWait final : public C_cmSetAnimState
{
public:
    using C_cmSetAnimState::C_cmSetAnimState;
    KV_SCENE_COMMAND_NAME(C_cmSetAnimStateAndWait)
    void Execute() override;
    // Only marked done, unless its scene waited for it when saved: the state is set again and waited
    // for (it plays from its start).
    bool RestoreState(const TiXmlElement* element) override { return !WasWaitedOn(element); }
    void OnObjectNotify(int32_t) override { mWoken = true; }
    void Update(int32_t) override;

protected:
    void SaveAttributes(TiXmlElement& element, bool waitedOn) const override;

private:
    bool mWoken = false;
};

class C_cmDeleteObject final : public GBaseCommand
{
public:
    C_cmDeleteObject(GICommandListener* scene, KV50::str object)
        : GBaseCommand(scene), mObject(std::move(object))
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmDeleteObject)
    void Execute() override;
    // Skipped; the answer is the recorded "success".
    bool RestoreState(const TiXmlElement* element) override;
    bool GetResult() const { return mResult; }

protected:
    void SaveAttributes(TiXmlElement& element, bool waitedOn) const override;

private:
    KV50::str mObject;
    bool mResult = false;
};

class C_cmShowHintGoalText final : public GBaseCommand
{
public:
    C_cmShowHintGoalText(GICommandListener* scene, KV50::str remark, KV50::str goal, KV50::str hint,
                         int32_t unused, bool show)
        : GBaseCommand(scene), mRemark(std::move(remark)), mGoal(std::move(goal)), mHint(std::move(hint)),
          mUnused(unused), mShow(show)
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmShowHintGoalText)
    void Execute() override;

private:
    KV50::str mRemark;
    KV50::str mGoal;
    KV50::str mHint;
    int32_t mUnused;
    bool mShow;
};

class C_cmEnableObject final : public GBaseCommand
{
public:
    C_cmEnableObject(GICommandListener* scene, KV50::str object, int32_t mask, bool enable)
        : GBaseCommand(scene), mObject(std::move(object)), mMask(mask), mEnable(enable)
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmEnableObject)
    void Execute() override;

private:
    KV50::str mObject;
    int32_t mMask;
    bool mEnable;
};

class C_cmPutObject final : public GBaseCommand
{
public:
    C_cmPutObject(GICommandListener* scene, KV50::str object, KV50::str target, KV50::str text)
        : GBaseCommand(scene), mObject(std::move(object)), mTarget(std::move(target)), mText(std::move(text))
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmPutObject)
    void Execute() override;

private:
    KV50::str mObject;
    KV50::str mTarget;
    KV50::str mText;
};

class C_cmSetEnterCursorType final : public GBaseCommand
{
public:
    C_cmSetEnterCursorType(GICommandListener* scene, KV50::str object, int32_t kind)
        : GBaseCommand(scene), mObject(std::move(object)), mKind(kind)
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmSetEnterCursorType)
    void Execute() override;

private:
    KV50::str mObject;
    int32_t mKind;
};

class C_cmSetCanClose final : public GBaseCommand
{
public:
    C_cmSetCanClose(GICommandListener* scene, KV50::str screen, bool flag)
        : GBaseCommand(scene), mScreen(std::move(screen)), mFlag(flag)
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmSetCanClose)
    void Execute() override;

private:
    KV50::str mScreen;
    bool mFlag;
};

// Plays a movie through the movie player and waits for its end. Saved as "shown" = 1 once done, or when
// the movie had run more than 500 ms of clock time the scene manager did not tick away (its dialog lies
// over the game window, whose tasks then do not run) and had not ended: a restore of a save that says no
// more does not play it again. Saved while it plays, it also keeps the point it had reached ("at", in
// ms), and the restore plays it on from there (from its start when that point cannot be taken).
class C_cmPlayVideo final : public GBaseCommand, public TFlashManagerListener
{
public:
    static constexpr uint32_t kShownAfter = 500;

    C_cmPlayVideo(GICommandListener* scene, KV50::str video, int32_t minimumTime)
        : GBaseCommand(scene), mVideo(std::move(video)), mMinimumTime(minimumTime)
    {
    }
    // Stops listening to the movie player.
    ~C_cmPlayVideo() override;
    KV_SCENE_COMMAND_NAME(C_cmPlayVideo)
    void Execute() override;
    void Update(int32_t elapsed) override;
    void OnMovieEnd() override;
    bool RestoreState(const TiXmlElement* element) override;

protected:
    void SaveAttributes(TiXmlElement& element, bool waitedOn) const override;

private:
    KV50::str mVideo;
    int32_t mMinimumTime;
    // Where a restored movie goes on from (ms); 0 from its start.
    int32_t mResumeAt = 0;
    uint32_t mStartTime = 0;
    bool mEnded = false;
    bool mListening = false;
};

class C_cmScreenSuccess final : public GBaseCommand
{
public:
    C_cmScreenSuccess(GICommandListener* scene, KV50::str screen)
        : GBaseCommand(scene), mScreen(std::move(screen))
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmScreenSuccess)
    void Execute() override;

private:
    KV50::str mScreen;
};

class C_cmSetAcceptDrag final : public GBaseCommand
{
public:
    C_cmSetAcceptDrag(GICommandListener* scene, KV50::str object, KV50::str accepted)
        : GBaseCommand(scene), mObject(std::move(object)), mAccepted(std::move(accepted))
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmSetAcceptDrag)
    void Execute() override;

private:
    KV50::str mObject;
    KV50::str mAccepted;
};

// Calls the level script's "AddFindItems" with the argument; waits until its answer was 0 or the
// find-items panel's entries have arrived. Restored while its scene waited for it, it waits for the
// panel again without calling the script: the items it added are the restored level's.
class C_cmAddFindItems final : public GBaseCommand
{
public:
    C_cmAddFindItems(GICommandListener* scene, KV50::str argument)
        : GBaseCommand(scene), mArgument(std::move(argument))
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmAddFindItems)
    void Execute() override;
    void Update(int32_t) override;
    bool RestoreState(const TiXmlElement* element) override;

protected:
    void SaveAttributes(TiXmlElement& element, bool waitedOn) const override;

private:
    KV50::str mArgument;
    bool mCallFailed = false;
    bool mResumed = false;
};

class C_cmSendMessageScreen final : public GBaseCommand
{
public:
    C_cmSendMessageScreen(GICommandListener* scene, KV50::str screen, int32_t message)
        : GBaseCommand(scene), mScreen(std::move(screen)), mMessage(message)
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmSendMessageScreen)
    void Execute() override;

private:
    KV50::str mScreen;
    int32_t mMessage;
};

class C_cmSetVisibleObject final : public GBaseCommand
{
public:
    C_cmSetVisibleObject(GICommandListener* scene, KV50::str object, bool visible)
        : GBaseCommand(scene), mObject(std::move(object)), mVisible(visible)
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmSetVisibleObject)
    void Execute() override;

private:
    KV50::str mObject;
    bool mVisible;
};

class C_cmSetShowOwnerScreenState final : public GBaseCommand
{
public:
    C_cmSetShowOwnerScreenState(GICommandListener* scene, KV50::str object, KV50::str state)
        : GBaseCommand(scene), mObject(std::move(object)), mState(std::move(state))
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmSetShowOwnerScreenState)
    void Execute() override;

private:
    KV50::str mObject;
    KV50::str mState;
};

// Takes the object into the inventory (mode 1 as an item, 2 as a found item) and waits for the end of
// its take state. Replayed, it counts as done also when its scene waited for it: the restored level
// holds the thing in its inventory already, and its flight there is over.
class C_cmAddItemAndWait final : public GBaseCommand
{
public:
    C_cmAddItemAndWait(GICommandListener* scene, KV50::str object, int32_t mode)
        : GBaseCommand(scene), mObject(std::move(object)), mMode(mode)
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmAddItemAndWait)
    void Execute() override;
    void OnObjectNotify(int32_t) override { mWoken = true; }
    void Update(int32_t) override;

private:
    KV50::str mObject;
    int32_t mMode;
    bool mWoken = false;
};

class C_cmPlaySound final : public GBaseCommand
{
public:
    C_cmPlaySound(GICommandListener* scene, KV50::str sound, bool loop, int32_t fadeMs)
        : GBaseCommand(scene), mSound(std::move(sound)), mLoop(loop), mFade(fadeMs)
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmPlaySound)
    void Execute() override;

private:
    KV50::str mSound;
    bool mLoop;
    int32_t mFade;
};

class C_cmSwitchScheme final : public GBaseCommand
{
public:
    C_cmSwitchScheme(GICommandListener* scene, KV50::str scheme)
        : GBaseCommand(scene), mScheme(std::move(scheme))
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmSwitchScheme)
    void Execute() override;

private:
    KV50::str mScheme;
};

class C_cmSetCanCloseFromOwner final : public GBaseCommand
{
public:
    C_cmSetCanCloseFromOwner(GICommandListener* scene, KV50::str object, bool flag)
        : GBaseCommand(scene), mObject(std::move(object)), mFlag(flag)
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmSetCanCloseFromOwner)
    void Execute() override;

private:
    KV50::str mObject;
    bool mFlag;
};

// Shows the remark. Saved while the hint-text panel still shows it (no text given since), it is marked
// "showing", and the restore shows it again.
class C_cmShowRemark final : public GBaseCommand
{
public:
    C_cmShowRemark(GICommandListener* scene, KV50::str key) : GBaseCommand(scene), mKey(std::move(key)) {}
    KV_SCENE_COMMAND_NAME(C_cmShowRemark)
    void Execute() override;
    bool RestoreState(const TiXmlElement* element) override;

protected:
    void SaveAttributes(TiXmlElement& element, bool waitedOn) const override;

private:
    KV50::str mKey;
    // The panel's count of texts given once this one was: -1 when it gave none.
    int32_t mTextNumber = -1;
};

class C_cmTutMessage final : public GBaseCommand
{
public:
    C_cmTutMessage(GICommandListener* scene, int32_t id, int32_t kind, int32_t delay)
        : GBaseCommand(scene), mId(id), mKind(kind), mDelay(delay)
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmTutMessage)
    void Execute() override;

private:
    int32_t mId;
    int32_t mKind;
    int32_t mDelay;
};

class C_cmSendMessageObject final : public GBaseCommand
{
public:
    C_cmSendMessageObject(GICommandListener* scene, KV50::str object, int32_t message)
        : GBaseCommand(scene), mObject(std::move(object)), mMessage(message)
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmSendMessageObject)
    void Execute() override;
    int32_t GetAnswer() const { return mAnswer; }

private:
    KV50::str mObject;
    int32_t mMessage;
    int32_t mAnswer = 0;
};

class C_cmTakeItem final : public GBaseCommand
{
public:
    C_cmTakeItem(GICommandListener* scene, KV50::str object) : GBaseCommand(scene), mObject(std::move(object))
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmTakeItem)
    void Execute() override;

private:
    KV50::str mObject;
};

// Shows the remark and waits until the hint-text panel shows nothing; restored while its scene waited
// for it, it shows the remark again and waits.
class C_cmShowRemarkAndWait final : public GBaseCommand
{
public:
    C_cmShowRemarkAndWait(GICommandListener* scene, KV50::str key) : GBaseCommand(scene), mKey(std::move(key))
    {
    }
    KV_SCENE_COMMAND_NAME(C_cmShowRemarkAndWait)
    void Execute() override;
    void Update(int32_t) override;
    bool RestoreState(const TiXmlElement* element) override { return !WasWaitedOn(element); }

protected:
    void SaveAttributes(TiXmlElement& element, bool waitedOn) const override;

private:
    KV50::str mKey;
};

class C_cmEnableCurScreen final : public GBaseCommand
{
public:
    C_cmEnableCurScreen(GICommandListener* scene, bool enable) : GBaseCommand(scene), mEnable(enable) {}
    KV_SCENE_COMMAND_NAME(C_cmEnableCurScreen)
    void Execute() override;

private:
    bool mEnable;
};

class C_cmHideCurGoalText final : public GBaseCommand
{
public:
    explicit C_cmHideCurGoalText(GICommandListener* scene) : GBaseCommand(scene) {}
    KV_SCENE_COMMAND_NAME(C_cmHideCurGoalText)
    void Execute() override;
};

class C_cmHideRemark final : public GBaseCommand
{
public:
    explicit C_cmHideRemark(GICommandListener* scene) : GBaseCommand(scene) {}
    KV_SCENE_COMMAND_NAME(C_cmHideRemark)
    void Execute() override;
};

// The right panel's "done_effects" plays "well_done" over the current screen's centre; the command
// waits for its end. Restored while its scene waited for it, it plays again.
class C_cmWellDone final : public GBaseCommand
{
public:
    explicit C_cmWellDone(GICommandListener* scene) : GBaseCommand(scene) {}
    KV_SCENE_COMMAND_NAME(C_cmWellDone)
    void Execute() override;
    void OnObjectNotify(int32_t) override { mWoken = true; }
    void Update(int32_t) override;
    bool RestoreState(const TiXmlElement* element) override { return !WasWaitedOn(element); }

protected:
    void SaveAttributes(TiXmlElement& element, bool waitedOn) const override;

private:
    bool mWoken = false;
};

#undef KV_SCENE_COMMAND_NAME
