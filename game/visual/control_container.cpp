/*
 * Routes pointer and character events to the controls it owns. ControlAt picks the first control,
 * in order of addition, that the point hits. Mouse down records that control as pressed, mouse
 * move makes it the hovered one and drags it, and mouse up fires the pressed control when the
 * release is over it. mPressed and mHovered point into mControls, and each handler resets the look
 * of the control it leaves.
 */
#include "game/visual/control_container.h"

#include "game/visual/controls.h"
#include "game/visual/visual_object.h"

#include <algorithm>

using KV50::str;
using KV50::TPoint;

GVControlContainer::GVControlContainer() = default;

GVControlContainer::~GVControlContainer() = default;

bool GVControlContainer::SetHover(GVControl* control)
{
    // A control left while still pressed shows as released outside rather than normal.
    if (mHovered != nullptr && control != mHovered)
    {
        if (mHovered == mPressed)
        {
            mHovered->ShowReleasedOutside();
        }
        else
        {
            mHovered->ShowNormal();
        }
    }
    // Hovering the same control again does not re-show it as active.
    if (control != nullptr && control != mHovered)
    {
        control->ShowActive();
    }
    mHovered = control;
    return control != nullptr;
}

bool GVControlContainer::OnMouseDown(TPoint point)
{
    GVControl* control = ControlAt(point);
    if (mHovered != nullptr && control != mHovered)
    {
        mHovered->ShowNormal();
    }
    if (mPressed != nullptr)
    {
        // Any earlier press is dropped, while mHovered is left as it was.
        mPressed->ShowNormal();
    }
    mPressed = control;
    if (control != nullptr)
    {
        control->ShowPressed();
    }
    return control != nullptr;
}

bool GVControlContainer::OnMouseMove(TPoint point)
{
    if (!SetHover(ControlAt(point)))
    {
        return false;
    }
    // Moving over any control drags it, pressed or not.
    mHovered->OnDrag(point);
    return true;
}

bool GVControlContainer::OnMouseUp(TPoint point)
{
    GVControl* control = ControlAt(point);
    if (mHovered != nullptr && control != mHovered)
    {
        mHovered->ShowNormal();
    }
    if (mPressed != nullptr)
    {
        mPressed->ShowNormal();
    }
    // A control fires only when the press and the release are both on it.
    if (control != nullptr && control == mPressed)
    {
        if (control->IsClose())
        {
            // The pressed control stays recorded; closing is the owner's business.
            mCloseRequested = true;
            return true;
        }
        control->Execute();
    }
    // The press is cleared even when the release missed every control.
    mPressed = nullptr;
    return control != nullptr;
}

bool GVControlContainer::OnChar(const str& character)
{
    if (mHovered != nullptr)
    {
        mHovered->OnChar(character);
    }
    return mHovered != nullptr;
}

bool GVControlContainer::ExecutePressed()
{
    if (mPressed == nullptr)
    {
        return false;
    }
    mPressed->Execute();
    // Fires without a hit test, wherever the pointer is.
    return true;
}

void GVControlContainer::AddControl(std::unique_ptr<GVControl> control)
{
    if (control != nullptr)
    {
        mControls.push_back(std::move(control));
    }
}

bool GVControlContainer::RemoveControl(GVControl* control)
{
    auto it =
        std::find_if(mControls.begin(), mControls.end(),
                     [control](const std::unique_ptr<GVControl>& held) { return held.get() == control; });
    if (it == mControls.end())
    {
        return false;
    }
    // Both pointers are cleared before erase deletes the control, so neither is left pointing at
    // it.
    if (mPressed == control)
    {
        mPressed = nullptr;
    }
    if (mHovered == control)
    {
        mHovered = nullptr;
    }
    mControls.erase(it);
    return true;
}

GVControl* GVControlContainer::FindControl(const str& name) const
{
    for (const std::unique_ptr<GVControl>& control : mControls)
    {
        // Controls without an object are skipped.
        if (control->GetObject() != nullptr && control->GetObject()->GetName() == name)
        {
            return control.get();
        }
    }
    return nullptr;
}

GVControl* GVControlContainer::ControlAt(TPoint point) const
{
    for (const std::unique_ptr<GVControl>& control : mControls)
    {
        // Where controls overlap, the one added first wins.
        if (control->HitTest(point))
        {
            return control.get();
        }
    }
    return nullptr;
}
