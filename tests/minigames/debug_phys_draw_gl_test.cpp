// The world's debug drawing on the OpenGL device without a display: its vertices lie at depth 1, the
// far end of the 2D projection, and must still be drawn (a half-transparent fan with its outline over
// a black screen).

#include "game/minigames/debug_phys_draw_effect.h"
#include "render/device/gl/pixel_image.h"
#include "render/device_test_support.h"
#include "render/gl_test_support.h"
#include "render/renderer.h"
#include "support/gl_required.h"
#include "tools/support/renderer_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace KV50
{
namespace
{

class DebugPhysDrawGlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        why = test::OpenTestGl(window, gl, 256, 256, "debug draw test");
        if (!why.empty()) KV_NO_GL_CONTEXT(why);
        graphics.device = gl.get();
        renderer = StartRenderer(graphics, 256, 256);
    }
    void TearDown() override
    {
        if (!renderer) return;
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    TGlWindow window;
    std::shared_ptr<TGlDevice> gl;
    std::string why;
    test::TFakePlatform graphics;
    TRenderer* renderer = nullptr;
};

TEST_F(DebugPhysDrawGlTest, AFanAtDepthOneIsDrawnWithItsOutline)
{
    GDebugPhysDrawEffect effect;
    effect.SetScale(128.0f);
    // A square from 64 to 192 px, drawn green.
    const TVec2 square[4] = {{0.5f, 0.5f}, {1.5f, 0.5f}, {1.5f, 1.5f}, {0.5f, 1.5f}};
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    renderer->FillRect(TRect(0, 0, 256, 256), TColor(0.0f, 0.0f, 0.0f, 1.0f));
    effect.DrawSolidPolygon(square, 4, TColor{0.0f, 1.0f, 0.0f, 1.0f});
    renderer->End2d();
    renderer->EndDraw();
    TPixelImage image;
    ASSERT_TRUE(gl->ReadBackBuffer(image));
    auto green = [&](int x, int y) { return int(image.At(x, y)[1]); };
    auto red = [&](int x, int y) { return int(image.At(x, y)[0]); };
    // Half the green inside, nothing outside.
    EXPECT_NEAR(green(128, 128), 128, 8);
    EXPECT_EQ(red(128, 128), 0);
    EXPECT_EQ(green(20, 20), 0);
    EXPECT_EQ(green(230, 128), 0);
    // The outline in full along the top edge.
    int brightest = 0;
    for (int y = 62; y <= 66; ++y)
        brightest = std::max(brightest, green(128, y));
    EXPECT_GT(brightest, 200);
}

} // namespace
} // namespace KV50
