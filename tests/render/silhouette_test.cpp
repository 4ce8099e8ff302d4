// Silhouette outlines: where facing values change sign, the crossing segments, their quads on screen,
// indexed against unrolled meshes, and input the outline refuses.

#include "render/silhouette.h"

#include "core/settings.h"
#include "render/renderer.h"
#include "tools/support/renderer_start.h"
#include "tools/support/shaded_cubes.h"

#include "device_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace KV50::test
{
namespace
{

// The renderer on a recording device of 800 x 600 with identity transforms: the camera sits at the
// origin and positions are already in clip space.
class SilhouetteTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetSetting("virtualvram", "0");
        platform.device = &device;
        renderer = StartRenderer(platform, 800, 600);
        renderer->SetWorldMatrix(TMat4());
        renderer->SetViewMatrix(TMat4());
        renderer->SetProjectionMatrix(TMat4());
    }

    void TearDown() override
    {
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    // A vertex whose facing value is the sign given: its normal points along, against or across the
    // direction from the camera.
    static TLitVertex Facing(float x, float y, float z, int sign)
    {
        const float length = std::sqrt(x * x + y * y + z * z);
        const float s = float(sign);
        return TLitVertex{x, y, z, s * x / length, s * y / length, s * z / length, 0, 0};
    }

    std::vector<TColourVertex> Outline(const std::vector<TLitVertex>& vertices,
                                       const std::vector<uint16_t>& indices, float width = 4.0f,
                                       TColor colour = TColor(0, 0, 0, 1))
    {
        TSilhouette silhouette(width, &colour);
        int32_t count = -1;
        const TColourVertex* out =
            silhouette.Build(vertices.data(), int32_t(vertices.size()),
                             indices.empty() ? nullptr : indices.data(), int32_t(indices.size()), &count);
        EXPECT_GE(count, 0);
        return out == nullptr ? std::vector<TColourVertex>() : std::vector<TColourVertex>(out, out + count);
    }

    TRecordingDevice device;
    TFakePlatform platform;
    TRenderer* renderer = nullptr;
};

TEST_F(SilhouetteTest, ZeroFacingCountsAsNonNegative)
{
    struct Case
    {
        int a, b, c;
        int quads;
    };
    const Case cases[] = {
        {1, 1, 1, 0},  {-1, -1, -1, 0}, {0, 0, 0, 0},  {0, 1, 1, 0},  {0, -1, -1, 1},
        {0, 0, -1, 1}, {1, -1, -1, 1},  {-1, 1, 0, 1}, {1, 1, -1, 1},
    };
    for (const Case& c : cases)
    {
        // A zero facing value: the normal is square to the direction from the camera.
        auto corner = [](float x, float y, int sign)
        { return sign == 0 ? TLitVertex{x, y, 1.0f, 0.0f, 0.0f, 0.0f, 0, 0} : Facing(x, y, 1.0f, sign); };
        const std::vector<TLitVertex> triangle = {corner(-0.5f, 0.0f, c.a), corner(0.5f, 0.0f, c.b),
                                                  corner(0.0f, 0.5f, c.c)};
        EXPECT_EQ(Outline(triangle, {}).size(), size_t(6 * c.quads)) << c.a << " " << c.b << " " << c.c;
    }
}

TEST_F(SilhouetteTest, SegmentsBecomeQuadsOfTheInkWidthAcrossThem)
{
    // Facing +1 at the top corner and -1 at the two bottom ones: the crossings are the midpoints of the
    // two sides, (-0.25, 0) and (0.25, 0), which lie on screen at y 300, x 300 and 500.
    const std::vector<TLitVertex> horizontal = {Facing(0.0f, 0.5f, 0.5f, 1), Facing(-0.5f, -0.5f, 0.5f, -1),
                                                Facing(0.5f, -0.5f, 0.5f, -1)};
    const std::vector<TColourVertex> quad = Outline(horizontal, {}, 4.0f, TColor(0.0f, 1.0f, 0.0f, 1.0f));
    ASSERT_EQ(quad.size(), 6u);
    const float expected[6][2] = {{300, 298}, {300, 302}, {500, 302}, {500, 302}, {500, 298}, {300, 298}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(quad[size_t(i)].x, expected[i][0], 0.01f) << i;
        EXPECT_NEAR(quad[size_t(i)].y, expected[i][1], 0.01f) << i;
        EXPECT_NEAR(quad[size_t(i)].z, 0.5f, 1e-6f) << i;
        EXPECT_EQ(quad[size_t(i)].colour.GetValue(), 0xFF00FF00u) << i;
        EXPECT_EQ(quad[size_t(i)].u, 0.0f);
    }

    // Turned a quarter of the way round, the quad keeps its thickness square to the segment.
    const std::vector<TLitVertex> diagonal = {Facing(0.5f, 0.5f, 0.5f, 1), Facing(-0.5f, 0.5f, 0.5f, -1),
                                              Facing(0.5f, -0.5f, 0.5f, -1)};
    const std::vector<TColourVertex> turned = Outline(diagonal, {}, 6.0f);
    ASSERT_EQ(turned.size(), 6u);
    const float sx = turned[1].x - turned[0].x, sy = turned[1].y - turned[0].y; // across: A+o - (A-o)
    const float lx = turned[2].x - turned[1].x, ly = turned[2].y - turned[1].y; // along: B+o - (A+o)
    EXPECT_NEAR(std::sqrt(sx * sx + sy * sy), 6.0f, 0.01f);
    EXPECT_NEAR(sx * lx + sy * ly, 0.0f, 0.01f);
    EXPECT_GT(std::fabs(lx), 1.0f);
    EXPECT_GT(std::fabs(ly), 1.0f);
}

TEST_F(SilhouetteTest, IndexedAndUnrolledMeshesGiveTheSameOutline)
{
    const TCubeMesh mesh = MakeCubeMesh(4, true);
    renderer->SetWorldMatrix(TMat4(0.8f, 0, -0.6f, 0, 0, 1, 0, 0, 0.6f, 0, 0.8f, 0, 0, 0, 0, 1));
    renderer->SetViewMatrix(TMat4::Translation(0.1f, -0.2f, 3.0f));
    renderer->SetProjectionMatrix(TMat4(1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.05f, 1, 0, 0, -0.5f, 0));
    std::vector<TLitVertex> unrolled;
    for (uint16_t index : mesh.indices)
        unrolled.push_back(mesh.vertices[index]);

    const std::vector<TColourVertex> indexed = Outline(mesh.vertices, mesh.indices);
    const std::vector<TColourVertex> plain = Outline(unrolled, {});
    ASSERT_GT(indexed.size(), 0u);
    ASSERT_EQ(indexed.size(), plain.size());
    EXPECT_EQ(std::memcmp(indexed.data(), plain.data(), indexed.size() * sizeof(TColourVertex)), 0);
}

TEST_F(SilhouetteTest, RefusedInputGivesNoOutline)
{
    TLogCatcher log;
    const std::vector<TLitVertex> triangle = {Facing(0.0f, 0.5f, 0.5f, 1), Facing(-0.5f, -0.5f, 0.5f, -1),
                                              Facing(0.5f, -0.5f, 0.5f, -1)};
    TColor black(0, 0, 0, 1);
    TSilhouette silhouette(3.0f, &black);
    int32_t count = -1;
    const uint16_t past[3] = {0, 1, 3};
    EXPECT_EQ(silhouette.Build(triangle.data(), 3, past, 3, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(log.Count("TSilhouette::Build: index 3 points past the 3 vertices; no outline"), 1u);
    count = -1;
    EXPECT_EQ(silhouette.Build(nullptr, 0, nullptr, 0, &count), nullptr);
    EXPECT_EQ(count, 0);
    // Fewer than three indices make no triangle.
    const uint16_t two[2] = {0, 1};
    EXPECT_NE(silhouette.Build(triangle.data(), 3, two, 2, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(SilhouetteTest, SharedBuffersOnlyGrow)
{
    const TCubeMesh big = MakeCubeMesh(12, true);
    renderer->SetViewMatrix(TMat4::Translation(0.0f, 0.0f, 3.0f));
    renderer->SetProjectionMatrix(TMat4(1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.05f, 1, 0, 0, -0.5f, 0));
    ASSERT_GT(Outline(big.vertices, big.indices).size(), 50u);
    const size_t grown = TSilhouette::GetPoolSize();
    EXPECT_GT(grown, 50u);
    const std::vector<TLitVertex> triangle = {Facing(0.0f, 0.5f, 0.5f, 1), Facing(-0.5f, -0.5f, 0.5f, -1),
                                              Facing(0.5f, -0.5f, 0.5f, -1)};
    renderer->SetViewMatrix(TMat4());
    renderer->SetProjectionMatrix(TMat4());
    EXPECT_EQ(Outline(triangle, {}).size(), 6u);
    EXPECT_EQ(TSilhouette::GetPoolSize(), grown);
}

} // namespace
} // namespace KV50::test
