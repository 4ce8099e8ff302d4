/*
 * Implements the passes of the lit effects. Each Apply joins its base's blend, cull, depth and
 * texture states with the material, shade mode, ambient and lights it hands to the device layer,
 * filling device light slots with the effect's own enabled lights before the scene's. The inking
 * pass answers false from Apply, so the draw call routes the mesh to Draw. Draw builds a
 * silhouette and queues it in pixel space by swapping the renderer's matrices around one
 * draw-cache add. ToProto and FromProto work in pairs: each class writes and reads its own part of
 * the description alongside its base's part.
 */
#include "render/effect_3d.h"

#include "core/class_kind.h"
#include "core/log.h"
#include "model3d/schema/converters.h"
#include "model3d/schema/effect.pb.h"
#include "render/draw_cache.h"
#include "render/render_state_cache.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"
#include "render/silhouette.h"
#include "render/vertex_array.h"

#include <span>

namespace KV50
{

namespace
{

// Any engine mode other than flat or Gouraud, such as -1 or the toon mode 3, is stored as
// SHADE_NONE_GIVEN.
KvProtoBuf::ShadeMode StoredShadeMode(int32_t mode)
{
    return mode == kShadeFlat      ? KvProtoBuf::SHADE_FLAT
           : mode == kShadeGouraud ? KvProtoBuf::SHADE_GOURAUD
                                   : KvProtoBuf::SHADE_NONE_GIVEN;
}

// The reverse of StoredShadeMode: anything but flat or Gouraud, SHADE_NONE_GIVEN included, reads
// back as -1, so the toon mode 3 does not survive a round trip.
int32_t EngineShadeMode(int32_t stored)
{
    return stored == KvProtoBuf::SHADE_FLAT      ? kShadeFlat
           : stored == KvProtoBuf::SHADE_GOURAUD ? kShadeGouraud
                                                 : -1;
}

// Hands the effect's enabled lights, then the enabled scene lights, to device lights 0, 1, ... up to
// the limit. A device light above those that an earlier effect left on is switched off: a mesh with
// fewer lights than the one before would otherwise be lit by that one's extra lights.
void ApplyLights(TRendererImpl* device, TRendererState* state, std::span<const TLight> own, uint32_t limit)
{
    // next is both the number of device lights filled so far and the slot the next light goes to.
    uint32_t next = 0;
    for (const TLight& light : own)
    {
        // The loop keeps running past the limit but sets nothing more once next reaches it.
        if (light.enabled && next < limit) device->SetLight(next++, light);
    }
    if (state != nullptr)
    {
        for (const TLight& light : state->sceneState.lights)
        {
            // Scene lights only fill the slots the effect's own lights left; e.g. with two own
            // lights enabled and a limit of 4, at most two scene lights follow, in slots 2 and 3.
            if (next >= limit) break;
            if (light.enabled) device->SetLight(next++, light);
        }
    }
    // The pending record can still hold lights from an earlier Apply at slots next and above; only
    // those still enabled are rewritten, as copies with enabled cleared, so their other settings
    // stay as they were.
    const std::vector<TLight>& pending = device->GetPendingState().lights;
    for (size_t i = next; i < pending.size(); ++i)
    {
        if (pending[i].enabled)
        {
            TLight off = pending[i];
            off.enabled = false;
            device->SetLight(uint32_t(i), off);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// T3dEffect

T3dEffect::T3dEffect()
{
    // From this constructor the virtual call resolves to TBasicEffect::SetDefaults3d, so
    // addressing becomes wrap as well as cull 3 and depth on, and none of it marks the effect
    // changed.
    SetDefaults3d();
}

KV_DEFINE_KIND(T3dEffect, TBasicEffect)

const char* T3dEffect::GetClassName() const
{
    return "T3dEffect";
}

TEffectPtr T3dEffect::Clone() const
{
    // The defaulted copy constructor copies material, lights and shade mode and keeps the next
    // pass shared, as TEffect's copy does.
    return std::make_shared<T3dEffect>(*this);
}

bool T3dEffect::Apply(TRendererImpl* device, TRendererState* state)
{
    // The queue answer comes from the base chain and is returned unchanged; this level only adds
    // device states.
    const bool queue = TBasicEffect::Apply(device, state);
    // Without a device layer nothing more is applied, which matches TEffect's handling of a null
    // device.
    if (device == nullptr) return queue;
    device->SetMaterial(mMaterial);
    device->SetShadeMode(mShadeMode);
    // Without an ambient of its own the scene's ambient is used, and a default TColor when there
    // is no renderer state at all.
    if (mUseOwnAmbient)
        device->SetAmbient(mAmbient);
    else
        device->SetAmbient(state != nullptr ? state->sceneState.ambient : TColor());
    // kLightCount is 4 here, from TLitEffect<TBasicEffect, 4>.
    ApplyLights(device, state, mLights, kLightCount);
    return queue;
}

void T3dEffect::ToProto(KvProtoBuf::Effect& message) const
{
    // The base part is written first; this level adds only the effect3d part and leaves the lights
    // out.
    TBasicEffect::ToProto(message);
    KvProtoBuf::Effect3d* e = message.mutable_effect3d();
    MaterialToProto(mMaterial, e->mutable_material());
    e->set_use_ambient(mUseOwnAmbient);
    e->set_shade_mode(StoredShadeMode(mShadeMode));
    ColorToProto(mAmbient, e->mutable_ambient());
}

void T3dEffect::FromProto(const str& assetName, const KvProtoBuf::Effect& message)
{
    TBasicEffect::FromProto(assetName, message);
    const KvProtoBuf::Effect3d& e = message.effect3d();
    MaterialFromProto(e.material(), &mMaterial);
    mUseOwnAmbient = e.use_ambient();
    // A stored mode other than flat or Gouraud becomes -1.
    mShadeMode = EngineShadeMode(e.shade_mode());
    ColorFromProto(e.ambient(), &mAmbient);
}

// ---------------------------------------------------------------------------------------------
// TToonShadingEffect

TToonShadingEffect::TToonShadingEffect()
{
    // The qualified call reaches the same function the virtual one would, because no class in
    // between overrides it; this class has no addressing fields, so only cull 3 and depth test and
    // write change.
    TEffect::SetDefaults3d();
}

KV_DEFINE_KIND(TToonShadingEffect, TEffect)

const char* TToonShadingEffect::GetClassName() const
{
    return "TToonShadingEffect";
}

TEffectPtr TToonShadingEffect::Clone() const
{
    return std::make_shared<TToonShadingEffect>(*this);
}

bool TToonShadingEffect::Apply(TRendererImpl* device, TRendererState* state)
{
    // Without a device layer the base still runs, so the answer is TEffect's own.
    if (device == nullptr) return TEffect::Apply(device, state);
    device->SetShadingTexture(mShadingTexture);
    // When there is a renderer state it resolves the pass texture; otherwise the stored texture is
    // bound as it is.
    device->SetTexture(state != nullptr ? state->ResolveTexture(mTexture) : mTexture);
    ApplyLights(device, state, mLights, kLightCount);
    // Unlike T3dEffect, nothing is set when the effect has no ambient of its own, so the device
    // keeps whatever ambient it already had.
    if (mUseOwnAmbient) device->SetAmbient(mAmbient);
    device->SetMaterial(mMaterial);
    // Fixed at the toon mode 3, because this class has no shade mode of its own.
    device->SetShadeMode(kShadeToon);
    // TEffect's states go last, and its answer decides whether the geometry is queued.
    return TEffect::Apply(device, state);
}

TTexturePtr TToonShadingEffect::GetPassTexture()
{
    return mTexture;
}

void TToonShadingEffect::ToProto(KvProtoBuf::Effect& message) const
{
    KvProtoBuf::ToonShadingEffect* t = message.mutable_toon_shading_effect();
    // Only set textures get a name; FromProto treats an empty name as no texture.
    if (mTexture) t->set_texture(mTexture->GetName().CStr());
    if (mShadingTexture) t->set_shading_texture(mShadingTexture->GetName().CStr());
    t->set_use_ambient(mUseOwnAmbient);
    ColorToProto(mAmbient, t->mutable_ambient());
    MaterialToProto(mMaterial, t->mutable_material());
    // TEffect's part is written after the toon part, where the 3D effects write their base first.
    TEffect::ToProto(message);
}

void TToonShadingEffect::FromProto(const str& assetName, const KvProtoBuf::Effect& message)
{
    const KvProtoBuf::ToonShadingEffect& t = message.toon_shading_effect();
    // An empty name keeps the current texture instead of clearing it; false makes the lookup use
    // the stored name as it is, not beside the asset.
    if (!t.texture().empty()) mTexture = FindDescribedTexture(assetName, t.texture(), false);
    if (!t.shading_texture().empty())
        mShadingTexture = FindDescribedTexture(assetName, t.shading_texture(), false);
    mUseOwnAmbient = t.use_ambient();
    ColorFromProto(t.ambient(), &mAmbient);
    MaterialFromProto(t.material(), &mMaterial);
    // TEffect's fields are read last, after both textures have been looked up.
    TEffect::FromProto(assetName, message);
}

// ---------------------------------------------------------------------------------------------
// TInkingEffect

TInkingEffect::TInkingEffect()
{
    SetDefaults3d();
}

KV_DEFINE_KIND(TInkingEffect, T3dEffect)

const char* TInkingEffect::GetClassName() const
{
    return "TInkingEffect";
}

TEffectPtr TInkingEffect::Clone() const
{
    return std::make_shared<TInkingEffect>(*this);
}

bool TInkingEffect::Apply(TRendererImpl* device, TRendererState* state)
{
    // Each of the setters below marks the effect changed only when the ink material or colour
    // differs from what is stored, so after the first Apply later calls leave the flag alone.
    TMaterial ink;
    ink.diffuse = ink.ambient = ink.specular = ink.emissive = mInkColour;
    ink.power = 0.0f;
    SetMaterial(ink);
    SetAmbient(mInkColour);
    SetUseOwnAmbient(true);
    // T3dEffect's answer is discarded, because the inking pass never queues.
    T3dEffect::Apply(device, state);
    if (device != nullptr)
    {
        // Set after the base so that flat shading and no culling replace the stored shade and cull
        // modes on the device.
        device->SetShadeMode(kShadeFlat);
        device->SetCullMode(kCullNone);
    }
    // False makes the draw call hand the mesh to Draw.
    return false;
}

void TInkingEffect::Draw(TRendererState* state, int32_t, TVertexArray* vertices, const uint16_t* indices,
                         int32_t indexCount)
{
    TRenderer* renderer = TRenderer::InstanceIfAny();
    // Any missing piece skips the outline without a log line.
    if (renderer == nullptr || state == nullptr || vertices == nullptr || renderer->GetDrawCache() == nullptr)
        return;
    // The silhouette builder reads the vertices as TLitVertex, so only the lit format is handed to
    // it.
    if (vertices->GetFormat() != TVertexArray::kFormatLit)
    {
        // mFormatLogged limits this to one line per effect; a clone carries the flag over because
        // the copy constructor is defaulted.
        if (!mFormatLogged)
        {
            LogLine(str::Format(
                "TInkingEffect: no outline for a mesh of vertex format %d; only lit meshes have one",
                int(vertices->GetFormat())));
            mFormatLogged = true;
        }
        return;
    }
    TSilhouette silhouette(mInkWidth, &mInkColour);
    int32_t count = 0;
    const TColourVertex* outline = silhouette.Build(static_cast<const TLitVertex*>(vertices->GetData()),
                                                    vertices->GetCount(), indices, indexCount, &count);
    // A null or empty outline returns before the matrices are touched.
    if (outline == nullptr || count == 0) return;

    // The current transforms are saved so they can be restored once the outline is queued.
    TMat4 world;
    TMat4 view;
    TMat4 projection;
    renderer->GetWorldMatrix(world);
    renderer->GetViewMatrix(view);
    renderer->GetProjectionMatrix(projection);
    renderer->SetWorldMatrix(TMat4());
    renderer->SetViewMatrix(TMat4());
    const TRect viewport = renderer->GetViewport();
    // Identity world and view matrices with this orthographic projection let the outline's
    // vertices be given in viewport pixels, from 0 to the viewport's width and height.
    renderer->SetProjectionMatrix(TMat4::OrthoOffCenter(0.0f, float(viewport.right - viewport.left),
                                                        float(viewport.bottom - viewport.top), 0.0f, 0.0f,
                                                        1.0f));
    // The builder's outline buffer is wrapped as 2D-format vertices.
    TVertexArray array(TVertexArray::kFormat2d, outline, count);
    renderer->GetDrawCache()->Add(kPrimTriangleList, &array);
    // The first setter flushes the cache: the outline is drawn with the pixel transforms above.
    renderer->SetWorldMatrix(world);
    renderer->SetViewMatrix(view);
    renderer->SetProjectionMatrix(projection);
}

void TInkingEffect::ToProto(KvProtoBuf::Effect& message) const
{
    T3dEffect::ToProto(message);
    KvProtoBuf::InkingEffect* k = message.mutable_inking_effect();
    k->set_width(mInkWidth);
    ColorToProto(mInkColour, k->mutable_color());
}

void TInkingEffect::FromProto(const str& assetName, const KvProtoBuf::Effect& message)
{
    T3dEffect::FromProto(assetName, message);
    const KvProtoBuf::InkingEffect& k = message.inking_effect();
    // Width and colour are taken as stored, with no checks.
    mInkWidth = k.width();
    ColorFromProto(k.color(), &mInkColour);
}

void TInkingEffect::SetInkColour(const TColor& colour)
{
    Change(mInkColour, colour);
}

void TInkingEffect::SetInkWidth(float width)
{
    Change(mInkWidth, width);
}

} // namespace KV50
