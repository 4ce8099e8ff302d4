#pragma once

// The clickable control as the modal windows reach it: hot keys click it, Enter and Escape press the
// default and cancel buttons. The control itself (states, layers, sounds, actions) completes these
// operations.

#include "ui/layered_window.h"

namespace KV50
{

class TButton : public TLayeredWindow
{
public:
    // Four layers: normal, down, hover, hover while on.
    TButton();
    ~TButton() override;

    static TClassToken ClassId();
    const char* GetClassName() const override;
    bool IsKindOf(TClassToken token) const override;
    // The window when it is a button, else null.
    static TButton* Cast(TWindow* window);

    // A click as by the pointer (sound, press, toggle); false when the button left the screen or another
    // modal window is on top now.
    virtual bool Click() = 0;
    // Posts the press message and runs the action; true when the action took the button off the screen.
    virtual bool Press() = 0;
};

} // namespace KV50
