/*
 * Makes a visual object act as a button, check box, slider, text input or label by setting named
 * states on its object tree instead of drawing. GVControl holds the object, an owned command, an
 * enabled flag and a list of sounds read by index. Subclasses override the Show methods to choose
 * other state names, move slider parts, or append typed text. InitFromTable or Init must run
 * first, because every state change, hit test and part lookup reads the object it stores.
 * CreateControl chooses the subclass from a kind name.
 */
#include "game/visual/controls.h"

#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "media/sound/sound.h"
#include "ui/lua/lua_wrapper.h"

#include <algorithm>
#include <cmath>
#include <limits>

using KV50::str;
using KV50::TLuaFunction;
using KV50::TLuaTable;
using KV50::TPoint;
using KV50::TRect;

namespace
{

// Indices into GVSlider's mFillBox, in the order the fill's bounding box is copied: left, top,
// right, bottom.
enum TBoxSide
{
    kLeft,
    kTop,
    kRight,
    kBottom,
};

// Truncation toward zero that saturates, so that a far-off pointer cannot overflow.
int Truncate(double value)
{
    // NaN has no integer value, so it maps to 0. Other values truncate toward zero or saturate:
    // -2.7 gives -2, and 1e12 gives the largest int.
    if (std::isnan(value))
    {
        return 0;
    }
    if (value <= std::numeric_limits<int>::min())
    {
        return std::numeric_limits<int>::min();
    }
    if (value >= std::numeric_limits<int>::max())
    {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

// Null when the object is not a text object, so every caller checks the result before setting
// text.
GVITextObject* AsText(GVObject* object)
{
    return TypeCast<GVITextObject>(object);
}

} // namespace

// ---- Commands ---------------------------------------------------------------------------------

GLuaControlCommand::GLuaControlCommand(std::unique_ptr<TLuaFunction> function)
    : mFunction(std::move(function))
{
}

GLuaControlCommand::~GLuaControlCommand() = default;

// The control argument is ignored, and the Lua function is called with no arguments.
void GLuaControlCommand::Execute(GVControl*)
{
    if (mFunction != nullptr)
    {
        mFunction->Call();
    }
}

// ---- Base -------------------------------------------------------------------------------------

GVControl::GVControl() = default;

GVControl::~GVControl() = default;

bool GVControl::Init(GVObject* object, std::unique_ptr<GIVControlCommand> command, bool enabled)
{
    mObject = object;
    mCommand = std::move(command);
    mEnabled = enabled;
    mHasReleaseState = HasState(object, "inactive_press");
    return true;
}

bool GVControl::InitFromTable(GVObject* object, const TLuaTable& table)
{
    // Returns before any member is written, so a null object leaves the control untouched.
    if (object == nullptr)
    {
        return false;
    }
    mObject = object;
    if (TLuaFunction* function = table.GetFunction("command"))
    {
        // The command takes ownership of the function pointer the table returns.
        mCommand = std::make_unique<GLuaControlCommand>(std::unique_ptr<TLuaFunction>(function));
    }
    if (std::unique_ptr<TLuaTable> sounds{table.GetTable("sounds")})
    {
        // Lua arrays start at 1. Reading stops at the first empty name, so {"click", "", "pop"}
        // keeps only "click".
        for (int i = 1;; ++i)
        {
            const str name = sounds->GetStringAt(i);
            if (name.IsEmpty())
            {
                break;
            }
            // A sound that cannot be found keeps its place, so that the indices stay.
            mSounds.push_back(KV50::TSound::GetSound(name));
        }
    }
    // A table without these keys gives an enabled control that does not close.
    mEnabled = table.GetBool("enabled", true);
    mClose = table.GetBool("close", false);
    mHasReleaseState = HasState(object, "inactive_press");
    return true;
}

void GVControl::ShowState(GVObject* object, const char* state)
{
    GVObject::SetState(object, state, -1);
}

bool GVControl::HasState(const GVObject* object, const char* state)
{
    return object != nullptr && object->GetStates().FindState(state) != nullptr;
}

GVObject* GVControl::FindPart(const char* suffix) const
{
    // The child's name is the object's name plus the suffix. An object "ok" with "_text" looks up
    // "ok_text". Without an object there is no part.
    return mObject != nullptr ? GVObject::FindChild(mObject, mObject->GetName() + suffix) : nullptr;
}

void GVControl::ShowNormal()
{
    if (mEnabled)
    {
        ShowState(mObject, "normal");
    }
}

void GVControl::ShowActive()
{
    if (mEnabled)
    {
        ShowState(mObject, "active");
    }
}

void GVControl::ShowPressed()
{
    if (mEnabled)
    {
        ShowState(mObject, "press");
    }
}

void GVControl::ShowReleasedOutside()
{
    if (mEnabled)
    {
        // Objects without an "inactive_press" state fall back to "normal" when the pointer leaves
        // while pressed.
        ShowState(mObject, HasState(mObject, "inactive_press") ? "inactive_press" : "normal");
    }
}

void GVControl::SetLabel(const str& label)
{
    mLabel = label;
}

str GVControl::GetLabel() const
{
    return mLabel;
}

void GVControl::SetEnabled(bool enabled)
{
    // An unchanged flag returns early, so no state is shown again. This is the only state change
    // made whether or not the control is enabled, because the Show methods ignore a disabled
    // control.
    if (enabled == mEnabled)
    {
        return;
    }
    mEnabled = enabled;
    ShowState(mObject, enabled ? "normal" : "disabled");
}

void GVControl::SetVisible(bool visible)
{
    GVObject::SetVisible(mObject, visible);
}

bool GVControl::IsVisible() const
{
    // Visibility is read from the object's world data, not from a stored flag.
    return mObject != nullptr && mObject->GetWorld().visible;
}

void GVControl::Execute()
{
    if (mEnabled)
    {
        // The enabled check lives here, not in RunCommand, so subclasses that call RunCommand must
        // do their own check first.
        RunCommand();
    }
}

void GVControl::RunCommand()
{
    if (mCommand != nullptr)
    {
        mCommand->Execute(this);
    }
}

void GVControl::OnChar(const str&) {}

void GVControl::OnDrag(TPoint) {}

bool GVControl::HitTest(TPoint point) const
{
    return mObject != nullptr && mObject->HitTestXY(float(point.x), float(point.y)) != nullptr;
}

bool GVControl::IsObject(const GVObject* object) const
{
    // Matches only the very same object pointer, with its name compared as well.
    return object != nullptr && object == mObject && object->GetName() == mObject->GetName();
}

void GVControl::PlaySound(size_t index) const
{
    // An index past the list, or a sound that was not found and was kept as null, plays nothing.
    if (index < mSounds.size() && mSounds[index] != nullptr)
    {
        mSounds[index]->Play();
    }
}

// ---- Button -----------------------------------------------------------------------------------

void GVButton::ShowPressed()
{
    // Sound 0 is the press sound; the base call then shows "press".
    PlaySound(0);
    GVControl::ShowPressed();
}

// ---- Check box --------------------------------------------------------------------------------

bool GVCheckbox::InitFromTable(GVObject* object, const TLuaTable& table)
{
    if (!GVControl::InitFromTable(object, table))
    {
        return false;
    }
    // Unchecked so far: leaving while pressed shows the pressed state when there is one.
    SetHasReleaseState(HasState(object, "press"));
    // Null when there is no "_text" part; the label is then only stored.
    mText = AsText(FindPart("_text"));
    // Runs after mText is found, so the initial label reaches the text part.
    SetLabel(table.GetString("label"));
    return true;
}

void GVCheckbox::ShowNormal()
{
    if (IsEnabled())
    {
        // Each Show method picks the checked variant of its state while checked.
        ShowState(GetObject(), mChecked ? "checked" : "normal");
    }
}

void GVCheckbox::ShowActive()
{
    if (IsEnabled())
    {
        ShowState(GetObject(), mChecked ? "checked_active" : "active");
    }
}

void GVCheckbox::ShowPressed()
{
    if (IsEnabled())
    {
        ShowState(GetObject(), mChecked ? "checked_press" : "press");
    }
}

void GVCheckbox::ShowReleasedOutside()
{
    // The release state here depends on a "press" state, as set in InitFromTable.
    if (HasReleaseState())
    {
        ShowPressed();
    }
    else
    {
        ShowNormal();
    }
}

void GVCheckbox::Execute()
{
    if (!IsEnabled())
    {
        return;
    }
    // Toggles before showing and playing. Going from unchecked to checked shows "checked_press"
    // and plays sound 0; going back shows "press" and plays sound 1.
    mChecked = !mChecked;
    ShowPressed();
    PlaySound(mChecked ? 0 : 1);
    RunCommand();
}

void GVCheckbox::SetChecked(bool checked)
{
    mChecked = checked;
    // No enabled check, so a disabled box shows its new state too.
    ShowState(GetObject(), checked ? "checked" : "normal");
}

void GVCheckbox::SetLabel(const str& label)
{
    GVControl::SetLabel(label);
    if (mText != nullptr)
    {
        mText->SetText(label);
    }
}

// ---- Slider -----------------------------------------------------------------------------------

bool GVSlider::InitFromTable(GVObject* object, const TLuaTable& table)
{
    if (!GVControl::InitFromTable(object, table))
    {
        return false;
    }
    mButton = FindPart("_button");
    mFill = FindPart("_fill");
    if (mButton == nullptr || mFill == nullptr)
    {
        // Both parts are required, because dragging and SetValue dereference them.
        return false;
    }
    ShowState(mButton, "normal");
    ShowState(mFill, "normal");
    // The fill's box is cached here; HasExtent measures it again while it is still empty.
    const GVBoundingBox& box = mFill->GetBoundingBox();
    mFillBox[kLeft] = box.left;
    mFillBox[kTop] = box.top;
    mFillBox[kRight] = box.right;
    mFillBox[kBottom] = box.bottom;
    // Without a "vertical" key the fill's shape decides: 200 wide and 20 tall is horizontal, 20
    // wide and 200 tall is vertical.
    mVertical = table.GetBool("vertical", (box.right - box.left) < (box.bottom - box.top));
    return true;
}

void GVSlider::ShowButton(const char* state, bool dragging)
{
    if (IsEnabled())
    {
        // Dragging starts with ShowPressed and ends with ShowNormal or ShowActive, and only while
        // enabled.
        mDragging = dragging;
        ShowState(mButton, state);
    }
}

void GVSlider::ShowNormal()
{
    ShowButton("normal", false);
}

void GVSlider::ShowActive()
{
    ShowButton("active", false);
}

void GVSlider::ShowPressed()
{
    ShowButton("press", true);
}

void GVSlider::ShowReleasedOutside()
{
    ShowNormal();
}

bool GVSlider::HitTest(TPoint point) const
{
    // While dragging, every point hits, so the drag continues when the pointer leaves the button.
    return mDragging || (mButton != nullptr && mButton->HitTestXY(float(point.x), float(point.y)) != nullptr);
}

bool GVSlider::HasExtent()
{
    const auto extent = [this]
    { return mVertical ? mFillBox[kBottom] - mFillBox[kTop] : mFillBox[kRight] - mFillBox[kLeft]; };
    if (extent() > 0.0f)
    {
        return true;
    }
    // The fill had no frame when the slider was made, so its box was empty then.
    const GVBoundingBox& box = mFill->GetBoundingBox();
    mFillBox[kLeft] = box.left;
    mFillBox[kTop] = box.top;
    mFillBox[kRight] = box.right;
    mFillBox[kBottom] = box.bottom;
    return extent() > 0.0f;
}

void GVSlider::SetFill(int width, int height)
{
    // The fill is cropped to a rectangle at its own origin of that size.
    mFillRect = TRect(0, 0, width, height);
    mFill->SetDrawRect(mFillRect);
}

void GVSlider::OnDrag(TPoint point)
{
    if (!mDragging)
    {
        return;
    }
    // The command and sound still run below even when the value is forced to 0.
    if (!HasExtent())
    {
        // A fill without size gives no position to divide by.
        mValue = 0;
    }
    else
    {
        const float left = mFillBox[kLeft];
        const float top = mFillBox[kTop];
        const float right = mFillBox[kRight];
        const float bottom = mFillBox[kBottom];
        if (!mVertical)
        {
            // The point is clamped to the fill box, so the value stays within 0 to 100.
            const float x = std::clamp(float(point.x), left, right);
            // With left 100, right 300 and x 150: 100 - (150 / 200) * 100 = 25.
            mValue = Truncate(100.0 - (right - x) / (right - left) * 100.0);
            GVObject::SetWorldPosition(mButton, x, mButton->GetWorld().delta_y);
            // Continuing the example, (200 / 100) * 25 = 50 pixels of fill. A width of 0 or less
            // becomes 1 at value 0.
            const int width = Truncate((right - left) / 100.0 * mValue);
            SetFill(width <= 0 ? 1 : width, Truncate(bottom - top));
        }
        else
        {
            const float y = std::clamp(float(point.y), top, bottom);
            // With top 0, bottom 200 and y 50: 100 - (150 / 200) * 100 = 25. The fill height below
            // is 200 - 150 = 50.
            mValue = Truncate(100.0 - (bottom - y) / (bottom - top) * 100.0);
            GVObject::SetWorldPosition(mButton, mButton->GetWorld().delta_x, y);
            SetFill(Truncate(right - left), Truncate(Truncate(bottom - top) - (bottom - y)));
        }
    }
    RunCommand();
    PlaySound(0);
}

void GVSlider::SetValue(int value)
{
    mValue = value;
    if (!HasExtent())
    {
        // Without an extent nothing moves and the value reads back as 0.
        mValue = 0;
        return;
    }
    const float left = mFillBox[kLeft];
    const float top = mFillBox[kTop];
    const float right = mFillBox[kRight];
    const float bottom = mFillBox[kBottom];
    if (!mVertical)
    {
        // Mirrors OnDrag: value 25 with left 100 and right 300 puts the button at 300 - 200 * 0.75
        // = 150.
        GVObject::SetWorldPosition(mButton, right - (right - left) * float(100 - value) / 100.0f,
                                   mButton->GetWorld().delta_y);
        const int width = Truncate((right - left) / 100.0 * value);
        SetFill(width <= 0 ? 1 : width, Truncate(bottom - top));
    }
    else
    {
        GVObject::SetWorldPosition(mButton, mButton->GetWorld().delta_x,
                                   bottom - (bottom - top) * float(100 - value) / 100.0f);
        // Vertical: a 200-tall fill at value 25 is Truncate(200) / 100 * 25 = 50 tall.
        SetFill(Truncate(right - left), Truncate(Truncate(bottom - top) / 100.0 * value));
    }
}

// ---- Input ------------------------------------------------------------------------------------

bool GVInput::InitFromTable(GVObject* object, const TLuaTable& table)
{
    if (!GVControl::InitFromTable(object, table))
    {
        return false;
    }
    mText = AsText(FindPart("_text"));
    // The back part is what HitTest uses; an input without it is never hit.
    mBack = FindPart("_back");
    SetLabel(table.GetString("label"));
    return true;
}

void GVInput::OnChar(const str& character)
{
    // No editing keys: a backspace arrives as a character like any other.
    SetLabel(mLabel + character);
}

void GVInput::SetLabel(const str& label)
{
    GVControl::SetLabel(label);
    if (mText != nullptr)
    {
        mText->SetText(label);
    }
}

bool GVInput::HitTest(TPoint point) const
{
    return mBack != nullptr && mBack->HitTestXY(float(point.x), float(point.y)) != nullptr;
}

// ---- Label ------------------------------------------------------------------------------------

bool GVLabel::InitFromTable(GVObject* object, const TLuaTable& table)
{
    if (!GVControl::InitFromTable(object, table))
    {
        return false;
    }
    SetLabel(table.GetString("label"));
    return true;
}

void GVLabel::SetLabel(const str& label)
{
    GVControl::SetLabel(label);
    // The label is stored even when the object is not a text object.
    if (GVITextObject* text = AsText(GetObject()))
    {
        text->SetText(label);
    }
}

// ---- Kinds by name ----------------------------------------------------------------------------

std::unique_ptr<GVControl> CreateControl(const str& type)
{
    // Names must match exactly. The control returned still needs InitFromTable or Init before use.
    if (type == "button")
    {
        return std::make_unique<GVButton>();
    }
    if (type == "checkbox")
    {
        return std::make_unique<GVCheckbox>();
    }
    if (type == "slider")
    {
        return std::make_unique<GVSlider>();
    }
    if (type == "input")
    {
        return std::make_unique<GVInput>();
    }
    if (type == "label")
    {
        return std::make_unique<GVLabel>();
    }
    return nullptr;
}
