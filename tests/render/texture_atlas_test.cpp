// The texture atlas on a recording device with the real loader thread: an atlas of forty images
// built in the background (regions by name and alias, straight and turned pixel copies, page sizes,
// one device draw per page, progress), the page growth table, animations' frames, oversized images,
// failing page creation, the loader stopping mid-build, device reset from the page copies, and the
// atlas's own name and creator hook.

#include "render/texture_atlas.h"

#include "core/asset_manager.h"
#include "core/atlas_hooks.h"
#include "core/file_table.h"
#include "core/loader.h"
#include "render/image_codec.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "support/temp_tree.h"

#include "device_test_support.h"
#include "tools/support/renderer_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace KV50::test
{
namespace
{

using KV50::Test::TTempTree;

// The pixel an image of the tests holds at (x, y): every pixel differs, so a copy that is shifted,
// mirrored or turned the wrong way shows.
TColor32 PatternPixel(int32_t image, int32_t x, int32_t y)
{
    // Only the low eight bits of the image index, x and y are kept, so the pattern repeats every
    // 256 pixels; every image checked against it here is narrower and shorter than that, so no two
    // of its pixels match.
    return TColor32(image & 0xFF, x & 0xFF, y & 0xFF, 255);
}

// A source texture that is not a surface texture: it records where it was loaded and copied, and
// may ask the loader to stop while it is loaded or copied.
class TFakeSource : public TTexture
{
public:
    // Nothing is loaded on construction: width, height and name are stored as given, and the
    // counters start at zero.
    TFakeSource(int32_t w, int32_t h, const char* name) : width(w), height(h), name(name) {}

    bool Load() override
    {
        TLoader* loader = TLoader::Get();
        // A missing loader counts as "not on the loader thread", so the flag is true only when a
        // loader exists and the current thread is its worker.
        loadedOnLoaderThread = loader != nullptr && loader->IsLoaderThread();
        ++loads;
        if (onLoad)
        {
            // The hook runs after the load is counted, so a stop requested from here still leaves
            // this load in `loads`.
            onLoad();
        }
        return true;
    }
    // Counts every call, even one that copies nothing, then fills the source rectangle's size at
    // (x, y) with the flat `colour` instead of any real pixels. Pages built from these sources are
    // therefore checked by counts and regions, not by content. The hook runs before the copy, so a
    // stop requested there still lets this copy finish.
    void CopyTo(int32_t x, int32_t y, const TRect* source, TTexturePtr destination) override
    {
        ++copies;
        if (onCopy)
        {
            onCopy();
        }
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        // Without a source rectangle, a destination or a successful lock, the call returns with
        // `copies` already raised.
        if (source == nullptr || !destination || !destination->Lock(&pixels, &pitch, kLockReadWrite))
        {
            return;
        }
        for (int32_t j = 0; j < source->bottom - source->top; ++j)
        {
            for (int32_t i = 0; i < source->right - source->left; ++i)
            {
                pixels[(y + j) * pitch + x + i] = colour;
            }
        }
        destination->Unlock();
    }
    // Lock always fails, so this source's pixels can be reached only through CopyTo.
    bool Lock(TColor32**, int32_t*, int32_t) override { return false; }
    void Unlock() override {}
    int32_t GetWidth() override { return width; }
    int32_t GetHeight() override { return height; }
    bool IsRenderTarget() override { return false; }
    str GetName() override { return name; }

    int32_t width;
    int32_t height;
    str name;
    // The one colour CopyTo writes into every pixel of the destination rectangle.
    TColor32 colour{0xFF00FF00u};
    bool loadedOnLoaderThread = false;
    int loads = 0;
    int copies = 0;
    std::function<void()> onLoad;
    std::function<void()> onCopy;
};

// An animation whose frames lie side by side in a sheet.
class TFakeAnimation : public TTexture, public TAtlasAnimation
{
public:
    bool Load() override { return true; }
    bool Lock(TColor32**, int32_t*, int32_t) override { return false; }
    void Unlock() override {}
    // The animation's size is that of its first frame, and zero when it has no frames.
    int32_t GetWidth() override { return frames.empty() ? 0 : int32_t(frames[0].Width()); }
    int32_t GetHeight() override { return frames.empty() ? 0 : int32_t(frames[0].Height()); }
    bool IsRenderTarget() override { return false; }
    str GetName() override { return name; }

    int32_t GetFrameCount() override { return int32_t(frames.size()); }
    // Indexes `frames` directly, so callers must keep the index below GetFrameCount.
    TRect GetFrameRect(int32_t index) override { return frames[size_t(index)]; }
    TTexturePtr GetFrameSheet() override { return sheet; }
    bool KeepsFrameSheet() override { return keepSheet; }
    // Counts the call and releases this object's hold on the sheet; the animation test expects
    // exactly one call when `keepSheet` is false and none otherwise.
    void DropFrameSheet() override
    {
        ++drops;
        sheet.reset();
    }
    // A strong reference: when set to the atlas the animation is added to, animation and atlas
    // hold each other, which the stop test checks is undone after the build.
    TAssetPtr GetPrivateAtlas() override { return privateAtlas; }
    // Only counts the call; the tests expect one rebuild per build.
    void RebuildFrames() override { ++rebuilds; }

    str name;
    std::vector<TRect> frames;
    TTexturePtr sheet;
    bool keepSheet = false;
    TAssetPtr privateAtlas;
    int drops = 0;
    int rebuilds = 0;
};

// The page sizes in the order the atlas tries them.
std::vector<std::pair<int32_t, int32_t>> PageSizes()
{
    // Starts at 128 x 64; a square page doubles its width, any other page raises its height to its
    // width. That gives 128x64, 128x128, 256x128, 256x256, 512x256, 512x512, 1024x512, 1024x1024,
    // 2048x1024 and 2048x2048, where the loop stops because the height has reached 2048.
    std::vector<std::pair<int32_t, int32_t>> sizes;
    int32_t w = 128, h = 64;
    for (;;)
    {
        sizes.emplace_back(w, h);
        if (h >= 2048)
        {
            return sizes;
        }
        if (w == h)
        {
            w *= 2;
        }
        else
        {
            h = w;
        }
    }
}

class TextureAtlasTest : public testing::Test
{
protected:
    // The file layer and the assets folder exist before any image is written, the recording device
    // is linked to the platform before the renderer starts on it, and any renderer left behind is
    // destroyed first. The texture and atlas creators are registered before the asset manager is
    // made.
    void SetUp() override
    {
        tree.UseForFileLayer();
        tree.MakeFolder("assets/atlas");
        platform.device = &device;
        TRenderer::DestroyInstance();
        renderer = StartRenderer(platform, 800, 600);
        RegisterTextureCreators();
        RegisterTextureAtlasCreator();
        manager = std::make_unique<TAssetManager>();
        manager->PumpLoader();
    }
    void TearDown() override
    {
        // The loader and every asset go before the renderer their textures live on.
        manager.reset();
        // The creator hooks are cleared so that the next test starts without this test's atlas or
        // texture creators.
        RegisterAtlasCreator(nullptr);
        SetTextureCreators(TTextureCreators());
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    // Writes a PNG of the pattern of `image` under the assets folder.
    void WriteImage(const std::string& name, int32_t w, int32_t h, int32_t image)
    {
        // Pixels are laid out row after row, `w` to a row, matching the row stride of `w * 4`
        // bytes passed to the PNG writer.
        std::vector<TColor32> pixels(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
        {
            for (int32_t x = 0; x < w; ++x)
            {
                pixels[size_t(y) * size_t(w) + size_t(x)] = PatternPixel(image, x, y);
            }
        }
        // A real path ("::") must name an existing file.
        const std::string path = tree.Write("assets/" + name, "");
        ASSERT_TRUE(WritePngImage(("::" + path).c_str(), pixels.data(), w, h, w * 4));
        // The asset folder is scanned again so that the new file resolves by its name.
        MountAssetRoots();
    }

    // A loaded blank source that only lives in system memory, under a name.
    TSurfaceTexturePtr BlankSource(int32_t w, int32_t h, const std::string& name)
    {
        // On failure the expectation is recorded and a null pointer is returned, so callers that
        // go on with it fail at their own checks.
        TSurfaceTexturePtr texture = TSurfaceTexture::Create(w, h, true, TTexture::kBlankSlow, true);
        EXPECT_TRUE(texture);
        if (texture)
        {
            // The name is set on the asset data so that regions and log lines tell the sources
            // apart.
            texture->GetData()->name = str(name.c_str());
        }
        return texture;
    }

    // Queues the build and waits for it on the main thread.
    void Build(const TTextureAtlasPtr& atlas)
    {
        // Finish(false) queues the build without waiting for the sources first; WaitUntilLoaded
        // then blocks this thread until the atlas is no longer loading, and the loader is pumped
        // once more before the caller checks the result.
        atlas->Finish(false);
        atlas->WaitUntilLoaded();
        manager->PumpLoader();
    }

    // The smallest page of the growth order that takes every size at once.
    static std::pair<int32_t, int32_t> SmallestPageFor(const std::vector<std::pair<int32_t, int32_t>>& images)
    {
        // Tries every size of PageSizes in order and rebuilds the image list for each try, so
        // placements from a failed try do not carry over. A size is accepted only when
        // PackRectangles places every image; if none does, {0, 0} is returned, which matches no
        // real page and so fails any comparison.
        for (auto size : PageSizes())
        {
            std::vector<TImageInfo> infos;
            for (auto image : images)
            {
                infos.emplace_back(0, 0, image.first, image.second);
            }
            std::vector<TImageInfo*> list;
            for (auto& info : infos)
            {
                list.push_back(&info);
            }
            if (PackRectangles(TRect(0, 0, size.first, size.second), list) == list.size())
            {
                return size;
            }
        }
        return {0, 0};
    }

    // Checks that the region shows the pattern of `image` (w x h upright) in the page copy, turned
    // counter-clockwise when the region is stored turned.
    static void ExpectRegionShows(const TProxyTexture& region, const std::vector<TColor32>& page,
                                  int32_t pageWidth, int32_t image, int32_t w, int32_t h)
    {
        const TRect r = region.GetPixelRect();
        int32_t wrong = 0;
        for (int32_t y = 0; y < h; ++y)
        {
            for (int32_t x = 0; x < w; ++x)
            {
                // For a turned region the upright pixel (x, y) lies at (left + y, top + w - 1 -
                // x). Example: a 50 x 100 image stored at (0, 0, 100, 50) shows its upright (0, 0)
                // at page (0, 49) and its (49, 99) at page (99, 0).
                const int32_t px = region.IsRotated() ? r.left + y : r.left + x;
                const int32_t py = region.IsRotated() ? r.top + (w - 1 - x) : r.top + y;
                // Wrong pixels are counted rather than failed one by one, so a bad region gives a
                // single failure line with its image number.
                wrong += page[size_t(py) * size_t(pageWidth) + size_t(px)].value !=
                         PatternPixel(image, x, y).value;
            }
        }
        EXPECT_EQ(wrong, 0) << "image " << image << (region.IsRotated() ? " (turned)" : "");
    }

    TTempTree tree;
    TLogCatcher log;
    TRecordingDevice device{800, 600};
    TFakePlatform platform;
    TRenderer* renderer = nullptr;
    std::unique_ptr<TAssetManager> manager;
};

TEST_F(TextureAtlasTest, FortyImagesBuildOnTheLoaderThreadIntoRegionsByName)
{
    struct Image
    {
        std::string name;
        int32_t w, h;
    };
    std::vector<Image> images;
    for (int32_t i = 0; i < 40; ++i)
    {
        // Mixed sizes, wide and tall, so that some images lie turned.
        images.push_back({"atlas/img" + std::to_string(i) + ".png", 6 + (i * 37) % 90, 5 + (i * 53) % 70});
        WriteImage(images.back().name, images.back().w, images.back().h, i);
    }

    // CreateAtlas goes through the registered creator hook, and the atlas it returns is registered
    // in the manager under the given name.
    TAtlasBuilderPtr builder = CreateAtlas("ui");
    TTextureAtlasPtr atlas = std::dynamic_pointer_cast<TTextureAtlas>(builder);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(manager->GetAsset("ui"), atlas);
    for (const Image& image : images)
    {
        builder->AddImage(image.name.c_str());
    }
    // A name with no file behind it is accepted here and gives no region, so the build's regions
    // number 41: the forty images and the pending source.
    builder->AddImage("atlas/no_such_image.png");
    // A source that must be loaded by the build itself tells on which thread that happened.
    auto pending = std::make_shared<TFakeSource>(12, 12, "atlas/pending");
    atlas->AddTexture(pending);
    // Steps are counted as sources are added, so the total is known before any work is done while
    // progress stays at zero.
    EXPECT_GT(atlas->GetTotalSteps(), 41);
    EXPECT_EQ(atlas->GetProgress(), 0.0f) << "no progress before Finish";

    Build(atlas);
    ASSERT_TRUE(atlas->IsLoaded());
    EXPECT_EQ(pending->loads, 1);
    EXPECT_TRUE(pending->loadedOnLoaderThread);
    EXPECT_FLOAT_EQ(atlas->GetProgress(), 1.0f);
    EXPECT_EQ(atlas->GetDoneSteps(), atlas->GetTotalSteps());

    ASSERT_EQ(atlas->GetPageCount(), 1);
    TSurfaceTexturePtr page = atlas->GetPage(0);
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (const Image& image : images)
    {
        sizes.emplace_back(image.w, image.h);
    }
    sizes.emplace_back(12, 12);
    // The missing image adds no size, so the page must be the smallest of the growth order that
    // packs the forty images and the 12 x 12 source together.
    EXPECT_EQ(std::make_pair(page->GetWidth(), page->GetHeight()), SmallestPageFor(sizes));

    const std::vector<TColor32> copy = atlas->GetPageCopy(0);
    ASSERT_EQ(copy.size(), size_t(page->GetWidth()) * size_t(page->GetHeight()));
    int turned = 0;
    for (int32_t i = 0; i < 40; ++i)
    {
        SCOPED_TRACE(images[size_t(i)].name);
        // Strips the four characters of ".png" to get the alias each region is also found by.
        const std::string base = images[size_t(i)].name.substr(0, images[size_t(i)].name.size() - 4);
        auto region = TAsset::AsKind<TProxyTexture>(TTexture::Find(images[size_t(i)].name.c_str()));
        ASSERT_TRUE(region);
        EXPECT_EQ(TTexture::Find(base.c_str()), region) << "alias without the extension";
        EXPECT_EQ(TTexture::Get(images[size_t(i)].name.c_str()), region);
        EXPECT_EQ(region->GetName(), str(images[size_t(i)].name.c_str()));
        EXPECT_EQ(region->GetTarget(), page);
        EXPECT_EQ(region->GetWidth(), images[size_t(i)].w);
        EXPECT_EQ(region->GetHeight(), images[size_t(i)].h);
        ExpectRegionShows(*region, copy, page->GetWidth(), i, images[size_t(i)].w, images[size_t(i)].h);
        turned += region->IsRotated() ? 1 : 0;
    }
    EXPECT_GT(turned, 0) << "the sizes are chosen so that some images are turned";
    EXPECT_EQ(atlas->GetRegions().size(), 41u);
    EXPECT_FALSE(TTexture::Find("atlas/no_such_image.png"));

    // The page copy is what the page holds.
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    // The page's pitch is counted in pixels and may exceed its width, so the page is read by pitch
    // while the copy is read by width.
    ASSERT_TRUE(page->Lock(&pixels, &pitch, TTexture::kLockReadOnly));
    int32_t differ = 0;
    for (int32_t y = 0; y < page->GetHeight(); ++y)
    {
        for (int32_t x = 0; x < page->GetWidth(); ++x)
        {
            differ +=
                pixels[y * pitch + x].value != copy[size_t(y) * size_t(page->GetWidth()) + size_t(x)].value;
        }
    }
    page->Unlock();
    EXPECT_EQ(differ, 0);
}

TEST_F(TextureAtlasTest, PagesGrowFromTheSmallestSizeAndNewPagesStartSmallAgain)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> images;
        std::vector<std::pair<int32_t, int32_t>> pages;
    };
    const Case cases[] = {
        {"one 100 x 50", {{100, 50}}, {{128, 64}}},
        {"exactly the first page", {{128, 64}}, {{128, 64}}},
        {"the gap grows the page twice", {{64, 64}, {64, 64}}, {{256, 128}}},
        {"300 x 300", {{300, 300}}, {{512, 512}}},
        {"a full page and a small one", {{2048, 2048}, {10, 10}}, {{2048, 2048}, {128, 64}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // An empty name makes the atlas register under a generated name, as the names test shows.
        TTextureAtlasPtr atlas = TTextureAtlas::Create("");
        int n = 0;
        for (auto size : c.images)
        {
            atlas->AddTexture(BlankSource(size.first, size.second, "grow/" + std::to_string(n++)));
        }
        Build(atlas);
        ASSERT_TRUE(atlas->IsLoaded());
        ASSERT_EQ(atlas->GetPageCount(), int32_t(c.pages.size()));
        for (size_t i = 0; i < c.pages.size(); ++i)
        {
            TSurfaceTexturePtr page = atlas->GetPage(int32_t(i));
            EXPECT_EQ(std::make_pair(page->GetWidth(), page->GetHeight()), c.pages[i]) << "page " << i;
        }
        EXPECT_EQ(atlas->GetRegions().size(), c.images.size());
    }
}

TEST_F(TextureAtlasTest, AnImageIsPlacedAlongThePageTurnedWhenThatFits)
{
    struct Case
    {
        int32_t w, h;
        TRect placement;
        bool rotated;
    };
    const Case cases[] = {
        {100, 50, TRect(0, 0, 100, 50), false},
        {50, 100, TRect(0, 0, 100, 50), true},
        {64, 128, TRect(0, 0, 128, 64), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const std::string name = "atlas/turn" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png";
        WriteImage(name, c.w, c.h, 7);
        TTextureAtlasPtr atlas = TTextureAtlas::Create("");
        atlas->AddImage(name.c_str());
        Build(atlas);
        auto region = TAsset::AsKind<TProxyTexture>(TTexture::Find(name.c_str()));
        ASSERT_TRUE(region);
        EXPECT_EQ(region->GetPixelRect(), c.placement);
        EXPECT_EQ(region->IsRotated(), c.rotated);
        EXPECT_EQ(region->GetWidth(), c.w);
        EXPECT_EQ(region->GetHeight(), c.h);
        TSurfaceTexturePtr page = atlas->GetPage(0);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->GetWidth(), 128);
        EXPECT_EQ(page->GetHeight(), 64);
        ExpectRegionShows(*region, atlas->GetPageCopy(0), 128, 7, c.w, c.h);
    }
}

TEST_F(TextureAtlasTest, RegionsDrawAsOneDeviceDrawPerPage)
{
    TTextureAtlasPtr atlas = TTextureAtlas::Create("two pages");
    // A full page of its own, then twenty small images on a second page.
    atlas->AddTexture(BlankSource(2048, 2048, "atlas/backdrop"));
    for (int32_t i = 0; i < 20; ++i)
    {
        const std::string name = "atlas/small" + std::to_string(i) + ".png";
        WriteImage(name, 10 + i, 30 - i, i);
        atlas->AddImage(name.c_str());
    }
    Build(atlas);
    ASSERT_EQ(atlas->GetPageCount(), 2);
    std::vector<TProxyTexturePtr> regions = atlas->GetRegions();
    ASSERT_EQ(regions.size(), 21u);
    // Grouped by page, as a screen's images drawn one page after the other.
    std::stable_sort(regions.begin(), regions.end(),
                     [&](const TProxyTexturePtr& a, const TProxyTexturePtr& b)
                     { return a->GetTarget() == atlas->GetPage(0) && b->GetTarget() != atlas->GetPage(0); });

    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    // Calls recorded while the frame and 2d drawing were begun are cleared, so only the region
    // draws are counted.
    device.ClearCalls();
    for (size_t i = 0; i < regions.size(); ++i)
    {
        regions[i]->DrawAt(float(20 + i * 30), 300.0f);
    }
    renderer->End2d();
    renderer->EndDraw(false);
    // Consecutive regions on the same page are expected to go to the device together, giving one
    // indexed draw for each of the two pages.
    EXPECT_EQ(device.CountCalls("DrawIndexedPrimitiveUP"), 2u);
}

TEST_F(TextureAtlasTest, PagePixelsSurviveADeviceReset)
{
    for (int32_t i = 0; i < 6; ++i)
    {
        // Sizes run from 20 x 40 for image 0 to 55 x 25 for image 5.
        WriteImage("atlas/r" + std::to_string(i) + ".png", 20 + 7 * i, 40 - 3 * i, i);
    }
    TTextureAtlasPtr atlas = TTextureAtlas::Create("reset");
    for (int32_t i = 0; i < 6; ++i)
    {
        atlas->AddImage(("atlas/r" + std::to_string(i) + ".png").c_str());
    }
    Build(atlas);
    ASSERT_EQ(atlas->GetPageCount(), 1);
    TSurfaceTexturePtr page = atlas->GetPage(0);
    const int32_t w = page->GetWidth();
    const int32_t h = page->GetHeight();
    auto read = [&]
    {
        // Copies each pitched row of the locked page into a compact buffer `w` pixels wide, so the
        // readings compare as plain vectors.
        std::vector<TColor32> pixels(size_t(w) * size_t(h));
        TColor32* locked = nullptr;
        int32_t pitch = 0;
        EXPECT_TRUE(page->Lock(&locked, &pitch, TTexture::kLockReadOnly));
        if (locked != nullptr)
        {
            for (int32_t y = 0; y < h; ++y)
            {
                std::copy(locked + y * pitch, locked + y * pitch + w, pixels.begin() + y * w);
            }
            page->Unlock();
        }
        return pixels;
    };
    const std::vector<TColor32> before = read();
    // A non-empty page is needed first, or the cleared and restored readings below could not be
    // told apart.
    ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](TColor32 c) { return c.value != 0; }));

    // The page alone comes back cleared: the atlas's copy is what restores it.
    page->OnDeviceLost();
    page->OnDeviceReset();
    const std::vector<TColor32> cleared = read();
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](TColor32 c) { return c.value == 0; }));

    // The device walks reach the atlas through its name.
    manager->OnDeviceLost();
    manager->OnDeviceReset();
    const std::vector<TColor32> after = read();
    EXPECT_TRUE(after == before);
}

TEST_F(TextureAtlasTest, AnimationFramesBecomeRegionsNamedAfterTheAnimation)
{
    struct Case
    {
        const char* what;
        bool keepSheet;
        bool privateAtlas;
    };
    const Case cases[] = {
        {"shared atlas, sheet dropped", false, false},
        {"private atlas, sheet kept", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Eight frames of 16 x 24 side by side.
        TSurfaceTexturePtr sheet = BlankSource(128, 24, "anims/walk.png");
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        ASSERT_TRUE(sheet->Lock(&pixels, &pitch, TTexture::kLockWriteOnly));
        for (int32_t y = 0; y < 24; ++y)
        {
            for (int32_t x = 0; x < 128; ++x)
            {
                // Column x belongs to frame x / 16 and shows image x / 16's pattern at (x % 16,
                // y), so frame i is checked below as image i.
                pixels[y * pitch + x] = PatternPixel(x / 16, x % 16, y);
            }
        }
        sheet->Unlock();

        auto animation = std::make_shared<TFakeAnimation>();
        // The query after "?" is not part of the region names: frames are found as
        // "anims/walk.xml[i]".
        animation->name = "anims/walk.xml?proxyload";
        for (int32_t i = 0; i < 8; ++i)
        {
            animation->frames.emplace_back(i * 16, 0, i * 16 + 16, 24);
        }
        animation->sheet = sheet;
        animation->keepSheet = c.keepSheet;
        TTextureAtlasPtr atlas = TTextureAtlas::Create("");
        if (c.privateAtlas)
        {
            animation->privateAtlas = atlas;
        }
        atlas->AddTexture(animation);
        // Before the build the animation counts as one step plus one while its frames are still
        // unknown.
        EXPECT_EQ(atlas->GetTotalSteps(), 2) << "one step, and one more while pending";
        // After this the animation holds the only reference to the sheet, so dropping it, when
        // asked, releases the sheet.
        sheet.reset();
        Build(atlas);
        ASSERT_TRUE(atlas->IsLoaded());
        EXPECT_EQ(atlas->GetTotalSteps(), 9) << "each frame after the first adds a step";
        EXPECT_EQ(animation->rebuilds, 1);
        EXPECT_EQ(animation->drops, c.keepSheet ? 0 : 1);
        // The shared atlas keeps one animation entry after the build; the atlas that is the
        // animation's private atlas keeps none.
        EXPECT_EQ(atlas->GetData().keptAnimations.size(), c.privateAtlas ? 0u : 1u);

        ASSERT_EQ(atlas->GetPageCount(), 1);
        const std::vector<TColor32> copy = atlas->GetPageCopy(0);
        const int32_t pageWidth = atlas->GetPage(0)->GetWidth();
        for (int32_t i = 0; i < 8; ++i)
        {
            auto region = TAsset::AsKind<TProxyTexture>(TTexture::Find(str::Format("anims/walk.xml[%d]", i)));
            ASSERT_TRUE(region) << i;
            EXPECT_EQ(region->GetWidth(), 16);
            EXPECT_EQ(region->GetHeight(), 24);
            ExpectRegionShows(*region, copy, pageWidth, i, 16, 24);
        }
        EXPECT_FALSE(TTexture::Find("anims/walk[0]")) << "frame names keep their extension";
        // Breaks the hold between animation and private atlas so both go at the end of the loop
        // pass.
        animation->privateAtlas.reset();
    }
}

TEST_F(TextureAtlasTest, AddImageTriesTheNameAsAnAnimationFirst)
{
    WriteImage("anims/run.png", 12, 12, 4);
    std::vector<std::string> asked;
    std::shared_ptr<TFakeAnimation> animation;
    TTextureCreators creators = GetTextureCreators();
    // Stands in for texture loading: it records every name asked for, expects no waiting, and
    // returns an animation for "anims/walk.xml", a plain texture for "anims/run.png" and nothing
    // for any other name.
    creators.loadWithOptions = [&](const str& name, bool wait) -> TTexturePtr
    {
        asked.push_back(name.CStr());
        EXPECT_FALSE(wait);
        if (StripQuery(name) == str("anims/walk.xml"))
        {
            animation = std::make_shared<TFakeAnimation>();
            animation->name = name;
            animation->frames = {TRect(0, 0, 12, 12), TRect(0, 0, 6, 6)};
            animation->sheet = BlankSource(12, 12, "anims/walk.png");
            return animation;
        }
        // A name that resolves to something else than an animation is no animation.
        return StripQuery(name) == str("anims/run.png") ? BlankSource(3, 3, "not an animation") : nullptr;
    };
    SetTextureCreators(creators);

    TTextureAtlasPtr atlas = TTextureAtlas::Create("");
    atlas->AddImage("anims/walk.xml");
    atlas->AddImage("anims/run.png");
    atlas->AddImage("anims/none.xml");
    // Each AddImage first asks for the name as an animation with the query
    // "alpha,keepsurface,proxyload,slow", whatever the name's extension.
    EXPECT_EQ(asked, (std::vector<std::string>{"anims/walk.xml?alpha,keepsurface,proxyload,slow",
                                               "anims/run.png?alpha,keepsurface,proxyload,slow",
                                               "anims/none.xml?alpha,keepsurface,proxyload,slow"}));
    // Only walk.xml became an animation; run.png, whose answer was not an animation, was added as
    // an image under "anims/run.png?proxyload,slow", and none.xml, for which nothing came back,
    // was dropped.
    ASSERT_EQ(atlas->GetData().animationsToPlace.size(), 1u);
    ASSERT_EQ(atlas->GetData().texturesToPlace.size(), 1u);
    EXPECT_EQ(TTexture::Find("anims/run.png?proxyload,slow"), atlas->GetData().texturesToPlace[0]);

    Build(atlas);
    ASSERT_TRUE(atlas->IsLoaded());
    EXPECT_TRUE(TAsset::AsKind<TProxyTexture>(TTexture::Find("anims/walk.xml[0]")));
    // The second frame rectangle is 6 x 6, so its region is 6 wide.
    EXPECT_EQ(TTexture::Find("anims/walk.xml[1]")->GetWidth(), 6);
    EXPECT_TRUE(TAsset::AsKind<TProxyTexture>(TTexture::Find("anims/run")));
    EXPECT_EQ(animation->rebuilds, 1);
}

TEST_F(TextureAtlasTest, AnImageLargerThanAPageIsLeftOutWithALogLine)
{
    // 2100 is wider than the largest page of 2048, and the 4096-high source below is taller, so
    // both are left out while the 20 x 20 image still fits a 128-wide first page.
    WriteImage("atlas/huge.png", 2100, 4, 1);
    WriteImage("atlas/tiny.png", 20, 20, 2);
    TTextureAtlasPtr atlas = TTextureAtlas::Create("");
    atlas->AddImage("atlas/huge.png");
    atlas->AddImage("atlas/tiny.png");
    atlas->AddTexture(BlankSource(16, 4096, "atlas/tall"));
    Build(atlas);
    ASSERT_TRUE(atlas->IsLoaded());
    // Each oversized image gives exactly one log line, whether it was added by name or as a
    // texture.
    EXPECT_EQ(log.Count("TTextureAtlasData::PackPage: image too large: atlas/huge.png"), 1u);
    EXPECT_EQ(log.Count("TTextureAtlasData::PackPage: image too large: atlas/tall"), 1u);
    EXPECT_FALSE(TTexture::Find("atlas/huge.png"));
    EXPECT_TRUE(TAsset::AsKind<TProxyTexture>(TTexture::Find("atlas/tiny.png")));
    ASSERT_EQ(atlas->GetPageCount(), 1);
    EXPECT_EQ(atlas->GetPage(0)->GetWidth(), 128);

    // Nothing but oversized images: no page at all, and the build still ends.
    TTextureAtlasPtr empty = TTextureAtlas::Create("");
    // 2049 is one pixel wider than any page.
    empty->AddTexture(BlankSource(2049, 1, "atlas/wide"));
    Build(empty);
    EXPECT_TRUE(empty->IsLoaded());
    EXPECT_EQ(empty->GetPageCount(), 0);
    EXPECT_FLOAT_EQ(empty->GetProgress(), 1.0f);
}

TEST_F(TextureAtlasTest, PageCreationIsRetriedAndGivesUpAfterAHundredRetries)
{
    TTextureAtlasPtr retried = TTextureAtlas::Create("");
    retried->AddTexture(BlankSource(20, 20, "atlas/a"));
    // The next three texture creations fail on the device, and the build is still expected to end
    // with its page and without the abort line.
    device.FailCreateTexture(3, DEVERR_OUTOFVIDEOMEMORY);
    Build(retried);
    EXPECT_TRUE(retried->IsLoaded());
    EXPECT_EQ(retried->GetPageCount(), 1);
    EXPECT_EQ(log.Count("TTextureAtlasData::Process: Error! Aborting the build!"), 0u);

    TTextureAtlasPtr failed = TTextureAtlas::Create("");
    failed->AddTexture(BlankSource(20, 20, "atlas/b"));
    // A million failures outlasts any retrying, so this build fails; the failure count is reset
    // straight after so that later creations succeed.
    device.FailCreateTexture(1000000, DEVERR_OUTOFVIDEOMEMORY);
    Build(failed);
    device.FailCreateTexture(0, DEV_OK);
    EXPECT_TRUE(failed->IsFailed());
    EXPECT_EQ(failed->GetPageCount(), 0);
    EXPECT_EQ(log.Count("TTextureAtlasData::Process: Error! Aborting the build!"), 1u);
    // A failed build leaves no region behind for its source.
    EXPECT_FALSE(TTexture::Find("atlas/b"));
}

TEST_F(TextureAtlasTest, StoppingTheLoaderAbortsTheBuildWithItsLogLines)
{
    TLoader* loader = manager->GetLoader();
    ASSERT_NE(loader, nullptr);

    // Stopped while the sources load: nothing is packed.
    {
        TTextureAtlasPtr atlas = TTextureAtlas::Create("");
        auto first = std::make_shared<TFakeSource>(8, 8, "stop/first");
        auto second = std::make_shared<TFakeSource>(8, 8, "stop/second");
        // The stop is requested while the first source loads; the build is expected to return
        // before loading the second.
        first->onLoad = [loader] { loader->RequestStop(); };
        atlas->AddTexture(first);
        atlas->AddTexture(second);
        // An animation and its private atlas hold each other until the build lets go.
        auto animation = std::make_shared<TFakeAnimation>();
        animation->name = "stop/anim.xml";
        animation->privateAtlas = atlas;
        atlas->AddTexture(animation);
        std::weak_ptr<TTextureAtlas> atlasLeft = atlas;
        std::weak_ptr<TFakeAnimation> animationLeft = animation;
        animation.reset();
        Build(atlas);
        EXPECT_TRUE(atlas->IsFailed());
        EXPECT_EQ(second->loads, 0) << "the build returns at once";
        EXPECT_EQ(atlas->GetPageCount(), 0);
        EXPECT_EQ(log.Count("TTextureAtlasData::BuildTextures: Aborting the build!"), 1u);
        // Both an abort line of the source loading and one of the processing are expected for this
        // build.
        EXPECT_EQ(log.Count("TTextureAtlasData::Process: Error! Aborting the build!"), 1u);
        atlas.reset();
        // The atlas is released first, then the loader is pumped, after which neither the atlas
        // nor the animation that held it may still exist.
        manager->PumpLoader();
        EXPECT_TRUE(atlasLeft.expired());
        EXPECT_TRUE(animationLeft.expired());
    }
    // The requested stop is completed and the loader started again before the second case, which
    // needs it running.
    loader->Stop();
    ASSERT_TRUE(loader->Start(TThread::kPriorityBelowNormal));

    // Stopped while a page is filled: the regions made so far stay usable.
    {
        TTextureAtlasPtr atlas = TTextureAtlas::Create("");
        std::vector<std::shared_ptr<TFakeSource>> sources;
        for (int i = 0; i < 3; ++i)
        {
            sources.push_back(
                std::make_shared<TFakeSource>(16, 16, ("stop/page" + std::to_string(i)).c_str()));
            // Marked loaded so that the build skips loading these sources and goes straight to
            // copying them into the page.
            sources.back()->SetLoadState(kAssetLoaded);
            // The first copy requests the stop; that copy still completes, so exactly one copy and
            // one region are expected.
            sources.back()->onCopy = [loader] { loader->RequestStop(); };
            atlas->AddTexture(sources.back());
        }
        Build(atlas);
        EXPECT_TRUE(atlas->IsFailed());
        EXPECT_EQ(sources[0]->copies + sources[1]->copies + sources[2]->copies, 1);
        EXPECT_EQ(atlas->GetRegions().size(), 1u);
        // The log counts include the first case, so a total of two processing aborts means one
        // from this build.
        EXPECT_EQ(log.Count("TTextureAtlasData::Process: Error! Aborting the build!"), 2u);
        int found = 0;
        for (int i = 0; i < 3; ++i)
        {
            found += TTexture::Find(("stop/page" + std::to_string(i)).c_str()) ? 1 : 0;
        }
        EXPECT_EQ(found, 1);
    }
    // The loader is stopped before TearDown releases the manager.
    loader->Stop();
}

TEST_F(TextureAtlasTest, FinishQueuesTheBuildOnce)
{
    TTextureAtlasPtr atlas = TTextureAtlas::Create("");
    atlas->AddTexture(BlankSource(8, 8, "once/a"));
    TLoader* loader = manager->GetLoader();
    // With the loader suspended the build cannot start, so the queue can be read before anything
    // is taken from it.
    loader->Suspend();
    atlas->Finish(false);
    // A second Finish, even one asking to wait, must not queue the atlas again nor make a priority
    // request.
    atlas->Finish(true);
    std::vector<TAssetPtr> queue = loader->GetQueue();
    EXPECT_EQ(std::count(queue.begin(), queue.end(), atlas), 1);
    EXPECT_FALSE(loader->GetPriorityRequest());
    loader->Resume();
    atlas->WaitUntilLoaded();
    EXPECT_TRUE(atlas->IsLoaded());
    EXPECT_TRUE(atlas->IsFinished());
}

TEST_F(TextureAtlasTest, FinishWithWaitLoadsTheSourcesBeforeQueueingTheBuild)
{
    WriteImage("atlas/w.png", 10, 10, 3);
    TTextureAtlasPtr atlas = TTextureAtlas::Create("");
    atlas->AddImage("atlas/w.png");
    // Finish(true) loads the source named by AddImage before the build is queued, so the source is
    // found already loaded under its query name.
    atlas->Finish(true);
    TTexturePtr source = TTexture::Find("atlas/w.png?proxyload,slow");
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->TAsset::IsPending()) << "waited for before the build was queued";
    atlas->WaitUntilLoaded();
    EXPECT_TRUE(atlas->IsLoaded());
    EXPECT_TRUE(TAsset::AsKind<TProxyTexture>(TTexture::Find("atlas/w")));
}

TEST_F(TextureAtlasTest, AtlasNamesAndKind)
{
    TTextureAtlasPtr named = TTextureAtlas::Create("menu");
    EXPECT_EQ(manager->GetAsset("menu"), named);
    // The atlas is registered under its own name only; no form with an extension resolves to it.
    EXPECT_FALSE(manager->GetAsset("menu.png")) << "registered without aliases";
    EXPECT_STREQ(named->GetClassName(), "TTextureAtlas");
    EXPECT_TRUE(named->IsKindOf(TTextureAtlas::ClassId()));
    EXPECT_TRUE(named->IsKindOfClass(TAsset::ClassId()));
    // A texture atlas is an asset but not a texture.
    EXPECT_FALSE(named->IsKindOf(TTexture::ClassId()));

    TTextureAtlasPtr unnamed = TTextureAtlas::Create("");
    // An unnamed atlas gets a name starting with "atlas:" and is registered under it.
    const str generated = TTextureAtlas::GeneratedName(unnamed.get());
    EXPECT_EQ(std::string(generated.CStr()).rfind("atlas:", 0), 0u);
    EXPECT_EQ(manager->GetAsset(generated), unnamed);
    // Releasing the last pointer to the atlas also removes its generated name from the manager.
    unnamed.reset();
    const std::vector<str> names = manager->GetNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), generated), 0)
        << "the generated name goes with the atlas";

    // With no creator registered CreateAtlas returns nothing; registering the texture atlas
    // creator again makes it return a texture atlas.
    RegisterAtlasCreator(nullptr);
    EXPECT_FALSE(CreateAtlas("x"));
    RegisterTextureAtlasCreator();
    EXPECT_TRUE(std::dynamic_pointer_cast<TTextureAtlas>(CreateAtlas("x")));
}

} // namespace
} // namespace KV50::test
