// The 2D particle renderer on the recording device: the quads it builds (place, scale, up vector,
// colour and drawing alpha), the blend mode while drawing and after, one draw call per run of an
// animated texture's frame with every frame aligned to frame 0, draw calls split where 16-bit
// indices end, and the six-vertex mode without indices.

#include "media/particles/particle_renderer.h"

#include "core/file_table.h"
#include "core/settings.h"
#include "media/particles/particle_collection.h"
#include "render/animated_texture.h"
#include "render/effect.h"
#include "render/vertex_array.h"
#include "support/temp_tree.h"

#include "render/device_test_support.h"
#include "tools/support/renderer_start.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace KV50
{
namespace
{

using test::TFakePlatform;
using test::TFakeTexture;

// Ten floats copied byte for byte into a collection record by Add, so the field order is the
// record layout the renderer reads: position, up vector, scale, colour, alpha, animation frame.
struct TParticle
{
    // The defaults make Add({}) a plain particle: at the origin, up (0, -1) so unturned, scale 1,
    // opaque white, frame 0.
    float x = 0, y = 0, ux = 0, uy = -1, scale = 1, r = 1, g = 1, b = 1, a = 1, frame = 0;
};

class ParticleRendererTest : public testing::Test
{
protected:
    // The recording device is linked into the fake platform before StartRenderer, so every draw
    // the renderer makes is recorded on device.
    void SetUp() override
    {
        SetSetting("virtualvram", "0");
        platform.device = &device;
        renderer = StartRenderer(platform, 800, 600);
    }
    // The renderer singleton is destroyed and the platform unlinked so the next test's
    // StartRenderer starts fresh; the broken-index setting is emptied because one test turns it
    // on.
    void TearDown() override
    {
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
        SetSetting("brokenindexedverts", "");
    }

    // Adds a particle at the front of the live list, as the system does.
    void Add(const TParticle& p)
    {
        // Capacity is set lazily on the first Add; the draw-split test sets its own larger
        // capacity first, so this line is skipped there.
        if (collection.GetCapacity() == 0) collection.SetCapacity(64, 10, nullptr);
        // TakeFree yields null once every record is taken, which the assertion turns into a
        // failure before the copy.
        float* record = collection.TakeFree();
        ASSERT_NE(record, nullptr);
        std::memcpy(record, &p, sizeof p);
    }

    // One frame in which the particles are drawn, then optionally a plain quad.
    void DrawFrame(TParticleRenderer& particles, TVec3 origin = TVec3(), float alpha = 1.0f,
                   bool quadAfter = false)
    {
        // The destination blend in force before the frame is kept so Draws can label a draw that
        // comes before any SetRenderState of the frame.
        destBlendBefore = 0;
        device.GetRenderState(RS_DESTBLEND, &destBlendBefore);
        // Clearing here means Draws and LastVertices see only this frame's calls, not the
        // renderer's start-up.
        device.ClearCalls();
        ASSERT_TRUE(renderer->BeginDraw());
        renderer->Begin2d();
        particles.Render(origin, alpha, collection.GetLive(), collection.GetCapacity());
        // The plain quad after the particles goes through the default effect and shows which blend
        // state the particle renderer leaves behind.
        if (quadAfter)
        {
            TColourVertex v[4] = {};
            TVertexArray array;
            array.InitFormat2(v, 4);
            renderer->DrawVertices(kPrimTriangleFan, &array);
        }
        renderer->End2d();
        renderer->EndDraw();
    }

    // Each device draw with the destination blend factor it was drawn with.
    std::vector<std::pair<std::string, uint32_t>> Draws() const
    {
        std::vector<std::pair<std::string, uint32_t>> draws;
        // Replays the recorded calls in order, tracking the last destination blend set, and pairs
        // each draw, indexed or not, with the factor current at that moment.
        uint32_t destBlend = destBlendBefore;
        for (const TRecordedCall& call : device.Calls())
        {
            if (call.name == "SetRenderState" && uint32_t(call.args[0]) == RS_DESTBLEND)
                destBlend = uint32_t(call.args[1]);
            if (call.name == "DrawPrimitiveUP" || call.name == "DrawIndexedPrimitiveUP")
                draws.emplace_back(call.name, destBlend);
        }
        return draws;
    }

    // Reinterprets the bytes of the last draw as vertices; trailing bytes that do not fill a whole
    // vertex are dropped.
    std::vector<TColourVertex> LastVertices() const
    {
        const std::vector<uint8_t> bytes = device.LastDrawVertices();
        std::vector<TColourVertex> vertices(bytes.size() / sizeof(TColourVertex));
        std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(TColourVertex));
        return vertices;
    }

    // Checks only x and y of the first corners.size() vertices; the streamed k names the corner
    // that failed.
    static void ExpectCorners(const TColourVertex* v, const std::vector<std::pair<float, float>>& corners)
    {
        for (size_t k = 0; k < corners.size(); ++k)
        {
            EXPECT_FLOAT_EQ(v[k].x, corners[k].first) << k;
            EXPECT_FLOAT_EQ(v[k].y, corners[k].second) << k;
        }
    }

    // The device size matches the 800 x 600 that SetUp passes to StartRenderer.
    TRecordingDevice device{800, 600};
    TFakePlatform platform;
    TRenderer* renderer = nullptr;
    TParticleCollection collection;
    uint32_t destBlendBefore = 0;
};

TEST_F(ParticleRendererTest, QuadsArePlacedScaledTurnedAndColoured)
{
    T2dParticleRenderer particles;
    // Position (10, 20), up (0, -1), scale 2, colour (1, 0.5, 0), alpha 1.
    Add({10, 20, 0, -1, 2, 1, 0.5f, 0, 1});
    Add({0, 0, 1, 0, 1, 1, 1, 1, 0.5f});
    // Drawing alpha 0.5 multiplies each particle's alpha: 1 * 0.5 gives 0x7F and 0.5 * 0.5 gives
    // 0x3F in the top byte.
    DrawFrame(particles, TVec3(100, 50, 0), 0.5f);

    // Both particles go into one indexed draw of 8 vertices.
    ASSERT_EQ(Draws().size(), 1u);
    const std::vector<TColourVertex> v = LastVertices();
    ASSERT_EQ(v.size(), 8u);
    // Newest first: the turned 1 x 1 quad, up (1, 0): its corners move a quarter turn on.
    ExpectCorners(&v[0], {{100.0f, 49.0f}, {100.0f, 50.0f}, {99.0f, 49.0f}, {99.0f, 50.0f}});
    // Alpha 0x3F over white: 0.25 of the opaque value with full red, green and blue.
    EXPECT_EQ(v[0].colour.GetValue(), 0x3FFFFFFFu);
    // A 2 x 2 quad centred on origin + position - (0.5, 0.5), corner (0, 0) at the top left.
    ExpectCorners(&v[4], {{108.5f, 68.5f}, {110.5f, 68.5f}, {108.5f, 70.5f}, {110.5f, 70.5f}});
    // Worked numbers: centre (100 + 10 - 0.5, 50 + 20 - 0.5) = (109.5, 69.5), half-size 2 / 2 = 1,
    // so x runs 108.5 to 110.5 and y 68.5 to 70.5; colour 0x7F alpha, red FF, green 7F, blue 00.
    for (int k = 4; k < 8; ++k)
    {
        EXPECT_EQ(v[k].colour.GetValue(), 0x7FFF7F00u);
        EXPECT_FLOAT_EQ(v[k].z, 0.0f);
    }
    // Corner 1 carries u = 1 and corner 2 carries v = 1, so corner 0 is the texture's top left.
    EXPECT_EQ(v[5].u, 1.0f);
    EXPECT_EQ(v[6].v, 1.0f);
    // Each quad is two triangles, 0 1 2 and 1 3 2, offset by four vertices per quad.
    EXPECT_EQ(device.LastDrawIndices(), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));

    // A texture gives the quad its size.
    particles.SetTexture(std::make_shared<TFakeTexture>(8, 4));
    EXPECT_EQ(particles.GetSize(), TVec2(8, 4));
    collection.Clear();
    Add({0, 0, 0, -1, 1});
    DrawFrame(particles);
    // An 8 x 4 texture gives half-sizes 4 and 2 around the centre (-0.5, -0.5): x -4.5 to 3.5, y
    // -2.5 to 1.5.
    ExpectCorners(LastVertices().data(), {{-4.5f, -2.5f}, {3.5f, -2.5f}, {-4.5f, 1.5f}, {3.5f, 1.5f}});
}

TEST_F(ParticleRendererTest, TheBlendModeHoldsWhileDrawingAndIsZeroAfterwards)
{
    T2dParticleRenderer particles;
    const float additive[] = {2.7f};
    // The option value 2.7 comes back as blend mode 2, so the fraction is dropped; the size option
    // set after it leaves the blend mode as it was.
    particles.SetOption("blendmode", additive, 1);
    const float other[] = {4.0f};
    particles.SetOption("size", other, 1);
    EXPECT_EQ(particles.GetBlendMode(), 2);
    Add({});
    DrawFrame(particles, TVec3(), 1.0f, true);

    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    // Particles draw with destination factor one, then the quad drawn after them is back on
    // inverse source alpha, and the default effect reports mode 0.
    EXPECT_EQ(draws[0], std::make_pair(std::string("DrawIndexedPrimitiveUP"), uint32_t(BLEND_ONE)));
    EXPECT_EQ(draws[1], std::make_pair(std::string("DrawIndexedPrimitiveUP"), uint32_t(BLEND_INVSRCALPHA)));
    EXPECT_EQ(renderer->GetDefaultEffect()->GetBlendMode(), 0);
}

TEST_F(ParticleRendererTest, EveryRunOfOneAnimationFrameIsOneDrawAlignedToFrameZero)
{
    KV50::Test::TTempTree tree;
    tree.UseForFileLayer();
    // Frame 0 is 16 x 32 with its registration point at (8, 30); frame 1 is 20 x 40 with it at (4,
    // 10).
    tree.Write("assets/fx/spin.xml", R"(<sequence><img name="spin.png"/><framelist>
        <frame x="0" y="0" w="16" h="32" regx="8" regy="30"/>
        <frame x="16" y="0" w="20" h="40" regx="4" regy="10"/></framelist></sequence>)");
    MountAssetRoots();
    auto animation = std::make_shared<TAnimatedTexture>("fx/spin.xml");
    ASSERT_TRUE(animation->ReadDescription(str(), str()));
    // The load state is set by hand so the renderer treats the description as ready without
    // loading the image.
    animation->SetLoadState(kAssetLoaded);
    T2dParticleRenderer particles;
    particles.SetTexture(animation);

    // Frame 1 is added first, so with the frame-0 particle added after it in front, the frame-1
    // quad is drawn last.
    Add({0, 0, 0, -1, 1, 1, 1, 1, 1, 1});
    Add({});
    DrawFrame(particles);
    EXPECT_EQ(Draws().size(), 2u);
    EXPECT_EQ(particles.GetLastDrawCount(), 2);
    // Frame 1 is drawn last: its registration point and its larger size keep it where frame 0 is.
    const std::vector<TColourVertex> v = LastVertices();
    ASSERT_EQ(v.size(), 4u);
    // Trace: frame 0 centred at (-0.5, -0.5) has its top left at (-8.5, -16.5), putting its
    // registration point at (-0.5, 13.5); frame 1's top left is that point minus (4, 10), (-4.5,
    // 3.5), and its 20 x 40 size ends at (15.5, 43.5).
    ExpectCorners(v.data(), {{-4.5f, 3.5f}, {15.5f, 3.5f}, {-4.5f, 43.5f}, {15.5f, 43.5f}});
    EXPECT_FLOAT_EQ(v[0].z, 1.0f);

    collection.Clear();
    // Front to back the frames are 1, 1.5 and 0; two draws means 1.5 counts as frame 1 and joins
    // the run of the frame-1 particle before it.
    Add({0, 0, 0, -1, 1, 1, 1, 1, 1, 0});
    Add({0, 0, 0, -1, 1, 1, 1, 1, 1, 1.5f});
    Add({0, 0, 0, -1, 1, 1, 1, 1, 1, 1});
    DrawFrame(particles);
    EXPECT_EQ(Draws().size(), 2u);
    EXPECT_EQ(particles.GetLastDrawCount(), 2);
    // After drawing, the animation's current frame is back at 0.
    EXPECT_EQ(animation->GetCurrentFrame(), 0);
}

TEST_F(ParticleRendererTest, DrawCallsEndWhereSixteenBitIndicesWould)
{
    constexpr int kParticles = 25000;
    {
        T2dParticleRenderer particles;
        // Capacity is set before the first Add, so Add's lazy 64-record setup is skipped.
        collection.SetCapacity(kParticles, 10, nullptr);
        for (int i = 0; i < kParticles; ++i)
            Add({float(i % 800), float(i / 800)});
        DrawFrame(particles);

        constexpr int kFull = T2dParticleRenderer::kMaxQuadsPerDraw;
        const std::vector<TRecordedCall> draws = device.CallsNamed("DrawIndexedPrimitiveUP");
        // Three draws show that 25000 quads need more than two full draws of kMaxQuadsPerDraw and
        // at most three.
        ASSERT_EQ(draws.size(), 3u);
        // The fourth argument is the triangle count, two per quad; the third in the last draw is
        // the vertex count, four per quad.
        EXPECT_EQ(draws[0].args[3], 2.0 * kFull);
        EXPECT_EQ(draws[1].args[3], 2.0 * kFull);
        EXPECT_EQ(draws[2].args[3], 2.0 * (kParticles - 2 * kFull));
        EXPECT_EQ(draws[2].args[2], 4.0 * (kParticles - 2 * kFull));
        // The shared index buffer is built for one full draw and reused by each draw, so indices
        // restart at 0.
        EXPECT_EQ(T2dParticleRenderer::GetSharedIndexedQuads(), kFull);
        // The last quad's final index is its base 4 * (n - 1) plus 2, from the 1 3 2 triangle.
        EXPECT_EQ(device.LastDrawIndices().back(), 4 * (kParticles - 2 * kFull - 1) + 2);
    }
    // The last renderer takes the shared buffers with it.
    EXPECT_EQ(T2dParticleRenderer::GetSharedVertexCapacity(), 0);

    // No capacity, nothing drawn.
    collection.Clear();
    // With the collection emptied, this renderer finds nothing to draw and issues no draw at all.
    T2dParticleRenderer particles;
    DrawFrame(particles);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(ParticleRendererTest, TheBrokenIndexModeDrawsSixVerticesAQuadWithoutIndices)
{
    // The setting is read when a renderer is built, so it must be set before particles is
    // constructed.
    SetSetting("brokenindexedverts", "1");
    T2dParticleRenderer particles;
    EXPECT_TRUE(particles.IsBrokenIndexedMode());
    Add({});
    Add({10, 0});
    DrawFrame(particles);

    const std::vector<TRecordedCall> draws = device.CallsNamed("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    // One unindexed draw of 4 triangles for the two quads, and no shared index buffer is ever
    // built.
    EXPECT_EQ(draws[0].args[1], 4.0);
    EXPECT_EQ(device.CountCalls("DrawIndexedPrimitiveUP"), 0u);
    EXPECT_EQ(T2dParticleRenderer::GetSharedIndexedQuads(), 0);
    const std::vector<TColourVertex> v = LastVertices();
    ASSERT_EQ(v.size(), 12u);
    // The front particle is the one at (10, 0): corners 9 to 10 and -1 to 0, written out as the
    // six vertices 0 1 2 1 3 2.
    ExpectCorners(v.data(),
                  {{9.0f, -1.0f}, {10.0f, -1.0f}, {9.0f, 0.0f}, {10.0f, -1.0f}, {10.0f, 0.0f}, {9.0f, 0.0f}});
    // Vertex 4 is corner 3, the bottom right, with u and v both 1.
    EXPECT_EQ(v[4].u, 1.0f);
    EXPECT_EQ(v[4].v, 1.0f);
}

} // namespace
} // namespace KV50
