/*
 * Builds texture atlases: images and animation frames are gathered, packed onto pages that grow
 * until the records fit or reach the largest size, and turned into proxy regions pointing at those
 * pages. AddImage and AddTexture queue sources and add to totalSteps; Finish optionally waits for
 * them and calls Requeue, and Load runs Process. Process turns sources into records in
 * BuildTextures, packs pages in PackPage until no records remain, then has each animation rebuild
 * its frames. Each page's pixels are also kept as a system-memory copy so OnDeviceReset can refill
 * it. buildMutex serialises a build against destruction; resultMutex guards the pages, regions and
 * copies other threads read.
 */
#include "render/texture_atlas.h"

#include "core/asset_manager.h"
#include "core/class_kind.h"
#include "core/loader.h"
#include "core/log.h"
#include "core/renderer_hooks.h"
#include "core/time_source.h"
#include "render/surface_texture.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace KV50
{

namespace
{

// The options every atlas source is asked for, taken off again for its region's name.
constexpr const char* kSourceOptions = "slow,proxyload";
// Asked for when a name is tried as an animation; keepsurface is asked for here and not for plain
// sources.
constexpr const char* kAnimationOptions = "slow,alpha,proxyload,keepsurface";

constexpr const char* kProcessAbort = "TTextureAtlasData::Process: Error! Aborting the build!";

// Null for anything that is not an atlas animation, including an empty pointer.
TAtlasAnimation* AsAnimation(const TTexturePtr& texture)
{
    return dynamic_cast<TAtlasAnimation*>(texture.get());
}

// The name as it was added, without the options the atlas asked its source for.
void LogTooLarge(const TTextureImageInfo& record)
{
    LogLine(str::Format("TTextureAtlasData::PackPage: image too large: %s",
                        RemoveNameOptions(record.name, kSourceOptions).CStr()));
}

// Frame i is named after the animation's name passed through StripQuery, with "[i]" appended.
str FrameName(const str& animationName, int32_t index)
{
    return StripQuery(animationName) + str::Format("[%d]", index);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Build data.

TTextureAtlasData::TTextureAtlasData() = default;

TTextureAtlasData::~TTextureAtlasData() = default;

// A finished loader is the signal to stop; the build's loops check it after each step.
bool TTextureAtlasData::IsStopping()
{
    TLoader* loader = TLoader::Get();
    return loader != nullptr && loader->IsFinished();
}

// Adds only while doneSteps is more than margin below totalSteps, so progress stays short of
// complete until Process stores the total; with total 10 and margin 3, adds happen while done is
// below 7.
void TTextureAtlasData::Advance(int32_t amount, int32_t margin)
{
    if (doneSteps.load(std::memory_order_acquire) < totalSteps.load(std::memory_order_acquire) - margin)
    {
        doneSteps.fetch_add(amount, std::memory_order_acq_rel);
    }
}

void TTextureAtlasData::ReleaseSource(const TTexturePtr& texture)
{
    // Off the loader thread (a build run directly) the caller's own thread may drop it.
    TAssetManager* manager = TAssetManager::Get();
    TLoader* loader = TLoader::Get();
    if (manager != nullptr && loader != nullptr && loader->IsLoaderThread() && texture)
    {
        manager->ReleaseOnMainThread(texture);
    }
}

bool TTextureAtlasData::Process()
{
    // Held for the whole build, so the destructor, which takes the same mutex, waits for a running
    // build to end.
    TMutexLock lock(buildMutex);
    // An animation with a private atlas holds that atlas: a build that ends early lets the
    // animations go, or the two would keep each other alive.
    auto abort = [this](bool log)
    {
        if (log)
        {
            LogLine(kProcessAbort);
        }
        for (const TTexturePtr& texture : animationsToPlace)
        {
            ReleaseSource(texture);
        }
        animationsToPlace.clear();
        return false;
    };
    // All queued sources become records first; a stop inside leaves the queues partly used and is
    // caught by the check below.
    BuildTextures();
    if (IsStopping())
    {
        return abort(true);
    }
    // Each PackPage call places at least one record or removes those that cannot be placed, unless
    // it returns early on a stop, which the check below catches.
    while (!records.empty())
    {
        if (!PackPage())
        {
            return abort(true);
        }
        // Two steps per page, kept at least three below the total.
        Advance(2, 3);
        if (IsStopping())
        {
            return abort(true);
        }
    }
    while (!animationsToPlace.empty())
    {
        // Animations are handled only after every frame record has been packed.
        TTexturePtr texture = std::move(animationsToPlace.front());
        animationsToPlace.pop_front();
        if (TAtlasAnimation* animation = AsAnimation(texture))
        {
            animation->RebuildFrames();
            if (animation->GetPrivateAtlas())
            {
                // The animation keeps its atlas alive; this reference must end on the main thread.
                ReleaseSource(texture);
            }
            else
            {
                // An animation without a private atlas is held here until the atlas is destroyed.
                keptAnimations.push_back(texture);
            }
        }
        if (IsStopping())
        {
            return abort(false);
        }
    }
    // Only a complete build reaches the total, after which GetProgress reports 1 once Finish has
    // run.
    doneSteps.store(totalSteps.load(std::memory_order_acquire), std::memory_order_release);
    return true;
}

void TTextureAtlasData::BuildTextures()
{
    while (!texturesToPlace.empty())
    {
        TTexturePtr texture = std::move(texturesToPlace.front());
        texturesToPlace.pop_front();
        if (!texture)
        {
            continue;
        }
        // A still-pending source is loaded here on the build's thread; TAsset's own IsPending is
        // asked, so a kind answering for another texture is bypassed.
        if (texture->TAsset::IsPending() && texture->Load())
        {
            texture->SetLoadState(kAssetLoaded);
        }
        // right and bottom hold the image size with left and top at 0 until PackRectangles
        // rewrites all four as the placement.
        auto record = std::make_unique<TTextureImageInfo>();
        record->right = texture->GetWidth();
        record->bottom = texture->GetHeight();
        record->name = texture->GetName();
        record->source = std::move(texture);
        records.push_back(std::move(record));
        if (IsStopping())
        {
            LogLine("TTextureAtlasData::BuildTextures: Aborting the build!");
            return;
        }
    }

    for (const TTexturePtr& texture : animationsToPlace)
    {
        TAtlasAnimation* animation = AsAnimation(texture);
        if (animation == nullptr)
        {
            continue;
        }
        if (texture->TAsset::IsPending() && texture->Load())
        {
            texture->SetLoadState(kAssetLoaded);
        }
        if (texture->IsLoaded())
        {
            // The animation was counted as one step when added; frames - 1 more make one step per
            // frame, and 0 frames lowers the total by one.
            const int32_t frames = std::max(animation->GetFrameCount(), 0);
            totalSteps.fetch_add(frames - 1, std::memory_order_acq_rel);
            // Each frame record shares the one sheet and reads its own rectangle of it.
            TTexturePtr sheet = animation->GetFrameSheet();
            const str name = texture->GetName();
            for (int32_t i = 0; i < frames; ++i)
            {
                // The frame's size is the animation's size while that frame is current.
                const TRect frame = animation->GetFrameRect(i);
                auto record = std::make_unique<TTextureImageInfo>();
                record->right = int32_t(frame.Width());
                record->bottom = int32_t(frame.Height());
                record->source = sheet;
                record->sourceLeft = frame.left;
                record->sourceTop = frame.top;
                record->sourceRight = frame.right;
                record->sourceBottom = frame.bottom;
                record->name = FrameName(name, i);
                records.push_back(std::move(record));
            }
            // Unless the animation keeps its sheet, the animation drops it now and the build's
            // reference is released, while the frame records still hold it until they are packed.
            if (!animation->KeepsFrameSheet())
            {
                animation->DropFrameSheet();
                ReleaseSource(sheet);
            }
        }
        Advance(1, 2);
        if (IsStopping())
        {
            LogLine("TTextureAtlasData::BuildTextures: Aborting the build (second loop)!");
            return;
        }
    }
}

bool TTextureAtlasData::PackPage()
{
    const int32_t maxSide = GetMaxTextureSize();
    // No page can take an image with a longer side than the largest page: such a record would
    // make page after page without ever being placed.
    auto tooLarge = [&](const std::unique_ptr<TTextureImageInfo>& record)
    {
        // An empty record is removed without a log.
        if (!record)
        {
            return true;
        }
        // With 2048 as the largest side, a 2049x10 image is logged, released and removed.
        if (record->GetWidth() <= uint32_t(maxSide) && record->GetHeight() <= uint32_t(maxSide))
        {
            return false;
        }
        LogTooLarge(*record);
        ReleaseSource(record->source);
        return true;
    };
    records.erase(std::remove_if(records.begin(), records.end(), tooLarge), records.end());
    if (records.empty())
    {
        return true;
    }

    // A square page doubles its width and a wide page becomes square, so a 512x512 page grows to
    // 1024x512, then 1024x1024.
    int32_t width = kFirstPageWidth;
    int32_t height = kFirstPageHeight;
    std::vector<TTextureImageInfo*> order;
    uint32_t placed = 0;
    for (;;)
    {
        if (IsStopping())
        {
            return true;
        }
        order.clear();
        for (auto& record : records)
        {
            order.push_back(record.get());
        }
        placed = PackRectangles(TRect(0, 0, width, height), order);
        // Also stops at the largest height, leaving the records that did not fit for the next
        // page.
        if (placed == order.size() || height >= maxSide)
        {
            break;
        }
        if (width == height)
        {
            width *= 2;
        }
        else
        {
            height = width;
        }
        // Turned placements are undone so the next attempt starts from the original sizes.
        for (TTextureImageInfo* record : order)
        {
            if (record->rotated)
            {
                std::swap(record->left, record->top);
                std::swap(record->right, record->bottom);
                record->rotated = false;
            }
        }
    }
    // The owned records follow the packer's order: the placed ones first.
    std::unordered_map<const TTextureImageInfo*, size_t> rank;
    for (size_t i = 0; i < order.size(); ++i)
    {
        rank[order[i]] = i;
    }
    // The placement loop below walks records[0..placed) by index and relies on this order.
    std::sort(records.begin(), records.end(),
              [&](const auto& a, const auto& b) { return rank[a.get()] < rank[b.get()]; });

    if (placed == 0)
    {
        // Cannot happen once oversized records are gone; ends the build rather than loop.
        for (auto& record : records)
        {
            LogTooLarge(*record);
            ReleaseSource(record->source);
        }
        records.clear();
        return true;
    }

    // One step for the page itself.
    Advance(1, 2);

    std::shared_ptr<TSurfaceTexture> page;
    // A failed page creation is retried after a sleep; once retry reaches kMaxPageRetries,
    // PackPage answers false and Process aborts.
    for (int32_t retry = 0;; ++retry)
    {
        page = TSurfaceTexture::Create(width, height, true, TTexture::kBlankPlain, true);
        if (page)
        {
            break;
        }
        if (IsStopping())
        {
            return true;
        }
        if (retry >= kMaxPageRetries)
        {
            return false;
        }
        EngineSleep(1);
    }
    {
        std::lock_guard<std::mutex> results(resultMutex);
        pages.push_back(page);
    }
    page->Clear();

    for (uint32_t i = 0; i < placed; ++i)
    {
        std::unique_ptr<TTextureImageInfo>& record = records[i];
        const TRect placement(record->left, record->top, record->right, record->bottom);
        TRect source(record->sourceLeft, record->sourceTop, record->sourceRight, record->sourceBottom);
        // A sourceRight of 0 marks a whole-image record: its source is the placement's size,
        // swapped back when turned, so a turned 20x40 placement reads 40x20 of the source.
        if (record->sourceRight == 0)
        {
            const int32_t w = int32_t(placement.Width());
            const int32_t h = int32_t(placement.Height());
            source = record->rotated ? TRect(0, 0, h, w) : TRect(0, 0, w, h);
        }
        if (record->source)
        {
            if (record->rotated)
            {
                // A turned copy writes the page's pixels directly while holding the renderer
                // mutex; when that mutex exists but is not taken, PackPage returns true at once.
                TMutex* rendererMutex = GetRendererMutex();
                TMutexLock lock(rendererMutex);
                if (rendererMutex != nullptr && !lock.IsLocked())
                {
                    return true;
                }
                CopyTurned(*record, source, *page);
            }
            else
            {
                // Unturned regions go through the source kind's own CopyTo.
                record->source->CopyTo(placement.left, placement.top, &source, page);
            }
        }

        TProxyTexturePtr region = TProxyTexture::Create(RemoveNameOptions(record->name, kSourceOptions),
                                                        &placement, page, record->rotated);
        if (region)
        {
            std::lock_guard<std::mutex> results(resultMutex);
            regions.push_back(std::move(region));
        }
        // Each placed record is released and emptied; the empties are erased at the end.
        ReleaseSource(record->source);
        record.reset();
        Advance(1, 1);
        if (IsStopping())
        {
            return true;
        }
    }

    // A system-memory copy of the finished page for OnDeviceReset, its rows packed to the page
    // width without the pitch padding; if the lock fails it keeps its default-built pixels.
    std::vector<TColor32> copy(size_t(width) * size_t(height), TColor32());
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    if (page->Lock(&pixels, &pitch, TTexture::kLockReadOnly))
    {
        if (pixels != nullptr && pitch >= width)
        {
            for (int32_t row = 0; row < height; ++row)
            {
                std::memcpy(copy.data() + size_t(row) * size_t(width), pixels + size_t(row) * size_t(pitch),
                            size_t(width) * sizeof(TColor32));
            }
        }
        page->Unlock();
    }
    {
        std::lock_guard<std::mutex> results(resultMutex);
        // Shared and const, so OnDeviceReset can hold it after the mutex is released.
        pageCopies.push_back(std::make_shared<const std::vector<TColor32>>(std::move(copy)));
    }

    records.erase(std::remove(records.begin(), records.end(), nullptr), records.end());
    return true;
}

// Writes a quarter-turned copy of the source rectangle at the record's left and top: with a 3-wide
// source, source (left+j, top+i) goes to page (record.left+i, record.top+2-j). Pixels outside
// either texture are skipped.
void TTextureAtlasData::CopyTurned(TTextureImageInfo& record, const TRect& source, TSurfaceTexture& page)
{
    TTexture& from = *record.source;
    const int32_t fromWidth = from.GetWidth();
    const int32_t fromHeight = from.GetHeight();
    const int32_t pageWidth = page.GetWidth();
    const int32_t pageHeight = page.GetHeight();
    TColor32* in = nullptr;
    int32_t inPitch = 0;
    if (!from.Lock(&in, &inPitch, TTexture::kLockReadOnly))
    {
        return;
    }
    TColor32* out = nullptr;
    int32_t outPitch = 0;
    // The source is already locked here, so it is unlocked again when the page lock fails.
    if (!page.Lock(&out, &outPitch, TTexture::kLockReadWrite))
    {
        from.Unlock();
        return;
    }
    // 64-bit values keep the sums and row offsets from overflowing 32 bits.
    const int64_t columns = source.Width();
    const int64_t rows = source.Height();
    // The source's top row becomes the region's left column, read from the bottom up.
    for (int64_t i = 0; i < rows; ++i)
    {
        const int64_t sy = source.top + i;
        const int64_t px = record.left + i;
        if (sy < 0 || sy >= fromHeight || px < 0 || px >= pageWidth)
        {
            continue;
        }
        for (int64_t j = 0; j < columns; ++j)
        {
            const int64_t sx = source.left + j;
            const int64_t py = record.top + columns - 1 - j;
            if (sx < 0 || sx >= fromWidth || py < 0 || py >= pageHeight)
            {
                continue;
            }
            out[py * outPitch + px] = in[sy * inPitch + sx];
        }
    }
    page.Unlock();
    from.Unlock();
}

// ---------------------------------------------------------------------------------------------
// Atlas.

TTextureAtlas::TTextureAtlas() : mData(std::make_unique<TTextureAtlasData>()) {}

// Removes the name Create generates for an unnamed atlas.
TTextureAtlas::~TTextureAtlas()
{
    if (TAssetManager* manager = TAssetManager::Get())
    {
        manager->RemoveAsset(GeneratedName(this));
    }
    // Taking buildMutex waits for a running Process to finish before the data is cleared.
    TMutexLock lock(mData->buildMutex);
    mData->records.clear();
    // Pages and regions unregister themselves as they go: outside the result mutex.
    std::vector<std::shared_ptr<const std::vector<TColor32>>> copies;
    std::vector<std::shared_ptr<TSurfaceTexture>> pages;
    std::vector<TProxyTexturePtr> regions;
    {
        std::lock_guard<std::mutex> results(mData->resultMutex);
        copies.swap(mData->pageCopies);
        pages.swap(mData->pages);
        regions.swap(mData->regions);
    }
    // Regions go first, then the pages they point into, then the copies.
    regions.clear();
    pages.clear();
    copies.clear();
    mData->texturesToPlace.clear();
    mData->animationsToPlace.clear();
    mData->keptAnimations.clear();
}

KV_DEFINE_KIND(TTextureAtlas, TAsset)

const char* TTextureAtlas::GetClassName() const
{
    return "TTextureAtlas";
}

// Works on a snapshot from GetPages, so the result mutex is not held during each page's call.
void TTextureAtlas::OnDeviceLost()
{
    for (auto& page : GetPages())
    {
        page->OnDeviceLost();
    }
}

// After a device reset each page's pixels are written back from its system-memory copy; a page
// with no copy, a size mismatch or a failed lock keeps what the reset left.
void TTextureAtlas::OnDeviceReset()
{
    std::vector<std::shared_ptr<TSurfaceTexture>> pages;
    std::vector<std::shared_ptr<const std::vector<TColor32>>> copies;
    {
        std::lock_guard<std::mutex> results(mData->resultMutex);
        pages = mData->pages;
        copies = mData->pageCopies;
    }
    for (size_t i = 0; i < pages.size(); ++i)
    {
        TSurfaceTexture& page = *pages[i];
        page.OnDeviceReset();
        // Copies are matched to pages by index.
        if (i >= copies.size() || !copies[i])
        {
            continue;
        }
        const std::vector<TColor32>& copy = *copies[i];
        const int32_t width = page.GetWidth();
        const int32_t height = page.GetHeight();
        if (width <= 0 || height <= 0 || copy.size() != size_t(width) * size_t(height))
        {
            continue;
        }
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        if (!page.Lock(&pixels, &pitch, TTexture::kLockWriteOnly))
        {
            continue;
        }
        if (pixels != nullptr && pitch >= width)
        {
            for (int32_t row = 0; row < height; ++row)
            {
                std::memcpy(pixels + size_t(row) * size_t(pitch), copy.data() + size_t(row) * size_t(width),
                            size_t(width) * sizeof(TColor32));
            }
        }
        page.Unlock();
    }
}

bool TTextureAtlas::Load()
{
    return mData->Process();
}

// 0 before Finish has run or while nothing is counted; afterwards done over total, so 6 of 8 gives
// 0.75.
float TTextureAtlas::GetProgress()
{
    const int32_t total = mData->totalSteps.load(std::memory_order_acquire);
    if (!mData->finished.load(std::memory_order_acquire) || total == 0)
    {
        return 0.0f;
    }
    return float(mData->doneSteps.load(std::memory_order_acquire)) / float(total);
}

// A name is tried as an animation first and loaded as a plain image only when that gives no atlas
// animation; a pending source counts two steps, a loaded one one.
void TTextureAtlas::AddImage(const str& name)
{
    TTexturePtr animation = TTexture::LoadWithOptions(AddNameOptions(name, kAnimationOptions), false);
    if (animation && AsAnimation(animation) != nullptr)
    {
        mData->totalSteps.fetch_add(animation->TAsset::IsPending() ? 2 : 1, std::memory_order_acq_rel);
        mData->animationsToPlace.push_back(std::move(animation));
        return;
    }
    TTexturePtr texture = TTexture::Get(AddNameOptions(name, kSourceOptions));
    if (!texture)
    {
        return;
    }
    mData->totalSteps.fetch_add(texture->TAsset::IsPending() ? 2 : 1, std::memory_order_acq_rel);
    mData->texturesToPlace.push_back(std::move(texture));
}

void TTextureAtlas::AddTexture(const TTexturePtr& texture)
{
    if (!texture)
    {
        return;
    }
    // Counted as in AddImage; animations get their own queue so BuildTextures can turn their
    // frames into records.
    mData->totalSteps.fetch_add(texture->TAsset::IsPending() ? 2 : 1, std::memory_order_acq_rel);
    if (AsAnimation(texture) != nullptr)
    {
        mData->animationsToPlace.push_back(texture);
    }
    else
    {
        mData->texturesToPlace.push_back(texture);
    }
}

void TTextureAtlas::Finish(bool wait)
{
    // Only the first call acts; later calls return at once.
    if (mData->finished.exchange(true, std::memory_order_acq_rel))
    {
        return;
    }
    // With wait, each queued source, and any other private atlas of a queued animation, has
    // finished loading before Requeue.
    if (wait)
    {
        for (const TTexturePtr& texture : mData->texturesToPlace)
        {
            if (texture->TAsset::IsPending())
            {
                texture->TAsset::WaitUntilLoaded();
            }
        }
        for (const TTexturePtr& texture : mData->animationsToPlace)
        {
            if (texture->TAsset::IsPending())
            {
                texture->TAsset::WaitUntilLoaded();
            }
            // The private atlas may be this one, which is built below.
            TAssetPtr atlas = AsAnimation(texture)->GetPrivateAtlas();
            if (atlas && atlas.get() != this && atlas->IsPending())
            {
                atlas->WaitUntilLoaded();
            }
        }
    }
    Requeue(wait);
}

int32_t TTextureAtlas::GetPageCount()
{
    std::lock_guard<std::mutex> results(mData->resultMutex);
    return int32_t(mData->pages.size());
}

std::vector<std::shared_ptr<TSurfaceTexture>> TTextureAtlas::GetPages()
{
    std::lock_guard<std::mutex> results(mData->resultMutex);
    return mData->pages;
}

std::shared_ptr<TSurfaceTexture> TTextureAtlas::GetPage(int32_t index)
{
    std::lock_guard<std::mutex> results(mData->resultMutex);
    if (index < 0 || size_t(index) >= mData->pages.size())
    {
        return nullptr;
    }
    return mData->pages[size_t(index)];
}

std::vector<TProxyTexturePtr> TTextureAtlas::GetRegions()
{
    std::lock_guard<std::mutex> results(mData->resultMutex);
    return mData->regions;
}

std::vector<TColor32> TTextureAtlas::GetPageCopy(int32_t index)
{
    std::lock_guard<std::mutex> results(mData->resultMutex);
    if (index < 0 || size_t(index) >= mData->pageCopies.size())
    {
        return {};
    }
    return mData->pageCopies[size_t(index)] ? *mData->pageCopies[size_t(index)] : std::vector<TColor32>();
}

str TTextureAtlas::GeneratedName(const TTextureAtlas* atlas)
{
    // Named by the atlas's address in hex, so each live atlas gets a distinct name and the
    // destructor can compute it again.
    return str::Format("atlas:%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(atlas)));
}

TTextureAtlasPtr TTextureAtlas::Create(const str& name)
{
    auto atlas = std::make_shared<TTextureAtlas>();
    // Registered with the asset manager only when one exists; otherwise the atlas is returned
    // unregistered.
    const str key = name.IsEmpty() ? GeneratedName(atlas.get()) : name;
    if (TAssetManager* manager = TAssetManager::Get())
    {
        manager->AddAsset(key, atlas, false);
    }
    return atlas;
}

void RegisterTextureAtlasCreator()
{
    // Makes this atlas the one the atlas-creator hook builds; UnregisterTextureAtlasCreator puts
    // null in its place.
    RegisterAtlasCreator([](const str& name) -> TAtlasBuilderPtr { return TTextureAtlas::Create(name); });
}

void UnregisterTextureAtlasCreator()
{
    RegisterAtlasCreator(nullptr);
}

} // namespace KV50
