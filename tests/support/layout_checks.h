#pragma once

// What a player sees of a dialog, a layer or a close-up fits where it stands: every label inside its
// box, every window inside its parent, every control and picture of a close-up inside the close-up's
// frame (its largest picture), and all of it inside the 1024 x 768 screen; a column of buttons has no
// empty slot. Each check answers how many labels (or columns) it looked at; what does not fit fails the
// running test with the object's name and place.

#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "ui/button.h"
#include "ui/text_layout.h"
#include "ui/text_window.h"
#include "ui/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace KV50::Test
{

inline const TRect kScreenRect{0, 0, 1024, 768};

inline bool Inside(const TRect& inner, const TRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Within a pixel: a picture's box is in floating point.
inline bool Inside(const GVBoundingBox& inner, const GVBoundingBox& outer)
{
    return inner.left >= outer.left - 1 && inner.top >= outer.top - 1 && inner.right <= outer.right + 1 &&
           inner.bottom <= outer.bottom + 1;
}

// More than a pixel of each in common.
inline bool Overlap(const GVBoundingBox& a, const GVBoundingBox& b)
{
    return std::min(a.right, b.right) - std::max(a.left, b.left) > 1 &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > 1;
}

inline GVBoundingBox BoxOf(const TRect& rect)
{
    return {float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)};
}

inline std::string Describe(const TRect& rect)
{
    return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " +
           std::to_string(rect.right) + ", " + std::to_string(rect.bottom) + ")";
}

inline std::string Describe(const GVBoundingBox& box)
{
    return Describe(TRect{int(box.left), int(box.top), int(box.right), int(box.bottom)});
}

// Every text window shows all its lines inside its box, and every shown window lies inside its parent,
// up to the panel given; a modal window below it is another dialog's.
inline int ExpectWindowLabelsFit(TWindow* window, const TRect& parent)
{
    int labels = 0;
    const TRect rect = window->GetScreenRect();
    if (window->IsVisible())
    {
        EXPECT_TRUE(Inside(rect, parent))
            << window->GetName().CStr() << " " << Describe(rect) << " leaves " << Describe(parent);
        if (TText* text = TText::Cast(window); text && text->GetLayout() && !text->GetText().IsEmpty())
        {
            ++labels;
            EXPECT_TRUE(text->GetLayout()->Fits())
                << "\"" << text->GetText().CStr() << "\" overflows its box";
        }
    }
    for (TWindow* child : window->GetChildren())
        if (!child->HasFlags(kWindowModalRoot)) labels += ExpectWindowLabelsFit(child, rect);
    return labels;
}

// A column of buttons (shown buttons of one window, one under the other, of one left edge and width)
// has no empty slot: no gap between two of them has room for another button and the column's smallest
// gap, as a hidden button leaves when the ones below it do not close up. Answers the columns looked at
// (of three buttons or more: with two, no gap tells what the column's is).
inline int ExpectNoEmptySlot(TWindow* window)
{
    int columns = 0;
    if (!window->IsVisible()) return 0;
    std::vector<std::vector<TRect>> groups;
    for (TWindow* child : window->GetChildren())
    {
        if (!TButton::Cast(child) || !child->IsVisible()) continue;
        const TRect rect = child->GetScreenRect();
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const std::vector<TRect>& column) {
                                      return column[0].left == rect.left && column[0].Width() == rect.Width();
                                  });
        if (group == groups.end())
            groups.push_back({rect});
        else
            group->push_back(rect);
    }
    for (std::vector<TRect>& column : groups)
    {
        if (column.size() < 3) continue;
        ++columns;
        std::sort(column.begin(), column.end(), [](const TRect& a, const TRect& b) { return a.top < b.top; });
        int smallest = column[1].top - column[0].bottom;
        for (size_t i = 1; i < column.size(); ++i)
            smallest = std::min(smallest, column[i].top - column[i - 1].bottom);
        for (size_t i = 1; i < column.size(); ++i)
            EXPECT_LT(column[i].top - column[i - 1].bottom, smallest + column[i].Height())
                << window->GetName().CStr() << ": an empty slot between the buttons at "
                << Describe(column[i - 1]) << " and " << Describe(column[i]);
    }
    for (TWindow* child : window->GetChildren())
        if (!child->HasFlags(kWindowModalRoot)) columns += ExpectNoEmptySlot(child);
    return columns;
}

inline bool IsShownObject(const GVObject* object)
{
    return object && object->GetWorld().visible && object->GetWorld().alpha > 0.01f;
}

// Every shown text object shows its text inside its box, and the box lies inside the panel.
inline int ExpectObjectLabelsFit(const GVObject* object, const GVBoundingBox& panel)
{
    if (!object->GetWorld().visible) return 0;
    int labels = 0;
    if (const auto* text = dynamic_cast<const GVITextObject*>(object);
        text && !text->GetText().IsEmpty() && IsShownObject(object))
    {
        ++labels;
        const GVTextExtent bounds = text->GetTextBounds();
        const TRect box = text->GetTextRect();
        EXPECT_TRUE(bounds.left >= box.left && bounds.top >= box.top && bounds.right <= box.right &&
                    bounds.bottom <= box.bottom)
            << "\"" << text->GetText().CStr() << "\" overflows its box";
        EXPECT_TRUE(Inside(object->GetBoundingBox(), panel))
            << "\"" << text->GetText().CStr() << "\" " << Describe(object->GetBoundingBox()) << " leaves "
            << Describe(panel);
    }
    for (int i = 0; i < object->GetChildCount(); ++i)
        labels += ExpectObjectLabelsFit(GVObject::GetChild(object, i), panel);
    return labels;
}

inline bool HasArea(const GVBoundingBox& box)
{
    return box.right > box.left && box.bottom > box.top;
}

// The shown picture of the largest area in the tree: a close-up's frame (its panel, board or table).
inline const GVObject* LargestPicture(const GVObject* object)
{
    if (!object->GetWorld().visible) return nullptr;
    const GVObject* best = IsShownObject(object) && HasArea(object->GetBoundingBox()) ? object : nullptr;
    const auto area = [](const GVObject* o)
    {
        const GVBoundingBox& box = o->GetBoundingBox();
        return (box.right - box.left) * (box.bottom - box.top);
    };
    for (int i = 0; i < object->GetChildCount(); ++i)
        if (const GVObject* found = LargestPicture(GVObject::GetChild(object, i));
            found && (!best || area(found) > area(best)))
            best = found;
    return best;
}

// The shown pictures of the tree that have an area, in the order of the tree.
inline void CollectShownPictures(const GVObject* object, std::vector<const GVObject*>& pictures)
{
    if (!object->GetWorld().visible) return;
    if (IsShownObject(object) && HasArea(object->GetBoundingBox())) pictures.push_back(object);
    for (int i = 0; i < object->GetChildCount(); ++i)
        CollectShownPictures(GVObject::GetChild(object, i), pictures);
}

// Every shown picture (controls, pieces, captions) of the tree inside the frame.
inline void ExpectPicturesInside(const GVObject* object, const GVBoundingBox& frame, const std::string& place)
{
    if (!object->GetWorld().visible) return;
    if (IsShownObject(object) && HasArea(object->GetBoundingBox()))
    {
        EXPECT_TRUE(Inside(object->GetBoundingBox(), frame))
            << place << ": \"" << object->GetName().CStr() << "\" " << Describe(object->GetBoundingBox())
            << " leaves the frame " << Describe(frame);
    }
    for (int i = 0; i < object->GetChildCount(); ++i)
        ExpectPicturesInside(GVObject::GetChild(object, i), frame, place);
}

// A close-up: its frame inside the screen, every picture inside the frame, every label inside its box.
inline int ExpectCloseUpFits(const GVObject* root, const std::string& place)
{
    const GVObject* frame = LargestPicture(root);
    EXPECT_NE(frame, nullptr) << place << " shows no picture";
    if (!frame) return 0;
    const GVBoundingBox& box = frame->GetBoundingBox();
    EXPECT_TRUE(Inside(box, BoxOf(kScreenRect))) << place << ": its frame \"" << frame->GetName().CStr()
                                                 << "\" " << Describe(box) << " leaves the screen";
    ExpectPicturesInside(root, box, place);
    return ExpectObjectLabelsFit(root, box);
}

} // namespace KV50::Test
