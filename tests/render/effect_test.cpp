/*
 * Unit tests for the effect classes' in-memory behaviour: the defaults of new effects and how
 * their class tokens nest, how the blend mode drives the alpha test, and the changed flag. Setters
 * raise that flag only on a real change; IsChanged reads it, while NeedsFlush reads and clears it,
 * walking the pass chain one changed pass per call. Further tests cover the refusal of looping
 * pass chains, cloning, 3D defaults that raise no flag, and Apply, which fills the device layer's
 * pending state and sends nothing to the device.
 */
#include "render/effect.h"

#include "device_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace KV50;
using namespace KV50::test;

namespace
{

// TEffect, TBasicEffect and T2dEffect start with the same abstract values: blend 0, cull 1, colour
// and alpha write on, depth test and write off, alpha test on, no next pass, no changed flag and
// no texture.
TEST(EffectTest, NewEffectsHaveTheirDefaultsAndClassChain)
{
    TEffectPtr plain = std::make_shared<TEffect>();
    TEffectPtr basic = std::make_shared<TBasicEffect>();
    TEffectPtr twoD = std::make_shared<T2dEffect>();
    for (const TEffectPtr& effect : {plain, basic, twoD})
    {
        SCOPED_TRACE(effect->GetClassName());
        EXPECT_EQ(effect->GetBlendMode(), 0);
        EXPECT_EQ(effect->GetCullMode(), 1);
        EXPECT_TRUE(effect->GetColourWrite());
        EXPECT_TRUE(effect->GetAlphaWrite());
        EXPECT_FALSE(effect->GetDepthTest());
        EXPECT_FALSE(effect->GetDepthWrite());
        EXPECT_TRUE(effect->GetAlphaTest());
        EXPECT_FALSE(effect->GetNextPass());
        EXPECT_FALSE(effect->IsChanged());
        EXPECT_FALSE(effect->GetPassTexture());
    }
    auto* b = static_cast<TBasicEffect*>(basic.get());
    // Only the basic effect's sampling values are checked here: filter 1 and both address modes 0.
    EXPECT_EQ(b->GetFilter(), 1);
    EXPECT_EQ(b->GetAddressU(), 0);
    EXPECT_EQ(b->GetAddressV(), 0);

    EXPECT_STREQ(plain->GetClassName(), "TEffect");
    EXPECT_STREQ(basic->GetClassName(), "TBasicEffect");
    EXPECT_STREQ(twoD->GetClassName(), "T2dEffect");

    // Rows: the effects; columns: the tokens of TEffect, TBasicEffect, T2dEffect.
    const void* tokens[3] = {TEffect::ClassId(), TBasicEffect::ClassId(), T2dEffect::ClassId()};
    // Each effect is a kind of its own class and of every base class, but never of a derived
    // class; IsKindOf and IsKindOfClass must agree cell by cell.
    const bool expected[3][3] = {{true, false, false}, {true, true, false}, {true, true, true}};
    const TEffectPtr effects[3] = {plain, basic, twoD};
    for (int e = 0; e < 3; ++e)
    {
        for (int t = 0; t < 3; ++t)
        {
            EXPECT_EQ(effects[e]->IsKindOf(tokens[t]), expected[e][t]) << e << "," << t;
            EXPECT_EQ(effects[e]->IsKindOfClass(tokens[t]), expected[e][t]) << e << "," << t;
        }
        // A null token matches no class.
        EXPECT_FALSE(effects[e]->IsKindOf(nullptr));
    }
}

// Blend modes 1 and 5 switch the alpha test off and every other mode switches it on. On a new
// effect, mode 0 changes nothing at all, because both the mode and the test already hold those
// values.
TEST(EffectTest, BlendModeDecidesTheAlphaTest)
{
    struct Case
    {
        int32_t mode;
        bool alphaTest;
        bool changed;
    };
    // On a new effect: mode 0 is no change at all; 1 and 5 also switch the test off.
    const Case cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {3, true, true},
                          {4, true, true},  {5, false, true}, {6, true, true}, {-1, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        TEffect effect;
        effect.SetBlendMode(c.mode);
        EXPECT_EQ(effect.GetBlendMode(), c.mode);
        EXPECT_EQ(effect.GetAlphaTest(), c.alphaTest);
        // NeedsFlush reports the flag and also clears it, so the repeat call below sees only its
        // own change, which is none.
        EXPECT_EQ(effect.NeedsFlush(), c.changed);
        effect.SetBlendMode(c.mode);
        EXPECT_FALSE(effect.NeedsFlush());
    }

    // The blend mode already set still puts the alpha test back in line with it.
    TEffect effect;
    effect.SetAlphaTest(false);
    // Clears the flag raised by SetAlphaTest, so the check below sees only what SetBlendMode did.
    effect.NeedsFlush();
    effect.SetBlendMode(0);
    EXPECT_TRUE(effect.GetAlphaTest());
    EXPECT_TRUE(effect.NeedsFlush());
}

// A setter given the current value leaves the flag clear; a different value raises it; and
// repeating that value once NeedsFlush has cleared the flag raises nothing. The "same" values are
// the defaults from NewEffectsHaveTheirDefaultsAndClassChain.
TEST(EffectTest, SettersMarkChangedOnlyOnARealChange)
{
    using Setter = std::function<void(TBasicEffect&)>;
    struct Case
    {
        const char* name;
        Setter same;
        Setter different;
    };
    const Case cases[] = {
        {"cull", [](TBasicEffect& e) { e.SetCullMode(1); }, [](TBasicEffect& e) { e.SetCullMode(3); }},
        {"colour write", [](TBasicEffect& e) { e.SetColourWrite(true); },
         [](TBasicEffect& e) { e.SetColourWrite(false); }},
        {"alpha write", [](TBasicEffect& e) { e.SetAlphaWrite(true); },
         [](TBasicEffect& e) { e.SetAlphaWrite(false); }},
        {"depth test", [](TBasicEffect& e) { e.SetDepthTest(false); },
         [](TBasicEffect& e) { e.SetDepthTest(true); }},
        {"depth write", [](TBasicEffect& e) { e.SetDepthWrite(false); },
         [](TBasicEffect& e) { e.SetDepthWrite(true); }},
        {"alpha test", [](TBasicEffect& e) { e.SetAlphaTest(true); },
         [](TBasicEffect& e) { e.SetAlphaTest(false); }},
        {"filter", [](TBasicEffect& e) { e.SetFilter(1); }, [](TBasicEffect& e) { e.SetFilter(0); }},
        {"address u", [](TBasicEffect& e) { e.SetAddressU(0); }, [](TBasicEffect& e) { e.SetAddressU(2); }},
        {"address v", [](TBasicEffect& e) { e.SetAddressV(0); }, [](TBasicEffect& e) { e.SetAddressV(1); }},
        {"address modes", [](TBasicEffect& e) { e.SetAddressModes(0, 0); },
         [](TBasicEffect& e) { e.SetAddressModes(0, 1); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TBasicEffect effect;
        c.same(effect);
        // IsChanged only reads the flag, so it can be used here without disturbing the NeedsFlush
        // checks that follow.
        EXPECT_FALSE(effect.IsChanged());
        c.different(effect);
        EXPECT_TRUE(effect.NeedsFlush());
        c.different(effect);
        EXPECT_FALSE(effect.NeedsFlush());
    }

    // The texture never marks the effect changed; the renderer's texture resolution ends batches.
    TBasicEffect effect;
    auto texture = std::make_shared<TFakeTexture>(2, 2);
    effect.SetTexture(texture);
    EXPECT_EQ(effect.GetPassTexture(), texture);
    EXPECT_FALSE(effect.IsChanged());
}

// Each NeedsFlush call clears one changed pass, nearest first: the caller's own flag, then the
// next changed pass down the chain. A chain with k changed passes therefore needs k calls before
// it answers false.
TEST(EffectTest, NeedsFlushFollowsThePassChain)
{
    auto first = std::make_shared<TBasicEffect>();
    auto second = std::make_shared<TBasicEffect>();
    auto third = std::make_shared<TBasicEffect>();
    second->SetNextPass(third);
    first->SetNextPass(second);
    EXPECT_TRUE(first->NeedsFlush()); // its own change (the next pass)
    EXPECT_TRUE(second->IsChanged()); // untouched: the first pass answered for itself
    EXPECT_TRUE(first->NeedsFlush()); // now the second pass's change
    EXPECT_FALSE(second->IsChanged());
    EXPECT_FALSE(first->NeedsFlush());

    third->SetBlendMode(2);
    EXPECT_TRUE(first->NeedsFlush());
    EXPECT_FALSE(third->IsChanged());
    EXPECT_FALSE(first->NeedsFlush());

    // The same pass again is no change; dropping it is one.
    first->SetNextPass(second);
    // Setting the same next pass again leaves the flag clear.
    EXPECT_FALSE(first->IsChanged());
    first->SetNextPass(nullptr);
    EXPECT_TRUE(first->NeedsFlush());
}

// SetNextPass refuses any pass whose chain leads back to the caller, the caller itself included.
// It logs one line for each refusal and leaves both the chain and the flag as they were.
TEST(EffectTest, PassChainThatWouldLoopIsRefused)
{
    TLogCatcher log;
    auto first = std::make_shared<TEffect>();
    auto second = std::make_shared<TEffect>();
    first->SetNextPass(second);
    // Clears the flag raised by the first SetNextPass, so the checks below show the refusals
    // raised nothing.
    first->NeedsFlush();

    second->SetNextPass(first);
    EXPECT_FALSE(second->GetNextPass());
    EXPECT_FALSE(second->IsChanged());
    first->SetNextPass(first);
    EXPECT_EQ(first->GetNextPass(), second);
    EXPECT_EQ(log.Count("TEffect::SetNextPass: refused, the pass chain would loop"), 2u);
    // The chain still ends, so the flush test ends too.
    EXPECT_FALSE(first->NeedsFlush());
}

// Clone makes a new object of the same class with the values copied, but shares the same next pass
// and texture objects with the original.
TEST(EffectTest, CloneCopiesValuesAndSharesPassAndTexture)
{
    auto next = std::make_shared<TEffect>();
    auto texture = std::make_shared<TFakeTexture>(2, 2);
    auto original = std::make_shared<T2dEffect>();
    original->SetNextPass(next);
    original->SetBlendMode(5);
    original->SetCullMode(2);
    original->SetDepthWrite(true);
    original->SetColourWrite(false);
    original->SetFilter(0);
    original->SetAddressModes(1, 2);
    original->SetTexture(texture);

    TEffectPtr clone = original->Clone();
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.get(), original.get());
    EXPECT_STREQ(clone->GetClassName(), "T2dEffect");
    EXPECT_EQ(clone->GetNextPass().get(), next.get());
    EXPECT_EQ(clone->GetPassTexture(), texture);
    auto* c = static_cast<T2dEffect*>(clone.get());
    EXPECT_EQ(c->GetBlendMode(), 5);
    // The alpha test is off because the original's blend 5 switched it off, and the clone carries
    // that state.
    EXPECT_FALSE(c->GetAlphaTest());
    EXPECT_EQ(c->GetCullMode(), 2);
    EXPECT_TRUE(c->GetDepthWrite());
    EXPECT_FALSE(c->GetDepthTest());
    EXPECT_FALSE(c->GetColourWrite());
    EXPECT_EQ(c->GetFilter(), 0);
    EXPECT_EQ(c->GetAddressU(), 1);
    EXPECT_EQ(c->GetAddressV(), 2);
    // The clone has a self-reference of its own.
    EXPECT_EQ(clone->shared_from_this(), clone);

    // Changing the clone leaves the original alone.
    c->SetBlendMode(0);
    EXPECT_EQ(original->GetBlendMode(), 5);

    EXPECT_STREQ(std::make_shared<TEffect>()->Clone()->GetClassName(), "TEffect");
    EXPECT_STREQ(std::make_shared<TBasicEffect>()->Clone()->GetClassName(), "TBasicEffect");
}

// SetDefaults3d sets cull 3, depth test and write on and, on basic effects, both address modes to
// 1, all without raising the changed flag.
TEST(EffectTest, Defaults3dDoNotMarkChanged)
{
    TEffect plain;
    plain.SetDefaults3d();
    EXPECT_EQ(plain.GetCullMode(), 3);
    EXPECT_TRUE(plain.GetDepthTest());
    EXPECT_TRUE(plain.GetDepthWrite());
    EXPECT_FALSE(plain.IsChanged());

    TBasicEffect basic;
    basic.SetDefaults3d();
    EXPECT_EQ(basic.GetAddressU(), 1);
    EXPECT_EQ(basic.GetAddressV(), 1);
    EXPECT_EQ(basic.GetCullMode(), 3);
    EXPECT_TRUE(basic.GetDepthWrite());
    EXPECT_FALSE(basic.IsChanged());
}

class EffectApplyTest : public TDeviceLayerFixture
{
};

// Apply copies the effect's states into the layer's pending record. Only stage 0's address modes
// belong to the effect; stage 1 keeps whatever was set before.
TEST_F(EffectApplyTest, ApplyFillsThePendingRecordOnly)
{
    T2dEffect effect;
    effect.SetBlendMode(1);
    effect.SetCullMode(2);
    effect.SetColourWrite(false);
    effect.SetAlphaWrite(false);
    effect.SetDepthTest(true);
    effect.SetDepthWrite(true);
    effect.SetFilter(0);
    effect.SetAddressModes(2, 1);
    // Stage 1 is preset to 7, so any overwrite by Apply would show.
    impl->SetAddressMode(7, 7, 1);

    EXPECT_TRUE(effect.Apply(impl.get(), nullptr));
    const TRenderStateCache& pending = impl->GetPendingState();
    EXPECT_EQ(pending.blendMode, 1);
    // Blend 1 has switched the alpha test off, which appears as alpha reference 0; after blend 0
    // switches it back on, the reference becomes 1.
    EXPECT_EQ(pending.alphaRef, 0);
    EXPECT_EQ(pending.cullMode, 2);
    EXPECT_EQ(pending.colourWrite, 0);
    EXPECT_EQ(pending.alphaWrite, 0);
    EXPECT_EQ(pending.depthTest, 1);
    EXPECT_EQ(pending.depthWrite, 1);
    EXPECT_EQ(pending.filter, 0);
    EXPECT_EQ(pending.addressModes[0][0], 2);
    EXPECT_EQ(pending.addressModes[0][1], 1);
    EXPECT_EQ(pending.addressModes[1][0], 7); // only stage 0 is the effect's
    // Nothing reaches the device before a draw.
    EXPECT_TRUE(device.Calls().empty());

    effect.SetBlendMode(0);
    effect.Apply(impl.get(), nullptr);
    EXPECT_EQ(pending.alphaRef, 1);

    // A plain effect hands no sampling states.
    impl->SetFilter(9);
    TEffect plain;
    EXPECT_TRUE(plain.Apply(impl.get(), nullptr));
    EXPECT_EQ(pending.filter, 9);
    EXPECT_EQ(pending.cullMode, 1);

    // Without a device layer nothing is applied, and the geometry is still queued.
    EXPECT_TRUE(effect.Apply(nullptr, nullptr));
}

} // namespace
