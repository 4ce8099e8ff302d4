#pragma once

// Tools draw a visual tree in one frame, so they wait for its images first.

class GVObject;

namespace KV50
{

// Waits for every image of the tree to finish loading (a size query waits), so that the first frame
// already shows them.
void WaitForImages(GVObject& object);

} // namespace KV50
