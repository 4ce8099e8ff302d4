#pragma once

// What the device layer asks of the platform and its framework: the device, the window's
// geometry, the display mode, the device-error hook and the background loader's pause.

#include <cstdint>

namespace KV50
{

class TDevice;

struct TScreenPoint
{
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const TScreenPoint&, const TScreenPoint&) = default;
};

class TPlatformLink
{
public:
    virtual ~TPlatformLink() = default;

    // Sets the framework up with its hot keys (Alt+Enter toggles full screen, Escape does not
    // quit, Pause pauses time) and shuts it down with an exit code.
    virtual void InitFramework(bool altEnterTogglesFullScreen, bool escapeQuits, bool pausePausesTime) = 0;
    virtual void ShutdownFramework(int32_t exitCode) = 0;

    // The current device, or null while none exists.
    virtual TDevice* GetDevice() = 0;
    // Whether the graphics system itself is there (the device may still be missing).
    virtual bool HasGraphicsSystem() = 0;

    // Where the game picture starts inside the window in full-screen stretch mode.
    virtual TScreenPoint GetLetterboxOffset() = 0;
    // Inside a host window: the view scale applies to the viewport and fills.
    virtual bool IsHosted() = 0;
    virtual float GetViewScale() = 0;
    virtual void SetViewScale(float scale) = 0;
    virtual int32_t GetWindowWidth() = 0;
    virtual int32_t GetWindowHeight() = 0;
    // The display mode's antialiasing level (0, 2, 4 or 6).
    virtual int32_t GetAntialiasing() = 0;
    // The system cursor relative to the top-left corner of the window's client area.
    virtual TScreenPoint GetCursorClientPosition() = 0;

    // Called before an out-of-video-memory failure is logged.
    virtual void OnDeviceError() = 0;

    // Holds the background loader before its next asset / lets it go on.
    virtual void SuspendLoader() = 0;
    virtual void ResumeLoader() = 0;
};

// A platform that is only a device (or none) and a window size: what the renderer has before the
// program shell gives it the platform data, and all that tools and benchmarks drawing on a device
// of their own need. Never hosted, view scale 1, no framework, no loader to hold.
class TNullPlatformLink final : public TPlatformLink
{
public:
    explicit TNullPlatformLink(TDevice* device = nullptr, int32_t width = 0, int32_t height = 0)
        : mDevice(device), mWidth(width), mHeight(height)
    {
    }
    void SetDevice(TDevice* device) { mDevice = device; }

    void InitFramework(bool, bool, bool) override {}
    void ShutdownFramework(int32_t) override {}
    TDevice* GetDevice() override { return mDevice; }
    bool HasGraphicsSystem() override { return mDevice != nullptr; }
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

private:
    TDevice* mDevice;
    int32_t mWidth;
    int32_t mHeight;
};

} // namespace KV50
