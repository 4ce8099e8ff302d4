// Texture data on the recording device: the format probe, device sizes on power-of-two and square
// devices, usage and pool from the flags, conversions into and out of every device layout, locks
// in place and through the conversion buffer, render-target read-back, clear, CopyRect, Restore
// after a loss, refusals on an interrupted loader thread, and the renderer mutex around every
// device access.

#include "render/dx_texture_data.h"

#include "core/loader.h"
#include "core/renderer_hooks.h"
#include "core/thread.h"
#include "render/renderer.h"

#include "device_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

// Counts device calls made with and without the renderer mutex held by the calling thread.
struct TMutexWatch
{
    // Runs from every wrapped texture call and from the three device overrides. A call counts as
    // held only when a renderer mutex exists and the calling thread owns it, so a call made before
    // the mutex exists counts as unheld.
    void Note()
    {
        // The Raw helper clears enabled around its own direct locks, which run outside the
        // renderer mutex and would otherwise count as unheld accesses.
        if (!enabled) return;
        TMutex* mutex = GetRendererMutex();
        (mutex != nullptr && mutex->IsHeldByCurrentThread() ? held : unheld)++;
    }
    // Atomic because Note can also run on the loader thread in the thread tests, while the test
    // thread reads and resets the counts.
    std::atomic<bool> enabled{true};
    std::atomic<int> held{0};
    std::atomic<int> unheld{0};
};

// A device texture that reports every call to the watch and forwards it.
class TWatchedTexture : public TDeviceTexture
{
public:
    // Owns the texture the recording device created. Every override notes the call first and then
    // forwards it unchanged, so results and recorded calls stay as the plain device would give
    // them.
    TWatchedTexture(TDeviceTexturePtr inner, TMutexWatch& watch) : mInner(std::move(inner)), mWatch(watch) {}
    uint32_t GetLevelCount() override
    {
        mWatch.Note();
        return mInner->GetLevelCount();
    }
    void PreLoad() override
    {
        mWatch.Note();
        mInner->PreLoad();
    }
    TDevResult GetLevelDesc(uint32_t level, TDevSurfaceDesc* desc) override
    {
        mWatch.Note();
        return mInner->GetLevelDesc(level, desc);
    }
    TDevResult LockRect(uint32_t level, TDevLockedRect* locked, const TDevRect* rect, uint32_t flags) override
    {
        mWatch.Note();
        return mInner->LockRect(level, locked, rect, flags);
    }
    TDevResult UnlockRect(uint32_t level) override
    {
        mWatch.Note();
        return mInner->UnlockRect(level);
    }
    // The surface handed back is the inner one and is not wrapped, so calls made on that surface
    // afterwards are not noted.
    TDevResult GetSurfaceLevel(uint32_t level, TDeviceSurfacePtr& surface) override
    {
        mWatch.Note();
        return mInner->GetSurfaceLevel(level, surface);
    }

private:
    TDeviceTexturePtr mInner;
    TMutexWatch& mWatch;
};

class TWatchingDevice : public TRecordingDevice
{
public:
    // The back buffer size matches the SetScreenSize(800, 600) call in the fixture's SetUp.
    TWatchingDevice() : TRecordingDevice(800, 600) {}

    TDevResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                             TDevFormat format, TDevPool pool, TDeviceTexturePtr& texture) override
    {
        watch.Note();
        // The base device records the call and fills texture. The wrap is applied only when a
        // texture came back, so a failed creation still leaves texture empty and returns the
        // device's error code.
        TDevResult result =
            TRecordingDevice::CreateTexture(width, height, levels, usage, format, pool, texture);
        if (texture) texture = std::make_shared<TWatchedTexture>(texture, watch);
        return result;
    }
    // Read-back surfaces are noted when created but not wrapped, so their own lock calls do not
    // reach the watch.
    TDevResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, TDevFormat format, TDevPool pool,
                                           TDeviceSurfacePtr& surface) override
    {
        watch.Note();
        return TRecordingDevice::CreateOffscreenPlainSurface(width, height, format, pool, surface);
    }
    TDevResult GetRenderTargetData(const TDeviceSurfacePtr& target,
                                   const TDeviceSurfacePtr& destination) override
    {
        watch.Note();
        return TRecordingDevice::GetRenderTargetData(target, destination);
    }

    // One watch per device, so the counts span every texture that device creates during a test.
    TMutexWatch watch;
};

// A texture whose pixels are texture data (the destination of copies).
class TDataTexture : public TTexture
{
public:
    // Takes ownership of the data and exposes it as a copy destination.
    explicit TDataTexture(std::unique_ptr<TDxTextureData> data_) : data(std::move(data_)) {}
    bool Lock(TColor32** pixels, int32_t* pitch, int32_t mode) override
    {
        // Records each lock mode so a test can check how CopyRect locked its destination, for
        // example exactly one read-write lock per copy.
        modes.push_back(mode);
        return data->Lock(pixels, pitch, mode);
    }
    void Unlock() override { data->Unlock(); }
    int32_t GetWidth() override { return data->imageWidth; }
    int32_t GetHeight() override { return data->imageHeight; }
    // Reports false so copies into this texture go through Lock and the data's own conversion path
    // rather than a render-target route.
    bool IsRenderTarget() override { return false; }

    std::unique_ptr<TDxTextureData> data;
    std::vector<int32_t> modes;
};

class DxTextureDataTest : public testing::Test
{
protected:
    // The probed formats are static state, so they are cleared before each test. The renderer is
    // rebuilt on the fake platform, and the device is taken through created, reset-begins and
    // reset-done so it is usable. The full profile is then probed, and recorded calls are dropped
    // so each test counts only its own calls.
    void SetUp() override
    {
        TDxTextureData::ResetFormats();
        platform.device = &device;
        // Any renderer instance left from an earlier test is destroyed before the platform link
        // changes, so Instance() below builds a new one bound to this test's device.
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(&platform);
        renderer = TRenderer::Instance();
        impl = renderer->GetImpl();
        impl->SetScreenSize(800, 600);
        impl->OnDeviceEvent(TRendererImpl::kDeviceCreated);
        impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
        impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
        ASSERT_TRUE(TDxTextureData::ProbeFormats(0, DEVTYPE_HAL, FMT_X8R8G8B8));
        device.ClearCalls();
    }

    // The renderer goes first while the platform it points at still exists. The probed formats are
    // then cleared so the next test does not inherit this test's profile.
    void TearDown() override
    {
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
        TDxTextureData::ResetFormats();
    }

    // A profile of the listed formats with the usages of the full profile; probes it.
    bool UseFormats(const std::vector<TDevFormat>& formats)
    {
        // The profile follows the order of the given list, not the order of the full profile. Each
        // format takes its usage bits from the full profile, and a format absent there is dropped
        // without notice.
        mProfile.clear();
        for (TDevFormat format : formats)
            for (const TDevFormatSupport* entry = DevFullFormatProfile(); entry->format != FMT_UNKNOWN;
                 ++entry)
                if (entry->format == format) mProfile.push_back(*entry);
        // A default entry is appended as the list's end marker.
        mProfile.push_back(TDevFormatSupport());
        // mProfile is a member so the data handed to the device outlives this call.
        device.SetFormatProfile(mProfile.data());
        // Returns the probe's result, which is false when some candidate list found no format in
        // the reduced profile.
        return TDxTextureData::ProbeFormats(0, DEVTYPE_HAL, FMT_X8R8G8B8);
    }

    void SetTextureCaps(uint32_t textureCaps)
    {
        TDevCaps caps = DevDefaultCaps();
        caps.textureCaps = textureCaps;
        device.SetCaps(caps);
    }

    // Applies all bits of flags in one SetFlag call; a flags value of 0 sets none. A failed Create
    // is reported by EXPECT_TRUE but the data is still returned, so the caller's own checks still
    // run.
    std::unique_ptr<TDxTextureData> Make(uint8_t flags, int32_t w, int32_t h, bool clear = false)
    {
        auto data = std::make_unique<TDxTextureData>();
        data->SetFlag(flags, true);
        EXPECT_TRUE(data->Create(w, h, clear));
        return data;
    }

    // The raw device value of level 0 at (x, y), read past the data's own lock.
    uint32_t Raw(TTextureData& data, int32_t x, int32_t y)
    {
        // Reads the device texture directly, bypassing TDxTextureData::Lock and any conversion, so
        // a test sees exactly what the conversion code stored.
        TDeviceTexturePtr texture = data.GetDeviceTexture();
        // Returns a fixed value instead of reading when the data holds no texture, so pixel
        // expectations fail rather than crash.
        if (!texture) return 0xDEADBEEFu;
        device.watch.enabled = false;
        TDevSurfaceDesc desc;
        texture->GetLevelDesc(0, &desc);
        TDevLockedRect locked;
        uint32_t value = 0;
        if (texture->LockRect(0, &locked, nullptr, LOCK_READONLY) == DEV_OK)
        {
            // Copies only the pixel's byte count into the zeroed value, so a 2- or 3-byte format
            // yields its bits in the low bytes. For example, R5G6B5 gives a value of at most
            // 0xFFFF.
            const uint32_t bytes = DevFormatBytesPerPixel(desc.Format);
            std::memcpy(&value,
                        static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + size_t(x) * bytes,
                        bytes);
            texture->UnlockRect(0);
        }
        device.watch.enabled = true;
        return value;
    }

    size_t LockRectsWithFlags(uint32_t flags) const
    {
        size_t count = 0;
        // Only an exact match of the flags argument counts, so a lock passing LOCK_DISCARD
        // together with another flag would not be counted.
        for (auto& call : device.CallsNamed("Texture.LockRect"))
            count += uint32_t(call.args[2]) == flags ? 1 : 0;
        return count;
    }

    // Collects log output so tests can check error messages and how often each message appears.
    TLogCatcher log;
    TWatchingDevice device;
    TFakePlatform platform;
    TRenderer* renderer = nullptr;
    TRendererImpl* impl = nullptr;

private:
    // The format profile built by UseFormats.
    std::vector<TDevFormatSupport> mProfile;
};

// ---------------------------------------------------------------------------------------------
// The probe

TEST_F(DxTextureDataTest, ProbePicksTheFirstSupportedCandidateOfEachList)
{
    // With the full profile, each list's first candidate is supported: A8R8G8B8 serves both alpha
    // and render targets, and X8R8G8B8 serves opaque textures.
    EXPECT_EQ(TDxTextureData::GetAlphaFormat(), FMT_A8R8G8B8);
    EXPECT_EQ(TDxTextureData::GetRenderTargetFormat(), FMT_A8R8G8B8);
    EXPECT_EQ(TDxTextureData::GetOpaqueFormat(), FMT_X8R8G8B8);

    // A2R10G10B10 precedes A1R5G5B5 in this profile, yet A1R5G5B5 wins for alpha. The choice walks
    // the probe's own candidate list and takes the first supported entry, whatever order the
    // profile uses.
    EXPECT_TRUE(UseFormats({FMT_X4R4G4B4, FMT_A2R10G10B10, FMT_R8G8B8, FMT_A1R5G5B5}));
    EXPECT_EQ(TDxTextureData::GetAlphaFormat(), FMT_A1R5G5B5) << "list order, not profile order";
    EXPECT_EQ(TDxTextureData::GetRenderTargetFormat(), FMT_A1R5G5B5);
    EXPECT_EQ(TDxTextureData::GetOpaqueFormat(), FMT_R8G8B8);
    auto checks = device.CallsNamed("CheckDeviceFormat");
    ASSERT_FALSE(checks.empty());
    // The first format check asks about the texture resource type.
    EXPECT_EQ(uint32_t(checks[0].args[4]), uint32_t(RTYPE_TEXTURE));
}

TEST_F(DxTextureDataTest, A8R3G3B2IsNeverChosenForAlpha)
{
    // A8R3G3B2 is supported here, yet alpha falls through to A4R4G4B4.
    EXPECT_TRUE(UseFormats({FMT_A8R3G3B2, FMT_A4R4G4B4, FMT_R5G6B5}));
    EXPECT_EQ(TDxTextureData::GetAlphaFormat(), FMT_A4R4G4B4);

    // With A8R3G3B2 as the only alpha-capable entry, the alpha list finds nothing and the probe
    // answers false. The opaque slot is still filled, so the lists are resolved independently.
    EXPECT_FALSE(UseFormats({FMT_A8R3G3B2, FMT_X8R8G8B8}));
    EXPECT_EQ(TDxTextureData::GetAlphaFormat(), FMT_UNKNOWN);
    EXPECT_EQ(TDxTextureData::GetOpaqueFormat(), FMT_X8R8G8B8);
}

TEST_F(DxTextureDataTest, ProbeFailsWithoutRenderTargetSupportOrDevice)
{
    // Both formats are listed with no usage bits. Plain texture use is still accepted, so alpha is
    // found, but the render-target list needs render-target usage and comes up empty.
    const TDevFormatSupport noTargets[] = {{FMT_A8R8G8B8, 0}, {FMT_X8R8G8B8, 0}, {FMT_UNKNOWN, 0}};
    device.SetFormatProfile(noTargets);
    EXPECT_FALSE(TDxTextureData::ProbeFormats(0, DEVTYPE_HAL, FMT_X8R8G8B8));
    EXPECT_EQ(TDxTextureData::GetRenderTargetFormat(), FMT_UNKNOWN);
    EXPECT_EQ(TDxTextureData::GetAlphaFormat(), FMT_A8R8G8B8);

    // Without a device, the probe fails and every slot is left unknown, including the opaque one
    // found on the first probe.
    platform.device = nullptr;
    EXPECT_FALSE(TDxTextureData::ProbeFormats(0, DEVTYPE_HAL, FMT_X8R8G8B8));
    EXPECT_EQ(TDxTextureData::GetOpaqueFormat(), FMT_UNKNOWN);
}

TEST_F(DxTextureDataTest, UnprobedFormatsAreProbedOnFirstCreation)
{
    // Undoes SetUp's probe. Create is then expected to run the probe itself before choosing a
    // format.
    TDxTextureData::ResetFormats();
    auto data = Make(TTextureData::kAlpha, 4, 4);
    EXPECT_NE(data->GetDeviceTexture(), nullptr);
    EXPECT_EQ(TDxTextureData::GetAlphaFormat(), FMT_A8R8G8B8);
}

// ---------------------------------------------------------------------------------------------
// Sizes, usage and pool

TEST_F(DxTextureDataTest, DeviceSizeFollowsTheDeviceRules)
{
    // w and h are the requested image size, caps are the device texture caps, flags are the data
    // flags, and dw and dh are the expected device size.
    struct Case
    {
        int32_t w, h;
        uint32_t caps;
        uint8_t flags;
        int32_t dw, dh;
    };
    const uint32_t pow2 = PTEXTURECAPS_POW2;
    const uint32_t square = PTEXTURECAPS_SQUAREONLY;
    // Worked cases: with pow2, 100x60 rounds each side up to 128x64; adding square takes the
    // larger side for both, giving 128x128; square alone gives 100x100. With kSlow the caps are
    // ignored and the texture keeps 100x60. For 300x200, pow2 gives 512x256.
    const Case cases[] = {
        {100, 60, 0, 0, 100, 60},
        {100, 60, pow2, 0, 128, 64},
        {100, 60, pow2 | square, 0, 128, 128},
        {100, 60, pow2 | square, TTextureData::kSlow, 100, 60},
        {100, 60, square, 0, 100, 100},
        {1, 1, pow2, 0, 2, 2},
        {64, 64, pow2, 0, 64, 64},
        {2048, 3, pow2, 0, 2048, 4},
        {300, 200, pow2, 0, 512, 256},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " caps " << c.caps << " flags " << int(c.flags));
        // Set before Make so the creation reads these caps; the caps then stay set for the next
        // case.
        SetTextureCaps(c.caps);
        device.ClearCalls();
        auto data = Make(c.flags, c.w, c.h);
        EXPECT_EQ(data->imageWidth, c.w);
        EXPECT_EQ(data->imageHeight, c.h);
        EXPECT_EQ(data->deviceWidth, c.dw);
        EXPECT_EQ(data->deviceHeight, c.dh);
        auto created = device.CallsNamed("CreateTexture");
        ASSERT_EQ(created.size(), 1u);
        // The device texture is created at the device size, while imageWidth and imageHeight keep
        // the requested size.
        EXPECT_EQ(int32_t(created[0].args[0]), c.dw);
        EXPECT_EQ(int32_t(created[0].args[1]), c.dh);
    }
}

TEST_F(DxTextureDataTest, UsagePoolLevelsAndFormatComeFromTheFlags)
{
    struct Case
    {
        uint8_t flags;
        uint32_t levels;
        uint32_t usage;
        TDevPool pool;
        TDevFormat format;
    };
    using D = TTextureData;
    // Each row reads flags, then expected levels, usage, format and pool. kMipmap asks for 0
    // levels with automatic mipmaps. Render targets use the default pool and the alpha format even
    // without kAlpha. kDynamic alone uses the default pool with dynamic usage, while kSlow forces
    // the scratch pool even with kDynamic.
    const Case cases[] = {
        {0, 1, 0, POOL_MANAGED, FMT_X8R8G8B8},
        {D::kAlpha, 1, 0, POOL_MANAGED, FMT_A8R8G8B8},
        {D::kMipmap, 0, USAGE_AUTOGENMIPMAP, POOL_MANAGED, FMT_X8R8G8B8},
        {D::kRenderTarget, 1, USAGE_RENDERTARGET, POOL_DEFAULT, FMT_A8R8G8B8},
        {D::kDynamic | D::kAlpha, 1, USAGE_DYNAMIC, POOL_DEFAULT, FMT_A8R8G8B8},
        {D::kSlow, 1, 0, POOL_SCRATCH, FMT_X8R8G8B8},
        {D::kSlow | D::kDynamic, 1, USAGE_DYNAMIC, POOL_SCRATCH, FMT_X8R8G8B8},
        {D::kRenderTarget | D::kDynamic, 1, USAGE_RENDERTARGET, POOL_DEFAULT, FMT_A8R8G8B8},
        {D::kMipmap | D::kRenderTarget, 0, USAGE_AUTOGENMIPMAP | USAGE_RENDERTARGET, POOL_DEFAULT,
         FMT_A8R8G8B8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags));
        device.ClearCalls();
        auto data = Make(c.flags, 16, 8);
        auto created = device.CallsNamed("CreateTexture");
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(uint32_t(created[0].args[2]), c.levels);
        EXPECT_EQ(uint32_t(created[0].args[3]), c.usage);
        EXPECT_EQ(uint32_t(created[0].args[4]), uint32_t(c.format));
        EXPECT_EQ(uint32_t(created[0].args[5]), uint32_t(c.pool));
        EXPECT_NE(data->GetDeviceTexture(), nullptr);
        // The level count is expected to be 1 in every case, including the mipmapped ones that
        // asked for 0 levels.
        EXPECT_EQ(data->GetLevelCount(), 1u);
    }
}

TEST_F(DxTextureDataTest, CreationClearsUnlessARenderTarget)
{
    // A clear on creation is done by one texture lock.
    auto plain = Make(TTextureData::kAlpha, 4, 4, true);
    EXPECT_EQ(device.CountCalls("Texture.LockRect"), 1u);
    // No ClearCalls before this Make, so the discard count below also covers the plain texture's
    // lock. Exactly one discard lock means only the dynamic texture's clear used LOCK_DISCARD.
    auto dynamic = Make(TTextureData::kDynamic | TTextureData::kAlpha, 4, 4, true);
    EXPECT_EQ(LockRectsWithFlags(LOCK_DISCARD), 1u) << "write locks of dynamic textures discard";
    device.ClearCalls();
    // Render targets are not cleared through a texture lock, even when a clear is asked for.
    auto target = Make(TTextureData::kRenderTarget, 4, 4, true);
    EXPECT_EQ(device.CountCalls("Texture.LockRect"), 0u);
    auto unclear = Make(TTextureData::kAlpha, 4, 4, false);
    EXPECT_EQ(device.CountCalls("Texture.LockRect"), 0u);
}

TEST_F(DxTextureDataTest, FailedCreationIsReportedAndAnswersFalse)
{
    // The next texture creation fails with the out-of-video-memory code.
    device.FailCreateTexture(1, DEVERR_OUTOFVIDEOMEMORY);
    TDxTextureData data;
    EXPECT_FALSE(data.Create(8, 8, true));
    EXPECT_EQ(data.GetDeviceTexture(), nullptr);
    EXPECT_EQ(platform.deviceErrors, 1) << "out of video memory reaches the platform";
    // The failure is logged both as a device error and with the source file that reported it.
    EXPECT_TRUE(log.Contains("DX Error: "));
    EXPECT_TRUE(log.Contains("File dxtexturedata"));
}

// ---------------------------------------------------------------------------------------------
// Conversions

struct LayoutCase
{
    TDevFormat format;
    bool alpha;
    int bitsA, bitsR, bitsG, bitsB;
    // The device value of 0x80FF4020 (alpha 0x80, red 0xFF, green 0x40, blue 0x20).
    uint32_t raw;
};

// Worked example for A2R10G10B10: each 8-bit channel fills the top 8 of its 10 bits. Alpha 0x80
// becomes 2, red 0xFF becomes 0x3FC, green 0x40 becomes 0x100 and blue 0x20 becomes 0x80. Packed,
// that gives (2<<30) | (0x3FC<<20) | (0x100<<10) | 0x80 = 0xBFC40080. Likewise R5G6B5 packs 11111,
// 010000 and 00100 into 0xFA04.
const LayoutCase kLayouts[] = {
    {FMT_R8G8B8, false, 0, 8, 8, 8, 0xFF4020},          {FMT_A8R8G8B8, true, 8, 8, 8, 8, 0x80FF4020},
    {FMT_X8R8G8B8, false, 0, 8, 8, 8, 0x00FF4020},      {FMT_R5G6B5, false, 0, 5, 6, 5, 0xFA04},
    {FMT_X1R5G5B5, false, 0, 5, 5, 5, 0x7D04},          {FMT_A1R5G5B5, true, 1, 5, 5, 5, 0xFD04},
    {FMT_A4R4G4B4, true, 4, 4, 4, 4, 0x8F42},           {FMT_X4R4G4B4, false, 0, 4, 4, 4, 0x0F42},
    {FMT_A2B10G10R10, true, 2, 10, 10, 10, 0x880403FC}, {FMT_A8B8G8R8, true, 8, 8, 8, 8, 0x802040FF},
    {FMT_X8B8G8R8, false, 0, 8, 8, 8, 0x002040FF},      {FMT_A2R10G10B10, true, 2, 10, 10, 10, 0xBFC40080},
};

// What a channel of n bits gives back: the top n bits of the byte (the byte itself from 8 on).
int ReadBack(int byte, int bits)
{
    // A missing channel reads back as 255, so every opaque layout returns full alpha. Example:
    // byte 0x3C in a 4-bit channel keeps 0x3C & 0xF0 = 0x30, while a 10-bit channel returns the
    // byte unchanged.
    return bits == 0 ? 255 : bits >= 8 ? byte : byte & (0xFF << (8 - bits)) & 0xFF;
}

// Splits the ARGB value into channels, passes each through ReadBack with that layout's bit count,
// and rebuilds the color in the order TColor32 takes it: red, green, blue, alpha.
uint32_t ExpectedRead(uint32_t pixel, const LayoutCase& c)
{
    return uint32_t(TColor32(ReadBack(int((pixel >> 16) & 0xFF), c.bitsR),
                             ReadBack(int((pixel >> 8) & 0xFF), c.bitsG),
                             ReadBack(int(pixel & 0xFF), c.bitsB), ReadBack(int(pixel >> 24), c.bitsA))
                        .GetValue());
}

TEST_F(DxTextureDataTest, EveryLayoutConvertsInAndOut)
{
    // p matches the pixel that LayoutCase.raw is computed from. q fills the other two columns and
    // checks rounding on a second value.
    const TColor32 p(0x80FF4020u);
    const TColor32 q(0x5A3C9DE7u);
    for (const LayoutCase& c : kLayouts)
    {
        SCOPED_TRACE(testing::Message() << "format " << int(c.format));
        // Restricts the device to this one layout. The probe may answer false, but the slot the
        // test uses is still filled with this format.
        UseFormats({c.format});
        // Three pixels wide so a lock's pitch can be told apart from a packed 32-bit row.
        auto data = Make(c.alpha ? TTextureData::kAlpha : 0, 3, 1);
        ASSERT_NE(data->GetDeviceTexture(), nullptr);
        const TColor32 pixels[3] = {p, q, q};
        ASSERT_TRUE(data->SetPixels(3, 1, pixels));
        EXPECT_EQ(Raw(*data, 0, 0), c.raw);

        TColor32* locked = nullptr;
        int32_t pitch = 0;
        ASSERT_TRUE(data->Lock(&locked, &pitch, TTexture::kLockReadOnly));
        // The locked pitch is in pixels: 3 for a 3-pixel row, both through the conversion buffer
        // and in place.
        EXPECT_EQ(pitch, 3);
        EXPECT_EQ(locked[0].GetValue(), ExpectedRead(p.GetValue(), c));
        EXPECT_EQ(locked[1].GetValue(), ExpectedRead(q.GetValue(), c));
        EXPECT_EQ(data->HasConversionBuffer(), c.format != FMT_A8R8G8B8) << "A8R8G8B8 is locked in place";
        data->Unlock();

        // This read-write lock re-reads the texture, so columns 0 and 1 come back as converted and
        // column 2 gets the new value.
        ASSERT_TRUE(data->Lock(&locked, &pitch, TTexture::kLockReadWrite));
        locked[2] = p;
        data->Unlock();
        EXPECT_EQ(Raw(*data, 2, 0), c.raw) << "written back through the conversion";
        // The conversion buffer is released on unlock and only exists while a converted lock is
        // held.
        EXPECT_FALSE(data->HasConversionBuffer());
    }
}

TEST_F(DxTextureDataTest, UploadsWithoutAlphaSetEveryAlphaBit)
{
    UseFormats({FMT_A8R8G8B8, FMT_A4R4G4B4, FMT_A2R10G10B10, FMT_X8R8G8B8});
    const TColor32 pixel(0x10203040u);
    // Each case pairs a format with the raw value expected for 0x10203040 uploaded without alpha:
    // the alpha bits are all set rather than taken from the 0x10 byte. For example, A4R4G4B4
    // becomes F, 2, 3, 4, which is 0xF234.
    const std::pair<TDevFormat, uint32_t> cases[] = {
        {FMT_A8R8G8B8, 0xFF203040u}, {FMT_A4R4G4B4, 0xF234u}, {FMT_A2R10G10B10, 0xC8030100u}};
    for (auto [format, raw] : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << int(format));
        // The texture is created straight through the free helpers, with no TDxTextureData around
        // it, so only the upload conversion is under test.
        TDeviceTexturePtr texture = CreateDxTexture(1, 1, format, false, false, false, false);
        ASSERT_NE(texture, nullptr);
        ASSERT_TRUE(WriteToTexture(texture, 1, 1, false, false, &pixel));
        TDevLockedRect locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, LOCK_READONLY), DEV_OK);
        uint32_t value = 0;
        std::memcpy(&value, locked.pBits, DevFormatBytesPerPixel(format));
        texture->UnlockRect(0);
        EXPECT_EQ(value, raw);
    }
}

TEST_F(DxTextureDataTest, UploadRepeatsTheLastColumnAndRowOnce)
{
    // Pow2 caps make the 100x60 image a 128x64 device texture, leaving room past the image's right
    // and bottom edges.
    SetTextureCaps(PTEXTURECAPS_POW2);
    auto data = Make(TTextureData::kAlpha, 100, 60);
    ASSERT_EQ(data->deviceWidth, 128);
    // Each pixel encodes y*1000 + x under an alpha byte of 1, so a raw value names its source
    // pixel: 7099 is (99, 7).
    std::vector<TColor32> pixels(100 * 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            pixels[size_t(y) * 100 + x] = TColor32(0x01000000u + uint32_t(y * 1000 + x));
    ASSERT_TRUE(data->SetPixels(100, 60, pixels.data()));
    EXPECT_EQ(Raw(*data, 99, 7), 0x01000000u + 7099);
    EXPECT_EQ(Raw(*data, 100, 7), 0x01000000u + 7099) << "column 100 repeats column 99";
    // Only one edge column and one edge row are repeated; anything further out keeps the device's
    // initial zero.
    EXPECT_EQ(Raw(*data, 101, 7), 0u);
    EXPECT_EQ(Raw(*data, 5, 60), 0x01000000u + 59005) << "row 60 repeats row 59";
    // The corner past both edges takes the last image pixel (99, 59).
    EXPECT_EQ(Raw(*data, 100, 60), 0x01000000u + 59099);
    EXPECT_EQ(Raw(*data, 5, 61), 0u);

    TColor32* locked = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(data->Lock(&locked, &pitch, TTexture::kLockReadOnly));
    // In place, the pitch is the device row length in pixels (128), not the image width, so
    // callers must index rows with pitch.
    EXPECT_EQ(pitch, 128) << "in place: the device pitch in pixels";
    EXPECT_EQ(locked[7 * pitch + 100].GetValue(), 0x01000000u + 7099);
    data->Unlock();

    // Pow2 caps are still set, so the 1x3 image gets a 2x4 device texture.
    auto narrow = Make(TTextureData::kAlpha, 1, 3);
    EXPECT_EQ(narrow->deviceWidth, 2);
    const TColor32 column[3] = {TColor32(0xFF000001u), TColor32(0xFF000002u), TColor32(0xFF000003u)};
    ASSERT_TRUE(narrow->SetPixels(1, 3, column));
    EXPECT_EQ(Raw(*narrow, 1, 1), 0xFF000002u) << "a 1-pixel-wide image fills column 1 too";
    // Row 3 repeats image row 2, so it holds the third column value.
    EXPECT_EQ(Raw(*narrow, 1, 3), 0xFF000003u);
}

TEST_F(DxTextureDataTest, UploadNeverWritesPastTheSurface)
{
    auto data = Make(TTextureData::kAlpha, 2, 2);
    const std::vector<TColor32> big(64, TColor32(0xFFFFFFFFu));
    // A size larger than the device texture is refused before anything is written.
    EXPECT_FALSE(data->SetPixels(8, 8, big.data())) << "larger than the device texture";
    EXPECT_FALSE(data->SetPixels(-1, 2, big.data()));
    // Both refused uploads left the texture as created.
    EXPECT_EQ(Raw(*data, 1, 1), 0u);
    EXPECT_TRUE(data->SetPixels(2, 2, big.data()));
    EXPECT_EQ(Raw(*data, 1, 1), 0xFFFFFFFFu);
    // Null pixels are refused, and so is a data object that never created a device texture.
    EXPECT_FALSE(data->SetPixels(2, 2, nullptr));
    TDxTextureData empty;
    EXPECT_FALSE(empty.SetPixels(2, 2, big.data())) << "no device texture";
}

TEST_F(DxTextureDataTest, FormatsWithoutLayoutAreRefused)
{
    // A 2x2 fake surface of 4-byte pixels: 8 bytes per row, filled with a pattern so any write
    // would show.
    uint32_t memory[4] = {0x11111111u, 0x11111111u, 0x11111111u, 0x11111111u};
    TDevLockedRect locked;
    locked.Pitch = 8;
    locked.pBits = memory;
    TDevSurfaceDesc desc;
    desc.Format = FMT_A8R3G3B2;
    desc.Width = 2;
    desc.Height = 2;
    const TColor32 pixels[4];
    // A8R3G3B2 has no conversion, so the write is refused before touching memory.
    EXPECT_FALSE(WritePixels(locked, desc, 2, 2, true, pixels));
    EXPECT_EQ(memory[0], 0x11111111u) << "nothing written";

    desc.Format = FMT_L8;
    TColor32 out[4];
    EXPECT_FALSE(ExtractSurface(desc, 2, 2, true, out, locked));
    // An unknown format on extraction is also refused, and it is logged exactly once with the
    // format's numeric value.
    EXPECT_EQ(log.Count("ExtractSurface Encountered unknown format: 50"), 1u);
}

// ---------------------------------------------------------------------------------------------
// Locks

TEST_F(DxTextureDataTest, ReadOnlyLockInPlaceWritesNothingBack)
{
    auto data = Make(TTextureData::kAlpha, 4, 4);
    device.ClearCalls();
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(data->Lock(&pixels, &pitch, TTexture::kLockReadOnly));
    // A second lock while one is held is refused without touching the device.
    EXPECT_FALSE(data->Lock(&pixels, &pitch, TTexture::kLockReadOnly)) << "one lock at a time";
    data->Unlock();
    EXPECT_EQ(LockRectsWithFlags(LOCK_READONLY), 1u);
    EXPECT_EQ(device.CountCalls("Texture.LockRect"), 1u);
    EXPECT_EQ(device.CountCalls("Texture.UnlockRect"), 1u);
    // The read-only mark outlives the unlock.
    EXPECT_TRUE(data->WasReadOnlyLock());
    // An unknown lock mode is refused.
    EXPECT_FALSE(data->Lock(&pixels, &pitch, 3)) << "unknown mode";
}

TEST_F(DxTextureDataTest, ConvertedLocksWriteBackUnlessReadOnly)
{
    UseFormats({FMT_A4R4G4B4, FMT_X8R8G8B8});
    auto data = Make(TTextureData::kAlpha | TTextureData::kDynamic, 2, 2);
    device.ClearCalls();
    TColor32* pixels = nullptr;
    int32_t pitch = 0;

    // A4R4G4B4 needs conversion: a read-only lock copies the pixels out and unlocks the device at
    // once. Unlock then has nothing to write, so the device sees one lock in total.
    ASSERT_TRUE(data->Lock(&pixels, &pitch, TTexture::kLockReadOnly));
    EXPECT_EQ(device.CountCalls("Texture.UnlockRect"), 1u) << "converted and unlocked at once";
    data->Unlock();
    EXPECT_EQ(device.CountCalls("Texture.LockRect"), 1u) << "read-only: nothing written back";

    device.ClearCalls();
    // A write-only lock of a dynamic texture locks with LOCK_DISCARD and does not read the old
    // pixels, so the buffer starts zeroed.
    ASSERT_TRUE(data->Lock(&pixels, &pitch, TTexture::kLockWriteOnly));
    EXPECT_EQ(LockRectsWithFlags(LOCK_DISCARD), 1u);
    EXPECT_EQ(pixels[3].GetValue(), 0u) << "a write-only buffer starts empty";
    pixels[3] = TColor32(0xFF00FF00u);
    data->Unlock();
    EXPECT_EQ(device.CountCalls("Texture.LockRect"), 2u);
    // Written back on unlock, which is the second device lock. Worked value: 0xFF00FF00 keeps the
    // top 4 bits of each channel (F, 0, F, 0), giving 0xF0F0.
    EXPECT_EQ(Raw(*data, 1, 1), 0xF0F0u);
}

TEST_F(DxTextureDataTest, RenderTargetsAreReadBackThroughOneSystemMemorySurface)
{
    auto data = Make(TTextureData::kRenderTarget, 8, 4);
    device.ClearCalls();
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    // Render targets cannot be locked directly. Their pixels come back through a system-memory
    // surface filled by GetRenderTargetData, and its pitch is the image width, 8.
    ASSERT_TRUE(data->Lock(&pixels, &pitch, TTexture::kLockReadOnly));
    EXPECT_EQ(pitch, 8);
    EXPECT_EQ(pixels[8 * 3 + 7].GetValue(), 0u);
    EXPECT_TRUE(data->HasReadBackSurface());
    data->Unlock();
    // A second lock reuses the same read-back surface and copies the target into it again.
    ASSERT_TRUE(data->Lock(&pixels, &pitch, TTexture::kLockReadOnly));
    data->Unlock();

    auto created = device.CallsNamed("CreateOffscreenPlainSurface");
    ASSERT_EQ(created.size(), 1u) << "made on the first lock only";
    EXPECT_EQ(uint32_t(created[0].args[2]), uint32_t(FMT_A8R8G8B8));
    EXPECT_EQ(uint32_t(created[0].args[3]), uint32_t(POOL_SYSTEMMEM));
    EXPECT_EQ(device.CountCalls("GetRenderTargetData"), 2u);
    // Three surface unlocks: one after the new surface is zeroed, then one for each of the two
    // locks.
    EXPECT_EQ(device.CountCalls("Surface.UnlockRect"), 3u) << "one after zeroing, one per lock";
    EXPECT_EQ(device.CountCalls("Texture.LockRect"), 0u);

    // A failed copy from the render target fails the lock and is logged as a device error.
    device.FailNext("GetRenderTargetData", DEVERR_INVALIDCALL);
    EXPECT_FALSE(data->Lock(&pixels, &pitch, TTexture::kLockReadOnly));
    EXPECT_TRUE(log.Contains("DX Error: "));
}

TEST_F(DxTextureDataTest, ConvertedRenderTargetReadOnlyLockWritesNothingBack)
{
    UseFormats({FMT_A4R4G4B4, FMT_X8R8G8B8});
    auto data = Make(TTextureData::kRenderTarget | TTextureData::kAlpha, 4, 4);
    device.ClearCalls();
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    // With A4R4G4B4 as the target format, the read-back pixels still pass through the conversion
    // buffer.
    ASSERT_TRUE(data->Lock(&pixels, &pitch, TTexture::kLockReadOnly));
    EXPECT_TRUE(data->HasConversionBuffer());
    EXPECT_EQ(pixels[0].GetValue(), 0u);
    data->Unlock();
    // Read-only: nothing is written back, so the target texture itself is never locked.
    EXPECT_EQ(device.CountCalls("Texture.LockRect"), 0u);
}

// ---------------------------------------------------------------------------------------------
// Clear and copy

TEST_F(DxTextureDataTest, ClearZeroesTheImageOnly)
{
    SetTextureCaps(PTEXTURECAPS_POW2);
    // With pow2 caps, the 3x3 image sits in a 4x4 texture, so column 3 and row 3 hold repeated
    // edge pixels.
    auto data = Make(TTextureData::kAlpha, 3, 3);
    const std::vector<TColor32> pixels(9, TColor32(0xFFABCDEFu));
    ASSERT_TRUE(data->SetPixels(3, 3, pixels.data()));
    data->Clear();
    EXPECT_EQ(Raw(*data, 2, 2), 0u);
    // Clear locks and zeroes only the image area; the repeated edge keeps its old value.
    EXPECT_EQ(Raw(*data, 3, 1), 0xFFABCDEFu) << "the repeated column is outside the image";
    EXPECT_EQ(Raw(*data, 1, 3), 0xFFABCDEFu);

    auto target = Make(TTextureData::kRenderTarget, 4, 4);
    device.ClearCalls();
    target->Clear();
    EXPECT_EQ(device.CountCalls("Texture.LockRect"), 0u) << "render targets are filled by the texture layer";

    // Every surface lock fails here. Clear does not answer, so the only sign is one log line. The
    // failure is switched off right away so later locks work.
    device.SetSurfaceLockFailure(DEVERR_INVALIDCALL);
    data->Clear();
    device.SetSurfaceLockFailure(DEV_OK);
    EXPECT_EQ(log.Count("TDxTextureData::Clear failed to lock"), 1u);
}

TEST_F(DxTextureDataTest, CopyRectPlacesTheRectangleAtTheGivenCorner)
{
    auto source = Make(TTextureData::kAlpha, 4, 3);
    std::vector<TColor32> pixels;
    // Source pixel (x, y) holds 1 + x + 10*y under full alpha, so 0x0C is (1, 1).
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            pixels.push_back(TColor32(0xFF000000u + 1 + x + 10 * y));
    ASSERT_TRUE(source->SetPixels(4, 3, pixels.data()));
    auto destination = std::make_shared<TDataTexture>(Make(TTextureData::kAlpha, 8, 8, true));

    // Corners are (left, top) and (right, bottom), with right and bottom exclusive. Traced: the
    // copy moves x 1..2 and y 0..1, so destination (7, 6) stays zero because source column 3 is
    // outside.
    const TRect rect(1, 0, 3, 2);
    source->CopyRect(5, 6, &rect, destination);
    EXPECT_EQ(Raw(*destination->data, 5, 6), 0xFF000002u);
    EXPECT_EQ(Raw(*destination->data, 6, 6), 0xFF000003u);
    EXPECT_EQ(Raw(*destination->data, 5, 7), 0xFF00000Cu);
    EXPECT_EQ(Raw(*destination->data, 6, 7), 0xFF00000Du);
    EXPECT_EQ(Raw(*destination->data, 7, 6), 0u);
    EXPECT_EQ(Raw(*destination->data, 4, 6), 0u);
    // The destination was locked once, read-write, so its other pixels survive the copy.
    EXPECT_EQ(destination->modes, std::vector<int32_t>({TTexture::kLockReadWrite}));

    // The whole 4x3 image lands at (0, 0). Destination (3, 2) gets 1 + 3 + 20 = 0x18, and column 4
    // is past the source.
    source->CopyRect(0, 0, nullptr, destination);
    EXPECT_EQ(Raw(*destination->data, 3, 2), 0xFF000018u) << "no rectangle: the whole image";
    EXPECT_EQ(Raw(*destination->data, 4, 2), 0u);

    // Past the edges: only what lies inside both images moves, and nothing breaks.
    source->CopyRect(6, -1, nullptr, destination);
    // Destination y -1 is clipped away, so destination row 0 takes source row 1.
    EXPECT_EQ(Raw(*destination->data, 6, 0), 0xFF00000Bu) << "source (0, 1)";
    EXPECT_EQ(Raw(*destination->data, 7, 1), 0xFF000016u) << "source (1, 2)";
    // A rectangle far larger than both images, a copy placed entirely outside, and a null
    // destination must all return without harm.
    const TRect wild(-5, -5, 50, 50);
    source->CopyRect(1, 1, &wild, destination);
    source->CopyRect(-100, 100, nullptr, destination);
    source->CopyRect(0, 0, nullptr, nullptr);
    // A lock given null outputs is refused.
    EXPECT_FALSE(source->Lock(nullptr, nullptr, 0));
    TColor32* pixels2 = nullptr;
    int32_t pitch2 = 0;
    // A normal lock now succeeds, so none of the copies above left the source locked.
    EXPECT_TRUE(source->Lock(&pixels2, &pitch2, 0)) << "every copy let its locks go";
    source->Unlock();
}

// ---------------------------------------------------------------------------------------------
// Restore

TEST_F(DxTextureDataTest, RestoreRebuildsBlankAndKeptTexturesOnly)
{
    // Three kinds of data: blank with only a clear, named as if loaded from a file, and kept with
    // kKeepSurface and its pixels held in memory.
    auto blank = Make(TTextureData::kAlpha, 4, 4, true);
    auto named = Make(TTextureData::kAlpha, 4, 4);
    named->name = "pics/a.png";
    auto kept = Make(TTextureData::kAlpha | TTextureData::kKeepSurface, 2, 1);
    kept->name = "pics/b.jp2";
    TColor32 keptPixels[2] = {TColor32(0x11223344u), TColor32(0x55667788u)};
    // keptPixels points at this test's stack array.
    kept->keptPixels = keptPixels;

    // Simulates a device loss; each data object drops its device texture.
    for (TTextureData* data : {blank.get(), named.get(), kept.get()})
        data->ReleaseDeviceObjects();
    EXPECT_EQ(blank->GetDeviceTexture(), nullptr);
    device.ClearCalls();

    // A named texture that does not keep its pixels is not rebuilt here.
    named->Restore();
    EXPECT_EQ(device.CountCalls("CreateTexture"), 0u) << "a file-backed texture is read again instead";
    EXPECT_EQ(named->GetDeviceTexture(), nullptr);

    // A blank texture is recreated and cleared, which takes one texture lock.
    blank->Restore();
    EXPECT_NE(blank->GetDeviceTexture(), nullptr);
    EXPECT_EQ(device.CountCalls("Texture.LockRect"), 1u) << "cleared";

    // A kept texture is recreated and filled from keptPixels.
    kept->Restore();
    ASSERT_NE(kept->GetDeviceTexture(), nullptr);
    EXPECT_EQ(Raw(*kept, 0, 0), 0x11223344u);
    EXPECT_EQ(Raw(*kept, 1, 0), 0x55667788u);
    // The array is destroyed before kept, so the pointer is cleared before kept itself goes away.
    kept->keptPixels = nullptr;
}

TEST_F(DxTextureDataTest, FailedRestoreIsLoggedTwice)
{
    // Created with no flags at 100x60, the size that appears in the first log line.
    auto blank = Make(0, 100, 60);
    blank->ReleaseDeviceObjects();
    // Makes the re-creation inside Restore fail.
    device.FailCreateTexture(1, DEVERR_OUTOFVIDEOMEMORY);
    blank->Restore();
    EXPECT_EQ(blank->GetDeviceTexture(), nullptr);
    // One failure produces two log lines: the data's own message and the device failure message.
    EXPECT_EQ(log.Count("TDxTextureData::Restore: Failed to restore 100x60 texture (100,100)"), 1u);
    EXPECT_EQ(log.Count("DirectX Failure: texture:create"), 1u);
}

TEST_F(DxTextureDataTest, CreationWhileTheDeviceIsLostWaitsForRestore)
{
    // After the loss, BeginDraw fails and the renderer marks the device unusable.
    device.SimulateDeviceLoss();
    EXPECT_FALSE(renderer->BeginDraw());
    ASSERT_FALSE(impl->IsDeviceUsable());
    device.ClearCalls();
    // Create still answers true and keeps the image size, since Make's expectation passes, but no
    // device texture is made until restore.
    auto data = Make(TTextureData::kAlpha, 10, 10, true);
    EXPECT_EQ(data->GetDeviceTexture(), nullptr);
    EXPECT_EQ(data->imageWidth, 10);
    EXPECT_EQ(device.CountCalls("CreateTexture"), 0u);

    // Resetting the device and sending both reset events makes it usable again, so Restore can
    // create the texture.
    device.Reset(0, 0);
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
    data->Restore();
    EXPECT_NE(data->GetDeviceTexture(), nullptr);
}

TEST_F(DxTextureDataTest, PvrImagesAreRefused)
{
    TDxTextureData data;
    // Loading a PVR file is refused, and the log names both the color and alpha files.
    EXPECT_FALSE(data.LoadPvr("a.pvr", "m.png"));
    EXPECT_EQ(
        log.Count(
            "PVR textures can not be loaded on devices other than iPhone. Color = a.pvr\tAlpha = m.png"),
        1u);
}

// ---------------------------------------------------------------------------------------------
// Threads

TEST_F(DxTextureDataTest, EveryDeviceAccessHoldsTheRendererMutex)
{
    // A8R8G8B8 comes first in this list, so alpha textures are locked in place.
    UseFormats({FMT_A8R8G8B8, FMT_A4R4G4B4, FMT_X8R8G8B8});
    // Counts are reset so only the calls below are judged.
    device.watch.held = 0;
    device.watch.unheld = 0;
    auto data = Make(TTextureData::kAlpha, 4, 4, true);
    auto target = Make(TTextureData::kRenderTarget, 4, 4);
    const std::vector<TColor32> pixels(16, TColor32(0xFF123456u));
    data->SetPixels(4, 4, pixels.data());
    TColor32* locked = nullptr;
    int32_t pitch = 0;
    // Each lock is released only if it succeeded, so a refused lock does not end in an unbalanced
    // unlock.
    for (TDxTextureData* d : {data.get(), target.get()})
    {
        if (d->Lock(&locked, &pitch, TTexture::kLockReadOnly)) d->Unlock();
    }
    auto destination = std::make_shared<TDataTexture>(Make(TTextureData::kAlpha, 4, 4));
    data->CopyRect(0, 0, nullptr, destination);
    data->Clear();
    data->PreLoad();
    data->GetSurface();
    data->ReleaseDeviceObjects();
    data->Restore();
    // Each path above reaches the device, so more than 20 calls must all have run under the
    // renderer mutex, with none outside it.
    EXPECT_GT(device.watch.held.load(), 20);
    EXPECT_EQ(device.watch.unheld.load(), 0);
}

// An asset whose load runs a body on the loader thread once, between two signals of the test.
class TLoaderProbe : public TAsset
{
public:
    // Wraps the code to run on the loader thread.
    explicit TLoaderProbe(std::function<void()> body_) : body(std::move(body_)) {}
    bool Load() override
    {
        // exchange makes the body run on the first Load only; a repeated Load just answers true.
        if (!ran.exchange(true))
        {
            // Tells the test the loader thread is inside Load, then waits for go so the test can
            // interrupt the loader before the body starts.
            started.set_value();
            go.get_future().wait();
            body();
            done.set_value();
        }
        return true;
    }

    // The body runs with the loader's interrupt state, so IsInterruptedLoaderThread inside it
    // reflects the test's choice.
    std::function<void()> body;
    std::atomic<bool> ran{false};
    // started is set by the loader thread, go by the test thread and done by the loader thread.
    // Each promise is set exactly once, which the ran guard ensures.
    std::promise<void> started;
    std::promise<void> go;
    std::promise<void> done;
};

TEST_F(DxTextureDataTest, UploadsAreRefusedOnTheInterruptedLoaderThread)
{
    auto data = Make(TTextureData::kAlpha, 2, 2);
    auto target = Make(TTextureData::kRenderTarget, 2, 2);
    auto destination = std::make_shared<TDataTexture>(Make(TTextureData::kAlpha, 2, 2));
    const std::vector<TColor32> pixels(4, TColor32(0xFF0000FFu));

    // Runs the same body once on an interrupted loader and once on a running one, and expects
    // opposite results.
    for (bool interrupt : {true, false})
    {
        SCOPED_TRACE(interrupt ? "interrupted" : "running");
        // Both textures are cleared first, so pixels written in the interrupted round cannot pass
        // for writes in the running round.
        data->Clear();
        destination->data->Clear();
        bool uploaded = false, written = false, lockedTarget = false, interrupted = false;
        // The body captures the locals by reference; the loader's block below ends before they are
        // read.
        auto probe = std::make_shared<TLoaderProbe>(
            [&]
            {
                interrupted = IsInterruptedLoaderThread();
                uploaded = data->SetPixels(2, 2, pixels.data());
                written = WriteToTexture(data->GetDeviceTexture(), 1, 1, true, false, pixels.data());
                data->CopyRect(0, 0, nullptr, destination);
                TColor32* locked = nullptr;
                int32_t pitch = 0;
                lockedTarget = target->Lock(&locked, &pitch, TTexture::kLockReadOnly);
                if (lockedTarget) target->Unlock();
            });
        {
            // The loader lives only inside this block, so it ends once done has fired and before
            // the results are checked.
            TLoader loader;
            loader.Queue(probe, false);
            probe->started.get_future().wait();
            // The interrupt happens while the body is held at go, so it is in force before any
            // upload runs.
            if (interrupt) loader.Interrupt();
            probe->go.set_value();
            probe->done.get_future().wait();
        }
        // On an interrupted loader thread every device write and the render-target lock are
        // refused. The CopyRect also leaves the destination untouched, so both textures keep their
        // cleared zero.
        EXPECT_EQ(interrupted, interrupt);
        EXPECT_EQ(uploaded, !interrupt);
        EXPECT_EQ(written, !interrupt);
        EXPECT_EQ(lockedTarget, !interrupt);
        EXPECT_EQ(Raw(*data, 1, 1), interrupt ? 0u : 0xFF0000FFu);
        EXPECT_EQ(Raw(*destination->data, 1, 1), interrupt ? 0u : 0xFF0000FFu);
        // The interrupt mark belongs to the loader thread only, so the test thread never reports
        // it.
        EXPECT_FALSE(IsInterruptedLoaderThread()) << "never on the main thread";
    }
}

} // namespace
} // namespace KV50::test
