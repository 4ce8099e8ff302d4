#pragma once

// The shelf ladder's lever close-up ("GStairsPult"): a gear-shift lever in a 4x4 gate of cells
// "m11".."m44". From column 1 the lever moves to any row of column 1 or along its row; from the other
// columns only along the row. Released, the lever sends the level's ladder ("stairs") along the
// route the gate allows: its part "stairs_up" plays one state per step ("vd_<row>_<column>" down a
// row, "hr_<row>"/"hl_<row>" across rows, "vu_<row>_<column>" up a row), each started by the end of
// the one before, while the screen takes no input. Arriving at the success cell ("success_x",
// "success_y") closes the screen with success.

#include "game/visual/visual_states.h"
#include "game/world/game_screen.h"

#include <deque>
#include <vector>

class GGameObject;

class GStairsPult : public GGameScreen
{
public:
    static constexpr int32_t kRows = 4;
    static constexpr int32_t kColumns = 4;

    // The end of a ladder state: the level's lever screen ("stairs_pult_scr") goes on with the next.
    class GStairsNotify final : public GIVONotificationCommand
    {
    public:
        bool Execute() override;
    };

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    virtual const char* GetClassName() const { return "GStairsPult"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    // A close that arrived with a restored save happens on the first tick.
    void Tick(int32_t elapsed) override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseUp(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    void Show(bool restoring) override;
    void Hide() override;
    // The close button and a press outside the screen: it hides and closes whatever its state.
    void RequestClose() override;
    // Leaves as a press beside the stand does: with its hiding and the check of the stairs.
    bool LeaveOnRequest() override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;

    // The gate's rule for the lever to the cell of that index (row-major, 0 = "m11").
    void MoveLever(int32_t index);
    // The ladder follows the lever from where the drag began.
    void AnimateStairs();
    void OnStairsStateEnd();
    void OnStairsArrived();
    void CloseAndCheck();

    int32_t GetLeverRow() const { return mRow; }
    int32_t GetLeverColumn() const { return mColumn; }
    bool IsDragging() const { return mDragging; }
    bool IsHiding() const { return mHiding; }
    const std::deque<KV50::str>& GetStateQueue() const { return mQueue; }

private:
    // Registers the end commands of the ladder states of that row on the visual.
    static void RegisterStairsNotifies(GVObject* visual, int32_t row);
    GGameObject* Stairs() const;
    // The first cell under the point, or -1.
    int32_t HitCell(KV50::TPoint point) const;
    bool IsAtSuccess() const { return mRow == mSuccessRow && mColumn == mSuccessColumn; }
    // The stairs visual and the stairs object's start state show the lever's cell.
    void PlaceStairs();
    // Sends the ladder the next queued state it can end; arrives once none is left.
    void StartNextStairsState();

    std::vector<GVObject*> mCells;
    GVObject* mMask = nullptr;
    GVObject* mLever = nullptr;
    bool mDragging = false;
    int32_t mRow = 1;
    int32_t mColumn = 1;
    int32_t mDragRow = 1;
    int32_t mDragColumn = 1;
    int32_t mSuccessRow = 0;
    int32_t mSuccessColumn = 0;
    std::deque<KV50::str> mQueue;
    bool mArrivalPending = false;
    bool mHiding = false;
    int32_t mRowDistance = 0;
    bool mMoveSoundPlayed = false;
};
