#pragma once

// The renderer as the frame loop leaves it once the device is created and reset, for tools,
// benchmarks and tests that draw on a device of their own.

#include <cstdint>

namespace KV50
{

class TPlatformLink;
class TRenderer;

// Makes the renderer on the platform link, whose device must be ready: a screen of the given size,
// device created and reset, the draw cache initialised, the whole screen pushed as the base
// viewport and clip rectangle. The link must outlive the renderer.
TRenderer* StartRenderer(TPlatformLink& platform, int32_t width, int32_t height);

} // namespace KV50
