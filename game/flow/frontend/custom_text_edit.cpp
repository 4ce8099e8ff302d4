#include "game/flow/frontend/custom_text_edit.h"

#include "core/class_kind.h"
#include "media/sound/sound.h"
#include "ui/lua/window_style.h"
#include "ui/modal_window.h"
#include "ui/window_manager.h"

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

// Letters of the basic Latin alphabet only: the C library's mapping without a locale.
uint32_t UpperCase(uint32_t c)
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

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
        key = str::FromCodePoint(UpperCase(c));
    const bool result = KV50::TTextEdit::OnChar(key);
    UpdateEnableWindow();
    return result;
}

bool TCustomTextEdit::OnKeyDown(int8_t key, int modifiers)
{
    // Delete and paste change the text without asking for every character.
    const bool result = KV50::TTextEdit::OnKeyDown(key, modifiers);
    UpdateEnableWindow();
    return result;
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
        if (!KV50::TTextEdit::OnEditAction(action, character)) return false;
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
