#pragma once

// The texture that owns an image: read from a PNG, JPEG or JPEG-2000 file (optionally with a mask
// image that supplies its alpha) or created blank as a drawing surface, render target, atlas page or
// scratch image. Its pixels live in a texture data object (render/dx_texture_data.h); this class
// decides which file to read and how, sets the data's flags from the name's options, keeps the load
// in the background loader's rhythm, draws itself as a textured quad and gives locked, copied,
// cleared and saved access to its pixels.

#include "core/color.h"
#include "core/rect.h"
#include "core/str.h"
#include "core/thread.h"
#include "render/dx_texture_data.h"
#include "render/texture.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace KV50
{

class TSurfaceTexture;
using TSurfaceTexturePtr = std::shared_ptr<TSurfaceTexture>;

class TSurfaceTexture : public TTexture
{
public:
    // Use New or Create: a texture only works inside a shared handle.
    TSurfaceTexture();
    ~TSurfaceTexture() override;

    // --- Kind test ------------------------------------------------------------------------------
    static const void* ClassId();
    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    // --- Asset ------------------------------------------------------------------------------------
    // Releases the device texture.
    void OnDeviceLost() override;
    // Restores the data; a file-backed texture without keep surface is read again on the loader.
    void OnDeviceReset() override;
    // Reads the image named by the data (LoadTextureImage); on success the UV scale is updated.
    bool Load() override;

    // --- Texture ----------------------------------------------------------------------------------
    // Waits while pending; draws nothing outside a 2D block, for a slow texture, or (with
    // "softwaretextureculling") for a quad wholly outside the clip rectangle.
    void Draw(const TDrawSpec* request) override;
    // Holds the renderer mutex; nothing is copied during a frame on the main thread. The rectangle
    // is clamped to this image and to the destination.
    void CopyTo(int32_t x, int32_t y, const TRect* source, TTexturePtr destination) override;
    // A successful lock keeps the renderer mutex held by the calling thread until Unlock. A render
    // target can be locked read-only only.
    bool Lock(TColor32** pixels, int32_t* pitch, int32_t mode) override;
    void Unlock() override;
    bool IsLocked() override;
    // The image size; waits for a pending load when it is still 0.
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    // The full name with its options; empty for blank textures.
    str GetName() override;
    bool IsSlow() override;
    bool IsRenderTarget() override;
    bool HasAlpha() override;
    // Render targets are filled with transparent black through the renderer.
    void Clear() override;
    // ".jpg" (checked first) or ".png" anywhere in the name; anything else is refused with a log line.
    bool Save(const str& fileName, float quality) override;
    // The data's offsets and scales while the image is smaller than its device texture.
    bool GetUVRect(float rect[4], bool* rotated) override;

    TDeviceTexturePtr GetDeviceTexture() override;
    int32_t GetDeviceWidth() override;
    int32_t GetDeviceHeight() override;

    // --- Own operations ---------------------------------------------------------------------------
    // Waits while pending; the device texture's size, (0, 0) without data.
    virtual void GetSurfaceSize(int32_t* width, int32_t* height);
    // Called after every successful load or creation; nothing here.
    virtual void OnLoaded();

    // Scaled coordinates when the image is smaller than its device texture, with the scales
    // image / device size; cleared when they are equal.
    void UpdateUVScale();
    // Makes the texture read its pixels from this file (name with options) from its next load on;
    // its alpha then follows the file.
    void SetFileName(const str& name);
    TTextureData* GetData() { return mData.get(); }

    // --- Making textures --------------------------------------------------------------------------
    // A pending, unqueued texture; unless unregistered it is registered with the asset manager
    // under the name, or under "<address>:tex:r" when the name is empty.
    static TSurfaceTexturePtr New(const str& name, bool unregistered);
    // A blank, loaded texture of a kind (TTexture::kBlankPlain ...; other values act as plain).
    // Empty when the data cannot be created.
    static TSurfaceTexturePtr Create(int32_t width, int32_t height, bool alpha, int32_t kind,
                                     bool unregistered);
    // The texture for an image name: the one registered under it, else a new one registered and
    // queued for the loader ("noqueue": neither; it loads at its first wait). Empty when no image
    // file resolves, or (with priority) when the load already failed.
    static TSurfaceTexturePtr LoadByName(const str& name, bool priority);
    // A texture whose alpha comes from the mask image, registered under name + "?mask=" + mask and
    // not queued; with wait it is loaded at once (a failed load answers empty).
    static TSurfaceTexturePtr LoadMasked(const str& name, const str& mask, bool wait);
    // The generated name of a blank texture.
    static str BlankName(const TSurfaceTexture* texture);

private:
    // A reset or load that found the device not yet usable left no device texture: the next use on
    // the main thread restores it (blank and kept-surface textures) or reads the file again.
    void RecoverDeviceTexture();

    std::unique_ptr<TTextureData> mData;
    std::atomic<bool> mRecover{false};
    // The renderer mutex a successful Lock took, released by Unlock.
    TMutex* mLockMutex = nullptr;
};

// Reads the image (and mask) of `name` into the data, uploads it and sets the data's name, mask
// name, sizes and flags. Runs on the loader thread. False when nothing resolves, a read fails, a
// mask is unreadable, the file is a PVR image or of another kind, or the image is larger than
// GetMaxTextureSize() without "slow" or the setting "autoslow".
bool LoadTextureImage(TTextureData* data, const char* name, const char* mask);
// Frees a buffer an image reader returned: the PNG reader's release when the name contains ".png",
// the JPEG reader's when it contains ".jpg", the JPEG-2000 reader's otherwise.
void ReleaseImagePixels(TColor32* pixels, const char* fileName);

// Hands TTexture's by-name entry points their surface-texture creators and registers the image
// extensions ("png", "jpg", "jp2", "pvr") with the asset manager's creator table. Called at
// start-up and by the tests.
void RegisterTextureCreators();
// Takes those creators back (the program's teardown).
void UnregisterTextureCreators();

} // namespace KV50
