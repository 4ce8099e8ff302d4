/*
 * Creates the manager's single output device, from an installed factory or else the SDL output,
 * and publishes it in a global so that free functions can reach it without the manager. A
 * process-wide flag makes a missing device get logged once, until a device opens again.
 */
#include "media/sound/sound_manager_data.h"

#include "media/sound/output/sdl/sdl_sound_device.h"

#include <atomic>
#include <mutex>

namespace KV50
{

namespace
{

constexpr const char* kSourceFile = ".\\soundmanagerdata.cpp";

std::atomic<TSoundDevice*> gDevice{nullptr};
std::atomic<bool> gNoDeviceReported{false};

std::mutex& FactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

TSoundDeviceFactory& Factory()
{
    static TSoundDeviceFactory factory;
    return factory;
}

} // namespace

void SetSoundDeviceFactory(TSoundDeviceFactory factory)
{
    std::lock_guard<std::mutex> lock(FactoryMutex());
    Factory() = std::move(factory);
}

TSoundManagerData::TSoundManagerData()
{
    TSoundDeviceFactory factory;
    {
        std::lock_guard<std::mutex> lock(FactoryMutex());
        // The factory is copied under the lock and called outside it, so a slow factory holds
        // nothing, and one that installs a factory does not deadlock.
        factory = Factory();
    }
    std::unique_ptr<TSoundDevice> device;
    TSoundResult result = factory ? factory(&device) : TSdlSoundDevice::Open(&device);
    if (SoundFailed(result) || !device)
    {
        // The SDL output has said why already.
        if (ClaimNoDeviceReport() && factory)
            ReportSoundError(SoundFailed(result) ? result : SOUNDERR_NODRIVER, kSourceFile, 40);
        return;
    }
    // A success re-arms the once-only report for a later failure.
    gNoDeviceReported.store(false);
    mDevice = std::move(device);
    gDevice.store(mDevice.get(), std::memory_order_release);
}

TSoundManagerData::~TSoundManagerData()
{
    TSoundDevice* own = mDevice.get();
    // Cleared only if the global still points at this object's device.
    gDevice.compare_exchange_strong(own, nullptr, std::memory_order_acq_rel);
    mDevice.reset();
}

TSoundDevice* GetSoundDevice()
{
    return gDevice.load(std::memory_order_acquire);
}

bool ClaimNoDeviceReport()
{
    // exchange returns the old flag, so the first caller after a reset gets true and every later
    // caller false.
    return !gNoDeviceReported.exchange(true);
}

void NotifySoundDeviceListeners()
{
    if (TSoundDevice* device = GetSoundDevice()) device->NotifyListeners();
}

} // namespace KV50
