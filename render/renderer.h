#pragma once

// The one object everything draws through: frame and render-target brackets, 2D and 3D blocks,
// the clip and viewport stacks, transforms, the current and default effect, the draw calls, the
// frame-rate and texture-traffic statistics with their overlay, and the renderer mutex. Misuse is
// logged and ignored. The device work lies in TRendererImpl, batching in TDrawCache.

#include "core/color.h"
#include "core/matrix.h"
#include "core/rect.h"
#include "core/renderer_hooks.h"
#include "core/str.h"
#include "core/thread.h"
#include "render/render_state_cache.h"
#include "render/renderer_link.h"
#include "render/text_layout_link.h"
#include "render/texture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace KV50
{

class TBasicEffect;
class TDrawCache;
class TEffect;
class TPlatformLink;
class TRendererImpl;
class TVertexArray;

// What the renderer keeps between calls. Only the main thread touches it, except the mutex.
class TRendererState
{
public:
    static constexpr int32_t kRingSize = 60;

    TRendererState();
    ~TRendererState();
    TRendererState(const TRendererState&) = delete;
    TRendererState& operator=(const TRendererState&) = delete;

    // The state of the renderer that exists now, or null; code without a renderer reference takes
    // the renderer mutex through it.
    static TRendererState* Current();
    // The renderer mutex of the renderer that exists now, or null.
    static TMutex* CurrentMutex();

    // Decides which texture a pass really draws with and flushes batched geometry when that
    // changes. Regions of one page (proxies) share a batch; plain textures do not.
    TTexturePtr ResolveTexture(TTexturePtr texture);
    // A copy of the current effect.
    std::shared_ptr<TEffect> GetCurrentEffect() const;
    void FlushDrawCache();

    // The engine timer at each frame's end.
    uint32_t ringIndex = 0;
    float framesPerSecond = 0.0f;
    uint32_t lastFrameTime = 0;
    uint32_t timeRing[kRingSize] = {};
    // Bytes the texture tracker brought in per frame, averaged on a sixtieth frame at most once a
    // second over every frame since the last averaging (sixty frames of one second would otherwise
    // leave every other sixty out), with the most of one frame among them.
    float averageThrash = 0.0f;
    uint32_t maximumThrash = 0;
    uint32_t lastAveraging = 0;
    double thrashSinceAveraging = 0.0;
    uint32_t framesSinceAveraging = 0;
    uint32_t largestSinceAveraging = 0;
    // Textured draws onto the screen: in the frame under way, and in the last one ended.
    int32_t frameSprites = 0;
    int32_t lastFrameSprites = 0;

    bool overlayOn = false;
    std::unique_ptr<TTextLayoutLink> overlayText;

    // The texture last handed to ResolveTexture, and the one whose pixels it draws.
    TTexturePtr requestedTexture;
    TTexturePtr resolvedTexture;
    TTexturePtr captureTexture;

    std::vector<TRect> clipStack;
    std::vector<TRect> viewportStack;
    // The screen's viewport when a render target began on an empty viewport stack (before the first
    // frame), which the device layer's pop at the end cannot give back.
    std::optional<TRect> viewportBeforeTarget;
    int32_t width = 0;
    int32_t height = 0;

    bool in2d = false;
    bool in3d = false;
    bool inFrame = false;
    bool inRenderTarget = false;
    // What Begin2d has already set up, so consecutive 2D blocks skip it.
    bool viewIsIdentity = false;
    bool worldIsIdentity = false;
    bool projection2dSet = false;
    bool deviceIn2d = false;
    // The top of the viewport stack is a window's viewport that the device does not have: 2D drawing
    // is moved by its offset from the device's viewport instead (see TRenderer::PushWindowViewport).
    bool viewportDeferred = false;

    // Scene lights and ambient colour for the 3D effects; nothing fills them.
    TRenderStateCache sceneState;
    std::unique_ptr<TDrawCache> drawCache;
    TMutex mutex;
    std::shared_ptr<TEffect> currentEffect;
    std::shared_ptr<TBasicEffect> defaultEffect;
    // A draw without a current effect was reported: said once, not for every mesh of every frame.
    bool noEffectLogged = false;
};

class TRenderer final : public TRendererLink
{
public:
    // The engine's own version, shown by the overlay.
    static constexpr int32_t kEngineVersion[4] = {5, 0, 4, 4};

    // Creates the renderer on first use.
    static TRenderer* Instance();
    // The renderer if it exists; never creates one.
    static TRenderer* InstanceIfAny();
    static void DestroyInstance();
    // The platform the device layer of the next renderer talks to (null: none). It must outlive
    // that renderer.
    static void SetPlatformLink(TPlatformLink* platform);
    // The platform last given (the letterbox offset and view scale text drawing follows), or null.
    static TPlatformLink* GetPlatformLink();

    ~TRenderer() override;
    TRenderer(const TRenderer&) = delete;
    TRenderer& operator=(const TRenderer&) = delete;

    // --- Frames and render targets ----------------------------------------------------------------
    // Takes the renderer mutex; true when the device began a frame (else the mutex is let go).
    bool BeginDraw() override;
    // Ends the frame whatever the flags say; true when a frame (or target) was open.
    bool EndDraw(bool present = true) override;
    // Only outside a frame. With an effect, it becomes the current effect once the target began.
    bool BeginRenderTarget(TTexturePtr texture, std::shared_ptr<TEffect> effect = nullptr);
    void EndRenderTarget();
    bool IsDrawing() override;
    bool IsDrawingToScreen() override;

    // --- 2D and 3D blocks -------------------------------------------------------------------------
    bool IsIn2d() override;
    bool IsIn3d() override;
    // Installs the default effect set up for 2D (blend 0, clamp, linear, no depth, no culling).
    bool Begin2d() override;
    void End2d() override;
    bool Begin3d() override;
    void End3d() override;

    // --- Effects and transforms -------------------------------------------------------------------
    // Ignored inside a 2D block.
    void SetEffect(std::shared_ptr<TEffect> effect);
    std::shared_ptr<TEffect> GetEffect() const;
    std::shared_ptr<TBasicEffect> GetDefaultEffect() const;
    void SetWorldMatrix(const TMat4& matrix) override;
    void SetViewMatrix(const TMat4& matrix) override;
    void SetProjectionMatrix(const TMat4& matrix) override;
    void GetWorldMatrix(TMat4& matrix) override;
    void GetViewMatrix(TMat4& matrix) override;
    void GetProjectionMatrix(TMat4& matrix) override;
    // The pixel projection of the current viewport.
    void Set2dProjection(float zNear, float zFar);
    // Clears the depth of the whole current target.
    void ClearDepth(float depth);

    // --- Clip rectangles and viewports ------------------------------------------------------------
    // The top of the clip stack, (0, 0, 0, 0) when empty.
    TRect GetClipRect() const;
    void SetClipRect(const TRect& rect);
    void PushClipRect(const TRect& rect);
    // The bottom entry is never removed.
    void PopClipRect();
    // The device layer's current viewport (left, top, right, bottom).
    TRect GetViewport() const;
    void SetViewport(const TRect& rect) override;
    void PushViewport(const TRect& rect) override;
    void PopViewport() override;
    // A window's viewport and clip, for the window tree; the clip must lie inside the viewport. They
    // give the picture PushViewport and PushClipRect give, but the device keeps its viewport and
    // scissor as long as that picture allows: 2D drawing is moved by the window's offset from the
    // device's viewport, and the scissor is set only for a draw that reaches outside the one the
    // device has, so the images of neighbouring windows batch into one draw. Anything that needs
    // the real viewport or scissor (3D, transforms, fills, other effects and primitives, render
    // targets, the end of the frame) sets them first.
    void PushWindowViewport(const TRect& rect);
    void PopWindowViewport();
    void PushWindowClipRect(const TRect& rect);
    void PopWindowClipRect();

    // --- Draw calls -------------------------------------------------------------------------------
    // Run the current effect pass by pass into the draw cache; only inside a 2D or 3D block.
    void DrawVertices(int32_t type, TVertexArray* vertices);
    void DrawIndexedVertices(int32_t type, TVertexArray* vertices, const uint16_t* indices,
                             int32_t indexCount);
    // Fills a rectangle of the screen (inside the current viewport, in viewport coordinates), of a
    // render-target texture (outside a frame) or of a texture's pixels.
    void FillRect(const TRect& rect, const TColor& colour, TTexturePtr target = nullptr);

    // --- Settings, queries, statistics ------------------------------------------------------------
    // "initcache" rebuilds the draw cache's buffers; "width"/"height" set the screen size; every key
    // but "initcache" then goes on to the device layer.
    void OnSettingChanged(str key, str value);
    str GetInfo(const str& name);
    void ToggleDebugInfo();
    bool IsDebugInfoOn() const;
    TColor GetSceneAmbient() const;
    // Taken only when the texture has the root window's size and is a surface texture; empty
    // clears the request.
    void SetCaptureTexture(const TTexturePtr& texture) override;
    TTexturePtr GetCaptureTexture() override;

    float GetFramesPerSecond() const;
    float GetAverageThrash() const;
    uint32_t GetMaximumThrash() const;
    uint32_t GetLastFrameTime() const;
    // The textured draws onto the screen of the last frame ended (what the overlay shows as sprites).
    int32_t GetFrameSprites() const;
    // The overlay's text as it was last made.
    const str& GetOverlayText() const;

    TMutex& GetMutex();
    TRendererState& GetState();
    TRendererImpl* GetImpl();
    TDrawCache* GetDrawCache();

private:
    // Gives the screen the viewport it had before a render target began on an empty viewport stack.
    void RestoreViewportBeforeTarget();
    TRenderer();

    void DrawPasses(int32_t type, TVertexArray* vertices, const uint16_t* indices, int32_t indexCount,
                    bool indexed);
    // The window viewport at the top of the stack, kept as an offset where the device's viewport
    // holds it, else set on the device.
    void SetWindowViewport(const TRect& rect);
    // Gives the device the viewport and scissor of the stacks' tops, as the plain calls would have.
    void ApplyDeferredViewport();
    void ApplyClip();
    void ApplyDeferredArea();
    // Before a draw: what of the deferred viewport and scissor this draw can go without, set up.
    void PrepareArea(int32_t type, const TVertexArray* vertices, const std::shared_ptr<TEffect>& pass);
    void DrawOverlay();
    str MakeOverlayText() const;

    // What the core's asset code asks of the renderer, registered while the renderer exists.
    class THooks final : public TRendererHooks
    {
    public:
        explicit THooks(TRenderer& renderer) : mRenderer(renderer) {}
        TMutex* GetRendererMutex() override;
        str GetInfo(const str& name) override;
        bool IsDeviceUsable() override;

    private:
        TRenderer& mRenderer;
    };

    TRendererState mState;
    std::unique_ptr<TRendererImpl> mDevice;
    str mOverlayString;
    THooks mHooks{*this};
};

// Ends the 2D block its owner began: set `began` to the result of TRenderer::Begin2d.
class TBegin2dScope
{
public:
    TBegin2dScope() = default;
    explicit TBegin2dScope(bool began_) : began(began_) {}
    ~TBegin2dScope();
    TBegin2dScope(const TBegin2dScope&) = delete;
    TBegin2dScope& operator=(const TBegin2dScope&) = delete;

    bool began = false;
};

} // namespace KV50
