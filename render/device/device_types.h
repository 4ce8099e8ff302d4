#pragma once

// The vocabulary of the device interface: state numbers, formats, pools, usages, vertex format
// codes, primitive types, result codes, capabilities and the plain records passed to the device.
// The numbers are those the engine's state tables are indexed by (render states < 256, stage and
// sampler states < 64) and those the log prints, so they keep their classic Direct3D 9 values.

#include <cstdint>

namespace KV50
{

// ---------------------------------------------------------------------------------------------
// Result codes. Negative means failure; 1 is the "nothing yet" success of queries.

using TDevResult = int32_t;

constexpr TDevResult DEV_OK = 0;
constexpr TDevResult DEV_S_FALSE = 1;
constexpr TDevResult DEV_E_NOTIMPL = static_cast<TDevResult>(0x80004001u);
constexpr TDevResult DEV_E_FAIL = static_cast<TDevResult>(0x80004005u);
constexpr TDevResult DEV_E_OUTOFMEMORY = static_cast<TDevResult>(0x8007000Eu);
constexpr TDevResult DEV_E_INVALIDARG = static_cast<TDevResult>(0x80070057u);
constexpr TDevResult DEVERR_WRONGTEXTUREFORMAT = static_cast<TDevResult>(0x88760818u);
constexpr TDevResult DEVERR_OUTOFVIDEOMEMORY = static_cast<TDevResult>(0x8876017Cu);
constexpr TDevResult DEVERR_WASSTILLDRAWING = static_cast<TDevResult>(0x8876021Cu);
constexpr TDevResult DEVERR_NOTFOUND = static_cast<TDevResult>(0x88760866u);
constexpr TDevResult DEVERR_MOREDATA = static_cast<TDevResult>(0x88760867u);
constexpr TDevResult DEVERR_DEVICELOST = static_cast<TDevResult>(0x88760868u);
constexpr TDevResult DEVERR_DEVICENOTRESET = static_cast<TDevResult>(0x88760869u);
constexpr TDevResult DEVERR_NOTAVAILABLE = static_cast<TDevResult>(0x8876086Au);
constexpr TDevResult DEVERR_INVALIDDEVICE = static_cast<TDevResult>(0x8876086Bu);
constexpr TDevResult DEVERR_INVALIDCALL = static_cast<TDevResult>(0x8876086Cu);

inline bool DevFailed(TDevResult r)
{
    return r < 0;
}

inline bool DevSucceeded(TDevResult r)
{
    return r >= 0;
}

// ---------------------------------------------------------------------------------------------
// Render states (index into the 256-entry table).

enum TDevRenderState : uint32_t
{
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_LASTPIXEL = 16,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_FOGCOLOR = 34,
    RS_STENCILENABLE = 52,
    RS_TEXTUREFACTOR = 60,
    RS_CLIPPING = 136,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,
    RS_COLORVERTEX = 141,
    RS_LOCALVIEWER = 142,
    RS_NORMALIZENORMALS = 143,
    RS_MULTISAMPLEANTIALIAS = 161,
    RS_COLORWRITEENABLE = 168,
    RS_BLENDOP = 171,
    RS_SCISSORTESTENABLE = 174,
    RS_ANTIALIASEDLINEENABLE = 176,
    RS_SEPARATEALPHABLENDENABLE = 206,
    RS_SRCBLENDALPHA = 207,
    RS_DESTBLENDALPHA = 208,
    RS_BLENDOPALPHA = 209,
};

constexpr uint32_t kDevRenderStateCount = 256;

// Values of the render states above.
enum TDevZBufferType : uint32_t
{
    ZB_FALSE = 0,
    ZB_TRUE = 1,
};

enum TDevFillMode : uint32_t
{
    FILL_POINT = 1,
    FILL_WIREFRAME = 2,
    FILL_SOLID = 3,
};

enum TDevShadeMode : uint32_t
{
    SHADE_FLAT = 1,
    SHADE_GOURAUD = 2,
};

enum TDevBlend : uint32_t
{
    BLEND_ZERO = 1,
    BLEND_ONE = 2,
    BLEND_SRCCOLOR = 3,
    BLEND_INVSRCCOLOR = 4,
    BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6,
    BLEND_DESTALPHA = 7,
    BLEND_INVDESTALPHA = 8,
    BLEND_DESTCOLOR = 9,
    BLEND_INVDESTCOLOR = 10,
    BLEND_SRCALPHASAT = 11,
};

enum TDevBlendOp : uint32_t
{
    BLENDOP_ADD = 1,
    BLENDOP_SUBTRACT = 2,
    BLENDOP_REVSUBTRACT = 3,
    BLENDOP_MIN = 4,
    BLENDOP_MAX = 5,
};

enum TDevCmpFunc : uint32_t
{
    CMP_NEVER = 1,
    CMP_LESS = 2,
    CMP_EQUAL = 3,
    CMP_LESSEQUAL = 4,
    CMP_GREATER = 5,
    CMP_NOTEQUAL = 6,
    CMP_GREATEREQUAL = 7,
    CMP_ALWAYS = 8,
};

enum TDevCull : uint32_t
{
    CULL_NONE = 1,
    CULL_CW = 2,
    CULL_CCW = 3,
};

// Direct3D 9's value of a render state after device creation or Reset (a depth buffer present).
uint32_t DevDefaultRenderState(uint32_t state);

// ---------------------------------------------------------------------------------------------
// Texture-stage states (index < 64 per stage).

enum TDevTextureStageState : uint32_t
{
    TSS_COLOROP = 1,
    TSS_COLORARG1 = 2,
    TSS_COLORARG2 = 3,
    TSS_ALPHAOP = 4,
    TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6,
    TSS_TEXCOORDINDEX = 11,
    TSS_TEXTURETRANSFORMFLAGS = 24,
    TSS_COLORARG0 = 26,
    TSS_ALPHAARG0 = 27,
    TSS_RESULTARG = 28,
    TSS_CONSTANT = 32,
};

constexpr uint32_t kDevStageStateCount = 64;
constexpr uint32_t kDevMaxTextureStages = 8;
// Stages and samplers the engine's state tables cover.
constexpr uint32_t kDevCachedStages = 4;

enum TDevTextureOp : uint32_t
{
    TOP_DISABLE = 1,
    TOP_SELECTARG1 = 2,
    TOP_SELECTARG2 = 3,
    TOP_MODULATE = 4,
    TOP_MODULATE2X = 5,
    TOP_MODULATE4X = 6,
    TOP_ADD = 7,
};

enum TDevTextureArg : uint32_t
{
    TA_DIFFUSE = 0,
    TA_CURRENT = 1,
    TA_TEXTURE = 2,
    TA_TFACTOR = 3,
    TA_SPECULAR = 4,
    TA_TEMP = 5,
    TA_CONSTANT = 6,
    TA_COMPLEMENT = 0x10,
    TA_ALPHAREPLICATE = 0x20,
};

// Default of a texture-stage state: stage 0 COLOROP MODULATE and ALPHAOP SELECTARG1, other
// stages DISABLE; arguments TEXTURE / CURRENT; TEXCOORDINDEX = the stage.
uint32_t DevDefaultTextureStageState(uint32_t stage, uint32_t state);

// ---------------------------------------------------------------------------------------------
// Sampler states (index < 64 per sampler).

enum TDevSamplerState : uint32_t
{
    SAMP_ADDRESSU = 1,
    SAMP_ADDRESSV = 2,
    SAMP_ADDRESSW = 3,
    SAMP_BORDERCOLOR = 4,
    SAMP_MAGFILTER = 5,
    SAMP_MINFILTER = 6,
    SAMP_MIPFILTER = 7,
    SAMP_MIPMAPLODBIAS = 8,
    SAMP_MAXMIPLEVEL = 9,
    SAMP_MAXANISOTROPY = 10,
};

constexpr uint32_t kDevSamplerStateCount = 64;

enum TDevTextureAddress : uint32_t
{
    TADDRESS_WRAP = 1,
    TADDRESS_MIRROR = 2,
    TADDRESS_CLAMP = 3,
    TADDRESS_BORDER = 4,
    TADDRESS_MIRRORONCE = 5,
};

enum TDevTextureFilter : uint32_t
{
    TEXF_NONE = 0,
    TEXF_POINT = 1,
    TEXF_LINEAR = 2,
    TEXF_ANISOTROPIC = 3,
};

// Default of a sampler state: addresses WRAP, MAG/MINFILTER POINT, MIPFILTER NONE.
uint32_t DevDefaultSamplerState(uint32_t state);

// ---------------------------------------------------------------------------------------------
// Formats, resource types, pools, usages, lock flags.

enum TDevFormat : uint32_t
{
    FMT_UNKNOWN = 0,
    FMT_R8G8B8 = 20,
    FMT_A8R8G8B8 = 21,
    FMT_X8R8G8B8 = 22,
    FMT_R5G6B5 = 23,
    FMT_X1R5G5B5 = 24,
    FMT_A1R5G5B5 = 25,
    FMT_A4R4G4B4 = 26,
    FMT_R3G3B2 = 27,
    FMT_A8 = 28,
    FMT_A8R3G3B2 = 29,
    FMT_X4R4G4B4 = 30,
    FMT_A2B10G10R10 = 31,
    FMT_A8B8G8R8 = 32,
    FMT_X8B8G8R8 = 33,
    FMT_G16R16 = 34,
    FMT_A2R10G10B10 = 35,
    FMT_A16B16G16R16 = 36,
    FMT_L8 = 50,
    FMT_A8L8 = 51,
    FMT_D16_LOCKABLE = 70,
    FMT_D32 = 71,
    FMT_D15S1 = 73,
    FMT_D24S8 = 75,
    FMT_D24X8 = 77,
    FMT_D16 = 80,
    FMT_INDEX16 = 101,
    FMT_INDEX32 = 102,
};

// Bytes per pixel of a colour format, 0 for formats the device cannot hold as pixels.
uint32_t DevFormatBytesPerPixel(TDevFormat format);
// True for the depth formats (D16, D32, ...).
bool DevIsDepthFormat(TDevFormat format);

enum TDevResourceType : uint32_t
{
    RTYPE_SURFACE = 1,
    RTYPE_VOLUME = 2,
    RTYPE_TEXTURE = 3,
    RTYPE_VOLUMETEXTURE = 4,
    RTYPE_CUBETEXTURE = 5,
    RTYPE_VERTEXBUFFER = 6,
    RTYPE_INDEXBUFFER = 7,
};

enum TDevPool : uint32_t
{
    POOL_DEFAULT = 0,
    POOL_MANAGED = 1,
    POOL_SYSTEMMEM = 2,
    POOL_SCRATCH = 3,
};

// Usage bits (combined with |).
enum TDevUsage : uint32_t
{
    USAGE_NONE = 0,
    USAGE_RENDERTARGET = 0x1,
    USAGE_DEPTHSTENCIL = 0x2,
    USAGE_WRITEONLY = 0x8,
    USAGE_DYNAMIC = 0x200,
    USAGE_AUTOGENMIPMAP = 0x400,
    USAGE_QUERY_FILTER = 0x20000,
    USAGE_QUERY_POSTPIXELSHADER_BLENDING = 0x80000,
    USAGE_QUERY_WRAPANDMIP = 0x200000,
};

// Lock flags (combined with |).
enum TDevLockFlags : uint32_t
{
    LOCK_NONE = 0,
    LOCK_DISCARD = 0x2000,
    LOCK_NOOVERWRITE = 0x1000,
    LOCK_READONLY = 0x10,
};

enum TDevMultisample : uint32_t
{
    MULTISAMPLE_NONE = 0,
    MULTISAMPLE_2_SAMPLES = 2,
    MULTISAMPLE_4_SAMPLES = 4,
    MULTISAMPLE_6_SAMPLES = 6,
};

enum TDevCubeFace : uint32_t
{
    CUBEMAP_FACE_POSITIVE_X = 0,
    CUBEMAP_FACE_NEGATIVE_X = 1,
    CUBEMAP_FACE_POSITIVE_Y = 2,
    CUBEMAP_FACE_NEGATIVE_Y = 3,
    CUBEMAP_FACE_POSITIVE_Z = 4,
    CUBEMAP_FACE_NEGATIVE_Z = 5,
};

enum TDevBackBufferType : uint32_t
{
    BACKBUFFER_TYPE_MONO = 0,
};

enum TDevType : uint32_t
{
    DEVTYPE_HAL = 1,
    DEVTYPE_REF = 2,
    DEVTYPE_SW = 3,
};

// ---------------------------------------------------------------------------------------------
// Transforms, clears, primitives, vertex formats.

enum TDevTransformState : uint32_t
{
    TS_VIEW = 2,
    TS_PROJECTION = 3,
    TS_WORLD = 256,
};

enum TDevClearFlags : uint32_t
{
    CLEAR_TARGET = 0x1,
    CLEAR_ZBUFFER = 0x2,
    CLEAR_STENCIL = 0x4,
};

enum TDevPrimitiveType : uint32_t
{
    PT_POINTLIST = 1,
    PT_LINELIST = 2,
    PT_LINESTRIP = 3,
    PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5,
    PT_TRIANGLEFAN = 6,
};

// Flexible vertex format bits and the three codes the engine uses.
enum TDevFvf : uint32_t
{
    FVF_XYZ = 0x002,
    FVF_XYZRHW = 0x004,
    FVF_NORMAL = 0x010,
    FVF_DIFFUSE = 0x040,
    FVF_SPECULAR = 0x080,
    FVF_TEX1 = 0x100,
    // position, normal, u v: 32 bytes
    FVF_XYZ_NORMAL_TEX1 = 0x112,
    // position, colour, u v: 24 bytes
    FVF_XYZ_DIFFUSE_TEX1 = 0x142,
    // transformed position (x, y, z, rhw), colour, u v: 28 bytes
    FVF_XYZRHW_DIFFUSE_TEX1 = 0x144,
};

// Stride in bytes of a vertex of the given code (0 for codes outside the three above).
uint32_t DevFvfStride(uint32_t fvf);

enum TDevIndexFormat : uint32_t
{
    INDEX_16 = FMT_INDEX16,
    INDEX_32 = FMT_INDEX32,
};

// ---------------------------------------------------------------------------------------------
// Lights.

enum TDevLightType : uint32_t
{
    LIGHT_NONE = 0, // refused by SetLight
    LIGHT_POINT = 1,
    LIGHT_SPOT = 2,
    LIGHT_DIRECTIONAL = 3,
};

constexpr uint32_t kDevMaxActiveLights = 8;

// ---------------------------------------------------------------------------------------------
// Queries.

enum TDevQueryType : uint32_t
{
    QUERYTYPE_VCACHE = 4,
    QUERYTYPE_RESOURCEMANAGER = 5,
    QUERYTYPE_EVENT = 8,
    QUERYTYPE_OCCLUSION = 9,
};

enum TDevIssueFlags : uint32_t
{
    ISSUE_END = 0x1,
    ISSUE_BEGIN = 0x2,
};

enum TDevGetDataFlags : uint32_t
{
    GETDATA_FLUSH = 0x1,
};

// ---------------------------------------------------------------------------------------------
// Vertex declarations (the toon path's stream layout).

enum TDevDeclType : uint8_t
{
    DECLTYPE_FLOAT1 = 0,
    DECLTYPE_FLOAT2 = 1,
    DECLTYPE_FLOAT3 = 2,
    DECLTYPE_FLOAT4 = 3,
    DECLTYPE_D3DCOLOR = 4,
    DECLTYPE_UNUSED = 17,
};

enum TDevDeclUsage : uint8_t
{
    DECLUSAGE_POSITION = 0,
    DECLUSAGE_NORMAL = 3,
    DECLUSAGE_TEXCOORD = 5,
    DECLUSAGE_COLOR = 10,
};

struct TDevVertexElement
{
    uint16_t stream = 0;
    uint16_t offset = 0;
    uint8_t type = DECLTYPE_UNUSED;
    uint8_t method = 0;
    uint8_t usage = 0;
    uint8_t usageIndex = 0;
};

// The element that ends a declaration (stream 0xFF, type unused).
constexpr TDevVertexElement kDevDeclEnd = {0xFF, 0, DECLTYPE_UNUSED, 0, 0, 0};

// The programs the device carries built in; CreateVertexShader and CreatePixelShader take them.
enum TDevProgram : uint32_t
{
    PROGRAM_TOON_VERTEX = 1, // vertex model 1.1: the toon vertex program
    PROGRAM_TOON_PIXEL = 2,  // pixel model 1.4: the toon pixel program
};

// ---------------------------------------------------------------------------------------------
// Capabilities.

enum TDevTextureCaps : uint32_t
{
    PTEXTURECAPS_PERSPECTIVE = 0x1,
    PTEXTURECAPS_POW2 = 0x2,
    PTEXTURECAPS_ALPHA = 0x4,
    PTEXTURECAPS_SQUAREONLY = 0x20,
    PTEXTURECAPS_NONPOW2CONDITIONAL = 0x100,
    PTEXTURECAPS_MIPMAP = 0x4000,
    PTEXTURECAPS_CUBEMAP = 0x800,
};

enum TDevCaps2 : uint32_t
{
    CAPS2_DYNAMICTEXTURES = 0x20000000,
    CAPS2_CANAUTOGENMIPMAP = 0x40000000,
};

enum TDevCmpCaps : uint32_t
{
    PCMPCAPS_NEVER = 0x1,
    PCMPCAPS_LESS = 0x2,
    PCMPCAPS_EQUAL = 0x4,
    PCMPCAPS_LESSEQUAL = 0x8,
    PCMPCAPS_GREATER = 0x10,
    PCMPCAPS_NOTEQUAL = 0x20,
    PCMPCAPS_GREATEREQUAL = 0x40,
    PCMPCAPS_ALWAYS = 0x80,
};

constexpr uint32_t DevPixelShaderVersion(uint32_t major, uint32_t minor)
{
    return 0xFFFF0000u | (major << 8) | minor;
}

constexpr uint32_t DevVertexShaderVersion(uint32_t major, uint32_t minor)
{
    return 0xFFFE0000u | (major << 8) | minor;
}

struct TDevCaps
{
    uint32_t deviceType = DEVTYPE_HAL;
    uint32_t adapterOrdinal = 0;
    uint32_t caps = 0;
    uint32_t caps2 = 0;
    uint32_t caps3 = 0;
    uint32_t devCaps = 0;
    uint32_t primitiveMiscCaps = 0;
    uint32_t rasterCaps = 0;
    uint32_t zCmpCaps = 0;
    uint32_t srcBlendCaps = 0;
    uint32_t destBlendCaps = 0;
    uint32_t alphaCmpCaps = 0;
    uint32_t shadeCaps = 0;
    uint32_t textureCaps = 0;
    uint32_t textureFilterCaps = 0;
    uint32_t cubeTextureFilterCaps = 0;
    uint32_t textureAddressCaps = 0;
    uint32_t maxTextureWidth = 0;
    uint32_t maxTextureHeight = 0;
    uint32_t maxSimultaneousTextures = 0;
    uint32_t maxActiveLights = 0;
    uint32_t fvfCaps = 0;
    uint32_t maxPrimitiveCount = 0;
    uint32_t maxVertexIndex = 0;
    uint32_t vertexShaderVersion = 0;
    uint32_t maxVertexShaderConst = 0;
    uint32_t pixelShaderVersion = 0;
    uint32_t stretchRectFilterCaps = 0;
};

// The capabilities both devices report unless a test changes them: MaxPrimitiveCount 65,535,
// no POW2 or SQUAREONLY, alpha compare GREATEREQUAL, dynamic textures, pixel shader 1.4,
// vertex shader 1.1, textures up to 4096.
TDevCaps DevDefaultCaps();

// One entry of a format profile: CheckDeviceFormat succeeds for this format with any usage
// whose bits all lie in `usages` (usage 0 always, when the format is listed).
struct TDevFormatSupport
{
    TDevFormat format = FMT_UNKNOWN;
    uint32_t usages = 0;
};

// Default profile: A8R8G8B8 and X8R8G8B8 for usages 0, RENDERTARGET,
// QUERY_POSTPIXELSHADER_BLENDING and QUERY_WRAPANDMIP.
// Full profile (for converter tests): the default plus A8B8G8R8, X8B8G8R8, R8G8B8, R5G6B5,
// X1R5G5B5, A1R5G5B5, A4R4G4B4, X4R4G4B4, A2B10G10R10, A2R10G10B10 and A8R3G3B2, same usages.
// Both lists end with a {FMT_UNKNOWN, 0} entry.
const TDevFormatSupport* DevDefaultFormatProfile();
const TDevFormatSupport* DevFullFormatProfile();

// True when `profile` (ended by FMT_UNKNOWN) supports `format` with `usage`.
bool DevProfileSupports(const TDevFormatSupport* profile, TDevFormat format, uint32_t usage);

// ---------------------------------------------------------------------------------------------
// Plain records.

struct TDevRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct TDevViewport
{
    uint32_t X = 0;
    uint32_t Y = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    float MinZ = 0.0f;
    float MaxZ = 1.0f;
};

struct TDevColorValue
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

struct TDevVector
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A 4 × 4 matrix, row vectors (m[row][column]; translation in row 3).
struct TDevMatrix
{
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

struct TDevLight
{
    uint32_t Type = LIGHT_NONE;
    TDevColorValue Diffuse;
    TDevColorValue Specular;
    TDevColorValue Ambient;
    TDevVector Position;
    TDevVector Direction;
    float Range = 0.0f;
    float Falloff = 0.0f;
    float Attenuation0 = 0.0f;
    float Attenuation1 = 0.0f;
    float Attenuation2 = 0.0f;
    float Theta = 0.0f;
    float Phi = 0.0f;
};

struct TDevMaterial
{
    TDevColorValue Diffuse;
    TDevColorValue Ambient;
    TDevColorValue Specular;
    TDevColorValue Emissive;
    float Power = 0.0f;
};

struct TDevSurfaceDesc
{
    TDevFormat Format = FMT_UNKNOWN;
    TDevResourceType Type = RTYPE_SURFACE;
    uint32_t Usage = 0;
    TDevPool Pool = POOL_DEFAULT;
    TDevMultisample MultiSampleType = MULTISAMPLE_NONE;
    uint32_t MultiSampleQuality = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
};

// What a lock hands out: the pitch in bytes and the first byte of the locked rectangle.
struct TDevLockedRect
{
    int32_t Pitch = 0;
    void* pBits = nullptr;
};

// One resource type's entry of the resource-manager query (11 values).
struct TDevResourceStats
{
    uint32_t bThrashing = 0;
    uint32_t ApproxBytesDownloaded = 0;
    uint32_t NumEvicts = 0;
    uint32_t NumVidCreates = 0;
    uint32_t LastPri = 0;
    uint32_t NumUsed = 0;
    uint32_t NumUsedInVidMem = 0;
    uint32_t WorkingSet = 0;
    uint32_t WorkingSetBytes = 0;
    uint32_t TotalManaged = 0;
    uint32_t TotalBytes = 0;
};

// The resource-manager query's record: one entry per resource type 0 to 7 (352 bytes).
struct TDevResourceManagerStats
{
    TDevResourceStats stats[8];
};

static_assert(sizeof(TDevResourceManagerStats) == 352, "resource-manager record is 352 bytes");

} // namespace KV50
