#pragma once

// How a visual object answers whether a screen point lies on it: an optional tester made by the
// visual factory from the object's "hit_test" element. Five classes: never hit (GHTEmpty), the
// object's bounding box (GHTFrameRect), a fixed rectangle around its position (GHTRect), and a
// one-bit mask per state that follows the object's rotation and scale (GHTAlpha) or only its
// position (GHTAlphaRect).

#include "core/str.h"
#include "core/vector.h"
#include "game/visual/frame_list.h"
#include "game/visual/image_list.h"
#include "game/visual/rxm_atlas.h"
#include "game/visual/visual_renderer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class GIFileNode;
class GIVFactory;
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
    virtual bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) = 0;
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
    // For callers that keep the boxes of many objects: true when the tester's depth is 0 and it
    // answers from its owner's world record alone, with a box of screen space, edges included, out of
    // which IsHit answers false while that record stays as it is (min above max when it hits
    // nothing). False when the tester cannot tell; the owner is the object asking for its box.
    virtual bool GetHitBox(const GVObject& owner, KV50::TVec2& min, KV50::TVec2& max) const;
};

// Never hit; an object that only starts a deeper hit-test walk uses it with a depth.
class GHTEmpty : public GIHitTester
{
public:
    bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) override;
    void OnStateChanged(const KV50::str&) override {}
    bool IsHit(KV50::TVec2) override { return false; }
    int GetDepth() const override { return mDepth; }
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GIHitTester> Clone(GVObject& newOwner) const override;

protected:
    virtual const char* GetClassName() const { return "GHTEmpty"; }

    GVObject* mOwner = nullptr;
    int mDepth = 0;
};

// The owner's bounding box, edges included, while the owner is visible.
class GHTFrameRect final : public GHTEmpty
{
public:
    bool IsHit(KV50::TVec2 point) override;
    std::unique_ptr<GIHitTester> Clone(GVObject& newOwner) const override;

protected:
    const char* GetClassName() const override { return "GHTFrameRect"; }
};

// dx1..dx2, dy1..dy2 around the owner's world position, edges included, while the owner is
// visible; scale, rotation and flips do not change it.
class GHTRect final : public GIHitTester
{
public:
    bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) override;
    void OnStateChanged(const KV50::str&) override {}
    bool IsHit(KV50::TVec2 point) override;
    int GetDepth() const override { return mDepth; }
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GIHitTester> Clone(GVObject& newOwner) const override;
    bool GetHitBox(const GVObject& owner, KV50::TVec2& min, KV50::TVec2& max) const override;

    // A rectangle about the owner's position, for testers made by code.
    static std::unique_ptr<GHTRect> Around(GVObject& owner, float dx1, float dy1, float dx2, float dy2,
                                           int depth = 0);

private:
    GVObject* mOwner = nullptr;
    float mDx1 = 0.0f;
    float mDy1 = 0.0f;
    float mDx2 = 0.0f;
    float mDy2 = 0.0f;
    int mDepth = 0;
};

// A one-bit mask under the owner: the tester's own mask images and frames, the frame chosen by the
// name of the state the owner switches to (a state it does not know keeps the previous frame).
// The mask follows the owner's position, scale and rotation; flips, alpha and visibility do not
// count. Without a current frame nothing is hit.
class GHTAlpha : public GIHitTester
{
public:
    GHTAlpha();

    bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) override;
    void OnStateChanged(const KV50::str& stateName) override;
    bool IsHit(KV50::TVec2 point) override;
    int GetDepth() const override { return mDepth; }
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GIHitTester> Clone(GVObject& newOwner) const override;
    GIHitTesterDraw* GetDrawPart() override { return &mDraw; }

    virtual const char* GetClassName() const { return "GHTAlpha"; }
    // Everything but the current frame, which the next state change chooses.
    virtual void CopyFrom(const GHTAlpha& source, GVObject& newOwner);

    const std::map<KV50::str, int>& GetStateFrames() const { return mStateFrames; }

protected:
    // Whether the mask under the current frame is solid at a point of the frame (0, 0 its corner;
    // the far edges count as inside).
    bool IsSolidAt(const GVFrame& frame, KV50::TVec2 local) const;

    GIHitTesterDraw mDraw;
    std::map<KV50::str, int> mStateFrames;
    int32_t mRxmCount = 0;
    std::vector<GVRxmRecord> mRxms;
    GVObject* mOwner = nullptr;
    int mDepth = 0;
};

// The mask of GHTAlpha placed at the owner's position alone: scale and rotation do not count.
class GHTAlphaRect final : public GHTAlpha
{
public:
    GHTAlphaRect();

    bool IsHit(KV50::TVec2 point) override;
    std::unique_ptr<GIHitTester> Clone(GVObject& newOwner) const override;
    const char* GetClassName() const override { return "GHTAlphaRect"; }

    // Where the mask sits without an owner.
    void SetFallbackPosition(KV50::TVec2 position) { mFallback = position; }

private:
    KV50::TVec2 mFallback;
};
