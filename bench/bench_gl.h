#pragma once

// What the benchmarks that draw on the OpenGL device share: the hidden window and the device on it,
// and a run on SDL's offscreen driver when there is no display.

#include "core/task.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "ui/window_platform_link.h"

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

namespace KV50::bench
{

// A hidden window of the size, without vsync, and the GL device on it; false with the reason.
inline bool OpenBenchGl(TGlWindow& window, std::shared_ptr<TGlDevice>& device, int width, int height,
                        const char* title, std::string& error)
{
    TGlWindow::TOptions options;
    options.width = width;
    options.height = height;
    options.hidden = true;
    options.vsync = false;
    options.title = title;
    if (!window.Create(options))
    {
        error = window.GetError();
        return false;
    }
    device = TGlDevice::Create(&window, width, height, &error);
    return device != nullptr;
}

// The platform as the window system of a drawing benchmark sees it: a display of the given size, the
// main task list, the device always ready, nothing else.
class TBenchWindowLink : public TWindowPlatformLink
{
public:
    TBenchWindowLink(int width, int height) : mWidth(width), mHeight(height) {}
    TTaskList& GetMainTaskList() override { return tasks; }
    bool IsDeviceReady() override { return true; }
    bool IsRelativeMouseMode() override { return false; }
    void GetDisplaySize(int* width, int* height) override
    {
        *width = mWidth;
        *height = mHeight;
    }
    void OpenUrl(const str&) override {}
    void PostQuitMessage(int) override {}
    bool SetClipboardText(const str&) override { return false; }
    str GetClipboardText() override { return str(); }
    const TStringTable* GetStringTable() override { return nullptr; }

    TTaskList tasks;

private:
    int mWidth;
    int mHeight;
};

// Runs the benchmarks the command line selects, without a display on SDL's offscreen driver; false
// when the command line holds arguments the library does not know.
inline bool RunHeadlessBenchmarks(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

} // namespace KV50::bench
