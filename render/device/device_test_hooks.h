#pragma once

// What tests do to a device beyond its interface: simulate a loss, fail the next draw or the next
// texture creations, replace the capabilities and the format profile. Both devices keep that state
// here, once: they derive from this class and consult it in their calls. The program never arms
// any of it; the framework's loss and out-of-memory simulations go through it.

#include "render/device/device_types.h"

#include <cstdint>
#include <vector>

namespace KV50
{

class TDevice;

class TDeviceTestHooks
{
public:
    // The default capabilities and format profile.
    TDeviceTestHooks();
    virtual ~TDeviceTestHooks() = default;

    // From now on BeginScene and Present answer DEVERR_DEVICELOST and TestCooperativeLevel
    // DEVERR_DEVICENOTRESET, until Reset.
    void SimulateDeviceLoss() { mLossArmed = true; }
    bool IsSimulatedLossArmed() const { return mLossArmed; }
    // The next DrawPrimitiveUP or DrawIndexedPrimitiveUP returns `code` and draws nothing.
    void FailNextDraw(TDevResult code = DEVERR_OUTOFVIDEOMEMORY) { mNextDrawFailure = code; }
    // The next `count` CreateTexture calls return `code` and create nothing.
    void FailCreateTexture(uint32_t count, TDevResult code = DEVERR_OUTOFVIDEOMEMORY);
    // Replaces the capabilities GetDeviceCaps reports (MaxPrimitiveCount, POW2, ...).
    void SetCaps(const TDevCaps& caps) { mCaps = caps; }
    // Replaces the format list CheckDeviceFormat answers from (ended by FMT_UNKNOWN; copied).
    void SetFormatProfile(const TDevFormatSupport* profile);

protected:
    // Reset ends a simulated loss.
    void EndSimulatedLoss() { mLossArmed = false; }
    // The armed failure of a draw, used up; DEV_OK when none is armed. Asked at every draw.
    TDevResult TakeDrawFailure()
    {
        const TDevResult code = mNextDrawFailure;
        mNextDrawFailure = DEV_OK;
        return code;
    }
    // True when a texture creation is to fail (one of the count used up), with its code.
    bool TakeCreateTextureFailure(TDevResult& code);
    // The capabilities the device reports (a device may narrow them to what it really has).
    TDevCaps& Caps() { return mCaps; }
    const TDevCaps& Caps() const { return mCaps; }
    bool ProfileSupports(TDevFormat format, uint32_t usage) const;

private:
    bool mLossArmed = false;
    TDevResult mNextDrawFailure = DEV_OK;
    uint32_t mCreateTextureFailures = 0;
    TDevResult mCreateTextureFailure = DEV_OK;
    TDevCaps mCaps;
    std::vector<TDevFormatSupport> mFormats;
};

// The test hooks of a device, or null when it has none.
TDeviceTestHooks* GetDeviceTestHooks(TDevice* device);

} // namespace KV50
