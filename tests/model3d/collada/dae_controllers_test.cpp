// Collada skins: the influence table (sorting, the four kept weights, input offsets as exporters
// write them), positions shared by several vertices, the joint matrices in metres, registration
// under free names, laziness, and skins refused or failed with a log line naming the document.

#include "core/asset_manager.h"
#include "model3d/skin_mesh.h"
#include "support/dae_import.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::DaeDocument;
using Test::DaeFloatSource;
using Test::TDaeImport;
using Test::TLogCapture;
using Test::TTempTree;

// A geometry of three positions and two normals: position 0 makes vertices 0 and 3 (one per
// normal), position 1 vertices 1 and 5, position 2 vertices 2 and 4.
const std::string kGeometry = "<library_geometries><geometry id=\"tri\"><mesh>" +
                              DaeFloatSource("pos", "0 0 0  1 0 0  0 1 0", 3, 3) +
                              DaeFloatSource("nrm", "0 0 1  0 0 -1", 2, 3) +
                              R"(<vertices id="verts"><input semantic="POSITION" source="#pos"/></vertices>
       <triangles count="2"><input semantic="VERTEX" source="#verts" offset="0"/>
         <input semantic="NORMAL" source="#nrm" offset="1"/><p>0 0 1 0 2 0  0 1 2 1 1 1</p></triangles>
       </mesh></geometry></library_geometries>)";

// Builds count identity 4x4 matrices as text, each followed by a space so results can be joined;
// eight of them give the 128 floats that binds-array declares, and a count of zero or less gives
// an empty string.
std::string Identities(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ";
    return text;
}

// Eight joints j0 .. j7 with identity inverse binds, the weights, and the skin's other children.
std::string Skin(const std::string& weights, int weightCount, const std::string& rest,
                 const std::string& inverseBinds = Identities(8))
{
    // The joint names and inverse binds are fixed at eight, and binds-array always declares 128
    // floats whatever inverseBinds holds; rest goes after the three sources inside the skin, so
    // callers put the joints, vertex_weights and any bind_shape_matrix there.
    return "<skin source=\"#tri\">"
           "<source id=\"names\"><Name_array id=\"names-array\" count=\"8\">j0 j1 j2 j3 j4 j5 j6 "
           "j7</Name_array>"
           "<technique_common><accessor source=\"#names-array\" count=\"8\"><param name=\"JOINT\" "
           "type=\"name\"/></accessor></technique_common></source>"
           "<source id=\"binds\"><float_array id=\"binds-array\" count=\"128\">" +
           inverseBinds +
           "</float_array><technique_common><accessor source=\"#binds-array\" count=\"8\" stride=\"16\">"
           "<param name=\"TRANSFORM\" type=\"float4x4\"/></accessor></technique_common></source>" +
           DaeFloatSource("weights", weights, weightCount, 1) + rest + "</skin>";
}

// The failure cases below delete these inputs by searching for their exact text, so that text and
// these strings must stay alike.
const std::string kJoints = R"(<joints><input semantic="JOINT" source="#names"/>
    <input semantic="INV_BIND_MATRIX" source="#binds"/></joints>)";
// With the joint at offset 0 and the weight at offset 1, each influence in v is a pair: "2 0"
// means joint j2 with weights[0].
const std::string kJointFirst = R"(<input semantic="JOINT" source="#names" offset="0"/>
    <input semantic="WEIGHT" source="#weights" offset="1"/>)";

// The count defaults to the three positions of kGeometry, one vcount entry each; it is text so
// cases can pass values such as "-3" or "2000000000".
std::string VertexWeights(const std::string& vcount, const std::string& v,
                          const std::string& inputs = kJointFirst, const std::string& count = "3")
{
    return kJoints + "<vertex_weights count=\"" + count + "\">" + inputs + "<vcount>" + vcount +
           "</vcount><v>" + v + "</v></vertex_weights>";
}

// The geometry, the controller "rig" holding the skin and, unless told otherwise, a scene that
// instantiates it with a skeleton.
std::string Document(const std::string& skin, bool instantiated = true, const std::string& unit = "")
{
    // The skeleton points at the node root, whose sid is j0; leaving this scene out leaves the
    // controller uninstantiated.
    const std::string scene = R"(<library_visual_scenes><visual_scene id="S">
        <node id="root" sid="j0"/><node id="holder"><instance_controller url="#rig">
        <skeleton>#root</skeleton></instance_controller></node></visual_scene></library_visual_scenes>)";
    // The unit text goes first so an asset element precedes the libraries.
    return DaeDocument(unit + kGeometry + "<library_controllers><controller id=\"rig\">" + skin +
                       "</controller></library_controllers>" + (instantiated ? scene : ""));
}

// Returns the first mesh of skin kind, or null; the failure cases use it to tell whether a skin
// was built even though the import failed.
std::shared_ptr<TSkinMesh> SkinOf(const TDaeContext& context)
{
    for (const std::shared_ptr<TMesh>& mesh : context.GetMeshes())
        if (mesh->IsKindOf(TSkinMesh::ClassId())) return std::static_pointer_cast<TSkinMesh>(mesh);
    return nullptr;
}

// The four bone slots and four weights expected of one vertex; 65535 marks an empty slot.
struct TRecord
{
    std::vector<uint16_t> bones;
    std::vector<float> weights;
};

// All four slots are compared, so expected.weights must hold four values.
void ExpectRecord(const TRecord& expected, const TSkinWeights& record)
{
    EXPECT_EQ(expected.bones, std::vector<uint16_t>(record.bones, record.bones + 4));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(expected.weights[i], record.weights[i], 1e-6f) << i;
}

TEST(DaeControllersTest, InfluencesAreSortedAndTheFourHeaviestKeptAndRescaled)
{
    // What a vertex with no influences holds: no bones and weight 1 in the first slot.
    const TRecord none{{65535, 65535, 65535, 65535}, {1, 0, 0, 0}};
    struct Case
    {
        std::string name;
        std::string weights;
        int weightCount;
        // Holds the joints, the influence table and the vcount that splits it over the three
        // positions.
        std::string vertexWeights;
        // For positions 0 and 1.
        TRecord first;
        TRecord second;
    };
    // Worked case "of six": vcount "6 1 0" gives position 0 the pairs j0..j5 with weights 0.05 to
    // 0.25; the four heaviest are j5 and j4 (0.25 each), j3 (0.2) and j2 (0.15), summing to 0.85,
    // so each is divided by 0.85. Position 1 reads the pair "6 3", j6 at 0.2, which rescales alone
    // to 1.
    const Case cases[] = {
        {"heavier first",
         "0.2 0.5 0.3",
         3,
         VertexWeights("3 0 0", "2 0  0 1  1 2"),
         {{0, 1, 2, 65535}, {0.5f, 0.3f, 0.2f, 0}},
         none},
        {"of six the four heaviest, rescaled to sum 1",
         "0.05 0.1 0.15 0.2 0.25 0.25",
         6,
         VertexWeights("6 1 0", "0 0 1 1 2 2 3 3 4 4 5 5  6 3"),
         {{5, 4, 3, 2}, {0.25f / 0.85f, 0.25f / 0.85f, 0.2f / 0.85f, 0.15f / 0.85f}},
         {{6, 65535, 65535, 65535}, {1, 0, 0, 0}}},
        {"equal weights: the higher joint first",
         "0.4",
         1,
         VertexWeights("2 0 0", "3 0  7 0"),
         {{7, 3, 65535, 65535}, {0.5f, 0.5f, 0, 0}},
         none},
        {"no influence keeps the record nobody filled",
         "1",
         1,
         VertexWeights("0 1 0", "4 0"),
         none,
         {{4, 65535, 65535, 65535}, {1, 0, 0, 0}}},
        // The offsets say where the joint and the weight sit, whatever the order of the inputs.
        {"WEIGHT listed before JOINT",
         "0.25 0.75",
         2,
         VertexWeights("2 0 0", "1 0  2 1",
                       R"(<input semantic="WEIGHT" source="#weights" offset="1"/>
                          <input semantic="JOINT" source="#names" offset="0"/>)"),
         {{2, 1, 65535, 65535}, {0.75f, 0.25f, 0, 0}},
         none},
        // Inputs sharing one offset read one value as both.
        {"shared offsets",
         "0.5 0.5 0.5",
         3,
         VertexWeights("1 1 0", "1  2",
                       R"(<input semantic="JOINT" source="#names" offset="0"/>
                                                              <input semantic="WEIGHT" source="#weights" offset="0"/>)"),
         {{1, 65535, 65535, 65535}, {1, 0, 0, 0}},
         {{2, 65535, 65535, 65535}, {1, 0, 0, 0}}},
        {"weights summing to 0 leave the record as nobody filled it",
         "0 0.5",
         2,
         VertexWeights("2 1 0", "1 0  2 0  3 1"),
         none,
         {{3, 65535, 65535, 65535}, {1, 0, 0, 0}}},
    };
    // Each case imports a document of its own.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TDaeImport import(Document(Skin(c.weights, c.weightCount, c.vertexWeights)));
        EXPECT_TRUE(import->Succeeded());
        const std::shared_ptr<TSkinMesh> skin = SkinOf(import.Context());
        ASSERT_TRUE(skin);
        // One record per vertex: the two triangles of kGeometry make six vertices.
        ASSERT_EQ(6u, skin->GetWeights().size());
        // A position shared by two vertices gives both the same influences.
        for (size_t vertex : {0u, 3u})
            ExpectRecord(c.first, skin->GetWeights()[vertex]);
        for (size_t vertex : {1u, 5u})
            ExpectRecord(c.second, skin->GetWeights()[vertex]);
        // Every case gives position 2 a vcount of 0, so vertices 2 and 4 always keep the empty
        // record.
        for (size_t vertex : {2u, 4u})
            ExpectRecord(none, skin->GetWeights()[vertex]);
        // The bone names follow the Name_array order, whichever joints the influences use.
        EXPECT_EQ((std::vector<str>{"j0", "j1", "j2", "j3", "j4", "j5", "j6", "j7"}), skin->GetBoneNames());
    }
}

// Joint matrices: the inverse bind matrix, its bind pose scaled to metres, times the bind shape
// (whose translation is scaled too).
TEST(DaeControllersTest, JointMatricesAreInMetresAndFollowTheBindShape)
{
    // Joint 0's inverse bind moves x by -100 in document units; the other seven stay identities.
    std::string binds = "1 0 0 -100 0 1 0 0 0 0 1 0 0 0 0 1 " + Identities(7);
    // Scales by 2 and moves y by 50 in document units.
    const std::string bindShape = "<bind_shape_matrix>2 0 0 0 0 2 0 50 0 0 2 0 0 0 0 1</bind_shape_matrix>";
    TDaeImport import(Document(Skin("1", 1, bindShape + VertexWeights("1 0 0", "0 0"), binds), true,
                               R"(<asset><unit meter="0.01"/></asset>)"));
    EXPECT_TRUE(import->Succeeded());
    const std::shared_ptr<TSkinMesh> skin = SkinOf(import.Context());
    ASSERT_TRUE(skin);
    ASSERT_EQ(8u, skin->GetBoneMatrices().size());
    // The bind pose (100, 0, 0) in centimetres becomes 1 m; the bind shape scales by 2 and lifts
    // by 0.5 m.
    TMat4 expected;
    expected.m[0][0] = expected.m[1][1] = expected.m[2][2] = 2;
    // With unit 0.01, -100 becomes -1 m and 50 becomes 0.5 m; in inverse bind times bind shape,
    // the translations add while the inverse bind's unit scale leaves the 2 intact.
    expected.m[0][3] = -1;
    expected.m[1][3] = 0.5f;
    // Only joint 0 carries a non-identity inverse bind, so only it is checked.
    const TMat4& first = skin->GetBoneMatrices()[0].inverseBind;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.m[r][c], first.m[r][c], 1e-5f) << r << "," << c;
}

TEST(DaeControllersTest, EachPrimitiveGetsASkinUnderAFreeNameAndUninstantiatedSkinsAreNeverRead)
{
    // The import registers its skins with this manager, which the loop below looks up by name.
    TAssetManager manager;
    // Three primitives of one geometry.
    std::string geometry = kGeometry;
    // These primitives carry positions only, without the normal input of the first one.
    const std::string triangles = "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#verts\" "
                                  "offset=\"0\"/><p>0 1 2</p></triangles>";
    // Inserted before </mesh>, giving the geometry three primitives.
    geometry.insert(geometry.find("</mesh>"), triangles + triangles);
    std::string text = Document(Skin("1", 1, VertexWeights("1 1 1", "0 0  1 0  2 0")));
    // Swaps the three-primitive geometry into the document Document built around kGeometry.
    text.replace(text.find(kGeometry), kGeometry.size(), geometry);
    {
        TDaeImport import(text);
        EXPECT_TRUE(import->Succeeded());
        // Entries are keyed by controller id, one per primitive of its geometry.
        ASSERT_EQ(1u, import->GetControllerEntries().count("rig"));
        const auto& entries = import->GetControllerEntries().at("rig");
        ASSERT_EQ(3u, entries.size());
        // Each name already taken gets one more underscore.
        const char* names[] = {"rig", "rig_", "rig__"};
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(manager.GetAsset(names[i]), entries[i].mesh) << names[i];
            // The skin of each primitive follows its own vertices.
            auto skin = std::static_pointer_cast<TSkinMesh>(entries[i].mesh);
            EXPECT_EQ(skin->GetBaseMesh()->GetVertexCount(), skin->GetWeights().size());
        }
    }
    // Without the scene nothing instantiates "rig", and no skin is built or entered.
    TDaeImport unused(Document(Skin("1", 1, VertexWeights("1 1 1", "0 0  1 0  2 0")), false));
    EXPECT_TRUE(unused->GetControllerEntries().empty());
    EXPECT_FALSE(SkinOf(unused.Context()));
}

TEST(DaeControllersTest, SkinsThatCannotBeReadFailWithALogLine)
{
    TTempTree tree;
    TLogCapture log(tree);
    // Two weights of 1, so weight indices 0 and 1 are valid and 9 or -1 fall outside.
    const std::string weights = "1 1";
    struct Case
    {
        std::string name;
        std::string skin;
        bool built;
    };
    // One influence, joint j0 with weights[0], on position 0.
    const std::string good = VertexWeights("1 0 0", "0 0");
    std::string noJointNames = good;
    // The same literal gives both the search and the length; if the text of kJoints changes, find
    // returns npos and replace throws.
    noJointNames.replace(noJointNames.find("<input semantic=\"JOINT\" source=\"#names\"/>"),
                         std::string("<input semantic=\"JOINT\" source=\"#names\"/>").size(), "");
    // built tells whether a skin mesh still came out although the import failed: the first seven
    // cases are refused before building, the last four fail while reading influences.
    const Case cases[] = {
        {"no vertex_weights", Skin(weights, 2, kJoints), false},
        {"no joints", Skin(weights, 2, good.substr(kJoints.size())), false},
        {"no JOINT input among the joints", Skin(weights, 2, noJointNames), false},
        {"no JOINT input among the vertex_weights",
         Skin(weights, 2,
              VertexWeights("1 0 0", "0", R"(<input semantic="WEIGHT" source="#weights" offset="0"/>)")),
         false},
        {"a negative offset",
         Skin(weights, 2,
              VertexWeights("1 0 0", "0 0", R"(<input semantic="JOINT" source="#names" offset="-1"/>
                                                         <input semantic="WEIGHT" source="#weights" offset="1"/>)")),
         false},
        {"a count its vcount cannot hold",
         Skin(weights, 2, VertexWeights("1 0 0", "0 0", kJointFirst, "2000000000")), false},
        {"a negative count", Skin(weights, 2, VertexWeights("1 0 0", "0 0", kJointFirst, "-3")), false},
        {"influences running past v", Skin(weights, 2, VertexWeights("1 3 0", "0 0  1 1")), true},
        {"a negative vcount", Skin(weights, 2, VertexWeights("-2 1 0", "0 0")), true},
        {"a weight index outside its source", Skin(weights, 2, VertexWeights("1 0 0", "0 9")), true},
        {"a weight index below its source", Skin(weights, 2, VertexWeights("1 0 0", "0 -1")), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared so the first line checked belongs to this case.
        log.Clear();
        TDaeImport import(Document(c.skin));
        EXPECT_FALSE(import->Succeeded());
        EXPECT_EQ(c.built, SkinOf(import.Context()) != nullptr);
        const std::vector<std::string> lines = log.Messages();
        ASSERT_FALSE(lines.empty());
        // rfind at position 0 tests only whether the line starts with the prefix naming the
        // document.
        EXPECT_EQ(0u, lines.front().rfind("ERROR: Collada File models/doc.dae: ", 0)) << lines.front();
        // The line must also name the controller id in quotes.
        EXPECT_NE(std::string::npos, lines.front().find("\"rig\"")) << lines.front();
    }
    // A skin without its weight or inverse-bind source builds nothing and says nothing.
    log.Clear();
    // Removes the inverse-bind input from the joints.
    std::string noBinds = good;
    noBinds.replace(noBinds.find("<input semantic=\"INV_BIND_MATRIX\" source=\"#binds\"/>"),
                    std::string("<input semantic=\"INV_BIND_MATRIX\" source=\"#binds\"/>").size(), "");
    TDaeImport quiet(Document(Skin(weights, 2, noBinds)));
    // The import still succeeds: a skin missing this source is skipped, not failed.
    EXPECT_TRUE(quiet->Succeeded());
    EXPECT_FALSE(SkinOf(quiet.Context()));
    EXPECT_TRUE(log.Messages().empty());
}

} // namespace
} // namespace KV50
