#include "game/flow/frontend/custom_text_edit.h"

#include "core/class_kind.h"
#include "core/event.h"
#include "core/string_table.h"
#include "core/text_case.h"
#include "media/sound/sound.h"
#include "ui/lua/window_style.h"
#include "ui/modal_window.h"
#include "ui/text_layout.h"
#include "ui/window_manager.h"
#include "ui/window_platform_link.h"

using KV50::str;

namespace
{

constexpr uint32_t kBackspace = 8;
constexpr uint32_t kTab = 9;
constexpr uint32_t kEnter = 13;
constexpr uint32_t kEscape = 27;
constexpr uint32_t kShownFlags = KV50::kWindowActive | KV50::kWindowVisible;

str TypingSound(int number)
{
    return str::Format("audio/sfx/sfx_typing_%02d.ogg?group=0", number);
}

// Taller than any one line: the fit is a matter of width.
constexpr int32_t kFitHeight = 100000;

} // namespace

TCustomTextEdit::TCustomTextEdit()
{
    for (int number = 1; number <= kTypingSounds; ++number)
        mSounds.AddAsset(TypingSound(number));
}

TCustomTextEdit::~TCustomTextEdit() = default;

KV_DEFINE_CLASS_ID(TCustomTextEdit)
KV_DEFINE_KIND_OF(TCustomTextEdit, KV50::TTextEdit)

KV50::TWindow* TCustomTextEdit::Create()
{
    return new TCustomTextEdit();
}

const char* TCustomTextEdit::GetClassName() const
{
    return "TCustomTextEdit";
}

void TCustomTextEdit::Init(const KV50::TWindowStyle& style)
{
    mCleared = !style.GetBool("clearinitial", false);
    mEnableWindow = style.GetString("enablewindow", str());
    mFitWidth = style.GetInt("fitwidth", 0);
    mFitSize = style.GetInt("fitsize", 0);
    mUnshownWindow = style.GetString("unshownwindow", str());
    mUnshownLabel = style.GetString("unshownlabel", str());
    mFullLabel = style.GetString("fulllabel", str());
    KV50::TTextEdit::Init(style);
    UpdateEnableWindow();
}

void TCustomTextEdit::PostChildrenInit(const KV50::TWindowStyle& style)
{
    KV50::TTextEdit::PostChildrenInit(style);
    UpdateEnableWindow();
}

void TCustomTextEdit::Draw()
{
    if (!mEnableApplied) UpdateEnableWindow();
    KV50::TTextEdit::Draw();
}

bool TCustomTextEdit::OnTimer()
{
    if (!mEnableApplied) UpdateEnableWindow();
    return KV50::TTextEdit::OnTimer();
}

bool TCustomTextEdit::OnMouseUp(KV50::TPoint point)
{
    if (mCleared) return KV50::TTextEdit::OnMouseUp(point);
    mCleared = true;
    SetText(str());
    UpdateEnableWindow();
    return true;
}

bool TCustomTextEdit::OnChar(const str& character)
{
    str key = character;
    const uint32_t c = character.CharAt(0);
    const bool printable = c != kEnter && c != kEscape && c != kTab && c != kBackspace && c > 31;
    if (printable) key = str::FromCodePoint(Capital(c));
    const str before = GetText();
    const bool result = KV50::TTextEdit::OnChar(key);
    // The edit drops an ignored character without asking whether to insert it.
    if (printable && GetText() == before && GetIgnore().FindChar(key.CharAt(0)) >= 0) Tell(mUnshownLabel);
    if (GetText() != before) Untell();
    UpdateEnableWindow();
    return result;
}

bool TCustomTextEdit::OnKeyDown(int8_t key, int modifiers)
{
    // Delete and paste change the text without asking for every character.
    const bool paste = (key == 'V' && (modifiers & KV50::kModControl)) || key == KV50::kKeyCodePaste;
    KV50::TWindowPlatformLink* platform = KV50::GetWindowPlatformLink();
    const str pasted = paste && platform ? platform->GetClipboardText() : str();
    const str before = GetText();
    const bool result = KV50::TTextEdit::OnKeyDown(key, modifiers);
    if (GetText() != before || !pasted.IsEmpty()) Admit(pasted);
    UpdateEnableWindow();
    return result;
}

uint32_t TCustomTextEdit::Capital(uint32_t c) const
{
    const uint32_t capital = KV50::UpperCaseChar(c);
    const KV50::TTextLayout* layout = GetLayout();
    return capital == c || (layout && layout->HasGlyph(capital, true)) ? capital : c;
}

bool TCustomTextEdit::Fits(const str& text) const
{
    if (mFitWidth <= 0) return true;
    const KV50::TTextLayout* own = GetLayout();
    const int32_t size = mFitSize > 0 ? mFitSize : own ? own->GetSize() : 0;
    // Laid out as the window that shows it lays it out, wrapping at the width: it fits when it keeps to
    // one line. (A line measured without wrapping ends where its last glyph advances, a pixel short of
    // where the wrap breaks, so a name taken as fitting broke onto a second line of its button.)
    const KV50::TTextLayout line(text, mFitWidth, kFitHeight, 0, own ? own->GetFace() : str(), size,
                                 KV50::TColor());
    return line.GetLineCount() <= 1;
}

bool TCustomTextEdit::Shows(uint32_t c) const
{
    const KV50::TTextLayout* layout = GetLayout();
    return !layout || layout->HasGlyph(c, true);
}

KV50::TText* TCustomTextEdit::RefusalLine() const
{
    KV50::TModalWindow* modal = mUnshownWindow.IsEmpty() ? nullptr : GetModalParent();
    return modal ? KV50::TText::Cast(modal->FindChild(mUnshownWindow)) : nullptr;
}

void TCustomTextEdit::Tell(const str& label)
{
    KV50::TText* line = RefusalLine();
    if (!line || label.IsEmpty()) return;
    KV50::TWindowPlatformLink* platform = KV50::GetWindowPlatformLink();
    const KV50::TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
    // A second refusal in a row keeps what the line said before the first.
    if (mTold.IsEmpty() || line->GetText() != mTold) mBeforeTold = line->GetText();
    mTold = strings ? strings->Lookup(label) : label;
    line->SetText(mTold);
}

void TCustomTextEdit::Untell()
{
    if (mTold.IsEmpty()) return;
    KV50::TText* line = RefusalLine();
    // The dialog's script may have written the line since: what it wrote stays.
    if (line && line->GetText() == mTold) line->SetText(mBeforeTold);
    mTold = str();
    mBeforeTold = str();
}

void TCustomTextEdit::Admit(const str& pasted)
{
    const str text = GetText();
    str kept;
    bool unshown = false;
    bool full = false;
    for (int i = 0; i < text.Length(); ++i)
    {
        const uint32_t c = Capital(text.CharAt(i));
        // What typing refuses: a character no font shows.
        if (!Shows(c))
        {
            unshown = true;
            continue;
        }
        const str next = kept.PlusChar(c);
        if (!Fits(next))
        {
            full = true;
            break;
        }
        kept = next;
    }
    if (kept != text) SetText(kept);
    // What the edit left out of the paste before: the characters it ignores, and those past its length
    // (control characters are no text, and go without a word).
    for (int i = 0; i < pasted.Length(); ++i)
    {
        const uint32_t c = pasted.CharAt(i);
        if (c < 32) continue;
        if (GetIgnore().FindChar(c) >= 0)
            unshown = true;
        else if (i >= GetMaxLength())
            full = true;
    }
    // The refusal the field is left with: no room for more outweighs a character skipped on the way.
    if (full)
        Tell(mFullLabel);
    else if (unshown)
        Tell(mUnshownLabel);
    else
        Untell();
}

bool TCustomTextEdit::OnEditAction(int action, int32_t character)
{
    bool clearedNow = false;
    if (!mCleared)
    {
        mCleared = true;
        SetText(str());
        clearedNow = true;
    }
    if (action == kEditInsert)
    {
        if (!KV50::TTextEdit::OnEditAction(action, character))
        {
            Tell(Shows(uint32_t(character)) ? mFullLabel : mUnshownLabel);
            return false;
        }
        const str text = GetText();
        if (!Fits(text.Mid(0, GetCursor()) + str::FromCodePoint(uint32_t(character)) + text.Mid(GetCursor())))
        {
            KV50::TTextEdit::OnEditAction(kEditRefused, character);
            Tell(mFullLabel);
            return false;
        }
        const int number = int(KV50::MTRandomReal53(mRandom) * 4.0) + 1;
        mLastSound = number;
        // A typing sound that failed to load was logged when the field was made; it stays silent.
        if (std::shared_ptr<KV50::TSound> sound =
                KV50::TAsset::AsSound(mSounds.GetAsset(TypingSound(number))))
            sound->Play(false, 0);
        return true;
    }
    // A cursor move or Backspace has nothing left to act on in the field just emptied.
    if (clearedNow && action == kEditMove) return false;
    return KV50::TTextEdit::OnEditAction(action, character);
}

void TCustomTextEdit::UpdateEnableWindow()
{
    if (mEnableWindow.IsEmpty()) return;
    KV50::TModalWindow* modal = GetModalParent();
    KV50::TWindow* window = modal ? modal->FindChild(mEnableWindow) : nullptr;
    if (!window) return;
    mEnableApplied = true;
    const uint32_t flags = window->GetFlags();
    window->SetFlags(GetText().IsEmpty() ? flags & ~kShownFlags : flags | kShownFlags);
    if (KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance()) manager->Invalidate();
}
