#pragma once

// The game's text field (window type "TextEdit"), used for a new player's name. Typed letters enter
// as capitals, every accepted character plays one of four typing sounds (drawn from a generator of
// the field's own, so every field plays the same sequence), the text the style gives can be cleared by
// the first click or edit ("clearinitial"), and a window of the same dialog ("enablewindow", the OK
// button) is shown and enabled exactly while the field holds text.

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

    // "clearinitial" (false) and "enablewindow" (""), then the edit's own keys.
    void Init(const KV50::TWindowStyle& style) override;
    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    // The first draw or blink shows or hides the enable window, which may be made after the field.
    void Draw() override;
    bool OnTimer() override;
    // A click that clears the initial text is consumed.
    bool OnMouseUp(KV50::TPoint point) override;
    // Printable characters are upper-cased before the edit takes them.
    bool OnChar(const KV50::str& character) override;
    bool OnKeyDown(int8_t key, int modifiers) override;
    // Clears the initial text first; an accepted insertion plays a typing sound.
    bool OnEditAction(int action, int32_t character) override;

    bool IsCleared() const { return mCleared; }
    const KV50::str& GetEnableWindow() const { return mEnableWindow; }
    // The typing sound (1 to 4) the last accepted character chose; 0 before any.
    int GetLastTypingSound() const { return mLastSound; }

private:
    // Shows and enables the named window while the text is not empty, else hides and disables it.
    void UpdateEnableWindow();

    KV50::TAssetMap mSounds;
    KV50::TRandom mRandom;
    bool mCleared = true;
    KV50::str mEnableWindow;
    // The named window was found once (it may be made after the field).
    bool mEnableApplied = false;
    int mLastSound = 0;
};
