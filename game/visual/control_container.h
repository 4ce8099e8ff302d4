#pragma once

// A set of controls that turns pointer and character events into state changes and commands. It
// owns its controls (in order of addition) and remembers the pressed and the hovered one. Main
// thread only.

#include "core/str.h"
#include "ui/window.h"

#include <memory>
#include <vector>

class GVControl;

class GVControlContainer
{
public:
    GVControlContainer();
    // Deletes every control.
    virtual ~GVControlContainer();
    GVControlContainer(const GVControlContainer&) = delete;
    GVControlContainer& operator=(const GVControlContainer&) = delete;

    // Presses the control under the point; true when there is one.
    virtual bool OnMouseDown(KV50::TPoint point);
    // Hovers (and drags) the control under the point; true when there is one.
    virtual bool OnMouseMove(KV50::TPoint point);
    // Releases; the pressed control fires when the release is on it. A release over any control is
    // consumed.
    virtual bool OnMouseUp(KV50::TPoint point);
    virtual void ResetHover() { SetHover(nullptr); }
    // Typed characters go to the hovered control.
    virtual bool OnChar(const KV50::str& character);
    // Set for good once a "close" control was released.
    virtual bool IsCloseRequested() const { return mCloseRequested; }
    virtual bool ExecutePressed();
    virtual bool SetHover(GVControl* control);

    void AddControl(std::unique_ptr<GVControl> control);
    // Deletes the control; false when it is not one of these.
    bool RemoveControl(GVControl* control);
    // The first control whose object has that name.
    GVControl* FindControl(const KV50::str& name) const;
    // The first control that the point hits.
    GVControl* ControlAt(KV50::TPoint point) const;

    // Every control, in the order they were added.
    const std::vector<std::unique_ptr<GVControl>>& GetAll() const { return mControls; }
    GVControl* GetPressed() const { return mPressed; }
    GVControl* GetHovered() const { return mHovered; }
    size_t GetControlCount() const { return mControls.size(); }

private:
    std::vector<std::unique_ptr<GVControl>> mControls;
    GVControl* mPressed = nullptr;
    GVControl* mHovered = nullptr;
    bool mCloseRequested = false;
};
