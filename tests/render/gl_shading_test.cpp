// 3D on the OpenGL device through the renderer's device layer: fixed-function lighting (directional and
// point lights, ambient, material, specular) and the toon programs, headless, against golden pictures.

#include "core/matrix.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "render/device_test_support.h"
#include "render/renderer_impl.h"
#include "support/gl_required.h"
#include "support/golden.h"
#include "tools/support/shaded_cubes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace KV50
{
namespace
{

constexpr int kSize = 128;

class GlShadingTest : public testing::Test
{
protected:
    // One hidden window and device serve the whole suite. If the window cannot be created, the
    // reason is kept in sNoContext and sDevice stays null.
    static void SetUpTestSuite()
    {
        sWindow = new TGlWindow;
        TGlWindow::TOptions options;
        options.width = kSize;
        options.height = kSize;
        options.hidden = true;
        if (!sWindow->Create(options))
        {
            sNoContext = sWindow->GetError();
            return;
        }
        sDevice = TGlDevice::Create(sWindow, kSize, kSize);
    }

    static void TearDownTestSuite()
    {
        // The device is released before the window it was created on is deleted.
        sDevice.reset();
        delete sWindow;
        sWindow = nullptr;
    }

    void SetUp() override
    {
        // Every test stops here when the suite could not get a context, and also when the device
        // could not be created.
        if (!sNoContext.empty()) KV_NO_GL_CONTEXT("no GL context can be created here: " + sNoContext);
        ASSERT_TRUE(sDevice);
        device = sDevice.get();
        // The device is shared by all the tests, so it is reset to kSize × kSize before each one.
        ASSERT_EQ(DEV_OK, device->Reset(kSize, kSize));
        platform.device = device;
        layer = std::make_unique<TRendererImpl>(nullptr, &platform);
        layer->SetScreenSize(kSize, kSize);
        // The layer is brought up by posting the device events in the order created, reset begins,
        // reset done, before any drawing.
        layer->OnDeviceEvent(TRendererImpl::kDeviceCreated);
        layer->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
        layer->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
        ASSERT_TRUE(layer->BeginDraw());
        // The colour and depth buffers are cleared, the depth to 1.0, so every test starts from an
        // empty frame.
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        layer->Begin3d();
        layer->SetWorld(TMat4());
        layer->SetView(TMat4::LookAt(TVec3(1.6f, 1.3f, -2.2f), TVec3(0, 0, 0), TVec3(0, 1, 0)));
        // The field of view is 0.9 with an aspect of 1 for the square frame, and the depth range
        // runs from 0.5 to 10.
        layer->SetProjection(TMat4::PerspectiveFov(0.9f, 1.0f, 0.5f, 10.0f));
        layer->SetCullMode(3);
        layer->SetDepthTest(true);
        layer->SetDepthWrite(true);
        layer->SetColourWrite(true);
        layer->SetAlphaWrite(true);
        layer->SetBlendMode(1);
        layer->SetFilter(1);
        layer->SetAddressMode(1, 1, 0);
    }

    void TearDown() override
    {
        // The layer is null when SetUp stopped before creating it. Otherwise the draw is ended
        // before the layer is destroyed.
        if (layer)
        {
            layer->EndDraw(true);
            layer.reset();
        }
    }

    std::shared_ptr<test::TFakeTexture> MakeTexture(int size, uint32_t (*texel)(int x, int y))
    {
        auto texture = std::make_shared<test::TFakeTexture>(size, size);
        texture->MakeDeviceTexture(*device, size, size, false);
        TDevLockedRect locked;
        EXPECT_EQ(DEV_OK, texture->deviceTexture->LockRect(0, &locked, nullptr, 0));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                uint32_t value = texel(x, y);
                // Each texel is copied as 4 raw bytes at x × 4 within its row, and rows are
                // stepped by the locked Pitch.
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &value, 4);
            }
        texture->deviceTexture->UnlockRect(0);
        return texture;
    }

    // A unit cube centred at the origin, faces wound clockwise as seen from outside, unindexed.
    void DrawCube()
    {
        const TCubeMesh mesh = MakeCubeMesh(1, false);
        std::vector<TLitVertex> cube;
        // The indexed mesh is expanded into one vertex per index, so Draw receives a flat,
        // unindexed list.
        for (uint16_t index : mesh.indices)
            cube.push_back(mesh.vertices[index]);
        layer->Draw(4, 0, cube.data(), int32_t(cube.size()));
    }

    TPixelImage ReadBack()
    {
        TPixelImage image;
        EXPECT_TRUE(device->ReadBackBuffer(image));
        return image;
    }

    static TGlWindow* sWindow;
    static std::shared_ptr<TGlDevice> sDevice;
    static std::string sNoContext;
    TGlDevice* device = nullptr;
    test::TFakePlatform platform;
    std::unique_ptr<TRendererImpl> layer;
};

TGlWindow* GlShadingTest::sWindow = nullptr;
std::shared_ptr<TGlDevice> GlShadingTest::sDevice;
std::string GlShadingTest::sNoContext;

uint32_t WhiteTexel(int, int)
{
    return 0xFFFFFFFF;
}

// The checker alternates 4×4 blocks: (0,0) is 0xB0 grey and (4,0) is white.
uint32_t CheckerTexel(int x, int y)
{
    return ((x / 4 + y / 4) % 2) ? 0xFFFFFFFF : 0xFFB0B0B0;
}

// A directional light of colour (0.5, 0.25, 1) shining straight at the face the camera sees head on, with
// ambient light and a material that reflects (1, 1, 0.5): the face shows ambient + diffuse, exactly.
// Moving the camera must not change that: lights are placed in world space.
TEST_F(GlShadingTest, DirectionalLightAndAmbientOnAFaceTurnedToTheLight)
{
    auto white = MakeTexture(4, WhiteTexel);
    layer->SetTexture(white);
    layer->SetShadeMode(2);
    TLight light;
    light.type = 0;
    light.diffuse = TColor(0.5f, 0.25f, 1.0f, 1.0f);
    light.direction = TVec3(0, 0, 1);
    layer->SetLight(0, light);
    layer->SetAmbient(TColor(0.25f, 0.25f, 0.25f, 1.0f));
    TMaterial material;
    material.diffuse = TColor(1.0f, 1.0f, 0.5f, 1.0f);
    material.ambient = TColor(1.0f, 0.5f, 0.0f, 1.0f);
    layer->SetMaterial(material);
    // ambient (1, 0.5, 0) x 0.25 + diffuse (0.5, 0.25, 1) x (1, 1, 0.5) = (0.75, 0.375, 0.5)
    const uint32_t expected = 0xFFBF6080;
    // The same face is drawn with the camera at x 0 and again at x 0.9. The centre pixel has to
    // match both times.
    for (float side : {0.0f, 0.9f})
    {
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        layer->SetView(TMat4::LookAt(TVec3(side, 0.2f, -3.0f), TVec3(0, 0, 0), TVec3(0, 1, 0)));
        DrawCube();
        TPixelImage image = ReadBack();
        uint32_t centre = image.GetArgb(kSize / 2, kSize / 2);
        // Red, green and blue are each compared within 1, and alpha is not compared.
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(int((expected >> shift) & 0xFF), int((centre >> shift) & 0xFF), 1)
                << std::hex << centre << " with the camera at x " << side;
    }
}

TEST_F(GlShadingTest, LitCubeMatchesItsGoldenPicture)
{
    auto checker = MakeTexture(16, CheckerTexel);
    layer->SetTexture(checker);
    layer->SetShadeMode(2);
    TLight sun;
    sun.type = 0;
    sun.diffuse = TColor(0.9f, 0.85f, 0.7f, 1.0f);
    sun.specular = TColor(1, 1, 1, 1);
    sun.direction = TVec3(0.6f, -0.8f, 0.5f);
    TLight lamp;
    // Unlike the directional sun, the lamp has a position and constant and linear attenuation.
    lamp.type = 1;
    lamp.diffuse = TColor(0.9f, 0.2f, 0.1f, 1.0f);
    lamp.position = TVec3(-1.4f, 0.3f, -0.9f);
    lamp.attenuationConstant = 0.2f;
    lamp.attenuationLinear = 0.5f;
    layer->SetLight(0, sun);
    layer->SetLight(1, lamp);
    layer->SetAmbient(TColor(0.15f, 0.15f, 0.2f, 1.0f));
    TMaterial material;
    material.diffuse = TColor(0.8f, 0.8f, 0.8f, 1.0f);
    material.ambient = TColor(1, 1, 1, 1);
    material.specular = TColor(0.6f, 0.6f, 0.6f, 1.0f);
    material.power = 12.0f;
    layer->SetMaterial(material);
    DrawCube();
    std::string message;
    EXPECT_TRUE(
        test::MatchesGolden(ReadBack(), std::string(KV_TEST_DATA_DIR) + "/golden/lit_cube.png", 3, message))
        << message;
}

TEST_F(GlShadingTest, ToonCubeMatchesItsGoldenPicture)
{
    auto checker = MakeTexture(16, CheckerTexel);
    // The ramp: three bands along x (the light's dot product), independent of y.
    auto ramp = MakeTexture(16,
                            [](int x, int) -> uint32_t {
                                // Texels 0–4 are dark, 5–10 are mid grey and 11–15 are white.
                                return x < 5 ? 0xFF404060 : x < 11 ? 0xFF9090A0 : 0xFFFFFFFF;
                            });
    layer->SetTexture(checker);
    // The ramp is bound as the shading texture, next to the checker as the base texture, for shade
    // mode 3.
    layer->SetShadingTexture(ramp);
    layer->SetShadeMode(3);
    TLight light;
    light.type = 0;
    light.diffuse = TColor(1.0f, 0.95f, 0.9f, 1.0f);
    light.direction = TVec3(0.5f, -0.7f, 0.6f);
    layer->SetLight(0, light);
    TMaterial material;
    material.diffuse = TColor(1.0f, 0.75f, 0.5f, 1.0f);
    layer->SetMaterial(material);
    DrawCube();
    TPixelImage image = ReadBack();
    // The three faces in view take three different bands.
    EXPECT_NE(image.GetArgb(40, 50), image.GetArgb(90, 60));
    std::string message;
    EXPECT_TRUE(
        test::MatchesGolden(image, std::string(KV_TEST_DATA_DIR) + "/golden/toon_cube.png", 3, message))
        << message;
}

} // namespace
} // namespace KV50
