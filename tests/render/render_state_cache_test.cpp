/*
 * Exercises the renderer's state cache: setters on impl fill a pending record, and each draw
 * compares it with the applied record and sends only the values that differ to a recording device,
 * whose call log the tests read back. Below that sit per-device tables (render, texture-stage and
 * sampler states) that drop a call whose value matches the last one sent. The device events Lost,
 * ResetBegins and ResetDone empty those tables, so the next draw sends everything again. Most
 * tests clear the call log just before the draw they check, so counts cover only that draw.
 */
#include "render/render_state_cache.h"

#include "device_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace KV50;
using namespace KV50::test;

namespace
{

// Adds two filters over the device's call log; all other state (impl, device, log and the draw
// helpers) comes from the base fixture.
class RenderStateTest : public TDeviceLayerFixture
{
protected:
    // A typical 2D pending record.
    void SetTypicalStates()
    {
        // Sets every pending field to a known value, so the first draw sends a complete state and
        // later tests can change one field and count only the calls that follow.
        impl->SetShadeMode(2);
        impl->SetBlendMode(0);
        impl->SetFilter(1);
        impl->SetAddressMode(0, 0, 0);
        impl->SetCullMode(1);
        impl->SetDepthWrite(false);
        impl->SetDepthTest(false);
        impl->SetColourWrite(true);
        impl->SetAlphaWrite(true);
        impl->SetAlphaRef(0);
    }

    // Every state-changing call of the log (draw-format calls excluded).
    std::vector<std::string> StateCalls() const
    {
        // Draw-format and draw calls are left out, so a draw with an unchanged pending record
        // yields an empty list rather than a SetFVF or DrawPrimitiveUP entry.
        static const std::set<std::string> kStateCalls = {
            "SetRenderState", "SetTextureStageState", "SetSamplerState", "SetTexture", "LightEnable",
            "SetLight",       "SetMaterial"};
        std::vector<std::string> result;
        for (auto& call : device.Calls())
        {
            // Keeps log order, because tests compare whole sequences and the order of sending is
            // part of what they check.
            if (kStateCalls.count(call.name) != 0)
            {
                result.push_back(call.ToString());
            }
        }
        return result;
    }

    std::vector<std::string> SamplerCalls() const
    {
        std::vector<std::string> result;
        // Only sampler calls, in sending order, so filter and address tests can compare exact
        // sequences.
        for (auto& call : device.CallsNamed("SetSamplerState"))
        {
            result.push_back(call.ToString());
        }
        return result;
    }
};

TEST_F(RenderStateTest, StatesAreSentOnceAndAgainAfterResetBegins)
{
    SetTypicalStates();
    impl->SetLight(0, TLight());
    DrawQuad();
    // This snapshot is the reference for the draw after the reset, which must repeat it call for
    // call.
    std::vector<std::string> first = StateCalls();
    EXPECT_FALSE(first.empty());

    // Unchanged pending record: nothing but the draw itself reaches the device.
    device.ClearCalls();
    DrawQuad();
    EXPECT_TRUE(StateCalls().empty()) << ::testing::PrintToString(StateCalls());
    EXPECT_EQ(1u, device.CountCalls("DrawPrimitiveUP"));

    // After a reset every state is sent again, though nothing pending changed (the lights are
    // first switched off by the reset itself).
    impl->OnDeviceEvent(TRendererImpl::kDeviceLost);
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
    EXPECT_EQ(std::vector<std::string>{"LightEnable(0, 0)"}, StateCalls());
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
    // Cleared after the events, so the next comparison covers only the redraw and not the
    // LightEnable from the reset.
    device.ClearCalls();
    DrawQuad();
    // Matching the first draw shows the reset emptied every table: each state is sent again, in
    // the same order, though no pending value changed.
    EXPECT_EQ(first, StateCalls());
}

TEST_F(RenderStateTest, FilterGoesToSamplerZeroAndUnknownFilterSendsNothing)
{
    SetTypicalStates();
    // Filter 0 is applied first, so switching to 1 below is a real change and its sampler calls
    // are sent.
    impl->SetFilter(0);
    DrawQuad();
    device.ClearCalls();

    impl->SetFilter(1);
    DrawQuad();
    // Filter 1 writes three sampler states, all on sampler 0, in exactly this order, each with the
    // value 2.
    EXPECT_EQ((std::vector<std::string>{"SetSamplerState(0, 6, 2)", "SetSamplerState(0, 5, 2)",
                                        "SetSamplerState(0, 7, 2)"}),
              SamplerCalls());

    device.ClearCalls();
    // 7 maps to no filter: no sampler call is made, yet the applied record still takes 7, so the
    // draw does not try it again.
    impl->SetFilter(7);
    DrawQuad();
    EXPECT_TRUE(SamplerCalls().empty());
    EXPECT_EQ(7, impl->GetAppliedState().filter);
}

TEST_F(RenderStateTest, AddressModesMapToWrapMirrorClamp)
{
    SetTypicalStates();
    // The arguments read as (u, v, sampler): here sampler 0 gets 1 for u (wrap) and 2 for v
    // (mirror); the next call gives sampler 5 u = 0 (clamp) and v = 1 (wrap).
    impl->SetAddressMode(1, 2, 0);
    impl->SetAddressMode(0, 1, 5);
    DrawQuad();
    uint32_t u = 0;
    uint32_t v = 0;
    device.GetSamplerState(0, SAMP_ADDRESSU, &u);
    device.GetSamplerState(0, SAMP_ADDRESSV, &v);
    EXPECT_EQ(uint32_t(TADDRESS_WRAP), u);
    EXPECT_EQ(uint32_t(TADDRESS_MIRROR), v);
    device.GetSamplerState(5, SAMP_ADDRESSU, &u);
    device.GetSamplerState(5, SAMP_ADDRESSV, &v);
    EXPECT_EQ(uint32_t(TADDRESS_CLAMP), u);
    EXPECT_EQ(uint32_t(TADDRESS_WRAP), v);

    device.ClearCalls();
    // v is still 2, so it sends nothing; only the unmapped u value 7 produces a call, a single one
    // on sampler 0.
    impl->SetAddressMode(7, 2, 0);
    DrawQuad();
    EXPECT_EQ((std::vector<std::string>{"SetSamplerState(0, 1, 3)"}), SamplerCalls());
}

// One row of expected device state after a draw with the given blend mode and write flags,
// starting from emptied tables.
struct TBlendCase
{
    int32_t mode;
    bool colourWrite;
    bool alphaWrite;
    // separate and blend are the expected values of the separate-alpha-blend and alpha-blend
    // enable states; the rest are factor values.
    uint32_t separate, blend, source, destination, sourceAlpha, destinationAlpha;
    uint32_t alphaArg, alphaOp;
};

// Device state after applying each mode from an invalidated state; 0 under source means the
// colour factors are not sent (they keep the device defaults ONE, ZERO).
const TBlendCase kBlendCases[] = {
    {0, true, true, 0, 1, BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLEND_ONE, BLEND_ZERO, TA_TEXTURE, TOP_MODULATE},
    {0, true, false, 0, 1, BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLEND_ZERO, BLEND_ONE, TA_TEXTURE,
     TOP_MODULATE},
    {1, true, true, 0, 0, 0, 0, BLEND_ONE, BLEND_ZERO, TA_TFACTOR, TOP_SELECTARG1},
    {1, true, false, 0, 0, 0, 0, BLEND_ZERO, BLEND_ONE, TA_TFACTOR, TOP_SELECTARG1},
    {2, true, true, 0, 1, BLEND_SRCALPHA, BLEND_ONE, BLEND_ONE, BLEND_ZERO, TA_TEXTURE, TOP_MODULATE},
    {3, true, true, 0, 1, BLEND_ZERO, BLEND_INVSRCCOLOR, BLEND_ONE, BLEND_ZERO, TA_TFACTOR, TOP_SELECTARG1},
    {4, true, false, 0, 1, BLEND_ZERO, BLEND_SRCCOLOR, BLEND_ZERO, BLEND_ONE, TA_TEXTURE, TOP_MODULATE},
    {5, true, true, 1, 1, BLEND_ONE, BLEND_ZERO, BLEND_ONE, BLEND_ZERO, TA_TEXTURE, TOP_SELECTARG1},
    {5, true, false, 1, 1, BLEND_ONE, BLEND_ZERO, BLEND_ZERO, BLEND_ONE, TA_TEXTURE, TOP_SELECTARG1},
    {6, true, true, 1, 1, BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLEND_SRCALPHASAT, BLEND_DESTALPHA, TA_TEXTURE,
     TOP_MODULATE},
    {6, true, false, 1, 1, BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLEND_ZERO, BLEND_ONE, TA_TEXTURE,
     TOP_MODULATE},
    // Colour write off: every mode keeps the target's colour, only its alpha may change.
    {0, false, true, 1, 1, BLEND_ZERO, BLEND_ONE, BLEND_ONE, BLEND_ZERO, TA_TEXTURE, TOP_MODULATE},
    {1, false, true, 1, 1, BLEND_ZERO, BLEND_ONE, BLEND_ONE, BLEND_ZERO, TA_TFACTOR, TOP_SELECTARG1},
    {1, false, false, 1, 1, BLEND_ZERO, BLEND_ONE, BLEND_ZERO, BLEND_ONE, TA_TFACTOR, TOP_SELECTARG1},
    {5, false, false, 1, 1, BLEND_ZERO, BLEND_ONE, BLEND_ZERO, BLEND_ONE, TA_TEXTURE, TOP_SELECTARG1},
    {6, false, true, 1, 1, BLEND_ZERO, BLEND_ONE, BLEND_ONE, BLEND_ZERO, TA_TEXTURE, TOP_MODULATE},
    {9, false, true, 1, 1, BLEND_ZERO, BLEND_ONE, BLEND_ONE, BLEND_ZERO, TA_TEXTURE, TOP_MODULATE},
};

TEST_F(RenderStateTest, BlendTableForEveryModeAndWriteFlag)
{
    for (const TBlendCase& c : kBlendCases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << c.mode << " colour " << c.colourWrite << " alpha " << c.alphaWrite);
        // A fresh device and fresh tables for each case.
        device.Reset(0, 0);
        // device.Reset alone leaves the renderer's tables holding the last case's values; the two
        // events empty them, so each row starts from the same state and does not depend on the
        // rows before it.
        impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
        impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
        device.ClearCalls();
        SetTypicalStates();
        impl->SetBlendMode(c.mode);
        impl->SetColourWrite(c.colourWrite);
        impl->SetAlphaWrite(c.alphaWrite);
        DrawQuad();

        EXPECT_EQ(c.separate, DeviceRenderState(RS_SEPARATEALPHABLENDENABLE));
        EXPECT_EQ(c.blend, DeviceRenderState(RS_ALPHABLENDENABLE));
        // A zero source marks the rows where the colour factors must not be sent at all.
        if (c.source == 0)
        {
            EXPECT_TRUE(RenderStatesSent(RS_SRCBLEND).empty());
            EXPECT_TRUE(RenderStatesSent(RS_DESTBLEND).empty());
        }
        else
        {
            EXPECT_EQ(c.source, DeviceRenderState(RS_SRCBLEND));
            EXPECT_EQ(c.destination, DeviceRenderState(RS_DESTBLEND));
        }
        EXPECT_EQ(c.sourceAlpha, DeviceRenderState(RS_SRCBLENDALPHA));
        EXPECT_EQ(c.destinationAlpha, DeviceRenderState(RS_DESTBLENDALPHA));
        uint32_t arg = 0;
        uint32_t op = 0;
        device.GetTextureStageState(0, TSS_ALPHAARG1, &arg);
        device.GetTextureStageState(0, TSS_ALPHAOP, &op);
        EXPECT_EQ(c.alphaArg, arg);
        EXPECT_EQ(c.alphaOp, op);
        // The texture factor is all ones in every row, whatever the mode.
        EXPECT_EQ(0xFFFFFFFFu, DeviceRenderState(RS_TEXTUREFACTOR));
    }
}

TEST_F(RenderStateTest, AlphaWriteChangeResendsTheBlendMode)
{
    SetTypicalStates();
    impl->SetBlendMode(6);
    DrawQuad();
    device.ClearCalls();

    // Mode 6 with alpha write on sets the alpha factors to SRCALPHASAT and DESTALPHA; with it off,
    // the table gives ZERO and ONE, so only those two render states change.
    impl->SetAlphaWrite(false);
    DrawQuad();
    // Only the raw values that differ travel: the alpha factors.
    EXPECT_EQ((std::vector<std::string>{"SetRenderState(207, 1)", "SetRenderState(208, 2)"}), StateCalls());

    // Mode 0 blends alpha like colour, yet the preset alpha factors still follow the flag.
    impl->SetBlendMode(0);
    // Drawn and cleared before the flag flip, so the expected list holds only the calls the flip
    // causes.
    DrawQuad();
    device.ClearCalls();
    impl->SetAlphaWrite(true);
    DrawQuad();
    EXPECT_EQ((std::vector<std::string>{"SetRenderState(207, 2)", "SetRenderState(208, 1)"}), StateCalls());
}

TEST_F(RenderStateTest, UnknownBlendModeIsLoggedWhenItBecomesApplied)
{
    SetTypicalStates();
    impl->SetBlendMode(9);
    DrawQuad();
    // The second draw with the same pending mode matches the applied 9 and does nothing, so the
    // message is logged once.
    DrawQuad();
    EXPECT_EQ(1u, log.Count("Unknown blendMode 9"));

    // -1 is logged as its 32-bit value in hex, ffffffff.
    impl->SetBlendMode(-1);
    DrawQuad();
    EXPECT_EQ(1u, log.Count("Unknown blendMode ffffffff"));

    // Colour write off: every mode has its fixed factors and nothing is logged.
    impl->SetColourWrite(false);
    // With colour write off the mode's own factors are never used, so even unknown mode 12 is
    // applied without a message.
    impl->SetBlendMode(12);
    DrawQuad();
    EXPECT_FALSE(log.Contains("Unknown blendMode c"));

    // Right after a reset the applied mode is already -1: a pending -1 sends and logs nothing.
    impl->SetColourWrite(true);
    impl->SetBlendMode(-1);
    DrawQuad();
    // After the reset the applied mode is -1, so the pending -1 drawn next matches it and the log
    // count stays the same.
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
    size_t before = log.Count("Unknown blendMode ffffffff");
    DrawQuad();
    EXPECT_EQ(before, log.Count("Unknown blendMode ffffffff"));
}

TEST_F(RenderStateTest, StageSetupOnlyAfterTextureShadeOrBlendChange)
{
    SetTypicalStates();
    DrawQuad();
    // The first draw runs the stage set-up, which sends the texture factor once.
    EXPECT_EQ(1u, RenderStatesSent(RS_TEXTUREFACTOR).size());
    device.ClearCalls();

    // A change of filter or cull mode leaves the stage set-up alone.
    impl->SetFilter(0);
    // Neither change is a texture, shade or blend change, so no stage state is sent.
    impl->SetCullMode(2);
    DrawQuad();
    EXPECT_EQ(0u, device.CountCalls("SetTextureStageState"));

    // A blend change re-runs it; the tables pass on only the alpha stage values that differ.
    impl->SetBlendMode(5);
    DrawQuad();
    // Mode 0 and mode 5 share the alpha argument (TEXTURE) and differ only in the alpha operation
    // (MODULATE against SELECTARG1), so exactly one stage call goes out.
    EXPECT_EQ(1u, device.CountCalls("SetTextureStageState"));
    // The texture factor is the same all-ones value, so the table keeps it back.
    EXPECT_TRUE(RenderStatesSent(RS_TEXTUREFACTOR).empty());
}

TEST_F(RenderStateTest, TextureBindingFollowsPointerAndProxyPage)
{
    SetTypicalStates();
    auto page = std::make_shared<TFakeTexture>(64, 64);
    page->MakeDeviceTexture(device, 64, 64, false);
    auto proxyA = std::make_shared<TFakeTexture>(8, 8);
    // Both proxies are flagged as proxies and show the same page, so binding either one resolves
    // to that page's device texture.
    proxyA->proxy = true;
    proxyA->shown = page;
    auto proxyB = std::make_shared<TFakeTexture>(8, 8);
    proxyB->proxy = true;
    proxyB->shown = page;
    // The page's id is compared with the second logged argument of SetTexture, the texture bound.
    const double pageId = TRecordingDevice::IdOf(page->deviceTexture.get());

    impl->SetTexture(page);
    DrawQuad();
    ASSERT_EQ(1u, device.CountCalls("SetTexture"));
    EXPECT_EQ(pageId, device.CallsNamed("SetTexture")[0].args[1]);

    // Two regions of the bound page: no rebinding.
    device.ClearCalls();
    impl->SetTexture(proxyA);
    DrawQuad();
    impl->SetTexture(proxyB);
    DrawQuad();
    // Both proxies resolve to the page already bound on stage 0, so the pointer change alone
    // causes no rebinding.
    EXPECT_EQ(0u, device.CountCalls("SetTexture"));

    device.ClearCalls();
    impl->SetTexture(nullptr);
    DrawQuad();
    // A null texture is still sent, as 0 on stage 0, because it differs from the bound page.
    EXPECT_EQ((std::vector<std::string>{"SetTexture(0, 0)"}),
              std::vector<std::string>{device.CallsNamed("SetTexture")[0].ToString()});
}

TEST_F(RenderStateTest, SingleStatesAlphaRefCullShadeAndDepth)
{
    SetTypicalStates();
    // Alpha ref 1 turns on the alpha test with GREATEREQUAL; cull mode 2 gives CW and shade mode 1
    // gives FLAT.
    impl->SetAlphaRef(1);
    impl->SetCullMode(2);
    impl->SetShadeMode(1);
    impl->SetDepthTest(true);
    // Test on and write off: depth enabled with LESSEQUAL and writes off.
    impl->SetDepthWrite(false);
    DrawQuad();
    EXPECT_EQ(1u, DeviceRenderState(RS_ALPHATESTENABLE));
    EXPECT_EQ(1u, DeviceRenderState(RS_ALPHAREF));
    EXPECT_EQ(uint32_t(CMP_GREATEREQUAL), DeviceRenderState(RS_ALPHAFUNC));
    EXPECT_EQ(uint32_t(CULL_CW), DeviceRenderState(RS_CULLMODE));
    EXPECT_EQ(uint32_t(SHADE_FLAT), DeviceRenderState(RS_SHADEMODE));
    EXPECT_EQ(1u, DeviceRenderState(RS_ZENABLE));
    EXPECT_EQ(0u, DeviceRenderState(RS_ZWRITEENABLE));
    EXPECT_EQ(uint32_t(CMP_LESSEQUAL), DeviceRenderState(RS_ZFUNC));

    impl->SetAlphaRef(0);
    impl->SetCullMode(3);
    impl->SetDepthTest(false);
    // Test off and write on still keeps depth enabled, but with ALWAYS, so every pixel passes and
    // depth is still written; cull mode 3 gives CCW.
    impl->SetDepthWrite(true);
    DrawQuad();
    EXPECT_EQ(0u, DeviceRenderState(RS_ALPHATESTENABLE));
    EXPECT_EQ(uint32_t(CULL_CCW), DeviceRenderState(RS_CULLMODE));
    EXPECT_EQ(1u, DeviceRenderState(RS_ZENABLE));
    EXPECT_EQ(1u, DeviceRenderState(RS_ZWRITEENABLE));
    EXPECT_EQ(uint32_t(CMP_ALWAYS), DeviceRenderState(RS_ZFUNC));

    impl->SetCullMode(1);
    // Both depth flags off disables depth outright; cull mode 1 gives NONE.
    impl->SetDepthWrite(false);
    DrawQuad();
    EXPECT_EQ(uint32_t(CULL_NONE), DeviceRenderState(RS_CULLMODE));
    EXPECT_EQ(0u, DeviceRenderState(RS_ZENABLE));
}

TEST_F(RenderStateTest, RefusedShadeModeIsTriedAgainAtTheNextDraw)
{
    SetTypicalStates();
    DrawQuad();
    impl->SetShadeMode(1);
    // Fails the next render-state call, which is the shade mode, as the only pending change.
    device.FailNext("SetRenderState", DEV_E_FAIL);
    DrawQuad();
    EXPECT_TRUE(log.Contains("DX Error: "));
    // The applied shade mode keeps its old value 2, so the next draw still sees a difference and
    // sends it again.
    EXPECT_EQ(2, impl->GetAppliedState().shadeMode);
    device.ClearCalls();
    DrawQuad();
    // The retry sends only the shade mode, as FLAT.
    EXPECT_EQ((std::vector<uint32_t>{SHADE_FLAT}), RenderStatesSent(RS_SHADEMODE));
    EXPECT_EQ(1, impl->GetAppliedState().shadeMode);
}

TEST_F(RenderStateTest, AmbientIsSentPackedWhenItChanges)
{
    SetTypicalStates();
    impl->SetAmbient(TColor(1.0f, 0.0f, 0.0f, 1.0f));
    DrawQuad();
    // Red 1 and alpha 1 pack as 0xFFFF0000: alpha in the top byte, then red.
    EXPECT_EQ((std::vector<uint32_t>{0xFFFF0000u}), RenderStatesSent(RS_AMBIENT));
    device.ClearCalls();
    DrawQuad();
    EXPECT_TRUE(RenderStatesSent(RS_AMBIENT).empty());
}

TEST_F(RenderStateTest, LightsGrowAndOnlyChangedLightsAreSent)
{
    SetTypicalStates();
    TLight light;
    light.type = 1;
    light.diffuse = TColor(0.5f, 0.5f, 0.5f, 1.0f);
    // Setting light 5 grows the pending list to six entries; the added lights 0 to 4 come in
    // enabled.
    impl->SetLight(5, light);
    ASSERT_EQ(6u, impl->GetPendingState().lights.size());
    EXPECT_TRUE(impl->GetPendingState().lights[2].enabled);
    DrawQuad();
    // All six lights are new, so each gets one LightEnable and one SetLight.
    EXPECT_EQ(6u, device.CountCalls("LightEnable"));
    auto sent = device.CallsNamed("SetLight");
    ASSERT_EQ(6u, sent.size());
    // A default light is sent as DIRECTIONAL, while type 1 is sent as POINT.
    EXPECT_EQ(double(LIGHT_DIRECTIONAL), sent[0].args[1]);
    EXPECT_EQ(double(LIGHT_POINT), sent[5].args[1]);

    device.ClearCalls();
    DrawQuad();
    EXPECT_EQ(0u, device.CountCalls("LightEnable") + device.CountCalls("SetLight"));

    // One changed light: only it goes; a disabled one is only switched off.
    TLight off;
    off.enabled = false;
    // Disabling light 1 sends only LightEnable(1, 0) and no SetLight; changing light 3's range
    // sends LightEnable(3, 1) and its SetLight.
    impl->SetLight(1, off);
    light.range = 10.0f;
    impl->SetLight(3, light);
    DrawQuad();
    EXPECT_EQ((std::vector<std::string>{"LightEnable(1, 0)", "LightEnable(3, 1)"}),
              (std::vector<std::string>{device.CallsNamed("LightEnable")[0].ToString(),
                                        device.CallsNamed("LightEnable")[1].ToString()}));
    ASSERT_EQ(1u, device.CountCalls("SetLight"));
    // The one SetLight names light 3 as its first argument.
    EXPECT_EQ(3.0, device.CallsNamed("SetLight")[0].args[0]);
}

TEST_F(RenderStateTest, LightOfUnknownTypeIsRefusedAndSwitchedOff)
{
    SetTypicalStates();
    TLight light;
    light.type = 7;
    // Type 7 maps to no light type: the light is first enabled, the refused set is logged, and
    // then it is switched off again.
    impl->SetLight(0, light);
    DrawQuad();
    EXPECT_TRUE(log.Contains("DX Error: "));
    auto enables = device.CallsNamed("LightEnable");
    ASSERT_EQ(2u, enables.size());
    EXPECT_EQ("LightEnable(0, 1)", enables[0].ToString());
    EXPECT_EQ("LightEnable(0, 0)", enables[1].ToString());
    bool enabled = true;
    // The device ends with light 0 disabled, so no light of unknown type is left on.
    device.GetLightEnable(0, &enabled);
    EXPECT_FALSE(enabled);
}

TEST_F(RenderStateTest, FailedLightEnableStopsUntilTheNextDraw)
{
    SetTypicalStates();
    TMaterial material;
    material.diffuse = TColor(1.0f, 1.0f, 1.0f, 1.0f);
    impl->SetMaterial(material);
    impl->SetLight(1, TLight());
    // The first LightEnable, for light 0, is refused; the rest of the light and material sending
    // stops for this draw.
    device.FailNext("LightEnable", DEV_E_FAIL);
    DrawQuad();
    // Only the refused enable was tried, and the material, which comes after the lights, was not
    // sent.
    EXPECT_EQ(0u, device.CountCalls("SetMaterial"));
    EXPECT_EQ(1u, device.CountCalls("LightEnable"));

    // Light 0 counts as sent; light 1 and the material follow at the next draw.
    device.ClearCalls();
    // The next draw sends only what is still missing: light 1 and the material, not light 0.
    DrawQuad();
    EXPECT_EQ(1u, device.CountCalls("SetMaterial"));
    ASSERT_EQ(1u, device.CountCalls("SetLight"));
    EXPECT_EQ(1.0, device.CallsNamed("SetLight")[0].args[0]);
}

// Expected lighting enable, vertex format and fill mode after a draw in the given format and shade
// mode.
struct TFormatCase
{
    int32_t format;
    int32_t shadeMode;
    uint32_t lighting;
    uint32_t fvf;
    uint32_t fillAfter;
};

TEST_F(RenderStateTest, PrepareDrawChoosesLightingFormatAndFill)
{
    // Formats 1 and 2 draw unlit with diffuse colour, format 3 with pre-transformed positions, and
    // format 0 lit with normals; shade mode 0 draws in wireframe.
    const TFormatCase cases[] = {
        {1, 2, 0, FVF_XYZ_DIFFUSE_TEX1, FILL_SOLID},    {2, 0, 0, FVF_XYZ_DIFFUSE_TEX1, FILL_SOLID},
        {3, 2, 0, FVF_XYZRHW_DIFFUSE_TEX1, FILL_SOLID}, {0, 2, 1, FVF_XYZ_NORMAL_TEX1, FILL_SOLID},
        {0, 1, 1, FVF_XYZ_NORMAL_TEX1, FILL_SOLID},     {0, 4, 1, FVF_XYZ_NORMAL_TEX1, FILL_SOLID},
        {0, 0, 1, FVF_XYZ_NORMAL_TEX1, FILL_WIREFRAME},
    };
    for (const TFormatCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " shade " << c.shadeMode);
        impl->SetShadeMode(c.shadeMode);
        device.ClearCalls();
        float vertices[4 * 8] = {};
        device.BeginScene();
        impl->Draw(PT_TRIANGLELIST, c.format, vertices, 3);
        device.EndScene();
        EXPECT_EQ(c.lighting, DeviceRenderState(RS_LIGHTING));
        uint32_t fvf = 0;
        device.GetFVF(&fvf);
        EXPECT_EQ(c.fvf, fvf);
        EXPECT_EQ(c.fillAfter, DeviceRenderState(RS_FILLMODE));
        auto draws = device.CallsNamed("DrawPrimitiveUP");
        ASSERT_EQ(1u, draws.size());
        // The third logged draw argument depends on the format: 28 for format 3, 32 for format 0,
        // and 24 for the rest.
        EXPECT_EQ(double(c.format == 3 ? 28 : c.format == 0 ? 32 : 24), draws[0].args[2]);
        // Shade mode 0 keeps the wireframe fill after the draw; reset it for the next case.
        impl->SetShadeMode(4);
        device.BeginScene();
        impl->Draw(PT_TRIANGLELIST, 0, vertices, 3);
        device.EndScene();
    }
}

TEST_F(RenderStateTest, PrimitiveCountsFromVertexCount)
{
    struct
    {
        int32_t kind;
        int32_t count;
        double primitives;
    } cases[] = {{PT_POINTLIST, 5, 5},    {PT_LINELIST, 7, 3},      {PT_LINESTRIP, 4, 3},
                 {PT_TRIANGLELIST, 8, 2}, {PT_TRIANGLESTRIP, 5, 3}, {PT_TRIANGLEFAN, 4, 2}};
    SetTypicalStates();
    // 48 floats are enough for the largest case below, eight vertices of format 2.
    std::vector<float> vertices(6 * 8);
    device.BeginScene();
    for (auto& c : cases)
    {
        device.ClearCalls();
        impl->Draw(c.kind, 2, vertices.data(), c.count);
        auto draws = device.CallsNamed("DrawPrimitiveUP");
        ASSERT_EQ(1u, draws.size()) << c.kind;
        // Primitives from vertices: line list 7 gives 3 (7/2 rounded down), line strip 4 gives 3,
        // triangle list 8 gives 2, triangle strip 5 gives 3, and triangle fan 4 gives 2.
        EXPECT_EQ(c.primitives, draws[0].args[1]) << c.kind;
    }
    // Too few vertices for a primitive: the state is applied, nothing is drawn.
    device.ClearCalls();
    // One vertex makes zero strip primitives, so the draw call is skipped after the state is
    // applied.
    impl->Draw(PT_TRIANGLESTRIP, 2, vertices.data(), 1);
    EXPECT_EQ(0u, device.CountCalls("DrawPrimitiveUP"));
    device.EndScene();
}

TEST_F(RenderStateTest, ToonProgramsGetTheirConstantsAndTheCubeMap)
{
    SetTypicalStates();
    auto texture = std::make_shared<TFakeTexture>(16, 16);
    texture->MakeDeviceTexture(device, 16, 16, false);
    auto ramp = std::make_shared<TFakeTexture>(16, 16);
    ramp->MakeDeviceTexture(device, 16, 16, false);
    impl->SetTexture(texture);
    // A first 2D draw binds the texture to stage 0, so the toon draw must move it off that stage.
    DrawQuad();

    TLight light;
    light.direction = TVec3(0.0f, -1.0f, 0.0f);
    light.diffuse = TColor(0.25f, 0.5f, 0.75f, 1.0f);
    impl->SetLight(0, light);
    TMaterial material;
    material.diffuse = TColor(0.1f, 0.2f, 0.3f, 1.0f);
    impl->SetMaterial(material);
    impl->SetShadingTexture(ramp);
    // Shade mode 3 selects the toon programs; the draw creates one pixel and one vertex program
    // and sets no vertex format.
    impl->SetShadeMode(3);
    device.ClearCalls();
    float vertices[3 * 8] = {};
    device.BeginScene();
    impl->Draw(PT_TRIANGLELIST, 0, vertices, 3);
    device.EndScene();

    EXPECT_EQ(1u, device.CountCalls("CreatePixelShader"));
    EXPECT_EQ(1u, device.CountCalls("CreateVertexShader"));
    EXPECT_EQ(0u, device.CountCalls("SetFVF"));
    auto vertexConstants = device.CallsNamed("SetVertexShaderConstantF");
    ASSERT_EQ(1u, vertexConstants.size());
    const auto& vc = vertexConstants[0].args;
    // Two leading arguments, then nine registers of four floats: register r starts at index 2 +
    // 4r.
    ASSERT_EQ(2u + 9 * 4, vc.size());
    // c7 and c8 both carry the first light's direction, negated, with w = 1.
    for (int reg : {7, 8})
    {
        // Direction (0, -1, 0) negated is (0, 1, 0); both registers hold it with w = 1.
        EXPECT_EQ(0.0, vc[2 + reg * 4 + 0]);
        EXPECT_EQ(1.0, vc[2 + reg * 4 + 1]);
        EXPECT_EQ(1.0, vc[2 + reg * 4 + 3]);
    }
    auto pixelConstants = device.CallsNamed("SetPixelShaderConstantF");
    ASSERT_EQ(1u, pixelConstants.size());
    // The pixel constants start at register 2.
    EXPECT_EQ(2.0, pixelConstants[0].args[0]);
    EXPECT_FLOAT_EQ(0.4f, float(pixelConstants[0].args[2 + 3]));
    EXPECT_FLOAT_EQ(0.5f, float(pixelConstants[0].args[2 + 5]));

    std::map<double, double> bound;
    for (auto& call : device.CallsNamed("SetTexture"))
    {
        // The last binding on each stage wins, giving the final texture for every stage.
        bound[call.args[0]] = call.args[1];
    }
    // The draw texture goes to stage 3, the ramp to stage 2 and the normalisation cube map to
    // stage 0.
    EXPECT_EQ(double(TRecordingDevice::IdOf(texture->deviceTexture.get())), bound[3]);
    EXPECT_EQ(double(TRecordingDevice::IdOf(ramp->deviceTexture.get())), bound[2]);
    ASSERT_TRUE(impl->GetNormalisationCubeMap());
    EXPECT_EQ(double(TRecordingDevice::IdOf(impl->GetNormalisationCubeMap().get())), bound[0]);

    // Back to a 2D draw with the same texture: stage 0 shows it again, not the cube map.
    impl->SetShadeMode(2);
    device.ClearCalls();
    DrawQuad();
    TDeviceBaseTexturePtr stage0;
    device.GetTexture(0, stage0);
    // Stage 0 still held the cube map, so the 2D draw must rebind the texture even though the
    // pending texture did not change.
    EXPECT_EQ(texture->deviceTexture, stage0);
}

TEST(RenderStateCacheTables, CachedSettersSkipEqualValuesAndKeepRefusedOnes)
{
    TLogCatcher log;
    TRecordingDevice device;
    // Empties the tables, so the first call for each state below reaches the device.
    InvalidateDeviceStateTables();
    EXPECT_EQ(DEV_OK, SetRenderStateCached(&device, RS_ZENABLE, 1));
    EXPECT_EQ(DEV_OK, SetRenderStateCached(&device, RS_ZENABLE, 1));
    EXPECT_EQ(DEV_OK, SetTextureStageStateCached(&device, 2, TSS_COLOROP, TOP_MODULATE));
    EXPECT_EQ(DEV_OK, SetTextureStageStateCached(&device, 2, TSS_COLOROP, TOP_MODULATE));
    EXPECT_EQ(DEV_OK, SetSamplerStateCached(&device, 3, SAMP_MINFILTER, TEXF_LINEAR));
    EXPECT_EQ(DEV_OK, SetSamplerStateCached(&device, 3, SAMP_MINFILTER, TEXF_LINEAR));
    // Each repeated call matches its table entry and is dropped, leaving one call of each kind,
    // three in all.
    EXPECT_EQ(3u, device.Calls().size());

    // A refused value stays in the table: it is not sent again.
    device.FailNext("SetRenderState", DEV_E_FAIL);
    EXPECT_EQ(DEV_E_FAIL, SetRenderStateCached(&device, RS_LIGHTING, 0));
    // The refused 0 was kept in the table, so the same value again returns OK without a second
    // device call.
    EXPECT_EQ(DEV_OK, SetRenderStateCached(&device, RS_LIGHTING, 0));
    EXPECT_EQ(4u, device.Calls().size());
    EXPECT_TRUE(log.Contains("DX Error: "));

    // Samplers beyond the table go to the device every time.
    SetSamplerStateCached(&device, 6, SAMP_ADDRESSU, TADDRESS_WRAP);
    SetSamplerStateCached(&device, 6, SAMP_ADDRESSU, TADDRESS_WRAP);
    EXPECT_EQ(6u, device.Calls().size());

    InvalidateDeviceStateTables();
    // After emptying the tables, a value sent before is sent again.
    SetRenderStateCached(&device, RS_ZENABLE, 1);
    EXPECT_EQ(7u, device.Calls().size());
}

} // namespace
