/*
 * Exercises a device that logs every call as text and keeps its state in memory. The checks cover
 * reading state back, restoring defaults on Reset, viewport and scissor limits set by the current
 * render target, lights, and textures whose memory can be locked. They also cover creation rules,
 * one-shot and counted failure injection, simulated loss, draws needing a scene, the format
 * profile and caps, queries, shaders and the cursor. Each test builds its own device, optionally
 * with a back-buffer size, and checks return codes, Get results and the call log.
 */
#include "render/device/recording/recording_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace KV50;

namespace
{

TEST(RecordingDevice, LogsEveryCallWithItsArguments)
{
    TRecordingDevice device(640, 480);
    device.SetRenderState(RS_ALPHAREF, 7);
    device.SetSamplerState(1, SAMP_MINFILTER, TEXF_LINEAR);
    TDevViewport viewport{1, 2, 3, 4, 0.25f, 1.0f};
    device.SetViewport(&viewport);
    // Enum arguments are logged as numbers (RS_ALPHAREF as 24), and floats in their shortest form
    // (0.25, 1).
    EXPECT_EQ((std::vector<std::string>{"SetRenderState(24, 7)", "SetSamplerState(1, 6, 2)",
                                        "SetViewport(1, 2, 3, 4, 0.25, 1)"}),
              device.CallTexts());
    EXPECT_EQ(1u, device.CountCalls("SetSamplerState"));
    uint32_t value = 0;
    // Getters return recorded state; ClearCalls empties only the log.
    device.GetRenderState(RS_ALPHAREF, &value);
    EXPECT_EQ(7u, value);
    device.ClearCalls();
    EXPECT_TRUE(device.Calls().empty());
}

TEST(RecordingDevice, StartsAndResetsWithDirect3DDefaults)
{
    TRecordingDevice device;
    struct
    {
        TDevRenderState state;
        uint32_t value;
    } defaults[] = {{RS_ZENABLE, 1},
                    {RS_CULLMODE, CULL_CCW},
                    {RS_SRCBLEND, BLEND_ONE},
                    {RS_DESTBLEND, BLEND_ZERO},
                    {RS_ALPHAFUNC, CMP_ALWAYS},
                    {RS_LIGHTING, 1},
                    {RS_TEXTUREFACTOR, 0xFFFFFFFFu},
                    {RS_SCISSORTESTENABLE, 0}};
    // Every state is first set to 12345, so the later check shows that Reset restored it.
    for (auto& d : defaults)
    {
        device.SetRenderState(d.state, 12345);
    }
    device.SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
    device.Reset(0, 0);
    for (auto& d : defaults)
    {
        uint32_t value = 0;
        device.GetRenderState(d.state, &value);
        EXPECT_EQ(d.value, value) << d.state;
    }
    uint32_t op = 0;
    device.GetTextureStageState(1, TSS_COLOROP, &op);
    // Reset also sets stage 1's colour op back to disabled and stage 0's second alpha argument to
    // current.
    EXPECT_EQ(uint32_t(TOP_DISABLE), op);
    device.GetTextureStageState(0, TSS_ALPHAARG2, &op);
    EXPECT_EQ(uint32_t(TA_CURRENT), op);
}

TEST(RecordingDevice, ViewportMustStayInsideTheTarget)
{
    TRecordingDevice device(800, 600);
    TDevViewport inside{0, 0, 800, 600, 0.0f, 1.0f};
    // X = 1 pushes the right edge to 801, past the 800-wide target.
    TDevViewport outside{1, 0, 800, 600, 0.0f, 1.0f};
    // A MinZ above MaxZ is refused.
    TDevViewport badDepth{0, 0, 10, 10, 0.5f, 0.25f};
    EXPECT_EQ(DEV_OK, device.SetViewport(&inside));
    EXPECT_EQ(DEVERR_INVALIDCALL, device.SetViewport(&outside));
    EXPECT_EQ(DEVERR_INVALIDCALL, device.SetViewport(&badDepth));
    TDevViewport current;
    device.GetViewport(&current);
    // The failed calls left the first viewport in place.
    EXPECT_EQ(800u, current.Width);
}

TEST(RecordingDevice, RenderTargetChangeResetsViewportAndScissor)
{
    TRecordingDevice device(800, 600);
    TDeviceTexturePtr texture;
    ASSERT_EQ(DEV_OK,
              device.CreateTexture(64, 32, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, texture));
    TDeviceSurfacePtr level;
    ASSERT_EQ(DEV_OK, texture->GetSurfaceLevel(0, level));
    TDevRect scissor{10, 10, 20, 20};
    device.SetScissorRect(&scissor);
    // Changing the target resets the viewport and scissor to the new 64 x 32 size.
    ASSERT_EQ(DEV_OK, device.SetRenderTarget(0, level));
    TDevViewport viewport;
    device.GetViewport(&viewport);
    EXPECT_EQ(64u, viewport.Width);
    EXPECT_EQ(32u, viewport.Height);
    device.GetScissorRect(&scissor);
    EXPECT_EQ(64, scissor.right);
    EXPECT_EQ(32, scissor.bottom);

    // A scissor larger than the target is cut to it without complaint.
    TDevRect large{-5, -5, 1000, 1000};
    EXPECT_EQ(DEV_OK, device.SetScissorRect(&large));
    device.GetScissorRect(&scissor);
    // The rectangle (-5,-5,1000,1000) is clamped to (0,0,64,32) and still returns DEV_OK.
    EXPECT_EQ(0, scissor.left);
    EXPECT_EQ(64, scissor.right);

    // Only render-target surfaces can be targets.
    TDeviceSurfacePtr plain;
    device.CreateOffscreenPlainSurface(4, 4, FMT_A8R8G8B8, POOL_SYSTEMMEM, plain);
    EXPECT_EQ(DEVERR_INVALIDCALL, device.SetRenderTarget(0, plain));
    // A null target is refused.
    EXPECT_EQ(DEVERR_INVALIDCALL, device.SetRenderTarget(0, nullptr));
}

TEST(RecordingDevice, LightsOfTypeZeroAreRefused)
{
    TRecordingDevice device;
    TDevLight light;
    // A default-built light has type 0 and is refused.
    EXPECT_EQ(DEVERR_INVALIDCALL, device.SetLight(0, &light));
    light.Type = LIGHT_SPOT;
    EXPECT_EQ(DEV_OK, device.SetLight(0, &light));
    TDevLight back;
    ASSERT_EQ(DEV_OK, device.GetLight(0, &back));
    EXPECT_EQ(uint32_t(LIGHT_SPOT), back.Type);

    // Enabling a light that was never set gives it the default.
    EXPECT_EQ(DEV_OK, device.LightEnable(3, true));
    ASSERT_EQ(DEV_OK, device.GetLight(3, &back));
    EXPECT_EQ(uint32_t(LIGHT_DIRECTIONAL), back.Type);
}

// The full profile is needed for A4R4G4B4 (see the format test). A level count of 0 asks for the
// whole chain: 10x6, 5x3, 2x1 and 1x1 make 4 levels.
TEST(RecordingDevice, TexturesHoldRealMemoryInTheirFormat)
{
    TRecordingDevice device;
    device.SetFormatProfile(DevFullFormatProfile());
    TDeviceTexturePtr texture;
    ASSERT_EQ(DEV_OK, device.CreateTexture(10, 6, 0, 0, FMT_A4R4G4B4, POOL_MANAGED, texture));
    EXPECT_EQ(4u, texture->GetLevelCount());
    TDevSurfaceDesc desc;
    texture->GetLevelDesc(3, &desc);
    EXPECT_EQ(1u, desc.Width);
    EXPECT_EQ(1u, desc.Height);

    TDevLockedRect locked;
    ASSERT_EQ(DEV_OK, texture->LockRect(0, &locked, nullptr, 0));
    // 10 pixels of 2 bytes make a 20-byte pitch.
    EXPECT_EQ(20, locked.Pitch);
    std::memset(locked.pBits, 0xAB, size_t(locked.Pitch) * 6);
    TDevLockedRect again;
    // A second lock of a locked level is refused, as is a second unlock.
    EXPECT_EQ(DEVERR_INVALIDCALL, texture->LockRect(0, &again, nullptr, 0));
    ASSERT_EQ(DEV_OK, texture->UnlockRect(0));
    EXPECT_EQ(DEVERR_INVALIDCALL, texture->UnlockRect(0));

    // A sub-rectangle starts inside the same memory.
    TDevRect rect{2, 1, 4, 3};
    ASSERT_EQ(DEV_OK, texture->LockRect(0, &locked, &rect, LOCK_READONLY));
    EXPECT_EQ(0xAB, *static_cast<uint8_t*>(locked.pBits));
    texture->UnlockRect(0);

    TDeviceTexturePtr mipmapped;
    ASSERT_EQ(DEV_OK,
              device.CreateTexture(16, 16, 0, USAGE_AUTOGENMIPMAP, FMT_A8R8G8B8, POOL_MANAGED, mipmapped));
    // With automatic mipmap generation the texture reports a single level.
    EXPECT_EQ(1u, mipmapped->GetLevelCount());
}

TEST(RecordingDevice, SurfaceOfALevelKeepsItsTextureAlive)
{
    TRecordingDevice device;
    TDeviceSurfacePtr level;
    {
        TDeviceTexturePtr texture;
        ASSERT_EQ(DEV_OK, device.CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture));
        // The texture handle goes out of scope here, while the level's surface keeps the memory
        // usable.
        texture->GetSurfaceLevel(0, level);
    }
    TDevLockedRect locked;
    ASSERT_EQ(DEV_OK, level->LockRect(&locked, nullptr, 0));
    // Index 63 lies within the level's memory, which holds 8 x 8 pixels of 4 bytes.
    static_cast<uint32_t*>(locked.pBits)[63] = 0xFFFFFFFFu;
    EXPECT_EQ(DEV_OK, level->UnlockRect());
}

TEST(RecordingDevice, CreationRulesAndInjectedFailures)
{
    TRecordingDevice device;
    TDeviceTexturePtr texture;
    // The managed pool refuses render-target and dynamic usage, refuses A4R4G4B4 under the default
    // profile, and refuses a zero width, but the scratch pool takes that format.
    EXPECT_EQ(DEVERR_INVALIDCALL,
              device.CreateTexture(8, 8, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_MANAGED, texture));
    EXPECT_EQ(DEVERR_INVALIDCALL,
              device.CreateTexture(8, 8, 1, USAGE_DYNAMIC, FMT_A8R8G8B8, POOL_MANAGED, texture));
    EXPECT_EQ(DEVERR_INVALIDCALL, device.CreateTexture(8, 8, 1, 0, FMT_A4R4G4B4, POOL_MANAGED, texture));
    EXPECT_EQ(DEVERR_INVALIDCALL, device.CreateTexture(0, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture));
    EXPECT_EQ(DEV_OK, device.CreateTexture(8, 8, 1, 0, FMT_A4R4G4B4, POOL_SCRATCH, texture));

    // The next two texture creations fail with the given code; the third succeeds.
    device.FailCreateTexture(2, DEVERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(DEVERR_OUTOFVIDEOMEMORY, device.CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture));
    // A failed creation resets the out pointer to null, though it held the texture from the
    // scratch creation.
    EXPECT_FALSE(texture);
    EXPECT_EQ(DEVERR_OUTOFVIDEOMEMORY, device.CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture));
    EXPECT_EQ(DEV_OK, device.CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture));

    TDeviceSurfacePtr depth;
    EXPECT_EQ(DEVERR_INVALIDCALL,
              device.CreateDepthStencilSurface(8, 8, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, true, depth));
    // A depth-stencil surface needs a depth format and cannot be locked.
    ASSERT_EQ(DEV_OK, device.CreateDepthStencilSurface(8, 8, FMT_D16, MULTISAMPLE_NONE, 0, true, depth));
    TDevLockedRect locked;
    EXPECT_EQ(DEVERR_INVALIDCALL, depth->LockRect(&locked, nullptr, 0));

    // Fails only the next GetRenderTarget call; the one after it returns the back buffer.
    device.FailNext("GetRenderTarget", DEV_E_FAIL);
    TDeviceSurfacePtr target;
    EXPECT_EQ(DEV_E_FAIL, device.GetRenderTarget(0, target));
    EXPECT_EQ(DEV_OK, device.GetRenderTarget(0, target));
    EXPECT_EQ(device.BackBuffer(), target);
}

TEST(RecordingDevice, RenderTargetDataReadsBackZeros)
{
    TRecordingDevice device(16, 8);
    TDeviceSurfacePtr copy;
    ASSERT_EQ(DEV_OK, device.CreateOffscreenPlainSurface(16, 8, FMT_X8R8G8B8, POOL_SYSTEMMEM, copy));
    TDevLockedRect locked;
    copy->LockRect(&locked, nullptr, 0);
    // The 0x5A fill shows that the copy overwrote the surface with zeros.
    std::memset(locked.pBits, 0x5A, size_t(locked.Pitch) * 8);
    copy->UnlockRect();
    ASSERT_EQ(DEV_OK, device.GetRenderTargetData(device.BackBuffer(), copy));
    copy->LockRect(&locked, nullptr, LOCK_READONLY);
    EXPECT_EQ(0u, static_cast<uint32_t*>(locked.pBits)[5]);
    copy->UnlockRect();

    TDeviceSurfacePtr wrongSize;
    device.CreateOffscreenPlainSurface(8, 8, FMT_X8R8G8B8, POOL_SYSTEMMEM, wrongSize);
    // The copy needs a surface the size of the 16 x 8 source.
    EXPECT_EQ(DEVERR_INVALIDCALL, device.GetRenderTargetData(device.BackBuffer(), wrongSize));
}

TEST(RecordingDevice, SimulatedLossLastsUntilReset)
{
    TRecordingDevice device;
    // Loss lasts until Reset: BeginScene and Present report lost, and the cooperative-level test
    // says a reset is needed.
    device.SimulateDeviceLoss();
    EXPECT_TRUE(device.IsSimulatedLossArmed());
    EXPECT_EQ(DEVERR_DEVICELOST, device.BeginScene());
    EXPECT_EQ(DEVERR_DEVICELOST, device.Present());
    EXPECT_EQ(DEVERR_DEVICENOTRESET, device.TestCooperativeLevel());
    // Reset clears the loss and resizes the back buffer to 320 wide.
    EXPECT_EQ(DEV_OK, device.Reset(320, 200));
    EXPECT_FALSE(device.IsSimulatedLossArmed());
    EXPECT_EQ(DEV_OK, device.BeginScene());
    TDevSurfaceDesc desc;
    device.BackBuffer()->GetDesc(&desc);
    EXPECT_EQ(320u, desc.Width);
    EXPECT_EQ(DEV_OK, device.EndScene());
}

TEST(RecordingDevice, DrawsNeedASceneAndFailOnceWhenArmed)
{
    TRecordingDevice device;
    float vertices[4 * 6] = {};
    uint16_t indices[3] = {0, 1, 9};
    // Drawing outside a scene is refused.
    EXPECT_EQ(DEVERR_INVALIDCALL, device.DrawPrimitiveUP(PT_TRIANGLEFAN, 2, vertices, 24));
    device.BeginScene();
    // FailNextDraw fails one draw only.
    device.FailNextDraw(DEVERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(DEVERR_OUTOFVIDEOMEMORY, device.DrawPrimitiveUP(PT_TRIANGLEFAN, 2, vertices, 24));
    EXPECT_EQ(DEV_OK, device.DrawPrimitiveUP(PT_TRIANGLEFAN, 2, vertices, 24));
    // A two-triangle fan uses 4 vertices of stride 24, which is 96 bytes.
    EXPECT_EQ(4u * 24, device.LastDrawVertices().size());
    // An index outside the given vertex range is refused.
    EXPECT_EQ(DEVERR_INVALIDCALL,
              device.DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 1, indices, INDEX_16, vertices, 24));
    // BeginScene inside an open scene is refused.
    EXPECT_EQ(DEVERR_INVALIDCALL, device.BeginScene());
    device.EndScene();
}

TEST(RecordingDevice, FormatChecksFollowTheProfile)
{
    TRecordingDevice device;
    auto check = [&](uint32_t usage, TDevFormat format)
    { return device.CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, usage, RTYPE_TEXTURE, format); };
    // The default profile accepts these X8R8G8B8 and A8R8G8B8 uses but refuses A4R4G4B4 until the
    // full profile is set, which also allows an A2R10G10B10 target.
    EXPECT_EQ(DEV_OK, check(0, FMT_A8R8G8B8));
    EXPECT_EQ(DEV_OK, check(USAGE_QUERY_POSTPIXELSHADER_BLENDING, FMT_X8R8G8B8));
    EXPECT_EQ(DEV_OK, check(USAGE_QUERY_WRAPANDMIP, FMT_X8R8G8B8));
    EXPECT_EQ(DEV_OK, check(USAGE_RENDERTARGET, FMT_X8R8G8B8));
    EXPECT_EQ(DEVERR_NOTAVAILABLE, check(0, FMT_A4R4G4B4));
    device.SetFormatProfile(DevFullFormatProfile());
    EXPECT_EQ(DEV_OK, check(0, FMT_A4R4G4B4));
    EXPECT_EQ(DEV_OK, check(USAGE_RENDERTARGET, FMT_A2R10G10B10));

    TDevCaps caps;
    device.GetDeviceCaps(&caps);
    EXPECT_EQ(65535u, caps.maxPrimitiveCount);
    EXPECT_NE(0u, caps.alphaCmpCaps & PCMPCAPS_GREATEREQUAL);
    EXPECT_NE(0u, caps.caps2 & CAPS2_DYNAMICTEXTURES);
    EXPECT_GE(caps.pixelShaderVersion, DevPixelShaderVersion(1, 4));
    // The caps report no power-of-two or square-only limit on textures.
    EXPECT_EQ(0u, caps.textureCaps & (PTEXTURECAPS_POW2 | PTEXTURECAPS_SQUAREONLY));
}

TEST(RecordingDevice, QueriesProgramsAndCursor)
{
    TRecordingDevice device;
    TDeviceQueryPtr query;
    // A refused query leaves the out pointer null.
    EXPECT_EQ(DEVERR_NOTAVAILABLE, device.CreateQuery(QUERYTYPE_RESOURCEMANAGER, query));
    EXPECT_FALSE(query);
    EXPECT_EQ(DEV_OK, device.CreateQuery(QUERYTYPE_EVENT, query));

    TDeviceShaderPtr shader;
    // PROGRAM_TOON_PIXEL is accepted only as a pixel shader, and a pixel shader cannot be set as
    // the vertex shader.
    EXPECT_EQ(DEVERR_INVALIDCALL, device.CreateVertexShader(PROGRAM_TOON_PIXEL, shader));
    EXPECT_EQ(DEV_OK, device.CreatePixelShader(PROGRAM_TOON_PIXEL, shader));
    EXPECT_EQ(DEVERR_INVALIDCALL, device.SetVertexShader(shader));
    EXPECT_EQ(DEV_OK, device.SetPixelShader(shader));
    EXPECT_EQ(DEV_OK, device.SetDialogBoxMode(true));

    TDeviceTexturePtr image;
    device.CreateTexture(32, 32, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, image);
    TDeviceSurfacePtr level;
    image->GetSurfaceLevel(0, level);
    EXPECT_EQ(DEV_OK, device.SetCursorProperties(4, 4, level));
    // A hotspot at x = 40 is outside the 32-wide image.
    EXPECT_EQ(DEVERR_INVALIDCALL, device.SetCursorProperties(40, 4, level));
    // ShowCursor returns true here, after which the cursor reports hidden.
    EXPECT_TRUE(device.ShowCursor(false));
    EXPECT_FALSE(device.CursorVisible());
}

TEST(RecordingDevice, LocksFromAnotherThreadWhileTheDeviceIsUsed)
{
    TRecordingDevice device;
    TDeviceTexturePtr texture;
    ASSERT_EQ(DEV_OK, device.CreateTexture(64, 64, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture));
    // The loader captures the texture pointer by value and locks it while the main thread sets
    // state; both threads' 200 calls each appear in the log.
    std::thread loader(
        [texture]
        {
            for (int i = 0; i < 200; ++i)
            {
                TDevLockedRect locked;
                if (texture->LockRect(0, &locked, nullptr, 0) == DEV_OK)
                {
                    // Element i stays below 200, inside the 64 x 64 level.
                    static_cast<uint32_t*>(locked.pBits)[i] = uint32_t(i);
                    texture->UnlockRect(0);
                }
            }
        });
    for (int i = 0; i < 200; ++i)
    {
        device.SetRenderState(RS_ALPHAREF, uint32_t(i));
    }
    loader.join();
    EXPECT_EQ(200u, device.CountCalls("Texture.LockRect"));
    EXPECT_EQ(200u, device.CountCalls("SetRenderState"));
}

} // namespace
