#pragma once

// The sliding-block puzzle: eight blocks ("puzzle_block_2" .. "puzzle_block_9") and a gap
// ("null_block") in a 3x3 frame. The start shuffles the gap 50 steps; a click slides a block next to
// the gap into it; the puzzle is solved when every block is home. A hint plays up to three moves of a
// path searched from the board, each starting when the previous one's slide ends; a player's move
// during the chain stops it. The board is saved as "board" ("%i," for each cell) with a "block"
// element per block. A description without the eight blocks, the gap or the blocks' move states does
// not load; a saved board that the gap's moves cannot reach, or block numbers that name no block, are
// logged and the puzzle starts again.

#include "game/minigames/block_board.h"
#include "game/minigames/blocks_search.h"
#include "game/minigames/minigame.h"

#include <vector>

class GMinigamePuzzleBlocks;

class GPuzzleBlock final : public GMinigameObject
{
public:
    GPuzzleBlock(GVObject* visual, int32_t id);

    // "ID", "position" (the start of a running move) and "state".
    void SaveState(TiXmlElement* element) override;
    void LoadState(const TiXmlElement* element) override;
    // Plays the move's state, or the refusal sound for no move.
    void StartMove(GBlockMove direction);
    // Home, in "normal".
    void ResetToStart();

    int32_t id;
    // The number of the block's visual name, which a damaged save cannot change.
    int32_t nameId;
    KV50::TVec2 initialPosition;
};

// The end of a block's move state, for player and hint moves alike.
class GPuzzleBlockEndMove final : public GIVONotificationCommand
{
public:
    GPuzzleBlockEndMove(GMinigamePuzzleBlocks* puzzle, GPuzzleBlock* block) : mPuzzle(puzzle), mBlock(block)
    {
    }
    bool Execute() override;

private:
    GMinigamePuzzleBlocks* mPuzzle;
    GPuzzleBlock* mBlock;
};

class GMinigamePuzzleBlocks final : public GMinigame
{
public:
    static constexpr int32_t kShuffleSteps = 50;
    static constexpr int32_t kHintChain = 3;

    GMinigamePuzzleBlocks();

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GMinigamePuzzleBlocks"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;
    bool ShowHint() override;
    void StartPuzzle() override;
    void DoSkip() override;
    void DoReset() override;
    void CheckSolved() override;
    void OnComplete() override;

    // The board move of the block; its direction or 0.
    GBlockMove TryMove(int32_t block) { return mBoard.TryMove(block); }
    GPuzzleBlock* FindBlock(int32_t id) const;
    // A block's move ended (its position is committed).
    void OnBlockMoveEnd();

    const GBlockBoard& GetBoard() const { return mBoard; }
    const std::vector<GBlockCell>& GetHintPath() const { return mHintPath.GetEntries(); }
    bool IsHintPathValid() const { return mHintPath.IsValid(); }
    int32_t GetHintMoveCount() const { return mHintMoveCount; }
    bool IsPlayerMoveRunning() const { return mPlayerMoveRunning; }

private:
    GBlockBoard mBoard;
    GBlockBoard mGoal;
    GVObject* mGap = nullptr;
    KV50::TVec2 mGapStart;
    GBlocksSearch mSearch;
    GHintPath<GBlocksSearchState> mHintPath;
    int32_t mHintMoveCount = 0;
    bool mPlayerMoveRunning = false;
};
