#pragma once

// The monkey-box puzzle: a balance played in a small rigid-body world. Six weighted boxes ("box0" ..
// "box5"; the first four stay hidden until the puzzle starts) stand on a shelf; the player drags them
// on a spring-like joint onto a left and a right pan. A read-out of segments ("rt1", "rt2", ...: the
// last three count negative units, the others positive ones) shows the net weight on the pans, a red
// lamp ("lamp_red") warns when it leaves the read-out's range, and a row of lamps ("lamp1_0",
// "lamp1_1", ...) shows how many boxes still rest on the shelf. The puzzle is solved when the net
// weight (left minus right) equals "win_weight" and every box rests on a pan; then the green lamp
// ("lamp_green") lights. "box_weights" and "solved" map each box's name to its weight and to 1 (left
// pan) or 0 (right pan), which only the hints use. A description without the six boxes, a lamp, the
// red and green lamps or three segments does not load; a damaged save puts the boxes back on the shelf.

#include "game/minigames/minigame.h"
#include "game/minigames/monkey_box_phys.h"

#include <memory>
#include <vector>

class GMinigameMonkeyBox final : public GMinigame
{
public:
    static constexpr int32_t kHiddenBoxes = 4;
    // A box's weight ("box_weights"): the balance sums them.
    static constexpr GCountRange kWeightRange{-1000, 1000};
    // Segments at the end of the read-out count negative units.
    static constexpr int32_t kNegativeSegments = 3;
    // The read-out's range; beyond it the red lamp lights.
    static constexpr int32_t kHighestBalance = 9;
    static constexpr int32_t kLowestBalance = -3;
    // Closed, the world settles in steps of the level's tick, for at most so long.
    static constexpr int32_t kTickMs = 16;
    static constexpr float kSettleSeconds = 10.0f;

    ~GMinigameMonkeyBox() override;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GMinigameMonkeyBox"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    // The world steps with the screen from the load on; the display and the win test run while the
    // puzzle is played.
    void Tick(int32_t elapsed) override;
    // A press takes hold of the box under the point.
    bool OnMouseDown(KV50::TPoint point) override;
    // The box is let go.
    bool OnMouseUp(KV50::TPoint point) override;
    // The held box follows; without one, the hand shows over a box.
    bool OnMouseMove(KV50::TPoint point) override;
    // A box in hand drops, and the boxes come to rest as they would have while the close-up was open:
    // the world steps only with the screen in front.
    void Hide() override;
    void OnMessage(int32_t message) override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;
    // One box that is not on its pan falls onto it from above.
    bool ShowHint() override;
    // The boxes start where the world puts them.
    void StartPuzzle() override {}
    void DoSkip() override;
    void DoReset() override;
    void CheckSolved() override;
    void OnComplete() override;

    // The lamp row, the net weight, and (when the net weight changed) the red lamp and the segments.
    void UpdateDisplay();

    MonkeyBoxPhys* GetPhysics() const { return mPhysics.get(); }
    int32_t GetBalance() const { return mBalance; }
    int32_t GetWinWeight() const { return mWinWeight; }
    bool AllOnPans() const { return mAllOnPans; }
    GVObject* GetGrabbed() const { return mGrabbed; }
    GVObject* GetHovered() const { return mHovered; }
    const std::vector<GVObject*>& GetLamps() const { return mLamps; }
    const std::vector<GVObject*>& GetSegments() const { return mSegments; }

    // The last displayed net weight is shared by every monkey-box of the run; tests start it afresh.
    static int32_t GetLastDisplayedBalance();
    static void ResetRunWideValues();

private:
    KV50::TVec2 RootPosition() const;
    void ShowHiddenBoxes();
    // A damaged save is left out: the boxes go to where the puzzle's state puts them.
    void LoadBoxesOrPlace(const TiXmlElement* element);

    std::vector<GVObject*> mBoxes;
    std::vector<GVObject*> mHiddenBoxes;
    GVObject* mHovered = nullptr;
    GVObject* mGrabbed = nullptr;
    std::unique_ptr<MonkeyBoxPhys> mPhysics;
    int32_t mBalance = 0;
    int32_t mWinWeight = -1;
    bool mAllOnPans = false;
    std::vector<GVObject*> mLamps;
    std::vector<GVObject*> mSegments;
    GVObject* mRedLamp = nullptr;
    GVObject* mGreenLamp = nullptr;
};
