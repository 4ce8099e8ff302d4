// Models: built from model messages (skeleton required, missing meshes left out, flags, effects),
// saved back, and drawn through the recording device: poses in the vertex bytes, meshes hung on
// nodes, the world matrix set back, entries without an effect, and no effect at all.

#include "model3d/model.h"

#include "model3d/animation_layer.h"
#include "model3d/mesh.h"
#include "model3d/schema/converters.h"
#include "model3d/schema/effect.pb.h"
#include "model3d/schema/mesh.pb.h"
#include "model3d/schema/model.pb.h"
#include "model3d/schema/skeleton.pb.h"
#include "model3d/skeletal_animation.h"
#include "model3d/skeleton.h"
#include "model3d/skin_mesh.h"
#include "render/device_test_support.h"
#include "render/effect.h"
#include "render/effect_3d.h"
#include "render/renderer.h"
#include "support/k3d_loading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Layers = TQwLinkList<std::shared_ptr<TAnimationLayer>>;

// Three vertices at (0,0), (1,0), (0,1) with indices 0, 1, 2 and no vertex type set.
KvProtoBuf::Mesh MeshMessage(const char* name)
{
    KvProtoBuf::Mesh mesh;
    mesh.set_name(name);
    for (int i = 0; i < 3; ++i)
    {
        Vec3ToProto(TVec3(float(i & 1), float(i >> 1), 0), mesh.add_vertices()->mutable_position());
        mesh.add_indices(uint32_t(i));
    }
    return mesh;
}

// A model of three entries, the second naming a mesh the container does not have.
KvProtoBuf::Model ModelMessage()
{
    KvProtoBuf::Model message;
    message.set_name("robot");
    for (const char* name : {"body", "missing", "head"})
        message.add_meshes()->set_mesh_name(name);
    // Only the first entry has its flag set; the third leaves it absent, which reads back as
    // false.
    message.mutable_meshes(0)->set_flag(true);
    // This node id is in the message but, as the tests show, is not read into the entry.
    message.mutable_meshes(0)->set_node_id("head_node");
    // Only the third entry carries an effect; once the missing entry is dropped it becomes the
    // last of two.
    message.mutable_meshes(2)->mutable_effect()->mutable_effect3d()->set_shade_mode(KvProtoBuf::SHADE_FLAT);
    KvProtoBuf::Skeleton* skeleton = message.mutable_skeleton();
    skeleton->set_name("rig");
    KvProtoBuf::Skeleton_Bone* bone = skeleton->add_bones();
    bone->set_name("head");
    bone->set_node_id("head_node");
    // Parent -1 marks the one bone as a root, as Skeleton() below does for its root.
    bone->set_parent(-1);
    return message;
}

TEST(ModelTest, SkinnedModelsComeFromMessagesWithASkeleton)
{
    test::TLogCatcher log;
    TAssetManager manager;
    // The meshes are built first, under the same container, so the model's entries can find them
    // by name.
    const auto body = TMeshImpl::CreateFromProto("models/robot", MeshMessage("body"));
    const auto head = TMeshImpl::CreateFromProto("models/robot", MeshMessage("head"));

    KvProtoBuf::Model withoutSkeleton = ModelMessage();
    withoutSkeleton.clear_skeleton();
    // Both creators refuse a message without a skeleton, and nothing is published for it.
    EXPECT_FALSE(TSkinnedModel::CreateFromProto("models/robot", withoutSkeleton));
    EXPECT_FALSE(TModelImpl::CreateFromProto("models/robot", withoutSkeleton));
    EXPECT_FALSE(manager.GetAsset("models/robot<robot>"));

    std::shared_ptr<TModel> model = TSkinnedModel::CreateFromProto("models/robot", ModelMessage());
    ASSERT_TRUE(model);
    EXPECT_EQ(model, manager.GetAsset("models/robot<robot>"));
    EXPECT_STREQ("TSkinnedModel", model->GetClassName());
    // All four tokens, from TSkinnedModel up to TAsset, are accepted by both checks.
    for (const void* token :
         {TSkinnedModel::ClassId(), TModelImpl::ClassId(), TModel::ClassId(), TAsset::ClassId()})
    {
        EXPECT_TRUE(model->IsKindOf(token));
        EXPECT_TRUE(model->IsKindOfClass(token));
    }
    EXPECT_FALSE(model->IsKindOf(TMesh::ClassId()));
    EXPECT_TRUE(model->IsLoaded());
    EXPECT_TRUE(model->Load());
    EXPECT_FALSE(model->GetTarget());

    // The missing mesh is left out; flags as stored (absent: false); node ids are not read.
    const TModel::TMeshList& entries = model->GetMeshList();
    // Two entries, not three: the entry naming no built mesh is dropped without a log line.
    ASSERT_EQ(2, entries.Size());
    EXPECT_EQ(body, entries.Front().mesh);
    EXPECT_TRUE(entries.Front().flag);
    EXPECT_TRUE(entries.Front().nodeId.IsEmpty());
    EXPECT_FALSE(entries.Front().effect);
    EXPECT_EQ(head, entries.Back().mesh);
    EXPECT_FALSE(entries.Back().flag);
    ASSERT_TRUE(entries.Back().effect);
    EXPECT_TRUE(entries.Back().effect->IsKindOf(T3dEffect::ClassId()));
    // FindMeshData returns a pointer into the list itself, matches names case-sensitively, and
    // gives null for a dropped entry.
    EXPECT_EQ(&entries.Back(), model->FindMeshData("head"));
    EXPECT_EQ(nullptr, model->FindMeshData("missing"));
    EXPECT_EQ(nullptr, model->FindMeshData("HEAD"));

    // An absent matrix reads as zeros; the queried matrix is the identity whatever is asked.
    EXPECT_EQ(0.0f, model->GetTransform().m[0][0]);
    TMat4 queried = TMat4::Translation(1, 2, 3);
    model->QueryMatrix(queried, "head_node", 7);
    EXPECT_EQ(TMat4(), queried);

    // Built directly, an entry's flag defaults to true, unlike an entry read with no flag, which
    // is false.
    const TModel::TModelMeshData made(body);
    EXPECT_TRUE(made.flag);
    EXPECT_TRUE(made.nodeId.IsEmpty());
    EXPECT_FALSE(made.effect);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ModelTest, SavingWritesSkeletonNameMatrixAndEntries)
{
    TAssetManager manager;
    // The manager's entries hold nobody: the meshes live as long as somebody holds them.
    const auto body = TMeshImpl::CreateFromProto("models/robot", MeshMessage("body"));
    const auto head = TMeshImpl::CreateFromProto("models/robot", MeshMessage("head"));
    KvProtoBuf::Model message = ModelMessage();
    // Translation(4, 5, 6) is stored with its offset in the fourth row, so row3 z reads 6.
    Mat4ToProto(TMat4::Translation(4, 5, 6), message.mutable_matrix());
    std::shared_ptr<TModel> model = TSkinnedModel::CreateFromProto("models/robot", message);
    ASSERT_TRUE(model);

    KvProtoBuf::Model saved;
    model->SaveToProto(saved);
    EXPECT_EQ("robot", saved.name());
    EXPECT_EQ("rig", saved.skeleton().name());
    ASSERT_EQ(1, saved.skeleton().bones_size());
    EXPECT_EQ(6.0f, saved.matrix().row3().z());
    ASSERT_EQ(2, saved.meshes_size());
    EXPECT_EQ("body", saved.meshes(0).mesh_name());
    EXPECT_TRUE(saved.meshes(0).flag());
    // The entry's node id, empty since it was not read, is written all the same.
    EXPECT_TRUE(saved.meshes(0).has_node_id());
    EXPECT_EQ("", saved.meshes(0).node_id());
    // Only the entry read with an effect is saved with one.
    EXPECT_FALSE(saved.meshes(0).has_effect());
    EXPECT_TRUE(saved.meshes(1).has_effect());
    EXPECT_EQ(KvProtoBuf::SHADE_FLAT, saved.meshes(1).effect().effect3d().shade_mode());
}

// root_node at the origin, arm_node one up from it.
std::shared_ptr<TSkeleton> Skeleton()
{
    // Each bone gets a name, a node id, a parent index (-1 for the root, 0 making the root the
    // arm's parent) and a local matrix, passed transposed for the arm.
    std::vector<TBone> bones;
    bones.emplace_back("root", "root_node", -1, TMat4());
    bones.emplace_back("arm", "arm_node", 0, TMat4::Translation(0, 1, 0).Transpose());
    return std::make_shared<TSkeleton>("rig", std::move(bones));
}

// A mesh that notes what it is drawn under.
class TNotingMesh : public TMeshImpl
{
public:
    // A one-vertex point mesh; none of it reaches the device, since Draw is overridden.
    explicit TNotingMesh(const char* name)
        : TMeshImpl(name, std::make_unique<TColorVertex[]>(1), 1, std::vector<uint16_t>{0}, kPrimPointList)
    {
    }
    void Draw() override
    {
        // Records the world matrix and effect current at the moment the model draws this entry,
        // and counts the draws.
        TRenderer::Instance()->GetWorldMatrix(world);
        effect = TRenderer::Instance()->GetEffect();
        ++draws;
    }
    TMat4 world;
    std::shared_ptr<TEffect> effect;
    int draws = 0;
};

class ModelDrawTest : public testing::Test
{
protected:
    void SetUp() override
    {
        renderer = rig.Renderer();
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin3d());
        current = std::make_shared<T3dEffect>();
        renderer->SetEffect(current);
        // outer is set as the world so ExpectWorldRestored can tell whether a draw put it back.
        renderer->SetWorldMatrix(outer);
    }

    void TearDown() override
    {
        renderer->End3d();
        renderer->EndDraw();
    }

    void ExpectWorldRestored()
    {
        TMat4 now;
        renderer->GetWorldMatrix(now);
        EXPECT_EQ(outer, now);
    }

    test::TLogCatcher log;
    KV50::Test::TK3dLoading rig;
    TRenderer* renderer = nullptr;
    std::shared_ptr<TEffect> current;
    const TMat4 outer = TMat4::Translation(0, 0, -1);
    // world differs from outer, so a world left over after a draw fails ExpectWorldRestored.
    const TMat4 world = TMat4::Translation(0, 0, 7);
    Layers noLayers;
};

TEST_F(ModelDrawTest, EntriesDrawUnderTheWorldWithTheirEffectOrTheCurrentOne)
{
    auto own = std::make_shared<T3dEffect>();
    auto first = std::make_shared<TNotingMesh>("first");
    auto second = std::make_shared<TNotingMesh>("second");
    auto third = std::make_shared<TNotingMesh>("third");
    TModel::TMeshList entries;
    // Only the second entry gets an effect of its own.
    entries.PushBack(TModel::TModelMeshData(first));
    TModel::TModelMeshData withEffect(second);
    withEffect.effect = own;
    entries.PushBack(withEffect);
    entries.PushBack(TModel::TModelMeshData(third));
    // The model matrix is not applied.
    const TMat4 matrix = TMat4::Translation(100, 0, 0);
    // Both models hold entries naming the same three mesh objects, so the draw counts on them add
    // up across both.
    TSkinnedModel skinned("skinned", Skeleton(), entries, matrix);
    TModelImpl plain("plain", entries, matrix);
    for (TModel* model : {static_cast<TModel*>(&skinned), static_cast<TModel*>(&plain)})
    {
        SCOPED_TRACE(model->GetName().CStr());
        // The current effect is reset each pass because the second entry's effect stays current
        // afterwards: the third entry, having none of its own, is drawn under it.
        renderer->SetEffect(current);
        model->Draw(model->GetMeshList(), noLayers, world);
        // The entries see exactly the world passed to Draw.
        EXPECT_EQ(world, first->world);
        EXPECT_EQ(world, third->world);
        // Without an effect of its own an entry keeps the current one.
        EXPECT_EQ(current, first->effect);
        EXPECT_EQ(own, second->effect);
        EXPECT_EQ(own, third->effect);
        ExpectWorldRestored();

        // Also for an empty list.
        model->Draw(TModel::TMeshList(), noLayers, world);
        ExpectWorldRestored();
    }
    // first was drawn once per model; the empty lists drew nothing.
    EXPECT_EQ(2, first->draws);
}

TEST_F(ModelDrawTest, WithNoEffectAtAllNothingIsDrawnAndThatIsSaidOnce)
{
    renderer->SetEffect(nullptr);
    rig.Device().ClearCalls();
    auto vertices = std::make_unique<TNormalVertex[]>(3);
    auto mesh = std::make_shared<TMeshImpl>("tri", std::move(vertices), 3, std::vector<uint16_t>{0, 1, 2},
                                            kPrimTriangleList);
    TModel::TMeshList entries;
    entries.PushBack(TModel::TModelMeshData(mesh));
    // The constructor accepts a null skeleton.
    TSkinnedModel model("m", nullptr, entries, TMat4());
    for (int frame = 0; frame < 3; ++frame)
        model.Draw(model.GetMeshList(), noLayers, world);
    EXPECT_EQ(0u, rig.Device().CountCalls("DrawIndexedPrimitiveUP"));
    EXPECT_EQ(0u, rig.Device().CountCalls("DrawPrimitiveUP"));
    // Three frames of refused draws log the message only once.
    EXPECT_EQ(1u, log.Count("DrawIndexedVertices called with no current effect"));
    ExpectWorldRestored();
}

// A unit quad whose upper edge follows the arm; the inverse binds undo the bind pose.
std::shared_ptr<TSkinMesh> Quad()
{
    auto vertices = std::make_unique<TNormalVertex[]>(4);
    for (int i = 0; i < 4; ++i)
    {
        // Corners at (0,0), (1,0), (0,1), (1,1) with normal -z already set, so no normal is made.
        vertices[i].position = TVec3(float(i & 1), float(i >> 1), 0);
        vertices[i].normal = TVec3(0, 0, -1);
    }
    auto base = std::make_shared<TMeshImpl>("quad_base", std::move(vertices), 4,
                                            std::vector<uint16_t>{0, 1, 2, 2, 1, 3}, kPrimTriangleList);
    std::vector<TSkinWeights> weights(4);
    for (int i = 0; i < 4; ++i)
    {
        // i >> 1 binds vertices 0 and 1 to bone 0, the root, and vertices 2 and 3 to bone 1, the
        // arm, each with full weight.
        weights[size_t(i)].bones[0] = uint16_t(i >> 1);
        weights[size_t(i)].weights[0] = 1.0f;
    }
    // The arm's inverse bind moves down one unit, undoing its rest height of one; the bone names
    // tie these matrices to the skeleton's bones.
    return std::make_shared<TSkinMesh>("quad", base, weights,
                                       std::vector<TMat4>{TMat4(), TMat4::Translation(0, -1, 0).Transpose()},
                                       std::vector<str>{"root", "arm"});
}

// The arm rises from one to three units above the root over one second.
std::shared_ptr<TSkeletalAnimation> Lift()
{
    TAnimationChannel channel;
    // The channel is matched by node id, not by bone name.
    channel.name = "arm_node";
    channel.rotations = {TQuat(0, 0, 0, 1), TQuat(0, 0, 0, 1)};
    channel.translations = {TVec3(0, 1, 0), TVec3(0, 3, 0)};
    return std::make_shared<TSkeletalAnimation>("lift", std::vector<TAnimationChannel>{channel}, 1.0f);
}

std::vector<TVec3> DrawnPositions(TRecordingDevice& device)
{
    const std::vector<uint8_t> bytes = device.LastDrawVertices();
    // Reads only the position at the start of each recorded vertex, taking the bytes to be
    // normal-layout vertices.
    std::vector<TVec3> positions(bytes.size() / sizeof(TNormalVertex));
    for (size_t i = 0; i < positions.size(); ++i)
        std::memcpy(&positions[i], bytes.data() + i * sizeof(TNormalVertex), sizeof(TVec3));
    return positions;
}

TEST_F(ModelDrawTest, EachSkinnedModelPosesItsOwnSkeleton)
{
    auto skin = Quad();
    TModel::TMeshList entries;
    entries.PushBack(TModel::TModelMeshData(skin));
    const std::shared_ptr<TSkeleton> skeleton = Skeleton();
    TSkinnedModel lifted("lifted", skeleton, entries, TMat4());
    TSkinnedModel resting("resting", skeleton, entries, TMat4());
    // Each skinned model holds its own copy of the skeleton, not the pointer passed in.
    EXPECT_NE(skeleton, lifted.GetSkeleton());
    EXPECT_NE(lifted.GetSkeleton(), resting.GetSkeleton());

    Layers layers;
    layers.PushBack(std::make_shared<TFixedTimeLayer>(Lift(), 0.25f));
    rig.Device().ClearCalls();
    // Vertex 2 at (0,1,0) is moved to (0,0,0) by the inverse bind and then to (0,2,0) by the arm
    // at two up; vertices 0 and 1 follow the unmoved root.
    lifted.Draw(lifted.GetMeshList(), layers, world);
    // Halfway between the keys the arm is two up: the upper edge one higher than at rest.
    EXPECT_EQ((std::vector<TVec3>{TVec3(0, 0, 0), TVec3(1, 0, 0), TVec3(0, 2, 0), TVec3(1, 2, 0)}),
              DrawnPositions(rig.Device()));
    ASSERT_EQ(1u, rig.Device().CountCalls("DrawIndexedPrimitiveUP"));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), rig.Device().LastDrawIndices());
    ExpectWorldRestored();

    // No layers: the bind pose, whatever the other model did with the shared skin.
    resting.Draw(resting.GetMeshList(), noLayers, world);
    EXPECT_EQ((std::vector<TVec3>{TVec3(0, 0, 0), TVec3(1, 0, 0), TVec3(0, 1, 0), TVec3(1, 1, 0)}),
              DrawnPositions(rig.Device()));
    // Posing marks bones animated only in the drawing model's copy; the resting copy and the
    // skeleton passed in stay unmarked.
    EXPECT_TRUE(lifted.GetSkeleton()->GetBones()[1].IsAnimated());
    EXPECT_FALSE(resting.GetSkeleton()->GetBones()[1].IsAnimated());
    EXPECT_FALSE(skeleton->GetBones()[1].IsAnimated());
    ExpectWorldRestored();
}

TEST_F(ModelDrawTest, EntriesHangOnTheirNodes)
{
    auto hung = std::make_shared<TNotingMesh>("hung");
    TModel::TModelMeshData entry(hung);
    // A node id set directly is kept, unlike one read from a model message.
    entry.nodeId = "arm_node";
    TModel::TMeshList entries;
    entries.PushBack(entry);
    TSkinnedModel model("model", Skeleton(), entries, TMat4());
    Layers layers;
    layers.PushBack(std::make_shared<TFixedTimeLayer>(Lift(), 1.0f));
    model.Draw(model.GetMeshList(), layers, world);
    // The arm at three up, under the model's world.
    EXPECT_EQ(TMat4::Translation(0, 3, 0).Transpose().Transpose() * world, hung->world);
    ExpectWorldRestored();
}

} // namespace
} // namespace KV50
