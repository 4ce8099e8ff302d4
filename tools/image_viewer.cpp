// Shows an image file through the engine: the texture is loaded by name on the loader thread and drawn
// by the renderer over a checkerboard that makes its alpha visible, scaled down to fit when large.
//
// image_viewer [--out=shot.png] <image file>
// With a display it opens a window (Escape or closing it ends the program). Without one, or with
// --out, it draws one frame and writes what the engine drew to a PNG file ("shot.png" by default).
// The extension must be ".png", ".jpg" or ".jp2" as the engine spells them; a ".jpg" picks up its
// "<stem>.mask.png" alpha companion like any texture of the game.

#include "core/asset_manager.h"
#include "core/command_syntax.h"
#include "core/loader.h"
#include "core/log.h"
#include "render/device/gl/gl_window.h"
#include "render/dx_texture_data.h"
#include "render/effect.h"
#include "render/image_codec.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"
#include "render/surface_texture.h"
#include "shell/framework.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{

using namespace KV50;

constexpr int kMaxWidth = 1280;
constexpr int kMaxHeight = 960;
constexpr int kMinSide = 64;
constexpr int kChecker = 16;

// What the device layer needs of the platform: the framework's device and the loader's pause.
class TViewerPlatform final : public TPlatformLink
{
public:
    explicit TViewerPlatform(TFramework& framework) : mFramework(framework) {}

    void InitFramework(bool, bool, bool) override {}
    void ShutdownFramework(int32_t) override {}
    TDevice* GetDevice() override { return mFramework.GetDevice(); }
    bool HasGraphicsSystem() override { return mFramework.HasGraphicsSystem(); }
    TScreenPoint GetLetterboxOffset() override { return {}; }
    bool IsHosted() override { return false; }
    float GetViewScale() override { return 1.0f; }
    void SetViewScale(float) override {}
    int32_t GetWindowWidth() override { return int32_t(mFramework.GetBackBufferDesc().Width); }
    int32_t GetWindowHeight() override { return int32_t(mFramework.GetBackBufferDesc().Height); }
    int32_t GetAntialiasing() override { return 0; }
    TScreenPoint GetCursorClientPosition() override { return {}; }
    void OnDeviceError() override {}
    void SuspendLoader() override
    {
        if (TLoader* loader = TLoader::Get()) loader->Suspend();
    }
    void ResumeLoader() override
    {
        if (TLoader* loader = TLoader::Get()) loader->Resume();
    }

private:
    TFramework& mFramework;
};

class TViewer
{
public:
    TViewer() : mPlatform(mFramework) {}

    ~TViewer()
    {
        mImage.reset();
        mChecker.reset();
        mCapture.reset();
        mFramework.Shutdown(0);
        mManager.reset();
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    bool Start(int width, int height)
    {
        RegisterTextureCreators();
        TRenderer::SetPlatformLink(&mPlatform);
        mRenderer = TRenderer::Instance();
        mManager = std::make_unique<TAssetManager>();
        mManager->PumpLoader();
        Attach();
        if (!mFramework.CreateWindow("image viewer", width, height)) return Fail("no window can be made");
        return SetSize(width, height);
    }

    // Makes the device (or changes its mode) and tells the renderer the screen's size.
    bool SetSize(int width, int height)
    {
        TDeviceSettings settings;
        settings.backBufferWidth = uint32_t(width);
        settings.backBufferHeight = uint32_t(height);
        if (mFramework.CreateDevice(settings) != DEV_OK) return Fail("no graphics device can be made");
        mWidth = width;
        mHeight = height;
        mRenderer->GetImpl()->SetScreenSize(width, height);
        mRenderer->OnSettingChanged("width", std::to_string(width).c_str());
        mRenderer->OnSettingChanged("height", std::to_string(height).c_str());
        mRenderer->SetViewport(TRect(0, 0, width, height));
        mRenderer->SetClipRect(TRect(0, 0, width, height));
        return true;
    }

    // The image by the engine's own name for a real path.
    bool LoadImage(const std::string& path)
    {
        const std::string name = "::" + std::filesystem::absolute(path).lexically_normal().string();
        mImage = TTexture::Get(name.c_str());
        if (!mImage) return Fail("no image file resolves for " + path + " (.png, .jpg or .jp2)");
        mImage->WaitUntilLoaded();
        mManager->PumpLoader();
        if (!mImage->IsLoaded()) return Fail("cannot read " + path);
        if (mImage->IsSlow()) return Fail(path + " is larger than the engine draws (2048 pixels a side)");
        return true;
    }

    int ImageWidth() const { return mImage->GetWidth(); }
    int ImageHeight() const { return mImage->GetHeight(); }

    // A small texture of two grey squares, tiled behind the image.
    bool MakeChecker()
    {
        mChecker = TTexture::Create(kChecker * 2, kChecker * 2, false, TTexture::kBlankPlain);
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        if (!mChecker || !mChecker->Lock(&pixels, &pitch, TTexture::kLockWriteOnly))
            return Fail("cannot make the background");
        for (int y = 0; y < kChecker * 2; ++y)
            for (int x = 0; x < kChecker * 2; ++x)
                pixels[y * pitch + x] =
                    ((x / kChecker + y / kChecker) & 1) != 0 ? TColor32(0xFF9A9A9Au) : TColor32(0xFF6A6A6Au);
        mChecker->Unlock();
        return true;
    }

    // One frame; with a file name, what the engine drew is captured and written there.
    bool Shot(const std::string& out)
    {
        mCapture = TTexture::Create(mWidth, mHeight, false, TTexture::kBlankPlain);
        if (!mCapture) return Fail("cannot make the capture texture");
        mCaptureRequested = true;
        mFramework.RenderFrame(0.0, 0.0f);
        mCaptureRequested = false;
        // Engine paths name only existing real files; the writer then replaces the empty one.
        std::filesystem::path target = std::filesystem::absolute(out).lexically_normal();
        if (!std::ofstream(target, std::ios::binary)) return Fail("cannot write " + out);
        // The format follows the file's own extension (a texture's Save would take any ".jpg" in the
        // path for JPEG).
        std::string extension = target.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        const std::string name = "::" + target.string();
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        if (!mCapture->Lock(&pixels, &pitch, TTexture::kLockReadOnly))
            return Fail("cannot read the frame back");
        const bool written = extension == ".jpg" || extension == ".jpeg"
                                 ? WriteJpegImage(name.c_str(), 0.9f, mWidth, mHeight, pitch * 4, pixels)
                                 : WritePngImage(name.c_str(), pixels, mWidth, mHeight, pitch * 4);
        mCapture->Unlock();
        if (!written) return Fail("cannot write " + out);
        return true;
    }

    int Run() { return mFramework.MainLoop(); }

private:
    bool Fail(const std::string& why)
    {
        std::fprintf(stderr, "image_viewer: %s\n", why.c_str());
        return false;
    }

    // The device callbacks in the platform's order: device-layer events around the asset walks.
    void Attach()
    {
        TFrameworkCallbacks& c = mFramework.GetCallbacks();
        c.onDeviceCreated = [this](TDevice&, const TDevSurfaceDesc&)
        {
            mRenderer->GetImpl()->OnDeviceEvent(TRendererImpl::kDeviceCreated);
            return DEV_OK;
        };
        c.onDeviceReset = [this](TDevice&, const TDevSurfaceDesc&)
        {
            if (TLoader* loader = mManager->GetLoader()) loader->Interrupt();
            TRendererImpl* impl = mRenderer->GetImpl();
            impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
            {
                TMutexLock lock(mRenderer->GetMutex());
                mManager->OnDeviceReset();
                impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
            }
            mRenderer->OnSettingChanged("initcache", "1");
            return DEV_OK;
        };
        c.onDeviceLost = [this]
        {
            mRenderer->GetImpl()->OnDeviceEvent(TRendererImpl::kDeviceLost);
            mManager->OnDeviceLost();
        };
        c.onDeviceDestroyed = [this]
        {
            mRenderer->GetImpl()->OnDeviceEvent(TRendererImpl::kDeviceDestroyed);
            mManager->OnDeviceLost();
        };
        c.onFrameMove = [this](double, float) { mManager->PumpLoader(); };
        c.onFrameRender = [this](TDevice&, double, float) { Draw(); };
        c.onMessage = [this](const Message& message, bool& handled) -> LRESULT
        {
            if (message.message == WM_CLOSE || (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE))
            {
                mFramework.PostQuitMessage(0);
                handled = true;
            }
            return 0;
        };
    }

    void Draw()
    {
        if (!mRenderer->BeginDraw()) return;
        if (mRenderer->Begin2d())
        {
            const int tile = kChecker * 2;
            for (int y = 0; y < mHeight; y += tile)
            {
                for (int x = 0; x < mWidth; x += tile)
                {
                    TDrawSpec spec(TVec2(float(x), float(y)), 1.0f, 1.0f, TDrawSpec::kUseOrigin);
                    if (mChecker) mChecker->Draw(&spec);
                }
            }
            if (mImage)
            {
                const float scale = std::min(
                    {1.0f, float(mWidth) / float(ImageWidth()), float(mHeight) / float(ImageHeight())});
                TDrawSpec spec(TVec2(float(mWidth) * 0.5f, float(mHeight) * 0.5f), 1.0f, scale);
                mImage->Draw(&spec);
            }
            mRenderer->End2d();
        }
        if (mCaptureRequested) mRenderer->SetCaptureTexture(mCapture);
        mRenderer->EndDraw();
    }

    TFramework mFramework;
    TViewerPlatform mPlatform;
    TRenderer* mRenderer = nullptr;
    std::unique_ptr<TAssetManager> mManager;
    TTexturePtr mImage;
    TTexturePtr mChecker;
    TTexturePtr mCapture;
    bool mCaptureRequested = false;
    int mWidth = 0;
    int mHeight = 0;
};

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    TCommandSyntax syntax;
    syntax.program = "image_viewer";
    syntax.forms = {"<image file>"};
    syntax.description =
        "Shows an image (.png, .jpg or .jp2) as the engine draws it, over a checkerboard that shows its\n"
        "alpha: in a window (Escape closes it) or, without a display or with --out, one frame written\n"
        "to a PNG file.";
    syntax.options = {{"--out", TOptionValue::kSeparate, "FILE",
                       "write the frame to this PNG file (shot.png without a display) and end"}};
    syntax.minArguments = 1;
    syntax.maxArguments = 1;
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    const std::string image = line.arguments[0];
    std::string out = line.Value("--out");
    const bool headless = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
    if (headless)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        if (out.empty()) out = "shot.png";
    }

    TViewer viewer;
    // The image decides the window's size, so it is loaded on a small device first.
    if (!viewer.Start(kMinSide, kMinSide) || !viewer.LoadImage(image)) return 1;
    const float scale = std::min({1.0f, float(kMaxWidth) / float(viewer.ImageWidth()),
                                  float(kMaxHeight) / float(viewer.ImageHeight())});
    const int width = std::max(kMinSide, int(float(viewer.ImageWidth()) * scale + 0.5f));
    const int height = std::max(kMinSide, int(float(viewer.ImageHeight()) * scale + 0.5f));
    // After the mode change: a blank texture comes back from a reset cleared.
    if (!viewer.SetSize(width, height) || !viewer.MakeChecker()) return 1;

    if (!out.empty())
    {
        if (!viewer.Shot(out)) return 1;
        std::printf("%s: %s (%dx%d) as the engine draws it\n", out.c_str(), image.c_str(),
                    viewer.ImageWidth(), viewer.ImageHeight());
        return 0;
    }
    return viewer.Run();
}
