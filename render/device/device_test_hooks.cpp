/*
 * Holds the armed test failures, the reported capabilities and a private copy of the format
 * profile, which a device deriving from this class consults in its own calls.
 */
#include "render/device/device_test_hooks.h"

#include "render/device/device.h"

namespace KV50
{

TDeviceTestHooks::TDeviceTestHooks() : mCaps(DevDefaultCaps())
{
    SetFormatProfile(DevDefaultFormatProfile());
}

void TDeviceTestHooks::FailCreateTexture(uint32_t count, TDevResult code)
{
    mCreateTextureFailures = count;
    mCreateTextureFailure = code;
}

// Copies up to the FMT_UNKNOWN entry, so the caller's array need not outlive the call; a null
// profile leaves only the appended empty end entry.
void TDeviceTestHooks::SetFormatProfile(const TDevFormatSupport* profile)
{
    mFormats.clear();
    for (const TDevFormatSupport* entry = profile; entry && entry->format != FMT_UNKNOWN; ++entry)
        mFormats.push_back(*entry);
    mFormats.push_back(TDevFormatSupport{});
}

// After FailCreateTexture(2), the first two calls return true with the code and the third returns
// false.
bool TDeviceTestHooks::TakeCreateTextureFailure(TDevResult& code)
{
    if (mCreateTextureFailures == 0) return false;
    --mCreateTextureFailures;
    code = mCreateTextureFailure;
    return true;
}

bool TDeviceTestHooks::ProfileSupports(TDevFormat format, uint32_t usage) const
{
    return DevProfileSupports(mFormats.data(), format, usage);
}

// A cross-cast: non-null only for a device whose class also derives from TDeviceTestHooks; a null
// device gives null.
TDeviceTestHooks* GetDeviceTestHooks(TDevice* device)
{
    return dynamic_cast<TDeviceTestHooks*>(device);
}

} // namespace KV50
