/*
 * Implements the sprite tree. Every constructor and destructor adjusts an atomic live count and
 * publishes it as a setting; the last sprite to die also drops the shared hit-test render target.
 * Parenting goes through AddChild, RemoveChild and ClearChildren, which keep each child's parent
 * pointer in step with the parent's depth-sorted list and refuse cycles. Draw composes each
 * request with its parent's and draws negative-depth children, the texture, then the rest;
 * GetBounds joins texture quads the same way, and HitTest renders the subtree into a 4 x 4 target
 * to read one pixel's alpha.
 */
#include "render/sprite.h"

#include "core/class_kind.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/str_format.h"
#include "render/renderer.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <vector>

namespace KV50
{

namespace
{

// Sprites constructed and not yet destroyed, across all threads.
std::atomic<int32_t> gLiveSprites{0};
// The 4 x 4 render target of the alpha hit test; made by the first test that needs it and dropped
// with the last sprite.
TTexturePtr gHitTestTarget;

void PublishSpriteCount(int32_t count)
{
    // The count reaches the settings as a decimal string.
    SetSetting("current_sprite_count", FormatWithInt("%d", count));
}

} // namespace

bool TQwListLess<std::shared_ptr<TSprite>>::operator()(const std::shared_ptr<TSprite>& a,
                                                       const std::shared_ptr<TSprite>& b) const
{
    // Only depth decides, so equal depths compare as neither less, which the stable sort keeps in
    // list order.
    return a->depth < b->depth;
}

TSprite::TSprite(int32_t depth_) : depth(depth_)
{
    // fetch_add answers the count before this sprite, hence the + 1 for the published value.
    PublishSpriteCount(gLiveSprites.fetch_add(1) + 1);
}

TSprite::~TSprite()
{
    // Children are detached first, so none keeps a parent pointer to this dying sprite.
    ClearChildren();
    const int32_t count = gLiveSprites.fetch_sub(1) - 1;
    if (count == 0)
    {
        // The next hit test after a new sprite appears creates the target again.
        gHitTestTarget.reset();
    }
    PublishSpriteCount(count);
}

TSpritePtr TSprite::Create(int32_t depth, TTexturePtr texture)
{
    TSpritePtr sprite(new TSprite(depth));
    if (texture)
    {
        sprite->SetTexture(std::move(texture));
    }
    return sprite;
}

KV_DEFINE_KIND(TSprite)

const char* TSprite::GetClassName() const
{
    return "TSprite";
}

int32_t TSprite::GetLiveCount()
{
    return gLiveSprites.load();
}

TDrawSpec TSprite::ComposeWith(const TDrawSpec* parent) const
{
    TDrawSpec world;
    // Compose writes the combined request into world; a null parent composes with a
    // default-constructed request.
    drawSpec.Compose(world, parent != nullptr ? *parent : TDrawSpec());
    return world;
}

// ---------------------------------------------------------------------------------------------
// The tree.

bool TSprite::IsSelfOrAncestor(const TSprite* sprite) const
{
    // Walks the parent chain from this sprite to the root; a match means adding that sprite as a
    // child would close a loop.
    for (const TSprite* s = this; s != nullptr; s = s->mParent)
    {
        if (s == sprite)
        {
            return true;
        }
    }
    return false;
}

void TSprite::AddChild(TSpritePtr child, bool noSort)
{
    if (!child)
    {
        LogLine("TSprite::AddChild: no sprite given");
        return;
    }
    // A child already here keeps its place and the list is not re-sorted.
    if (child->mParent == this)
    {
        return;
    }
    if (IsSelfOrAncestor(child.get()))
    {
        LogLine("TSprite::AddChild: a sprite cannot become a child of itself or of its descendants");
        return;
    }
    if (child->mParent != nullptr)
    {
        // The child shared pointer held by this call keeps the child alive while its old parent
        // erases its entry.
        child->mParent->RemoveChild(child);
    }
    mChildren.PushBack(child);
    if (!noSort)
    {
        SortChildren();
    }
    // Set last, since RemoveChild on the old parent cleared it.
    child->mParent = this;
}

bool TSprite::RemoveChild(TSpritePtr child)
{
    if (!child)
    {
        return false;
    }
    // Sprites are matched by address, and only the first match is erased.
    auto& items = mChildren.Items();
    for (auto it = items.begin(); it != items.end(); ++it)
    {
        if (it->get() == child.get())
        {
            child->mParent = nullptr;
            items.erase(it);
            return true;
        }
    }
    return false;
}

void TSprite::ClearChildren()
{
    // Parent pointers are cleared while the list still holds every child.
    for (const TSpritePtr& child : mChildren.Items())
    {
        child->mParent = nullptr;
    }
    // The list is emptied before the children are released, so a child that dies here and looks
    // at its former parent finds a consistent, empty list.
    std::list<TSpritePtr> released;
    released.swap(mChildren.Items());
}

bool TSprite::SortChildren()
{
    // A list of zero or one sprite is already in order.
    if (mChildren.Size() >= 2)
    {
        mChildren.Sort();
    }
    return true;
}

void TSprite::SetTexture(TTexturePtr texture)
{
    mTexture = std::move(texture);
}

// ---------------------------------------------------------------------------------------------
// Drawing.

void TSprite::DrawChildren(const TDrawSpec& world, int32_t depthLimit, bool behind)
{
    // A child's draw may change this list (a sprite taking itself off its parent); walk a copy.
    std::vector<TSpritePtr> children;
    bool passedBehind = false;
    // passedBehind turns true at the first child of depth 0 or more and stays true. With depths
    // -2, 0, -1, 3 (left unsorted by noSort), the behind pass takes only -2 and stops, and the
    // front pass takes 0, -1 and 3.
    for (const TSpritePtr& child : mChildren.Items())
    {
        passedBehind = passedBehind || child->depth >= 0;
        if (passedBehind != behind)
        {
            children.push_back(child);
        }
        else if (behind)
        {
            break;
        }
    }
    // A limit of 2 passes 1 to the children; -1 stays -1.
    const int32_t childLimit = ChildDepthLimit(depthLimit);
    for (const TSpritePtr& child : children)
    {
        child->Draw(&world, childLimit);
    }
}

void TSprite::Draw(const TDrawSpec* parent, int32_t depthLimit)
{
    if (!visible)
    {
        // An invisible sprite hides its whole subtree.
        return;
    }
    const TDrawSpec world = ComposeWith(parent);
    // A limit of 0 draws the texture alone.
    if (depthLimit != 0)
    {
        DrawChildren(world, depthLimit, true);
    }
    DrawSelf(world);
    if (depthLimit != 0)
    {
        DrawChildren(world, depthLimit, false);
    }
}

void TSprite::DrawSelf(const TDrawSpec& world)
{
    if (mTexture)
    {
        mTexture->Draw(&world);
    }
}

// ---------------------------------------------------------------------------------------------
// Bounds and hit tests.

TRect& TSprite::GetBounds(TRect& output, const TDrawSpec* parent, int32_t depthLimit)
{
    const TDrawSpec world = ComposeWith(parent);
    if (mTexture)
    {
        TVec2 corners[4];
        // BuildQuad fills the four screen corners of the texture under the world request; the
        // smallest and largest coordinates of these become the rectangle.
        mTexture->BuildQuad(&world, corners, nullptr);
        float left = corners[0].x;
        float top = corners[0].y;
        float right = corners[0].x;
        float bottom = corners[0].y;
        for (const TVec2& c : corners)
        {
            left = std::min(left, c.x);
            top = std::min(top, c.y);
            right = std::max(right, c.x);
            bottom = std::max(bottom, c.y);
        }
        output = TRect(SaturateFloatToInt(left), SaturateFloatToInt(top), SaturateFloatToInt(right),
                       SaturateFloatToInt(bottom));
    }
    else
    {
        output = kNoBounds;
    }
    if (depthLimit != 0 && !mChildren.IsEmpty())
    {
        // Children are measured under this sprite's world request, and their bounds join this one;
        // kNoBounds is replaced by the first real rectangle.
        std::vector<TSpritePtr> children(mChildren.Items().begin(), mChildren.Items().end());
        const int32_t childLimit = ChildDepthLimit(depthLimit);
        for (const TSpritePtr& child : children)
        {
            TRect childBounds;
            output = TRect::Union(output, child->GetBounds(childBounds, &world, childLimit));
        }
    }
    return output;
}

bool TSprite::HitTest(int32_t x, int32_t y, const TDrawSpec* parent, int32_t alphaThreshold,
                      int32_t depthLimit)
{
    if (!visible)
    {
        return false;
    }
    TRect bounds;
    GetBounds(bounds, parent, depthLimit);
    if (!bounds.Contains(x, y))
    {
        return false;
    }
    // A negative threshold asks about the bounds only.
    if (alphaThreshold < 0)
    {
        return true;
    }

    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (renderer == nullptr)
    {
        return false;
    }
    // The target is made once and shared by every sprite's test.
    if (!gHitTestTarget)
    {
        gHitTestTarget = TTexture::Create(4, 4, true, TTexture::kBlankRenderTarget);
        if (!gHitTestTarget)
        {
            return false;
        }
    }
    const TTexturePtr target = gHitTestTarget;
    if (!renderer->BeginRenderTarget(target))
    {
        return false;
    }
    // Clears pixel (1, 1) to zero alpha so only what the sprite draws there counts.
    renderer->FillRect(TRect(1, 1, 2, 2), TColor(0.0f, 0.0f, 0.0f, 0.0f));
    // End2d is called only when this call began the 2D block.
    const bool began2d = renderer->Begin2d();
    // Moved so that the point lands on pixel (1, 1) of the target.
    TDrawSpec moved = parent != nullptr ? *parent : TDrawSpec();
    // For x = 100 the translation moves by 99, so screen column 100 lands on column 1; the 64-bit
    // subtraction keeps x - 1 from overflowing at the lowest int32_t.
    moved.transform.m[2][0] -= float(int64_t(x) - 1);
    moved.transform.m[2][1] -= float(int64_t(y) - 1);
    // This sprite is visible here, so the draw covers its texture and children down to depthLimit.
    Draw(&moved, depthLimit);
    if (began2d)
    {
        renderer->End2d();
    }
    renderer->EndRenderTarget();

    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    if (!target->Lock(&pixels, &pitch, TTexture::kLockReadOnly))
    {
        return false;
    }
    bool hit = false;
    // The pitch counts pixels, so pixels[pitch + 1] is row 1, column 1; a pitch under 2 has no
    // such pixel.
    if (pixels != nullptr && pitch >= 2)
    {
        // Alpha sits in the top byte: alpha 128 against a threshold of 100 is a hit.
        hit = int32_t(pixels[pitch + 1].value >> 24) >= alphaThreshold;
    }
    // Unlocked whether or not the pixel was read.
    target->Unlock();
    return hit;
}

} // namespace KV50
