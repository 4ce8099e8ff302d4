/*
 * Shared tables of device facts: the Direct3D 9 start values of render, texture stage and sampler
 * states, bytes per pixel, vertex strides, the default capabilities and the format profiles. A
 * profile is an array ended by an FMT_UNKNOWN entry, and DevProfileSupports searches it.
 */
#include "render/device/device_types.h"

namespace KV50
{

// Any state not listed starts at 0, so alpha blending, alpha test, fog and stencil start off.
uint32_t DevDefaultRenderState(uint32_t state)
{
    switch (state)
    {
    case RS_ZENABLE:
        return ZB_TRUE;
    case RS_FILLMODE:
        return FILL_SOLID;
    case RS_SHADEMODE:
        return SHADE_GOURAUD;
    case RS_ZWRITEENABLE:
    case RS_LASTPIXEL:
    case RS_CLIPPING:
    case RS_LIGHTING:
    case RS_COLORVERTEX:
    case RS_LOCALVIEWER:
    case RS_MULTISAMPLEANTIALIAS:
        return 1;
    case RS_SRCBLEND:
    case RS_SRCBLENDALPHA:
        return BLEND_ONE;
    case RS_DESTBLEND:
    case RS_DESTBLENDALPHA:
        return BLEND_ZERO;
    case RS_CULLMODE:
        return CULL_CCW;
    case RS_ZFUNC:
        return CMP_LESSEQUAL;
    case RS_ALPHAFUNC:
        return CMP_ALWAYS;
    case RS_TEXTUREFACTOR:
        return 0xFFFFFFFFu;
    case RS_COLORWRITEENABLE:
        return 0xFu;
    case RS_BLENDOP:
    case RS_BLENDOPALPHA:
        return BLENDOP_ADD;
    default:
        return 0;
    }
}

// Only stage 0 starts enabled, modulating texture by current colour with the texture's alpha. The
// coordinate index equals the stage: stage 2 reads set 2.
uint32_t DevDefaultTextureStageState(uint32_t stage, uint32_t state)
{
    switch (state)
    {
    case TSS_COLOROP:
        return stage == 0 ? TOP_MODULATE : TOP_DISABLE;
    case TSS_ALPHAOP:
        return stage == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
    case TSS_COLORARG1:
    case TSS_ALPHAARG1:
        return TA_TEXTURE;
    case TSS_COLORARG2:
    case TSS_ALPHAARG2:
    case TSS_COLORARG0:
    case TSS_ALPHAARG0:
    case TSS_RESULTARG:
        return TA_CURRENT;
    case TSS_TEXCOORDINDEX:
        return stage;
    default:
        return 0;
    }
}

uint32_t DevDefaultSamplerState(uint32_t state)
{
    switch (state)
    {
    case SAMP_ADDRESSU:
    case SAMP_ADDRESSV:
    case SAMP_ADDRESSW:
        return TADDRESS_WRAP;
    case SAMP_MAGFILTER:
    case SAMP_MINFILTER:
        return TEXF_POINT;
    case SAMP_MAXANISOTROPY:
        return 1;
    default:
        return 0;
    }
}

// Any format not listed, including FMT_UNKNOWN, gives 0.
uint32_t DevFormatBytesPerPixel(TDevFormat format)
{
    switch (format)
    {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_A2B10G10R10:
    case FMT_A8B8G8R8:
    case FMT_X8B8G8R8:
    case FMT_G16R16:
    case FMT_A2R10G10B10:
    case FMT_D32:
    case FMT_D24S8:
    case FMT_D24X8:
        return 4;
    case FMT_R8G8B8:
        return 3;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_A8R3G3B2:
    case FMT_X4R4G4B4:
    case FMT_A8L8:
    case FMT_D16_LOCKABLE:
    case FMT_D15S1:
    case FMT_D16:
        return 2;
    case FMT_R3G3B2:
    case FMT_A8:
    case FMT_L8:
        return 1;
    case FMT_A16B16G16R16:
        return 8;
    default:
        return 0;
    }
}

bool DevIsDepthFormat(TDevFormat format)
{
    switch (format)
    {
    case FMT_D16_LOCKABLE:
    case FMT_D32:
    case FMT_D15S1:
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D16:
        return true;
    default:
        return false;
    }
}

// 3 position + 3 normal + 2 texcoord floats = 32 bytes; 3 floats + 4-byte colour + 2 floats = 24;
// 4 floats (with rhw) + colour + 2 floats = 28. Other FVFs give 0.
uint32_t DevFvfStride(uint32_t fvf)
{
    switch (fvf)
    {
    case FVF_XYZ_NORMAL_TEX1:
        return 32;
    case FVF_XYZ_DIFFUSE_TEX1:
        return 24;
    case FVF_XYZRHW_DIFFUSE_TEX1:
        return 28;
    default:
        return 0;
    }
}

// 4096 × 4096 textures, 65535 primitives and indices per draw, vertex programs 1.1, pixel programs
// 1.4.
TDevCaps DevDefaultCaps()
{
    TDevCaps caps;
    caps.deviceType = DEVTYPE_HAL;
    caps.adapterOrdinal = 0;
    caps.caps2 = CAPS2_DYNAMICTEXTURES | CAPS2_CANAUTOGENMIPMAP;
    caps.textureCaps =
        PTEXTURECAPS_PERSPECTIVE | PTEXTURECAPS_ALPHA | PTEXTURECAPS_MIPMAP | PTEXTURECAPS_CUBEMAP;
    caps.alphaCmpCaps = PCMPCAPS_GREATEREQUAL | PCMPCAPS_ALWAYS;
    caps.zCmpCaps = PCMPCAPS_LESSEQUAL | PCMPCAPS_ALWAYS;
    caps.maxTextureWidth = 4096;
    caps.maxTextureHeight = 4096;
    caps.maxSimultaneousTextures = 4;
    caps.maxActiveLights = kDevMaxActiveLights;
    caps.maxPrimitiveCount = 65535;
    caps.maxVertexIndex = 65535;
    caps.vertexShaderVersion = DevVertexShaderVersion(1, 1);
    caps.maxVertexShaderConst = 96;
    caps.pixelShaderVersion = DevPixelShaderVersion(1, 4);
    return caps;
}

namespace
{

constexpr uint32_t kCommonUsages = USAGE_RENDERTARGET | USAGE_DYNAMIC | USAGE_AUTOGENMIPMAP |
                                   USAGE_QUERY_POSTPIXELSHADER_BLENDING | USAGE_QUERY_WRAPANDMIP;

// Only the two 32-bit colour formats.
const TDevFormatSupport kDefaultProfile[] = {
    {FMT_A8R8G8B8, kCommonUsages},
    {FMT_X8R8G8B8, kCommonUsages},
    {FMT_UNKNOWN, 0},
};

// No depth format is listed, so every depth format is refused.
const TDevFormatSupport kFullProfile[] = {
    {FMT_A8R8G8B8, kCommonUsages},    {FMT_X8R8G8B8, kCommonUsages},
    {FMT_A8B8G8R8, kCommonUsages},    {FMT_X8B8G8R8, kCommonUsages},
    {FMT_R8G8B8, kCommonUsages},      {FMT_R5G6B5, kCommonUsages},
    {FMT_X1R5G5B5, kCommonUsages},    {FMT_A1R5G5B5, kCommonUsages},
    {FMT_A4R4G4B4, kCommonUsages},    {FMT_X4R4G4B4, kCommonUsages},
    {FMT_A2B10G10R10, kCommonUsages}, {FMT_A2R10G10B10, kCommonUsages},
    {FMT_A8R3G3B2, kCommonUsages},    {FMT_UNKNOWN, 0},
};

} // namespace

const TDevFormatSupport* DevDefaultFormatProfile()
{
    return kDefaultProfile;
}

const TDevFormatSupport* DevFullFormatProfile()
{
    return kFullProfile;
}

// Every requested usage bit must be granted. A8R8G8B8 with RENDERTARGET | DYNAMIC passes, a bit
// outside kCommonUsages fails, and usage 0 passes for any listed format. Only a format's first
// entry counts.
bool DevProfileSupports(const TDevFormatSupport* profile, TDevFormat format, uint32_t usage)
{
    if (profile == nullptr || format == FMT_UNKNOWN)
    {
        return false;
    }
    for (const TDevFormatSupport* entry = profile; entry->format != FMT_UNKNOWN; ++entry)
    {
        if (entry->format == format)
        {
            return (usage & ~entry->usages) == 0;
        }
    }
    return false;
}

} // namespace KV50
