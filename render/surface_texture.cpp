/*
 * Turns image files and blank sizes into textures. LoadImageInto splits a name at '?', applies its
 * options to the data's flags, reads a PNG, JPEG or JPEG-2000 image, puts an optional mask's red
 * channel into its alpha, checks the size limit, then creates and fills the texture data. Load
 * runs it and updates the UV scale. Device loss and reset either requeue the load or set mRecover,
 * which RecoverDeviceTexture acts on from the main thread. Lock holds the renderer mutex until
 * Unlock, and the static makers register textures with the asset manager.
 */
#include "render/surface_texture.h"

#include "core/asset_manager.h"
#include "core/class_kind.h"
#include "core/file.h"
#include "core/loader.h"
#include "core/log.h"
#include "core/renderer_hooks.h"
#include "core/settings.h"
#include "core/str_format.h"
#include "core/thread.h"
#include "core/thread_tag.h"
#include "render/effect.h"
#include "render/image_codec.h"
#include "render/renderer.h"
#include "render/vertex_array.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

namespace KV50
{
namespace
{

// A plain substring test anywhere in the text, so an extension inside a directory name also
// matches.
bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// The main thread is the one that took tag 0; the loader thread never counts, whatever its tag.
bool IsMainThread()
{
    TLoader* loader = TLoader::Get();
    if (loader != nullptr && loader->IsLoaderThread())
    {
        return false;
    }
    // Tag 0 is treated as the main thread once the loader thread has been ruled out.
    return CurrentThreadTag() == 0;
}

// The options of a texture name, read into the data's flags in the order that keeps "noalpha"
// from also counting as "alpha". Words inside a mask name count too.
void ApplyNameOptions(const std::string& options, TTextureData& data, bool& noAlpha, bool& hasMask,
                      std::string& mask)
{
    // "simple" has the same effect as "slow".
    if (Contains(options, "slow") || Contains(options, "simple"))
    {
        data.SetFlag(TTextureData::kSlow, true);
    }
    // Clearing kAlphaFromFile stops the PNG and JPEG-2000 branches from later replacing kAlpha
    // with the file's own alpha.
    if (Contains(options, "noalpha"))
    {
        data.SetFlag(TTextureData::kAlpha, false);
        data.SetFlag(TTextureData::kAlphaFromFile, false);
        noAlpha = true;
    }
    else if (Contains(options, "alpha"))
    {
        data.SetFlag(TTextureData::kAlpha, true);
        data.SetFlag(TTextureData::kAlphaFromFile, false);
    }
    if (Contains(options, "mipmap"))
    {
        data.SetFlag(TTextureData::kMipmap, true);
    }
    // A mask option runs to the next ',' or '?' or to the end, and it overrides any mask argument.
    // For example, "?alpha,mask=m.png,mipmap" gives "m.png". Because this runs after the "noalpha"
    // test, "noalpha,mask=x" ends with kAlpha set while noAlpha stays true.
    size_t at = options.find("mask=");
    if (at != std::string::npos)
    {
        data.SetFlag(TTextureData::kAlpha, true);
        data.SetFlag(TTextureData::kAlphaFromFile, false);
        hasMask = true;
        size_t start = at + std::strlen("mask=");
        size_t end = options.find_first_of(",?", start);
        mask = options.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
}

// A decoded image and the reader whose release frees it.
struct TImage
{
    // Owned buffer from an image reader. It must be freed through ReleaseImagePixels with the same
    // file name, because that name picks which reader's release is used.
    TColor32* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::string file;

    void Release()
    {
        if (pixels != nullptr)
        {
            ReleaseImagePixels(pixels, file.c_str());
        }
        // Nulled so a second Release does nothing.
        pixels = nullptr;
    }
};

// A mask of another kind is not read: it counts as a 0 x 0 image.
bool ReadMask(const std::string& file, TImage& mask)
{
    mask.file = file;
    if (Contains(file, ".png"))
    {
        return ReadPngImage(file.c_str(), &mask.pixels, &mask.width, &mask.height, nullptr);
    }
    if (Contains(file, ".jpg"))
    {
        return ReadJpegImage(file.c_str(), &mask.pixels, &mask.width, &mask.height);
    }
    // The caller then merges zero rows and logs the size mismatch.
    return true;
}

// The image's alpha bytes become the mask's red bytes where both images have pixels.
void MergeMask(TImage& image, const TImage& mask, const std::string& name, const std::string& maskArgument)
{
    // Only the overlap of the two images is merged. Pixels outside it keep their own alpha.
    int width = std::min(image.width, mask.width);
    int height = std::min(image.height, mask.height);
    for (int y = 0; y < height; ++y)
    {
        TColor32* row = image.pixels + size_t(y) * size_t(image.width);
        const TColor32* maskRow = mask.pixels + size_t(y) * size_t(mask.width);
        for (int x = 0; x < width; ++x)
        {
            // Red is bits 16 to 23 of the packed value. A mask pixel 0xFF804020 gives red 0x80,
            // which turns an image pixel 0x11223344 into 0x80223344.
            uint32_t red = (maskRow[x].value >> 16) & 0xFFu;
            row[x].value = (row[x].value & 0x00FFFFFFu) | (red << 24);
        }
    }
    // Logged after merging, so a mismatch still yields a partly merged image.
    if (image.width != mask.width || image.height != mask.height)
    {
        LogLine(
            FormatWithStrings("ERROR: Attempting to merge two textures that don't have identical dimensions! "
                              "[%s][%s]",
                              str(name.c_str()), str(maskArgument.c_str())));
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading images.

void ReleaseImagePixels(TColor32* pixels, const char* fileName)
{
    if (pixels == nullptr)
    {
        return;
    }
    // A null name is treated as empty, which falls to the JPEG-2000 release.
    const char* name = fileName != nullptr ? fileName : "";
    if (std::strstr(name, ".png") != nullptr)
    {
        ReleasePngPixels(pixels);
    }
    else if (std::strstr(name, ".jpg") != nullptr)
    {
        ReleaseJpegPixels(pixels);
    }
    else
    {
        // Every name without ".png" or ".jpg" lands here, not only ".jp2".
        ReleaseJp2Pixels(pixels);
    }
}

namespace
{

// LoadTextureImage; deferred reports a device texture the device could not make yet.
bool LoadImageInto(TTextureData* data, const char* name, const char* mask, bool* deferred)
{
    *deferred = false;
    // deferred is set to false before any return, so callers read a defined value even when the
    // load fails.
    if (data == nullptr || name == nullptr)
    {
        return false;
    }
    const std::string fullName = name;
    const std::string maskArgument = mask != nullptr ? mask : "";
    std::string maskName = maskArgument;
    bool hasMask = !maskName.empty();
    bool noAlpha = false;

    // The base is the part before '?' and the options keep the '?'. For example,
    // "ui/btn.png?alpha,mipmap" gives base "ui/btn.png" and options "?alpha,mipmap".
    size_t query = fullName.find('?');
    std::string base = fullName.substr(0, query);
    if (query != std::string::npos)
    {
        ApplyNameOptions(fullName.substr(query), *data, noAlpha, hasMask, maskName);
    }

    std::string resolved = ResolveImageName(str(base.c_str())).CStr();
    // An empty resolution means no image file was found.
    if (resolved.empty())
    {
        return false;
    }
    if (hasMask)
    {
        // The resolved mask path replaces the given one and is what ends up in maskName.
        maskName = ResolveImageName(str(maskName.c_str())).CStr();
        if (maskName.empty())
        {
            return false;
        }
    }

    TImage image;
    image.file = resolved;
    bool read = false;
    // A PVR file hands both names to the data and returns LoadPvr's result directly. It skips the
    // size check and never sets deferred.
    if (Contains(resolved, ".pvr"))
    {
        data->name = str(name);
        data->maskName = str(maskName.c_str());
        return data->LoadPvr(str(resolved.c_str()), str(maskName.c_str()));
    }
    else if (Contains(resolved, ".png"))
    {
        read = ReadPngImage(resolved.c_str(), &image.pixels, &image.width, &image.height, &image.hasAlpha);
        // The file's own alpha counts only while kAlphaFromFile is set, which SetFileName does.
        // Any alpha, noalpha or mask option clears it.
        if (read && data->HasFlag(TTextureData::kAlphaFromFile))
        {
            data->SetFlag(TTextureData::kAlpha, image.hasAlpha);
        }
    }
    else if (Contains(resolved, ".jpg"))
    {
        // A JPEG without a mask looks for a sibling PNG mask, so "art/bg.jpg" tries
        // "art/bg.mask.png".
        std::string stem = resolved.substr(0, resolved.rfind(".jpg"));
        std::string implicitMask = stem + ".mask.png";
        if (!hasMask && FileExistsChars(implicitMask.c_str()))
        {
            data->SetFlag(TTextureData::kAlpha, !noAlpha);
            maskName = implicitMask;
            hasMask = true;
        }
        read = ReadJpegImage(resolved.c_str(), &image.pixels, &image.width, &image.height);
    }
    else if (Contains(resolved, ".jp2"))
    {
        read = ReadJp2Image(resolved.c_str(), &image.pixels, &image.width, &image.height, &image.hasAlpha);
        if (read && data->HasFlag(TTextureData::kAlphaFromFile))
        {
            data->SetFlag(TTextureData::kAlpha, image.hasAlpha);
        }
        // JPEG-2000 pixels are always kept after upload; see keptPixels below.
        data->SetFlag(TTextureData::kKeepSurface, true);
    }
    // Any other extension leaves read false and fails here.
    if (!read)
    {
        image.Release();
        return false;
    }

    TImage maskImage;
    if (hasMask)
    {
        if (!ReadMask(maskName, maskImage))
        {
            maskImage.Release();
            image.Release();
            return false;
        }
        MergeMask(image, maskImage, fullName, maskArgument);
    }

    // An oversized image is accepted only as slow, either named so or made so by "autoslow". Draw
    // skips slow textures.
    int32_t maxSide = GetMaxTextureSize();
    if ((image.width > maxSide || image.height > maxSide) && !data->HasFlag(TTextureData::kSlow))
    {
        if (IsEnabled("autoslow"))
        {
            data->SetFlag(TTextureData::kSlow, true);
        }
        else
        {
            maskImage.Release();
            image.Release();
            return false;
        }
    }

    // Other threads read the names: assign only what changes (a reload passes the same ones).
    if (StrDiffers(data->name, str(name)))
    {
        data->name = str(name);
    }
    if (StrDiffers(data->maskName, str(maskName.c_str())))
    {
        data->maskName = str(maskName.c_str());
    }
    // The image sizes are stored even when Create fails, and the load still returns true in that
    // case.
    bool created = data->Create(image.width, image.height, false);
    data->imageWidth.store(image.width, std::memory_order_release);
    data->imageHeight.store(image.height, std::memory_order_release);
    if (created)
    {
        // No device texture after the upload means the device could not make one yet. Load then
        // sets mRecover.
        data->SetPixels(image.width, image.height, image.pixels);
        *deferred = !data->GetDeviceTexture();
    }
    // Ownership of the pixels moves to keptPixels. Nulling image.pixels keeps the Release below
    // from freeing them.
    if (created && data->HasFlag(TTextureData::kKeepSurface))
    {
        // A reload of a kept-surface texture replaces what it kept.
        if (data->keptPixels != nullptr && data->keptPixels != image.pixels)
        {
            // The earlier buffer is freed under the data's name, so that name has to point to the
            // right reader.
            ReleaseImagePixels(data->keptPixels, data->name.CStr());
        }
        data->keptPixels = image.pixels;
        image.pixels = nullptr;
    }
    image.Release();
    maskImage.Release();
    return true;
}

} // namespace

bool LoadTextureImage(TTextureData* data, const char* name, const char* mask)
{
    bool deferred = false;
    // The deferred report is dropped here, so only Load acts on it.
    return LoadImageInto(data, name, mask, &deferred);
}

// ---------------------------------------------------------------------------------------------
// The texture.

TSurfaceTexture::TSurfaceTexture() : mData(CreateDxTextureData()) {}

// Unlock runs first so a texture destroyed while locked still releases the renderer mutex.
TSurfaceTexture::~TSurfaceTexture()
{
    if (!mData)
    {
        return;
    }
    if (IsLocked())
    {
        Unlock();
    }
    if (mData->keptPixels != nullptr)
    {
        ReleaseImagePixels(mData->keptPixels, mData->name.CStr());
        mData->keptPixels = nullptr;
    }
    // The generated name goes with the blank texture, also when it was given a file name later.
    if (mData->HasFlag2(TTextureData::kCreatedBlank))
    {
        if (TAssetManager* manager = TAssetManager::Get())
        {
            // Uses the same address-based name New registered, which only matches while this
            // object lives at that address.
            manager->RemoveAsset(BlankName(this));
        }
    }
    mData.reset();
}

KV_DEFINE_KIND(TSurfaceTexture, TTexture)

const char* TSurfaceTexture::GetClassName() const
{
    return "TSurfaceTexture";
}

str TSurfaceTexture::BlankName(const TSurfaceTexture* texture)
{
    // Lowercase hex of the address without "0x". An object at 0x7f00a0 gives "7f00a0:tex:r".
    return str::Format("%" PRIxPTR ":tex:r", reinterpret_cast<uintptr_t>(texture));
}

// --- Asset ------------------------------------------------------------------------------------

void TSurfaceTexture::OnDeviceLost()
{
    if (mData)
    {
        mData->ReleaseDeviceObjects();
    }
}

void TSurfaceTexture::OnDeviceReset()
{
    if (!mData)
    {
        return;
    }
    mData->Restore();
    // The manager calls this once per name the texture is registered under; a texture already
    // pending is queued (or waits for its first use) and needs no second request.
    if (!mData->HasFlag(TTextureData::kKeepSurface) && !mData->name.IsEmpty())
    {
        if (!TAsset::IsPending())
        {
            Requeue(false);
        }
        return;
    }
    if (!mData->GetDeviceTexture())
    {
        // Restore produced no device texture, so the next main-thread use tries again.
        mRecover.store(true, std::memory_order_release);
    }
}

void TSurfaceTexture::RecoverDeviceTexture()
{
    // Recovery touches the device, so it waits for the main thread, a usable device and no pending
    // load. Otherwise the flag stays set for a later call.
    if (!mRecover.load(std::memory_order_acquire) || !mData || !IsMainThread() || !IsRendererDeviceUsable() ||
        TAsset::IsPending())
    {
        return;
    }
    // Cleared before the attempt. A requeued load that is deferred again sets it anew through
    // Load.
    mRecover.store(false, std::memory_order_release);
    if (mData->GetDeviceTexture())
    {
        return;
    }
    if (!mData->name.IsEmpty() && !mData->HasFlag(TTextureData::kKeepSurface))
    {
        // A priority requeue reads the file again instead of restoring from the data.
        Requeue(true);
        return;
    }
    mData->Restore();
}

bool TSurfaceTexture::Load()
{
    if (!mData)
    {
        return false;
    }
    // Copied so the strings passed in are not the ones LoadImageInto reassigns in the data.
    str name = mData->name;
    str mask = mData->maskName;
    bool deferred = false;
    if (!LoadImageInto(mData.get(), name.CStr(), mask.CStr(), &deferred))
    {
        return false;
    }
    if (deferred)
    {
        mRecover.store(true, std::memory_order_release);
    }
    // UV scale depends on the image and device sizes just stored by the load.
    UpdateUVScale();
    OnLoaded();
    return true;
}

// --- Drawing ----------------------------------------------------------------------------------

void TSurfaceTexture::Draw(const TDrawSpec* request)
{
    if (request == nullptr)
    {
        return;
    }
    // Recovery runs before waiting so a texture that lost its device texture can still be drawn
    // this frame.
    RecoverDeviceTexture();
    if (IsPending())
    {
        WaitUntilLoaded();
    }
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (!mData || renderer == nullptr || !renderer->IsIn2d() || mData->HasFlag(TTextureData::kSlow))
    {
        return;
    }
    // The effect needs a shared handle to this texture, so a texture outside a shared pointer
    // draws nothing.
    TTexturePtr self = std::static_pointer_cast<TTexture>(SharedThis());
    if (!self)
    {
        return;
    }

    TVec2 corners[4];
    TVec2 texCoords[2];
    BuildQuad(request, corners, texCoords);
    TColourVertex vertices[4];
    FillQuadVertices(vertices, corners, texCoords, request->alpha, request->tint);

    if (IsEnabled("softwaretextureculling"))
    {
        TRect clip = renderer->GetClipRect();
        // Culling applies only when the clip rectangle has width.
        if (clip.right > clip.left)
        {
            TRect viewport = renderer->GetViewport();
            // The clip is moved into viewport-relative coordinates, subtracting in 64 bits. A
            // clip.left of 100 with viewport.left 40 gives 60.
            float clipLeft = float(int64_t(clip.left) - viewport.left);
            float clipRight = float(int64_t(clip.right) - viewport.left);
            float clipTop = float(int64_t(clip.top) - viewport.top);
            float clipBottom = float(int64_t(clip.bottom) - viewport.top);
            float boxLeft = vertices[0].x;
            float boxRight = vertices[0].x;
            float boxTop = vertices[0].y;
            float boxBottom = vertices[0].y;
            // Builds the bounding box of the four vertices, which also covers rotated quads.
            for (const TColourVertex& v : vertices)
            {
                boxLeft = std::min(boxLeft, v.x);
                boxRight = std::max(boxRight, v.x);
                boxTop = std::min(boxTop, v.y);
                boxBottom = std::max(boxBottom, v.y);
            }
            // Skips only quads wholly outside the clip. A box touching an edge is still drawn.
            if (clipRight < boxLeft || clipLeft > boxRight || clipBottom < boxTop || clipTop > boxBottom)
            {
                return;
            }
        }
    }

    std::shared_ptr<TBasicEffect> effect = renderer->GetDefaultEffect();
    int32_t keptBlend = 0;
    bool blendChanged = false;
    if (effect)
    {
        effect->SetTexture(self);
        // -1 keeps the effect's current blend mode. Any other mode is swapped in and restored
        // after the draw.
        if (request->blendMode != -1)
        {
            keptBlend = effect->GetBlendMode();
            effect->SetBlendMode(request->blendMode);
            blendChanged = true;
        }
    }
    TVertexArray array;
    array.InitFormat2(vertices, 4);
    // Four vertices drawn as a fan make the two triangles of the quad.
    renderer->DrawVertices(kPrimTriangleFan, &array);
    if (blendChanged)
    {
        effect->SetBlendMode(keptBlend);
    }
}

void TSurfaceTexture::CopyTo(int32_t x, int32_t y, const TRect* source, TTexturePtr destination)
{
    if (IsPending())
    {
        WaitUntilLoaded();
    }
    if (!mData)
    {
        return;
    }
    // The lock is held through the checks and the copy.
    TMutexLock lock(GetRendererMutex());
    TSurfaceTexturePtr target = TAsset::AsKind<TSurfaceTexture>(destination);
    TRenderer* renderer = TRenderer::InstanceIfAny();
    // Copying during a frame on the main thread is refused.
    if (renderer != nullptr && renderer->IsDrawing() && IsMainThread())
    {
        return;
    }
    if (!target)
    {
        return;
    }

    int32_t width = GetWidth();
    int32_t height = GetHeight();
    TRect r(0, 0, width, height);
    // The source is clamped to this image, so a rectangle of (-10, -10, 5000, 5000) on a 256x128
    // image becomes (0, 0, 256, 128).
    if (source != nullptr)
    {
        r = *source;
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        r.right = std::min(r.right, width);
        r.bottom = std::min(r.bottom, height);
    }
    // 64-bit: extreme positions must not overflow before they are clamped.
    int64_t left = r.left;
    int64_t top = r.top;
    int64_t right = r.right;
    int64_t bottom = r.bottom;
    int64_t px = x;
    int64_t py = y;
    // A negative destination shifts the source start instead. For example, x = -5 with left 0
    // gives left 5 at px 0.
    if (px < 0)
    {
        left -= px;
        px = 0;
    }
    if (py < 0)
    {
        top -= py;
        py = 0;
    }
    int64_t destWidth = target->GetWidth();
    int64_t destHeight = target->GetHeight();
    // Trims the right edge to the destination. With destWidth 100, px 90, left 0 and right 30,
    // right becomes 10, so 10 columns are copied.
    if (right - left + px > destWidth)
    {
        right = destWidth - px + left;
    }
    if (bottom - top + py > destHeight)
    {
        bottom = destHeight - py + top;
    }
    // Nothing is left after clamping.
    if (right <= left || bottom <= top)
    {
        return;
    }
    TRect clamped{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    mData->CopyRect(int32_t(px), int32_t(py), &clamped, target);
}

// --- Pixels -----------------------------------------------------------------------------------

bool TSurfaceTexture::Lock(TColor32** pixels, int32_t* pitch, int32_t mode)
{
    // Locks do not nest: a second Lock before Unlock fails.
    if (pixels == nullptr || pitch == nullptr || IsLocked())
    {
        return false;
    }
    RecoverDeviceTexture();
    // Only the main thread waits for a pending load here.
    if (IsMainThread() && IsPending())
    {
        WaitUntilLoaded();
    }
    if (!mData)
    {
        return false;
    }
    // A render target can only be read.
    if (mData->HasFlag(TTextureData::kRenderTarget) && mode != kLockReadOnly)
    {
        return false;
    }
    TMutex* mutex = GetRendererMutex();
    // When the mutex is missing or cannot be taken, the lock goes ahead without it and mLockMutex
    // stays null.
    bool mutexTaken = mutex != nullptr && mutex->Lock();
    bool locked = mData->Lock(pixels, pitch, mode);
    // The kLocked flag always mirrors the data's result, so IsLocked and Unlock stay consistent
    // with it.
    mData->SetFlag2(TTextureData::kLocked, locked);
    if (locked)
    {
        mLockMutex = mutexTaken ? mutex : nullptr;
    }
    else if (mutexTaken)
    {
        // A failed lock gives the mutex back at once.
        mutex->Unlock();
    }
    return locked;
}

void TSurfaceTexture::Unlock()
{
    if (!mData || !mData->HasFlag2(TTextureData::kLocked))
    {
        return;
    }
    // The flag is cleared before the data unlocks, and the mutex is released last.
    mData->SetFlag2(TTextureData::kLocked, false);
    mData->Unlock();
    TMutex* mutex = mLockMutex;
    mLockMutex = nullptr;
    if (mutex != nullptr)
    {
        mutex->Unlock();
    }
}

bool TSurfaceTexture::IsLocked()
{
    return mData && mData->HasFlag2(TTextureData::kLocked);
}

int32_t TSurfaceTexture::GetWidth()
{
    if (!mData)
    {
        return 0;
    }
    int32_t width = mData->imageWidth.load(std::memory_order_acquire);
    // The wait happens only while the width is 0 and the load is pending. A loaded 0-wide image
    // stays 0 without waiting.
    if (width == 0 && IsPending())
    {
        WaitUntilLoaded();
        width = mData->imageWidth.load(std::memory_order_acquire);
    }
    return width;
}

int32_t TSurfaceTexture::GetHeight()
{
    if (!mData)
    {
        return 0;
    }
    int32_t height = mData->imageHeight.load(std::memory_order_acquire);
    if (height == 0 && IsPending())
    {
        WaitUntilLoaded();
        height = mData->imageHeight.load(std::memory_order_acquire);
    }
    return height;
}

str TSurfaceTexture::GetName()
{
    return mData ? mData->name : str();
}

bool TSurfaceTexture::IsSlow()
{
    if (IsPending())
    {
        WaitUntilLoaded();
    }
    return mData && mData->HasFlag(TTextureData::kSlow);
}

bool TSurfaceTexture::IsRenderTarget()
{
    return mData && mData->HasFlag(TTextureData::kRenderTarget);
}

bool TSurfaceTexture::HasAlpha()
{
    if (IsPending())
    {
        WaitUntilLoaded();
    }
    return mData && mData->HasFlag(TTextureData::kAlpha);
}

void TSurfaceTexture::Clear()
{
    if (IsPending())
    {
        WaitUntilLoaded();
    }
    if (!mData)
    {
        return;
    }
    // Textures that are not render targets are cleared in their data. Render targets go through
    // the renderer below.
    if (!mData->HasFlag(TTextureData::kRenderTarget))
    {
        mData->Clear();
        return;
    }
    TRenderer* renderer = TRenderer::InstanceIfAny();
    TTexturePtr self = std::static_pointer_cast<TTexture>(SharedThis());
    if (renderer == nullptr || !self)
    {
        return;
    }
    // The fill uses the device size, so it covers padding beyond the image.
    renderer->FillRect(TRect(0, 0, mData->deviceWidth.load(), mData->deviceHeight.load()), TColor(0, 0, 0, 0),
                       self);
}

bool TSurfaceTexture::Save(const str& fileName, float quality)
{
    TMutexLock lock(GetRendererMutex());
    if (IsPending())
    {
        WaitUntilLoaded();
    }
    const std::string file = fileName.CStr();
    // A name containing ".jpg" is written as JPEG even if it also contains ".png".
    bool jpeg = Contains(file, ".jpg");
    if (!jpeg && !Contains(file, ".png"))
    {
        LogLine("TSurfaceTexture::Save only supports .jpg and .png files");
        return false;
    }
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    if (!Lock(&pixels, &pitch, kLockReadOnly))
    {
        return false;
    }
    int32_t width = GetWidth();
    int32_t height = GetHeight();
    // pitch counts pixels, and the writers take bytes per row. A pitch of 256 gives 1024.
    bool written = jpeg ? WriteJpegImage(file.c_str(), quality, width, height, pitch * 4, pixels)
                        : WritePngImage(file.c_str(), pixels, width, height, pitch * 4);
    Unlock();
    return written;
}

bool TSurfaceTexture::GetUVRect(float rect[4], bool* rotated)
{
    // Returns false when the image fills its device texture exactly.
    if (!mData || !mData->HasFlag(TTextureData::kScaledCoords))
    {
        return false;
    }
    rect[0] = mData->uOffset;
    rect[1] = mData->vOffset;
    rect[2] = mData->uScale;
    rect[3] = mData->vScale;
    if (rotated != nullptr)
    {
        *rotated = false;
    }
    return true;
}

TDeviceTexturePtr TSurfaceTexture::GetDeviceTexture()
{
    RecoverDeviceTexture();
    return mData ? mData->GetDeviceTexture() : nullptr;
}

int32_t TSurfaceTexture::GetDeviceWidth()
{
    // Reports 0 until a device texture exists.
    return mData && mData->GetDeviceTexture() ? mData->deviceWidth.load(std::memory_order_acquire) : 0;
}

int32_t TSurfaceTexture::GetDeviceHeight()
{
    return mData && mData->GetDeviceTexture() ? mData->deviceHeight.load(std::memory_order_acquire) : 0;
}

// --- Own operations ---------------------------------------------------------------------------

void TSurfaceTexture::GetSurfaceSize(int32_t* width, int32_t* height)
{
    if (IsPending())
    {
        WaitUntilLoaded();
    }
    // This is the device size, which can be larger than GetWidth and GetHeight.
    int32_t w = mData ? mData->deviceWidth.load(std::memory_order_acquire) : 0;
    int32_t h = mData ? mData->deviceHeight.load(std::memory_order_acquire) : 0;
    if (width != nullptr)
    {
        *width = w;
    }
    if (height != nullptr)
    {
        *height = h;
    }
}

void TSurfaceTexture::OnLoaded() {}

void TSurfaceTexture::UpdateUVScale()
{
    if (!mData)
    {
        return;
    }
    uint32_t width = uint32_t(mData->imageWidth.load(std::memory_order_acquire));
    uint32_t height = uint32_t(mData->imageHeight.load(std::memory_order_acquire));
    uint32_t deviceWidth = uint32_t(mData->deviceWidth.load(std::memory_order_acquire));
    uint32_t deviceHeight = uint32_t(mData->deviceHeight.load(std::memory_order_acquire));
    // Equal sizes need no scaling.
    if (width == deviceWidth && height == deviceHeight)
    {
        mData->SetFlag(TTextureData::kScaledCoords, false);
        return;
    }
    mData->SetFlag(TTextureData::kScaledCoords, true);
    // A device texture that was never sized leaves the scales alone rather than dividing by 0.
    if (deviceWidth != 0)
    {
        // An image of 300x200 on a 512x256 device texture gives uScale 0.5859375 and vScale
        // 0.78125. Offsets are not set here.
        mData->uScale = float(width) / float(deviceWidth);
    }
    if (deviceHeight != 0)
    {
        mData->vScale = float(height) / float(deviceHeight);
    }
}

void TSurfaceTexture::SetFileName(const str& name)
{
    if (!mData)
    {
        return;
    }
    mData->name = name;
    // From now on the file's own alpha decides kAlpha.
    mData->SetFlag(TTextureData::kAlphaFromFile, true);
}

// --- Making textures --------------------------------------------------------------------------

TSurfaceTexturePtr TSurfaceTexture::New(const str& name, bool unregistered)
{
    auto texture = std::make_shared<TSurfaceTexture>();
    // An unregistered texture is reachable only through the returned handle.
    if (!unregistered)
    {
        if (TAssetManager* manager = TAssetManager::Get())
        {
            manager->AddAsset(name.IsEmpty() ? BlankName(texture.get()) : name, texture, false);
        }
    }
    return texture;
}

TSurfaceTexturePtr TSurfaceTexture::Create(int32_t width, int32_t height, bool alpha, int32_t kind,
                                           bool unregistered)
{
    TSurfaceTexturePtr texture = New(str(), unregistered);
    TTextureData* data = texture->GetData();
    if (data == nullptr)
    {
        return nullptr;
    }
    data->SetFlag(TTextureData::kAlpha, alpha);
    // Marks the texture so the destructor removes the BlankName registration.
    data->SetFlag2(TTextureData::kCreatedBlank, true);
    // Kinds not listed leave only the alpha flag set.
    switch (kind)
    {
    case kBlankRenderTarget:
        data->SetFlag(TTextureData::kRenderTarget, true);
        break;
    case kBlankDynamic:
        data->SetFlag(TTextureData::kDynamic, true);
        break;
    case kBlankSlow:
        data->SetFlag(TTextureData::kSlow, true);
        break;
    case kBlankKeepSurface:
        data->SetFlag(TTextureData::kKeepSurface, true);
        break;
    case kBlankKeepSurfaceDynamic:
        data->SetFlag(TTextureData::kKeepSurface, true);
        data->SetFlag(TTextureData::kDynamic, true);
        break;
    default:
        break;
    }
    if (!data->Create(width, height, true))
    {
        return nullptr;
    }
    // A device not ready yet is handled like a deferred load.
    if (!data->GetDeviceTexture())
    {
        texture->mRecover.store(true, std::memory_order_release);
    }
    // Sizes are stored after a successful Create so UpdateUVScale compares them with the device
    // size.
    data->imageWidth.store(width, std::memory_order_release);
    data->imageHeight.store(height, std::memory_order_release);
    texture->UpdateUVScale();
    texture->OnLoaded();
    // A blank texture is marked loaded directly and is never queued.
    texture->SetLoadState(kAssetLoaded);
    return texture;
}

TSurfaceTexturePtr TSurfaceTexture::LoadByName(const str& name, bool priority)
{
    // Checked first, so a name that does not resolve is never registered.
    if (ResolveImageName(name).IsEmpty())
    {
        return nullptr;
    }
    if (TTexturePtr found = TTexture::Find(name))
    {
        return TAsset::AsKind<TSurfaceTexture>(found);
    }
    const char* text = name.CStr();
    const char* query = std::strchr(text, '?');
    // "noqueue" anywhere after '?' counts. The same flag also skips registration in New.
    bool noQueue = query != nullptr && std::strstr(query, "noqueue") != nullptr;

    TSurfaceTexturePtr texture = New(name, noQueue);
    // SetFileName makes the texture's alpha follow the file unless the name's options say
    // otherwise.
    texture->SetFileName(name);
    if (!noQueue)
    {
        texture->Requeue(priority);
    }
    if (priority && texture->IsFailed())
    {
        return nullptr;
    }
    return texture;
}

TSurfaceTexturePtr TSurfaceTexture::LoadMasked(const str& name, const str& mask, bool wait)
{
    if (ResolveImageName(name).IsEmpty() || ResolveImageName(mask).IsEmpty())
    {
        return nullptr;
    }
    // The registry key joins both names, so "a.jpg" with mask "a_m.png" gives
    // "a.jpg?mask=a_m.png".
    str key = name + "?mask=" + mask;
    if (TTexturePtr found = TTexture::Find(key))
    {
        return TAsset::AsKind<TSurfaceTexture>(found);
    }
    TSurfaceTexturePtr texture = New(key, false);
    TTextureData* data = texture->GetData();
    data->SetFlag(TTextureData::kAlpha, true);
    // The data keeps the plain name and the mask apart, so Load passes the mask as the mask
    // argument. kAlphaFromFile is not set.
    data->name = name;
    data->maskName = mask;
    if (wait)
    {
        texture->WaitUntilLoaded();
        if (texture->IsFailed())
        {
            return nullptr;
        }
    }
    return texture;
}

// ---------------------------------------------------------------------------------------------
// Start-up.

namespace
{
const char* const kImageExtensions[] = {"png", "jpg", "jp2", "pvr"};
}

void RegisterTextureCreators()
{
    // Copied, changed and set back, so creators this file does not touch stay in place.
    TTextureCreators creators = GetTextureCreators();
    creators.loadByName = [](const str& name, bool priority) -> TTexturePtr
    { return TSurfaceTexture::LoadByName(name, priority); };
    creators.loadMasked = [](const str& name, const str& mask, bool wait) -> TTexturePtr
    { return TSurfaceTexture::LoadMasked(name, mask, wait); };
    creators.createBlank = [](int32_t width, int32_t height, bool alpha, int32_t kind) -> TTexturePtr
    { return TSurfaceTexture::Create(width, height, alpha, kind, false); };
    SetTextureCreators(creators);

    for (const char* extension : kImageExtensions)
    {
        // Each extension creates its asset through TTexture::Get, and the second argument is
        // ignored.
        RegisterAssetCreator(extension,
                             [](const str& path, bool) -> TAssetPtr { return TTexture::Get(path); });
    }
}

void UnregisterTextureCreators()
{
    // Clears exactly the three creators set above and removes the same extensions.
    TTextureCreators creators = GetTextureCreators();
    creators.loadByName = nullptr;
    creators.loadMasked = nullptr;
    creators.createBlank = nullptr;
    SetTextureCreators(creators);
    for (const char* extension : kImageExtensions)
        UnregisterAssetCreator(extension);
}

} // namespace KV50
