#pragma once

// The safe close-up ("GSafe"): ten code buttons "safe_btn_0".."safe_btn_9". The level tells it by
// screen messages that the key (1) and the code (2) were applied; with both the buttons can be
// pressed, and pressing exactly the digits of "pressed_sequence", in any order, opens it. A digit
// outside the code releases the others and stays pressed until the next press. Message 4 shows it
// open (the buttons hidden), message 0 starts over.

#include "game/world/game_screen.h"

#include <cstdint>
#include <memory>
#include <vector>

class GIVEffect;

// One button of the safe: pressed, part of the code, under the pointer, ready to be pressed.
class GSafeButton
{
public:
    enum THit : int32_t
    {
        kMissed = 0,
        kNotReady = 1,
        kPressed = 2,
    };

    void Init(GVObject* visual, bool inCode);
    // Presses a ready button under the point.
    THit HitPress(KV50::TPoint point);
    void SetPressed(bool pressed);
    // The hand cursor and the highlight follow the pointer; answers whether the button is ready.
    bool UpdateHover(KV50::TPoint point);
    void SetInactive();

    GVObject* GetVisual() const { return mVisual; }
    bool IsPressed() const { return mPressed; }
    bool IsInCode() const { return mInCode; }
    bool IsPressable() const { return mPressable; }
    void SetPressable(bool pressable) { mPressable = pressable; }

private:
    bool IsShownAt(KV50::TPoint point) const;

    GVObject* mVisual = nullptr;
    bool mPressed = false;
    bool mInCode = false;
    bool mHovered = false;
    bool mPressable = false;
    GIVEffect* mHighlight = nullptr;
};

class GSafe : public GGameScreen
{
public:
    enum : int32_t
    {
        kKeyApplied = 1,
        kCodeApplied = 2,
        kOpen = 4,
    };

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    virtual const char* GetClassName() const { return "GSafe"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    void Show(bool restoring) override;
    void OnMessage(int32_t message) override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;
    // The look for the flags: "normal", "show_as_open", or "key_apply" then "code_apply".
    void ResetVisual() override;

    int32_t GetFlags() const { return mFlags; }
    const std::vector<std::unique_ptr<GSafeButton>>& GetButtons() const { return mButtons; }

private:
    void AddButton(const KV50::str& name, bool inCode);
    void ReleaseOthers(size_t index);
    void SetAllPressable();
    void OnButtonPressed(size_t index);

    std::vector<int32_t> mCode;
    int32_t mFlags = 0;
    std::vector<std::unique_ptr<GSafeButton>> mButtons;
    int32_t mWrongButton = -1;
};
