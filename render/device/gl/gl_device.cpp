/*
 * Implements the device interface on fixed-function OpenGL. Setters only record values and set
 * dirty bits in mDirty. Each Clear or Draw first binds the framebuffer (ApplyFramebuffer,
 * ApplyDiscard) and then sends only the dirty groups of render, viewport, transform, light,
 * material and texture state. The mGl* fields remember what GL last received, so unchanged values
 * cost no GL call. Vertices and indices of each user-pointer draw are copied into one of two
 * persistently mapped ring buffers, split into fenced quarters, so the CPU never overwrites data a
 * queued draw still reads. The back buffer is either a renderbuffer that Present blits into the
 * window, or the window's own buffers when size and format match, which changes the clip origin
 * and row counting.
 */
#include "render/device/gl/gl_device.h"

#include "core/log.h"
#include "render/device/gl/gl_format.h"
#include "render/device/gl/gl_texture.h"
#include "render/device/gl/gl_window.h"
#include "render/image_codec.h"

#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace KV50
{

namespace
{

// Bits of mDirty, one per group of GL state that must be sent again before the next draw.
// ResetStates sets them all, each Apply step clears the groups it sent, and DirtyGroupOf maps a
// render state to its group.
enum : uint32_t
{
    kDirtyBlend = 1u << 0,
    kDirtyAlphaTest = 1u << 1,
    kDirtyDepth = 1u << 2,
    kDirtyRaster = 1u << 3,
    kDirtyColourMask = 1u << 4,
    kDirtyLightModel = 1u << 5,
    kDirtyMaterial = 1u << 6,
    // Also set by a view change, because lights are sent under the view matrix and their GL
    // positions depend on it.
    kDirtyLights = 1u << 7,
    // Set by world, view, projection and viewport changes. The viewport counts because the
    // half-pixel shift in the projection depends on its size.
    kDirtyTransforms = 1u << 8,
    kDirtyViewport = 1u << 9,
    // Covers texture bindings, sampler states, stage states and the texture factor. The texture
    // factor becomes each unit's constant environment colour.
    kDirtyStages = 1u << 10,
};

// The storage of a stream ring to start with, and the most it grows to while its next quarter is still
// in use; a draw larger than the ring always gets a ring that holds it.
constexpr size_t kMinStreamBytes = size_t(4) << 20;
// Growth to avoid a fence wait stops at this size. A single write that does not fit the ring still
// gets a larger one through the wrap path of MapStream, whatever this limit says.
constexpr size_t kMaxStreamBytes = size_t(64) << 20;

// Mesa's software rasteriser allocates the memory of the scenes it bins every frame and frees it once
// they are drawn. Blocks above glibc's mmap threshold (128 KiB until a larger mapped block is freed)
// went straight back to the kernel and were faulted in again the next frame, the page faults costing
// more of a frame than the binning itself; freed heap at its top was trimmed alike. Blocks below 32 MiB
// come from the heap and up to 64 MiB of free heap is kept, so that each frame reuses the last one's.
void KeepFrameMemoryInTheHeap()
{
    // mallopt returns 1 on success. The function-local static runs both calls only once per
    // process, however many devices Create makes; the result is kept only so that the calls sit in
    // the initialiser.
    static const bool kept =
        mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
    (void)kept;
}

// The smallest and largest of the indices, in one pass the compiler can vectorise.
template <typename T> void IndexRange(const void* indices, uint64_t count, uint32_t& low, uint32_t& high)
{
    // Each index is copied out with memcpy, so index data of any alignment is read without a
    // misaligned access.
    const uint8_t* bytes = static_cast<const uint8_t*>(indices);
    // least starts at the type's maximum and most at 0. With count 0 the caller therefore gets low
    // 65535 or 4294967295 and high 0.
    T least = std::numeric_limits<T>::max(), most = 0;
    for (uint64_t i = 0; i < count; ++i)
    {
        T index;
        std::memcpy(&index, bytes + i * sizeof(T), sizeof(T));
        least = std::min(least, index);
        most = std::max(most, index);
    }
    // Widened to 32 bits for the caller. Example: indices {3, 7, 5} give low 3 and high 7.
    low = least;
    high = most;
}

// Client arrays as bits of mGlClientArrays: vertex, normal, colour, then one per texture unit.
enum : uint32_t
{
    // kArrayTexture0 << unit gives unit n's bit, so unit 2 is bit 5. The eight texture stages
    // occupy bits 3 to 10.
    kArrayVertex = 1u << 0,
    kArrayNormal = 1u << 1,
    kArrayColour = 1u << 2,
    kArrayTexture0 = 1u << 3,
};

// The GL side of the two built-in programs.
class TGlShader : public TDeviceShader
{
public:
    // Carries only which built-in program it stands for. The GL program itself lives in mToon, and
    // UsesToonProgram decides only on whether both shaders are set.
    explicit TGlShader(TDevProgram program) : mProgram(program) {}
    TDevProgram GetProgram() const override { return mProgram; }

private:
    TDevProgram mProgram;
};

// Holds the elements before the end marker, as CreateVertexDeclaration copied them. GetLayout
// reads only the elements of stream 0.
class TGlVertexDeclaration : public TDeviceVertexDeclaration
{
public:
    std::vector<TDevVertexElement> elements;
};

// Maps a render state to the dirty bits of the GL state built from it. States read directly at
// draw time (RS_LIGHTING, RS_COLORVERTEX) and states not translated at all return 0, so changing
// them marks nothing.
uint32_t DirtyGroupOf(uint32_t state)
{
    switch (state)
    {
    case RS_ALPHABLENDENABLE:
    case RS_SRCBLEND:
    case RS_DESTBLEND:
    case RS_SEPARATEALPHABLENDENABLE:
    case RS_SRCBLENDALPHA:
    case RS_DESTBLENDALPHA:
    case RS_BLENDOP:
    case RS_BLENDOPALPHA:
        return kDirtyBlend;
    case RS_ALPHATESTENABLE:
    case RS_ALPHAREF:
    case RS_ALPHAFUNC:
        return kDirtyAlphaTest;
    case RS_ZENABLE:
    case RS_ZWRITEENABLE:
    case RS_ZFUNC:
        return kDirtyDepth;
    case RS_CULLMODE:
    case RS_FILLMODE:
    case RS_SHADEMODE:
        return kDirtyRaster;
    case RS_COLORWRITEENABLE:
        return kDirtyColourMask;
    case RS_AMBIENT:
    case RS_LOCALVIEWER:
    case RS_NORMALIZENORMALS:
        return kDirtyLightModel;
    // Specular enable also marks the material, because ApplyLighting sends a zero specular
    // material while the state is off.
    case RS_SPECULARENABLE:
        return kDirtyLightModel | kDirtyMaterial;
    // The texture factor is written into each unit's environment colour by ApplyUnitEnv, so the
    // stages must be resent.
    case RS_TEXTUREFACTOR:
        return kDirtyStages;
    // Scissor enable belongs to the viewport group, which ApplyViewportAndScissor sends.
    case RS_SCISSORTESTENABLE:
        return kDirtyViewport;
    default:
        return 0;
    }
}

// Device blend factor to GL factor. Unknown values fall back to GL_ONE.
GLenum BlendFactor(uint32_t blend)
{
    switch (blend)
    {
    case BLEND_ZERO:
        return GL_ZERO;
    case BLEND_ONE:
        return GL_ONE;
    case BLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

// Only the four non-add operations are mapped by name. BLENDOP_ADD and unknown values both give
// addition.
GLenum BlendEquation(uint32_t op)
{
    switch (op)
    {
    case BLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case BLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case BLENDOP_MIN:
        return GL_MIN;
    case BLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// Unknown comparison values pass every fragment (GL_ALWAYS).
GLenum CompareFunc(uint32_t func)
{
    switch (func)
    {
    case CMP_NEVER:
        return GL_NEVER;
    case CMP_LESS:
        return GL_LESS;
    case CMP_EQUAL:
        return GL_EQUAL;
    case CMP_LESSEQUAL:
        return GL_LEQUAL;
    case CMP_GREATER:
        return GL_GREATER;
    case CMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case CMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// TADDRESS_CLAMP and unknown values both clamp to the edge.
GLint AddressMode(uint32_t mode)
{
    switch (mode)
    {
    case TADDRESS_WRAP:
        return GL_REPEAT;
    case TADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case TADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case TADDRESS_MIRRORONCE:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_CLAMP_TO_EDGE;
    }
}

// Colour 0xAARRGGBB as four floats r, g, b, a.
void UnpackColour(uint32_t argb, float out[4])
{
    // Example: 0x80FF4000 gives r 1.0, g 64/255 = 0.251, b 0 and a 128/255 = 0.502.
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

void ColourValue(const TDevColorValue& c, float out[4])
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// 0 marks an unknown type, which Draw refuses before any GL call.
GLenum PrimitiveMode(TDevPrimitiveType type)
{
    switch (type)
    {
    case PT_POINTLIST:
        return GL_POINTS;
    case PT_LINELIST:
        return GL_LINES;
    case PT_LINESTRIP:
        return GL_LINE_STRIP;
    case PT_TRIANGLELIST:
        return GL_TRIANGLES;
    case PT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case PT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return 0;
    }
}

// Vertices (or indices) a primitive count of the type takes; 0 for an unknown type.
uint64_t VertexCount(TDevPrimitiveType type, uint32_t primitives)
{
    // Counts are computed in 64 bits, so primitive counts near UINT32_MAX cannot wrap. Example: 10
    // triangles take 30 vertices as a list but 12 as a strip or fan.
    switch (type)
    {
    case PT_POINTLIST:
        return primitives;
    case PT_LINELIST:
        return uint64_t(primitives) * 2;
    case PT_LINESTRIP:
        return uint64_t(primitives) + 1;
    case PT_TRIANGLELIST:
        return uint64_t(primitives) * 3;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN:
        return uint64_t(primitives) + 2;
    default:
        return 0;
    }
}

// Source and operand of a texture argument for GL_COMBINE.
void CombineSource(uint32_t arg, bool alpha, GLint& source, GLint& operand)
{
    // The low four bits choose the argument; the higher bits are the complement and
    // alpha-replicate modifiers. Diffuse and specular both read the primary colour, and TFACTOR
    // and CONSTANT both read the unit's environment colour. CURRENT, TEMP and unknown values read
    // the previous unit's result.
    switch (arg & 0x0F)
    {
    case TA_DIFFUSE:
    case TA_SPECULAR:
        source = GL_PRIMARY_COLOR;
        break;
    case TA_TEXTURE:
        source = GL_TEXTURE;
        break;
    case TA_TFACTOR:
    case TA_CONSTANT:
        source = GL_CONSTANT;
        break;
    default:
        source = GL_PREVIOUS;
        break;
    }
    bool complement = (arg & TA_COMPLEMENT) != 0;
    // Alpha arguments always read the source's alpha; colour arguments read it only with
    // ALPHAREPLICATE. Example: TA_TEXTURE | TA_COMPLEMENT as a colour argument gives GL_TEXTURE
    // with GL_ONE_MINUS_SRC_COLOR.
    if (alpha || (arg & TA_ALPHAREPLICATE) != 0)
        operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// Combine mode, scale and whether each of the two arguments is read, for a texture operation.
void CombineOperation(uint32_t op, GLint& mode, GLint& scale, bool& second)
{
    // Select and disable become GL_REPLACE, which reads only source 0. The caller decides which
    // device argument goes there, and for an alpha DISABLE it passes the previous unit's result.
    // Unknown operations modulate.
    scale = 1;
    second = true;
    switch (op)
    {
    case TOP_SELECTARG1:
    case TOP_SELECTARG2:
    case TOP_DISABLE:
        mode = GL_REPLACE;
        second = false;
        break;
    case TOP_MODULATE2X:
        mode = GL_MODULATE;
        scale = 2;
        break;
    case TOP_MODULATE4X:
        mode = GL_MODULATE;
        scale = 4;
        break;
    case TOP_ADD:
        mode = GL_ADD;
        break;
    default:
        mode = GL_MODULATE;
        break;
    }
}

// Turns rows read from the window (bottom-up) into the device's order.
void FlipRows(uint8_t* pixels, size_t rowBytes, uint32_t rows)
{
    // Swaps the top row with the bottom row, moving inward, through one spare row. With 0 or 1
    // rows the loop does nothing. Example: 4 rows swap 0 with 3 and 1 with 2.
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t top = 0, bottom = rows > 0 ? rows - 1 : 0; top < bottom; ++top, --bottom)
    {
        std::memcpy(row.data(), pixels + top * rowBytes, rowBytes);
        std::memcpy(pixels + top * rowBytes, pixels + bottom * rowBytes, rowBytes);
        std::memcpy(pixels + bottom * rowBytes, row.data(), rowBytes);
    }
}

// The 8-bit alpha test of the device.
bool AlphaPasses(uint32_t func, uint32_t alpha, uint32_t ref)
{
    // The CPU form of the alpha test that FillAsClear uses on the vertex colour's 8-bit alpha.
    // Unknown functions pass, matching CompareFunc's GL_ALWAYS fallback.
    switch (func)
    {
    case CMP_NEVER:
        return false;
    case CMP_LESS:
        return alpha < ref;
    case CMP_EQUAL:
        return alpha == ref;
    case CMP_LESSEQUAL:
        return alpha <= ref;
    case CMP_GREATER:
        return alpha > ref;
    case CMP_NOTEQUAL:
        return alpha != ref;
    case CMP_GREATEREQUAL:
        return alpha >= ref;
    default:
        return true;
    }
}

// Whether the blend factors of one channel group make the target take the source (1), keep its value
// (0), or neither (-1).
int BlendReplaces(bool blend, uint32_t op, uint32_t source, uint32_t destination)
{
    // With blending off, the source replaces the target. Only additive blending is judged:
    // ONE/ZERO writes the source, ZERO/ONE keeps the target, and any other pair mixes the two, so
    // FillAsClear gives up.
    if (!blend) return 1;
    if (op != BLENDOP_ADD) return -1;
    if (source == BLEND_ONE && destination == BLEND_ZERO) return 1;
    if (source == BLEND_ZERO && destination == BLEND_ONE) return 0;
    return -1;
}

// The first pixel whose centre lies at or past an edge at c along an axis, as the device's top-left
// rule decides, or INT32_MIN when float rounding could tip the answer. GL snaps positions to 1/256 of a
// pixel, so an edge that close to a centre lies on it.
int32_t FirstPixelFrom(double c)
{
    // Non-finite and very large coordinates are refused, so the int32 conversion cannot overflow.
    if (!std::isfinite(c) || std::fabs(c) > 1.0e6) return INT32_MIN;
    const double nearest = std::round(c);
    const double distance = std::fabs(c - nearest);
    // Example: c = 10.0005 lies within 1/1024 of 10 and gives 10. c = 10.005 lies between 1/1024
    // and 1/128 and gives INT32_MIN. c = 10.3 gives ceil, 11.
    if (distance <= 1.0 / 1024.0) return int32_t(nearest);
    if (distance < 1.0 / 128.0) return INT32_MIN;
    return int32_t(std::ceil(c));
}

} // namespace

// Compares the combine values and the four-float constant colour bytewise, so ApplyUnitEnv can
// skip a unit whose environment GL already holds.
bool TGlDevice::TUnitEnv::operator==(const TUnitEnv& other) const
{
    return std::memcmp(values, other.values, sizeof(values)) == 0 &&
           std::memcmp(colour, other.colour, sizeof(colour)) == 0;
}

// The sampler parameters ApplySampler last sent for a unit. When equal, no GL call is needed.
bool TGlDevice::TSamplerParams::operator==(const TSamplerParams& other) const
{
    return wrapS == other.wrapS && wrapT == other.wrapT && wrapR == other.wrapR && mag == other.mag &&
           min == other.min;
}

// ------------------------------------------------------------------------------------------------
// Life

std::shared_ptr<TGlDevice> TGlDevice::Create(TGlWindow* window, uint32_t backBufferWidth,
                                             uint32_t backBufferHeight, std::string* error)
{
    // Called on every Create, but the static inside runs the heap settings only once.
    KeepFrameMemoryInTheHeap();
    // GL calls below need the window's context current. Without a window, whatever context is
    // current on the calling thread is used.
    if (window && !window->MakeCurrent())
    {
        if (error) *error = "the window has no GL context";
        return nullptr;
    }
    // The shared block holds the loaded GL entry points and the alive and thread state. Surfaces
    // and textures made by this device keep a pointer to it too.
    auto shared = std::make_shared<TGlShared>();
    const char* missing = nullptr;
    if (!shared->gl.Load(&missing))
    {
        if (error) *error = std::string("GL lacks ") + (missing ? missing : "an entry point");
        return nullptr;
    }
    // If Initialise fails, the only reference is dropped here, and the destructor's ReleaseGl
    // deletes whatever was already made.
    std::shared_ptr<TGlDevice> device(new TGlDevice(window, shared));
    if (!device->Initialise(backBufferWidth, backBufferHeight, error)) return nullptr;
    return device;
}

// gl refers to the entry points inside the shared block, which the device keeps alive through
// mShared.
TGlDevice::TGlDevice(TGlWindow* window, std::shared_ptr<TGlShared> shared)
    : mWindow(window), mShared(std::move(shared)), gl(mShared->gl)
{
}

bool TGlDevice::Initialise(uint32_t width, uint32_t height, std::string* error)
{
    // Marked alive before any GL object or resource is made; ReleaseGl marks it dead again.
    mShared->SetAlive(true);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    mRendererName = renderer ? renderer : "";
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    mDescription = mRendererName + "; " + (vendor ? vendor : "") + "; " + (version ? version : "");

    // Framebuffer row 0 is the top and depth runs 0..1, as the device's coordinates have it.
    gl.ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // Flat shading takes its colour from the first vertex of each primitive, as the device does.
    gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Rows of uploaded and read pixels are tightly packed with no 4-byte padding. FlipRows and the
    // read-backs below count a row as width × bytes per pixel.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Dithering stays off; RS_DITHERENABLE is not translated (DirtyGroupOf gives it no group).
    glDisable(GL_DITHER);
    // Specular is added after texturing, separate from the diffuse colour that texturing
    // modulates.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    // While colour material is enabled (see ApplyLighting), vertex colours replace only the
    // diffuse material.
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);

    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    // The profile's limit, or GL's when that is smaller: CPU copies of larger textures are not wanted.
    if (maxTexture > 0 && static_cast<uint32_t>(maxTexture) < Caps().maxTextureWidth)
        Caps().maxTextureWidth = Caps().maxTextureHeight = static_cast<uint32_t>(maxTexture);
    // Larger pictures could never become textures: the image readers refuse them from their headers.
    SetImageSideLimit(static_cast<int>(std::min<uint32_t>(
        std::min(Caps().maxTextureWidth, Caps().maxTextureHeight), static_cast<uint32_t>(kMaxImageSide))));

    // One framebuffer object for drawing into targets outside the window and one for reading
    // surfaces back, so a read never changes the draw attachments.
    gl.GenFramebuffers(1, &mDrawFbo);
    gl.GenFramebuffers(1, &mReadFbo);
    // One sampler object per stage, bound to its unit once below. ApplySampler afterwards only
    // changes their parameters.
    gl.GenSamplers(kDevMaxTextureStages, mSamplers);
    // Both rings start at kMinStreamBytes. Without a persistently mapped buffer the device cannot
    // stream draws, so initialisation fails.
    for (TStream* stream : {&mVertexStream, &mIndexStream})
        if (!MakeStreamStorage(*stream, kMinStreamBytes))
        {
            if (error) *error = "the driver gives no persistently mapped buffer";
            return false;
        }
    for (uint32_t unit = 0; unit < kDevMaxTextureStages; ++unit)
        gl.BindSampler(unit, mSamplers[unit]);

    if (mWindow)
    {
        // The window's own buffers can hold the back buffer when they store what it stores.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        GLint bits[4] = {};
        glGetIntegerv(GL_ALPHA_BITS, &bits[0]);
        glGetIntegerv(GL_DEPTH_BITS, &bits[1]);
        glGetIntegerv(GL_STENCIL_BITS, &bits[2]);
        glGetIntegerv(GL_SAMPLES, &bits[3]);
        // Only a window with no alpha, 24-bit depth, 8-bit stencil and no multisampling matches
        // the X8R8G8B8 back buffer and D24S8 depth made below.
        mWindowCanHoldBackBuffer = bits[0] == 0 && bits[1] == 24 && bits[2] == 8 && bits[3] == 0;
        // The GL error queue is emptied, so errors left by these queries are not reported with
        // later calls.
        while (glGetError() != GL_NO_ERROR)
        {
        }
    }
    // Makes the back buffer and its automatic depth surface, and decides whether the back buffer
    // lives in the window.
    if (!MakeBackBuffer(width, height))
    {
        if (error) *error = "cannot make a back buffer of that size";
        return false;
    }
    // Sets every state to its default; the render target becomes the new back buffer.
    ResetStates();
    return true;
}

// The back buffer lives in the window only when the window can hold it and the picture is the
// whole back buffer, at offset 0, shown 1:1 on a drawable of exactly that size, so Present needs
// no scaling or bars. Example: back buffer 800×600 and drawable 800×600 give the window; a
// drawable resized to 1024×768 gives a framebuffer object and a blit.
void TGlDevice::ChooseBackBufferPlace()
{
    const TPresentMapping mapping = GetPresentMapping();
    const TRect& picture = mapping.GetPicture();
    const bool inWindow =
        mWindowCanHoldBackBuffer && mapping.IsValid() && picture.left == 0 && picture.top == 0 &&
        picture.Width() == mBackBuffer->GetWidth() && picture.Height() == mBackBuffer->GetHeight() &&
        mapping.GetDrawableWidth() == picture.Width() && mapping.GetDrawableHeight() == picture.Height();
    // A change of place marks the framebuffer dirty, so the next Clear or Draw binds the other
    // one.
    if (inWindow != mBackBufferInWindow)
    {
        mBackBufferInWindow = inWindow;
        mFramebufferDirty = true;
    }
}

// Drawing goes straight to the window only when the target is the back buffer and depth is none or
// the automatic surface. Any other target or depth surface draws through mDrawFbo, even while the
// back buffer lives in the window.
bool TGlDevice::DrawsIntoWindow() const
{
    return mBackBufferInWindow && mRenderTarget == mBackBuffer &&
           (!mDepthStencil || mDepthStencil == mAutoDepth);
}

// Off the window, GL rows are the device's rows. In the window GL counts rows from the bottom.
// Example: a rectangle at top 10 and height 20 on a 600-row target starts at GL row 600 − 10 − 20
// = 570.
GLint TGlDevice::GlRow(int64_t top, int64_t height) const
{
    if (!mGlWindowBound) return GLint(top);
    uint32_t targetWidth = 0, targetHeight = 0;
    TargetSize(targetWidth, targetHeight);
    return GLint(int64_t(targetHeight) - top - height);
}

// GL objects are released while the context can still be used; resources held elsewhere survive
// the device.
TGlDevice::~TGlDevice()
{
    ReleaseGl();
}

void TGlDevice::ReleaseGl()
{
    // Without CanCallGl the GL objects are left alone and only the cursor and alive bookkeeping
    // below runs.
    if (mShared->CanCallGl())
    {
        // The device's context is made current first, so the deletes reach its objects.
        if (mWindow) mWindow->MakeCurrent();
        mToon.Destroy(gl);
        gl.UseProgram(0);
        for (uint32_t unit = 0; unit < kDevMaxTextureStages; ++unit)
            gl.BindSampler(unit, 0);
        gl.DeleteSamplers(kDevMaxTextureStages, mSamplers);
        ReleaseStream(mVertexStream);
        ReleaseStream(mIndexStream);
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &mDrawFbo);
        gl.DeleteFramebuffers(1, &mReadFbo);
        // Textures, shaders and the declaration are dropped while GL may still be called, before
        // the shared deletes are flushed.
        for (auto& texture : mTextures)
            texture.reset();
        mVertexShader.reset();
        mPixelShader.reset();
        mDeclaration.reset();
        // The surfaces stay (others may hold them) but lose their GL names with the device.
        mShared->FlushDeletes();
    }
    // SDL cursors are freed only on the drawing thread; on other threads the pointer is just
    // forgotten.
    if (mCursor && mShared->IsDrawingThread()) SDL_FreeCursor(mCursor);
    mCursor = nullptr;
    // Resources still held elsewhere free only their memory from now on.
    mShared->SetAlive(false);
}

// Both surfaces are made before either replaces the current one, so a failure leaves the old back
// buffer and depth in place.
bool TGlDevice::MakeBackBuffer(uint32_t width, uint32_t height)
{
    auto colour =
        TGlSurface::ForRenderbuffer(mShared, TGlSurface::TKind::BackBuffer, width, height, FMT_X8R8G8B8);
    auto depth =
        TGlSurface::ForRenderbuffer(mShared, TGlSurface::TKind::DepthStencil, width, height, FMT_D24S8);
    if (!colour || !depth) return false;
    mBackBuffer = colour;
    mAutoDepth = depth;
    // The size may have changed, so where the back buffer lives is decided again.
    ChooseBackBufferPlace();
    return true;
}

// Returns all recorded state to the device defaults and invalidates every GL cache with values no
// real state has (−1, ~0u, false). The next draw therefore sends everything again. Target and
// depth become the back buffer and its automatic depth, and viewport and scissor cover them whole.
void TGlDevice::ResetStates()
{
    for (uint32_t i = 0; i < kDevRenderStateCount; ++i)
        mRenderStates[i] = DevDefaultRenderState(i);
    for (uint32_t stage = 0; stage < kDevMaxTextureStages; ++stage)
    {
        for (uint32_t i = 0; i < kDevStageStateCount; ++i)
            mStageStates[stage][i] = DevDefaultTextureStageState(stage, i);
        for (uint32_t i = 0; i < kDevSamplerStateCount; ++i)
            mSamplerStates[stage][i] = DevDefaultSamplerState(i);
        mTextures[stage].reset();
        // The unit environments and samplers are only forgotten here. GL keeps the old values
        // until the next draw sends new ones.
        mGlUnitEnvValid[stage] = false;
        mGlSampler[stage] = TSamplerParams();
    }
    mWorld = mView = mProjection = TDevMatrix();
    mOtherTransforms.clear();
    mLights.clear();
    mLightEnabled.clear();
    mMaterial = TDevMaterial();
    mFvf = 0;
    mUseDeclaration = false;
    mVertexShader.reset();
    mPixelShader.reset();
    mDeclaration.reset();
    std::memset(mVertexConstants, 0, sizeof(mVertexConstants));
    std::memset(mPixelConstants, 0, sizeof(mPixelConstants));
    mRenderTarget = mBackBuffer;
    mDepthStencil = mAutoDepth;
    mViewport = TDevViewport{0, 0, mBackBuffer->GetWidth(), mBackBuffer->GetHeight(), 0.0f, 1.0f};
    mScissor = TDevRect{0, 0, int32_t(mBackBuffer->GetWidth()), int32_t(mBackBuffer->GetHeight())};
    mInScene = false;
    // Every dirty group is set, including bits no group uses.
    mDirty = ~0u;
    mFramebufferDirty = true;
    // −1 is neither of ApplyTransformsAndLights' modes (0 device matrices, 1 identity), so the
    // next draw loads matrices.
    mMatrixMode = -1;
    // Only the first element is set to −1: no box that is sent has a negative x, so the next
    // comparison fails and viewport and scissor are sent.
    mGlViewport[0] = mGlScissor[0] = -1;
    mGlDepthRange[0] = -1.0f;
    mGlLighting = -1;
    mGlColourMaterial = -1;
    mGlDiscard = -1;
    // ~0u is neither 0 nor the toon marker 1, so the next draw either binds the toon program or
    // calls UseProgram(0).
    mGlProgram = ~0u;
}

void TGlDevice::TargetSize(uint32_t& width, uint32_t& height) const
{
    // 0×0 when no render target is set.
    width = mRenderTarget ? mRenderTarget->GetWidth() : 0;
    height = mRenderTarget ? mRenderTarget->GetHeight() : 0;
}

TDevResult TGlDevice::GetDeviceCaps(TDevCaps* caps)
{
    if (!caps) return DEVERR_INVALIDCALL;
    *caps = Caps();
    return DEV_OK;
}

TDevResult TGlDevice::CheckDeviceFormat(uint32_t, TDevType, TDevFormat, uint32_t usage, TDevResourceType,
                                        TDevFormat checkFormat)
{
    // Only checkFormat and usage count; adapter, device type, adapter format and resource type are
    // ignored. The profile must list the format with all usage bits.
    if (!ProfileSupports(checkFormat, usage)) return DEVERR_NOTAVAILABLE;
    const TGlFormat* format = TGlFormat::Find(checkFormat);
    // A render target also needs a format GL can render into.
    if ((usage & USAGE_RENDERTARGET) != 0 && (!format || !format->renderable)) return DEVERR_NOTAVAILABLE;
    return DEV_OK;
}

std::string TGlDevice::GetAdapterDescription() const
{
    return mDescription;
}

TDevResult TGlDevice::TestCooperativeLevel()
{
    // The device itself is never reported lost here; only an armed simulated loss asks for Reset.
    return IsSimulatedLossArmed() ? DEVERR_DEVICENOTRESET : DEV_OK;
}

TDevResult TGlDevice::Reset(uint32_t backBufferWidth, uint32_t backBufferHeight)
{
    // Reset needs GL, so it fails on a thread or after a release where GL cannot be called.
    if (!mShared->CanCallGl()) return DEVERR_INVALIDCALL;
    if (mWindow) mWindow->MakeCurrent();
    // A size of 0 in either direction, or the current size, keeps the existing back buffer.
    if (backBufferWidth != 0 && backBufferHeight != 0 &&
        (backBufferWidth != mBackBuffer->GetWidth() || backBufferHeight != mBackBuffer->GetHeight()))
    {
        // The old surfaces stay valid objects for whoever still holds them; they are no target any more.
        if (!MakeBackBuffer(backBufferWidth, backBufferHeight)) return DEVERR_OUTOFVIDEOMEMORY;
    }
    EndSimulatedLoss();
    // The program is unbound because ResetStates forgets which one GL is using.
    gl.UseProgram(0);
    ResetStates();
    // Work the shared block has queued is done now, with the context current.
    mShared->FlushDeletes();
    return DEV_OK;
}

TDevResult TGlDevice::Present()
{
    // This frame's stream usage becomes last frame's before anything can fail, so MapStream's
    // growth rule sees one value per Present call.
    for (TStream* stream : {&mVertexStream, &mIndexStream})
    {
        stream->lastFrameBytes = stream->frameBytes;
        stream->frameBytes = 0;
    }
    // An armed simulated loss reports the device lost without showing the frame.
    if (IsSimulatedLossArmed()) return DEVERR_DEVICELOST;
    if (!mShared->CanCallGl()) return DEVERR_INVALIDCALL;
    // With no window the frame is only flushed.
    if (!mWindow)
    {
        glFlush();
        return DEV_OK;
    }
    const TPresentMapping mapping = GetPresentMapping();
    const int width = mapping.GetDrawableWidth(), height = mapping.GetDrawableHeight();
    if (mBackBufferInWindow)
    {
        // The frame goes to the rasteriser now, as a swap to a display does; without a display
        // (an offscreen surface) the swap alone would let frames pile up undrawn.
        glFlush();
        KeepPresented(width, height);
        mWindow->Swap();
        // A window resized since is drawn through a framebuffer object again from the next frame on.
        ChooseBackBufferPlace();
        return DEV_OK;
    }
    if (!mapping.IsValid())
    {
        // A minimized window shows nothing.
        ChooseBackBufferPlace();
        return DEV_OK;
    }
    const TRect& picture = mapping.GetPicture();
    const TRect& target = mapping.GetTarget();
    // The copy into the window is no draw: what an unseen frame holds goes there as it is.
    if (mGlDiscard != 0)
    {
        glDisable(GL_RASTERIZER_DISCARD);
        mGlDiscard = 0;
    }
    // The back buffer's renderbuffer is attached to mReadFbo, and the window's default framebuffer
    // becomes the draw target.
    AttachForRead(mBackBuffer.get());
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // A target smaller than the drawable leaves bars, which are cleared black first. The colour
    // mask is opened because the device's mask may hide channels.
    if (target.Width() != width || target.Height() != height)
    {
        // Black bars where the picture does not reach.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The window's rows run bottom-up: turn the picture over while copying it.
    const int bottom = height - target.bottom;
    // The same size gives an exact copy; any scaling is filtered linearly.
    const GLenum filter =
        (target.Width() == picture.Width() && target.Height() == picture.Height()) ? GL_NEAREST : GL_LINEAR;
    gl.BlitFramebuffer(picture.left, picture.top, picture.right, picture.bottom, target.left,
                       bottom + int(target.Height()), target.right, bottom, GL_COLOR_BUFFER_BIT, filter);
    KeepPresented(width, height);
    mWindow->Swap();
    // The blit and clear changed the binding, scissor and colour mask. The draw binding is
    // restored and scissor and mask are marked for sending again.
    RestoreFramebufferBinding();
    mGlScissorOn = false;
    mDirty |= kDirtyViewport | kDirtyColourMask;
    // A resize since the last frame may let the back buffer move into the window.
    ChooseBackBufferPlace();
    return DEV_OK;
}

void TGlDevice::KeepPresented(int width, int height)
{
    // Captures one presented frame after mKeepPresented is set, reading the window's back buffer
    // before the swap, then clears the request.
    if (!mKeepPresented) return;
    mKeepPresented = false;
    mPresented = TPixelImage(width, height);
    if (mPresented.IsEmpty()) return;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, mPresented.GetPixels());
    // Stored top row first, as RGBA bytes, for GetPresented.
    FlipRows(mPresented.GetPixels(), size_t(width) * 4, uint32_t(height));
    RestoreFramebufferBinding();
}

bool TGlDevice::GetPresented(TPixelImage& image) const
{
    // Copies the last captured frame; false when none has been captured.
    image = mPresented;
    return !image.IsEmpty();
}

TDevResult TGlDevice::BeginScene()
{
    // FlushDeletes runs first, even when the call then fails because of a simulated loss or an
    // open scene.
    mShared->FlushDeletes();
    if (IsSimulatedLossArmed()) return DEVERR_DEVICELOST;
    // Scenes do not nest; a second BeginScene fails.
    if (mInScene) return DEVERR_INVALIDCALL;
    mInScene = true;
    return DEV_OK;
}

TDevResult TGlDevice::EndScene()
{
    if (!mInScene) return DEVERR_INVALIDCALL;
    mInScene = false;
    return DEV_OK;
}

// ------------------------------------------------------------------------------------------------
// Framebuffer

bool TGlDevice::ApplyFramebuffer()
{
    // While nothing changed, the last completeness result is returned without GL calls.
    if (!mFramebufferDirty) return mFramebufferComplete;
    mFramebufferDirty = false;
    const bool window = DrawsIntoWindow();
    // Switching between window and framebuffer object changes the clip origin. Viewport and
    // scissor caches are voided, and the viewport and raster groups are sent again.
    if (window != mGlWindowBound)
    {
        // The window's rows run bottom-up: its clip origin turns the picture over, and viewport,
        // scissor and read-back rows are counted from its bottom.
        gl.ClipControl(window ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        mGlWindowBound = window;
        mGlViewport[0] = mGlScissor[0] = -1;
        mDirty |= kDirtyViewport | kDirtyRaster;
    }
    // Depth test and depth writes depend on whether a depth buffer is there.
    mDirty |= kDirtyDepth;
    // The window needs no attachments; it counts as complete.
    if (window)
    {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
        mFramebufferComplete = true;
        return true;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, mDrawFbo);
    TGlSurface* target = mRenderTarget.get();
    // The back buffer is a renderbuffer. A texture left attached by an earlier target is detached
    // first, so only one colour attachment remains.
    if (target->GetKind() == TGlSurface::TKind::BackBuffer)
    {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                   target->GetRenderbuffer());
    }
    else
    {
        // Texture targets attach one level; for a cube map, the face POSITIVE_X + the surface's
        // face index.
        TGlTextureStore* store = target->GetStore();
        GLuint name = store->GetName();
        GLenum face = store->GetTarget() == GL_TEXTURE_CUBE_MAP
                          ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + target->GetFace()
                          : GL_TEXTURE_2D;
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face, name,
                                static_cast<GLint>(target->GetLevel()));
    }
    GLuint depth = mDepthStencil ? mDepthStencil->GetRenderbuffer() : 0;
    bool stencil = mDepthStencil && mDepthStencil->HasStencil();
    // The combined depth-stencil point is cleared before the new depth is attached, either as
    // depth-stencil or as depth alone, so no older stencil stays attached.
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                               GL_RENDERBUFFER, depth);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    mFramebufferComplete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // An incomplete framebuffer makes Clear and Draw fail with DEVERR_INVALIDCALL until the target
    // or depth changes.
    if (!mFramebufferComplete) LogLine("GL device: the render target cannot be drawn into");
    return mFramebufferComplete;
}

void TGlDevice::ApplyDiscard()
{
    // While mBackBufferUnseen is set, drawing into the back buffer is discarded by the rasteriser;
    // drawing into other targets still runs. The choice is cached in mGlDiscard.
    const int discard = mBackBufferUnseen && mRenderTarget == mBackBuffer ? 1 : 0;
    if (discard == mGlDiscard) return;
    if (discard)
        glEnable(GL_RASTERIZER_DISCARD);
    else
        glDisable(GL_RASTERIZER_DISCARD);
    mGlDiscard = discard;
}

void TGlDevice::RestoreFramebufferBinding()
{
    // Rebinds draw and read to the window or to mDrawFbo, whichever ApplyFramebuffer last chose.
    gl.BindFramebuffer(GL_FRAMEBUFFER, mGlWindowBound ? 0 : mDrawFbo);
}

bool TGlDevice::AttachForRead(TGlSurface* surface)
{
    // Points GL's read framebuffer at a surface: the window itself when the back buffer lives
    // there, otherwise the surface's renderbuffer or texture level on mReadFbo. Other kinds of
    // surface give false. The caller restores the draw binding afterwards.
    if (surface == mBackBuffer.get() && mBackBufferInWindow)
    {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        return true;
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, mReadFbo);
    if (surface->GetKind() == TGlSurface::TKind::BackBuffer)
    {
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                   surface->GetRenderbuffer());
    }
    else if (surface->GetKind() == TGlSurface::TKind::TextureLevel)
    {
        TGlTextureStore* store = surface->GetStore();
        GLuint name = store->GetName();
        // A texture not made as a render target is bound on unit 0 to bring its GL copy up to
        // date. Unit 0 and the stages are then marked for sending again, and mReadFbo is bound
        // again after Bind.
        if (!store->IsRenderTarget())
        {
            // Bring the GL copy up to date; unit 0's binding is restored at the next draw.
            gl.ActiveTexture(GL_TEXTURE0);
            name = store->Bind();
            mGlUnitEnvValid[0] = false;
            mDirty |= kDirtyStages;
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, mReadFbo);
        }
        GLenum face = store->GetTarget() == GL_TEXTURE_CUBE_MAP
                          ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + surface->GetFace()
                          : GL_TEXTURE_2D;
        gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face, name,
                                static_cast<GLint>(surface->GetLevel()));
    }
    else
        return false;
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return gl.CheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

TDevResult TGlDevice::Clear(uint32_t count, const TDevRect* rects, uint32_t flags, uint32_t color, float z,
                            uint32_t stencil)
{
    // Rectangles need a pointer when count is set, and depth or stencil flags need a depth
    // surface.
    if ((count > 0 && !rects) || ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) != 0 && !mDepthStencil))
        return DEVERR_INVALIDCALL;
    // While a simulated loss is armed, clears succeed and do nothing.
    if (IsSimulatedLossArmed()) return DEV_OK;
    if (!mShared->CanCallGl()) return DEVERR_INVALIDCALL;
    // A target GL cannot draw into makes the clear fail.
    if (!ApplyFramebuffer()) return DEVERR_INVALIDCALL;
    ApplyDiscard();
    GLbitfield bits = 0;
    if (flags & CLEAR_TARGET) bits |= GL_COLOR_BUFFER_BIT;
    if (flags & CLEAR_ZBUFFER) bits |= GL_DEPTH_BUFFER_BIT;
    // The stencil test is never on, so its contents cannot be seen; clearing it with the depth lets GL
    // clear a packed depth-stencil buffer whole, which is much cheaper than depth alone.
    if ((flags & (CLEAR_STENCIL | CLEAR_ZBUFFER)) && mDepthStencil->HasStencil())
        bits |= GL_STENCIL_BUFFER_BIT;
    if (!bits) return DEV_OK;

    // A clear covers the viewport, and the scissor rectangle too while the scissor test is on; neither the
    // colour-write nor the depth-write state applies to it.
    TDevRect area{int32_t(mViewport.X), int32_t(mViewport.Y), int32_t(mViewport.X + mViewport.Width),
                  int32_t(mViewport.Y + mViewport.Height)};
    if (mRenderStates[RS_SCISSORTESTENABLE])
    {
        area.left = std::max(area.left, mScissor.left);
        area.top = std::max(area.top, mScissor.top);
        area.right = std::min(area.right, mScissor.right);
        area.bottom = std::min(area.bottom, mScissor.bottom);
    }
    float rgba[4];
    UnpackColour(color, rgba);
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    // Depth is clamped into 0..1 and the stencil value to its low 8 bits.
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glClearStencil(static_cast<GLint>(stencil & 0xFF));
    // The device's write masks do not apply to clears, so GL's masks are opened here. The colour
    // mask and depth groups are marked dirty below, so the next draw restores them.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glEnable(GL_SCISSOR_TEST);
    // With no rectangles the clear is one piece, the whole area.
    uint32_t pieces = count > 0 ? count : 1;
    for (uint32_t i = 0; i < pieces; ++i)
    {
        TDevRect piece = area;
        if (count > 0)
        {
            piece.left = std::max(piece.left, rects[i].left);
            piece.top = std::max(piece.top, rects[i].top);
            piece.right = std::min(piece.right, rects[i].right);
            piece.bottom = std::min(piece.bottom, rects[i].bottom);
        }
        // Rectangles outside the area, or empty after cutting, are skipped.
        if (piece.right <= piece.left || piece.bottom <= piece.top) continue;
        glScissor(piece.left, GlRow(piece.top, piece.bottom - piece.top), piece.right - piece.left,
                  piece.bottom - piece.top);
        glClear(bits);
    }
    // GL's scissor is now on with an unknown box; the cache records that so the next draw sends
    // its own box.
    mGlScissorOn = true;
    mGlScissor[0] = -1;
    mDirty |= kDirtyViewport | kDirtyColourMask | kDirtyDepth;
    return DEV_OK;
}

// ------------------------------------------------------------------------------------------------
// States

TDevResult TGlDevice::SetRenderState(TDevRenderState state, uint32_t value)
{
    // States past the table are refused. A value equal to the stored one marks nothing dirty.
    if (state >= kDevRenderStateCount) return DEVERR_INVALIDCALL;
    if (mRenderStates[state] != value)
    {
        mRenderStates[state] = value;
        mDirty |= DirtyGroupOf(state);
    }
    return DEV_OK;
}

TDevResult TGlDevice::GetRenderState(TDevRenderState state, uint32_t* value)
{
    if (state >= kDevRenderStateCount || !value) return DEVERR_INVALIDCALL;
    *value = mRenderStates[state];
    return DEV_OK;
}

TDevResult TGlDevice::SetTextureStageState(uint32_t stage, TDevTextureStageState state, uint32_t value)
{
    // Stage and state are both bounded. Only a real change marks the stages group.
    if (stage >= kDevMaxTextureStages || state >= kDevStageStateCount) return DEVERR_INVALIDCALL;
    if (mStageStates[stage][state] != value)
    {
        mStageStates[stage][state] = value;
        mDirty |= kDirtyStages;
    }
    return DEV_OK;
}

TDevResult TGlDevice::GetTextureStageState(uint32_t stage, TDevTextureStageState state, uint32_t* value)
{
    if (stage >= kDevMaxTextureStages || state >= kDevStageStateCount || !value) return DEVERR_INVALIDCALL;
    *value = mStageStates[stage][state];
    return DEV_OK;
}

TDevResult TGlDevice::SetSamplerState(uint32_t sampler, TDevSamplerState state, uint32_t value)
{
    // Any sampler state change marks the stages group, which ApplySampler reads at the next draw.
    if (sampler >= kDevMaxTextureStages || state >= kDevSamplerStateCount) return DEVERR_INVALIDCALL;
    if (mSamplerStates[sampler][state] != value)
    {
        mSamplerStates[sampler][state] = value;
        mDirty |= kDirtyStages;
    }
    return DEV_OK;
}

TDevResult TGlDevice::GetSamplerState(uint32_t sampler, TDevSamplerState state, uint32_t* value)
{
    if (sampler >= kDevMaxTextureStages || state >= kDevSamplerStateCount || !value)
        return DEVERR_INVALIDCALL;
    *value = mSamplerStates[sampler][state];
    return DEV_OK;
}

TDevResult TGlDevice::SetTransform(TDevTransformState state, const TDevMatrix* matrix)
{
    if (!matrix) return DEVERR_INVALIDCALL;
    // Transforms other than world, view and projection are kept only for GetTransform; the Apply
    // steps send only these three.
    switch (state)
    {
    case TS_WORLD:
        mWorld = *matrix;
        break;
    case TS_VIEW:
        mView = *matrix;
        // Light positions are given in world space and are turned by the view when they are sent.
        mDirty |= kDirtyLights;
        break;
    case TS_PROJECTION:
        mProjection = *matrix;
        break;
    default:
        mOtherTransforms[state] = *matrix;
        return DEV_OK;
    }
    mDirty |= kDirtyTransforms;
    return DEV_OK;
}

TDevResult TGlDevice::GetTransform(TDevTransformState state, TDevMatrix* matrix)
{
    if (!matrix) return DEVERR_INVALIDCALL;
    switch (state)
    {
    case TS_WORLD:
        *matrix = mWorld;
        break;
    case TS_VIEW:
        *matrix = mView;
        break;
    case TS_PROJECTION:
        *matrix = mProjection;
        break;
    default:
    {
        auto it = mOtherTransforms.find(state);
        *matrix = it == mOtherTransforms.end() ? TDevMatrix() : it->second;
        break;
    }
    }
    return DEV_OK;
}

TDevResult TGlDevice::SetViewport(const TDevViewport* viewport)
{
    if (!viewport) return DEVERR_INVALIDCALL;
    uint32_t width = 0, height = 0;
    TargetSize(width, height);
    // The viewport must lie inside the current target, with 0 ≤ MinZ ≤ MaxZ ≤ 1; the negated form
    // also refuses NaN depths. Example: on an 800-wide target, X 700 with Width 200 is refused.
    // The sums are 64-bit, so they cannot wrap.
    if (uint64_t(viewport->X) + viewport->Width > width ||
        uint64_t(viewport->Y) + viewport->Height > height ||
        !(viewport->MinZ >= 0.0f && viewport->MinZ <= viewport->MaxZ && viewport->MaxZ <= 1.0f))
        return DEVERR_INVALIDCALL;
    mViewport = *viewport;
    // Transforms are marked too, because the projection's half-pixel shift depends on the viewport
    // size.
    mDirty |= kDirtyViewport | kDirtyTransforms;
    return DEV_OK;
}

TDevResult TGlDevice::GetViewport(TDevViewport* viewport)
{
    if (!viewport) return DEVERR_INVALIDCALL;
    *viewport = mViewport;
    return DEV_OK;
}

TDevResult TGlDevice::SetScissorRect(const TDevRect* rect)
{
    if (!rect) return DEVERR_INVALIDCALL;
    uint32_t width = 0, height = 0;
    TargetSize(width, height);
    // A clip rectangle may reach past the target; it is cut to it, not refused.
    TDevRect clamped{std::clamp(rect->left, 0, int32_t(width)), std::clamp(rect->top, 0, int32_t(height)),
                     std::clamp(rect->right, 0, int32_t(width)),
                     std::clamp(rect->bottom, 0, int32_t(height))};
    // Example: on 800×600, {-10, -10, 900, 700} becomes {0, 0, 800, 600}. An empty rectangle is
    // accepted; only an inverted one is refused.
    if (clamped.right < clamped.left || clamped.bottom < clamped.top) return DEVERR_INVALIDCALL;
    mScissor = clamped;
    mDirty |= kDirtyViewport;
    return DEV_OK;
}

TDevResult TGlDevice::GetScissorRect(TDevRect* rect)
{
    if (!rect) return DEVERR_INVALIDCALL;
    *rect = mScissor;
    return DEV_OK;
}

TDevResult TGlDevice::SetLight(uint32_t index, const TDevLight* light)
{
    // LIGHT_NONE and unknown types are refused. Any index is accepted; the Apply step sends at
    // most GL_MAX_LIGHTS of the enabled lights.
    if (!light || light->Type < LIGHT_POINT || light->Type > LIGHT_DIRECTIONAL) return DEVERR_INVALIDCALL;
    mLights[index] = *light;
    mDirty |= kDirtyLights;
    return DEV_OK;
}

TDevResult TGlDevice::GetLight(uint32_t index, TDevLight* light)
{
    auto it = mLights.find(index);
    // Fails for an index never set or enabled.
    if (!light || it == mLights.end()) return DEVERR_INVALIDCALL;
    *light = it->second;
    return DEV_OK;
}

TDevResult TGlDevice::LightEnable(uint32_t index, bool enable)
{
    if (mLights.find(index) == mLights.end())
    {
        // Enabling a light never set gives the default: white, directional, pointing along +z.
        TDevLight light;
        light.Type = LIGHT_DIRECTIONAL;
        light.Diffuse = TDevColorValue{1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = TDevVector{0.0f, 0.0f, 1.0f};
        mLights[index] = light;
    }
    mLightEnabled[index] = enable;
    mDirty |= kDirtyLights;
    return DEV_OK;
}

TDevResult TGlDevice::GetLightEnable(uint32_t index, bool* enabled)
{
    auto it = mLightEnabled.find(index);
    // A light set but never enabled reads as disabled; one never set fails.
    if (!enabled || mLights.find(index) == mLights.end()) return DEVERR_INVALIDCALL;
    *enabled = it != mLightEnabled.end() && it->second;
    return DEV_OK;
}

TDevResult TGlDevice::SetMaterial(const TDevMaterial* material)
{
    if (!material) return DEVERR_INVALIDCALL;
    mMaterial = *material;
    mDirty |= kDirtyMaterial;
    return DEV_OK;
}

TDevResult TGlDevice::GetMaterial(TDevMaterial* material)
{
    if (!material) return DEVERR_INVALIDCALL;
    *material = mMaterial;
    return DEV_OK;
}

TDevResult TGlDevice::SetTexture(uint32_t stage, const TDeviceBaseTexturePtr& texture)
{
    // A texture must have a GL store (GlTextureStoreOf); null unbinds the stage.
    if (stage >= kDevMaxTextureStages || (texture && !GlTextureStoreOf(texture.get())))
        return DEVERR_INVALIDCALL;
    mTextures[stage] = texture;
    mDirty |= kDirtyStages;
    return DEV_OK;
}

TDevResult TGlDevice::GetTexture(uint32_t stage, TDeviceBaseTexturePtr& texture)
{
    if (stage >= kDevMaxTextureStages) return DEVERR_INVALIDCALL;
    texture = mTextures[stage];
    return DEV_OK;
}

TDevResult TGlDevice::SetFVF(uint32_t fvf)
{
    mFvf = fvf;
    // Draws use the FVF again; the declaration stays set but is unused until SetVertexDeclaration.
    mUseDeclaration = false;
    return DEV_OK;
}

TDevResult TGlDevice::GetFVF(uint32_t* fvf)
{
    if (!fvf) return DEVERR_INVALIDCALL;
    *fvf = mUseDeclaration ? 0 : mFvf;
    return DEV_OK;
}

TDevResult TGlDevice::CreateVertexShader(TDevProgram program, TDeviceShaderPtr& shader)
{
    // The output is cleared first, so a failed call hands back null. Only the toon vertex program
    // exists.
    shader.reset();
    if (program != PROGRAM_TOON_VERTEX) return DEVERR_INVALIDCALL;
    shader = std::make_shared<TGlShader>(program);
    return DEV_OK;
}

TDevResult TGlDevice::CreatePixelShader(TDevProgram program, TDeviceShaderPtr& shader)
{
    shader.reset();
    if (program != PROGRAM_TOON_PIXEL) return DEVERR_INVALIDCALL;
    shader = std::make_shared<TGlShader>(program);
    return DEV_OK;
}

TDevResult TGlDevice::SetVertexShader(const TDeviceShaderPtr& shader)
{
    // Null clears the shader. Toon drawing needs both shaders set (UsesToonProgram).
    if (shader && shader->GetProgram() != PROGRAM_TOON_VERTEX) return DEVERR_INVALIDCALL;
    mVertexShader = shader;
    return DEV_OK;
}

TDevResult TGlDevice::SetPixelShader(const TDeviceShaderPtr& shader)
{
    if (shader && shader->GetProgram() != PROGRAM_TOON_PIXEL) return DEVERR_INVALIDCALL;
    mPixelShader = shader;
    return DEV_OK;
}

TDevResult TGlDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    // 256 vertex constants of four floats each. start + count is summed in 64 bits, so a huge
    // count cannot wrap. Example: start 250, count 10 is refused.
    if (!data || uint64_t(start) + count > 256) return DEVERR_INVALIDCALL;
    std::memcpy(mVertexConstants[start], data, sizeof(float) * 4 * count);
    return DEV_OK;
}

TDevResult TGlDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    // 32 pixel constants of four floats each, bounded the same way.
    if (!data || uint64_t(start) + count > 32) return DEVERR_INVALIDCALL;
    std::memcpy(mPixelConstants[start], data, sizeof(float) * 4 * count);
    return DEV_OK;
}

TDevResult TGlDevice::CreateVertexDeclaration(const TDevVertexElement* elements,
                                              TDeviceVertexDeclarationPtr& declaration)
{
    declaration.reset();
    if (!elements) return DEVERR_INVALIDCALL;
    auto made = std::make_shared<TGlVertexDeclaration>();
    // Declarations are short; a missing end marker must not run away.
    for (int i = 0; i < 64; ++i)
    {
        // Only the stream number marks the end; the rest of the end element is not checked.
        if (elements[i].stream == 0xFF)
        {
            declaration = made;
            return DEV_OK;
        }
        made->elements.push_back(elements[i]);
    }
    // No end marker within 64 elements fails, with the declaration left null.
    return DEVERR_INVALIDCALL;
}

TDevResult TGlDevice::SetVertexDeclaration(const TDeviceVertexDeclarationPtr& declaration)
{
    // Only declarations made by this device are taken. Setting one makes draws use it instead of
    // the FVF; null returns to the FVF.
    if (declaration && !dynamic_cast<TGlVertexDeclaration*>(declaration.get())) return DEVERR_INVALIDCALL;
    mDeclaration = declaration;
    mUseDeclaration = declaration != nullptr;
    return DEV_OK;
}

// ------------------------------------------------------------------------------------------------
// Applying states to GL before a draw

bool TGlDevice::AlphaTestIsRedundant() const
{
    // A test that rejects only fragments of alpha 0 changes nothing when such a fragment would leave
    // the target as it is: its colour weighed by nothing, the target's kept whole, no depth written.
    // Without it llvmpipe draws alpha-blended 2D through its much faster shaders.
    const uint32_t* rs = mRenderStates;
    // Example: GREATEREQUAL with reference 1 rejects only alpha 0. With SRCALPHA/INVSRCALPHA
    // blending such a fragment adds 0 × source to 1 × target, so the target stays as it was.
    const uint32_t func = rs[RS_ALPHAFUNC];
    const uint32_t ref = rs[RS_ALPHAREF] & 0xFF;
    const bool rejectsOnlyZero = (func == CMP_GREATEREQUAL && ref <= 1) || (func == CMP_GREATER && ref == 0);
    if (!rejectsOnlyZero || !rs[RS_ALPHABLENDENABLE] || rs[RS_BLENDOP] != BLENDOP_ADD) return false;
    // A rejected fragment would also not write depth, so with depth writes and a depth surface the
    // test is kept.
    if (rs[RS_ZWRITEENABLE] && mDepthStencil) return false;
    const uint32_t src = rs[RS_SRCBLEND];
    const uint32_t dst = rs[RS_DESTBLEND];
    // Without separate alpha blending, the alpha channel uses the colour destination factor.
    const uint32_t dstAlpha = rs[RS_SEPARATEALPHABLENDENABLE] ? rs[RS_DESTBLENDALPHA] : dst;
    // At alpha 0, INVSRCALPHA is 1, so both factors keep the target whole; ZERO and SRCALPHA both
    // weigh the source by 0.
    auto keepsTarget = [](uint32_t factor) { return factor == BLEND_ONE || factor == BLEND_INVSRCALPHA; };
    return (src == BLEND_ZERO || src == BLEND_SRCALPHA) && keepsTarget(dst) && keepsTarget(dstAlpha);
}

void TGlDevice::ApplyRenderStates()
{
    const uint32_t* rs = mRenderStates;
    if (mDirty & kDirtyBlend)
    {
        if (rs[RS_ALPHABLENDENABLE])
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        // Without separate alpha blending, alpha uses the colour factors.
        uint32_t srcAlpha = rs[RS_SEPARATEALPHABLENDENABLE] ? rs[RS_SRCBLENDALPHA] : rs[RS_SRCBLEND];
        uint32_t dstAlpha = rs[RS_SEPARATEALPHABLENDENABLE] ? rs[RS_DESTBLENDALPHA] : rs[RS_DESTBLEND];
        gl.BlendFuncSeparate(BlendFactor(rs[RS_SRCBLEND]), BlendFactor(rs[RS_DESTBLEND]),
                             BlendFactor(srcAlpha), BlendFactor(dstAlpha));
        gl.BlendEquation(BlendEquation(rs[RS_BLENDOP]));
    }
    // The alpha test is also rechecked on blend and depth changes, because AlphaTestIsRedundant
    // reads those states.
    if (mDirty & (kDirtyAlphaTest | kDirtyBlend | kDirtyDepth))
    {
        if (rs[RS_ALPHATESTENABLE] && !AlphaTestIsRedundant())
        {
            glEnable(GL_ALPHA_TEST);
            // The device compares 8-bit alpha with an 8-bit reference. Drivers compare either fractions or
            // values rounded to the target's 8 bits; a quarter step toward the side the comparison
            // includes gives the device's answer for every 8-bit alpha either way.
            float ref = float(rs[RS_ALPHAREF] & 0xFF);
            uint32_t func = rs[RS_ALPHAFUNC];
            if (func == CMP_GREATEREQUAL || func == CMP_LESS)
                ref -= 0.25f;
            else if (func == CMP_GREATER || func == CMP_LESSEQUAL)
                ref += 0.25f;
            // Example: GREATEREQUAL 128 becomes 127.75/255, so alpha 128 passes and 127 fails
            // whether the driver compares fractions or 8-bit values.
            glAlphaFunc(CompareFunc(func), std::clamp(ref, 0.0f, 255.0f) / 255.0f);
        }
        else
            glDisable(GL_ALPHA_TEST);
    }
    if (mDirty & kDirtyDepth)
    {
        // Depth test and depth writes need a depth surface. The depth group is marked by
        // ApplyFramebuffer whenever the attachments change.
        bool hasDepth = mDepthStencil != nullptr;
        if (rs[RS_ZENABLE] && hasDepth)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glDepthMask(rs[RS_ZWRITEENABLE] && hasDepth ? GL_TRUE : GL_FALSE);
        glDepthFunc(CompareFunc(rs[RS_ZFUNC]));
        // Stencil testing is always off here.
        glDisable(GL_STENCIL_TEST);
    }
    if (mDirty & kDirtyRaster)
    {
        // y is turned over on the way to the framebuffer, so GL's counter-clockwise is the device's
        // clockwise as seen on the screen (y down).
        switch (rs[RS_CULLMODE])
        {
        case CULL_CW:
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CW);
            glCullFace(GL_BACK);
            break;
        case CULL_CCW:
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CCW);
            glCullFace(GL_BACK);
            break;
        default:
            glDisable(GL_CULL_FACE);
            break;
        }
        GLenum fill = rs[RS_FILLMODE] == FILL_WIREFRAME ? GL_LINE
                      : rs[RS_FILLMODE] == FILL_POINT   ? GL_POINT
                                                        : GL_FILL;
        glPolygonMode(GL_FRONT_AND_BACK, fill);
        glShadeModel(rs[RS_SHADEMODE] == SHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    }
    if (mDirty & kDirtyColourMask)
    {
        // Bit 0 red, 1 green, 2 blue, 3 alpha.
        uint32_t mask = rs[RS_COLORWRITEENABLE];
        glColorMask((mask & 1) ? GL_TRUE : GL_FALSE, (mask & 2) ? GL_TRUE : GL_FALSE,
                    (mask & 4) ? GL_TRUE : GL_FALSE, (mask & 8) ? GL_TRUE : GL_FALSE);
    }
    if (mDirty & kDirtyLightModel)
    {
        float ambient[4];
        UnpackColour(rs[RS_AMBIENT], ambient);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, rs[RS_LOCALVIEWER] ? GL_TRUE : GL_FALSE);
        if (rs[RS_NORMALIZENORMALS])
            glEnable(GL_NORMALIZE);
        else
            glDisable(GL_NORMALIZE);
    }
    // Only the groups sent here are cleared; viewport, transform, light, material and stage bits
    // remain for the later Apply steps.
    mDirty &=
        ~(kDirtyBlend | kDirtyAlphaTest | kDirtyDepth | kDirtyRaster | kDirtyColourMask | kDirtyLightModel);
}

// Sends viewport, depth range and scissor. Each is compared with what GL last got, so calls happen
// only on change. The comparisons use device rows; rows are converted to GL's only just before
// sending.
void TGlDevice::ApplyViewportAndScissor(bool pretransformed, bool triangles)
{
    uint32_t targetWidth = 0, targetHeight = 0;
    TargetSize(targetWidth, targetHeight);
    GLint viewport[4];
    bool scissorOn = mRenderStates[RS_SCISSORTESTENABLE] != 0;
    TDevRect scissor = mScissor;
    if (pretransformed)
    {
        // Pre-transformed positions are target pixels: the whole target is the GL viewport, and the
        // device viewport limits drawing through the scissor box.
        viewport[0] = viewport[1] = 0;
        viewport[2] = GLint(targetWidth);
        viewport[3] = GLint(targetHeight);
        TDevRect area{int32_t(mViewport.X), int32_t(mViewport.Y), int32_t(mViewport.X + mViewport.Width),
                      int32_t(mViewport.Y + mViewport.Height)};
        if (scissorOn)
        {
            area.left = std::max(area.left, scissor.left);
            area.top = std::max(area.top, scissor.top);
            // max keeps the box from turning inside out when viewport and scissor do not overlap.
            // Example: viewport 0..100 and scissor 200..300 give left 200 and right 200, an empty
            // box.
            area.right = std::max(area.left, std::min(area.right, scissor.right));
            area.bottom = std::max(area.top, std::min(area.bottom, scissor.bottom));
        }
        scissor = area;
        // An area that is the whole target needs no scissor test (the GL viewport ends there too), and
        // without it llvmpipe fills much faster.
        scissorOn = area.left > 0 || area.top > 0 || uint32_t(area.right) < targetWidth ||
                    uint32_t(area.bottom) < targetHeight;
    }
    else
    {
        viewport[0] = GLint(mViewport.X);
        viewport[1] = GLint(mViewport.Y);
        viewport[2] = GLint(mViewport.Width);
        viewport[3] = GLint(mViewport.Height);
        // Triangles are clipped to the viewport anyway: a scissor box holding all of it clips nothing,
        // and without the test the software rasteriser fills much faster.
        if (triangles && scissorOn && scissor.left <= viewport[0] && scissor.top <= viewport[1] &&
            scissor.right >= viewport[0] + viewport[2] && scissor.bottom >= viewport[1] + viewport[3])
            scissorOn = false;
    }
    // Converted to GL rows only now, after the checks above used device rows.
    viewport[1] = GlRow(viewport[1], viewport[3]);
    if (std::memcmp(viewport, mGlViewport, sizeof(viewport)) != 0)
    {
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        std::memcpy(mGlViewport, viewport, sizeof(viewport));
    }
    // The depth range is cached as well; −1 after ResetStates forces it to be sent.
    if (mGlDepthRange[0] != mViewport.MinZ || mGlDepthRange[1] != mViewport.MaxZ)
    {
        glDepthRange(mViewport.MinZ, mViewport.MaxZ);
        mGlDepthRange[0] = mViewport.MinZ;
        mGlDepthRange[1] = mViewport.MaxZ;
    }
    // The viewport group forces the enable to be sent even when the cached flag agrees.
    if (scissorOn != mGlScissorOn || (mDirty & kDirtyViewport))
    {
        if (scissorOn)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
        mGlScissorOn = scissorOn;
    }
    if (scissorOn)
    {
        // The box is in device pixels, converted to GL rows.
        GLint box[4] = {scissor.left, GlRow(scissor.top, scissor.bottom - scissor.top),
                        scissor.right - scissor.left, scissor.bottom - scissor.top};
        if (std::memcmp(box, mGlScissor, sizeof(box)) != 0)
        {
            glScissor(box[0], box[1], box[2], box[3]);
            std::memcpy(mGlScissor, box, sizeof(box));
        }
    }
    mDirty &= ~kDirtyViewport;
}

void TGlDevice::ApplyTransformsAndLights(bool pretransformed, bool lit)
{
    // Pretransformed and toon draws use identity GL matrices, loaded once until a transformed
    // fixed-function draw switches back (mode 1 identity, 0 device matrices).
    if (pretransformed)
    {
        if (mMatrixMode != 1)
        {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            mMatrixMode = 1;
        }
        return;
    }
    bool lightsDue = lit && (mDirty & kDirtyLights);
    // Nothing changed since the last load: skip.
    if (mMatrixMode == 0 && !(mDirty & kDirtyTransforms) && !lightsDue) return;
    // The device's row-vector matrices are GL's column-major ones with the same floats. The projection
    // gets the half-pixel shift: GL samples pixel centres at +0.5, the device at whole numbers.
    float shiftX = mViewport.Width ? 1.0f / float(mViewport.Width) : 0.0f;
    float shiftY = mViewport.Height ? 1.0f / float(mViewport.Height) : 0.0f;
    // Column-major: −1 on y turns the device's y-down picture over for GL, and elements 12 and 13
    // translate. Example: a viewport 800 wide shifts x by 1/800 in clip space, half of a pixel's
    // 2/800.
    const float shift[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, shiftX, shiftY, 0, 1};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(shift);
    glMultMatrixf(&mProjection.m[0][0]);
    glMatrixMode(GL_MODELVIEW);
    // The modelview starts as the view alone, so lights placed next are transformed by it; the
    // world matrix is multiplied on afterwards.
    glLoadMatrixf(&mView.m[0][0]);
    if (lightsDue)
    {
        // Positions and directions are in world space: they are sent under the view matrix alone.
        GLint maxLights = 8;
        glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
        GLint used = 0;
        for (const auto& [index, light] : mLights)
        {
            auto enabled = mLightEnabled.find(index);
            // Disabled lights and those past GL's limit are skipped. Enabled lights take GL_LIGHT0
            // onward in iteration order, so a light's GL number depends on how many enabled lights
            // come before it.
            if (enabled == mLightEnabled.end() || !enabled->second || used >= maxLights) continue;
            GLenum id = GL_LIGHT0 + static_cast<GLenum>(used++);
            float colour[4];
            ColourValue(light.Diffuse, colour);
            glLightfv(id, GL_DIFFUSE, colour);
            ColourValue(light.Specular, colour);
            glLightfv(id, GL_SPECULAR, colour);
            ColourValue(light.Ambient, colour);
            glLightfv(id, GL_AMBIENT, colour);
            if (light.Type == LIGHT_DIRECTIONAL)
            {
                // A directional light in GL is a point at infinity (w = 0) lying toward the light,
                // which is the negated direction.
                const float position[4] = {-light.Direction.x, -light.Direction.y, -light.Direction.z, 0.0f};
                glLightfv(id, GL_POSITION, position);
                glLightf(id, GL_SPOT_CUTOFF, 180.0f);
                glLightf(id, GL_CONSTANT_ATTENUATION, 1.0f);
                glLightf(id, GL_LINEAR_ATTENUATION, 0.0f);
                glLightf(id, GL_QUADRATIC_ATTENUATION, 0.0f);
            }
            else
            {
                const float position[4] = {light.Position.x, light.Position.y, light.Position.z, 1.0f};
                glLightfv(id, GL_POSITION, position);
                // All-zero attenuation would divide by zero in GL's 1 / (k0 + k1·d + k2·d²); it is
                // sent as constant 1.
                bool noAttenuation =
                    light.Attenuation0 == 0.0f && light.Attenuation1 == 0.0f && light.Attenuation2 == 0.0f;
                glLightf(id, GL_CONSTANT_ATTENUATION, noAttenuation ? 1.0f : light.Attenuation0);
                glLightf(id, GL_LINEAR_ATTENUATION, light.Attenuation1);
                glLightf(id, GL_QUADRATIC_ATTENUATION, light.Attenuation2);
                if (light.Type == LIGHT_SPOT)
                {
                    // No inner cone in fixed-function GL: the outer half-angle cuts, without fall-off.
                    const float direction[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
                    glLightfv(id, GL_SPOT_DIRECTION, direction);
                    // Phi is the full outer cone in radians; GL's cutoff is the half-angle in
                    // degrees, limited to 0..90. Example: Phi 1.0 gives 28.6°.
                    float degrees = std::clamp(light.Phi * 0.5f * 57.29578f, 0.0f, 90.0f);
                    glLightf(id, GL_SPOT_CUTOFF, std::isfinite(degrees) ? degrees : 90.0f);
                    glLightf(id, GL_SPOT_EXPONENT, 0.0f);
                }
                else
                    glLightf(id, GL_SPOT_CUTOFF, 180.0f);
            }
            glEnable(id);
        }
        // Units past the enabled count are switched off, so a light disabled since the last send
        // goes dark.
        for (GLint i = used; i < maxLights; ++i)
            glDisable(GL_LIGHT0 + static_cast<GLenum>(i));
        // Lights are marked sent only when they were sent; an unlit draw leaves kDirtyLights for
        // the next lit one.
        mDirty &= ~kDirtyLights;
    }
    glMultMatrixf(&mWorld.m[0][0]);
    mMatrixMode = 0;
    mDirty &= ~kDirtyTransforms;
}

void TGlDevice::ApplyLighting(bool lit, bool colourMaterial)
{
    // GL lighting is cached as 0 or 1; −1 after ResetStates forces a call.
    if (int(lit) != mGlLighting)
    {
        if (lit)
            glEnable(GL_LIGHTING);
        else
            glDisable(GL_LIGHTING);
        mGlLighting = int(lit);
    }
    // Colour material and the material matter only while lighting is on; they stay dirty until a
    // lit draw.
    if (!lit) return;
    if (int(colourMaterial) != mGlColourMaterial)
    {
        if (colourMaterial)
            glEnable(GL_COLOR_MATERIAL);
        else
        {
            glDisable(GL_COLOR_MATERIAL);
            // Colour material wrote vertex colours into the material's diffuse: send it again.
            mDirty |= kDirtyMaterial;
        }
        mGlColourMaterial = int(colourMaterial);
    }
    if (mDirty & kDirtyMaterial)
    {
        float colour[4];
        ColourValue(mMaterial.Diffuse, colour);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
        ColourValue(mMaterial.Ambient, colour);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, colour);
        // Specular light only with the specular state on.
        if (mRenderStates[RS_SPECULARENABLE])
            ColourValue(mMaterial.Specular, colour);
        else
            colour[0] = colour[1] = colour[2] = colour[3] = 0.0f;
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, colour);
        ColourValue(mMaterial.Emissive, colour);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, colour);
        // GL takes shininess from 0 to 128. Larger values are clamped; NaN and infinity become 0.
        float power = std::isfinite(mMaterial.Power) ? std::clamp(mMaterial.Power, 0.0f, 128.0f) : 0.0f;
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, power);
        mDirty &= ~kDirtyMaterial;
    }
}

void TGlDevice::ApplySampler(uint32_t unit, TGlTextureStore* store)
{
    const uint32_t* ss = mSamplerStates[unit];
    TSamplerParams params;
    params.wrapS = AddressMode(ss[SAMP_ADDRESSU]);
    params.wrapT = AddressMode(ss[SAMP_ADDRESSV]);
    params.wrapR = AddressMode(ss[SAMP_ADDRESSW]);
    // Any filter at or above TEXF_LINEAR counts as linear, so ANISOTROPIC filters linearly.
    bool linearMag = ss[SAMP_MAGFILTER] >= TEXF_LINEAR;
    bool linearMin = ss[SAMP_MINFILTER] >= TEXF_LINEAR;
    params.mag = linearMag ? GL_LINEAR : GL_NEAREST;
    // A mip filter on a texture with one level would make it incomplete in GL (it would read black).
    if (store && store->HasMipmaps() && ss[SAMP_MIPFILTER] != TEXF_NONE)
    {
        bool linearMip = ss[SAMP_MIPFILTER] >= TEXF_LINEAR;
        if (linearMin)
            params.min = linearMip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
        else
            params.min = linearMip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    }
    else
        params.min = linearMin ? GL_LINEAR : GL_NEAREST;
    TSamplerParams& current = mGlSampler[unit];
    // Only parameters that differ from the cache are sent to the unit's sampler object.
    if (current == params) return;
    GLuint sampler = mSamplers[unit];
    if (current.wrapS != params.wrapS) gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, params.wrapS);
    if (current.wrapT != params.wrapT) gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, params.wrapT);
    if (current.wrapR != params.wrapR) gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, params.wrapR);
    if (current.mag != params.mag) gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, params.mag);
    if (current.min != params.min) gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, params.min);
    current = params;
}

void TGlDevice::ApplyUnitEnv(uint32_t unit)
{
    const uint32_t* ts = mStageStates[unit];
    TUnitEnv env;
    GLint colourMode, colourScale, alphaMode, alphaScale;
    bool colourSecond, alphaSecond;
    CombineOperation(ts[TSS_COLOROP], colourMode, colourScale, colourSecond);
    uint32_t alphaOp = ts[TSS_ALPHAOP];
    CombineOperation(alphaOp, alphaMode, alphaScale, alphaSecond);
    // For SELECTARG2 the second argument becomes GL's source 0, because GL_REPLACE reads only that
    // source.
    uint32_t colourFirst = ts[TSS_COLOROP] == TOP_SELECTARG2 ? ts[TSS_COLORARG2] : ts[TSS_COLORARG1];
    uint32_t alphaFirst = alphaOp == TOP_SELECTARG2 ? ts[TSS_ALPHAARG2] : ts[TSS_ALPHAARG1];
    // A disabled alpha operation passes the previous unit's alpha through.
    if (alphaOp == TOP_DISABLE) alphaFirst = TA_CURRENT;
    GLint* v = env.values;
    v[0] = colourMode;
    v[1] = alphaMode;
    CombineSource(colourFirst, false, v[2], v[3]);
    if (colourSecond)
        CombineSource(ts[TSS_COLORARG2], false, v[4], v[5]);
    else
        v[4] = GL_PREVIOUS, v[5] = GL_SRC_COLOR;
    CombineSource(alphaFirst, true, v[6], v[7]);
    if (alphaSecond)
        CombineSource(ts[TSS_ALPHAARG2], true, v[8], v[9]);
    else
        v[8] = GL_PREVIOUS, v[9] = GL_SRC_ALPHA;
    v[10] = colourScale;
    v[11] = alphaScale;
    v[12] = GL_COMBINE;
    // The texture factor becomes the unit's constant colour, read by TFACTOR and CONSTANT
    // arguments.
    UnpackColour(mRenderStates[RS_TEXTUREFACTOR], env.colour);
    // Skipped when GL already holds this environment. glTexEnv applies to the active unit, so the
    // caller must have selected this unit.
    if (mGlUnitEnvValid[unit] && mGlUnitEnv[unit] == env) return;
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, v[0]);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, v[1]);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, v[2]);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, v[3]);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, v[4]);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, v[5]);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, v[6]);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, v[7]);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, v[8]);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, v[9]);
    glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, v[10]);
    glTexEnvi(GL_TEXTURE_ENV, GL_ALPHA_SCALE, v[11]);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env.colour);
    mGlUnitEnv[unit] = env;
    mGlUnitEnvValid[unit] = true;
}

void TGlDevice::ApplyTextures(bool toon, int& enabledUnits)
{
    // Fixed function: stages run from 0 until the first disabled colour operation; a stage without a
    // texture acts as disabled and passes the colour it receives through unchanged. The toon program reads
    // whatever is bound on its units.
    enabledUnits = 0;
    bool active = true;
    // Only the first kDevCachedStages units are handled here.
    for (uint32_t unit = 0; unit < kDevCachedStages; ++unit)
    {
        // Once a stage's colour operation is DISABLE, it and all later stages are off for fixed
        // function.
        if (mStageStates[unit][TSS_COLOROP] == TOP_DISABLE && !toon) active = false;
        TGlTextureStore* store = mTextures[unit] ? GlTextureStoreOf(mTextures[unit].get()) : nullptr;
        bool use = store && (active || toon);
        GLenum target = use ? store->GetTarget() : 0;
        // A unit not used now and with nothing enabled in GL needs no call.
        if (!use && mGlUnitTarget[unit] == 0) continue;
        gl.ActiveTexture(GL_TEXTURE0 + unit);
        if (use)
        {
            store->Bind();
            // When the texture sampled is also the current render target's store, the store is
            // marked rendered into.
            if (mRenderTarget->GetStore() == store) store->MarkRenderedInto();
            ApplySampler(unit, store);
            if (!toon) ApplyUnitEnv(unit);
            // enabledUnits ends one past the highest unit with a texture in use; units below it
            // may be unused.
            enabledUnits = static_cast<int>(unit) + 1;
        }
        if (target != mGlUnitTarget[unit])
        {
            if (mGlUnitTarget[unit]) glDisable(mGlUnitTarget[unit]);
            // Under the toon program no fixed-function texture target is enabled, and the cache
            // records 0.
            if (target && !toon) glEnable(target);
            mGlUnitTarget[unit] = toon ? 0 : target;
        }
    }
    gl.ActiveTexture(GL_TEXTURE0);
}

bool TGlDevice::GetLayout(TLayout& layout) const
{
    layout = TLayout();
    // Only stream 0 counts. A FLOAT4 position gives 4 components, any other type 3. Colour and
    // texture coordinates take usage index 0 only. Success needs a position.
    if (mUseDeclaration)
    {
        const auto* declaration = static_cast<const TGlVertexDeclaration*>(mDeclaration.get());
        for (const TDevVertexElement& element : declaration->elements)
        {
            if (element.stream != 0) continue;
            switch (element.usage)
            {
            case DECLUSAGE_POSITION:
                layout.positionOffset = element.offset;
                layout.positionSize = element.type == DECLTYPE_FLOAT4 ? 4 : 3;
                break;
            case DECLUSAGE_NORMAL:
                layout.normalOffset = element.offset;
                break;
            case DECLUSAGE_COLOR:
                if (element.usageIndex == 0) layout.colourOffset = element.offset;
                break;
            case DECLUSAGE_TEXCOORD:
                if (element.usageIndex == 0) layout.uvOffset = element.offset;
                break;
            default:
                break;
            }
        }
        return layout.positionOffset >= 0;
    }
    // Example: FVF_XYZ_NORMAL_TEX1 gives position 0, normal 12 and uv 24. FVF_XYZRHW_DIFFUSE_TEX1
    // gives position 0 (four floats), colour 16 and uv 20.
    int offset = 0;
    if (mFvf & FVF_XYZRHW)
    {
        layout.pretransformed = true;
        layout.positionSize = 4;
        layout.positionOffset = 0;
        offset = 16;
    }
    else if (mFvf & FVF_XYZ)
    {
        layout.positionOffset = 0;
        offset = 12;
    }
    else
        return false;
    if (mFvf & FVF_NORMAL)
    {
        layout.normalOffset = offset;
        offset += 12;
    }
    if (mFvf & FVF_DIFFUSE)
    {
        layout.colourOffset = offset;
        offset += 4;
    }
    // Specular is stepped over but never read.
    if (mFvf & FVF_SPECULAR) offset += 4;
    // Bits 8 to 11 count the texture coordinate sets; only the first set is used.
    if (((mFvf >> 8) & 0xF) > 0) layout.uvOffset = offset;
    return true;
}

bool TGlDevice::UsesToonProgram()
{
    // Both toon shaders must be set. A failed compile is logged once, and draws use fixed function
    // from then on.
    if (!mVertexShader || !mPixelShader) return false;
    // Compiled when first drawn with: most programs never shade in toon, and compiling costs start-up.
    if (!mToon.IsCreated() && !mToonFailed && !mToon.Create(gl))
    {
        mToonFailed = true;
        LogLine(str("GL device: toon program: ") + mToon.GetError().c_str());
    }
    return mToon.IsCreated();
}

void TGlDevice::ApplyToonProgram()
{
    float vertex[TGlToonProgram::kVertexConstants][4];
    // Copies the first kVertexConstants vertex constants and the pixel constants from
    // kFirstPixelConstant on. The half-pixel shift is the same one the fixed-function projection
    // gets.
    std::memcpy(vertex, mVertexConstants, sizeof(vertex));
    float pixel[TGlToonProgram::kPixelConstants][4];
    std::memcpy(pixel, mPixelConstants[TGlToonProgram::kFirstPixelConstant], sizeof(pixel));
    float shiftX = mViewport.Width ? 1.0f / float(mViewport.Width) : 0.0f;
    float shiftY = mViewport.Height ? 1.0f / float(mViewport.Height) : 0.0f;
    mToon.Use(gl, vertex, pixel, shiftX, shiftY);
}

void TGlDevice::SetClientArrays(const TLayout& layout, size_t base, uint32_t stride, int textureUnits)
{
    // Offsets into the bound vertex buffer, in GL's pointer arguments.
    auto at = [base](int offset) { return reinterpret_cast<const void*>(base + size_t(offset)); };
    GLsizei glStride = static_cast<GLsizei>(stride);
    uint32_t wanted = kArrayVertex;
    glVertexPointer(layout.positionSize, GL_FLOAT, glStride, at(layout.positionOffset));
    if (layout.normalOffset >= 0)
    {
        wanted |= kArrayNormal;
        glNormalPointer(GL_FLOAT, glStride, at(layout.normalOffset));
    }
    if (layout.colourOffset >= 0)
    {
        wanted |= kArrayColour;
        // Colours are the bytes B, G, R, A in memory (0xAARRGGBB stored little-endian), which
        // GL_BGRA reads.
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, glStride, at(layout.colourOffset));
    }
    else
        // Vertices without a colour are white.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (layout.uvOffset >= 0)
    {
        // Every stage reads the one coordinate set the vertices carry.
        for (int unit = 0; unit < std::max(textureUnits, 1); ++unit)
        {
            wanted |= kArrayTexture0 << unit;
            gl.ClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glTexCoordPointer(2, GL_FLOAT, glStride, at(layout.uvOffset));
        }
    }
    // Only arrays whose enabled state changes are toggled; units at or past textureUnits are
    // disabled.
    uint32_t changed = wanted ^ mGlClientArrays;
    auto toggle = [&](uint32_t bit, GLenum array)
    {
        if (changed & bit)
        {
            if (wanted & bit)
                glEnableClientState(array);
            else
                glDisableClientState(array);
        }
    };
    toggle(kArrayVertex, GL_VERTEX_ARRAY);
    toggle(kArrayNormal, GL_NORMAL_ARRAY);
    toggle(kArrayColour, GL_COLOR_ARRAY);
    for (uint32_t unit = 0; unit < kDevMaxTextureStages; ++unit)
    {
        uint32_t bit = kArrayTexture0 << unit;
        if (changed & bit)
        {
            gl.ClientActiveTexture(GL_TEXTURE0 + unit);
            if (wanted & bit)
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            else
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    gl.ClientActiveTexture(GL_TEXTURE0);
    mGlClientArrays = wanted;
}

bool TGlDevice::MakeStreamStorage(TStream& stream, size_t bytes)
{
    // A ring never shrinks: what once was needed comes again.
    size_t size = std::max(kMinStreamBytes, stream.size);
    while (size < bytes)
        size *= 2;
    // The old buffer, its fences and its mapping are dropped before the new one is made.
    ReleaseStream(stream);
    // A persistent, coherent mapping lets the CPU write while the buffer is in use, with no
    // unmapping or flushing per draw.
    const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    gl.GenBuffers(1, &stream.name);
    gl.BindBuffer(stream.target, stream.name);
    gl.BufferStorage(stream.target, GLsizeiptr(size), nullptr, flags);
    stream.mapped = static_cast<uint8_t*>(gl.MapBufferRange(stream.target, 0, GLsizeiptr(size), flags));
    if (!stream.mapped)
    {
        ReleaseStream(stream);
        return false;
    }
    stream.size = size;
    stream.used = 0;
    // −1: no quarter has been written since the last fence.
    stream.pendingFrom = -1;
    return true;
}

void TGlDevice::ReleaseStream(TStream& stream)
{
    // Each quarter's fence is dropped; a fence shared by several quarters is deleted with the last
    // of them.
    for (int q = 0; q < kStreamQuarters; ++q)
        DropStreamFence(stream, q);
    if (stream.name != 0)
    {
        // Draws still queued keep the storage alive; deleting unmaps it.
        gl.DeleteBuffers(1, &stream.name);
        stream.name = 0;
    }
    stream.mapped = nullptr;
    stream.size = stream.used = 0;
    stream.pendingFrom = -1;
}

void TGlDevice::DropStreamFence(TStream& stream, int quarter)
{
    GLsync fence = stream.fences[quarter];
    if (!fence) return;
    stream.fences[quarter] = nullptr;
    // One fence may guard several quarters.
    for (GLsync other : stream.fences)
        if (other == fence) return;
    gl.DeleteSync(fence);
}

void TGlDevice::FenceStream(TStream& stream, int below)
{
    // Fences the quarters from pendingFrom up to below − 1, which were written since the last
    // fence. Example: pendingFrom 1 and below 3 put one fence on quarters 1 and 2. Nothing
    // pending, or nothing below, means no fence.
    if (stream.pendingFrom < 0 || stream.pendingFrom >= below) return;
    GLsync fence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    for (int q = stream.pendingFrom; q < below; ++q)
        stream.fences[q] = fence;
    stream.pendingFrom = -1;
}

// Returns where the next bytes go in a ring and their offset, after making sure no queued draw
// still reads that space: it fences finished writes, then waits on or outgrows busy quarters. The
// data must be written before the draw that reads it is sent.
uint8_t* TGlDevice::MapStream(TStream& stream, size_t bytes, size_t least, size_t& offset)
{
    // A ring released earlier, or never made, is made on first use.
    if (!stream.mapped && !MakeStreamStorage(stream, least + bytes)) return nullptr;
    // Bound for every draw: devices may share one context.
    gl.BindBuffer(stream.target, stream.name);
    // Writes start 16-byte aligned and never before least, so a vertex range sits at an offset at
    // least its own first byte, as SetClientArrays needs. Example: used 100, least 0 gives at =
    // 112.
    size_t at = std::max((stream.used + 15) & ~size_t(15), least);
    // Written as a subtraction so at + bytes cannot overflow.
    const bool wraps = bytes > stream.size || at > stream.size - bytes;
    if (wraps)
    {
        // Every draw that read the lap so far has been sent: a fence after them guards the lap.
        FenceStream(stream, kStreamQuarters);
        at = least;
        // Even from least the data does not fit: a larger ring is made.
        if (bytes > stream.size || at > stream.size - bytes)
        {
            if (!MakeStreamStorage(stream, least + bytes)) return nullptr;
            gl.BindBuffer(stream.target, stream.name);
        }
    }
    size_t quarter = stream.size / kStreamQuarters;
    int first = int(at / quarter);
    // Example: a 4 MiB ring has 1 MiB quarters, so a 1.5 MiB write at 0.5 MiB covers quarters 0
    // and 1. The min keeps the last quarter index at 3.
    int last = std::min(int((at + bytes - 1) / quarter), kStreamQuarters - 1);
    // Quarters before the one this write starts in are read by no draw still to be sent.
    if (!wraps) FenceStream(stream, first);
    for (int q = first; q <= last; ++q)
    {
        GLsync fence = stream.fences[q];
        if (!fence) continue;
        // Polls without waiting.
        GLenum state = gl.ClientWaitSync(fence, 0, 0);
        const size_t frame = std::max(stream.frameBytes + bytes, stream.lastFrameBytes);
        // A busy quarter grows the ring instead of waiting, up to kMaxStreamBytes and while the
        // ring holds less than three frames' worth. Example: a 4 MiB ring and a 2 MiB last frame
        // give 6 MiB > 4 MiB, so the ring grows to 8 MiB.
        if (state == GL_TIMEOUT_EXPIRED && stream.size < kMaxStreamBytes && stream.size < 3 * frame)
        {
            // Still in use: a larger ring instead of a wait. The old one lives on until its draws ran.
            if (!MakeStreamStorage(stream, std::max(stream.size * 2, least + bytes))) return nullptr;
            gl.BindBuffer(stream.target, stream.name);
            // The new ring is empty and unfenced, so writing starts at least and the loop ends.
            at = least;
            quarter = stream.size / kStreamQuarters;
            first = int(at / quarter);
            last = std::min(int((at + bytes - 1) / quarter), kStreamQuarters - 1);
            break;
        }
        // Otherwise waits, flushing queued commands, one second at a time, until the GPU passes
        // the fence.
        while (state == GL_TIMEOUT_EXPIRED)
            state = gl.ClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, uint64_t(1000000000));
        DropStreamFence(stream, q);
    }
    // The first quarter written since the last fence is remembered for FenceStream.
    if (stream.pendingFrom < 0) stream.pendingFrom = first;
    stream.used = at + bytes;
    stream.frameBytes += bytes;
    offset = at;
    return stream.mapped + at;
}

// ------------------------------------------------------------------------------------------------
// Draws

TDevResult TGlDevice::DrawPrimitiveUP(TDevPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                      uint32_t stride)
{
    return Draw(type, primitiveCount, nullptr, false, 0, 0, vertices, stride);
}

TDevResult TGlDevice::DrawIndexedPrimitiveUP(TDevPrimitiveType type, uint32_t minVertexIndex,
                                             uint32_t numVertices, uint32_t primitiveCount,
                                             const void* indices, TDevIndexFormat indexFormat,
                                             const void* vertices, uint32_t stride)
{
    // Indexed draws need indices of 16 or 32 bits.
    if (!indices || (indexFormat != INDEX_16 && indexFormat != INDEX_32)) return DEVERR_INVALIDCALL;
    return Draw(type, primitiveCount, indices, indexFormat == INDEX_32, minVertexIndex, numVertices, vertices,
                stride);
}

TDevResult TGlDevice::Draw(TDevPrimitiveType type, uint32_t primitiveCount, const void* indices,
                           bool indices32, uint32_t minVertexIndex, uint32_t numVertices,
                           const void* vertices, uint32_t stride)
{
    // A draw failure set for testing is returned before any check.
    if (TDevResult failure = TakeDrawFailure(); failure != DEV_OK) return failure;
    GLenum mode = PrimitiveMode(type);
    uint64_t count = VertexCount(type, primitiveCount);
    // No vertices, zero stride, an unknown type or drawing outside a scene fail. Zero primitives
    // and an armed simulated loss succeed without drawing.
    if (!vertices || stride == 0 || mode == 0 || !mInScene) return DEVERR_INVALIDCALL;
    if (primitiveCount == 0 || IsSimulatedLossArmed()) return DEV_OK;
    if (!mShared->CanCallGl()) return DEVERR_INVALIDCALL;
    TLayout layout;
    bool toon = UsesToonProgram();
    if (!GetLayout(layout)) return DEVERR_INVALIDCALL;
    // The toon program transforms positions itself, so under it no layout counts as
    // pretransformed.
    if (toon) layout.pretransformed = false;
    // Each vertex must hold its position and, when present, its two uv floats. Example: a
    // four-float position at offset 0 needs a stride of at least 16.
    if (uint64_t(stride) < uint64_t(layout.positionOffset) + layout.positionSize * 4u ||
        (layout.uvOffset >= 0 && stride < uint32_t(layout.uvOffset) + 8u))
        return DEVERR_INVALIDCALL;

    // The vertices GL may read: all of them for plain draws; for indexed draws the indices must stay in the
    // range the caller gave, which is checked here so that GL never reads past the caller's memory.
    uint64_t vertexEnd = count;
    if (indices)
    {
        // Indexed draws may read only the caller's vertices from minVertexIndex to minVertexIndex
        // + numVertices − 1.
        vertexEnd = uint64_t(minVertexIndex) + numVertices;
        uint32_t low = UINT32_MAX, high = 0;
        if (indices32)
            IndexRange<uint32_t>(indices, count, low, high);
        else
            IndexRange<uint16_t>(indices, count, low, high);
        // Example: minVertexIndex 10 and numVertices 5 allow indices 10 to 14; an index of 15
        // fails.
        if (low < minVertexIndex || high >= vertexEnd) return DEVERR_INVALIDCALL;
    }
    // GL counts are signed 32-bit, and vertexEnd × stride must fit as well.
    if (count > uint64_t(INT32_MAX) || vertexEnd > uint64_t(INT32_MAX) / stride) return DEVERR_INVALIDCALL;

    if (!ApplyFramebuffer()) return DEVERR_INVALIDCALL;
    ApplyDiscard();
    // An unindexed four-vertex fan is tried as a clear first. FillAsClear returns true both when
    // it cleared and when the draw would change nothing.
    if (!indices && !toon && type == PT_TRIANGLEFAN && count == 4 &&
        FillAsClear(layout, static_cast<const uint8_t*>(vertices), stride))
        return DEV_OK;
    ApplyRenderStates();
    ApplyViewportAndScissor(layout.pretransformed,
                            mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN);
    // Lighting needs fixed function, transformed vertices, RS_LIGHTING and normals.
    bool lit = !toon && !layout.pretransformed && mRenderStates[RS_LIGHTING] && layout.normalOffset >= 0;
    ApplyTransformsAndLights(layout.pretransformed || toon, lit);
    // Vertex colours drive the material only when lit, present in the layout and allowed by
    // RS_COLORVERTEX.
    ApplyLighting(lit, lit && layout.colourOffset >= 0 && mRenderStates[RS_COLORVERTEX]);
    int textureUnits = 0;
    ApplyTextures(toon, textureUnits);
    // The stages group is cleared even for units past kDevCachedStages, which ApplyTextures does
    // not handle.
    mDirty &= ~kDirtyStages;
    if (toon)
    {
        ApplyToonProgram();
        mGlProgram = 1;
        // The toon program reads one coordinate array.
        textureUnits = 1;
    }
    else if (mGlProgram != 0)
    {
        gl.UseProgram(0);
        mGlProgram = 0;
    }

    // Only the vertices the draw can reach are sent, at the same offsets from the buffer's start.
    const uint8_t* source = static_cast<const uint8_t*>(vertices);
    const size_t firstByte = size_t(indices ? minVertexIndex : 0) * stride;
    // Example: indexed, minVertexIndex 10, numVertices 5, stride 24: bytes 240 to 360 are copied,
    // 120 bytes.
    const size_t vertexBytes = size_t(vertexEnd) * stride - firstByte;
    size_t vertexOffset = 0;
    uint8_t* mapped = MapStream(mVertexStream, vertexBytes, firstByte, vertexOffset);
    if (!mapped) return DEVERR_OUTOFVIDEOMEMORY;
    std::memcpy(mapped, source + firstByte, vertexBytes);
    if (layout.pretransformed)
    {
        // Target pixels to clip space, with w = 1 / rhw so that GL interpolates as the device does, and the
        // half-pixel shift of GL's pixel centres.
        uint32_t targetWidth = 0, targetHeight = 0;
        TargetSize(targetWidth, targetHeight);
        float sx = targetWidth ? 2.0f / float(targetWidth) : 0.0f;
        float sy = targetHeight ? 2.0f / float(targetHeight) : 0.0f;
        for (size_t at = 0; at < vertexBytes; at += stride)
        {
            float p[4];
            std::memcpy(p, source + firstByte + at, sizeof(p));
            // w is 1 / rhw; a zero or non-finite rhw falls back to 1.
            float w = (p[3] != 0.0f && std::isfinite(p[3])) ? 1.0f / p[3] : 1.0f;
            // Example on an 800-wide target with rhw 1: x 0 becomes 0.5 × 2/800 − 1 = −0.99875,
            // the centre of the first pixel column in clip space.
            float out[4] = {((p[0] + 0.5f) * sx - 1.0f) * w, ((p[1] + 0.5f) * sy - 1.0f) * w, p[2] * w, w};
            std::memcpy(mapped + at, out, sizeof(out));
        }
    }
    // Arrays point at the copied vertices in the vertex ring.
    SetClientArrays(layout, vertexOffset - firstByte, stride, textureUnits);
    if (indices)
    {
        const size_t indexBytes = size_t(count) * (indices32 ? 4 : 2);
        size_t indexOffset = 0;
        // Indices are copied whole into the index ring, and GL reads them at indexOffset.
        uint8_t* indexMap = MapStream(mIndexStream, indexBytes, 0, indexOffset);
        if (!indexMap) return DEVERR_OUTOFVIDEOMEMORY;
        std::memcpy(indexMap, indices, indexBytes);
        // The index range tells GL which vertices the indices reach, as checked above.
        gl.DrawRangeElements(mode, minVertexIndex, GLuint(vertexEnd - 1), static_cast<GLsizei>(count),
                             indices32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(indexOffset)));
    }
    else
        glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    // A texture target is marked rendered into after each draw.
    if (mRenderTarget->GetKind() == TGlSurface::TKind::TextureLevel)
        mRenderTarget->GetStore()->MarkRenderedInto();
    return DEV_OK;
}

bool TGlDevice::FillAsClear(const TLayout& layout, const uint8_t* vertices, uint32_t stride)
{
    // A screen-aligned rectangle of one colour that replaces what is under it, drawn untextured and
    // unlit, lights the same pixels with the same value as a clear of its rectangle; llvmpipe clears
    // tiles many times faster than it shades them.
    const uint32_t* rs = mRenderStates;
    // Shaders, a missing colour, lighting, textures, non-solid fill and depth use all make a
    // rectangle draw differ from a clear, so each refuses.
    if (mVertexShader || mPixelShader || layout.colourOffset < 0) return false;
    if (!layout.pretransformed && rs[RS_LIGHTING] && layout.normalOffset >= 0) return false;
    for (const auto& texture : mTextures)
        if (texture) return false;
    if (rs[RS_FILLMODE] != FILL_SOLID) return false;
    // A clear ignores depth, so depth test or depth writes must be inactive.
    if (mDepthStencil && (rs[RS_ZENABLE] || rs[RS_ZWRITEENABLE])) return false;
    const bool blend = rs[RS_ALPHABLENDENABLE] != 0;
    const bool separate = rs[RS_SEPARATEALPHABLENDENABLE] != 0;
    const int colour = BlendReplaces(blend, rs[RS_BLENDOP], rs[RS_SRCBLEND], rs[RS_DESTBLEND]);
    const int alpha = BlendReplaces(blend, rs[RS_BLENDOP], separate ? rs[RS_SRCBLENDALPHA] : rs[RS_SRCBLEND],
                                    separate ? rs[RS_DESTBLENDALPHA] : rs[RS_DESTBLEND]);
    // Blending must either replace or keep each of colour and alpha.
    if (colour < 0 || alpha < 0) return false;

    uint32_t argb = 0;
    double x[4], y[4];
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t* vertex = vertices + size_t(i) * stride;
        uint32_t value;
        std::memcpy(&value, vertex + layout.colourOffset, 4);
        // All four vertex colours must be the same.
        if (i > 0 && value != argb) return false;
        argb = value;
        float p[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        std::memcpy(p, vertex + layout.positionOffset, size_t(layout.positionSize) * 4);
        if (layout.pretransformed)
        {
            // Pretransformed z must lie in 0..1 and rhw be positive, or clipping could cut the
            // rectangle.
            if (!(p[2] >= 0.0f && p[2] <= 1.0f && p[3] > 0.0f)) return false;
            x[i] = p[0];
            y[i] = p[1];
            continue;
        }
        // Through world, view and projection (row vectors), then the viewport.
        double v[4] = {p[0], p[1], p[2], 1.0};
        for (const TDevMatrix* matrix : {&mWorld, &mView, &mProjection})
        {
            double out[4] = {};
            for (int column = 0; column < 4; ++column)
                for (int row = 0; row < 4; ++row)
                    out[column] += v[row] * double(matrix->m[row][column]);
            std::memcpy(v, out, sizeof(v));
        }
        // Vertices behind the eye or outside the depth range refuse, since clipping would cut the
        // rectangle.
        if (!(v[3] > 0.0 && v[2] >= 0.0 && v[2] <= v[3])) return false;
        // Example: viewport 0, 0, 800×600 with clip x and y 0 gives pixel 400, 300.
        x[i] = double(mViewport.X) + (v[0] / v[3] + 1.0) * double(mViewport.Width) / 2.0;
        y[i] = double(mViewport.Y) + (1.0 - v[1] / v[3]) * double(mViewport.Height) / 2.0;
    }
    // The corners in order around an axis-aligned rectangle.
    for (int i = 0; i < 4; ++i)
    {
        const int j = (i + 1) % 4;
        // Consecutive corners must differ in exactly one of x and y; a diagonal step or a repeated
        // corner refuses.
        if ((x[i] == x[j]) == (y[i] == y[j])) return false;
    }
    // Any three corners of an axis-aligned rectangle already hold both extremes on each axis.
    const int32_t left = FirstPixelFrom(std::min({x[0], x[1], x[2]}));
    const int32_t right = FirstPixelFrom(std::max({x[0], x[1], x[2]}));
    const int32_t top = FirstPixelFrom(std::min({y[0], y[1], y[2]}));
    const int32_t bottom = FirstPixelFrom(std::max({y[0], y[1], y[2]}));
    if (left == INT32_MIN || right == INT32_MIN || top == INT32_MIN || bottom == INT32_MIN) return false;

    // Clockwise on the screen (y down) when positive; both triangles of the fan turn the same way.
    const double turn = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    // A culled rectangle draws nothing, so the draw is done.
    if ((rs[RS_CULLMODE] == CULL_CW && turn > 0) || (rs[RS_CULLMODE] == CULL_CCW && turn < 0)) return true;
    // A colour that fails the alpha test draws nothing.
    if (rs[RS_ALPHATESTENABLE] && !AlphaPasses(rs[RS_ALPHAFUNC], argb >> 24, rs[RS_ALPHAREF] & 0xFF))
        return true;
    // Channels that blending keeps are left out of the mask. Example: colour replaced, alpha kept
    // and write mask 0xF give 0x7.
    const uint32_t mask = rs[RS_COLORWRITEENABLE] & ((colour ? 7u : 0u) | (alpha ? 8u : 0u));
    uint32_t targetWidth = 0, targetHeight = 0;
    TargetSize(targetWidth, targetHeight);
    // The rectangle is cut to the viewport and to the target, in 64 bits so the sums cannot
    // overflow.
    int64_t area[4] = {
        std::max<int64_t>({left, int64_t(mViewport.X), 0}), std::max<int64_t>({top, int64_t(mViewport.Y), 0}),
        std::min<int64_t>({right, int64_t(mViewport.X) + mViewport.Width, int64_t(targetWidth)}),
        std::min<int64_t>({bottom, int64_t(mViewport.Y) + mViewport.Height, int64_t(targetHeight)})};
    if (rs[RS_SCISSORTESTENABLE])
    {
        area[0] = std::max<int64_t>(area[0], mScissor.left);
        area[1] = std::max<int64_t>(area[1], mScissor.top);
        area[2] = std::min<int64_t>(area[2], mScissor.right);
        area[3] = std::min<int64_t>(area[3], mScissor.bottom);
    }
    // Nothing visible would change: done without a GL call.
    if (mask == 0 || area[2] <= area[0] || area[3] <= area[1]) return true;

    float rgba[4];
    UnpackColour(argb, rgba);
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    glColorMask((mask & 1) ? GL_TRUE : GL_FALSE, (mask & 2) ? GL_TRUE : GL_FALSE,
                (mask & 4) ? GL_TRUE : GL_FALSE, (mask & 8) ? GL_TRUE : GL_FALSE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(area[0]), GlRow(area[1], area[3] - area[1]), GLsizei(area[2] - area[0]),
              GLsizei(area[3] - area[1]));
    glClear(GL_COLOR_BUFFER_BIT);
    mGlScissorOn = true;
    mGlScissor[0] = -1;
    // The clear changed GL's scissor and colour mask; the next draw sends its own.
    mDirty |= kDirtyViewport | kDirtyColourMask;
    if (mRenderTarget->GetKind() == TGlSurface::TKind::TextureLevel)
        mRenderTarget->GetStore()->MarkRenderedInto();
    return true;
}

// ------------------------------------------------------------------------------------------------
// Resources

TDevResult TGlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                    TDevFormat format, TDevPool pool, TDeviceTexturePtr& texture)
{
    texture.reset();
    // A creation failure set for testing is returned first.
    if (TDevResult failure = DEV_OK; TakeCreateTextureFailure(failure)) return failure;
    const TGlFormat* glFormat = TGlFormat::Find(format);
    // Unknown formats, zero sizes and sizes past the device limits are refused.
    if (!glFormat || width == 0 || height == 0 || width > Caps().maxTextureWidth ||
        height > Caps().maxTextureHeight)
        return DEVERR_INVALIDCALL;
    bool renderTarget = (usage & USAGE_RENDERTARGET) != 0;
    // Render targets need a renderable format and a context that may be called, since they are
    // made in GL at once.
    if (renderTarget && (!glFormat->renderable || !mShared->CanCallGl())) return DEVERR_INVALIDCALL;
    std::shared_ptr<TGlTexture> made;
    try
    {
        // A bad_alloc while constructing the texture is reported as out of video memory.
        made = std::make_shared<TGlTexture>(mShared, width, height, levels, usage, glFormat, pool);
    }
    catch (const std::bad_alloc&)
    {
        return DEVERR_OUTOFVIDEOMEMORY;
    }
    if (renderTarget)
    {
        // Render targets exist in GL from the start (they are drawn into, never uploaded).
        gl.ActiveTexture(GL_TEXTURE0);
        // Unit 0 is made active because making the name may bind the texture.
        made->GetStore().GetName();
    }
    texture = made;
    return DEV_OK;
}

TDevResult TGlDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, TDevFormat format,
                                        TDevPool pool, TDeviceCubeTexturePtr& texture)
{
    texture.reset();
    const TGlFormat* glFormat = TGlFormat::Find(format);
    // Cube render targets are refused; the edge is bounded by maxTextureWidth.
    if (!glFormat || edge == 0 || edge > Caps().maxTextureWidth || (usage & USAGE_RENDERTARGET) != 0)
        return DEVERR_INVALIDCALL;
    try
    {
        texture = std::make_shared<TGlCubeTexture>(mShared, edge, levels, usage, glFormat, pool);
    }
    catch (const std::bad_alloc&)
    {
        return DEVERR_OUTOFVIDEOMEMORY;
    }
    return DEV_OK;
}

TDevResult TGlDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, TDevFormat format,
                                                TDevMultisample multisample, uint32_t, bool,
                                                TDeviceSurfacePtr& surface)
{
    surface.reset();
    // Only unmultisampled depth formats are made. The quality and discard arguments are ignored.
    if (!DevIsDepthFormat(format) || multisample != MULTISAMPLE_NONE || width == 0 || height == 0)
        return DEVERR_INVALIDCALL;
    auto made = TGlSurface::ForRenderbuffer(mShared, TGlSurface::TKind::DepthStencil, width, height, format);
    if (!made) return DEVERR_OUTOFVIDEOMEMORY;
    surface = made;
    return DEV_OK;
}

TDevResult TGlDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, TDevFormat format,
                                                  TDevPool pool, TDeviceSurfacePtr& surface)
{
    surface.reset();
    const TGlFormat* glFormat = TGlFormat::Find(format);
    // Only system-memory and scratch pools, up to 16384 per side.
    if (!glFormat || width == 0 || height == 0 || (pool != POOL_SYSTEMMEM && pool != POOL_SCRATCH) ||
        width > 16384 || height > 16384)
        return DEVERR_INVALIDCALL;
    try
    {
        surface = TGlSurface::ForSystemMemory(width, height, glFormat, pool);
    }
    catch (const std::bad_alloc&)
    {
        return DEVERR_OUTOFVIDEOMEMORY;
    }
    return DEV_OK;
}

TDevResult TGlDevice::GetRenderTarget(uint32_t index, TDeviceSurfacePtr& surface)
{
    surface.reset();
    // Only target index 0 exists.
    if (index != 0) return DEVERR_INVALIDCALL;
    surface = mRenderTarget;
    return DEV_OK;
}

TDevResult TGlDevice::SetRenderTarget(uint32_t index, const TDeviceSurfacePtr& surface)
{
    auto target = std::dynamic_pointer_cast<TGlSurface>(surface);
    // Only the back buffer or a texture level made as a render target is taken. Viewport and
    // scissor then cover it whole, and matrices reload, because the half-pixel shift depends on
    // the viewport size.
    if (index != 0 || !target || !target->IsRenderTarget() ||
        (target->GetKind() != TGlSurface::TKind::BackBuffer &&
         target->GetKind() != TGlSurface::TKind::TextureLevel))
        return DEVERR_INVALIDCALL;
    mRenderTarget = target;
    mFramebufferDirty = true;
    mViewport = TDevViewport{0, 0, target->GetWidth(), target->GetHeight(), 0.0f, 1.0f};
    mScissor = TDevRect{0, 0, int32_t(target->GetWidth()), int32_t(target->GetHeight())};
    mDirty |= kDirtyViewport | kDirtyTransforms;
    mMatrixMode = -1;
    return DEV_OK;
}

TDevResult TGlDevice::GetDepthStencilSurface(TDeviceSurfacePtr& surface)
{
    surface = mDepthStencil;
    // Without a depth surface, the out-pointer is set to null and DEVERR_NOTFOUND is returned.
    return mDepthStencil ? DEV_OK : DEVERR_NOTFOUND;
}

TDevResult TGlDevice::SetDepthStencilSurface(const TDeviceSurfacePtr& surface)
{
    auto depth = std::dynamic_pointer_cast<TGlSurface>(surface);
    // Null detaches depth; depth test and writes go off at the next draw.
    if (surface && (!depth || depth->GetKind() != TGlSurface::TKind::DepthStencil)) return DEVERR_INVALIDCALL;
    mDepthStencil = depth;
    mFramebufferDirty = true;
    return DEV_OK;
}

TDevResult TGlDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, TDevBackBufferType,
                                    TDeviceSurfacePtr& surface)
{
    surface.reset();
    // One swap chain with one back buffer.
    if (swapChain != 0 || index != 0) return DEVERR_INVALIDCALL;
    surface = mBackBuffer;
    return DEV_OK;
}

TDevResult TGlDevice::GetRenderTargetData(const TDeviceSurfacePtr& renderTarget,
                                          const TDeviceSurfacePtr& destination)
{
    auto source = std::dynamic_pointer_cast<TGlSurface>(renderTarget);
    auto target = std::dynamic_pointer_cast<TGlSurface>(destination);
    // The destination must be an unlocked system-memory surface of the same size and format as the
    // render target.
    if (!source || !target || !source->IsRenderTarget() ||
        target->GetKind() != TGlSurface::TKind::SystemMemory || source->GetWidth() != target->GetWidth() ||
        source->GetHeight() != target->GetHeight() || source->GetFormat() != target->GetFormat() ||
        target->IsLocked())
        return DEVERR_INVALIDCALL;
    const TGlFormat* format = TGlFormat::Find(source->GetFormat());
    // Read-back is a GL call: only the drawing thread may make it.
    if (!format || format->expand || !mShared->CanCallGl()) return DEVERR_INVALIDCALL;
    bool ok = AttachForRead(source.get());
    if (ok)
    {
        glReadPixels(0, 0, GLsizei(source->GetWidth()), GLsizei(source->GetHeight()), format->pixelFormat,
                     format->pixelType, target->GetMemory());
        // The window's rows come bottom-up and are turned over.
        if (source == mBackBuffer && mBackBufferInWindow)
            FlipRows(target->GetMemory(), size_t(source->GetWidth()) * format->bytesPerPixel,
                     source->GetHeight());
    }
    // The draw binding is restored even after a failed attach.
    RestoreFramebufferBinding();
    return ok ? DEV_OK : DEVERR_INVALIDCALL;
}

bool TGlDevice::ReadSurface(const TDeviceSurfacePtr& surface, TPixelImage& image)
{
    auto source = std::dynamic_pointer_cast<TGlSurface>(surface);
    image = TPixelImage();
    // Depth surfaces cannot be read, and no read happens where GL may not be called.
    if (!source || !mShared->CanCallGl() || source->GetKind() == TGlSurface::TKind::DepthStencil)
        return false;
    image = TPixelImage(int(source->GetWidth()), int(source->GetHeight()));
    if (source->GetKind() == TGlSurface::TKind::SystemMemory)
    {
        const TGlFormat* format = TGlFormat::Find(source->GetFormat());
        // System-memory surfaces are converted on the CPU from B, G, R, A bytes to R, G, B, A.
        // Only 4-byte BGRA formats are read, with alpha set to 255 when the format stores none
        // (GL_RGB8).
        if (!format || format->bytesPerPixel != 4 || format->pixelFormat != GL_BGRA) return false;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                const uint8_t* p = source->GetMemory() + size_t(y) * source->GetPitch() + size_t(x) * 4;
                uint8_t* q = image.At(x, y);
                q[0] = p[2];
                q[1] = p[1];
                q[2] = p[0];
                q[3] = format->internalFormat == GL_RGB8 ? 255 : p[3];
            }
        return true;
    }
    bool ok = AttachForRead(source.get());
    if (ok)
    {
        glReadPixels(0, 0, image.GetWidth(), image.GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, image.GetPixels());
        if (source == mBackBuffer && mBackBufferInWindow)
            FlipRows(image.GetPixels(), size_t(image.GetWidth()) * 4, uint32_t(image.GetHeight()));
    }
    RestoreFramebufferBinding();
    // A failed read leaves an empty image.
    if (!ok) image = TPixelImage();
    return ok;
}

bool TGlDevice::ReadBackBuffer(TPixelImage& image)
{
    return ReadSurface(mBackBuffer, image);
}

bool TGlDevice::SaveSurfacePng(const TDeviceSurfacePtr& surface, const std::string& path, bool withAlpha)
{
    TPixelImage image;
    return ReadSurface(surface, image) && image.SavePng(path, withAlpha);
}

// ------------------------------------------------------------------------------------------------
// Cursor, queries, hooks

void TGlDevice::SetPresentPicture(const TRect& picture)
{
    mPresentPicture = picture;
    // Rechecked at once only when GL may be called; otherwise Present rechecks it.
    if (mShared->CanCallGl()) ChooseBackBufferPlace();
}

TPresentMapping TGlDevice::GetPresentMapping() const
{
    const TRect whole(0, 0, int32_t(mBackBuffer->GetWidth()), int32_t(mBackBuffer->GetHeight()));
    TRect picture = mPresentPicture;
    // An empty picture, or one reaching outside the back buffer, falls back to the whole back
    // buffer. Example: back buffer 800×600 and picture 0, 0, 900, 600 give the whole 800×600.
    if (picture.IsEmpty() || TRect::Intersect(picture, whole) != picture) picture = whole;
    int windowWidth = 0, windowHeight = 0, drawableWidth = 0, drawableHeight = 0;
    if (mWindow) mWindow->GetSizes(windowWidth, windowHeight, drawableWidth, drawableHeight);
    return TPresentMapping(picture, windowWidth, windowHeight, drawableWidth, drawableHeight);
}

void TGlDevice::WindowToBackBuffer(int& x, int& y) const
{
    // Without an SDL window the coordinates are left unchanged.
    if (mWindow && mWindow->GetSdlWindow()) GetPresentMapping().WindowToBackBuffer(x, y);
}

void TGlDevice::BackBufferToWindow(int& x, int& y) const
{
    if (mWindow && mWindow->GetSdlWindow()) GetPresentMapping().BackBufferToWindow(x, y);
}

TDevResult TGlDevice::SetCursorProperties(uint32_t hotX, uint32_t hotY, const TDeviceSurfacePtr& image)
{
    auto surface = std::dynamic_pointer_cast<TGlSurface>(image);
    // Only 32-bit ARGB or XRGB images, with the hot spot inside the image.
    if (!surface || (surface->GetFormat() != FMT_A8R8G8B8 && surface->GetFormat() != FMT_X8R8G8B8) ||
        hotX >= surface->GetWidth() || hotY >= surface->GetHeight())
        return DEVERR_INVALIDCALL;
    // The cursor image is cosmetic: without a window (or on the offscreen driver) nothing is shown.
    if (!mWindow || !mWindow->GetSdlWindow() || TGlWindow::IsHeadless() || !mShared->IsDrawingThread())
        return DEV_OK;
    TDevLockedRect locked;
    if (DevFailed(surface->LockRect(&locked, nullptr, LOCK_READONLY))) return DEVERR_INVALIDCALL;
    int width = int(surface->GetWidth()), height = int(surface->GetHeight());
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
    {
        std::memcpy(&pixels[size_t(y) * width],
                    static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, size_t(width) * 4);
        // The unused byte of XRGB becomes opaque alpha.
        if (surface->GetFormat() == FMT_X8R8G8B8)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * width + x] |= 0xFF000000u;
    }
    surface->UnlockRect();
    // The masks read each pixel as 0xAARRGGBB in one 32-bit word, as the surface stores it.
    SDL_Surface* sdlSurface = SDL_CreateRGBSurfaceFrom(pixels.data(), width, height, 32, width * 4,
                                                       0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    // SDL failures are ignored; the call still succeeds.
    if (!sdlSurface) return DEV_OK;
    SDL_Cursor* cursor = SDL_CreateColorCursor(sdlSurface, int(hotX), int(hotY));
    SDL_FreeSurface(sdlSurface);
    if (cursor)
    {
        SDL_SetCursor(cursor);
        // The old cursor is freed only after the new one is set.
        if (mCursor) SDL_FreeCursor(mCursor);
        mCursor = cursor;
    }
    return DEV_OK;
}

void TGlDevice::SetCursorPosition(int32_t x, int32_t y, uint32_t)
{
    // Positions are given in back-buffer pixels and mapped to window coordinates.
    if (!mWindow || !mWindow->GetSdlWindow() || TGlWindow::IsHeadless()) return;
    int wx = x, wy = y;
    BackBufferToWindow(wx, wy);
    SDL_WarpMouseInWindow(mWindow->GetSdlWindow(), wx, wy);
}

bool TGlDevice::ShowCursor(bool show)
{
    // Returns the previous visibility as this device recorded it, not as SDL reports it.
    bool previous = mCursorVisible;
    mCursorVisible = show;
    if (mWindow && mWindow->GetSdlWindow() && !TGlWindow::IsHeadless())
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    return previous;
}

TDevResult TGlDevice::CreateQuery(TDevQueryType, TDeviceQueryPtr& query)
{
    query.reset();
    // No query type is offered.
    return DEVERR_NOTAVAILABLE;
}

TDevResult TGlDevice::SetDialogBoxMode(bool)
{
    // Accepted and ignored.
    return DEV_OK;
}

} // namespace KV50
