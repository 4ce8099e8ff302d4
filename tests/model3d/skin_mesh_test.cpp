// Skinned meshes: vertices following up to four bones with their weights as given; records, bone
// indices and joint names that name no bone leave vertices where they are (each such skin says so
// once per skeleton); the skeleton-name mapping; the skinned copy and what is drawn; messages.

#include "model3d/skin_mesh.h"

#include "model3d/schema/converters.h"
#include "model3d/schema/mesh.pb.h"
#include "model3d/schema/skin.pb.h"
#include "model3d/skeleton.h"
#include "render/device_test_support.h"
#include "render/effect.h"
#include "render/renderer.h"
#include "support/k3d_loading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

// Cosine of 45 degrees; TQuat(0, 0, kHalf, kHalf) is the quarter turn about z that bone r uses.
const float kHalf = std::sqrt(0.5f);

// Fills the first pairs.size() slots of the bone and weight arrays in order; later slots keep what
// TSkinWeights' constructor gives them.
TSkinWeights Pairs(std::vector<std::pair<uint16_t, float>> pairs)
{
    TSkinWeights record;
    for (size_t k = 0; k < pairs.size(); ++k)
    {
        record.bones[k] = pairs[k].first;
        record.weights[k] = pairs[k].second;
    }
    return record;
}

std::shared_ptr<TMeshImpl> NormalBase(const std::vector<TVec3>& positions, const TVec3& normal)
{
    // Each vertex gets the shared normal and u set to its index, so tests can see texture
    // coordinates pass through skinning untouched; indices count 0 to n - 1.
    auto vertices = std::make_unique<TNormalVertex[]>(positions.size());
    std::vector<uint16_t> indices;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        vertices[i].position = positions[i];
        vertices[i].normal = normal;
        vertices[i].u = float(i);
        indices.push_back(uint16_t(i));
    }
    return std::make_shared<TMeshImpl>("base", std::move(vertices), uint32_t(positions.size()), indices,
                                       kPrimPointList);
}

// Bones a (in place), b (moved by (10, 0, 0)) and r (a quarter turn about z).
std::shared_ptr<TSkeleton> Rig(const char* name = "rig")
{
    // All three bones are roots; b's bind is TMat4::Translation transposed into the bone layout,
    // and r turns p (4, 2, 0) to (2, -4, 0) and n (1, 0, 0) to (0, -1, 0) in the results below.
    std::vector<TBone> bones;
    bones.emplace_back("a", "a_node", -1, TMat4());
    bones.emplace_back("b", "b_node", -1, TMat4::Translation(10, 0, 0).Transpose());
    bones.emplace_back("r", "r_node", -1, TQuat::ToMatrix(TQuat(0, 0, kHalf, kHalf)));
    return std::make_shared<TSkeleton>(name, std::move(bones));
}

// Skin bone records a, b, ghost (no such joint) and r; inverse binds the identity.
std::shared_ptr<TSkinMesh> Skin(const char* name, std::shared_ptr<TMeshImpl> base,
                                std::vector<TSkinWeights> weights)
{
    // Four identity inverse binds, one per name; record index 2 names "ghost", which Rig lacks, so
    // pairs pointing at it move nothing.
    return std::make_shared<TSkinMesh>(name, std::move(base), weights, std::vector<TMat4>(4),
                                       std::vector<str>{"a", "b", "ghost", "r"});
}

void ExpectNear(const TVec3& expected, const TVec3& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

TEST(SkinMeshTest, VerticesFollowTheirBonesWithTheWeightsAsGiven)
{
    test::TLogCatcher log;
    // p and n are every vertex's start; each case is one vertex with the weights record of the
    // same index.
    const TVec3 p(4, 2, 0);
    const TVec3 n(1, 0, 0);
    struct Case
    {
        const char* what;
        TSkinWeights weights;
        TVec3 position;
        TVec3 normal;
    };
    // Traces: 0.5 and 0.25 on a give 0.75 * p = (3, 1.5, 0); b alone at 0.5 gives 0.5 * (14, 2, 0)
    // = (7, 1, 0), the pair after the zero ignored; a, b, r at 0.5, 0.25, 0.25 give (2, 1, 0) +
    // (3.5, 0.5, 0) + (0.5, -1, 0) = (6, 0.5, 0). Blended normals are normalised; a zero sum stays
    // zero.
    const Case cases[] = {
        {"weights 0.5 and 0.25 are not rescaled", Pairs({{0, 0.5f}, {0, 0.25f}}), p * 0.75f, n},
        {"a zero weight ends the pairs", Pairs({{1, 0.5f}, {0, 0}, {1, 0.5f}}), (p + TVec3(10, 0, 0)) * 0.5f,
         n},
        {"a record nobody filled stays", TSkinWeights(), p, n},
        {"a bone index past the records stays", Pairs({{7, 1}}), p, n},
        {"a joint the skeleton lacks stays", Pairs({{2, 1}}), p, n},
        {"a first weight of 0 goes to the origin", Pairs({{1, 0}}), TVec3(), TVec3()},
        {"a turned bone turns position and normal", Pairs({{3, 1}}), TVec3(2, -4, 0), TVec3(0, -1, 0)},
        {"blended bones blend", Pairs({{0, 0.5f}, {1, 0.5f}}), p + TVec3(5, 0, 0), n},
        {"three pairs", Pairs({{0, 0.5f}, {1, 0.25f}, {3, 0.25f}}), TVec3(6, 0.5f, 0),
         TVec3(0.75f, -0.25f, 0).Normalize()},
        {"four pairs", Pairs({{0, 0.25f}, {1, 0.25f}, {0, 0.25f}, {1, 0.25f}}), p + TVec3(5, 0, 0), n},
    };
    std::vector<TSkinWeights> weights;
    for (const Case& test : cases)
        weights.push_back(test.weights);
    // One vertex more than records: it keeps its place too.
    const std::vector<TVec3> positions(std::size(cases) + 1, p);
    auto skin = Skin("arm", NormalBase(positions, n), weights);
    std::shared_ptr<TSkeleton> rig = Rig();
    // ApplySkeleton maps the skin's bone names to the skeleton's joints and writes the skinned
    // copy that GetNormalVertices returns.
    skin->ApplySkeleton(rig);
    const TNormalVertex* skinned = skin->GetNormalVertices();
    ASSERT_NE(nullptr, skinned);
    for (size_t v = 0; v < std::size(cases); ++v)
    {
        SCOPED_TRACE(cases[v].what);
        ExpectNear(cases[v].position, skinned[v].position);
        ExpectNear(cases[v].normal, skinned[v].normal);
        // Texture coordinates stay as copied.
        EXPECT_EQ(float(v), skinned[v].u);
    }
    EXPECT_EQ(p, skinned[std::size(cases)].position);
    EXPECT_EQ(n, skinned[std::size(cases)].normal);

    // One line for the skin and skeleton, however often it is skinned.
    skin->ApplySkeleton(rig);
    // The count covers only names with no joint; "ghost" is the one here.
    const std::string line = "TSkinMesh : 1 bones of skin arm are not in skeleton rig (the first: "
                             "\"ghost\"); they do not move its "
                             "vertices";
    EXPECT_EQ(std::vector<std::string>{line}, log.Lines());
    // Another skeleton name, another mapping and another line.
    skin->ApplySkeleton(Rig("other"));
    EXPECT_EQ(2u, log.Lines().size());
}

TEST(SkinMeshTest, SkeletonsOfOneNameShareTheFirstMapping)
{
    test::TLogCatcher log;
    const TVec3 p(1, 1, 1);
    // Vertex 0 follows record 0, named "a", and vertex 1 record 1, named "b".
    auto skin = Skin("arm", NormalBase({p, p}, TVec3(0, 0, 1)), {Pairs({{0, 1}}), Pairs({{1, 1}})});
    skin->ApplySkeleton(Rig());

    // The same name with the bones in another order: the first mapping still picks bone 0 for "a"
    // and bone 1 for "b".
    std::vector<TBone> swapped;
    swapped.emplace_back("b", "b_node", -1, TMat4::Translation(0, 20, 0).Transpose());
    swapped.emplace_back("a", "a_node", -1, TMat4::Translation(0, 0, 30).Transpose());
    // Same name as before: no new mapping, so record 0 goes to bone 0, now "b" at (0, 20, 0), and
    // record 1 to bone 1, now "a" at (0, 0, 30).
    skin->ApplySkeleton(std::make_shared<TSkeleton>("rig", std::move(swapped)));
    ExpectNear(p + TVec3(0, 20, 0), skin->GetNormalVertices()[0].position);
    ExpectNear(p + TVec3(0, 0, 30), skin->GetNormalVertices()[1].position);

    // A bone record without a joint name follows nothing either.
    auto unnamed = std::make_shared<TSkinMesh>("unnamed", NormalBase({p}, TVec3(0, 0, 1)),
                                               std::vector<TSkinWeights>{Pairs({{1, 1}})},
                                               std::vector<TMat4>(2), std::vector<str>{"a"});
    // The names cover record 0 only; record 1 has none, so the vertex following it stays at p and
    // this skin logs its own line.
    unnamed->ApplySkeleton(Rig());
    ExpectNear(p, unnamed->GetNormalVertices()[0].position);
    EXPECT_EQ("TSkinMesh : 1 bones of skin unnamed are not in skeleton rig (the first: bone 1, which has no "
              "name); they do not move its vertices",
              log.Lines().back());

    // Fewer bones than the mapping knows: those past them follow nothing.
    std::vector<TBone> one;
    one.emplace_back("a", "a_node", -1, TMat4::Translation(0, 5, 0).Transpose());
    // Still named rig, so the first mapping is reused: record 0 finds bone 0, record 1's bone 1 no
    // longer exists and its vertex stays; no line is added to the two already there.
    skin->ApplySkeleton(std::make_shared<TSkeleton>("rig", std::move(one)));
    ExpectNear(p + TVec3(0, 5, 0), skin->GetNormalVertices()[0].position);
    ExpectNear(p, skin->GetNormalVertices()[1].position);
    EXPECT_EQ(2u, log.Lines().size());
}

TEST(SkinMeshTest, ColourVerticesMoveTheirPositionsOnly)
{
    // Colour vertices carry no normal, so skinning moves positions and copies colour and v
    // unchanged.
    auto vertices = std::make_unique<TColorVertex[]>(2);
    vertices[0].position = TVec3(1, 0, 0);
    vertices[0].color = TColor32(0x80FF0000u);
    vertices[0].v = 0.5f;
    vertices[1].position = TVec3(0, 1, 0);
    auto base = std::make_shared<TMeshImpl>("dots", std::move(vertices), 2, std::vector<uint16_t>{0, 1},
                                            kPrimLineList);
    auto skin = Skin("dots_skin", base, {Pairs({{1, 1}})});
    // A colour base has no normal vertices, so the skin returns none either.
    EXPECT_EQ(nullptr, skin->GetNormalVertices());
    skin->ApplySkeleton(Rig());
    const TColorVertex* skinned = skin->GetColorVertices();
    ASSERT_NE(nullptr, skinned);
    // Record 0 follows b: (1, 0, 0) + (10, 0, 0).
    EXPECT_EQ(TVec3(11, 0, 0), skinned[0].position);
    EXPECT_EQ(0x80FF0000u, skinned[0].color.value);
    EXPECT_EQ(0.5f, skinned[0].v);
    // No weights record.
    EXPECT_EQ(TVec3(0, 1, 0), skinned[1].position);
    // Vertex count and indices come from the base.
    EXPECT_EQ(2u, skin->GetVertexCount());
    EXPECT_EQ(base->GetIndices(), skin->GetIndices());
    EXPECT_EQ(2u, skin->GetIndexCount());
}

TEST(SkinMeshTest, DrawsTheBaseUntilASkeletonSkinnedIt)
{
    KV50::Test::TK3dLoading rig;
    TRenderer* renderer = rig.Renderer();
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin3d());
    auto effect = std::make_shared<TBasicEffect>();
    effect->SetDefaults3d();
    renderer->SetEffect(effect);

    // Both vertices follow b, so skinning moves x by 10.
    auto base = NormalBase({TVec3(1, 2, 3), TVec3(4, 5, 6)}, TVec3(0, 0, 1));
    auto skin = Skin("s", base, {Pairs({{1, 1}}), Pairs({{1, 1}})});
    // A byte copy of the base vertices, to compare with what the skin hands out and what the
    // device receives.
    std::vector<uint8_t> baseBytes(2 * sizeof(TNormalVertex));
    std::memcpy(baseBytes.data(), base->GetNormalVertices(), baseBytes.size());

    // A fresh skin's copy is the base's.
    const TNormalVertex* copy = skin->GetNormalVertices();
    ASSERT_NE(nullptr, copy);
    // The skin has its own buffer from the start, filled with the base's bytes.
    EXPECT_NE(base->GetNormalVertices(), copy);
    EXPECT_EQ(0, std::memcmp(baseBytes.data(), copy, baseBytes.size()));

    skin->Draw();
    renderer->SetWorldMatrix(TMat4());
    // Before any ApplySkeleton the device receives the base's vertices unchanged.
    EXPECT_EQ(baseBytes, rig.Device().LastDrawVertices());

    skin->ApplySkeleton(Rig());
    skin->Draw();
    renderer->SetWorldMatrix(TMat4());
    const std::vector<uint8_t> drawn = rig.Device().LastDrawVertices();
    ASSERT_EQ(baseBytes.size(), drawn.size());
    TNormalVertex first;
    std::memcpy(&first, drawn.data(), sizeof first);
    // (1, 2, 3) moved by b's (10, 0, 0); the indices drawn are still the base's.
    EXPECT_EQ(TVec3(11, 2, 3), first.position);
    EXPECT_EQ((std::vector<uint16_t>{0, 1}), rig.Device().LastDrawIndices());
    renderer->End3d();
    renderer->EndDraw();
}

TEST(SkinMeshTest, SkinsTravelThroughMessages)
{
    test::TLogCatcher log;
    TAssetManager manager;
    KvProtoBuf::Skin message;
    message.set_name("arm");
    KvProtoBuf::Mesh* mesh = message.mutable_mesh();
    mesh->set_name("arm_base");
    for (int i = 0; i < 3; ++i)
    {
        KvProtoBuf::Vertex* vertex = mesh->add_vertices();
        vertex->mutable_position()->set_x(float(i));
        vertex->mutable_position()->set_y(0);
        vertex->mutable_position()->set_z(0);
        mesh->add_indices(uint32_t(i));
    }
    // Five bones: the first four count. A bone without weight gets 0. No bones: the default record.
    KvProtoBuf::Skin_VertexSkinData* five = message.add_vertex_skin_data();
    // The fifth pair is dropped; 65536 + 1 does not fit the 16-bit bone slot, and the record holds
    // 1, as checked below.
    for (uint32_t b : {65536u + 1, 2u, 3u, 4u, 5u})
        five->add_bones(b);
    for (float w : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f})
        five->add_weights(w);
    // Two bones but one weight: the second bone's weight becomes 0, which ends the pairs in use
    // when saving.
    KvProtoBuf::Skin_VertexSkinData* unweighted = message.add_vertex_skin_data();
    unweighted->add_bones(1);
    unweighted->add_bones(2);
    unweighted->add_weights(0.7f);
    // No bones at all: the record keeps the default first pair, bone 65535 with weight 1.
    message.add_vertex_skin_data();
    message.add_bone_names("a");
    message.add_bone_names("b");
    Mat4ToProto(TMat4(), message.add_bone_matrices());
    // Bone matrices are read as inverse binds; the second holds the translation (1, 2, 3) in bone
    // layout.
    Mat4ToProto(TMat4::Translation(1, 2, 3).Transpose(), message.add_bone_matrices());
    // Builds the base mesh and the skin and publishes both to the asset manager under the path
    // with the mesh name in angle brackets.
    std::shared_ptr<TMesh> built = TSkinMesh::CreateFromProto("models/robot", message);
    ASSERT_TRUE(built);
    auto skin = std::static_pointer_cast<TSkinMesh>(built);
    EXPECT_STREQ("TSkinMesh", skin->GetClassName());
    EXPECT_TRUE(skin->IsKindOf(TMesh::ClassId()));
    EXPECT_TRUE(skin->IsKindOfClass(TSkinMesh::ClassId()));
    EXPECT_TRUE(skin->IsLoaded());
    EXPECT_FALSE(skin->GetTarget());
    EXPECT_EQ(skin, manager.GetAsset("models/robot<arm>"));
    EXPECT_EQ(skin->GetBaseMesh(), manager.GetAsset("models/robot<arm_base>"));

    const std::vector<TSkinWeights>& weights = skin->GetWeights();
    ASSERT_EQ(3u, weights.size());
    EXPECT_EQ(1, weights[0].bones[0]);
    EXPECT_EQ(4, weights[0].bones[3]);
    EXPECT_EQ(0.4f, weights[0].weights[3]);
    EXPECT_EQ(0.7f, weights[1].weights[0]);
    EXPECT_EQ(0.0f, weights[1].weights[1]);
    EXPECT_EQ(65535, weights[2].bones[0]);
    EXPECT_EQ(1.0f, weights[2].weights[0]);
    EXPECT_EQ((std::vector<str>{"a", "b"}), skin->GetBoneNames());
    ASSERT_EQ(2u, skin->GetBoneMatrices().size());
    EXPECT_EQ(TMat4::Translation(1, 2, 3).Transpose(), skin->GetBoneMatrices()[1].inverseBind);
    // The skin matrix is the identity while no skeleton has been applied.
    EXPECT_EQ(TMat4(), skin->GetBoneMatrices()[1].skin);

    // Saving writes the pairs in use only.
    KvProtoBuf::Skin saved;
    // Record 1 saves one pair since its zero weight ends the pairs; record 2 saves its single
    // default pair.
    skin->SaveToProto(saved);
    EXPECT_EQ("arm", saved.name());
    ASSERT_EQ(3, saved.vertex_skin_data_size());
    EXPECT_EQ(4, saved.vertex_skin_data(0).bones_size());
    EXPECT_EQ(1, saved.vertex_skin_data(1).bones_size());
    EXPECT_EQ(65535u, saved.vertex_skin_data(2).bones(0));
    EXPECT_EQ("arm_base", saved.mesh().name());
    EXPECT_EQ(2, saved.bone_names_size());
    ASSERT_EQ(2, saved.bone_matrices_size());
    // Row 2, component w of the transposed translation holds z = 3.
    EXPECT_EQ(3.0f, saved.bone_matrices(1).row2().w());
    // As a plain mesh it writes nothing.
    KvProtoBuf::Mesh plain;
    // Saving through the TMesh overload writes nothing; the skin's content goes only into a Skin
    // message.
    static_cast<TMesh&>(*skin).SaveToProto(plain);
    EXPECT_EQ(0u, plain.ByteSizeLong());

    // A base that builds nothing: no skin, nothing published.
    KvProtoBuf::Skin empty;
    empty.set_name("hollow");
    empty.mutable_mesh()->set_name("hollow_base");
    // A mesh message with no vertices builds no base, so CreateFromProto returns null, publishes
    // nothing and logs nothing.
    EXPECT_FALSE(TSkinMesh::CreateFromProto("models/robot", empty));
    EXPECT_FALSE(manager.GetAsset("models/robot<hollow>"));
    EXPECT_TRUE(log.Lines().empty());
}

} // namespace
} // namespace KV50
