#include "render/rect_packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace KV50
{
namespace
{

struct TSize
{
    int32_t w;
    int32_t h;
};

// Owns image records of the given sizes and packs them.
class PackerFixture : public ::testing::Test
{
protected:
    void Make(const std::vector<TSize>& sizes)
    {
        owned.clear();
        images.clear();
        for (const TSize& s : sizes)
        {
            owned.push_back(std::make_unique<TImageInfo>(0, 0, s.w, s.h));
            images.push_back(owned.back().get());
        }
    }
    uint32_t Pack(const TRect& bounds) { return PackRectangles(bounds, images); }
    TImageInfo& Record(size_t i) { return *owned[i]; }

    std::vector<std::unique_ptr<TImageInfo>> owned;
    std::vector<TImageInfo*> images;
};

TRect RectOf(const TImageInfo& image)
{
    return TRect(image.left, image.top, image.right, image.bottom);
}

// One image into a page: where it lands and whether it lies turned.
struct TSingleCase
{
    const char* what;
    TRect bounds;
    TSize size;
    bool placed;
    TRect at;
    bool rotated;
};

TEST_F(PackerFixture, SingleImagePlacement)
{
    const TSingleCase cases[] = {
        // 100 > 6/10 of 128: vertical cut at 100, then a horizontal cut at 50.
        {"wide image, 6/10 rule", {0, 0, 128, 64}, {100, 50}, true, {0, 0, 100, 50}, false},
        {"tall image ends turned", {0, 0, 128, 64}, {50, 100}, true, {0, 0, 100, 50}, true},
        {"exact fit at the root", {0, 0, 128, 64}, {128, 64}, true, {0, 0, 128, 64}, false},
        {"turned fit at the root", {0, 0, 128, 64}, {64, 128}, true, {0, 0, 128, 64}, true},
        // 60 is not above 6/10 of 128 (76) but is above 6/10 of 64 (38): a horizontal cut at
        // 60, then a vertical one at 40 leaves a 40 x 60 node, which takes the image turned.
        {"horizontal cut by the 6/10 rule", {0, 0, 128, 64}, {60, 40}, true, {0, 0, 40, 60}, true},
        // The rule's edge in a 128 x 100 page: 6/10 of 128 rounds down to 76.
        {"77 is above 76: vertical cut", {0, 0, 128, 100}, {77, 30}, true, {0, 0, 77, 30}, false},
        {"76 is not: the height rule cuts, turned", {0, 0, 128, 100}, {76, 30}, true, {0, 0, 30, 76}, true},
        // 30 is above neither: the longer node side (width) is cut.
        {"small image, cut along the wider side", {0, 0, 128, 64}, {30, 20}, true, {0, 0, 30, 20}, false},
        {"offset bounds", {10, 20, 138, 84}, {100, 50}, true, {10, 20, 110, 70}, false},
        {"longer side above both bounds sides", {0, 0, 128, 64}, {129, 10}, false, {0, 0, 129, 10}, false},
        // 100 fits the width, but 70 is taller than the page: split, then refused.
        {"too tall for the page", {0, 0, 128, 64}, {100, 70}, false, {0, 0, 100, 70}, false},
        {"zero-sized image", {0, 0, 128, 64}, {0, 0}, true, {0, 0, 0, 0}, false},
    };
    for (const TSingleCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Make({c.size});
        EXPECT_EQ(Pack(c.bounds), c.placed ? 1u : 0u);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(RectOf(Record(0)), c.at);
        EXPECT_EQ(Record(0).rotated, c.rotated);
    }
}

TEST_F(PackerFixture, GapLeavesSecondSquareNoRoom)
{
    Make({{64, 64}, {64, 64}});
    EXPECT_EQ(Pack({0, 0, 128, 64}), 1u);
    // Equal sizes: the later record is taken first (largest from the end of a stable sort).
    EXPECT_EQ(images[0], &Record(1));
    EXPECT_EQ(RectOf(Record(1)), TRect(0, 0, 64, 64));
    // The rest (65, 0, 128, 64) is one column short.
    EXPECT_EQ(images[1], &Record(0));
    EXPECT_EQ(RectOf(Record(0)), TRect(0, 0, 64, 64));
}

TEST_F(PackerFixture, EqualSizesGoInReverseInputOrder)
{
    // One column: each record lands below the one inserted before it. The sort is stable, so
    // the layout of equal records is the same on every run.
    Make(std::vector<TSize>(100, TSize{8, 8}));
    EXPECT_EQ(Pack({0, 0, 8, 900}), 100u);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(Record(size_t(i)).top, (99 - i) * 9) << "record " << i;
        EXPECT_EQ(images[size_t(i)], &Record(size_t(99 - i)));
    }
}

TEST_F(PackerFixture, NeighboursKeepOnePixelGap)
{
    Make({{63, 64}, {64, 64}});
    EXPECT_EQ(Pack({0, 0, 128, 64}), 2u);
    EXPECT_EQ(RectOf(Record(1)), TRect(0, 0, 64, 64));
    EXPECT_EQ(RectOf(Record(0)), TRect(65, 0, 128, 64));

    Make({{40, 20}, {40, 20}});
    EXPECT_EQ(Pack({0, 0, 40, 41}), 2u);
    EXPECT_EQ(RectOf(Record(1)), TRect(0, 0, 40, 20));
    EXPECT_EQ(RectOf(Record(0)), TRect(0, 21, 40, 41));
    // Without the spare row the second one does not fit.
    Make({{40, 20}, {40, 20}});
    EXPECT_EQ(Pack({0, 0, 40, 40}), 1u);
}

TEST_F(PackerFixture, ResultIsPlacedInPreOrderThenRejectedInOrder)
{
    // Insertion order (largest first): 200 and 150 rejected, then 100x50 at the top left, which
    // leaves a 100 x 13 strip below it and a 27 x 64 column right of it. 27x60 fails in the strip
    // and lands in the column; 27x10 and 20x13 go into the strip. Tree pre-order lists the strip
    // (first child of the root) before the column (second child).
    Make({{27, 10}, {200, 5}, {20, 13}, {100, 50}, {150, 1}, {27, 60}});
    EXPECT_EQ(Pack({0, 0, 128, 64}), 4u);
    const std::vector<TImageInfo*> expected{&Record(3), &Record(0), &Record(2),
                                            &Record(5), &Record(1), &Record(4)};
    EXPECT_EQ(images, expected);
    EXPECT_EQ(RectOf(Record(3)), TRect(0, 0, 100, 50));
    EXPECT_EQ(RectOf(Record(0)), TRect(0, 51, 27, 61));
    EXPECT_EQ(RectOf(Record(2)), TRect(28, 51, 48, 64));
    EXPECT_EQ(RectOf(Record(5)), TRect(101, 0, 128, 60));
}

TEST_F(PackerFixture, RejectedRecordsKeepRectangleAndFlag)
{
    Make({{300, 20}});
    Record(0).left = 7;
    Record(0).top = 9;
    Record(0).right = 307;
    Record(0).bottom = 29;
    Record(0).rotated = true;
    EXPECT_EQ(Pack({0, 0, 128, 64}), 0u);
    EXPECT_EQ(RectOf(Record(0)), TRect(7, 9, 307, 29));
    EXPECT_TRUE(Record(0).rotated);
}

TEST_F(PackerFixture, PlacedRecordTellsWhetherItWasTurned)
{
    // A record handed in flagged as turned but placed straight reads as not turned.
    Make({{128, 64}});
    Record(0).rotated = true;
    EXPECT_EQ(Pack({0, 0, 128, 64}), 1u);
    EXPECT_FALSE(Record(0).rotated);
}

TEST_F(PackerFixture, BadInputPlacesNothingAndKeepsEveryRecord)
{
    // Reversed bounds.
    Make({{10, 10}, {20, 20}});
    EXPECT_EQ(Pack({100, 0, 0, 64}), 0u);
    EXPECT_EQ(images, (std::vector<TImageInfo*>{&Record(1), &Record(0)}));

    // A reversed record reads as enormous and never fits; a null entry stays at the end.
    Make({{-5, 10}, {10, 10}});
    images.insert(images.begin(), nullptr);
    EXPECT_EQ(Pack({0, 0, 128, 64}), 1u);
    EXPECT_EQ(images, (std::vector<TImageInfo*>{&Record(1), &Record(0), nullptr}));

    // Bounds reaching across the whole int range still cut inside themselves.
    Make({{100, 50}, {30, 30}});
    EXPECT_EQ(Pack({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}), 2u);
    EXPECT_EQ(RectOf(Record(0)), TRect(INT32_MIN, INT32_MIN, INT32_MIN + 100, INT32_MIN + 50));

    // An empty list is fine.
    Make({});
    EXPECT_EQ(Pack({0, 0, 128, 64}), 0u);
    EXPECT_TRUE(images.empty());
}

// Kinds of records go through the same packer and come back as their kind, reordered.
TEST(PackRectanglesOfKind, ReordersDerivedRecords)
{
    struct TNamedInfo : TImageInfo
    {
        TNamedInfo(int32_t w, int32_t h, const char* n) : TImageInfo(0, 0, w, h), name(n) {}
        const char* name;
    };
    TNamedInfo big(100, 50, "big"), small(20, 10, "small"), huge(500, 500, "huge");
    std::vector<TNamedInfo*> records{&small, &huge, &big};
    EXPECT_EQ(PackRectangles(TRect(0, 0, 128, 64), records), 2u);
    EXPECT_EQ(records, (std::vector<TNamedInfo*>{&big, &small, &huge}));
    EXPECT_STREQ(records[1]->name, "small");
}

TEST(ComparePackSize, OrdersByLongerThenShorterSide)
{
    TImageInfo a(0, 0, 10, 50), b(0, 0, 50, 20), c(0, 0, 60, 1), d(0, 0, 20, 50);
    EXPECT_TRUE(ComparePackSize(&a, &b)); // 50 = 50, 10 < 20
    EXPECT_FALSE(ComparePackSize(&b, &a));
    EXPECT_TRUE(ComparePackSize(&b, &c));  // 50 < 60
    EXPECT_FALSE(ComparePackSize(&b, &d)); // equivalent both ways
    EXPECT_FALSE(ComparePackSize(&d, &b));
    EXPECT_TRUE(ComparePackSize(nullptr, &a));
    EXPECT_FALSE(ComparePackSize(&a, nullptr));
}

TEST(PackNode, FailedDescentLeavesFreeSplitsForLaterImages)
{
    // 100x70 splits the 128x64 root, then fails: the first child (0, 0, 100, 64) stays free.
    TPackNode root(0, 0, 128, 64);
    TImageInfo tall(0, 0, 100, 70);
    EXPECT_EQ(root.Insert(&tall), nullptr);
    ASSERT_TRUE(root.first && root.second);
    TImageInfo fits(0, 0, 100, 64);
    TPackNode* node = root.Insert(&fits);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node, root.first.get());
    EXPECT_EQ(RectOf(fits), TRect(0, 0, 100, 64));
    // A node with an image takes nothing more.
    TImageInfo again(0, 0, 100, 64);
    EXPECT_EQ(root.Insert(&again), nullptr);
}

// Randomised layouts: every placed image stays inside the page, keeps its size (turned or not)
// and is at least one pixel away from every other.
TEST_F(PackerFixture, RandomLayoutsAreDisjointWithGaps)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<int32_t> side(1, 300);
    for (int round = 0; round < 20; ++round)
    {
        std::vector<TSize> sizes(150);
        for (TSize& s : sizes)
            s = {side(random), side(random)};
        Make(sizes);
        const TRect page(0, 0, 1024, 512);
        const uint32_t placed = Pack(page);
        ASSERT_GT(placed, 0u);
        for (uint32_t i = 0; i < placed; ++i)
        {
            const TImageInfo& a = *images[i];
            const size_t index = size_t(
                std::find_if(owned.begin(), owned.end(), [&](const auto& p) { return p.get() == &a; }) -
                owned.begin());
            const TSize want = sizes[index];
            EXPECT_EQ(a.GetWidth(), uint32_t(a.rotated ? want.h : want.w));
            EXPECT_EQ(a.GetHeight(), uint32_t(a.rotated ? want.w : want.h));
            EXPECT_TRUE(a.left >= page.left && a.top >= page.top && a.right <= page.right &&
                        a.bottom <= page.bottom);
            for (uint32_t j = i + 1; j < placed; ++j)
            {
                const TImageInfo& b = *images[j];
                // Grown by one pixel, a still must not overlap b.
                const bool apart = a.right + 1 <= b.left || b.right + 1 <= a.left || a.bottom + 1 <= b.top ||
                                   b.bottom + 1 <= a.top;
                EXPECT_TRUE(apart) << "records " << i << " and " << j;
            }
        }
        for (size_t i = placed; i < images.size(); ++i)
            EXPECT_FALSE(images[i]->rotated);
    }
}

} // namespace
} // namespace KV50
