/*
 * Chooses device pixel formats, creates device textures and moves pixels between TColor32 images
 * and locked device memory. ProbeFormats fills three process-wide atomic formats, and
 * FormatForFlags reads them when Create builds a texture through CreateDxTexture. Lock hands out
 * either locked A8R8G8B8 memory directly or a converted copy in mConversion. Unlock writes that
 * copy back through SetPixels or releases the lock, and mLockOpen allows one Lock at a time before
 * its Unlock. Render targets are read through a system-memory surface, mReadBack. The steps nest
 * under the renderer mutex: Clear holds it while Lock and Unlock take it again.
 */
#include "render/dx_texture_data.h"

#include "core/loader.h"
#include "core/log.h"
#include "core/renderer_hooks.h"
#include "core/str_format.h"
#include "core/thread.h"
#include "render/device/pixel_layout.h"
#include "render/renderer_impl.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace KV50
{

namespace
{

// Source name attached to device errors passed to ReportDxError.
constexpr const char* kSourceName = "dxtexturedata";

// Shared by every texture data object. They are FMT_UNKNOWN until a probe stores a choice and
// again after ResetFormats.
std::atomic<TDevFormat> gAlphaFormat{FMT_UNKNOWN};
std::atomic<TDevFormat> gRenderTargetFormat{FMT_UNKNOWN};
std::atomic<TDevFormat> gOpaqueFormat{FMT_UNKNOWN};

// A8R3G3B2 would come after A4R4G4B4, but no converter knows it: a device that offered it first
// would get alpha textures that are never filled.
constexpr TDevFormat kAlphaCandidates[] = {FMT_A8R8G8B8, FMT_A8B8G8R8,    FMT_A1R5G5B5,
                                           FMT_A4R4G4B4, FMT_A2B10G10R10, FMT_A2R10G10B10};
// Opaque formats in order of preference.
constexpr TDevFormat kOpaqueCandidates[] = {FMT_X8R8G8B8, FMT_X8B8G8R8, FMT_R8G8B8,
                                            FMT_R5G6B5,   FMT_X1R5G5B5, FMT_X4R4G4B4};

void Report(TDevResult result, int32_t line)
{
    TRendererImpl::ReportDxError(result, kSourceName, line);
}

template <size_t N>
TDevFormat FirstSupported(TDevice& device, const TDevFormat (&candidates)[N], uint32_t adapter,
                          TDevType deviceType, TDevFormat adapterFormat, uint32_t usage)
{
    // Tried in array order, so the first accepted candidate wins. FMT_UNKNOWN means none was
    // accepted.
    for (TDevFormat candidate : candidates)
    {
        if (device.CheckDeviceFormat(adapter, deviceType, adapterFormat, usage, RTYPE_TEXTURE, candidate) ==
            DEV_OK)
        {
            return candidate;
        }
    }
    return FMT_UNKNOWN;
}

// The smallest power of two that is at least the side and at least 2.
int32_t PowerOfTwoAtLeast(int32_t side)
{
    // Sides 0 and 1 become 2, 100 becomes 128, and 128 stays 128. The 1 << 30 bound stops the
    // doubling before int32 overflows.
    int32_t result = 2;
    while (result < side && result < (1 << 30))
    {
        result <<= 1;
    }
    return result;
}

bool HasLayout(TDevFormat format)
{
    // A format is convertible only if the pixel layout gives it a bit depth.
    return DevPixelLayout(format).bitsPerPixel != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TTextureData

TTextureData::~TTextureData() = default;

void TTextureData::PreLoad() {}

bool TTextureData::LoadPvr(const str& pvrName, const str& mask)
{
    LogLine(FormatWithStrings(
        "PVR textures can not be loaded on devices other than iPhone. Color = %s\tAlpha = %s", pvrName,
        mask));
    // Always fails here, after logging both names.
    return false;
}

TDeviceTexturePtr TTextureData::GetDeviceTexture()
{
    return nullptr;
}

std::unique_ptr<TTextureData> CreateDxTextureData()
{
    return std::make_unique<TDxTextureData>();
}

// ---------------------------------------------------------------------------------------------
// Formats

bool TDxTextureData::ProbeFormats(TDevice& device, uint32_t adapter, TDevType deviceType,
                                  TDevFormat adapterFormat)
{
    // The alpha and render-target formats are probed from the same list, without and with
    // render-target usage, so they can differ on one device.
    const TDevFormat alpha = FirstSupported(device, kAlphaCandidates, adapter, deviceType, adapterFormat, 0);
    const TDevFormat target =
        FirstSupported(device, kAlphaCandidates, adapter, deviceType, adapterFormat, USAGE_RENDERTARGET);
    const TDevFormat opaque =
        FirstSupported(device, kOpaqueCandidates, adapter, deviceType, adapterFormat, 0);
    gAlphaFormat.store(alpha);
    gRenderTargetFormat.store(target);
    gOpaqueFormat.store(opaque);
    TRendererImpl::SetOpaqueTextureFormat(opaque);
    // All three are stored even if one is missing. The result is true only if each kind found a
    // format.
    return alpha != FMT_UNKNOWN && target != FMT_UNKNOWN && opaque != FMT_UNKNOWN;
}

bool TDxTextureData::ProbeFormats(uint32_t adapter, TDevType deviceType, TDevFormat adapterFormat)
{
    TDevice* device = GetTextureDevice();
    if (device == nullptr)
    {
        // Clearing means no choice from an earlier device survives.
        ResetFormats();
        return false;
    }
    return ProbeFormats(*device, adapter, deviceType, adapterFormat);
}

TDevFormat TDxTextureData::GetAlphaFormat()
{
    return gAlphaFormat.load();
}

TDevFormat TDxTextureData::GetRenderTargetFormat()
{
    return gRenderTargetFormat.load();
}

TDevFormat TDxTextureData::GetOpaqueFormat()
{
    return gOpaqueFormat.load();
}

void TDxTextureData::ResetFormats()
{
    gAlphaFormat.store(FMT_UNKNOWN);
    gRenderTargetFormat.store(FMT_UNKNOWN);
    gOpaqueFormat.store(FMT_UNKNOWN);
    TRendererImpl::SetOpaqueTextureFormat(FMT_UNKNOWN);
}

TDevFormat TDxTextureData::FormatForFlags() const
{
    // The render-target flag outranks kAlpha.
    if (HasFlag(kRenderTarget))
    {
        return GetRenderTargetFormat();
    }
    return HasFlag(kAlpha) ? GetAlphaFormat() : GetOpaqueFormat();
}

// ---------------------------------------------------------------------------------------------
// The steps

TDevice* GetTextureDevice()
{
    TRendererImpl* impl = TRendererImpl::Instance();
    return impl == nullptr ? nullptr : impl->GetDevice();
}

bool IsInterruptedLoaderThread()
{
    TLoader* loader = TLoader::Get();
    // True only on the loader thread itself while the loader is interrupted.
    return loader != nullptr && loader->IsInterrupted() && loader->IsLoaderThread();
}

void ComputeDeviceTextureSize(int32_t width, int32_t height, bool slow, int32_t* deviceWidth,
                              int32_t* deviceHeight)
{
    int32_t w = width;
    int32_t h = height;
    TRendererImpl* impl = TRendererImpl::Instance();
    // Slow textures, and every texture when there is no renderer, keep their exact size.
    if (!slow && impl != nullptr)
    {
        if (impl->RequiresPow2Textures())
        {
            // Power of two first, then square: 100x30 becomes 128x32, and 128x128 if square sides
            // are required.
            w = PowerOfTwoAtLeast(w);
            h = PowerOfTwoAtLeast(h);
        }
        if (impl->RequiresSquareTextures() && w != h)
        {
            w = h = std::max(w, h);
        }
    }
    if (deviceWidth != nullptr) *deviceWidth = w;
    if (deviceHeight != nullptr) *deviceHeight = h;
}

TDeviceTexturePtr CreateDxTexture(int32_t width, int32_t height, TDevFormat format, bool mipmap, bool slow,
                                  bool dynamic, bool renderTarget)
{
    TMutexLock lock(GetRendererMutex());
    TDevice* device = GetTextureDevice();
    if (device == nullptr)
    {
        return nullptr;
    }
    // Mipmapped textures ask the device to generate levels and request level count 0. The others
    // request one level.
    uint32_t usage = mipmap ? uint32_t(USAGE_AUTOGENMIPMAP) : 0u;
    // Render-target usage excludes dynamic usage.
    if (renderTarget)
    {
        usage |= USAGE_RENDERTARGET;
    }
    else if (dynamic)
    {
        usage |= USAGE_DYNAMIC;
    }
    const uint32_t levels = mipmap ? 0u : 1u;
    // Scratch pool for slow textures, default pool for dynamic textures and render targets,
    // managed pool for the rest.
    const TDevPool pool = slow ? POOL_SCRATCH : (dynamic || renderTarget) ? POOL_DEFAULT : POOL_MANAGED;
    TDeviceTexturePtr texture;
    // Negative sides reach the device as huge ones, which it refuses.
    TDevResult result =
        device->CreateTexture(uint32_t(width), uint32_t(height), levels, usage, format, pool, texture);
    // A success code with no texture also fails.
    if (DevFailed(result) || !texture)
    {
        Report(result, __LINE__);
        return nullptr;
    }
    return texture;
}

bool WritePixels(const TDevLockedRect& locked, const TDevSurfaceDesc& desc, int32_t width, int32_t height,
                 bool alpha, const TColor32* pixels)
{
    TMutexLock lock(GetRendererMutex());
    // An interrupted loader abandons the write without reporting an error.
    if (IsInterruptedLoaderThread())
    {
        return false;
    }
    if (!HasLayout(desc.Format) || pixels == nullptr)
    {
        return false;
    }
    // An image larger than the surface would be written past the locked memory.
    if (width < 0 || height < 0 || int64_t(width) > int64_t(desc.Width) ||
        int64_t(height) > int64_t(desc.Height))
    {
        return false;
    }
    // An empty image writes nothing and still succeeds.
    if (width == 0 || height == 0)
    {
        return true;
    }
    // The image may be smaller than the surface: only width x height pixels are written into the
    // desc.Width x desc.Height surface.
    return DevWritePixels(locked, desc.Format, desc.Width, desc.Height, uint32_t(width), uint32_t(height),
                          alpha, reinterpret_cast<const uint32_t*>(pixels));
}

bool ExtractSurface(const TDevSurfaceDesc& desc, int32_t width, int32_t height, bool alpha, TColor32* out,
                    const TDevLockedRect& locked)
{
    if (!HasLayout(desc.Format))
    {
        LogLine(FormatWithInt("ExtractSurface Encountered unknown format: %d", int(desc.Format)));
        return false;
    }
    // Clamped into the surface, so negative or oversized sizes read only the surface's own pixels.
    const uint32_t w = uint32_t(std::clamp<int64_t>(width, 0, desc.Width));
    const uint32_t h = uint32_t(std::clamp<int64_t>(height, 0, desc.Height));
    return DevExtractPixels(locked, desc.Format, w, h, alpha, reinterpret_cast<uint32_t*>(out));
}

bool WriteToTexture(const TDeviceTexturePtr& texture, int32_t width, int32_t height, bool alpha, bool dynamic,
                    const TColor32* pixels)
{
    TMutexLock lock(GetRendererMutex());
    if (IsInterruptedLoaderThread() || !texture)
    {
        return false;
    }
    TDevLockedRect locked;
    // Dynamic textures lock with discard, so their old contents are not kept.
    TDevResult result = texture->LockRect(0, &locked, nullptr, dynamic ? uint32_t(LOCK_DISCARD) : 0u);
    if (DevFailed(result))
    {
        Report(result, __LINE__);
        return false;
    }
    TDevSurfaceDesc desc;
    bool written = false;
    // If the description fails, nothing is written but the unlock still runs.
    result = texture->GetLevelDesc(0, &desc);
    if (DevFailed(result))
    {
        Report(result, __LINE__);
    }
    else
    {
        written = WritePixels(locked, desc, width, height, alpha, pixels);
    }
    // Every successful lock is unlocked. A failed unlock turns even a good write into false.
    result = texture->UnlockRect(0);
    if (DevFailed(result))
    {
        Report(result, __LINE__);
        return false;
    }
    return written;
}

// ---------------------------------------------------------------------------------------------
// TDxTextureData

TDxTextureData::TDxTextureData() = default;

TDxTextureData::~TDxTextureData()
{
    mConversion.clear();
    // The qualified call names this class's release directly.
    TDxTextureData::ReleaseDeviceObjects();
}

void TDxTextureData::ReleaseDeviceObjects()
{
    TMutexLock lock(GetRendererMutex());
    mTexture.reset();
    mReadBack.reset();
    mReadBackLocked = false;
    // The level count returns to 0 to match the missing texture.
    mLevelCount = 0;
}

TDeviceTexturePtr TDxTextureData::GetDeviceTexture()
{
    TMutexLock lock(GetRendererMutex());
    return mTexture;
}

TDeviceSurfacePtr TDxTextureData::GetSurface()
{
    TMutexLock lock(GetRendererMutex());
    if (!mTexture)
    {
        return nullptr;
    }
    TDeviceSurfacePtr surface;
    TDevResult result = mTexture->GetSurfaceLevel(0, surface);
    if (DevFailed(result))
    {
        Report(result, __LINE__);
        return nullptr;
    }
    return surface;
}

void TDxTextureData::PreLoad()
{
    TMutexLock lock(GetRendererMutex());
    if (mTexture)
    {
        mTexture->PreLoad();
    }
}

bool TDxTextureData::Create(int32_t width, int32_t height, bool clear)
{
    // The image size is stored before any device check, so Restore can later create the texture at
    // this size.
    imageWidth.store(width);
    imageHeight.store(height);
    int32_t w = width;
    int32_t h = height;
    // For example, 100x30 on a power-of-two device gives device size 128x32, while the image size
    // stays 100x30.
    ComputeDeviceTextureSize(width, height, HasFlag(kSlow), &w, &h);
    deviceWidth.store(w);
    deviceHeight.store(h);

    TRendererImpl* impl = TRendererImpl::Instance();
    // A missing or unusable device still counts as success, with no texture yet.
    if (impl == nullptr || !impl->IsDeviceUsable())
    {
        // Made by the next Restore.
        return true;
    }
    TDevFormat format = FormatForFlags();
    if (format == FMT_UNKNOWN)
    {
        // Nobody probed this device yet: probe it as its creation would have.
        if (TDevice* device = GetTextureDevice())
        {
            // Probed with adapter 0, the hardware device type and an X8R8G8B8 adapter format.
            ProbeFormats(*device, 0, DEVTYPE_HAL, FMT_X8R8G8B8);
            format = FormatForFlags();
        }
    }
    TDeviceTexturePtr texture = CreateDxTexture(w, h, format, HasFlag(kMipmap), HasFlag(kSlow),
                                                HasFlag(kDynamic), HasFlag(kRenderTarget));
    if (!texture)
    {
        // On failure any earlier texture stays in place.
        return false;
    }
    {
        TMutexLock lock(GetRendererMutex());
        mTexture = texture;
        // The read-back surface matched the old texture's size and format, so it is dropped with
        // it.
        mReadBack.reset();
        mReadBackLocked = false;
        mLevelCount = texture->GetLevelCount();
    }
    // Render targets are not cleared.
    if (clear && !HasFlag(kRenderTarget))
    {
        Clear();
    }
    return true;
}

bool TDxTextureData::SetPixels(int32_t width, int32_t height, const TColor32* pixels)
{
    TMutexLock lock(GetRendererMutex());
    if (!mTexture)
    {
        return false;
    }
    return WriteToTexture(mTexture, width, height, HasFlag(kAlpha), HasFlag(kDynamic), pixels);
}

bool TDxTextureData::Lock(TColor32** pixels, int32_t* pitch, int32_t mode)
{
    TMutexLock lock(GetRendererMutex());
    // Only one lock may be open: a second Lock before Unlock fails.
    if (!mTexture || pixels == nullptr || pitch == nullptr || mLockOpen)
    {
        return false;
    }
    TDevSurfaceDesc desc;
    TDevResult result = mTexture->GetLevelDesc(0, &desc);
    if (DevFailed(result))
    {
        Report(result, __LINE__);
        return false;
    }
    mReadOnly = false;
    if (HasFlag(kRenderTarget))
    {
        return LockRenderTarget(desc, pixels, pitch, mode);
    }

    uint32_t lockFlags = 0;
    switch (mode)
    {
    case TTexture::kLockReadWrite:
        break;
    // Read-only locks set mReadOnly so Unlock writes nothing back.
    case TTexture::kLockReadOnly:
        lockFlags = LOCK_READONLY;
        mReadOnly = true;
        break;
    case TTexture::kLockWriteOnly:
        // A write-only lock discards only on dynamic textures. Unknown mode numbers are refused
        // before any lock.
        lockFlags = HasFlag(kDynamic) ? uint32_t(LOCK_DISCARD) : 0u;
        break;
    default:
        return false;
    }
    TDevLockedRect locked;
    result = mTexture->LockRect(0, &locked, nullptr, lockFlags);
    if (DevFailed(result))
    {
        Report(result, __LINE__);
        return false;
    }
    // This format is handed out as the locked memory itself until Unlock. The pitch turns from
    // bytes into pixels, so 1024 bytes give 256.
    if (desc.Format == FMT_A8R8G8B8)
    {
        // The texture stays locked until Unlock.
        *pixels = static_cast<TColor32*>(locked.pBits);
        *pitch = locked.Pitch / 4;
        mLockOpen = true;
        return true;
    }
    // Other formats use a zeroed Width x Height copy. The texture is unlocked at once, and the
    // copy lives until Unlock.
    mConversion.assign(size_t(desc.Width) * desc.Height, TColor32());
    bool converted = true;
    // A write-only lock skips the read, so its copy stays zeroed.
    if (mode != TTexture::kLockWriteOnly)
    {
        converted = ExtractSurface(desc, int32_t(desc.Width), int32_t(desc.Height), HasFlag(kAlpha),
                                   mConversion.data(), locked);
    }
    result = mTexture->UnlockRect(0);
    if (DevFailed(result))
    {
        Report(result, __LINE__);
    }
    // On failure the copy is freed and the lock is not marked open.
    if (!converted)
    {
        mConversion = std::vector<TColor32>();
        return false;
    }
    *pixels = mConversion.data();
    *pitch = int32_t(desc.Width);
    mLockOpen = true;
    return true;
}

bool TDxTextureData::LockRenderTarget(const TDevSurfaceDesc& desc, TColor32** pixels, int32_t* pitch,
                                      int32_t mode)
{
    // What is read back is written to nothing; a read-only lock has nothing to give back either.
    mReadOnly = mode == TTexture::kLockReadOnly;
    TDevice* device = GetTextureDevice();
    if (device == nullptr)
    {
        return false;
    }
    TDevResult result = DEV_OK;
    // The read-back surface is made once, in system memory with the target's size and format, and
    // zeroed row by row.
    if (!mReadBack)
    {
        TDeviceSurfacePtr surface;
        result = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, POOL_SYSTEMMEM,
                                                     surface);
        if (DevFailed(result) || !surface)
        {
            Report(result, __LINE__);
            return false;
        }
        TDevLockedRect cleared;
        if (!DevFailed(surface->LockRect(&cleared, nullptr, 0)))
        {
            for (uint32_t row = 0; row < desc.Height; ++row)
            {
                // Each row clears Pitch bytes. A negative pitch clears nothing.
                std::memset(static_cast<uint8_t*>(cleared.pBits) + size_t(row) * cleared.Pitch, 0,
                            size_t(std::max(cleared.Pitch, 0)));
            }
            surface->UnlockRect();
        }
        mReadBack = surface;
    }

    {
        TDeviceSurfacePtr level = GetSurface();
        if (!level)
        {
            return false;
        }
        // The render target's current contents are copied to the read-back surface on every Lock.
        result = device->GetRenderTargetData(level, mReadBack);
        if (DevFailed(result))
        {
            Report(result, __LINE__);
            return false;
        }
    }

    if (IsInterruptedLoaderThread())
    {
        return false;
    }
    TDevLockedRect locked;
    result = mReadBack->LockRect(&locked, nullptr, 0);
    if (DevFailed(result))
    {
        Report(result, __LINE__);
        return false;
    }
    // The read-back surface stays locked until Unlock, noted by mReadBackLocked.
    if (desc.Format == FMT_A8R8G8B8)
    {
        *pixels = static_cast<TColor32*>(locked.pBits);
        *pitch = locked.Pitch / 4;
        mReadBackLocked = true;
        mLockOpen = true;
        return true;
    }
    mConversion.assign(size_t(desc.Width) * desc.Height, TColor32());
    const bool converted = ExtractSurface(desc, int32_t(desc.Width), int32_t(desc.Height), HasFlag(kAlpha),
                                          mConversion.data(), locked);
    // The converted copy is taken, so the surface is unlocked at once.
    result = mReadBack->UnlockRect();
    if (DevFailed(result))
    {
        Report(result, __LINE__);
    }
    if (!converted)
    {
        mConversion = std::vector<TColor32>();
        return false;
    }
    *pixels = mConversion.data();
    *pitch = int32_t(desc.Width);
    mLockOpen = true;
    return true;
}

void TDxTextureData::Unlock()
{
    TMutexLock lock(GetRendererMutex());
    if (!mLockOpen)
    {
        return;
    }
    mLockOpen = false;
    // A non-empty copy marks a converted lock. It is written back at the full surface size unless
    // the lock was read-only.
    if (!mConversion.empty())
    {
        if (mTexture && !mReadOnly)
        {
            TDevSurfaceDesc desc;
            TDevResult result = mTexture->GetLevelDesc(0, &desc);
            if (DevFailed(result))
            {
                Report(result, __LINE__);
            }
            else
            {
                SetPixels(int32_t(desc.Width), int32_t(desc.Height), mConversion.data());
            }
        }
        mConversion = std::vector<TColor32>();
        return;
    }
    // A direct lock of the read-back surface, released here instead of the texture.
    if (mReadBack && mReadBackLocked)
    {
        mReadBackLocked = false;
        TDevResult result = mReadBack->UnlockRect();
        if (DevFailed(result))
        {
            Report(result, __LINE__);
        }
        return;
    }
    // Otherwise the texture itself was locked directly.
    if (mTexture)
    {
        TDevResult result = mTexture->UnlockRect(0);
        if (DevFailed(result))
        {
            Report(result, __LINE__);
        }
    }
}

void TDxTextureData::Clear()
{
    TMutexLock lock(GetRendererMutex());
    if (!mTexture || HasFlag(kRenderTarget) || IsInterruptedLoaderThread())
    {
        return;
    }
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    // A write-only lock: the old pixels are not read.
    if (!Lock(&pixels, &pitch, TTexture::kLockWriteOnly))
    {
        LogLine("TDxTextureData::Clear failed to lock");
        return;
    }
    // Only the image area is zeroed. For example, image 100x30 in a 128x32 texture clears 100
    // pixels in each of 30 rows.
    const int32_t width = std::clamp(imageWidth.load(), 0, pitch);
    const int32_t height = std::clamp(imageHeight.load(), 0, deviceHeight.load());
    for (int32_t row = 0; row < height; ++row)
    {
        std::memset(static_cast<void*>(pixels + size_t(row) * pitch), 0, size_t(width) * sizeof(TColor32));
    }
    Unlock();
}

void TDxTextureData::CopyRect(int32_t x, int32_t y, const TRect* rect, const TTexturePtr& destination)
{
    if (!destination)
    {
        return;
    }
    TMutexLock lock(GetRendererMutex());
    if (IsInterruptedLoaderThread())
    {
        return;
    }
    TColor32* source = nullptr;
    int32_t sourcePitch = 0;
    // The source is locked read-only so its Unlock writes nothing back. The destination is locked
    // read-write so pixels outside the rectangle survive.
    if (!Lock(&source, &sourcePitch, TTexture::kLockReadOnly))
    {
        return;
    }
    TColor32* target = nullptr;
    int32_t targetPitch = 0;
    if (!destination->Lock(&target, &targetPitch, TTexture::kLockReadWrite))
    {
        // The source lock is released when the destination cannot be locked.
        Unlock();
        return;
    }
    const int32_t width = imageWidth.load();
    const int32_t height = imageHeight.load();
    // No rect means the whole image.
    const TRect area = rect != nullptr ? *rect : TRect(0, 0, width, height);
    // The texture layer clamps the rectangle; this only keeps a careless caller inside both images.
    const int64_t targetWidth = std::min<int64_t>(destination->GetWidth(), targetPitch);
    const int64_t targetHeight = destination->GetHeight();
    // The bounds keep both source row j and target row y + j - top inside. With top 0 and y -5,
    // copying starts at source row 5, which lands on target row 0.
    const int64_t top = std::max<int64_t>({area.top, 0, int64_t(area.top) - y});
    const int64_t bottom = std::min<int64_t>({area.bottom, height, targetHeight - y + area.top});
    const int64_t left = std::max<int64_t>({area.left, 0, int64_t(area.left) - x});
    // Columns are also bounded by the source pitch and the destination's width or pitch.
    const int64_t right = std::min<int64_t>({area.right, width, sourcePitch, targetWidth - x + area.left});
    for (int64_t j = top; j < bottom; ++j)
    {
        const int64_t targetRow = (y + j - area.top) * targetPitch;
        for (int64_t i = left; i < right; ++i)
        {
            target[targetRow + x + i - area.left] = source[j * sourcePitch + i];
        }
    }
    // The destination is unlocked before the source, the reverse of locking order.
    destination->Unlock();
    Unlock();
}

void TDxTextureData::Restore()
{
    if (!name.IsEmpty() && !HasFlag(kKeepSurface))
    {
        // The texture layer reads the file again.
        return;
    }
    const int32_t width = imageWidth.load();
    const int32_t height = imageHeight.load();
    // A texture that still exists is reused. Only a missing one is created again, cleared.
    if (!GetDeviceTexture())
    {
        if (!Create(width, height, true))
        {
            LogLine(FormatWithTwoInts("TDxTextureData::Restore: Failed to restore %dx%d texture (%d,%d)",
                                      width, height));
            if (TRendererImpl* impl = TRendererImpl::Instance())
            {
                // The failure is passed to the renderer as a setting change.
                impl->OnSettingChanged("failure", "texture:create");
            }
            return;
        }
    }
    TDeviceTexturePtr texture = GetDeviceTexture();
    // Kept pixels refill the texture at the image size.
    if (HasFlag(kKeepSurface) && keptPixels != nullptr && texture)
    {
        WriteToTexture(texture, width, height, HasFlag(kAlpha), HasFlag(kDynamic), keptPixels);
    }
}

} // namespace KV50
