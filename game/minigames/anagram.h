#pragma once

// The anagram puzzle ("GMinigameAnnagramma"): letter tiles ("PositionLetters_1" ..) lie shuffled on the
// pool row ("PositionForLetters_1" ..); the player picks one up and drops it on a free place of the
// answer row ("TruePositionLetters_1" ..) or back on the pool row. Each tile shows the frame of the
// glyph sheet "Alphabet" that the description's "<language>_letter_frames" gives it, for the session's
// language, so one screen serves every language; the tiles listed in "<language>_index_letter_is_no_
// visible" stay hidden ("novisible") until the start plays "will" on them. The puzzle is solved when
// every tile stands on an answer place that shows its glyph. A hint flies a misplaced tile to its place
// (or exchanges it with the misplaced tile there), and its landing flies a second. Ten exchanges
// shuffle the tiles at load; a reset lays them out as that shuffle left them. A description whose rows,
// tiles and frames differ in number, or whose frames the alphabet lacks, does not load; a save that
// does not fit the tiles is logged and the puzzle is laid out again.

#include "game/minigames/minigame.h"

#include <vector>

class GMinigameAnnagramma;

struct GLetterSlot
{
    GVObject* visual = nullptr;
    bool free = true;
};

class GLetter final : public GMinigameObject
{
public:
    GLetter(GVObject* visual, int32_t truePosition)
        : GMinigameObject(visual), truePosition(truePosition), currentPosition(truePosition)
    {
    }

    // "truePosition", "currentPosition", "isTruePos", "isCurentList" and "position".
    void SaveState(TiXmlElement* element) override;
    void LoadState(const TiXmlElement* element) override;
    // On the answer row, on a place of its own glyph.
    void UpdateTruePos();

    bool hint = false;
    bool onTruePos = false;
    bool inAnswerRow = false;
    // 1-based places: its own answer place, and where it stands in the row inAnswerRow names.
    int32_t truePosition;
    int32_t currentPosition;
    // The places of each row.
    int32_t places = 0;
    // The answer places of its glyph, its own included.
    std::vector<int32_t> acceptable;
};

class GLetterEndMove final : public GIVONotificationCommand
{
public:
    GLetterEndMove(GMinigameAnnagramma* puzzle, GLetter* letter) : mPuzzle(puzzle), mLetter(letter) {}
    bool Execute() override;

private:
    GMinigameAnnagramma* mPuzzle;
    GLetter* mLetter;
};

class GMinigameAnnagramma final : public GMinigame
{
public:
    static constexpr int32_t kShuffleExchanges = 10;
    static constexpr int32_t kHintChain = 2;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GMinigameAnnagramma"; }

    bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen) override;
    // The tiles take their glyphs from "Alphabet".
    void LoadExtra(KV50::TLuaTable* description) override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;
    bool ShowHint() override;
    void StartPuzzle() override;
    void DoSkip() override;
    void DoReset() override;
    void CheckSolved() override;

    // Flies the tile to the local offset; its place becomes free.
    void FlyLetterTo(GLetter* letter, KV50::TVec2 target);
    // The misplaced tile of the answer row at the 1-based place, or null.
    GLetter* FindLetterAt(int32_t position) const;
    void OnLetterLanded(GLetter* letter);

    const KV50::str& GetLanguage() const { return mLanguage; }
    const std::vector<GLetter*>& GetLetters() const { return mLetters; }
    const std::vector<GLetterSlot>& GetAnswerRow() const { return mAnswerRow; }
    const std::vector<GLetterSlot>& GetPoolRow() const { return mPoolRow; }
    const std::vector<int32_t>& GetHiddenLetters() const { return mHidden; }
    GLetter* GetSelected() const { return mSelected; }
    int32_t GetHintMoveCount() const { return mHintMoveCount; }
    bool IsHintFlight() const { return mHintFlight; }

private:
    struct TStartEntry
    {
        int32_t letter;
        KV50::TVec2 world;
        int32_t position;
    };

    std::vector<int32_t> LetterFrames(KV50::TLuaTable& description) const;
    void Shuffle();
    // A place of the row under the point that is free, or null.
    static GLetterSlot* FreePlaceAt(std::vector<GLetterSlot>& row, KV50::TPoint point);
    void Drop(GLetter* letter, GLetterSlot& place, int32_t index, bool answerRow);
    // Whether the restored tiles and places fit together; `why` names what does not.
    bool RestoredLayoutIsSound(KV50::str& why) const;
    GLetter* LetterOf(const GVObject* visual) const;

    KV50::str mLanguage = "en";
    float mFlySpeed = 1.0f;
    std::vector<int32_t> mHidden;
    std::vector<GLetter*> mLetters;
    std::vector<GLetterSlot> mAnswerRow;
    std::vector<GLetterSlot> mPoolRow;
    std::vector<TStartEntry> mStartLayout;
    GLetter* mSelected = nullptr;
    GLetter* mHovered = nullptr;
    int32_t mHintMoveCount = 0;
    bool mHintFlight = false;
    // Tiles in flight, and whether a landing of a hinted tile continues the chain once all landed.
    int32_t mFlying = 0;
    bool mContinueHint = false;
};
