#pragma once

// Keeps a strong reference to every recently drawn texture, least recently drawn first, as long as
// their device memory together stays within the "virtualvram" budget. A texture that leaves loses
// only this reference. Also counts, per frame, the bytes of textures that entered (the renderer's
// thrash statistics). Main thread only.

#include "render/texture.h"

#include <cstdint>
#include <list>
#include <map>

namespace KV50
{

// What the tracker asks of an animated texture: the texture of its current frame (empty when
// there is none). The animated texture kind implements it besides TTexture.
class TFrameTextureSource
{
public:
    virtual ~TFrameTextureSource() = default;
    virtual TTexturePtr GetCurrentFrameTexture() = 0;
};

class TTextureTracker
{
public:
    TTextureTracker();
    virtual ~TTextureTracker();
    TTextureTracker(const TTextureTracker&) = delete;
    TTextureTracker& operator=(const TTextureTracker&) = delete;

    // The process-wide tracker, built on the first call and destroyed at exit.
    static TTextureTracker* Instance();

    // Start of a frame: re-reads "virtualvram" (absent or not a number: 0); a changed budget
    // empties the tracker. Frame bytes := 0.
    void Refresh();
    // Records a use of the texture whose device texture is drawn for this one: a proxy stands for
    // the texture it shows, an animation for the page its current frame shows. New entries count
    // into used and frame bytes; then the least recently drawn leave while over budget.
    void Touch(const TTexturePtr& texture);
    // Empties the list; frame bytes and budget stay.
    void Clear();
    // Bytes of the textures that entered since the last Refresh (saturated to the int32 range).
    int32_t GetFrameBytes() const;

    // --- Inspection -----------------------------------------------------------------------------
    int64_t GetUsedBytes() const { return mUsedBytes; }
    int32_t GetBudget() const { return mBudget; }
    int32_t GetCount() const { return int32_t(mIndex.size()); }
    bool Contains(const TTexture* texture) const { return mIndex.count(texture) != 0; }
    // Least recently drawn first.
    const std::list<TTexturePtr>& GetOrder() const { return mOrder; }

    // The texture a use of this one keeps resident (see Touch); empty for nothing.
    static TTexturePtr ResolveDrawn(const TTexturePtr& texture);
    // Device width x height x 4 of the texture's device texture; 0 without one.
    static int64_t SizeOf(TTexture* texture);

private:
    struct TEntry
    {
        std::list<TTexturePtr>::iterator position;
        // Measured when the texture entered; the same amount leaves with it.
        int64_t size = 0;
    };

    std::list<TTexturePtr> mOrder;
    std::map<const TTexture*, TEntry> mIndex;
    int64_t mUsedBytes = 0;
    int32_t mBudget = 0;
    int64_t mFrameBytes = 0;
};

} // namespace KV50
