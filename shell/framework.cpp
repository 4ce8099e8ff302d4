#include "shell/framework.h"

#include "core/log.h"
#include "core/platform/desktop.h"
#include "core/platform/sdl_message_source.h"
#include "core/time_source.h"
#include "render/device/device_test_hooks.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"

#include <SDL.h>

#include <cstdio>

namespace KV50
{

namespace
{

void LogResult(const char* what, TDevResult code)
{
    char line[256];
    std::snprintf(line, sizeof(line), "Framework: %s: %s (0x%x)", what, DxErrorText(uint32_t(code)),
                  unsigned(code));
    LogLine(line);
}

} // namespace

TDeviceFactory TDeviceFactory::Gl()
{
    TDeviceFactory factory;
    factory.needsWindow = true;
    factory.create = [](TGlWindow* window, const TDeviceSettings& settings, std::string& error)
    {
        return std::shared_ptr<TDevice>(
            TGlDevice::Create(window, settings.backBufferWidth, settings.backBufferHeight, &error));
    };
    factory.releaseBeforeWindow = [](TDevice& device)
    {
        if (auto* gl = dynamic_cast<TGlDevice*>(&device)) gl->ReleaseGl();
    };
    return factory;
}

TFramework::TFramework() : TFramework(TDeviceFactory::Gl()) {}

TFramework::TFramework(TDeviceFactory factory) : m_Factory(std::move(factory)) {}

TFramework::~TFramework()
{
    Shutdown(m_ExitCode);
}

void TFramework::SetCallbacks(TFrameworkCallbacks callbacks)
{
    m_Callbacks = std::move(callbacks);
}

void TFramework::Init(bool altEnterTogglesFullScreen, bool escapeQuits, bool pausePausesTime)
{
    m_Recorded.initialised = true;
    m_Recorded.altEnterTogglesFullScreen = altEnterTogglesFullScreen;
    m_Recorded.escapeQuits = escapeQuits;
    m_Recorded.pausePausesTime = pausePausesTime;
}

void TFramework::SetCursorSettings(bool showWhileFullScreen, bool clipWhileFullScreen)
{
    m_Recorded.cursorShown = showWhileFullScreen;
    m_Recorded.cursorClipped = clipWhileFullScreen;
}

void TFramework::SetShortcutKeys(bool allowWhenFullScreen, bool allowWhenWindowed)
{
    m_Recorded.shortcutsFullScreen = allowWhenFullScreen;
    m_Recorded.shortcutsWindowed = allowWhenWindowed;
}

// ------------------------------------------------------------------------------------------------
// Window

bool TFramework::CreateWindow(const std::string& title, int width, int height)
{
    if (m_ShutDown) return false;
    m_Title = title;
    m_WindowWidth = width > 0 ? width : 1;
    m_WindowHeight = height > 0 ? height : 1;
    if (m_WindowCreated)
    {
        SetWindowTitle(title);
        ApplyWindowMode();
        return true;
    }
    if (m_Factory.needsWindow)
    {
        auto window = std::make_unique<TGlWindow>();
        TGlWindow::TOptions options;
        options.title = title;
        options.width = m_WindowWidth;
        options.height = m_WindowHeight;
        options.fullScreen = !m_Settings.windowed;
        // Without a display nothing can be seen; the window exists for its GL context.
        options.hidden = TGlWindow::IsHeadless();
        if (!window->Create(options))
        {
            LogLine(str("Framework: cannot create the window: ") + window->GetError().c_str());
            return false;
        }
        m_Window = std::move(window);
        m_Source = std::make_unique<TSdlMessageSource>();
        m_Source->SetWindow(m_Window->GetSdlWindow());
        m_PreviousSystem = TMessageSystem::Install(m_Source.get());
        TDesktop::SetFrameWindow(m_Window->GetSdlWindow());
        // A window that waits for the display's refresh paces itself.
        if (!options.hidden && SDL_GL_GetSwapInterval() != 0) m_FramePace = 0;
    }
    m_WindowCreated = true;
    return true;
}

void TFramework::SetWindowTitle(const std::string& title)
{
    m_Title = title;
    if (m_Window) m_Window->SetTitle(title);
}

void TFramework::GetClientSize(int& width, int& height) const
{
    width = m_WindowCreated ? m_WindowWidth : 0;
    height = m_WindowCreated ? m_WindowHeight : 0;
    if (m_Window) m_Window->GetDrawableSize(width, height);
}

void TFramework::ApplyWindowMode()
{
    if (!m_Window) return;
    if (m_Window->IsFullScreen() != !m_Settings.windowed) m_Window->SetFullScreen(!m_Settings.windowed);
    if (m_Settings.windowed) m_Window->SetSize(m_WindowWidth, m_WindowHeight);
}

void TFramework::WindowToBackBuffer(int& x, int& y) const
{
    if (auto* gl = dynamic_cast<TGlDevice*>(m_Device.get())) gl->WindowToBackBuffer(x, y);
}

// ------------------------------------------------------------------------------------------------
// Device

TDevSurfaceDesc TFramework::GetBackBufferDesc() const
{
    TDevSurfaceDesc desc;
    if (m_Device)
    {
        TDeviceSurfacePtr back;
        if (DevSucceeded(m_Device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, back)) && back)
            back->GetDesc(&desc);
    }
    return desc;
}

TDevResult TFramework::CreateDevice(const TDeviceSettings& requested)
{
    if (m_ShutDown) return DEVERR_INVALIDCALL;
    TDeviceSettings settings = requested;
    if (m_Callbacks.modifyDeviceSettings && !m_Callbacks.modifyDeviceSettings(settings))
        return DEVERR_NOTAVAILABLE;
    if (settings.backBufferWidth == 0 || settings.backBufferHeight == 0) return DEVERR_INVALIDCALL;
    // Neither device multisamples: the settings say what was obtained.
    settings.multisample = 0;

    if (m_Device)
    {
        // A new mode for the device that exists: lost, then reset with the new back buffer.
        m_Settings = settings;
        if (settings.windowed)
        {
            m_WindowWidth = int(settings.backBufferWidth);
            m_WindowHeight = int(settings.backBufferHeight);
        }
        ApplyWindowMode();
        m_DeviceLost = true;
        TDevResult result = ResetDevice();
        return m_DeviceLost ? (DevFailed(result) ? result : DEVERR_DEVICELOST) : DEV_OK;
    }

    m_Settings = settings;
    if (!m_WindowCreated &&
        !CreateWindow(m_Title, int(settings.backBufferWidth), int(settings.backBufferHeight)))
        return DEVERR_NOTAVAILABLE;
    ApplyWindowMode();
    std::string error;
    std::shared_ptr<TDevice> device =
        m_Factory.create ? m_Factory.create(m_Window.get(), settings, error) : nullptr;
    if (!device)
    {
        LogLine(str("Framework: cannot create the device: ") +
                (error.empty() ? "no factory" : error.c_str()));
        return DEVERR_NOTAVAILABLE;
    }
    TDevCaps caps;
    device->GetDeviceCaps(&caps);
    if (m_Callbacks.isDeviceAcceptable &&
        !m_Callbacks.isDeviceAcceptable(caps, FMT_X8R8G8B8, settings.backBufferFormat, settings.windowed))
    {
        LogLine("Framework: the device is not acceptable");
        if (m_Factory.releaseBeforeWindow) m_Factory.releaseBeforeWindow(*device);
        return DEVERR_NOTAVAILABLE;
    }
    m_Device = device;
    m_DeviceLost = false;
    TDevSurfaceDesc backBuffer = GetBackBufferDesc();
    if (m_Callbacks.onDeviceCreated)
    {
        TDevResult result = m_Callbacks.onDeviceCreated(*m_Device, backBuffer);
        if (DevFailed(result))
        {
            LogResult("the device-created callback failed", result);
            if (m_Factory.releaseBeforeWindow) m_Factory.releaseBeforeWindow(*m_Device);
            m_Device.reset();
            return result;
        }
    }
    m_DeviceObjectsCreated = true;
    if (m_Callbacks.onDeviceReset)
    {
        TDevResult result = m_Callbacks.onDeviceReset(*m_Device, backBuffer);
        if (DevFailed(result))
        {
            // Tried again through the lost device path at the next frame.
            LogResult("the device-reset callback failed", result);
            m_DeviceLost = true;
            return result;
        }
    }
    m_DeviceObjectsReset = true;
    return DEV_OK;
}

TDevResult TFramework::ResetDevice()
{
    if (!m_Device) return DEVERR_INVALIDCALL;
    if (m_DeviceObjectsReset)
    {
        m_DeviceObjectsReset = false;
        if (m_Callbacks.onDeviceLost) m_Callbacks.onDeviceLost();
    }
    TDevResult result = m_NextResetFailure;
    m_NextResetFailure = DEV_OK;
    if (result == DEV_OK) result = m_Device->Reset(m_Settings.backBufferWidth, m_Settings.backBufferHeight);
    if (DevFailed(result))
    {
        LogResult("the device cannot be reset", result);
        m_DeviceLost = true;
        return result;
    }
    m_DeviceLost = false;
    if (m_Callbacks.onDeviceReset)
    {
        result = m_Callbacks.onDeviceReset(*m_Device, GetBackBufferDesc());
        if (DevFailed(result))
        {
            LogResult("the device-reset callback failed", result);
            m_DeviceLost = true;
            return result;
        }
    }
    m_DeviceObjectsReset = true;
    return DEV_OK;
}

// ------------------------------------------------------------------------------------------------
// Frames

bool TFramework::RenderFrame(double time, float elapsed)
{
    if (!m_Device || m_ShutDown) return false;
    if (m_DeviceLost)
    {
        if (m_HoldLost) return false;
        m_DeviceLost = true;
        if (m_Device->TestCooperativeLevel() == DEVERR_DEVICELOST) return false;
        ResetDevice();
        if (m_DeviceLost) return false;
    }
    if (IsRenderingPaused()) return false;
    if (m_Callbacks.onFrameMove) m_Callbacks.onFrameMove(time, elapsed);
    if (m_Callbacks.onFrameRender) m_Callbacks.onFrameRender(*m_Device, time, elapsed);
    ++m_FrameCount;
    if (m_ShutDown || !m_Device) return true;
    TDevResult presented = m_Device->Present();
    if (presented == DEVERR_DEVICELOST)
    {
        m_DeviceLost = true;
        if (m_Callbacks.onFrameworkDeviceLost) m_Callbacks.onFrameworkDeviceLost();
    }
    else if (DevFailed(presented))
        LogResult("Present failed", presented);
    return true;
}

void TFramework::Pause(bool pauseTime, bool pauseRendering)
{
    m_TimePauses += pauseTime ? 1 : -1;
    m_RenderingPauses += pauseRendering ? 1 : -1;
    if (m_TimePauses < 0) m_TimePauses = 0;
    if (m_RenderingPauses < 0) m_RenderingPauses = 0;
}

// ------------------------------------------------------------------------------------------------
// Message loop

void TFramework::SetTimer(uintptr_t id, uint32_t periodMs)
{
    m_TimerId = id;
    m_TimerPeriod = periodMs;
    m_TimerLast = TTimeSource::Current().Now();
}

void TFramework::KillTimer()
{
    m_TimerPeriod = 0;
}

int TFramework::MainLoop()
{
    while (!m_QuitTaken && !m_ShutDown)
        LoopTurn();
    return m_ExitCode;
}

int TFramework::RunFrames(int frames, uint32_t stepMs)
{
    uint32_t pace = m_FramePace;
    m_FramePace = stepMs;
    uint64_t renderedBefore = m_FrameCount;
    int turns = 0;
    while (turns < frames && !m_QuitTaken && !m_ShutDown)
        if (LoopTurn()) ++turns;
    m_FramePace = pace;
    return int(m_FrameCount - renderedBefore);
}

bool TFramework::LoopTurn()
{
    if (m_Source) m_Source->Pump(m_Queue);
    PostDueTimer();
    Message message;
    if (!m_Queue.Take(message))
    {
        LoopFrame(true);
        return true;
    }
    if (message.message == WM_QUIT)
    {
        m_QuitTaken = true;
        m_ExitCode = int(intptr_t(message.wParam));
        return false;
    }
    Dispatch(message);
    if (message.message != WM_TIMER)
    {
        m_TimerRun = 0;
        return false;
    }
    // Two timer messages in a row bring a frame even while more messages wait.
    if (++m_TimerRun < 2) return false;
    m_TimerRun = 0;
    LoopFrame(false);
    return true;
}

void TFramework::PostDueTimer()
{
    if (m_TimerPeriod == 0) return;
    uint32_t now = TTimeSource::Current().Now();
    if (now - m_TimerLast < m_TimerPeriod) return;
    m_TimerLast = now;
    if (m_Queue.Count(WM_TIMER) != 0) return;
    Message timer;
    timer.window = m_Window ? static_cast<void*>(m_Window->GetSdlWindow()) : nullptr;
    timer.message = WM_TIMER;
    timer.wParam = m_TimerId;
    timer.time = now;
    m_Queue.Post(timer);
}

void TFramework::Dispatch(const Message& message)
{
    if (message.message == WM_ACTIVATE)
        m_Active = LoWord(message.wParam) != WA_INACTIVE && HiWord(message.wParam) == 0;
    bool handled = false;
    if (m_Callbacks.onMessage) m_Callbacks.onMessage(message, handled);
}

bool TFramework::LoopFrame(bool idle)
{
    TTimeSource& source = TTimeSource::Current();
    uint32_t now = source.Now();
    if (!m_Device || m_DeviceLost || IsRenderingPaused() || !m_Active)
        EngineSleep(50);
    else if (idle && m_FramePace != 0 && m_FrameStarted && now - m_LastFrameStart < m_FramePace)
        EngineSleep(m_FramePace - (now - m_LastFrameStart));
    now = source.Now();
    float elapsed = m_FrameStarted ? float(now - m_LastFrameStart) / 1000.0f : 0.0f;
    m_FrameStarted = true;
    m_LastFrameStart = now;
    if (IsTimePaused()) elapsed = 0.0f;
    m_Time += double(elapsed);
    return RenderFrame(m_Time, elapsed);
}

// ------------------------------------------------------------------------------------------------
// Life

void TFramework::Shutdown(int exitCode)
{
    if (m_ShutDown) return;
    m_ShutDown = true;
    if (!m_QuitTaken) m_ExitCode = exitCode;
    if (m_Callbacks.onFrameworkShutdown) m_Callbacks.onFrameworkShutdown();
    if (m_Device)
    {
        if (m_DeviceObjectsReset && m_Callbacks.onDeviceLost) m_Callbacks.onDeviceLost();
        m_DeviceObjectsReset = false;
        if (m_DeviceObjectsCreated && m_Callbacks.onDeviceDestroyed) m_Callbacks.onDeviceDestroyed();
        m_DeviceObjectsCreated = false;
        // Anyone still holding the device must not reach GL after the window's context is gone.
        if (m_Factory.releaseBeforeWindow) m_Factory.releaseBeforeWindow(*m_Device);
        m_Device.reset();
    }
    if (m_Source)
    {
        if (&TMessageSystem::Current() == m_Source.get()) TMessageSystem::Install(m_PreviousSystem);
        m_PreviousSystem = nullptr;
        m_Source.reset();
        TDesktop::SetFrameWindow(nullptr);
    }
    m_Window.reset();
    m_WindowCreated = false;
}

// ------------------------------------------------------------------------------------------------
// Test hooks

void TFramework::SimulateDeviceLoss(bool hold)
{
    m_HoldLost = hold;
    if (TDeviceTestHooks* hooks = GetDeviceTestHooks(m_Device.get())) hooks->SimulateDeviceLoss();
}

void TFramework::ReleaseDeviceLoss()
{
    m_HoldLost = false;
}

void TFramework::SimulateOutOfVideoMemory()
{
    if (TDeviceTestHooks* hooks = GetDeviceTestHooks(m_Device.get()))
        hooks->FailNextDraw(DEVERR_OUTOFVIDEOMEMORY);
}

void TFramework::FailNextReset(TDevResult code)
{
    m_NextResetFailure = code;
}

} // namespace KV50
