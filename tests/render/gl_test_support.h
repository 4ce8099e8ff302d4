#pragma once

// Headless OpenGL for tests: a hidden window with the GL device on it.

#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "support/gl_required.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace KV50::test
{

// "" when a hidden window with a GL context can be made here, else why not, for KV_NO_GL_CONTEXT.
inline std::string ProbeTestGl()
{
    TGlWindow probe;
    TGlWindow::TOptions options;
    options.hidden = true;
    options.width = options.height = 8;
    return probe.Create(options) ? std::string() : "no GL context can be created here: " + probe.GetError();
}

// Opens a hidden window of the given size and makes the GL device on it. Answers "" when both
// worked, else why not, for KV_NO_GL_CONTEXT. A device that cannot be made on a working context
// fails the test even where a machine without GL is allowed.
inline std::string OpenTestGl(TGlWindow& window, std::shared_ptr<TGlDevice>& device, int width, int height,
                              const char* title)
{
    TGlWindow::TOptions options;
    options.width = width;
    options.height = height;
    options.hidden = true;
    options.title = title;
    if (!window.Create(options)) return "no GL context can be created here: " + window.GetError();
    std::string error;
    device = TGlDevice::Create(&window, width, height, &error);
    if (device) return "";
    ADD_FAILURE() << "the GL device could not be made: " << error;
    return error.empty() ? std::string("no GL device") : error;
}

} // namespace KV50::test
