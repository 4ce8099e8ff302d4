#pragma once

// The manacles puzzle ("GMinigameManacles"): two locks of a pair of handcuffs picked with hairpins
// ("hairspin_1" for the left lock, "hairspin_2" for the right). The player presses the active hairpin,
// drags it into one of the four zones around the keyhole ("acc_rotate_hairspin_left_1" .. "_4",
// "acc_rotate_hairspin_right_1" .. "_4": top, right, bottom, left) and lets go: the position the lock's
// combination ("combinationOfOpenLeftLock", "combinationOfOpenRightLock", Lua sequences) expects next
// opens the next pin ("lef_vk_%i", "righ_vk_%i"), any other closes all of that lock's pins again. The
// last pin opens the lock and hides its hairpin; the screen's action then hands control to the level
// script, which selects the other lock (message 1002 the left, 1003 the right); both open complete the
// puzzle. A hint opens the next pin. An open lock takes no more presses and no hints.
//
// The skip works on the level around the puzzle: the accessory objects "acc_lock_1" and "acc_lock_2"
// (an accessory holds an item while it carries an action), the screen "minigame_manacles_scr", the
// objects "br_manacles_left", "br_manacles_right", "manacles_1", "manacles_2", the item "hairspin" and
// the level script's "MGManaclesPrepareSkip" (logged, and skipped, when the script lacks it). A skip
// that stops early, with an accessory missing or both holding items, keeps the skip button.

#include "game/minigames/minigame.h"

#include <vector>

class GGameObject;

class GHairspin final : public GMinigameObject
{
public:
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kCentre = 0;

    explicit GHairspin(GVObject* visual) : GMinigameObject(visual) {}

    // "STATE": the position.
    void SaveState(TiXmlElement* element) override;
    void LoadState(const TiXmlElement* element) override;
    // -1 .. 4 are stored and shown ("normal", "hp_center", "hp_top", "hp_right", "hp_bottom", "hp_left");
    // any other value shows the stored position again.
    void SetPosition(int32_t position);

    int32_t position = kCentre;
};

class GMinigameManacles final : public GMinigame
{
public:
    enum : int32_t
    {
        kLeft = 0,
        kRight = 1,
    };
    static constexpr int32_t kSelectLeftMessage = 1002;
    static constexpr int32_t kSelectRightMessage = 1003;
    static constexpr int32_t kNoZone = -2;
    static constexpr int32_t kLockTip = 16;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GMinigameManacles"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseUp(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    void OnMessage(int32_t message) override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;
    bool ShowHint() override;
    void Skip() override;
    void StartPuzzle() override;
    void DoSkip() override;
    void CheckSolved() override;

    // The 1-based zone of the side under the point while that side's hairpin is held; kNoZone else.
    int32_t ZoneUnderPointer(int32_t side, KV50::TPoint point) const;
    void DragHairpin(KV50::TPoint point);

    GHairspin* GetHairpin(int32_t side) const;
    int32_t GetActive() const { return mActive; }
    int32_t GetIndex(int32_t side) const { return mLocks[side].index; }
    bool IsLockOpen(int32_t side) const { return mLocks[side].open; }
    bool IsPressed() const { return mPressed; }
    const std::vector<int32_t>& GetCombination(int32_t side) const { return mLocks[side].combination; }
    const std::vector<GVObject*>& GetPins(int32_t side) const { return mLocks[side].pins; }

private:
    struct TLock
    {
        bool held = false;
        std::vector<GVObject*> zones;
        std::vector<int32_t> combination;
        std::vector<GVObject*> pins;
        int32_t index = 0;
        bool open = false;
    };

    // The active lock's next pin opens; the last one opens the lock.
    void OpenNextPin(bool byHint);
    void CloseLock(TLock& lock);
    // Whether the level object exists and holds an item.
    static bool HoldsItem(const GGameObject* object);
    static GGameObject* LevelObject(const char* name);
    // The restored numbers fit the puzzle; `why` names what does not.
    bool RestoredStateIsSound(KV50::str& why) const;
    // Both locks closed, the left one active, the hairpins in the centre.
    void ClearLocks();

    TLock mLocks[2];
    std::vector<GHairspin*> mHairpins;
    int32_t mActive = kLeft;
    bool mPressed = false;
};
