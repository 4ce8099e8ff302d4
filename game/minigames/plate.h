#pragma once

// The broken-plate puzzle. Nine shards ("plate_piece_1" .. "plate_piece_9"; the ninth is the base,
// fixed from the start) appear on the level's message 2 and lie turned on a grid. The player drags a
// shard, turns it in quarter turns (right click or the rotate button) and drops it: at angle 0 within
// 10 of its place, next to a fixed shard it may join ("linkable_objects"), it is fixed and the cracks
// it shares with its fixed neighbours show. With every shard fixed the player is told to use glue
// (the hint text "remark_need_glue" and the tutorial's tip 10), and, holding the item "glue", traces
// a line from one end of each crack ("end_1", "end_2") to the other; the line is drawn by the effect
// "glue_effect" of "glue_drop". With every crack ("cracks_number") glued the puzzle is complete and
// the glue is used up. A hint flies the first loose shard that can join home and turns it to 0, or
// glues a crack.
// A restored state that cannot be is logged and the puzzle starts again.

#include "game/minigames/minigame.h"

class GMinigamePlate;
class MGluePathEffect;

struct GCrackRecord
{
    GVObject* crack = nullptr;
    GVObject* end1 = nullptr;
    GVObject* end2 = nullptr;
    bool unglued = true;
};

class GPlatePiece final : public GMinigameObject
{
public:
    GPlatePiece(GVObject* visual, GMinigamePlate* puzzle);

    // "position", "rotate" (where a running turn goes), "linked", "z", "showed_cracks".
    void SaveState(TiXmlElement* element) override;
    void LoadState(const TiXmlElement* element) override;
    // The turn's end: the angle is exact again; a hint turns on to 0 and then joins the shard.
    void EndRotate() override;

    // Starts a quarter turn of the shard alone; nothing while another animation of it runs.
    void StartQuarterTurn();
    void ApplyRotation();
    KV50::TVec2 Position() const;
    // Exactly on its place at angle 0.
    bool ExactlyHome() const;

    bool linked = false;
    bool turnToZero = false;
    int32_t rotation = 0;
    KV50::TVec2 home;
    std::vector<GPlatePiece*> linkable;
    std::vector<GVObject*> cracks;

private:
    GMinigamePlate* mPuzzle;
};

class GPlatePieceEndRotate final : public GIVONotificationCommand
{
public:
    explicit GPlatePieceEndRotate(GPlatePiece* shard) : mShard(shard) {}
    bool Execute() override;

private:
    GPlatePiece* mShard;
};

class GPlatePieceEndMove final : public GIVONotificationCommand
{
public:
    GPlatePieceEndMove(GPlatePiece* shard, GMinigamePlate* puzzle) : mShard(shard), mPuzzle(puzzle) {}
    bool Execute() override;

private:
    GPlatePiece* mShard;
    GMinigamePlate* mPuzzle;
};

class GMinigamePlate final : public GMinigame
{
public:
    static constexpr int32_t kShards = 9;
    // A dropped shard joins below this distance from its place.
    static constexpr int32_t kJoinDistance = 10;
    // A glue point closer than this to the last one is left out.
    static constexpr float kGluePointSpacing = 4.0f;
    static constexpr const char* kGlueTexture = "backgrounds/minigames/drop";
    // The cracks that must be glued ("cracks_number").
    static constexpr GCountRange kCracksRange{0, 1000};

    enum TPhase : int32_t
    {
        kHidden = 0,
        kPlacing = 1,
        kGluing = 2,
        kDone = 3,
    };

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GMinigamePlate"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool TakesCarried() const override { return true; }
    bool OnMouseUp(KV50::TPoint point) override;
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
    void OnComplete() override;
    bool IsEmptyAt(KV50::TPoint point) override;
    // The shard in hand goes back where it was picked up.
    void PutBackDragged() override;

    // Fixes the shard when it lies at angle 0 within reach of its place next to a fixed neighbour.
    bool TryLink(GPlatePiece* shard);
    // A hint's shard reached its place (after its flight or its last quarter turn).
    void OnHintShardDone(GPlatePiece* shard);

    GPlatePiece* Shard(size_t index) const { return index < mShards.size() ? mShards[index] : nullptr; }
    const std::vector<GCrackRecord>& GetCracks() const { return mCracks; }
    MGluePathEffect* GetGlueEffect() const { return mGlueEffect; }
    int32_t GetPhase() const { return mPhase; }
    int32_t GetLinkedCount() const { return mLinkedCount; }
    int32_t GetGlueCount() const { return mGlueCount; }
    bool IsHintRunning() const { return mHintRunning; }
    bool IsPathActive() const { return mPathActive; }

private:
    // The loose shard under the point with the greatest depth, never the dragged one; null for none.
    GPlatePiece* TopShardAt(KV50::TPoint point) const;
    bool HoldsGlue() const;
    static bool HasFixedNeighbour(const GPlatePiece* shard);
    // The shards appear (phase 0 only).
    void ShowShards();
    // A join counted: the sound, and with every shard fixed the gluing phase.
    void CountJoin();
    void Glue(GCrackRecord& record);
    void StopLine();
    void TraceGlue(KV50::TPoint point);
    void AddGluePoint(KV50::TPoint point);
    GCrackRecord* FindCrack(const KV50::str& name);
    // Every crack hidden again and unglued.
    void HideCracks();

    GMinigameObject* mHovered = nullptr;
    bool mOverRotateButton = false;
    bool mHintRunning = false;
    float mHintSpeed = 1.0f;
    int32_t mLinkedCount = 0;
    int32_t mGlueCount = 0;
    int32_t mCracksNumber = 0;
    int32_t mPhase = kHidden;
    bool mGluing = false;
    bool mPathActive = false;
    std::vector<GCrackRecord> mCracks;
    GCrackRecord* mCurrentCrack = nullptr;
    GVObject* mStartEnd = nullptr;
    GVObject* mTargetEnd = nullptr;
    MGluePathEffect* mGlueEffect = nullptr;
    KV50::TPoint mLastPoint{0, 0};
    bool mFirstPoint = true;
    std::vector<GPlatePiece*> mShards;
};
