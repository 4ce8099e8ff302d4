// The 3D shading effects on the OpenGL device, headless: a lit cube, a toon cube and an inked cube
// (lit, with its outline pass), each drawn through the effect its description creates, as the
// shading tool draws them, against golden pictures.

#include "core/asset_manager.h"
#include "core/settings.h"
#include "gl_test_support.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "support/golden.h"
#include "tools/support/renderer_start.h"
#include "tools/support/shaded_cubes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace KV50::test
{
namespace
{

constexpr int kSize = 128;

class GlEffectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::string why = OpenTestGl(window, device, kSize, kSize, "gl effect test"); !why.empty())
            KV_NO_GL_CONTEXT(why);
        SetSetting("virtualvram", "0");
        platform.SetDevice(device.get());
        renderer = StartRenderer(platform, kSize, kSize);
    }

    void TearDown() override
    {
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    TPixelImage Draw(TCubeShading shading, const TCubeLook& look = TCubeLook())
    {
        TShadedCubes cubes(*renderer, look);
        std::string error;
        const TCubeShading one[] = {shading};
        EXPECT_TRUE(cubes.MakeEffects(one, error)) << error;
        EXPECT_TRUE(cubes.DrawFrame());
        TPixelImage image;
        EXPECT_TRUE(device->ReadBackBuffer(image));
        return image;
    }

    void ExpectGolden(const TPixelImage& image, const char* name)
    {
        std::string message;
        EXPECT_TRUE(test::MatchesGolden(image, std::string(KV_TEST_DATA_DIR) + "/golden/" + name, 3, message))
            << message;
    }

    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    TNullPlatformLink platform;
    TAssetManager assets;
    TRenderer* renderer = nullptr;
};

TEST_F(GlEffectTest, LitCubeMatchesItsGoldenPicture)
{
    const TPixelImage image = Draw(TCubeShading::kLit);
    // The top face, turned to the light, is brighter than the front one.
    EXPECT_GT(image.GetArgb(64, 36) & 0xFF0000, image.GetArgb(56, 80) & 0xFF0000);
    ExpectGolden(image, "effect_lit_cube.png");
}

TEST_F(GlEffectTest, ToonCubeMatchesItsGoldenPicture)
{
    ExpectGolden(Draw(TCubeShading::kToon), "effect_toon_cube.png");
}

TEST_F(GlEffectTest, InkedCubeMatchesItsGoldenPicture)
{
    TCubeLook look;
    look.inkColour = TColor(0.0f, 0.0f, 1.0f, 1.0f);
    const TPixelImage inked = Draw(TCubeShading::kInked, look);
    ExpectGolden(inked, "effect_inked_cube.png");
    // The outline is the ink's own blue, around the cube: pure blue pixels, none of them in the middle.
    int blue = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if ((inked.GetArgb(x, y) & 0xFFFFFF) == 0x0000FF) ++blue;
    EXPECT_GT(blue, 200);
    EXPECT_NE(inked.GetArgb(kSize / 2, kSize / 2) & 0xFFFFFF, 0x0000FFu);
}

} // namespace
} // namespace KV50::test
