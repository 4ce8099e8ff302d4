// Reads arbitrary bytes as a binary ".anm" animation description, then uses everything the record
// offers: frames with their rectangles, transforms and anchors, and the timelines. A cut or corrupt
// file must fail without reading outside the bytes or allocating more than they can describe.

#include "render/animation_description.h"

#include <cstddef>
#include <cstdint>

using namespace KV50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TAnimationDescription description;
    const bool ok = ReadAnmAnimationDescription(data, size, description);
    volatile float sink = 0.0f;
    size_t anchors = 0;
    for (const TAnimationFrame& frame : description.frames)
    {
        const TRect rect = frame.GetRect();
        sink = sink + float(rect.Width()) + float(rect.Height()) + frame.alpha;
        if (frame.HasTransform()) sink = sink + frame.GetTransform().m[2][0];
        anchors += frame.anchors.size();
        for (const TAnimationAnchor& anchor : frame.anchors)
            sink = sink + float(anchor.x + anchor.name.ByteLength());
        sink = sink + float(frame.name.ByteLength());
    }
    // Every frame takes at least 52 bytes and every anchor 12: nothing was made up beyond the data.
    if (description.frames.size() > size / 52 || anchors > size / 12) __builtin_trap();
    for (const auto& [name, timeline] : description.timelines)
    {
        if (!timeline) __builtin_trap();
        sink = sink + timeline->GetDuration() + float(timeline->GetKeyFrames()->Size()) +
               float(name.ByteLength());
    }
    if (ok)
    {
        // A file either carries its script or gets the default timeline of one key frame per frame.
        const bool defaultTimeline =
            description.timelines.size() == 1 &&
            description.timelines.begin()->second->GetKeyFrames()->Size() == description.GetFrameCount();
        if (!defaultTimeline && !description.timelines.empty()) __builtin_trap();
    }
    (void)sink;
    return 0;
}
