/*
 * Drives a push, toggle or radio button through its pointer states and turns a completed click
 * into a press. The mouse handlers move mState between normal, down and hover. SetButtonState
 * sends every change to OnStateChange, which plays a sound and shows the layer that LayerOf picks
 * from the state and mOn. On a release inside the hit area, Click plays the click sound and calls
 * Press, which posts the press message and runs the action. Click flips toggle or radio state only
 * if the button is still on screen afterwards. HitTest, optionally narrowed by a mask copied from
 * a texture, decides every inside or outside question.
 */
#include "ui/button.h"

#include "core/class_kind.h"
#include "core/color.h"
#include "media/sound/sound.h"
#include "render/texture.h"
#include "ui/image.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/message.h"
#include "ui/lua/window_style.h"
#include "ui/modal_window.h"
#include "ui/text_window.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <algorithm>
#include <cmath>

namespace KV50
{

namespace
{

// A mask pixel counts as solid when a colour byte is above this.
constexpr uint32_t kMaskThreshold = 19;

// Asks the manager to redraw when one exists; without a manager it does nothing.
void InvalidateScreen()
{
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

// True when the screen is the window itself or one of its ancestors; a null window, or a parent
// chain that ends without reaching the screen, gives false.
bool IsOnScreen(const TWindow* window, const TWindowManager& manager)
{
    for (; window; window = window->GetParent())
        if (window == manager.GetScreen()) return true;
    return false;
}

} // namespace

// ---- Actions ------------------------------------------------------------------------------------------

TButton::LuaAction::LuaAction(TLuaFunction* function) : mFunction(function) {}

TButton::LuaAction::~LuaAction() = default;

void TButton::LuaAction::Run(TButton* button)
{
    TWindowManager* manager = TWindowManager::GetInstance();
    if (!manager || !mFunction) return;
    // The script may replace this action while it runs: nothing of it is used after this line.
    auto* command = new TLuaFunction(*mFunction);
    // The name is copied before the script runs, so both the GetButtonName definition and the
    // message use the button's name at press time.
    const str name = button->GetName();
    auto* message = new TMessage(TMessage::kCommandOnly, str("LuaAction:") + name, nullptr);
    if (TWindowScript* script = manager->GetWindowScript())
        script->DoLuaString("function GetButtonName() return " + LuaStringLiteral(name) + "; end;");
    manager->OnScriptMessage(message, command);
}

// ---- Life ---------------------------------------------------------------------------------------------

TButton::TButton() : TLayeredWindow(4) {}

TButton::~TButton()
{
    // If the button is destroyed while down or hovered, this releases pointer tracking, because
    // OnMouseLeave ends tracking only outside the normal state.
    OnMouseLeave();
}

KV_DEFINE_CLASS_ID(TButton)
KV_DEFINE_KIND_OF(TButton, TLayeredWindow)

TWindow* TButton::Create()
{
    return new TButton();
}

const char* TButton::GetClassName() const
{
    return "TButton";
}

TButton* TButton::Cast(TWindow* window)
{
    return window && window->IsKindOf(ClassId()) ? static_cast<TButton*>(window) : nullptr;
}

bool TButton::OnAttach()
{
    SetButtonState(kNormal);
    return true;
}

void TButton::Init(const TWindowStyle& style)
{
    TWindow::Init(style);
    const str sound = style.GetString("sound", str());
    const str rollover = style.GetString("rolloversound", str());
    const str mask = style.GetString("mask", str());
    // The type is set before the graphics are read, because it decides whether three or four state
    // images are taken.
    SetType(style.GetInt("type", kPush));
    const float scale = float(style.GetNumber("scale", 1.0));
    uint32_t flags = GetFlags();
    // Each key either sets or clears its bit, so a false or absent key clears a flag that was
    // already set.
    const auto apply = [&flags, &style](const char* key, uint32_t bit)
    { flags = style.GetBool(key, false) ? flags | bit : flags & ~bit; };
    apply("sendToParent", kWindowSendToParent);
    apply("beginGroup", kWindowBeginGroup);
    apply("close", kWindowClose);
    apply("default", kWindowDefault);
    apply("cancel", kWindowCancel);
    if (style.GetBool("on", false)) SetToggleState(true);
    SetFlags(flags);

    if (!sound.IsEmpty()) LoadSound(1, sound);
    if (!rollover.IsEmpty()) LoadSound(2, rollover);
    // A null texture leaves the button without a mask, and then its whole rectangle hits.
    if (!mask.IsEmpty()) LoadHitMask(TTexture::Get(mask));

    if (std::unique_ptr<TLuaTable> graphics{style.GetTable("graphics")})
    {
        int32_t drawFlags = 0;
        if (style.GetBool("hflip", false)) drawFlags |= TImage::kFlipHorizontal;
        if (style.GetBool("vflip", false)) drawFlags |= TImage::kFlipVertical;
        const bool rotate = style.GetBool("rotate", false);
        // Push buttons take one image each for normal, down and hover. Toggle and radio buttons
        // take a fourth, used for hover while on (see LayerOf).
        const int layers = mType == kPush ? 3 : 4;
        for (int i = 0; i < layers; ++i)
        {
            const str name = graphics->GetStringAt(i + 1, str());
            // An empty entry leaves its layer without an image; later entries keep their indexes.
            if (name.IsEmpty()) continue;
            auto* image = new TImage(true);
            image->SetImage(TTexture::Get(name), scale);
            image->SetName(str::Format("image%d", i));
            image->SetDrawFlags(drawFlags);
            image->SetRotated(rotate);
            // Selecting layer i before adding the image puts the image into that layer only.
            SetLayer(i);
            AddChild(image, true);
        }
        FitToChildren();
    }
    if (std::unique_ptr<TLuaFunction> command{style.GetFunction("command")}; command && command->IsFunction())
        SetAction(new LuaAction(command.release()));
    // From here on, new children such as the "label" text join every layer.
    SetLayer(kAllLayers);
}

void TButton::PostChildrenInit(const TWindowStyle& style)
{
    TWindow::PostChildrenInit(style);
    // Init leaves the current layer at -1. This switches to the normal state's layer now that
    // every child has joined its layers.
    SetButtonState(kNormal);
}

// ---- States -------------------------------------------------------------------------------------------

int32_t TButton::LayerOf(int32_t state) const
{
    // Push buttons use the state as the layer. With mOn true, toggle and radio buttons give layer
    // 1 for normal, 0 for down and 3 for hover; with mOn false they give 0, 1 and 2.
    const int32_t on = mOn ? 1 : 0;
    if (mType == kPush) return state;
    if (state == kNormal) return on;
    if (state == kDown) return 1 - on;
    return 2 + on;
}

void TButton::SetButtonState(int32_t state)
{
    const int32_t old = mState;
    // Only the low three bits are kept, so a state of 9 becomes 1 (down).
    mState = state & 7;
    OnStateChange(mState, old);
}

void TButton::OnStateChange(int32_t newState, int32_t oldState)
{
    // A sound plays only on a real change into normal or hover, and never on the way out of
    // kClicked. Entering hover plays slot 2; returning to normal plays slot 0 if anything was
    // loaded there. Hidden buttons stay silent.
    if (newState != oldState && newState != kDown && oldState != kClicked && newState >= 0 && newState < 3)
        if (const auto& sound = mSounds[size_t(newState)]; sound && IsVisible()) sound->Play();
    // kClicked, and any state outside 0 to 2, changes no layer.
    if (newState < kNormal || newState > kHover) return;
    SetLayer(LayerOf(newState));
}

void TButton::Toggle()
{
    // Reapplying the same state refreshes the layer for the new mOn without a sound, because
    // OnStateChange sees no change.
    mOn = !mOn;
    SetButtonState(mState);
}

void TButton::SetToggleState(bool on)
{
    TWindow* parent = GetParent();
    if (on && mType == kRadio && parent)
    {
        // The children in creation order; the group runs from the last group start up to this
        // button to the next group start.
        const std::vector<TWindow*> order(parent->GetChildren().rbegin(), parent->GetChildren().rend());
        // If no sibling up to and including this button begins a group, start stays past the end,
        // and no other button is switched off.
        size_t start = order.size();
        for (size_t i = 0; i < order.size(); ++i)
        {
            if (order[i]->HasFlags(kWindowBeginGroup)) start = i;
            if (order[i] == this) break;
        }
        for (size_t i = start; i < order.size(); ++i)
        {
            // The group ends before the next sibling that begins a group; the sibling at start may
            // carry the flag itself.
            if (i > start && order[i]->HasFlags(kWindowBeginGroup)) break;
            TButton* other = Cast(order[i]);
            // Only sibling buttons are cleared. Because those calls pass false, they do not search
            // their own group.
            if (other && other != this && other->GetParent() == parent) other->SetToggleState(false);
        }
    }
    // mOn is set after the others are cleared; SetButtonState then refreshes this button's layer.
    mOn = on;
    SetButtonState(mState);
    InvalidateScreen();
}

void TButton::SetAction(Action* action)
{
    mAction.reset(action);
}

// ---- Label, sounds, mask ------------------------------------------------------------------------------

void TButton::SetLabel(const str& label)
{
    if (TText* text = TText::Cast(FindChild("label", -1))) text->SetText(label);
}

str TButton::GetLabel() const
{
    // FindChild is not const, hence the cast; the child is only read.
    const TText* text = TText::Cast(const_cast<TButton*>(this)->FindChild("label", -1));
    return text ? text->GetText() : str();
}

void TButton::LoadSound(int index, const str& name)
{
    // Indexes outside 0 to 2 are ignored.
    if (index < 0 || index > 2) return;
    mSounds[index] = TSound::GetSound(name + "?inmemory");
}

void TButton::LoadHitMask(const std::shared_ptr<TTexture>& texture)
{
    // The old mask is dropped first, so a null texture or a failed lock leaves no mask and HitTest
    // accepts the whole rectangle.
    mMask.clear();
    mMaskWidth = 0;
    mMaskHeight = 0;
    if (!texture) return;
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    if (!texture->Lock(&pixels, &pitch, TTexture::kLockReadOnly)) return;
    const int32_t width = texture->GetWidth();
    const int32_t height = texture->GetHeight();
    // pitch counts TColor32 elements per row, so rows are copied one by one to pack them at the
    // width. For example, width 30 with pitch 32 drops two padding pixels per row.
    if (pixels && width > 0 && height > 0 && pitch >= width)
    {
        mMask.assign(size_t(width) * size_t(height), 0);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                mMask[size_t(y) * size_t(width) + size_t(x)] =
                    pixels[size_t(y) * size_t(pitch) + size_t(x)].value;
        mMaskWidth = width;
        mMaskHeight = height;
    }
    // Unlock runs whether or not the pixels were usable, balancing the successful Lock.
    texture->Unlock();
}

bool TButton::HitTest(TPoint point) const
{
    if (!GetLocalRect().Contains(point.x, point.y)) return false;
    if (mMaskWidth == 0 || mMaskHeight == 0) return true;
    // The mask is stretched over the button, whatever their sizes.
    const int32_t x = int32_t(std::trunc(double(point.x) * mMaskWidth / GetWidth()));
    const int32_t y = int32_t(std::trunc(double(point.y) * mMaskHeight / GetHeight()));
    if (x < 0 || y < 0 || x >= mMaskWidth || y >= mMaskHeight) return false;
    const uint32_t pixel = mMask[size_t(y) * size_t(mMaskWidth) + size_t(x)];
    // The three low bytes are tested one by one; bits 24 to 31 are not tested.
    return (pixel >> 16 & 0xFF) > kMaskThreshold || (pixel >> 8 & 0xFF) > kMaskThreshold ||
           (pixel & 0xFF) > kMaskThreshold;
}

// ---- Pointer ------------------------------------------------------------------------------------------

bool TButton::OnMouseDown(TPoint point)
{
    // Tracking starts only from normal; from hover it is already on.
    if (mState == kNormal) SetMouseTracking(true);
    SetButtonState(kDown);
    // A press that misses the mask's solid pixels falls straight back to normal and ends tracking.
    if (!HitTest(point)) OnMouseLeave();
    return true;
}

bool TButton::OnMouseMove(TPoint point)
{
    if (!HitTest(point))
    {
        OnMouseLeave();
        return false;
    }
    // While down (moved with the button held) or already hovering, a move inside keeps the state.
    if (mState != kNormal) return true;
    SetButtonState(kHover);
    SetMouseTracking(true);
    return true;
}

bool TButton::OnMouseUp(TPoint point)
{
    // A release with no press or hover in progress is ignored.
    if (mState == kNormal) return true;
    if (!HitTest(point))
    {
        OnMouseLeave();
        return true;
    }
    // A release from hover does not click. When Click returns false, it has already reset the
    // button to normal.
    if (mState == kDown && !Click()) return true;
    // A button hidden by its own press returns to normal instead of hovering.
    if (IsVisible())
        SetButtonState(kHover);
    else
        OnMouseLeave();
    return true;
}

bool TButton::OnMouseLeave()
{
    // Tracking is released only when it could have been taken.
    if (mState != kNormal) SetMouseTracking(false);
    SetButtonState(kNormal);
    return true;
}

// ---- Clicks and presses -------------------------------------------------------------------------------

bool TButton::Click()
{
    // In this class kClicked plays nothing and changes no layer; subclasses overriding
    // OnStateChange see it.
    OnStateChange(kClicked, kDown);
    // The click sound plays before the press, so it is heard even when the press closes the
    // dialog.
    if (mSounds[1] && IsVisible()) mSounds[1]->Play();
    // Toggle and radio state change only when the press left the button on screen.
    if (!Press())
    {
        if (mType == kRadio)
            SetToggleState(true);
        else if (mType == kToggle)
            Toggle();
        TWindowManager* manager = TWindowManager::GetInstance();
        // If the button's modal window is still the top modal (or both are null), the state is
        // left for OnMouseUp to set hover. Otherwise the button resets to normal and returns
        // false.
        if (manager && manager->GetTopModal() == GetModalParent()) return true;
    }
    OnMouseLeave();
    return false;
}

bool TButton::Press()
{
    TWindowManager* manager = TWindowManager::GetInstance();
    if (!manager) return false;
    if (TModalWindow* modal = GetModalParent(); modal && HasFlags(kWindowClose))
    {
        // The close message is posted before the press message. gReturnValue is set only when a
        // window script exists.
        manager->PostMessage(new TMessage(TMessage::kCloseWindow, modal->FormatHexId(), nullptr));
        if (TWindowScript* script = manager->GetWindowScript()) script->SetString("gReturnValue", GetName());
    }
    TWindow* target = GetParent();
    if (HasFlags(kWindowSendToParent))
        target = manager->GetTopModal() ? manager->GetTopModal()->GetParent() : nullptr;
    auto* message = new TMessage(TMessage::kButtonPress, GetName(), target);
    if (!mAction)
    {
        // With no action, the press is posted and the button is reported as still on screen.
        manager->PostMessage(message);
        return false;
    }
    mAction->Run(this);
    // The action may have taken the button off the screen (its dialog closed or swapped); it is
    // destroyed only at the next safe point, so it can still look. A target that left the screen
    // with it is not kept.
    if (!IsOnScreen(message->GetTarget(), *manager)) message->SetTarget(nullptr);
    // The button is still on screen: the message is posted, possibly with its target cleared.
    if (IsOnScreen(GetParent(), *manager))
    {
        manager->PostMessage(message);
        return false;
    }
    // The button is gone: only a sendToParent press is still posted, and any other message is
    // deleted unposted.
    if (HasFlags(kWindowSendToParent))
        manager->PostMessage(message);
    else
        delete message;
    return true;
}

} // namespace KV50
