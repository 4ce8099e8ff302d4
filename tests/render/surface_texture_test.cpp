// Surface textures: loading by name through the real asset manager and loader thread (PNG, JPEG
// with its ".mask.png", JPEG-2000, options, masks, the size limit), blank kinds, locking, copying,
// clearing, saving and drawing; on the recording device for exact calls and on the OpenGL device
// (headless) for the drawn pixels.

#include "render/surface_texture.h"

#include "core/asset_manager.h"
#include "core/file_table.h"
#include "core/loader.h"
#include "core/settings.h"
#include "device_test_support.h"
#include "gl_test_support.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "render/device/gl/pixel_image.h"
#include "render/dx_texture_data.h"
#include "render/effect.h"
#include "render/image_codec.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"
#include "support/temp_tree.h"
#include "support/test_data.h"
#include "tools/support/renderer_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

using KV50::Test::ReadTestData;
using KV50::Test::TTempTree;

// The 320 x 240 screen that the renderer starts with and that the recording device and the OpenGL
// window are made at. Pixel reads and the culling viewports below stay inside it.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;

// The fixtures' pixels as 0xAARRGGBB, by the rules their generator used.
uint32_t Argb(int a, int r, int g, int b)
{
    // Packs the bytes high to low as alpha, red, green, blue. For example, Argb(255, 40, 30, 0) is
    // 0xFF281E00. Callers keep each argument within 0 to 255, because nothing masks them.
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
uint32_t Tile(int x, int y)
{
    // Opaque, with red 40 + 8x, green 30 + 12y and blue (7x + 13y) mod 256. At the far corner of
    // the 24 x 16 image, Tile(23, 15) gives red 224, green 210 and blue 356 mod 256 = 100, so
    // every channel fits in a byte.
    return Argb(255, 40 + 8 * x, 30 + 12 * y, (x * 7 + y * 13) % 256);
}
uint32_t Glass(int x, int y)
{
    // Alpha grows by one per column and by 32 per row, from 16 at (0, 0) up to 16 + 224 + 7 = 247
    // at (7, 7). Red is fixed at 200, and green and blue grow with x and y.
    return Argb(16 + 32 * y + x, 200, 100 + 10 * x, 50 + 20 * y);
}
uint32_t PhotoMask(int x, int y)
{
    // Only the byte that the mask adds, x * 16 + y, from 0 to 255 over 16 x 16. Callers shift it
    // into the alpha position or compare it with alpha >> 24.
    return uint32_t(x * 16 + y);
}
uint32_t Emblem(int x, int y)
{
    // Columns 0 to 5 are opaque. The other columns take alpha 60 + 15y, which reaches 195 at row
    // 9. Red is 20x, green 25y and blue 90 + x + y.
    return Argb(x < 6 ? 255 : 60 + 15 * y, 20 * x, 25 * y, 90 + x + y);
}

// Writes w x h pixels made by `pixel` through the engine's PNG writer into the tree (the writer goes
// through the file layer, whose "user:" folder takes new files).
void WritePng(TTempTree& tree, const std::string& relative, int width, int height,
              const std::function<uint32_t(int, int)>& pixel)
{
    // Row-major with a stride of exactly `width` pixels, which is why the pitch given to the
    // writer below is width * 4 bytes.
    std::vector<TColor32> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            pixels[size_t(y) * size_t(width) + size_t(x)] = TColor32(pixel(x, y));
        }
    }
    // Every call writes the same scratch file, so calls must not overlap. ASSERT_TRUE only returns
    // from this helper; the calling test goes on running.
    ASSERT_TRUE(WritePngImage("user:generated.png", pixels.data(), width, height, width * 4)) << relative;
    // The PNG bytes are copied from the scratch file to the asked-for path. The scratch file is
    // then removed, so it does not stay in the user folder.
    tree.Write(relative, tree.Read("user/generated.png"));
    tree.Remove("user/generated.png");
}

// The engine around the textures: files in a temporary assets folder, the creators, a renderer on a
// device, and the asset manager with its loader thread.
class TextureWorld
{
public:
    void SetUpFiles()
    {
        // The tree becomes the file layer's root first. WritePng depends on this, because it
        // writes "user:generated.png" through the engine and then reads the same file back as
        // "user/generated.png" from the tree.
        tree.UseForFileLayer();
        for (const char* name : {"tiles.png", "glass.png", "photo.jpg", "photo.mask.png", "stripes.png",
                                 "emblem.jp2", "odd.png"})
        {
            // The checked-in fixtures are copied under assets/img.
            tree.Write(std::string("assets/img/") + name, ReadTestData(std::string("textures/") + name));
        }
        // 4096 wide, which is past the 2048 limit, with red = x & 0xFF. Red therefore repeats
        // every 256 columns: columns 254 to 257 read 254, 255, 0, 1, as the autoslow copy test
        // expects.
        WritePng(tree, "assets/img/huge.png", 4096, 16, [](int x, int) { return Argb(255, x & 0xFF, 0, 0); });
        // An RGBA image with a uniform alpha of 77. It is merged with the 100 x 200 "tall" mask to
        // test sizes that differ.
        WritePng(tree, "assets/img/wide200.png", 200, 100, [](int, int) { return Argb(77, 10, 20, 30); });
        WritePng(tree, "assets/img/tall.png", 100, 200,
                 [](int x, int y)
                 {
                     // The grey level x + y becomes the alpha where this image is used as a mask.
                     // At (99, 99) it is 198, so the uint8_t never wraps inside the 100 x 100
                     // overlap.
                     uint8_t v = uint8_t(x + y);
                     return Argb(255, v, v, v);
                 });
        // Its name contains "slow", so a texture that names it as a mask counts as slow. Its red
        // of 128 gives an alpha of 128.
        WritePng(tree, "assets/img/slowfade.png", 24, 16, [](int, int) { return Argb(255, 128, 128, 128); });
        // Plain text under a .png name, so decoding fails and the load state becomes failed.
        tree.Write("assets/img/broken.png", "this is no image");
        // A .pvr file, which the loader refuses with the logged PVR message.
        tree.Write("assets/img/chip.pvr", "PVR!");
        MountAssetRoots();
        RegisterTextureCreators();
    }

    void SetUpEngine(TDevice* device)
    {
        // This runs before the renderer starts, so each test's renderer begins from reset texture
        // formats.
        TDxTextureData::ResetFormats();
        platform.device = device;
        // Starts the renderer on the fake platform, which now points at the given device.
        renderer = StartRenderer(platform, kScreenWidth, kScreenHeight);
        manager = std::make_unique<TAssetManager>();
        manager->PumpLoader();
    }

    void TearDownEngine()
    {
        // The manager and its loader are dropped before the renderer instance is destroyed and the
        // platform link is cleared.
        manager.reset();
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
        // Settings are set globally by some tests, so they are put back here. Otherwise they would
        // carry over into the next test.
        SetSetting("autoslow", "0");
        SetSetting("softwaretextureculling", "0");
    }

    // A texture by name, loaded (waited for) and with the loader's handle dropped.
    TSurfaceTexturePtr Load(const std::string& name)
    {
        // Get answers null when no file matches, and AsKind answers null when the asset is not a
        // surface texture. Both cases reach the caller as an empty pointer.
        TSurfaceTexturePtr texture = TAsset::AsKind<TSurfaceTexture>(TTexture::Get(name.c_str()));
        if (texture)
        {
            // A failed load still returns a texture, in the failed state, so only a null result
            // skips the wait.
            texture->WaitUntilLoaded();
        }
        // Pumping after the wait lets the loader let go of its handle. After that, the returned
        // pointer is what keeps the texture alive.
        manager->PumpLoader();
        return texture;
    }

    // The image's pixels as 0xAARRGGBB, through a read-only lock.
    static std::vector<uint32_t> Pixels(TTexture& texture)
    {
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        // A lock that fails gives an empty vector, so callers that compare sizes fail instead of
        // reading freed memory.
        if (!texture.Lock(&pixels, &pitch, TTexture::kLockReadOnly))
        {
            return {};
        }
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < texture.GetHeight(); ++y)
        {
            for (int32_t x = 0; x < texture.GetWidth(); ++x)
            {
                // pitch counts TColor32 pixels, not bytes. On a padded surface only the width x
                // height image is read, packed with a stride of width.
                out.push_back(pixels[size_t(y) * size_t(pitch) + size_t(x)].value);
            }
        }
        // Unlocking releases the renderer mutex that Lock holds, as the lock test shows.
        texture.Unlock();
        return out;
    }

    // Fills the image through a write lock.
    static void Fill(TTexture& texture, const std::function<uint32_t(int, int)>& pixel)
    {
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        // If the lock fails, the ASSERT ends only this helper, and the test carries on with an
        // unfilled texture.
        ASSERT_TRUE(texture.Lock(&pixels, &pitch, TTexture::kLockWriteOnly));
        for (int32_t y = 0; y < texture.GetHeight(); ++y)
        {
            for (int32_t x = 0; x < texture.GetWidth(); ++x)
            {
                pixels[size_t(y) * size_t(pitch) + size_t(x)] = TColor32(pixel(x, y));
            }
        }
        texture.Unlock();
    }

    bool IsQueued(const TAssetPtr& asset) const
    {
        // No loader means nothing can be queued.
        TLoader* loader = manager->GetLoader();
        if (loader == nullptr)
        {
            return false;
        }
        auto queue = loader->GetQueue();
        // A texture counts as queued while it waits in the queue, while it is the priority
        // request, or while it is being loaded.
        return std::find(queue.begin(), queue.end(), asset) != queue.end() ||
               loader->GetPriorityRequest() == asset || loader->GetCurrentAsset() == asset;
    }

    TLogCatcher log;
    TTempTree tree;
    TFakePlatform platform;
    TRenderer* renderer = nullptr;
    std::unique_ptr<TAssetManager> manager;
};

// Runs on the recording device, so a test can count the device calls and read the vertices a draw
// sent.
class SurfaceTextureTest : public testing::Test, public TextureWorld
{
protected:
    void SetUp() override
    {
        SetUpFiles();
        SetUpEngine(&device);
    }
    void TearDown() override { TearDownEngine(); }

    // One frame with a 2D block around `draw`; answers the draw calls that reached the device.
    size_t DrawFrame(const std::function<void()>& draw)
    {
        // Calls from setup or from earlier frames are cleared, so the count covers only this
        // frame.
        device.ClearCalls();
        EXPECT_TRUE(renderer->BeginDraw());
        EXPECT_TRUE(renderer->Begin2d());
        draw();
        renderer->End2d();
        renderer->EndDraw();
        // Counts the indexed draw calls that reached the device. Culled or refused quads never
        // arrive as calls.
        return device.CountCalls("DrawIndexedPrimitiveUP");
    }

    // Positions and texture coordinates of the last draw's vertices.
    std::vector<TColourVertex> LastVertices() const
    {
        std::vector<uint8_t> bytes = device.LastDrawVertices();
        // The recorded bytes are read as TColourVertex records. Integer division drops any partial
        // record at the end.
        std::vector<TColourVertex> vertices(bytes.size() / sizeof(TColourVertex));
        std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(TColourVertex));
        return vertices;
    }

    TRecordingDevice device{kScreenWidth, kScreenHeight};
};

// ---- Loading by name ------------------------------------------------------------------------

struct TSample
{
    // x and y are image coordinates, and argb is the expected packed pixel. Both sides are ANDed
    // with bits before comparing. For example, 0x00F0F0F0 keeps only the top four bits of each
    // colour, so red 200 (0xC8) passes for any value from 192 to 207.
    int x;
    int y;
    uint32_t argb;
    // The bits compared (JPEG colours are not exact; their alpha from the mask is).
    uint32_t bits = 0xFFFFFFFFu;
};

// One name to load and what the test expects for it: whether it loads, its size, whether it has
// alpha, whether it is slow, whether it keeps its surface, and pixel samples. Failed cases expect
// a size of 0 x 0 and have no samples.
struct TLoadCase
{
    const char* name;
    bool loaded;
    int width;
    int height;
    bool alpha;
    bool slow;
    bool keepSurface;
    std::vector<TSample> samples;
};

TEST_F(SurfaceTextureTest, ImagesLoadByNameThroughTheLoaderWithTheirOptions)
{
    const uint32_t kAlpha = 0xFF000000u;
    // Each case is laid out as name, loaded, width, height, alpha, slow, keepSurface, samples. A
    // glass sample ORed with kAlpha keeps the file's colours and forces alpha to 255. The slowfade
    // sample keeps tile colours under alpha 128. The huge sample at column 4095 has red 4095 &
    // 0xFF = 255.
    const std::vector<TLoadCase> cases = {
        // An RGB PNG has no alpha: the upload makes it opaque.
        {"img/tiles",
         true,
         24,
         16,
         false,
         false,
         false,
         {{0, 0, Tile(0, 0)}, {23, 15, Tile(23, 15)}, {5, 9, Tile(5, 9)}}},
        {"img/tiles?alpha", true, 24, 16, true, false, false, {{7, 3, Tile(7, 3)}}},
        {"img/tiles.png?mipmap", true, 24, 16, false, false, false, {{1, 1, Tile(1, 1)}}},
        // The alpha of an RGBA PNG follows the file, unless "noalpha" (which also contains "alpha").
        {"img/glass",
         true,
         8,
         8,
         true,
         false,
         false,
         {{0, 0, Glass(0, 0)}, {7, 7, Glass(7, 7)}, {3, 5, Glass(3, 5)}}},
        {"img/glass?noalpha", true, 8, 8, false, false, false, {{3, 5, Glass(3, 5) | kAlpha}}},
        // A JPEG takes its alpha from the mask's red channel: the implicit "<stem>.mask.png" ...
        {"img/photo",
         true,
         16,
         16,
         true,
         false,
         false,
         {{0, 0, PhotoMask(0, 0) << 24, kAlpha},
          {15, 3, PhotoMask(15, 3) << 24, kAlpha},
          {9, 12, PhotoMask(9, 12) << 24, kAlpha},
          {2, 2, Argb(0, 200, 40, 40), 0x00F0F0F0u}}},
        // ... merged but not kept with "noalpha", so it draws opaque ...
        {"img/photo?noalpha", true, 16, 16, false, false, false, {{9, 12, kAlpha, kAlpha}}},
        // ... and an explicit mask wins over the implicit one.
        {"img/photo?mask=img/stripes",
         true,
         16,
         16,
         true,
         false,
         false,
         {{0, 0, kAlpha, kAlpha}, {5, 0, 0, kAlpha}, {10, 7, kAlpha, kAlpha}}},
        // "slow" anywhere in the options, also inside a mask name; "simple" is the same.
        {"img/tiles?mask=img/slowfade",
         true,
         24,
         16,
         true,
         true,
         false,
         {{4, 4, Argb(128, 0, 0, 0) | (Tile(4, 4) & 0xFFFFFF)}}},
        {"img/tiles?simple", true, 24, 16, false, true, false, {{2, 2, Tile(2, 2)}}},
        // A JPEG-2000 image keeps its pixels for the next reset; its alpha follows the file.
        {"img/emblem",
         true,
         12,
         10,
         true,
         false,
         true,
         {{0, 0, Emblem(0, 0)}, {11, 9, Emblem(11, 9)}, {8, 4, Emblem(8, 4)}}},
        {"img/emblem?noalpha", true, 12, 10, false, false, true, {{8, 4, Emblem(8, 4) | kAlpha}}},
        // Wider than 2048 only with "slow" (or "autoslow", below).
        {"img/huge?slow", true, 4096, 16, true, true, false, {{4095, 15, Argb(255, 255, 0, 0)}}},
        {"img/huge", false, 0, 0, true, false, false, {}},
        // Failures: an unresolvable mask, an undecodable file, a PVR file.
        {"img/tiles?mask=img/nothing", false, 0, 0, true, false, false, {}},
        {"img/broken", false, 0, 0, false, false, false, {}},
        {"img/chip.pvr", false, 0, 0, false, false, false, {}},
    };
    // Each texture is kept alive until the end of the test. The cache holds only weak handles once
    // Load has pumped, so a dropped texture would expire and the Find check below would fail.
    std::vector<TSurfaceTexturePtr> keep;
    for (const TLoadCase& c : cases)
    {
        // The case's name labels every failure in the loop.
        SCOPED_TRACE(c.name);
        TSurfaceTexturePtr texture = Load(c.name);
        // Failed loads also come back as texture objects, so a null result here means Get found no
        // file at all.
        ASSERT_TRUE(texture);
        keep.push_back(texture);
        EXPECT_EQ(c.loaded, texture->IsLoaded());
        EXPECT_EQ(c.loaded ? kAssetLoaded : kAssetFailed, texture->GetLoadState());
        EXPECT_EQ(c.width, texture->GetWidth());
        EXPECT_EQ(c.height, texture->GetHeight());
        // The name is kept just as it was asked for, options included.
        EXPECT_EQ(str(c.name), texture->GetName());
        EXPECT_EQ(c.alpha, texture->HasAlpha());
        EXPECT_EQ(c.slow, texture->IsSlow());
        EXPECT_EQ(c.keepSurface, texture->GetData()->HasFlag(TTextureData::kKeepSurface));
        // Pixels are kept only when the surface is kept and the load succeeded. The failed huge
        // case has neither.
        EXPECT_EQ(c.keepSurface && c.loaded, texture->GetData()->keptPixels != nullptr);
        // While the texture is held, Find answers the same object under its full name with
        // options.
        EXPECT_EQ(texture, TTexture::Find(c.name)) << "registered under its name";
        // Failed cases have no samples, so they stop before Pixels tries to lock a texture that
        // has no image.
        if (c.samples.empty())
        {
            continue;
        }
        std::vector<uint32_t> pixels = Pixels(*texture);
        // Pixels packs rows at the image width, so its size is exactly width x height.
        ASSERT_EQ(size_t(c.width) * size_t(c.height), pixels.size());
        for (const TSample& s : c.samples)
        {
            // The index uses the width as the stride because the vector is packed, not the device
            // pitch.
            EXPECT_EQ(s.argb & s.bits, pixels[size_t(s.y) * size_t(c.width) + size_t(s.x)] & s.bits)
                << "pixel " << s.x << "," << s.y;
        }
    }
    // The PVR refusal is checked in the log once, after all cases have run.
    EXPECT_TRUE(
        log.Contains("PVR textures can not be loaded on devices other than iPhone. Color = img/chip.pvr"));
    // A name with no file behind it gives no texture object, unlike a file that fails to decode.
    EXPECT_FALSE(TTexture::Get("img/nothing")) << "no file, no texture";
    // Extension matching is case sensitive, so ".PNG" does not find "tiles.png".
    EXPECT_FALSE(TTexture::Get("img/tiles.PNG")) << "extensions are exact";
}

TEST_F(SurfaceTextureTest, GetQueuesOnceAndTheAssetManagerUsesTheCreators)
{
    // Get registers the texture under its name and queues it.
    TTexturePtr first = TTexture::Get("img/tiles");
    ASSERT_TRUE(first);
    // A second Get answers the registered object instead of making a new one.
    EXPECT_EQ(first, TTexture::Get("img/tiles")) << "the registered texture is answered";
    // The loader thread may have finished already, so either state is accepted.
    EXPECT_TRUE(first->IsPending() || first->IsLoaded());
    first->WaitUntilLoaded();
    EXPECT_TRUE(first->IsLoaded());
    // With the default caps the 24-pixel image is not padded, so the device width equals the image
    // width.
    EXPECT_EQ(24, first->GetDeviceWidth());

    // A name the manager resolves by extension goes through the image creators.
    TAssetPtr asset = manager->LoadAsset("img/glass?alpha", true);
    auto glass = TAsset::AsKind<TSurfaceTexture>(asset);
    ASSERT_TRUE(glass);
    // The manager resolves the extension and puts ".png" before the options, which is why this
    // name differs from the "img/glass?alpha" that was asked for.
    EXPECT_EQ(str("img/glass.png?alpha"), glass->GetName());
    EXPECT_TRUE(glass->IsLoaded());
    // The bare name resolves to the same asset as the one loaded with "?alpha".
    EXPECT_EQ(asset, manager->LoadAsset("img/glass")) << "aliases of the manager";
    EXPECT_EQ(glass, TTexture::Find("img/glass.png?alpha"));

    // Only the cache's weak handles remain: the name loads afresh.
    std::weak_ptr<TTexture> watch = first;
    // Once this handle is dropped and the loader is pumped, nothing else holds the texture. The
    // weak handle expires and Find no longer answers it.
    first.reset();
    manager->PumpLoader();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(TTexture::Find("img/tiles"));
}

TEST_F(SurfaceTextureTest, NoQueueTexturesAreNeitherRegisteredNorQueuedAndLoadAtTheirFirstWait)
{
    // "noqueue" leaves the texture pending, out of the loader's queue and out of the name
    // registry.
    TTexturePtr a = TTexture::Get("img/tiles?noqueue");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->IsPending());
    EXPECT_FALSE(IsQueued(a));
    EXPECT_FALSE(TTexture::Find("img/tiles?noqueue"));
    // Because nothing is registered, every Get makes a fresh object.
    TTexturePtr b = TTexture::Get("img/tiles?noqueue");
    EXPECT_NE(a, b) << "a second Get makes a second texture";

    // A size query waits, which queues it as the loader's priority request.
    EXPECT_EQ(24, a->GetWidth());
    // Only the texture that was waited on loads. The second one stays pending, with no queue entry
    // to load it.
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_TRUE(b->IsPending());
}

TEST_F(SurfaceTextureTest, MaskedTexturesAreRegisteredUnderTheirKeyAndLoadWhenWaitedFor)
{
    // The last argument false does not wait. The texture is registered under its masked key but
    // left pending and unqueued.
    TSurfaceTexturePtr lazy = TSurfaceTexture::LoadMasked("img/tiles", "img/slowfade", false);
    ASSERT_TRUE(lazy);
    EXPECT_TRUE(lazy->IsPending());
    EXPECT_FALSE(IsQueued(lazy));
    EXPECT_EQ(lazy, TTexture::Find("img/tiles?mask=img/slowfade"));
    // With true, the registered texture is found and returned as it is: still pending, not waited
    // for.
    EXPECT_EQ(lazy, TSurfaceTexture::LoadMasked("img/tiles", "img/slowfade", true))
        << "found, not waited for";
    EXPECT_TRUE(lazy->IsPending());
    // Asking for the width triggers the wait, and so the load.
    EXPECT_EQ(24, lazy->GetWidth());
    EXPECT_TRUE(lazy->IsLoaded());
    EXPECT_TRUE(lazy->HasAlpha());
    // Row 3, column 3 of the 24-wide image takes alpha 128 from the slowfade red and keeps the
    // tile's colour bytes.
    EXPECT_EQ(Argb(128, 0, 0, 0) | (Tile(3, 3) & 0xFFFFFFu), Pixels(*lazy)[3 * 24 + 3]);

    // A missing mask or a missing image makes LoadMasked answer null.
    EXPECT_FALSE(TSurfaceTexture::LoadMasked("img/tiles", "img/nothing", true));
    EXPECT_FALSE(TSurfaceTexture::LoadMasked("img/nothing", "img/stripes", true));

    // Different sizes: the overlap takes the mask, the rest keeps its alpha, the merge is logged.
    TSurfaceTexturePtr merged = TSurfaceTexture::LoadMasked("img/wide200", "img/tall", true);
    // wide200 is 200 x 100 with alpha 77, and tall is 100 x 200 grey x + y. They overlap in the
    // 100 x 100 top-left area.
    ASSERT_TRUE(merged);
    EXPECT_TRUE(merged->IsLoaded());
    std::vector<uint32_t> pixels = Pixels(*merged);
    ASSERT_EQ(200u * 100u, pixels.size());
    // Inside the overlap the alpha is the mask's x + y. At (10, 20) that is 30, and at (99, 99) it
    // is 198.
    EXPECT_EQ(uint32_t(10 + 20) << 24, pixels[20 * 200 + 10] & 0xFF000000u);
    EXPECT_EQ(uint32_t(99 + 99) << 24, pixels[99 * 200 + 99] & 0xFF000000u);
    // At (150, 50), outside the mask's 100 columns, the image keeps its own alpha of 77.
    EXPECT_EQ(77u << 24, pixels[50 * 200 + 150] & 0xFF000000u);
    // The size mismatch is logged exactly once, naming both files.
    EXPECT_EQ(1u, log.Count("ERROR: Attempting to merge two textures that don't have identical dimensions! "
                            "[img/wide200][img/tall]"));
}

TEST_F(SurfaceTextureTest, AutoSlowLoadsOversizedImagesAsSlowTexturesThatNeverDraw)
{
    // With autoslow, the 4096-wide image loads as a slow texture instead of failing as it did in
    // the loading table.
    SetSetting("autoslow", "1");
    TSurfaceTexturePtr huge = Load("img/huge");
    ASSERT_TRUE(huge);
    EXPECT_TRUE(huge->IsLoaded());
    EXPECT_TRUE(huge->IsSlow());
    EXPECT_EQ(4096, huge->GetWidth());
    // A slow texture sends no draw call to the device.
    EXPECT_EQ(0u, DrawFrame([&] { huge->DrawAt(100, 100); }));

    // Still a source for copies.
    TSurfaceTexturePtr small = TSurfaceTexture::Create(4, 2, true, TTexture::kBlankPlain, true);
    // The trailing true leaves this blank texture unregistered, as the blank-kinds test shows.
    ASSERT_TRUE(small);
    // Columns 254 to 257 by rows 0 to 1 is a 4 x 2 area, the same size as the destination. It
    // fills the destination exactly.
    TRect part(254, 0, 258, 2);
    huge->CopyTo(0, 0, &part, small);
    // Red is x & 0xFF, so both rows read 254, 255, 0, 1 across the 256 wrap.
    EXPECT_EQ((std::vector<uint32_t>{Argb(255, 254, 0, 0), Argb(255, 255, 0, 0), Argb(255, 0, 0, 0),
                                     Argb(255, 1, 0, 0), Argb(255, 254, 0, 0), Argb(255, 255, 0, 0),
                                     Argb(255, 0, 0, 0), Argb(255, 1, 0, 0)}),
              Pixels(*small));
}

// ---- Blank textures ---------------------------------------------------------------------------

TEST_F(SurfaceTextureTest, BlankKindsSetTheirFlagsAndLiveUnderAGeneratedName)
{
    // Each case pairs a blank kind with the flags it is expected to set.
    struct Case
    {
        int32_t kind;
        bool renderTarget, dynamic, slow, keep;
    };
    // Kind 9 has no name here and is expected to set none of the flags, like the plain kind.
    const Case cases[] = {
        {TTexture::kBlankPlain, false, false, false, false},
        {TTexture::kBlankRenderTarget, true, false, false, false},
        {TTexture::kBlankDynamic, false, true, false, false},
        {TTexture::kBlankSlow, false, false, true, false},
        {TTexture::kBlankKeepSurface, false, false, false, true},
        {TTexture::kBlankKeepSurfaceDynamic, false, true, false, true},
        {9, false, false, false, false},
    };
    // Each kind is made, checked, and dropped within one iteration, so its generated name can be
    // shown to be removed.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // Created without the trailing argument, which registers the texture under a generated
        // name.
        TTexturePtr texture = TTexture::Create(30, 20, true, c.kind);
        auto surface = TAsset::AsKind<TSurfaceTexture>(texture);
        ASSERT_TRUE(surface);
        TTextureData* data = surface->GetData();
        EXPECT_TRUE(surface->IsLoaded());
        EXPECT_EQ(c.renderTarget, surface->IsRenderTarget());
        EXPECT_EQ(c.dynamic, data->HasFlag(TTextureData::kDynamic));
        EXPECT_EQ(c.slow, surface->IsSlow());
        EXPECT_EQ(c.keep, data->HasFlag(TTextureData::kKeepSurface));
        EXPECT_TRUE(surface->HasAlpha());
        EXPECT_TRUE(data->HasFlag2(TTextureData::kCreatedBlank));
        // A blank texture has no file name. It lives only under the generated name.
        EXPECT_EQ(str(), surface->GetName());
        EXPECT_EQ(30, surface->GetWidth());
        EXPECT_EQ(20, surface->GetHeight());

        const str name = TSurfaceTexture::BlankName(surface.get());
        char expected[32];
        // The expected name is the object's address in lowercase hex followed by ":tex:r".
        std::snprintf(expected, sizeof expected, "%lx:tex:r",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(surface.get())));
        EXPECT_EQ(str(expected), name);
        EXPECT_EQ(texture, TTexture::Find(name));

        // A render target is read back read-only; every other kind starts cleared.
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        // A render target refuses a read-write lock. Every other kind grants it.
        EXPECT_EQ(!c.renderTarget, surface->Lock(&pixels, &pitch, TTexture::kLockReadWrite));
        if (!c.renderTarget)
        {
            // The last pixel, at (29, 19) with the stride in pixels, reads 0, which shows the
            // texture starts cleared.
            EXPECT_EQ(0u, pixels[19 * pitch + 29].value);
            surface->Unlock();
        }
        EXPECT_TRUE(surface->Lock(&pixels, &pitch, TTexture::kLockReadOnly));
        surface->Unlock();

        // Both handles are dropped, so the texture is destroyed and its name should leave the
        // manager.
        texture.reset();
        surface.reset();
        // The manager's name list is searched after the texture is gone.
        const auto names = manager->GetNames();
        EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), name))
            << "the name goes with the texture";
    }

    // true leaves the texture unregistered, so its generated name finds nothing.
    TSurfaceTexturePtr page = TSurfaceTexture::Create(16, 16, true, TTexture::kBlankPlain, true);
    ASSERT_TRUE(page);
    EXPECT_FALSE(TTexture::Find(TSurfaceTexture::BlankName(page.get()))) << "unregistered";

    const size_t namesBefore = manager->GetNames().size();
    // The next single texture creation fails with out-of-video-memory. Create answers null, and
    // the manager's name count does not change.
    device.FailCreateTexture(1, DEVERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(TTexture::Create(16, 16, false, TTexture::kBlankPlain));
    EXPECT_EQ(namesBefore, manager->GetNames().size()) << "a failed creation leaves no name behind";
}

TEST_F(SurfaceTextureTest, BlankTextureGivenAFileNameLoadsItAndStillDropsItsGeneratedName)
{
    // false registers the texture under a generated name, which is checked again after the reload.
    TSurfaceTexturePtr texture = TSurfaceTexture::Create(4, 4, false, TTexture::kBlankPlain, false);
    ASSERT_TRUE(texture);
    const str generated = TSurfaceTexture::BlankName(texture.get());
    // Setting a file name turns on alpha-from-file.
    texture->SetFileName("img/glass");
    EXPECT_TRUE(texture->GetData()->HasFlag(TTextureData::kAlphaFromFile));
    // Requeue followed by a wait and a pump loads the 8 x 8 glass file into the blank texture.
    texture->Requeue(true);
    texture->WaitUntilLoaded();
    manager->PumpLoader();
    EXPECT_TRUE(texture->IsLoaded());
    EXPECT_EQ(8, texture->GetWidth());
    EXPECT_TRUE(texture->HasAlpha());
    EXPECT_EQ(Glass(2, 6), Pixels(*texture)[6 * 8 + 2]);
    texture.reset();
    // The generated name goes away when the texture is destroyed, even though it now holds file
    // content.
    EXPECT_FALSE(manager->GetAsset(generated));
    const auto names = manager->GetNames();
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), generated));
}

TEST_F(SurfaceTextureTest, PaddedDeviceTexturesMapTheirCoordinates)
{
    // POW2 makes the device round texture sizes up to powers of two.
    TDevCaps caps = DevDefaultCaps();
    caps.textureCaps |= PTEXTURECAPS_POW2;
    device.SetCaps(caps);

    // 300 x 200 rounds up to 512 x 256 on the device.
    TSurfaceTexturePtr blank = TSurfaceTexture::Create(300, 200, false, TTexture::kBlankPlain, true);
    ASSERT_TRUE(blank);
    int32_t w = 0, h = 0;
    blank->GetSurfaceSize(&w, &h);
    EXPECT_EQ(512, w);
    EXPECT_EQ(256, h);
    float rect[4] = {};
    bool rotated = true;
    // GetUVRect answers true when the image fills only part of the surface. It writes the used
    // fraction and sets rotated to false.
    EXPECT_TRUE(blank->GetUVRect(rect, &rotated));
    EXPECT_FALSE(rotated);
    EXPECT_FLOAT_EQ(0.0f, rect[0]);
    EXPECT_FLOAT_EQ(0.0f, rect[1]);
    // 300 / 512 = 0.5859375 and 200 / 256 = 0.78125.
    EXPECT_FLOAT_EQ(0.5859375f, rect[2]);
    EXPECT_FLOAT_EQ(0.78125f, rect[3]);

    // A loaded 13 x 7 image in a 16 x 8 texture: the draw reaches the device with mapped coordinates.
    TSurfaceTexturePtr odd = Load("img/odd");
    // odd is 13 x 7, which pads to 16 x 8.
    ASSERT_TRUE(odd && odd->IsLoaded());
    EXPECT_EQ(16, odd->GetDeviceWidth());
    EXPECT_EQ(8, odd->GetDeviceHeight());
    // A padded texture still draws as one quad.
    ASSERT_EQ(1u, DrawFrame([&] { odd->DrawAt(100.0f, 50.0f); }));
    std::vector<TColourVertex> vertices = LastVertices();
    ASSERT_EQ(4u, vertices.size());
    // The bounds of the four vertices give the quad's screen box and its largest texture
    // coordinates.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, maxU = 0, maxV = 0;
    for (const TColourVertex& v : vertices)
    {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
        maxU = std::max(maxU, v.u);
        maxV = std::max(maxV, v.v);
        EXPECT_EQ(0xFFFFFFFFu, v.colour.value);
    }
    // DrawAt centres the image on the point: 100 ± 6.5 and 50 ± 3.5.
    EXPECT_FLOAT_EQ(93.5f, minX);
    EXPECT_FLOAT_EQ(106.5f, maxX);
    EXPECT_FLOAT_EQ(46.5f, minY);
    EXPECT_FLOAT_EQ(53.5f, maxY);
    // Texture coordinates stop at the image's share of the padded surface: 13 / 16 across and 7 /
    // 8 down.
    EXPECT_FLOAT_EQ(13.0f / 16.0f, maxU);
    EXPECT_FLOAT_EQ(7.0f / 8.0f, maxV);

    // Equal sizes need no mapping.
    TSurfaceTexturePtr square = TSurfaceTexture::Create(64, 32, false, TTexture::kBlankPlain, true);
    // 64 x 32 are already powers of two, so there is no mapping and false is returned. A null
    // rotated pointer is accepted.
    EXPECT_FALSE(square->GetUVRect(rect, nullptr));
}

// ---- Pixels -------------------------------------------------------------------------------------

TEST_F(SurfaceTextureTest, LockHoldsTheRendererMutexUntilUnlock)
{
    // The trailing true keeps this texture unregistered.
    TSurfaceTexturePtr texture = TSurfaceTexture::Create(8, 8, true, TTexture::kBlankPlain, true);
    // Texture locks go through this mutex, and its lock count shows whether it is still held.
    TMutex& mutex = renderer->GetMutex();
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    // A successful lock keeps the mutex on this thread until Unlock.
    ASSERT_TRUE(texture->Lock(&pixels, &pitch, TTexture::kLockReadWrite));
    EXPECT_TRUE(texture->IsLocked());
    EXPECT_TRUE(mutex.IsHeldByCurrentThread());
    // A second lock fails while the first is still held.
    EXPECT_FALSE(texture->Lock(&pixels, &pitch, TTexture::kLockReadOnly)) << "already locked";
    texture->Unlock();
    EXPECT_FALSE(texture->IsLocked());
    EXPECT_EQ(0, mutex.GetLockCount());
    // An Unlock with no lock held changes nothing.
    texture->Unlock();
    EXPECT_EQ(0, mutex.GetLockCount()) << "a second unlock does nothing";

    // A failed lock lets the mutex go at once.
    device.SetSurfaceLockFailure(DEVERR_INVALIDCALL);
    // The failed surface lock must not leave the mutex held or the texture marked as locked.
    EXPECT_FALSE(texture->Lock(&pixels, &pitch, TTexture::kLockReadWrite));
    // The failure is turned off again so the next lock succeeds.
    device.SetSurfaceLockFailure(DEV_OK);
    EXPECT_FALSE(texture->IsLocked());
    EXPECT_EQ(0, mutex.GetLockCount());

    // Destroying a locked texture unlocks it.
    ASSERT_TRUE(texture->Lock(&pixels, &pitch, TTexture::kLockReadWrite));
    // Destroying a texture that is still locked releases the mutex.
    texture.reset();
    EXPECT_EQ(0, mutex.GetLockCount());
}

TEST_F(SurfaceTextureTest, CopyToClampsTheRectangleToBothTextures)
{
    // Red and green hold the source's x and y, so each copied pixel shows where it came from.
    TSurfaceTexturePtr source = TSurfaceTexture::Create(20, 10, true, TTexture::kBlankPlain, true);
    // The alpha of 255 sets copied pixels apart from the destination's cleared zeros.
    Fill(*source, [](int x, int y) { return Argb(255, x, y, 7); });
    // x and y are the destination position of the copy's top-left corner. A whole copy uses the
    // full source, and box and shift describe the expected result.
    struct Case
    {
        int x, y;
        bool whole;
        TRect rect;
        // Destination pixel (dx, dy) shows source (dx + shiftX, dy + shiftY) inside the box.
        TRect box;
        int shiftX, shiftY;
    };
    // Worked cases. At (-5, 0), source columns 5 to 19 would land at 0 to 14 and are clipped to
    // the 12-wide destination. At (0, -3), rows 2 to 8 of the rectangle would land at -3 to 3, so
    // destination rows 0 to 3 show source rows 5 to 8. At x = 12, or with a rectangle past the
    // 20-wide source, nothing lands.
    const Case cases[] = {
        // Columns 5 to 16 of the source land in columns 0 to 11.
        {-5, 0, true, {}, {0, 0, 12, 10}, 5, 0},
        {3, 4, true, {}, {3, 4, 12, 12}, -3, -4},
        // A given rectangle is clamped to the source first.
        {2, 1, false, {-4, -4, 3, 100}, {2, 1, 5, 11}, -2, -1},
        {0, -3, false, {10, 2, 14, 9}, {0, 0, 4, 4}, 10, 5},
        // Nothing lands.
        {12, 0, true, {}, {}, 0, 0},
        {0, 0, false, {25, 0, 30, 5}, {}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        TSurfaceTexturePtr destination = TSurfaceTexture::Create(12, 12, true, TTexture::kBlankPlain, true);
        // A whole copy passes a null rectangle.
        source->CopyTo(c.x, c.y, c.whole ? nullptr : &c.rect, destination);
        std::vector<uint32_t> pixels = Pixels(*destination);
        ASSERT_EQ(144u, pixels.size());
        for (int y = 0; y < 12; ++y)
        {
            for (int x = 0; x < 12; ++x)
            {
                // An empty box contains no pixels, so those cases expect all zeros.
                uint32_t expected = c.box.Contains(x, y) ? Argb(255, x + c.shiftX, y + c.shiftY, 7) : 0u;
                ASSERT_EQ(expected, pixels[size_t(y) * 12 + size_t(x)]) << x << "," << y;
            }
        }
    }

    // Nothing is copied during a frame on the main thread.
    TSurfaceTexturePtr destination = TSurfaceTexture::Create(12, 12, true, TTexture::kBlankPlain, true);
    // During a frame on the main thread, CopyTo does nothing. The destination stays cleared.
    ASSERT_TRUE(renderer->BeginDraw());
    source->CopyTo(0, 0, nullptr, destination);
    renderer->EndDraw();
    EXPECT_EQ(std::vector<uint32_t>(144, 0u), Pixels(*destination));
}

TEST_F(SurfaceTextureTest, ClearZeroesEveryPixel)
{
    // A dynamic blank texture can be filled, read and cleared through locks.
    TSurfaceTexturePtr texture = TSurfaceTexture::Create(5, 3, true, TTexture::kBlankDynamic, true);
    Fill(*texture, [](int x, int y) { return Argb(200, x, y, 1); });
    // The last pixel is (4, 2) of the 5 x 3 image.
    EXPECT_EQ(Argb(200, 4, 2, 1), Pixels(*texture).back());
    // Clear zeroes alpha too, not only the colour channels.
    texture->Clear();
    EXPECT_EQ(std::vector<uint32_t>(15, 0u), Pixels(*texture));
}

TEST_F(SurfaceTextureTest, SaveWritesPngAndJpegAndRefusesOtherExtensions)
{
    // The 8 x 8 glass has per-pixel alpha, which shows whether alpha survives the PNG save.
    TSurfaceTexturePtr tiles = Load("img/glass");
    ASSERT_TRUE(tiles && tiles->IsLoaded());

    // The PNG round-trip is exact, so the saved pixels must equal the locked ones.
    ASSERT_TRUE(tiles->Save("user:shot.png", 0.9f));
    TColor32* read = nullptr;
    int w = 0, h = 0;
    bool alpha = false;
    ASSERT_TRUE(ReadPngImage("user:shot.png", &read, &w, &h, &alpha));
    EXPECT_EQ(8, w);
    EXPECT_EQ(8, h);
    EXPECT_TRUE(alpha);
    std::vector<uint32_t> saved;
    for (int i = 0; i < w * h; ++i)
    {
        saved.push_back(read[i].value);
    }
    ReleasePngPixels(read);
    EXPECT_EQ(Pixels(*tiles), saved);

    // JPEG is lossy, so only the size is checked.
    ASSERT_TRUE(tiles->Save("user:shot.jpg", 0.9f));
    // The JPEG reader's buffer is handed back to its own release function.
    ASSERT_TRUE(ReadJpegImage("user:shot.jpg", &read, &w, &h));
    ReleaseJpegPixels(read);
    EXPECT_EQ(8, w);

    // ".jpg" is looked for first.
    ASSERT_TRUE(tiles->Save("user:shot.png.jpg", 0.5f));
    // A JPEG file begins with the bytes FF D8. This shows that a name ending in ".jpg" is saved as
    // JPEG even though it also contains ".png".
    EXPECT_EQ(std::string("\xFF\xD8"), tree.Read("user/shot.png.jpg").substr(0, 2));

    // Any other extension is refused with a log line and writes no file.
    EXPECT_FALSE(tiles->Save("user:shot.bmp", 0.9f));
    EXPECT_TRUE(log.Contains("TSurfaceTexture::Save only supports .jpg and .png files"));
    EXPECT_FALSE(tree.Exists("user/shot.bmp"));
    // The refused save must not leave the renderer mutex held.
    EXPECT_EQ(0, renderer->GetMutex().GetLockCount());

    // A render target saves what was read back from the device (zeros on this device).
    TSurfaceTexturePtr target = TSurfaceTexture::Create(4, 4, true, TTexture::kBlankRenderTarget, true);
    // A render target is saved from its read-back pixels.
    EXPECT_TRUE(target->Save("user:target.png", 1.0f));
}

// ---- Drawing ------------------------------------------------------------------------------------

TEST_F(SurfaceTextureTest, DrawsOnlyInside2dBlocksAndRestoresTheBlendMode)
{
    // The 24 x 16 tiles image is used for the draw tests.
    TSurfaceTexturePtr texture = Load("img/tiles");
    ASSERT_TRUE(texture);

    // Outside a 2D block nothing is queued.
    ASSERT_TRUE(renderer->BeginDraw());
    // A draw inside BeginDraw but outside Begin2d is dropped without a device call.
    TDrawSpec loose(TVec2(50, 50));
    texture->Draw(&loose);
    renderer->EndDraw();
    // The count covers everything recorded since the last clear, including setup.
    EXPECT_EQ(0u, device.CountCalls("DrawIndexedPrimitiveUP"));

    // The effect whose blend mode must be restored after the draw.
    auto effect = renderer->GetDefaultEffect();
    EXPECT_EQ(1u, DrawFrame(
                      [&]
                      {
                          // The second argument is the draw's alpha. Halving it gives vertex alpha
                          // 255 * 0.5 = 127.
                          TDrawSpec spec(TVec2(50, 40), 0.5f);
                          // The tint scales the colours: red 255, green 255 * 0.5 = 127, blue 0.
                          spec.tint = TColor(1.0f, 0.5f, 0.0f, 1.0f);
                          // The additive mode is applied only for this draw.
                          spec.blendMode = kBlendAdditiveAlpha;
                          texture->Draw(&spec);
                          // Checked inside the 2D block, right after the draw.
                          EXPECT_EQ(kBlendNormal, effect->GetBlendMode()) << "the effect's mode is put back";
                      }));
    std::vector<TColourVertex> vertices = LastVertices();
    ASSERT_EQ(4u, vertices.size());
    // The tint and alpha together give 0x7FFF7F00.
    EXPECT_EQ(Argb(127, 255, 127, 0), vertices[0].colour.value);
    EXPECT_FLOAT_EQ(0.1f, vertices[0].z);
    // The first vertex is the top-left corner: 50 - 12 = 38 and 40 - 8 = 32 for the 24 x 16 image
    // centred on the point.
    EXPECT_FLOAT_EQ(38.0f, vertices[0].x);
    EXPECT_FLOAT_EQ(32.0f, vertices[0].y);

    // A pending texture is waited for when drawn.
    TTexturePtr pending = TTexture::Get("img/glass?noqueue");
    // A pending texture is loaded by waiting when it is drawn, and it is then drawn in the same
    // frame.
    EXPECT_EQ(1u, DrawFrame([&] { pending->DrawAt(10, 10); }));
    EXPECT_TRUE(pending->IsLoaded());
}

TEST_F(SurfaceTextureTest, SoftwareCullingSkipsQuadsWhollyOutsideTheClipRectangle)
{
    // A centred 10 x 10 quad covers x - 5 to x + 5.
    TSurfaceTexturePtr texture = TSurfaceTexture::Create(10, 10, false, TTexture::kBlankPlain, true);
    struct Case
    {
        bool culling;
        TRect viewport;
        TRect clip;
        float x, y;
        size_t draws;
    };
    // Clip 50 to 150. A quad at 30 covers 25 to 35 and is culled. A quad at 45 covers 40 to 50,
    // touches the edge, and is drawn. With the viewport at 50, the clip becomes 0 to 100 in
    // viewport coordinates, so the quad at -20 (-25 to -15) is culled and the quad at 5 (0 to 10)
    // is drawn.
    const Case cases[] = {
        {true, {0, 0, 320, 240}, {50, 50, 150, 150}, 100, 100, 1},
        {true, {0, 0, 320, 240}, {50, 50, 150, 150}, 30, 100, 0},
        {true, {0, 0, 320, 240}, {50, 50, 150, 150}, 100, 160, 0},
        // A box that touches the clip rectangle is drawn.
        {true, {0, 0, 320, 240}, {50, 50, 150, 150}, 45, 100, 1},
        {true, {0, 0, 320, 240}, {50, 50, 150, 150}, 155, 155, 1},
        // The clip rectangle is moved into viewport coordinates.
        {true, {50, 50, 250, 250}, {50, 50, 150, 150}, -20, 50, 0},
        {true, {50, 50, 250, 250}, {50, 50, 150, 150}, 5, 50, 1},
        // Off: the device gets the quad.
        {false, {0, 0, 320, 240}, {50, 50, 150, 150}, 30, 100, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " culling " << c.culling);
        // The culling setting is read at draw time. TearDown turns it off again.
        SetSetting("softwaretextureculling", c.culling ? "1" : "0");
        size_t draws = DrawFrame(
            [&]
            {
                // DrawFrame has already opened a 2D block, so it is closed around the viewport and
                // clip changes. It is then reopened so DrawFrame's own End2d still finds an open
                // block.
                renderer->End2d();
                renderer->PushViewport(c.viewport);
                renderer->PushClipRect(c.clip);
                renderer->Begin2d();
                texture->DrawAt(c.x, c.y);
                renderer->End2d();
                renderer->PopClipRect();
                renderer->PopViewport();
                renderer->Begin2d();
            });
        // DrawFrame counted only this case's calls.
        EXPECT_EQ(c.draws, draws);
    }
}

// ---- Device loss on the recording device ----------------------------------------------------------

TEST_F(SurfaceTextureTest, DeviceLossReleasesAndResetRestoresOrReloads)
{
    // tiles comes from a file, emblem keeps its pixels, and the blank texture is filled by hand.
    // Each comes back in a different way.
    TSurfaceTexturePtr file = Load("img/tiles");
    TSurfaceTexturePtr kept = Load("img/emblem");
    // false keeps this blank texture registered.
    TSurfaceTexturePtr blank = TSurfaceTexture::Create(6, 6, true, TTexture::kBlankPlain, false);
    // The fill is lost in the reset. The blank texture comes back cleared, not with this colour.
    Fill(*blank, [](int, int) { return 0xFF102030u; });
    ASSERT_TRUE(file->GetDeviceTexture() && kept->GetDeviceTexture() && blank->GetDeviceTexture());

    TRendererImpl* impl = renderer->GetImpl();
    // The renderer and then the manager hear of the loss, which releases every device texture.
    impl->OnDeviceEvent(TRendererImpl::kDeviceLost);
    manager->OnDeviceLost();
    EXPECT_FALSE(file->GetDeviceTexture());
    EXPECT_FALSE(kept->GetDeviceTexture());
    EXPECT_FALSE(blank->GetDeviceTexture());

    // The loader is interrupted before the reset events and the manager's reset.
    manager->GetLoader()->Interrupt();
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
    // The manager resets between the two renderer events, while the device is usable again.
    manager->OnDeviceReset();
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);

    // The file-backed texture is read again; the kept one and the blank one are restored at once.
    EXPECT_TRUE(kept->GetDeviceTexture());
    // Kept pixels are uploaded at once, with no file read.
    EXPECT_TRUE(kept->IsLoaded());
    EXPECT_EQ(Emblem(9, 9), Pixels(*kept)[9 * 12 + 9]);
    EXPECT_TRUE(blank->GetDeviceTexture());
    // The blank texture has no file and no kept pixels, so it comes back cleared.
    EXPECT_EQ(std::vector<uint32_t>(36, 0u), Pixels(*blank)) << "a blank texture comes back cleared";
    // The file-backed texture goes through the loader again. It needs the wait and the pump before
    // its pixels can be read.
    file->WaitUntilLoaded();
    manager->PumpLoader();
    EXPECT_TRUE(file->IsLoaded());
    EXPECT_TRUE(file->GetDeviceTexture());
    EXPECT_EQ(Tile(20, 10), Pixels(*file)[10 * 24 + 20]);
}

// The platform resets the assets before it tells the device layer that the reset is done, so a device
// that refused a frame during the loss is not usable yet while the textures are restored.
TEST_F(SurfaceTextureTest, RestoresTheDeviceRefusedDuringTheResetHappenAtTheNextUse)
{
    // Four textures, each restored by a different path: file, kept pixels, cleared blank, and
    // render target.
    TSurfaceTexturePtr file = Load("img/tiles");
    TSurfaceTexturePtr kept = Load("img/emblem");
    TSurfaceTexturePtr blank = TSurfaceTexture::Create(6, 6, true, TTexture::kBlankPlain, false);
    TSurfaceTexturePtr target = TSurfaceTexture::Create(8, 8, true, TTexture::kBlankRenderTarget, false);
    ASSERT_TRUE(file && kept && blank && target);

    TRendererImpl* impl = renderer->GetImpl();
    // The device refuses the next frame, which marks it as not usable.
    device.SimulateDeviceLoss();
    EXPECT_FALSE(renderer->BeginDraw());
    EXPECT_FALSE(impl->IsDeviceUsable());
    // The loss is announced after the refused frame, in the same order as the previous test.
    impl->OnDeviceEvent(TRendererImpl::kDeviceLost);
    manager->OnDeviceLost();
    // The device itself resets, but the renderer has not heard any reset event yet.
    ASSERT_EQ(DEV_OK, device.Reset(kScreenWidth, kScreenHeight));
    // As before, the loader is interrupted before the manager resets.
    manager->GetLoader()->Interrupt();
    // The assets restore while the device still counts as lost, as a load racing the reset does.
    manager->OnDeviceReset();
    // The manager's reset cannot make device textures yet, so both stay empty.
    EXPECT_FALSE(kept->GetData()->GetDeviceTexture());
    EXPECT_FALSE(blank->GetData()->GetDeviceTexture());
    // Even the texture's own accessor makes nothing while the device is unusable.
    EXPECT_FALSE(kept->GetDeviceTexture()) << "nothing can be made before the device is usable";
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);

    // Once both reset events have run, the accessor makes the device texture at first use and
    // uploads the kept pixels.
    EXPECT_TRUE(kept->GetDeviceTexture());
    EXPECT_EQ(Emblem(7, 2), Pixels(*kept)[2 * 12 + 7]);
    EXPECT_EQ(std::vector<uint32_t>(36, 0u), Pixels(*blank));
    EXPECT_TRUE(target->GetDeviceTexture());
    // Drawing the file-backed texture reads its file again, and the quad still reaches the device.
    EXPECT_EQ(1u, DrawFrame([&] { file->DrawAt(50, 50); }));
    // The file load found no device during the reset, so it is read again here.
    EXPECT_TRUE(file->GetData()->GetDeviceTexture()) << "read again when its load found no device";
    EXPECT_EQ(Tile(3, 14), Pixels(*file)[14 * 24 + 3]);
}

// Here the manager resets after kDeviceResetBegins, when the device can be used again.
TEST_F(SurfaceTextureTest, TexturesRestoreBetweenTheResetEvents)
{
    TSurfaceTexturePtr kept = Load("img/emblem");
    TSurfaceTexturePtr blank = TSurfaceTexture::Create(6, 6, true, TTexture::kBlankPlain, false);
    ASSERT_TRUE(kept && blank);

    TRendererImpl* impl = renderer->GetImpl();
    device.SimulateDeviceLoss();
    EXPECT_FALSE(renderer->BeginDraw());
    impl->OnDeviceEvent(TRendererImpl::kDeviceLost);
    manager->OnDeviceLost();
    ASSERT_EQ(DEV_OK, device.Reset(kScreenWidth, kScreenHeight));
    // The reset-begins event comes first, so the device is usable by the time the manager
    // restores.
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
    manager->OnDeviceReset();
    // Both textures have device textures at once, before kDeviceResetDone.
    EXPECT_TRUE(kept->GetData()->GetDeviceTexture());
    EXPECT_TRUE(blank->GetData()->GetDeviceTexture());
    // The reset-done event does not undo the restore: the kept pixels and the cleared blank
    // remain.
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
    EXPECT_EQ(Emblem(7, 2), Pixels(*kept)[2 * 12 + 7]);
    EXPECT_EQ(std::vector<uint32_t>(36, 0u), Pixels(*blank));
}

// ---- Drawn pixels on the OpenGL device ----------------------------------------------------------

class SurfaceTextureGlTest : public testing::Test, public TextureWorld
{
protected:
    void SetUp() override
    {
        // The GL context opens headless. Any failure reason goes to KV_NO_GL_CONTEXT.
        if (std::string why = OpenTestGl(window, device, kScreenWidth, kScreenHeight, "surface texture test");
            !why.empty())
            KV_NO_GL_CONTEXT(why);
        SetUpFiles();
        SetUpEngine(device.get());
    }
    void TearDown() override
    {
        // The engine is torn down only when SetUp got far enough to make the device.
        if (device)
        {
            TearDownEngine();
        }
        device.reset();
    }

    TPixelImage DrawFrame(const std::function<void()>& draw)
    {
        EXPECT_TRUE(renderer->BeginDraw());
        EXPECT_TRUE(renderer->Begin2d());
        // Opaque black under every draw, so undrawn pixels read 0xFF000000 and blends are against
        // black.
        renderer->FillRect(TRect(0, 0, kScreenWidth, kScreenHeight), TColor(0, 0, 0, 1));
        draw();
        renderer->End2d();
        renderer->EndDraw();
        TPixelImage image;
        // The back buffer is read after EndDraw, so it holds the finished frame.
        EXPECT_TRUE(device->ReadBackBuffer(image));
        return image;
    }

    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
};

// Screen pixel (x, y) of each drawn box shows texel texel(x - left, y - top) of the 24 x 16 tiles.
struct TPlacement
{
    // A label that shows in failure traces.
    const char* what;
    TVec2 position;
    // TDrawSpec flags: origin, source rectangle, and mirroring in x or y, about the origin or
    // within the box.
    int32_t flags;
    TVec2 origin;
    // With kUseSource, only this part of the image is drawn. {4, 2, 12, 10} is an 8 x 8 area.
    TRect source;
    // The screen box the image should fill, with right and bottom excluded. For example, "centred"
    // at (40, 30) covers 28 to 52 and 22 to 38.
    TRect box;
    // Maps a box-relative pixel to its texel. With the source {10, 3, 16, 9}, 15 - x sends box
    // column 0 to the source's last column, 15.
    std::function<std::pair<int, int>(int, int)> texel;
};

// All placements are drawn in one frame, so their boxes must not overlap.
TEST_F(SurfaceTextureGlTest, QuadsDrawSourceRectanglesOriginsAndMirroringTexelForTexel)
{
    // Every placement draws the same loaded tiles image.
    TSurfaceTexturePtr tiles = Load("img/tiles");
    ASSERT_TRUE(tiles && tiles->IsLoaded());
    // "Origin inside" at (160, 20) with origin (4, 6) starts at 156, 14. "Mirrored about the
    // origin" at 230 ends at 230 and starts at 230 - 24 = 206.
    const std::vector<TPlacement> placements = {
        {"centred", {40, 30}, 0, {}, {}, {28, 22, 52, 38}, [](int x, int y) { return std::make_pair(x, y); }},
        {"origin at the top left",
         {100, 10},
         TDrawSpec::kUseOrigin,
         {0, 0},
         {},
         {100, 10, 124, 26},
         [](int x, int y) { return std::make_pair(x, y); }},
        {"origin inside",
         {160, 20},
         TDrawSpec::kUseOrigin,
         {4, 6},
         {},
         {156, 14, 180, 30},
         [](int x, int y) { return std::make_pair(x, y); }},
        // About the origin the image lands left of the position, mirrored.
        {"mirrored about the origin",
         {230, 40},
         TDrawSpec::kUseOrigin | TDrawSpec::kMirrorX,
         {0, 0},
         {},
         {206, 40, 230, 56},
         [](int x, int y) { return std::make_pair(23 - x, y); }},
        {"mirrored in its box",
         {250, 40},
         TDrawSpec::kUseOrigin | TDrawSpec::kMirrorX | TDrawSpec::kMirrorInBox,
         {0, 0},
         {},
         {250, 40, 274, 56},
         [](int x, int y) { return std::make_pair(23 - x, y); }},
        {"flipped in its box",
         {20, 100},
         TDrawSpec::kUseOrigin | TDrawSpec::kMirrorY | TDrawSpec::kMirrorInBox,
         {0, 0},
         {},
         {20, 100, 44, 116},
         [](int x, int y) { return std::make_pair(x, 15 - y); }},
        {"flipped about the centre",
         {80, 120},
         TDrawSpec::kMirrorY | TDrawSpec::kMirrorX,
         {},
         {},
         {68, 112, 92, 128},
         [](int x, int y) { return std::make_pair(23 - x, 15 - y); }},
        {"source rectangle",
         {150, 100},
         TDrawSpec::kUseSource | TDrawSpec::kUseOrigin,
         {0, 0},
         {4, 2, 12, 10},
         {150, 100, 158, 108},
         [](int x, int y) { return std::make_pair(x + 4, y + 2); }},
        {"source rectangle mirrored",
         {200, 100},
         TDrawSpec::kUseSource | TDrawSpec::kUseOrigin | TDrawSpec::kMirrorX | TDrawSpec::kMirrorInBox,
         {0, 0},
         {10, 3, 16, 9},
         {200, 100, 206, 106},
         [](int x, int y) { return std::make_pair(15 - x, y + 3); }},
    };
    // Each placement's flags, origin and source are copied into one TDrawSpec per draw.
    TPixelImage frame = DrawFrame(
        [&]
        {
            for (const TPlacement& p : placements)
            {
                TDrawSpec spec(p.position);
                spec.flags = p.flags;
                spec.origin = p.origin;
                spec.source = p.source;
                tiles->Draw(&spec);
            }
        });
    for (const TPlacement& p : placements)
    {
        SCOPED_TRACE(p.what);
        // The loop also checks a one-pixel border around the box, which must stay black, so an
        // offset or a stretch by one pixel is caught.
        for (int y = p.box.top - 1; y <= p.box.bottom; ++y)
        {
            for (int x = p.box.left - 1; x <= p.box.right; ++x)
            {
                // Outside the box, only the black background is expected.
                uint32_t expected = 0xFF000000u;
                if (p.box.Contains(x, y))
                {
                    // The placement's texel function maps box-relative coordinates to the tile
                    // texel expected there.
                    auto [tx, ty] = p.texel(x - p.box.left, y - p.box.top);
                    expected = Tile(tx, ty);
                }
                // The framebuffer's alpha is ignored by forcing it to FF on both sides. Tile is
                // already opaque.
                ASSERT_EQ(expected, frame.GetArgb(x, y) | 0xFF000000u) << x << "," << y;
            }
        }
    }
}

TEST_F(SurfaceTextureGlTest, AlphaAndMasksBlendOverTheBackground)
{
    // These three differ in where their alpha comes from: the file's alpha, none, and the JPEG's
    // mask.
    TSurfaceTexturePtr glass = Load("img/glass");
    TSurfaceTexturePtr opaqueGlass = Load("img/glass?noalpha");
    TSurfaceTexturePtr photo = Load("img/photo");
    ASSERT_TRUE(glass && opaqueGlass && photo);
    // The drawings sit side by side at 10, 30, 50 and 80, each 8 or 16 pixels wide.
    TPixelImage frame = DrawFrame(
        [&]
        {
            // The arguments after the position are alpha and, presumably, scale, both 1.
            // kUseOrigin with the default origin puts the top-left corner at the position.
            TDrawSpec at(TVec2(10, 10), 1.0f, 1.0f, TDrawSpec::kUseOrigin);
            glass->Draw(&at);
            TDrawSpec next(TVec2(30, 10), 1.0f, 1.0f, TDrawSpec::kUseOrigin);
            opaqueGlass->Draw(&next);
            TDrawSpec third(TVec2(50, 10), 1.0f, 1.0f, TDrawSpec::kUseOrigin);
            photo->Draw(&third);
            // Half the request's alpha halves the coverage.
            TDrawSpec faded(TVec2(80, 10), 0.5f, 1.0f, TDrawSpec::kUseOrigin);
            // The opaque glass at alpha 0.5 covers half.
            opaqueGlass->Draw(&faded);
        });
    // Frame colours may differ from the computed values by rounding. Each colour channel may be
    // off by 2, and alpha is not compared.
    auto near = [](uint32_t a, uint32_t b)
    {
        // Only the colour channels are compared: shifts 0, 8 and 16.
        for (int shift = 0; shift < 24; shift += 8)
        {
            int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
            if (d < -2 || d > 2)
            {
                return false;
            }
        }
        return true;
    };
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            // Over black, a pixel blended at alpha a shows its colour * a / 255. For example,
            // Glass(0, 0) has alpha 16, so red 200 shows as 200 * 16 / 255 = 12.
            uint32_t g = Glass(x, y);
            int a = int(g >> 24);
            // Scales one channel by alpha / 255 and puts it back in place.
            auto scaled = [&](int shift, int alpha)
            { return uint32_t(((g >> shift) & 0xFF) * alpha / 255) << shift; };
            uint32_t blended = scaled(16, a) | scaled(8, a) | scaled(0, a);
            EXPECT_TRUE(near(blended, frame.GetArgb(10 + x, 10 + y))) << x << "," << y;
            // The noalpha glass covers fully, so the file's colours show unchanged.
            EXPECT_TRUE(near(g & 0xFFFFFF, frame.GetArgb(30 + x, 10 + y))) << x << "," << y;
            // Alpha 0.5 of 255 is 127, so each channel shows as colour * 127 / 255.
            uint32_t half = scaled(16, 127) | scaled(8, 127) | scaled(0, 127);
            EXPECT_TRUE(near(half, frame.GetArgb(80 + x, 10 + y))) << x << "," << y;
        }
    }
    // The photo's colours (as decoded) covered by the mask's x * 16 + y.
    std::vector<uint32_t> photoPixels = Pixels(*photo);
    // The expected colours come from the photo's own decoded pixels, because JPEG colours are not
    // exact.
    for (int y : {0, 5, 15})
    {
        for (int x : {0, 3, 7, 12})
        {
            uint32_t p = photoPixels[size_t(y) * 16 + size_t(x)];
            // The alpha from the mask must be exact before the blend is computed from it.
            ASSERT_EQ(PhotoMask(x, y), p >> 24);
            int a = int(p >> 24);
            // The same blend over black as for the glass, using the photo's alpha.
            uint32_t blended = uint32_t(((p >> 16) & 0xFF) * a / 255) << 16 |
                               uint32_t(((p >> 8) & 0xFF) * a / 255) << 8 | uint32_t((p & 0xFF) * a / 255);
            EXPECT_TRUE(near(blended, frame.GetArgb(50 + x, 10 + y))) << x << "," << y;
        }
    }
}

TEST_F(SurfaceTextureGlTest, RenderTargetsAreReadBackAndClearedThroughTheRenderer)
{
    // The 24 x 16 tiles image is drawn into a larger 32 x 32 target.
    TSurfaceTexturePtr tiles = Load("img/tiles");
    // The trailing true keeps the target unregistered.
    TSurfaceTexturePtr target = TSurfaceTexture::Create(32, 32, true, TTexture::kBlankRenderTarget, true);
    ASSERT_TRUE(tiles && target);
    // Draws go to the target until EndRenderTarget, still inside a 2D block.
    ASSERT_TRUE(renderer->BeginRenderTarget(target));
    ASSERT_TRUE(renderer->Begin2d());
    TDrawSpec spec(TVec2(0, 0), 1.0f, 1.0f, TDrawSpec::kUseOrigin);
    tiles->Draw(&spec);
    renderer->End2d();
    renderer->EndRenderTarget();

    std::vector<uint32_t> pixels = Pixels(*target);
    ASSERT_EQ(32u * 32u, pixels.size());
    // Pixels read through the read-only lock match the tiles exactly in the top-left 24 x 16.
    EXPECT_EQ(Tile(5, 7), pixels[7 * 32 + 5]);
    EXPECT_EQ(Tile(23, 15), pixels[15 * 32 + 23]);
    // (30, 20) lies outside the drawn tiles and reads as zero, alpha included.
    EXPECT_EQ(0u, pixels[20 * 32 + 30]);
    TColor32* locked = nullptr;
    int32_t pitch = 0;
    // As on the recording device, a render target refuses a read-write lock.
    EXPECT_FALSE(target->Lock(&locked, &pitch, TTexture::kLockReadWrite));

    // Clear zeroes the whole target, including the drawn tiles.
    target->Clear();
    EXPECT_EQ(std::vector<uint32_t>(32 * 32, 0u), Pixels(*target));
}

} // namespace
} // namespace KV50::test
