#pragma once

// What an animation description file says: the frame sheet, the frames with their rectangles,
// registration points, transforms, alpha and anchors, and the timelines of key frames. Two forms
// exist: an XML document and the older little-endian binary ".anm" file. The readers fill a plain
// record; the animated texture (render/animated_texture.h) owns one and draws from it.
//
// ".anm" layout (a string is a u32 length n followed by n bytes, no terminator):
//   "ANIM", u32 reserved, u32 version, string name, string source,
//   "IMGN", u32 regx, u32 regy, u32 width, u32 height, [version 1: 4 x f32 unused],
//   string image, string mask,
//   "FRMS", u32 count, per frame: 6 x u32 (regx, regy, x, y, w, h), [version > 1: f32 alpha],
//   6 x f32 transform, string name, u32 anchors, per anchor: 2 x u32 (x, y), string name;
//   then optionally "SCRP" and a string (the old script; such a file has no timeline).

#include "core/matrix.h"
#include "core/rect.h"
#include "core/str.h"
#include "render/animation.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

namespace KV50
{

// A named point of a frame.
struct TAnimationAnchor
{
    str name;
    int32_t x = 0;
    int32_t y = 0;
};

struct TAnimationFrame
{
    // Value of transform[0] for a frame without a transform.
    static constexpr float kNoTransform = -10000000.0f;

    str name;
    // The frame's rectangle in the sheet.
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    // The point of the frame drawn at the draw position when a request gives no origin.
    int32_t regX = 0;
    int32_t regY = 0;
    std::vector<TAnimationAnchor> anchors;
    // a, b, c, d, e, f of the matrix with rows (a, b, 0), (c, d, 0), (e, f, 1).
    float transform[6] = {kNoTransform, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float alpha = 1.0f;

    bool HasTransform() const { return transform[0] != kNoTransform; }
    TMat3 GetTransform() const;
    int32_t GetAnchorCount() const { return int32_t(anchors.size()); }
    // (x, y, x + w, y + h), each end kept within the int32 range.
    TRect GetRect() const;
};

using TTimelinePtr = std::shared_ptr<TKeyFramedAnimation>;
using TTimelineMap = std::map<str, TTimelinePtr>;

// Name of the timeline a description without timelines gets, and its key frames' time (ms).
inline constexpr const char* kDefaultTimelineName = "main";
inline constexpr int32_t kDefaultFrameTime = 50;

struct TAnimationDescription
{
    str animationName;
    str source;
    // The frame sheet and its mask, as the description names them.
    str imageName;
    str maskName;
    // Lua text of old descriptions.
    str script;
    int32_t largestWidth = 0;
    int32_t largestHeight = 0;
    // Registration point and size of the whole image.
    int32_t regX = 0;
    int32_t regY = 0;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    std::vector<TAnimationFrame> frames;
    TTimelineMap timelines;

    int32_t GetFrameCount() const { return int32_t(frames.size()); }
};

// ---- XML --------------------------------------------------------------------------------------
// The document's first element is the sequence (any tag) with "img", "framelist" (its "frame"
// children, each with "anchor" children), any number of "timeline" elements and, read only with
// the setting "animreadoldscript", a "script". assetName fills the log lines of a missing part,
// fileName the line of a timeline without a total time. False (with a log line) when the
// sequence, "img", "framelist" or every "frame" is missing.
bool ReadXmlAnimationDescription(const TiXmlDocument& document, const str& assetName, const str& fileName,
                                 TAnimationDescription& description);
// Loads the document through the file layer, then reads it as above.
bool ReadXmlAnimationFile(const str& path, const str& assetName, TAnimationDescription& description);
// One "timeline" element: its key frames in order with the jump targets resolved. A timeline
// without a total time is logged and lasts 2147483647 ms.
TTimelinePtr ReadAnimationTimeline(const TiXmlElement& element, const str& fileName);

// ---- Binary ".anm" ------------------------------------------------------------------------------
// Every read is checked against the bytes left; a count or a length that cannot fit in them, a
// wrong tag or a cut file fails the read. Bytes after the frames other than "SCRP" are ignored and
// give the default timeline.
bool ReadAnmAnimationDescription(const uint8_t* data, size_t size, TAnimationDescription& description);
// Reads the whole file through the file layer, then parses it as above.
bool ReadAnmAnimationFile(const str& path, TAnimationDescription& description);

// Replaces the timelines by one "main" timeline: one key frame of 50 ms per frame, in order.
void MakeDefaultAnimationTimeline(TAnimationDescription& description);

} // namespace KV50
