/*
 * Fakes for the device-layer tests: a log catcher, a platform link and a renderer link that record
 * calls and return answers from settable fields, a texture with its own pixel store, and a fixture
 * that wires them to a recording device and a renderer implementation. The fixture hands the
 * recording device to the fake platform, builds the implementation on the fake renderer and
 * platform, then links the renderer back to it, so frames and viewport changes made through the
 * fake renderer reach the device. It then runs the created, reset-begins and reset-done events in
 * that order and clears the recorded calls, leaving each test a ready 800 × 600 device and an
 * empty call list.
 */
#pragma once

// Fakes shared by the device-layer tests: a platform and a renderer link, a texture, and a log
// catcher that reads back what the engine logged.

#include "core/log.h"
#include "render/device/recording/recording_device.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"
#include "render/renderer_link.h"
#include "render/texture.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace KV50::test
{

// Sends the engine log to a fresh folder and hands its lines back without the time prefix.
class TLogCatcher
{
public:
    // Log output goes to the catcher's own folder from construction and is switched off again on
    // destruction.
    TLogCatcher() { SetLogPath(mFolder.Path().c_str()); }
    ~TLogCatcher() { SetLogPath(nullptr); }

    // Rereads the whole log file on each call, so lines logged since the last call are seen
    // without any refresh.
    std::vector<std::string> Lines() const
    {
        std::ifstream in(mFolder.Path("logfile.txt"), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::vector<std::string> lines;
        std::string line;
        std::istringstream all(text.str());
        // Entries are "<24-character time>: <message>"; continuation lines of a longer message
        // come as they are.
        while (std::getline(all, line))
        {
            // Only a line with ": " at position 24 loses its first 26 characters; shorter or
            // differently shaped lines are kept whole.
            lines.push_back(line.size() >= 26 && line.compare(24, 2, ": ") == 0 ? line.substr(26) : line);
        }
        return lines;
    }

    // Counts log lines exactly equal to the text once the time prefix is removed.
    size_t Count(const std::string& line) const
    {
        size_t count = 0;
        for (auto& l : Lines())
        {
            count += l == line ? 1 : 0;
        }
        return count;
    }

    // True if any line contains the text as a substring.
    bool Contains(const std::string& part) const
    {
        for (auto& l : Lines())
        {
            if (l.find(part) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }

private:
    KV50::Test::TTempFolder mFolder;
};

class TFakePlatform : public TPlatformLink
{
public:
    // The platform records init and shutdown calls with their arguments and answers every query
    // from a public field a test can set; the device pointer stays null until set.
    void InitFramework(bool altEnter, bool escape, bool pause) override
    {
        // Stored in parameter order: altEnter, escape, pause.
        initArgs = {altEnter, escape, pause};
        ++initCalls;
    }
    void ShutdownFramework(int32_t code) override
    {
        shutdownCode = code;
        ++shutdownCalls;
    }
    TDevice* GetDevice() override { return device; }
    bool HasGraphicsSystem() override { return hasGraphics; }
    TScreenPoint GetLetterboxOffset() override { return letterbox; }
    bool IsHosted() override { return hosted; }
    float GetViewScale() override { return viewScale; }
    void SetViewScale(float scale) override
    {
        viewScale = scale;
        // Every scale set is kept, so tests can check the whole sequence and not just the last
        // value.
        scaleHistory.push_back(scale);
    }
    int32_t GetWindowWidth() override { return windowWidth; }
    int32_t GetWindowHeight() override { return windowHeight; }
    int32_t GetAntialiasing() override { return antialiasing; }
    TScreenPoint GetCursorClientPosition() override { return cursor; }
    void OnDeviceError() override { ++deviceErrors; }
    void SuspendLoader() override { ++suspends; }
    void ResumeLoader() override { ++resumes; }

    TDevice* device = nullptr;
    bool hasGraphics = true;
    TScreenPoint letterbox;
    bool hosted = false;
    float viewScale = 1.0f;
    std::vector<float> scaleHistory;
    int32_t windowWidth = 800;
    int32_t windowHeight = 600;
    int32_t antialiasing = 0;
    TScreenPoint cursor;
    int deviceErrors = 0;
    int suspends = 0;
    int resumes = 0;
    std::vector<bool> initArgs;
    int initCalls = 0;
    int shutdownCalls = 0;
    // Stays -1 until ShutdownFramework is called.
    int32_t shutdownCode = -1;
};

// A renderer front reduced to its flags; frames go to the device layer as the real one does.
class TFakeRenderer : public TRendererLink
{
public:
    // Pushes onto the local stack and sends the new rectangle to the implementation at once.
    void PushViewport(const TRect& r) override
    {
        calls.push_back("PushViewport");
        stack.push_back(r);
        if (impl != nullptr)
        {
            impl->SetViewport(r.left, r.top, r.right, r.bottom);
        }
    }
    void SetViewport(const TRect& r) override
    {
        calls.push_back("SetViewport");
        // With an empty stack the rectangle is pushed first, so the replacement below always has a
        // top to write to.
        if (stack.empty())
        {
            stack.push_back(r);
        }
        stack.back() = r;
        if (impl != nullptr)
        {
            impl->SetViewport(r.left, r.top, r.right, r.bottom);
        }
    }
    void PopViewport() override
    {
        calls.push_back("PopViewport");
        if (!stack.empty())
        {
            stack.pop_back();
        }
        // After a pop the new top is sent again; popping the last rectangle leaves the
        // implementation's viewport as it was.
        if (impl != nullptr && !stack.empty())
        {
            const TRect& r = stack.back();
            impl->SetViewport(r.left, r.top, r.right, r.bottom);
        }
    }
    bool IsDrawingToScreen() override { return toScreen; }
    bool IsDrawing() override { return drawing; }
    bool BeginDraw() override
    {
        calls.push_back("BeginDraw");
        // Drawing is true only when an implementation is linked and its BeginDraw succeeds.
        drawing = impl != nullptr && impl->BeginDraw();
        return drawing;
    }
    bool EndDraw(bool present) override
    {
        calls.push_back("EndDraw");
        if (impl != nullptr)
        {
            impl->EndDraw(present);
        }
        // EndDraw always clears the drawing state and reports success, whatever the implementation
        // did.
        drawing = false;
        return true;
    }
    bool IsIn2d() override { return in2d; }
    bool IsIn3d() override { return in3d; }
    bool Begin2d() override
    {
        calls.push_back("Begin2d");
        in2d = true;
        return true;
    }
    void End2d() override
    {
        calls.push_back("End2d");
        in2d = false;
    }
    bool Begin3d() override
    {
        calls.push_back("Begin3d");
        in3d = true;
        return true;
    }
    void End3d() override
    {
        calls.push_back("End3d");
        in3d = false;
    }
    void GetWorldMatrix(TMat4& m) override { m = world; }
    void GetViewMatrix(TMat4& m) override { m = view; }
    void GetProjectionMatrix(TMat4& m) override { m = projection; }
    void SetWorldMatrix(const TMat4& m) override
    {
        calls.push_back("SetWorldMatrix");
        world = m;
    }
    void SetViewMatrix(const TMat4& m) override
    {
        calls.push_back("SetViewMatrix");
        view = m;
    }
    void SetProjectionMatrix(const TMat4& m) override
    {
        calls.push_back("SetProjectionMatrix");
        projection = m;
    }
    TTexturePtr GetCaptureTexture() override { return capture; }
    void SetCaptureTexture(const TTexturePtr& texture) override
    {
        // Every frame end clears the request; only a new request is worth a record.
        if (texture)
        {
            // Frames end with a null texture, so recording only non-null requests keeps the call
            // list to real captures.
            calls.push_back("SetCaptureTexture");
        }
        capture = texture;
    }

    TRendererImpl* impl = nullptr;
    std::vector<std::string> calls;
    std::vector<TRect> stack;
    bool toScreen = true;
    bool drawing = false;
    bool in2d = false;
    bool in3d = false;
    TMat4 world;
    TMat4 view;
    TMat4 projection;
    TTexturePtr capture;
};

// A texture with its own pixels and, when given a device, a device texture of its device size.
class TFakeTexture : public TTexture
{
public:
    // The pixel store holds width × height colours, matching the pitch Lock reports.
    TFakeTexture(int32_t width, int32_t height) : width(width), height(height), pixels(size_t(width) * height)
    {
    }

    // Creates the device texture (A8R8G8B8) of the given device size.
    void MakeDeviceTexture(TDevice& device, int32_t deviceW, int32_t deviceH, bool target)
    {
        deviceWidth = deviceW;
        deviceHeight = deviceH;
        renderTarget = target;
        // One level; a render target gets render-target usage in the default pool, anything else
        // goes to the managed pool.
        device.CreateTexture(uint32_t(deviceW), uint32_t(deviceH), 1,
                             target ? uint32_t(USAGE_RENDERTARGET) : 0u, FMT_A8R8G8B8,
                             target ? POOL_DEFAULT : POOL_MANAGED, deviceTexture);
    }

    bool Lock(TColor32** out, int32_t* pitch, int32_t mode) override
    {
        // The mode is recorded even when the lock is set to fail.
        lockModes.push_back(mode);
        if (!lockSucceeds)
        {
            return false;
        }
        *out = pixels.data();
        *pitch = width;
        return true;
    }
    void Unlock() override { ++unlocks; }
    int32_t GetWidth() override { return width; }
    int32_t GetHeight() override { return height; }
    bool IsRenderTarget() override { return renderTarget; }
    bool IsPending() override { return pending; }
    void WaitUntilLoaded() override
    {
        ++waits;
        // Waiting clears the pending flag, so IsPending answers false afterwards.
        pending = false;
    }
    TDeviceTexturePtr GetDeviceTexture() override { return deviceTexture; }
    int32_t GetDeviceWidth() override { return deviceWidth; }
    int32_t GetDeviceHeight() override { return deviceHeight; }
    bool IsProxy() override { return proxy; }
    TTexturePtr GetShownTexture() override { return shown; }

    int32_t width;
    int32_t height;
    std::vector<TColor32> pixels;
    bool lockSucceeds = true;
    std::vector<int32_t> lockModes;
    int unlocks = 0;
    bool renderTarget = false;
    bool pending = false;
    int waits = 0;
    TDeviceTexturePtr deviceTexture;
    int32_t deviceWidth = 0;
    int32_t deviceHeight = 0;
    bool proxy = false;
    TTexturePtr shown;
};

// A device layer on a recording device of 800 × 600 with a created, reset and ready device.
class TDeviceLayerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // The platform must hand out the recording device before the implementation is built on
        // it.
        platform.device = &device;
        impl = std::make_unique<TRendererImpl>(&renderer, &platform);
        // Linking the renderer back lets its frame and viewport calls reach the implementation.
        renderer.impl = impl.get();
        impl->SetScreenSize(800, 600);
        impl->OnDeviceEvent(TRendererImpl::kDeviceCreated);
        impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
        impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
        // Clears what setup sent, so each test sees only its own calls.
        device.ClearCalls();
    }

    // The implementation is destroyed first, while the device, platform and renderer it points to
    // still exist.
    void TearDown() override { impl.reset(); }

    // Draws one format-2 quad inside a scene.
    void DrawQuad()
    {
        // Four vertices of six zero floats each.
        float vertices[4 * 6] = {};
        // Begins a scene only when none is open and the begin succeeds, and ends only a scene it
        // began itself.
        bool began = device.InScene() || device.BeginScene() == DEV_OK;
        impl->Draw(PT_TRIANGLEFAN, 2, vertices, 4);
        if (began)
        {
            device.EndScene();
        }
    }

    // The values sent for one render state, in order.
    std::vector<uint32_t> RenderStatesSent(uint32_t state) const
    {
        // Filters the recorded SetRenderState calls by their first argument and returns their
        // second arguments in call order.
        std::vector<uint32_t> values;
        for (auto& call : device.CallsNamed("SetRenderState"))
        {
            if (uint32_t(call.args[0]) == state)
            {
                values.push_back(uint32_t(call.args[1]));
            }
        }
        return values;
    }

    uint32_t DeviceRenderState(TDevRenderState state)
    {
        uint32_t value = 0;
        // The value stays 0 if the device writes nothing back.
        device.GetRenderState(state, &value);
        return value;
    }

    // Declared first, so the log is redirected before the other members are built and restored
    // only after they are gone.
    TLogCatcher log;
    TRecordingDevice device{800, 600};
    TFakePlatform platform;
    TFakeRenderer renderer;
    std::unique_ptr<TRendererImpl> impl;
};

} // namespace KV50::test
