/*
 * Sits between a renderer link and a platform-supplied device, and keeps render state in two
 * copies: setters write the pending copy only, and each draw calls PrepareDraw, whose ApplyState
 * sends just the fields that differ from the applied copy and then marks them applied. Frame
 * control, render-target switching, viewports, scissor and matrices go to the device the platform
 * link returns, while the renderer link answers what drawing mode is active; a null link of either
 * kind is replaced by an inert object. Device events drive a lost flag that blocks drawing, loader
 * suspension, cache invalidation and the rebuilding of a 128-texel cube map that the toon path
 * binds. A global pointer to the live instance lets the static error reporter reach the platform,
 * and EndDraw also serves pending back-buffer capture requests.
 */
#include "render/renderer_impl.h"

#include "core/log.h"
#include "core/settings.h"
#include "core/str_format.h"
#include "render/device/pixel_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace KV50
{

namespace
{

// Tag passed as the file argument of every ReportDxError call in this source, so logged device
// errors name it rather than a path.
const char* const kSourceName = "rendererimpl";

// Stands in for a missing renderer: never drawing, always on screen.
class TNullRendererLink : public TRendererLink
{
public:
    void PushViewport(const TRect&) override {}
    void SetViewport(const TRect&) override {}
    void PopViewport() override {}
    // Answering "on screen" means letterbox offsets and hosted scaling still apply when no real
    // renderer is linked.
    bool IsDrawingToScreen() override { return true; }
    bool IsDrawing() override { return false; }
    bool BeginDraw() override { return false; }
    bool EndDraw(bool) override { return false; }
    bool IsIn2d() override { return false; }
    bool IsIn3d() override { return false; }
    bool Begin2d() override { return false; }
    void End2d() override {}
    bool Begin3d() override { return false; }
    void End3d() override {}
    // Matrix getters hand back a default-constructed matrix rather than leaving the output
    // untouched.
    void GetWorldMatrix(TMat4& matrix) override { matrix = TMat4(); }
    void GetViewMatrix(TMat4& matrix) override { matrix = TMat4(); }
    void GetProjectionMatrix(TMat4& matrix) override { matrix = TMat4(); }
    void SetWorldMatrix(const TMat4&) override {}
    void SetViewMatrix(const TMat4&) override {}
    void SetProjectionMatrix(const TMat4&) override {}
    // No capture is ever requested, so EndDraw only clears the request when this link is active.
    TTexturePtr GetCaptureTexture() override { return nullptr; }
    void SetCaptureTexture(const TTexturePtr&) override {}
};

// Shared fallbacks used whenever a null link is given; they live for the whole program, so the
// pointers kept to them stay valid.
TNullRendererLink gNullRenderer;
TNullPlatformLink gNullPlatform;
// Set by the constructor and cleared by the destructor only while it still points at that object;
// read by Instance and by the static error reporter.
TRendererImpl* gInstance = nullptr;
// Texture format used for the cube map; FMT_UNKNOWN makes BuildNormalisationCubeMap probe the
// device for one.
TDevFormat gOpaqueFormat = FMT_UNKNOWN;

// Bytes per vertex of the four vertex formats.
uint32_t StrideOf(int32_t format)
{
    // Formats 1 and 2 share the 24-byte layout of TFillVertex and format 3 adds four bytes; every
    // other value falls to 32 bytes, which matches the position, normal and texcoord declaration
    // of the toon path (12 + 12 + 8).
    switch (format)
    {
    case 1:
    case 2:
        return 24;
    case 3:
        return 28;
    default:
        return 32;
    }
}

// Must stay in step with StrideOf for the same value, or the device reads vertices at the wrong
// spacing. Format 3 carries pre-transformed (RHW) positions; unknown values get the lit
// position-normal layout.
uint32_t FvfOf(int32_t format)
{
    switch (format)
    {
    case 1:
    case 2:
        return FVF_XYZ_DIFFUSE_TEX1;
    case 3:
        return FVF_XYZRHW_DIFFUSE_TEX1;
    default:
        return FVF_XYZ_NORMAL_TEX1;
    }
}

// Turns a vertex or index count into the primitive count the device expects. Examples: 4 vertices
// as a fan give 2 triangles, 7 as a list give 2 with the stray one dropped, and 1 as a strip gives
// -1, which Draw treats as nothing to draw. Other kinds use the count unchanged.
int32_t PrimitiveCount(int32_t kind, int32_t count)
{
    switch (kind)
    {
    case PT_LINELIST:
        return count / 2;
    case PT_LINESTRIP:
        return count - 1;
    case PT_TRIANGLELIST:
        return count / 3;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN:
        return count - 2;
    default:
        return count;
    }
}

// Both matrix types are taken as the same 16 floats in the same order, so the conversion is a byte
// copy with no transposition; FromDevMatrix is the exact inverse.
TDevMatrix ToDevMatrix(const TMat4& matrix)
{
    TDevMatrix result;
    std::memcpy(result.m, matrix.m, sizeof(result.m));
    return result;
}

TMat4 FromDevMatrix(const TDevMatrix& matrix)
{
    TMat4 result;
    std::memcpy(result.m, matrix.m, sizeof(result.m));
    return result;
}

TDevColorValue ToDevColor(const TColor& c)
{
    return TDevColorValue{c.r, c.g, c.b, c.a};
}

// Light type 0, 1 and 2 become directional, point and spot; any other value yields LIGHT_NONE.
// Every other field is copied across by name, except Falloff, which is not taken from the input
// and is fixed at 1.
TDevLight ToDevLight(const TLight& light)
{
    TDevLight result;
    switch (light.type)
    {
    case 0:
        result.Type = LIGHT_DIRECTIONAL;
        break;
    case 1:
        result.Type = LIGHT_POINT;
        break;
    case 2:
        result.Type = LIGHT_SPOT;
        break;
    default:
        result.Type = LIGHT_NONE;
        break;
    }
    result.Diffuse = ToDevColor(light.diffuse);
    result.Specular = ToDevColor(light.specular);
    result.Ambient = ToDevColor(light.ambient);
    result.Position = TDevVector{light.position.x, light.position.y, light.position.z};
    result.Direction = TDevVector{light.direction.x, light.direction.y, light.direction.z};
    result.Range = light.range;
    result.Attenuation0 = light.attenuationConstant;
    result.Attenuation1 = light.attenuationLinear;
    result.Attenuation2 = light.attenuationQuadratic;
    result.Theta = light.innerConeAngle;
    result.Phi = light.outerConeAngle;
    result.Falloff = 1.0f;
    return result;
}

// A format-2 vertex: position, packed colour, texture coordinates.
struct TFillVertex
{
    float x, y, z;
    // Packed 32-bit colour from TColor32::GetValue, placed between position and texture
    // coordinates in the order FVF_XYZ_DIFFUSE_TEX1 lays them out.
    uint32_t colour;
    float u, v;
};
// Draw steps through these structs by StrideOf(2), which is 24, so any padding here would misplace
// every vertex after the first.
static_assert(sizeof(TFillVertex) == 24, "format-2 vertices are 24 bytes");

// Unit vector through texel (i, j) of a cube face, in the device's face orientation.
void CubeDirection(uint32_t face, float s, float t, float& x, float& y, float& z)
{
    switch (face)
    {
    case CUBEMAP_FACE_POSITIVE_X:
        x = 1.0f, y = -t, z = -s;
        break;
    case CUBEMAP_FACE_NEGATIVE_X:
        x = -1.0f, y = -t, z = s;
        break;
    case CUBEMAP_FACE_POSITIVE_Y:
        x = s, y = 1.0f, z = t;
        break;
    case CUBEMAP_FACE_NEGATIVE_Y:
        x = s, y = -1.0f, z = -t;
        break;
    case CUBEMAP_FACE_POSITIVE_Z:
        x = s, y = -t, z = 1.0f;
        break;
    default:
        x = -s, y = -t, z = -1.0f;
        break;
    }
    // One component is always plus or minus 1, so the length is at least 1 and the divisions never
    // divide by zero.
    float length = std::sqrt(x * x + y * y + z * z);
    x /= length;
    y /= length;
    z /= length;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Life.

TRendererImpl::TRendererImpl(TRendererLink* renderer, TPlatformLink* platform)
    : mRenderer(renderer != nullptr ? renderer : &gNullRenderer),
      mPlatform(platform != nullptr ? platform : &gNullPlatform)
{
    // Registered before InitFramework runs, so any ReportDxError raised during the rest of
    // construction already reaches this platform link.
    gInstance = this;
    // Starts the cached device-state tables invalidated; OnDeviceEvent does the same when a reset
    // begins.
    InvalidateDeviceStateTables();
    mPlatform->InitFramework(true, false, true);
}

TRendererImpl::~TRendererImpl()
{
    // The stats query is dropped and a suspended loader resumed before ShutdownFramework, while
    // the platform still runs.
    mStatsQuery.reset();
    if (mLoaderPaused)
    {
        mLoaderPaused = false;
        mPlatform->ResumeLoader();
    }
    mSavedRenderTarget.reset();
    mPlatform->ShutdownFramework(0);
    // A later instance may have taken over the global pointer; it is only cleared while it still
    // points here.
    if (gInstance == this)
    {
        gInstance = nullptr;
    }
}

TRendererImpl* TRendererImpl::Instance()
{
    return gInstance;
}

void TRendererImpl::SetRendererLink(TRendererLink* renderer)
{
    // A null link falls back to the inert renderer, so mRenderer is never null.
    mRenderer = renderer != nullptr ? renderer : &gNullRenderer;
}

void TRendererImpl::ReportDxError(TDevResult code, const char* file, int32_t line)
{
    // Static helper: it reaches the platform through the global instance, so out-of-video-memory
    // errors call OnDeviceError only while an instance exists. Every error, that one included, is
    // logged with its text, code, source tag and line.
    if (code == DEVERR_OUTOFVIDEOMEMORY && gInstance != nullptr)
    {
        gInstance->mPlatform->OnDeviceError();
    }
    LogLine(FormatDxError(str(DxErrorText(uint32_t(code))), uint32_t(code), str(file), line));
}

TDevice* TRendererImpl::GetDevice() const
{
    return mPlatform->GetDevice();
}

bool TRendererImpl::IsDeviceUsable() const
{
    // Only the lost flag counts here; each caller checks for a missing device separately.
    return !mDeviceLost;
}

void TRendererImpl::OnDeviceEvent(int32_t event)
{
    // The flag would otherwise stay set after the first loss and nothing would draw again. It clears
    // as soon as the reset begins: the assets restore their device objects between "reset begins"
    // and "reset done" and must find the device usable.
    if (event == kDeviceResetBegins || event == kDeviceResetDone || event == kDeviceCreated)
    {
        mDeviceLost = false;
    }
    // The loader suspended at loss is resumed when the reset starts, not when it ends.
    if (event == kDeviceResetBegins && mLoaderPaused)
    {
        mLoaderPaused = false;
        mPlatform->ResumeLoader();
    }
    // The cube map is rebuilt only on reset-done directly after reset-begins, and only if it was
    // released; loss and destroy release it, so a reset that kept the map does not rebuild it.
    if (mLastDeviceEvent == kDeviceResetBegins && event == kDeviceResetDone && !mCubeMap)
    {
        BuildNormalisationCubeMap();
    }
    if (event == kDeviceDestroyed)
    {
        mStatsQuery.reset();
    }
    // Only the first of repeated loss events acts: the stats query is dropped and the loader
    // suspended once, with mLoaderPaused guarding against a second suspend.
    if (event == kDeviceLost && mLastDeviceEvent != kDeviceLost)
    {
        mStatsQuery.reset();
        if (!mLoaderPaused)
        {
            mPlatform->SuspendLoader();
            mLoaderPaused = true;
        }
    }
    // Recorded before the reset handling below, so the next call compares against this event.
    mLastDeviceEvent = event;
    if (event == kDeviceResetBegins)
    {
        // Re-sends a viewport covering the screen rect; the width and height are passed as right
        // and bottom, which match only because the screen rect normally starts at the origin.
        SetViewport(0, 0, mScreenRect.right - mScreenRect.left, mScreenRect.bottom - mScreenRect.top);
        if (TDevice* device = GetDevice())
        {
            // Every light index the pending state has grown to is switched off on the device; the
            // applied copy is invalidated just after, so SendLights sends them all again.
            for (size_t i = 0; i < mPending.lights.size(); ++i)
            {
                TDevResult result = device->LightEnable(uint32_t(i), false);
                if (result != DEV_OK)
                {
                    ReportDxError(result, kSourceName, __LINE__);
                }
            }
        }
        // Both the applied render-state copy and the per-state device tables are forgotten, so the
        // next ApplyState and every cached setter send their values again instead of trusting what
        // the device held before the reset.
        mApplied.Invalidate();
        InvalidateDeviceStateTables();
    }
    // Every other event drops the saved render target; loss and destruction also drop the cube map
    // so a later reset can rebuild it.
    if (event != kDeviceResetDone && event != kDeviceResetBegins)
    {
        mSavedRenderTarget.reset();
        if (event == kDeviceDestroyed || event == kDeviceLost)
        {
            mCubeMap.reset();
        }
    }
}

str TRendererImpl::GetInfo(const str& name)
{
    // Only the key "gfxnull" is answered: "1" when the platform has no graphics system or the
    // "shutdown" setting is "1", else "0"; any other name gets an empty string.
    if (name == str("gfxnull"))
    {
        bool missing = !mPlatform->HasGraphicsSystem() || GetSetting("shutdown", str()) == str("1");
        return str(missing ? "1" : "0");
    }
    return str();
}

void TRendererImpl::OnSettingChanged(const str& key, const str& value)
{
    // Only the "failure" key has an effect, and its value is just logged; other keys are ignored.
    if (key == str("failure"))
    {
        LogLine(FormatWithStr("DirectX Failure: %s", value));
    }
}

uint32_t TRendererImpl::GetMaxPrimitiveCount()
{
    // Reads the caps on every call; 0 comes back both when there is no device and when the caps
    // query fails.
    TDevCaps caps;
    TDevice* device = GetDevice();
    if (device == nullptr || device->GetDeviceCaps(&caps) != DEV_OK)
    {
        return 0;
    }
    return caps.maxPrimitiveCount;
}

bool TRendererImpl::RequiresPow2Textures()
{
    // Both capability checks answer false with no device or unreadable caps, so a missing device
    // looks like one without the restriction.
    TDevCaps caps;
    TDevice* device = GetDevice();
    return device != nullptr && device->GetDeviceCaps(&caps) == DEV_OK &&
           (caps.textureCaps & PTEXTURECAPS_POW2) != 0;
}

bool TRendererImpl::RequiresSquareTextures()
{
    TDevCaps caps;
    TDevice* device = GetDevice();
    return device != nullptr && device->GetDeviceCaps(&caps) == DEV_OK &&
           (caps.textureCaps & PTEXTURECAPS_SQUAREONLY) != 0;
}

// ---------------------------------------------------------------------------------------------
// Frame and targets.

bool TRendererImpl::BeginDraw()
{
    TDevice* device = GetDevice();
    // A scene is refused while the lost flag is set; only OnDeviceEvent clears it.
    if (device == nullptr || mDeviceLost)
    {
        return false;
    }
    TDevResult result = device->BeginScene();
    if (result == DEV_OK)
    {
        return true;
    }
    // A lost device is logged but not reported as an error; the flag it sets makes Draw,
    // DrawIndexed, ApplyState and later BeginDraw calls do nothing until a reset or create event.
    if (result == DEVERR_DEVICELOST)
    {
        LogLine("TRenderer::BeginDraw: D3DERR_DEVICELOST on BeginScene");
        mDeviceLost = true;
        return false;
    }
    ReportDxError(result, kSourceName, __LINE__);
    return false;
}

void TRendererImpl::EndDraw(bool)
{
    // The bool argument is ignored. After the scene ends, a capture texture requested through the
    // renderer link is filled from the back buffer; with none set, the request is cleared.
    TDevice* device = GetDevice();
    if (device == nullptr)
    {
        return;
    }
    TDevResult result = device->EndScene();
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
    }
    // CaptureBackBuffer clears the request itself only on success or when no back buffer can be
    // fetched; every other failure leaves it set, so the next EndDraw tries again.
    TTexturePtr capture = mRenderer->GetCaptureTexture();
    if (capture)
    {
        CaptureBackBuffer(capture);
        return;
    }
    mRenderer->SetCaptureTexture(nullptr);
}

void TRendererImpl::CaptureBackBuffer(const TTexturePtr& capture)
{
    // Copies the back buffer into level 0 of the capture texture: GetRenderTargetData moves it
    // into a system-memory surface of the same size and format, its pixels are read as 32-bit
    // values into a buffer sized to the capture, and that buffer is written through the capture
    // surface's lock.
    TDevice* device = GetDevice();
    TDeviceTexturePtr captureTexture = capture->GetDeviceTexture();
    TDeviceSurfacePtr captureSurface;
    if (captureTexture)
    {
        TDevResult result = captureTexture->GetSurfaceLevel(0, captureSurface);
        if (result != DEV_OK)
        {
            ReportDxError(result, kSourceName, __LINE__);
            captureSurface.reset();
        }
    }
    if (!captureSurface)
    {
        LogLine("Error getting the DX surface for a capture texture!");
        return;
    }
    TDeviceSurfacePtr backBuffer;
    TDevResult result = device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, backBuffer);
    if (DevFailed(result) || !backBuffer)
    {
        ReportDxError(result, kSourceName, __LINE__);
        LogLine("Failed to get a back buffer surface from DirectX");
        mRenderer->SetCaptureTexture(nullptr);
        return;
    }
    // Negative sizes count as 0, giving empty buffers rather than huge allocations.
    uint32_t width = uint32_t(std::max(0, capture->GetWidth()));
    uint32_t height = uint32_t(std::max(0, capture->GetHeight()));
    TDevSurfaceDesc backDesc;
    backBuffer->GetDesc(&backDesc);

    TDeviceSurfacePtr copy;
    result = device->CreateOffscreenPlainSurface(backDesc.Width, backDesc.Height, backDesc.Format,
                                                 POOL_SYSTEMMEM, copy);
    if (result != DEV_OK || !copy)
    {
        ReportDxError(result, kSourceName, __LINE__);
        return;
    }
    result = device->GetRenderTargetData(backBuffer, copy);
    // The back buffer reference is dropped as soon as its picture has been copied.
    backBuffer.reset();
    if (result != DEV_OK)
    {
        // The copy holds no picture: keep the request for the next frame.
        ReportDxError(result, kSourceName, __LINE__);
        return;
    }

    // Locks that fail leave the request in place; nothing is read from memory that was not locked.
    TDevLockedRect locked;
    result = copy->LockRect(&locked, nullptr, 0);
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
        return;
    }
    // Parts of the capture that the back buffer does not cover stay 0 in this buffer and are
    // written as such.
    std::vector<uint32_t> pixels(size_t(width) * height, 0);
    // The capture may be larger than the back buffer; only the common area is read.
    uint32_t readWidth = std::min(width, backDesc.Width);
    uint32_t readHeight = std::min(height, backDesc.Height);
    std::vector<uint32_t> read(size_t(readWidth) * readHeight, 0);
    if (!DevExtractPixels(locked, backDesc.Format, readWidth, readHeight, false, read.data()))
    {
        LogLine(FormatWithInt("ExtractSurface Encountered unknown format: %d", int(backDesc.Format)));
    }
    // Rows are spread from the packed readWidth spacing to the capture width spacing; e.g. a
    // 640-wide back buffer and a 1024-wide capture copy 640 values into the start of each
    // 1024-value row.
    for (uint32_t y = 0; y < readHeight; ++y)
    {
        std::copy_n(read.data() + size_t(y) * readWidth, readWidth, pixels.data() + size_t(y) * width);
    }
    result = copy->UnlockRect();
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
    }
    copy.reset();

    TDevSurfaceDesc captureDesc;
    captureSurface->GetDesc(&captureDesc);
    result = captureSurface->LockRect(&locked, nullptr, 0);
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
        return;
    }
    // The capture surface itself may be smaller than the capture's reported size. Rows are then
    // packed in place to writeWidth, front to back, which works because each row's destination
    // starts at or before its source; e.g. width 256 and writeWidth 200 move row 1 from offset 256
    // to 200.
    uint32_t writeWidth = std::min(width, captureDesc.Width);
    uint32_t writeHeight = std::min(height, captureDesc.Height);
    if (writeWidth != width)
    {
        for (uint32_t y = 0; y < writeHeight; ++y)
        {
            std::copy_n(pixels.data() + size_t(y) * width, writeWidth,
                        pixels.data() + size_t(y) * writeWidth);
        }
    }
    DevWritePixels(locked, captureDesc.Format, captureDesc.Width, captureDesc.Height, writeWidth, writeHeight,
                   false, pixels.data());
    result = captureSurface->UnlockRect();
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
    }
    captureSurface.reset();
    // Success clears the request, so the next EndDraw does not capture again.
    mRenderer->SetCaptureTexture(nullptr);
}

bool TRendererImpl::BeginRenderTarget(const TTexturePtr& texture)
{
    // Redirects drawing to level 0 of a render-target texture and starts a scene there. On true
    // the caller must call EndRenderTarget, which restores the target, depth surface and screen
    // rect saved here and pops the viewport pushed here; on false all of these are already back as
    // they were.
    if (!texture || !texture->IsRenderTarget())
    {
        return false;
    }
    TDevice* device = GetDevice();
    if (device == nullptr)
    {
        LogLine("BeginRenderTarget called with no D3D device active.");
        return false;
    }
    // Only one level is kept: a second call before EndRenderTarget overwrites the saved target and
    // screen rect.
    TDevResult result = device->GetRenderTarget(0, mSavedRenderTarget);
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
        mSavedRenderTarget.reset();
        return false;
    }
    TDeviceTexturePtr deviceTexture = texture->GetDeviceTexture();
    TDeviceSurfacePtr level;
    result = deviceTexture ? deviceTexture->GetSurfaceLevel(0, level) : DEVERR_INVALIDCALL;
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
        mSavedRenderTarget.reset();
        return false;
    }
    int32_t width = texture->GetWidth();
    int32_t height = texture->GetHeight();
    TRect savedScreen = mScreenRect;
    mSavedScreenRect = mScreenRect;
    // The screen rect takes the texture's size, keeping left and top, so viewport clamping, the 2D
    // projection and the scissor test work in texture pixels until EndRenderTarget.
    mScreenRect.right = width;
    mScreenRect.bottom = height;
    mRenderer->PushViewport(TRect(0, 0, width, height));

    // A separate depth surface is made when the texture's device size exceeds its logical size or
    // antialiasing is on; e.g. a 300x200 texture stored as 512x256 gets a 512x256 depth surface.
    if (texture->GetDeviceWidth() > mScreenRect.right - mScreenRect.left ||
        texture->GetDeviceHeight() > mScreenRect.bottom - mScreenRect.top ||
        mPlatform->GetAntialiasing() != 0)
    {
        result = device->GetDepthStencilSurface(mSavedDepthStencil);
        if (result != DEV_OK)
        {
            ReportDxError(result, kSourceName, __LINE__);
        }
        // Sizes are at least 1, so a zero-sized texture still asks for a surface with valid
        // dimensions.
        uint32_t deviceWidth = uint32_t(std::max(1, texture->GetDeviceWidth()));
        uint32_t deviceHeight = uint32_t(std::max(1, texture->GetDeviceHeight()));
        TDeviceSurfacePtr depth;
        result = device->CreateDepthStencilSurface(deviceWidth, deviceHeight, FMT_D16, MULTISAMPLE_NONE, 0,
                                                   true, depth);
        // 16-bit depth is tried first, then 32-bit; if both fail the current depth surface stays
        // bound, and the saved one is still put back later.
        if (!depth)
        {
            result = device->CreateDepthStencilSurface(deviceWidth, deviceHeight, FMT_D32, MULTISAMPLE_NONE,
                                                       0, true, depth);
        }
        if (depth)
        {
            result = device->SetDepthStencilSurface(depth);
            if (result != DEV_OK)
            {
                ReportDxError(result, kSourceName, __LINE__);
            }
        }
    }
    // The target is switched even if the depth setup failed; a failure here is only logged.
    result = device->SetRenderTarget(0, level);
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
    }
    mRenderer->SetViewport(TRect(0, 0, width, height));
    // The level surface reference is not kept after binding it.
    level.reset();

    if (BeginDraw())
    {
        return true;
    }
    // The caller sees false and never ends this target: put the screen back as it was.
    if (mSavedDepthStencil)
    {
        device->SetDepthStencilSurface(mSavedDepthStencil);
        mSavedDepthStencil.reset();
    }
    if (mSavedRenderTarget)
    {
        result = device->SetRenderTarget(0, mSavedRenderTarget);
        if (result != DEV_OK)
        {
            ReportDxError(result, kSourceName, __LINE__);
        }
        mSavedRenderTarget.reset();
    }
    mScreenRect = savedScreen;
    mRenderer->PopViewport();
    return false;
}

void TRendererImpl::EndRenderTarget()
{
    // Undoes a successful BeginRenderTarget in reverse: ends the scene, binds back the depth
    // surface and then the render target, restores the screen rect and pops the viewport.
    TDevice* device = GetDevice();
    if (device == nullptr)
    {
        LogLine("EndRenderTarget called with no D3D device active.");
        return;
    }
    // The scene ends while the texture is still the bound target, before the saved surfaces are
    // restored.
    EndDraw(true);
    if (mSavedDepthStencil)
    {
        TDevResult result = device->SetDepthStencilSurface(mSavedDepthStencil);
        if (result != DEV_OK)
        {
            ReportDxError(result, kSourceName, __LINE__);
        }
        mSavedDepthStencil.reset();
    }
    if (mSavedRenderTarget)
    {
        TDevResult result = device->SetRenderTarget(0, mSavedRenderTarget);
        if (result != DEV_OK)
        {
            ReportDxError(result, kSourceName, __LINE__);
        }
        mSavedRenderTarget.reset();
    }
    mScreenRect = mSavedScreenRect;
    mRenderer->PopViewport();
}

bool TRendererImpl::Begin2d()
{
    // 2D mode switches specular and clipping off through the cached setter, and Begin3d switches
    // both on; neither touches matrices and both always return true.
    TDevice* device = GetDevice();
    SetRenderStateCached(device, RS_SPECULARENABLE, 0);
    SetRenderStateCached(device, RS_CLIPPING, 0);
    return true;
}

bool TRendererImpl::Begin3d()
{
    TDevice* device = GetDevice();
    SetRenderStateCached(device, RS_SPECULARENABLE, 1);
    SetRenderStateCached(device, RS_CLIPPING, 1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Geometry of the target.

TScreenPoint TRendererImpl::LetterboxOffsetWhenOnScreen()
{
    // Render targets get no offset; only drawing to the screen is shifted by the platform's
    // letterbox offset.
    return mRenderer->IsDrawingToScreen() ? mPlatform->GetLetterboxOffset() : TScreenPoint{};
}

void TRendererImpl::SetScreenSize(int32_t width, int32_t height)
{
    // The screen rect always starts at the origin here; with no device the rect still changes but
    // no viewport is sent.
    mScreenRect = TRect(0, 0, width, height);
    SetViewport(0, 0, width, height);
}

TDevResult TRendererImpl::SetViewport(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // With no device it reports success and stores nothing.
    if (GetDevice() == nullptr)
    {
        return DEV_OK;
    }
    TRect previous = mViewportRect;
    mViewportRect = TRect(left, top, right, bottom);
    TDevResult result = ApplyViewport(left, top, right, bottom);
    if (DevFailed(result))
    {
        // On failure the previous rect is put back, so mViewportRect keeps matching what the
        // device last accepted.
        mViewportRect = previous;
    }
    return result;
}

TRect TRendererImpl::GetVisibleViewport(const TRect& rect) const
{
    // Clamps a rect to the screen size measured from the origin: left and top end up below the
    // size, right and bottom at most the size and never below left and top, so width and height
    // are never negative. Example with an 800x600 screen: (-10, 50, 900, 40) gives (0, 50, 800,
    // 50), an empty rect.
    int64_t l = std::max(rect.left, 0);
    int64_t t = std::max(rect.top, 0);
    int64_t width = int64_t(mScreenRect.right) - mScreenRect.left;
    int64_t height = int64_t(mScreenRect.bottom) - mScreenRect.top;
    if (l >= width)
    {
        l = width - 1;
    }
    if (t >= height)
    {
        t = height - 1;
    }
    int64_t r = std::min<int64_t>(rect.right, width);
    int64_t b = std::min<int64_t>(rect.bottom, height);
    r = std::max(r, l);
    b = std::max(b, t);
    return TRect(int32_t(l), int32_t(t), int32_t(r), int32_t(b));
}

bool TRendererImpl::MapsViewportsOneToOne()
{
    // True outside hosted mode, or when hosted at a view scale of exactly 1.
    return !mPlatform->IsHosted() || mPlatform->GetViewScale() == 1.0f;
}

TDevResult TRendererImpl::ApplyViewport(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Turns a logical viewport into device pixels: clamp it to the screen, add the letterbox
    // offset, then in hosted mode scale by the view scale rounding to nearest and trim width and
    // height so the viewport ends at the window edge. Example: scale 2, visible (10, 10, 110, 60)
    // and no offset give x 20, y 20, w 200, h 100.
    TDevice* device = GetDevice();
    TScreenPoint offset = LetterboxOffsetWhenOnScreen();
    const TRect visible = GetVisibleViewport(TRect(left, top, right, bottom));
    int64_t x = offset.x + int64_t(visible.left);
    int64_t y = offset.y + int64_t(visible.top);
    int64_t w = int64_t(visible.right) - visible.left;
    int64_t h = int64_t(visible.bottom) - visible.top;
    if (mPlatform->IsHosted())
    {
        double scale = mPlatform->GetViewScale();
        x = int64_t(x * scale + 0.5);
        y = int64_t(y * scale + 0.5);
        w = int64_t(w * scale + 0.5);
        h = int64_t(h * scale + 0.5);
        // A zero scale skips the trim, whose comparisons divide by the scale.
        if (scale != 0.0)
        {
            double clientWidth = mPlatform->GetWindowWidth();
            double clientHeight = mPlatform->GetWindowHeight();
            if (clientWidth < double(x + w) / scale)
            {
                w = int64_t(scale * clientWidth + 0.5) - x;
            }
            if (clientHeight < double(y + h) / scale)
            {
                h = int64_t(scale * clientHeight + 0.5) - y;
            }
        }
    }
    // Values outside 32 bits (or negative) make a viewport the device refuses.
    auto toDevice = [](int64_t v) { return v < 0 || v > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(v); };
    // MinZ and MaxZ always cover the full 0..1 depth range.
    TDevViewport viewport{toDevice(x), toDevice(y), toDevice(w), toDevice(h), 0.0f, 1.0f};
    TDevResult result = device->SetViewport(&viewport);
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
    }
    return result;
}

void TRendererImpl::SetClipRect(const TRect& rect)
{
    // The rect is stored even with no device, so GetClipRect reports it either way.
    mClipRect = rect;
    TDevice* device = GetDevice();
    if (device == nullptr)
    {
        return;
    }
    TScreenPoint offset = LetterboxOffsetWhenOnScreen();
    // The scissor is shifted by the on-screen letterbox offset like the viewport, but not scaled
    // by the hosted view scale.
    TDevRect scissor{rect.left + offset.x, rect.top + offset.y, rect.right + offset.x,
                     rect.bottom + offset.y};
    TDevResult result = device->SetScissorRect(&scissor);
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
    }
    // Scissoring is enabled only when the clip rect cuts into the screen rect on some side; e.g.
    // with screen (0, 0, 800, 600), clip (0, 0, 800, 600) or anything larger disables it and clip
    // (10, 0, 800, 600) enables it.
    bool inside = mScreenRect.left < rect.left || mScreenRect.right > rect.right ||
                  mScreenRect.top < rect.top || mScreenRect.bottom > rect.bottom;
    SetRenderStateCached(device, RS_SCISSORTESTENABLE, inside ? 1 : 0);
}

void TRendererImpl::ClearDepth(float depth)
{
    TDevice* device = GetDevice();
    if (device == nullptr)
    {
        return;
    }
    // The device clears only within the current viewport, so the viewport is widened to the whole
    // screen rect for the clear and then restored, keeping its depth range.
    TDevViewport saved;
    device->GetViewport(&saved);
    TDevViewport whole{uint32_t(std::max(0, mScreenRect.left)),
                       uint32_t(std::max(0, mScreenRect.top)),
                       uint32_t(std::max<int64_t>(0, mScreenRect.Width())),
                       uint32_t(std::max<int64_t>(0, mScreenRect.Height())),
                       saved.MinZ,
                       saved.MaxZ};
    TDevResult result = device->SetViewport(&whole);
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
    }
    // Only the depth buffer is cleared; colour and stencil are left as they are.
    result = device->Clear(0, nullptr, CLEAR_ZBUFFER, 0, depth, 0);
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
    }
    result = device->SetViewport(&saved);
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
    }
}

void TRendererImpl::SetWorld(const TMat4& matrix)
{
    // Matrix setters and getters go straight to the device, not through the pending state; the
    // getters leave the output unchanged when there is no device or the read fails.
    if (TDevice* device = GetDevice())
    {
        TDevMatrix m = ToDevMatrix(matrix);
        device->SetTransform(TS_WORLD, &m);
    }
}

void TRendererImpl::SetView(const TMat4& matrix)
{
    if (TDevice* device = GetDevice())
    {
        TDevMatrix m = ToDevMatrix(matrix);
        device->SetTransform(TS_VIEW, &m);
    }
}

void TRendererImpl::SetProjection(const TMat4& matrix)
{
    if (TDevice* device = GetDevice())
    {
        TDevMatrix m = ToDevMatrix(matrix);
        device->SetTransform(TS_PROJECTION, &m);
    }
}

void TRendererImpl::GetWorld(TMat4& matrix)
{
    TDevMatrix m;
    if (TDevice* device = GetDevice(); device != nullptr && device->GetTransform(TS_WORLD, &m) == DEV_OK)
    {
        matrix = FromDevMatrix(m);
    }
}

void TRendererImpl::GetView(TMat4& matrix)
{
    TDevMatrix m;
    if (TDevice* device = GetDevice(); device != nullptr && device->GetTransform(TS_VIEW, &m) == DEV_OK)
    {
        matrix = FromDevMatrix(m);
    }
}

void TRendererImpl::GetProjection(TMat4& matrix)
{
    TDevMatrix m;
    if (TDevice* device = GetDevice(); device != nullptr && device->GetTransform(TS_PROJECTION, &m) == DEV_OK)
    {
        matrix = FromDevMatrix(m);
    }
}

void TRendererImpl::Set2dProjection(float zNear, float zFar)
{
    TDevice* device = GetDevice();
    if (device == nullptr)
    {
        return;
    }
    const TRect& v = mViewportRect;
    const TRect& s = mScreenRect;
    // Builds a pixel-space orthographic projection for the current viewport: parts of the viewport
    // outside the screen rect are cut from its edges, and each edge is moved by half a pixel.
    // Example: viewport (0, 0, 800, 600) on an 800x600 screen gives left 0.5, right 800.5, bottom
    // 600.5, top 0.5.
    float left = v.left < s.left ? float(s.left - v.left) : 0.0f;
    float top = v.top < s.top ? float(s.top - v.top) : 0.0f;
    float right = float(int64_t(v.right) - v.left);
    if (v.right > s.right)
    {
        right -= float(int64_t(v.right) - s.right);
    }
    float bottom = float(int64_t(v.bottom) - v.top);
    if (v.bottom > s.bottom)
    {
        bottom -= float(int64_t(v.bottom) - s.bottom);
    }
    // Bottom goes in the slot before top, so y grows downward the way screen coordinates do.
    TDevMatrix m =
        ToDevMatrix(TMat4::OrthoOffCenter(left + 0.5f, right + 0.5f, bottom + 0.5f, top + 0.5f, zNear, zFar));
    device->SetTransform(TS_PROJECTION, &m);
}

// ---------------------------------------------------------------------------------------------
// Drawing.

void TRendererImpl::Draw(int32_t kind, int32_t format, const void* vertices, int32_t vertexCount)
{
    // Draws vertices from user memory: PrepareDraw applies pending state and chooses the vertex
    // path, and the primitive count it returns decides whether anything is drawn. Nothing is drawn
    // with a lost device, no device, a null vertex pointer or a count too small for one primitive.
    TDevice* device = GetDevice();
    if (!IsDeviceUsable() || device == nullptr)
    {
        return;
    }
    // State is applied before the null-vertex check, so even a rejected call pushes pending state
    // to the device.
    int32_t primitives = PrepareDraw(format, kind, vertexCount);
    if (primitives <= 0 || vertices == nullptr)
    {
        return;
    }
    TDevResult result =
        device->DrawPrimitiveUP(TDevPrimitiveType(kind), uint32_t(primitives), vertices, StrideOf(format));
    // Running out of video memory is only logged here; ReportDxError is skipped, so the platform's
    // OnDeviceError is not called from this path.
    if (result == DEVERR_OUTOFVIDEOMEMORY)
    {
        LogLine("DrawVertices out of video memory");
    }
    else if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
    }
    // Applied shade mode 4 takes the default branch in PrepareDraw, which turns on wireframe; fill
    // mode returns to solid right after, so only this draw is wireframe, and antialiased lines are
    // switched off with it.
    if (mApplied.shadeMode == 4)
    {
        SetRenderStateCached(device, RS_FILLMODE, FILL_SOLID);
        SetRenderStateCached(device, RS_ANTIALIASEDLINEENABLE, 0);
    }
}

void TRendererImpl::DrawIndexed(int32_t kind, int32_t format, const void* vertices, int32_t vertexCount,
                                const uint16_t* indices, int32_t indexCount)
{
    // Indexed variant: the primitive count comes from the index count, indices are 16-bit, and the
    // device is told the vertex range 0 to vertexCount. Unlike Draw, out-of-video-memory goes
    // through ReportDxError.
    TDevice* device = GetDevice();
    if (!IsDeviceUsable() || device == nullptr)
    {
        return;
    }
    int32_t primitives = PrepareDraw(format, kind, indexCount);
    if (primitives <= 0 || vertices == nullptr || indices == nullptr || vertexCount <= 0)
    {
        return;
    }
    TDevResult result =
        device->DrawIndexedPrimitiveUP(TDevPrimitiveType(kind), 0, uint32_t(vertexCount),
                                       uint32_t(primitives), indices, INDEX_16, vertices, StrideOf(format));
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
    }
    if (mApplied.shadeMode == 4)
    {
        SetRenderStateCached(device, RS_FILLMODE, FILL_SOLID);
        SetRenderStateCached(device, RS_ANTIALIASEDLINEENABLE, 0);
    }
}

void TRendererImpl::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, const TColor& colour,
                             const TTexturePtr& texture)
{
    // Compared as unsigned, so an empty or inverted rect returns at once, as does one with a
    // negative left or top and a non-negative right or bottom, because the negative value becomes
    // very large.
    if (uint32_t(left) >= uint32_t(right) || uint32_t(top) >= uint32_t(bottom))
    {
        return;
    }
    // In hosted mode on screen, untextured fills are scaled by the view scale and truncated; e.g.
    // scale 1.5 turns (3, 3, 7, 7) into (4, 4, 10, 10).
    if (mPlatform->IsHosted() && !texture && mRenderer->IsDrawingToScreen())
    {
        float scale = mPlatform->GetViewScale();
        left = int32_t(std::trunc(left * scale));
        top = int32_t(std::trunc(top * scale));
        right = int32_t(std::trunc(right * scale));
        bottom = int32_t(std::trunc(bottom * scale));
    }
    // The texture path ignores targets and blend state and writes the packed colour into the
    // locked top level; the pitch from Lock is counted in pixels, since it is added to a TColor32
    // pointer.
    if (texture)
    {
        TColor32 packed = TColor32::FromColor(colour);
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        if (!texture->Lock(&pixels, &pitch, 0))
        {
            return;
        }
        // Only the texture's own pixels are written.
        int32_t x0 = std::max(left, 0);
        int32_t y0 = std::max(top, 0);
        int32_t x1 = std::min(right, texture->GetWidth());
        int32_t y1 = std::min(bottom, texture->GetHeight());
        // Rows are written only when the clamped span is non-empty; an empty vertical span runs
        // the loop zero times.
        if (pixels != nullptr && x0 < x1)
        {
            for (int32_t y = y0; y < y1; ++y)
            {
                std::fill(pixels + size_t(y) * size_t(pitch) + x0, pixels + size_t(y) * size_t(pitch) + x1,
                          packed);
            }
        }
        texture->Unlock();
        return;
    }

    // The whole pending state is copied because the fill overwrites texture, blend, alpha
    // reference and depth below; it is put back on every exit from here on.
    TRenderStateCache kept = mPending;
    bool beganFrame = false;
    if (!mRenderer->IsDrawing())
    {
        if (!mRenderer->BeginDraw())
        {
            mPending = kept;
            return;
        }
        beganFrame = true;
    }
    bool left3d = false;
    TMat4 world;
    TMat4 view;
    TMat4 projection;
    // 3D matrices are read before leaving 3D and set again after Begin3d at the end, in view,
    // world, projection order.
    if (mRenderer->IsIn3d())
    {
        mRenderer->GetWorldMatrix(world);
        mRenderer->GetViewMatrix(view);
        mRenderer->GetProjectionMatrix(projection);
        mRenderer->End3d();
        left3d = true;
    }
    bool scaleChanged = false;
    float oldScale = 1.0f;
    // Off-screen targets are filled at view scale 1; the old scale is put back afterwards.
    if (!mRenderer->IsDrawingToScreen())
    {
        oldScale = mPlatform->GetViewScale();
        mPlatform->SetViewScale(1.0f);
        scaleChanged = true;
    }
    bool entered2d = false;
    if (!mRenderer->IsIn2d())
    {
        mRenderer->Begin2d();
        entered2d = true;
    }

    uint32_t packed = TColor32::FromColor(colour).GetValue();
    // Vertices are made relative to the viewport origin; e.g. a viewport at (100, 50) turns a fill
    // corner at (110, 60) into (10, 10).
    float dx = -float(mViewportRect.left);
    float dy = -float(mViewportRect.top);
    TFillVertex vertices[4] = {
        {float(left) + dx, float(top) + dy, 0.0f, packed, 0.0f, 0.0f},
        {float(right) + dx, float(top) + dy, 0.0f, packed, 0.0f, 0.0f},
        {float(right) + dx, float(bottom) + dy, 0.0f, packed, 0.0f, 0.0f},
        {float(left) + dx, float(bottom) + dy, 0.0f, packed, 0.0f, 0.0f},
    };
    mPending.texture.reset();
    // Blend mode 5 sends source ONE and destination ZERO, so the fill replaces the target colour;
    // alpha test and both depth settings are off, so no pixel of the fill is rejected.
    mPending.blendMode = 5;
    mPending.alphaRef = 0;
    mPending.depthWrite = 0;
    mPending.depthTest = 0;
    // Format 2 and four vertices as a fan give two triangles covering the rect.
    Draw(PT_TRIANGLEFAN, 2, vertices, 4);

    if (entered2d)
    {
        mRenderer->End2d();
    }
    if (scaleChanged)
    {
        mPlatform->SetViewScale(oldScale);
    }
    if (left3d)
    {
        mRenderer->Begin3d();
        mRenderer->SetViewMatrix(view);
        mRenderer->SetWorldMatrix(world);
        mRenderer->SetProjectionMatrix(projection);
    }
    if (beganFrame)
    {
        // A frame begun here is ended here; one the caller had open stays open.
        mRenderer->EndDraw(true);
    }
    // Restored last, after the matrices, so the next draw applies the caller's state again.
    mPending = kept;
}

// ---------------------------------------------------------------------------------------------
// Cursor, mouse and statistics.

void TRendererImpl::SetCursorTexture(const TTexturePtr& texture, int32_t hotX, int32_t hotY)
{
    TDevice* device = GetDevice();
    // Binds level 0 of a texture as the device cursor, first waiting for a texture still loading
    // so its device texture exists. Hot spot values are converted to unsigned, so negative ones
    // wrap.
    if (!texture || device == nullptr)
    {
        return;
    }
    if (texture->IsPending())
    {
        texture->WaitUntilLoaded();
    }
    TDeviceTexturePtr deviceTexture = texture->GetDeviceTexture();
    if (!deviceTexture)
    {
        LogLine("ERROR setting cursor: Cursor surface null.");
        return;
    }
    TDeviceSurfacePtr surface;
    TDevResult result = deviceTexture->GetSurfaceLevel(0, surface);
    if (DevFailed(result))
    {
        LogLine("ERROR setting cursor: GetSurfaceLevel failed.");
        ReportDxError(result, kSourceName, __LINE__);
        return;
    }
    result = device->SetCursorProperties(uint32_t(hotX), uint32_t(hotY), surface);
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
    }
}

TScreenPoint TRendererImpl::GetMousePosition()
{
    // Client-area cursor position with the letterbox offset taken off, the reverse of the shift
    // viewports and scissors get; the hosted view scale is not undone.
    TScreenPoint point = mPlatform->GetCursorClientPosition();
    TScreenPoint offset = LetterboxOffsetWhenOnScreen();
    return TScreenPoint{point.x - offset.x, point.y - offset.y};
}

TScreenPoint TRendererImpl::SetMousePosition(int32_t x, int32_t y)
{
    // An x of -1 leaves the cursor alone and only reads it back; other positions are sent without
    // adding the letterbox offset, and the value returned is the position read afterwards.
    if (x != -1)
    {
        if (TDevice* device = GetDevice())
        {
            device->SetCursorPosition(x, y, 0);
        }
    }
    return GetMousePosition();
}

void TRendererImpl::CreateStatsQuery(bool on)
{
    // False releases the query; true makes it once and keeps it. A device that cannot make this
    // query type leaves it null, which is logged and makes ReportResourceStats do nothing.
    if (!on)
    {
        mStatsQuery.reset();
        return;
    }
    TDevice* device = GetDevice();
    if (!mStatsQuery && device != nullptr)
    {
        device->CreateQuery(QUERYTYPE_RESOURCEMANAGER, mStatsQuery);
    }
    if (!mStatsQuery)
    {
        LogLine("Error creating D3DQUERYTYPE_RESOURCEMANAGER query: This requires that you're running the "
                "debug DX "
                "libs.");
    }
}

void TRendererImpl::ReportResourceStats()
{
    if (!mStatsQuery)
    {
        return;
    }
    // Ends the query, then polls with flush until the answer is something other than S_FALSE or
    // the poll limit runs out; if it never answers, the record stays zeroed and a report of zeros
    // is logged. Only the texture entry of the statistics is reported.
    mStatsQuery->Issue(ISSUE_END);
    TDevResourceManagerStats record{};
    // A device that never finishes must not hang the frame.
    const int kMaxPolls = 100000;
    TDevResult result = DEV_S_FALSE;
    for (int poll = 0; poll < kMaxPolls && result == DEV_S_FALSE; ++poll)
    {
        result = mStatsQuery->GetData(&record, sizeof(record), GETDATA_FLUSH);
    }
    const TDevResourceStats& t = record.stats[RTYPE_TEXTURE];
    // The formatter takes at most four values per pattern: the report is made of three parts.
    str report = FormatPattern("This frame:\n"
                               "Thrashing                           %9s\n"
                               "Approx bytes downloaded by DX       %9d\n"
                               "Number of objects evicted           %9d\n"
                               "Number of objects created in VRAM   %9d\n",
                               str(t.bThrashing != 0 ? "true" : "false"), int(t.ApproxBytesDownloaded),
                               int(t.NumEvicts), int(t.NumVidCreates));
    report += FormatPattern("Priority of last object evicted     %9d\n"
                            "Number of objects on device         %9d\n"
                            "Number of objects on device in VRAM %9d\n"
                            "Persistent data:\n"
                            "Number of objects in video memory   %9d\n",
                            int(t.LastPri), int(t.NumUsed), int(t.NumUsedInVidMem), int(t.WorkingSet));
    report += FormatPattern("Number of bytes in video memory     %9d\n"
                            "Total managed objects               %9d\n"
                            "Total bytes of managed objects      %9d\n",
                            int(t.WorkingSetBytes), int(t.TotalManaged), int(t.TotalBytes));
    LogLine(report);
}

// ---------------------------------------------------------------------------------------------
// Pending-state setters.

void TRendererImpl::SetShadeMode(int32_t mode)
{
    // Pending-state setters only record values; nothing reaches the device until the next
    // ApplyState, which PrepareDraw runs at each draw.
    mPending.shadeMode = mode;
}

void TRendererImpl::SetBlendMode(int32_t mode)
{
    mPending.blendMode = mode;
}

void TRendererImpl::SetFilter(int32_t filter)
{
    mPending.filter = filter;
}

void TRendererImpl::SetAddressMode(int32_t u, int32_t v, int32_t stage)
{
    // Stages outside 0 to kAddressStages - 1 are ignored.
    if (stage < 0 || stage >= kAddressStages)
    {
        return;
    }
    mPending.addressModes[stage][0] = u;
    mPending.addressModes[stage][1] = v;
}

void TRendererImpl::SetCullMode(int32_t mode)
{
    mPending.cullMode = mode;
}

void TRendererImpl::SetTexture(const TTexturePtr& texture)
{
    mPending.texture = texture;
}

TTexturePtr TRendererImpl::GetTexture() const
{
    return mPending.texture;
}

void TRendererImpl::SetShadingTexture(const TTexturePtr& texture)
{
    mPending.shadingTexture = texture;
}

void TRendererImpl::SetDepthWrite(bool on)
{
    mPending.depthWrite = on ? 1 : 0;
}

void TRendererImpl::SetDepthTest(bool on)
{
    mPending.depthTest = on ? 1 : 0;
}

void TRendererImpl::SetColourWrite(bool on)
{
    mPending.colourWrite = on ? 1 : 0;
}

void TRendererImpl::SetAlphaWrite(bool on)
{
    mPending.alphaWrite = on ? 1 : 0;
}

void TRendererImpl::SetAlphaRef(uint8_t reference)
{
    mPending.alphaRef = reference;
}

void TRendererImpl::SetLight(uint32_t index, const TLight& light)
{
    // Light indices beyond any device's reach are not worth an array of that size.
    constexpr uint32_t kMaxLightIndex = 4096;
    if (index >= kMaxLightIndex)
    {
        return;
    }
    // Growing fills the gap with default lights, e.g. setting index 3 first gives four entries
    // with 0 to 2 default; SendLights compares each against its applied copy.
    if (mPending.lights.size() < size_t(index) + 1)
    {
        mPending.lights.resize(size_t(index) + 1, TLight());
    }
    mPending.lights[index] = light;
}

void TRendererImpl::SetAmbient(const TColor& ambient)
{
    mPending.ambient = ambient;
}

void TRendererImpl::SetMaterial(const TMaterial& material)
{
    mPending.material = material;
}

// ---------------------------------------------------------------------------------------------
// Application.

void TRendererImpl::ApplyState()
{
    // Compares each pending field with the applied copy and sends only differences, recording a
    // value as applied once it is sent. A change of texture, shade mode or blend mode also
    // re-sends the stage-0 setup at the end, which depends on the applied blend mode.
    TDevice* device = GetDevice();
    if (!IsDeviceUsable() || device == nullptr)
    {
        return;
    }
    bool stageSetup = false;
    // Alpha write and colour write are read by SendBlendMode, so a change in either sets the
    // applied blend mode to -1, forcing the blend states to be sent below.
    if (mApplied.alphaWrite != mPending.alphaWrite)
    {
        mApplied.alphaWrite = mPending.alphaWrite;
        mApplied.blendMode = -1;
    }
    const TColor& pa = mPending.ambient;
    const TColor& aa = mApplied.ambient;
    if (pa.r != aa.r || pa.g != aa.g || pa.b != aa.b || pa.a != aa.a)
    {
        mApplied.ambient = mPending.ambient;
        TDevResult result =
            device->SetRenderState(RS_AMBIENT, TColor32::FromColor(mPending.ambient).GetValue());
        if (result != DEV_OK)
        {
            ReportDxError(result, kSourceName, __LINE__);
        }
    }
    if (mApplied.colourWrite != mPending.colourWrite)
    {
        mApplied.colourWrite = mPending.colourWrite;
        mApplied.blendMode = -1;
    }
    // The texture is bound again when it changed or when the toon path left the cube map on stage
    // 0.
    if (mApplied.texture != mPending.texture || mStage0Overridden)
    {
        if (mStage0Overridden)
        {
            mApplied.resolvedTexture.reset();
            mStage0Overridden = false;
        }
        mApplied.texture = mPending.texture;
        TDevResult result = DEV_OK;
        if (!mPending.texture)
        {
            result = device->SetTexture(0, nullptr);
        }
        else if (mPending.texture->IsProxy())
        {
            // A proxy is resolved to the texture it shows now, and the device is only told when
            // that differs from the last texture bound through it.
            TTexturePtr shown = mPending.texture->GetShownTexture();
            if (shown != mApplied.resolvedTexture)
            {
                mApplied.resolvedTexture = shown;
                result = device->SetTexture(0, shown ? shown->GetDeviceTexture() : nullptr);
            }
        }
        else
        {
            mApplied.resolvedTexture = mPending.texture;
            result = device->SetTexture(0, mPending.texture->GetDeviceTexture());
        }
        if (result != DEV_OK)
        {
            ReportDxError(result, kSourceName, __LINE__);
        }
        stageSetup = true;
    }
    // Shade mode counts as applied only when SendShadeMode succeeds, so a failure keeps it pending
    // and the next draw tries again; alpha reference, filter and cull mode follow the same rule.
    if (mApplied.shadeMode != mPending.shadeMode && SendShadeMode(mPending.shadeMode))
    {
        mApplied.shadeMode = mPending.shadeMode;
        stageSetup = true;
    }
    if (mApplied.blendMode != mPending.blendMode)
    {
        mApplied.blendMode = mPending.blendMode;
        SendBlendMode();
        stageSetup = true;
    }
    if (mApplied.alphaRef != mPending.alphaRef && SendAlphaRef(mPending.alphaRef))
    {
        mApplied.alphaRef = mPending.alphaRef;
    }
    if (mApplied.filter != mPending.filter && SendFilter(mPending.filter))
    {
        mApplied.filter = mPending.filter;
    }
    if (mApplied.cullMode != mPending.cullMode && SendCullMode(mPending.cullMode))
    {
        mApplied.cullMode = mPending.cullMode;
    }
    for (int32_t stage = 0; stage < kAddressStages; ++stage)
    {
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            int32_t wanted = mPending.addressModes[stage][axis];
            if (wanted == mApplied.addressModes[stage][axis])
            {
                continue;
            }
            // Address mode 1 is wrap, 2 mirror, and anything else clamp.
            uint32_t mode = wanted == 1 ? TADDRESS_WRAP : wanted == 2 ? TADDRESS_MIRROR : TADDRESS_CLAMP;
            SetSamplerStateCached(device, uint32_t(stage), axis == 0 ? SAMP_ADDRESSU : SAMP_ADDRESSV, mode);
            mApplied.addressModes[stage][axis] = wanted;
        }
    }
    // Runs after the blend mode is applied because it reads mApplied.blendMode.
    if (stageSetup)
    {
        SendStageSetup();
    }
    if (mApplied.depthTest != mPending.depthTest || mApplied.depthWrite != mPending.depthWrite)
    {
        mApplied.depthTest = mPending.depthTest;
        mApplied.depthWrite = mPending.depthWrite;
        // Depth is enabled when testing or writing is wanted; write-only runs with compare ALWAYS,
        // so every pixel passes and still writes depth.
        bool test = mPending.depthTest != 0;
        bool write = mPending.depthWrite != 0;
        TDevResult results[] = {device->SetRenderState(RS_ZENABLE, test || write ? 1 : 0),
                                device->SetRenderState(RS_ZWRITEENABLE, write ? 1 : 0),
                                device->SetRenderState(RS_ZFUNC, test ? CMP_LESSEQUAL : CMP_ALWAYS)};
        for (TDevResult result : results)
        {
            if (result != DEV_OK)
            {
                ReportDxError(result, kSourceName, __LINE__);
            }
        }
    }
    // Lights and material are compared on every application, not only after a setter call.
    SendLights();
}

void TRendererImpl::SendLights()
{
    TDevice* device = GetDevice();
    // New applied slots get a marker light with ambient alpha -1, so a pending light without that
    // alpha compares unequal and is sent on the first pass.
    while (mApplied.lights.size() < mPending.lights.size())
    {
        TLight marker;
        marker.ambient.a = -1.0f;
        mApplied.lights.push_back(marker);
    }
    for (size_t i = 0; i < mPending.lights.size(); ++i)
    {
        const TLight& light = mPending.lights[i];
        // Unchanged lights are skipped. The applied copy is updated before sending, so a light
        // whose send failed is not tried again until its pending value changes.
        if (light == mApplied.lights[i])
        {
            continue;
        }
        mApplied.lights[i] = light;
        uint32_t index = uint32_t(i);
        // Disabled lights are only switched off; their parameters are not sent.
        if (!light.enabled)
        {
            TDevResult result = device->LightEnable(index, false);
            if (result != DEV_OK)
            {
                ReportDxError(result, kSourceName, __LINE__);
            }
            continue;
        }
        TDevResult result = device->LightEnable(index, true);
        if (result != DEV_OK)
        {
            // The rest of the lights and the material wait for a later draw.
            ReportDxError(result, kSourceName, __LINE__);
            return;
        }
        TDevLight deviceLight = ToDevLight(light);
        result = device->SetLight(index, &deviceLight);
        if (result != DEV_OK)
        {
            ReportDxError(result, kSourceName, __LINE__);
            // A light whose parameters were refused is switched off again rather than left on with
            // old parameters.
            device->LightEnable(index, false);
        }
    }
    // The material is sent only when it differs; the early return above skips it until a later
    // application finds it still different.
    if (!MaterialsEqual(mApplied.material, mPending.material))
    {
        mApplied.material = mPending.material;
        TDevMaterial material{ToDevColor(mPending.material.diffuse), ToDevColor(mPending.material.ambient),
                              ToDevColor(mPending.material.specular), ToDevColor(mPending.material.emissive),
                              mPending.material.power};
        TDevResult result = device->SetMaterial(&material);
        if (result != DEV_OK)
        {
            ReportDxError(result, kSourceName, __LINE__);
        }
    }
}

void TRendererImpl::SendBlendMode()
{
    // Sends blend states from the applied blend mode, colour write and alpha write through the
    // cached setter. Alpha factors keep the target alpha (ZERO, ONE) unless alpha write is on,
    // which replaces it (ONE, ZERO); with colour write off, colour is kept with ZERO, ONE and only
    // alpha may change through separate alpha blending.
    TDevice* device = GetDevice();
    bool alphaWrite = mApplied.alphaWrite != 0;
    SetRenderStateCached(device, RS_SRCBLENDALPHA, alphaWrite ? BLEND_ONE : BLEND_ZERO);
    SetRenderStateCached(device, RS_DESTBLENDALPHA, alphaWrite ? BLEND_ZERO : BLEND_ONE);
    if (mApplied.colourWrite == 0)
    {
        // The target keeps its colour; only its alpha may change.
        SetRenderStateCached(device, RS_SEPARATEALPHABLENDENABLE, 1);
        SetRenderStateCached(device, RS_SRCBLEND, BLEND_ZERO);
        SetRenderStateCached(device, RS_DESTBLEND, BLEND_ONE);
        SetRenderStateCached(device, RS_ALPHABLENDENABLE, 1);
        return;
    }
    // A source of 0, as mode 1 passes with blending off, leaves the colour factors as they were.
    auto send = [device](bool separate, bool blend, uint32_t source, uint32_t destination)
    {
        SetRenderStateCached(device, RS_SEPARATEALPHABLENDENABLE, separate ? 1 : 0);
        SetRenderStateCached(device, RS_ALPHABLENDENABLE, blend ? 1 : 0);
        if (source != 0)
        {
            SetRenderStateCached(device, RS_SRCBLEND, source);
            SetRenderStateCached(device, RS_DESTBLEND, destination);
        }
    };
    switch (mApplied.blendMode)
    {
    case 0:
        send(false, true, BLEND_SRCALPHA, BLEND_INVSRCALPHA);
        break;
    case 1:
        send(false, false, 0, 0);
        break;
    case 2:
        send(false, true, BLEND_SRCALPHA, BLEND_ONE);
        break;
    case 3:
        send(false, true, BLEND_ZERO, BLEND_INVSRCCOLOR);
        break;
    case 4:
        send(false, true, BLEND_ZERO, BLEND_SRCCOLOR);
        break;
    case 5:
        send(true, true, BLEND_ONE, BLEND_ZERO);
        break;
    case 6:
        send(true, true, BLEND_SRCALPHA, BLEND_INVSRCALPHA);
        // Mode 6 replaces the alpha factors set at the top after the shared send has run.
        SetRenderStateCached(device, RS_SRCBLENDALPHA, alphaWrite ? BLEND_SRCALPHASAT : BLEND_ZERO);
        SetRenderStateCached(device, RS_DESTBLENDALPHA, alphaWrite ? BLEND_DESTALPHA : BLEND_ONE);
        break;
    default:
        // Unknown modes are logged and send nothing beyond the alpha factors already set.
        LogLine(FormatWithInt("Unknown blendMode %x", mApplied.blendMode));
        break;
    }
}

void TRendererImpl::SendStageSetup()
{
    TDevice* device = GetDevice();
    // Stage 0 colour is always texture times current. Alpha comes from the texture factor in modes
    // 1 and 3, set to all ones here so alpha is 1, straight from the texture in mode 5, and
    // texture times current otherwise.
    SetRenderStateCached(device, RS_TEXTUREFACTOR, 0xFFFFFFFFu);
    SetTextureStageStateCached(device, 0, TSS_COLORARG1, TA_TEXTURE);
    SetTextureStageStateCached(device, 0, TSS_COLORARG2, TA_CURRENT);
    SetTextureStageStateCached(device, 0, TSS_COLOROP, TOP_MODULATE);
    switch (mApplied.blendMode)
    {
    case 1:
    case 3:
        SetTextureStageStateCached(device, 0, TSS_ALPHAARG1, TA_TFACTOR);
        SetTextureStageStateCached(device, 0, TSS_ALPHAOP, TOP_SELECTARG1);
        break;
    case 5:
        SetTextureStageStateCached(device, 0, TSS_ALPHAARG1, TA_TEXTURE);
        SetTextureStageStateCached(device, 0, TSS_ALPHAOP, TOP_SELECTARG1);
        break;
    default:
        SetTextureStageStateCached(device, 0, TSS_ALPHAARG1, TA_TEXTURE);
        SetTextureStageStateCached(device, 0, TSS_ALPHAOP, TOP_MODULATE);
        break;
    }
}

bool TRendererImpl::SendShadeMode(int32_t mode)
{
    TDevice* device = GetDevice();
    if (device == nullptr)
    {
        return false;
    }
    // Only modes 1 and 2 map to device shading, flat and Gouraud; other modes succeed without
    // sending, leaving PrepareDraw to choose programs or fill mode for them.
    if (mode != 1 && mode != 2)
    {
        return true;
    }
    TDevResult result = device->SetRenderState(RS_SHADEMODE, mode == 1 ? SHADE_FLAT : SHADE_GOURAUD);
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
        return false;
    }
    return true;
}

bool TRendererImpl::SendAlphaRef(int32_t reference)
{
    TDevice* device = GetDevice();
    if (device == nullptr)
    {
        return false;
    }
    // A reference of 0 turns alpha testing off; any other value passes pixels whose alpha is at
    // least the reference. The cached setters report nothing here, so with a device this always
    // succeeds.
    if (reference != 0)
    {
        SetRenderStateCached(device, RS_ALPHATESTENABLE, 1);
        SetRenderStateCached(device, RS_ALPHAREF, uint32_t(reference));
        SetRenderStateCached(device, RS_ALPHAFUNC, CMP_GREATEREQUAL);
    }
    else
    {
        SetRenderStateCached(device, RS_ALPHATESTENABLE, 0);
    }
    return true;
}

bool TRendererImpl::SendFilter(int32_t filter)
{
    TDevice* device = GetDevice();
    if (device == nullptr)
    {
        return false;
    }
    // Filter 0 is point and 1 linear for minify, magnify and mip on stage 0; other values succeed
    // without sending.
    if (filter != 0 && filter != 1)
    {
        return true;
    }
    uint32_t value = filter == 0 ? TEXF_POINT : TEXF_LINEAR;
    SetSamplerStateCached(device, 0, SAMP_MINFILTER, value);
    SetSamplerStateCached(device, 0, SAMP_MAGFILTER, value);
    SetSamplerStateCached(device, 0, SAMP_MIPFILTER, value);
    return true;
}

bool TRendererImpl::SendCullMode(int32_t mode)
{
    TDevice* device = GetDevice();
    if (device == nullptr)
    {
        return false;
    }
    // Mode 2 culls clockwise faces, 3 counter-clockwise, and anything else culls nothing.
    uint32_t value = mode == 2 ? CULL_CW : mode == 3 ? CULL_CCW : CULL_NONE;
    TDevResult result = device->SetRenderState(RS_CULLMODE, value);
    if (result != DEV_OK)
    {
        ReportDxError(result, kSourceName, __LINE__);
        return false;
    }
    return true;
}

int32_t TRendererImpl::PrepareDraw(int32_t format, int32_t kind, int32_t count)
{
    // Runs before every draw. Formats 1 to 3 draw unlit through the fixed pipeline with their FVF;
    // other formats are lit and choose by applied shade mode: -1, 1 and 2 use the fixed pipeline,
    // 3 the toon programs, and any other value wireframe. Returns the primitive count.
    ApplyState();
    TDevice* device = GetDevice();
    if (format == 1 || format == 2 || format == 3)
    {
        SetRenderStateCached(device, RS_LIGHTING, 0);
        // SetVertexFormat also unbinds both shaders, so a toon draw leaves no programs bound for
        // the next fixed-pipeline draw.
        SetVertexFormat(format);
    }
    else
    {
        SetRenderStateCached(device, RS_LIGHTING, 1);
        switch (mApplied.shadeMode)
        {
        case -1:
        case 1:
        case 2:
            SetVertexFormat(format);
            break;
        case 3:
            SetupToonPrograms();
            break;
        default:
            SetRenderStateCached(device, RS_FILLMODE, FILL_WIREFRAME);
            SetVertexFormat(format);
            break;
        }
    }
    return PrimitiveCount(kind, count);
}

void TRendererImpl::SetVertexFormat(int32_t format)
{
    TDevice* device = GetDevice();
    if (device == nullptr)
    {
        return;
    }
    TDevResult results[] = {device->SetPixelShader(nullptr), device->SetVertexShader(nullptr),
                            device->SetFVF(FvfOf(format))};
    for (TDevResult result : results)
    {
        if (result != DEV_OK)
        {
            ReportDxError(result, kSourceName, __LINE__);
        }
    }
}

void TRendererImpl::SetupToonPrograms()
{
    // Prepares a toon draw: binds new pixel and vertex programs, uploads nine vertex constant rows
    // and two pixel constant rows starting at register 2, declares position, normal and texcoord
    // at offsets 0, 12 and 24, and binds the colour texture to stage 3, the shading texture to
    // stage 2 and the cube map to stage 0.
    TDevice* device = GetDevice();
    if (device == nullptr)
    {
        return;
    }
    auto check = [](TDevResult result, int32_t line)
    {
        if (result != DEV_OK)
        {
            ReportDxError(result, kSourceName, line);
        }
    };
    {
        // Programs and the declaration are created anew on every toon draw; the local references
        // end with these scopes.
        TDeviceShaderPtr pixel;
        TDeviceShaderPtr vertex;
        check(device->CreatePixelShader(PROGRAM_TOON_PIXEL, pixel), __LINE__);
        check(device->CreateVertexShader(PROGRAM_TOON_VERTEX, vertex), __LINE__);
        check(device->SetPixelShader(pixel), __LINE__);
        check(device->SetVertexShader(vertex), __LINE__);
    }
    // Reads the pending filter, not the applied one, and treats anything but 1 as point.
    uint32_t filter = mPending.filter == 1 ? TEXF_LINEAR : TEXF_POINT;
    SetSamplerStateCached(device, 0, SAMP_MAGFILTER, filter);
    SetSamplerStateCached(device, 0, SAMP_MINFILTER, filter);
    SetSamplerStateCached(device, 0, SAMP_MIPFILTER, filter);

    TMat4 world;
    TMat4 view;
    TMat4 projection;
    GetWorld(world);
    GetView(view);
    GetProjection(projection);
    // Transposed, so the four rows copied out below hold the columns of world times view times
    // projection; rows 4 to 6 then take the first three rows of the inverse world.
    TMat4 transform = (world * view * projection).Transpose();
    TMat4 inverseWorld = world.Inverse();
    float vertexConstants[9][4] = {};
    for (int row = 0; row < 4; ++row)
    {
        std::memcpy(vertexConstants[row], transform.m[row], sizeof(vertexConstants[row]));
    }
    for (int row = 0; row < 3; ++row)
    {
        std::memcpy(vertexConstants[4 + row], inverseWorld.m[row], sizeof(vertexConstants[4 + row]));
    }
    // With no lights set, a default light supplies the direction and colour.
    TLight first = mPending.lights.empty() ? TLight() : mPending.lights[0];
    // The direction of light 0 is negated, with a w of 1, and stored in both constant rows 7 and
    // 8.
    float direction[4] = {-first.direction.x, -first.direction.y, -first.direction.z, 1.0f};
    std::memcpy(vertexConstants[7], direction, sizeof(direction));
    std::memcpy(vertexConstants[8], direction, sizeof(direction));
    check(device->SetVertexShaderConstantF(0, &vertexConstants[0][0], 9), __LINE__);
    const TColor& diffuse = mPending.material.diffuse;
    // Pixel constants are the material diffuse with alpha fixed at 0.4, then the diffuse colour of
    // light 0.
    float pixelConstants[2][4] = {{diffuse.r, diffuse.g, diffuse.b, 0.4f},
                                  {first.diffuse.r, first.diffuse.g, first.diffuse.b, first.diffuse.a}};
    check(device->SetPixelShaderConstantF(2, &pixelConstants[0][0], 2), __LINE__);

    {
        const TDevVertexElement elements[] = {
            {0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
            {0, 12, DECLTYPE_FLOAT3, 0, DECLUSAGE_NORMAL, 0},
            {0, 24, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 0},
            kDevDeclEnd,
        };
        TDeviceVertexDeclarationPtr declaration;
        check(device->CreateVertexDeclaration(elements, declaration), __LINE__);
        check(device->SetVertexDeclaration(declaration), __LINE__);
    }

    SetTextureStageStateCached(device, 3, TSS_COLORARG1, TA_CURRENT);
    SetTextureStageStateCached(device, 3, TSS_COLOROP, TOP_MODULATE);
    SetTextureStageStateCached(device, 3, TSS_COLORARG2, TA_TEXTURE);
    SetTextureStageStateCached(device, 3, TSS_ALPHAARG1, TA_TEXTURE);
    SetTextureStageStateCached(device, 3, TSS_ALPHAOP, TOP_SELECTARG1);
    SetSamplerStateCached(device, 3, SAMP_ADDRESSU, TADDRESS_WRAP);
    SetSamplerStateCached(device, 3, SAMP_ADDRESSV, TADDRESS_WRAP);
    SetSamplerStateCached(device, 3, SAMP_MINFILTER, TEXF_LINEAR);
    SetSamplerStateCached(device, 3, SAMP_MAGFILTER, TEXF_LINEAR);
    SetSamplerStateCached(device, 3, SAMP_MIPFILTER, TEXF_LINEAR);

    if (mPending.texture)
    {
        TTexturePtr source =
            mPending.texture->IsProxy() ? mPending.texture->GetShownTexture() : mPending.texture;
        check(device->SetTexture(3, source ? source->GetDeviceTexture() : nullptr), __LINE__);
    }
    if (mPending.shadingTexture)
    {
        check(device->SetTexture(2, mPending.shadingTexture->GetDeviceTexture()), __LINE__);
    }
    // A null cube map leaves stage 0 with no texture.
    check(device->SetTexture(0, mCubeMap), __LINE__);
    // Stage 0 no longer shows the applied texture: the next application binds it again.
    mStage0Overridden = true;
}

// ---------------------------------------------------------------------------------------------
// The normalisation cube map.

void TRendererImpl::SetOpaqueTextureFormat(TDevFormat format)
{
    // Affects only cube maps built after this call; FMT_UNKNOWN brings back probing.
    gOpaqueFormat = format;
}

void TRendererImpl::BuildNormalisationCubeMap()
{
    // Builds a 128-texel cube map whose texels store the unit direction through them as colour, x
    // in red, y in green and z in blue, each mapped from -1..1 to 0..254. A face that fails to
    // lock is skipped and left unfilled.
    TDevice* device = GetDevice();
    if (device == nullptr)
    {
        return;
    }
    TDevFormat format = gOpaqueFormat;
    if (format == FMT_UNKNOWN)
    {
        // Candidates are tried in order against an X8R8G8B8 display format; if none passes, the
        // format stays FMT_UNKNOWN and creation is tried with it.
        for (TDevFormat candidate :
             {FMT_X8R8G8B8, FMT_X8B8G8R8, FMT_R8G8B8, FMT_R5G6B5, FMT_X1R5G5B5, FMT_X4R4G4B4})
        {
            if (device->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, 0, RTYPE_TEXTURE, candidate) ==
                DEV_OK)
            {
                format = candidate;
                break;
            }
        }
    }
    constexpr uint32_t kEdge = 128;
    // One mip level in the managed pool; on failure mCubeMap is left null, which the toon path
    // binds as no texture.
    TDevResult result = device->CreateCubeTexture(kEdge, 1, 0, format, POOL_MANAGED, mCubeMap);
    if (result != DEV_OK || !mCubeMap)
    {
        ReportDxError(result, kSourceName, __LINE__);
        mCubeMap.reset();
        return;
    }
    TDevSurfaceDesc desc;
    mCubeMap->GetLevelDesc(0, &desc);
    std::vector<uint32_t> pixels(size_t(kEdge) * kEdge);
    for (uint32_t face = CUBEMAP_FACE_POSITIVE_X; face <= CUBEMAP_FACE_NEGATIVE_Z; ++face)
    {
        for (uint32_t j = 0; j < kEdge; ++j)
        {
            for (uint32_t i = 0; i < kEdge; ++i)
            {
                // Samples sit at texel centres: i = 0 gives s = 2 * 0.5 / 128 - 1 = -0.9921875,
                // and i = 127 gives +0.9921875.
                float s = 2.0f * (float(i) + 0.5f) / float(kEdge) - 1.0f;
                float t = 2.0f * (float(j) + 0.5f) / float(kEdge) - 1.0f;
                float x = 0.0f;
                float y = 0.0f;
                float z = 0.0f;
                CubeDirection(face, s, t, x, y, z);
                // Maps -1..1 to 0..254: c = 1 gives 254, c = 0 gives 127, c = -1 gives 0, and the
                // mask keeps one byte.
                auto byte = [](float c) { return uint32_t(127.0f * c + 127.0f) & 0xFFu; };
                // Alpha is full; the 32-bit buffer is written through DevWritePixels with the
                // level's own format and size.
                pixels[size_t(j) * kEdge + i] = 0xFF000000u | (byte(x) << 16) | (byte(y) << 8) | byte(z);
            }
        }
        TDevLockedRect locked;
        result = mCubeMap->LockRect(TDevCubeFace(face), 0, &locked, nullptr, 0);
        if (DevFailed(result))
        {
            ReportDxError(result, kSourceName, __LINE__);
            continue;
        }
        DevWritePixels(locked, desc.Format, desc.Width, desc.Height, kEdge, kEdge, false, pixels.data());
        result = mCubeMap->UnlockRect(TDevCubeFace(face), 0);
        if (result != DEV_OK)
        {
            ReportDxError(result, kSourceName, __LINE__);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Inspection.

TRenderStateCache& TRendererImpl::GetPendingState()
{
    // Returns the live cache, so changes made through it skip the setters and reach the device at
    // the next ApplyState.
    return mPending;
}

TRenderStateCache& TRendererImpl::GetAppliedState()
{
    // Changes through this reference alter what ApplyState takes the device to hold, and so which
    // fields it sends.
    return mApplied;
}

TRect TRendererImpl::GetScreenRect() const
{
    return mScreenRect;
}

TRect TRendererImpl::GetViewportRect() const
{
    return mViewportRect;
}

TRect TRendererImpl::GetClipRect() const
{
    return mClipRect;
}

bool TRendererImpl::IsLoaderPaused() const
{
    return mLoaderPaused;
}

int32_t TRendererImpl::GetLastDeviceEvent() const
{
    return mLastDeviceEvent;
}

TDeviceCubeTexturePtr TRendererImpl::GetNormalisationCubeMap() const
{
    return mCubeMap;
}

} // namespace KV50
