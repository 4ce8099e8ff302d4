// A lost and reset OpenGL device, headless: the framework simulates the loss, the device layer and the
// asset manager release every texture's device texture and restore it at the reset (file-backed images
// are read again on the loader thread, kept surfaces re-uploaded, blank textures recreated), and the
// frame drawn afterwards is the same, pixel for pixel, as the one before.

#include "render/surface_texture.h"

#include "core/asset_manager.h"
#include "core/file_table.h"
#include "core/loader.h"
#include "device_test_support.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/pixel_image.h"
#include "render/dx_texture_data.h"
#include "render/gl_test_support.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"
#include "shell/framework.h"
#include "support/gl_required.h"
#include "support/golden.h"
#include "support/temp_tree.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

using KV50::Test::ReadTestData;
using KV50::Test::TTempTree;

// The back buffer, window and viewport all use this size, and both frames read back at it, so
// pixel comparisons line up.
constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 160;
// Where MakeTextures puts the "noqueue" texture.
constexpr size_t kNoQueue = 5;

// The platform of the device layer: the framework's device, and the real loader paused and resumed.
class TFrameworkPlatform : public TFakePlatform
{
public:
    // Answers null until SetUp points framework at the test's framework.
    TDevice* GetDevice() override { return framework != nullptr ? framework->GetDevice() : nullptr; }
    void SuspendLoader() override
    {
        // Counted even when no loader exists, so the test can check that each loss brings exactly
        // one suspend and one resume.
        ++suspends;
        if (TLoader* loader = TLoader::Get())
        {
            loader->Suspend();
        }
    }
    void ResumeLoader() override
    {
        ++resumes;
        if (TLoader* loader = TLoader::Get())
        {
            loader->Resume();
        }
    }

    TFramework* framework = nullptr;
};

class GlTextureResetTest : public testing::Test
{
protected:
    // Order matters: the file layer and the asset files come before the roots are mounted. The
    // platform gets its framework before it is linked to the renderer. The callbacks are attached
    // before the device is created, so the creation event reaches the renderer.
    void SetUp() override
    {
        {
            // Probing with a throwaway hidden window comes before any files, framework or renderer
            // are set up.
            if (const std::string why = test::ProbeTestGl(); !why.empty())
            {
                KV_NO_GL_CONTEXT(why);
            }
        }
        tree.UseForFileLayer();
        for (const char* name : {"tiles.png", "glass.png", "photo.jpg", "photo.mask.png", "stripes.png",
                                 "emblem.jp2", "odd.png"})
        {
            // Each image of the test data lands under assets/img/, which MakeTextures then names
            // as "img/...".
            tree.Write(std::string("assets/img/") + name, ReadTestData(std::string("textures/") + name));
        }
        MountAssetRoots();
        RegisterTextureCreators();
        TDxTextureData::ResetFormats();

        framework = std::make_unique<TFramework>();
        platform.framework = framework.get();
        TRenderer::SetPlatformLink(&platform);
        renderer = TRenderer::Instance();
        manager = std::make_unique<TAssetManager>();
        // Pumped once before any device exists.
        manager->PumpLoader();
        Attach();

        // CreateDevice only runs once a window exists, and it must succeed before gl is taken from
        // it.
        ASSERT_TRUE(framework->CreateWindow("texture reset test", int(kWidth), int(kHeight)));
        TDeviceSettings settings;
        settings.backBufferWidth = kWidth;
        settings.backBufferHeight = kHeight;
        ASSERT_EQ(DEV_OK, framework->CreateDevice(settings));
        // The framework's device must be the GL device, because Frame reads pixels back through
        // TGlDevice.
        gl = dynamic_cast<TGlDevice*>(framework->GetDevice());
        ASSERT_NE(nullptr, gl);
        renderer->GetImpl()->SetScreenSize(int32_t(kWidth), int32_t(kHeight));
        renderer->OnSettingChanged("width", std::to_string(kWidth).c_str());
        renderer->OnSettingChanged("height", std::to_string(kHeight).c_str());
        renderer->PushViewport(TRect(0, 0, int32_t(kWidth), int32_t(kHeight)));
        renderer->PushClipRect(TRect(0, 0, int32_t(kWidth), int32_t(kHeight)));
    }

    // Handles are dropped before the framework shuts the device down and before the asset manager
    // is destroyed. The renderer is destroyed before its platform link is cleared, and the
    // framework goes last.
    void TearDown() override
    {
        textures.clear();
        target.reset();
        if (framework)
        {
            framework->Shutdown(0);
        }
        manager.reset();
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
        framework.reset();
    }

    // The device callbacks as the platform wires them: device-layer events around the asset walks.
    void Attach()
    {
        // Each handler forwards a device event to the renderer, and some also call the asset
        // manager, so that the manager releases and restores textures between the renderer's own
        // begin and done events.
        TFrameworkCallbacks& c = framework->GetCallbacks();
        c.onDeviceCreated = [this](TDevice&, const TDevSurfaceDesc&)
        {
            renderer->GetImpl()->OnDeviceEvent(TRendererImpl::kDeviceCreated);
            return DEV_OK;
        };
        c.onDeviceReset = [this](TDevice&, const TDevSurfaceDesc&)
        {
            // The loader is interrupted before the reset so that no load in progress runs against
            // the textures being restored.
            manager->GetLoader()->Interrupt();
            TRendererImpl* impl = renderer->GetImpl();
            impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
            {
                // Under the renderer's mutex the manager restores every texture. The snapshot is
                // taken before kDeviceResetDone, so afterReset records the state right after
                // restoration and before the loader has run.
                TMutexLock lock(renderer->GetMutex());
                manager->OnDeviceReset();
                afterReset = Snapshot();
                impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
            }
            renderer->OnSettingChanged("initcache", "1");
            return DEV_OK;
        };
        c.onDeviceLost = [this]
        {
            // The renderer hears of the loss first, then the manager releases the device textures.
            // afterLoss then holds what remains.
            renderer->GetImpl()->OnDeviceEvent(TRendererImpl::kDeviceLost);
            manager->OnDeviceLost();
            afterLoss = Snapshot();
        };
        c.onDeviceDestroyed = [this] { renderer->GetImpl()->OnDeviceEvent(TRendererImpl::kDeviceDestroyed); };
        c.onFrameRender = [this](TDevice&, double, float) { DrawScene(); };
    }

    // One texture's device texture and load state, as seen at a given moment.
    struct TState
    {
        TDeviceTexturePtr deviceTexture;
        int32_t loadState = kAssetPending;
    };
    // One entry per texture in the order of textures, and then the render target last when it
    // exists. With MakeTextures' nine textures this gives ten entries.
    std::vector<TState> Snapshot()
    {
        std::vector<TState> states;
        for (const TTexturePtr& t : textures)
        {
            states.push_back({t->GetDeviceTexture(), t->GetLoadState()});
        }
        if (target)
        {
            states.push_back({target->GetDeviceTexture(), target->GetLoadState()});
        }
        return states;
    }

    void MakeTextures()
    {
        // The "?noqueue" and "?mipmap" names reuse files already listed. Their order sets the
        // indices the test checks, kNoQueue among them.
        for (const char* name : {"img/tiles", "img/glass", "img/photo", "img/emblem", "img/odd",
                                 "img/glass?noqueue", "img/tiles?mipmap"})
        {
            TTexturePtr texture = TTexture::Get(name);
            ASSERT_TRUE(texture) << name;
            textures.push_back(texture);
        }
        TTexturePtr masked = TTexture::GetJoined("img/tiles", "img/stripes");
        ASSERT_TRUE(masked);
        textures.push_back(masked);
        // Blank textures come back cleared: drawn over a coloured square, they must still show nothing.
        TTexturePtr blank = TTexture::Create(20, 20, true, TTexture::kBlankPlain);
        ASSERT_TRUE(blank);
        textures.push_back(blank);
        // Made last and kept apart from textures, so Snapshot can put it at the end.
        target = TSurfaceTexture::Create(48, 40, true, TTexture::kBlankRenderTarget, false);
        ASSERT_TRUE(target);
    }

    // A frame of every texture in several placements; the render target is drawn into first.
    void DrawScene()
    {
        // The target is filled first so its content is ready when it is drawn onto the screen
        // further down.
        if (renderer->BeginRenderTarget(target))
        {
            if (renderer->Begin2d())
            {
                renderer->FillRect(TRect(0, 0, 48, 40), TColor(0.2f, 0.0f, 0.4f, 0.5f));
                TDrawSpec spec(TVec2(4, 4), 1.0f, 1.0f, TDrawSpec::kUseOrigin);
                textures[1]->Draw(&spec);
                TDrawSpec turned(TVec2(30, 20), 1.0f, 1.0f, TDrawSpec::kMirrorX | TDrawSpec::kMirrorY);
                textures[3]->Draw(&turned);
                renderer->End2d();
            }
            renderer->EndRenderTarget();
        }
        // Returns without drawing the screen when BeginDraw refuses, which the held loss relies
        // on.
        if (!renderer->BeginDraw())
        {
            return;
        }
        if (renderer->Begin2d())
        {
            renderer->FillRect(TRect(0, 0, int32_t(kWidth), int32_t(kHeight)),
                               TColor(0.1f, 0.3f, 0.2f, 1.0f));
            // A yellow square under the blank texture: if the blank came back with stale content,
            // it would show over this square.
            renderer->FillRect(TRect(200, 100, 240, 140), TColor(0.9f, 0.8f, 0.1f, 1.0f));
            float x = 8.0f;
            // Columns advance by 26: with nine textures, x runs from 8 to 216. Even indices also
            // mirror in their box, so both mirror paths are drawn.
            for (size_t i = 0; i < textures.size(); ++i)
            {
                TDrawSpec plain(TVec2(x, 8.0f), 1.0f, 1.0f, TDrawSpec::kUseOrigin);
                textures[i]->Draw(&plain);
                TDrawSpec mirrored(TVec2(x + 12.0f, 60.0f), 0.75f, 1.0f,
                                   TDrawSpec::kMirrorX | (i % 2 == 0 ? TDrawSpec::kMirrorInBox : 0));
                textures[i]->Draw(&mirrored);
                x += 26.0f;
            }
            // Only the source rectangle (2,2)-(18,12) of the first texture is drawn, stretched
            // twice in height.
            TDrawSpec part(TVec2(8, 100), 1.0f, 2.0f, TDrawSpec::kUseOrigin | TDrawSpec::kUseSource);
            part.source = TRect(2, 2, 18, 12);
            textures[0]->Draw(&part);
            TDrawSpec onBlank(TVec2(210, 110), 1.0f, 1.0f, TDrawSpec::kUseOrigin);
            // textures.back() is the blank texture, placed inside the yellow square.
            textures.back()->Draw(&onBlank);
            TDrawSpec shown(TVec2(100, 100), 1.0f, 1.0f, TDrawSpec::kUseOrigin);
            target->Draw(&shown);
            renderer->End2d();
        }
        renderer->EndDraw();
    }

    // Renders one frame and then pumps the loader, so finished loads are handed over before the
    // next frame. A failed read answers an empty image.
    TPixelImage Frame()
    {
        EXPECT_TRUE(framework->RenderFrame(0.0, 0.0f));
        manager->PumpLoader();
        TPixelImage image;
        EXPECT_TRUE(gl->ReadBackBuffer(image));
        return image;
    }

    TLogCatcher log;
    TTempTree tree;
    TFrameworkPlatform platform;
    std::unique_ptr<TFramework> framework;
    TGlDevice* gl = nullptr;
    TRenderer* renderer = nullptr;
    std::unique_ptr<TAssetManager> manager;
    std::vector<TTexturePtr> textures;
    TSurfaceTexturePtr target;
    std::vector<TState> afterLoss;
    std::vector<TState> afterReset;
};

TEST_F(GlTextureResetTest, EveryTextureIsRestoredAndTheFrameAfterTheResetMatchesTheOneBefore)
{
    MakeTextures();
    TPixelImage before = Frame();
    ASSERT_FALSE(before.IsEmpty());
    // Before any loss, every texture and the target must be loaded and own a device texture. These
    // become the reference for the restored state.
    std::vector<TState> loaded = Snapshot();
    for (size_t i = 0; i < loaded.size(); ++i)
    {
        ASSERT_TRUE(loaded[i].deviceTexture) << i;
        ASSERT_EQ(kAssetLoaded, loaded[i].loadState) << i;
    }
    // The frame really shows the textures: a tile, a mirrored one, the render target's fill.
    EXPECT_NE(before.GetArgb(8, 8), before.GetArgb(150, 150));
    EXPECT_NE(before.GetArgb(101, 101), before.GetArgb(150, 150));

    // Once with a loss that the next frame resets, once with a loss held over several frames.
    for (bool hold : {false, true})
    {
        SCOPED_TRACE(hold ? "held loss" : "loss");
        afterLoss.clear();
        afterReset.clear();
        // Taken before each loss so that the check further down counts only this loss's suspend
        // and resume.
        const int suspends = platform.suspends;
        const int resumes = platform.resumes;
        framework->SimulateDeviceLoss(hold);
        // In the held case the frame after this one must fail while the loss is held. After
        // ReleaseDeviceLoss, Frame draws the frame that is compared.
        framework->RenderFrame(0.0, 0.0f);
        if (hold)
        {
            EXPECT_FALSE(framework->RenderFrame(0.0, 0.0f));
            framework->ReleaseDeviceLoss();
        }
        TPixelImage after = Frame();

        // Lost: nothing of any registered texture is left on the device. The "noqueue" texture is known
        // to nobody: like a managed texture it keeps its device texture through the reset.
        ASSERT_EQ(loaded.size(), afterLoss.size());
        for (size_t i = 0; i < afterLoss.size(); ++i)
        {
            // Only the texture at kNoQueue keeps a device texture through the loss.
            EXPECT_EQ(i == kNoQueue, afterLoss[i].deviceTexture != nullptr) << i;
        }
        // Reset: file-backed images are read again on the loader; kept surfaces and blank textures are not.
        ASSERT_EQ(loaded.size(), afterReset.size());
        EXPECT_EQ(kAssetPending, afterReset[0].loadState) << "a PNG is read again";
        EXPECT_EQ(kAssetPending, afterReset[2].loadState) << "a JPEG with its mask is read again";
        EXPECT_EQ(kAssetPending, afterReset[7].loadState) << "a masked image is read again";
        EXPECT_EQ(kAssetLoaded, afterReset[3].loadState) << "a JPEG-2000 image keeps its pixels";
        EXPECT_EQ(kAssetLoaded, afterReset[8].loadState) << "blank";
        EXPECT_EQ(kAssetLoaded, afterReset[9].loadState) << "render target";
        // Each loss and reset suspends and resumes the loader once.
        EXPECT_EQ(suspends + 1, platform.suspends);
        EXPECT_EQ(resumes + 1, platform.resumes);

        std::vector<TState> restored = Snapshot();
        for (size_t i = 0; i < restored.size(); ++i)
        {
            EXPECT_EQ(kAssetLoaded, restored[i].loadState) << i;
            EXPECT_TRUE(restored[i].deviceTexture) << i;
            // Every device texture except the one at kNoQueue must be new. The texture at kNoQueue
            // must be the very same object.
            EXPECT_EQ(i == kNoQueue, loaded[i].deviceTexture == restored[i].deviceTexture)
                << i << " made anew";
        }
        // The second pass compares against the device textures made by the first reset.
        loaded = restored;

        // A tolerance of 0: any channel that differs by one fails.
        test::TPixelDifference difference = test::ComparePixels(before, after, 0);
        EXPECT_EQ(0, difference.maxChannelDelta) << difference.pixelsOver << " pixels differ, the first at "
                                                 << difference.firstX << "," << difference.firstY;
    }
}

} // namespace
} // namespace KV50::test
