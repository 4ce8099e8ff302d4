// The progress bar of the loading screens: the filled fraction of its range, the front picture's
// width and offset from it, the size taken from the back picture, and the callback on changes.

#include "game/flow/frontend/progress_bar.h"

#include "render/device_test_support.h"
#include "support/dialog_fixture.h"
#include "ui/image.h"

#include <gtest/gtest.h>

#include <string>

namespace KV50
{
namespace
{

// Registers the ProgressBar window type so that the Lua MakeDialog can build one, and provides two
// 300x24 fake textures named "back" and "front".
class ProgressBarTest : public Test::TDialogFixture
{
protected:
    ProgressBarTest()
    {
        manager.RegisterWindowType("ProgressBar", &TProgressBar::Create);
        shelf.textures["back"] = std::make_shared<test::TFakeTexture>(300, 24);
        shelf.textures["front"] = std::make_shared<test::TFakeTexture>(300, 24);
    }

    TProgressBar* Make(const std::string& fields)
    {
        // Pushes a modal dialog holding a bar named "bar" with the given fields; the result is
        // null if the bar was not built.
        Run("PushModal('dialog'); MakeDialog { ProgressBar { name = 'bar', " + fields + " } }");
        return static_cast<TProgressBar*>(manager.GetTopModal()->FindChild("bar", -1));
    }

    KV50::Test::TTextureShelf shelf;
};

TEST_F(ProgressBarTest, TheFrontPictureIsTheFilledShareOfTheWidthAtItsOffset)
{
    struct TCase
    {
        float minimum;
        float maximum;
        float value;
        int32_t width;
        int32_t front;
    };
    // The front width is width * (value - min) / (max - min), clamped to 0..width. For example, 25
    // of 0..100 at width 200 gives 50, 15 of 10..20 at width 90 gives 45, and 33.3 of 0..100 at
    // width 100 gives 33. On the empty range 50..50, a value at the minimum fills the bar fully
    // and a value below it leaves it empty.
    const TCase cases[] = {
        {0, 100, 25, 200, 50},  {0, 100, -5, 200, 0},    {0, 100, 150, 200, 200}, {0, 100, 33.3f, 100, 33},
        {50, 50, 50, 200, 200}, {50, 50, 49.9f, 200, 0}, {10, 20, 15, 90, 45},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.value) + " of " + std::to_string(c.minimum) + ".." +
                     std::to_string(c.maximum));
        TProgressBar* bar = Make(
            "x = 20, y = 30, w = " + std::to_string(c.width) +
            ", h = 16, Foreground = 'front', dX = 3.7, dY = -2.2, MinRange = " + std::to_string(c.minimum) +
            ", MaxRange = " + std::to_string(c.maximum) + ", Value = " + std::to_string(c.value));
        ASSERT_NE(bar, nullptr);
        const TImage& front = bar->GetLayer(TProgressBar::kForeground);
        // dX 3.7 and dY -2.2 give the offset (3, -2); the bar's x and y do not enter the
        // rectangle, and height 16 puts the bottom at -2 + 16 = 14.
        EXPECT_EQ(front.GetRect(), TRect(3, -2, 3 + c.front, 14)) << "the size comes from the style";
        // Changing the value later refreshes the same way.
        bar->SetValue(c.maximum);
        // At the maximum, the front covers the whole width.
        EXPECT_EQ(front.GetWidth(), c.width);
    }
}

TEST_F(ProgressBarTest, ABarWithoutASizeTakesItsBackPictureAndThePicturesStackBackToFront)
{
    // With no w, h or range given, the bar takes 300x24 from "back" and a default maximum of 100,
    // so 50 fills 150 of 300.
    TProgressBar* bar = Make("Background = 'back', Foreground = 'front', Custom = 'nowhere', Value = 50");
    EXPECT_STREQ(bar->GetClassName(), "TProgressBar");
    EXPECT_TRUE(bar->IsKindOf(TCustomProgressBar::ClassId()));
    EXPECT_EQ(bar->GetWidth(), 300);
    EXPECT_EQ(bar->GetHeight(), 24);
    EXPECT_FLOAT_EQ(bar->GetMaximum(), 100.0f);
    EXPECT_EQ(bar->GetLayer(TProgressBar::kForeground).GetWidth(), 150);
    EXPECT_EQ(bar->GetLayer(TProgressBar::kBackground).GetWidth(), 300);
    // Children list the front first: the foreground draws last.
    ASSERT_EQ(bar->GetChildren().size(), 3u);
    EXPECT_EQ(bar->GetChildren().front(), &bar->GetLayer(TProgressBar::kForeground));
    EXPECT_EQ(bar->GetChildren().back(), &bar->GetLayer(TProgressBar::kBackground));
    // A texture that does not resolve leaves its picture empty.
    EXPECT_EQ(bar->GetLayer(TProgressBar::kCustom).GetTexture(), nullptr);

    static int calls = 0;
    // The counter is static because the callback is a capture-free lambda.
    bar->SetChangeCallback([](TCustomProgressBar*) { ++calls; });
    bar->SetValue(75);
    bar->SetRange(0, 150);
    // The two changes together produce one callback; 75 of 0..150 still fills 150 of 300.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(bar->GetLayer(TProgressBar::kForeground).GetWidth(), 150);
}

} // namespace
} // namespace KV50
