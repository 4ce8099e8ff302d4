#pragma once

// The base of the mini-game screens. On top of the screen it keeps what every puzzle shares: the
// optional reset, skip and rotate buttons ("btn_reset", "btn_skip", "btn_rotate"), the start on the
// level script's message 1000 (once), the started and complete flags and the completion road (the
// screen's action of type 102), the three skip dots that firefly hints light (the third enables the
// skip button), dragging a piece's visual at depth 1000, the top piece under the pointer, a click
// beside the puzzle that closes it, the owned pieces, and the framework's part of the save. A puzzle
// overrides ShowHint, StartPuzzle and CheckSolved, and as a rule Load, the pointer, the save, DoSkip and
// DoReset, calling the base first. It is never created by name itself; other parts ask a screen
// whether it is one (IsKindOf) before treating it as a puzzle. Main thread only.

#include "game/minigames/minigame_object.h"
#include "game/world/content_counts.h"
#include "game/world/game_screen.h"

#include <memory>
#include <vector>

class GMinigame;
namespace KV50
{
class TLuaTable;
}

// The entries of the description's Lua sequence that are strings or numbers, as text, in order; an
// entry of another kind is left out.
std::vector<KV50::str> ReadLuaStringList(const KV50::TLuaTable& description, const char* field);
// The description's field as text (a number reads as its text, another kind as ""); the default when
// the field is missing.
KV50::str GetLuaString(const KV50::TLuaTable& description, const KV50::str& field,
                       const KV50::str& defaultValue = KV50::str());

// The visuals "<pattern with %i>" below the root for i = 1, 2, ... up to the first missing one.
std::vector<GVObject*> FindNumberedVisuals(GVObject* root, const char* pattern);
// Whether the visual's tree takes the point (a screen point).
bool VisualHitAt(GVObject* visual, KV50::TPoint point);

// The message with which a level script starts a puzzle.
inline constexpr int32_t kMinigameStartMessage = 1000;
// Firefly hints that light the skip dots; the last one enables the skip button.
inline constexpr int32_t kMinigameSkipDots = 3;
inline constexpr float kMinigameDragDepth = 1000.0f;
// A shuffle's steps ("shuffle_deep"): each is a move that a hint may have to undo.
inline constexpr GCountRange kShuffleDepthRange{0, 1000};
// The moves one hint plays or the pieces it treats ("hint_action_count").
inline constexpr GCountRange kHintActionRange{1, 100};
inline constexpr float kMinigameRotateButtonDepth = 1001.0f;
// How long a solved puzzle stays shown solved, taking no press, before its close-up may go (ms): the
// presses a player makes right after the solving move land on it.
inline constexpr int32_t kMinigameSolvedMoment = 1000;

class GBtnResetCommand final : public GIVControlCommand
{
public:
    explicit GBtnResetCommand(GMinigame* minigame) : mMinigame(minigame) {}
    void Execute(GVControl* control) override;

private:
    GMinigame* mMinigame;
};

class GBtnSkipCommand final : public GIVControlCommand
{
public:
    explicit GBtnSkipCommand(GMinigame* minigame) : mMinigame(minigame) {}
    void Execute(GVControl* control) override;

private:
    GMinigame* mMinigame;
};

class GBtnRotateCommand final : public GIVControlCommand
{
public:
    explicit GBtnRotateCommand(GMinigame* minigame) : mMinigame(minigame) {}
    void Execute(GVControl* control) override;

private:
    GMinigame* mMinigame;
};

class GMinigame : public GGameScreen
{
public:
    GMinigame();
    // The pieces go first (their visuals belong to the screen's tree).
    ~GMinigame() override;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;

    // --- Screen operations -----------------------------------------------------------------------------
    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    // Then a puzzle found complete by its restored save closes.
    void Tick(int32_t elapsed) override;
    // Buttons, then a press on a piece (true: the puzzle decides), then a press beside the puzzle,
    // which closes an enabled, closable screen (false).
    bool OnMouseDown(KV50::TPoint point) override;
    // The dragged piece follows the pointer; over the rotate button the cursor turns normal.
    bool OnMouseMove(KV50::TPoint point) override;
    // Restoring, the reset and skip buttons show their state again; a piece still in hand takes the
    // pointer from the inventory again.
    void Show(bool restoring) override;
    // A piece in hand is put back (PutBackDragged): a closed close-up must not keep the HUD's pointer.
    void Hide() override;
    void OnMessage(int32_t message) override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;
    // "normal" on the root alone.
    void ResetVisual() override;
    // A board whose presses use the carried thing keeps it in the hand for them.
    void DropCarried(KV50::TPoint point, int32_t remarks) override;

    // --- Mini-game operations -------------------------------------------------------------------------
    virtual const char* GetClassName() const;
    // True when a hint was shown (the firefly is then spent).
    virtual bool ShowHint() = 0;
    // Skip, Reset and Rotate act only while the puzzle runs.
    virtual void Skip();
    virtual void Reset();
    virtual void Rotate();
    // Lays the puzzle out; shuffles draw from the mediator's generator.
    virtual void StartPuzzle() = 0;
    virtual void DoSkip() {}
    virtual void DoReset();
    virtual void DoRotate() {}
    virtual void BeginDrag(GVObject* visual);
    virtual void EndDrag();
    // The close-up closes with a piece in hand. The base keeps it in hand for the next opening (a puzzle
    // whose pieces belong to slots freed on pick-up) and gives the pointer back to the inventory.
    virtual void PutBackDragged();
    // Tests the goal and calls OnComplete when it is reached.
    virtual void CheckSolved() = 0;
    // Once: the close-up holds its solved moment, the screen's action of type 102 runs (a close it asks
    // for waits for the moment's end) and the skip and reset buttons are disabled.
    virtual void OnComplete();
    virtual bool IsEmptyAt(KV50::TPoint point);
    // Whether a press on the board may use the thing carried from the inventory (a tool, the glue);
    // on a board that takes none, a press puts the carried thing back.
    virtual bool TakesCarried() const { return false; }
    // The deepest visible object under the point among the root's children's trees (the first of
    // equal depths), never the dragged one; null for none.
    virtual GVObject* TopPieceAt(KV50::TPoint point);
    // Whether TopPieceAt can ever answer the visual: it has a hit test and hangs below a child of the
    // root whose hit test walks down to it. A board's container without a hit test (or with too shallow
    // a "depth") hides its pieces from every press.
    bool CanTopHit(const GVObject* visual) const;

    // --- Pieces, dots, items ----------------------------------------------------------------------------
    GMinigameObject* FindPiece(const GVObject* visual) const;
    GMinigameObject* FindPieceByName(const KV50::str& name) const;
    // Lights the next skip dot; its world position, or (-1, -1) without a skip button, after the
    // third dot or without the dot. The third enables the skip button.
    void ShowSkipDot(int32_t& x, int32_t& y);
    // Takes the item out of play: the one in the player's hand, else the inventory's or the level's.
    void ConsumeItem(GNameId item);

    bool IsStarted() const { return mStarted; }
    bool IsComplete() const { return mComplete; }
    bool IsReady() const { return mReady; }
    bool IsClosePending() const { return mClosePending; }
    GVObject* GetDragged() const { return mDragged; }
    int32_t GetHintActionCount() const { return mHintActionCount; }
    // The level script and this screen, as log lines about the description name them.
    KV50::str DescriptionSource() const;
    int32_t GetFirefliesUsed() const { return mFirefliesUsed; }
    GVButton* GetResetButton() const { return mResetButton; }
    GVButton* GetSkipButton() const { return mSkipButton; }
    GVButton* GetRotateButton() const { return mRotateButton; }
    const std::vector<std::unique_ptr<GMinigameObject>>& GetPieces() const { return mPieces; }

protected:
    void AddPiece(std::unique_ptr<GMinigameObject> piece) { mPieces.push_back(std::move(piece)); }
    void SetReady(bool ready) { mReady = ready; }
    // A puzzle of stages counts the skip dots of each stage afresh.
    // The dots take their count at the next tick.
    void SetFirefliesUsed(int32_t used) { mFirefliesUsed = used; }
    // The puzzle counts as started and its reset button is enabled.
    void MarkStarted();
    // The piece under the pointer: a newly hovered one shows the hand cursor, none the normal one.
    void HoverPiece(GMinigameObject* piece);
    // The pointer over a puzzle whose carried piece turns by the rotate button: over the button the
    // puzzle notes it and forgets its hovered piece; while a piece is carried that piece is the hovered
    // one, with the carrying cursor. True when either holds; false leaves the hovering to the puzzle.
    bool TrackCarriedPiece(KV50::TPoint point, bool& overRotateButton, GMinigameObject*& hovered);

    // The dragged piece back where it was picked up, no longer dragged; the cursor turns normal.
    void ReturnDragged();

    // The skip button shows each of its states on its children too (enabled, hovered, pressed), which
    // would put out its lit dots: the first "fireflies used" dots show "appear", the rest "normal". Each
    // tick runs it.
    void ShowSkipDots();

private:
    bool mStarted = false;
    bool mComplete = false;
    bool mReady = true;
    bool mClosePending = false;
    std::vector<std::unique_ptr<GMinigameObject>> mPieces;
    GVObject* mDragged = nullptr;
    float mDraggedDepth = 0.0f;
    KV50::TVec2 mDragOrigin;
    int32_t mHintActionCount = 1;
    GVButton* mResetButton = nullptr;
    GVButton* mSkipButton = nullptr;
    GVButton* mRotateButton = nullptr;
    int32_t mFirefliesUsed = 0;
    GMinigameObject* mHoveredPiece = nullptr;
};
