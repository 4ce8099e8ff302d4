#pragma once

// The frame of a game tool that draws without a display: its log goes to a temporary folder and is
// echoed on standard error afterwards (without the time stamps), the program folder's assets are
// mounted, the JIT is off, and a device of the size is open while the work runs.

#include "render/device/gl/gl_device.h"

#include <functional>
#include <string>

namespace KV50
{

// The work's status; 1 when no device could be opened.
int RunHeadlessGameTool(const char* name, const std::string& programFolder, int width, int height,
                        const std::function<int(TGlDevice&)>& work);

} // namespace KV50
