#pragma once

// The abstract drawing states of the device layer (pending: asked for; applied: last sent),
// and the three process-wide tables of the raw values last given to the device.

#include "core/color.h"
#include "core/material.h"
#include "render/device/device.h"
#include "render/light.h"
#include "render/texture.h"

#include <vector>

namespace KV50
{

constexpr int32_t kAddressStages = 8;

class TRenderStateCache
{
public:
    // Every field zero or empty, then invalidated.
    TRenderStateCache();

    // Sets the values that differ from anything a caller asks for, so the next comparison
    // always differs: the ints to -1, the four write and test flags to 2, the ambient alpha to
    // -1 and the material's ambient alpha to -100; drops the textures and the lights.
    void Invalidate();

    int32_t shadeMode = 0;                        // 1 flat, 2 smooth, 3 toon programs, 0 and 4 wireframe
    int32_t blendMode = 0;                        // 0 to 6
    int32_t filter = 0;                           // 0 point, 1 linear
    int32_t addressModes[kAddressStages][2] = {}; // u, v per stage: 1 wrap, 2 mirror, else clamp
    int32_t cullMode = 0;                         // 2 clockwise, 3 counter-clockwise, else none
    TTexturePtr texture;
    // Applied record only: the texture whose device texture is bound at stage 0.
    TTexturePtr resolvedTexture;
    int32_t depthWrite = 0;
    int32_t depthTest = 0;
    int32_t colourWrite = 0;
    int32_t alphaWrite = 0;
    int32_t alphaRef = 0; // 0 alpha test off, else the reference
    TTexturePtr shadingTexture;
    std::vector<TLight> lights;
    TColor ambient;
    TMaterial material;
};

// All seventeen floats equal.
bool MaterialsEqual(const TMaterial& a, const TMaterial& b);

// Invalidates the three raw-value tables (every byte 0xCD): the next cached set of any state
// reaches the device.
void InvalidateDeviceStateTables();

// Send a raw state only when it differs from the table entry; the table keeps the new value even
// when the device refuses it (the failure is reported). States outside the tables (render state
// >= 256, stage or sampler >= 4, state >= 64) go to the device every time.
TDevResult SetRenderStateCached(TDevice* device, uint32_t state, uint32_t value);
TDevResult SetTextureStageStateCached(TDevice* device, uint32_t stage, uint32_t state, uint32_t value);
TDevResult SetSamplerStateCached(TDevice* device, uint32_t sampler, uint32_t state, uint32_t value);

} // namespace KV50
