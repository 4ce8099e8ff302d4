/*
 * Builds and runs the telephone keypad close-up. Load creates a GVButton for each digit and
 * function key it finds under the screen's root visual, and each button's command passes its key
 * code to OnButton. OnMessage unlocks or locks the keys. OnButton checks each pressed digit
 * against "pressed_sequence", writes it on the display, and calls OnSuccess after the last correct
 * digit. Show and Hide switch the table close-up's closing and the table telephone's visibility.
 * SaveState stores only the lock, so after a restore the dialled input starts empty.
 */
#include "game/world/telephon.h"

#include "core/str_format.h"
#include "game/visual/text_object.h"
#include "game/visual/value_lists.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_wrapper.h"

using namespace KV50;

namespace
{

// The function keys after the ten digits, codes 10 to 18.
constexpr const char* kFunctionKeys[] = {"telephon_btn_end", "telephon_btn_pwr", "telephon_btn_start",
                                         "telephon_btn_lhs", "telephon_btn_rhs", "telephon_btn_hold",
                                         "telephon_btn_fcn", "telephon_btn_vol", "telephon_btn_line"};

// The table close-up must not close while the keypad lies over it. Nothing happens when there is
// no running level or no such screen.
void SetTableCanClose(bool canClose)
{
    if (GGameScreen* table = FindLevelScreen("lr_table")) table->SetCanClose(canClose);
}

// Nothing happens when the level has no "telephon" object.
void SetTelephoneVisible(bool visible)
{
    if (GGameObject* telephone = FindLevelObject("telephon"))
        GVObject::SetVisible(telephone->GetRootVisual(), visible);
}

} // namespace

KV_DEFINE_TYPE_INFO(GTelephon, GGameScreen, GGameScreen)

void GTelephon::GTelephonBtnCommand::Execute(GVControl*)
{
    if (mTelephone) mTelephone->OnButton(mCode);
}

bool GTelephon::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    const bool loaded = GGameScreen::Load(description, name, levelScreen);
    mError = false;
    mDialledCount = 0;
    // The sequence is parsed only when there is a description; without one, mSequence keeps
    // whatever it held before.
    if (description) ParseIntListOrNone(mSequence, description->GetString("pressed_sequence", ""));
    // The display may be null; ShowDialledText checks for that before writing to it.
    mDisplay = TypeCast<GVITextObject>(GVObject::FindChild(GetRootVisual(), "telephon_tablo"));
    mExpected = 0;
    mButtons.clear();
    for (int32_t digit = 0; digit <= 9; ++digit)
        AddButton(FormatPattern("telephon_btn_%d", digit), digit);
    // The function keys get codes in table order, starting at kEndKey: "end" is 10, "pwr" is 11,
    // and so on up to "line" at 18.
    int32_t code = kEndKey;
    for (const char* key : kFunctionKeys)
        AddButton(key, code++);
    // The keys stay locked until OnMessage(1) arrives or LoadState restores "can_use".
    SetButtonsEnabled(false);
    return loaded;
}

void GTelephon::AddButton(const str& name, int32_t code)
{
    GVObject* visual = GVObject::FindChild(GetRootVisual(), name);
    // A key with no visual of that name gets no button, so its code can never reach OnButton.
    if (!visual) return;
    auto button = std::make_unique<GVButton>();
    // The screen's controls take ownership of the button; mButtons only keeps a raw pointer to it
    // for enabling and disabling.
    button->Init(visual, std::make_unique<GTelephonBtnCommand>(code, this), true);
    mButtons.push_back(button.get());
    GetControls().AddControl(std::move(button));
}

void GTelephon::SetButtonsEnabled(bool enabled)
{
    for (GVControl* button : mButtons)
    {
        button->ShowNormal();
        button->SetEnabled(enabled);
    }
}

void GTelephon::OnMessage(int32_t message)
{
    mCanUse = message == 1;
    SetButtonsEnabled(mCanUse);
}

void GTelephon::Show(bool restoring)
{
    GGameScreen::Show(restoring);
    ResetInput();
    SetTableCanClose(false);
    SetTelephoneVisible(false);
}

void GTelephon::Hide()
{
    GGameScreen::Hide();
    SetTableCanClose(true);
    SetTelephoneVisible(true);
}

void GTelephon::ResetInput()
{
    mError = false;
    mDialledCount = 0;
    mDialledText = str();
    ShowDialledText();
    mExpected = 0;
}

void GTelephon::ShowDialledText()
{
    if (mDisplay) mDisplay->SetText(mDialledText);
}

void GTelephon::AppendDigit(int32_t digit)
{
    // Codes above 9 add nothing to the text. In practice only digits get here, because OnButton
    // handles code 10 itself and drops codes above 10.
    if (digit > 9) return;
    mDialledText += FormatPattern("%d", digit);
    ShowDialledText();
}

void GTelephon::OnButton(int32_t code)
{
    // Once the whole sequence has been dialled (or when it is empty), every key is ignored, "end"
    // included. Function keys 11 to 18 are always ignored.
    if (mExpected >= mSequence.size() || code > kEndKey) return;
    if (code == kEndKey)
    {
        ResetInput();
        return;
    }
    // The display never grows past the sequence's length. After a wrong entry, further presses do
    // nothing until "end" clears the display.
    if (mDialledCount >= int32_t(mSequence.size())) return;
    // After one wrong digit, every later digit also counts as wrong. For example, with {4,2}:
    // pressing 3 shows "3", pressing 2 then shows "32" without advancing, and a third digit is
    // ignored.
    if (mError || code != mSequence[mExpected])
    {
        ++mDialledCount;
        mError = true;
        AppendDigit(code);
        return;
    }
    AppendDigit(code);
    ++mDialledCount;
    // mExpected only advances on a correct digit. When it reaches the sequence's size, the check
    // at the top of OnButton blocks every key from then on.
    if (++mExpected < mSequence.size()) return;
    // The keys are locked before OnSuccess runs.
    mCanUse = false;
    SetButtonsEnabled(false);
    OnSuccess();
}

void GTelephon::SaveState(TiXmlElement* element)
{
    GGameScreen::SaveState(element);
    WriteIntAttribute(element, "can_use", mCanUse ? 1 : 0);
}

bool GTelephon::LoadState(const TiXmlElement* element)
{
    GGameScreen::LoadState(element);
    ReadSavedFlag(element, "can_use", mCanUse);
    // The buttons' enabled state follows the restored lock.
    SetButtonsEnabled(mCanUse);
    return true;
}
