#pragma once

// What the benchmark programs share: a console reporter that also keeps every run's time, so a
// program can print how two benchmarks compare once all have run; and the renderer on the OpenGL
// device in a hidden window, headless.

#include "core/platform/gl_window.h"
#include "render/device/gl/gl_device.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KV50::bench
{

// The platform as the renderer's device layer sees it: one window of a fixed size.
class TBenchPlatform : public TPlatformLink
{
public:
    TBenchPlatform(int32_t width, int32_t height) : mWidth(width), mHeight(height) {}
    void InitFramework(bool, bool, bool) override {}
    void ShutdownFramework(int32_t) override {}
    TDevice* GetDevice() override { return device; }
    bool HasGraphicsSystem() override { return true; }
    TScreenPoint GetLetterboxOffset() override { return {}; }
    bool IsHosted() override { return false; }
    float GetViewScale() override { return 1.0f; }
    void SetViewScale(float) override {}
    int32_t GetWindowWidth() override { return mWidth; }
    int32_t GetWindowHeight() override { return mHeight; }
    int32_t GetAntialiasing() override { return 0; }
    TScreenPoint GetCursorClientPosition() override { return {}; }
    void OnDeviceError() override {}
    void SuspendLoader() override {}
    void ResumeLoader() override {}

    TDevice* device = nullptr;

private:
    int32_t mWidth;
    int32_t mHeight;
};

// A hidden window with the OpenGL device and the renderer on it, as the frame loop leaves them once
// the device is made and reset: the screen's viewport and clip rectangle pushed.
struct TGlBenchWorld
{
    TGlBenchWorld(int32_t width_, int32_t height_) : width(width_), height(height_), platform(width_, height_) {}

    bool Make(const char* title)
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
        if (!device) return false;
        platform.device = device.get();
        TRenderer::SetPlatformLink(&platform);
        renderer = TRenderer::Instance();
        TRendererImpl* impl = renderer->GetImpl();
        impl->SetScreenSize(width, height);
        impl->OnDeviceEvent(TRendererImpl::kDeviceCreated);
        impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
        impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
        renderer->OnSettingChanged("initcache", "1");
        renderer->OnSettingChanged("width", std::to_string(width).c_str());
        renderer->OnSettingChanged("height", std::to_string(height).c_str());
        renderer->PushViewport(TRect(0, 0, width, height));
        renderer->PushClipRect(TRect(0, 0, width, height));
        return true;
    }

    int32_t width;
    int32_t height;
    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    TBenchPlatform platform;
    TRenderer* renderer = nullptr;
    std::string error;
};

class TMedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            mTimes[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
            mCpuTimes[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
            if (!run.run_name.args.empty())
            {
                const std::string name = run.run_name.function_name + "/" + run.run_name.args;
                mTimes[name].push_back(run.GetAdjustedRealTime());
                mCpuTimes[name].push_back(run.GetAdjustedCPUTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median time of the runs of a benchmark, by function name or "name/args"; 0 when none ran.
    // The median, because the machine is often busy with other work.
    double Median(const std::string& name) const { return MedianOf(mTimes, name); }
    // The same for the processor time of the benchmark's thread: what work costs a core, whatever
    // else the machine runs meanwhile.
    double MedianCpu(const std::string& name) const { return MedianOf(mCpuTimes, name); }

private:
    static double MedianOf(const std::map<std::string, std::vector<double>>& times, const std::string& name)
    {
        auto it = times.find(name);
        if (it == times.end() || it->second.empty()) return 0;
        std::vector<double> sorted = it->second;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }

    std::map<std::string, std::vector<double>> mTimes;
    std::map<std::string, std::vector<double>> mCpuTimes;
};

} // namespace KV50::bench
