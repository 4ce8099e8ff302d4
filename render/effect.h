#pragma once

// Effects say how geometry is drawn: blending, culling, depth and alpha tests, which channels are
// written and, from TBasicEffect on, which texture is bound and how it is sampled. A draw call runs
// the current effect pass by pass: each pass hands its states to the device layer (Apply) and either
// lets the draw cache batch the geometry or draws it itself (Draw). Effects live in shared pointers.

#include "core/str.h"
#include "render/texture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace KvProtoBuf
{
class Effect;
} // namespace KvProtoBuf

namespace KV50
{

class TRendererImpl;
class TRendererState;
class TVertexArray;

// Blend modes; the particle scripts use the same numbers.
enum : int32_t
{
    kBlendNormal = 0,
    kBlendOpaque = 1,
    kBlendAdditiveAlpha = 2,
    kBlendSubtractive = 3,
    kBlendMultiplicative = 4,
    kBlendReplace = 5,
    kBlendSeparateAlpha = 6,
};

// Cull modes: 1 draws both faces, 2 culls clockwise faces, 3 counter-clockwise ones.
enum : int32_t
{
    kCullNone = 1,
    kCullClockwise = 2,
    kCullCounterClockwise = 3,
};

class TEffect;
using TEffectPtr = std::shared_ptr<TEffect>;

class TEffect : public std::enable_shared_from_this<TEffect>
{
public:
    // Blend 0, cull 1, colour and alpha write on, depth test and write off, alpha test on, no
    // next pass, not changed.
    TEffect();
    // Copies every field; the next pass is shared, not copied.
    TEffect(const TEffect& other);
    TEffect& operator=(const TEffect&) = delete;

    // Class token: the address of this function identifies the class.
    static const void* ClassId();

    virtual const char* GetClassName() const;
    virtual bool IsKindOf(const void* classToken) const;
    virtual bool IsKindOfClass(const void* classToken) const;
    virtual ~TEffect();
    // A new effect of the same class copied from this one.
    virtual TEffectPtr Clone() const;
    // Hands the states to the device layer's pending record. True: the draw call queues the
    // geometry in the draw cache; false: it calls Draw. A null device layer applies nothing.
    virtual bool Apply(TRendererImpl* device, TRendererState* state);
    // Draws the geometry itself (passes whose Apply answers false); nothing here.
    virtual void Draw(TRendererState* state, int32_t kind, TVertexArray* vertices, const uint16_t* indices,
                      int32_t indexCount);
    // When the changed flag is set: clears it and answers true. Otherwise the next pass's answer,
    // or false without one.
    virtual bool NeedsFlush();
    // Cull mode 3, depth test and write on; does not mark the effect changed.
    virtual void SetDefaults3d();
    // The texture this pass draws with; none here.
    virtual TTexturePtr GetPassTexture();
    // Writes the pass into a description and its next pass, if any, into next_pass. Alpha write
    // and alpha test are not stored.
    virtual void ToProto(KvProtoBuf::Effect& message) const;
    // Reads the pass from a description; the asset name is the file it came from. Fields are
    // assigned without marking the effect changed; a next_pass becomes the next pass.
    virtual void FromProto(const str& assetName, const KvProtoBuf::Effect& message);

    // A new effect of the class the description's present parts name (inking, toon, 3D, 2D, plain,
    // in that order of precedence), read from it; empty when it names none, and empty with a log
    // line for a bare basic effect, which has no class of its own.
    static TEffectPtr CreateFromProto(const str& assetName, const KvProtoBuf::Effect& message);
    // The same from a description's bytes, read under the model files' reading rules; empty, with a
    // log line, when the bytes cannot be read.
    static TEffectPtr CreateFromDescription(const str& assetName, const uint8_t* data, size_t size);

    // Stores the mode (changed on a real change); the alpha test is on except for modes 1 and 5.
    void SetBlendMode(int32_t mode);
    // Stores the pass when it differs (changed). A pass that would make the chain run into
    // itself is refused with a log line.
    void SetNextPass(const TEffectPtr& next);
    // Each marks the effect changed only when the value really changes.
    void SetCullMode(int32_t mode);
    void SetColourWrite(bool on);
    void SetAlphaWrite(bool on);
    void SetDepthTest(bool on);
    void SetDepthWrite(bool on);
    void SetAlphaTest(bool on);

    int32_t GetBlendMode() const { return mBlendMode; }
    int32_t GetCullMode() const { return mCullMode; }
    bool GetColourWrite() const { return mColourWrite; }
    bool GetAlphaWrite() const { return mAlphaWrite; }
    bool GetDepthTest() const { return mDepthTest; }
    bool GetDepthWrite() const { return mDepthWrite; }
    bool GetAlphaTest() const { return mAlphaTest; }
    const TEffectPtr& GetNextPass() const { return mNextPass; }
    // The changed flag, without clearing it.
    bool IsChanged() const { return mChanged; }

protected:
    // The texture a description names: with besideAsset first in the asset's folder, then as named;
    // empty, with a log line, when neither gives one. An empty name gives empty without a line.
    static TTexturePtr FindDescribedTexture(const str& assetName, const std::string& stored,
                                            bool besideAsset);

    void MarkChanged() { mChanged = true; }
    // Sets a field and marks the effect changed when the value differs.
    template <typename T> void Change(T& field, const T& value)
    {
        if (field != value)
        {
            field = value;
            mChanged = true;
        }
    }

    TEffectPtr mNextPass;
    int32_t mBlendMode = kBlendNormal;
    int32_t mCullMode = kCullNone;
    bool mColourWrite = true;
    bool mAlphaWrite = true;
    bool mDepthTest = false;
    bool mDepthWrite = false;
    bool mAlphaTest = true;
    bool mChanged = false;
};

// An effect with a texture and its sampling.
class TBasicEffect : public TEffect
{
public:
    // TEffect's defaults, no texture, filter 1 (linear), address modes 0 and 0 (clamp).
    TBasicEffect();
    TBasicEffect(const TBasicEffect& other);

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;
    TEffectPtr Clone() const override;
    // Filter and stage-0 address modes first, then TEffect::Apply.
    bool Apply(TRendererImpl* device, TRendererState* state) override;
    // Address modes 1 (wrap) first, then TEffect's 3D defaults; not changed.
    void SetDefaults3d() override;
    TTexturePtr GetPassTexture() override;
    void ToProto(KvProtoBuf::Effect& message) const override;
    // Texture names are looked up in the asset's folder first, then as they are.
    void FromProto(const str& assetName, const KvProtoBuf::Effect& message) override;

    // Does not mark the effect changed: a texture change ends a batch through the renderer's
    // texture resolution.
    void SetTexture(const TTexturePtr& texture);
    // 0 point, 1 linear; other values leave the device's filter alone.
    void SetFilter(int32_t filter);
    // 0 clamp, 1 wrap, 2 mirror; other values clamp.
    void SetAddressU(int32_t mode);
    void SetAddressV(int32_t mode);
    void SetAddressModes(int32_t u, int32_t v);

    const TTexturePtr& GetTexture() const { return mTexture; }
    int32_t GetFilter() const { return mFilter; }
    int32_t GetAddressU() const { return mAddressU; }
    int32_t GetAddressV() const { return mAddressV; }

protected:
    TTexturePtr mTexture;
    int32_t mFilter = 1;
    int32_t mAddressU = 0;
    int32_t mAddressV = 0;
};

// The renderer's default effect for all 2D drawing.
class T2dEffect : public TBasicEffect
{
public:
    T2dEffect() = default;
    T2dEffect(const T2dEffect& other) = default;

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;
    TEffectPtr Clone() const override;
    // TBasicEffect's description plus the 2D marker, without which the pass would read back as a
    // bare basic effect, which makes no effect at all.
    void ToProto(KvProtoBuf::Effect& message) const override;
};

} // namespace KV50
