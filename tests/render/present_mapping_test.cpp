// The window's picture and the pointer go through one transform: the game's 1024 x 768 picture is
// scaled to the window keeping its shape (bars at the sides or at the top and bottom), and a window point
// lands on the back-buffer pixel drawn under it, for any window size, a high-density drawable, and a
// picture inside a back buffer that took the desktop's shape.

#include "render/device/gl/present_mapping.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace KV50
{
namespace
{

const TRect kGame(0, 0, 1024, 768);

struct TSize
{
    int width = 0;
    int height = 0;
};

// A window point and the back-buffer pixel it lands on.
struct TLanding
{
    int windowX, windowY;
    int x, y;
};

void ExpectMapping(const char* name, const TRect& picture, TSize window, TSize drawable, const TRect& target,
                   std::initializer_list<TLanding> landings)
{
    SCOPED_TRACE(name);
    const TPresentMapping mapping(picture, window.width, window.height, drawable.width, drawable.height);
    ASSERT_TRUE(mapping.IsValid());
    EXPECT_EQ(mapping.GetTarget(), target);
    for (const TLanding& landing : landings)
    {
        int x = landing.windowX, y = landing.windowY;
        mapping.WindowToBackBuffer(x, y);
        EXPECT_EQ(x, landing.x) << "window point " << landing.windowX << "," << landing.windowY;
        EXPECT_EQ(y, landing.y) << "window point " << landing.windowX << "," << landing.windowY;
    }
    // A picture point shown in the window comes back to itself, give or take the pixel a smaller window
    // merges it with.
    if (target.Width() < 4) return;
    const int slack = target.Width() < picture.Width() ? 1 : 0;
    for (const auto& [px, py] :
         {std::pair{picture.left, picture.top}, std::pair{picture.left + 517, picture.top + 301},
          std::pair{picture.right - 1, picture.bottom - 1}})
    {
        int x = px, y = py;
        mapping.BackBufferToWindow(x, y);
        mapping.WindowToBackBuffer(x, y);
        EXPECT_NEAR(x, px, slack);
        EXPECT_NEAR(y, py, slack);
    }
}

TEST(PresentMappingTest, WindowPointsLandOnThePixelsShownUnderThem)
{
    ExpectMapping("the picture's own size", kGame, {1024, 768}, {1024, 768}, TRect(0, 0, 1024, 768),
                  {{0, 0, 0, 0}, {512, 384, 512, 384}, {1023, 767, 1023, 767}});
    ExpectMapping("1280 x 1024: bars above and below", kGame, {1280, 1024}, {1280, 1024},
                  TRect(0, 32, 1280, 992),
                  {{0, 32, 0, 0}, {640, 512, 512, 384}, {1279, 991, 1023, 767}, {640, 10, 512, -18}});
    ExpectMapping("800 x 600: smaller", kGame, {800, 600}, {800, 600}, TRect(0, 0, 800, 600),
                  {{0, 0, 0, 0}, {400, 300, 512, 384}, {799, 599, 1023, 767}});
    ExpectMapping("1920 x 1080: bars at the sides", kGame, {1920, 1080}, {1920, 1080},
                  TRect(240, 0, 1680, 1080),
                  {{240, 0, 0, 0}, {960, 540, 512, 384}, {1679, 1079, 1023, 767}, {100, 540, -100, 384}});
    ExpectMapping("the game's picture in a back buffer of a 1280 x 1024 desktop, in a window that stayed "
                  "1024 x 768",
                  TRect(0, 25, 1024, 793), {1024, 768}, {1024, 768}, TRect(0, 0, 1024, 768),
                  {{0, 0, 0, 25}, {512, 384, 512, 409}, {1023, 767, 1023, 792}});
    ExpectMapping("a drawable of twice the window's points", kGame, {1024, 768}, {2048, 1536},
                  TRect(0, 0, 2048, 1536), {{0, 0, 0, 0}, {512, 384, 512, 384}, {1023, 767, 1023, 767}});
    ExpectMapping("1 x 1", kGame, {1, 1}, {1, 1}, TRect(0, 0, 1, 1), {{0, 0, 512, 384}});
    ExpectMapping("8000 x 8000", kGame, {8000, 8000}, {8000, 8000}, TRect(0, 1000, 8000, 7000),
                  {{4000, 4000, 512, 384}, {7999, 6999, 1023, 767}, {0, 0, 0, -128}});
}

TEST(PresentMappingTest, NothingIsShownInAnEmptyWindowAndPointsPassUnchanged)
{
    for (const TSize size : {TSize{0, 0}, TSize{0, 768}, TSize{1024, 0}})
    {
        const TPresentMapping mapping(kGame, size.width, size.height, size.width, size.height);
        EXPECT_FALSE(mapping.IsValid());
        int x = 7, y = 9;
        mapping.WindowToBackBuffer(x, y);
        mapping.BackBufferToWindow(x, y);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 9);
    }
    EXPECT_FALSE(TPresentMapping(TRect(), 800, 600, 800, 600).IsValid());
}

} // namespace
} // namespace KV50
