// Image windows: textures by name with their load options, sizes from the texture and the scale,
// autoscale to the display, quarter turns and flips that keep the picture on the window, opacity.

#include "ui/image.h"

#include "render/device_test_support.h"
#include "support/window_fixture.h"
#include "tools/support/renderer_start.h"
#include "ui/lua/script.h"
#include "ui/lua/window_style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::TStyle;

// A texture of a given size that keeps the requests it was drawn with.
class TPictureTexture : public test::TFakeTexture
{
public:
    TPictureTexture(int32_t width, int32_t height, bool alpha) : TFakeTexture(width, height), alpha(alpha) {}
    bool HasAlpha() override { return alpha; }
    // Each call keeps a copy of the request and whether the renderer was inside a 2D block at that
    // moment, so drawn and in2d grow in step, one entry per draw.
    void Draw(const TDrawSpec* request) override
    {
        drawn.push_back(*request);
        in2d.push_back(TRenderer::Instance()->IsIn2d());
    }

    bool alpha;
    std::vector<TDrawSpec> drawn;
    std::vector<bool> in2d;
};

class ImageTest : public Test::TWindowFixture
{
protected:
    // Every test builds its images against this shelf at an 800 by 600 screen. "wide.wide_mask" is
    // the key a masked load of "wide" resolves to, which the load options test compares against.
    // "small" and "band" exist only for the autoscale test.
    ImageTest()
    {
        graphics.device = &device;
        renderer = StartRenderer(graphics, 800, 600);
        textures["wide"] = std::make_shared<TPictureTexture>(200, 100, false);
        textures["clear"] = std::make_shared<TPictureTexture>(50, 40, true);
        textures["wide.wide_mask"] = std::make_shared<TPictureTexture>(30, 20, true);
        textures["small"] = std::make_shared<TPictureTexture>(400, 300, false);
        textures["band"] = std::make_shared<TPictureTexture>(1024, 512, false);
    }

    // The windows held by owned are released before the renderer instance is destroyed and its
    // platform link cleared.
    ~ImageTest() override
    {
        owned.reset();
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    // The fields text is Lua table content turned into a style, so "image = 'wide', scale = 1.5"
    // reaches Init as keys. The image is attached to the screen before Init.
    TImage* Make(const std::string& fields)
    {
        auto* image = static_cast<TImage*>(TImage::Create());
        screen->AddChild(image, true);
        TStyle style(lua, fields);
        image->Init(*style);
        return image;
    }

    // The cast holds only for the names the constructor put on the shelf, which are all
    // TPictureTexture.
    TPictureTexture& Picture(const std::string& name)
    {
        return static_cast<TPictureTexture&>(*textures[name]);
    }

    // Where the texture's top-left corner lands, and the box the drawn quad covers.
    std::pair<TVec2, TRect> Landing(const std::string& name, const TDrawSpec& spec)
    {
        // BuildQuad turns the recorded request into screen corners. corners[0] is where the
        // texture's own top-left lands, and the box is the rounded hull of all four. For "wide" at
        // 0.5 with hflip, corners[0] is (100, 0) while the box stays (0, 0, 100, 50).
        TVec2 corners[4];
        Picture(name).BuildQuad(&spec, corners, nullptr);
        float left = corners[0].x, top = corners[0].y, right = left, bottom = top;
        for (const TVec2& corner : corners)
        {
            left = std::min(left, corner.x);
            top = std::min(top, corner.y);
            right = std::max(right, corner.x);
            bottom = std::max(bottom, corner.y);
        }
        return {corners[0], TRect(int32_t(std::lround(left)), int32_t(std::lround(top)),
                                  int32_t(std::lround(right)), int32_t(std::lround(bottom)))};
    }

    TScript lua;
    TRecordingDevice device{800, 600};
    test::TFakePlatform graphics;
    TRenderer* renderer = nullptr;
    KV50::Test::TTextureShelf shelf;
    std::map<std::string, TTexturePtr>& textures = shelf.textures;
    // Each texture name the image asked the shelf for, with its option suffix, in request order.
    std::vector<std::string>& requested = shelf.requested;
};

// "wide" is 200 by 100, so a scale of 1.5 gives 300 by 150. A left of 250 centres that on the
// 800-wide screen, (800 − 300) / 2, whatever x the style gave.
TEST_F(ImageTest, TheTextureAndTheScaleGiveTheSizeAndStylesOnlyPlaceIt)
{
    TImage* image = Make("image = 'wide', scale = 1.5, x = 80000");
    EXPECT_EQ(image->GetRect(), TRect(250, 0, 550, 150));
    EXPECT_TRUE(image->HasFlags(kWindowOpaque | kWindowMarked));
    EXPECT_STREQ(image->GetClassName(), "TImage");
    EXPECT_TRUE(image->IsKindOf(TWindow::ClassId()));

    // Turning swaps the sides: 150 by 300.
    TImage* turned = Make("image = 'wide', scale = 1.5, rotate = true");
    EXPECT_EQ(turned->GetRect(), TRect(0, 0, 150, 300));
    // Half a pixel rounds up.
    TImage* odd = Make("image = 'clear', scale = 0.25");
    // 50 × 0.25 is 12.5, so the width is 13; 40 × 0.25 is exactly 10.
    EXPECT_EQ(odd->GetRect(), TRect(0, 0, 13, 10));
    turned->SetRotated(false);
    EXPECT_EQ(turned->GetRect(), TRect(0, 0, 300, 150));
    turned->SetScale(0.5f);
    EXPECT_EQ(turned->GetRect(), TRect(0, 0, 100, 50));

    // No texture: no size of its own, nothing drawn.
    TImage* missing = Make("image = 'nowhere', w = 30, h = 20");
    EXPECT_EQ(missing->GetTexture(), nullptr);
    EXPECT_EQ(missing->GetRect(), TRect(0, 0, 30, 20));
    renderer->BeginDraw();
    // Drawing with no texture must pass through BeginDraw and EndDraw without a request to any
    // texture.
    missing->Draw();
    renderer->EndDraw();
}

TEST_F(ImageTest, LoadOptionsFollowTheAlphaAndMipmapKeysAndAMaskJoinsTheTexture)
{
    TImage* plain = Make("image = 'wide', mipmap = true");
    TImage* alpha = Make("image = 'wide', alpha = true, mipmap = true");
    TImage* masked = Make("image = 'wide', mask = 'wide_mask', alpha = true");
    TImage* ownAlpha = Make("image = 'clear'");
    Make("mask = 'wide_mask'");
    // The suffix is "?" followed by each option and a comma. A mask adds "+" and its name. "clear"
    // is asked for with no options. The mask-only style asks for nothing, which is why five images
    // give four requests.
    EXPECT_EQ(requested, (std::vector<std::string>{"wide?mipmap,", "wide?alpha,mipmap,",
                                                   "wide?alpha,+wide_mask", "clear"}));
    EXPECT_TRUE(plain->HasFlags(kWindowOpaque));
    // Asking for alpha clears opacity even though the "wide" texture has no alpha channel.
    EXPECT_FALSE(alpha->HasFlags(kWindowOpaque));
    EXPECT_FALSE(ownAlpha->HasFlags(kWindowOpaque));
    EXPECT_EQ(masked->GetTexture(), textures["wide.wide_mask"]);
}

TEST_F(ImageTest, AutoscaleFitsTheImageToTheDisplay)
{
    // The test expects 2.0 for the 400 by 300 "small" texture at the fixture's display. After the
    // display becomes 1024 by 768, the 1024 by 512 "band" texture gets 1.5.
    EXPECT_FLOAT_EQ(Make("image = 'small', autoscale = true")->GetScale(), 2.0f);
    platform.displayWidth = 1024;
    platform.displayHeight = 768;
    EXPECT_FLOAT_EQ(Make("image = 'band', autoscale = true")->GetScale(), 1.5f);
    // Only at a scale of exactly 1.
    EXPECT_FLOAT_EQ(Make("image = 'band', autoscale = true, scale = 0.5")->GetScale(), 0.5f);
}

TEST_F(ImageTest, AlphaBelowOneOrAnAlphaChannelMakeItTranslucent)
{
    TImage* image = Make("image = 'wide'");
    // Opacity follows the alpha both ways: below one clears it, and back at one sets it again.
    image->SetAlpha(0.5f);
    EXPECT_FALSE(image->HasFlags(kWindowOpaque));
    image->SetAlpha(1.0f);
    EXPECT_TRUE(image->HasFlags(kWindowOpaque));
    TImage* clear = Make("image = 'clear'");
    // "clear" has an alpha channel, so even full alpha leaves it translucent.
    clear->SetAlpha(1.0f);
    EXPECT_FALSE(clear->HasFlags(kWindowOpaque));

    // A translucent full-screen image does not hide the layers below.
    TModalWindow* dialog = PushDialog("dialog");
    auto* backdrop = static_cast<TImage*>(TImage::Create());
    dialog->AddChild(backdrop, true);
    // At a scale of 6, the 200 by 100 texture covers 1200 by 600, wider than the 800 by 600
    // screen. The dialog's opacity then tracks the backdrop's alpha.
    backdrop->SetImage(textures["wide"], 6.0f);
    backdrop->SetAlpha(1.0f);
    EXPECT_TRUE(dialog->HasFlags(kWindowOpaque));
    backdrop->SetAlpha(0.9f);
    EXPECT_FALSE(dialog->HasFlags(kWindowOpaque));
}

TEST_F(ImageTest, DrawingKeepsThePictureOnTheWindowWhenTurnedOrFlipped)
{
    struct TCase
    {
        const char* fields;
        TVec2 topLeftLandsAt;
        TRect covers;
    };
    const TCase cases[] = {
        {"image = 'wide', scale = 0.5", TVec2(0, 0), TRect(0, 0, 100, 50)},
        {"image = 'wide', scale = 0.5, hflip = true", TVec2(100, 0), TRect(0, 0, 100, 50)},
        {"image = 'wide', scale = 0.5, vflip = true", TVec2(0, 50), TRect(0, 0, 100, 50)},
        {"image = 'wide', scale = 0.5, rotate = true", TVec2(50, 0), TRect(0, 0, 50, 100)},
    };
    // A single BeginDraw serves all cases; each image opens and closes its own 2D block inside it.
    renderer->BeginDraw();
    for (const TCase& c : cases)
    {
        TImage* image = Make(c.fields);
        image->SetAlpha(0.25f);
        // Every case draws the same "wide" texture, so the earlier records are dropped to leave
        // exactly this draw.
        Picture("wide").drawn.clear();
        image->Draw();
        ASSERT_EQ(Picture("wide").drawn.size(), 1u) << c.fields;
        const TDrawSpec& spec = Picture("wide").drawn[0];
        EXPECT_FLOAT_EQ(spec.alpha, 0.25f);
        EXPECT_TRUE(spec.flags & TDrawSpec::kUseOrigin);
        const auto [corner, box] = Landing("wide", spec);
        EXPECT_NEAR(corner.x, c.topLeftLandsAt.x, 1e-3) << c.fields;
        EXPECT_NEAR(corner.y, c.topLeftLandsAt.y, 1e-3) << c.fields;
        EXPECT_EQ(box, c.covers) << c.fields;
        EXPECT_EQ(image->GetLocalRect(), c.covers) << c.fields;
    }
    // Drawn inside a 2D block it began and ended itself; inside one already open it keeps it open.
    EXPECT_TRUE(Picture("wide").in2d.back());
    EXPECT_FALSE(renderer->IsIn2d());
    // With a 2D block already open, Draw must leave it open rather than end it. The log is then
    // checked for any "Begin2d called" line.
    renderer->Begin2d();
    Make("image = 'wide'")->Draw();
    EXPECT_TRUE(renderer->IsIn2d());
    renderer->End2d();
    renderer->EndDraw();
    for (const std::string& line : Log())
        EXPECT_EQ(line.find("Begin2d called"), std::string::npos) << line;
}

} // namespace
} // namespace KV50
