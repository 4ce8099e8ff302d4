#pragma once

// The chess-knight puzzle: a knight on an 8x8 board ("knight") reaches four target cells in order
// ("indicator1" .. "indicator4", from "endX1"/"endY1" .. "endX4"/"endY4"; start "knightX"/"knightY").
// It moves only through eight buttons ("button1" .. "button8"), each with two indicators
// ("<button>_ind1", "<button>_ind2") for two opposite knight moves; the indicator under the pointer
// picks the move a click plays. A reached target turns "green", sets "step_<n>" on "water" and
// "hall_door_key" and arms the next ("red"); the fourth completes the puzzle ("cover" "activate").
// A hint plays three searched moves, each when the previous one's animation ends. A description
// without the knight, its sixteen move states, four targets on the board or four indicators does not
// load; a saved target index out of range is logged and the puzzle starts again.

#include "game/minigames/knight_search.h"
#include "game/minigames/minigame.h"

#include <vector>

class GMinigameChessknight;

class GMinigameChessknightButton final : public GMinigameObject
{
public:
    GMinigameChessknightButton(GVObject* visual, GVObject* first, GVObject* second,
                               const GKnightMove& firstMove, const GKnightMove& secondMove);

    void SaveState(TiXmlElement*) override {}
    void LoadState(const TiXmlElement*) override {}

    // The indicator under the point becomes "active" and its move the current one; true when the
    // point is on an indicator. Otherwise both are "normal" and no move is current.
    bool HoverAt(KV50::TPoint point);
    // When the point is on the button: "pressed", and the current move (named "normal" for none).
    bool ClickAt(KV50::TPoint point, GKnightMove& move);
    void ResetIndicators();
    bool HasMove(const KV50::str& name) const { return firstMove.name == name || secondMove.name == name; }

    GVObject* firstIndicator;
    GVObject* secondIndicator;
    GKnightMove firstMove;
    GKnightMove secondMove;
    GKnightMove current;
};

class GMinigameChessknightKnight final : public GMinigameObject
{
public:
    GMinigameChessknightKnight(GVObject* visual, GMinigameChessknight* puzzle)
        : GMinigameObject(visual), mPuzzle(puzzle)
    {
    }

    // "posX", "posY" (the cell) and "pos" (the visual's position).
    void SaveState(TiXmlElement* element) override;
    void LoadState(const TiXmlElement* element) override;
    // Commits the move and tells the puzzle.
    void EndMove() override;

    GKnightCell cell;

private:
    GMinigameChessknight* mPuzzle;
};

class GMinigameChessknightIndicator final : public GMinigameObject
{
public:
    GMinigameChessknightIndicator(GVObject* visual, GKnightCell target)
        : GMinigameObject(visual), target(target)
    {
    }
    void SaveState(TiXmlElement*) override {}
    void LoadState(const TiXmlElement*) override {}

    GKnightCell target;
};

class GKnightEndMove final : public GIVONotificationCommand
{
public:
    explicit GKnightEndMove(GMinigameChessknightKnight* knight) : mKnight(knight) {}
    bool Execute() override;

private:
    GMinigameChessknightKnight* mKnight;
};

class GMinigameChessknight final : public GMinigame
{
public:
    static constexpr int32_t kTargets = 4;
    static constexpr int32_t kHintChain = 3;
    enum : int32_t
    {
        kInputIdle = 0,
        kInputEvaluating = 1,
        kInputMoving = 2,
    };

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GMinigameChessknight"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseUp(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    void OnMessage(int32_t message) override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;
    bool ShowHint() override;
    void StartPuzzle() override;
    void DoSkip() override;
    void DoReset() override;
    void CheckSolved() override;
    void OnComplete() override;

    // The cell clamped to the board; with `moveVisual` the knight's visual stands on it.
    void PlaceKnight(GKnightCell cell, bool moveVisual);
    static void PlaceIndicator(GMinigameChessknightIndicator& indicator);
    void OnKnightMoveEnd();
    GMinigameChessknightButton* FindButtonByMove(const KV50::str& name) const;

    const GMinigameChessknightKnight* GetKnight() const { return mKnight; }
    int32_t GetCurrentTarget() const { return mCurrentTarget; }
    int32_t GetInputState() const { return mInputState; }
    int32_t GetHintChain() const { return mHintChain; }
    const std::vector<GMinigameChessknightButton*>& GetButtons() const { return mButtons; }
    const std::vector<GMinigameChessknightIndicator*>& GetIndicators() const { return mIndicators; }

private:
    void ResetButtons();
    // "red" on the current indicator, "green" before it, "normal" after it.
    void ShowIndicators();
    void SetStep(int32_t step, bool keyToo);

    int32_t mHintChain = 0;
    bool mHintMove = false;
    int32_t mInputState = kInputIdle;
    std::vector<GMinigameChessknightButton*> mButtons;
    GMinigameChessknightButton* mHintButton = nullptr;
    GMinigameChessknightKnight* mKnight = nullptr;
    std::vector<GMinigameChessknightIndicator*> mIndicators;
    std::vector<GKnightCell> mTargets;
    int32_t mCurrentTarget = 0;
    GKnightCell mStart;
    GKnightSearch mSearch;
    GHintPath<GKnightSearchState> mHintPath;
};
