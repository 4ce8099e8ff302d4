// The window tree keeps windows' viewports and clips as offsets and deferred scissors where it can
// (TRenderer::PushWindowViewport); on the OpenGL device, headless, its frame must be the very picture
// that each window drawn under its own viewport and clip rectangle gives. The tree holds images half
// off every edge of the screen, turned, scaled, mirrored and faded ones, children reaching out of
// their parents, nested clips, text, a fill, a drawing under a world transform and lines; once without
// and once with a letterbox offset.

#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "render/device_test_support.h"
#include "render/effect.h"
#include "render/gl_test_support.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "render/vector_draw.h"
#include "render/vertex_array.h"
#include "support/window_fixture.h"
#include "tools/support/renderer_start.h"
#include "ui/image.h"
#include "ui/text_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace KV50
{
namespace
{

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Draws with what a window's viewport and clip must stand for: a fill, text, a rotated quad under a
// world transform and lines, each over its whole client area and beyond.
class TMixedWindow : public TWindow
{
public:
    void Draw() override
    {
        TRenderer* renderer = TRenderer::InstanceIfAny();
        renderer->FillRect(TRect(-6, 4, GetWidth() / 2, GetHeight() + 9), TColor(0.2f, 0.6f, 0.3f, 1.0f));
        TBegin2dScope scope(renderer->Begin2d());
        if (!text)
            text =
                std::make_unique<TTextLayout>(str("Window text <b>reaching</b> past the clip on the right"),
                                              400, 100, 0, str(), 14, TColor(1.0f, 0.9f, 0.5f, 1.0f));
        text->Draw(-12.0f, 2.0f, -1, 1.0f, 1.0f, false);
        const TColor32 white(255, 255, 255, 200);
        TColourVertex quad[4] = {{-20, -20, 0.1f, white, 0, 0},
                                 {40, -20, 0.1f, white, 0, 0},
                                 {40, 40, 0.1f, white, 0, 0},
                                 {-20, 40, 0.1f, white, 0, 0}};
        const float c = std::cos(0.4f), s = std::sin(0.4f);
        const TMat4 turn(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, float(GetWidth()) * 0.5f,
                         float(GetHeight()) * 0.5f, 0, 1);
        renderer->SetWorldMatrix(turn);
        TVertexArray array;
        array.InitFormat2(quad, 4);
        renderer->GetDefaultEffect()->SetTexture(nullptr);
        renderer->DrawVertices(kPrimTriangleFan, &array);
        renderer->SetWorldMatrix(TMat4());
        TColourVertex lines[4] = {{-5, 3, 0.1f, white, 0, 0},
                                  {float(GetWidth()) + 7, 30, 0.1f, white, 0, 0},
                                  {10, -4, 0.1f, white, 0, 0},
                                  {20, float(GetHeight()) + 5, 0.1f, white, 0, 0}};
        array.InitFormat2(lines, 4);
        renderer->DrawVertices(kPrimLineList, &array);
    }

    std::unique_ptr<TTextLayout> text;
};

class WindowPictureTest : public Test::TWindowFixture, public testing::WithParamInterface<TScreenPoint>
{
protected:
    void SetUp() override
    {
        const TScreenPoint letterbox = GetParam();
        const int deviceWidth = kWidth + 2 * letterbox.x;
        const int deviceHeight = kHeight + 2 * letterbox.y;
        if (std::string why =
                test::OpenTestGl(window, device, deviceWidth, deviceHeight, "window picture test");
            !why.empty())
            KV_NO_GL_CONTEXT(why);
        graphics.device = device.get();
        graphics.letterbox = letterbox;
        graphics.windowWidth = deviceWidth;
        graphics.windowHeight = deviceHeight;
        RegisterTextureCreators();
        renderer = StartRenderer(graphics, kWidth, kHeight);
        // Calibrated before any frame, as the platform does when it sets the display mode.
        TQwMiniVecDraw::Instance();
        texture = TSurfaceTexture::Create(40, 30, true, TTexture::kBlankPlain, true);
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        ASSERT_TRUE(texture && texture->Lock(&pixels, &pitch, TTexture::kLockWriteOnly));
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                pixels[y * pitch + x] = TColor32(uint8_t(x * 6), uint8_t(y * 8), uint8_t(255 - x * 3),
                                                 uint8_t(x == 0 || y == 29 ? 255 : 90 + (x + y) * 3));
        texture->Unlock();
    }

    void TearDown() override
    {
        if (!renderer) return;
        manager.DestroyAllWindows();
        owned.reset();
        texture.reset();
        TQwMiniVecDraw::DestroyInstance();
        ReleaseFonts();
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
        device.reset();
    }

    TImage* Image(TWindow* parent, int x, int y)
    {
        auto* image = new TImage(true);
        image->SetImage(texture, 1.0f);
        image->SetPosition(x, y);
        parent->AddChild(image, true);
        return image;
    }

    TWindow* Panel(TWindow* parent, TRect rect)
    {
        auto* panel = new TWindow();
        panel->SetPosition(rect.left, rect.top);
        panel->SetSize(rect.Width(), rect.Height());
        parent->AddChild(panel, true);
        return panel;
    }

    // The tree as it was drawn before: every window under a viewport and clip of its own.
    void DrawEachUnderItsOwnViewport(TWindow* window)
    {
        if (!window->HasFlags(kWindowVisible)) return;
        const TRect screenRect = window->GetScreenRect();
        const TRect clip = TRect::Intersect(renderer->GetClipRect(), screenRect);
        if (clip.IsEmpty()) return;
        const bool viewport = screenRect.right != 0;
        if (viewport) renderer->PushViewport(screenRect);
        renderer->PushClipRect(clip);
        window->Draw();
        for (auto child = window->GetChildren().rbegin(); child != window->GetChildren().rend(); ++child)
            if (!(*child)->HasFlags(kWindowModalRoot)) DrawEachUnderItsOwnViewport(*child);
        window->PostDraw();
        if (viewport) renderer->PopViewport();
        renderer->PopClipRect();
    }

    TPixelImage Frame(bool tree)
    {
        EXPECT_TRUE(renderer->BeginDraw());
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        renderer->ClearDepth(1.0f);
        if (tree)
        {
            screen->DrawTree(0);
        }
        else
        {
            DrawEachUnderItsOwnViewport(screen);
        }
        EXPECT_TRUE(renderer->EndDraw(true));
        TPixelImage image;
        EXPECT_TRUE(device->ReadBackBuffer(image));
        return image;
    }

    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    test::TFakePlatform graphics;
    TRenderer* renderer = nullptr;
    TTexturePtr texture;
};

TEST_P(WindowPictureTest, TheTreeDrawsThePictureOfAViewportPerWindow)
{
    screen->SetFillColour(TColor(0.1f, 0.1f, 0.3f, 1.0f));
    // Images over every edge of the screen and loose on it.
    for (const auto& [x, y] : {std::pair{-15, 40}, {300, -12}, {780, 200}, {400, 585}, {-25, -20}, {120, 90}})
        Image(screen, x, y);
    // A panel hanging off the top left, its images reaching out of it.
    TWindow* corner = Panel(screen, TRect(-30, -20, 200, 160));
    for (const auto& [x, y] : {std::pair{-10, 50}, {20, 10}, {200, 60}, {60, 150}, {100, 100}})
        Image(corner, x, y);
    // One off the bottom right, with turned, scaled, mirrored and faded images.
    TWindow* far = Panel(screen, TRect(640, 470, 900, 700));
    Image(far, 10, 10)->SetRotated(true);
    Image(far, 60, 20)->SetScale(1.5f);
    Image(far, 20, 80)->SetDrawFlags(TImage::kFlipHorizontal | TImage::kFlipVertical);
    Image(far, 100, 90)->SetAlpha(0.5f);
    // Clips within clips.
    TWindow* outer = Panel(screen, TRect(250, 200, 520, 420));
    TWindow* inner = Panel(outer, TRect(50, 40, 170, 110));
    for (const auto& [x, y] : {std::pair{-20, -10}, {30, 20}, {100, 60}, {150, 30}})
        Image(inner, x, y);
    Image(outer, 200, 150);
    auto* mixed = new TMixedWindow();
    mixed->SetPosition(20, 120);
    mixed->SetSize(180, 60);
    outer->AddChild(mixed, true);
    Image(outer, 60, 130);

    // Glyphs are made in the first frame.
    Frame(true);
    const TPixelImage reference = Frame(false);
    const TPixelImage drawn = Frame(true);
    ASSERT_EQ(drawn.GetWidth(), reference.GetWidth());
    int differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < reference.GetHeight(); ++y)
        for (int x = 0; x < reference.GetWidth(); ++x)
            if (drawn.GetArgb(x, y) != reference.GetArgb(x, y) && differing++ == 0)
            {
                firstX = x;
                firstY = y;
            }
    EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY;
    // The stacks and the device are back where the frame began.
    EXPECT_EQ(renderer->GetViewport(), TRect(0, 0, kWidth, kHeight));
    EXPECT_EQ(renderer->GetClipRect(), TRect(0, 0, kWidth, kHeight));
    EXPECT_EQ(renderer->GetImpl()->GetClipRect(), TRect(0, 0, kWidth, kHeight));
    EXPECT_FALSE(renderer->GetState().viewportDeferred);
}

INSTANTIATE_TEST_SUITE_P(Letterbox, WindowPictureTest,
                         testing::Values(TScreenPoint{0, 0}, TScreenPoint{10, 6}));

} // namespace
} // namespace KV50
