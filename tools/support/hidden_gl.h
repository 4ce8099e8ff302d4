#pragma once

// The OpenGL device of the tools that draw without showing a window.

#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"

#include <memory>

namespace KV50
{

// A hidden window of the given size and the GL device on it. Null, with a line on standard error
// that starts with the tool's name, when either cannot be made. Without a display the caller picks
// SDL's offscreen driver first.
std::shared_ptr<TGlDevice> OpenHiddenGlDevice(TGlWindow& window, const char* tool, int width, int height);

} // namespace KV50
