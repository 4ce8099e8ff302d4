// Meshes: the two vertex layouts, normals made for vertices without one (lists, strips with
// alternating winding, fans), and the one indexed draw a mesh makes on the recording device.

#include "model3d/mesh.h"

#include "render/animation.h"
#include "render/device_test_support.h"
#include "render/effect.h"
#include "render/renderer.h"
#include "render/vertex_array.h"
#include "tools/support/renderer_start.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

TNormalVertex NormalVertex(TVec3 position, TVec3 normal = TVec3())
{
    TNormalVertex vertex;
    vertex.position = position;
    vertex.normal = normal;
    return vertex;
}

std::vector<TVec3> NormalsAfterGeneration(std::vector<TNormalVertex> vertices,
                                          const std::vector<uint16_t>& indices, int32_t type)
{
    TMeshImpl::GenerateMissingNormals(uint32_t(vertices.size()), vertices.data(), indices, type);
    std::vector<TVec3> normals;
    for (const TNormalVertex& vertex : vertices)
        normals.push_back(vertex.normal);
    return normals;
}

void ExpectNormalsNear(const std::vector<TVec3>& expected, const std::vector<TVec3>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("vertex " + std::to_string(i));
        EXPECT_NEAR(expected[i].x, actual[i].x, 1e-6f);
        EXPECT_NEAR(expected[i].y, actual[i].y, 1e-6f);
        EXPECT_NEAR(expected[i].z, actual[i].z, 1e-6f);
    }
}

TEST(MeshNormalsTest, GeneratesNormalsForTrianglesOnly)
{
    const TVec3 up(0, 0, 1), down(0, 0, -1), zero;
    // A unit square in the z = 0 plane, corners counter-clockwise seen from +z.
    const std::vector<TNormalVertex> square = {NormalVertex(TVec3(0, 0, 0)), NormalVertex(TVec3(1, 0, 0)),
                                               NormalVertex(TVec3(0, 1, 0)), NormalVertex(TVec3(1, 1, 0))};
    // Two faces at right angles sharing the edge 0-1: the edge vertices get the normalised sum of
    // both unnormalised face normals, (0, 0, 2) and (0, 1, 0), so the larger face weighs twice.
    const std::vector<TNormalVertex> fold = {NormalVertex(TVec3(0, 0, 0)), NormalVertex(TVec3(1, 0, 0)),
                                             NormalVertex(TVec3(0, 2, 0)), NormalVertex(TVec3(0, 0, 1)),
                                             NormalVertex(TVec3(5, 5, 5))};
    const TVec3 foldEdge = TVec3(0, 1, 2).Normalize();
    struct Case
    {
        std::string name;
        std::vector<TNormalVertex> vertices;
        std::vector<uint16_t> indices;
        int32_t type;
        std::vector<TVec3> expected;
    };
    const Case cases[] = {
        {"list: shared edge mixes faces by area, an unused vertex stays zero",
         fold,
         {0, 1, 2, 1, 0, 3},
         kPrimTriangleList,
         {foldEdge, foldEdge, up, TVec3(0, 1, 0), zero}},
        // Taken as they stand, (0,1,2) and (1,2,3) would cancel on the shared vertices 1 and 2.
        {"strip: odd triangles wind the other way",
         square,
         {0, 1, 2, 3},
         kPrimTriangleStrip,
         {up, up, up, up}},
        {"strip starting clockwise faces down",
         square,
         {1, 0, 3, 2},
         kPrimTriangleStrip,
         {down, down, down, down}},
        {"fan: every triangle starts at the first index",
         square,
         {0, 1, 3, 2},
         kPrimTriangleFan,
         {up, up, up, up}},
        {"list of two indices makes no triangle",
         square,
         {0, 1},
         kPrimTriangleList,
         {zero, zero, zero, zero}},
        {"strip of one index makes no triangle", square, {0}, kPrimTriangleStrip, {zero, zero, zero, zero}},
        {"no indices", square, {}, kPrimTriangleFan, {zero, zero, zero, zero}},
        {"line list keeps zero normals", square, {0, 1, 2, 3}, kPrimLineList, {zero, zero, zero, zero}},
        {"point list keeps zero normals", square, {0, 1, 2, 3}, kPrimPointList, {zero, zero, zero, zero}},
        {"a triangle reaching past the vertices is left out",
         square,
         {0, 1, 2, 1, 3, 9},
         kPrimTriangleList,
         {up, up, up, zero}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ExpectNormalsNear(test.expected, NormalsAfterGeneration(test.vertices, test.indices, test.type));
    }
}

TEST(MeshNormalsTest, OwnNormalsAreKeptBitForBit)
{
    // Not unit length and pointing anywhere: a normal of its own is never touched.
    const TVec3 own0(0.3f, -7.0f, 1e-30f), own1(0, 0, -2.5f), own2(1e-20f, 0, 0);
    const std::vector<TNormalVertex> all = {NormalVertex(TVec3(0, 0, 0), own0),
                                            NormalVertex(TVec3(1, 0, 0), own1),
                                            NormalVertex(TVec3(0, 1, 0), own2)};
    EXPECT_EQ((std::vector<TVec3>{own0, own1, own2}),
              NormalsAfterGeneration(all, {0, 1, 2}, kPrimTriangleList));

    // Mixed: only the vertex without one gets a normal.
    std::vector<TNormalVertex> mixed = all;
    mixed[1].normal = TVec3();
    const std::vector<TVec3> normals = NormalsAfterGeneration(mixed, {0, 1, 2}, kPrimTriangleList);
    EXPECT_EQ(own0, normals[0]);
    EXPECT_EQ(TVec3(0, 0, 1), normals[1]);
    EXPECT_EQ(own2, normals[2]);
}

TEST(MeshTest, NormalVertexMeshOwnsItsDataAndMakesItsNormals)
{
    auto vertices = std::make_unique<TNormalVertex[]>(3);
    vertices[0] = NormalVertex(TVec3(0, 0, 0));
    vertices[1] = NormalVertex(TVec3(1, 0, 0));
    vertices[2] = NormalVertex(TVec3(0, 1, 0));
    TMeshImpl mesh("body", std::move(vertices), 3, {0, 1, 2}, kPrimTriangleList);
    EXPECT_EQ(str("body"), mesh.GetName());
    EXPECT_TRUE(mesh.IsLoaded());
    EXPECT_TRUE(mesh.Load());
    EXPECT_EQ(kPrimTriangleList, mesh.GetPrimitiveType());
    EXPECT_EQ(3u, mesh.GetVertexCount());
    EXPECT_EQ(nullptr, mesh.GetColorVertices());
    ASSERT_NE(nullptr, mesh.GetNormalVertices());
    EXPECT_EQ(TVec3(0, 0, 1), mesh.GetNormalVertices()[2].normal);
    ASSERT_EQ(3u, mesh.GetIndexCount());
    EXPECT_EQ(2, mesh.GetIndices()[2]);

    EXPECT_STREQ("TMesh", mesh.GetClassName());
    EXPECT_TRUE(mesh.IsKindOf(TMesh::ClassId()));
    EXPECT_TRUE(mesh.IsKindOf(TAsset::ClassId()));
    EXPECT_TRUE(mesh.IsKindOfClass(TMesh::ClassId()));
    EXPECT_FALSE(mesh.IsKindOf(TAnimation::ClassId()));
    EXPECT_FALSE(mesh.GetTarget());
}

TEST(MeshTest, ColourVertexMeshKeepsItsColoursAndHasNoNormals)
{
    auto vertices = std::make_unique<TColorVertex[]>(2);
    vertices[1].color = TColor32(0x80FF2010u);
    TMeshImpl mesh("line", std::move(vertices), 2, {}, kPrimLineList);
    EXPECT_EQ(nullptr, mesh.GetNormalVertices());
    ASSERT_NE(nullptr, mesh.GetColorVertices());
    EXPECT_EQ(0x80FF2010u, mesh.GetColorVertices()[1].color.value);
    EXPECT_EQ(2u, mesh.GetVertexCount());
    EXPECT_EQ(nullptr, mesh.GetIndices());
    EXPECT_EQ(0u, mesh.GetIndexCount());
}

// A mesh drawn inside a 3D block on the recording device, with a plain 3D effect current.
class MeshDrawTest : public testing::Test
{
protected:
    void SetUp() override
    {
        platform.device = &device;
        renderer = StartRenderer(platform, 800, 600);
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin3d());
        auto effect = std::make_shared<TBasicEffect>();
        effect->SetDefaults3d();
        effect->SetCullMode(kCullNone);
        renderer->SetEffect(effect);
        device.ClearCalls();
    }

    void TearDown() override
    {
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    // Draws the mesh and ends the frame, so the draw cache has handed everything to the device.
    void DrawAndFinish(TMesh& mesh)
    {
        mesh.Draw();
        renderer->End3d();
        renderer->EndDraw();
    }

    uint32_t CurrentFvf()
    {
        uint32_t fvf = 0;
        device.GetFVF(&fvf);
        return fvf;
    }

    test::TLogCatcher log;
    TRecordingDevice device{800, 600};
    test::TFakePlatform platform;
    TRenderer* renderer = nullptr;
};

TEST_F(MeshDrawTest, NormalVertexMeshIsOneIndexedDrawOfFormatZero)
{
    auto vertices = std::make_unique<TNormalVertex[]>(4);
    for (int i = 0; i < 4; ++i)
        vertices[i] = NormalVertex(TVec3(float(i & 1), float(i >> 1), 0), TVec3(0, 0, 1));
    vertices[3].u = 0.75f;
    std::vector<uint8_t> expectedBytes(4 * sizeof(TNormalVertex));
    std::memcpy(expectedBytes.data(), vertices.get(), expectedBytes.size());
    TMeshImpl mesh("quad", std::move(vertices), 4, {0, 1, 2, 2, 1, 3}, kPrimTriangleList);

    DrawAndFinish(mesh);
    const auto draws = device.CallsNamed("DrawIndexedPrimitiveUP");
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ("DrawIndexedPrimitiveUP(4, 0, 4, 2, 101, 32)", draws[0].ToString());
    EXPECT_EQ(0u, device.CountCalls("DrawPrimitiveUP"));
    EXPECT_EQ(uint32_t(FVF_XYZ_NORMAL_TEX1), CurrentFvf());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), device.LastDrawIndices());
    EXPECT_EQ(expectedBytes, device.LastDrawVertices());
}

TEST_F(MeshDrawTest, ColourVertexStripIsOneIndexedDrawOfFormatOne)
{
    auto vertices = std::make_unique<TColorVertex[]>(4);
    for (int i = 0; i < 4; ++i)
    {
        vertices[i].position = TVec3(float(i & 1), float(i >> 1), 0);
        vertices[i].color = TColor32(0xFF000000u | uint32_t(i));
    }
    std::vector<uint8_t> expectedBytes(4 * sizeof(TColorVertex));
    std::memcpy(expectedBytes.data(), vertices.get(), expectedBytes.size());
    TMeshImpl mesh("strip", std::move(vertices), 4, {0, 1, 2, 3}, kPrimTriangleStrip);

    DrawAndFinish(mesh);
    const auto draws = device.CallsNamed("DrawIndexedPrimitiveUP");
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ("DrawIndexedPrimitiveUP(5, 0, 4, 2, 101, 24)", draws[0].ToString());
    EXPECT_EQ(uint32_t(FVF_XYZ_DIFFUSE_TEX1), CurrentFvf());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3}), device.LastDrawIndices());
    EXPECT_EQ(expectedBytes, device.LastDrawVertices());
}

TEST_F(MeshDrawTest, MeshWithoutIndicesDrawsNothing)
{
    auto vertices = std::make_unique<TNormalVertex[]>(3);
    TMeshImpl mesh("empty", std::move(vertices), 3, {}, kPrimTriangleList);
    DrawAndFinish(mesh);
    EXPECT_EQ(0u, device.CountCalls("DrawIndexedPrimitiveUP"));
    EXPECT_EQ(0u, device.CountCalls("DrawPrimitiveUP"));
    EXPECT_TRUE(log.Lines().empty());
}

} // namespace
} // namespace KV50
