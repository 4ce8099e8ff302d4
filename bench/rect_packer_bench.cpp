#include "render/rect_packer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace KV50
{
namespace
{

constexpr int32_t kPageSide = 2048;
constexpr int kImageCount = 200;

struct TSize
{
    int32_t w;
    int32_t h;
};

// Sizes as game art comes: many small icons and glyph-like pieces, fewer props and characters,
// a few large backgrounds or panels; power-of-two sides are common, other sides are not rare.
std::vector<TSize> MakeGameArtSizes(uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto side = [&](int32_t lo, int32_t hi)
    {
        if (unit(random) < 0.35)
        {
            // A power of two in the range.
            std::vector<int32_t> pow2;
            for (int32_t p = 16; p <= 512; p *= 2)
                if (p >= lo && p <= hi) pow2.push_back(p);
            return pow2[size_t(unit(random) * double(pow2.size())) % pow2.size()];
        }
        return std::uniform_int_distribution<int32_t>(lo, hi)(random);
    };
    std::vector<TSize> sizes;
    sizes.reserve(kImageCount);
    for (int i = 0; i < kImageCount; ++i)
    {
        const double kind = unit(random);
        int32_t lo = 16, hi = 64; // icons, buttons, small items
        if (kind >= 0.5 && kind < 0.85)
        {
            lo = 64; // props, characters
            hi = 256;
        }
        else if (kind >= 0.85)
        {
            lo = 256; // panels, large pieces
            hi = 512;
        }
        int32_t w = side(lo, hi);
        // Often square; otherwise two free sides, or a strip (a bar, a frame edge).
        int32_t h = w;
        const double shape = unit(random);
        if (shape < 0.3)
            h = side(lo, hi);
        else if (shape < 0.4)
            h = std::max<int32_t>(16, w / 4);
        if (unit(random) < 0.5) std::swap(w, h);
        sizes.push_back({w, h});
    }
    return sizes;
}

struct TFill
{
    int pages = 0;
    int64_t usedArea = 0;     // all placed images
    int64_t fullPageArea = 0; // images on pages closed because more were waiting
    int fullPages = 0;
};

// Pages of kPageSide until every image is placed, as the atlas does once its pages are full size.
TFill PackIntoPages(const std::vector<TSize>& sizes)
{
    std::vector<std::unique_ptr<TImageInfo>> owned;
    std::vector<TImageInfo*> waiting;
    for (const TSize& s : sizes)
    {
        owned.push_back(std::make_unique<TImageInfo>(0, 0, s.w, s.h));
        waiting.push_back(owned.back().get());
    }
    TFill fill;
    while (!waiting.empty())
    {
        const uint32_t placed = PackRectangles(TRect(0, 0, kPageSide, kPageSide), waiting);
        if (placed == 0) break;
        int64_t area = 0;
        for (uint32_t i = 0; i < placed; ++i)
            area += int64_t(waiting[i]->GetWidth()) * waiting[i]->GetHeight();
        waiting.erase(waiting.begin(), waiting.begin() + placed);
        ++fill.pages;
        fill.usedArea += area;
        if (!waiting.empty())
        {
            ++fill.fullPages;
            fill.fullPageArea += area;
        }
        // The next page takes them as new records.
        for (TImageInfo* image : waiting)
            if (image->rotated)
            {
                std::swap(image->left, image->top);
                std::swap(image->right, image->bottom);
                image->rotated = false;
            }
    }
    return fill;
}

// Fill ratio over twenty seeded sets of 200 images, each packed onto as many pages as it needs.
// "fill_pct" is the share of page area covered by images on the pages the packer closed while
// images were still waiting: how tightly it packs. "overall_pct" also counts each set's last,
// partly used page (the atlas sizes that page down instead; see its own benchmark).
void BM_PackGameArtIntoPages(benchmark::State& state)
{
    std::vector<std::vector<TSize>> sets;
    for (uint32_t seed = 1; seed <= 20; ++seed)
        sets.push_back(MakeGameArtSizes(seed * 7919u));
    TFill total;
    for (auto _ : state)
    {
        total = TFill();
        for (const std::vector<TSize>& sizes : sets)
        {
            TFill f = PackIntoPages(sizes);
            total.pages += f.pages;
            total.usedArea += f.usedArea;
            total.fullPages += f.fullPages;
            total.fullPageArea += f.fullPageArea;
        }
        benchmark::DoNotOptimize(total);
    }
    const double page = double(kPageSide) * kPageSide;
    state.counters["fill_pct"] =
        total.fullPages ? 100.0 * double(total.fullPageArea) / (page * total.fullPages) : 0;
    state.counters["overall_pct"] = 100.0 * double(total.usedArea) / (page * total.pages);
    state.counters["pages_per_set"] = double(total.pages) / double(sets.size());
    state.counters["closed_pages"] = total.fullPages;
}
BENCHMARK(BM_PackGameArtIntoPages)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace KV50
