/*
 * Converts effect settings between engine values and stored protobuf messages, and pushes them to
 * the renderer as render states. TEffect holds blend, cull, colour/alpha write and depth settings
 * plus an optional chain of next passes. Its setters go through Change, and NeedsFlush reports and
 * clears the changed flag along the chain. TBasicEffect adds a texture, a filter and two address
 * modes, and T2dEffect only adds its marker to the message. CreateFromProto picks the class from
 * the sub-messages present, then that class's virtual FromProto reads its own fields, calls its
 * base's FromProto, and recurses into the next pass.
 */
#include "render/effect.h"

#include "core/class_kind.h"
#include "core/log.h"
#include "model3d/schema/effect.pb.h"
#include "model3d/schema/message_rules.h"
#include "render/effect_3d.h"
#include "render/renderer_impl.h"

namespace KV50
{

namespace
{

// Stored enumerations keep 1 for "none given"; engine values outside their table store as 1 and
// stored values outside it read as -1.
KvProtoBuf::BlendMode StoredBlendMode(int32_t mode)
{
    // An in-range engine mode m is stored as m + 2, and EngineBlendMode subtracts the 2 again, so
    // the two functions invert each other over the table.
    return mode >= kBlendNormal && mode <= kBlendMultiplicative ? KvProtoBuf::BlendMode(mode + 2)
                                                                : KvProtoBuf::BLEND_NONE_GIVEN;
}

int32_t EngineBlendMode(int32_t stored)
{
    // Stored values below BLEND_NORMAL, BLEND_NONE_GIVEN among them, read as -1, so a message
    // without a blend mode leaves mBlendMode at -1 after FromProto.
    return stored >= KvProtoBuf::BLEND_NORMAL && stored <= KvProtoBuf::BLEND_MULTIPLICATIVE ? stored - 2 : -1;
}

KvProtoBuf::CullMode StoredCullMode(int32_t mode)
{
    // Cull modes use an offset of 1 instead of 2, and EngineCullMode undoes it.
    return mode >= kCullNone && mode <= kCullCounterClockwise ? KvProtoBuf::CullMode(mode + 1)
                                                              : KvProtoBuf::CULL_NONE_GIVEN;
}

int32_t EngineCullMode(int32_t stored)
{
    return stored >= KvProtoBuf::CULL_BOTH_FACES && stored <= KvProtoBuf::CULL_COUNTER_CLOCKWISE ? stored - 1
                                                                                                 : -1;
}

KvProtoBuf::TextureFilter StoredFilter(int32_t filter)
{
    // Only filters 0 and 1 have a stored form; any other engine value is written as
    // FILTER_NONE_GIVEN and reads back as -1.
    return filter == 0   ? KvProtoBuf::FILTER_POINT
           : filter == 1 ? KvProtoBuf::FILTER_LINEAR
                         : KvProtoBuf::FILTER_NONE_GIVEN;
}

int32_t EngineFilter(int32_t stored)
{
    return stored == KvProtoBuf::FILTER_POINT ? 0 : stored == KvProtoBuf::FILTER_LINEAR ? 1 : -1;
}

KvProtoBuf::AddressMode StoredAddressMode(int32_t mode)
{
    // Engine address modes 0 to 2 store as value + 2. For example, 1 stores as 3 and
    // EngineAddressMode turns 3 back into 1.
    return mode >= 0 && mode <= 2 ? KvProtoBuf::AddressMode(mode + 2) : KvProtoBuf::ADDRESS_NONE_GIVEN;
}

int32_t EngineAddressMode(int32_t stored)
{
    return stored >= KvProtoBuf::ADDRESS_CLAMP && stored <= KvProtoBuf::ADDRESS_MIRROR ? stored - 2 : -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TEffect

TEffect::TEffect() = default;

// The weak self-reference is not copied: enable_shared_from_this's copy leaves it empty.
TEffect::TEffect(const TEffect& other)
    : std::enable_shared_from_this<TEffect>(), mNextPass(other.mNextPass), mBlendMode(other.mBlendMode),
      mCullMode(other.mCullMode), mColourWrite(other.mColourWrite), mAlphaWrite(other.mAlphaWrite),
      mDepthTest(other.mDepthTest), mDepthWrite(other.mDepthWrite), mAlphaTest(other.mAlphaTest),
      mChanged(other.mChanged)
{
}

TEffect::~TEffect() = default;

KV_DEFINE_KIND(TEffect)

const char* TEffect::GetClassName() const
{
    return "TEffect";
}

TEffectPtr TEffect::Clone() const
{
    // The clone points to the same next-pass object as the original.
    return std::make_shared<TEffect>(*this);
}

bool TEffect::Apply(TRendererImpl* device, TRendererState*)
{
    if (device == nullptr)
    {
        // Without a device nothing is set, but the pass still reports success.
        return true;
    }
    device->SetBlendMode(mBlendMode);
    device->SetColourWrite(mColourWrite);
    device->SetAlphaWrite(mAlphaWrite);
    // The alpha reference is 1 while alpha testing is on and 0 otherwise.
    device->SetAlphaRef(mAlphaTest ? 1 : 0);
    device->SetCullMode(mCullMode);
    device->SetDepthTest(mDepthTest);
    device->SetDepthWrite(mDepthWrite);
    return true;
}

void TEffect::Draw(TRendererState*, int32_t, TVertexArray*, const uint16_t*, int32_t) {}

bool TEffect::NeedsFlush()
{
    if (mChanged)
    {
        // When this pass has changed, the check stops here, so the later passes keep their changed
        // flags until a later call.
        mChanged = false;
        return true;
    }
    return mNextPass != nullptr && mNextPass->NeedsFlush();
}

void TEffect::SetDefaults3d()
{
    // Only culling and depth change; blend mode and the write flags keep their values.
    mCullMode = kCullCounterClockwise;
    mDepthTest = true;
    mDepthWrite = true;
}

TTexturePtr TEffect::GetPassTexture()
{
    return nullptr;
}

void TEffect::SetBlendMode(int32_t mode)
{
    Change(mBlendMode, mode);
    // Alpha testing follows the blend mode: it is on for every mode except opaque and replace.
    Change(mAlphaTest, mode != kBlendOpaque && mode != kBlendReplace);
}

void TEffect::SetNextPass(const TEffectPtr& next)
{
    if (next == mNextPass)
    {
        // Setting the same pointer again does not mark the pass changed.
        return;
    }
    // Every pass loop (flush test, draw calls) follows the chain to its end; a loop would never end
    // and the passes would keep each other alive.
    for (TEffect* pass = next.get(); pass != nullptr; pass = pass->mNextPass.get())
    {
        if (pass == this)
        {
            LogLine("TEffect::SetNextPass: refused, the pass chain would loop");
            return;
        }
    }
    mNextPass = next;
    // Set directly because the pointer is not assigned through Change.
    mChanged = true;
}

void TEffect::SetCullMode(int32_t mode)
{
    Change(mCullMode, mode);
}

void TEffect::SetColourWrite(bool on)
{
    Change(mColourWrite, on);
}

void TEffect::SetAlphaWrite(bool on)
{
    Change(mAlphaWrite, on);
}

void TEffect::SetDepthTest(bool on)
{
    Change(mDepthTest, on);
}

void TEffect::SetDepthWrite(bool on)
{
    Change(mDepthWrite, on);
}

void TEffect::SetAlphaTest(bool on)
{
    Change(mAlphaTest, on);
}

void TEffect::ToProto(KvProtoBuf::Effect& message) const
{
    // Alpha write and alpha test are not stored, so after a round trip they keep whatever the
    // receiving object had.
    KvProtoBuf::AbstractEffect* a = message.mutable_abstract_effect();
    a->set_depth_write(mDepthWrite);
    a->set_depth_test(mDepthTest);
    a->set_color_write(mColourWrite);
    a->set_blend_mode(StoredBlendMode(mBlendMode));
    a->set_cull_mode(StoredCullMode(mCullMode));
    if (mNextPass)
    {
        // The virtual ToProto of the next pass writes its own sub-messages into the nested
        // message.
        mNextPass->ToProto(*message.mutable_next_pass());
    }
}

void TEffect::FromProto(const str& assetName, const KvProtoBuf::Effect& message)
{
    const KvProtoBuf::AbstractEffect& a = message.abstract_effect();
    // These are plain assignments, so reading a message does not set the changed flag and does not
    // recompute alpha testing from the blend mode.
    mDepthWrite = a.depth_write();
    mDepthTest = a.depth_test();
    mColourWrite = a.color_write();
    mBlendMode = EngineBlendMode(a.blend_mode());
    mCullMode = EngineCullMode(a.cull_mode());
    if (message.has_next_pass())
    {
        // If the nested pass cannot be built, null is passed, which clears any existing next pass.
        SetNextPass(CreateFromProto(assetName, message.next_pass()));
    }
}

TTexturePtr TEffect::FindDescribedTexture(const str& assetName, const std::string& stored, bool besideAsset)
{
    // A stored name ends at its first NUL byte.
    const str name(stored.c_str());
    // An empty name answers null without a log line.
    if (name.IsEmpty()) return nullptr;
    TTexturePtr texture;
    if (besideAsset)
    {
        // The folder is the asset name up to its last "/", empty without one.
        const int slash = assetName.FindChar('/', kFindBackward);
        // For asset "models/car.k3d" and name "paint.png", this tries "models/paint.png". An asset
        // name without a slash tries "/paint.png".
        texture = TTexture::Get((slash < 0 ? str() : assetName.Mid(0, slash)) + "/" + name);
    }
    // Falls back to the bare stored name when the lookup beside the asset finds nothing or was not
    // asked for.
    if (!texture) texture = TTexture::Get(name);
    if (!texture)
        LogLine(str("Effect of ") + assetName + ": texture " + name + " not found, drawn without it");
    return texture;
}

TEffectPtr TEffect::CreateFromProto(const str& assetName, const KvProtoBuf::Effect& message)
{
    TEffectPtr effect;
    // The most derived kinds are tested first because a derived effect's ToProto also writes
    // basic_effect and abstract_effect. For example, a T2dEffect message carries effect2d,
    // basic_effect and abstract_effect.
    if (message.has_inking_effect())
    {
        effect = std::make_shared<TInkingEffect>();
    }
    else if (message.has_toon_shading_effect())
    {
        effect = std::make_shared<TToonShadingEffect>();
    }
    else if (message.has_effect3d())
    {
        effect = std::make_shared<T3dEffect>();
    }
    else if (message.has_effect2d())
    {
        effect = std::make_shared<T2dEffect>();
    }
    else if (message.has_basic_effect())
    {
        LogLine("An un-subclassed TBasicEffect was found in the k3d file.  TBasicEffects cannot be "
                "instantiated.");
        return nullptr;
    }
    else if (message.has_abstract_effect())
    {
        effect = std::make_shared<TEffect>();
    }
    else
    {
        // A message with none of these sub-messages gives null without a log line.
        return nullptr;
    }
    // The chosen class's FromProto reads its own fields and then those of its bases.
    effect->FromProto(assetName, message);
    return effect;
}

TEffectPtr TEffect::CreateFromDescription(const str& assetName, const uint8_t* data, size_t size)
{
    KvProtoBuf::Effect message;
    // A description that cannot be parsed is logged and gives null.
    if (!ParseWithReadingRules(data, size, kEffectRules, message))
    {
        LogLine(str("TEffect::CreateFromDescription: the effect description of ") + assetName +
                " cannot be read");
        return nullptr;
    }
    return CreateFromProto(assetName, message);
}

// ---------------------------------------------------------------------------------------------
// TBasicEffect

TBasicEffect::TBasicEffect() = default;

// The texture handle is copied, so the clone draws with the same texture object.
TBasicEffect::TBasicEffect(const TBasicEffect& other)
    : TEffect(other), mTexture(other.mTexture), mFilter(other.mFilter), mAddressU(other.mAddressU),
      mAddressV(other.mAddressV)
{
}

KV_DEFINE_KIND(TBasicEffect, TEffect)

const char* TBasicEffect::GetClassName() const
{
    return "TBasicEffect";
}

TEffectPtr TBasicEffect::Clone() const
{
    return std::make_shared<TBasicEffect>(*this);
}

bool TBasicEffect::Apply(TRendererImpl* device, TRendererState* state)
{
    if (device != nullptr)
    {
        // Filter and address modes are set before the base states, and only when there is a
        // device.
        device->SetFilter(mFilter);
        device->SetAddressMode(mAddressU, mAddressV, 0);
    }
    return TEffect::Apply(device, state);
}

void TBasicEffect::SetDefaults3d()
{
    // Both address modes are set before the base 3D defaults are applied.
    mAddressU = 1;
    mAddressV = 1;
    TEffect::SetDefaults3d();
}

TTexturePtr TBasicEffect::GetPassTexture()
{
    return mTexture;
}

void TBasicEffect::ToProto(KvProtoBuf::Effect& message) const
{
    KvProtoBuf::BasicEffect* b = message.mutable_basic_effect();
    b->set_filter(StoredFilter(mFilter));
    b->set_address_u(StoredAddressMode(mAddressU));
    b->set_address_v(StoredAddressMode(mAddressV));
    if (mTexture)
    {
        // Only the texture's name is stored. On reading, it is looked up beside the asset first.
        b->set_texture(mTexture->GetName().CStr());
    }
    TEffect::ToProto(message);
}

void TBasicEffect::FromProto(const str& assetName, const KvProtoBuf::Effect& message)
{
    const KvProtoBuf::BasicEffect& b = message.basic_effect();
    mFilter = EngineFilter(b.filter());
    mAddressU = EngineAddressMode(b.address_u());
    mAddressV = EngineAddressMode(b.address_v());
    // An empty stored name keeps the current texture.
    if (!b.texture().empty()) mTexture = FindDescribedTexture(assetName, b.texture(), true);
    TEffect::FromProto(assetName, message);
}

void TBasicEffect::SetTexture(const TTexturePtr& texture)
{
    // The texture does not go through Change, so replacing it does not make NeedsFlush answer
    // true.
    mTexture = texture;
}

void TBasicEffect::SetFilter(int32_t filter)
{
    Change(mFilter, filter);
}

void TBasicEffect::SetAddressU(int32_t mode)
{
    Change(mAddressU, mode);
}

void TBasicEffect::SetAddressV(int32_t mode)
{
    Change(mAddressV, mode);
}

void TBasicEffect::SetAddressModes(int32_t u, int32_t v)
{
    // Each mode goes through Change separately, so changing either one marks the effect changed.
    Change(mAddressU, u);
    Change(mAddressV, v);
}

// ---------------------------------------------------------------------------------------------
// T2dEffect

KV_DEFINE_KIND(T2dEffect, TBasicEffect)

const char* T2dEffect::GetClassName() const
{
    return "T2dEffect";
}

TEffectPtr T2dEffect::Clone() const
{
    return std::make_shared<T2dEffect>(*this);
}

void T2dEffect::ToProto(KvProtoBuf::Effect& message) const
{
    TBasicEffect::ToProto(message);
    // Creates the empty effect2d sub-message, which is the marker that makes CreateFromProto build
    // a T2dEffect.
    message.mutable_effect2d();
}

} // namespace KV50
