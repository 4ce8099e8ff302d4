// The renderer on the OpenGL device, headless: a frame of several hundred textured sprites in the
// blend modes the game uses, inside stacked clip rectangles and viewports, plus a render-target
// texture drawn into the frame, compared with a golden picture.

#include "render/renderer.h"

#include "core/settings.h"
#include "device_test_support.h"
#include "gl_test_support.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "render/effect.h"
#include "render/vertex_array.h"
#include "support/golden.h"
#include "tools/support/renderer_start.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace KV50::test
{
namespace
{

constexpr int kWidth = 320;
constexpr int kHeight = 240;

std::string GoldenPath(const std::string& name)
{
    return std::string(KV_TEST_DATA_DIR) + "/golden/" + name;
}

// Writes 0xAARRGGBB pixels into level 0 of the texture's device texture.
void Fill(TFakeTexture& texture, const std::function<uint32_t(int x, int y)>& pixel)
{
    TDevLockedRect locked;
    ASSERT_EQ(DEV_OK, texture.GetDeviceTexture()->LockRect(0, &locked, nullptr, 0));
    for (int y = 0; y < texture.height; ++y)
    {
        // Rows are stepped by the locked Pitch in bytes rather than width × 4, because the locked
        // surface may pad its rows. The base pointer is cast to bytes before the offset is added.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < texture.width; ++x)
        {
            row[x] = pixel(x, y);
        }
    }
    // Level 0 is unlocked only after every row has been written. The ASSERT, like the one on the
    // lock, returns from Fill alone when it fails.
    ASSERT_EQ(DEV_OK, texture.GetDeviceTexture()->UnlockRect(0));
}

class GlRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A non-empty reason means no GL context could be opened, and it is handed to
        // KV_NO_GL_CONTEXT.
        if (std::string why = OpenTestGl(window, device, kWidth, kHeight, "gl renderer test"); !why.empty())
            KV_NO_GL_CONTEXT(why);

        // The fake platform must already point at the device when StartRenderer runs, since the
        // renderer is started through it.
        platform.device = device.get();
        renderer = StartRenderer(platform, kWidth, kHeight);
    }

    void TearDown() override
    {
        // Teardown runs in reverse: the renderer singleton is destroyed and unlinked from the
        // platform before the device pointer is released.
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
        device.reset();
    }

    std::shared_ptr<TFakeTexture> MakeTexture(int size, bool target,
                                              const std::function<uint32_t(int, int)>& pixel = nullptr)
    {
        auto texture = std::make_shared<TFakeTexture>(size, size);
        // With target set, the device texture is a render target. Without a pixel function it is
        // left unfilled, which is how the render target further down is made.
        texture->MakeDeviceTexture(*device, size, size, target);
        if (pixel)
        {
            Fill(*texture, pixel);
        }
        return texture;
    }

    // One sprite as a 4-vertex fan in viewport pixels, tinted with 0xAARRGGBB.
    void Sprite(const TTexturePtr& texture, float x, float y, float size, uint32_t argb)
    {
        // Each sprite sets the default effect's texture and then makes its own DrawVertices call,
        // so the blend mode set on that effect carries over from one sprite to the next.
        renderer->GetDefaultEffect()->SetTexture(texture);
        // UVs run 0..1 across the four corners, so the whole texture is stretched over size × size
        // pixels.
        TColourVertex v[4] = {{x, y, 0.1f, TColor32(argb), 0, 0},
                              {x + size, y, 0.1f, TColor32(argb), 1, 0},
                              {x + size, y + size, 0.1f, TColor32(argb), 1, 1},
                              {x, y + size, 0.1f, TColor32(argb), 0, 1}};
        TVertexArray array;
        array.InitFormat2(v, 4);
        renderer->DrawVertices(kPrimTriangleFan, &array);
    }

    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    TFakePlatform platform;
    TRenderer* renderer = nullptr;
};

TEST_F(GlRendererTest, SpritesInStackedClipsAndViewportsMatchTheGolden)
{
    // A checker with a transparent border, a hard-edged ball and a soft glow, 16 x 16 each.
    auto checker = MakeTexture(16, false,
                               [](int x, int y) -> uint32_t
                               {
                                   // Coordinates 0–1 and 14–15 give the 16-pixel checker a 2-pixel
                                   // transparent frame.
                                   if (x < 2 || y < 2 || x > 13 || y > 13)
                                   {
                                       return 0x00000000u;
                                   }
                                   // The checker is made of 4×4 blocks. For example, (5,5) gives
                                   // 1+1, which is even, so it is 0xFFF0D040. (4,8) gives 1+2,
                                   // which is odd, so it is 0xFFE03020.
                                   return ((x / 4 + y / 4) & 1) != 0 ? 0xFFE03020u : 0xFFF0D040u;
                               });
    auto ball = MakeTexture(16, false,
                            [](int x, int y) -> uint32_t
                            {
                                float dx = float(x) - 7.5f;
                                float dy = float(y) - 7.5f;
                                float d = std::sqrt(dx * dx + dy * dy);
                                if (d > 7.5f)
                                {
                                    return 0;
                                }
                                // Red and green fall from about 240 near the centre to 105 at the
                                // rim (255 − 7.5 × 20), while blue stays at 0xFF.
                                uint32_t shade = uint32_t(255.0f - d * 20.0f);
                                return 0xFF000000u | shade << 16 | shade << 8 | 0xFFu;
                            });
    auto glow = MakeTexture(16, false,
                            [](int x, int y) -> uint32_t
                            {
                                float dx = float(x) - 7.5f;
                                float dy = float(y) - 7.5f;
                                // Alpha falls linearly to 0 at a distance of 8 from the centre,
                                // while the colour stays 0xFFC060.
                                float a = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / 8.0f);
                                return uint32_t(a * 255.0f) << 24 | 0x00FFC060u;
                            });

    // Outside the frame: four balls into a render-target texture cleared to transparent black.
    auto target = MakeTexture(64, true);
    ASSERT_TRUE(renderer->BeginRenderTarget(target));
    ASSERT_TRUE(renderer->Begin2d());
    // A fill with alpha 0 clears the target to transparent black before the balls are drawn.
    renderer->FillRect(TRect(0, 0, 64, 64), TColor(0, 0, 0, 0));
    for (int i = 0; i < 4; ++i)
    {
        // The balls start at 4, 18, 32 and 46 and are 24 pixels wide. The last one runs to 70,
        // past the 64-pixel edge of the target.
        Sprite(ball, float(4 + 14 * i), float(4 + 14 * i), 24.0f, 0xFFFFFFFFu);
    }
    renderer->End2d();
    renderer->EndRenderTarget();

    ASSERT_TRUE(renderer->BeginDraw());
    renderer->ClearDepth(1.0f);
    ASSERT_TRUE(renderer->Begin2d());
    // The later background check reads this colour back as 0x141933.
    renderer->FillRect(TRect(0, 0, kWidth, kHeight), TColor(0.08f, 0.1f, 0.2f, 1.0f));
    renderer->End2d();

    int sprites = 0;
    // Window A: its clip rectangle is smaller than its viewport.
    renderer->PushClipRect(TRect(16, 16, 304, 224));
    // Sprite positions are relative to this viewport, so x = −4 lands at screen x 4, and clip A
    // then cuts it off at 16.
    renderer->PushViewport(TRect(8, 8, 312, 232));
    ASSERT_TRUE(renderer->Begin2d());
    // 13 rows × 18 columns make 234 sprites.
    for (int row = 0; row < 13; ++row)
    {
        for (int column = 0; column < 18; ++column, ++sprites)
        {
            bool even = ((row + column) & 1) == 0;
            // Alpha stays between 128 (column 0) and 247 (column 17, 128 + 119), so no sprite here
            // is fully transparent.
            uint32_t alpha = uint32_t(128 + (column * 7) % 128) << 24;
            uint32_t tint = even ? 0x00FFFFFFu : 0x0080FFA0u;
            Sprite(even ? checker : ball, float(column * 17 - 4), float(row * 18 - 6), even ? 16.0f : 20.0f,
                   alpha | tint);
        }
    }
    renderer->End2d();

    // Window B inside A: additive glows, then an opaque row.
    renderer->PushClipRect(TRect(100, 60, 260, 180));
    // Window B's clip rectangle, 100..260 × 60..180, lies wholly inside A's.
    renderer->PushViewport(TRect(90, 50, 270, 200));
    ASSERT_TRUE(renderer->Begin2d());
    renderer->GetDefaultEffect()->SetBlendMode(kBlendAdditiveAlpha);
    // 10 × 12 make 120 additive glows.
    for (int row = 0; row < 10; ++row)
    {
        for (int column = 0; column < 12; ++column, ++sprites)
        {
            Sprite(glow, float(column * 15), float(row * 15), 24.0f, 0xC0FFFFFFu);
        }
    }
    renderer->GetDefaultEffect()->SetBlendMode(kBlendOpaque);
    for (int i = 0; i < 10; ++i, ++sprites)
    {
        Sprite(checker, float(5 + i * 17), 120.0f, 16.0f, 0xFFFFFFFFu);
    }
    renderer->End2d();
    // The viewport and clip are popped in the reverse order of their pushes, which returns to
    // window A's settings.
    renderer->PopViewport();
    renderer->PopClipRect();

    // Back in A: separate-alpha balls over everything, and the render-target texture.
    ASSERT_TRUE(renderer->Begin2d());
    renderer->GetDefaultEffect()->SetBlendMode(kBlendSeparateAlpha);
    for (int i = 0; i < 40; ++i, ++sprites)
    {
        // The balls form two rows of 20, at viewport y 190 and 204.
        Sprite(ball, float(10 + (i % 20) * 14), float(190 + (i / 20) * 14), 12.0f, 0xA0FF60FFu);
    }
    renderer->GetDefaultEffect()->SetBlendMode(kBlendNormal);
    // Blending is set back to normal before the 64-pixel render-target texture is drawn at
    // viewport 230..294.
    Sprite(target, 230.0f, 10.0f, 64.0f, 0xFFFFFFFFu);
    ++sprites;
    renderer->End2d();
    renderer->PopViewport();
    renderer->PopClipRect();
    EXPECT_TRUE(renderer->EndDraw());
    // The count is 234 + 120 + 10 + 40 + 1 = 405.
    EXPECT_GE(sprites, 400);

    TPixelImage image;
    ASSERT_TRUE(device->ReadBackBuffer(image));
    // Outside window A's clip rectangle only the background shows.
    const uint32_t background = image.GetArgb(2, 2) & 0x00FFFFFFu;
    EXPECT_EQ(background, 0x141933u);
    // Rows 10 and 230 lie outside A's vertical clip range of 16..224. Every seventh column along
    // them must show only the background.
    for (int x = 0; x < kWidth; x += 7)
    {
        ASSERT_EQ(image.GetArgb(x, 10) & 0x00FFFFFFu, background) << x;
        ASSERT_EQ(image.GetArgb(x, 230) & 0x00FFFFFFu, background) << x;
    }
    std::string message;
    EXPECT_TRUE(test::MatchesGolden(image, GoldenPath("renderer_sprites.png"), 3, message, false)) << message;
}

} // namespace
} // namespace KV50::test
