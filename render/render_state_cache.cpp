/*
 * Holds the drawing-state snapshot type and three file-level tables of the raw values last sent,
 * so that repeated identical sets skip the device. Invalidate forces a TRenderStateCache's next
 * comparisons to differ, and InvalidateDeviceStateTables does the same for the raw tables. Each
 * Set...Cached function compares against its table entry before forwarding to the device.
 */
#include "render/render_state_cache.h"

#include "render/renderer_impl.h"

#include <cstring>

namespace KV50
{

namespace
{

int32_t gRenderStates[kDevRenderStateCount];
// The stage and sampler tables are laid out by stage. For example, stage 2, state 5 is entry 2 *
// kDevStageStateCount + 5.
int32_t gStageStates[kDevCachedStages * kDevStageStateCount];
int32_t gSamplerStates[kDevCachedStages * kDevSamplerStateCount];

const char* const kSourceName = "rendererimpl";

} // namespace

TRenderStateCache::TRenderStateCache()
{
    Invalidate();
}

void TRenderStateCache::Invalidate()
{
    shadeMode = -1;
    blendMode = -1;
    filter = -1;
    for (auto& stage : addressModes)
    {
        stage[0] = -1;
        stage[1] = -1;
    }
    cullMode = -1;
    texture.reset();
    resolvedTexture.reset();
    shadingTexture.reset();
    depthWrite = 2;
    depthTest = 2;
    colourWrite = 2;
    alphaWrite = 2;
    alphaRef = -1;
    lights.clear();
    ambient.a = -1.0f;
    material.ambient.a = -100.0f;
}

bool MaterialsEqual(const TMaterial& a, const TMaterial& b)
{
    return a.diffuse == b.diffuse && a.ambient == b.ambient && a.specular == b.specular &&
           a.emissive == b.emissive && a.power == b.power;
}

void InvalidateDeviceStateTables()
{
    std::memset(gRenderStates, 0xCD, sizeof(gRenderStates));
    std::memset(gStageStates, 0xCD, sizeof(gStageStates));
    std::memset(gSamplerStates, 0xCD, sizeof(gSamplerStates));
}

TDevResult SetRenderStateCached(TDevice* device, uint32_t state, uint32_t value)
{
    if (state < kDevRenderStateCount)
    {
        // The comparison uses value reinterpreted as int32, so whatever bit pattern was last sent
        // is what matches.
        if (gRenderStates[state] == int32_t(value))
        {
            return DEV_OK;
        }
        // The entry is updated before the device call. A refused value stays cached, and a null
        // device still updates the table while returning DEVERR_INVALIDCALL.
        gRenderStates[state] = int32_t(value);
    }
    if (device == nullptr)
    {
        return DEVERR_INVALIDCALL;
    }
    TDevResult result = device->SetRenderState(TDevRenderState(state), value);
    if (result != DEV_OK)
    {
        // The failure is reported with this file's source name and the line of the report.
        TRendererImpl::ReportDxError(result, kSourceName, __LINE__);
    }
    return result;
}

TDevResult SetTextureStageStateCached(TDevice* device, uint32_t stage, uint32_t state, uint32_t value)
{
    if (stage < kDevCachedStages && state < kDevStageStateCount)
    {
        // Indices outside the table skip caching entirely and always reach the device, as in the
        // sampler variant below.
        int32_t& entry = gStageStates[stage * kDevStageStateCount + state];
        if (entry == int32_t(value))
        {
            return DEV_OK;
        }
        entry = int32_t(value);
    }
    if (device == nullptr)
    {
        return DEVERR_INVALIDCALL;
    }
    TDevResult result = device->SetTextureStageState(stage, TDevTextureStageState(state), value);
    if (result != DEV_OK)
    {
        TRendererImpl::ReportDxError(result, kSourceName, __LINE__);
    }
    return result;
}

TDevResult SetSamplerStateCached(TDevice* device, uint32_t sampler, uint32_t state, uint32_t value)
{
    if (sampler < kDevCachedStages && state < kDevSamplerStateCount)
    {
        int32_t& entry = gSamplerStates[sampler * kDevSamplerStateCount + state];
        if (entry == int32_t(value))
        {
            return DEV_OK;
        }
        entry = int32_t(value);
    }
    if (device == nullptr)
    {
        return DEVERR_INVALIDCALL;
    }
    TDevResult result = device->SetSamplerState(sampler, TDevSamplerState(state), value);
    if (result != DEV_OK)
    {
        TRendererImpl::ReportDxError(result, kSourceName, __LINE__);
    }
    return result;
}

} // namespace KV50
