#pragma once

// One tip of the tutorial: its id, its name (also the visual state the panel takes for it), its
// string-table label, whether the panel's arrow points with it, and where it stands (idle, armed and
// counting its delay, ready, shown, done). A done tip is remembered for the current player under the
// name's key in the preferences, so it never shows again to that player. The kinds below differ in
// when they are ready, how they show and whether they keep the pointer. Main thread only.

#include "core/str.h"
#include "game/flow/name_registry.h"

#include <cstdint>

class GTutorialPanel;

class GTutorialMessageHandler
{
public:
    enum TState : int32_t
    {
        kIdle = 0,
        kArmed = 1,
        kReady = 2,
        kShown = 3,
        kDone = 4,
    };

    GTutorialMessageHandler(int32_t id, const KV50::str& name, bool arrow);
    virtual ~GTutorialMessageHandler() = default;
    GTutorialMessageHandler(const GTutorialMessageHandler&) = delete;
    GTutorialMessageHandler& operator=(const GTutorialMessageHandler&) = delete;

    // Shown: the panel takes the tip's state, text and arrow.
    virtual void Show(GTutorialPanel& panel);
    // Counts an armed tip's delay; once it has run out the tip asks whether it is ready. The state.
    int32_t Tick(int32_t elapsed);
    // A modal tip keeps the presses it gets.
    virtual bool IsModal() const { return false; }
    // The state to take once the delay has run out: ready, or armed to ask again next tick.
    virtual int32_t CheckReady() { return kReady; }

    // Armed afresh: the delay from now, nothing counted yet.
    void Arm(int32_t delay);
    // Done, and remembered as seen for the current player.
    void MarkDone();
    // Whether the current player has seen the tip.
    bool IsSeen() const;
    // A state and count read from a saved game.
    void Restore(int32_t state, int32_t elapsed);

    int32_t GetId() const { return mId; }
    int32_t GetState() const { return mState; }
    int32_t GetDelay() const { return mDelay; }
    int32_t GetElapsed() const { return mElapsed; }
    // The visual state's name (a kind may change it when it shows).
    const KV50::str& GetName() const { return mName; }
    const KV50::str& GetLabel() const { return mLabel; }
    // The key of the preferences and of the saved element: the tip's own name, whatever it shows.
    const KV50::str& GetKey() const { return mNameId.GetName(); }
    bool HasArrow() const { return mArrow; }

protected:
    KV50::str mName;

private:
    int32_t mId;
    int32_t mState = kIdle;
    int32_t mDelay = 0;
    int32_t mElapsed = 0;
    KV50::str mLabel;
    GNameId mNameId;
    bool mArrow;
};

// The firefly tip: ready only on the gates screen; it points at the right panel instead when a firefly
// sits there as it shows.
class GTMH_tutFIREFLY final : public GTutorialMessageHandler
{
public:
    using GTutorialMessageHandler::GTutorialMessageHandler;
    void Show(GTutorialPanel& panel) override;
    int32_t CheckReady() override;
};

// The inventory tip: its arrow shows only while nothing is carried.
class GTMH_tutINV_ITEM final : public GTutorialMessageHandler
{
public:
    using GTutorialMessageHandler::GTutorialMessageHandler;
    void Show(GTutorialPanel& panel) override;
};

// A mini-game's rules: the puzzle waits until the tip is read.
class GTMH_tutMINIGAME final : public GTutorialMessageHandler
{
public:
    using GTutorialMessageHandler::GTutorialMessageHandler;
    bool IsModal() const override { return true; }
};

// How to skip a puzzle: ready on the sliding blocks' screen (and dropped for good when that puzzle is
// solved already); as it shows, a firefly waits on the living room.
class GTMH_tutSKIP_MINIGAME final : public GTutorialMessageHandler
{
public:
    using GTutorialMessageHandler::GTutorialMessageHandler;
    void Show(GTutorialPanel& panel) override;
    int32_t CheckReady() override;
};
