#pragma once

// The electrical-cable puzzle: 24 cable pieces ("element_1" .. "element_24", 4 columns by 6 rows) of
// the types and start quarter turns the description lists ("type_element", "start_rotate_element"),
// fed at the top of element 3 (top right). A left click turns a powered piece clockwise ("rotate_cw"),
// a right click anticlockwise ("rotate_ccw"); while it turns it takes no current. Stage 0 lights the
// maintenance lamp; the level script then sends 1002, which opens stage 1: the operation lamp, lit
// together with the key card (message 1001), completes the puzzle. Clicks inside the card reader's
// rectangle go to the screen's own objects. A hint plays three quarter turns of a searched path (at
// most 30,000 attempts; beyond, the hint text "hint_elictrical_restart"). A description without the
// 24 pieces and their lists does not load; a restored state whose stage or rotations cannot be is
// logged and the grid starts again.

#include "game/minigames/cable_search.h"
#include "game/minigames/minigame.h"

#include <vector>

class GMinigameElectricalCable;

class GVisualElement final : public GMinigameObject
{
public:
    // Shows frame `type` of the visual.
    GVisualElement(GVObject* visual, int32_t type);

    // "rotation": the angle.
    void SaveState(TiXmlElement* element) override;
    void LoadState(const TiXmlElement* element) override;

    // Turned at once to n quarters, in "off_light".
    void SetQuarterTurns(int32_t n);
    // A quarter turn played by "rotate_cw" (direction 1) or "rotate_ccw"; nothing while busy.
    void Rotate(int32_t direction);

    bool hint = false;
    float angle = 0.0f;
};

class GElementEndRotate final : public GIVONotificationCommand
{
public:
    GElementEndRotate(GVisualElement* piece, GMinigameElectricalCable* puzzle)
        : mPiece(piece), mPuzzle(puzzle)
    {
    }
    bool Execute() override;

private:
    GVisualElement* mPiece;
    GMinigameElectricalCable* mPuzzle;
};

class GMinigameElectricalCable final : public GMinigame
{
public:
    static constexpr int32_t kHintChain = 3;

    GMinigameElectricalCable();

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GMinigameElectricalCable"; }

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
    void CheckSolved() override;

    // Element k dark and blocked while its piece turns; the logical turn happens now.
    void RotateElement(int32_t k, int32_t direction, bool hint);
    void RestoreStart();
    // "on_light" on the pieces of powered elements, "off_light" on the others.
    void UpdateLights();
    // The piece's turn ended.
    void OnRotateEnd(GVisualElement* piece);

    const GCableSearchState& GetGrid() const { return mGrid; }
    int32_t GetStage() const { return mStage; }
    int32_t GetHintChain() const { return mHintChain; }
    bool IsFrozen() const { return mFrozen; }
    bool IsTurning() const { return mTurning; }
    bool IsKeyCardActive() const { return mKeyCardActive; }
    GVisualElement* GetElement(size_t k) const { return k < mElements.size() ? mElements[k] : nullptr; }

private:
    // A press of a piece: direction 1 for the left button.
    bool Press(KV50::TPoint point, int32_t direction);
    // The first powered piece under the point while nothing is blocked; -1 for none.
    int32_t PoweredPieceAt(KV50::TPoint point) const;
    void DisableButtonsAtLamp();
    // A restored grid that cannot be: the reason, or "" when it can.
    KV50::str CheckRestored() const;

    int32_t mHintChain = 0;
    bool mFrozen = false;
    GCableSearch mSearch;
    GHintPath<GCableSearchState> mHintPath;
    bool mTurning = false;
    GCableSearchState mGrid;
    GVObject* mMaintenanceShines = nullptr;
    GVObject* mOperationShines = nullptr;
    GVObject* mMaintenanceLamp = nullptr;
    GVObject* mOperationLamp = nullptr;
    GVObject* mKeyCard = nullptr;
    std::vector<int32_t> mTypes;
    std::vector<int32_t> mStartTurns;
    std::vector<int32_t> mSolvedMain;
    std::vector<int32_t> mSolvedOperation;
    bool mKeyCardActive = false;
    int32_t mStage = 0;
    std::vector<GVisualElement*> mElements;
};
