#pragma once

// A texture made of frames. An animation description (XML, or the older binary ".anm") names a
// frame sheet image and lists the frames; the texture reads both on the loader thread. A texture
// atlas then cuts the frames out of the sheet into atlas pages and registers one region per frame
// under "<name without options>[i]"; the animation links those regions as its frame textures. The
// atlas is private to the animation unless the name has the option "proxyload" (then an asset
// list's shared atlas places the frames). Drawing, sizes and pixel access are those of the current
// frame, which the animation's user chooses. Timelines are read and kept, not played.
//
// Name options: "proxyload" (no private atlas), "keepsurface" (the sheet stays after packing),
// "image=<file>" (the sheet, in the description's folder, whatever the description names), and
// "mask=<image>" (must exist); the rest are handed on to the sheet.

#include "core/rect.h"
#include "core/str.h"
#include "render/animation_description.h"
#include "render/texture.h"
#include "render/texture_atlas.h"
#include "render/texture_tracker.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TiXmlElement;

namespace KV50
{

class TTask;
class TAnimatedTexture;
using TAnimatedTexturePtr = std::shared_ptr<TAnimatedTexture>;

class TAnimatedTexture : public TTexture, public TAtlasAnimation, public TFrameTextureSource
{
public:
    // Use Create: the texture only works inside a shared handle. The current frame is 0.
    explicit TAnimatedTexture(const str& assetName);
    ~TAnimatedTexture() override;

    // --- Kind test: its own token, TTexture's and TAsset's ----------------------------------------
    static const void* ClassId();
    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    // --- Asset ------------------------------------------------------------------------------------
    // Nothing: the sheet and the atlas pages handle the device.
    void OnDeviceLost() override;
    void OnDeviceReset() override;
    // ReadDescription, then LoadSheet (loader thread).
    bool Load() override;

    // --- Texture: the current frame's ------------------------------------------------------------
    // Draws the current frame's region: without TDrawSpec::kUseOrigin the frame's registration
    // point becomes the origin; the frame's transform acts before the request's; alphas multiply.
    // Nothing for frame -1 or before the regions are linked.
    void Draw(const TDrawSpec* request) override;
    // As TTexture::DrawAt; the frame's region tests for the 2D block.
    void DrawAt(float x, float y, float alpha = 1.0f, float scale = 1.0f, float angle = 0.0f,
                int32_t flags = 0) override;
    void CopyTo(int32_t x, int32_t y, const TRect* source, TTexturePtr destination) override;
    // The kept sheet's when there is one, else the current frame's region's (which refuses).
    bool Lock(TColor32** pixels, int32_t* pitch, int32_t mode) override;
    void Unlock() override;
    bool IsLocked() override;
    // Waits while pending; the current frame's size, 0 for none.
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    // The name it was created with, options included.
    str GetName() override;
    // The sheet's answers; without a sheet false, and for HasAlpha the sheet's alpha recorded at
    // load.
    bool IsSlow() override;
    bool IsRenderTarget() override;
    bool HasAlpha() override;
    void Clear() override;
    bool Save(const str& fileName, float quality) override;
    // No mapping of its own: the regions have theirs.
    bool GetUVRect(float rect[4], bool* rotated) override;

    // --- Frames (wait for the load while pending) --------------------------------------------------
    int32_t GetFrameCount() override;
    // Ignores index < -1 and index >= the frame count; -1 shows nothing.
    void SetFrame(int32_t index);
    int32_t GetCurrentFrame() const { return mCurrentFrame.load(std::memory_order_acquire); }
    // (x, y, x + w, y + h) of the frame in the sheet; (0, 0, 0, 0) outside 0 .. count - 1.
    TRect GetFrameRect(int32_t index) override;
    // The frame's registration point; (0, 0) outside 0 .. count - 1.
    void GetFrameRegistration(int32_t index, int32_t* x, int32_t* y);
    // The region of the current frame, after WaitForAnimation; empty when there is none.
    TTexturePtr GetCurrentFrameTexture() override;
    // Region of frame i as linked (empty when missing).
    TTexturePtr GetFrameTexture(int32_t index);
    // Waits for the animation's load, then for its private atlas's build.
    void WaitForAnimation();

    // --- What the atlas asks ---------------------------------------------------------------------
    TTexturePtr GetFrameSheet() override;
    bool KeepsFrameSheet() override;
    void DropFrameSheet() override;
    TAssetPtr GetPrivateAtlas() override;
    // Links frame i to the texture registered under StripQuery(name) + "[i]".
    void RebuildFrames() override;

    // --- Reading (loader thread) ---------------------------------------------------------------------
    // Finds the description file for the name (its base without options, else the base + ".xml",
    // else with the setting "animreadoldscript" the base + ".anm"), reads it, sets the folder and the sheet's
    // image and mask names (the overrides win when not empty) followed by the name's options.
    bool ReadDescription(const str& imageOverride, const str& maskOverride);
    bool ReadXmlDescription(const str& path);
    // Only read with the setting "animreadoldscript".
    bool ReadAnmDescription(const str& path);
    TTimelinePtr ReadTimeline(const TiXmlElement& element);
    void MakeDefaultTimeline();
    // Loads the frame sheet (with its mask) from the description's folder, else as named; true at
    // once when frame 0's region is already registered under this name.
    bool LoadSheet();

    // --- The record, as read (ask after the load) ---------------------------------------------
    const TAnimationDescription& GetDescription() const { return mDescription; }
    const TTimelineMap& GetTimelines() const { return mDescription.timelines; }
    // Empty when there is no timeline of that name.
    TTimelinePtr GetTimeline(const str& name) const;
    // Null outside 0 .. count - 1, and while the load runs on another thread.
    const TAnimationFrame* GetFrame(int32_t index) const;
    // The asset name's base (no options) up to and including its last "/" or "\".
    const str& GetFolder() const { return mFolder; }
    // The sheet's image name with the name's options, and its mask name (after the load).
    const str& GetImageName() const { return mImageName; }
    const str& GetMaskName() const { return mMaskName; }
    bool IsProxyLoad() const { return mProxyLoad; }
    // A task of the platform's list that goes with this texture: removed and deleted by the
    // destructor. Nothing of the engine sets one.
    void SetTask(TTask* task);

    // Constructs and registers (with aliases) an animated texture; unless "proxyload", gives it a
    // private atlas that loads it and places its frames (queued, as the priority request with wait).
    static TAnimatedTexturePtr Create(const str& name, bool wait);

private:
    const TAnimationFrame* CurrentFrame() const;
    void WaitWhilePending();
    // The description may be read: loaded (or failed), or on the loader thread that reads it.
    bool IsReadable() const;

    const str mAssetName;
    TAnimationDescription mDescription;
    str mImageName;
    str mMaskName;
    str mFolder;
    // The XML file read last; its name goes into the timeline log lines.
    str mDescriptionPath;
    // "image=" of the name: wins over the description's image.
    str mImageOverride;
    std::atomic<int32_t> mCurrentFrame{0};
    std::atomic<bool> mHasAlpha{false};
    bool mKeepSurface = false;
    bool mProxyLoad = false;
    TTask* mTask = nullptr;

    // The sheet, the frame textures and the atlas handle change on the loader thread (packing)
    // while the main thread may ask for them.
    mutable std::mutex mHandles;
    // The private atlas holds the animation until it has placed the frames, so the animation
    // holds it only weakly until then; the loader's queue keeps it alive meanwhile. Afterwards
    // the animation keeps it (its page copies restore the frames after a device reset).
    std::weak_ptr<TTextureAtlas> mAtlasToBuild;
    TTextureAtlasPtr mAtlas;
    TTexturePtr mSheet;
    std::vector<TTexturePtr> mFrameTextures;
};

// The description file for an animation name: the lower-cased base (text before "?") with ".xml"
// appended unless it ends in ".xml" (or is an existing ".anm" file), followed by the query; empty
// when that file does not exist.
str ResolveAnimationName(const str& name);

// TTexture::LoadWithOptions: the animation registered under exactly the name, else a new one
// (TAnimatedTexture::Create, waited for with wait). Empty when no description exists for the name
// or its "mask=" image does not.
TTexturePtr LoadAnimatedTexture(const str& name, bool wait);

// Hands TTexture::LoadWithOptions to LoadAnimatedTexture and registers the description extensions
// ("xml", "anm") with the asset manager's creator table. Called at start-up and by the tests.
void RegisterAnimatedTextureCreators();
// Takes them back (the program's teardown).
void UnregisterAnimatedTextureCreators();

} // namespace KV50
