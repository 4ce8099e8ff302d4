#pragma once

// Frames: rectangles of an object's images (or of atlas sheets) with the pivot placed at the
// object's position, and the list that holds them with the current one.

#include "core/rect.h"
#include "core/str.h"

#include <cstdint>
#include <vector>

class GIFileNode;
class GVObject;

// Flip bits of frames and objects: bit 0 horizontal, bit 1 vertical.
enum GVFlip : int32_t
{
    kFlipNone = 0,
    kFlipHorizontal = 1,
    kFlipVertical = 2,
    kFlipBoth = 3,
};

// "H" 1, "V" 2, "B" 3 (exact case), anything else 0; and back ("" for 0).
int32_t ParseFlipName(const KV50::str& text);
const char* FlipName(int32_t flip);

// a + b, held to the int32 range (a frame's far edge from its start and size).
int32_t SaturatingSum(int32_t a, int32_t b);
// The value held to the int32 range (a frame's or a rectangle's 64-bit extent).
int32_t ClampToInt32(int64_t value);

struct GVFrame
{
    // The source rectangle in texture pixels: right = x + w, bottom = y + h.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    KV50::str name;
    // The pivot: the frame pixel placed at the object's world position.
    int32_t cx = 0;
    int32_t cy = 0;
    // Read and written back, not used for drawing.
    int32_t regx = 0;
    int32_t regy = 0;
    // Index into the object's image list.
    int32_t img = 0;
    // Index of the atlas reference the frame came from.
    int32_t rxm = 0;
    int32_t flip = kFlipNone;

    int64_t Width() const { return int64_t(right) - left; }
    int64_t Height() const { return int64_t(bottom) - top; }
    KV50::TRect Rect() const { return KV50::TRect(left, top, right, bottom); }
};

class GVFrameList
{
public:
    explicit GVFrameList(GVObject* owner = nullptr) : mOwner(owner) {}
    GVFrameList(const GVFrameList&) = delete;
    GVFrameList& operator=(const GVFrameList&) = delete;

    void Add(const GVFrame& frame) { mFrames.push_back(frame); }
    int Count() const { return static_cast<int>(mFrames.size()); }
    bool IsEmpty() const { return mFrames.empty(); }
    // Null outside the list.
    const GVFrame* Get(int index) const;
    GVFrame* Get(int index);
    void Clear();

    // Makes frame index current (none and -1 outside the list), marks the owner's world record
    // changed (128) and refreshes the owner; true when a frame is current.
    bool SelectFrame(int index);
    const GVFrame* GetCurrent() const { return Get(mCurrent); }
    GVFrame* GetCurrent() { return Get(mCurrent); }
    int GetCurrentIndex() const { return mCurrent; }

    // Replaces the frames by copies of the source's; no frame is current afterwards.
    void CopyFrom(const GVFrameList& source);

    // Writes a "frames" section: image frames with their rectangles, or atlas frames by name.
    void Save(GIFileNode& node, bool atlasFrames) const;

private:
    std::vector<GVFrame> mFrames;
    int mCurrent = -1;
    GVObject* mOwner;
};
