#pragma once

#include "render/device/device.h"
#include "render/device/gl/gl_shared.h"
#include "render/device/gl/gl_surface.h"
#include "render/device/gl/gl_toon_program.h"
#include "render/device/gl/pixel_image.h"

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
// The back buffer is a framebuffer object of its own; Present shows it in the window, scaled to fit and
// centred. All GL calls happen on the thread that made the device.
class TGlDevice : public TDevice
{
public:
    // A device in the window's context (made current here) whose back buffer has the given size. Null,
    // with the reason in `error`, when the context lacks what the device needs.
    static std::shared_ptr<TGlDevice> Create(TGlWindow* window, uint32_t backBufferWidth,
                                             uint32_t backBufferHeight, std::string* error = nullptr);
    ~TGlDevice() override;

    TGlWindow* GetWindow() const { return m_Window; }
    // Frees every GL object the device holds, before its context goes away; the device answers
    // failures from then on and its resources free only their memory.
    void ReleaseGl();
    // The GL renderer string ("llvmpipe (LLVM 15.0.6, 256 bits)", ...).
    const std::string& GetRendererName() const { return m_RendererName; }

    // Reads a render target, the back buffer or a texture level as RGBA (drawing thread).
    bool ReadSurface(const TDeviceSurfacePtr& surface, TPixelImage& image);
    bool ReadBackBuffer(TPixelImage& image);
    // Writes the back buffer or any render target to a PNG file (debugging, tests).
    bool SaveSurfacePng(const TDeviceSurfacePtr& surface, const std::string& path, bool withAlpha = true);

    // Window pixels to back-buffer pixels and back, through the scaling of Present.
    void WindowToBackBuffer(int& x, int& y) const;
    void BackBufferToWindow(int& x, int& y) const;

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
    void SimulateDeviceLoss() override;
    bool IsSimulatedLossArmed() const override;
    void FailNextDraw(TDevResult code) override;
    void FailCreateTexture(uint32_t count, TDevResult code) override;
    void SetCaps(const TDevCaps& caps) override;
    void SetFormatProfile(const TDevFormatSupport* profile) override;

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
    void ResetStates();
    void TargetSize(uint32_t& width, uint32_t& height) const;

    TDevResult Draw(TDevPrimitiveType type, uint32_t primitiveCount, const void* indices, bool indices32,
                    uint32_t minVertexIndex, uint32_t numVertices, const void* vertices, uint32_t stride);
    bool GetLayout(TLayout& layout) const;
    bool UsesToonProgram() const;
    bool ApplyFramebuffer();
    void ApplyViewportAndScissor(bool pretransformed, bool triangles);
    void ApplyRenderStates();
    void ApplyTransformsAndLights(bool pretransformed, bool lit);
    void ApplyLighting(bool lit, bool colourMaterial);
    void ApplyTextures(bool toon, int& enabledUnits);
    void ApplySampler(uint32_t unit, TGlTextureStore* store);
    void ApplyUnitEnv(uint32_t unit);
    void SetClientArrays(const TLayout& layout, const uint8_t* base, uint32_t stride, int textureUnits);
    void ApplyToonProgram();
    bool AttachForRead(TGlSurface* surface);
    void RestoreFramebufferBinding();

    TGlWindow* m_Window = nullptr;
    std::shared_ptr<TGlShared> m_Shared;
    const TGlFunctions& gl;
    std::string m_RendererName;

    GLuint m_DrawFbo = 0;
    GLuint m_ReadFbo = 0;
    GLuint m_Samplers[kDevMaxTextureStages] = {};
    TGlToonProgram m_Toon;

    std::shared_ptr<TGlSurface> m_BackBuffer;
    std::shared_ptr<TGlSurface> m_AutoDepth;
    std::shared_ptr<TGlSurface> m_RenderTarget;
    std::shared_ptr<TGlSurface> m_DepthStencil;

    uint32_t m_RenderStates[kDevRenderStateCount] = {};
    uint32_t m_StageStates[kDevMaxTextureStages][kDevStageStateCount] = {};
    uint32_t m_SamplerStates[kDevMaxTextureStages][kDevSamplerStateCount] = {};
    TDevMatrix m_World, m_View, m_Projection;
    std::map<uint32_t, TDevMatrix> m_OtherTransforms;
    TDevViewport m_Viewport;
    TDevRect m_Scissor;
    std::map<uint32_t, TDevLight> m_Lights;
    std::map<uint32_t, bool> m_LightEnabled;
    TDevMaterial m_Material;
    TDeviceBaseTexturePtr m_Textures[kDevMaxTextureStages];
    uint32_t m_Fvf = 0;
    bool m_UseDeclaration = false;
    TDeviceShaderPtr m_VertexShader;
    TDeviceShaderPtr m_PixelShader;
    TDeviceVertexDeclarationPtr m_Declaration;
    float m_VertexConstants[256][4] = {};
    float m_PixelConstants[32][4] = {};

    bool m_InScene = false;
    bool m_Lost = false;
    TDevResult m_NextDrawFailure = DEV_OK;
    uint32_t m_CreateTextureFailures = 0;
    TDevResult m_CreateTextureFailure = DEV_OK;
    TDevCaps m_Caps;
    std::vector<TDevFormatSupport> m_Formats;
    SDL_Cursor* m_Cursor = nullptr;
    bool m_CursorVisible = true;

    // What GL holds now; a mismatch (or a dirty flag) makes the next draw send it.
    uint32_t m_Dirty = ~0u;
    bool m_FramebufferDirty = true;
    bool m_FramebufferComplete = false;
    int m_MatrixMode = -1; // 0 transformed, 1 pre-transformed
    GLint m_GlViewport[4] = {-1, -1, -1, -1};
    float m_GlDepthRange[2] = {-1.0f, -1.0f};
    bool m_GlScissorOn = false;
    GLint m_GlScissor[4] = {-1, -1, -1, -1};
    int m_GlLighting = -1; // -1 unknown
    int m_GlColourMaterial = -1;
    GLuint m_GlProgram = 0;
    TUnitEnv m_GlUnitEnv[kDevMaxTextureStages];
    bool m_GlUnitEnvValid[kDevMaxTextureStages] = {};
    GLenum m_GlUnitTarget[kDevMaxTextureStages] = {};
    TSamplerParams m_GlSampler[kDevMaxTextureStages];
    uint32_t m_GlClientArrays = 0;
    std::vector<uint8_t> m_Scratch;
};

} // namespace KV50
