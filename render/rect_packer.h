#pragma once

#include "core/rect.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <vector>

namespace KV50
{

// An image to place on an atlas page. On input only its width and height count; once placed it
// holds its rectangle in the page (right and bottom exclusive), and rotated tells whether it
// lies turned by 90 degrees. Kinds of images derive from it to carry their source.
class TImageInfo
{
public:
    TImageInfo() = default;
    TImageInfo(int32_t l, int32_t t, int32_t r, int32_t b, bool turned = false)
        : left(l), top(t), right(r), bottom(b), rotated(turned)
    {
    }
    TImageInfo(const TImageInfo&) = default;
    TImageInfo& operator=(const TImageInfo&) = default;
    virtual ~TImageInfo() = default;

    // Sides as unsigned 32-bit values: a reversed rectangle reads as far too large to place.
    uint32_t GetWidth() const { return uint32_t(right) - uint32_t(left); }
    uint32_t GetHeight() const { return uint32_t(bottom) - uint32_t(top); }

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool rotated = false;
};

// A node of the packer's split tree: a free rectangle, either a leaf (possibly holding one image)
// or split into two children. The pixel row or column between the two children belongs to
// neither, so neighbouring images keep a one-pixel gap.
class TPackNode
{
public:
    TPackNode(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    TPackNode(const TPackNode&) = delete;
    TPackNode& operator=(const TPackNode&) = delete;
    ~TPackNode();

    // Places the image in this subtree, splitting free leaves as needed; answers the node that
    // took it, or null when it fits nowhere here. A placed image gets the node's rectangle.
    TPackNode* Insert(TImageInfo* image);

    uint32_t GetWidth() const { return uint32_t(right) - uint32_t(left); }
    uint32_t GetHeight() const { return uint32_t(bottom) - uint32_t(top); }

    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    std::unique_ptr<TPackNode> first;
    std::unique_ptr<TPackNode> second;
    TImageInfo* image = nullptr;
};

// The packer's order: smaller longer side first, then smaller shorter side; a null record first.
bool ComparePackSize(const TImageInfo* a, const TImageInfo* b);

// Places the images into the bounds, largest first. Afterwards the array holds the same records:
// the placed ones first (in tree pre-order), then those that did not fit, in rejection order,
// with their rectangles and rotated flags untouched. Answers the number placed. Bounds with a
// negative side place nothing; null entries are kept at the end.
uint32_t PackRectangles(const TRect& bounds, std::vector<TImageInfo*>& images);

// The same for an array of a kind of image record.
template <typename Info>
requires(std::derived_from<Info, TImageInfo> && !std::same_as<Info, TImageInfo>) uint32_t
    PackRectangles(const TRect& bounds, std::vector<Info*>& images)
{
    std::vector<TImageInfo*> base(images.begin(), images.end());
    uint32_t placed = PackRectangles(bounds, base);
    for (size_t i = 0; i < base.size(); ++i)
        images[i] = static_cast<Info*>(base[i]);
    return placed;
}

} // namespace KV50
