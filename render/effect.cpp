#include "render/effect.h"

#include "core/class_kind.h"
#include "core/log.h"
#include "render/renderer_impl.h"

namespace KV50
{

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
    return std::make_shared<TEffect>(*this);
}

bool TEffect::Apply(TRendererImpl* device, TRendererState*)
{
    if (device == nullptr)
    {
        return true;
    }
    device->SetBlendMode(mBlendMode);
    device->SetColourWrite(mColourWrite);
    device->SetAlphaWrite(mAlphaWrite);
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
        mChanged = false;
        return true;
    }
    return mNextPass != nullptr && mNextPass->NeedsFlush();
}

void TEffect::SetDefaults3d()
{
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
    Change(mAlphaTest, mode != kBlendOpaque && mode != kBlendReplace);
}

void TEffect::SetNextPass(const TEffectPtr& next)
{
    if (next == mNextPass)
    {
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

// ---------------------------------------------------------------------------------------------
// TBasicEffect

TBasicEffect::TBasicEffect() = default;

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
        device->SetFilter(mFilter);
        device->SetAddressMode(mAddressU, mAddressV, 0);
    }
    return TEffect::Apply(device, state);
}

void TBasicEffect::SetDefaults3d()
{
    mAddressU = 1;
    mAddressV = 1;
    TEffect::SetDefaults3d();
}

TTexturePtr TBasicEffect::GetPassTexture()
{
    return mTexture;
}

void TBasicEffect::SetTexture(const TTexturePtr& texture)
{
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

} // namespace KV50
