#pragma once

// Packs many small images into a few large textures (pages) so that a screen's images need fewer
// device textures. Images and animations are added on the main thread; the whole build (loading
// the sources, packing, copying pixels, making one region texture per image) runs on the loader
// thread as the atlas's Load. Afterwards every packed image is a region (TProxyTexture) registered
// under the image's name, so the rest of the program finds it by the usual name lookups. Animation
// frames become regions named after the animation and the frame index ("anims/walk.xml[3]").
// Every page is also kept as a copy in system memory, which restores it after a device reset.

#include "core/asset.h"
#include "core/atlas_hooks.h"
#include "core/color.h"
#include "core/rect.h"
#include "core/str.h"
#include "core/thread.h"
#include "render/proxy_texture.h"
#include "render/rect_packer.h"
#include "render/texture.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace KV50
{

class TSurfaceTexture;
class TTextureAtlas;
using TTextureAtlasPtr = std::shared_ptr<TTextureAtlas>;

// What the atlas asks of an animated texture whose frames it places. The animated texture kind
// implements it besides TTexture; the atlas finds it with a checked cast.
class TAtlasAnimation
{
public:
    virtual ~TAtlasAnimation() = default;
    virtual int32_t GetFrameCount() = 0;
    // Frame i's rectangle (left, top, right, bottom) in the frame sheet.
    virtual TRect GetFrameRect(int32_t index) = 0;
    // The sheet the frames are cut from; empty once dropped.
    virtual TTexturePtr GetFrameSheet() = 0;
    // Loaded with "keepsurface": the sheet stays after the frames were packed.
    virtual bool KeepsFrameSheet() = 0;
    // The animation lets go of its sheet (handed to the main thread by the atlas).
    virtual void DropFrameSheet() = 0;
    // The animation's private atlas; empty when it was loaded with "proxyload".
    virtual TAssetPtr GetPrivateAtlas() = 0;
    // Links the frame textures to the regions "<name without options>[i]" now registered.
    virtual void RebuildFrames() = 0;
};

// An image to place: its placement on the page (TImageInfo), its source texture and the rectangle
// of the source to copy (a right of 0 means the whole source), and the name its region gets.
class TTextureImageInfo : public TImageInfo
{
public:
    TTextureImageInfo() = default;
    ~TTextureImageInfo() override = default;

    TTexturePtr source;
    int32_t sourceLeft = 0;
    int32_t sourceTop = 0;
    int32_t sourceRight = 0;
    int32_t sourceBottom = 0;
    str name;
};

// The build data of an atlas. The build runs on the loader thread under the build mutex.
class TTextureAtlasData
{
public:
    // First and largest page sizes.
    static constexpr int32_t kFirstPageWidth = 128;
    static constexpr int32_t kFirstPageHeight = 64;
    // Failed page creations retried before the build gives up.
    static constexpr int32_t kMaxPageRetries = 100;

    TTextureAtlasData();
    ~TTextureAtlasData();
    TTextureAtlasData(const TTextureAtlasData&) = delete;
    TTextureAtlasData& operator=(const TTextureAtlasData&) = delete;

    // The whole build: image records from the sources, pages until every record is placed, then
    // the animations linked to their regions. False when the loader is stopping or a page cannot
    // be made.
    bool Process();
    // Loads pending sources and makes one image record per texture and per animation frame.
    void BuildTextures();
    // Places as many remaining records as fit on one new page (128 x 64 growing up to
    // 2048 x 2048), copies their pixels and makes their regions. Records larger than a page are
    // dropped with a log line. False when no page could be created.
    bool PackPage();

    // True when the loader thread has been asked to stop.
    static bool IsStopping();

    // Filled on the main thread before the build, then owned by the build.
    std::deque<TTexturePtr> texturesToPlace;
    std::deque<TTexturePtr> animationsToPlace;
    std::vector<TTexturePtr> keptAnimations;
    std::vector<std::unique_ptr<TTextureImageInfo>> records;
    // What the build made; grown by the build under the result mutex, which the device hooks and
    // the inspection take too.
    std::vector<TProxyTexturePtr> regions;
    std::vector<std::shared_ptr<TSurfaceTexture>> pages;
    // One per page: width x height pixels, rows top to bottom. Shared so that a device reset can
    // use them without holding the result mutex.
    std::vector<std::shared_ptr<const std::vector<TColor32>>> pageCopies;
    // Held for the whole build and by the destructor.
    TMutex buildMutex;
    // Guards only the three lists above and is never held while anything else is taken: the device
    // walks call the atlas under the asset mutex, the build registers regions (asset mutex) under
    // the build mutex, and pages take the renderer mutex.
    std::mutex resultMutex;
    std::atomic<int32_t> totalSteps{0};
    std::atomic<int32_t> doneSteps{0};
    std::atomic<bool> finished{false};

private:
    // The done steps grow by `amount` while they are below total - margin.
    void Advance(int32_t amount, int32_t margin);
    // Copies a record that lies turned on the page, pixel by pixel.
    void CopyTurned(TTextureImageInfo& record, const TRect& source, TSurfaceTexture& page);
    // Drops the source's handle on the main thread.
    static void ReleaseSource(const TTexturePtr& texture);
};

class TTextureAtlas : public TAsset, public TAtlasBuilder
{
public:
    // Use Create: an atlas only works inside a shared handle.
    TTextureAtlas();
    // Removes its generated name from the asset manager, then frees the build data under the
    // build mutex.
    ~TTextureAtlas() override;

    // --- Kind test ------------------------------------------------------------------------------
    static const void* ClassId();
    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    // --- Asset ----------------------------------------------------------------------------------
    // Every page's device objects go.
    void OnDeviceLost() override;
    // Every page is restored and gets its saved pixels back.
    void OnDeviceReset() override;
    // The build (loader thread).
    bool Load() override;
    // Done steps / total steps once Finish has run and the total is not 0; else 0.
    virtual float GetProgress();

    // --- Adding (main thread, before Finish) ----------------------------------------------------
    // The animation of the name ("proxyload": its frames are placed here), else the image of the
    // name ("slow": only copied, never drawn). A name that is neither adds nothing.
    void AddImage(const str& name) override;
    // A texture that exists already: an animation's frames or a plain texture.
    void AddTexture(const TTexturePtr& texture);
    // Ends the adding phase and queues the build, as the loader's priority request with wait (which
    // first waits for the sources to load). Only the first call does anything.
    void Finish(bool wait) override;

    // --- Inspection (any time; they take the result mutex) --------------------------------------
    int32_t GetPageCount();
    std::vector<std::shared_ptr<TSurfaceTexture>> GetPages();
    std::shared_ptr<TSurfaceTexture> GetPage(int32_t index);
    std::vector<TProxyTexturePtr> GetRegions();
    std::vector<TColor32> GetPageCopy(int32_t index);
    int32_t GetTotalSteps() const { return mData->totalSteps.load(std::memory_order_acquire); }
    int32_t GetDoneSteps() const { return mData->doneSteps.load(std::memory_order_acquire); }
    bool IsFinished() const { return mData->finished.load(std::memory_order_acquire); }
    TTextureAtlasData& GetData() { return *mData; }

    // A new, empty atlas registered under the name (without aliases); an empty name becomes
    // GeneratedName of the atlas.
    static TTextureAtlasPtr Create(const str& name);
    // "atlas:" and the atlas's address in lower-case hexadecimal.
    static str GeneratedName(const TTextureAtlas* atlas);

private:
    std::unique_ptr<TTextureAtlasData> mData;
};

// Lets asset lists build their atlas groups with TTextureAtlas (RegisterAtlasCreator). Called at
// start-up and by the tests.
void RegisterTextureAtlasCreator();
void UnregisterTextureAtlasCreator();

} // namespace KV50
