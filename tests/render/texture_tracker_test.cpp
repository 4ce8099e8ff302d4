/*
 * These tests cover the texture tracker, a list of textures from least to most recently drawn
 * whose device bytes (device width x height x 4) are held within a budget read from the
 * "virtualvram" setting. Touch moves a texture to the newest end and adds its bytes to a per-frame
 * total. While the list is over budget, Touch evicts from the oldest end and releases the
 * tracker's reference. Proxies and animations are counted as the page they show. Refresh starts a
 * frame: it zeroes the frame bytes, rereads the budget and empties the list when the budget has
 * changed.
 */
#include "render/texture_tracker.h"

#include "core/settings.h"
#include "device_test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace KV50;
using namespace KV50::test;

namespace
{

// A surface texture as the tracker measures it: by its device size only.
std::shared_ptr<TFakeTexture> Surface(int32_t deviceWidth, int32_t deviceHeight)
{
    // The 1 x 1 size plays no part in the count; only deviceWidth and deviceHeight are weighed, so
    // Surface(1024, 1024) weighs 4,194,304 bytes.
    auto texture = std::make_shared<TFakeTexture>(1, 1);
    texture->deviceWidth = deviceWidth;
    texture->deviceHeight = deviceHeight;
    return texture;
}

std::shared_ptr<TFakeTexture> Region(const TTexturePtr& page)
{
    auto region = std::make_shared<TFakeTexture>(1, 1);
    // As a proxy, Touch tracks the shown page in its place, so several regions of one page make a
    // single entry.
    region->proxy = true;
    region->shown = page;
    return region;
}

// Touch asks the animation for its current frame and tracks that frame's page when the frame is a
// region.
class TFakeAnimation : public TFakeTexture, public TFrameTextureSource
{
public:
    TFakeAnimation() : TFakeTexture(1, 1) {}
    TTexturePtr GetCurrentFrameTexture() override { return frame; }
    TTexturePtr frame;
};

class TextureTrackerTest : public testing::Test
{
protected:
    void SetUp() override { SetBudget("54525952"); }
    void TearDown() override { ClearSettings(); }

    // The tracker picks up a new setting value only at Refresh, which the budget-change test
    // relies on.
    void SetBudget(const char* value)
    {
        SetSetting("virtualvram", value);
        tracker.Refresh();
    }

    // The returned order runs from least to most recently drawn, so back() is the newest entry.
    std::vector<const TTexture*> Order() const
    {
        std::vector<const TTexture*> order;
        for (auto& texture : tracker.GetOrder())
        {
            order.push_back(texture.get());
        }
        return order;
    }

    TTextureTracker tracker;
};

// 54,525,952 is 13 x 4,194,304, so thirteen 1024 x 1024 surfaces fill the budget exactly and a
// fourteenth forces one eviction.
TEST_F(TextureTrackerTest, ThirteenTexturesFillTheDefaultBudgetAndTheFourteenthEvicts)
{
    EXPECT_EQ(tracker.GetBudget(), 54525952);
    std::vector<std::shared_ptr<TFakeTexture>> textures;
    for (int i = 0; i < 14; ++i)
    {
        textures.push_back(Surface(1024, 1024));
    }
    for (int i = 0; i < 13; ++i)
    {
        tracker.Touch(textures[size_t(i)]);
    }
    EXPECT_EQ(tracker.GetCount(), 13);
    EXPECT_EQ(tracker.GetUsedBytes(), 54525952);
    EXPECT_EQ(tracker.GetFrameBytes(), 54525952);

    // Drawing the oldest again makes the second one the least recently drawn.
    tracker.Touch(textures[0]);
    EXPECT_EQ(Order().back(), textures[0].get());
    tracker.Touch(textures[13]);
    EXPECT_EQ(tracker.GetCount(), 13);
    EXPECT_FALSE(tracker.Contains(textures[1].get()));
    EXPECT_TRUE(tracker.Contains(textures[0].get()));
    EXPECT_EQ(tracker.GetUsedBytes(), 54525952);
    EXPECT_EQ(textures[1].use_count(), 1); // the tracker let go of it
    // Frame bytes count every touch in the frame, including textures that were evicted: 14 x
    // 4,194,304, even though 13 remain.
    EXPECT_EQ(tracker.GetFrameBytes(), 14 * 4194304);

    tracker.Refresh();
    EXPECT_EQ(tracker.GetFrameBytes(), 0);
    EXPECT_EQ(tracker.GetCount(), 13); // the same budget keeps the contents
}

TEST_F(TextureTrackerTest, TouchingTheNewestAgainChangesNothing)
{
    auto a = Surface(64, 64);
    auto b = Surface(32, 32);
    tracker.Touch(a);
    tracker.Touch(b);
    tracker.Touch(b);
    EXPECT_EQ(Order(), (std::vector<const TTexture*>{a.get(), b.get()}));
    EXPECT_EQ(tracker.GetFrameBytes(), 64 * 64 * 4 + 32 * 32 * 4);
    tracker.Touch(nullptr);
    EXPECT_EQ(tracker.GetCount(), 2);
}

TEST_F(TextureTrackerTest, TextureLargerThanTheBudgetEntersCountsAndLeaves)
{
    auto small = Surface(16, 16);
    auto huge = Surface(4096, 4096);
    tracker.Touch(small);
    // 4096 x 4096 x 4 = 67,108,864 bytes, which alone exceeds 54,525,952, so eviction empties the
    // list and then removes the newcomer too.
    tracker.Touch(huge);
    // Everything older leaves first, then the newcomer itself.
    EXPECT_EQ(tracker.GetCount(), 0);
    EXPECT_EQ(tracker.GetUsedBytes(), 0);
    EXPECT_EQ(tracker.GetFrameBytes(), 16 * 16 * 4 + 4096 * 4096 * 4);
    EXPECT_EQ(huge.use_count(), 1);
}

TEST_F(TextureTrackerTest, ABudgetChangeEmptiesTheTrackerAtTheNextFrame)
{
    auto a = Surface(256, 256);
    tracker.Touch(a);
    SetSetting("virtualvram", "1000000");
    EXPECT_EQ(tracker.GetCount(), 1); // nothing happens before the frame starts
    tracker.Refresh();
    EXPECT_EQ(tracker.GetBudget(), 1000000);
    EXPECT_EQ(tracker.GetCount(), 0);
    EXPECT_EQ(tracker.GetUsedBytes(), 0);

    // An absent or unreadable setting is a budget of 0: every texture leaves at once.
    for (const char* value : {"", "lots"})
    {
        SCOPED_TRACE(value);
        // The budget is set to 1000 first, so the value that follows counts as a change and the
        // list is emptied.
        SetBudget("1000");
        SetBudget(value);
        EXPECT_EQ(tracker.GetBudget(), 0);
        tracker.Touch(a);
        EXPECT_EQ(tracker.GetCount(), 0);
        EXPECT_EQ(tracker.GetFrameBytes(), 256 * 256 * 4);
    }
    ClearSettings();
    tracker.Refresh();
    EXPECT_EQ(tracker.GetBudget(), 0);

    // Clearing keeps budget and frame bytes.
    SetBudget("54525952");
    tracker.Touch(a);
    tracker.Clear();
    EXPECT_EQ(tracker.GetCount(), 0);
    EXPECT_EQ(tracker.GetUsedBytes(), 0);
    EXPECT_EQ(tracker.GetFrameBytes(), 256 * 256 * 4);
    EXPECT_EQ(tracker.GetBudget(), 54525952);
}

TEST_F(TextureTrackerTest, ProxiesAndAnimationsCountAsThePageTheyShow)
{
    auto page = Surface(512, 512);
    auto region = Region(page);
    auto otherRegion = Region(page);
    tracker.Touch(region);
    tracker.Touch(page);
    tracker.Touch(otherRegion);
    EXPECT_EQ(Order(), std::vector<const TTexture*>{page.get()});
    EXPECT_EQ(tracker.GetFrameBytes(), 512 * 512 * 4);

    auto otherPage = Surface(128, 128);
    auto animation = std::make_shared<TFakeAnimation>();
    animation->frame = Region(otherPage);
    tracker.Touch(animation);
    EXPECT_EQ(Order(), (std::vector<const TTexture*>{page.get(), otherPage.get()}));

    // An animation whose frame is no region, or that has no frame, keeps nothing resident.
    animation->frame = Surface(64, 64);
    tracker.Touch(animation);
    animation->frame = nullptr;
    tracker.Touch(animation);
    EXPECT_EQ(tracker.GetCount(), 2);
    EXPECT_EQ(tracker.GetFrameBytes(), 512 * 512 * 4 + 128 * 128 * 4);

    // A texture without a device texture is kept but weighs nothing.
    auto empty = Surface(0, 0);
    tracker.Touch(empty);
    EXPECT_EQ(tracker.GetCount(), 3);
    EXPECT_EQ(tracker.GetUsedBytes(), 512 * 512 * 4 + 128 * 128 * 4);
}

TEST_F(TextureTrackerTest, AnEntryLeavesWithTheSizeItEnteredWith)
{
    // Bytes are recorded on entry and the same amount is subtracted on eviction. Here grows enters
    // at 262,144 bytes and next adds 4,194,304, which puts the total over budget. grows then
    // leaves with its 262,144 bytes, so used bytes are exactly 4,194,304.
    SetBudget("4194304");
    auto grows = Surface(256, 256);
    tracker.Touch(grows);
    // Its device texture is re-made larger while it is listed.
    grows->deviceWidth = 1024;
    grows->deviceHeight = 512;
    auto next = Surface(1024, 1024);
    tracker.Touch(next);
    EXPECT_FALSE(tracker.Contains(grows.get()));
    EXPECT_EQ(tracker.GetUsedBytes(), 4194304);
    tracker.Clear();
    EXPECT_EQ(tracker.GetUsedBytes(), 0);

    // And the other way round: shrinking does not leave bytes behind.
    auto shrinks = Surface(1024, 1024);
    tracker.Touch(shrinks);
    shrinks->deviceWidth = 16;
    shrinks->deviceHeight = 16;
    // shrinks entered at 4,194,304, equal to the budget. The 512 x 512 surface adds 1,048,576
    // bytes, and shrinks leaves with its entry size, so 1,048,576 bytes remain.
    tracker.Touch(Surface(512, 512));
    EXPECT_EQ(tracker.GetCount(), 1);
    EXPECT_EQ(tracker.GetUsedBytes(), 512 * 512 * 4);
}

TEST_F(TextureTrackerTest, FrameBytesSaturateInsteadOfWrapping)
{
    // With a budget of 0, every touched texture leaves at once, so used bytes stay 0 while frame
    // bytes keep growing.
    SetBudget("0");
    for (int i = 0; i < 3; ++i)
    {
        // Each surface is 16384 x 16384 x 4 = 1,073,741,824 bytes. Three of them exceed
        // 2,147,483,647, so the frame total clamps at that value.
        tracker.Touch(Surface(16384, 16384)); // 1 GiB each
    }
    EXPECT_EQ(tracker.GetFrameBytes(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(tracker.GetUsedBytes(), 0);
}

TEST(TextureTrackerInstanceTest, OneTrackerForTheProcess)
{
    EXPECT_NE(TTextureTracker::Instance(), nullptr);
    EXPECT_EQ(TTextureTracker::Instance(), TTextureTracker::Instance());
}

} // namespace
