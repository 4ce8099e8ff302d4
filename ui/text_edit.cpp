/*
 * A one-line text input built on the text window. It keeps the edited text and a cursor index, and
 * UpdateDisplay turns them into the shown text: starred for a password, with a "<cursor>" tag
 * spliced in during the visible blink phase. Edits of one modal dialog share a list through a
 * shared pointer; each edit joins it lazily from OnAttach, Init, Draw or OnKeyDown, and Tab moves
 * the focus along it. Every proposed step is first put to the virtual OnEditAction, and OnChar
 * posts a changed message whenever it reports a character handled.
 */
#include "ui/text_edit.h"

#include "core/class_kind.h"
#include "core/clock.h"
#include "core/event.h"
#include "ui/lua/message.h"
#include "ui/lua/window_style.h"
#include "ui/modal_window.h"
#include "ui/text_layout.h"
#include "ui/window_manager.h"
#include "ui/window_platform_link.h"

#include <algorithm>

namespace KV50
{

namespace
{

// The blink reads the clock modulo kBlinkPeriod: phases 0 to 400 hide the cursor and 401 to 799
// show it, while the timer started in JoinEditList rebuilds the display every kBlinkStep.
constexpr int32_t kBlinkPeriod = 800;
constexpr int32_t kHiddenPhase = 401;
constexpr int32_t kBlinkStep = 200;
constexpr uint32_t kBackspace = 8;
constexpr uint32_t kTab = 9;
constexpr uint32_t kEnter = 13;
constexpr uint32_t kEscape = 27;

// Finds an edit of the tree whose list this edit can join; the walk ends once it joined.
class TextSpider : public TWindowSpider
{
public:
    explicit TextSpider(TTextEdit* edit) : mEdit(edit) {}

    // Returning true lets the walk go on, and false stops it. This edit, an edit without a list
    // and an edit whose list already holds this one are all passed over without looking inside
    // them. The first other edit that has a list takes this one at its end and hands the list back
    // through found. Any other window has its children walked with the same spider, and that
    // walk's answer is passed on.
    bool Visit(TWindow* window) override
    {
        if (TTextEdit* other = TTextEdit::Cast(window))
        {
            const auto& list = other->GetEditList();
            if (other == mEdit || !list || std::find(list->begin(), list->end(), mEdit) != list->end())
                return true;
            list->push_back(mEdit);
            found = list;
            return false;
        }
        return window->Walk(*this, false);
    }

    std::shared_ptr<std::vector<TTextEdit*>> found;

private:
    TTextEdit* mEdit;
};

} // namespace

TTextEdit::TTextEdit() : TText(false), mBlinkClock(TClock::Create())
{
    SetProtectedFlags(kWindowFocusable, true);
    mBlinkClock->Start();
}

// Takes this edit out of the shared list so that no other edit's Tab can reach it after
// destruction; the list lives on while any member still holds it.
TTextEdit::~TTextEdit()
{
    if (mEditList)
        mEditList->erase(std::remove(mEditList->begin(), mEditList->end(), this), mEditList->end());
}

KV_DEFINE_CLASS_ID(TTextEdit)
KV_DEFINE_KIND_OF(TTextEdit, TText)

TWindow* TTextEdit::Create()
{
    return new TTextEdit();
}

const char* TTextEdit::GetClassName() const
{
    return "TTextEdit";
}

TTextEdit* TTextEdit::Cast(TWindow* window)
{
    return window && window->IsKindOf(ClassId()) ? static_cast<TTextEdit*>(window) : nullptr;
}

// Once the list is set this returns at once. Without a modal parent nothing happens and a later
// call tries again, so an edit outside a dialog neither joins a list nor starts its blink timer.
// When no other edit of the dialog has a list, this one starts a new list holding only itself.
void TTextEdit::JoinEditList()
{
    if (mEditList) return;
    TModalWindow* modal = GetModalParent();
    if (!modal) return;
    StartTimer(kBlinkStep, TAnimTask::kDelayFromNow);
    TextSpider spider(this);
    modal->Walk(spider, false);
    mEditList = spider.found ? spider.found : std::make_shared<std::vector<TTextEdit*>>(1, this);
}

bool TTextEdit::OnAttach()
{
    JoinEditList();
    return true;
}

void TTextEdit::Init(const TWindowStyle& style)
{
    JoinEditList();
    const bool password = style.GetBool("password", false);
    const int32_t length = style.GetInt("length", 10);
    const str ignore = style.GetString("ignore", str());
    mUtf8 = style.GetBool("utf8", true);
    TWindowManager* manager = TWindowManager::GetInstance();
    // SetTranslateLabels hands back the setting it replaced, and that setting is put back after
    // TText::Init, so the style's text enters untranslated and the manager keeps its own setting.
    const bool translated = manager && manager->SetTranslateLabels(false);
    // The style can only turn password mode on; without the key, an earlier SetPassword(true)
    // stays in force.
    if (password) mPassword = true;
    TText::Init(style);
    if (manager) manager->SetTranslateLabels(translated);
    mMaxLength = length;
    mIgnore = ignore;
}

void TTextEdit::Draw()
{
    JoinEditList();
    TText::Draw();
}

bool TTextEdit::OnTimer()
{
    UpdateDisplay();
    return true;
}

void TTextEdit::SetPassword(bool on)
{
    mPassword = on;
    UpdateDisplay();
}

void TTextEdit::SetText(const str& text)
{
    mText = text;
    mCursor = text.Length();
    UpdateDisplay();
}

str TTextEdit::GetText() const
{
    return mText;
}

void TTextEdit::UpdateDisplay()
{
    str shown;
    if (mPassword)
    {
        for (int i = 0; i < mText.Length(); ++i)
            shown.AppendChar('*');
    }
    else
    {
        shown = mText;
    }
    TWindowManager* manager = TWindowManager::GetInstance();
    // Only the focused edit shows a cursor. The manager is invalidated only when the cursor's
    // visibility flips, not on every timer tick.
    if (manager && manager->GetFocus() == this)
    {
        const bool hidden = mBlinkClock->GetTime() % kBlinkPeriod < kHiddenPhase;
        if (hidden)
        {
            if (mCursorShown) manager->Invalidate();
            mCursorShown = false;
        }
        else
        {
            if (!mCursorShown) manager->Invalidate();
            mCursorShown = true;
            // Clamped into the shown text, so a cursor of 5 in "abc" gives "abc<cursor>". Stars
            // keep one per character, so a password's cursor lands at the same index.
            const int32_t cursor = std::clamp(mCursor, 0, shown.Length());
            shown = shown.Mid(0, cursor) + (mEditable ? str("<cursor>") : str()) + shown.Mid(cursor);
        }
    }
    SetShownText(shown);
}

// An insertion is approved only below the maximum length and when the layout's face or the default
// font has the glyph; with a maximum of 10 and 10 characters typed, the 11th is refused. A refusal
// goes through the virtual call, so a subclass sees kEditRefused. Moves and pastes are approved;
// Enter, Tab and refusals are not.
bool TTextEdit::OnEditAction(int action, int32_t character)
{
    switch (action)
    {
    case kEditInsert:
        if (mText.Length() < mMaxLength && GetLayout() && GetLayout()->HasGlyph(uint32_t(character), true))
            return true;
        OnEditAction(kEditRefused, character);
        return false;
    case kEditMove:
    case kEditPaste:
        return true;
    default:
        return false;
    }
}

void TTextEdit::PostChanged()
{
    if (TWindowManager* manager = TWindowManager::GetInstance())
        manager->PostMessage(new TMessage(TMessage::kTextEditChanged, GetName(), nullptr));
}

bool TTextEdit::OnChar(const str& character)
{
    if (!mEditable) return false;
    const uint32_t c = character.CharAt(0);
    bool result = false;
    if (c == kEscape)
    {
        return false;
    }
    else if (c == kEnter)
    {
        result = OnEditAction(kEditEnter, int32_t(c));
    }
    else if (c == kTab)
    {
        result = OnEditAction(kEditTab, int32_t(c));
        // The scan works on a copy of the list, starts after this edit and wraps. In [A, B, C],
        // starting from C, it tries A, then B, then C itself. An edit missing from the list starts
        // at the second entry, and when no other edit is visible the focus goes back to this one.
        if (!result && mEditList && !mEditList->empty())
        {
            const std::vector<TTextEdit*> list = *mEditList;
            const auto self = std::find(list.begin(), list.end(), this);
            const size_t start = self == list.end() ? 0 : size_t(self - list.begin());
            TTextEdit* next = this;
            for (size_t i = 1; i <= list.size(); ++i)
            {
                TTextEdit* candidate = list[(start + i) % list.size()];
                if (candidate->IsVisible())
                {
                    next = candidate;
                    break;
                }
            }
            if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SetFocus(next);
        }
    }
    else if (c == kBackspace)
    {
        if (mCursor > 0)
        {
            if (OnEditAction(kEditMove, int32_t(c)))
            {
                mText.Erase(mCursor - 1, 1);
                --mCursor;
                UpdateDisplay();
                result = true;
            }
        }
        else
        {
            result = OnEditAction(kEditRefused, int32_t(c));
        }
    }
    else
    {
        if (c > 127 && !mPassword && !mUtf8) return false;
        // Control characters and ignored characters leave the text unchanged but still count as
        // handled.
        if (c >= 32 && mIgnore.FindChar(c) < 0)
        {
            if (!OnEditAction(kEditInsert, int32_t(c))) return false;
            mText = mText.Mid(0, mCursor) + str::FromCodePoint(c) + mText.Mid(mCursor);
            ++mCursor;
            UpdateDisplay();
        }
        result = true;
    }
    if (result) PostChanged();
    return result;
}

bool TTextEdit::OnKeyDown(int8_t key, int modifiers)
{
    JoinEditList();
    const int code = key;
    if (code == kKeyCodeLeft || code == kKeyCodeRight)
    {
        const bool left = code == kKeyCodeLeft;
        if (left ? mCursor == 0 : mCursor >= mText.Length())
        {
            OnEditAction(kEditRefused, code);
        }
        else if (OnEditAction(kEditMove, code))
        {
            mCursor += left ? -1 : 1;
            UpdateDisplay();
        }
        return true;
    }
    if (code == kKeyCodeDelete)
    {
        if (mCursor >= mText.Length())
        {
            OnEditAction(kEditRefused, code);
        }
        else
        {
            mText.Erase(mCursor, 1);
            UpdateDisplay();
        }
        return true;
    }
    if (code > 'Z') return false;
    if ((code == 'V' && (modifiers & kModControl)) || code == kKeyCodePaste)
    {
        if (!OnEditAction(kEditPaste, 0)) return true;
        TWindowPlatformLink* platform = GetWindowPlatformLink();
        const str clipboard = platform ? platform->GetClipboardText() : str();
        if (clipboard.IsEmpty() || (!mUtf8 && !clipboard.IsAscii())) return true;
        str pasted;
        // The clipboard is cut to the maximum length before filtering, so the result can be
        // shorter: with a maximum of 5, "a\nbcdef" is cut to "a\nbcd" and pastes "abcd". A paste
        // replaces the whole text and puts the cursor at its end.
        const str cut = clipboard.Mid(0, std::max(mMaxLength, 0));
        for (int i = 0; i < cut.Length(); ++i)
        {
            const uint32_t c = cut.CharAt(i);
            if (c >= 32 && mIgnore.FindChar(c) < 0) pasted.AppendChar(c);
        }
        // Clearing the text first means the default length check in the insertion step below sees
        // an empty text.
        mText = str();
        if (!pasted.IsEmpty()) OnEditAction(kEditInsert, ' ');
        SetText(pasted);
        return true;
    }
    // Other keys are consumed unless Control, Alt or an extended modifier is held.
    return !(modifiers & (kModControl | kModAlt | kModExtended));
}

} // namespace KV50
