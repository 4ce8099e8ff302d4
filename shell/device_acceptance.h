#pragma once

// Two looks at the graphics hardware: the acceptance test the framework asks for every candidate
// device, and the system description the scripts read through the setting "specs".

#include "core/str.h"
#include "render/device/device_types.h"

#include <functional>

namespace KV50
{

class TDevice;

// Refuses devices the engine cannot draw with, logging why: alpha test GREATEREQUAL (unless
// "disablealphatest"), the texture-format probe, post-pixel-shader blending, wrap-and-mip and render
// targets for the back-buffer format, dynamic textures, shader versions when "needshaders" is on,
// and an X8R8G8B8 back buffer (others are refused without a line). The pixel shader version is
// logged whenever it differs from the last one logged.
// The format questions go to the device when one is given, else to the installed format check.
bool IsDeviceAcceptable(const TDevCaps& caps, TDevFormat adapterFormat, TDevFormat backBufferFormat,
                        bool windowed, TDevice* device = nullptr);

// What the format questions ask without a device: CheckDeviceFormat's answer. The default answers
// from the devices' default format profile.
using TDeviceFormatCheck =
    std::function<TDevResult(uint32_t adapter, TDevType deviceType, TDevFormat adapterFormat, uint32_t usage,
                             TDevResourceType resourceType, TDevFormat checkFormat)>;
void SetDeviceFormatCheck(TDeviceFormatCheck check);

// The device layer's texture-format probe for the adapter, device type and adapter format; the
// default succeeds. The texture data registers the real one.
using TTextureFormatProbe =
    std::function<bool(uint32_t adapter, TDevType deviceType, TDevFormat adapterFormat)>;
void SetTextureFormatProbe(TTextureFormatProbe probe);

// Forgets the pixel shader version last logged.
void ResetDeviceAcceptanceLog();

// The system description: an XML text rooted at "specs". The capabilities of the current device
// (or "NoDX9" without one), then the summary of the system report "user:dxdiag.xml" when it loads.
str CollectSpecs(const str& ignored = str());

// Writes our own system report to "user:dxdiag.xml", in the element layout CollectSpecs reads:
// system information from uname, /proc/cpuinfo and /proc/meminfo, the display device from the
// current GL context's strings, the sound device from SDL's audio device name. No external program
// runs. True when the file was written.
bool WriteSystemReport();

} // namespace KV50
