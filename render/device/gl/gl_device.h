#pragma once

#include "render/device/device.h"
#include "render/device/device_test_hooks.h"
#include "render/device/gl/gl_shared.h"
#include "render/device/gl/gl_surface.h"
#include "render/device/gl/gl_toon_program.h"
#include "render/device/gl/pixel_image.h"
#include "render/device/gl/present_mapping.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct SDL_Cursor;

namespace KV50
{

class TGlWindow;

// The device on OpenGL (compatibility profile, fixed function; GLSL only for the toon programs).
//
// Coordinates: framebuffer row r is the device's row r everywhere (viewport, scissor, read-back, texture
// row 0 = v 0). Clip control gives depth 0..1, so the device's matrices are used as they are; y is turned
// over in the device's own final transform (projection, pre-transformed positions, toon program) rather
// than by clip control's top-left origin, because with that origin the rasteriser gives pixel centres
// lying exactly on a horizontal edge to the other side, and the device's top-left fill rule is lost. The
// device samples pixels at integer centres, GL at +0.5: that half-pixel shift is folded in there too.
//
// The back buffer is a framebuffer object of its own, or the window's own buffers while they have its
// size; Present shows its picture in the window, scaled to fit and centred (present_mapping.h). All GL
// calls happen on the thread that made the device.
class TGlDevice : public TDevice, public TDeviceTestHooks
{
public:
    // A device in the window's context (made current here) whose back buffer has the given size. Null,
    // with the reason in `error`, when the context lacks what the device needs.
    static std::shared_ptr<TGlDevice> Create(TGlWindow* window, uint32_t backBufferWidth,
                                             uint32_t backBufferHeight, std::string* error = nullptr);
    ~TGlDevice() override;

    TGlWindow* GetWindow() const { return mWindow; }
    // Frees every GL object the device holds, before its context goes away; the device answers
    // failures from then on and its resources free only their memory.
    void ReleaseGl();
    // The GL renderer string ("llvmpipe (LLVM 15.0.6, 256 bits)", ...).
    const std::string& GetRendererName() const { return mRendererName; }
    // Bytes of storage of the rings that vertices and indices stream through.
    size_t GetStreamBytes() const { return mVertexStream.size + mIndexStream.size; }

    // Reads a render target, the back buffer or a texture level as RGBA (drawing thread).
    bool ReadSurface(const TDeviceSurfacePtr& surface, TPixelImage& image);
    bool ReadBackBuffer(TPixelImage& image);
    // Writes the back buffer or any render target to a PNG file (debugging, tests).
    bool SaveSurfacePng(const TDeviceSurfacePtr& surface, const std::string& path, bool withAlpha = true);

    // The part of the back buffer the window shows (the game's picture inside a back buffer that took
    // the desktop's shape); empty, or one reaching outside the back buffer: all of it.
    void SetPresentPicture(const TRect& picture);
    // How Present shows the picture in the window as it is now, and how window points map onto the
    // back buffer: the same transform both ways.
    TPresentMapping GetPresentMapping() const;
    // Window points to back-buffer pixels and back, through the scaling of Present.
    void WindowToBackBuffer(int& x, int& y) const;
    void BackBufferToWindow(int& x, int& y) const;
    // The next Present keeps what it puts in the window, bars and scaling included (tests: what a
    // player sees); the picture is there once that Present is done.
    void KeepNextPresented() { mKeepPresented = true; }
    bool GetPresented(TPixelImage& image) const;
    // While on, draws and clears into the back buffer do all their work but the pixels: a run that
    // looks at only some of its frames (a test on virtual time, between the frames it reads back)
    // spares the rasteriser the others. Render targets are drawn as ever, for later frames show them.
    void SetBackBufferUnseen(bool unseen) { mBackBufferUnseen = unseen; }

    // --- TDevice ------------------------------------------------------------------------------
    TDevResult GetDeviceCaps(TDevCaps* caps) override;
    TDevResult CheckDeviceFormat(uint32_t adapter, TDevType deviceType, TDevFormat adapterFormat,
                                 uint32_t usage, TDevResourceType resourceType,
                                 TDevFormat checkFormat) override;
    std::string GetAdapterDescription() const override;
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
    // Where the parts of a vertex lie (-1 = absent).
    struct TLayout
    {
        bool pretransformed = false;
        int positionSize = 3;
        int positionOffset = -1;
        int normalOffset = -1;
        int colourOffset = -1;
        int uvOffset = -1;
    };
    // The texture environment of one fixed-function unit, to skip unchanged GL calls.
    struct TUnitEnv
    {
        GLint values[13] = {};
        float colour[4] = {};
        bool operator==(const TUnitEnv& other) const;
    };
    struct TSamplerParams
    {
        GLint wrapS = 0, wrapT = 0, wrapR = 0, mag = 0, min = 0;
        bool operator==(const TSamplerParams& other) const;
    };

    TGlDevice(TGlWindow* window, std::shared_ptr<TGlShared> shared);
    bool Initialise(uint32_t width, uint32_t height, std::string* error);
    bool MakeBackBuffer(uint32_t width, uint32_t height);
    // Draws the back buffer into the window's own buffers while they have its size, which saves
    // copying every frame into the window; otherwise into a framebuffer object.
    void ChooseBackBufferPlace();
    bool DrawsIntoWindow() const;
    // What Present put in the window, when the caller asked to keep it.
    void KeepPresented(int width, int height);
    // The GL row of the bottom of a rectangle of the current target given by its top row.
    GLint GlRow(int64_t top, int64_t height) const;
    void ResetStates();
    void TargetSize(uint32_t& width, uint32_t& height) const;

    TDevResult Draw(TDevPrimitiveType type, uint32_t primitiveCount, const void* indices, bool indices32,
                    uint32_t minVertexIndex, uint32_t numVertices, const void* vertices, uint32_t stride);
    bool GetLayout(TLayout& layout) const;
    // Draws a fan that fills a screen-aligned rectangle with one colour as a clear; false when the
    // fan or the states make it something else.
    bool FillAsClear(const TLayout& layout, const uint8_t* vertices, uint32_t stride);
    bool UsesToonProgram();
    bool ApplyFramebuffer();
    // Turns GL's rasteriser discard on or off as the back buffer is unseen and drawn into.
    void ApplyDiscard();
    void ApplyViewportAndScissor(bool pretransformed, bool triangles);
    void ApplyRenderStates();
    bool AlphaTestIsRedundant() const;
    void ApplyTransformsAndLights(bool pretransformed, bool lit);
    void ApplyLighting(bool lit, bool colourMaterial);
    void ApplyTextures(bool toon, int& enabledUnits);
    void ApplySampler(uint32_t unit, TGlTextureStore* store);
    void ApplyUnitEnv(uint32_t unit);
    void SetClientArrays(const TLayout& layout, size_t base, uint32_t stride, int textureUnits);
    void ApplyToonProgram();
    bool AttachForRead(TGlSurface* surface);
    void RestoreFramebufferBinding();

    TGlWindow* mWindow = nullptr;
    std::shared_ptr<TGlShared> mShared;
    const TGlFunctions& gl;
    std::string mRendererName;
    std::string mDescription;

    GLuint mDrawFbo = 0;
    GLuint mReadFbo = 0;
    GLuint mSamplers[kDevMaxTextureStages] = {};
    TGlToonProgram mToon;
    bool mToonFailed = false;

    std::shared_ptr<TGlSurface> mBackBuffer;
    std::shared_ptr<TGlSurface> mAutoDepth;
    std::shared_ptr<TGlSurface> mRenderTarget;
    std::shared_ptr<TGlSurface> mDepthStencil;

    uint32_t mRenderStates[kDevRenderStateCount] = {};
    uint32_t mStageStates[kDevMaxTextureStages][kDevStageStateCount] = {};
    uint32_t mSamplerStates[kDevMaxTextureStages][kDevSamplerStateCount] = {};
    TDevMatrix mWorld, mView, mProjection;
    std::map<uint32_t, TDevMatrix> mOtherTransforms;
    TDevViewport mViewport;
    TDevRect mScissor;
    std::map<uint32_t, TDevLight> mLights;
    std::map<uint32_t, bool> mLightEnabled;
    TDevMaterial mMaterial;
    TDeviceBaseTexturePtr mTextures[kDevMaxTextureStages];
    uint32_t mFvf = 0;
    bool mUseDeclaration = false;
    TDeviceShaderPtr mVertexShader;
    TDeviceShaderPtr mPixelShader;
    TDeviceVertexDeclarationPtr mDeclaration;
    float mVertexConstants[256][4] = {};
    float mPixelConstants[32][4] = {};

    bool mWindowCanHoldBackBuffer = false;
    bool mBackBufferInWindow = false;
    TRect mPresentPicture;
    bool mKeepPresented = false;
    TPixelImage mPresented;
    bool mBackBufferUnseen = false;
    // The window's framebuffer is bound for drawing (clip origin at the upper left).
    bool mGlWindowBound = false;
    bool mInScene = false;
    SDL_Cursor* mCursor = nullptr;
    bool mCursorVisible = true;

    // What GL holds now; a mismatch (or a dirty flag) makes the next draw send it.
    uint32_t mDirty = ~0u;
    bool mFramebufferDirty = true;
    bool mFramebufferComplete = false;
    int mMatrixMode = -1; // 0 transformed, 1 pre-transformed
    GLint mGlViewport[4] = {-1, -1, -1, -1};
    float mGlDepthRange[2] = {-1.0f, -1.0f};
    bool mGlScissorOn = false;
    GLint mGlScissor[4] = {-1, -1, -1, -1};
    int mGlLighting = -1; // -1 unknown
    int mGlColourMaterial = -1;
    int mGlDiscard = -1;
    GLuint mGlProgram = 0;
    TUnitEnv mGlUnitEnv[kDevMaxTextureStages];
    bool mGlUnitEnvValid[kDevMaxTextureStages] = {};
    GLenum mGlUnitTarget[kDevMaxTextureStages] = {};
    TSamplerParams mGlSampler[kDevMaxTextureStages];
    uint32_t mGlClientArrays = 0;

    // Vertices and indices of the caller's memory go through these rings: buffers mapped once for good,
    // written front to back and wrapped. A fence is set as the writing leaves each quarter of a ring, and
    // the quarter is written again only once its fence has passed; a ring whose next quarter is still in
    // use doubles instead while it holds less than three frames (up to kMaxStreamBytes), else it waits:
    // frames that far behind are the rasteriser's pace. No storage is made per wrap, so the driver
    // neither clears nor faults in fresh memory, and no map or unmap is paid per draw.
    static constexpr int kStreamQuarters = 4;
    struct TStream
    {
        GLenum target = 0;
        GLuint name = 0;
        size_t size = 0;
        size_t used = 0;
        uint8_t* mapped = nullptr;
        // The fence set when the writing last left each quarter; null when it was not written since.
        GLsync fences[kStreamQuarters] = {};
        // The first quarter of this lap whose draws have no fence yet (-1: none).
        int pendingFrom = -1;
        // Bytes written since the last present, and in the frame before it.
        size_t frameBytes = 0;
        size_t lastFrameBytes = 0;
    };
    TStream mVertexStream{GL_ARRAY_BUFFER};
    TStream mIndexStream{GL_ELEMENT_ARRAY_BUFFER};
    // The writable place of `bytes` in the stream at an offset of at least `least`, aligned to 16; null
    // when GL cannot give one.
    uint8_t* MapStream(TStream& stream, size_t bytes, size_t least, size_t& offset);
    // New storage of at least `bytes` for the stream, mapped; false when GL refuses it.
    bool MakeStreamStorage(TStream& stream, size_t bytes);
    void ReleaseStream(TStream& stream);
    // Sets one fence after the draws sent so far for the pending quarters below `below`.
    void FenceStream(TStream& stream, int below);
    void DropStreamFence(TStream& stream, int quarter);
};

} // namespace KV50
