#pragma once

// The elevator lock: sixteen balls of four colours ("lock_piece_<colour>_<1..4>", colours "blue",
// "green", "yellow", "purple") lie in four arms (above, right of, below and left of the slot) around
// a slot ("slot") that turns in quarter steps: a click on the puzzle turns it clockwise, a right press
// anticlockwise. Facing an arm, a click on the empty slot takes the ball nearest to it (the arm slides
// one step in); holding a ball, it puts the ball back at the front of the arm (the arm slides one step
// out). The lock opens when every arm holds one colour. The first show shuffles it; balls named in
// "lost_balls" stay hidden until message 1000 starts the puzzle. A hint first puts away a ball left in
// the slot, then plays "hint_action_count" whole moves of a searched path (turn to the source, take,
// turn to the destination, put), each step starting when the previous one's animation ends; a move
// that no longer fits the arms ends the hint instead.
//
// A take or a put counts the ball moves it starts: each end commits its ball, and only when the last
// one has ended is the puzzle free again (and a hint goes on), whatever order the visual manager ends
// them in. A description without the slot, the sixteen balls with their move states or the four arm
// places ("place_0" .. "place_3") does not load; a restored state that is not sixteen balls of four
// colours in arms of one to five is logged and the puzzle starts again.

#include "game/minigames/lock_search.h"
#include "game/minigames/minigame.h"
#include "game/minigames/piece_system.h"

#include <vector>

class GMinigameRubik;

// Ball move codes: the state each plays.
enum GLockDirection : int32_t
{
    kLockNoMove = 0,
    kLockMoveUp = 1,
    kLockMoveDown = 2,
    kLockMoveLeft = 3,
    kLockMoveRight = 4,
};

// The slot's angle faces arm angle / 90.
class GRubikSlot final : public GMinigameObject
{
public:
    explicit GRubikSlot(GVObject* visual) : GMinigameObject(visual) {}

    // "empty" and "rotate" (the angle before a running turn).
    void SaveState(TiXmlElement* element) override;
    void LoadState(const TiXmlElement* element) override;
    // Commits the turn; the visual's rotation is the angle again.
    void EndRotate() override;
    // One quarter step ("rotate_cw" or "rotate_ccw"); nothing while a turn runs.
    void TurnStep(bool clockwise);
    // Quarter steps toward the target, clockwise when it lies up to half a turn ahead that way.
    void TurnTo(int32_t target);
    static bool TurnsClockwise(int32_t from, int32_t target);
    void ResetToStart();
    int32_t FacedArm() const { return angle / 90; }

    bool empty = true;
    int32_t angle = 0;
    bool turningAutomatically = false;
    int32_t target = 0;
};

class GLockPiece final : public GMinigameObject
{
public:
    GLockPiece(GVObject* visual, int32_t id, int32_t colour);

    // "id", "position" (where a running move ends) and "ball_slot_rotate".
    void SaveState(TiXmlElement* element) override;
    void LoadState(const TiXmlElement* element) override;
    // Plays the move's state; false when the code names none.
    bool StartMove(bool hintMove, int32_t code);
    // Home, in "normal", showing its own arm again.
    void ResetToStart();
    // The rotation in degrees of the child "ball_slot", which shows the arm the ball lies in.
    float GetBallSlotRotation() const;
    void SetBallSlotRotation(float degrees);
    // The local position the running move ends at (one ball spacing on), else the local position.
    KV50::TVec2 MoveEnd() const;

    int32_t id;
    // 0 .. 3 by its name; its entries' type is colour + 1.
    const int32_t colour;
    // The id by its place among the names, which a damaged save cannot change.
    const int32_t nameId;
    KV50::TVec2 initialPosition;
    bool hint = false;
    // The code of the last move started.
    int32_t direction = kLockNoMove;

private:
    GVObject* mBallSlot;
};

class GRubikSlotEndRotate final : public GIVONotificationCommand
{
public:
    explicit GRubikSlotEndRotate(GMinigameRubik* puzzle) : mPuzzle(puzzle) {}
    bool Execute() override;

private:
    GMinigameRubik* mPuzzle;
};

class GLockPieceEndMove final : public GIVONotificationCommand
{
public:
    GLockPieceEndMove(GMinigameRubik* puzzle, GLockPiece* piece) : mPuzzle(puzzle), mPiece(piece) {}
    bool Execute() override;

private:
    GMinigameRubik* mPuzzle;
    GLockPiece* mPiece;
};

class GMinigameRubik final : public GMinigame
{
public:
    static constexpr int32_t kBalls = 16;
    static constexpr int32_t kDefaultShuffleDepth = 50;
    // One ball spacing along an arm, in pixels.
    static constexpr float kBallSpacing = 28.0f;

    GMinigameRubik() = default;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GMinigameRubik"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    // The screen's own tick and the skip dots: a lock restored complete does not close itself.
    void Tick(int32_t elapsed) override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnRightButtonDown(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    // The first show of a puzzle not started yet shuffles it; lost balls stay hidden until the start.
    void Show(bool restoring) override;
    // 1000 starts the puzzle (without a shuffle) and shows the lost balls.
    void OnMessage(int32_t message) override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;
    bool ShowHint() override;
    void StartPuzzle() override;
    void DoSkip() override;
    void DoReset() override;
    void CheckSolved() override;
    void OnComplete() override;

    // The slot takes the front ball of the faced arm; the rest of the arm slides in.
    void TakeBall(bool hintMove);
    // The held ball goes to the front of the faced arm; the arm slides out.
    void PutBall(bool hintMove);
    // The next step of a running hint, when an automatic turn or a hint's take or put has ended.
    void ContinueHint();
    GLockPiece* FindBall(int32_t id) const;

    // A turn ended (the slot has committed it).
    void OnTurnEnd();
    // A ball's move ended (the ball has committed it).
    void OnBallMoveEnd();

    // Replaces the arms' layout alone (the balls' visuals stay where they are): how a tool or a test
    // changes the arms under a running hint.
    void SetSystem(const GPieceSystem& system) { mSystem = system; }

    GRubikSlot* GetSlot() const { return mSlot; }
    const GPieceSystem& GetSystem() const { return mSystem; }
    const GPieceSystem& GetGoal() const { return mGoal; }
    const GPieceEntry& GetHeldEntry() const { return mHeldEntry; }
    GLockPiece* GetHeldBall() const { return mHeldBall; }
    // A turn, or a take or put, still runs.
    bool IsBusy() const { return mPendingMoves > 0 || (mSlot && !mSlot->idle); }
    int32_t GetHintPhase() const { return mHintPhase; }
    int32_t GetHintMovesPlayed() const { return mHintMovesPlayed; }
    const GHintPath<GLockSearchState>& GetHintPath() const { return mHintPath; }
    int32_t GetShuffleDepth() const { return mShuffleDepth; }
    const std::vector<GLockPiece*>& GetBalls() const { return mBalls; }

private:
    // Balls, slot and places back home; no move or turn counts as running any more.
    void ResetVisuals();
    void EndHintSequence();
    // Why the restored state breaks the lock's rules, or null when it keeps them.
    const char* CheckRestoredState() const;

    GRubikSlot* mSlot = nullptr;
    std::vector<GLockPiece*> mBalls;
    GVObject* mPlaces[GPieceSystem::kContainers] = {};
    GPieceSystem mSystem;
    GPieceSystem mGoal;
    GPieceEntry mHeldEntry;
    GLockPiece* mHeldBall = nullptr;
    int32_t mPendingMoves = 0;
    bool mStepIsHint = false;
    int32_t mHintPhase = 0;
    int32_t mHintMovesPlayed = 0;
    GHintPath<GLockSearchState> mHintPath;
    GLockSearch mSearch;
    int32_t mShuffleDepth = kDefaultShuffleDepth;
    std::vector<GVObject*> mLostBalls;
    bool mShuffledOnce = false;
};
