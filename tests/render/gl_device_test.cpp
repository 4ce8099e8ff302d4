// Pixel tests of the OpenGL device, headless (SDL's offscreen driver on Mesa). They draw through the
// device interface and read the result back; golden pictures live in tests/data/golden.

#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "render/image_codec.h"
#include "support/gl_required.h"
#include "support/golden.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace KV50
{
namespace
{

// Size of the hidden window and of the back buffer that SetUp resets to before every test;
// whole-target checks such as CountColour against kWidth * kHeight rely on it.
constexpr uint32_t kWidth = 128;
constexpr uint32_t kHeight = 96;

// Vertex layout for FVF_XYZRHW_DIFFUSE_TEX1: x and y are target pixels that bypass the transforms,
// and rhw is the reciprocal of w handed to the device as is.
struct TRhwVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
// The stride passed to DrawPrimitiveUP is sizeof of this struct, and
// BadDrawArgumentsAreRefusedNotRead writes 28 literally, so the layout must not gain padding or
// fields.
static_assert(sizeof(TRhwVertex) == 28);

// Vertex layout for FVF_XYZ_DIFFUSE_TEX1: positions go through the world, view and projection
// transforms, so with Set2dProjection they are relative to the viewport, not the target.
struct TColourVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(TColourVertex) == 24);

// The left-handed off-centre orthographic projection the renderer's 2D mode uses (row vectors).
TDevMatrix OrthoOffCenter(float l, float r, float b, float t, float zn, float zf)
{
    // Only the scale and translation entries are written; every other entry keeps the value
    // TDevMatrix's constructor gives it.
    TDevMatrix m;
    m.m[0][0] = 2.0f / (r - l);
    m.m[1][1] = 2.0f / (t - b);
    m.m[2][2] = 1.0f / (zf - zn);
    // Worked through with Set2dProjection on a 128-wide viewport: l = 0.5 and r = 128.5 give
    // m[0][0] = 2/128 and m[3][0] = -129/128, so x = 0.5 maps to -1 and x = 128.5 maps to +1.
    m.m[3][0] = (l + r) / (l - r);
    // Because t < b in the 2D projection, m[1][1] is negative and y grows downwards: with b = 96.5
    // and t = 0.5, y = 0.5 maps to +1 (the top) and y = 96.5 maps to -1.
    m.m[3][1] = (t + b) / (b - t);
    // With zn = 0 and zf = 1 this term is 0 and m[2][2] is 1, so z passes through unchanged into
    // the 0..1 depth range.
    m.m[3][2] = zn / (zn - zf);
    return m;
}

// One hidden window and device for the whole program; each test starts from a reset device.
class GlDeviceTest : public testing::Test
{
protected:
    // Runs once for the whole suite. A window failure is only recorded in sNoContext, which makes
    // every SetUp skip; a device failure leaves sDevice empty with the reason in sCreateError,
    // which makes every SetUp fail instead of skipping.
    static void SetUpTestSuite()
    {
        sWindow = new TGlWindow;
        TGlWindow::TOptions options;
        options.width = int(kWidth);
        options.height = int(kHeight);
        options.hidden = true;
        options.title = "gl device test";
        if (!sWindow->Create(options))
        {
            sNoContext = sWindow->GetError();
            return;
        }
        // The device gets the raw window pointer; the window stays owned by the suite and is
        // deleted only after the device has been released.
        sDevice = TGlDevice::Create(sWindow, kWidth, kHeight, &sCreateError);
    }

    static void TearDownTestSuite()
    {
        // The device is released before the window it was created on is deleted, so it never
        // outlives that window.
        sDevice.reset();
        delete sWindow;
        sWindow = nullptr;
    }

    // Because the device is shared by every test, each test begins by resetting it to kWidth x
    // kHeight, which also undoes a different size left by SimulatedLossAndTestHooks and, as that
    // test checks, restores render states such as RS_ZENABLE.
    void SetUp() override
    {
        // The skip comes before the assertion so that a machine without any GL context reports
        // skipped tests rather than failures.
        if (!sNoContext.empty()) KV_NO_GL_CONTEXT("no GL context can be created here: " + sNoContext);
        ASSERT_TRUE(sDevice) << "GL device on a working context: " << sCreateError;
        device = sDevice.get();
        ASSERT_EQ(DEV_OK, device->Reset(kWidth, kHeight));
        ASSERT_EQ(DEV_OK, device->BeginScene());
        // An opaque black colour clear and a depth of 1.0: tests that count untouched pixels
        // compare against 0xFF000000.
        ASSERT_EQ(DEV_OK, device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));
        device->SetRenderState(RS_LIGHTING, 0);
        // With culling off, both windings draw unless a test sets a cull mode itself.
        device->SetRenderState(RS_CULLMODE, CULL_NONE);
    }

    void TearDown() override
    {
        // device stays null when SetUp skipped or failed before assigning it, and then there is no
        // scene to end.
        if (!device) return;
        // A test may leave the back buffer unseen; the shared device must not keep swallowing
        // pixels in the next test.
        device->SetBackBufferUnseen(false);
        // Closes the scene that SetUp began, so every BeginScene has a matching EndScene.
        device->EndScene();
    }

    // With no surface the back buffer is read; otherwise the given surface. A failed read is
    // recorded with EXPECT, not ASSERT, so the test goes on with whatever image was filled in.
    TPixelImage ReadBack(const TDeviceSurfacePtr& surface = nullptr)
    {
        TPixelImage image;
        if (surface)
            EXPECT_TRUE(device->ReadSurface(surface, image));
        else
            EXPECT_TRUE(device->ReadBackBuffer(image));
        return image;
    }

    // A pre-transformed quad (target pixels) as a fan, corners in the order top-left, top-right,
    // bottom-right, bottom-left.
    TDevResult DrawRhwQuad(float x0, float y0, float x1, float y1, uint32_t colour, float u0 = 0,
                           float v0 = 0, float u1 = 1, float v1 = 1)
    {
        // All four corners share z = 0 and rhw = 0.5. As a fan the four vertices form the
        // triangles (0,1,2) and (0,2,3), which is why DrawPrimitiveUP is told 2 primitives.
        TRhwVertex quad[4] = {{x0, y0, 0, 0.5f, colour, u0, v0},
                              {x1, y0, 0, 0.5f, colour, u1, v0},
                              {x1, y1, 0, 0.5f, colour, u1, v1},
                              {x0, y1, 0, 0.5f, colour, u0, v1}};
        device->SetFVF(FVF_XYZRHW_DIFFUSE_TEX1);
        // The result is returned rather than asserted so that callers can check a refusal or a
        // failure armed with FailNextDraw.
        return device->DrawPrimitiveUP(PT_TRIANGLEFAN, 2, quad, sizeof(TRhwVertex));
    }

    // Sets the renderer's 2D projection for the current viewport: whole world coordinates are the edges
    // of the viewport's pixels, so that texel centres land on pixel centres.
    void Set2dProjection()
    {
        // The viewport is read back here, so this must be called after SetViewport; calling it
        // before would keep the projection of the previous viewport.
        TDevViewport viewport;
        device->GetViewport(&viewport);
        TDevMatrix identity;
        device->SetTransform(TS_WORLD, &identity);
        device->SetTransform(TS_VIEW, &identity);
        // Example: for the viewport {20, 10, 40, 30} world x runs 0.5..40.5 across the viewport,
        // so a quad from world 0 to 40 covers target pixels 20 to 59, as
        // ViewportAndScissorArePlacedFromTheTopLeft checks with the bounds {20, 10, 60, 40}.
        TDevMatrix projection = OrthoOffCenter(0.5f, float(viewport.Width) + 0.5f,
                                               float(viewport.Height) + 0.5f, 0.5f, 0.0f, 1.0f);
        device->SetTransform(TS_PROJECTION, &projection);
    }

    // Only level 0 is filled, so with levels above 1 the other levels hold whatever CreateTexture
    // left there. argb must hold width * height values, and 4 bytes are copied per texel whatever
    // format is.
    TDeviceTexturePtr MakeTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb,
                                  TDevFormat format = FMT_A8R8G8B8, uint32_t levels = 1)
    {
        TDeviceTexturePtr texture;
        EXPECT_EQ(DEV_OK, device->CreateTexture(width, height, levels, 0, format, POOL_MANAGED, texture));
        // A failed creation is already recorded by the EXPECT above; callers get null and check it
        // with ASSERT_TRUE.
        if (!texture) return nullptr;
        TDevLockedRect locked;
        EXPECT_EQ(DEV_OK, texture->LockRect(0, &locked, nullptr, 0));
        // Rows are copied one by one because locked.Pitch may be larger than width * 4.
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &argb[y * width], width * 4);
        EXPECT_EQ(DEV_OK, texture->UnlockRect(0));
        return texture;
    }

    // Stage 0 takes the texture as it is (colour and alpha), untinted.
    void UseTextureOnly(const TDeviceTexturePtr& texture)
    {
        // Sampler states are not touched here, so filtering and addressing stay as they were last
        // set on stage 0.
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
        device->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    }

    // Matches the whole ARGB value exactly, with no tolerance, so one wrong channel bit takes a
    // pixel out of the count.
    static int CountColour(const TPixelImage& image, uint32_t argb)
    {
        int count = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                count += image.GetArgb(x, y) == argb ? 1 : 0;
        return count;
    }

    // The smallest rectangle (left, top, right, bottom; right and bottom exclusive) holding the colour.
    static std::array<int, 4> BoundsOf(const TPixelImage& image, uint32_t argb)
    {
        // Starting from {width, height, 0, 0} means a colour that is absent leaves left above
        // right, for example {128, 96, 0, 0}, which never equals an expected box.
        std::array<int, 4> box = {image.GetWidth(), image.GetHeight(), 0, 0};
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetArgb(x, y) == argb)
                {
                    box[0] = std::min(box[0], x);
                    box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x + 1);
                    box[3] = std::max(box[3], y + 1);
                }
        return box;
    }

    // Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite.
    static TGlWindow* sWindow;
    static std::shared_ptr<TGlDevice> sDevice;
    // Empty unless the window could not be created; SetUp skips every test when it holds a reason.
    static std::string sNoContext;
    // Filled by TGlDevice::Create when the device cannot be made, and printed by the assertion in
    // SetUp.
    static std::string sCreateError;
    // Per-test view of sDevice; it stays null until SetUp has passed its checks, which TearDown
    // relies on.
    TGlDevice* device = nullptr;
};

TGlWindow* GlDeviceTest::sWindow = nullptr;
std::shared_ptr<TGlDevice> GlDeviceTest::sDevice;
std::string GlDeviceTest::sNoContext;
std::string GlDeviceTest::sCreateError;

using TBox = std::array<int, 4>;

// Each case first clears the whole target to black with the scissor test off, so the coloured box
// measured afterwards comes only from the case's own clear.
TEST_F(GlDeviceTest, ClearCoversTheViewportAndTheScissorRectangleOnlyWhileItIsOn)
{
    struct TCase
    {
        TDevViewport viewport;
        bool scissorOn;
        TDevRect scissor;
        TBox expected;
    };
    // The third case gives a scissor rectangle while the test is off, and the box is still the
    // whole viewport. In the fourth, the scissor {15, 0, 100, 30} meets the viewport {10, 20, 40,
    // 35} in {15, 20, 40, 30}.
    const TCase cases[] = {
        {{0, 0, kWidth, kHeight, 0, 1}, false, {0, 0, 0, 0}, {0, 0, int(kWidth), int(kHeight)}},
        {{10, 20, 30, 15, 0, 1}, false, {0, 0, 0, 0}, {10, 20, 40, 35}},
        {{10, 20, 30, 15, 0, 1}, false, {0, 0, 12, 12}, {10, 20, 40, 35}},
        {{10, 20, 30, 15, 0, 1}, true, {15, 0, 100, 30}, {15, 20, 40, 30}},
        {{0, 0, kWidth, kHeight, 0, 1}, true, {5, 6, 7, 9}, {5, 6, 7, 9}},
    };
    for (const TCase& c : cases)
    {
        TDevViewport full{0, 0, kWidth, kHeight, 0, 1};
        device->SetViewport(&full);
        device->SetRenderState(RS_SCISSORTESTENABLE, 0);
        device->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(DEV_OK, device->SetViewport(&c.viewport));
        device->SetScissorRect(&c.scissor);
        device->SetRenderState(RS_SCISSORTESTENABLE, c.scissorOn ? 1 : 0);
        // Neither colour-write nor depth-write state applies to a clear.
        device->SetRenderState(RS_COLORWRITEENABLE, 0);
        device->SetRenderState(RS_ZWRITEENABLE, 0);
        ASSERT_EQ(DEV_OK, device->Clear(0, nullptr, CLEAR_TARGET, 0xFF336699, 1.0f, 0));
        TPixelImage image = ReadBack();
        TBox box = BoundsOf(image, 0xFF336699);
        EXPECT_EQ(c.expected, box) << "viewport " << c.viewport.X << "," << c.viewport.Y;
        // The count must equal the area of the expected box, so the clear leaves no holes inside
        // the box and nothing outside it.
        EXPECT_EQ((c.expected[2] - c.expected[0]) * (c.expected[3] - c.expected[1]),
                  CountColour(image, 0xFF336699));
        // The write masks are put back so that later steps and draws are not silently masked by
        // the state this case set.
        device->SetRenderState(RS_COLORWRITEENABLE, 0xF);
        device->SetRenderState(RS_ZWRITEENABLE, 1);
    }
}

TEST_F(GlDeviceTest, ClearOfDepthWithoutDepthBufferIsRefused)
{
    // With no depth-stencil surface set, a clear that names the depth buffer is refused as a
    // whole, while a colour-only clear still succeeds.
    device->SetDepthStencilSurface(nullptr);
    EXPECT_EQ(DEVERR_INVALIDCALL, device->Clear(0, nullptr, CLEAR_ZBUFFER, 0, 1.0f, 0));
    EXPECT_EQ(DEV_OK, device->Clear(0, nullptr, CLEAR_TARGET, 0, 1.0f, 0));
}

// Integer pixel centres with the top-left rule: a quad from 32 to 48 covers pixels 32..47, and quads that
// share an edge neither overlap nor leave a gap.
TEST_F(GlDeviceTest, PretransformedQuadsCoverExactlyTheirPixels)
{
    // Additive blending makes overlaps visible: a pixel drawn twice sums to 0xFF000080 (alpha
    // stays at 0xFF, blue doubles from 0x40) and drops out of the count of 0xFF000040, and a gap
    // stays black.
    device->SetRenderState(RS_ALPHABLENDENABLE, 1);
    device->SetRenderState(RS_SRCBLEND, BLEND_ONE);
    device->SetRenderState(RS_DESTBLEND, BLEND_ONE);
    ASSERT_EQ(DEV_OK, DrawRhwQuad(32, 16, 48, 40, 0xFF000040));
    ASSERT_EQ(DEV_OK, DrawRhwQuad(48, 16, 60, 40, 0xFF000040));
    ASSERT_EQ(DEV_OK, DrawRhwQuad(32, 40, 60, 50, 0xFF000040));
    TPixelImage image = ReadBack();
    EXPECT_EQ((TBox{32, 16, 60, 50}), BoundsOf(image, 0xFF000040));
    // The union is 32..60 by 16..50: 28 x 24 from the first two quads plus 28 x 10 from the third,
    // 952 pixels, which is 28 * 34.
    EXPECT_EQ(28 * 34, CountColour(image, 0xFF000040));
}

// A fan that fills a rectangle with one colour and replaces what is under it is drawn as a clear of
// its rectangle: whole and fractional corners, transformed and pre-transformed, inside an offset
// viewport and a scissor rectangle, culled, refused by the alpha test or with channels masked, it
// leaves the same pixels as the same rectangle drawn as a triangle list.
TEST_F(GlDeviceTest, FansFillingARectangleLightWhatTheirTrianglesLight)
{
    struct TCase
    {
        float x0, y0, x1, y1;
        bool pretransformed;
        uint32_t cull;
        uint32_t colourMask;
        uint32_t alphaRef;
    };
    // Only the last two cases turn the alpha test on. The colour's alpha is 0xC0, so with
    // CMP_GREATEREQUAL a reference of 0xC1 drops every pixel of both shapes and 0xC0 keeps them
    // all. A colour mask other than 15 leaves some channels of the background unwritten.
    const TCase cases[] = {
        {4, 6, 40, 30, true, CULL_NONE, 15, 0},
        {3.25f, 5.5f, 17.75f, 9.5f, true, CULL_NONE, 15, 0},
        {-20, -5, 200, 12, true, CULL_NONE, 15, 0},
        {10, 10, 30, 20, false, CULL_NONE, 15, 0},
        {2.5f, 7.25f, 9.75f, 30.5f, false, CULL_NONE, 15, 0},
        {10, 10, 30, 20, true, CULL_CCW, 15, 0},
        {10, 10, 30, 20, true, CULL_CW, 15, 0},
        {10, 10, 30, 20, false, CULL_CW, 15, 0},
        {10, 10, 30, 20, true, CULL_NONE, 5, 0},
        {10, 10, 30, 20, true, CULL_NONE, 15, 0xC1},
        {10, 10, 30, 20, true, CULL_NONE, 15, 0xC0},
    };
    TDevViewport viewport{6, 4, 100, 70, 0, 1};
    TDevRect scissor{8, 0, 90, 60};
    // Depth is off because each case clears only the colour; otherwise the depth written by the
    // fan could hide or shape the list drawn afterwards over the same pixels.
    device->SetRenderState(RS_ZENABLE, 0);
    device->SetRenderState(RS_ZWRITEENABLE, 0);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1 << " rhw "
                                        << c.pretransformed << " cull " << c.cull);
        TPixelImage drawn[2];
        for (int asList = 0; asList < 2; ++asList)
        {
            // Both passes start from the same background: a full-target clear with the scissor
            // test off and all channels writable, before the case's viewport, scissor and masks
            // are set.
            TDevViewport whole{0, 0, kWidth, kHeight, 0, 1};
            device->SetViewport(&whole);
            device->SetRenderState(RS_SCISSORTESTENABLE, 0);
            device->SetRenderState(RS_COLORWRITEENABLE, 15);
            device->Clear(0, nullptr, CLEAR_TARGET, 0xFF203040, 1.0f, 0);
            device->SetViewport(&viewport);
            device->SetScissorRect(&scissor);
            device->SetRenderState(RS_SCISSORTESTENABLE, 1);
            device->SetRenderState(RS_CULLMODE, c.cull);
            device->SetRenderState(RS_COLORWRITEENABLE, c.colourMask);
            device->SetRenderState(RS_ALPHATESTENABLE, c.alphaRef != 0);
            device->SetRenderState(RS_ALPHAREF, c.alphaRef);
            device->SetRenderState(RS_ALPHAFUNC, CMP_GREATEREQUAL);
            Set2dProjection();
            const uint32_t colour = 0xC0E08010;
            const float corners[4][2] = {{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}};
            // The fan row uses only its first four entries, since a fan of two triangles takes
            // four vertices; the list row spells out the fan's triangles (0,1,2) and (0,2,3), so
            // both passes cover the same area.
            const int order[2][6] = {{0, 1, 2, 3, 0, 0}, {0, 1, 2, 0, 2, 3}};
            TRhwVertex rhw[6];
            TColourVertex world[6];
            for (int i = 0; i < 6; ++i)
            {
                const float* p = corners[order[asList][i]];
                rhw[i] = {p[0], p[1], 0.0f, 0.5f, colour, 0, 0};
                // Transformed vertices are made relative to the viewport to match Set2dProjection:
                // with viewport X = 6, a corner at target x = 10 becomes world x = 4, while
                // pre-transformed vertices stay in target pixels.
                world[i] = {p[0] - float(viewport.X), p[1] - float(viewport.Y), 0.0f, colour, 0, 0};
            }
            const TDevPrimitiveType type = asList ? PT_TRIANGLELIST : PT_TRIANGLEFAN;
            device->SetFVF(c.pretransformed ? FVF_XYZRHW_DIFFUSE_TEX1 : FVF_XYZ_DIFFUSE_TEX1);
            if (c.pretransformed)
                ASSERT_EQ(DEV_OK, device->DrawPrimitiveUP(type, 2, rhw, sizeof(TRhwVertex)));
            else
                ASSERT_EQ(DEV_OK, device->DrawPrimitiveUP(type, 2, world, sizeof(TColourVertex)));
            drawn[asList] = ReadBack();
        }
        // The alpha test and the colour mask are switched back so that the last case's settings do
        // not stay on the shared device.
        device->SetRenderState(RS_ALPHATESTENABLE, 0);
        device->SetRenderState(RS_COLORWRITEENABLE, 15);
        // A tolerance of 0 counts every pixel whose value differs at all between the fan and the
        // list.
        const test::TPixelDifference difference = test::ComparePixels(drawn[0], drawn[1], 0);
        EXPECT_EQ(0, difference.pixelsOver)
            << "first at (" << difference.firstX << ", " << difference.firstY << ")";
    }
}

// The viewport and the scissor rectangle are placed from the top left; pre-transformed positions are
// target pixels (the viewport origin is not added) but drawing stays inside the viewport.
TEST_F(GlDeviceTest, ViewportAndScissorArePlacedFromTheTopLeft)
{
    // The scissor test is still off here, so the first two draws are limited only by the viewport.
    TDevViewport viewport{20, 10, 40, 30, 0, 1};
    ASSERT_EQ(DEV_OK, device->SetViewport(&viewport));
    Set2dProjection();
    TColourVertex quad[4] = {{0, 0, 0, 0xFFFF0000, 0, 0},
                             {40, 0, 0, 0xFFFF0000, 0, 0},
                             {40, 30, 0, 0xFFFF0000, 0, 0},
                             {0, 30, 0, 0xFFFF0000, 0, 0}};
    device->SetFVF(FVF_XYZ_DIFFUSE_TEX1);
    ASSERT_EQ(DEV_OK, device->DrawPrimitiveUP(PT_TRIANGLEFAN, 2, quad, sizeof(TColourVertex)));
    TPixelImage image = ReadBack();
    EXPECT_EQ((TBox{20, 10, 60, 40}), BoundsOf(image, 0xFFFF0000));
    EXPECT_EQ(40 * 30, CountColour(image, 0xFFFF0000));

    // Pre-transformed: positions are target pixels, limited by the viewport and, when on, the scissor.
    ASSERT_EQ(DEV_OK, DrawRhwQuad(0, 0, 30, 25, 0xFF00FF00));
    image = ReadBack();
    // The quad starts at target pixel 0 but is cut to the viewport's top-left corner at (20, 10),
    // which shows that the viewport origin is not added to pre-transformed positions.
    EXPECT_EQ((TBox{20, 10, 30, 25}), BoundsOf(image, 0xFF00FF00));
    // The scissor {25, 0, 200, 20} meets the viewport {20, 10, 60, 40} in {25, 10, 60, 20}.
    TDevRect scissor{25, 0, 200, 20};
    device->SetScissorRect(&scissor);
    device->SetRenderState(RS_SCISSORTESTENABLE, 1);
    ASSERT_EQ(DEV_OK, DrawRhwQuad(0, 0, 100, 100, 0xFF0000FF));
    image = ReadBack();
    EXPECT_EQ((TBox{25, 10, 60, 20}), BoundsOf(image, 0xFF0000FF));
}

// A scissor rectangle holding the whole viewport clips triangles no more than the viewport does, so they
// are drawn without the scissor test, which the software rasteriser fills much faster; a smaller one
// still clips.
TEST_F(GlDeviceTest, AScissorHoldingTheViewportLeavesTrianglesToTheViewport)
{
    // The quad reaches far outside the target, so only the viewport and the scissor decide which
    // pixels it lights.
    TDevViewport viewport{20, 10, 40, 30, 0, 1};
    ASSERT_EQ(DEV_OK, device->SetViewport(&viewport));
    Set2dProjection();
    device->SetFVF(FVF_XYZ_DIFFUSE_TEX1);
    device->SetRenderState(RS_SCISSORTESTENABLE, 1);
    struct
    {
        TDevRect scissor;
        uint32_t colour;
        TBox drawn;
        bool scissorTest;
    } cases[] = {
        {{0, 0, int32_t(kWidth), int32_t(kHeight)}, 0xFFFF0000, TBox{20, 10, 60, 40}, false},
        {{20, 10, 60, 40}, 0xFF00FF00, TBox{20, 10, 60, 40}, false},
        {{30, 0, 100, 35}, 0xFF0000FF, TBox{30, 10, 60, 35}, true},
    };
    // Each case draws in its own colour, so the pixels left by earlier cases do not count in that
    // case's bounds.
    for (const auto& c : cases)
    {
        device->SetScissorRect(&c.scissor);
        TColourVertex quad[4] = {{-50, -50, 0, c.colour, 0, 0},
                                 {200, -50, 0, c.colour, 0, 0},
                                 {200, 200, 0, c.colour, 0, 0},
                                 {-50, 200, 0, c.colour, 0, 0}};
        ASSERT_EQ(DEV_OK, device->DrawPrimitiveUP(PT_TRIANGLEFAN, 2, quad, sizeof(TColourVertex)));
        // glIsEnabled reads the state of the GL context current on this thread, which is the
        // device's context, so this checks what the device actually enabled for the draw, not the
        // RS_SCISSORTESTENABLE setting.
        EXPECT_EQ(c.scissorTest, glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE) << c.colour;
        EXPECT_EQ(c.drawn, BoundsOf(ReadBack(), c.colour)) << c.colour;
    }
}

TEST_F(GlDeviceTest, ViewportLeavingTheTargetIsRefusedAndScissorIsClamped)
{
    TDevViewport inside{0, 0, kWidth, kHeight, 0, 1};
    // X = 100 with Width = 29 reaches pixel column 129 of a 128-wide target, so the viewport is
    // refused and the previous one is kept, as the width check shows.
    TDevViewport outside{100, 0, 29, 10, 0, 1};
    ASSERT_EQ(DEV_OK, device->SetViewport(&inside));
    EXPECT_EQ(DEVERR_INVALIDCALL, device->SetViewport(&outside));
    TDevViewport now;
    device->GetViewport(&now);
    EXPECT_EQ(kWidth, now.Width);
    // A scissor rectangle that reaches outside the target is accepted, but stored clamped to the
    // target's edges.
    TDevRect large{-10, -10, 1000, 1000};
    EXPECT_EQ(DEV_OK, device->SetScissorRect(&large));
    TDevRect scissor;
    device->GetScissorRect(&scissor);
    EXPECT_EQ(0, scissor.left);
    EXPECT_EQ(int32_t(kWidth), scissor.right);
    EXPECT_EQ(int32_t(kHeight), scissor.bottom);
}

TEST_F(GlDeviceTest, CullModesRemoveTheWindingTheyName)
{
    // Screen space has y down: (10,10) (50,10) (10,50) runs clockwise as seen on the screen.
    TRhwVertex clockwise[3] = {{10, 10, 0, 0.5f, 0xFFFFFFFF, 0, 0},
                               {50, 10, 0, 0.5f, 0xFFFFFFFF, 0, 0},
                               {10, 50, 0, 0.5f, 0xFFFFFFFF, 0, 0}};
    TRhwVertex counter[3] = {{70, 10, 0, 0.5f, 0xFFFFFFFF, 0, 0},
                             {70, 50, 0, 0.5f, 0xFFFFFFFF, 0, 0},
                             {110, 10, 0, 0.5f, 0xFFFFFFFF, 0, 0}};
    struct TCase
    {
        uint32_t cull;
        bool clockwiseShown;
        bool counterShown;
    };
    // The clockwise triangle holds pixel (15, 15) and the counter-clockwise one holds (75, 15);
    // CULL_CW hides the first and CULL_CCW the second.
    for (TCase c : {TCase{CULL_NONE, true, true}, TCase{CULL_CW, false, true}, TCase{CULL_CCW, true, false}})
    {
        device->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetRenderState(RS_CULLMODE, c.cull);
        device->SetFVF(FVF_XYZRHW_DIFFUSE_TEX1);
        device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, clockwise, sizeof(TRhwVertex));
        device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, counter, sizeof(TRhwVertex));
        TPixelImage image = ReadBack();
        EXPECT_EQ(c.clockwiseShown, image.GetArgb(15, 15) == 0xFFFFFFFF) << "cull " << c.cull;
        EXPECT_EQ(c.counterShown, image.GetArgb(75, 15) == 0xFFFFFFFF) << "cull " << c.cull;
    }
    // The same holds for transformed vertices.
    Set2dProjection();
    TColourVertex world[3] = {
        {10, 10, 0, 0xFFFFFFFF, 0, 0}, {50, 10, 0, 0xFFFFFFFF, 0, 0}, {10, 50, 0, 0xFFFFFFFF, 0, 0}};
    device->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(RS_CULLMODE, CULL_CCW);
    device->SetFVF(FVF_XYZ_DIFFUSE_TEX1);
    device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, world, sizeof(TColourVertex));
    EXPECT_EQ(0xFFFFFFFFu, ReadBack().GetArgb(15, 15));
    device->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(RS_CULLMODE, CULL_CW);
    device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, world, sizeof(TColourVertex));
    EXPECT_EQ(0xFF000000u, ReadBack().GetArgb(15, 15));
}

// With the renderer's half-pixel 2D projection, a quad at integer coordinates samples texel centres: the
// texture comes out exactly, with point and with linear filtering, also inside an offset viewport.
TEST_F(GlDeviceTest, TexturedQuadAtIntegerCoordinatesReproducesItsTexture)
{
    const uint32_t size = 16;
    std::vector<uint32_t> texels(size * size);
    // A fixed seed gives the same texels on every run; each texel differs from its neighbours, so
    // any shift or blend of even one texel shows up.
    uint32_t seed = 12345;
    for (auto& t : texels)
    {
        seed = seed * 1103515245u + 12345u;
        // Alpha is forced to 0xFF so that only the colour channels, 24 bits from the top of the
        // seed, vary.
        t = 0xFF000000u | (seed >> 8);
    }
    TDeviceTexturePtr texture = MakeTexture(size, size, texels);
    ASSERT_TRUE(texture);
    UseTextureOnly(texture);
    for (uint32_t filter : {uint32_t(TEXF_POINT), uint32_t(TEXF_LINEAR)})
    {
        for (TDevViewport viewport :
             {TDevViewport{0, 0, kWidth, kHeight, 0, 1}, TDevViewport{7, 5, 100, 80, 0, 1}})
        {
            device->SetSamplerState(0, SAMP_MINFILTER, filter);
            device->SetSamplerState(0, SAMP_MAGFILTER, filter);
            // Clamping keeps linear filtering at the quad's edges from mixing in texels from the
            // far side of the texture.
            device->SetSamplerState(0, SAMP_ADDRESSU, TADDRESS_CLAMP);
            device->SetSamplerState(0, SAMP_ADDRESSV, TADDRESS_CLAMP);
            device->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
            ASSERT_EQ(DEV_OK, device->SetViewport(&viewport));
            Set2dProjection();
            const float x = 11, y = 13;
            TColourVertex quad[4] = {{x, y, 0, 0xFFFFFFFF, 0, 0},
                                     {x + size, y, 0, 0xFFFFFFFF, 1, 0},
                                     {x + size, y + size, 0, 0xFFFFFFFF, 1, 1},
                                     {x, y + size, 0, 0xFFFFFFFF, 0, 1}};
            device->SetFVF(FVF_XYZ_DIFFUSE_TEX1);
            ASSERT_EQ(DEV_OK, device->DrawPrimitiveUP(PT_TRIANGLEFAN, 2, quad, sizeof(TColourVertex)));
            TPixelImage image = ReadBack();
            // Whole world coordinates are pixel edges: the quad covers pixels x .. x + 15 of the viewport.
            int left = int(viewport.X) + int(x), top = int(viewport.Y) + int(y);
            int wrong = 0;
            for (uint32_t j = 0; j < size; ++j)
                for (uint32_t i = 0; i < size; ++i)
                    wrong += image.GetArgb(left + int(i), top + int(j)) != texels[j * size + i] ? 1 : 0;
            // An exact match with linear filtering shows that each sample lands on a texel centre;
            // half a pixel off would blend neighbouring texels and change the colour.
            EXPECT_EQ(0, wrong) << "filter " << filter << ", viewport x " << viewport.X;
        }
    }
}

TEST_F(GlDeviceTest, UntexturedStagePassesDiffuseColourAndAlphaThrough)
{
    // The quads are drawn into an A8R8G8B8 render target, whose alpha is read back; the back
    // buffer reports FMT_X8R8G8B8 in SimulatedLossAndTestHooks.
    TDeviceTexturePtr target;
    ASSERT_EQ(DEV_OK,
              device->CreateTexture(32, 32, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, target));
    TDeviceSurfacePtr surface;
    ASSERT_EQ(DEV_OK, target->GetSurfaceLevel(0, surface));
    ASSERT_EQ(DEV_OK, device->SetRenderTarget(0, surface));
    ASSERT_EQ(DEV_OK, device->Clear(0, nullptr, CLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0));
    // The fill of the renderer: alpha from the texture, which is missing; blending copies the source.
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    device->SetRenderState(RS_ALPHABLENDENABLE, 1);
    device->SetRenderState(RS_SEPARATEALPHABLENDENABLE, 1);
    device->SetRenderState(RS_SRCBLEND, BLEND_ONE);
    device->SetRenderState(RS_DESTBLEND, BLEND_ZERO);
    device->SetRenderState(RS_SRCBLENDALPHA, BLEND_ONE);
    device->SetRenderState(RS_DESTBLENDALPHA, BLEND_ZERO);
    // The alpha op selects the texture while no texture is bound; the expected pixels show that
    // this yields the diffuse alpha, so the transparent quad stays transparent instead of turning
    // opaque.
    ASSERT_EQ(DEV_OK, DrawRhwQuad(0, 0, 16, 16, 0x00000000));
    ASSERT_EQ(DEV_OK, DrawRhwQuad(16, 0, 32, 16, 0x80204060));
    TPixelImage image = ReadBack(surface);
    EXPECT_EQ(0x00000000u, image.GetArgb(1, 1));
    EXPECT_EQ(0x80204060u, image.GetArgb(20, 1));
    // Pixel (1, 20) lies below both quads and keeps the white clear, which shows the quads stay
    // within their own rows.
    EXPECT_EQ(0xFFFFFFFFu, image.GetArgb(1, 20));
}

TEST_F(GlDeviceTest, AlphaTestWithReferenceOneDropsOnlyAlphaZero)
{
    device->SetRenderState(RS_ALPHATESTENABLE, 1);
    // With CMP_GREATEREQUAL and a reference of 1, alpha 0 fails and alpha 1 passes, so only fully
    // transparent pixels are dropped.
    device->SetRenderState(RS_ALPHAREF, 1);
    device->SetRenderState(RS_ALPHAFUNC, CMP_GREATEREQUAL);
    device->SetTexture(0, nullptr);
    DrawRhwQuad(0, 0, 10, 10, 0x00FF0000);
    DrawRhwQuad(10, 0, 20, 10, 0x01FF0000);
    DrawRhwQuad(20, 0, 30, 10, 0xFFFF0000);
    TPixelImage image = ReadBack();
    // The dropped quad leaves the black clear. The kept quad with alpha 0x01 reads back with alpha
    // 0xFF, because blending is off and the back buffer's alpha reads back as 0xFF.
    EXPECT_EQ(0xFF000000u, image.GetArgb(5, 5));
    EXPECT_EQ(0xFFFF0000u, image.GetArgb(15, 5));
    EXPECT_EQ(0xFFFF0000u, image.GetArgb(25, 5));
}

TEST_F(GlDeviceTest, FlatShadingTakesTheFirstVertexColour)
{
    device->SetRenderState(RS_SHADEMODE, SHADE_FLAT);
    // The other two vertices are white and black, so any interpolation would move the interior
    // away from 0xFF102030. GL's default provoking vertex is the last one, not the first.
    TRhwVertex triangle[3] = {{0, 0, 0, 0.5f, 0xFF102030, 0, 0},
                              {60, 0, 0, 0.5f, 0xFFFFFFFF, 0, 0},
                              {0, 60, 0, 0.5f, 0xFF000000, 0, 0}};
    device->SetFVF(FVF_XYZRHW_DIFFUSE_TEX1);
    ASSERT_EQ(DEV_OK, device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, triangle, sizeof(TRhwVertex)));
    TPixelImage image = ReadBack();
    EXPECT_EQ(0xFF102030u, image.GetArgb(20, 20));
    EXPECT_EQ(0xFF102030u, image.GetArgb(2, 2));
}

// Each layout's CPU copy is what LockRect hands out; what is drawn from it must read back as the same
// colour.
TEST_F(GlDeviceTest, EveryTextureFormatUploadsItsOwnLayout)
{
    struct TCase
    {
        TDevFormat format;
        std::vector<uint8_t> bytes;
        uint32_t expected;
        int tolerance;
    };
    // Each case writes one texel in the format's own memory layout and expects the ARGB read back
    // from an A8R8G8B8 target. Blending is off, so the texel's alpha reaches the target unchanged.
    const TCase cases[] = {
        {FMT_A8R8G8B8, {0x30, 0x20, 0x10, 0x80}, 0x80102030, 0},
        {FMT_X8R8G8B8, {0x30, 0x20, 0x10, 0x00}, 0xFF102030, 0},
        {FMT_A8B8G8R8, {0x10, 0x20, 0x30, 0x80}, 0x80102030, 0},
        {FMT_R8G8B8, {0x30, 0x20, 0x10}, 0xFF102030, 0},
        {FMT_R5G6B5, {0x00, 0xF8}, 0xFFFF0000, 0},
        {FMT_R5G6B5, {0xE0, 0x07}, 0xFF00FF00, 0},
        {FMT_A1R5G5B5, {0x1F, 0x00}, 0x000000FF, 0},
        {FMT_A1R5G5B5, {0x00, 0xFC}, 0xFFFF0000, 0},
        {FMT_A4R4G4B4, {0x0F, 0xF0}, 0xFF0000FF, 0},
        {FMT_A4R4G4B4, {0xF0, 0x00}, 0x0000FF00, 0},
        {FMT_A8, {0x80}, 0x80000000, 0},
        {FMT_L8, {0x40}, 0xFF404040, 0},
        {FMT_A8L8, {0x40, 0x80}, 0x80404040, 0},
        {FMT_A2R10G10B10, {0x00, 0x00, 0xF0, 0xFF}, 0xFFFF0000, 0},
        {FMT_A8R3G3B2, {0xE0, 0x80}, 0x80FF0000, 0},
    };
    TDeviceTexturePtr target;
    // A 4 x 4 A8R8G8B8 target keeps the sampled alpha, which the back buffer would not.
    ASSERT_EQ(DEV_OK, device->CreateTexture(4, 4, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, target));
    TDeviceSurfacePtr surface;
    target->GetSurfaceLevel(0, surface);
    device->SetRenderTarget(0, surface);
    for (const TCase& c : cases)
    {
        TDeviceTexturePtr texture;
        ASSERT_EQ(DEV_OK, device->CreateTexture(1, 1, 1, 0, c.format, POOL_MANAGED, texture)) << c.format;
        TDevLockedRect locked;
        ASSERT_EQ(DEV_OK, texture->LockRect(0, &locked, nullptr, 0));
        std::memcpy(locked.pBits, c.bytes.data(), c.bytes.size());
        texture->UnlockRect(0);
        UseTextureOnly(texture);
        // Clearing to transparent black before each case keeps a draw that left nothing from
        // passing with the previous case's colour.
        device->Clear(0, nullptr, CLEAR_TARGET, 0x00000000, 1.0f, 0);
        ASSERT_EQ(DEV_OK, DrawRhwQuad(0, 0, 4, 4, 0xFFFFFFFF));
        TPixelImage image = ReadBack(surface);
        EXPECT_EQ(c.expected, image.GetArgb(1, 1)) << "format " << c.format;
    }
}

TEST_F(GlDeviceTest, MipFilterOnOneLevelTextureStillSamplesAndChainUsesItsLevels)
{
    // In GL a mipmapping minification filter on a texture without its full chain makes the texture
    // incomplete, and it samples as black; the green read back shows the device avoids that for a
    // one-level texture.
    TDeviceTexturePtr single = MakeTexture(2, 2, {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00});
    UseTextureOnly(single);
    device->SetSamplerState(0, SAMP_MIPFILTER, TEXF_LINEAR);
    DrawRhwQuad(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(0xFF00FF00u, ReadBack().GetArgb(4, 4));

    // A 4 × 4 chain with a different colour per level, drawn 1 × 1: the smallest level shows.
    TDeviceTexturePtr chain;
    // Levels 0 asks for the whole chain: 4 x 4, 2 x 2 and 1 x 1, three levels.
    ASSERT_EQ(DEV_OK, device->CreateTexture(4, 4, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, chain));
    ASSERT_EQ(3u, chain->GetLevelCount());
    const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (uint32_t level = 0; level < 3; ++level)
    {
        TDevSurfaceDesc desc;
        chain->GetLevelDesc(level, &desc);
        TDevLockedRect locked;
        ASSERT_EQ(DEV_OK, chain->LockRect(level, &locked, nullptr, 0));
        // Each level is filled from its own description, since the levels shrink, and each row
        // starts at locked.Pitch.
        for (uint32_t y = 0; y < desc.Height; ++y)
            for (uint32_t x = 0; x < desc.Width; ++x)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &colours[level],
                            4);
        chain->UnlockRect(level);
    }
    UseTextureOnly(chain);
    device->SetSamplerState(0, SAMP_MIPFILTER, TEXF_POINT);
    // A 4 x 4 texture over a single pixel is minified enough to choose the 1 x 1 level, so blue
    // shows, not the red of level 0.
    DrawRhwQuad(20, 20, 21, 21, 0xFFFFFFFF);
    EXPECT_EQ(0xFF0000FFu, ReadBack().GetArgb(20, 20));
}

TEST_F(GlDeviceTest, RenderTargetIsDrawnIntoReadBackAndSampled)
{
    TDeviceTexturePtr target;
    ASSERT_EQ(DEV_OK,
              device->CreateTexture(64, 32, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, target));
    TDeviceSurfacePtr surface, back;
    ASSERT_EQ(DEV_OK, target->GetSurfaceLevel(0, surface));
    ASSERT_EQ(DEV_OK, device->GetRenderTarget(0, back));

    // A new render target reads as zeros; LockRect cannot reach it.
    TDeviceSurfacePtr copy;
    // Render targets cannot be locked, so their contents are copied into a system-memory surface
    // of the same size and format and read there.
    ASSERT_EQ(DEV_OK, device->CreateOffscreenPlainSurface(64, 32, FMT_A8R8G8B8, POOL_SYSTEMMEM, copy));
    ASSERT_EQ(DEV_OK, device->GetRenderTargetData(surface, copy));
    TDevLockedRect locked;
    ASSERT_EQ(DEV_OK, copy->LockRect(&locked, nullptr, LOCK_READONLY));
    EXPECT_EQ(0u,
              static_cast<const uint8_t*>(locked.pBits)[0] + static_cast<const uint8_t*>(locked.pBits)[3]);
    copy->UnlockRect();
    EXPECT_EQ(DEVERR_INVALIDCALL, target->LockRect(0, &locked, nullptr, 0));

    // Setting the target resets viewport and scissor to it.
    TDevViewport small{1, 1, 5, 5, 0, 1};
    device->SetViewport(&small);
    ASSERT_EQ(DEV_OK, device->SetRenderTarget(0, surface));
    TDevViewport viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(64u, viewport.Width);
    EXPECT_EQ(32u, viewport.Height);

    device->Clear(0, nullptr, CLEAR_TARGET, 0x40000080, 1.0f, 0);
    DrawRhwQuad(8, 4, 24, 12, 0xFFFF0000);
    ASSERT_EQ(DEV_OK, device->GetRenderTargetData(surface, copy));
    ASSERT_EQ(DEV_OK, copy->LockRect(&locked, nullptr, LOCK_READONLY));
    // Reads one 32-bit pixel from the locked copy, stepping by Pitch per row and 4 bytes per
    // column.
    auto pixel = [&](int x, int y)
    {
        uint32_t value;
        std::memcpy(&value, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        return value;
    };
    EXPECT_EQ(0x40000080u, pixel(0, 0));
    EXPECT_EQ(0xFFFF0000u, pixel(8, 4));
    // The quad from 8 to 24 and 4 to 12 covers pixels 8..23 and 4..11, so (23, 11) is inside and
    // (24, 11) is just outside.
    EXPECT_EQ(0xFFFF0000u, pixel(23, 11));
    EXPECT_EQ(0x40000080u, pixel(24, 11));
    copy->UnlockRect();

    // Back to the back buffer; the target's pixels are a texture now (row 0 at the top). Half a pixel
    // up and left puts texel centres on pixel centres.
    ASSERT_EQ(DEV_OK, device->SetRenderTarget(0, back));
    UseTextureOnly(target);
    device->SetSamplerState(0, SAMP_MINFILTER, TEXF_POINT);
    device->SetSamplerState(0, SAMP_MAGFILTER, TEXF_POINT);
    // The quad is 64 x 32 pixels like the texture; with point sampling each pixel takes exactly
    // one texel.
    DrawRhwQuad(-0.5f, -0.5f, 63.5f, 31.5f, 0xFFFFFFFF);
    TPixelImage image = ReadBack();
    // The texel holds 0x40000080 but reads back as 0xFF000080, since the back buffer's alpha reads
    // back as 0xFF.
    EXPECT_EQ(0xFF000080u, image.GetArgb(0, 0));
    EXPECT_EQ(0xFFFF0000u, image.GetArgb(8, 4));
    // Row 12 lies below the red rectangle in the target; red at (8, 4) and the clear colour here
    // show that the target is not flipped vertically when sampled.
    EXPECT_EQ(0xFF000080u, image.GetArgb(8, 12));

    // A mismatched copy is refused.
    TDeviceSurfacePtr wrong;
    device->CreateOffscreenPlainSurface(32, 32, FMT_A8R8G8B8, POOL_SYSTEMMEM, wrong);
    // The 32 x 32 copy does not match the 64 x 32 target, so the copy is refused.
    EXPECT_EQ(DEVERR_INVALIDCALL, device->GetRenderTargetData(surface, wrong));
}

// An unseen back buffer takes no pixels from clears, fills or blended draws, while a render target drawn
// meanwhile is drawn whole (a later frame shows it); seen again, the back buffer takes them all.
TEST_F(GlDeviceTest, AnUnseenBackBufferTakesNoPixelsWhileRenderTargetsDo)
{
    TDeviceTexturePtr target;
    ASSERT_EQ(DEV_OK,
              device->CreateTexture(16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, target));
    TDeviceSurfacePtr surface, back;
    ASSERT_EQ(DEV_OK, target->GetSurfaceLevel(0, surface));
    ASSERT_EQ(DEV_OK, device->GetRenderTarget(0, back));
    // Each call clears to blue, puts a green quad over pixels 0..7 of rows 0..7, and adds red onto
    // the blue of pixels 8..15, giving 0xFFFF00FF there; rows 8 and below keep the clear.
    auto drawAll = [&]
    {
        EXPECT_EQ(DEV_OK, device->Clear(0, nullptr, CLEAR_TARGET, 0xFF0000FF, 1.0f, 0));
        EXPECT_EQ(DEV_OK, DrawRhwQuad(0, 0, 8, 8, 0xFF00FF00));
        device->SetRenderState(RS_ALPHABLENDENABLE, 1);
        device->SetRenderState(RS_SRCBLEND, BLEND_ONE);
        device->SetRenderState(RS_DESTBLEND, BLEND_ONE);
        EXPECT_EQ(DEV_OK, DrawRhwQuad(8, 0, 16, 8, 0xFFFF0000));
        // Blending is switched off again so that the next call's green quad replaces the pixels
        // instead of adding to them.
        device->SetRenderState(RS_ALPHABLENDENABLE, 0);
    };

    device->SetBackBufferUnseen(true);
    drawAll();
    // While unseen, the back buffer keeps the black left by SetUp on every pixel, even after the
    // clear and both quads.
    EXPECT_EQ(int(kWidth * kHeight), CountColour(ReadBack(), 0xFF000000));

    ASSERT_EQ(DEV_OK, device->SetRenderTarget(0, surface));
    drawAll();
    const TPixelImage drawn = ReadBack(surface);
    EXPECT_EQ(0xFF00FF00u, drawn.GetArgb(0, 0));
    EXPECT_EQ(0xFFFF00FFu, drawn.GetArgb(8, 0));
    EXPECT_EQ(0xFF0000FFu, drawn.GetArgb(0, 8));

    ASSERT_EQ(DEV_OK, device->SetRenderTarget(0, back));
    drawAll();
    // The back buffer is still unseen after switching back to it, so it again takes nothing.
    EXPECT_EQ(int(kWidth * kHeight), CountColour(ReadBack(), 0xFF000000));

    device->SetBackBufferUnseen(false);
    drawAll();
    const TPixelImage seen = ReadBack();
    EXPECT_EQ(0xFF00FF00u, seen.GetArgb(0, 0));
    EXPECT_EQ(0xFFFF00FFu, seen.GetArgb(8, 0));
    EXPECT_EQ(0xFF0000FFu, seen.GetArgb(0, 8));
}

// Locks and releases may come from the loader thread: they touch only the CPU copy, the upload happens
// at the next bind on the drawing thread, and GL names of textures released there are deleted later.
TEST_F(GlDeviceTest, TexturesFilledAndReleasedOnAnotherThread)
{
    TDeviceTexturePtr texture;
    ASSERT_EQ(DEV_OK, device->CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture));
    UseTextureOnly(texture);
    // This first draw binds the texture with its initial contents before the loader thread writes
    // to it.
    DrawRhwQuad(0, 0, 8, 8, 0xFFFFFFFF);
    // The lambda captures its own copy of the texture pointer, so the texture stays alive while
    // the loader thread writes into it.
    std::thread loader(
        [texture]
        {
            TDevLockedRect locked;
            if (texture->LockRect(0, &locked, nullptr, 0) == DEV_OK)
            {
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                    {
                        const uint32_t colour = 0xFF204080;
                        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &colour,
                                    4);
                    }
                texture->UnlockRect(0);
            }
        });
    loader.join();
    // Binding the texture again on this thread picks up what the loader wrote, as the pixel at (3,
    // 3) shows.
    DrawRhwQuad(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(0xFF204080u, ReadBack().GetArgb(3, 3));
    // Stage 0 lets go of the texture before the releaser drops the test's reference.
    device->SetTexture(0, nullptr);
    // Moving the pointer into the thread leaves the test with no reference, so the reset runs on
    // the releaser thread.
    std::thread releaser([t = std::move(texture)]() mutable { t.reset(); });
    releaser.join();
    // The frame boundary after the release still succeeds.
    EXPECT_EQ(DEV_OK, device->EndScene());
    EXPECT_EQ(DEV_OK, device->BeginScene());
}

TEST_F(GlDeviceTest, SimulatedLossAndTestHooks)
{
    // Once armed, the loss shows on Present, TestCooperativeLevel and BeginScene until Reset.
    device->SimulateDeviceLoss();
    EXPECT_TRUE(device->IsSimulatedLossArmed());
    EXPECT_EQ(DEVERR_DEVICELOST, device->Present());
    EXPECT_EQ(DEVERR_DEVICENOTRESET, device->TestCooperativeLevel());
    // Closes the scene that SetUp began; the next BeginScene is refused while the loss is armed.
    device->EndScene();
    EXPECT_EQ(DEVERR_DEVICELOST, device->BeginScene());
    // Changed before Reset so that the check below can show Reset restores RS_ZENABLE to 1.
    device->SetRenderState(RS_ZENABLE, 0);
    // A size other than kWidth x kHeight shows that Reset resizes the back buffer; the next test's
    // SetUp resets to the standard size.
    ASSERT_EQ(DEV_OK, device->Reset(96, 64));
    EXPECT_FALSE(device->IsSimulatedLossArmed());
    EXPECT_EQ(DEV_OK, device->TestCooperativeLevel());
    uint32_t value = 0;
    device->GetRenderState(RS_ZENABLE, &value);
    EXPECT_EQ(1u, value);
    TDeviceSurfacePtr back;
    device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, back);
    TDevSurfaceDesc desc;
    back->GetDesc(&desc);
    EXPECT_EQ(96u, desc.Width);
    EXPECT_EQ(FMT_X8R8G8B8, desc.Format);
    // Reopens a scene so that TearDown's EndScene has one to close.
    EXPECT_EQ(DEV_OK, device->BeginScene());

    // Armed this way, only the next draw fails; the draw after it succeeds.
    device->FailNextDraw(DEVERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(DEVERR_OUTOFVIDEOMEMORY, DrawRhwQuad(0, 0, 4, 4, 0xFFFFFFFF));
    EXPECT_EQ(DEV_OK, DrawRhwQuad(0, 0, 4, 4, 0xFFFFFFFF));
    // As armed here, the next texture creation fails and the one after it succeeds.
    device->FailCreateTexture(1, DEVERR_OUTOFVIDEOMEMORY);
    TDeviceTexturePtr texture;
    EXPECT_EQ(DEVERR_OUTOFVIDEOMEMORY,
              device->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture));
    EXPECT_EQ(DEV_OK, device->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture));
    TDeviceQueryPtr query;
    EXPECT_EQ(DEVERR_NOTAVAILABLE, device->CreateQuery(QUERYTYPE_RESOURCEMANAGER, query));
    TDevLight light;
    EXPECT_EQ(DEVERR_INVALIDCALL, device->SetLight(0, &light));
}

TEST_F(GlDeviceTest, BadDrawArgumentsAreRefusedNotRead)
{
    TRhwVertex quad[4] = {};
    // Index 9 lies outside the four vertices named by NumVertices, so the draw must be refused
    // before any vertex is read; with 3 the same draw is accepted.
    uint16_t indices[6] = {0, 1, 2, 0, 2, 9};
    device->SetFVF(FVF_XYZRHW_DIFFUSE_TEX1);
    EXPECT_EQ(DEVERR_INVALIDCALL, device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 2, indices, INDEX_16,
                                                                 quad, sizeof(TRhwVertex)));
    indices[5] = 3;
    EXPECT_EQ(DEV_OK, device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 2, indices, INDEX_16, quad,
                                                     sizeof(TRhwVertex)));
    // A null vertex pointer, the unknown primitive type 9, a stride of 8 below the 28 bytes the
    // FVF needs, and an FVF of 0 are each refused.
    EXPECT_EQ(DEVERR_INVALIDCALL, device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, nullptr, 28));
    EXPECT_EQ(DEVERR_INVALIDCALL, device->DrawPrimitiveUP(TDevPrimitiveType(9), 1, quad, 28));
    EXPECT_EQ(DEVERR_INVALIDCALL, device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, quad, 8));
    device->SetFVF(0);
    EXPECT_EQ(DEVERR_INVALIDCALL, device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, quad, 28));
}

// An indexed draw whose lowest index is above zero uses the vertices its indices name, not those below.
TEST_F(GlDeviceTest, IndexedDrawUsesOnlyItsVertexRange)
{
    TRhwVertex vertices[8];
    for (int i = 0; i < 4; ++i)
        vertices[i] = {float(40 + (i & 1) * 20), float(40 + (i >> 1) * 20), 0, 1, 0xFFFF0000, 0, 0};
    TRhwVertex* quad = vertices + 4;
    quad[0] = {10, 10, 0, 1, 0xFF00FF00, 0, 0};
    quad[1] = {30, 10, 0, 1, 0xFF00FF00, 0, 0};
    quad[2] = {30, 20, 0, 1, 0xFF00FF00, 0, 0};
    quad[3] = {10, 20, 0, 1, 0xFF00FF00, 0, 0};
    const uint16_t indices[6] = {4, 5, 6, 4, 6, 7};
    device->SetFVF(FVF_XYZRHW_DIFFUSE_TEX1);
    // The draw names MinVertexIndex 4 and NumVertices 4, which cover indices 4..7 exactly.
    ASSERT_EQ(DEV_OK, device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 4, 4, 2, indices, INDEX_16, vertices,
                                                     sizeof(TRhwVertex)));
    TPixelImage image = ReadBack();
    EXPECT_EQ((TBox{10, 10, 30, 20}), BoundsOf(image, 0xFF00FF00));
    // The green quad from 10 to 30 and 10 to 20 covers 20 x 10 pixels, and no red may appear.
    EXPECT_EQ(20 * 10, CountColour(image, 0xFF00FF00));
    EXPECT_EQ(0, CountColour(image, 0xFFFF0000));
}

// Draws that together pass through more vertex data than the device streams at once, plain and
// indexed, each land exactly where their own vertices say.
TEST_F(GlDeviceTest, ManyLargeDrawsInAFrameKeepTheirOwnVertices)
{
    // x < 128 and y < 96 fit in the red and green bytes, so every pixel gets its own colour and a
    // quad drawn with another draw's vertices shows as a wrong pixel.
    auto colourAt = [](uint32_t x, uint32_t y)
    { return 0xFF000000u | (x << 16) | (y << 8) | ((x + y) & 0xFF); };
    device->SetFVF(FVF_XYZRHW_DIFFUSE_TEX1);
    for (uint32_t pass = 0; pass < 3; ++pass)
    {
        // One-pixel quads on every third row, repeated so that each draw sends 1.4 to 2 MB.
        std::vector<TRhwVertex> vertices;
        std::vector<uint32_t> indices;
        for (int repeat = 0; repeat < 3; ++repeat)
            for (uint32_t y = pass; y < kHeight; y += 3)
                for (uint32_t x = 0; x < kWidth; ++x)
                {
                    const float left = float(x), top = float(y);
                    const uint32_t argb = colourAt(x, y);
                    const uint32_t first = uint32_t(vertices.size());
                    vertices.push_back({left, top, 0, 1, argb, 0, 0});
                    vertices.push_back({left + 1, top, 0, 1, argb, 0, 0});
                    vertices.push_back({left + 1, top + 1, 0, 1, argb, 0, 0});
                    vertices.push_back({left, top + 1, 0, 1, argb, 0, 0});
                    for (uint32_t corner : {0u, 1u, 2u, 0u, 2u, 3u})
                        indices.push_back(first + corner);
                }
        const uint32_t quads = uint32_t(indices.size() / 6);
        // Only the middle pass is indexed, so plain and indexed draws share the frame's streams;
        // continue skips building the list.
        if (pass == 1)
        {
            ASSERT_EQ(DEV_OK, device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, uint32_t(vertices.size()),
                                                             quads * 2, indices.data(), INDEX_32,
                                                             vertices.data(), sizeof(TRhwVertex)));
            // The passes cover disjoint rows, and the repeats draw the same colour over the same
            // pixels with blending off, so each pixel ends with its own colour only if each draw
            // used its own vertices.
            continue;
        }
        std::vector<TRhwVertex> list;
        for (uint32_t index : indices)
            list.push_back(vertices[index]);
        ASSERT_EQ(DEV_OK,
                  device->DrawPrimitiveUP(PT_TRIANGLELIST, quads * 2, list.data(), sizeof(TRhwVertex)));
    }
    TPixelImage image = ReadBack();
    int wrong = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            wrong += image.GetArgb(int(x), int(y)) == colourAt(x, y) ? 0 : 1;
    EXPECT_EQ(0, wrong);
}

// Frames of the same draws presented without waiting, each passing through more than the rings' first
// storage, so that every frame wraps them and writes over quarters guarded by fences: the rings hold
// at most a few frames and stay that size lap after lap, and the last frame still draws its own
// vertices.
TEST_F(GlDeviceTest, StreamRingsWrapLapAfterLapAndStayTheirSize)
{
    device->SetFVF(FVF_XYZRHW_DIFFUSE_TEX1);
    // A one-pixel quad on every pixel: 128 x 96 x 6 vertices of 28 bytes, about 2 MB a draw.
    std::vector<TRhwVertex> list;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
        {
            const float left = float(x), top = float(y);
            for (int corner : {0, 1, 2, 0, 2, 3})
                list.push_back(
                    {left + float(corner == 1 || corner == 2), top + float(corner >= 2), 0, 1, 0, 0, 0});
        }
    // Three draws of 73728 vertices of 28 bytes make about 6.2 MB a frame.
    const size_t frameBytes = 3 * list.size() * sizeof(TRhwVertex);
    size_t settled = 0;
    for (uint32_t frame = 0; frame < 6; ++frame)
    {
        for (uint32_t draw = 0; draw < 3; ++draw)
        {
            // The colour encodes the frame and the draw, so only the last draw of the last frame,
            // frame 5 draw 2, gives 0xFF050240.
            const uint32_t argb = 0xFF000000u | (frame << 16) | (draw << 8) | 0x40u;
            for (TRhwVertex& vertex : list)
                vertex.colour = argb;
            ASSERT_EQ(DEV_OK, device->DrawPrimitiveUP(PT_TRIANGLELIST, uint32_t(list.size() / 3), list.data(),
                                                      sizeof(TRhwVertex)));
        }
        ASSERT_EQ(DEV_OK, device->EndScene());
        // Present is called without waiting for the GPU between frames, so earlier frames may
        // still be reading the stream storage.
        ASSERT_EQ(DEV_OK, device->Present());
        ASSERT_EQ(DEV_OK, device->BeginScene());
        // The size is taken after three frames and must not change over the three that follow.
        if (frame == 2) settled = device->GetStreamBytes();
    }
    EXPECT_EQ(settled, device->GetStreamBytes());
    // Eight frames' worth of bytes bounds how much storage the rings may hold.
    EXPECT_LE(device->GetStreamBytes(), 8 * frameBytes);
    // Every pixel must show the last draw's colour; a draw that read vertices overwritten by a
    // later frame would leave other colours.
    EXPECT_EQ(int(kWidth * kHeight), CountColour(ReadBack(), 0xFF050240u));
}

TEST_F(GlDeviceTest, ImageReadersRefuseWhatIsLargerThanTheLargestTexture)
{
    TDevCaps caps;
    ASSERT_EQ(DEV_OK, device->GetDeviceCaps(&caps));
    // The image readers' side limit must equal the smaller of the device's largest texture width
    // and height.
    EXPECT_EQ(GetImageSideLimit(), static_cast<int>(std::min(caps.maxTextureWidth, caps.maxTextureHeight)));
}

} // namespace
} // namespace KV50
