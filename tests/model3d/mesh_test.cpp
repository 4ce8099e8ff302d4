// Meshes: the two vertex layouts, normals made for vertices without one (lists, strips with
// alternating winding, fans), and the one indexed draw a mesh makes on the recording device.

#include "model3d/mesh.h"

#include "core/asset_manager.h"
#include "model3d/schema/mesh.pb.h"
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

// The normal defaults to TVec3(), the all-zero vector, which GenerateMissingNormals treats as
// absent: every case below that expects a made normal starts from this default.
TNormalVertex NormalVertex(TVec3 position, TVec3 normal = TVec3())
{
    TNormalVertex vertex;
    vertex.position = position;
    vertex.normal = normal;
    return vertex;
}

// The vertices arrive by value, so the shared square and fold sets are not changed from one case
// to the next; GenerateMissingNormals writes into this copy in place, and only the normals are
// returned, so positions and texture coordinates play no part in the comparison.
std::vector<TVec3> NormalsAfterGeneration(std::vector<TNormalVertex> vertices,
                                          const std::vector<uint16_t>& indices, int32_t type)
{
    TMeshImpl::GenerateMissingNormals(uint32_t(vertices.size()), vertices.data(), indices, type);
    std::vector<TVec3> normals;
    for (const TNormalVertex& vertex : vertices)
        normals.push_back(vertex.normal);
    return normals;
}

// Compares each component within 1e-6 because made normals are normalised, e.g. (0, 1, 2) becomes
// about (0, 0.447, 0.894), which need not match bit for bit; a size mismatch stops the helper
// before any index is read.
void ExpectNormalsNear(const std::vector<TVec3>& expected, const std::vector<TVec3>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Tags each failure with its vertex index, under the case name the caller has already set.
        SCOPED_TRACE("vertex " + std::to_string(i));
        EXPECT_NEAR(expected[i].x, actual[i].x, 1e-6f);
        EXPECT_NEAR(expected[i].y, actual[i].y, 1e-6f);
        EXPECT_NEAR(expected[i].z, actual[i].z, 1e-6f);
    }
}

TEST(MeshNormalsTest, GeneratesNormalsForTrianglesOnly)
{
    // zero is what a vertex reached by no triangle keeps.
    const TVec3 up(0, 0, 1), down(0, 0, -1), zero;
    // A unit square in the z = 0 plane, corners counter-clockwise seen from +z.
    const std::vector<TNormalVertex> square = {NormalVertex(TVec3(0, 0, 0)), NormalVertex(TVec3(1, 0, 0)),
                                               NormalVertex(TVec3(0, 1, 0)), NormalVertex(TVec3(1, 1, 0))};
    // Two faces at right angles sharing the edge 0-1: the edge vertices get the normalised sum of
    // both unnormalised face normals, (0, 0, 2) and (0, 1, 0), so the larger face weighs twice.
    const std::vector<TNormalVertex> fold = {NormalVertex(TVec3(0, 0, 0)), NormalVertex(TVec3(1, 0, 0)),
                                             NormalVertex(TVec3(0, 2, 0)), NormalVertex(TVec3(0, 0, 1)),
                                             NormalVertex(TVec3(5, 5, 5))};
    // Face (0,1,2) has cross product (1,0,0) x (0,2,0) = (0,0,2) and face (1,0,3) has (-1,0,0) x
    // (-1,0,1) = (0,1,0); vertex 2 belongs only to the first face and vertex 3 only to the second,
    // so each gets its face's direction alone, and vertex 4 is named by no index.
    const TVec3 foldEdge = TVec3(0, 1, 2).Normalize();
    struct Case
    {
        std::string name;
        std::vector<TNormalVertex> vertices;
        std::vector<uint16_t> indices;
        int32_t type;
        std::vector<TVec3> expected;
    };
    // Unflipped, the strip's second triangle (1,2,3) would face -z, so reading it with its winding
    // reversed is what makes all four normals +z; the fan {0,1,3,2} makes (0,1,3) and (0,3,2),
    // both facing +z; in the last case (1,3,9) names vertex 9 of four and is dropped whole, so
    // vertex 3, used by no other triangle, stays zero.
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
    // Each case runs on its own copy of the vertices, with its name in the failure trace.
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
    // The tiny components 1e-30f and 1e-20f still make these normals nonzero, and the exact
    // EXPECT_EQ shows they come back neither normalised nor rounded.
    const std::vector<TNormalVertex> all = {NormalVertex(TVec3(0, 0, 0), own0),
                                            NormalVertex(TVec3(1, 0, 0), own1),
                                            NormalVertex(TVec3(0, 1, 0), own2)};
    EXPECT_EQ((std::vector<TVec3>{own0, own1, own2}),
              NormalsAfterGeneration(all, {0, 1, 2}, kPrimTriangleList));

    // Mixed: only the vertex without one gets a normal.
    std::vector<TNormalVertex> mixed = all;
    // Zeroing one normal is all it takes for that vertex to count as missing.
    mixed[1].normal = TVec3();
    const std::vector<TVec3> normals = NormalsAfterGeneration(mixed, {0, 1, 2}, kPrimTriangleList);
    EXPECT_EQ(own0, normals[0]);
    // (1,0,0) x (0,1,0) is exactly (0,0,1), so exact equality holds, and the two own normals on
    // the same triangle do not change the made one.
    EXPECT_EQ(TVec3(0, 0, 1), normals[1]);
    EXPECT_EQ(own2, normals[2]);
}

TEST(MeshTest, NormalVertexMeshOwnsItsDataAndMakesItsNormals)
{
    auto vertices = std::make_unique<TNormalVertex[]>(3);
    vertices[0] = NormalVertex(TVec3(0, 0, 0));
    vertices[1] = NormalVertex(TVec3(1, 0, 0));
    vertices[2] = NormalVertex(TVec3(0, 1, 0));
    // The mesh takes the array over; its normals are made during construction, since vertex 2
    // already has (0,0,1) before any other call.
    TMeshImpl mesh("body", std::move(vertices), 3, {0, 1, 2}, kPrimTriangleList);
    EXPECT_EQ(str("body"), mesh.GetName());
    // A mesh built from memory reports itself loaded, and Load on it still returns true.
    EXPECT_TRUE(mesh.IsLoaded());
    EXPECT_TRUE(mesh.Load());
    EXPECT_EQ(kPrimTriangleList, mesh.GetPrimitiveType());
    EXPECT_EQ(3u, mesh.GetVertexCount());
    EXPECT_EQ(nullptr, mesh.GetColorVertices());
    ASSERT_NE(nullptr, mesh.GetNormalVertices());
    EXPECT_EQ(TVec3(0, 0, 1), mesh.GetNormalVertices()[2].normal);
    ASSERT_EQ(3u, mesh.GetIndexCount());
    EXPECT_EQ(2, mesh.GetIndices()[2]);

    // The class name reported is TMesh, not TMeshImpl; both kind checks accept the TMesh token,
    // IsKindOf also accepts TAsset, an unrelated asset class is refused, and no target is set.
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
    // Only vertex 1 gets a colour, read back below to show the array is kept as given.
    vertices[1].color = TColor32(0x80FF2010u);
    // An empty index list leaves GetIndices null and the count zero.
    TMeshImpl mesh("line", std::move(vertices), 2, {}, kPrimLineList);
    EXPECT_EQ(nullptr, mesh.GetNormalVertices());
    ASSERT_NE(nullptr, mesh.GetColorVertices());
    EXPECT_EQ(0x80FF2010u, mesh.GetColorVertices()[1].color.value);
    EXPECT_EQ(2u, mesh.GetVertexCount());
    EXPECT_EQ(nullptr, mesh.GetIndices());
    EXPECT_EQ(0u, mesh.GetIndexCount());
}

void AddVertex(KvProtoBuf::Mesh& message, TVec3 position)
{
    // Only the position is set; normal, colour and texture coordinates stay unset in the message,
    // and the tests below read them back as zero.
    KvProtoBuf::Vertex* vertex = message.add_vertices();
    vertex->mutable_position()->set_x(position.x);
    vertex->mutable_position()->set_y(position.y);
    vertex->mutable_position()->set_z(position.z);
}

// Three vertices of a triangle facing +z, as a message of the given vertex type.
KvProtoBuf::Mesh TriangleMessage(const char* name, KvProtoBuf::VertexType type)
{
    // The primitive type is left unset; the three corners run counter-clockwise seen from +z, so a
    // made normal is (0,0,1).
    KvProtoBuf::Mesh message;
    message.set_name(name);
    message.set_vertex_type(type);
    AddVertex(message, TVec3(0, 0, 0));
    AddVertex(message, TVec3(1, 0, 0));
    AddVertex(message, TVec3(0, 1, 0));
    for (uint32_t index : {0u, 1u, 2u})
        message.add_indices(index);
    return message;
}

// Builds meshes with an asset manager to publish into and the log read back.
class MeshFromProtoTest : public testing::Test
{
protected:
    // Copies the manager's names into std::string in the order GetNames gives them, so a test can
    // compare the whole published list at once.
    std::vector<std::string> Published()
    {
        std::vector<std::string> names;
        for (const str& name : manager.GetNames())
            names.push_back(name.CStr());
        return names;
    }

    test::TLogCatcher log;
    // CreateFromProto is handed only a container name, yet the tests find the built meshes in this
    // manager under container<name>.
    TAssetManager manager;
};

TEST_F(MeshFromProtoTest, BuildsBothLayoutsAndPublishesThemInTheirContainer)
{
    KvProtoBuf::Mesh lit = TriangleMessage("Body", KvProtoBuf::POSITION_NORMAL_UV);
    lit.mutable_vertices(1)->mutable_tex_coord()->set_x(0.5f);
    lit.mutable_vertices(1)->mutable_tex_coord()->set_y(0.75f);
    // Its own normal on vertex 2 is kept; the others are made from the triangle.
    lit.mutable_vertices(2)->mutable_normal()->set_x(1);
    // Published as "models/robot<Body>": the container, then the mesh name in angle brackets.
    std::shared_ptr<TMesh> body = TMeshImpl::CreateFromProto("models/robot", lit);
    ASSERT_TRUE(body);
    EXPECT_EQ(str("Body"), body->GetName());
    EXPECT_EQ(body, manager.GetAsset("models/robot<Body>"));
    ASSERT_NE(nullptr, body->GetNormalVertices());
    EXPECT_EQ(nullptr, body->GetColorVertices());
    // Vertex 0 had no normal in the message and gets the triangle's (0,0,1), while vertex 2's own
    // (1,0,0) is kept, as checked below.
    EXPECT_EQ(TVec3(0, 0, 1), body->GetNormalVertices()[0].normal);
    EXPECT_EQ(TVec3(1, 0, 0), body->GetNormalVertices()[1].position);
    EXPECT_EQ(0.5f, body->GetNormalVertices()[1].u);
    EXPECT_EQ(0.75f, body->GetNormalVertices()[1].v);
    EXPECT_EQ(TVec3(1, 0, 0), body->GetNormalVertices()[2].normal);
    // A texture coordinate left unset reads as 0.
    EXPECT_EQ(0.0f, body->GetNormalVertices()[0].u);

    KvProtoBuf::Mesh unlit = TriangleMessage("Glow", KvProtoBuf::POSITION_COLOR_UV);
    unlit.mutable_vertices(0)->mutable_color()->set_argb(0x80FF0000u);
    // A normal on a colour-layout vertex is dropped: the built mesh has no normal array at all.
    unlit.mutable_vertices(0)->mutable_normal()->set_z(5);
    unlit.set_primitive_type(KvProtoBuf::TRIANGLE_FAN);
    std::shared_ptr<TMesh> glow = TMeshImpl::CreateFromProto("models/robot", unlit);
    ASSERT_TRUE(glow);
    EXPECT_EQ(nullptr, glow->GetNormalVertices());
    ASSERT_NE(nullptr, glow->GetColorVertices());
    EXPECT_EQ(0x80FF0000u, glow->GetColorVertices()[0].color.value);
    // Vertex 1 was given no colour and reads 0.
    EXPECT_EQ(0u, glow->GetColorVertices()[1].color.value);
    EXPECT_EQ(kPrimTriangleFan, std::static_pointer_cast<TMeshImpl>(glow)->GetPrimitiveType());
    EXPECT_EQ((std::vector<std::string>{"models/robot<Body>", "models/robot<Glow>"}), Published());
    // A successful build logs nothing.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(MeshFromProtoTest, IndicesKeepTheirLowSixteenBits)
{
    KvProtoBuf::Mesh message;
    message.set_name("big");
    message.set_primitive_type(KvProtoBuf::POINT_LIST);
    // 4465 vertices make 4464 the last valid index.
    for (int i = 0; i < 4465; ++i)
        AddVertex(message, TVec3(float(i), 0, 0));
    // 70000 - 65536 = 4464, so the kept low sixteen bits name the last vertex and the range check,
    // applied to the kept value, lets it through.
    message.add_indices(70000);
    message.add_indices(4464);
    std::shared_ptr<TMesh> mesh = TMeshImpl::CreateFromProto("c", message);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(2u, mesh->GetIndexCount());
    EXPECT_EQ(4464, mesh->GetIndices()[0]);
    EXPECT_EQ(4465u, mesh->GetVertexCount());
}

TEST_F(MeshFromProtoTest, RefusedMessagesBuildAndPublishNothing)
{
    struct Case
    {
        std::string name;
        KvProtoBuf::Mesh message;
        std::string line; // empty: refused without a word
    };
    // A message with an index but no vertices is refused without any log line.
    KvProtoBuf::Mesh noVertices;
    noVertices.set_name("none");
    noVertices.add_indices(0);
    // Reserved vertex types are refused and the log names the number.
    KvProtoBuf::Mesh type3 = TriangleMessage("t3", KvProtoBuf::RESERVED_VERTEX_TYPE_3);
    KvProtoBuf::Mesh type4 = TriangleMessage("t4", KvProtoBuf::RESERVED_VERTEX_TYPE_4);
    KvProtoBuf::Mesh pastEnd = TriangleMessage("past", KvProtoBuf::POSITION_NORMAL_UV);
    // A fourth index, 3, with only three vertices.
    pastEnd.add_indices(3);
    // 65539 keeps 3: past the three vertices too.
    KvProtoBuf::Mesh wrapsPastEnd = TriangleMessage("wraps", KvProtoBuf::POSITION_COLOR_UV);
    // The range check sees the kept value, so the log reports 3, not 65539.
    wrapsPastEnd.set_indices(0, 65539);
    const Case cases[] = {
        {"no vertices", noVertices, ""},
        {"vertex type 3", type3, "TMeshImpl : Attempt to create a mesh with unknown vertex type 3"},
        {"vertex type 4", type4, "TMeshImpl : Attempt to create a mesh with unknown vertex type 4"},
        {"an index past the vertices", pastEnd,
         "TMeshImpl : Attempt to create a mesh with index 3 past its 3 vertices"},
        {"a kept index past the vertices", wrapsPastEnd,
         "TMeshImpl : Attempt to create a mesh with index 3 past its 3 vertices"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Lines are counted before each case so only that case's additions are compared.
        const size_t linesBefore = log.Lines().size();
        EXPECT_FALSE(TMeshImpl::CreateFromProto("models/robot", test.message));
        const std::vector<std::string> lines = log.Lines();
        std::vector<std::string> added(lines.begin() + long(linesBefore), lines.end());
        EXPECT_EQ(test.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{test.line},
                  added);
    }
    // No refused message leaves an entry in the manager.
    EXPECT_TRUE(Published().empty());
}

TEST_F(MeshFromProtoTest, SavesWhatItReads)
{
    KvProtoBuf::Mesh fan = TriangleMessage("fan", KvProtoBuf::POSITION_NORMAL_UV);
    fan.set_primitive_type(KvProtoBuf::TRIANGLE_FAN);
    std::shared_ptr<TMesh> mesh = TMeshImpl::CreateFromProto("c", fan);
    ASSERT_TRUE(mesh);
    KvProtoBuf::Mesh saved;
    mesh->SaveToProto(saved);
    EXPECT_EQ(KvProtoBuf::TRIANGLE_FAN, saved.primitive_type());
    EXPECT_EQ(KvProtoBuf::POSITION_NORMAL_UV, saved.vertex_type());
    // The vertex type is written explicitly, not left to the message default.
    EXPECT_TRUE(saved.has_vertex_type());
    EXPECT_EQ("fan", saved.name());
    ASSERT_EQ(3, saved.indices_size());
    EXPECT_EQ(2u, saved.indices(2));
    ASSERT_EQ(3, saved.vertices_size());
    // Vertex 2 had no normal in the message; its made (0,0,1) is what is saved, so a reread gets
    // it as its own.
    EXPECT_EQ(1.0f, saved.vertices(2).normal().z());
    EXPECT_FALSE(saved.vertices(0).has_color());
    // Building from the saved message under another container gives byte-identical vertices.
    auto reread = std::static_pointer_cast<TMeshImpl>(TMeshImpl::CreateFromProto("d", saved));
    ASSERT_TRUE(reread);
    EXPECT_EQ(kPrimTriangleFan, reread->GetPrimitiveType());
    EXPECT_EQ(0,
              std::memcmp(mesh->GetNormalVertices(), reread->GetNormalVertices(), 3 * sizeof(TNormalVertex)));

    KvProtoBuf::Mesh coloured = TriangleMessage("dots", KvProtoBuf::POSITION_COLOR_UV);
    coloured.mutable_vertices(1)->mutable_color()->set_argb(0xFF00FF00u);
    KvProtoBuf::Mesh colouredSaved;
    // The chained call relies on this valid message building successfully.
    TMeshImpl::CreateFromProto("c", coloured)->SaveToProto(colouredSaved);
    EXPECT_EQ(KvProtoBuf::POSITION_COLOR_UV, colouredSaved.vertex_type());
    // Colour-layout vertices are saved without normals, but with a colour even on vertex 0, whose
    // colour was never set.
    EXPECT_FALSE(colouredSaved.vertices(1).has_normal());
    EXPECT_EQ(0xFF00FF00u, colouredSaved.vertices(1).color().argb());
    EXPECT_TRUE(colouredSaved.vertices(0).has_color());
}

// A mesh drawn inside a 3D block on the recording device, with a plain 3D effect current.
class MeshDrawTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The device is linked into the platform before StartRenderer so the renderer records into
        // this device.
        platform.device = &device;
        renderer = StartRenderer(platform, 800, 600);
        // The mesh is drawn between Begin3d and End3d; failing to open either stops the test.
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin3d());
        auto effect = std::make_shared<TBasicEffect>();
        effect->SetDefaults3d();
        // Culling is off, so a triangle of either winding is handed on.
        effect->SetCullMode(kCullNone);
        renderer->SetEffect(effect);
        // Calls made while setting up are dropped, leaving only the draw's own calls to count.
        device.ClearCalls();
    }

    void TearDown() override
    {
        // The renderer instance is destroyed and the platform link cleared so the next test starts
        // its own renderer.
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
    // The device size matches the 800 x 600 the renderer is started with.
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
    // The bytes are copied before the array is moved into the mesh, to compare against what
    // reaches the device.
    std::memcpy(expectedBytes.data(), vertices.get(), expectedBytes.size());
    TMeshImpl mesh("quad", std::move(vertices), 4, {0, 1, 2, 2, 1, 3}, kPrimTriangleList);

    DrawAndFinish(mesh);
    const auto draws = device.CallsNamed("DrawIndexedPrimitiveUP");
    ASSERT_EQ(1u, draws.size());
    // Four vertices and two triangles, from six indices taken in threes.
    EXPECT_EQ("DrawIndexedPrimitiveUP(4, 0, 4, 2, 101, 32)", draws[0].ToString());
    EXPECT_EQ(0u, device.CountCalls("DrawPrimitiveUP"));
    EXPECT_EQ(uint32_t(FVF_XYZ_NORMAL_TEX1), CurrentFvf());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), device.LastDrawIndices());
    // The vertices reach the device byte for byte as built.
    EXPECT_EQ(expectedBytes, device.LastDrawVertices());
}

TEST_F(MeshDrawTest, ColourVertexStripIsOneIndexedDrawOfFormatOne)
{
    auto vertices = std::make_unique<TColorVertex[]>(4);
    for (int i = 0; i < 4; ++i)
    {
        vertices[i].position = TVec3(float(i & 1), float(i >> 1), 0);
        // Each vertex gets its own colour, so a reordered or shifted vertex would change the
        // bytes.
        vertices[i].color = TColor32(0xFF000000u | uint32_t(i));
    }
    std::vector<uint8_t> expectedBytes(4 * sizeof(TColorVertex));
    std::memcpy(expectedBytes.data(), vertices.get(), expectedBytes.size());
    TMeshImpl mesh("strip", std::move(vertices), 4, {0, 1, 2, 3}, kPrimTriangleStrip);

    DrawAndFinish(mesh);
    const auto draws = device.CallsNamed("DrawIndexedPrimitiveUP");
    ASSERT_EQ(1u, draws.size());
    // Four strip indices make 4 - 2 = 2 triangles over four vertices; the stride differs from the
    // normal layout's.
    EXPECT_EQ("DrawIndexedPrimitiveUP(5, 0, 4, 2, 101, 24)", draws[0].ToString());
    EXPECT_EQ(uint32_t(FVF_XYZ_DIFFUSE_TEX1), CurrentFvf());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3}), device.LastDrawIndices());
    EXPECT_EQ(expectedBytes, device.LastDrawVertices());
}

TEST_F(MeshDrawTest, MeshWithoutIndicesDrawsNothing)
{
    auto vertices = std::make_unique<TNormalVertex[]>(3);
    // With no indices, nothing reaches the device even though three vertices exist.
    TMeshImpl mesh("empty", std::move(vertices), 3, {}, kPrimTriangleList);
    DrawAndFinish(mesh);
    EXPECT_EQ(0u, device.CountCalls("DrawIndexedPrimitiveUP"));
    EXPECT_EQ(0u, device.CountCalls("DrawPrimitiveUP"));
    // The skipped draw logs nothing.
    EXPECT_TRUE(log.Lines().empty());
}

} // namespace
} // namespace KV50
