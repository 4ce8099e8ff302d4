// Building a texture atlas of 200 images of mixed sizes on the loader thread, on the recording
// device (the device's own work is a memory copy, so the time is the engine's): once from PNG
// files (the whole road: decode, upload, pack, copy, regions, page copies) and once from sources
// already in memory (packing and copying only). The "fill" counter is the share of the pages'
// pixels that images cover; "pages" is the number of pages.

#include "core/asset_manager.h"
#include "core/log.h"
#include "render/device/recording/recording_device.h"
#include "render/image_codec.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"
#include "render/surface_texture.h"
#include "render/texture_atlas.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kImageCount = 200;

// Mixed sizes: mostly small, wide and tall, with a few large ones.
void ImageSize(int i, int32_t* w, int32_t* h)
{
    *w = 8 + (i * 37) % 120;
    *h = 8 + (i * 61) % 100;
    if (i % 25 == 0)
    {
        *w = 200 + i % 56;
        *h = 150;
    }
}

// One device, renderer, asset manager with its loader, and the image files for the whole program.
struct TBenchWorld
{
    TRecordingDevice device{800, 600};
    TNullPlatformLink platform{nullptr, 800, 600};
    std::unique_ptr<TAssetManager> manager;
    KV50::Test::TTempFolder temp;
    std::string folder = temp.Path();
    std::vector<str> names;

    TBenchWorld()
    {
        SetLogPath(folder.c_str());
        platform.SetDevice(&device);
        TRenderer::SetPlatformLink(&platform);
        TRenderer* renderer = TRenderer::Instance();
        TRendererImpl* impl = renderer->GetImpl();
        impl->SetScreenSize(800, 600);
        impl->OnDeviceEvent(TRendererImpl::kDeviceCreated);
        impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
        impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
        RegisterTextureCreators();
        manager = std::make_unique<TAssetManager>();
        manager->PumpLoader();

        for (int i = 0; i < kImageCount; ++i)
        {
            int32_t w = 0, h = 0;
            ImageSize(i, &w, &h);
            std::vector<TColor32> pixels(size_t(w) * size_t(h));
            for (int32_t p = 0; p < w * h; ++p)
            {
                pixels[size_t(p)] = TColor32(i, p % w, p / w, 255);
            }
            const std::string path = folder + "/img" + std::to_string(i) + ".png";
            // A real path ("::") must name an existing file.
            if (FILE* file = std::fopen(path.c_str(), "wb"))
            {
                std::fclose(file);
            }
            const str name(("::" + path).c_str());
            WritePngImage(name.CStr(), pixels.data(), w, h, w * 4);
            names.push_back(name);
        }
    }
    ~TBenchWorld()
    {
        manager.reset();
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
        SetLogPath(nullptr);
    }
};

TBenchWorld& World()
{
    static TBenchWorld world;
    return world;
}

// Covered share of the pages' pixels.
double FillRatio(TTextureAtlas& atlas)
{
    double used = 0.0;
    for (const TProxyTexturePtr& region : atlas.GetRegions())
    {
        used += double(region->GetWidth()) * double(region->GetHeight());
    }
    double total = 0.0;
    for (int32_t i = 0; i < atlas.GetPageCount(); ++i)
    {
        total += double(atlas.GetPage(i)->GetWidth()) * double(atlas.GetPage(i)->GetHeight());
    }
    return total > 0.0 ? used / total : 0.0;
}

void Report(benchmark::State& state, TTextureAtlas& atlas)
{
    state.counters["fill"] = FillRatio(atlas);
    state.counters["pages"] = double(atlas.GetPageCount());
    state.counters["regions"] = double(atlas.GetRegions().size());
}

void BM_AtlasFromPngFiles(benchmark::State& state)
{
    TBenchWorld& world = World();
    TTextureAtlasPtr last;
    for (auto _ : state)
    {
        TTextureAtlasPtr atlas = TTextureAtlas::Create("");
        for (const str& name : world.names)
        {
            atlas->AddImage(name);
        }
        atlas->Finish(false);
        atlas->WaitUntilLoaded();
        state.PauseTiming();
        if (!atlas->IsLoaded())
        {
            state.SkipWithError("the atlas did not build");
            break;
        }
        last = atlas;
        // The sources die on the main thread; the next round decodes them again.
        world.manager->PumpLoader();
        world.device.ClearCalls();
        state.ResumeTiming();
    }
    if (last)
    {
        Report(state, *last);
    }
}

void BM_AtlasFromMemory(benchmark::State& state)
{
    TBenchWorld& world = World();
    std::vector<TSurfaceTexturePtr> sources;
    for (int i = 0; i < kImageCount; ++i)
    {
        int32_t w = 0, h = 0;
        ImageSize(i, &w, &h);
        sources.push_back(TSurfaceTexture::Create(w, h, true, TTexture::kBlankSlow, true));
    }
    TTextureAtlasPtr last;
    for (auto _ : state)
    {
        TTextureAtlasPtr atlas = TTextureAtlas::Create("");
        for (const TSurfaceTexturePtr& source : sources)
        {
            atlas->AddTexture(source);
        }
        atlas->Finish(false);
        atlas->WaitUntilLoaded();
        state.PauseTiming();
        if (!atlas->IsLoaded())
        {
            state.SkipWithError("the atlas did not build");
            break;
        }
        last = atlas;
        world.manager->PumpLoader();
        world.device.ClearCalls();
        state.ResumeTiming();
    }
    if (last)
    {
        Report(state, *last);
    }
}

} // namespace

BENCHMARK(BM_AtlasFromPngFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AtlasFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
