#pragma once

// The sound manager's device: made once through the device factory (SDL audio unless the shell or
// a test installs another) and reachable by everyone through GetSoundDevice.

#include "media/sound/output/sound_device.h"

#include <functional>
#include <memory>

namespace KV50
{

// Makes the output device; answers SOUND_OK with a device, or a failure code.
using TSoundDeviceFactory = std::function<TSoundResult(std::unique_ptr<TSoundDevice>* device)>;

// Installs the factory later managers use; an empty one restores the SDL output.
void SetSoundDeviceFactory(TSoundDeviceFactory factory);

class TSoundManagerData
{
public:
    // Makes the device; a failure is logged and the object stays without one (every sound then
    // plays silently).
    TSoundManagerData();
    // Releases the device.
    ~TSoundManagerData();
    TSoundManagerData(const TSoundManagerData&) = delete;
    TSoundManagerData& operator=(const TSoundManagerData&) = delete;

    TSoundDevice* GetDevice() const { return mDevice.get(); }

private:
    std::unique_ptr<TSoundDevice> mDevice;
};

// The device of the live sound manager, or null without one.
TSoundDevice* GetSoundDevice();
// Tells the device's listeners about a close request of the window.
void NotifySoundDeviceListeners();
// A missing device is logged once, not for every sound: by the manager that finds none, else by the
// first sound that finds none. True for the one caller that is to log it.
bool ClaimNoDeviceReport();

} // namespace KV50
