#pragma once

// The effects that shade 3D meshes: T3dEffect (fixed-function lighting with a material, up to four
// lights of its own and an ambient colour), TToonShadingEffect (the device layer's toon programs
// with a ramp texture) and TInkingEffect (an outline pass drawn from the mesh's silhouette). Lights
// the effect does not fill are taken from the renderer's scene lights.

#include "core/color.h"
#include "core/material.h"
#include "render/effect.h"
#include "render/light.h"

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

class T3dEffect : public TBasicEffect
{
public:
    static constexpr int32_t kLightCount = 4;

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
    // Each marks the effect changed only when the value really changes; a light index outside
    // 0 to 3 is ignored.
    void SetMaterial(const TMaterial& material);
    void SetLight(int32_t index, const TLight& light);
    void SetAmbient(const TColor& ambient);
    void SetUseOwnAmbient(bool on);

    int32_t GetShadeMode() const { return mShadeMode; }
    const TMaterial& GetMaterial() const { return mMaterial; }
    const TLight& GetLight(int32_t index) const { return mLights[size_t(index)]; }
    const TColor& GetAmbient() const { return mAmbient; }
    bool GetUseOwnAmbient() const { return mUseOwnAmbient; }

protected:
    TMaterial mMaterial;
    std::array<TLight, kLightCount> mLights;
    TColor mAmbient;
    bool mUseOwnAmbient = false;
    int32_t mShadeMode = kShadeGouraud;
};

class TToonShadingEffect : public TEffect
{
public:
    static constexpr int32_t kLightCount = 3;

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
    // These mark the effect changed on a real change.
    void SetShadingTexture(const TTexturePtr& texture);
    void SetMaterial(const TMaterial& material);
    void SetLight(int32_t index, const TLight& light);
    void SetAmbient(const TColor& ambient);
    void SetUseOwnAmbient(bool on);

    const TTexturePtr& GetTexture() const { return mTexture; }
    const TTexturePtr& GetShadingTexture() const { return mShadingTexture; }
    const TMaterial& GetMaterial() const { return mMaterial; }
    const TLight& GetLight(int32_t index) const { return mLights[size_t(index)]; }
    const TColor& GetAmbient() const { return mAmbient; }
    bool GetUseOwnAmbient() const { return mUseOwnAmbient; }

private:
    TTexturePtr mTexture;
    TTexturePtr mShadingTexture;
    std::array<TLight, kLightCount> mLights;
    TMaterial mMaterial;
    bool mUseOwnAmbient = false;
    TColor mAmbient;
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
