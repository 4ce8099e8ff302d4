// Collada geometries: index counts by primitive type (with offsets shared as exporters write them),
// index tuples merged into vertices, the two vertex layouts, texture sets and the v flip, the unit
// scale, registration under free names, and primitives refused with a log line naming the document.

#include "core/asset_manager.h"
#include "model3d/mesh.h"
#include "render/vertex_array.h"
#include "support/dae_import.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::DaeFloatSource;
using Test::DaeMeshDocument;
using Test::DaeMeshes;
using Test::TDaeImport;
using Test::TLogCapture;
using Test::TTempTree;

// A unit square's corners, two normals, three texture coordinates and two colours.
const std::string kSources =
    DaeFloatSource("pos", "0 0 0  1 0 0  1 1 0  0 1 0", 4, 3) + DaeFloatSource("nrm", "0 0 1  0 0 -1", 2, 3) +
    DaeFloatSource("uv", "0 0  1 0  0.25 0.25", 3, 2) + DaeFloatSource("rgb", "1 0 0  0 2 -1", 2, 3) +
    DaeFloatSource("rgba", "1 0 0 0.5", 1, 4) +
    R"(<vertices id="verts"><input semantic="POSITION" source="#pos"/></vertices>)";

// Builds one input element; set is written only when it is 0 or more, so Input("TEXCOORD", "uv",
// 0, 0) gives semantic TEXCOORD, source #uv, offset 0 and set 0, while the default of -1 leaves
// set out.
std::string Input(const char* semantic, const char* source, int offset, int set = -1)
{
    return std::string("<input semantic=\"") + semantic + "\" source=\"#" + source + "\" offset=\"" +
           std::to_string(offset) + "\"" + (set >= 0 ? " set=\"" + std::to_string(set) + "\"" : "") + "/>";
}

std::vector<uint16_t> IndicesOf(const TMesh& mesh)
{
    const uint16_t* indices = mesh.GetIndices();
    // A mesh with no index buffer compares equal to an empty list.
    return indices != nullptr ? std::vector<uint16_t>(indices, indices + mesh.GetIndexCount())
                              : std::vector<uint16_t>();
}

std::vector<TVec3> PositionsOf(const TMesh& mesh)
{
    std::vector<TVec3> positions;
    // Each vertex's position comes from the normal layout, or from the colour layout when the mesh
    // has no normal vertices.
    for (uint32_t i = 0; i < mesh.GetVertexCount(); ++i)
        positions.push_back(mesh.GetNormalVertices() != nullptr ? mesh.GetNormalVertices()[i].position
                                                                : mesh.GetColorVertices()[i].position);
    return positions;
}

// Each case gives one primitive over the shared sources and expects its draw type, index buffer
// and positions in vertex order. Vertices are made in order of first use of each distinct index
// tuple, and indices point at them. For example, triangles "0 0 1 0 2 0  0 0 2 0 3 0" read as
// tuples (0,0) (1,0) (2,0) (0,0) (2,0) (3,0), which gives vertices a b c d and indices 0 1 2 0 2
// 3.
TEST(DaeGeometriesTest, IndexCountsFollowThePrimitiveTypeAndInputOffsets)
{
    struct Case
    {
        std::string name;
        std::string primitive;
        int32_t type;
        std::vector<uint16_t> indices;
        std::vector<TVec3> positions;
    };
    const TVec3 a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
    // VERTEX at offset 0 and NORMAL at offset 1 make tuples of two values.
    const std::string vertexNormal = Input("VERTEX", "verts", 0) + Input("NORMAL", "nrm", 1);
    // Strips and fans of count n read n + 2 tuples and line strips n + 1, so the tristrip "0 1 3 2
    // 1 1" uses only 0 1 3 2. In the largest-offset case the tuple is three values: the 9s sit at
    // offset 1, which no input reads, so their range is never checked, and NORMAL at offset 2
    // takes the third value.
    const Case cases[] = {
        {"triangles: count 2 with two inputs reads 12 values; repeated tuples share a vertex",
         "<triangles count=\"2\">" + vertexNormal + "<p>0 0 1 0 2 0  0 0 2 0 3 0</p></triangles>",
         kPrimTriangleList,
         {0, 1, 2, 0, 2, 3},
         {a, b, c, d}},
        {"tristrips: count 2 with one input reads 4 values and stays a strip",
         "<tristrips count=\"2\">" + Input("VERTEX", "verts", 0) + "<p>0 1 3 2 1 1</p></tristrips>",
         kPrimTriangleStrip,
         {0, 1, 2, 3},
         {a, b, d, c}},
        {"tristrips: three inputs read 12",
         "<tristrips count=\"2\">" + vertexNormal + Input("TEXCOORD", "uv", 2) +
             "<p>0 0 0 1 0 1 3 0 0 2 0 1</p></tristrips>",
         kPrimTriangleStrip,
         {0, 1, 2, 3},
         {a, b, d, c}},
        {"trifans",
         "<trifans count=\"1\">" + Input("VERTEX", "verts", 0) + "<p>3 2 1</p></trifans>",
         kPrimTriangleFan,
         {0, 1, 2},
         {d, c, b}},
        {"linestrip: count 3 with two inputs reads 8",
         "<linestrip count=\"3\">" + vertexNormal + "<p>0 0 1 0 2 0 3 0</p></linestrip>",
         kPrimLineStrip,
         {0, 1, 2, 3},
         {a, b, c, d}},
        {"lines",
         "<lines count=\"2\">" + Input("VERTEX", "verts", 0) + "<p>0 1 1 2</p></lines>",
         kPrimLineList,
         {0, 1, 1, 2},
         {a, b, c}},
        {"shared offsets: VERTEX and TEXCOORD both at 0 make tuples of one value",
         "<triangles count=\"1\">" + Input("VERTEX", "verts", 0) + Input("TEXCOORD", "uv", 0, 0) +
             "<p>2 1 0</p></triangles>",
         kPrimTriangleList,
         {0, 1, 2},
         {c, b, a}},
        {"shared offsets: the tuple is the largest offset + 1",
         "<triangles count=\"1\">" + Input("VERTEX", "verts", 0) + Input("NORMAL", "nrm", 2) +
             Input("TEXCOORD", "uv", 0) + "<p>0 9 0 1 9 0 2 9 1</p></triangles>",
         kPrimTriangleList,
         {0, 1, 2},
         {a, b, c}},
        {"more values than the count are cut",
         "<triangles count=\"1\">" + Input("VERTEX", "verts", 0) + "<p>1 2 3 0 0 0</p></triangles>",
         kPrimTriangleList,
         {0, 1, 2},
         {b, c, d}},
        {"fewer are padded with index 0",
         "<triangles count=\"2\">" + Input("VERTEX", "verts", 0) + "<p>1 2 3 1</p></triangles>",
         kPrimTriangleList,
         {0, 1, 2, 0, 3, 3},
         {b, c, d, a}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TDaeImport import(DaeMeshDocument(kSources + c.primitive));
        // Cut and padded index lists still succeed. For count 2, "1 2 3 1" becomes 1 2 3 1 0 0, so
        // position a enters as vertex 3 and is used twice by the second triangle.
        EXPECT_TRUE(import->Succeeded());
        const auto meshes = DaeMeshes(import.Context());
        ASSERT_EQ(1u, meshes.size());
        // The primitive type is read through the implementation class.
        const auto* mesh = dynamic_cast<const TMeshImpl*>(meshes[0].get());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(c.type, mesh->GetPrimitiveType());
        EXPECT_EQ(c.indices, IndicesOf(*mesh));
        EXPECT_EQ(c.positions, PositionsOf(*mesh));
        // Every case's mesh carries its geometry's name, Body.
        EXPECT_EQ(str("Body"), mesh->GetName());
    }
}

TEST(DaeGeometriesTest, OnePositionWithTwoNormalsMakesTwoVerticesOfThatPosition)
{
    TDaeImport import(DaeMeshDocument(kSources + "<triangles count=\"2\" material=\"mat1\">" +
                                      Input("VERTEX", "verts", 0) + Input("NORMAL", "nrm", 1) +
                                      "<p>0 0 1 0 2 0  0 1 2 1 3 1</p></triangles>"));
    // The tuples (0,0) (1,0) (2,0) (0,1) (2,1) (3,1) all differ, which gives six vertices;
    // positions 0 and 2 each appear with both normals.
    const auto meshes = DaeMeshes(import.Context());
    ASSERT_EQ(1u, meshes.size());
    EXPECT_EQ(6u, meshes[0]->GetVertexCount());
    const TDaeContext::TVertexOrigins* origins = import->FindVertexOrigins(meshes[0]);
    ASSERT_NE(origins, nullptr);
    // Origins map each position index to the vertices made from it, in creation order. Position 0
    // became vertex 0 (with normal 0) and vertex 3 (with normal 1).
    const TDaeContext::TVertexOrigins expected = {{0, {0, 3}}, {1, {1}}, {2, {2, 4}}, {3, {5}}};
    EXPECT_EQ(expected, *origins);
    EXPECT_EQ(TVec3(0, 0, 1), meshes[0]->GetNormalVertices()[0].normal);
    EXPECT_EQ(TVec3(0, 0, -1), meshes[0]->GetNormalVertices()[3].normal);

    // The geometry's entry: the mesh and the primitive's material symbol.
    const auto& entries = import->GetGeometryEntries();
    ASSERT_EQ(1u, entries.count("Body"));
    ASSERT_EQ(1u, entries.at("Body").size());
    EXPECT_EQ(meshes[0], entries.at("Body")[0].mesh);
    // The material symbol is the primitive's material attribute; the geometry's entries are keyed
    // by geometry name.
    EXPECT_EQ(str("mat1"), entries.at("Body")[0].material);
}

TEST(DaeGeometriesTest, VertexLayoutsColoursAndTextureCoordinates)
{
    const std::string vertex = Input("VERTEX", "verts", 0);
    {
        // COLOR and NORMAL share offset 1; with both present, the normal layout is built.
        SCOPED_TRACE("normals and colours: normals win");
        TDaeImport import(DaeMeshDocument(kSources + "<triangles count=\"1\">" + vertex +
                                          Input("COLOR", "rgb", 1) + Input("NORMAL", "nrm", 1) +
                                          "<p>0 0 1 0 2 0</p></triangles>"));
        const auto meshes = DaeMeshes(import.Context());
        ASSERT_EQ(1u, meshes.size());
        EXPECT_NE(nullptr, meshes[0]->GetNormalVertices());
    }
    {
        SCOPED_TRACE("colours alone: opaque colour vertices, channels held to 0..1");
        TDaeImport import(DaeMeshDocument(kSources + "<triangles count=\"1\">" + vertex +
                                          Input("COLOR", "rgb", 1) + "<p>0 0 1 1 2 0</p></triangles>"));
        const auto meshes = DaeMeshes(import.Context());
        ASSERT_EQ(1u, meshes.size());
        const TColorVertex* vertices = meshes[0]->GetColorVertices();
        ASSERT_NE(nullptr, vertices);
        // Vertex 0 takes colour (1, 0, 0) as 0xFFFF0000. Vertex 1 takes (0, 2, -1), clamped to (0,
        // 1, 0), as 0xFF00FF00. With three parameters the alpha in the top byte is full.
        EXPECT_EQ(0xFFFF0000u, vertices[0].color.GetValue());
        EXPECT_EQ(0xFF00FF00u, vertices[1].color.GetValue());
    }
    {
        SCOPED_TRACE("colours with a fourth parameter give their alpha");
        TDaeImport import(DaeMeshDocument(kSources + "<triangles count=\"1\">" + vertex +
                                          Input("COLOR", "rgba", 1) + "<p>0 0 1 0 2 0</p></triangles>"));
        const auto meshes = DaeMeshes(import.Context());
        ASSERT_EQ(1u, meshes.size());
        // An alpha of 0.5 times 255 is 127.5, which comes out as 0x7F.
        EXPECT_EQ(0x7FFF0000u, meshes[0]->GetColorVertices()[0].color.GetValue());
    }
    {
        SCOPED_TRACE("sets 1 and 2 without 0: set 1; a NORMAL of set 1 is ignored but its offset counts");
        // The tuple is four values because the ignored NORMAL sits at offset 3. TEXCOORD set 1
        // reads offset 1, so the first tuple "0 2 0 1" takes uv entry 2, and the second, "1 0 1
        // 1", takes entry 0.
        TDaeImport import(DaeMeshDocument(kSources + "<triangles count=\"1\">" + vertex +
                                          Input("NORMAL", "nrm", 3, 1) + Input("TEXCOORD", "uv", 2, 2) +
                                          Input("TEXCOORD", "uv", 1, 1) +
                                          "<p>0 2 0 1  1 0 1 1  2 1 2 1</p></triangles>"));
        const auto meshes = DaeMeshes(import.Context());
        ASSERT_EQ(1u, meshes.size());
        const TNormalVertex* vertices = meshes[0]->GetNormalVertices();
        ASSERT_NE(nullptr, vertices);
        // (0.25, 0.25) flipped to (0.25, 0.75); (0, 0) to (0, 1).
        EXPECT_EQ(0.25f, vertices[0].u);
        EXPECT_EQ(0.75f, vertices[0].v);
        EXPECT_EQ(0.0f, vertices[1].u);
        // Had the set-1 NORMAL been read, its index 1 would give (0, 0, -1) in the check below
        // instead of the computed (0, 0, 1).
        EXPECT_EQ(1.0f, vertices[1].v);
        // No usable normals: made from the triangle (counter-clockwise in z = 0).
        EXPECT_EQ(TVec3(0, 0, 1), vertices[0].normal);
    }
}

TEST(DaeGeometriesTest, TheUnitScalesPositionsOnly)
{
    std::string document = DaeMeshDocument(
        kSources + "<triangles count=\"1\">" + Input("VERTEX", "verts", 0) + Input("NORMAL", "nrm", 1) +
        Input("TEXCOORD", "uv", 2) + "<p>1 0 1  2 0 1  3 0 1</p></triangles>");
    // The asset with a 0.01 unit is placed ahead of the geometry library.
    document.insert(document.find("<library_geometries>"),
                    "<asset><unit meter=\"0.01\"/><up_axis>Z_UP</up_axis></asset>");
    TDaeImport import(document);
    const auto meshes = DaeMeshes(import.Context());
    ASSERT_EQ(1u, meshes.size());
    const TNormalVertex& vertex = meshes[0]->GetNormalVertices()[1];
    // Tuples (1,0,1) (2,0,1) (3,0,1): vertex 1 is position 2, (1, 1, 0), scaled by 0.01. Its
    // normal (0, 0, 1) and its texture coordinate (1, 0), flipped to (1, 1), are not scaled, and
    // Z_UP leaves the position's axes as they are.
    EXPECT_EQ(TVec3(0.01f, 0.01f, 0.0f), vertex.position);
    EXPECT_EQ(TVec3(0, 0, 1), vertex.normal);
    EXPECT_EQ(1.0f, vertex.u);
    EXPECT_EQ(1.0f, vertex.v);
}

TEST(DaeGeometriesTest, MeshesAreRegisteredUnderFreeNames)
{
    TAssetManager manager;
    const std::string primitive =
        "<triangles count=\"1\">" + Input("VERTEX", "verts", 0) + "<p>0 1 2</p></triangles>";
    // Three primitives, and a second geometry library that is never read.
    std::string document = DaeMeshDocument(kSources + primitive + primitive + primitive);
    // Only the first geometry library is read, so the geometry named Other is never built or
    // registered.
    document.insert(document.find("</COLLADA>"), "<library_geometries><geometry id=\"Other\"><mesh>" +
                                                     kSources + primitive +
                                                     "</mesh></geometry></library_geometries>");
    TDaeImport first(document);
    const auto meshes = DaeMeshes(first.Context());
    // Each primitive of a geometry becomes its own mesh, registered under the geometry name with
    // underscores added until the name is free: Body, Body_, Body__.
    ASSERT_EQ(3u, meshes.size());
    EXPECT_EQ(meshes[0], manager.GetAsset("Body"));
    EXPECT_EQ(meshes[1], manager.GetAsset("Body_"));
    EXPECT_EQ(meshes[2], manager.GetAsset("Body__"));
    EXPECT_EQ(nullptr, manager.GetAsset("Other"));
    // All three meshes are entries of the one geometry.
    ASSERT_EQ(3u, first->GetGeometryEntries().at("Body").size());

    // A second document while the first one's meshes live: the next free name.
    TDaeImport second(DaeMeshDocument(kSources + primitive));
    ASSERT_EQ(1u, second->GetMeshes().Size());
    // Body through Body__ are still held by the first import, so the new mesh registers as Body___
    // while its own name stays Body.
    EXPECT_EQ(second->GetMeshes().Front(), manager.GetAsset("Body___"));
    EXPECT_EQ(str("Body"), second->GetMeshes().Front()->GetName());
}

TEST(DaeGeometriesTest, UnreadablePrimitivesFailWithALogLine)
{
    TTempTree tree;
    TLogCapture log(tree);
    const std::string vertex = Input("VERTEX", "verts", 0);
    const std::string prefix = "ERROR: Collada File models/doc.dae: ";
    struct Case
    {
        std::string name;
        std::string mesh;
        size_t meshes;
        std::string logLine;
    };
    // The mesh text of the POSITION case holds no vertices element, so its VERTEX input finds no
    // positions. A count of 2000000000 triangles needs six billion indices, and an offset of
    // 2147483647 makes a tuple of 2147483648 values, so both are reported as counts that do not
    // fit. In the last case, "0 0 4 0 -1 7" names position 4 of four, position -1 and normal 7 of
    // two.
    const Case cases[] = {
        {"no VERTEX input",
         kSources + "<triangles count=\"1\">" + Input("NORMAL", "nrm", 0) + "<p>0 0 0</p></triangles>", 0,
         prefix + "triangles of geometry \"Body\" is skipped: it has no VERTEX input"},
        {"no POSITION source",
         DaeFloatSource("pos", "0 0 0", 1, 3) + "<triangles count=\"1\">" + vertex +
             "<p>0 0 0</p></triangles>",
         0, prefix + "triangles of geometry \"Body\" is skipped: it has no POSITION source"},
        {"negative offset",
         kSources + "<tristrips count=\"1\">" + vertex + Input("NORMAL", "nrm", -1) +
             "<p>0 0 0</p></tristrips>",
         0, prefix + "tristrips of geometry \"Body\" is skipped: it has an input with a negative offset"},
        {"negative count", kSources + "<lines count=\"-4\">" + vertex + "<p>0 1</p></lines>", 0,
         prefix + "lines of geometry \"Body\" is skipped: its count -4 does not fit its indices"},
        {"huge count", kSources + "<triangles count=\"2000000000\">" + vertex + "<p>0 1 2</p></triangles>", 0,
         prefix + "triangles of geometry \"Body\" is skipped: its count 2000000000 does not fit its indices"},
        {"huge offset",
         kSources + "<triangles count=\"1\">" + Input("VERTEX", "verts", 2147483647) +
             "<p>0 1 2</p></triangles>",
         0, prefix + "triangles of geometry \"Body\" is skipped: its count 1 does not fit its indices"},
        {"no indices", kSources + "<triangles count=\"0\">" + vertex + "<p></p></triangles>", 0,
         prefix + "triangles of geometry \"Body\" is skipped: it has no indices"},
        {"indices outside their sources: built with zeros there",
         kSources + "<triangles count=\"1\">" + vertex + Input("NORMAL", "nrm", 1) +
             "<p>0 0 4 0 -1 7</p></triangles>",
         1, prefix + "a primitive of geometry \"Body\" has indices outside its sources"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        TDaeImport import(DaeMeshDocument(c.mesh));
        // Every case fails the import with exactly one log line, including the out-of-range case
        // that still keeps its mesh.
        EXPECT_FALSE(import->Succeeded());
        EXPECT_EQ(c.meshes, size_t(import->GetMeshes().Size()));
        EXPECT_EQ(std::vector<std::string>{c.logLine}, log.Messages());
    }
}

TEST(DaeGeometriesTest, APrimitiveOfMoreThan65535VerticesIsRefused)
{
    TTempTree tree;
    TLogCapture log(tree);
    // 256 positions times 256 texture coordinates: 65,536 different tuples.
    std::string grid;
    for (int i = 0; i < 256; ++i)
        grid += std::to_string(i) + " 0 0 ";
    std::string indices;
    // The 256 positions are (i, 0, 0), and the same 768 numbers are read as 384 texture pairs. The
    // index list pairs position i / 256 with texture i % 256 for i below 65536, so every tuple
    // differs and 65536 vertices would be needed, one more than 65535.
    for (int i = 0; i < 65536; ++i)
        indices += std::to_string(i / 256) + " " + std::to_string(i % 256) + " ";
    // Lines of count 32768 read 65536 tuples of two values, which is exactly the index list built
    // above.
    const std::string mesh = DaeFloatSource("pos", grid, 256, 3) + DaeFloatSource("uv", grid, 384, 2) +
                             R"(<vertices id="verts"><input semantic="POSITION" source="#pos"/></vertices>)" +
                             "<lines count=\"32768\">" + Input("VERTEX", "verts", 0) +
                             Input("TEXCOORD", "uv", 1) + "<p>" + indices + "</p></lines>";
    TDaeImport import(DaeMeshDocument(mesh));
    EXPECT_FALSE(import->Succeeded());
    // The refused primitive leaves no mesh behind.
    EXPECT_EQ(0, import->GetMeshes().Size());
    EXPECT_EQ(
        std::vector<std::string>{"ERROR: Collada File models/doc.dae: a primitive of geometry \"Body\" is "
                                 "refused: it makes more than 65535 vertices"},
        log.Messages());
}

} // namespace
} // namespace KV50
