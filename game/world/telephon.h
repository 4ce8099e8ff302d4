#pragma once

// The telephone keypad close-up ("GTelephon"): locked until the screen gets message 1, then the
// digits of "pressed_sequence" dialled in order report success and lock it again. A wrong digit still
// fills the display ("telephon_tablo") up to the sequence's length, but only "end" clears it for a new
// try; the other function keys do nothing. While it is shown the telephone on the table ("telephon")
// is hidden and the table close-up ("lr_table") cannot close.

#include "game/visual/controls.h"
#include "game/world/game_screen.h"

#include <vector>

class GVITextObject;

class GTelephon : public GGameScreen
{
public:
    static constexpr int32_t kEndKey = 10;

    // A key of the pad: digits 0-9, "end" 10, the other function keys 11-18.
    class GTelephonBtnCommand final : public GIVControlCommand
    {
    public:
        GTelephonBtnCommand(int32_t code, GTelephon* telephone) : mCode(code), mTelephone(telephone) {}
        void Execute(GVControl* control) override;

    private:
        int32_t mCode;
        GTelephon* mTelephone;
    };

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    virtual const char* GetClassName() const { return "GTelephon"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    void Show(bool restoring) override;
    void Hide() override;
    // Message 1 unlocks the keys, any other locks them.
    void OnMessage(int32_t message) override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;

    void OnButton(int32_t code);
    void ResetInput();
    void SetButtonsEnabled(bool enabled);

    bool CanUse() const { return mCanUse; }
    const KV50::str& GetDialledText() const { return mDialledText; }
    GVITextObject* GetDisplay() const { return mDisplay; }

private:
    void AddButton(const KV50::str& name, int32_t code);
    void AppendDigit(int32_t digit);
    void ShowDialledText();

    std::vector<int32_t> mSequence;
    KV50::str mDialledText;
    // Index of the number to dial next; the sequence's size once it was dialled.
    size_t mExpected = 0;
    bool mError = false;
    int32_t mDialledCount = 0;
    GVITextObject* mDisplay = nullptr;
    bool mCanUse = false;
    // The pad's keys among the screen's controls (which own them).
    std::vector<GVControl*> mButtons;
};
