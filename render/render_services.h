#pragma once

namespace KV50
{

// Connects the rendering side to the core at start-up: texture, atlas and animation creators in the
// asset manager, and the platform's hooks for textures by name, the texture-format probe run when a
// device is made or reset, and the vector drawer. The device acceptance test keeps its default
// probe: it runs before any device exists, and both of our devices offer the texture formats. The
// core cannot name these itself (it sits below render/), so the engine's main calls this once before
// the platform exists; calling it again changes nothing.
void RegisterRenderServices();

} // namespace KV50
