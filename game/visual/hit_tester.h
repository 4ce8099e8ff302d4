#pragma once

// How a visual object answers whether a screen point lies on it: an optional tester made by the
// visual factory from the object's "hit_test" element. The tester classes register a creator with
// the factory under their class name.

#include "core/str.h"
#include "core/vector.h"
#include "game/visual/frame_list.h"
#include "game/visual/image_list.h"
#include "game/visual/visual_renderer.h"

#include <cstdint>
#include <memory>

class GIFileNode;
class GVObject;

// The drawable companion of a mask tester: its mask images and frames. The owner's engine-data
// refresh stores its changed mask here.
struct GIHitTesterDraw
{
    virtual ~GIHitTesterDraw() = default;

    GVImageList images;
    GVFrameList frames;
    std::unique_ptr<GIDrawImpl> drawImpl;
    uint32_t changedMask = 0;
    // The mask follows the owner's rotation and scale.
    bool followTransform = false;
};

class GIHitTester
{
public:
    virtual ~GIHitTester() = default;

    // Remembers the owner and reads the tester's attributes; false drops the tester.
    virtual bool Init(GVObject& owner, const GIFileNode& node) = 0;
    // Told the name of every state the owner switches to.
    virtual void OnStateChanged(const KV50::str& stateName) = 0;
    // The point in screen coordinates.
    virtual bool IsHit(KV50::TVec2 point) = 0;
    // How deep a hit-test walk started from the owner goes ("depth", 0 by default).
    virtual int GetDepth() const = 0;
    // Writes a "hit_test" element into the node.
    virtual void Save(GIFileNode& node) const = 0;
    virtual std::unique_ptr<GIHitTester> Clone(GVObject& newOwner) const = 0;
    virtual GIHitTesterDraw* GetDrawPart() { return nullptr; }
};
