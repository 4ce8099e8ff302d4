#pragma once

// The graphics device the engine draws through: the shape of a Direct3D 9 device, with the
// states, resources and draws the renderer's device layer and the texture data use. Two
// implementations exist: OpenGL (render/device/gl/) and a recording test double
// (render/device/recording/), which logs every call and draws nothing. Both take the test hooks
// of render/device/device_test_hooks.h.
//
// Rules both implementations follow (beyond the plain meaning of each call):
// - Every state starts at its Direct3D 9 default (ALPHAARG2 CURRENT, stage 1 disabled, no fog,
//   no stencil, CULLMODE CCW, ZENABLE on when a depth buffer exists, ...).
// - SetRenderTarget resets the viewport and the scissor rectangle to the whole new target.
// - SetViewport refuses a viewport that leaves the current render target (DEVERR_INVALIDCALL).
// - SetScissorRect clamps a rectangle larger than the target silently.
// - Clear covers the viewport, and while SCISSORTESTENABLE is on also only the scissor rectangle.
// - A texture stage with no texture bound passes the diffuse colour and alpha through.
// - SetLight refuses light type 0.
// - CreateQuery(QUERYTYPE_RESOURCEMANAGER) answers DEVERR_NOTAVAILABLE.
// - SetDialogBoxMode succeeds and has no effect.
// Calls are made on the drawing thread, except resource locks (texture and surface LockRect /
// UnlockRect of non-render-target memory), which may come from the loader thread.

#include "render/device/device_resource.h"
#include "render/device/device_types.h"

#include <string>

namespace KV50
{

class TDevice
{
public:
    virtual ~TDevice() = default;

    // --- Capabilities and formats -------------------------------------------------------------
    virtual TDevResult GetDeviceCaps(TDevCaps* caps) = 0;
    // DEV_OK when `checkFormat` can be a resource of `resourceType` with `usage` on this device;
    // DEVERR_NOTAVAILABLE otherwise. Adapter, device type and adapter format are accepted for
    // the shape of the call; only the device's format profile decides.
    virtual TDevResult CheckDeviceFormat(uint32_t adapter, TDevType deviceType, TDevFormat adapterFormat,
                                         uint32_t usage, TDevResourceType resourceType,
                                         TDevFormat checkFormat) = 0;
    // The adapter and its driver with its version, the same text whenever the same driver draws;
    // empty when the device cannot tell.
    virtual std::string GetAdapterDescription() const { return {}; }

    // --- Life ---------------------------------------------------------------------------------
    // DEV_OK, or DEVERR_DEVICENOTRESET while a (simulated) loss waits for Reset.
    virtual TDevResult TestCooperativeLevel() = 0;
    // Back to a working device: ends a simulated loss, sets every state back to its default,
    // unbinds textures and programs, makes the back buffer (resized when the sizes are not 0)
    // the render target with the whole-target viewport.
    virtual TDevResult Reset(uint32_t backBufferWidth, uint32_t backBufferHeight) = 0;
    // Shows the back buffer; DEVERR_DEVICELOST while lost.
    virtual TDevResult Present() = 0;

    // --- Scene --------------------------------------------------------------------------------
    virtual TDevResult BeginScene() = 0; // DEVERR_DEVICELOST while lost
    virtual TDevResult EndScene() = 0;
    // rects null and count 0 = the viewport. color is 0xAARRGGBB.
    virtual TDevResult Clear(uint32_t count, const TDevRect* rects, uint32_t flags, uint32_t color, float z,
                             uint32_t stencil) = 0;

    // --- States -------------------------------------------------------------------------------
    virtual TDevResult SetRenderState(TDevRenderState state, uint32_t value) = 0;
    virtual TDevResult GetRenderState(TDevRenderState state, uint32_t* value) = 0;
    virtual TDevResult SetTextureStageState(uint32_t stage, TDevTextureStageState state, uint32_t value) = 0;
    virtual TDevResult GetTextureStageState(uint32_t stage, TDevTextureStageState state, uint32_t* value) = 0;
    virtual TDevResult SetSamplerState(uint32_t sampler, TDevSamplerState state, uint32_t value) = 0;
    virtual TDevResult GetSamplerState(uint32_t sampler, TDevSamplerState state, uint32_t* value) = 0;

    // --- Transforms, viewport, scissor ------------------------------------------------------------
    virtual TDevResult SetTransform(TDevTransformState state, const TDevMatrix* matrix) = 0;
    virtual TDevResult GetTransform(TDevTransformState state, TDevMatrix* matrix) = 0;
    virtual TDevResult SetViewport(const TDevViewport* viewport) = 0;
    virtual TDevResult GetViewport(TDevViewport* viewport) = 0;
    virtual TDevResult SetScissorRect(const TDevRect* rect) = 0;
    virtual TDevResult GetScissorRect(TDevRect* rect) = 0;

    // --- Lighting -----------------------------------------------------------------------------
    virtual TDevResult SetLight(uint32_t index, const TDevLight* light) = 0;
    virtual TDevResult GetLight(uint32_t index, TDevLight* light) = 0;
    virtual TDevResult LightEnable(uint32_t index, bool enable) = 0;
    virtual TDevResult GetLightEnable(uint32_t index, bool* enabled) = 0;
    virtual TDevResult SetMaterial(const TDevMaterial* material) = 0;
    virtual TDevResult GetMaterial(TDevMaterial* material) = 0;

    // --- Textures and programs ----------------------------------------------------------------
    // stage 0 to 7; a null texture unbinds the stage.
    virtual TDevResult SetTexture(uint32_t stage, const TDeviceBaseTexturePtr& texture) = 0;
    virtual TDevResult GetTexture(uint32_t stage, TDeviceBaseTexturePtr& texture) = 0;
    virtual TDevResult SetFVF(uint32_t fvf) = 0;
    virtual TDevResult GetFVF(uint32_t* fvf) = 0;
    // The built-in programs only; the wrong kind of program is DEVERR_INVALIDCALL.
    virtual TDevResult CreateVertexShader(TDevProgram program, TDeviceShaderPtr& shader) = 0;
    virtual TDevResult CreatePixelShader(TDevProgram program, TDeviceShaderPtr& shader) = 0;
    // Null = fixed function.
    virtual TDevResult SetVertexShader(const TDeviceShaderPtr& shader) = 0;
    virtual TDevResult SetPixelShader(const TDeviceShaderPtr& shader) = 0;
    // `count` four-float registers from `data`, starting at register `start`.
    virtual TDevResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual TDevResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    // Elements end with kDevDeclEnd.
    virtual TDevResult CreateVertexDeclaration(const TDevVertexElement* elements,
                                               TDeviceVertexDeclarationPtr& declaration) = 0;
    virtual TDevResult SetVertexDeclaration(const TDeviceVertexDeclarationPtr& declaration) = 0;

    // --- Draws (vertices and indices from the caller's memory) --------------------------------
    virtual TDevResult DrawPrimitiveUP(TDevPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                       uint32_t stride) = 0;
    virtual TDevResult DrawIndexedPrimitiveUP(TDevPrimitiveType type, uint32_t minVertexIndex,
                                              uint32_t numVertices, uint32_t primitiveCount,
                                              const void* indices, TDevIndexFormat indexFormat,
                                              const void* vertices, uint32_t stride) = 0;

    // --- Resources ----------------------------------------------------------------------------
    // levels 0 = the whole chain down to 1 × 1.
    virtual TDevResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                     TDevFormat format, TDevPool pool, TDeviceTexturePtr& texture) = 0;
    virtual TDevResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, TDevFormat format,
                                         TDevPool pool, TDeviceCubeTexturePtr& texture) = 0;
    virtual TDevResult CreateDepthStencilSurface(uint32_t width, uint32_t height, TDevFormat format,
                                                 TDevMultisample multisample, uint32_t quality, bool discard,
                                                 TDeviceSurfacePtr& surface) = 0;
    virtual TDevResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, TDevFormat format,
                                                   TDevPool pool, TDeviceSurfacePtr& surface) = 0;
    virtual TDevResult GetRenderTarget(uint32_t index, TDeviceSurfacePtr& surface) = 0;
    virtual TDevResult SetRenderTarget(uint32_t index, const TDeviceSurfacePtr& surface) = 0;
    virtual TDevResult GetDepthStencilSurface(TDeviceSurfacePtr& surface) = 0;
    // Null = no depth buffer.
    virtual TDevResult SetDepthStencilSurface(const TDeviceSurfacePtr& surface) = 0;
    virtual TDevResult GetBackBuffer(uint32_t swapChain, uint32_t index, TDevBackBufferType type,
                                     TDeviceSurfacePtr& surface) = 0;
    // Copies a render target (or the back buffer) into a system-memory surface of the same
    // size and format. Only on the drawing thread.
    virtual TDevResult GetRenderTargetData(const TDeviceSurfacePtr& renderTarget,
                                           const TDeviceSurfacePtr& destination) = 0;

    // --- Cursor, queries, dialogs -------------------------------------------------------------
    virtual TDevResult SetCursorProperties(uint32_t hotX, uint32_t hotY, const TDeviceSurfacePtr& image) = 0;
    virtual void SetCursorPosition(int32_t x, int32_t y, uint32_t flags) = 0;
    // Returns the previous visibility.
    virtual bool ShowCursor(bool show) = 0;
    virtual TDevResult CreateQuery(TDevQueryType type, TDeviceQueryPtr& query) = 0;
    virtual TDevResult SetDialogBoxMode(bool enable) = 0;
};

} // namespace KV50
