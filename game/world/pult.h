#pragma once

// The TV remote control close-up ("GPult"): a power button and up to 21 channel buttons drive the
// level's television ("tv"). Switched on and set to the target channel ("channel", 7 by default) it
// closes and reports success. While it is shown, the remote on the table ("lr_pult") is hidden and
// the table close-up ("lr_table") is closed; the hint system points at the button to press next.

#include "game/visual/controls.h"
#include "game/world/game_screen.h"

class GPult : public GGameScreen
{
public:
    enum : int32_t
    {
        kNeverSwitched = 0,
        kSwitchedOff = 1,
        kSwitchedOn = 2,
        kSolved = 3,
    };
    static constexpr int32_t kButtonCount = 21;
    static constexpr int32_t kPowerButton = -1;

    // A button of the remote: the power button (-1) or a channel.
    class GPultBtnCommand final : public GIVControlCommand
    {
    public:
        GPultBtnCommand(int32_t index, GPult* pult) : mIndex(index), mPult(pult) {}
        void Execute(GVControl* control) override;

    private:
        int32_t mIndex;
        GPult* mPult;
    };

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    virtual const char* GetClassName() const { return "GPult"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    // The first tick points the hint system at the next button.
    void Tick(int32_t elapsed) override;
    // The buttons a solving press took away go once that press is over.
    bool OnMouseUp(KV50::TPoint point) override;
    void Show(bool restoring) override;
    void Hide() override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;

    void OnButton(int32_t index);
    void UpdateHintPoint();

    int32_t GetState() const { return mState; }
    bool IsPowerOn() const { return mPowerOn; }
    int32_t GetTargetChannel() const { return mChannel; }

private:
    // Takes the power and channel buttons out of the controls.
    void RemoveButtons();

    bool mPowerOn = false;
    int32_t mChannel = 7;
    int32_t mState = kNeverSwitched;
    bool mHintPointSet = false;
    // Set by the solving button: its own control may not be deleted while it runs.
    bool mRemoveButtons = false;
};
