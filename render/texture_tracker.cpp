/*
 * Keeps the tracked textures in a list ordered by last draw, plus a map from each texture's
 * address to its list position and the size it entered with. A repeated Touch only moves the entry
 * to the back, and eviction takes entries from the front. Refresh is the only place that zeroes
 * the frame byte count.
 */
#include "render/texture_tracker.h"

#include "core/settings.h"

#include <limits>

namespace KV50
{

TTextureTracker::TTextureTracker() = default;

TTextureTracker::~TTextureTracker() = default;

TTextureTracker* TTextureTracker::Instance()
{
    static TTextureTracker tracker;
    return &tracker;
}

void TTextureTracker::Refresh()
{
    int32_t budget = GetSetting("virtualvram", str()).ToInt();
    // Only a changed budget empties the tracker. Every entry entered under the old budget would
    // otherwise stay until it was next pushed out.
    if (budget != mBudget)
    {
        mBudget = budget;
        Clear();
    }
    mFrameBytes = 0;
}

TTexturePtr TTextureTracker::ResolveDrawn(const TTexturePtr& texture)
{
    if (!texture)
    {
        return nullptr;
    }
    // A proxy keeps resident the device texture it shows, so that texture is the one counted and
    // ordered, not the proxy.
    if (texture->IsProxy())
    {
        return texture->GetShownTexture();
    }
    // An animation counts only when its current frame is a proxy, which stands for a shared page.
    // With no frame, or a frame that is no proxy, nothing is recorded.
    if (auto* animation = dynamic_cast<TFrameTextureSource*>(texture.get()))
    {
        TTexturePtr frame = animation->GetCurrentFrameTexture();
        if (frame && frame->IsProxy())
        {
            return frame->GetShownTexture();
        }
        return nullptr;
    }
    return texture;
}

int64_t TTextureTracker::SizeOf(TTexture* texture)
{
    if (texture == nullptr)
    {
        return 0;
    }
    int64_t width = texture->GetDeviceWidth();
    int64_t height = texture->GetDeviceHeight();
    // 4 bytes a pixel on the device size, which can be larger than the image. For example, 256 x
    // 128 gives 131072.
    return width > 0 && height > 0 ? width * height * 4 : 0;
}

void TTextureTracker::Touch(const TTexturePtr& texture)
{
    // An animation without a region frame keeps nothing resident: nothing to record.
    TTexturePtr drawn = ResolveDrawn(texture);
    if (!drawn)
    {
        return;
    }
    auto found = mIndex.find(drawn.get());
    if (found != mIndex.end())
    {
        // An entry already at the back stays where it is. A repeat use never changes used or frame
        // bytes.
        if (std::next(found->second.position) != mOrder.end())
        {
            mOrder.splice(mOrder.end(), mOrder, found->second.position);
        }
        return;
    }

    int64_t size = SizeOf(drawn.get());
    mOrder.push_back(drawn);
    mIndex[drawn.get()] = TEntry{std::prev(mOrder.end()), size};
    mUsedBytes += size;
    mFrameBytes += size;
    // The new entry may itself leave at once. With budget 0, every texture of nonzero size is
    // dropped right after it is counted into the frame bytes.
    while (mUsedBytes > mBudget && !mOrder.empty())
    {
        auto oldest = mIndex.find(mOrder.front().get());
        mUsedBytes -= oldest->second.size;
        mIndex.erase(oldest);
        mOrder.pop_front();
    }
}

void TTextureTracker::Clear()
{
    mIndex.clear();
    mOrder.clear();
    mUsedBytes = 0;
}

int32_t TTextureTracker::GetFrameBytes() const
{
    // The int64 total is capped rather than cast, so a huge frame reports int32 max instead of
    // wrapping negative.
    return mFrameBytes > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                             : int32_t(mFrameBytes);
}

} // namespace KV50
