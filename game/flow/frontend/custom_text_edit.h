#pragma once

// The game's text field (window type "TextEdit"), used for a new player's name. Typed letters enter
// as capitals (of every script; a letter whose capital the font cannot show stays as typed), every
// accepted character plays one of four typing sounds (drawn from a generator of the field's own, so
// every field plays the same sequence), the text the style gives can be cleared by the first click or
// edit ("clearinitial"), a window of the same dialog ("enablewindow", the OK button) is shown and
// enabled exactly while the field holds text, and the text can be held to what one line of another
// window shows ("fitwidth" pixels at the font size "fitsize", the field's own size by default): a
// character that would make it wider is refused, and a paste is cut there. Nothing is refused without a
// word: a text window of the same dialog ("unshownwindow") says why with the string table's text of
// "unshownlabel" for a character no font shows (or one the field ignores), and of "fulllabel" for one
// the name has no room for (its width or its length); the window shows again what it showed before as
// soon as the text changes, so the line never outlives the refusal it explains.

#include "core/asset_map.h"
#include "core/random.h"
#include "ui/text_edit.h"

class TCustomTextEdit : public KV50::TTextEdit
{
public:
    // The sounds "audio/sfx/sfx_typing_%02d.ogg?group=0", 1 to 4.
    static constexpr int kTypingSounds = 4;

    TCustomTextEdit();
    ~TCustomTextEdit() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // "clearinitial" (false), "enablewindow" (""), "fitwidth" (0: no limit), "fitsize", "unshownwindow"
    // (""), "unshownlabel" and "fulllabel", then the edit's own keys.
    void Init(const KV50::TWindowStyle& style) override;
    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    // The first draw or blink shows or hides the enable window, which may be made after the field.
    void Draw() override;
    bool OnTimer() override;
    // A click that clears the initial text is consumed.
    bool OnMouseUp(KV50::TPoint point) override;
    // Printable characters are upper-cased before the edit takes them; an ignored one is told.
    bool OnChar(const KV50::str& character) override;
    // A paste comes in as typed characters would: upper-cased and cut where it stops fitting.
    bool OnKeyDown(int8_t key, int modifiers) override;
    // Clears the initial text first; an insertion that would not fit is refused, an accepted one plays
    // a typing sound, and a refused one is told in the unshown window.
    bool OnEditAction(int action, int32_t character) override;
    // Whether the text fits one line of the fit width (always without one).
    bool Fits(const KV50::str& text) const;

    bool IsCleared() const { return mCleared; }
    const KV50::str& GetEnableWindow() const { return mEnableWindow; }
    // The typing sound (1 to 4) the last accepted character chose; 0 before any.
    int GetLastTypingSound() const { return mLastSound; }

private:
    // Shows and enables the named window while the text is not empty, else hides and disables it.
    void UpdateEnableWindow();
    // The character as the field takes it: its capital, when the font shows that.
    uint32_t Capital(uint32_t c) const;
    // The text again as typed characters would have come in, after a delete or a paste (the clipboard's
    // text, empty for a delete); the refusal it met, if any, is told, else a refusal told before goes.
    void Admit(const KV50::str& pasted);
    // Whether a font shows the character.
    bool Shows(uint32_t c) const;
    // The unshown window tells why a character was refused, with the string table's text of the label.
    void Tell(const KV50::str& label);
    // The unshown window shows again what it showed before the refusal, unless something else has
    // written to it since.
    void Untell();
    KV50::TText* RefusalLine() const;

    KV50::TAssetMap mSounds;
    KV50::TRandom mRandom;
    bool mCleared = true;
    KV50::str mEnableWindow;
    int32_t mFitWidth = 0;
    int32_t mFitSize = 0;
    KV50::str mUnshownWindow;
    KV50::str mUnshownLabel;
    KV50::str mFullLabel;
    // While a refusal is told: what the unshown window says, and what it said before.
    KV50::str mTold;
    KV50::str mBeforeTold;
    // The named window was found once (it may be made after the field).
    bool mEnableApplied = false;
    int mLastSound = 0;
};
