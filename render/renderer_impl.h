#pragma once

// The one object that talks to the graphics device: scene brackets, capture, render-target
// switches, viewport and scissor, transforms, draws and fills, the cursor, statistics and the
// device's life events. Drawing states are collected in a pending record and only their
// differences reach the device right before a draw.

#include "core/color.h"
#include "core/matrix.h"
#include "core/rect.h"
#include "core/str.h"
#include "render/device/device.h"
#include "render/platform_link.h"
#include "render/render_state_cache.h"
#include "render/renderer_link.h"
#include "render/texture.h"

namespace KV50
{

class TRendererImpl
{
public:
    // Device events from the frame loop.
    enum : int32_t
    {
        kDeviceResetDone = 0,
        kDeviceResetBegins = 1,
        kDeviceCreated = 2,
        kDeviceDestroyed = 3,
        kDeviceLost = 4,
    };

    // Both links may be null (nothing reaches a renderer or platform then); they must outlive
    // this object.
    explicit TRendererImpl(TRendererLink* renderer = nullptr, TPlatformLink* platform = nullptr);
    ~TRendererImpl();
    TRendererImpl(const TRendererImpl&) = delete;
    TRendererImpl& operator=(const TRendererImpl&) = delete;

    // The one instance, or null.
    static TRendererImpl* Instance();

    void SetRendererLink(TRendererLink* renderer);

    // --- Life and queries ---------------------------------------------------------------------
    bool IsDeviceUsable() const;
    void OnDeviceEvent(int32_t event);
    str GetInfo(const str& name);
    void OnSettingChanged(const str& key, const str& value);
    uint32_t GetMaxPrimitiveCount();
    bool RequiresPow2Textures();
    bool RequiresSquareTextures();

    // --- Frame and targets --------------------------------------------------------------------
    bool BeginDraw();
    void EndDraw(bool flag);
    bool BeginRenderTarget(const TTexturePtr& texture);
    void EndRenderTarget();
    bool Begin2d();
    bool Begin3d();

    // --- Geometry of the target -----------------------------------------------------------------
    void SetScreenSize(int32_t width, int32_t height);
    TDevResult SetViewport(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetClipRect(const TRect& rect);
    void ClearDepth(float depth);
    void SetWorld(const TMat4& matrix);
    void SetView(const TMat4& matrix);
    void SetProjection(const TMat4& matrix);
    void GetWorld(TMat4& matrix);
    void GetView(TMat4& matrix);
    void GetProjection(TMat4& matrix);
    void Set2dProjection(float zNear, float zFar);

    // --- Drawing ------------------------------------------------------------------------------
    // kind: primitive type 1 to 6; format: vertex format 0 to 3; vertices in the caller's memory.
    void Draw(int32_t kind, int32_t format, const void* vertices, int32_t vertexCount);
    void DrawIndexed(int32_t kind, int32_t format, const void* vertices, int32_t vertexCount,
                     const uint16_t* indices, int32_t indexCount);
    // Coordinates compared as unsigned; with a texture the pixels are set on the CPU.
    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, const TColor& colour,
                  const TTexturePtr& texture);

    // --- Cursor, mouse and statistics -----------------------------------------------------------
    void SetCursorTexture(const TTexturePtr& texture, int32_t hotX, int32_t hotY);
    TScreenPoint GetMousePosition();
    TScreenPoint SetMousePosition(int32_t x, int32_t y);
    void CreateStatsQuery(bool on);
    void ReportResourceStats();

    // --- Pending-state setters (stored; sent at the next draw) ----------------------------------
    void SetShadeMode(int32_t mode);
    void SetBlendMode(int32_t mode);
    void SetFilter(int32_t filter);
    void SetAddressMode(int32_t u, int32_t v, int32_t stage);
    void SetCullMode(int32_t mode);
    void SetTexture(const TTexturePtr& texture);
    TTexturePtr GetTexture() const;
    void SetShadingTexture(const TTexturePtr& texture);
    void SetDepthWrite(bool on);
    void SetDepthTest(bool on);
    void SetColourWrite(bool on);
    void SetAlphaWrite(bool on);
    void SetAlphaRef(uint8_t reference);
    void SetLight(uint32_t index, const TLight& light);
    void SetAmbient(const TColor& ambient);
    void SetMaterial(const TMaterial& material);

    // --- Application ----------------------------------------------------------------------------
    void ApplyState();
    // Applies the state, sets lighting, fill mode and the vertex format or the toon programs;
    // answers the primitive count for `count` vertices or indices.
    int32_t PrepareDraw(int32_t format, int32_t kind, int32_t count);
    void SetVertexFormat(int32_t format);

    // --- Inspection -------------------------------------------------------------------------------
    TRenderStateCache& GetPendingState();
    TRenderStateCache& GetAppliedState();
    TRect GetScreenRect() const;
    TRect GetViewportRect() const;
    // The part of a viewport rectangle the device shows: what lies inside the screen.
    TRect GetVisibleViewport(const TRect& rect) const;
    // Viewports reach the device pixel for pixel (no view scale of a hosted window), so drawing in
    // one is drawing in a larger one moved by their offset.
    bool MapsViewportsOneToOne();
    // Screen pixels to device pixels: the letterbox offset while drawing to the screen.
    TScreenPoint LetterboxOffsetWhenOnScreen();
    TRect GetClipRect() const;
    bool IsLoaderPaused() const;
    int32_t GetLastDeviceEvent() const;
    TDeviceCubeTexturePtr GetNormalisationCubeMap() const;
    // The device of the platform link, or null.
    TDevice* GetDevice() const;

    // The opaque texture format the format probe chose; the cube map uses it. FMT_UNKNOWN (the
    // default) makes this layer pick the first supported opaque format itself.
    static void SetOpaqueTextureFormat(TDevFormat format);

    // Reports a failed device call: the platform's device-error hook first when the code is out
    // of video memory, then the "DX Error" log line.
    static void ReportDxError(TDevResult code, const char* file, int32_t line);

private:
    TDevResult ApplyViewport(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SendBlendMode();
    void SendStageSetup();
    bool SendShadeMode(int32_t mode);
    bool SendAlphaRef(int32_t reference);
    bool SendFilter(int32_t filter);
    bool SendCullMode(int32_t mode);
    void SendLights();
    void SetupToonPrograms();
    void BuildNormalisationCubeMap();
    void CaptureBackBuffer(const TTexturePtr& capture);

    bool mDeviceLost = false;
    TRenderStateCache mPending;
    TRenderStateCache mApplied;
    TRect mScreenRect;
    TRect mSavedScreenRect;
    TRect mViewportRect;
    TRect mClipRect;
    bool mLoaderPaused = false;
    int32_t mLastDeviceEvent = 0;
    TDeviceSurfacePtr mSavedRenderTarget;
    TDeviceCubeTexturePtr mCubeMap;
    TDeviceQueryPtr mStatsQuery;
    TDeviceSurfacePtr mSavedDepthStencil;
    // Set when the toon path bound the cube map at stage 0 behind the applied record's back.
    bool mStage0Overridden = false;
    TRendererLink* mRenderer;
    TPlatformLink* mPlatform;
};

} // namespace KV50
