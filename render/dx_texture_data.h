#pragma once

// Where a surface texture keeps its pixels: the device texture, sized for the device's limits, in
// the device format chosen by a probe when the device is created, with the usage and pool its
// flags ask for. Pixels pass in and out as TColor32 (bytes blue, green, red, alpha) and are
// converted to and from the device format here. Render targets are read back through a
// system-memory surface. Uploads come from the loader thread as well as the main thread, so every
// device access takes the renderer mutex, and the loader thread is refused while a device reset
// has interrupted it.

#include "core/color.h"
#include "core/rect.h"
#include "core/str.h"
#include "render/device/device.h"
#include "render/texture.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace KV50
{

// The device-neutral part: the fields the surface texture reads and writes, and the operations.
class TTextureData
{
public:
    // Flag bits (the flags field).
    enum : uint8_t
    {
        // The image is smaller than the device texture: coordinates are scaled (texture layer).
        kScaledCoords = 0x01,
        // Render-target format and usage, default pool, never cleared at creation, read back
        // through system memory.
        kRenderTarget = 0x02,
        // Alpha format; uploads keep the source alpha (otherwise opaque).
        kAlpha = 0x04,
        // The alpha bit follows the file (texture layer).
        kAlphaFromFile = 0x08,
        // A full, automatically generated mip chain.
        kMipmap = 0x10,
        // Device size = image size; scratch pool (never drawn).
        kSlow = 0x20,
        // Dynamic usage, default pool; write locks discard the old content.
        kDynamic = 0x40,
        // The kept pixels are uploaded again after a reset.
        kKeepSurface = 0x80,
    };
    // Second flag bits (the flags2 field); kept by the texture layer.
    enum : uint8_t
    {
        kCreatedBlank = 0x01,
        kLocked = 0x02,
    };

    TTextureData() = default;
    virtual ~TTextureData();
    TTextureData(const TTextureData&) = delete;
    TTextureData& operator=(const TTextureData&) = delete;

    // Releases the device texture and the read-back surface (device lost).
    virtual void ReleaseDeviceObjects() = 0;
    // After a device reset: a blank texture gets a new, cleared device texture; one with keep
    // surface gets its kept pixels again; a file-backed one is left to the texture layer.
    virtual void Restore() = 0;
    // Uploads width x height pixels (rows packed) into the device texture.
    virtual bool SetPixels(int32_t width, int32_t height, const TColor32* pixels) = 0;
    // Sizes and creates the device texture for an image of this size (cleared when asked and it
    // is no render target). True without a device texture while the device is not usable: the
    // next Restore makes it.
    virtual bool Create(int32_t width, int32_t height, bool clear) = 0;
    // Copies the rectangle of this texture (null: the whole image) into the destination texture
    // with its top left corner at (x, y). Nothing is clipped here.
    virtual void CopyRect(int32_t x, int32_t y, const TRect* rect, const TTexturePtr& destination) = 0;
    // Every image pixel becomes 0; render targets are left alone.
    virtual void Clear() = 0;
    // Pixels as TColor32, the pitch in pixels. Mode 0 read and write, 1 read only, 2 write only.
    virtual bool Lock(TColor32** pixels, int32_t* pitch, int32_t mode) = 0;
    virtual void Unlock() = 0;
    // Makes the device copy current; the base does nothing.
    virtual void PreLoad();
    // PVR images cannot be read on this platform: logs why and answers false.
    virtual bool LoadPvr(const str& name, const str& mask);
    // The device texture, or null.
    virtual TDeviceTexturePtr GetDeviceTexture();

    bool HasFlag(uint8_t bit) const { return (flags.load(std::memory_order_acquire) & bit) != 0; }
    void SetFlag(uint8_t bit, bool on)
    {
        if (on)
            flags.fetch_or(bit, std::memory_order_acq_rel);
        else
            flags.fetch_and(uint8_t(~bit), std::memory_order_acq_rel);
    }
    bool HasFlag2(uint8_t bit) const { return (flags2.load(std::memory_order_acquire) & bit) != 0; }
    void SetFlag2(uint8_t bit, bool on)
    {
        if (on)
            flags2.fetch_or(bit, std::memory_order_acq_rel);
        else
            flags2.fetch_and(uint8_t(~bit), std::memory_order_acq_rel);
    }

    // The texture's name with its options; empty for blank textures.
    str name;
    str maskName;
    // Written by the loader thread, read by any: atomic.
    std::atomic<int32_t> imageWidth{0};
    std::atomic<int32_t> imageHeight{0};
    // Size of the device texture, at least the image size.
    std::atomic<int32_t> deviceWidth{0};
    std::atomic<int32_t> deviceHeight{0};
    // A copy of the image kept for re-upload (keep surface); owned and freed by the surface texture.
    TColor32* keptPixels = nullptr;
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    float uScale = 1.0f;
    float vScale = 1.0f;
    std::atomic<uint8_t> flags{0};
    std::atomic<uint8_t> flags2{0};
};

// The implementation on the engine's device (TRendererImpl::Instance()->GetDevice()).
class TDxTextureData : public TTextureData
{
public:
    TDxTextureData();
    ~TDxTextureData() override;

    void ReleaseDeviceObjects() override;
    void Restore() override;
    bool SetPixels(int32_t width, int32_t height, const TColor32* pixels) override;
    bool Create(int32_t width, int32_t height, bool clear) override;
    void CopyRect(int32_t x, int32_t y, const TRect* rect, const TTexturePtr& destination) override;
    void Clear() override;
    bool Lock(TColor32** pixels, int32_t* pitch, int32_t mode) override;
    void Unlock() override;
    void PreLoad() override;
    TDeviceTexturePtr GetDeviceTexture() override;

    // Level 0 of the device texture (the caller drops the handle), or null (failure reported).
    TDeviceSurfacePtr GetSurface();
    uint32_t GetLevelCount() const { return mLevelCount; }

    // --- Inspection -------------------------------------------------------------------------
    bool HasConversionBuffer() const { return !mConversion.empty(); }
    bool HasReadBackSurface() const { return mReadBack != nullptr; }
    bool WasReadOnlyLock() const { return mReadOnly; }

    // --- The process-wide device formats ------------------------------------------------------
    // Each of the three formats becomes the first candidate the device accepts as a texture:
    //   alpha:         A8R8G8B8, A8B8G8R8, A1R5G5B5, A4R4G4B4, A2B10G10R10, A2R10G10B10 (usage 0)
    //   render target: the same list (usage RENDERTARGET)
    //   opaque:        X8R8G8B8, X8B8G8R8, R8G8B8, R5G6B5, X1R5G5B5, X4R4G4B4 (usage 0)
    // True when all three were found. The opaque one is handed to the device layer for its cube
    // map. Called when the device is created or reset, and by the device acceptance test.
    static bool ProbeFormats(TDevice& device, uint32_t adapter, TDevType deviceType,
                             TDevFormat adapterFormat);
    // The same on the current device; false without one (formats unknown).
    static bool ProbeFormats(uint32_t adapter, TDevType deviceType, TDevFormat adapterFormat);
    static TDevFormat GetAlphaFormat();
    static TDevFormat GetRenderTargetFormat();
    static TDevFormat GetOpaqueFormat();
    // Forgets the probe (every format unknown).
    static void ResetFormats();

private:
    // The probed format this data's flags ask for.
    TDevFormat FormatForFlags() const;
    bool LockRenderTarget(const TDevSurfaceDesc& desc, TColor32** pixels, int32_t* pitch, int32_t mode);

    TDeviceTexturePtr mTexture;
    uint32_t mLevelCount = 0;
    // The pixels a lock hands out when the device format is not A8R8G8B8.
    std::vector<TColor32> mConversion;
    bool mReadOnly = false;
    // System-memory copy of a render target, made on its first lock; locked while handed out.
    TDeviceSurfacePtr mReadBack;
    bool mReadBackLocked = false;
    // A lock is open: the conversion buffer, the read-back surface or the texture itself.
    bool mLockOpen = false;
};

// Makes the platform's texture data object.
std::unique_ptr<TTextureData> CreateDxTextureData();

// ---- The steps the data is built from (also used by the atlas builder and the tests) ----------

// The current device, or null.
TDevice* GetTextureDevice();
// The device size for an image: the image size when slow; otherwise powers of two (at least 2)
// on a device that needs them, and both sides the larger one on a device that needs squares.
void ComputeDeviceTextureSize(int32_t width, int32_t height, bool slow, int32_t* deviceWidth,
                              int32_t* deviceHeight);
// Under the renderer mutex: the device texture with the usage and pool the flags ask for
// (AUTOGENMIPMAP and the whole chain for mipmaps; RENDERTARGET, else DYNAMIC; SCRATCH when slow,
// DEFAULT when dynamic or a render target, MANAGED otherwise). Null without a device or on
// failure (reported).
TDeviceTexturePtr CreateDxTexture(int32_t width, int32_t height, TDevFormat format, bool mipmap, bool slow,
                                  bool dynamic, bool renderTarget);
// Under the renderer mutex: locks level 0 (DISCARD when dynamic), converts the pixels in,
// unlocks. False on the interrupted loader thread, for a format without layout, or on failure.
bool WriteToTexture(const TDeviceTexturePtr& texture, int32_t width, int32_t height, bool alpha, bool dynamic,
                    const TColor32* pixels);
// Converts w x h pixels into locked memory described by `desc`, repeating the last column and row
// once when the surface is larger. False for a format without layout (nothing written) and on the
// interrupted loader thread.
bool WritePixels(const TDevLockedRect& locked, const TDevSurfaceDesc& desc, int32_t width, int32_t height,
                 bool alpha, const TColor32* pixels);
// Converts w x h pixels of locked memory into `out` (rows packed). Logs "ExtractSurface
// Encountered unknown format: %d" and answers false for a format without layout.
bool ExtractSurface(const TDevSurfaceDesc& desc, int32_t width, int32_t height, bool alpha, TColor32* out,
                    const TDevLockedRect& locked);
// True on the loader thread while a device reset has interrupted the loader.
bool IsInterruptedLoaderThread();

} // namespace KV50
