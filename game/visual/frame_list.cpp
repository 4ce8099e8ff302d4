/*
 * Holds an object's frames and tracks the current one as an index, with -1 meaning no frame is
 * current. Selecting a frame always notifies the owning object, even when the index is out of
 * range. The file also converts flip bits to and from their short names. Save writes each frame in
 * one of two shapes, either as image rectangles or as atlas references.
 */
#include "game/visual/frame_list.h"

#include "game/visual/description_file.h"
#include "game/visual/visual_object.h"

#include <algorithm>
#include <climits>

using namespace KV50;

int32_t SaturatingSum(int32_t a, int32_t b)
{
    // Adding in 64 bits cannot overflow, so clamping afterwards gives the saturated result:
    // INT_MAX + 1 is 2147483648, which becomes INT_MAX.
    return ClampToInt32(int64_t(a) + b);
}

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

int32_t ParseFlipName(const str& text)
{
    if (text == "H")
    {
        return kFlipHorizontal;
    }
    if (text == "V")
    {
        return kFlipVertical;
    }
    if (text == "B")
    {
        return kFlipBoth;
    }
    return kFlipNone;
}

const char* FlipName(int32_t flip)
{
    switch (flip)
    {
    case kFlipHorizontal:
        return "H";
    case kFlipVertical:
        return "V";
    case kFlipBoth:
        return "B";
    default:
        return "";
    }
}

const GVFrame* GVFrameList::Get(int index) const
{
    // A negative index and an index past the end both give null, which is how GetCurrent returns
    // null while mCurrent is -1.
    return index >= 0 && index < Count() ? &mFrames[size_t(index)] : nullptr;
}

GVFrame* GVFrameList::Get(int index)
{
    return index >= 0 && index < Count() ? &mFrames[size_t(index)] : nullptr;
}

void GVFrameList::Clear()
{
    mFrames.clear();
    mCurrent = -1;
}

bool GVFrameList::SelectFrame(int index)
{
    // An index outside the list, such as 5 in a three-frame list, sets -1, but the owner is still
    // marked and refreshed.
    mCurrent = index >= 0 && index < Count() ? index : -1;
    if (mOwner != nullptr)
    {
        mOwner->MarkWorldChanged(kUpdateFrame);
        mOwner->Refresh();
    }
    return mCurrent >= 0;
}

void GVFrameList::CopyFrom(const GVFrameList& source)
{
    // A self-copy leaves the frames alone but still clears the current frame, as any other copy
    // does.
    if (&source != this)
    {
        mFrames = source.mFrames;
    }
    mCurrent = -1;
}

void GVFrameList::Save(GIFileNode& node, bool atlasFrames) const
{
    // Without a section nothing is written, and a frame whose item cannot be added is skipped
    // while the rest are still saved.
    std::unique_ptr<GIFileNode> section = node.AddChild("frames");
    if (!section)
    {
        return;
    }
    for (const GVFrame& frame : mFrames)
    {
        std::unique_ptr<GIFileNode> item = section->AddChild("frame");
        if (!item)
        {
            continue;
        }
        if (!frame.name.IsEmpty())
        {
            item->SetString("name", frame.name);
        }
        if (atlasFrames)
        {
            // Atlas frames keep only the reference index, plus the name and flip written for both
            // shapes.
            item->SetInt("rxm", frame.rxm);
        }
        else
        {
            item->SetInt("x", frame.left);
            item->SetInt("y", frame.top);
            // Width and height come from the 64-bit differences right - left and bottom - top,
            // clamped so that a reversed or huge rectangle still fits the int field.
            item->SetInt("w", ClampToInt32(frame.Width()));
            item->SetInt("h", ClampToInt32(frame.Height()));
            item->SetInt("cx", frame.cx);
            item->SetInt("cy", frame.cy);
            item->SetInt("img", frame.img);
            item->SetInt("regx", frame.regx);
            item->SetInt("regy", frame.regy);
        }
        if (frame.flip != kFlipNone)
        {
            item->SetString("flip", FlipName(frame.flip));
        }
    }
}
