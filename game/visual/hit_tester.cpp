/*
 * Implements the five hit testers: each keeps its owner and a depth, answers IsHit from the
 * owner's current state, and writes itself back under a "hit_test" element through AddTesterNode.
 * Only GHTRect overrides GetHitBox, so only its owners can get a real box in GVHitBoxes. The mask
 * testers turn the screen point into coordinates of the current frame and ask its mask texture.
 * GHTAlphaRect reuses GHTAlpha's loading, saving and copying and changes only how the frame is
 * placed.
 */
#include "game/visual/hit_tester.h"

#include "core/matrix.h"
#include "game/visual/description_file.h"
#include "game/visual/visual_factory.h"
#include "game/visual/visual_object.h"

using namespace KV50;

namespace
{

// Adds the "hit_test" element with the class and the depth.
std::unique_ptr<GIFileNode> AddTesterNode(GIFileNode& node, const char* className, int depth)
{
    // Returns null when the node gives no child; every caller here then writes nothing more.
    std::unique_ptr<GIFileNode> tester = node.AddChild("hit_test");
    if (tester)
    {
        tester->SetString("class", className);
        tester->SetInt("depth", depth);
    }
    return tester;
}

} // namespace

bool GIHitTester::GetHitBox(const GVObject&, TVec2&, TVec2&) const
{
    // The base tester cannot tell its box, so GVHitBoxes gives its owner an entry that always
    // passes.
    return false;
}

// ---- GHTEmpty and GHTFrameRect ----------------------------------------------------------------

bool GHTEmpty::Init(GIVFactory&, GVObject& owner, const GIFileNode& node)
{
    mOwner = &owner;
    mDepth = node.GetInt("depth", 0);
    return true;
}

void GHTEmpty::Save(GIFileNode& node) const
{
    // GetClassName is virtual, so a GHTFrameRect saves under its own class name through this
    // inherited Save.
    AddTesterNode(node, GetClassName(), mDepth);
}

std::unique_ptr<GIHitTester> GHTEmpty::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<GHTEmpty>();
    clone->mOwner = &newOwner;
    clone->mDepth = mDepth;
    return clone;
}

bool GHTFrameRect::IsHit(TVec2 point)
{
    if (mOwner == nullptr || !mOwner->GetWorld().visible)
    {
        return false;
    }
    const GVBoundingBox& box = mOwner->GetBoundingBox();
    return point.x >= box.left && point.x <= box.right && point.y >= box.top && point.y <= box.bottom;
}

std::unique_ptr<GIHitTester> GHTFrameRect::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<GHTFrameRect>();
    clone->mOwner = &newOwner;
    clone->mDepth = mDepth;
    return clone;
}

// ---- GHTRect ----------------------------------------------------------------------------------

bool GHTRect::Init(GIVFactory&, GVObject& owner, const GIFileNode& node)
{
    mOwner = &owner;
    // The offsets are read as integers, so offsets from a file are whole pixels; only Around can
    // set fractions.
    mDx1 = float(node.GetInt("dx1", 0));
    mDy1 = float(node.GetInt("dy1", 0));
    mDx2 = float(node.GetInt("dx2", 0));
    mDy2 = float(node.GetInt("dy2", 0));
    mDepth = node.GetInt("depth", 0);
    return true;
}

std::unique_ptr<GHTRect> GHTRect::Around(GVObject& owner, float dx1, float dy1, float dx2, float dy2,
                                         int depth)
{
    auto tester = std::make_unique<GHTRect>();
    tester->mOwner = &owner;
    tester->mDx1 = dx1;
    tester->mDy1 = dy1;
    tester->mDx2 = dx2;
    tester->mDy2 = dy2;
    tester->mDepth = depth;
    return tester;
}

bool GHTRect::IsHit(TVec2 point)
{
    if (mOwner == nullptr)
    {
        return false;
    }
    const GObjVData& world = mOwner->GetWorld();
    return world.visible && point.x >= world.delta_x + mDx1 && point.x <= world.delta_x + mDx2 &&
           point.y >= world.delta_y + mDy1 && point.y <= world.delta_y + mDy2;
}

bool GHTRect::GetHitBox(const GVObject& owner, TVec2& min, TVec2& max) const
{
    // Only the owner this tester was made for, and only at depth 0, may be summed up by a box; for
    // any other the caller must keep asking IsHit.
    if (mOwner != &owner || mDepth != 0)
    {
        return false;
    }
    const GObjVData& world = owner.GetWorld();
    if (!world.visible)
    {
        // Hidden: min (1, 1) above max (0, 0) holds no point, so GVHitBoxes stores no entry, which
        // matches IsHit answering false.
        min = TVec2(1.0f, 1.0f);
        max = TVec2(0.0f, 0.0f);
        return true;
    }
    // The same sums as IsHit, so that a point on an edge falls on the same side.
    min = TVec2(world.delta_x + mDx1, world.delta_y + mDy1);
    max = TVec2(world.delta_x + mDx2, world.delta_y + mDy2);
    return true;
}

void GHTRect::Save(GIFileNode& node) const
{
    if (std::unique_ptr<GIFileNode> tester = AddTesterNode(node, "GHTRect", mDepth))
    {
        tester->SetInt("dx1", SaturateFloatToInt(mDx1));
        tester->SetInt("dy1", SaturateFloatToInt(mDy1));
        tester->SetInt("dx2", SaturateFloatToInt(mDx2));
        tester->SetInt("dy2", SaturateFloatToInt(mDy2));
    }
}

std::unique_ptr<GIHitTester> GHTRect::Clone(GVObject& newOwner) const
{
    return Around(newOwner, mDx1, mDy1, mDx2, mDy2, mDepth);
}

// ---- GHTAlpha ---------------------------------------------------------------------------------

GHTAlpha::GHTAlpha()
{
    mDraw.followTransform = true;
}

bool GHTAlpha::Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node)
{
    mOwner = &owner;
    mDepth = node.GetInt("depth", 0);
    mRxmCount = node.GetInt("rxm", 0);
    // Without rxm records the masks and frames come straight from the node; with them, both come
    // through LoadRxms, and mRxms is emptied before it is filled.
    if (mRxmCount < 1)
    {
        factory.LoadMasks(&owner, node, mDraw.images);
        factory.LoadFrames(owner, node, mDraw.frames);
    }
    else
    {
        mRxms.clear();
        factory.LoadRxms(&owner, node, mDraw.images, mDraw.frames, mRxms, true);
    }
    if (std::unique_ptr<GIFileNode> states = node.FindChild("states"))
    {
        // Each "state" child maps a name to a frame index; a child without a name is skipped.
        states->BeginChildren("state");
        while (std::unique_ptr<GIFileNode> state = states->NextChild())
        {
            const str name = state->GetString("name", str());
            if (!name.IsEmpty())
            {
                // A name given twice keeps its first frame.
                mStateFrames.emplace(name, state->GetInt("frame", 0));
            }
        }
    }
    return true;
}

void GHTAlpha::OnStateChanged(const str& stateName)
{
    auto it = mStateFrames.find(stateName);
    if (it != mStateFrames.end())
    {
        mDraw.frames.SelectFrame(it->second);
    }
}

bool GHTAlpha::IsSolidAt(const GVFrame& frame, TVec2 local) const
{
    // Points outside 0..width and 0..height of the frame miss before any mask is looked at.
    if (local.x < 0 || local.y < 0 || local.x > float(frame.Width()) || local.y > float(frame.Height()))
    {
        return false;
    }
    // A negative image index, or one past the image list, gives no mask and so no hit; the mask is
    // sampled at the local point shifted by the frame's left and top.
    const GITexture* mask = frame.img >= 0 ? mDraw.images.Get(frame.img) : nullptr;
    return mask != nullptr && mask->HitTest(local.x + float(frame.left), local.y + float(frame.top));
}

bool GHTAlpha::IsHit(TVec2 point)
{
    const GVFrame* frame = mDraw.frames.GetCurrent();
    if (frame == nullptr || mOwner == nullptr)
    {
        return false;
    }
    const GObjVData& world = mOwner->GetWorld();
    // An object squeezed to nothing covers nothing (every point would map to its corner).
    if (world.scale_x == 0.0f || world.scale_y == 0.0f)
    {
        return false;
    }
    // The corner is (cx, cy) scaled and rotated about the position; the point is taken relative to
    // it, rotated back and divided by the scale. Example without rotation: position (100, 50),
    // (cx, cy) (10, 20) and scale 2 give corner (80, 10); point (90, 30) gives (10, 20), then (5,
    // 10) in the frame.
    const TVec2 position(world.delta_x, world.delta_y);
    TVec2 corner(world.delta_x - float(frame->cx) * world.scale_x,
                 world.delta_y - float(frame->cy) * world.scale_y);
    RotatePointAround(corner, world.rotate, position);
    TVec2 local = point - corner;
    RotatePointAround(local, -world.rotate, TVec2());
    local.x *= 1.0f / world.scale_x;
    local.y *= 1.0f / world.scale_y;
    return IsSolidAt(*frame, local);
}

void GHTAlpha::Save(GIFileNode& node) const
{
    std::unique_ptr<GIFileNode> tester = AddTesterNode(node, GetClassName(), mDepth);
    if (!tester)
    {
        return;
    }
    // A "masks" section is written only when the masks did not come from rxm records; otherwise
    // the count and the records are written instead.
    if (mRxmCount < 1)
    {
        mDraw.images.Save(*tester, "masks");
    }
    else
    {
        tester->SetInt("rxm", mRxmCount);
        SaveRxmRecords(*tester, mRxms);
    }
    // The frame list is written in both cases and is told whether rxm records are in use.
    mDraw.frames.Save(*tester, mRxmCount > 0);
    if (mStateFrames.empty())
    {
        return;
    }
    if (std::unique_ptr<GIFileNode> states = tester->AddChild("states"))
    {
        for (const auto& [name, frame] : mStateFrames)
        {
            if (std::unique_ptr<GIFileNode> state = states->AddChild("state"))
            {
                state->SetString("name", name);
                state->SetInt("frame", frame);
            }
        }
    }
}

void GHTAlpha::CopyFrom(const GHTAlpha& source, GVObject& newOwner)
{
    mOwner = &newOwner;
    mDepth = source.mDepth;
    // The image list clones each mask texture, so the copy owns textures of its own.
    mDraw.images.CopyFrom(source.mDraw.images);
    mDraw.frames.CopyFrom(source.mDraw.frames);
    mRxmCount = source.mRxmCount;
    mRxms = source.mRxms;
    mStateFrames = source.mStateFrames;
}

std::unique_ptr<GIHitTester> GHTAlpha::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<GHTAlpha>();
    clone->CopyFrom(*this, newOwner);
    return clone;
}

// ---- GHTAlphaRect -----------------------------------------------------------------------------

GHTAlphaRect::GHTAlphaRect()
{
    // Cleared, so that the draw part does not follow the owner's rotation and scale, matching
    // IsHit below.
    mDraw.followTransform = false;
}

bool GHTAlphaRect::IsHit(TVec2 point)
{
    const GVFrame* frame = mDraw.frames.GetCurrent();
    if (frame == nullptr)
    {
        return false;
    }
    const TVec2 position =
        mOwner != nullptr ? TVec2(mOwner->GetWorld().delta_x, mOwner->GetWorld().delta_y) : mFallback;
    const TVec2 corner = position - TVec2(float(frame->cx), float(frame->cy));
    return IsSolidAt(*frame, point - corner);
}

std::unique_ptr<GIHitTester> GHTAlphaRect::Clone(GVObject& newOwner) const
{
    // CopyFrom does not touch mFallback, so the clone's fallback stays a default-constructed
    // TVec2.
    auto clone = std::make_unique<GHTAlphaRect>();
    clone->CopyFrom(*this, newOwner);
    return clone;
}
