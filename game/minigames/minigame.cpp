/*
 * Implements the shared mini-game screen: button wiring, the pointer path, dragging, skip dots,
 * completion and the saved state, plus helpers that read Lua descriptions and numbered visuals.
 * Load builds the optional buttons, whose commands call Reset, Skip and Rotate; these forward to
 * the puzzle's Do* overrides only while it is started and not complete. BeginDrag records the
 * visual's depth and local position so that EndDrag and ReturnDragged can restore them, and each
 * of the three switches whether the inventory takes the pointer. LoadState replays ShowSkipDot for
 * the saved count and marks a complete puzzle for closing, which the next Tick performs.
 */
#include "game/minigames/minigame.h"

#include "core/str_format.h"
#include "game/flow/name_registry.h"
#include "game/minigames/minigame_host.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

using namespace KV50;

KV_DEFINE_TYPE_INFO(GMinigame, GGameScreen, GGameScreen)

void GBtnResetCommand::Execute(GVControl*)
{
    mMinigame->Reset();
}

void GBtnSkipCommand::Execute(GVControl*)
{
    mMinigame->Skip();
}

void GBtnRotateCommand::Execute(GVControl*)
{
    mMinigame->Rotate();
}

// Reads indices 1, 2, ... until the sentinel comes back; any entry that reads as empty text is
// dropped, so a literal "" is left out too.
std::vector<str> ReadLuaStringList(const TLuaTable& description, const char* field)
{
    std::vector<str> entries;
    std::unique_ptr<TLuaTable> list{description.GetTable(field)};
    if (!list) return entries;
    // No text reads back as this one, so it marks the end of the sequence.
    const str end("\n\n");
    for (int i = 1;; ++i)
    {
        const str text = list->GetStringAt(i, end);
        if (text == end) break;
        if (!text.IsEmpty()) entries.push_back(text);
    }
    return entries;
}

// Stops at the first gap: with "x_1" and "x_3" present, only x_1 is returned.
std::vector<GVObject*> FindNumberedVisuals(GVObject* root, const char* pattern)
{
    std::vector<GVObject*> visuals;
    for (int32_t i = 1;; ++i)
    {
        GVObject* visual = GVObject::FindChild(root, FormatPattern(pattern, i));
        if (!visual) break;
        visuals.push_back(visual);
    }
    return visuals;
}

bool VisualHitAt(GVObject* visual, TPoint point)
{
    return visual && visual->HitTest(TVec2(float(point.x), float(point.y))) != nullptr;
}

str GetLuaString(const TLuaTable& description, const str& field, const str& defaultValue)
{
    return description.GetString(field, defaultValue);
}

GMinigame::GMinigame() = default;

GMinigame::~GMinigame()
{
    mPieces.clear();
}

str GMinigame::DescriptionSource() const
{
    return LevelContentSource("screen \"" + GetName() + "\"");
}

const char* GMinigame::GetClassName() const
{
    return "GMinigame";
}

// A failing base load returns before any button exists. The reset and skip buttons start disabled:
// MarkStarted enables reset, and the third skip dot enables skip. The rotate button stays enabled.
bool GMinigame::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    if (!GGameScreen::Load(description, name, levelScreen)) return false;
    GVObject* root = GetRootVisual();
    // A missing visual yields a null button, which makes each button optional; the control list
    // owns the button and only the raw pointer is kept.
    auto addButton = [&](const char* visualName, std::unique_ptr<GIVControlCommand> command) -> GVButton*
    {
        GVObject* visual = GVObject::FindChild(root, visualName);
        if (!visual) return nullptr;
        auto button = std::make_unique<GVButton>();
        button->Init(visual, std::move(command), true);
        GVButton* raw = button.get();
        GetControls().AddControl(std::move(button));
        return raw;
    };
    mResetButton = addButton("btn_reset", std::make_unique<GBtnResetCommand>(this));
    if (mResetButton) mResetButton->SetEnabled(false);
    mSkipButton = addButton("btn_skip", std::make_unique<GBtnSkipCommand>(this));
    if (mSkipButton)
    {
        mSkipButton->SetEnabled(false);
        mFirefliesUsed = 0;
    }
    mRotateButton = addButton("btn_rotate", std::make_unique<GBtnRotateCommand>(this));
    // The current count (1 unless already set) is passed as the fallback, and the value is bounded
    // to 1..100.
    mHintActionCount = ReadBoundedCount(*description, "hint_action_count", mHintActionCount, kHintActionRange,
                                        DescriptionSource());
    return true;
}

void GMinigame::Tick(int32_t elapsed)
{
    GGameScreen::Tick(elapsed);
    ShowSkipDots();
    // The flag is cleared before closing, so a restored complete puzzle asks the level to close it
    // only once.
    if (!mClosePending) return;
    mClosePending = false;
    if (GIWorldLevel* level = CurrentWorldLevel()) level->CloseScreen(this);
}

// Over the rotate button the controls get the press first; buttonsDone keeps them from getting it
// a second time below. While a piece is dragged, presses elsewhere bypass the controls entirely.
bool GMinigame::OnMouseDown(TPoint point)
{
    if (IsInputBlocked()) return false;
    if (!TakesCarried()) PutBackCarried();
    bool buttonsDone = false;
    if (mRotateButton && mRotateButton->HitTest(point))
    {
        const bool handled = GetControls().OnMouseDown(point);
        if (mDragged || handled)
        {
            SetHoverObject(nullptr);
            return true;
        }
        buttonsDone = true;
    }
    if (!buttonsDone && !mDragged && GetControls().OnMouseDown(point))
    {
        SetHoverObject(nullptr);
        return true;
    }
    // A press on any part of the puzzle's tree is consumed; only a press on empty space can close
    // the screen, and false is returned only when the close succeeds.
    if (!IsEmptyAt(point)) return true;
    GIWorldLevel* level = CurrentWorldLevel();
    GGameScreen* current = level ? level->GetCurrentScreen() : nullptr;
    // The current screen closes by the level's rule (a location never closes), and only when it may.
    if (IsEnabled() && CanClose() && current && current->CanClose() && MinigameHost().CloseCurrentScreen())
        return false;
    return true;
}

void GMinigame::DropCarried(TPoint point, int32_t remarks)
{
    if (!TakesCarried()) GGameScreen::DropCarried(point, remarks);
}

bool GMinigame::OnMouseMove(TPoint point)
{
    GGameScreen::OnMouseMove(point);
    // The dragged visual follows the pointer in root coordinates.
    if (mDragged) GVObject::SetPositionInRoot(mDragged, TVec2(float(point.x), float(point.y)));
    if (mRotateButton && mRotateButton->HitTest(point))
    {
        GIWorldLevel* level = CurrentWorldLevel();
        const GGameObject* held = level ? level->GetDragObject() : nullptr;
        const bool holdsGlue = held && held->GetNameId() == GNameIdRegistry::Instance().GetId("glue");
        GIMinigameHost& host = MinigameHost();
        // Holding the glue keeps its cursor over the rotate button; anything else forces the
        // normal cursor there.
        if (!holdsGlue && host.GetCursorKind() != kCursorNormal) host.SetCursorKind(kCursorNormal);
    }
    return true;
}

void GMinigame::Show(bool restoring)
{
    GGameScreen::Show(restoring);
    if (mDragged) MinigameHost().SetInventoryTakesPointer(false);
    if (!restoring) return;
    // Reapplying each button's current state by name redraws its visual after restoring.
    for (GVButton* button : {mResetButton, mSkipButton})
    {
        if (!button || !button->GetObject()) continue;
        GVObject* visual = button->GetObject();
        if (const GVStateData* state = visual->GetStates().GetCurrentState())
            GVObject::SetState(visual, state->GetName(), -1);
    }
    ShowSkipDots();
}

void GMinigame::Hide()
{
    GGameScreen::Hide();
    if (mDragged) PutBackDragged();
}

// mDragged stays set, so the piece is still in hand when the screen is shown again.
void GMinigame::PutBackDragged()
{
    MinigameHost().SetInventoryTakesPointer(true);
}

void GMinigame::ReturnDragged()
{
    if (mDragged)
    {
        // mDragOrigin is the local position recorded by BeginDrag, and EndDrag restores the
        // recorded depth.
        GVObject::SetPosition(mDragged, mDragOrigin);
        EndDrag();
    }
    MinigameHost().SetCursorKind(kCursorNormal);
}

void GMinigame::ShowSkipDots()
{
    if (!mSkipButton || !mSkipButton->GetObject()) return;
    // Only dots whose shown state differs are switched. Example: with 2 fireflies used, dots 1 and
    // 2 show "appear" and dot 3 shows "normal".
    for (int32_t dot = 1; dot <= kMinigameSkipDots; ++dot)
    {
        GVObject* visual = GVObject::FindChild(mSkipButton->GetObject(), FormatPattern("dot_%d", dot));
        const GVStateData* state = visual ? visual->GetStates().GetCurrentState() : nullptr;
        const bool lit = state && state->GetName() == str("appear");
        if (dot <= mFirefliesUsed && !lit)
            GVObject::SetState(visual, "appear", -1);
        else if (dot > mFirefliesUsed && lit)
            GVObject::SetState(visual, "normal", -1);
    }
}

void GMinigame::OnMessage(int32_t message)
{
    // StartPuzzle runs before MarkStarted, so the puzzle lays itself out while IsStarted is still
    // false.
    if (message != kMinigameStartMessage || mStarted) return;
    StartPuzzle();
    MarkStarted();
}

void GMinigame::MarkStarted()
{
    mStarted = true;
    if (mResetButton) mResetButton->SetEnabled(true);
}

void GMinigame::Skip()
{
    if (!mStarted || mComplete) return;
    // The skip button is disabled after DoSkip whatever DoSkip did.
    DoSkip();
    if (mSkipButton) mSkipButton->SetEnabled(false);
}

void GMinigame::Reset()
{
    if (mStarted && !mComplete) DoReset();
}

void GMinigame::Rotate()
{
    if (mStarted && !mComplete) DoRotate();
}

void GMinigame::DoReset()
{
    StartPuzzle();
}

void GMinigame::OnComplete()
{
    if (mComplete) return;
    // The flag is set first, so a second call, including one made from within OnSuccess, returns
    // at once.
    mComplete = true;
    // The solved board stays a moment before the success road may close it.
    if (GIWorldLevel* level = CurrentWorldLevel()) level->HoldScreen(this, kMinigameSolvedMoment);
    OnSuccess();
    if (mSkipButton) mSkipButton->SetEnabled(false);
    if (mResetButton) mResetButton->SetEnabled(false);
}

void GMinigame::ShowSkipDot(int32_t& x, int32_t& y)
{
    x = -1;
    y = -1;
    // At three dots nothing changes and no count is added.
    if (!mSkipButton || mFirefliesUsed >= kMinigameSkipDots) return;
    GVObject* dot = nullptr;
    if (GVObject* visual = mSkipButton->GetObject())
        dot = GVObject::FindChild(visual, FormatPattern("dot_%d", mFirefliesUsed + 1));
    // The count grows even when the dot visual is missing. Example: with 2 used, dot_3 is found,
    // the count becomes 3, the skip button is enabled, and dot_3's world position is returned.
    ++mFirefliesUsed;
    if (mFirefliesUsed >= kMinigameSkipDots) mSkipButton->SetEnabled(true);
    if (!dot) return;
    GVObject::SetState(dot, "appear", -1);
    x = int32_t(dot->GetWorld().delta_x);
    y = int32_t(dot->GetWorld().delta_y);
}

void GMinigame::BeginDrag(GVObject* visual)
{
    if (!visual) return;
    mDragged = visual;
    // Depth and origin are local values, matching the local SetPosition and SetDepth used when the
    // drag is restored.
    mDraggedDepth = visual->GetLocal().delta_z;
    mDragOrigin = TVec2(visual->GetLocal().delta_x, visual->GetLocal().delta_y);
    // Depth 1000 lifts the piece above the board and keeps it beneath the rotate button's 1001.
    GVObject::SetDepth(visual, kMinigameDragDepth);
    MinigameHost().SetInventoryTakesPointer(false);
}

void GMinigame::EndDrag()
{
    if (!mDragged) return;
    GVObject::SetDepth(mDragged, mDraggedDepth);
    mDragged = nullptr;
    MinigameHost().SetInventoryTakesPointer(true);
}

bool GMinigame::IsEmptyAt(TPoint point)
{
    GVObject* root = GetRootVisual();
    // A screen without a root counts as empty everywhere.
    return !root || root->HitTest(TVec2(float(point.x), float(point.y))) == nullptr;
}

GVObject* GMinigame::TopPieceAt(TPoint point)
{
    GVObject* root = GetRootVisual();
    if (!root) return nullptr;
    GVObject* best = nullptr;
    // Because the comparison is strict, the first hit of equal depth wins; a hit not deeper than
    // this start value is never chosen.
    float bestDepth = -1000000.0f;
    const TVec2 at(float(point.x), float(point.y));
    for (int i = 0; i < root->GetChildCount(); ++i)
    {
        GVObject* hit = GVObject::GetChild(root, i)->HitTest(at);
        if (!hit || hit == mDragged || !hit->GetWorld().visible) continue;
        if (hit->GetWorld().delta_z > bestDepth)
        {
            best = hit;
            bestDepth = hit->GetWorld().delta_z;
        }
    }
    return best;
}

bool GMinigame::CanTopHit(const GVObject* visual) const
{
    const GVObject* root = GetRootVisual();
    if (!root || !visual || !visual->GetHitTester()) return false;
    int levels = 0;
    const GVObject* top = visual;
    // Counts the steps from the visual up to the root's child. Example: a grandchild of the root
    // gives levels 1, so that child's hit-test depth must be negative or at least 1. A visual
    // outside the root ends with a null top and returns false.
    for (; top && top->GetParent() != root; top = top->GetParent())
        ++levels;
    if (!top || !top->GetHitTester()) return false;
    const int depth = top->GetHitTester()->GetDepth();
    return depth < 0 || depth >= levels;
}

void GMinigame::HoverPiece(GMinigameObject* piece)
{
    // The cursor changes only when the hovered piece changes.
    if (piece == mHoveredPiece) return;
    mHoveredPiece = piece;
    MinigameHost().SetCursorKind(piece ? kCursorHasAcceptList : kCursorNormal);
}

bool GMinigame::TrackCarriedPiece(TPoint point, bool& overRotateButton, GMinigameObject*& hovered)
{
    overRotateButton = mRotateButton && mRotateButton->HitTest(point);
    if (overRotateButton)
    {
        hovered = nullptr;
        return true;
    }
    if (!mDragged) return false;
    // The carried piece is looked up, and the carrying cursor set, only when the puzzle has no
    // hovered piece yet.
    if (!hovered)
    {
        hovered = FindPiece(mDragged);
        MinigameHost().SetCursorKind(kCursorCarries);
    }
    return true;
}

GMinigameObject* GMinigame::FindPiece(const GVObject* visual) const
{
    for (const auto& piece : mPieces)
        if (piece && piece->visual == visual) return piece.get();
    return nullptr;
}

GMinigameObject* GMinigame::FindPieceByName(const str& name) const
{
    for (const auto& piece : mPieces)
        if (piece && piece->visual && piece->visual->GetName() == name) return piece.get();
    return nullptr;
}

void GMinigame::ConsumeItem(GNameId item)
{
    GIWorldLevel* level = CurrentWorldLevel();
    if (!level || item.IsNull()) return;
    GGameObject* held = level->GetDragObject();
    // A held object with the item's name is deleted outright, before the inventory is looked at.
    if (held && held->GetNameId() == item)
    {
        level->DeleteObject(held);
        return;
    }
    GGameObject* object = level->FindObject(item);
    // The found object is deleted from the level only when removing it from the inventory fails.
    if (object && !MinigameHost().RemoveFromInventory(object)) level->DeleteObject(object);
}

void GMinigame::ResetVisual()
{
    GVObject::SetState(GetRootVisual(), "normal", 0);
}

void GMinigame::SaveState(TiXmlElement* element)
{
    GGameScreen::SaveState(element);
    if (!element) return;
    WriteIntAttribute(element, "minigame_start", mStarted ? 1 : 0);
    WriteIntAttribute(element, "minigame_complete", mComplete ? 1 : 0);
    // Dots and the dragged piece are saved only for a running puzzle; the attribute name must
    // match the one LoadState reads.
    if (!mStarted || mComplete) return;
    WriteIntAttribute(element, "fireflies_used", mFirefliesUsed);
    if (mDragged) WriteStrAttribute(element, "draging_object", mDragged->GetName());
}

bool GMinigame::LoadState(const TiXmlElement* element)
{
    GGameScreen::LoadState(element);
    if (!element) return true;
    ReadSavedFlag(element, "minigame_start", mStarted);
    ReadSavedFlag(element, "minigame_complete", mComplete);
    if (mStarted && !mComplete)
    {
        // The third dot opens the skip: a forged count past it lights none.
        int32_t dots = 0;
        // The saved count is read within 0..3, and the dots are then replayed from zero so that
        // the third one enables the skip button as it did in play.
        ReadSavedInt(element, "fireflies_used", 0, kMinigameSkipDots, dots);
        mFirefliesUsed = 0;
        for (int32_t i = 0; i < dots; ++i)
        {
            int32_t x = 0;
            int32_t y = 0;
            ShowSkipDot(x, y);
        }
        str draggedName;
        if (ReadStrAttribute(element, "draging_object", draggedName))
            if (GMinigameObject* piece = FindPieceByName(draggedName))
            {
                BeginDrag(piece->visual);
                // The screen is not shown yet: showing it takes the pointer from the inventory.
                MinigameHost().SetInventoryTakesPointer(true);
            }
        if (mResetButton) mResetButton->SetEnabled(true);
        // The rotate button is lifted to 1001, above the depth at which a restored drag is drawn.
        if (mRotateButton && mRotateButton->GetObject())
            GVObject::SetDepth(mRotateButton->GetObject(), kMinigameRotateButtonDepth);
    }
    // A complete puzzle is closed by the next Tick instead of during loading.
    if (mComplete) mClosePending = true;
    return true;
}
