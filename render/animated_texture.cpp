/*
 * Plays a frame animation as a texture. A description file (XML, or the older .anm format when
 * that setting is on) gives the frames, the timelines and the sheet image, which LoadSheet opens
 * through TSurfaceTexture. RebuildFrames collects per-frame textures from the asset manager, found
 * under the animation name plus "[i]". Drawing and most texture calls go to the current frame's
 * texture or, while it is held, to the sheet. The sheet, the frame textures and the atlas handles
 * are swapped under mHandles, and the description is read only once loading is done or on the
 * loader thread.
 */
#include "render/animated_texture.h"

#include "core/asset_manager.h"
#include "core/class_kind.h"
#include "core/file.h"
#include "core/loader.h"
#include "core/program_link.h"
#include "core/settings.h"
#include "core/task.h"
#include "render/surface_texture.h"

#include <cstring>
#include <strings.h>
#include <utility>

namespace KV50
{

namespace
{

str FrameTextureName(const str& animationName, int32_t index)
{
    // Example: "fire.xml?keepsurface" and 2 give "fire.xml[2]"; options never enter frame names.
    return StripQuery(animationName) + str::Format("[%d]", index);
}

bool EndsWithNoCase(const str& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    const size_t have = size_t(text.ByteLength());
    return have >= length && strcasecmp(text.CStr() + (have - length), suffix) == 0;
}

bool ContainsNoCase(const str& text, const char* part)
{
    return text.Find(str(part), kFindNoCase) >= 0;
}

// The text up to and including the last "/" or "\" ("" without one).
str FolderOf(const str& path)
{
    const char* text = path.CStr();
    int end = path.ByteLength();
    // Example: "anims\walk.xml" gives "anims\"; a bare "walk.xml" gives "".
    while (end > 0 && text[end - 1] != '/' && text[end - 1] != '\\')
    {
        --end;
    }
    return str::FromChars(text, end);
}

// The text from the first "?" on ("" without one).
str QueryOf(const str& name)
{
    const char* text = name.CStr();
    const char* query = std::strchr(text, '?');
    return query != nullptr ? str(query) : str();
}

} // namespace

// ---------------------------------------------------------------------------------------------

TAnimatedTexture::TAnimatedTexture(const str& assetName) : mAssetName(assetName) {}

TAnimatedTexture::~TAnimatedTexture()
{
    // The texture owns its task: the task leaves the program's task list, when there is a program,
    // and is then deleted.
    if (mTask != nullptr)
    {
        if (TProgramLink* program = GetProgramLink())
        {
            program->GetTaskList().Remove(mTask);
        }
        delete mTask;
    }
}

KV_DEFINE_KIND(TAnimatedTexture, TTexture)

const char* TAnimatedTexture::GetClassName() const
{
    return "TAnimatedTexture";
}

void TAnimatedTexture::OnDeviceLost() {}

void TAnimatedTexture::OnDeviceReset() {}

bool TAnimatedTexture::Load()
{
    // The description is read first because it names the sheet image; no mask override is passed
    // here.
    return ReadDescription(mImageOverride, str()) && LoadSheet();
}

// ---- Texture ----------------------------------------------------------------------------------

void TAnimatedTexture::WaitWhilePending()
{
    if (TAsset::IsPending())
    {
        TAsset::WaitUntilLoaded();
    }
}

void TAnimatedTexture::WaitForAnimation()
{
    // Waits for this texture, then for the atlas that places its frames; once the atlas is gone,
    // only the first wait applies.
    WaitWhilePending();
    TAssetPtr atlas = GetPrivateAtlas();
    if (atlas && atlas->IsPending())
    {
        atlas->WaitUntilLoaded();
    }
}

bool TAnimatedTexture::IsReadable() const
{
    if (!TAsset::IsPending())
    {
        return true;
    }
    TLoader* loader = TLoader::Get();
    // While loading is pending, only the loader thread may read the description, or any thread
    // when there is no loader.
    return loader == nullptr || loader->IsLoaderThread();
}

const TAnimationFrame* TAnimatedTexture::GetFrame(int32_t index) const
{
    if (!IsReadable() || index < 0 || index >= mDescription.GetFrameCount())
    {
        return nullptr;
    }
    return &mDescription.frames[size_t(index)];
}

const TAnimationFrame* TAnimatedTexture::CurrentFrame() const
{
    return GetFrame(GetCurrentFrame());
}

TTexturePtr TAnimatedTexture::GetFrameTexture(int32_t index)
{
    std::lock_guard<std::mutex> lock(mHandles);
    // -1, the "no frame" index, and indices past the collected textures both give null. The lock
    // is needed because RebuildFrames swaps the vector.
    if (index < 0 || size_t(index) >= mFrameTextures.size())
    {
        return nullptr;
    }
    return mFrameTextures[size_t(index)];
}

TTexturePtr TAnimatedTexture::GetCurrentFrameTexture()
{
    WaitForAnimation();
    return GetFrameTexture(GetCurrentFrame());
}

void TAnimatedTexture::Draw(const TDrawSpec* request)
{
    // -1 means no frame is chosen, and this early test skips the wait for loading. The index is
    // read again after waiting, and that second value is the one drawn.
    if (request == nullptr || GetCurrentFrame() == -1)
    {
        return;
    }
    WaitForAnimation();
    const int32_t index = GetCurrentFrame();
    const TAnimationFrame* frame = GetFrame(index);
    TTexturePtr texture = GetFrameTexture(index);
    if (frame == nullptr || !texture)
    {
        return;
    }
    TDrawSpec spec = *request;
    // A caller's explicit origin wins; otherwise the frame's registration point becomes the
    // origin.
    if ((request->flags & TDrawSpec::kUseOrigin) == 0)
    {
        spec.flags |= TDrawSpec::kUseOrigin;
        spec.origin = TVec2(float(frame->regX), float(frame->regY));
    }
    if (frame->HasTransform())
    {
        // Row vectors: the frame's transform acts first.
        spec.transform = TMat3::Multiply(frame->GetTransform(), spec.transform);
    }
    // Alphas multiply: frame alpha 0.5 with a request alpha of 0.8 draws at 0.4.
    spec.alpha = frame->alpha * spec.alpha;
    texture->Draw(&spec);
}

void TAnimatedTexture::DrawAt(float x, float y, float alpha, float scale, float angle, int32_t flags)
{
    TDrawSpec request(TVec2(x, y), alpha, scale, flags);
    // The angle goes into the spec's transform, and Draw then puts the frame's own transform in
    // front of it.
    request.transform.Rotate(angle);
    Draw(&request);
}

void TAnimatedTexture::CopyTo(int32_t x, int32_t y, const TRect* source, TTexturePtr destination)
{
    if (TTexturePtr frame = GetCurrentFrameTexture())
    {
        frame->CopyTo(x, y, source, std::move(destination));
    }
}

bool TAnimatedTexture::Lock(TColor32** pixels, int32_t* pitch, int32_t mode)
{
    // Pixel access prefers the whole sheet while it is held and falls back to the current frame's
    // texture after DropFrameSheet. Unlock, Clear and Save follow the same order, so a Lock and
    // its Unlock reach the same texture only if the sheet is not dropped between them.
    if (TTexturePtr sheet = GetFrameSheet())
    {
        return sheet->Lock(pixels, pitch, mode);
    }
    if (TTexturePtr frame = GetFrameTexture(GetCurrentFrame()))
    {
        return frame->Lock(pixels, pitch, mode);
    }
    return false;
}

void TAnimatedTexture::Unlock()
{
    if (TTexturePtr sheet = GetFrameSheet())
    {
        sheet->Unlock();
    }
    else if (TTexturePtr frame = GetFrameTexture(GetCurrentFrame()))
    {
        frame->Unlock();
    }
}

bool TAnimatedTexture::IsLocked()
{
    // Always false, whether or not a Lock on the sheet or a frame succeeded.
    return false;
}

int32_t TAnimatedTexture::GetWidth()
{
    // The size is that of the current frame, not of the sheet; with no frame chosen it is 0.
    WaitWhilePending();
    const TAnimationFrame* frame = CurrentFrame();
    return frame != nullptr ? frame->w : 0;
}

int32_t TAnimatedTexture::GetHeight()
{
    WaitWhilePending();
    const TAnimationFrame* frame = CurrentFrame();
    return frame != nullptr ? frame->h : 0;
}

str TAnimatedTexture::GetName()
{
    return mAssetName;
}

bool TAnimatedTexture::IsSlow()
{
    TTexturePtr sheet = GetFrameSheet();
    return sheet && sheet->IsSlow();
}

bool TAnimatedTexture::IsRenderTarget()
{
    TTexturePtr sheet = GetFrameSheet();
    return sheet && sheet->IsRenderTarget();
}

bool TAnimatedTexture::HasAlpha()
{
    if (TTexturePtr sheet = GetFrameSheet())
    {
        return sheet->HasAlpha();
    }
    // Without the sheet, this is the value recorded when the sheet was loaded, so the answer
    // survives DropFrameSheet.
    return mHasAlpha.load(std::memory_order_acquire);
}

void TAnimatedTexture::Clear()
{
    if (TTexturePtr sheet = GetFrameSheet())
    {
        sheet->Clear();
    }
    else if (TTexturePtr frame = GetFrameTexture(GetCurrentFrame()))
    {
        frame->Clear();
    }
}

bool TAnimatedTexture::Save(const str& fileName, float quality)
{
    if (TTexturePtr sheet = GetFrameSheet())
    {
        return sheet->Save(fileName, quality);
    }
    if (TTexturePtr frame = GetFrameTexture(GetCurrentFrame()))
    {
        return frame->Save(fileName, quality);
    }
    return false;
}

bool TAnimatedTexture::GetUVRect(float[4], bool*)
{
    // Always false, and both outputs are left untouched.
    return false;
}

// ---- Frames ------------------------------------------------------------------------------------

int32_t TAnimatedTexture::GetFrameCount()
{
    WaitWhilePending();
    return IsReadable() ? mDescription.GetFrameCount() : 0;
}

void TAnimatedTexture::SetFrame(int32_t index)
{
    WaitWhilePending();
    // -1 is accepted and clears the frame; any other index outside the frames is ignored. Example:
    // with 10 frames, 9 is set, while 10 leaves the current frame as it was.
    if (index < -1 || index >= (IsReadable() ? mDescription.GetFrameCount() : 0))
    {
        return;
    }
    mCurrentFrame.store(index, std::memory_order_release);
}

TRect TAnimatedTexture::GetFrameRect(int32_t index)
{
    WaitWhilePending();
    const TAnimationFrame* frame = GetFrame(index);
    return frame != nullptr ? frame->GetRect() : TRect();
}

void TAnimatedTexture::GetFrameRegistration(int32_t index, int32_t* x, int32_t* y)
{
    WaitWhilePending();
    const TAnimationFrame* frame = GetFrame(index);
    // A null output is skipped; an unknown frame gives (0, 0).
    if (x != nullptr)
    {
        *x = frame != nullptr ? frame->regX : 0;
    }
    if (y != nullptr)
    {
        *y = frame != nullptr ? frame->regY : 0;
    }
}

TTimelinePtr TAnimatedTexture::GetTimeline(const str& name) const
{
    auto found = mDescription.timelines.find(name);
    return found != mDescription.timelines.end() ? found->second : nullptr;
}

// ---- What the atlas asks -------------------------------------------------------------------------

TTexturePtr TAnimatedTexture::GetFrameSheet()
{
    std::lock_guard<std::mutex> lock(mHandles);
    return mSheet;
}

bool TAnimatedTexture::KeepsFrameSheet()
{
    // Set from the "keepsurface" option in Create.
    return mKeepSurface;
}

void TAnimatedTexture::DropFrameSheet()
{
    // The caller holds the sheet too and decides on which thread its last handle goes.
    std::lock_guard<std::mutex> lock(mHandles);
    mSheet.reset();
}

TAssetPtr TAnimatedTexture::GetPrivateAtlas()
{
    std::lock_guard<std::mutex> lock(mHandles);
    // The strong handle exists only after RebuildFrames. Before that the atlas is held weakly, and
    // this returns null once the atlas is gone.
    if (mAtlas)
    {
        return mAtlas;
    }
    return mAtlasToBuild.lock();
}

void TAnimatedTexture::RebuildFrames()
{
    // Frame textures are looked up outside the lock and swapped in all at once, so readers see
    // either the old list or the new one.
    const int32_t count = mDescription.GetFrameCount();
    std::vector<TTexturePtr> frames;
    frames.reserve(size_t(count));
    TAssetManager* manager = TAssetManager::Get();
    for (int32_t i = 0; i < count; ++i)
    {
        TAssetPtr asset = manager != nullptr ? manager->GetAsset(FrameTextureName(mAssetName, i)) : nullptr;
        frames.push_back(TAsset::AsTexture(asset));
    }
    std::lock_guard<std::mutex> lock(mHandles);
    mFrameTextures = std::move(frames);
    // The atlas has let go of this animation: holding it now makes no cycle.
    if (!mAtlas)
    {
        mAtlas = mAtlasToBuild.lock();
    }
}

// ---- Reading -------------------------------------------------------------------------------------

bool TAnimatedTexture::ReadDescription(const str& imageOverride, const str& maskOverride)
{
    const str base = StripQuery(mAssetName);
    const str options = QueryOf(mAssetName);
    // Example: "fire?keepsurface" tries "fire", then "fire.xml", then "fire.anm", the last only
    // with the "animreadoldscript" setting.
    const bool oldScripts = IsEnabled("animreadoldscript");

    // The name itself, or the name (without its options) with the extension of a description.
    str path = base;
    if (!FileExists(path))
    {
        path = base + ".xml";
        if (!FileExists(path))
        {
            if (!oldScripts)
            {
                return false;
            }
            path = base + ".anm";
            if (!FileExists(path))
            {
                return false;
            }
        }
    }

    bool ok = false;
    // The format is chosen by ".xml" or ".anm" anywhere in the path, case ignored; a path found
    // under its own name that contains neither fails.
    if (ContainsNoCase(path, ".xml"))
    {
        ok = ReadXmlDescription(path);
    }
    else if (oldScripts && ContainsNoCase(path, ".anm"))
    {
        ok = ReadAnmDescription(path);
    }
    if (!ok)
    {
        return false;
    }

    mFolder = FolderOf(base);
    mImageName = imageOverride.IsEmpty() ? mDescription.imageName : imageOverride;
    mMaskName = maskOverride.IsEmpty() ? mDescription.maskName : maskOverride;
    // The animation's options go onto the image name: "fire.png" with "?keepsurface" becomes
    // "fire.png?keepsurface", and LoadSheet passes them on to the sheet.
    mImageName += options;
    return true;
}

bool TAnimatedTexture::ReadXmlDescription(const str& path)
{
    // Kept for ReadTimeline, which reads timelines against this path.
    mDescriptionPath = path;
    return ReadXmlAnimationFile(path, mAssetName, mDescription);
}

bool TAnimatedTexture::ReadAnmDescription(const str& path)
{
    return ReadAnmAnimationFile(path, mDescription);
}

TTimelinePtr TAnimatedTexture::ReadTimeline(const TiXmlElement& element)
{
    return ReadAnimationTimeline(element, mDescriptionPath);
}

void TAnimatedTexture::MakeDefaultTimeline()
{
    MakeDefaultAnimationTimeline(mDescription);
}

bool TAnimatedTexture::LoadSheet()
{
    if (TAssetManager* manager = TAssetManager::Get())
    {
        // If a frame 0 texture is already registered under the asset name, no sheet is loaded.
        if (manager->GetAsset(GetName() + "[0]"))
        {
            return true;
        }
    }

    const str image = StripQuery(mImageName);
    const str query = QueryOf(mImageName);
    // Example: query "?keepsurface" becomes ",keepsurface", so with folder "anims/" the sheet
    // loads as "anims/fire.png?noqueue,keepsurface".
    const str options = query.IsEmpty() ? str() : "," + query.Mid(1);

    TTexturePtr sheet;
    if (!mMaskName.IsEmpty())
    {
        // A masked sheet adds the alpha option. The image is tried in the description's folder
        // first, then as named.
        sheet = TSurfaceTexture::LoadMasked(mFolder + image + "?alpha,noqueue" + options, mFolder + mMaskName,
                                            false);
        if (!sheet)
        {
            sheet = TSurfaceTexture::LoadMasked(image + "?alpha,noqueue" + options, mMaskName, false);
        }
    }
    else
    {
        sheet = TSurfaceTexture::LoadByName(mFolder + image + "?noqueue" + options, false);
        if (!sheet)
        {
            sheet = TSurfaceTexture::LoadByName(image + "?noqueue" + options, false);
        }
    }
    if (!sheet)
    {
        return false;
    }
    // The sheet is loaded here, on the calling thread, and its state is set either way, so later
    // users see the outcome.
    if (!sheet->IsLoaded())
    {
        if (!sheet->Load())
        {
            sheet->SetLoadState(kAssetFailed);
            return false;
        }
        sheet->SetLoadState(kAssetLoaded);
    }
    // Recorded before the sheet is published, so HasAlpha still has an answer after the sheet is
    // dropped.
    mHasAlpha.store(sheet->HasAlpha(), std::memory_order_release);
    std::lock_guard<std::mutex> lock(mHandles);
    mSheet = std::move(sheet);
    return true;
}

void TAnimatedTexture::SetTask(TTask* task)
{
    // Setting the same task again changes nothing; a different task replaces the old one, which is
    // removed and deleted as in the destructor.
    if (mTask != nullptr && mTask != task)
    {
        if (TProgramLink* program = GetProgramLink())
        {
            program->GetTaskList().Remove(mTask);
        }
        delete mTask;
    }
    mTask = task;
}

// ---- Making --------------------------------------------------------------------------------------

TAnimatedTexturePtr TAnimatedTexture::Create(const str& name, bool wait)
{
    auto texture = std::make_shared<TAnimatedTexture>(name);
    if (TAssetManager* manager = TAssetManager::Get())
    {
        // Registered before anything else, so another lookup of the name finds this texture while
        // it loads.
        manager->AddAsset(name, texture, true);
    }
    texture->mKeepSurface = HasTextureOption(name, "keepsurface");
    texture->mProxyLoad = HasTextureOption(name, "proxyload");
    str image;
    if (GetTextureOptionValue(name, "image=", &image))
    {
        texture->mImageOverride = image;
    }
    if (texture->mProxyLoad)
    {
        // The asset list's shared atlas loads it and places its frames.
        return texture;
    }
    TTextureAtlasPtr atlas = TTextureAtlas::Create(str());
    // Held weakly because the atlas holds the texture after AddTexture; RebuildFrames takes the
    // strong handle once the atlas has let go.
    texture->mAtlasToBuild = atlas;
    atlas->AddTexture(texture);
    atlas->Finish(wait);
    return texture;
}

str ResolveAnimationName(const str& name)
{
    str base = StripQuery(name);
    const str query = QueryOf(name);
    // Only the file part is lowercased; the options keep their case. Example: "Fire?Loop" gives
    // "fire.xml?Loop" when that file exists, else "".
    base.ToLower();
    // An old binary description is named with its extension (the asset manager finds it so).
    if (EndsWithNoCase(base, ".anm") && FileExists(base))
    {
        // Taken whatever the old-scripts setting says; only ReadDescription checks that setting.
        return base + query;
    }
    if (!EndsWithNoCase(base, ".xml"))
    {
        base += ".xml";
    }
    return FileExists(base) ? base + query : str();
}

TTexturePtr LoadAnimatedTexture(const str& name, bool wait)
{
    if (ResolveAnimationName(name).IsEmpty())
    {
        return nullptr;
    }
    if (TAssetManager* manager = TAssetManager::Get())
    {
        // Anything else registered under the name counts as not found.
        if (TAnimatedTexturePtr registered = TAsset::AsKind<TAnimatedTexture>(manager->GetAsset(name)))
        {
            return registered;
        }
    }
    str mask;
    // A mask option that names no image stops the load before any texture is made or registered.
    if (GetTextureOptionValue(name, "mask=", &mask) && ResolveImageName(mask).IsEmpty())
    {
        return nullptr;
    }
    TAnimatedTexturePtr texture = TAnimatedTexture::Create(name, wait);
    if (wait)
    {
        texture->WaitForAnimation();
    }
    return texture;
}

namespace
{
const char* const kDescriptionExtensions[] = {"xml", "anm"};
}

void RegisterAnimatedTextureCreators()
{
    // Read, change, write back: the other creator entries stay as they were.
    TTextureCreators creators = GetTextureCreators();
    creators.loadWithOptions = [](const str& name, bool wait) -> TTexturePtr
    { return LoadAnimatedTexture(name, wait); };
    SetTextureCreators(creators);
    for (const char* extension : kDescriptionExtensions)
    {
        // Each extension's asset creator goes through TTexture::LoadWithOptions rather than
        // straight to LoadAnimatedTexture.
        RegisterAssetCreator(extension,
                             [](const str& path, bool wait) -> TAssetPtr
                             { return TTexture::LoadWithOptions(path, wait); });
    }
}

void UnregisterAnimatedTextureCreators()
{
    TTextureCreators creators = GetTextureCreators();
    // Clears only the animated loader entry, then removes both extension creators.
    creators.loadWithOptions = nullptr;
    SetTextureCreators(creators);
    for (const char* extension : kDescriptionExtensions)
        UnregisterAssetCreator(extension);
}

} // namespace KV50
