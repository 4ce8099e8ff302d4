#pragma once

// The clickable control of dialogs and menus: push, toggle and radio buttons. A layered window with four
// layers of state images (normal, down, hover, hover while on), a child text named "label" for its
// caption, a hover state that tracks the pointer, an optional mask that limits where it can be hit, a
// click and a rollover sound. A click posts kButtonPress, runs the button's action (a Lua function
// from its "command") and, for a "close" button, closes its modal window and hands the script the
// button's name as "gReturnValue".

#include "ui/layered_window.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KV50
{

class TLuaFunction;
class TSound;
class TTexture;

class TButton : public TLayeredWindow
{
public:
    enum TType : int32_t
    {
        kPush = 0,
        kToggle = 1,
        kRadio = 2,
    };

    enum TState : int32_t
    {
        kNormal = 0,
        kDown = 1,
        kHover = 2,
        // Announced by Click to subclasses; shows nothing.
        kClicked = 3,
    };

    // What a press runs.
    class Action
    {
    public:
        virtual ~Action() = default;
        virtual void Run(TButton* button) = 0;
    };

    // A Lua function, handed to the window script together with a kCommandOnly message; the function
    // can ask "GetButtonName" which button called it.
    class LuaAction : public Action
    {
    public:
        // Takes the function over.
        explicit LuaAction(TLuaFunction* function);
        ~LuaAction() override;
        void Run(TButton* button) override;

    private:
        std::unique_ptr<TLuaFunction> mFunction;
    };

    TButton();
    ~TButton() override;

    static TClassToken ClassId();
    static TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(TClassToken token) const override;
    // The window when it is a button, else null.
    static TButton* Cast(TWindow* window);

    bool OnAttach() override;
    // The base, then "sound", "rolloversound", "mask", "type", "scale", "sendToParent", "beginGroup",
    // "close", "default", "cancel", "on", "graphics" (with "hflip", "vflip", "rotate") and "command".
    void Init(const TWindowStyle& style) override;
    void PostChildrenInit(const TWindowStyle& style) override;
    bool OnMouseDown(TPoint point) override;
    bool OnMouseUp(TPoint point) override;
    bool OnMouseMove(TPoint point) override;
    bool OnMouseLeave() override;

    // A click as by the pointer (sound, press, toggle); false when the button left the screen or another
    // modal window is on top now.
    virtual bool Click();
    // Shows the layer of the new state and plays the rollover sound on entering the hover state.
    virtual void OnStateChange(int32_t newState, int32_t oldState);
    virtual void SetButtonState(int32_t state);

    // Posts the press message (after the close message of a "close" button) and runs the action; true
    // when the action took the button off the screen.
    virtual bool Press();
    void SetType(int32_t type) { mType = type & 0xF; }
    int32_t GetType() const { return mType; }
    int32_t GetButtonState() const { return mState; }
    bool IsOn() const { return mOn; }
    void Toggle();
    // Switching a radio button on switches off the others of its group.
    void SetToggleState(bool on);
    // Takes the action over; a previous one is deleted.
    void SetAction(Action* action);
    Action* GetAction() const { return mAction.get(); }
    // The text of the child text named "label"; "" without one.
    void SetLabel(const str& label);
    str GetLabel() const;
    // 1 click, 2 rollover; names load as "<name>?inmemory".
    void LoadSound(int index, const str& name);
    const std::shared_ptr<TSound>& GetSound(int index) const { return mSounds[size_t(index) % 3]; }
    // The texture's pixels limit the hit area: where red, green or blue is above 19.
    void LoadHitMask(const std::shared_ptr<TTexture>& texture);
    // Whether the point (client coordinates) hits the button and its mask.
    bool HitTest(TPoint point) const;

private:
    int32_t LayerOf(int32_t state) const;

    int32_t mType = kPush;
    int32_t mState = kNormal;
    bool mOn = false;
    std::unique_ptr<Action> mAction;
    std::shared_ptr<TSound> mSounds[3];
    std::vector<uint32_t> mMask;
    int32_t mMaskWidth = 0;
    int32_t mMaskHeight = 0;
};

} // namespace KV50
