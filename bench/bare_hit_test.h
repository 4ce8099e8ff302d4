#pragma once

// The bare side of the click benchmarks: the same rectangles and depths in the game's own order, the
// rule of the game's hit tests (the deepest wins, ties keep the earlier), with nothing in between.

#include "core/rect.h"
#include "ui/window.h"

#include <cstdint>
#include <vector>

namespace KV50::bench
{

struct TRect4
{
    float left, top, right, bottom, depth;
};

// How many of the clicks hit a rectangle.
inline int64_t BareHits(const std::vector<TRect4>& rects, const std::vector<TPoint>& clicks)
{
    int64_t hits = 0;
    for (const TPoint& click : clicks)
    {
        const float x = float(click.x);
        const float y = float(click.y);
        const TRect4* best = nullptr;
        float bestDepth = -1000000.0f;
        for (const TRect4& rect : rects)
            if (x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom &&
                rect.depth > bestDepth)
            {
                bestDepth = rect.depth;
                best = &rect;
            }
        hits += best != nullptr;
    }
    return hits;
}

} // namespace KV50::bench
