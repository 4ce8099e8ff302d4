/*
 * Runs a two-phase wall puzzle. While "shpatel" is held, clicks scrape plaster pieces until none
 * is left. Then the scalpel or "new_tool_bricks" is dragged along a crack from one end to the
 * other, and each full pass counts toward that crack giving way. Cracks, bricks and patches point
 * at each other through links set up in Load. A destroyed crack frees bricks whose cracks are all
 * gone, and DropLooseBricks drops groups no longer tied to the wall; removing every brick
 * completes the puzzle. After scrap_to_pause destroyed cracks the scalpel breaks, and play pauses
 * until message 1001 switches to the new tool.
 */
#include "game/minigames/bricks.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/name_registry.h"
#include "game/minigames/minigame_host.h"
#include "game/visual/embrix_particle_effect.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

#include <algorithm>

using namespace KV50;

namespace
{

// A null visual accepts no point.
bool Accepts(GVObject* visual, TPoint point)
{
    return visual && visual->HitTest(TVec2(float(point.x), float(point.y))) != nullptr;
}

TPoint Offset(TPoint point, TPoint by)
{
    return TPoint{point.x + by.x, point.y + by.y};
}

} // namespace

KV_DEFINE_TYPE_INFO(GMinigameBricks, GMinigame, GGameScreen)

// ---- Cracks and pieces --------------------------------------------------------------------------------

void BricksCrack::Scrape(int32_t kind)
{
    // A destroyed crack ignores further scrapes.
    if (destroyed) return;
    // Kind 0 is a player's pass and gives way only on the pass that reaches the scrape count; with
    // scrap_count 3, the first two passes show "pre_destroy" and the third destroys. Any other
    // kind destroys at once.
    const bool givesWay = kind != 0 || ++scrapeCount == puzzle->GetScrapeCount();
    if (givesWay)
    {
        // A forced destruction marks the crack as fully scraped, so UpdatePatches counts it among
        // the scraped ones.
        if (kind != 0) scrapeCount = puzzle->GetScrapeCount();
        destroyed = true;
        GVObject::SetState(visual, "destroy", -1);
        if (kind == 0)
            MinigameHost().PlaySound(puzzle->UsesNewTool() ? "pick_cement_heavy" : "pick_cement_small");
        // Kind 1 comes from a removed brick and stops here: its bricks are not checked and it is
        // not counted, so a falling brick starts no pause and no loose-brick search.
        if (kind != 1)
        {
            // A brick's fall may change the list it is walked from.
            const std::vector<GBrick*> around = bricks;
            for (GBrick* brick : around)
                brick->RemoveIfFree();
            puzzle->CountDestroyedCrack();
        }
    }
    else
        ShowProgress();
    // Patches are updated after every scrape, whether the crack gave way or not.
    puzzle->UpdatePatches();
}

void BricksCrack::ShowProgress()
{
    // "pre_destroy" shows only between the first pass and the last; a count of 0 or a full count
    // changes nothing.
    if (scrapeCount >= 1 && scrapeCount != puzzle->GetScrapeCount())
        GVObject::SetState(visual, "pre_destroy", -1);
}

void GBrick::SaveState(TiXmlElement* element)
{
    // Only the removed flag is saved; the crack links come from the description.
    WriteIntAttribute(element, "remove", removed ? 1 : 0);
}

void GBrick::LoadState(const TiXmlElement* element)
{
    bool remove = false;
    // A brick saved as removed goes through Remove again, which destroys its intact cracks and
    // counts it with the puzzle.
    if (ReadSavedFlag(element, "remove", remove) && remove) Remove();
}

void GBrick::RemoveIfFree()
{
    // The brick falls only once every one of its cracks is destroyed, and a brick with no cracks
    // falls at once.
    for (const BricksCrack* crack : cracks)
        if (!crack->destroyed) return;
    Remove();
}

void GBrick::Remove()
{
    // Runs once per brick, so OnBrickRemoved counts each brick once.
    if (removed) return;
    removed = true;
    GVObject::SetState(visual, "remove", -1);
    // Intact cracks are destroyed with kind 1, which does not lead back into removing bricks.
    for (BricksCrack* crack : cracks)
        if (!crack->destroyed) crack->Scrape(1);
    mPuzzle->OnBrickRemoved(this);
}

void GPlasterPiece::SaveState(TiXmlElement* element)
{
    // "hit_test" holds whether the piece is still on the wall.
    WriteIntAttribute(element, "hit_test", idle ? 1 : 0);
}

void GPlasterPiece::LoadState(const TiXmlElement* element)
{
    if (!ReadSavedFlag(element, "hit_test", idle)) return;
    // A scraped piece is shown as scraped; a piece still on the wall keeps its state.
    if (!idle) GVObject::SetState(visual, "scrap", -1);
}

GPatch::GPatch(GVObject* visual_) : GMinigameObject(visual_)
{
    GVObject::SetVisible(visual, false);
}

// ---- The puzzle ---------------------------------------------------------------------------------------

GMinigameBricks::GMinigameBricks() = default;

// The cracks and patches point at the bricks, which the base's pieces own.
GMinigameBricks::~GMinigameBricks() = default;

bool GMinigameBricks::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    if (!GMinigame::Load(description, name, levelScreen)) return false;
    // Logs the reason under the puzzle's name and makes Load return false.
    auto fail = [&](const str& what)
    {
        LogLine(FormatPattern("Bricks puzzle \"%s\": %s", name, what));
        return false;
    };
    GVObject* root = GetRootVisual();
    // Each family is numbered from 1, and its search stops at the first missing number.
    for (int32_t i = 1;; ++i)
    {
        GVObject* visual = GVObject::FindChild(root, FormatPattern("plaster_piece_%i", i));
        if (!visual) break;
        mPlasterPieces.push_back(std::make_unique<GPlasterPiece>(visual));
    }
    for (int32_t i = 1;; ++i)
    {
        GVObject* visual = GVObject::FindChild(root, FormatPattern("brick_%i", i));
        if (!visual) break;
        auto brick = std::make_unique<GBrick>(visual, this);
        mBricks.push_back(brick.get());
        AddPiece(std::move(brick));
        // The brick numbered kRatBrick is remembered so that its removal plays "rat_location".
        if (i == kRatBrick) mRatBrick = visual;
    }
    for (int32_t i = 1;; ++i)
    {
        GVObject* visual = GVObject::FindChild(root, FormatPattern("crack_%i", i));
        if (!visual) break;
        auto crack = std::make_unique<BricksCrack>();
        crack->puzzle = this;
        crack->visual = visual;
        crack->end1 = GVObject::FindChild(visual, "end_1");
        crack->end2 = GVObject::FindChild(visual, "end_2");
        // A pass runs from one end to the other: without both there is no pass.
        if (!crack->end1 || !crack->end2) return fail(FormatPattern("\"crack_%i\" lacks an end", i));
        // Unseen, yet still under the pointer: the hit testers pass over invisible objects.
        GVObject::SetAlpha(crack->end1, 0.0f);
        GVObject::SetAlpha(crack->end2, 0.0f);
        mCracks.push_back(std::move(crack));
    }
    // Each of the three families needs at least one member.
    if (mPlasterPieces.empty()) return fail("there is no \"plaster_piece_1\"");
    if (mBricks.empty()) return fail("there is no \"brick_1\"");
    if (mCracks.empty()) return fail("there is no \"crack_1\"");
    // The description maps each brick name to a list of crack names. Unknown names are skipped,
    // and each link is stored on both the crack and the brick.
    for (size_t n = 1; n <= mBricks.size(); ++n)
    {
        const str brickName = FormatPattern("brick_%i", int32_t(n));
        auto* brick = static_cast<GBrick*>(FindPieceByName(brickName));
        if (!brick) continue;
        for (const str& crackName : ReadLuaStringList(*description, brickName.CStr()))
            if (BricksCrack* crack = FindCrack(crackName))
            {
                crack->bricks.push_back(brick);
                brick->cracks.push_back(crack);
            }
    }
    // A missing kill_scalpel_time keeps the member's preset value.
    mBrokenToolTime =
        LuaBinding::ToInteger<int32_t>(description->GetNumber("kill_scalpel_time", mBrokenToolTime));
    // The default of -1 never pauses, because CountDestroyedCrack needs a positive count;
    // scrap_count defaults to 0.
    mScrapToPause = LuaBinding::ToInteger<int32_t>(description->GetNumber("scrap_to_pause", -1));
    mScrapeCount = LuaBinding::ToInteger<int32_t>(description->GetNumber("scrap_count", 0));
    // Patches are numbered from 0 and list the cracks that UpdatePatches counts for them.
    for (int32_t i = 0;; ++i)
    {
        const str patchName = FormatPattern("patche_%i", i);
        GVObject* visual = GVObject::FindChild(root, patchName);
        if (!visual) break;
        auto patch = std::make_unique<GPatch>(visual);
        for (const str& crackName : ReadLuaStringList(*description, patchName.CStr()))
            if (BricksCrack* crack = FindCrack(crackName)) patch->cracks.push_back(crack);
        mPatches.push_back(std::move(patch));
    }
    for (int32_t i = 1;; ++i)
    {
        GVObject* visual = GVObject::FindChild(root, FormatPattern("sparks_%i", i));
        if (!visual) break;
        // A sparks object without a "negative" particle effect is logged and left out, and Load
        // still succeeds.
        auto* spark = TypeCast<GEmbrixParticleEffect>(visual->GetEffects().FindEffect("negative"));
        if (spark)
            mSparks.push_back(spark);
        else
            LogLine(FormatPattern("Bricks puzzle \"%s\": \"sparks_%i\" has no particle effect \"negative\"",
                                  name, i));
    }
    return true;
}

BricksCrack* GMinigameBricks::FindCrack(const str& name)
{
    // The first crack whose visual has the name wins; null when none matches.
    for (const auto& crack : mCracks)
        if (crack->visual->GetName() == name) return crack.get();
    return nullptr;
}

bool GMinigameBricks::Holds(std::initializer_list<const char*> items) const
{
    // The held item is the level's drag object; with no level or nothing dragged, nothing is held.
    GIWorldLevel* level = CurrentWorldLevel();
    const GGameObject* held = level ? level->GetDragObject() : nullptr;
    if (!held) return false;
    for (const char* item : items)
        if (held->GetNameId() == GNameIdRegistry::Instance().GetId(item)) return true;
    return false;
}

TPoint GMinigameBricks::ToolPoint(TPoint pointer) const
{
    GIWorldLevel* level = CurrentWorldLevel();
    // With nothing dragged the pointer itself is used. Otherwise it is moved by the held tool's
    // offset: the plaster tool's in phase 0, the new tool's or the scalpel's in phase 1.
    if (!level || !level->GetDragObject()) return pointer;
    if (mPhase == 0) return Offset(pointer, kShpatelOffset);
    return Offset(pointer, mUseNewTool ? kNewToolOffset : kScalpelOffset);
}

void GMinigameBricks::Tick(int32_t elapsed)
{
    GMinigame::Tick(elapsed);
    // The countdown runs only after the scalpel broke. Once mBrokenToolTime reaches 0 or below,
    // the broken scalpel is used up and the close-up may be closed again.
    if (!mBrokenToolTimer) return;
    mBrokenToolTime -= elapsed;
    if (mBrokenToolTime > 0) return;
    ConsumeItem(GNameIdRegistry::Instance().GetId("scalpel"));
    MinigameHost().SetCursorKind(kCursorNormal);
    SetCanClose(true);
    mBrokenToolTimer = false;
}

bool GMinigameBricks::OnMouseDown(TPoint point)
{
    // Before the start and after completion, the screen's own handling runs instead of the
    // minigame's.
    if (!IsStarted() || IsComplete()) return GGameScreen::OnMouseDown(point);
    // While paused, clicks reach the base handler at the raw pointer and scrape nothing.
    if (mPaused)
    {
        GMinigame::OnMouseDown(point);
        return true;
    }
    // Hits are tested at the tool's point, not at the pointer.
    const TPoint tool = ToolPoint(point);
    GMinigame::OnMouseDown(tool);
    // Phase 0 scrapes the plaster piece under the tool at once. Phase 1 only arms scraping, and
    // OnMouseMove follows the drag along a crack.
    if (mPhase == 0)
    {
        if (Holds({"shpatel"}))
            if (GPlasterPiece* piece = PlasterPieceAt(tool)) ScrapePlaster(piece);
    }
    else if (Holds({"scalpel", "new_tool_bricks"}))
        mScraping = true;
    return true;
}

bool GMinigameBricks::OnMouseUp(TPoint point)
{
    if (!IsStarted() || IsComplete() || mPaused) return GGameScreen::OnMouseUp(point);
    // Releasing the button ends any drag, so a pass must finish while the button is held.
    if (mPhase == 1) ClearScraping();
    GGameScreen::OnMouseUp(ToolPoint(point));
    return true;
}

bool GMinigameBricks::OnMouseMove(TPoint point)
{
    GMinigame::OnMouseMove(point);
    // A drag is followed only in phase 1, while scraping is armed and play is not paused.
    if (mPhase != 1 || !mScraping || mPaused) return true;
    const TPoint tool = ToolPoint(point);
    // A drag starts when the tool reaches an end of an intact crack, and the other end becomes the
    // target.
    if (!mDragging)
    {
        GVObject* end = nullptr;
        BricksCrack* crack = FindCrackEnd(tool, end);
        if (!crack) return true;
        mCurrentCrack = crack;
        mStartEnd = end;
        mTargetEnd = end == crack->end1 ? crack->end2 : crack->end1;
        mDragging = true;
        mLastSparkPoint = tool;
        StartSpark(tool);
        return true;
    }
    // A new spark starts each time the tool has moved more than kSparkStep from the last one; in
    // between, the current spark follows the tool.
    if (PointDistance(TVec2(float(tool.x), float(tool.y)),
                      TVec2(float(mLastSparkPoint.x), float(mLastSparkPoint.y))) > kSparkStep)
    {
        mLastSparkPoint = tool;
        StartSpark(tool);
    }
    else if (mCurrentSpark)
        GVObject::SetPositionInRoot(mCurrentSpark->GetOwner(), TVec2(float(tool.x), float(tool.y)));
    // Reaching the target end completes a pass. Leaving both the crack and its start end drops the
    // drag, but mScraping stays set, so a new drag can start at any end while the button is down.
    if (Accepts(mTargetEnd, tool))
    {
        // Kept locally because EndScrapeDrag clears mCurrentCrack before Scrape runs.
        BricksCrack* crack = mCurrentCrack;
        EndScrapeDrag();
        crack->Scrape(0);
    }
    else if (!Accepts(mCurrentCrack->visual, tool) && !Accepts(mStartEnd, tool))
        EndScrapeDrag();
    return true;
}

void GMinigameBricks::StartSpark(TPoint point)
{
    // With no sparks loaded TakeSpark gives null, and nothing is shown.
    mCurrentSpark = TakeSpark();
    if (!mCurrentSpark) return;
    const TVec2 at(float(point.x), float(point.y));
    mCurrentSpark->Start(at);
    GVObject::SetPositionInRoot(mCurrentSpark->GetOwner(), at);
}

GEmbrixParticleEffect* GMinigameBricks::TakeSpark()
{
    GEmbrixParticleEffect* oldest = nullptr;
    for (GEmbrixParticleEffect* spark : mSparks)
    {
        // An idle spark is taken first. When all are running, the one that has run longest is
        // stopped and reused.
        if (!spark->IsActive()) return spark;
        if (!oldest || spark->GetElapsed() > oldest->GetElapsed()) oldest = spark;
    }
    if (oldest) oldest->Stop();
    return oldest;
}

void GMinigameBricks::EndScrapeDrag()
{
    mDragging = false;
    mCurrentCrack = nullptr;
    mStartEnd = nullptr;
    mTargetEnd = nullptr;
    mCurrentSpark = nullptr;
}

void GMinigameBricks::ClearScraping()
{
    mScraping = false;
    EndScrapeDrag();
}

GPlasterPiece* GMinigameBricks::PlasterPieceAt(TPoint point) const
{
    // Only pieces still on the wall are hit, and the first in list order wins.
    for (const auto& piece : mPlasterPieces)
        if (piece->idle && Accepts(piece->visual, point)) return piece.get();
    return nullptr;
}

void GMinigameBricks::ScrapePlaster(GPlasterPiece* piece)
{
    piece->idle = false;
    GVObject::SetState(piece->visual, "scrap", -1);
    MinigameHost().PlaySound("remove_plaster");
    // The last piece ends phase 0: the plaster tool is used up and OnSuccess is reported. With 5
    // pieces, the fifth scrape switches to phase 1.
    if (++mScrapedPlaster != int32_t(mPlasterPieces.size())) return;
    mPhase = 1;
    ConsumeItem(GNameIdRegistry::Instance().GetId("shpatel"));
    MinigameHost().SetCursorKind(kCursorNormal);
    OnSuccess();
}

BricksCrack* GMinigameBricks::FindCrackEnd(TPoint point, GVObject*& end) const
{
    const TVec2 at(float(point.x), float(point.y));
    // Destroyed cracks are passed over, and the first intact crack in list order with a hit end
    // wins; end1 is tried before end2.
    for (const auto& crack : mCracks)
    {
        if (crack->destroyed) continue;
        if (GVObject* hit = crack->end1->HitTest(at))
            end = hit;
        else
            end = crack->end2->HitTest(at);
        if (!end) continue;
        // A hit inside an end's tree counts as that end.
        if (end != crack->end1 && end != crack->end2)
            end = crack->end1->HitTest(at) ? crack->end1 : crack->end2;
        return crack.get();
    }
    // With no hit, end is cleared as well.
    end = nullptr;
    return nullptr;
}

void GMinigameBricks::OnBrickRemoved(GBrick* brick)
{
    // Counts every removal, including those replayed during a restore.
    ++mRemovedBricks;
    if (brick->visual == mRatBrick)
        GVObject::SetState(GVObject::FindChild(GetRootVisual(), "rat_location"), "play", -1);
    CheckSolved();
}

void GMinigameBricks::CountDestroyedCrack()
{
    // At the count or past it (a save may hold any count up to every crack), once: the new tool
    // never breaks.
    if (++mScrapedCracks >= mScrapToPause && mScrapToPause > 0 && !mPaused && !mUseNewTool)
    {
        // The break pauses play, ends any drag through BreakTool, shows a held scalpel as "broken"
        // and starts the timer that Tick counts down; closing stays blocked until it runs out.
        mPaused = true;
        BreakTool();
        if (Holds({"scalpel"}))
            GVObject::SetState(CurrentWorldLevel()->GetDragObject()->GetRootVisual(), "broken", -1);
        mBrokenToolTimer = true;
        SetCanClose(false);
    }
    // Every destroyed crack, paused or not, checks for bricks that lost their hold.
    DropLooseBricks();
}

void GMinigameBricks::BreakTool()
{
    OnSuccess();
    ClearScraping();
}

void GMinigameBricks::DropLooseBricks()
{
    // mHeldList collects bricks already shown to hang on the wall, so no search starts again from
    // them within a call.
    mHeldList.clear();
    auto contains = [](const std::vector<GBrick*>& list, const GBrick* brick)
    { return std::find(list.begin(), list.end(), brick) != list.end(); };
    for (GBrick* start : mBricks)
    {
        // The work list and the visited flags are reset for each start brick. The list grows
        // during the search, so it is walked by index.
        mWorkList.clear();
        for (GBrick* brick : mBricks)
            brick->visited = false;
        if (start->removed || contains(mHeldList, start)) continue;
        mWorkList.push_back(start);
        bool held = false;
        for (size_t i = 0; i < mWorkList.size(); ++i)
        {
            GBrick* brick = mWorkList[i];
            if (brick->visited) continue;
            brick->visited = true;
            for (const BricksCrack* crack : brick->cracks)
            {
                if (crack->destroyed) continue;
                // A crack whose only brick is this one ties the group to the wall. A crack listed
                // under brick_1 alone holds brick_1 and every brick reached from it through intact
                // cracks.
                bool toWall = true;
                for (GBrick* other : crack->bricks)
                {
                    if (other == brick) continue;
                    // Links to removed bricks are not followed, but such a crack still does not
                    // tie the brick to the wall.
                    toWall = false;
                    if (!other->removed && !other->visited && !contains(mHeldList, other) &&
                        !contains(mWorkList, other))
                        mWorkList.push_back(other);
                }
                held = held || toWall;
            }
        }
        // A held group is remembered whole; a group with no tie to the wall falls brick by brick.
        if (held)
            mHeldList.insert(mHeldList.end(), mWorkList.begin(), mWorkList.end());
        else
        {
            // Falling bricks do not change the work list.
            const std::vector<GBrick*> falling = mWorkList;
            for (GBrick* brick : falling)
                brick->Remove();
        }
    }
}

void GMinigameBricks::UpdatePatches()
{
    for (const auto& patch : mPatches)
    {
        // An unmarked patch becomes marked once more than one of its cracks has had a pass, and a
        // marked patch is hidden once more than one of them is destroyed. A patch over three
        // cracks is marked when its second crack is scraped.
        if (!patch->marked)
        {
            const auto scraped =
                std::count_if(patch->cracks.begin(), patch->cracks.end(),
                              [](const BricksCrack* crack) { return crack->scrapeCount > 0; });
            if (scraped > 1) patch->marked = true;
        }
        else
        {
            const auto destroyed = std::count_if(patch->cracks.begin(), patch->cracks.end(),
                                                 [](const BricksCrack* crack) { return crack->destroyed; });
            if (destroyed > 1) GVObject::SetVisible(patch->visual, false);
        }
    }
}

void GMinigameBricks::CheckSolved()
{
    if (mRestoring || mRemovedBricks != int32_t(mBricks.size())) return;
    // A skip through the break may finish the wall before the broken scalpel's time is out; the closed
    // close-up no longer ticks, so the scalpel goes now rather than staying in the inventory.
    if (mBrokenToolTimer)
    {
        ConsumeItem(GNameIdRegistry::Instance().GetId("scalpel"));
        SetCanClose(true);
        mBrokenToolTimer = false;
    }
    // The new tool is given up and the cursor reset when the wall is done.
    ConsumeItem(GNameIdRegistry::Instance().GetId("new_tool_bricks"));
    MinigameHost().SetCursorKind(kCursorNormal);
    OnComplete();
}

void GMinigameBricks::OnMessage(int32_t message)
{
    GMinigame::OnMessage(message);
    // The start message resets to phase 0. Message 1001 ends the pause and switches to the new
    // tool, which CountDestroyedCrack never breaks.
    if (message == kMinigameStartMessage)
        mPhase = 0;
    else if (message == 1001)
    {
        mPaused = false;
        mUseNewTool = true;
        // The skip button is enabled only once more than two fireflies are used.
        if (GVButton* skip = GetSkipButton(); skip && GetFirefliesUsed() > 2) skip->SetEnabled(true);
    }
}

void GMinigameBricks::ScrapeCracks(int32_t limit, bool stopAtPause)
{
    int32_t count = 0;
    // The count is at least 1 when compared, so a limit of 0 never matches and every intact crack
    // is scraped.
    for (const auto& crack : mCracks)
    {
        // With stopAtPause, the crack that breaks the tool is the last one scraped.
        if (stopAtPause && mPaused) return;
        if (crack->destroyed) continue;
        // Kind 2 destroys at once and still drops bricks and counts the crack.
        crack->Scrape(2);
        if (++count == limit) return;
    }
}

bool GMinigameBricks::ShowHint()
{
    if (!IsStarted() || IsComplete() || mPaused) return false;
    // Both phases take up to GetHintActionCount actions: plaster pieces in phase 0, cracks in
    // phase 1.
    const int32_t limit = GetHintActionCount();
    if (mPhase == 0)
    {
        int32_t count = 0;
        for (const auto& piece : mPlasterPieces)
        {
            if (!piece->idle) continue;
            ScrapePlaster(piece.get());
            if (++count == limit) break;
        }
        return true;
    }
    ClearScraping();
    // Without the pause stop, a hint keeps destroying its cracks after a tool break it causes.
    ScrapeCracks(limit, false);
    return true;
}

void GMinigameBricks::DoSkip()
{
    // The plaster phase ends as its last scrape would end it, so that the plaster tool is used up and
    // the level hands over the next one before the cracks give way.
    for (const auto& piece : mPlasterPieces)
        if (mPhase == 0 && piece->idle) ScrapePlaster(piece.get());
    // The cracks are then destroyed in order until none is intact or the tool breaks and pauses
    // play.
    ClearScraping();
    ScrapeCracks(0, true);
}

void GMinigameBricks::SaveState(TiXmlElement* element)
{
    GMinigame::SaveState(element);
    if (!element || !IsStarted() || IsComplete()) return;
    // Only the current phase's pieces are written; phase 1 implies that all plaster is scraped.
    if (mPhase == 0)
    {
        for (const auto& piece : mPlasterPieces)
            piece->SaveState(AddChildElement(element, "plaster_piece"));
        WriteIntAttribute(element, "scraped_plaster_pieces", mScrapedPlaster);
    }
    else
    {
        for (GBrick* brick : mBricks)
            brick->SaveState(AddChildElement(element, "brick"));
        WriteIntAttribute(element, "removed_bricks", mRemovedBricks);
        for (const auto& crack : mCracks)
        {
            TiXmlElement* saved = AddChildElement(element, "crack");
            WriteIntAttribute(saved, "destroy", crack->destroyed ? 1 : 0);
            // A destroyed crack needs no pass count.
            if (!crack->destroyed) WriteIntAttribute(saved, "current_scrap", crack->scrapeCount);
        }
        // The broken-scalpel timer is not saved, so the scalpel is used up and the cursor reset
        // now instead.
        if (mBrokenToolTimer)
        {
            ConsumeItem(GNameIdRegistry::Instance().GetId("scalpel"));
            MinigameHost().SetCursorKind(kCursorNormal);
        }
    }
    WriteIntAttribute(element, "current_phase", mPhase);
    WriteIntAttribute(element, "pause", mPaused ? 1 : 0);
    WriteIntAttribute(element, "scraped_cracks_count", mScrapedCracks);
    WriteIntAttribute(element, "use_new_tool", mUseNewTool ? 1 : 0);
}

bool GMinigameBricks::LoadState(const TiXmlElement* element)
{
    GMinigame::LoadState(element);
    if (!element || !IsStarted() || IsComplete()) return true;
    const uint32_t refused = RefusedSavedValues();
    // mRestoring keeps CheckSolved from completing while restored bricks are removed one by one.
    mRestoring = true;
    GVObject::SetState(GVObject::FindChild(GetRootVisual(), "plaster_not_cracked"), "invisible", -1);
    // Any bounded read that is refused is caught by the RefusedSavedValues check below.
    ReadSavedInt(element, "current_phase", 0, 1, mPhase);
    if (mPhase == 0)
    {
        // Saved pieces match pieces by order; extra entries are ignored, and missing ones leave
        // the remaining pieces as they are.
        const TiXmlElement* saved = element->FirstChildElement("plaster_piece");
        for (const auto& piece : mPlasterPieces)
        {
            if (!saved) break;
            piece->LoadState(saved);
            saved = saved->NextSiblingElement("plaster_piece");
        }
        // At most one less than the piece count, since a phase 0 save never has every piece
        // scraped; five pieces allow 0..4.
        ReadSavedInt(element, "scraped_plaster_pieces", 0, std::max(int32_t(mPlasterPieces.size()) - 1, 0),
                     mScrapedPlaster);
    }
    else
    {
        // Phase 1 means the plaster is gone, so every piece is shown scraped without saved data.
        for (const auto& piece : mPlasterPieces)
        {
            piece->idle = false;
            GVObject::SetState(piece->visual, "scrap", -1);
        }
        mScrapedPlaster = int32_t(mPlasterPieces.size());
        const TiXmlElement* saved = element->FirstChildElement("brick");
        for (GBrick* brick : mBricks)
        {
            if (!saved) break;
            // A removed brick runs Remove, which destroys its intact cracks and counts the brick.
            // The crack flags and removed_bricks read next overwrite what it set.
            brick->LoadState(saved);
            saved = saved->NextSiblingElement("brick");
        }
        // At most one brick fewer than all, since a finished wall is not saved; 12 bricks allow
        // 0..11.
        ReadSavedInt(element, "removed_bricks", 0, std::max(int32_t(mBricks.size()) - 1, 0), mRemovedBricks);
        saved = element->FirstChildElement("crack");
        for (const auto& crack : mCracks)
        {
            if (!saved) break;
            ReadSavedFlag(saved, "destroy", crack->destroyed);
            // A destroyed crack shows "destroy"; an intact one reads its passes, bounded below
            // scrap_count, and shows its progress.
            if (crack->destroyed)
                GVObject::SetState(crack->visual, "destroy", -1);
            else if (ReadSavedInt(saved, "current_scrap", 0, std::max(mScrapeCount - 1, 0),
                                  crack->scrapeCount))
                crack->ShowProgress();
            saved = saved->NextSiblingElement("crack");
        }
    }
    ReadSavedFlag(element, "pause", mPaused);
    ReadSavedInt(element, "scraped_cracks_count", 0, int32_t(mCracks.size()), mScrapedCracks);
    ReadSavedFlag(element, "use_new_tool", mUseNewTool);
    mRestoring = false;
    // A refused value takes precedence over CheckRestored's finding, and either one sends the
    // phase back to its start.
    const str broken = RefusedSavedValues() != refused ? str("a saved value is refused") : CheckRestored();
    if (!broken.IsEmpty())
    {
        LogSavedGameLine(
            FormatPattern("Bricks puzzle \"%s\": the saved state is broken (%s); the phase starts again",
                          GetName(), broken));
        RestartPhase();
    }
    // Patches follow the restored or restarted cracks.
    UpdatePatches();
    return true;
}

str GMinigameBricks::CheckRestored() const
{
    if (mPhase == 0)
    {
        // The count must match the pieces off the wall, and phase 0 cannot hold every piece
        // scraped; 3 counted with 2 off is broken.
        const auto off = std::count_if(mPlasterPieces.begin(), mPlasterPieces.end(),
                                       [](const auto& piece) { return !piece->idle; });
        if (mScrapedPlaster != int32_t(off) || off == int64_t(mPlasterPieces.size()))
            return FormatPattern("%d plaster pieces are counted as scraped, %d of %d are off the wall",
                                 mScrapedPlaster, int32_t(off), int32_t(mPlasterPieces.size()));
        return str();
    }
    const auto removed =
        std::count_if(mBricks.begin(), mBricks.end(), [](const GBrick* brick) { return brick->removed; });
    // The same rule holds for bricks: the count matches those out, and not all of them may be out.
    if (mRemovedBricks != int32_t(removed) || removed == int64_t(mBricks.size()))
        return FormatPattern("%d bricks are counted as removed, %d of %d are out", mRemovedBricks,
                             int32_t(removed), int32_t(mBricks.size()));
    for (size_t i = 0; i < mCracks.size(); ++i)
    {
        const int32_t passes = mCracks[i]->scrapeCount;
        // An intact crack must hold 0 to scrap_count-1 passes; with scrap_count 0 only negative
        // counts are caught.
        if (!mCracks[i]->destroyed && (passes < 0 || (mScrapeCount > 0 && passes >= mScrapeCount)))
            return FormatPattern("\"crack_%i\" holds %d passes", int32_t(i + 1), passes);
    }
    return str();
}

void GMinigameBricks::RestartPhase()
{
    // Restarts only the current phase: phase 1 keeps the plaster scraped, while every brick, crack
    // and patch returns to its start.
    ClearScraping();
    for (const auto& piece : mPlasterPieces)
    {
        piece->idle = mPhase == 0;
        GVObject::SetState(piece->visual, mPhase == 0 ? "normal" : "scrap", -1);
    }
    mScrapedPlaster = mPhase == 0 ? 0 : int32_t(mPlasterPieces.size());
    for (GBrick* brick : mBricks)
    {
        brick->removed = false;
        GVObject::SetState(brick->visual, "normal", -1);
    }
    mRemovedBricks = 0;
    for (const auto& crack : mCracks)
    {
        crack->destroyed = false;
        crack->scrapeCount = 0;
        GVObject::SetState(crack->visual, "normal", -1);
    }
    for (const auto& patch : mPatches)
    {
        patch->marked = false;
        GVObject::SetVisible(patch->visual, false);
    }
}
