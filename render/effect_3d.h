#pragma once

// The effects that shade 3D meshes: T3dEffect (fixed-function lighting with a material, up to four
// lights of its own and an ambient colour), TToonShadingEffect (the device layer's toon programs
// with a ramp texture) and TInkingEffect (an outline pass drawn from the mesh's silhouette). Lights
// the effect does not fill are taken from the renderer's scene lights.

#include "core/color.h"
#include "core/material.h"
#include "render/effect.h"
#include "render/light.h"
#include "render/render_state_cache.h"

#include <array>
#include <cstdint>

namespace KV50
{

// Shade modes of lit meshes: 1 flat, 2 Gouraud, 3 the toon programs, 0 and 4 wireframe, -1 none.
enum : int32_t
{
    kShadeFlat = 1,
    kShadeGouraud = 2,
    kShadeToon = 3,
};

// What the lit effects share: a material, lights of their own (switched off at first), an ambient
// colour of their own and whether they use it. The setters mark the effect changed only on a real
// change; a light index outside the effect's lights is ignored.
template <typename Base, int32_t LightCount> class TLitEffect : public Base
{
public:
    static constexpr int32_t kLightCount = LightCount;

    void SetMaterial(const TMaterial& material)
    {
        if (!MaterialsEqual(mMaterial, material))
        {
            mMaterial = material;
            this->MarkChanged();
        }
    }
    void SetLight(int32_t index, const TLight& light)
    {
        if (index >= 0 && index < LightCount) this->Change(mLights[size_t(index)], light);
    }
    void SetAmbient(const TColor& ambient) { this->Change(mAmbient, ambient); }
    void SetUseOwnAmbient(bool on) { this->Change(mUseOwnAmbient, on); }

    const TMaterial& GetMaterial() const { return mMaterial; }
    const TLight& GetLight(int32_t index) const { return mLights[size_t(index)]; }
    const TColor& GetAmbient() const { return mAmbient; }
    bool GetUseOwnAmbient() const { return mUseOwnAmbient; }

protected:
    TLitEffect()
    {
        for (TLight& light : mLights)
            light.enabled = false;
    }

    TMaterial mMaterial;
    std::array<TLight, LightCount> mLights;
    TColor mAmbient;
    bool mUseOwnAmbient = false;
};

// Fixed-function lighting.
class T3dEffect : public TLitEffect<TBasicEffect, 4>
{
public:
    // A zero material, four default lights switched off, zero ambient (the scene's is used), shade
    // mode 2; then the 3D defaults (cull 3, depth test and write on, addressing wrap).
    T3dEffect();
    T3dEffect(const T3dEffect& other) = default;

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;
    TEffectPtr Clone() const override;
    // TBasicEffect's states, then material, shade mode, ambient and the lights: its own enabled
    // ones first, then the enabled scene lights, four at most. Device lights left over from an
    // earlier effect are switched off.
    bool Apply(TRendererImpl* device, TRendererState* state) override;
    // The lights are not stored.
    void ToProto(KvProtoBuf::Effect& message) const override;
    void FromProto(const str& assetName, const KvProtoBuf::Effect& message) override;

    // Sets the shade mode without marking the effect changed.
    void SetShadeMode(int32_t mode) { mShadeMode = mode; }
    int32_t GetShadeMode() const { return mShadeMode; }

protected:
    int32_t mShadeMode = kShadeGouraud;
};

// The device layer's toon programs: a ramp texture shades the pass texture by the first light.
class TToonShadingEffect : public TLitEffect<TEffect, 3>
{
public:
    // No textures, three default lights switched off, a zero material and ambient; then the 3D
    // defaults of TEffect (cull 3, depth test and write on).
    TToonShadingEffect();
    TToonShadingEffect(const TToonShadingEffect& other) = default;

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;
    TEffectPtr Clone() const override;
    // The ramp and the pass texture, at most three lights (its own first), its ambient when it uses
    // its own, the material and shade mode 3, then TEffect's states.
    bool Apply(TRendererImpl* device, TRendererState* state) override;
    TTexturePtr GetPassTexture() override;
    void ToProto(KvProtoBuf::Effect& message) const override;
    // Texture names are used as they are, without the asset's folder.
    void FromProto(const str& assetName, const KvProtoBuf::Effect& message) override;

    // Does not mark the effect changed, as TBasicEffect::SetTexture.
    void SetTexture(const TTexturePtr& texture) { mTexture = texture; }
    // Marks the effect changed on a real change.
    void SetShadingTexture(const TTexturePtr& texture) { Change(mShadingTexture, texture); }

    const TTexturePtr& GetTexture() const { return mTexture; }
    const TTexturePtr& GetShadingTexture() const { return mShadingTexture; }

private:
    TTexturePtr mTexture;
    TTexturePtr mShadingTexture;
};

class TInkingEffect : public T3dEffect
{
public:
    // T3dEffect's, ink colour opaque black, ink width 3 pixels.
    TInkingEffect();
    TInkingEffect(const TInkingEffect& other) = default;

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;
    TEffectPtr Clone() const override;
    // Makes material and own ambient the ink colour (changed only when they were not), applies
    // T3dEffect's states with flat shading and no culling, and answers false: the draw call hands
    // the mesh to Draw instead of queueing it.
    bool Apply(TRendererImpl* device, TRendererState* state) override;
    // Draws the mesh's silhouette as ink-wide screen quads, not the mesh itself. Only lit (format 0)
    // meshes have an outline.
    void Draw(TRendererState* state, int32_t kind, TVertexArray* vertices, const uint16_t* indices,
              int32_t indexCount) override;
    void ToProto(KvProtoBuf::Effect& message) const override;
    void FromProto(const str& assetName, const KvProtoBuf::Effect& message) override;

    // Mark the effect changed on a real change.
    void SetInkColour(const TColor& colour);
    void SetInkWidth(float width);

    const TColor& GetInkColour() const { return mInkColour; }
    float GetInkWidth() const { return mInkWidth; }

private:
    TColor mInkColour{0.0f, 0.0f, 0.0f, 1.0f};
    float mInkWidth = 3.0f;
    // An outline was refused for a mesh of another format; said once per effect.
    bool mFormatLogged = false;
};

} // namespace KV50
