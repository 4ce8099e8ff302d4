#include "game/flow/frontend/custom_text_edit.h"

#include "core/class_kind.h"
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
    if (c != kEnter && c != kEscape && c != kTab && c != kBackspace && c > 31)
        key = str::FromCodePoint(Capital(c));
    const bool result = KV50::TTextEdit::OnChar(key);
    UpdateEnableWindow();
    return result;
}

bool TCustomTextEdit::OnKeyDown(int8_t key, int modifiers)
{
    // Delete and paste change the text without asking for every character.
    const str before = GetText();
    const bool result = KV50::TTextEdit::OnKeyDown(key, modifiers);
    if (GetText() != before) Admit();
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

void TCustomTextEdit::TellUnshown()
{
    KV50::TModalWindow* modal = mUnshownWindow.IsEmpty() ? nullptr : GetModalParent();
    KV50::TText* line = modal ? KV50::TText::Cast(modal->FindChild(mUnshownWindow)) : nullptr;
    if (!line) return;
    KV50::TWindowPlatformLink* platform = KV50::GetWindowPlatformLink();
    const KV50::TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
    line->SetText(strings ? strings->Lookup(mUnshownLabel) : mUnshownLabel);
}

void TCustomTextEdit::Admit()
{
    const str text = GetText();
    str kept;
    bool unshown = false;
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
        if (!Fits(next)) break;
        kept = next;
    }
    if (kept != text) SetText(kept);
    if (unshown) TellUnshown();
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
            if (!Shows(uint32_t(character))) TellUnshown();
            return false;
        }
        const str text = GetText();
        if (!Fits(text.Mid(0, GetCursor()) + str::FromCodePoint(uint32_t(character)) + text.Mid(GetCursor())))
        {
            KV50::TTextEdit::OnEditAction(kEditRefused, character);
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
