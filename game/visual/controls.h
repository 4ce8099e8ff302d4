#pragma once

// Controls turn visual objects into buttons, check boxes, sliders, text inputs and labels. A control
// draws nothing itself: it shows its condition by setting named states on the tree of the object it
// sits on ("normal", "active", "press", "inactive_press", "disabled"; check boxes also "checked",
// "checked_active", "checked_press"). It never owns its object, which belongs to the object tree;
// it owns its command. A state the tree lacks is silently not set. Main thread only.

#include "core/str.h"
#include "ui/window.h"

#include <memory>
#include <vector>

class GVObject;
class GVITextObject;
class GVControl;
class GVCheckbox;
class GVSlider;

namespace KV50
{
class TLuaFunction;
class TLuaTable;
class TSound;
} // namespace KV50

// What a control runs when it fires. The game's button commands implement it.
class GIVControlCommand
{
public:
    virtual ~GIVControlCommand() = default;
    virtual void Execute(GVControl* control) = 0;
};

// A Lua function called with no arguments; its result is ignored.
class GLuaControlCommand final : public GIVControlCommand
{
public:
    explicit GLuaControlCommand(std::unique_ptr<KV50::TLuaFunction> function);
    ~GLuaControlCommand() override;
    void Execute(GVControl* control) override;

private:
    std::unique_ptr<KV50::TLuaFunction> mFunction;
};

class GVControl
{
public:
    GVControl();
    virtual ~GVControl();
    GVControl(const GVControl&) = delete;
    GVControl& operator=(const GVControl&) = delete;

    // Stores the three; the release state is "inactive_press" when the object has it. True.
    virtual bool Init(GVObject* object, std::unique_ptr<GIVControlCommand> command, bool enabled);
    // From a control entry of a layer description: "command", "sounds", "enabled", "close" and the
    // keys of the kind. False when the control cannot work on that object.
    virtual bool InitFromTable(GVObject* object, const KV50::TLuaTable& table);

    // The states of hovering, pressing and leaving while pressed; nothing while disabled.
    virtual void ShowNormal();
    virtual void ShowActive();
    virtual void ShowPressed();
    virtual void ShowReleasedOutside();

    virtual void SetLabel(const KV50::str& label);
    virtual KV50::str GetLabel() const;
    // A change shows "normal" or "disabled".
    virtual void SetEnabled(bool enabled);
    virtual void SetVisible(bool visible);
    virtual bool IsVisible() const;
    // Runs the command (when enabled).
    virtual void Execute();
    virtual void OnChar(const KV50::str& character);
    virtual void OnDrag(KV50::TPoint point);
    // The point (screen pixels of the layer) hits the control's object.
    virtual bool HitTest(KV50::TPoint point) const;
    virtual bool IsObject(const GVObject* object) const;

    // The kinds that hold a value; null for the others.
    virtual GVCheckbox* AsCheckbox() { return nullptr; }
    virtual GVSlider* AsSlider() { return nullptr; }

    GVObject* GetObject() const { return mObject; }
    bool IsEnabled() const { return mEnabled; }
    bool HasReleaseState() const { return mHasReleaseState; }
    bool IsClose() const { return mClose; }
    GIVControlCommand* GetCommand() const { return mCommand.get(); }
    // Plays the sound of that index once; nothing beyond the list.
    void PlaySound(size_t index) const;

protected:
    // The state on the object's whole tree.
    static void ShowState(GVObject* object, const char* state);
    static bool HasState(const GVObject* object, const char* state);
    // The object of the name "<object name><suffix>" in the object's tree.
    GVObject* FindPart(const char* suffix) const;
    // Runs the command with this control.
    void RunCommand();
    void SetHasReleaseState(bool on) { mHasReleaseState = on; }

    KV50::str mLabel;

private:
    std::unique_ptr<GIVControlCommand> mCommand;
    GVObject* mObject = nullptr;
    bool mEnabled = true;
    bool mHasReleaseState = false;
    bool mClose = false;
    std::vector<std::shared_ptr<KV50::TSound>> mSounds;
};

// Pressing plays sound 0.
class GVButton : public GVControl
{
public:
    void ShowPressed() override;
};

// Toggles on every execution; its label shows in the "_text" part.
class GVCheckbox : public GVControl
{
public:
    bool InitFromTable(GVObject* object, const KV50::TLuaTable& table) override;
    void ShowNormal() override;
    void ShowActive() override;
    void ShowPressed() override;
    void ShowReleasedOutside() override;
    // Toggles, shows it pressed, plays sound 0 (now checked) or 1 (now unchecked), runs the command.
    void Execute() override;
    void SetLabel(const KV50::str& label) override;
    GVCheckbox* AsCheckbox() override { return this; }

    virtual bool IsChecked() const { return mChecked; }
    // Shows "checked" or "normal", also while disabled; no sound, no command.
    virtual void SetChecked(bool checked);

private:
    bool mChecked = false;
    GVITextObject* mText = nullptr;
};

// A button part dragged along a fill part; the value runs from 0 to 100 and the fill is cropped to it.
class GVSlider : public GVControl
{
public:
    // False without a "_button" or a "_fill" part.
    bool InitFromTable(GVObject* object, const KV50::TLuaTable& table) override;
    void ShowNormal() override;
    void ShowActive() override;
    void ShowPressed() override;
    void ShowReleasedOutside() override;
    // Sliders fire while they are dragged, not when released.
    void Execute() override {}
    // Moves the button to the point while dragging; runs the command and plays sound 0 at every step.
    void OnDrag(KV50::TPoint point) override;
    // Always while dragging: the slider keeps the pointer.
    bool HitTest(KV50::TPoint point) const override;
    GVSlider* AsSlider() override { return this; }

    virtual int GetValue() const { return mValue; }
    // Places the button and the fill; no clamping, no command, no sound.
    virtual void SetValue(int value);

    bool IsVertical() const { return mVertical; }
    bool IsDragging() const { return mDragging; }
    const KV50::TRect& GetFillRect() const { return mFillRect; }

private:
    void ShowButton(const char* state, bool dragging);
    // The extent of the fill along the axis; a fill that had no frame when the slider was made is
    // measured again. False while it still has none.
    bool HasExtent();
    void SetFill(int width, int height);

    GVObject* mButton = nullptr;
    GVObject* mFill = nullptr;
    bool mVertical = false;
    // Left, top, right, bottom of the fill in world coordinates.
    float mFillBox[4] = {};
    KV50::TRect mFillRect;
    bool mDragging = false;
    int mValue = 0;
};

// Typed characters are appended to the label, which shows in the "_text" part; it is hit on its
// "_back" part.
class GVInput : public GVControl
{
public:
    bool InitFromTable(GVObject* object, const KV50::TLuaTable& table) override;
    void ShowPressed() override {}
    void ShowReleasedOutside() override {}
    void Execute() override {}
    void OnChar(const KV50::str& character) override;
    void SetLabel(const KV50::str& label) override;
    bool HitTest(KV50::TPoint point) const override;

private:
    GVITextObject* mText = nullptr;
    GVObject* mBack = nullptr;
};

// Its label shows in its own object when that is a text object.
class GVLabel : public GVControl
{
public:
    bool InitFromTable(GVObject* object, const KV50::TLuaTable& table) override;
    void SetLabel(const KV50::str& label) override;
};

// A control of a kind named in a layer description ("button", "checkbox", "slider", "input",
// "label"); null for any other name.
std::unique_ptr<GVControl> CreateControl(const KV50::str& type);
