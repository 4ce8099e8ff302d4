/*
 * Makes the hidden window first and the GL device on it second, since the device is created from
 * the window. A window failure returns null at once; a device failure prints why and then returns
 * the null device.
 */
#include "tools/support/hidden_gl.h"

#include <cstdio>
#include <string>

namespace KV50
{

std::shared_ptr<TGlDevice> OpenHiddenGlDevice(TGlWindow& window, const char* tool, int width, int height)
{
    TGlWindow::TOptions options;
    options.title = tool;
    options.width = width;
    options.height = height;
    options.hidden = true;
    if (!window.Create(options))
    {
        std::fprintf(stderr, "%s: %s\n", tool, window.GetError().c_str());
        return nullptr;
    }
    std::string error;
    std::shared_ptr<TGlDevice> device = TGlDevice::Create(&window, width, height, &error);
    if (!device) std::fprintf(stderr, "%s: no GL device: %s\n", tool, error.c_str());
    return device;
}

} // namespace KV50
