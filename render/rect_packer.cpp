#include "render/rect_packer.h"

#include <algorithm>

namespace KV50
{
namespace
{

uint32_t LongerSide(const TImageInfo& image)
{
    return std::max(image.GetWidth(), image.GetHeight());
}

uint32_t ShorterSide(const TImageInfo& image)
{
    return std::min(image.GetWidth(), image.GetHeight());
}

void Place(TPackNode& node, TImageInfo& image, bool turned)
{
    node.image = &image;
    image.left = node.left;
    image.top = node.top;
    image.right = node.right;
    image.bottom = node.bottom;
    image.rotated = turned;
}

// 6/10 of a side, rounded down; 64-bit because the side is unsigned 32-bit.
uint64_t SixTenths(uint32_t side)
{
    return uint64_t(side) * 6 / 10;
}

// Places the image into a free leaf, splitting it until the image fits exactly (straight or
// turned) into the first child of the last split.
TPackNode* SplitAndPlace(TPackNode* node, TImageInfo& image)
{
    const uint32_t iw = image.GetWidth();
    const uint32_t ih = image.GetHeight();
    const uint32_t longer = std::max(iw, ih);
    const uint32_t shorter = std::min(iw, ih);
    for (;;)
    {
        const uint32_t nw = node->GetWidth();
        const uint32_t nh = node->GetHeight();
        if (longer > nw && longer > nh) return nullptr;
        if (iw == nw && ih == nh)
        {
            Place(*node, image, false);
            return node;
        }
        if (iw == nh && ih == nw)
        {
            Place(*node, image, true);
            return node;
        }

        // A vertical cut keeps a first child of width s; a horizontal one of height s. Once the
        // longer side fills one side of the node, the other cut sizes the shorter side.
        bool vertical;
        uint32_t s;
        if (nw == longer)
        {
            vertical = false;
            s = shorter;
        }
        else if (nh == longer)
        {
            vertical = true;
            s = shorter;
        }
        else
        {
            s = longer;
            if (nw > longer && SixTenths(nw) < longer)
                vertical = true;
            else if (nh > longer && SixTenths(nh) < longer)
                vertical = false;
            else
                vertical = nw >= nh;
        }
        if (s > (vertical ? nw : nh)) return nullptr;

        // s is below the cut side here (equality is an exact or turned fit above), so the
        // second child never gets a negative side. Unsigned sums: the result lies inside the
        // node, but the step alone may not fit an int.
        if (vertical)
        {
            const int32_t cut = int32_t(uint32_t(node->left) + s);
            node->first = std::make_unique<TPackNode>(node->left, node->top, cut, node->bottom);
            node->second =
                std::make_unique<TPackNode>(int32_t(uint32_t(cut) + 1), node->top, node->right, node->bottom);
        }
        else
        {
            const int32_t cut = int32_t(uint32_t(node->top) + s);
            node->first = std::make_unique<TPackNode>(node->left, node->top, node->right, cut);
            node->second = std::make_unique<TPackNode>(node->left, int32_t(uint32_t(cut) + 1), node->right,
                                                       node->bottom);
        }
        node = node->first.get();
    }
}

// Walks the tree in pre-order without recursion: many small images make deep trees.
template <typename Visit> void VisitPreOrder(TPackNode& root, Visit visit)
{
    std::vector<TPackNode*> stack{&root};
    while (!stack.empty())
    {
        TPackNode* node = stack.back();
        stack.pop_back();
        visit(*node);
        if (node->second) stack.push_back(node->second.get());
        if (node->first) stack.push_back(node->first.get());
    }
}

} // namespace

// Frees the subtree iteratively for the same reason: each node is destroyed childless.
TPackNode::~TPackNode()
{
    std::vector<std::unique_ptr<TPackNode>> pending;
    if (first) pending.push_back(std::move(first));
    if (second) pending.push_back(std::move(second));
    while (!pending.empty())
    {
        std::unique_ptr<TPackNode> node = std::move(pending.back());
        pending.pop_back();
        if (node->first) pending.push_back(std::move(node->first));
        if (node->second) pending.push_back(std::move(node->second));
    }
}

TPackNode* TPackNode::Insert(TImageInfo* image)
{
    if (!image) return nullptr;
    const uint32_t longer = LongerSide(*image);
    // Depth-first: the first child's subtree, then the second's. A failed descent into a free
    // leaf fails that leaf's whole subtree, and the search goes on with the next pending node.
    // The splits a failed descent made stay: they are free space like any other.
    std::vector<TPackNode*> stack{this};
    while (!stack.empty())
    {
        TPackNode* node = stack.back();
        stack.pop_back();
        if (longer > node->GetWidth() && longer > node->GetHeight()) continue;
        if (node->first)
        {
            stack.push_back(node->second.get());
            stack.push_back(node->first.get());
            continue;
        }
        if (node->image) continue;
        if (TPackNode* placed = SplitAndPlace(node, *image)) return placed;
    }
    return nullptr;
}

bool ComparePackSize(const TImageInfo* a, const TImageInfo* b)
{
    if (!a || !b) return !a && b; // no record sorts first
    const uint32_t longerA = LongerSide(*a);
    const uint32_t longerB = LongerSide(*b);
    if (longerA != longerB) return longerA < longerB;
    return ShorterSide(*a) < ShorterSide(*b);
}

uint32_t PackRectangles(const TRect& bounds, std::vector<TImageInfo*>& images)
{
    std::vector<TImageInfo*> order;
    order.reserve(images.size());
    size_t nulls = 0;
    for (TImageInfo* image : images)
    {
        if (image)
            order.push_back(image);
        else
            ++nulls;
    }

    // Stable, so that equal sizes give the same layout on every run.
    std::stable_sort(order.begin(), order.end(), ComparePackSize);
    const bool usable = bounds.right >= bounds.left && bounds.bottom >= bounds.top;
    TPackNode root(bounds.left, bounds.top, bounds.right, bounds.bottom);
    std::vector<TImageInfo*> rejected;
    while (!order.empty())
    {
        TImageInfo* image = order.back();
        order.pop_back();
        if (!usable || !root.Insert(image)) rejected.push_back(image);
    }

    images.clear();
    VisitPreOrder(root,
                  [&](TPackNode& node)
                  {
                      if (node.image) images.push_back(node.image);
                  });
    const uint32_t placed = uint32_t(images.size());
    images.insert(images.end(), rejected.begin(), rejected.end());
    images.insert(images.end(), nulls, nullptr);
    return placed;
}

} // namespace KV50
