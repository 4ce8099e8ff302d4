#pragma once

// The recording device: a TDevice that draws nothing and logs every call with its arguments,
// so tests can check exactly which states, draws and resources the engine asks for. It still
// answers like a device: it keeps states, transforms, viewport, scissor, lights, render and depth
// targets and a capabilities profile; it refuses viewports outside the target and type-0 lights;
// its textures and surfaces hold real memory in their format (so lock and convert paths run);
// GetRenderTargetData yields zeros.

#include "render/device/device.h"
#include "render/device/device_test_hooks.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KV50
{

// One logged call: its name and its arguments as numbers. Resources appear as their id
// (0 for none); floats as themselves.
struct TRecordedCall
{
    std::string name;
    std::vector<double> args;

    // "Name(a, b, c)" with integers printed without a fraction.
    std::string ToString() const;
};

// The call log and the armed failures, shared by the device and its resources (resources may
// outlive the device and may be locked from another thread).
class TCallRecorder
{
public:
    void Record(std::string name, std::vector<double> args);
    std::vector<TRecordedCall> Calls() const;
    void Clear();
    uint32_t NextId();
    void ArmFailure(const std::string& operation, TDevResult code);
    // The code armed for this operation (consumed), or DEV_OK.
    TDevResult TakeFailure(const std::string& operation);
    void SetLockFailure(TDevResult code);
    TDevResult LockFailure() const;

private:
    mutable std::mutex mMutex;
    std::vector<TRecordedCall> mCalls;
    std::map<std::string, TDevResult> mArmed;
    TDevResult mLockFailure = DEV_OK;
    uint32_t mNextId = 1;
};

class TRecordingDevice : public TDevice, public TDeviceTestHooks
{
public:
    // A device whose back buffer (X8R8G8B8, with a D24S8 depth buffer) has the given size.
    explicit TRecordingDevice(uint32_t backBufferWidth = 1024, uint32_t backBufferHeight = 768);
    ~TRecordingDevice() override;

    // --- The log ----------------------------------------------------------------------------
    std::vector<TRecordedCall> Calls() const;
    // The calls with this name, in order.
    std::vector<TRecordedCall> CallsNamed(const std::string& name) const;
    size_t CountCalls(const std::string& name) const;
    // Every call as text (TRecordedCall::ToString), in order.
    std::vector<std::string> CallTexts() const;
    void ClearCalls();

    // --- Test switches beyond the shared hooks (TDeviceTestHooks) -----------------------------
    // Makes CreateQuery(QUERYTYPE_RESOURCEMANAGER) succeed: GetData answers DEV_S_FALSE
    // `notReadyCount` times, then DEV_OK with `stats`.
    void EnableResourceManagerQuery(const TDevResourceManagerStats& stats, uint32_t notReadyCount);
    // The next call of the named operation returns `code`. Names as logged: "SetRenderState",
    // "LightEnable", "SetLight", "GetRenderTarget", "SetRenderTarget", "GetBackBuffer",
    // "CreateOffscreenPlainSurface", "GetRenderTargetData", "Surface.LockRect",
    // "Texture.LockRect", "Texture.GetSurfaceLevel", "Cube.LockRect", "BeginScene", ...;
    // "CreateDepthStencilSurface.<format number>" fails only that format.
    void FailNext(const std::string& operation, TDevResult code);
    // Makes every lock (surfaces, texture and cube levels) fail with `code`; DEV_OK switches it off.
    void SetSurfaceLockFailure(TDevResult code);
    // Currently bound texture, render target and depth surface, for checks.
    TDeviceSurfacePtr CurrentRenderTarget() const;
    TDeviceSurfacePtr CurrentDepthStencil() const;
    TDeviceSurfacePtr BackBuffer() const;
    bool InScene() const;
    bool CursorVisible() const;

    // Vertex bytes of the last successful draw (vertex count × stride) and its index data.
    std::vector<uint8_t> LastDrawVertices() const;
    std::vector<uint16_t> LastDrawIndices() const;

    // The id the log uses for a resource made by a recording device (0 for null or a foreign one).
    static uint32_t IdOf(const TDeviceResource* resource);
    static uint32_t IdOf(const TDeviceSurfacePtr& resource) { return IdOf(resource.get()); }

    // --- TDevice ------------------------------------------------------------------------------
    TDevResult GetDeviceCaps(TDevCaps* caps) override;
    TDevResult CheckDeviceFormat(uint32_t adapter, TDevType deviceType, TDevFormat adapterFormat,
                                 uint32_t usage, TDevResourceType resourceType,
                                 TDevFormat checkFormat) override;
    TDevResult TestCooperativeLevel() override;
    TDevResult Reset(uint32_t backBufferWidth, uint32_t backBufferHeight) override;
    TDevResult Present() override;
    TDevResult BeginScene() override;
    TDevResult EndScene() override;
    TDevResult Clear(uint32_t count, const TDevRect* rects, uint32_t flags, uint32_t color, float z,
                     uint32_t stencil) override;
    TDevResult SetRenderState(TDevRenderState state, uint32_t value) override;
    TDevResult GetRenderState(TDevRenderState state, uint32_t* value) override;
    TDevResult SetTextureStageState(uint32_t stage, TDevTextureStageState state, uint32_t value) override;
    TDevResult GetTextureStageState(uint32_t stage, TDevTextureStageState state, uint32_t* value) override;
    TDevResult SetSamplerState(uint32_t sampler, TDevSamplerState state, uint32_t value) override;
    TDevResult GetSamplerState(uint32_t sampler, TDevSamplerState state, uint32_t* value) override;
    TDevResult SetTransform(TDevTransformState state, const TDevMatrix* matrix) override;
    TDevResult GetTransform(TDevTransformState state, TDevMatrix* matrix) override;
    TDevResult SetViewport(const TDevViewport* viewport) override;
    TDevResult GetViewport(TDevViewport* viewport) override;
    TDevResult SetScissorRect(const TDevRect* rect) override;
    TDevResult GetScissorRect(TDevRect* rect) override;
    TDevResult SetLight(uint32_t index, const TDevLight* light) override;
    TDevResult GetLight(uint32_t index, TDevLight* light) override;
    TDevResult LightEnable(uint32_t index, bool enable) override;
    TDevResult GetLightEnable(uint32_t index, bool* enabled) override;
    TDevResult SetMaterial(const TDevMaterial* material) override;
    TDevResult GetMaterial(TDevMaterial* material) override;
    TDevResult SetTexture(uint32_t stage, const TDeviceBaseTexturePtr& texture) override;
    TDevResult GetTexture(uint32_t stage, TDeviceBaseTexturePtr& texture) override;
    TDevResult SetFVF(uint32_t fvf) override;
    TDevResult GetFVF(uint32_t* fvf) override;
    TDevResult CreateVertexShader(TDevProgram program, TDeviceShaderPtr& shader) override;
    TDevResult CreatePixelShader(TDevProgram program, TDeviceShaderPtr& shader) override;
    TDevResult SetVertexShader(const TDeviceShaderPtr& shader) override;
    TDevResult SetPixelShader(const TDeviceShaderPtr& shader) override;
    TDevResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    TDevResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    TDevResult CreateVertexDeclaration(const TDevVertexElement* elements,
                                       TDeviceVertexDeclarationPtr& declaration) override;
    TDevResult SetVertexDeclaration(const TDeviceVertexDeclarationPtr& declaration) override;
    TDevResult DrawPrimitiveUP(TDevPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                               uint32_t stride) override;
    TDevResult DrawIndexedPrimitiveUP(TDevPrimitiveType type, uint32_t minVertexIndex, uint32_t numVertices,
                                      uint32_t primitiveCount, const void* indices,
                                      TDevIndexFormat indexFormat, const void* vertices,
                                      uint32_t stride) override;
    TDevResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                             TDevFormat format, TDevPool pool, TDeviceTexturePtr& texture) override;
    TDevResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, TDevFormat format,
                                 TDevPool pool, TDeviceCubeTexturePtr& texture) override;
    TDevResult CreateDepthStencilSurface(uint32_t width, uint32_t height, TDevFormat format,
                                         TDevMultisample multisample, uint32_t quality, bool discard,
                                         TDeviceSurfacePtr& surface) override;
    TDevResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, TDevFormat format, TDevPool pool,
                                           TDeviceSurfacePtr& surface) override;
    TDevResult GetRenderTarget(uint32_t index, TDeviceSurfacePtr& surface) override;
    TDevResult SetRenderTarget(uint32_t index, const TDeviceSurfacePtr& surface) override;
    TDevResult GetDepthStencilSurface(TDeviceSurfacePtr& surface) override;
    TDevResult SetDepthStencilSurface(const TDeviceSurfacePtr& surface) override;
    TDevResult GetBackBuffer(uint32_t swapChain, uint32_t index, TDevBackBufferType type,
                             TDeviceSurfacePtr& surface) override;
    TDevResult GetRenderTargetData(const TDeviceSurfacePtr& renderTarget,
                                   const TDeviceSurfacePtr& destination) override;
    TDevResult SetCursorProperties(uint32_t hotX, uint32_t hotY, const TDeviceSurfacePtr& image) override;
    void SetCursorPosition(int32_t x, int32_t y, uint32_t flags) override;
    bool ShowCursor(bool show) override;
    TDevResult CreateQuery(TDevQueryType type, TDeviceQueryPtr& query) override;
    TDevResult SetDialogBoxMode(bool enable) override;

private:
    void Record(std::string name, std::vector<double> args);
    TDevResult TakeFailure(const std::string& operation);
    void ResetStates();
    void MakeBackBuffer(uint32_t width, uint32_t height);
    void TargetSize(uint32_t* width, uint32_t* height) const;

    std::shared_ptr<TCallRecorder> mRecorder;
    uint32_t mRenderStates[kDevRenderStateCount];
    uint32_t mStageStates[kDevMaxTextureStages][kDevStageStateCount];
    uint32_t mSamplerStates[kDevMaxTextureStages][kDevSamplerStateCount];
    std::map<uint32_t, TDevMatrix> mTransforms;
    TDevViewport mViewport;
    TDevRect mScissor;
    std::map<uint32_t, TDevLight> mLights;
    std::map<uint32_t, bool> mLightEnabled;
    TDevMaterial mMaterial;
    TDeviceBaseTexturePtr mTextures[kDevMaxTextureStages];
    uint32_t mFvf = 0;
    TDeviceShaderPtr mVertexShader;
    TDeviceShaderPtr mPixelShader;
    TDeviceVertexDeclarationPtr mDeclaration;
    TDeviceSurfacePtr mBackBuffer;
    TDeviceSurfacePtr mAutoDepth;
    TDeviceSurfacePtr mRenderTarget;
    TDeviceSurfacePtr mDepthStencil;
    bool mInScene = false;
    bool mCursorVisible = true;
    std::vector<uint8_t> mLastVertices;
    std::vector<uint16_t> mLastIndices;
    bool mResourceQueryEnabled = false;
    TDevResourceManagerStats mResourceStats{};
    uint32_t mResourceQueryNotReady = 0;
};

} // namespace KV50
