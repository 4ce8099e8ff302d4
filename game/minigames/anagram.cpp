/*
 * An anagram puzzle in which tiles are moved between a pool row and an answer row. Load builds one
 * letter per tile. A tile's acceptable answer places are every place whose glyph frame equals its
 * own, so repeated glyphs are interchangeable. Load then shuffles the tiles and records the start
 * layout for reset. A press picks up an idle tile and a later press drops it on a free place; each
 * drop updates the tile's place, row and placed flag, and a drop on the answer row tests for the
 * win. Hints fly tiles through the "move_hint" state, whose end calls OnLetterLanded to go on with
 * a chain. Saving writes each slot's free flag with every tile's state; loading checks that they
 * agree and lays the tiles out again when they do not.
 */
#include "game/minigames/anagram.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/logical_mediator.h"
#include "game/minigames/minigame_host.h"
#include "game/visual/animators.h"
#include "game/visual/value_lists.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "game/world/screen_with_letters.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace KV50;

namespace
{

// The object's offset in world coordinates, used for snapping to places.
TVec2 WorldOf(const GVObject* visual)
{
    return TVec2(visual->GetWorld().delta_x, visual->GetWorld().delta_y);
}

// The object's local offset, the space that saving and hint flights use.
TVec2 LocalOf(const GVObject* visual)
{
    return TVec2(visual->GetLocal().delta_x, visual->GetLocal().delta_y);
}

// One slot per numbered visual, all with the same free flag: Load makes the answer row free and
// the pool row taken, since the tiles start in the pool.
std::vector<GLetterSlot> Row(GVObject* root, const char* pattern, bool free)
{
    std::vector<GLetterSlot> row;
    for (GVObject* visual : FindNumberedVisuals(root, pattern))
        row.push_back({visual, free});
    return row;
}

// Free, taken, free gives "1,0,1,".
str FreeFlags(const std::vector<GLetterSlot>& row)
{
    str text;
    for (const GLetterSlot& place : row)
        text += FormatPattern("%i,", place.free ? 1 : 0);
    return text;
}

// Expects exactly one 0 or 1 per slot; when the list cannot be read the row keeps the flags it
// had.
void ReadFreeFlags(std::vector<GLetterSlot>& row, const TiXmlElement* data, const char* name)
{
    std::vector<int32_t> flags;
    if (!ReadSavedIntList(data, name, row.size(), 0, 1, flags)) return;
    for (size_t k = 0; k < row.size(); ++k)
        row[k].free = flags[k] == 1;
}

} // namespace

KV_DEFINE_TYPE_INFO(GMinigameAnnagramma, GMinigame, GGameScreen)

// ---- Tiles ---------------------------------------------------------------------------------------------

void GLetter::SaveState(TiXmlElement* element)
{
    // These are the attribute names LoadState reads back.
    WriteIntAttribute(element, "truePosition", truePosition);
    WriteIntAttribute(element, "currentPosition", currentPosition);
    WriteIntAttribute(element, "isTruePos", onTruePos ? 1 : 0);
    WriteIntAttribute(element, "isCurentList", inAnswerRow ? 1 : 0);
    WritePointAttribute(element, "position", LocalOf(visual));
}

void GLetter::LoadState(const TiXmlElement* element)
{
    if (!element) return;
    // Places are read within 1 to places. LoadState compares the refused-value count before and
    // after reading, which catches any refused value.
    ReadSavedInt(element, "truePosition", 1, places, truePosition);
    ReadSavedInt(element, "currentPosition", 1, places, currentPosition);
    ReadSavedFlag(element, "isTruePos", onTruePos);
    ReadSavedFlag(element, "isCurentList", inAnswerRow);
    TVec2 position(0.0f, 0.0f);
    ReadPointAttribute(element, "position", position);
    // A missing position leaves (0, 0); LoadState later moves every tile except the one in the
    // hand onto its place.
    GVObject::SetPosition(visual, position);
}

void GLetter::UpdateTruePos()
{
    // With frames {3, 5, 3}, tile 1 accepts places 1 and 3, so it counts as placed when it is in
    // the answer row on either of them; in the pool row it is never placed.
    onTruePos =
        inAnswerRow && std::find(acceptable.begin(), acceptable.end(), currentPosition) != acceptable.end();
}

bool GLetterEndMove::Execute()
{
    mPuzzle->OnLetterLanded(mLetter);
    return true;
}

// ---- Loading -------------------------------------------------------------------------------------------

std::vector<int32_t> GMinigameAnnagramma::LetterFrames(TLuaTable& description) const
{
    // The key is the session language followed by "_letter_frames", so mLanguage must be set
    // before this is called.
    std::vector<int32_t> frames;
    ParseIntArray(frames, GetLuaString(description, mLanguage + "_letter_frames"));
    return frames;
}

void GMinigameAnnagramma::LoadExtra(TLuaTable* description)
{
    GMinigame::LoadExtra(description);
    GVObject* root = GetRootVisual();
    const GVObject* alphabet = GVObject::FindChild(root, "Alphabet");
    if (!description || !alphabet) return;
    const std::vector<int32_t> frames = LetterFrames(*description);
    // A glyph the sheet lacks is left out here; Load refuses the screen for it.
    const std::vector<GVObject*> tiles = FindNumberedVisuals(root, "PositionLetters_%i");
    // Tiles and frames are paired by index, up to the shorter of the two lists.
    for (size_t i = 0; i < tiles.size() && i < frames.size(); ++i)
        if (HasAlphabetFrame(*alphabet, frames[i])) AppendAlphabetFrame(*tiles[i], *alphabet, frames[i]);
}

bool GMinigameAnnagramma::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    // Set first, because LetterFrames below builds its key from the language.
    mLanguage = SessionLanguage();
    if (!GMinigame::Load(description, name, levelScreen)) return false;
    // Logs the reason with the puzzle's name and makes Load return false.
    auto fail = [&](const str& what)
    {
        LogLine(FormatPattern("Anagram puzzle \"%s\": %s", name, what));
        return false;
    };
    GVObject* root = GetRootVisual();
    // Falls back to a speed of 1.0 when the value is missing; the key is used as spelled.
    mFlySpeed = float(description->GetNumber("speec_fly_letter_hint", 1.0));
    // Indices of tiles hidden before the start, counted from 0 into the tile list; indices out of
    // range are ignored below.
    ParseIntListOrNone(mHidden, GetLuaString(*description, mLanguage + "_index_letter_is_no_visible"));
    mAnswerRow = Row(root, "TruePositionLetters_%i", true);
    const std::vector<GVObject*> tiles = FindNumberedVisuals(root, "PositionLetters_%i");
    mPoolRow = Row(root, "PositionForLetters_%i", false);
    const std::vector<int32_t> frames = LetterFrames(*description);

    const GVObject* alphabet = GVObject::FindChild(root, "Alphabet");
    if (!alphabet) return fail("the glyph sheet \"Alphabet\" is missing");
    if (tiles.empty()) return fail("the tile \"PositionLetters_1\" is missing");
    // Tiles, answer places, pool places and frames must all be equal in number, because every row
    // is indexed by a tile's place.
    if (mAnswerRow.size() != tiles.size() || mPoolRow.size() != tiles.size() || frames.size() != tiles.size())
        return fail(FormatPattern("%d tiles, %d answer places, %d pool places", int32_t(tiles.size()),
                                  int32_t(mAnswerRow.size()), int32_t(mPoolRow.size())) +
                    FormatPattern(" and %d frames in \"%s_letter_frames\" differ", int32_t(frames.size()),
                                  mLanguage));
    // Every glyph must exist in the sheet, or the screen is refused.
    for (size_t i = 0; i < frames.size(); ++i)
        if (!HasAlphabetFrame(*alphabet, frames[i]))
            return fail(FormatPattern("\"Alphabet\" has no frame %d (for \"PositionLetters_%d\")", frames[i],
                                      int32_t(i + 1)));

    for (size_t i = 0; i < tiles.size(); ++i)
    {
        auto letter = std::make_unique<GLetter>(tiles[i], int32_t(i + 1));
        letter->places = int32_t(tiles.size());
        // A tile's own index always matches itself, so every tile accepts at least its own answer
        // place.
        for (size_t j = 0; j < frames.size(); ++j)
            if (frames[j] == frames[i]) letter->acceptable.push_back(int32_t(j + 1));
        // A landing that never comes would keep the puzzle waiting for good.
        if (!tiles[i]->GetStates().AddEndStateNotify("move_hint",
                                                     std::make_unique<GLetterEndMove>(this, letter.get())))
            return fail(FormatPattern("\"PositionLetters_%d\" has no state \"move_hint\"", int32_t(i + 1)));
        // mLetters holds plain pointers; AddPiece takes ownership of the letter.
        mLetters.push_back(letter.get());
        AddPiece(std::move(letter));
    }

    // The shuffle runs before the start layout is recorded, so a reset returns the tiles to the
    // shuffled pool and not to the solved word.
    Shuffle();
    for (size_t i = 0; i < mLetters.size(); ++i)
        mStartLayout.push_back({int32_t(i), WorldOf(mLetters[i]->visual), mLetters[i]->currentPosition});
    for (int32_t hidden : mHidden)
        if (hidden >= 0 && hidden < int32_t(mLetters.size()))
            GVObject::SetState(mLetters[size_t(hidden)]->visual, "novisible", -1);
    return true;
}

void GMinigameAnnagramma::Shuffle()
{
    const int32_t count = int32_t(mLetters.size());
    if (count < 2)
    {
        // Two different tiles could never be drawn.
        LogLine(FormatPattern("Anagram puzzle \"%s\": %d tile, nothing to shuffle", GetName(), count));
        return;
    }
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    // Only exchanges of two different tiles count, so the loop ends after kShuffleExchanges real
    // swaps. Each swap exchanges the two tiles' positions and place numbers; both tiles stay in
    // the pool row.
    for (int32_t exchanges = 0; exchanges < kShuffleExchanges;)
    {
        const int32_t a = mediator.RandomInt(0, count - 1);
        const int32_t b = mediator.RandomInt(0, count - 1);
        if (a == b) continue;
        GLetter* first = mLetters[size_t(a)];
        GLetter* second = mLetters[size_t(b)];
        const TVec2 firstWorld = WorldOf(first->visual);
        GVObject::SetPositionInRoot(first->visual, WorldOf(second->visual));
        GVObject::SetPositionInRoot(second->visual, firstWorld);
        std::swap(first->currentPosition, second->currentPosition);
        ++exchanges;
    }
}

void GMinigameAnnagramma::StartPuzzle()
{
    // The tiles hidden at load switch to "will" once the puzzle starts.
    for (int32_t hidden : mHidden)
        if (hidden >= 0 && hidden < int32_t(mLetters.size()))
            GVObject::SetState(mLetters[size_t(hidden)]->visual, "will", -1);
}

// ---- Pointer -------------------------------------------------------------------------------------------

GLetter* GMinigameAnnagramma::LetterOf(const GVObject* visual) const
{
    // Linear search; null for any object that is not a tile, null included.
    for (GLetter* letter : mLetters)
        if (letter->visual == visual) return letter;
    return nullptr;
}

GLetterSlot* GMinigameAnnagramma::FreePlaceAt(std::vector<GLetterSlot>& row, TPoint point)
{
    // A place needs a hit tester, a hit at the point and a free flag; the first one in row order
    // wins.
    for (GLetterSlot& place : row)
        if (place.visual->GetHitTester() && VisualHitAt(place.visual, point) && place.free) return &place;
    return nullptr;
}

bool GMinigameAnnagramma::OnMouseDown(TPoint point)
{
    // While a hint flies, every press is swallowed.
    if (mHintFlight) return true;
    if (!IsStarted() || IsComplete()) return GGameScreen::OnMouseDown(point);
    // A press in the tick of a show is no press.
    if (IsInputBlocked()) return false;
    // The base press may finish or stop the puzzle, so the state is checked again right after it.
    GMinigame::OnMouseDown(point);
    if (IsComplete() || !IsStarted()) return true;
    GLetter* dragged = LetterOf(GetDragged());
    GIMinigameHost& host = MinigameHost();
    // No tile in the hand: the first idle tile under the pointer is picked up. Flying tiles are
    // not idle, so they cannot be picked up.
    if (!dragged)
    {
        for (GLetter* letter : mLetters)
        {
            if (!letter->idle || !VisualHitAt(letter->visual, point)) continue;
            if (mSelected) GVObject::SetState(mSelected->visual, "normal", -1);
            mSelected = letter;
            GVObject::SetState(letter->visual, "activ", -1);
            std::vector<GLetterSlot>& row = letter->inAnswerRow ? mAnswerRow : mPoolRow;
            const size_t index = size_t(letter->currentPosition - 1);
            // The tile's old place is freed. A place number of 0 wraps to a huge index and is
            // skipped.
            if (index < row.size()) row[index].free = true;
            BeginDrag(letter->visual);
            host.PlaySound("word_puzzle_drop");
            host.SetCursorKind(kCursorCarries);
            break;
        }
        return true;
    }
    // The answer row is tried first; the slot's index comes from its distance to the start of the
    // row.
    if (GLetterSlot* place = FreePlaceAt(mAnswerRow, point))
    {
        Drop(dragged, *place, int32_t(place - mAnswerRow.data()), true);
        host.SetCursorKind(kCursorNormal);
        mHovered = nullptr;
        CheckSolved();
        return true;
    }
    // The pool row never completes the word, so no win test.
    if (GLetterSlot* place = FreePlaceAt(mPoolRow, point))
        Drop(dragged, *place, int32_t(place - mPoolRow.data()), false);
    // A press that finds no free place leaves the tile in the hand.
    return true;
}

void GMinigameAnnagramma::Drop(GLetter* letter, GLetterSlot& place, int32_t index, bool answerRow)
{
    // The tile snaps to the place and records it as index + 1, since places count from 1.
    GVObject::SetPositionInRoot(letter->visual, WorldOf(place.visual));
    GVObject::SetState(letter->visual, "normal", -1);
    letter->inAnswerRow = answerRow;
    letter->currentPosition = index + 1;
    letter->UpdateTruePos();
    place.free = false;
    EndDrag();
    MinigameHost().PlaySound("word_puzzle_drop");
}

bool GMinigameAnnagramma::OnMouseMove(TPoint point)
{
    GMinigame::OnMouseMove(point);
    // Hover is tracked only while the puzzle runs and nothing is dragged.
    if (!IsStarted() || IsComplete() || GetDragged()) return true;
    GLetter* hit = nullptr;
    for (GLetter* letter : mLetters)
        if (VisualHitAt(letter->visual, point))
        {
            hit = letter;
            break;
        }
    if (hit)
    {
        // The cursor changes only when the hovered tile changes.
        if (hit == mHovered) return true;
        mHovered = hit;
        MinigameHost().SetCursorKind(kCursorHand);
    }
    else if (mHovered)
    {
        mHovered = nullptr;
        MinigameHost().SetCursorKind(kCursorNormal);
    }
    return true;
}

// ---- Goal, hints, skip, reset --------------------------------------------------------------------------

void GMinigameAnnagramma::CheckSolved()
{
    // Every tile must be placed; a single misplaced tile ends the test.
    for (const GLetter* letter : mLetters)
        if (!letter->onTruePos) return;
    // A negative count makes ShowHint refuse every later hint.
    mHintMoveCount = -1;
    MinigameHost().SetCursorKind(kCursorNormal);
    OnComplete();
}

GLetter* GMinigameAnnagramma::FindLetterAt(int32_t position) const
{
    for (GLetter* letter : mLetters)
        if (letter->currentPosition == position && !letter->onTruePos && letter->inAnswerRow) return letter;
    return nullptr;
}

void GMinigameAnnagramma::FlyLetterTo(GLetter* letter, TVec2 target)
{
    const TVec2 from = LocalOf(letter->visual);
    // The time comes from distance ÷ speed: 300 units at a speed of 1.5 give FlightTime(200). A
    // speed of zero or less flies in no time.
    const int32_t time =
        mFlySpeed > 0.0f ? FlightTime(std::hypot(target.x - from.x, target.y - from.y) / mFlySpeed) : 0;
    // A flying tile is not idle, so it cannot be picked up until OnLetterLanded.
    letter->idle = false;
    std::vector<GLetterSlot>& row = letter->inAnswerRow ? mAnswerRow : mPoolRow;
    const size_t index = size_t(letter->currentPosition - 1);
    if (index < row.size()) row[index].free = true;
    // The tile is marked as in the answer row; in an exchange, ShowHint then overwrites the other
    // tile's flag with the first tile's old row.
    letter->inAnswerRow = true;
    if (GVStateData* state = letter->visual->GetStates().FindState("move_hint"))
        AimFlight(state->GetAnimator(0), time, target);
    // Each started flight is counted, so landings can tell when the last one has come down.
    ++mFlying;
    GVObject::SetState(letter->visual, "move_hint", -1);
    GVObject::SetDepth(letter->visual, 100.0f);
}

bool GMinigameAnnagramma::ShowHint()
{
    // No hint while the puzzle is not running, while a hint flies, after the win has set the count
    // to −1, or while a tile is in the hand.
    if (!IsStarted() || IsComplete() || mHintFlight || mHintMoveCount < 0 || GetDragged()) return false;
    // The first misplaced tile in order gets the hint; a tile whose answer place is out of range
    // is skipped.
    for (size_t i = 0; i < mLetters.size(); ++i)
    {
        GLetter* letter = mLetters[i];
        if (letter->onTruePos) continue;
        letter->hint = true;
        const size_t place = size_t(letter->truePosition - 1);
        if (place >= mAnswerRow.size()) continue;
        // The tile's own answer place is free: the tile flies there alone. Setting its place to i
        // + 1 relies on truePosition being i + 1, which Load's numbering and RestoredLayoutIsSound
        // keep.
        if (mAnswerRow[place].free)
        {
            ++mHintMoveCount;
            mHintFlight = true;
            FlyLetterTo(letter, LocalOf(mAnswerRow[place].visual));
            mAnswerRow[place].free = false;
            letter->currentPosition = int32_t(i + 1);
            letter->UpdateTruePos();
            CheckSolved();
            return true;
        }
        // The place is taken by a misplaced tile: the two exchange places. When its occupant is
        // correctly placed there, the next tile is tried.
        GLetter* other = FindLetterAt(letter->truePosition);
        if (!other) continue;
        mHintFlight = true;
        ++mHintMoveCount;
        const TVec2 letterAt = LocalOf(letter->visual);
        const TVec2 otherAt = LocalOf(other->visual);
        // Captured before FlyLetterTo overwrites the tile's row and frees its place.
        const bool letterInAnswerRow = letter->inAnswerRow;
        const int32_t letterPosition = letter->currentPosition;
        FlyLetterTo(letter, otherAt);
        FlyLetterTo(other, letterAt);
        other->inAnswerRow = letterInAnswerRow;
        other->currentPosition = letterPosition;
        letter->currentPosition = int32_t(i + 1);
        other->UpdateTruePos();
        letter->UpdateTruePos();
        mAnswerRow[place].free = false;
        std::vector<GLetterSlot>& otherRow = other->inAnswerRow ? mAnswerRow : mPoolRow;
        // FlyLetterTo freed the first tile's old place when the tile left it; the other tile lands
        // there, so the place is marked taken again.
        if (size_t(letterPosition - 1) < otherRow.size()) otherRow[size_t(letterPosition - 1)].free = false;
        CheckSolved();
        return true;
    }
    return false;
}

void GMinigameAnnagramma::OnLetterLanded(GLetter* letter)
{
    // The tile is pickable and drawn normally again as soon as it lands.
    letter->idle = true;
    GVObject::SetState(letter->visual, "normal", -1);
    if (letter->hint)
    {
        letter->hint = false;
        mContinueHint = true;
    }
    // An exchange flies two tiles: the chain goes on once both have landed.
    if (mFlying > 0) --mFlying;
    if (mFlying > 0) return;
    mHintFlight = false;
    if (!mContinueHint) return;
    mContinueHint = false;
    // The chain stops after kHintChain moves and resets the count to 0; otherwise the next hint
    // starts right away.
    if (mHintMoveCount == kHintChain)
        mHintMoveCount = 0;
    else
        ShowHint();
}

void GMinigameAnnagramma::DoSkip()
{
    // Any tile in the hand is let go; then tile i is laid on answer place i + 1 before completing.
    EndDrag();
    for (size_t i = 0; i < mLetters.size() && i < mAnswerRow.size(); ++i)
    {
        GVObject::SetPositionInRoot(mLetters[i]->visual, WorldOf(mAnswerRow[i].visual));
        mLetters[i]->currentPosition = int32_t(i + 1);
        mLetters[i]->UpdateTruePos();
    }
    OnComplete();
}

void GMinigameAnnagramma::DoReset()
{
    // A tile in the hand goes back with the others.
    if (GLetter* dragged = LetterOf(GetDragged()))
    {
        GVObject::SetState(dragged->visual, "normal", -1);
        EndDrag();
    }
    for (size_t j = 0; j < mStartLayout.size(); ++j)
    {
        // The answer row becomes all free and the pool row all taken, matching the start layout
        // recorded in Load.
        if (j < mAnswerRow.size()) mAnswerRow[j].free = true;
        if (j < mPoolRow.size()) mPoolRow[j].free = false;
        GVObject::SetPositionInRoot(mLetters[size_t(mStartLayout[j].letter)]->visual, mStartLayout[j].world);
    }
    // Positions and rows are set in a second pass, after every tile has been moved back.
    for (size_t j = 0; j < mStartLayout.size(); ++j)
    {
        GLetter* letter = mLetters[size_t(mStartLayout[j].letter)];
        letter->currentPosition = mStartLayout[j].position;
        letter->inAnswerRow = false;
        letter->UpdateTruePos();
    }
}

// ---- Save ----------------------------------------------------------------------------------------------

void GMinigameAnnagramma::SaveState(TiXmlElement* element)
{
    GMinigame::SaveState(element);
    // The base state is always saved; tile data only for a puzzle that has started and is not
    // finished.
    if (!element || !IsStarted() || IsComplete()) return;
    TiXmlElement* data = AddChildElement(element, "data");
    // The attribute names are the ones LoadState reads.
    WriteStrAttribute(data, "strTruePosLetter", FreeFlags(mAnswerRow));
    WriteStrAttribute(data, "strPosForLetter", FreeFlags(mPoolRow));
    TiXmlElement* node = AddChildElement(element, "letterNode");
    for (GLetter* letter : mLetters)
        letter->SaveState(AddChildElement(node, "letter"));
}

// A layout is sound when: every tile names its own index as its answer place; every place number
// is within 1 to count; each placed flag agrees with the tile's row and acceptable places; no
// place holds two tiles; and the free flags match exactly which places are empty. The rows have
// count slots because Load requires equal sizes.
bool GMinigameAnnagramma::RestoredLayoutIsSound(str& why) const
{
    const int32_t count = int32_t(mLetters.size());
    std::vector<int32_t> answerTaken(size_t(count), 0);
    std::vector<int32_t> poolTaken(size_t(count), 0);
    for (size_t i = 0; i < mLetters.size(); ++i)
    {
        const GLetter* letter = mLetters[i];
        if (letter->truePosition != int32_t(i + 1))
        {
            why = FormatPattern("tile %d names the answer place %d", int32_t(i + 1), letter->truePosition);
            return false;
        }
        if (letter->currentPosition < 1 || letter->currentPosition > count)
        {
            why = FormatPattern("tile %d stands on place %d of %d", int32_t(i + 1), letter->currentPosition,
                                count);
            return false;
        }
        const bool onTruePos =
            letter->inAnswerRow && std::find(letter->acceptable.begin(), letter->acceptable.end(),
                                             letter->currentPosition) != letter->acceptable.end();
        if (onTruePos != letter->onTruePos)
        {
            why = FormatPattern("tile %d is marked %s", int32_t(i + 1),
                                letter->onTruePos ? "placed" : "misplaced");
            return false;
        }
        // The tile in the hand left its place free.
        if (letter->visual == GetDragged()) continue;
        // Counts the tile in whichever row it stands in.
        ++(letter->inAnswerRow ? answerTaken : poolTaken)[size_t(letter->currentPosition - 1)];
    }
    for (size_t k = 0; k < size_t(count); ++k)
        if (answerTaken[k] > 1 || poolTaken[k] > 1 || mAnswerRow[k].free != (answerTaken[k] == 0) ||
            mPoolRow[k].free != (poolTaken[k] == 0))
        {
            why = FormatPattern("the tiles and the free places disagree at place %d", int32_t(k + 1));
            return false;
        }
    return true;
}

bool GMinigameAnnagramma::LoadState(const TiXmlElement* element)
{
    GMinigame::LoadState(element);
    // Tile data is read only when the base state says the puzzle is started and unfinished, as
    // SaveState writes it.
    if (!element || !IsStarted() || IsComplete()) return true;
    // A snapshot of the refused-value count, so any value refused while reading below can be
    // detected.
    const uint32_t refused = RefusedSavedValues();
    if (const TiXmlElement* data = element->FirstChildElement("data"))
    {
        ReadFreeFlags(mAnswerRow, data, "strTruePosLetter");
        ReadFreeFlags(mPoolRow, data, "strPosForLetter");
    }
    const TiXmlElement* node = element->FirstChildElement("letterNode");
    const TiXmlElement* saved = node ? node->FirstChildElement("letter") : nullptr;
    // Tiles are read in order; when fewer saved elements exist, the remaining tiles keep what they
    // had.
    for (GLetter* letter : mLetters)
    {
        if (!saved) break;
        letter->LoadState(saved);
        saved = saved->NextSiblingElement("letter");
    }
    // Every tile is made visible, including those hidden at load.
    for (GLetter* letter : mLetters)
        GVObject::SetState(letter->visual, "will", -1);
    // A tile that is in the hand after the base load is shown as the selected one.
    if (GLetter* dragged = LetterOf(GetDragged()))
    {
        mSelected = dragged;
        GVObject::SetState(dragged->visual, "activ", -1);
    }
    // A refused value is reported first; only otherwise does the layout check fill in the reason.
    str why = RefusedSavedValues() != refused ? str("a saved value is refused") : str();
    if (!why.IsEmpty() || !RestoredLayoutIsSound(why))
    {
        LogSavedGameLine(
            FormatPattern("Anagram puzzle \"%s\": the saved tiles do not fit (%s); the tiles are laid out "
                          "again",
                          GetName(), why));
        // Each tile's answer place becomes its own index + 1 and its placed flag is cleared;
        // DoReset then recomputes the flags from the start layout. The load still succeeds.
        for (GLetter* letter : mLetters)
        {
            letter->truePosition =
                int32_t(std::find(mLetters.begin(), mLetters.end(), letter) - mLetters.begin()) + 1;
            letter->onTruePos = false;
        }
        mSelected = nullptr;
        DoReset();
        return true;
    }
    // A tile stands on its place, whatever its saved offset says (a save taken during a hint flight
    // holds a point on the way); the one in the hand follows the pointer.
    for (GLetter* letter : mLetters)
    {
        if (letter->visual == GetDragged()) continue;
        const auto& row = letter->inAnswerRow ? mAnswerRow : mPoolRow;
        // The index is within the row, because the layout check has passed.
        GVObject::SetPositionInRoot(letter->visual, WorldOf(row[size_t(letter->currentPosition - 1)].visual));
    }
    return true;
}
