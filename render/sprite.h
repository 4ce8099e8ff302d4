#pragma once

// The retained 2D scene node: a texture drawn under a draw request relative to its parent, a depth
// that orders it among its siblings, and child sprites. A tree is drawn, measured and hit-tested
// by walking it from a root with a parent draw request. Sprites live in shared pointers only.

#include "core/qw_list.h"
#include "core/rect.h"
#include "render/texture.h"
#include "render/vertex_array.h"

#include <cstdint>
#include <memory>

namespace KV50
{

class TSprite;
using TSpritePtr = std::shared_ptr<TSprite>;

// Sprite lists sort by depth, lowest first. The link list's sort is stable, so siblings of equal
// depth keep their order. Declared before any sprite list exists, so every sort sees it.
template <> struct TQwListLess<std::shared_ptr<TSprite>>
{
    bool operator()(const std::shared_ptr<TSprite>& a, const std::shared_ptr<TSprite>& b) const;
};

class TSprite : public std::enable_shared_from_this<TSprite>
{
public:
    // Bounds of a sprite with nothing to measure: inverted, so that any union replaces them.
    static constexpr TRect kNoBounds{10000000, 10000000, -10000000, -10000000};

    // Counts the sprite and publishes the count as "current_sprite_count". Subclasses construct
    // through this and wrap the result in a shared pointer at once.
    explicit TSprite(int32_t depth);
    TSprite(const TSprite&) = delete;
    TSprite& operator=(const TSprite&) = delete;

    // A new sprite in a shared pointer, with the texture set when one is given.
    static TSpritePtr Create(int32_t depth, TTexturePtr texture = nullptr);

    static const void* ClassId();

    // The virtual operations, in the order of their table slots.
    virtual const char* GetClassName() const;
    // True for the token of this class or of one of its base classes.
    virtual bool IsKindOf(const void* classToken) const;
    // The same answer as IsKindOf.
    virtual bool IsKindOfClass(const void* classToken) const;
    virtual ~TSprite();
    // Draws the sprite and, unless depthLimit is 0, its children down to that many levels
    // (negative: unlimited); children of negative depth go behind the sprite's own texture. The
    // caller is inside a 2D block. A null parent request reads as the default one.
    virtual void Draw(const TDrawSpec* parent, int32_t depthLimit);
    // False when the sprite is not a child of this one.
    virtual bool RemoveChild(TSpritePtr child);
    // The screen rectangle of the texture's quad, joined with the children's down to depthLimit;
    // kNoBounds when there is nothing. Visibility plays no part. Returns output.
    virtual TRect& GetBounds(TRect& output, const TDrawSpec* parent, int32_t depthLimit);
    // Whether the screen pixel (x, y) is inside the bounds (right and bottom excluded) and, for a
    // threshold of 0 or more, whether the sprite rendered there has at least that alpha. The pixel
    // test renders outside a frame only; it answers false whenever it cannot run.
    virtual bool HitTest(int32_t x, int32_t y, const TDrawSpec* parent, int32_t alphaThreshold,
                         int32_t depthLimit);
    virtual void SetTexture(TTexturePtr texture);
    // Stable sort of the children by ascending depth; always true.
    virtual bool SortChildren();
    // Draws the texture alone under the world request; nothing without a texture.
    virtual void DrawSelf(const TDrawSpec& world);

    // Appends the child (taking it from its previous parent) and sorts unless noSort is set. A
    // child already here stays where it is. An empty child, the sprite itself or one of its
    // ancestors is refused with a log line (the tree would own itself).
    void AddChild(TSpritePtr child, bool noSort = false);
    // Every child loses its parent, and this sprite its references to them.
    void ClearChildren();

    // A shared pointer on this sprite; empty while none holds it.
    TSpritePtr SharedFromThis() { return weak_from_this().lock(); }
    TSprite* GetParent() const { return mParent; }
    const TTexturePtr& GetTexture() const { return mTexture; }
    // Read-only: the tree changes through AddChild, RemoveChild and ClearChildren only.
    const TQwLinkList<TSpritePtr>& GetChildren() const { return mChildren; }

    // This sprite's request seen through the parent's (a null parent reads as the default one).
    TDrawSpec ComposeWith(const TDrawSpec* parent) const;

    // Sprites alive now.
    static int32_t GetLiveCount();

    // Set directly by the sprite's owner. A changed depth takes effect at the parent's next sort.
    bool visible = true;
    int32_t depth;
    // Relative to the parent: position (0, 0), alpha 1, scale 1, no flags to begin with.
    TDrawSpec drawSpec;

protected:
    // Draws the children of the world request in list order: with behind set, those before the
    // first child of depth 0 or more; otherwise the rest. A child removed meanwhile is still drawn
    // this once; one added meanwhile waits for the next draw.
    void DrawChildren(const TDrawSpec& world, int32_t depthLimit, bool behind);
    // The limit handed to children: one level less, negative limits staying unlimited.
    static int32_t ChildDepthLimit(int32_t depthLimit)
    {
        return depthLimit < 0 ? depthLimit : depthLimit - 1;
    }

private:
    bool IsSelfOrAncestor(const TSprite* sprite) const;

    TSprite* mParent = nullptr;
    TTexturePtr mTexture;
    TQwLinkList<TSpritePtr> mChildren;
};

} // namespace KV50
