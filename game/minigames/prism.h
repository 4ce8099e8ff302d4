#pragma once

// The prism puzzle: a laser beam comes down from an emitter at the left, enters a board of 7 x 7 cells
// ("maskCell_1" .. "maskCell_49", row by row) in row 3 travelling right and runs on until a barrier
// ("barriers_%i" on the cells "index_mask_position_barrier" lists), a prism or the board's edge stops
// or turns it. Eight prisms ("prizma_1" .. "prizma_8", each with its body "prizma" and four shadows
// "shadow_1" .. "shadow_4") start in a tray of eight slots ("initPositionPrizma_%i"); each has a fixed
// rotation and reflects the beam on one side only. The player drags prisms between the tray and the
// empty cells; after every change the beam is traced again and drawn by the laser-ray effect of the
// object "rays", and a prism that turns the beam is lit. The puzzle is solved when every prism is lit
// and the prism in row 3, column 6 sends the beam out to the right, where the object "ball" shows
// "activ". Up to three accepted arrangements ("index_mask_is_true_pos_prizma_%i" with
// "true_rotete_prizma_%i") serve the rotations, the hints and the skip: a hint chooses the one closest
// to the board and flies one prism to its place (the first hint of the screen two, one after the
// other). A description without the 49 cells, the 8 slots, the 8 prisms, an accepted arrangement, the
// beam or the ball does not load; a saved state that breaks the board's rules is logged and the prisms
// go back to the tray.

#include "game/minigames/minigame.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class GMinigamePrizma;
class MRaysEffect;

// What a cell holds: a barrier, nothing, or a prism by its rotation (code = 2 + rotation / 90).
enum RotationCode : int32_t
{
    kPrizmaBarrier = 0,
    kPrizmaEmpty = 1,
    kPrizma0 = 2,
    kPrizma90 = 3,
    kPrizma180 = 4,
    kPrizma270 = 5,
};

// The beam's direction of travel; up is towards row 0.
enum class PrizmaDirection : int32_t
{
    kLeft,
    kRight,
    kUp,
    kDown,
};

// Where a prism that holds the code sends a beam coming in that way; false when the beam meets its
// closed side (or the code is no prism).
bool PrizmaReflect(int32_t code, PrizmaDirection in, PrizmaDirection& out);

struct PrizmaCell
{
    GVObject* visual = nullptr;
    int32_t row = 0;
    int32_t column = 0;
};

struct PrizmaTraySlot
{
    GVObject* visual = nullptr;
    // False while a prism lies there.
    bool free = false;
};

// Per prism in piece order, its cell and its board code.
struct PrizmaSolution
{
    std::array<std::pair<int32_t, int32_t>, 8> pairs{};
};

class GPrizma final : public GMinigameObject
{
public:
    // Where a prism is, saved as "isPosition".
    enum Placement : int32_t
    {
        kOnBoard = 0,
        kLit = 1,
        kInTray = 2,
    };

    // Finds the body and the shadows and hides the shadows.
    explicit GPrizma(GVObject* visual);

    // "rotate", "isPosition", "indexVector" and the local "position".
    void SaveState(TiXmlElement* element) override;
    // The attributes present as whole numbers replace the fields; the body and shadows follow.
    void LoadState(const TiXmlElement* element) override;
    void EndRotate() override;

    // Rotation k quarter turns: the body shows "start_rotate_<degrees>", its shadow "will".
    void SetRotation(int32_t quarterTurns);
    void SetShadowsState(const KV50::str& name);
    int32_t Code() const { return kPrizma0 + rotation / 90; }
    bool IsOnBoard() const { return placement == kOnBoard || placement == kLit; }

    std::array<GVObject*, 4> shadows{};
    GVObject* currentShadow = nullptr;
    GVObject* body = nullptr;
    bool hintFlight = false;
    int32_t placement = kOnBoard;
    // The cell on the board, the slot in the tray.
    int32_t index = 0;
    int32_t rotation = 0;
};

class GPrizmaEndRotate final : public GIVONotificationCommand
{
public:
    GPrizmaEndRotate(GPrizma* prism, GMinigamePrizma* puzzle) : mPrism(prism), mPuzzle(puzzle) {}
    bool Execute() override;

private:
    GPrizma* mPrism;
    GMinigamePrizma* mPuzzle;
};

class GPrizmaEndMove final : public GIVONotificationCommand
{
public:
    GPrizmaEndMove(GPrizma* prism, GMinigamePrizma* puzzle) : mPrism(prism), mPuzzle(puzzle) {}
    bool Execute() override;

private:
    GPrizma* mPrism;
    GMinigamePrizma* mPuzzle;
};

class GMinigamePrizma final : public GMinigame
{
public:
    static constexpr int32_t kRows = 7;
    static constexpr int32_t kColumns = 7;
    static constexpr int32_t kCells = kRows * kColumns;
    static constexpr int32_t kPrisms = 8;
    static constexpr int32_t kMaxSolutions = 3;
    // The row the beam enters and wins by.
    static constexpr int32_t kBeamRow = 3;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GMinigamePrizma"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;
    bool ShowHint() override;
    // Every prism but the two shown in the tray before the start takes its rotation.
    void StartPuzzle() override;
    void DoSkip() override;
    void DoReset() override;
    void CheckSolved() override;

    // The beam traced afresh from the emitter; prisms lit only where it turns.
    void Retrace();
    // The first board prism whose cell that is; null for none.
    GPrizma* PrismAtCell(int32_t cell) const;
    // The accepted arrangement sharing most (cell, code) pairs with the board, the first of equals.
    const PrizmaSolution& ChooseSolution() const;
    void FlyPrismTo(GPrizma* prism, KV50::TVec2 target);

    // A prism's flight or turn ended (the commands' follow-ups).
    void OnPrismMoved(GPrizma* prism);
    void OnPrismRotated(GPrizma* prism);

    int32_t GetCode(int32_t cell) const { return cell >= 0 && cell < kCells ? mBoard[size_t(cell)] : -1; }
    const std::vector<GPrizma*>& GetPrisms() const { return mPrisms; }
    const std::vector<PrizmaCell>& GetCells() const { return mCells; }
    const std::vector<PrizmaTraySlot>& GetTray() const { return mTray; }
    const std::vector<PrizmaSolution>& GetSolutions() const { return mSolutions; }
    const PrizmaSolution& GetCurrentSolution() const { return mSolutions[mCurrentSolution]; }
    MRaysEffect* GetRays() const { return mRays; }
    GVObject* GetBall() const { return mBall; }
    bool IsBusy() const { return mBusy; }
    bool IsChainedHintPending() const { return mChainedHintPending; }
    GPrizma* GetActivePrism() const { return mActive; }

private:
    // The checks the puzzle cannot run without; false with a log line.
    bool ReadBoard(KV50::TLuaTable& description);
    bool ReadPrisms();
    // True when the beam leaves the board to the right out of the beam's row, through a prism.
    bool TraceBeam(int32_t row, int32_t column, PrizmaDirection direction);
    // A segment from the beam's last end to the point, along the direction's axis.
    void AddSegment(KV50::TVec2 to, PrizmaDirection direction);
    // Where the beam leaves the board from that cell in that direction.
    KV50::TVec2 EdgePoint(int32_t row, int32_t column, PrizmaDirection direction) const;
    KV50::TVec2 CellPosition(int32_t row, int32_t column) const;
    // A prism to fly to cell c with code w: a board prism outside the arrangement, else a tray
    // prism; taken off its cell or slot. Null for none.
    GPrizma* TakePrismFor(int32_t code);
    // Every prism back on its slot in load order with its rotation, the board bare but for barriers.
    void RestartFromTray();
    // Each prism at its cell or slot, the dragged one left alone.
    void SeatPrisms();
    // Restored prisms that break the board's rules: the reason, or "" when they hold.
    KV50::str CheckRestored() const;
    void PlaceOn(GPrizma* prism, GVObject* target);
    size_t SolutionIndex(const PrizmaSolution& solution) const;

    std::vector<PrizmaSolution> mSolutions;
    size_t mCurrentSolution = 0;
    bool mChainedHintPending = true;
    bool mBusy = false;
    float mLeftX = 0.0f;
    float mRightX = 0.0f;
    float mTopY = 0.0f;
    float mBottomY = 0.0f;
    float mExitX3 = 0.0f;
    float mExitX4 = 0.0f;
    float mHintSpeed = 1.0f;
    MRaysEffect* mRays = nullptr;
    GVObject* mBall = nullptr;
    std::vector<GVObject*> mBarriers;
    std::vector<PrizmaCell> mCells;
    std::vector<PrizmaTraySlot> mTray;
    std::vector<GPrizma*> mPrisms;
    GPrizma* mActive = nullptr;
    std::array<int32_t, kCells> mBoard{};
};
