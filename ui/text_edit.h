#pragma once

// The one-line text input of dialogs. A text window whose shown text is the edited text (or stars
// for a password) with a blinking cursor. It takes the focus when clicked, edits on characters and
// keys, keeps to a maximum length, refuses characters no font can show and those the style names
// as ignored, pastes from the clipboard, hands the focus on to the next edit of its dialog on Tab
// and posts kTextEditChanged after each edit. Subclasses refine every edit step through
// OnEditAction.

#include "ui/text_window.h"

#include <memory>
#include <vector>

namespace KV50
{

class TClock;

class TTextEdit : public TText
{
public:
    // What OnEditAction is asked to approve.
    enum TEditAction : int
    {
        kEditInsert = 0,
        // Cursor moves and Backspace.
        kEditMove = 1,
        kEditEnter = 2,
        kEditTab = 3,
        kEditPaste = 4,
        // A refused step: the cursor at a limit, Backspace at the start, a refused insertion.
        kEditRefused = 5,
    };

    TTextEdit();
    ~TTextEdit() override;

    static TClassToken ClassId();
    static TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(TClassToken token) const override;
    static TTextEdit* Cast(TWindow* window);

    // Joins the dialog's edit list.
    bool OnAttach() override;
    // "password", "length" (10), "ignore", "utf8" (true); then the text window's keys, with the label
    // never translated.
    void Init(const TWindowStyle& style) override;
    void Draw() override;
    // The cursor blinks.
    bool OnTimer() override;
    bool OnChar(const str& character) override;
    bool OnKeyDown(int8_t key, int modifiers) override;

    // The edited text; the cursor goes to its end.
    void SetText(const str& text) override;
    str GetText() const override;
    // Approves or refuses an edit step (TEditAction) of the character.
    virtual bool OnEditAction(int action, int32_t character);

    void SetPassword(bool on);
    void SetUtf8(bool on) { mUtf8 = on; }
    void SetIgnore(const str& characters) { mIgnore = characters; }
    const str& GetIgnore() const { return mIgnore; }
    void SetMaxLength(int32_t length) { mMaxLength = length; }
    int32_t GetMaxLength() const { return mMaxLength; }
    void SetEditable(bool on) { mEditable = on; }
    int32_t GetCursor() const { return mCursor; }
    // The tab order of the edits of one dialog, in the order they joined; null before joining.
    const std::shared_ptr<std::vector<TTextEdit*>>& GetEditList() const { return mEditList; }
    // Rebuilds the shown text: stars for a password, the cursor markup in the shown blink phase.
    void UpdateDisplay();

private:
    void JoinEditList();
    void PostChanged();

    int32_t mMaxLength = 10;
    std::shared_ptr<std::vector<TTextEdit*>> mEditList;
    str mText;
    int32_t mCursor = 0;
    bool mEditable = true;
    bool mUtf8 = false;
    bool mPassword = false;
    bool mCursorShown = false;
    str mIgnore;
    std::shared_ptr<TClock> mBlinkClock;
};

} // namespace KV50
