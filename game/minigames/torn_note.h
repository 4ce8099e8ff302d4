#pragma once

// The torn-note puzzle: paper pieces ("number_piece_0", "number_piece_1", ...) of a note with a phone
// number. A click picks a piece up and the next one drops it; a right click or the rotate button turns
// the carried piece a quarter ("rotate"). A piece dropped within 10 of its place (where the layout
// put it) snaps onto it, and a piece on its place at angle 0 stays there. Solved when every piece is.
// The start turns every piece at random and exchanges each with another; the pieces then wait hidden
// (on the "start_pos_%i" markers when there are eight or more) until the level sends 1. A hint flies
// the first misplaced piece home ("move_hint") and turns it to 0. A restored piece at an angle that
// cannot be is logged and the puzzle starts again. A piece in hand when the close-up closes goes back
// where it was picked up.

#include "game/minigames/minigame.h"

class GMinigameNumber;

class GNumberPiece final : public GMinigameObject
{
public:
    explicit GNumberPiece(GVObject* visual);

    // "rotate" and "position".
    void SaveState(TiXmlElement* element) override;
    void LoadState(const TiXmlElement* element) override;
    // The turn's end: the angle is exact again; a hint turns on to 0; a carried piece stays selected.
    void EndRotate() override;

    // Starts a quarter turn; nothing while another animation of the piece runs.
    void StartQuarterTurn();
    // The visual turned to `rotation` at once.
    void ApplyRotation();
    KV50::TVec2 Position() const;
    // Within 10 of home in x and in y.
    bool AtHome() const;
    // At home with angle 0: it can no longer be picked up.
    bool InPlace() const { return AtHome() && rotation == 0; }

    KV50::TVec2 home;
    KV50::TVec2 start;
    int32_t rotation = 0;
    bool selected = false;
    bool turnToZero = false;
    bool hintMoved = false;
};

class GNumberPieceEndRotate final : public GIVONotificationCommand
{
public:
    explicit GNumberPieceEndRotate(GNumberPiece* piece, GMinigameNumber* puzzle)
        : mPiece(piece), mPuzzle(puzzle)
    {
    }
    bool Execute() override;

private:
    GNumberPiece* mPiece;
    GMinigameNumber* mPuzzle;
};

class GNumberPieceEndMove final : public GIVONotificationCommand
{
public:
    explicit GNumberPieceEndMove(GNumberPiece* piece, GMinigameNumber* puzzle)
        : mPiece(piece), mPuzzle(puzzle)
    {
    }
    bool Execute() override;

private:
    GNumberPiece* mPiece;
    GMinigameNumber* mPuzzle;
};

class GMinigameNumber final : public GMinigame
{
public:
    // Distance in x and in y within which a dropped piece snaps onto its place.
    static constexpr float kSnapDistance = 10.0f;
    // Start markers needed before the pieces are laid out on them.
    static constexpr int32_t kStartMarkers = 8;
    static constexpr float kPlacedDepth = 1.1f;
    static constexpr float kStartDepth = 2.0f;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GMinigameNumber"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    bool OnRightButtonDown(KV50::TPoint point) override;
    void OnMessage(int32_t message) override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;
    bool ShowHint() override;
    void StartPuzzle() override;
    void DoSkip() override;
    void DoReset() override;
    void DoRotate() override;
    void CheckSolved() override;
    bool IsEmptyAt(KV50::TPoint point) override;
    // A piece put back by a closing may have lain on its place: the puzzle is tested again.
    void Show(bool restoring) override;
    // The piece in hand goes back where it was picked up, put down, turned as it is.
    void PutBackDragged() override;

    // A turn of the piece ended (after the piece's own end).
    void OnTurnEnd(GNumberPiece* piece);
    // The hint flight of the piece ended (its position is committed).
    void OnHintMoveEnd(GNumberPiece* piece);

    GNumberPiece* Piece(size_t index) const
    {
        return index < mNotePieces.size() ? mNotePieces[index] : nullptr;
    }
    size_t PieceCount() const { return mNotePieces.size(); }
    GNumberPiece* GetCarried() const { return mCarried; }
    bool IsTurning() const { return mTurning; }
    bool IsHintMoving() const { return mHintMoving; }

private:
    // The first visible piece under the point that is not in place, in load order; null for none.
    GNumberPiece* PieceAt(KV50::TPoint point) const;
    // The carried piece put down where it is (not dropped: no snap), no longer selected.
    void Deselect();

    float mHintSpeed = 1.0f;
    bool mHintMoving = false;
    bool mTurning = false;
    bool mOverRotateButton = false;
    GNumberPiece* mCarried = nullptr;
    GMinigameObject* mHovered = nullptr;
    std::vector<GNumberPiece*> mNotePieces;
};
