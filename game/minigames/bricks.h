#pragma once

// The bricks puzzle: a bricked-up wall opened with inventory tools in two phases. In the plaster
// phase the player holds "shpatel" and clicks the plaster pieces ("plaster_piece_1" ..) off the wall;
// the last one ends the phase (the item is used up and the screen's action of type 102 runs). In the
// brick phase the player holds "scalpel" (later "new_tool_bricks") and drags along the cracks
// ("crack_1" .., each with the ends "end_1" and "end_2"): a drag from one end to the other without
// leaving the crack is one pass, and after "scrap_count" passes the crack gives way. A brick
// ("brick_1" ..) whose cracks have all given way falls out, and so does every group of bricks that no
// crack to the wall holds any more. After "scrap_to_pause" destroyed cracks the scalpel breaks (the
// action of type 102 runs again) and play waits for the level's message 1001, which hands over the
// new tool. Every brick out solves the puzzle. Sparks ("sparks_1" .., each an effect "negative")
// follow the tool while it scrapes; patches ("patche_0" ..) watch the cracks around them; brick 6
// sets the rat ("rat_location") going. Each tool works at its own offset from the pointer.
// A description without plaster, bricks or cracks, or a crack without its two ends, does not load;
// a restored state whose counts do not match its pieces is logged and its phase starts afresh.

#include "core/vector.h"
#include "game/minigames/minigame.h"

#include <memory>
#include <vector>

class GBrick;
class GEmbrixParticleEffect;
class GMinigameBricks;

struct BricksCrack
{
    // Nothing for a destroyed crack. Kind 0 is one pass (the crack gives way at the puzzle's scrape
    // count, and its bricks may fall); kind 1 gives way under a falling brick (nothing else); kind 2
    // gives way for a hint or a skip (its bricks may fall). The patches look again after every kind.
    void Scrape(int32_t kind);
    // "pre_destroy" once it has passes but not enough.
    void ShowProgress();

    GMinigameBricks* puzzle = nullptr;
    GVObject* visual = nullptr;
    GVObject* end1 = nullptr;
    GVObject* end2 = nullptr;
    bool destroyed = false;
    int32_t scrapeCount = 0;
    std::vector<GBrick*> bricks;
};

class GBrick final : public GMinigameObject
{
public:
    GBrick(GVObject* visual, GMinigameBricks* puzzle) : GMinigameObject(visual), mPuzzle(puzzle) {}

    // "remove": 0 or 1.
    void SaveState(TiXmlElement* element) override;
    // A removed brick falls out again.
    void LoadState(const TiXmlElement* element) override;

    // Falls out when every crack around it has given way (a brick without cracks counts as free).
    void RemoveIfFree();
    // Falls out ("remove"): its remaining cracks give way, the count grows, brick 6 sets the rat
    // going, and the puzzle tests its goal. A removed brick stays as it is.
    void Remove();

    bool visited = false;
    std::vector<BricksCrack*> cracks;
    bool removed = false;

private:
    GMinigameBricks* mPuzzle;
};

// Its `idle` flag says the piece is still on the wall.
class GPlasterPiece final : public GMinigameObject
{
public:
    using GMinigameObject::GMinigameObject;
    // "hit_test": 1 while on the wall.
    void SaveState(TiXmlElement* element) override;
    // A piece off the wall shows "scrap".
    void LoadState(const TiXmlElement* element) override;
};

// Invisible from the start; marked once two of its cracks have passes.
class GPatch final : public GMinigameObject
{
public:
    explicit GPatch(GVObject* visual);
    void SaveState(TiXmlElement*) override {}
    void LoadState(const TiXmlElement*) override {}

    std::vector<BricksCrack*> cracks;
    bool marked = false;
};

class GMinigameBricks final : public GMinigame
{
public:
    // The tools' working points from the pointer.
    static constexpr KV50::TPoint kShpatelOffset{49, -66};
    static constexpr KV50::TPoint kScalpelOffset{-67, 63};
    static constexpr KV50::TPoint kNewToolOffset{-88, 94};
    // A new spark is taken once the tool has moved this far from the last.
    static constexpr int32_t kSparkStep = 10;
    static constexpr int32_t kRatBrick = 6;

    GMinigameBricks();
    ~GMinigameBricks() override;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GMinigameBricks"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    // Then the broken scalpel's time runs out: the tool is used up and the screen may close again.
    void Tick(int32_t elapsed) override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool TakesCarried() const override { return true; }
    bool OnMouseUp(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    // 1000 starts the plaster phase; 1001 hands over the new tool and ends the pause.
    void OnMessage(int32_t message) override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;
    // Plaster pieces, or cracks, up to the hint action count (all of them for 0 or less).
    bool ShowHint() override;
    void StartPuzzle() override {}
    // The plaster phase ends as its last scrape ends it; then the cracks give way until the pause.
    void DoSkip() override;
    // Every brick out: the new tool is used up and the puzzle is complete.
    void CheckSolved() override;

    // The pointer moved by the offset of the held tool; the pointer itself when nothing is held.
    KV50::TPoint ToolPoint(KV50::TPoint pointer) const;
    // The first plaster piece still on the wall under the point, or null.
    GPlasterPiece* PlasterPieceAt(KV50::TPoint point) const;
    // Off the wall; the last one ends the plaster phase.
    void ScrapePlaster(GPlasterPiece* piece);
    // The first whole crack whose end 1, else end 2, is under the point; `end` is the end hit.
    BricksCrack* FindCrackEnd(KV50::TPoint point, GVObject*& end) const;
    BricksCrack* FindCrack(const KV50::str& name);
    // The first spark not playing; else the one playing longest (the first of a tie) is stopped and
    // taken. Null without sparks.
    GEmbrixParticleEffect* TakeSpark();
    void CountDestroyedCrack();
    // Every group of bricks that no crack to the wall holds falls out.
    void DropLooseBricks();
    void UpdatePatches();
    // The brick was removed: the count grows and brick 6 sets the rat going.
    void OnBrickRemoved(GBrick* brick);

    int32_t GetPhase() const { return mPhase; }
    int32_t GetScrapedPlaster() const { return mScrapedPlaster; }
    int32_t GetRemovedBricks() const { return mRemovedBricks; }
    int32_t GetScrapedCracks() const { return mScrapedCracks; }
    int32_t GetScrapeCount() const { return mScrapeCount; }
    int32_t GetScrapToPause() const { return mScrapToPause; }
    int32_t GetBrokenToolTime() const { return mBrokenToolTime; }
    bool IsPaused() const { return mPaused; }
    bool UsesNewTool() const { return mUseNewTool; }
    bool IsBrokenToolTimerRunning() const { return mBrokenToolTimer; }
    bool IsScraping() const { return mScraping; }
    bool IsDragging() const { return mDragging; }
    BricksCrack* GetCurrentCrack() const { return mCurrentCrack; }
    GVObject* GetTargetEnd() const { return mTargetEnd; }
    GEmbrixParticleEffect* GetCurrentSpark() const { return mCurrentSpark; }
    const std::vector<std::unique_ptr<GPlasterPiece>>& GetPlasterPieces() const { return mPlasterPieces; }
    const std::vector<GBrick*>& GetBricks() const { return mBricks; }
    const std::vector<std::unique_ptr<BricksCrack>>& GetCracks() const { return mCracks; }
    const std::vector<std::unique_ptr<GPatch>>& GetPatches() const { return mPatches; }
    const std::vector<GEmbrixParticleEffect*>& GetSparks() const { return mSparks; }

private:
    // The held item is one of these (by name ID).
    bool Holds(std::initializer_list<const char*> items) const;
    void EndScrapeDrag();
    // Scraping, the drag and its crack, ends and spark cleared.
    void ClearScraping();
    // Takes a spark, starts it at the point and moves its owner there.
    void StartSpark(KV50::TPoint point);
    // The tool broke: the action of type 102, the broken scalpel, its timer; the screen stays open.
    void BreakTool();
    // The whole cracks, in order, give way for a hint or a skip, up to `limit` (none for 0 or less);
    // a skip stops at the pause.
    void ScrapeCracks(int32_t limit, bool stopAtPause);
    // A restored state whose counts do not match its pieces: the reason, or "" when they match.
    KV50::str CheckRestored() const;
    // The restored phase starts afresh: every piece on the wall and every crack whole.
    void RestartPhase();

    GVObject* mRatBrick = nullptr;
    int32_t mPhase = 0;
    int32_t mScrapedPlaster = 0;
    std::vector<std::unique_ptr<GPlasterPiece>> mPlasterPieces;
    int32_t mRemovedBricks = 0;
    std::vector<GBrick*> mBricks;
    std::vector<std::unique_ptr<BricksCrack>> mCracks;
    BricksCrack* mCurrentCrack = nullptr;
    GVObject* mStartEnd = nullptr;
    GVObject* mTargetEnd = nullptr;
    std::vector<GEmbrixParticleEffect*> mSparks;
    std::vector<std::unique_ptr<GPatch>> mPatches;
    GEmbrixParticleEffect* mCurrentSpark = nullptr;
    KV50::TPoint mLastSparkPoint{0, 0};
    bool mScraping = false;
    bool mDragging = false;
    bool mPaused = false;
    int32_t mScrapToPause = -1;
    int32_t mScrapedCracks = 0;
    bool mUseNewTool = false;
    int32_t mBrokenToolTime = 1000;
    bool mBrokenToolTimer = false;
    // While a save is restored the goal is not tested (a damaged save must not complete the puzzle).
    bool mRestoring = false;
    int32_t mScrapeCount = 0;
    std::vector<GBrick*> mWorkList;
    std::vector<GBrick*> mHeldList;
};
