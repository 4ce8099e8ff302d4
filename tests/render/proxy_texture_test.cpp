// Region textures of an atlas page: sizes and texture-coordinate rectangles (straight and turned),
// registration under the name and its aliases, the request moved onto the page, the vertices the
// page draws for a region, batching of regions of one page, and the refused pixel operations.

#include "render/proxy_texture.h"

#include "core/asset_manager.h"
#include "render/draw_cache.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "render/vertex_array.h"

#include "device_test_support.h"
#include "tools/support/renderer_start.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace KV50::test
{
namespace
{

// A page that records the requests it is asked to draw instead of drawing them.
class TRecordingPage : public TSurfaceTexture
{
public:
    // Keeps a copy of each request so the test can inspect what a proxy passed on; nothing reaches
    // the device.
    void Draw(const TDrawSpec* request) override { requests.push_back(*request); }
    std::vector<TDrawSpec> requests;
};

// Each test gets a recording device behind a fake platform and a new 800 x 600 renderer. TearDown
// destroys the renderer and clears the platform link, so no renderer or link carries into the next
// test.
class ProxyTextureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The platform must point at the device before StartRenderer, so the renderer is built on
        // the recording device.
        platform.device = &device;
        // Removes any renderer still alive before a new one is started.
        TRenderer::DestroyInstance();
        renderer = StartRenderer(platform, 800, 600);
    }
    void TearDown() override
    {
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    TSurfaceTexturePtr Page(int32_t w, int32_t h, bool alpha = true)
    {
        // EXPECT_TRUE records a failure but still returns the null pointer to the caller.
        TSurfaceTexturePtr page = TSurfaceTexture::Create(w, h, alpha, TTexture::kBlankPlain, true);
        EXPECT_TRUE(page);
        return page;
    }

    // Builds a page by hand: its data is created at w x h, the image size is set, the UV scale is
    // recomputed after that size is set, and the page is marked loaded.
    std::shared_ptr<TRecordingPage> RecordingPage(int32_t w, int32_t h)
    {
        auto page = std::make_shared<TRecordingPage>();
        EXPECT_TRUE(page->GetData()->Create(w, h, true));
        page->GetData()->imageWidth = w;
        page->GetData()->imageHeight = h;
        page->UpdateUVScale();
        page->SetLoadState(kAssetLoaded);
        return page;
    }

    // The four vertices of the last draw.
    std::vector<TColourVertex> LastVertices() const
    {
        // The raw bytes of the last draw are read as TColourVertex values; integer division drops
        // any partial trailing vertex, and the copy is skipped when there are none.
        auto bytes = device.LastDrawVertices();
        std::vector<TColourVertex> v(bytes.size() / sizeof(TColourVertex));
        if (!v.empty())
        {
            std::memcpy(v.data(), bytes.data(), v.size() * sizeof(TColourVertex));
        }
        return v;
    }

    // Counts indexed draws reaching the device, which the batching test uses as the number of
    // batches.
    size_t Draws() const { return device.CountCalls("DrawIndexedPrimitiveUP"); }

    TLogCatcher log;
    // The device is declared before the platform, whose device pointer is set to it in SetUp.
    TRecordingDevice device{800, 600};
    TFakePlatform platform;
    TRenderer* renderer = nullptr;
    TAssetManager manager;
};

// The texture coordinates are left, top, width and height as fractions of the page. For example,
// (10,20,74,52) on a 256 page gives 10/256, 20/256, 64/256 and 32/256. A turned region swaps its
// reported width and height but keeps the same fractions.
TEST_F(ProxyTextureTest, SizeAndTextureCoordinatesOfStraightAndTurnedRegions)
{
    struct Case
    {
        int32_t pageW, pageH;
        TRect rect;
        bool rotated;
        int32_t width, height;
        float uv[4];
    };
    const Case cases[] = {
        {256, 256, TRect(10, 20, 74, 52), false, 64, 32, {0.0390625f, 0.078125f, 0.25f, 0.125f}},
        {256, 256, TRect(10, 20, 74, 52), true, 32, 64, {0.0390625f, 0.078125f, 0.25f, 0.125f}},
        {128, 64, TRect(0, 0, 128, 64), false, 128, 64, {0.0f, 0.0f, 1.0f, 1.0f}},
        {128, 64, TRect(64, 32, 128, 64), true, 32, 64, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << " rotated " << c.rotated);
        TSurfaceTexturePtr page = Page(c.pageW, c.pageH);
        TProxyTexturePtr proxy = TProxyTexture::Create("region", &c.rect, page, c.rotated);
        ASSERT_TRUE(proxy);
        EXPECT_EQ(proxy->GetWidth(), c.width);
        EXPECT_EQ(proxy->GetHeight(), c.height);
        // The outputs start at -1 and at the opposite of the expected flag, so a GetUVRect that
        // leaves them untouched fails.
        float uv[4] = {-1, -1, -1, -1};
        bool rotated = !c.rotated;
        EXPECT_TRUE(proxy->GetUVRect(uv, &rotated));
        EXPECT_EQ(rotated, c.rotated);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(uv[i], c.uv[i]) << i;
        }
        // The draw cache finds the same mapping through its own interface.
        float viaCache[4] = {};
        // A null pointer for the turn flag is accepted.
        EXPECT_TRUE(GetTextureUVRect(proxy.get(), viaCache, nullptr));
        EXPECT_FLOAT_EQ(viaCache[2], c.uv[2]);
        EXPECT_EQ(proxy->GetPixelRect(), c.rect);
        EXPECT_EQ(proxy->GetTarget(), page);
    }
}

// With power-of-two caps, a 300 x 200 page gets a 512 x 256 surface, so the whole region spans
// 300/512 = 0.5859375 and 200/256 = 0.78125.
TEST_F(ProxyTextureTest, CoordinatesAreFractionsOfTheDeviceTextureOnPowerOfTwoDevices)
{
    TDevCaps caps = DevDefaultCaps();
    caps.textureCaps = PTEXTURECAPS_POW2;
    device.SetCaps(caps);
    TSurfaceTexturePtr page = Page(300, 200);
    int32_t sw = 0, sh = 0;
    page->GetSurfaceSize(&sw, &sh);
    ASSERT_EQ(sw, 512);
    ASSERT_EQ(sh, 256);

    TRect rect(0, 0, 300, 200);
    TProxyTexturePtr proxy = TProxyTexture::Create("whole", &rect, page, false);
    float uv[4] = {};
    ASSERT_TRUE(proxy->GetUVRect(uv, nullptr));
    EXPECT_FLOAT_EQ(uv[2], 0.5859375f);
    EXPECT_FLOAT_EQ(uv[3], 0.78125f);
}

TEST_F(ProxyTextureTest, IsRegisteredLoadedUnderItsNameAndAliases)
{
    TSurfaceTexturePtr page = Page(64, 64);
    TRect rect(0, 0, 8, 8);
    TProxyTexturePtr proxy = TProxyTexture::Create("images/icon.png?alpha", &rect, page, false);
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(proxy->IsLoaded());
    EXPECT_EQ(proxy->GetName(), str("images/icon.png?alpha"));
    // The proxy is found under its full name, under the name without the part after '?', and
    // without the extension.
    for (const char* name : {"images/icon.png?alpha", "images/icon.png", "images/icon"})
    {
        EXPECT_EQ(TTexture::Find(name), proxy) << name;
    }
    EXPECT_FALSE(proxy->Load()) << "a proxy has nothing to load";

    EXPECT_STREQ(proxy->GetClassName(), "TProxyTexture");
    EXPECT_TRUE(proxy->IsKindOf(TProxyTexture::ClassId()));
    EXPECT_TRUE(proxy->IsKindOfClass(TTexture::ClassId()));
    EXPECT_TRUE(proxy->IsKindOf(TAsset::ClassId()));
    // A proxy counts as a texture and an asset, but not as a surface texture.
    EXPECT_FALSE(proxy->IsKindOf(TSurfaceTexture::ClassId()));
    EXPECT_TRUE(TAsset::AsKind<TProxyTexture>(TTexture::Find("images/icon")));
    EXPECT_TRUE(proxy->IsProxy());
    EXPECT_EQ(proxy->GetShownTexture(), page);
}

TEST_F(ProxyTextureTest, NeedsASurfaceTextureAsTarget)
{
    TRect rect(0, 0, 4, 4);
    // A failed Create registers nothing under the name.
    EXPECT_FALSE(TProxyTexture::Create("none", &rect, nullptr, false));
    EXPECT_FALSE(TTexture::Find("none"));

    // A region of a region would take fractions of a texture that has no device texture.
    TSurfaceTexturePtr page = Page(32, 32);
    TProxyTexturePtr first = TProxyTexture::Create("first", &rect, page, false);
    // The target must be a surface texture, so a proxy of a proxy is refused.
    EXPECT_FALSE(TProxyTexture::Create("second", &rect, first, false));

    // Without a rectangle the region is the whole target.
    TProxyTexturePtr whole = TProxyTexture::Create("whole", nullptr, page, false);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->GetPixelRect(), TRect(0, 0, 32, 32));
}

// A straight source (0,0,16,16) is shifted by the region origin to (10,20,26,36). A turned source
// (1,2,3,4) has its axes swapped before the shift, giving (10+2, 20+1, 10+4, 20+3), and gains
// kSourceTurned. Without kUseSource, any source is ignored, the whole region is used, and
// kUseSource is set; kMirrorX passes through.
TEST_F(ProxyTextureTest, DrawMovesTheRequestOntoThePage)
{
    struct Case
    {
        const char* what;
        bool rotated;
        int32_t flags;
        TRect source;
        TRect expectedSource;
        int32_t expectedFlags;
    };
    const TRect region(10, 20, 74, 52);
    const Case cases[] = {
        {"source rectangle", false, TDrawSpec::kUseSource, TRect(0, 0, 16, 16), TRect(10, 20, 26, 36),
         TDrawSpec::kUseSource},
        {"turned source rectangle", true, TDrawSpec::kUseSource, TRect(1, 2, 3, 4), TRect(12, 21, 14, 23),
         TDrawSpec::kUseSource | TDrawSpec::kSourceTurned},
        {"whole region", false, 0, TRect(5, 5, 6, 6), region, TDrawSpec::kUseSource},
        {"whole turned region, mirrored", true, TDrawSpec::kMirrorX, TRect(), region,
         TDrawSpec::kUseSource | TDrawSpec::kSourceTurned | TDrawSpec::kMirrorX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto page = RecordingPage(256, 256);
        TProxyTexturePtr proxy = TProxyTexture::Create("r", &region, page, c.rotated);
        // The constructor's position and alpha are checked at the end as transform m[2][0] = 7 and
        // alpha 0.5.
        TDrawSpec request(TVec2(7, 9), 0.5f);
        request.flags = c.flags;
        request.source = c.source;
        request.blendMode = 3;
        proxy->Draw(&request);
        ASSERT_EQ(page->requests.size(), 1u);
        const TDrawSpec& drawn = page->requests[0];
        EXPECT_EQ(drawn.source, c.expectedSource);
        EXPECT_EQ(drawn.flags, c.expectedFlags);
        EXPECT_FLOAT_EQ(drawn.alpha, 0.5f);
        EXPECT_EQ(drawn.blendMode, 3);
        EXPECT_FLOAT_EQ(drawn.transform.m[2][0], 7.0f);
        EXPECT_EQ(request.source, c.source) << "the caller's request is not changed";
    }
}

TEST_F(ProxyTextureTest, PageDrawsTheRegionsTexelsTurnedBackUpright)
{
    TSurfaceTexturePtr page = Page(256, 256);
    const TRect region(10, 20, 74, 52);
    TProxyTexturePtr straight = TProxyTexture::Create("straight", &region, page, false);
    TProxyTexturePtr turned = TProxyTexture::Create("turned", &region, page, true);

    // The vertices are read only after End2d and EndDraw, once the batched quad has reached the
    // device.
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    straight->DrawAt(100, 100);
    renderer->End2d();
    renderer->EndDraw(false);
    auto v = LastVertices();
    ASSERT_EQ(v.size(), 4u);
    // The first triangle of the fan: corners 0, 1, 2 of a 64 x 32 quad centred at (100, 100).
    EXPECT_FLOAT_EQ(v[0].x, 68.0f);
    EXPECT_FLOAT_EQ(v[0].y, 84.0f);
    EXPECT_FLOAT_EQ(v[0].u, 10.0f / 256);
    EXPECT_FLOAT_EQ(v[0].v, 20.0f / 256);
    EXPECT_FLOAT_EQ(v[2].x, 132.0f);
    EXPECT_FLOAT_EQ(v[2].y, 116.0f);
    EXPECT_FLOAT_EQ(v[2].u, 74.0f / 256);
    EXPECT_FLOAT_EQ(v[2].v, 52.0f / 256);

    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    turned->DrawAt(100, 100);
    renderer->End2d();
    renderer->EndDraw(false);
    v = LastVertices();
    ASSERT_EQ(v.size(), 4u);
    // Upright 32 x 64; the page's top-left texel lands at the region's bottom-left corner.
    EXPECT_FLOAT_EQ(v[0].x, 116.0f);
    EXPECT_FLOAT_EQ(v[0].y, 68.0f);
    EXPECT_FLOAT_EQ(v[0].u, 10.0f / 256);
    EXPECT_FLOAT_EQ(v[0].v, 20.0f / 256);
    EXPECT_FLOAT_EQ(v[2].x, 84.0f);
    EXPECT_FLOAT_EQ(v[2].y, 132.0f);
    EXPECT_FLOAT_EQ(v[2].u, 74.0f / 256);
    EXPECT_FLOAT_EQ(v[2].v, 52.0f / 256);
}

// The corners run (16,-32), (16,32), then on to (-16,-32), so the 32 x 64 quad is centred on the
// origin.
TEST_F(ProxyTextureTest, TurnedRegionBuildsItsQuadAsATurnedSource)
{
    TSurfaceTexturePtr page = Page(256, 256);
    const TRect region(10, 20, 74, 52);
    TProxyTexturePtr turned = TProxyTexture::Create("turned", &region, page, true);
    TDrawSpec request;
    TVec2 corners[4];
    TVec2 uv[2];
    turned->BuildQuad(&request, corners, uv);
    // 32 x 64 upright, centred: the corners start at the top right and run clockwise.
    EXPECT_FLOAT_EQ(corners[0].x, 16.0f);
    EXPECT_FLOAT_EQ(corners[0].y, -32.0f);
    EXPECT_FLOAT_EQ(corners[1].x, 16.0f);
    EXPECT_FLOAT_EQ(corners[1].y, 32.0f);
    EXPECT_FLOAT_EQ(corners[3].x, -16.0f);
    EXPECT_FLOAT_EQ(corners[3].y, -32.0f);
    EXPECT_FLOAT_EQ(uv[1].x, 1.0f);
    EXPECT_FLOAT_EQ(uv[1].y, 1.0f);
    EXPECT_EQ(request.flags, 0) << "the caller's request is not changed";
}

// Eight regions on two pages make two device draws, even though straight and turned regions
// alternate on page A.
TEST_F(ProxyTextureTest, RegionsOfOnePageShareOneDeviceDraw)
{
    TSurfaceTexturePtr pageA = Page(128, 128);
    TSurfaceTexturePtr pageB = Page(128, 128);
    std::vector<TProxyTexturePtr> onA, onB;
    for (int i = 0; i < 4; ++i)
    {
        // 16 x 16 regions spaced 20 apart along the top row do not overlap.
        TRect rect(i * 20, 0, i * 20 + 16, 16);
        onA.push_back(TProxyTexture::Create(str::Format("a%d", i), &rect, pageA, i % 2 == 1));
        onB.push_back(TProxyTexture::Create(str::Format("b%d", i), &rect, pageB, false));
    }
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    // The log is cleared after the Begin calls, so only the regions' draws are counted.
    device.ClearCalls();
    for (auto& proxy : onA)
    {
        proxy->DrawAt(50, 50);
    }
    for (auto& proxy : onB)
    {
        proxy->DrawAt(50, 50);
    }
    renderer->End2d();
    renderer->EndDraw(false);
    EXPECT_EQ(Draws(), 2u);
}

// Every pixel operation on a proxy fails or does nothing. HasAlpha follows the page, the surface
// size reads 0 x 0, and nothing is logged.
TEST_F(ProxyTextureTest, PixelOperationsAreRefusedAndQueriesAnswerAsThePage)
{
    TSurfaceTexturePtr page = Page(16, 16, true);
    TSurfaceTexturePtr opaquePage = Page(16, 16, false);
    TRect rect(0, 0, 8, 8);
    TProxyTexturePtr proxy = TProxyTexture::Create("p", &rect, page, false);
    TProxyTexturePtr opaque = TProxyTexture::Create("q", &rect, opaquePage, false);

    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(page->Lock(&pixels, &pitch, TTexture::kLockWriteOnly));
    for (int32_t y = 0; y < 16; ++y)
    {
        for (int32_t x = 0; x < 16; ++x)
        {
            // Here the pitch indexes TColor32 elements, not bytes.
            pixels[y * pitch + x] = TColor32(0x80112233u);
        }
    }
    page->Unlock();

    EXPECT_FALSE(proxy->Lock(&pixels, &pitch, TTexture::kLockReadOnly));
    EXPECT_FALSE(proxy->IsLocked());
    proxy->Unlock();
    EXPECT_FALSE(proxy->Save("region.png", 0.9f));
    proxy->Clear();
    TSurfaceTexturePtr destination = Page(16, 16);
    // The null argument passes no source rectangle.
    proxy->CopyTo(0, 0, nullptr, destination);

    ASSERT_TRUE(page->Lock(&pixels, &pitch, TTexture::kLockReadOnly));
    EXPECT_EQ(pixels[0].value, 0x80112233u) << "Clear of a region leaves the page alone";
    page->Unlock();
    ASSERT_TRUE(destination->Lock(&pixels, &pitch, TTexture::kLockReadOnly));
    // The destination still holds the 0 it was created with.
    EXPECT_EQ(pixels[0].value, 0u) << "CopyTo of a region copies nothing";
    destination->Unlock();

    EXPECT_TRUE(proxy->HasAlpha());
    EXPECT_FALSE(opaque->HasAlpha());
    EXPECT_FALSE(proxy->IsSlow());
    EXPECT_FALSE(proxy->IsRenderTarget());
    int32_t sw = -1, sh = -1;
    proxy->GetSurfaceSize(&sw, &sh);
    EXPECT_EQ(sw, 0);
    EXPECT_EQ(sh, 0);
    EXPECT_FALSE(log.Contains("TProxyTexture")) << "refusals are silent";
}

} // namespace
} // namespace KV50::test
