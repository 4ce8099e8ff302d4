// The seven blend modes with colour write and alpha write on and off, drawn through the renderer's device
// layer on the OpenGL device (headless) into a 32-bit render target.

#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "support/gl_required.h"
#include "support/golden.h"
#include "tools/support/blend_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace KV50
{
namespace
{

struct TRgba
{
    double r, g, b, a;
};

TRgba FromArgb(uint32_t argb)
{
    return {double((argb >> 16) & 0xFF) / 255, double((argb >> 8) & 0xFF) / 255, double(argb & 0xFF) / 255,
            double(argb >> 24) / 255};
}

// What the device's blend table gives for the one-colour quad over a background of alpha `ad`.
TRgba Expected(int mode, bool colourWrite, bool alphaWrite, double ad)
{
    TRgba s = FromArgb(TBlendGrid::kSource);
    TRgba d = FromArgb(TBlendGrid::kBackground);
    d.a = ad;
    auto mix = [](TRgba x, double fx, TRgba y, double fy) {
        return TRgba{x.r * fx + y.r * fy, x.g * fx + y.g * fy, x.b * fx + y.b * fy, 0};
    };
    TRgba out{};
    if (!colourWrite)
    {
        // The target keeps its colour; only its alpha follows the alpha write flag.
        out = d;
        out.a = alphaWrite ? s.a : d.a;
        return out;
    }
    switch (mode)
    {
    case 0:
        out = mix(s, s.a, d, 1 - s.a);
        out.a = s.a * s.a + d.a * (1 - s.a);
        break;
    case 1:
        // No blending; with no texture bound the stage passes the vertex alpha through.
        out = s;
        break;
    case 2:
        out = mix(s, s.a, d, 1);
        out.a = s.a * s.a + d.a;
        break;
    case 3:
        out = TRgba{d.r * (1 - s.r), d.g * (1 - s.g), d.b * (1 - s.b), d.a * (1 - s.a)};
        break;
    case 4:
        out = TRgba{d.r * s.r, d.g * s.g, d.b * s.b, d.a * s.a};
        break;
    case 5:
        out = s;
        out.a = alphaWrite ? s.a : d.a;
        break;
    case 6:
        out = mix(s, s.a, d, 1 - s.a);
        // Source alpha saturate is 1 for alpha; the destination factor is the destination's alpha.
        out.a = alphaWrite ? s.a + d.a * d.a : d.a;
        break;
    }
    out.r = std::min(out.r, 1.0);
    out.g = std::min(out.g, 1.0);
    out.b = std::min(out.b, 1.0);
    out.a = std::min(out.a, 1.0);
    return out;
}

class GlBlendTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sWindow = new TGlWindow;
        TGlWindow::TOptions options;
        options.width = 64;
        options.height = 64;
        options.hidden = true;
        if (!sWindow->Create(options))
        {
            sNoContext = sWindow->GetError();
            return;
        }
        std::string error;
        sDevice = TGlDevice::Create(sWindow, 64, 64, &error);
        if (sDevice && !TBlendGrid::Draw(*sDevice, sGrid)) sGrid = TPixelImage();
    }

    static void TearDownTestSuite()
    {
        sDevice.reset();
        delete sWindow;
        sWindow = nullptr;
    }

    void SetUp() override
    {
        if (!sNoContext.empty()) KV_NO_GL_CONTEXT("no GL context can be created here: " + sNoContext);
        ASSERT_TRUE(sDevice);
        ASSERT_FALSE(sGrid.IsEmpty()) << "the grid could not be drawn";
    }

    static TGlWindow* sWindow;
    static std::shared_ptr<TGlDevice> sDevice;
    static std::string sNoContext;
    static TPixelImage sGrid;
};

TGlWindow* GlBlendTest::sWindow = nullptr;
std::shared_ptr<TGlDevice> GlBlendTest::sDevice;
std::string GlBlendTest::sNoContext;
TPixelImage GlBlendTest::sGrid;

TEST_F(GlBlendTest, EveryModeBlendsColourAndAlphaAsItsTableSays)
{
    for (int row = 0; row < TBlendGrid::kRows; ++row)
        for (int mode = 0; mode < TBlendGrid::kColumns; ++mode)
            for (bool translucent : {false, true})
            {
                bool colourWrite = TBlendGrid::ColourWriteOfRow(row);
                bool alphaWrite = TBlendGrid::AlphaWriteOfRow(row);
                double ad = FromArgb(translucent ? TBlendGrid::kBackgroundRight : TBlendGrid::kBackground).a;
                TRgba want = Expected(mode, colourWrite, alphaWrite, ad);
                int x = mode * TBlendGrid::kCell +
                        (translucent ? TBlendGrid::kSampleRightX : TBlendGrid::kSampleLeftX);
                int y = row * TBlendGrid::kCell + TBlendGrid::kSampleY;
                const uint8_t* got = sGrid.At(x, y);
                const double channels[4] = {want.r, want.g, want.b, want.a};
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(channels[c] * 255, double(got[c]), 1.5)
                        << "mode " << mode << ", colour write " << colourWrite << ", alpha write "
                        << alphaWrite << ", background alpha " << ad << ", channel "
                        << "rgba"[c];
            }
}

// Modes 1 and 3 take alpha from the texture factor (alpha 1), so the alpha test keeps every texel there;
// everywhere else texel (0, 0), of alpha 0, leaves the background as it was.
TEST_F(GlBlendTest, AlphaTestReferenceOneDropsTransparentTexelsUnlessTheModeForcesAlphaOne)
{
    for (int row = 0; row < TBlendGrid::kRows; ++row)
        for (int mode = 0; mode < TBlendGrid::kColumns; ++mode)
        {
            int x = mode * TBlendGrid::kCell + TBlendGrid::kDroppedX;
            int y = row * TBlendGrid::kCell + TBlendGrid::kDroppedY;
            bool forcedOpaque = mode == 1 || mode == 3;
            if (forcedOpaque && TBlendGrid::ColourWriteOfRow(row))
                EXPECT_NE(TBlendGrid::kBackground, sGrid.GetArgb(x, y)) << "mode " << mode << ", row " << row;
            else
                EXPECT_EQ(TBlendGrid::kBackground, sGrid.GetArgb(x, y)) << "mode " << mode << ", row " << row;
        }
}

TEST_F(GlBlendTest, GridMatchesItsGoldenPicture)
{
    std::string message;
    TPixelImage picture = TBlendGrid::ToPicture(sGrid);
    EXPECT_TRUE(
        test::MatchesGolden(picture, std::string(KV_TEST_DATA_DIR) + "/golden/blend_grid.png", 2, message))
        << message;
}

} // namespace
} // namespace KV50
