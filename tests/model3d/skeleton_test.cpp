// Bones, skeletons and cameras: bones from and into messages, parents outside the bone list, world
// matrices (bind pose, animated roots and children), blending animation layers, the channel
// positions a skeleton keeps per animation, meshes hung on nodes, and cameras.

#include "model3d/skeleton.h"

#include "model3d/animation_layer.h"
#include "model3d/camera.h"
#include "model3d/mesh.h"
#include "model3d/schema/camera.pb.h"
#include "model3d/schema/skeleton.pb.h"
#include "model3d/skeletal_animation.h"
#include "render/animation.h"
#include "render/device_test_support.h"
#include "render/effect.h"
#include "render/renderer.h"
#include "support/k3d_loading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Layers = TQwLinkList<std::shared_ptr<TAnimationLayer>>;

// Cosine and sine of 45 degrees, so TQuat(0, 0, kHalf, kHalf) is the unit quaternion of a quarter
// turn about z that the arm bone and several cases below use.
const float kHalf = std::sqrt(0.5f);

// Writes the translation into the fourth column of rows 0 to 2, the layout bone matrices use here
// and TransformPointColumn reads; other elements stay as passed, e.g. Translated(TMat4(), 0, 1, 0)
// is the identity with m[1][3] = 1.
TMat4 Translated(TMat4 matrix, float x, float y, float z)
{
    matrix.m[0][3] = x;
    matrix.m[1][3] = y;
    matrix.m[2][3] = z;
    return matrix;
}

// Compares all sixteen elements within 1e-5 and tags a failure with its row-major position, so a
// mismatch in m[2][3] is reported as element 11.
void ExpectMatrixNear(const TMat4& expected, const TMat4& actual)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.m[r][c], actual.m[r][c], 1e-5f) << "element " << r * 4 + c;
}

// root (translated by (0, 1, 0)) <- arm (quarter turn about z, at (2, 0, 0)) <- hand (at (0, 3, 0)).
std::shared_ptr<TSkeleton> Arm()
{
    // Bones are listed parents first, so one pass in index order reaches each parent before its
    // child; parent -1 marks the root. Bind worlds: root at (0, 1, 0), arm at (2, 1, 0), hand at
    // (5, 1, 0).
    std::vector<TBone> bones;
    bones.emplace_back("root", "root_node", -1, Translated(TMat4(), 0, 1, 0));
    bones.emplace_back("arm", "arm_node", 0, Translated(TQuat::ToMatrix(TQuat(0, 0, kHalf, kHalf)), 2, 0, 0));
    bones.emplace_back("hand", "hand_node", 1, Translated(TMat4(), 0, 3, 0));
    return std::make_shared<TSkeleton>("rig", std::move(bones));
}

TEST(BoneTest, BonesTravelThroughMessages)
{
    // Only name and node id are set: rotation, position and parent stay absent, so FromProto falls
    // back to its defaults for all three.
    KvProtoBuf::Skeleton_Bone bare;
    bare.set_name("a");
    bare.set_node_id("a_node");
    const TBone plain = TBone::FromProto(bare);
    // No rotation, no position: the identity; no parent: 0.
    EXPECT_EQ(TMat4(), plain.GetBindMatrix());
    EXPECT_EQ(0, plain.GetParent());
    // A bone read from a message carries no animated pose until SetAnimation is called on it.
    EXPECT_FALSE(plain.IsAnimated());
    EXPECT_EQ(TMat4(), plain.GetWorldMatrix());

    KvProtoBuf::Skeleton_Bone turned = bare;
    // An explicit -1 makes the bone a root, and unlike parent 0 it is written back by ToProto
    // below.
    turned.set_parent(-1);
    // A quarter turn about z with position (1, 2, 3); the expected bind matrix is that rotation
    // with the position in its fourth column.
    turned.mutable_rotation()->mutable_value()->set_z(kHalf);
    turned.mutable_rotation()->mutable_value()->set_w(kHalf);
    turned.mutable_position()->set_x(1);
    turned.mutable_position()->set_y(2);
    turned.mutable_position()->set_z(3);
    const TBone bone = TBone::FromProto(turned);
    EXPECT_EQ(str("a"), bone.GetName());
    EXPECT_EQ(str("a_node"), bone.GetNodeId());
    EXPECT_EQ(-1, bone.GetParent());
    ExpectMatrixNear(Translated(TQuat::ToMatrix(TQuat(0, 0, kHalf, kHalf)), 1, 2, 3), bone.GetBindMatrix());

    KvProtoBuf::Skeleton_Bone saved;
    TBone::ToProto(bone, saved);
    EXPECT_EQ(-1, saved.parent());
    // The quaternion comes back within 1e-6 rather than bit for bit, while the position is
    // expected exactly.
    EXPECT_NEAR(kHalf, saved.rotation().value().z(), 1e-6f);
    EXPECT_NEAR(kHalf, saved.rotation().value().w(), 1e-6f);
    EXPECT_EQ(3.0f, saved.position().z());
    // Parent 0 is left out.
    KvProtoBuf::Skeleton_Bone savedPlain;
    TBone::ToProto(plain, savedPlain);
    EXPECT_FALSE(savedPlain.has_parent());
    EXPECT_EQ("a_node", savedPlain.node_id());
}

TEST(SkeletonTest, ParentsOutsideTheBonesBeforeThemBecomeRootsWithOneLine)
{
    test::TLogCatcher log;
    KvProtoBuf::Skeleton message;
    message.set_name("rig");
    // Only parents before the bone survive: bone 0 names itself, bone 2 an index past the list,
    // bone 3 a negative index and bone 5 itself, so these four become -1, while bones 1 and 4 keep
    // parents 0 and 1.
    const int parents[] = {0 /* a first bone without parent: itself */, 0, 7, -5, 1, 5 /* itself */};
    for (size_t i = 0; i < std::size(parents); ++i)
    {
        KvProtoBuf::Skeleton_Bone* bone = message.add_bones();
        bone->set_name("b" + std::to_string(i));
        bone->set_node_id("n" + std::to_string(i));
        // The field is written only when nonzero, except for bone 1, whose explicit 0 shows a
        // stated parent 0 read the same as for a bone where it is absent.
        if (parents[i] != 0 || i == 1) bone->set_parent(parents[i]);
        bone->mutable_position()->set_x(1);
    }
    // CreateFromProto logs one line naming the count of bad parents for the whole skeleton, not
    // one line per bone.
    std::shared_ptr<TSkeleton> skeleton = TSkeleton::CreateFromProto(message);
    std::vector<int32_t> kept;
    for (const TBone& bone : skeleton->GetBones())
        kept.push_back(bone.GetParent());
    EXPECT_EQ((std::vector<int32_t>{-1, 0, -1, -1, 1, -1}), kept);
    EXPECT_EQ((std::vector<std::string>{
                  "TSkeleton : 4 bones of skeleton rig name no parent before them; they become roots"}),
              log.Lines());
    // Bone 4 hangs from bone 1, which hangs from bone 0: three steps of x.
    EXPECT_EQ(3.0f, skeleton->GetBones()[4].GetWorldMatrix().m[0][3]);

    KvProtoBuf::Skeleton saved;
    // Saving writes -1 for roots but drops parent 0, so bone 1's explicit 0 from the input is not
    // kept as a field.
    skeleton->SaveToProto(saved);
    EXPECT_EQ("rig", saved.name());
    ASSERT_EQ(6, saved.bones_size());
    EXPECT_EQ(-1, saved.bones(0).parent());
    EXPECT_FALSE(saved.bones(1).has_parent());
}

TEST(SkeletonTest, WorldMatricesFollowTheParentsInIndexOrder)
{
    std::shared_ptr<TSkeleton> skeleton = Arm();
    // FindJoint looks up bone names and FindNode node ids; "arm" is only a bone name, so FindNode
    // misses it with -1.
    EXPECT_EQ(1, skeleton->FindJoint("arm"));
    EXPECT_EQ(2, skeleton->FindNode("hand_node"));
    EXPECT_EQ(-1, skeleton->FindNode("arm"));
    std::vector<TBone>& bones = skeleton->GetBones();
    // Bind pose: the arm's turn takes the hand's (0, 3, 0) to (3, 0, 0), so the hand sits at
    // (2 + 3, 0 + 1, 0).
    EXPECT_NEAR(5.0f, bones[2].GetWorldMatrix().TransformPointColumn(TVec3()).x, 1e-5f);
    EXPECT_NEAR(1.0f, bones[2].GetWorldMatrix().TransformPointColumn(TVec3()).y, 1e-5f);

    // Animated: the root takes no scale, a child's rotation columns take it.
    const TVec3 doubled(2, 2, 2);
    bones[0].SetAnimation(TQuat(0, 0, 0, 1), TVec3(5, 0, 0), doubled);
    bones[1].SetAnimation(TQuat(0, 0, 0, 1), TVec3(0, 1, 0), TVec3(3, 1, 1));
    // Setting poses does not touch world matrices; UpdateWorldMatrices must run before they are
    // read.
    skeleton->UpdateWorldMatrices();
    // The root's world is only its animated translation: neither the doubled diagonal nor the bind
    // (0, 1, 0) is left in it.
    EXPECT_EQ(Translated(TMat4(), 5, 0, 0), bones[0].GetWorldMatrix());
    // Arm world = root (5, 0, 0) times the arm pose: (1, 0, 0) is scaled by (3, 1, 1) to (3, 0,
    // 0), moved by (0, 1, 0), then by (5, 0, 0), giving (8, 1, 0); the root's scale of 2 does not
    // reach it.
    EXPECT_EQ(TVec3(5 + 3, 1, 0), bones[1].GetWorldMatrix().TransformPointColumn(TVec3(1, 0, 0)));
    // The hand keeps its bind (0, 3, 0); the arm pose has no turn and its scale leaves y alone, so
    // the hand's origin lands at (0, 3, 0) + (0, 1, 0) + (5, 0, 0).
    EXPECT_EQ(TVec3(5, 1 + 3, 0), bones[2].GetWorldMatrix().TransformPointColumn(TVec3()));

    // Cleared, the bind pose again.
    for (TBone& bone : bones)
        bone.ClearAnimation();
    // Clearing alone leaves the worlds as they were; only this update brings back the bind-pose
    // hand at x = 5.
    skeleton->UpdateWorldMatrices();
    EXPECT_NEAR(5.0f, bones[2].GetWorldMatrix().m[0][3], 1e-5f);

    // A copy keeps name, bones and maps and poses apart.
    TSkeleton copy(*skeleton);
    copy.GetBones()[0].SetAnimation(TQuat(0, 0, 0, 1), TVec3(9, 9, 9), doubled);
    // Each skeleton holds its own bones, so posing the copy leaves this skeleton's root unposed.
    EXPECT_FALSE(bones[0].IsAnimated());
    EXPECT_EQ(str("rig"), copy.GetName());
    EXPECT_EQ(2, copy.FindJoint("hand"));
}

TEST(SkeletonTest, AParentAfterItsChildHandsOnThePreviousWorld)
{
    std::vector<TBone> bones;
    // The child at index 0 names the later bone 1 as parent, so the index-order pass meets the
    // child before its parent.
    bones.emplace_back("child", "c", 1, Translated(TMat4(), 1, 0, 0));
    bones.emplace_back("parent", "p", -1, Translated(TMat4(), 0, 10, 0));
    TSkeleton skeleton("late", std::move(bones));
    // At construction the parent's world was still the identity.
    EXPECT_EQ(Translated(TMat4(), 1, 0, 0), skeleton.GetBones()[0].GetWorldMatrix());
    skeleton.UpdateWorldMatrices();
    // The child now reads the parent world the construction pass left, (0, 10, 0); after a
    // parent's world changes, such a child needs one more update to follow it.
    EXPECT_EQ(Translated(TMat4(), 1, 10, 0), skeleton.GetBones()[0].GetWorldMatrix());
}

// Channels named after the arm's nodes: arm_node turns about z by its key's angle, hand_node moves.
std::shared_ptr<TSkeletalAnimation> Animation(const char* first, const TQuat& rotation,
                                              const TVec3& translation)
{
    // The arm's channel has a single key of each kind; the unused channel goes first in the list,
    // so the skeleton can only find the arm's channel by name, not by position.
    TAnimationChannel channel;
    channel.name = first;
    channel.rotations = {rotation};
    channel.translations = {translation};
    channel.scales = {TVec3(1, 1, 1)};
    TAnimationChannel other;
    other.name = "unused_node";
    other.rotations = {TQuat(0, 0, 0, 1)};
    return std::make_shared<TSkeletalAnimation>("anim", std::vector<TAnimationChannel>{other, channel}, 1.0f);
}

// A 3D animation that is no skeletal one: sampled by name.
class TFixedAnimation : public T3dAnimation
{
public:
    TFixedAnimation() : T3dAnimation("fixed") {}
    // Answers only for arm_node; its rotation (0, 0, 0, 2) is not unit, so the blend's normalising
    // shows as the expected (0, 0, 0, 1).
    bool Sample(const str& channel, float, TQuat& rotation, TVec3& translation, TVec3& scale) const override
    {
        if (channel != str("arm_node")) return false;
        rotation = TQuat(0, 0, 0, 2);
        translation = TVec3(0, 4, 0);
        scale = TVec3(1, 1, 1);
        return true;
    }
    float GetKeyRate() const override { return 0; }
    float GetDuration() const override { return 0; }
};

class TCountingLayer : public TFixedTimeLayer
{
public:
    using TFixedTimeLayer::TFixedTimeLayer;
    // Counts calls instead of moving the layer's time, so the test sees how often Animate advances
    // each layer.
    void Advance() override { ++advances; }
    int advances = 0;
};

TEST(SkeletonTest, LayersBlendIntoTheBones)
{
    const TQuat q(0, 0, kHalf, kHalf);
    const TQuat negated(0, 0, -kHalf, -kHalf);
    auto turn = Animation("arm_node", q, TVec3(0, 2, 0));
    auto turnBack = Animation("arm_node", negated, TVec3(0, 6, 0));
    // A key-framed animation that is not a T3dAnimation: a layer holding it gives the bones
    // nothing.
    auto timeline = std::make_shared<TKeyFramedAnimation>("2d", 1000u, 100);
    // animated says whether the arm bone ends posed; rotation and translation are checked only
    // when it does.
    struct Case
    {
        const char* what;
        std::vector<std::shared_ptr<TAnimationLayer>> layers;
        bool animated;
        TQuat rotation;
        TVec3 translation;
    };
    // Traces: weights 3 and 1 on turn give (3 * (0, 2, 0) + 1 * (0, 2, 0)) / 4 = (0, 2, 0), with
    // turnBack at weight 0 taking no part; two layers of equal weight average (0, 2, 0) and (0, 6,
    // 0) to (0, 4, 0) while q and -q add to zero, no sign being flipped first.
    const Case cases[] = {
        {"no layers", {}, false, {}, {}},
        {"weight 0", {std::make_shared<TFixedTimeLayer>(turn, 0.0f, 0.0f)}, false, {}, {}},
        {"no animation", {std::make_shared<TFixedTimeLayer>(nullptr, 0.0f)}, false, {}, {}},
        {"no 3D animation", {std::make_shared<TFixedTimeLayer>(timeline, 0.0f)}, false, {}, {}},
        {"one layer of weight 0.5: its sample as it is",
         {std::make_shared<TFixedTimeLayer>(turn, 0.0f, 0.5f)},
         true,
         q,
         TVec3(0, 2, 0)},
        {"q and -q cancel to the zero quaternion",
         {std::make_shared<TFixedTimeLayer>(turn, 0.0f), std::make_shared<TFixedTimeLayer>(turnBack, 0.0f)},
         true,
         TQuat(0, 0, 0, 0),
         TVec3(0, 4, 0)},
        {"weights average translations",
         {std::make_shared<TFixedTimeLayer>(turn, 0.0f, 3.0f),
          std::make_shared<TFixedTimeLayer>(turn, 0.0f, 1.0f),
          std::make_shared<TFixedTimeLayer>(turnBack, 0.0f, 0.0f)},
         true,
         q,
         TVec3(0, 2, 0)},
        {"a 3D animation sampled by name, its rotation normalised",
         {std::make_shared<TFixedTimeLayer>(std::make_shared<TFixedAnimation>(), 0.0f)},
         true,
         TQuat(0, 0, 0, 1),
         TVec3(0, 4, 0)},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        std::shared_ptr<TSkeleton> skeleton = Arm();
        // A pose left from an earlier draw.
        for (TBone& bone : skeleton->GetBones())
            bone.SetAnimation(TQuat(1, 0, 0, 0), TVec3(7, 7, 7), TVec3(7, 7, 7));
        Layers layers;
        for (const auto& layer : test.layers)
            layers.PushBack(layer);
        // Animate samples the layers for each bone's node id and blends the samples by weight, as
        // the cases expect.
        skeleton->Animate(layers);
        const TBone& arm = skeleton->GetBones()[1];
        ASSERT_EQ(test.animated, arm.IsAnimated());
        // Bones no channel names return to their bind pose.
        EXPECT_FALSE(skeleton->GetBones()[0].IsAnimated());
        EXPECT_FALSE(skeleton->GetBones()[2].IsAnimated());
        if (!test.animated) continue;
        // Only z and w are compared, within 1e-6, since every rotation here turns about z alone.
        EXPECT_NEAR(test.rotation.z, arm.GetRotation().z, 1e-6f);
        EXPECT_NEAR(test.rotation.w, arm.GetRotation().w, 1e-6f);
        EXPECT_EQ(test.translation, arm.GetTranslation());
        EXPECT_EQ(TVec3(1, 1, 1), arm.GetScale());
    }

    // The zero quaternion turns nothing.
    EXPECT_EQ(TMat4(), TQuat::ToMatrix(TQuat(0, 0, 0, 0)));

    // Each layer that takes part advances once per blend, whatever the number of bones.
    auto counting = std::make_shared<TCountingLayer>(turn, 0.0f);
    // Weight 0: this layer is skipped and never advanced.
    auto idle = std::make_shared<TCountingLayer>(turn, 0.0f, 0.0f);
    Layers layers;
    layers.PushBack(counting);
    layers.PushBack(idle);
    Arm()->Animate(layers);
    EXPECT_EQ(1, counting->advances);
    EXPECT_EQ(0, idle->advances);
}

// Channels for every bone of a skeleton, in the opposite order of its bones; bone b's channel
// holds the translation (b + shift, 0, 0) between two keys.
std::shared_ptr<TSkeletalAnimation> Reversed(const std::vector<std::string>& nodes, float shift)
{
    std::vector<TAnimationChannel> channels;
    for (size_t i = nodes.size(); i-- > 0;)
    {
        TAnimationChannel channel;
        channel.name = nodes[i].c_str();
        // The second key's rotation (0, 0, 0.1 * i, 1) is not unit for i above 0, so the test
        // compares bones against the normalised sample.
        channel.rotations = {TQuat(0, 0, 0, 1), TQuat(0, 0, 0.1f * float(i), 1)};
        channel.translations = {TVec3(float(i) + shift, 0, 0), TVec3(float(i) + shift, 2, 0)};
        channels.push_back(channel);
    }
    // Duration 2; the layer's times 0.6 and 1.7 both lie within it.
    return std::make_shared<TSkeletalAnimation>("walk", std::move(channels), 2.0f);
}

TEST(SkeletonTest, ChannelPositionsFoundOnceSampleAsNamesDo)
{
    std::shared_ptr<TSkeleton> skeleton = Arm();
    const std::vector<std::string> nodes = {"root_node", "arm_node", "hand_node"};
    for (float shift : {0.0f, 10.0f, 20.0f})
    {
        SCOPED_TRACE(shift);
        // Each animation is made after the last one is gone, perhaps at its address: the
        // skeleton must not take the old one's channel positions for it.
        auto animation =
            Reversed(shift == 10.0f ? std::vector<std::string>{"hand_node", "root_node"} : nodes, shift);
        auto layer = std::make_shared<TFixedTimeLayer>(animation, 0.6f);
        Layers layers;
        layers.PushBack(layer);
        for (float time : {0.6f, 1.7f})
        {
            // Each time the layer moves, Animate must sample at that time; the expected values
            // come from sampling the animation directly at the same time.
            layer->SetTime(time);
            skeleton->Animate(layers);
            for (const TBone& bone : skeleton->GetBones())
            {
                TQuat rotation;
                TVec3 translation, scale;
                const bool sampled = animation->Sample(bone.GetNodeId(), time, rotation, translation, scale);
                // A bone whose node has no channel, the arm at shift 10, must not keep the pose
                // the animation before gave it.
                ASSERT_EQ(sampled, bone.IsAnimated()) << bone.GetName().CStr();
                if (!sampled) continue;
                EXPECT_EQ(translation, bone.GetTranslation());
                // The bone holds the normalised sample, as a lone layer's blend does.
                EXPECT_NEAR(rotation.Normalize().z, bone.GetRotation().z, 1e-6f);
            }
        }
    }
}

// A mesh that notes the world matrix it is drawn under.
class TWorldNotingMesh : public TMeshImpl
{
public:
    // One colour vertex and one index as a point list, enough to build a TMeshImpl whose device
    // draw is never reached.
    TWorldNotingMesh()
        : TMeshImpl("noting", std::make_unique<TColorVertex[]>(1), 1, std::vector<uint16_t>{0},
                    kPrimPointList)
    {
    }
    // Instead of drawing, reads the renderer's world matrix at the moment DrawMesh calls Draw.
    void Draw() override { TRenderer::Instance()->GetWorldMatrix(drawnUnder); }
    TMat4 drawnUnder;
};

TEST(SkeletonTest, MeshesHangOnTheirNodeForTheirDraw)
{
    KV50::Test::TK3dLoading rig;
    TRenderer* renderer = rig.Renderer();
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin3d());
    const TMat4 world = TMat4::Translation(0, 0, 5);
    std::shared_ptr<TSkeleton> skeleton = Arm();
    const TMat4 hand = skeleton->GetBones()[2].GetWorldMatrix();
    struct Case
    {
        const char* node;
        TMat4 expected;
    };
    // A known node draws under the hand's world, transposed out of its fourth-column layout,
    // multiplied ahead of the renderer world; an unknown or empty node name leaves the world as
    // set.
    const Case cases[] = {
        {"hand_node", hand.Transpose() * world},
        {"no_such_node", world},
        {"", world},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.node);
        // The world is set again each pass, so every case starts from the same matrix.
        renderer->SetWorldMatrix(world);
        auto mesh = std::make_shared<TWorldNotingMesh>();
        skeleton->DrawMesh(mesh, test.node);
        ExpectMatrixNear(test.expected, mesh->drawnUnder);
        TMat4 after;
        renderer->GetWorldMatrix(after);
        // DrawMesh puts back the world it found once the mesh is drawn.
        EXPECT_EQ(world, after);
    }
    // A point at the hand's origin lands where the hand is, moved by the world.
    const TVec3 at = TMat4::TransformPoint(TVec3(), hand.Transpose() * world);
    EXPECT_NEAR(5.0f, at.x, 1e-5f);
    EXPECT_NEAR(1.0f, at.y, 1e-5f);
    EXPECT_NEAR(5.0f, at.z, 1e-5f);
    renderer->End3d();
    renderer->EndDraw();
}

TEST(CameraTest, CamerasHoldOneMatrix)
{
    KvProtoBuf::Camera message;
    message.set_name("front");
    // With no matrix field in the message, the camera's matrix is all zeros, not the identity
    // TMat4() gives.
    std::shared_ptr<TCamera> bare = TCameraImpl::CreateFromProto("models/robot", message);
    // No matrix: all zeros.
    TMat4 zero;
    // TMat4() is the identity, so the zeros are written element by element.
    for (auto& row : zero.m)
        for (float& element : row)
            element = 0;
    EXPECT_EQ(zero, *bare->GetMatrix());
    EXPECT_EQ(str("front"), bare->GetName());
    // A camera read from a message already counts as loaded, and Load on it still reports true.
    EXPECT_TRUE(bare->IsLoaded());
    EXPECT_TRUE(bare->Load());
    EXPECT_STREQ("TCameraImpl", bare->GetClassName());
    // IsKindOf accepts base classes such as TCamera and TAsset and refuses unrelated ones such as
    // TMesh.
    EXPECT_TRUE(bare->IsKindOf(TCamera::ClassId()));
    EXPECT_TRUE(bare->IsKindOfClass(TCameraImpl::ClassId()));
    EXPECT_TRUE(bare->IsKindOf(TAsset::ClassId()));
    EXPECT_FALSE(bare->IsKindOf(TMesh::ClassId()));

    const TMat4 placed = TMat4::Translation(1, 2, 3);
    // The round trip through SaveToProto and CreateFromProto keeps the matrix exactly.
    bare->SetMatrix(placed);
    KvProtoBuf::Camera saved;
    bare->SaveToProto(saved);
    EXPECT_EQ("front", saved.name());
    std::shared_ptr<TCamera> reread = TCameraImpl::CreateFromProto("models/robot", saved);
    EXPECT_EQ(placed, *reread->GetMatrix());
}

} // namespace
} // namespace KV50
