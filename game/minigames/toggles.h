#pragma once

// The toggles puzzle: a panel of switches ("toggle_1" .. "toggle_<toggles_count>"). A press switches
// the toggle under the pointer on ("turn_on"); some toggles, drawn at the start
// ("toggle_reseter_count" of them), are resetters, and switching one on switches every toggle off
// again ("turn_off"). Solved when every ordinary toggle is on. Each switch locks the input until its
// animation ends. A hint highlights the ordinary toggles that are still off. A restored panel whose
// count of switched toggles does not match its toggles, or whose resetters are not as many as the start
// draws, is logged and switched off (with its resetters drawn again).

#include "game/minigames/minigame.h"

class GMinigameToggles;

class GToggle final : public GMinigameObject
{
public:
    using GMinigameObject::GMinigameObject;

    // "type" and, for an ordinary toggle, "turn_on".
    void SaveState(TiXmlElement* element) override;
    void LoadState(const TiXmlElement* element) override;

    void TurnOn();
    void TurnOff();
    // Only an ordinary toggle that is off.
    void Highlight();
    bool IsResetter() const { return type != 0; }

    int32_t type = 0;
    bool on = false;
};

class GTurnOnCommand final : public GIVONotificationCommand
{
public:
    GTurnOnCommand(GToggle* toggle, GMinigameToggles* puzzle) : mToggle(toggle), mPuzzle(puzzle) {}
    bool Execute() override;

private:
    GToggle* mToggle;
    GMinigameToggles* mPuzzle;
};

class GTurnOffCommand final : public GIVONotificationCommand
{
public:
    explicit GTurnOffCommand(GMinigameToggles* puzzle) : mPuzzle(puzzle) {}
    bool Execute() override;

private:
    GMinigameToggles* mPuzzle;
};

class GMinigameToggles final : public GMinigame
{
public:
    // The toggles on the panel ("toggles_count"); a panel without them all is refused.
    static constexpr GCountRange kTogglesRange{1, 100};

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GMinigameToggles"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    bool OnRightButtonDown(KV50::TPoint) override { return true; }
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;
    bool ShowHint() override;
    void StartPuzzle() override;
    void DoSkip() override;
    void DoReset() override;
    void CheckSolved() override;

    // The end of a toggle's "turn_on" and of any "turn_off".
    void OnTurnedOn(GToggle* toggle);
    void OnTurnedOff() { mBusy = false; }

    GToggle* Toggle(size_t index) const { return index < mToggles.size() ? mToggles[index] : nullptr; }
    size_t ToggleCount() const { return mToggles.size(); }
    // The resetters actually drawn (none when there are fewer toggles than asked for).
    int32_t ResetterCount() const;
    int32_t GetOpenedCount() const { return mOpenedCount; }
    bool IsBusy() const { return mBusy; }

private:
    bool mBusy = false;
    int32_t mResetterCount = 10;
    int32_t mOpenedCount = 0;
    std::vector<GToggle*> mToggles;
};
