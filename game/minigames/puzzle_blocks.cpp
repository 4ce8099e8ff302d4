/*
 * Runs the sliding-block puzzle with a logical board, mBoard, that TryMove changes as soon as a
 * move is accepted, while the block's visual catches up by playing a move state. That state's end
 * notification calls OnBlockMoveEnd, which serves player clicks and hint moves alike. A player
 * click clears the ready flag, so the ShowHint call inside OnBlockMoveEnd refuses, while a hint
 * move leaves it set and so starts the next move of the chain. CheckSolved sets ready again and
 * compares mBoard with the fixed goal board mGoal. Save and load keep the board as a list of cell
 * numbers plus one "block" element per piece, matched back by piece order.
 */
#include "game/minigames/puzzle_blocks.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/logical_mediator.h"
#include "game/minigames/minigame_host.h"
#include "game/visual/visual_object.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"

#include <tinyxml.h>

#include <algorithm>
#include <vector>

using namespace KV50;

namespace
{

// Indexed by the GBlockMove value; Load registers end notifications on the four named move states
// and StartMove plays them, and StartMove returns before indexing when there is no move.
constexpr const char* kMoveStates[] = {"", "move_up", "move_down", "move_left", "move_right"};

} // namespace

KV_DEFINE_TYPE_INFO(GMinigamePuzzleBlocks, GMinigame, GGameScreen)

// ---- Blocks -------------------------------------------------------------------------------------------

GPuzzleBlock::GPuzzleBlock(GVObject* visual_, int32_t id_)
    : GMinigameObject(visual_), id(id_), nameId(id_),
      initialPosition(visual_->GetLocal().delta_x, visual_->GetLocal().delta_y)
{
}

void GPuzzleBlock::SaveState(TiXmlElement* element)
{
    WriteIntAttribute(element, "ID", id);
    // During a slide the saved position is where the slide began, so a load replays the whole move
    // from its start.
    const TVec2 position =
        moving ? startPosition : TVec2(visual->GetLocal().delta_x, visual->GetLocal().delta_y);
    WritePointAttribute(element, "position", position);
    const GVStateData* state = visual->GetStates().GetCurrentState();
    WriteStrAttribute(element, "state", state ? state->GetName() : str("normal"));
}

void GPuzzleBlock::LoadState(const TiXmlElement* element)
{
    if (!element) return;
    // A block the board does not have: the puzzle starts again.
    if (element->Attribute("ID") &&
        !ReadSavedInt(element, "ID", GBlockBoard::kGap + 1, GBlockBoard::kCells, id))
        id = GBlockBoard::kGap;
    TVec2 position;
    ReadPointAttribute(element, "position", position);
    GVObject::SetPosition(visual, position);
    str state;
    // A move that ran when the game was saved starts again from its start; the board holds its end.
    if (ReadStrAttribute(element, "state", state) && state != "normal") GVObject::SetState(visual, state, -1);
}

void GPuzzleBlock::StartMove(GBlockMove direction)
{
    moving = true;
    // Captured before any state plays, so SaveState can store where this move began.
    startPosition = TVec2(visual->GetLocal().delta_x, visual->GetLocal().delta_y);
    if (direction == kBlockNoMove)
    {
        MinigameHost().PlaySound("slide_puzzle_nomove");
        return;
    }
    MinigameHost().PlaySound("slide_puzzle_move");
    GVObject::SetState(visual, kMoveStates[direction], -1);
}

void GPuzzleBlock::ResetToStart()
{
    GVObject::SetPosition(visual, initialPosition);
    GVObject::SetState(visual, "normal", -1);
}

bool GPuzzleBlockEndMove::Execute()
{
    // The block finishes its own move before the puzzle may start the next hint move or check the
    // board.
    mBlock->EndMove();
    mPuzzle->OnBlockMoveEnd();
    return true;
}

// ---- The puzzle ---------------------------------------------------------------------------------------

GMinigamePuzzleBlocks::GMinigamePuzzleBlocks()
{
    // Both start equal; mGoal is never changed afterwards and is the board that CheckSolved
    // compares against.
    mGoal.Fill();
    mBoard.Fill();
}

bool GMinigamePuzzleBlocks::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    if (!GMinigame::Load(description, name, levelScreen)) return false;
    GVObject* root = GetRootVisual();
    // Block names start at 2, and the loop stops at the first number that has no visual.
    for (int32_t id = 2;; ++id)
    {
        GVObject* visual = GVObject::FindChild(root, FormatPattern("puzzle_block_%i", id));
        if (!visual) break;
        auto block = std::make_unique<GPuzzleBlock>(visual, id);
        for (int32_t direction = kBlockMoveUp; direction <= kBlockMoveRight; ++direction)
            if (!visual->GetStates().AddEndStateNotify(
                    kMoveStates[direction], std::make_unique<GPuzzleBlockEndMove>(this, block.get())))
            {
                // A block that cannot slide would lock the puzzle for good.
                LogLine(FormatPattern("Sliding-block puzzle \"%s\": \"%s\" has no state \"%s\"", name,
                                      visual->GetName(), kMoveStates[direction]));
                return false;
            }
        AddPiece(std::move(block));
    }
    // One cell of the frame is the gap. For example, if only blocks 2 to 6 exist, the size is 5
    // and the log names "puzzle_block_7".
    const int32_t expected = GBlockBoard::kCells - 1;
    if (int32_t(GetPieces().size()) != expected)
    {
        LogLine(FormatPattern("Sliding-block puzzle \"%s\": \"puzzle_block_%i\" is missing", name,
                              int32_t(GetPieces().size()) + 2));
        return false;
    }
    mGap = GVObject::FindChild(root, "null_block");
    if (!mGap)
    {
        LogLine(FormatPattern("Sliding-block puzzle \"%s\": \"null_block\" is missing", name));
        return false;
    }
    // Kept so DoReset can put the gap back where the description placed it.
    mGapStart = TVec2(mGap->GetLocal().delta_x, mGap->GetLocal().delta_y);
    return true;
}

// Linear search on id, which a loaded save may have changed from nameId; returns null for the
// gap's number or an unknown id.
GPuzzleBlock* GMinigamePuzzleBlocks::FindBlock(int32_t id) const
{
    for (const auto& piece : GetPieces())
        if (auto* block = static_cast<GPuzzleBlock*>(piece.get()); block->id == id) return block;
    return nullptr;
}

void GMinigamePuzzleBlocks::StartPuzzle()
{
    // Refilling first makes the shuffle start from the goal, so the result can always be reached
    // by slides.
    mBoard.Fill();
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    // The callback receives each block the shuffle moves and swaps its visual position with the
    // gap's at once, with no animation, so the visuals stay in step with mBoard.
    mBoard.Shuffle(
        kShuffleSteps, [&](int32_t low, int32_t high) { return mediator.RandomInt(low, high); },
        [&](int32_t id)
        {
            GPuzzleBlock* block = FindBlock(id);
            if (!block) return;
            const GObjVData& blockAt = block->visual->GetLocal();
            const GObjVData& gapAt = mGap->GetLocal();
            const TVec2 blockPosition(blockAt.delta_x, blockAt.delta_y);
            GVObject::SetPosition(block->visual, TVec2(gapAt.delta_x, gapAt.delta_y));
            GVObject::SetPosition(mGap, blockPosition);
        });
}

bool GMinigamePuzzleBlocks::OnMouseDown(TPoint point)
{
    // A press in the tick of a show is no press (the framework's own rule, kept for the blocks too).
    if (mPlayerMoveRunning || IsInputBlocked()) return false;
    GMinigame::OnMouseDown(point);
    if (!IsStarted() || IsComplete()) return true;
    // The dynamic_cast gives null when the press hits no piece.
    auto* block = dynamic_cast<GPuzzleBlock*>(FindPiece(TopPieceAt(point)));
    if (!block) return true;
    const GBlockMove direction = TryMove(block->id);
    // Only an accepted move blocks further clicks and clears ready; a refused click just plays the
    // no-move sound.
    if (direction != kBlockNoMove)
    {
        mPlayerMoveRunning = true;
        SetReady(false);
    }
    block->StartMove(direction);
    // Any click invalidates the searched path, so the next hint searches again from the current
    // board.
    mHintPath.Invalidate();
    return true;
}

void GMinigamePuzzleBlocks::OnBlockMoveEnd()
{
    mPlayerMoveRunning = false;
    // The third chained hint move ends the chain. The count goes 1 after the hint button's move,
    // then 2 and 3 from the calls below.
    if (mHintMoveCount == kHintChain)
    {
        mHintMoveCount = 0;
        CheckSolved();
        return;
    }
    // ShowHint runs before CheckSolved restores ready, so after a player move it sees ready
    // cleared and refuses.
    ShowHint();
    CheckSolved();
}

void GMinigamePuzzleBlocks::CheckSolved()
{
    SetReady(true);
    if (mBoard != mGoal) return;
    // A negative count makes ShowHint refuse from now on.
    mHintMoveCount = -1;
    OnComplete();
}

void GMinigamePuzzleBlocks::OnComplete()
{
    MinigameHost().SetCursorKind(kCursorNormal);
    GMinigame::OnComplete();
}

bool GMinigamePuzzleBlocks::ShowHint()
{
    if (!IsStarted() || IsComplete() || !IsReady() || mHintMoveCount < 0) return false;
    // A solved board has nothing to search for (a click refused while the solving move slides
    // leaves the chain asking once more).
    if (mBoard == mGoal) return false;
    // The path is kept across the moves of a chain and searched again only after something
    // invalidates it.
    GBlocksSearchState start;
    start.board = mBoard;
    mHintPath.Ensure(mSearch, GBlocksGoal(mGoal), start);
    // An exhausted path starts no move, so no end notification follows and the chain stops here.
    if (mHintPath.AtEnd()) return true;
    const GBlockCell cell = mHintPath.Peek();
    GPuzzleBlock* block = FindBlock(mBoard.At(cell));
    // No block on the path's cell means the path no longer fits the board.
    if (!block)
    {
        mHintPath.Invalidate();
        return false;
    }
    const GBlockMove direction = TryMove(block->id);
    // The count is raised before the slide so that OnBlockMoveEnd sees this move when it decides
    // whether the chain goes on.
    ++mHintMoveCount;
    block->StartMove(direction);
    mHintPath.Advance();
    return true;
}

bool GMinigamePuzzleBlocks::OnMouseMove(TPoint point)
{
    if (!IsStarted() || IsComplete()) return true;
    GMinigame::OnMouseMove(point);
    const TVec2 at(float(point.x), float(point.y));
    GMinigameObject* hovered = nullptr;
    // Hover goes to the first piece in piece order that the point hits, not to the topmost one as
    // in OnMouseDown.
    for (const auto& piece : GetPieces())
        if (piece->visual->HitTest(at))
        {
            hovered = piece.get();
            break;
        }
    HoverPiece(hovered);
    return true;
}

void GMinigamePuzzleBlocks::DoSkip()
{
    // Every block jumps home without animating; mBoard is left as it was.
    for (const auto& piece : GetPieces())
        static_cast<GPuzzleBlock*>(piece.get())->ResetToStart();
    OnComplete();
}

void GMinigamePuzzleBlocks::DoReset()
{
    // The visuals must match the filled goal board before StartPuzzle, because its shuffle
    // callback swaps positions relative to where the visuals currently stand.
    for (const auto& piece : GetPieces())
        static_cast<GPuzzleBlock*>(piece.get())->ResetToStart();
    GVObject::SetPosition(mGap, mGapStart);
    StartPuzzle();
    mHintPath.Invalidate();
}

void GMinigamePuzzleBlocks::SaveState(TiXmlElement* element)
{
    GMinigame::SaveState(element);
    if (!element || !IsStarted() || IsComplete()) return;
    WriteStrAttribute(element, "board", mBoard.SaveText());
    for (const auto& piece : GetPieces())
        if (TiXmlElement* child = AddChildElement(element, "block")) piece->SaveState(child);
}

bool GMinigamePuzzleBlocks::LoadState(const TiXmlElement* element)
{
    GMinigame::LoadState(element);
    if (!element || !IsStarted() || IsComplete()) return true;
    str text;
    ReadStrAttribute(element, "board", text);
    std::vector<int32_t> cells;
    // Accepted only with exactly kCells entries, each from 1 to kCells; otherwise mBoard keeps its
    // old cells.
    const bool boardRead =
        ReadSavedIntList(element, "board", size_t(GBlockBoard::kCells), 1, GBlockBoard::kCells, cells);
    if (boardRead) std::copy(cells.begin(), cells.end(), mBoard.cells.begin());
    // Children are matched to pieces by order; if there are fewer children, the remaining pieces
    // keep their current state.
    const TiXmlElement* child = element->FirstChildElement("block");
    for (const auto& piece : GetPieces())
    {
        if (!child) break;
        piece->LoadState(child);
        child = child->NextSiblingElement("block");
    }

    bool blocksKnown = true;
    // Sized kCells + 1 so an id indexes it directly. Once blocksKnown turns false it stays false;
    // for example, two blocks with id 5 fail on the second.
    bool seen[GBlockBoard::kCells + 1] = {};
    for (const auto& piece : GetPieces())
    {
        const int32_t id = static_cast<GPuzzleBlock*>(piece.get())->id;
        blocksKnown = blocksKnown && id > GBlockBoard::kGap && id <= GBlockBoard::kCells && !seen[id];
        if (blocksKnown) seen[id] = true;
    }
    if (boardRead && mBoard.IsReachable() && blocksKnown) return true;
    // Faults are reported in this order: an unreadable board or one that is not a permutation
    // first, then unknown blocks, then an unreachable board.
    const char* fault = !boardRead || !mBoard.IsPermutation() ? "is not a board of the numbers 1 to 9"
                        : !blocksKnown                        ? "names a block that does not exist"
                                                              : "cannot be reached by sliding the blocks";
    LogSavedGameLine(
        FormatPattern("Sliding-block puzzle \"%s\": the saved board \"%s\" %s; the puzzle starts again",
                      GetName(), text, fault));
    for (const auto& piece : GetPieces())
    {
        auto* block = static_cast<GPuzzleBlock*>(piece.get());
        // Ids are restored from the visual names and any replayed slide is dropped before the
        // board is reset and shuffled again.
        block->id = block->nameId;
        block->moving = false;
    }
    mHintMoveCount = 0;
    mPlayerMoveRunning = false;
    SetReady(true);
    DoReset();
    return true;
}
