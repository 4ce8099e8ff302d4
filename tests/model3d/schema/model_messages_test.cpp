// The model message classes: type names, defaults and presence, the default-instance chains,
// completeness, element reuse after Clear, and the exact bytes they write.

#include "model3d/schema/camera.pb.h"
#include "model3d/schema/color.pb.h"
#include "model3d/schema/k3dfile.pb.h"
#include "model3d/schema/mat.pb.h"
#include "model3d/schema/material.pb.h"
#include "model3d/schema/mesh.pb.h"
#include "model3d/schema/model.pb.h"
#include "model3d/schema/quat.pb.h"
#include "model3d/schema/skeletalanimation.pb.h"
#include "model3d/schema/skeleton.pb.h"
#include "model3d/schema/skin.pb.h"
#include "model3d/schema/vec.pb.h"
#include "model3d/schema/vertex.pb.h"
#include "support/hex_bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace KV50
{
namespace
{

using Test::ToHex;

// Each message is built behind a MessageLite pointer, so each generated class answers GetTypeName
// itself. A nested type reports its outer type's name joined by a dot, as Skeleton.Bone does.
TEST(ModelMessagesTest, ClassesReportTheirFullTypeNames)
{
    // These are paired by index with the names below, so the order of both arrays must match entry
    // for entry.
    const std::unique_ptr<google::protobuf::MessageLite> messages[] = {
        std::make_unique<KvProtoBuf::K3dFile>(),
        std::make_unique<KvProtoBuf::SkeletalAnimation>(),
        std::make_unique<KvProtoBuf::SkeletalAnimation_AnimationChannel>(),
        std::make_unique<KvProtoBuf::Camera>(),
        std::make_unique<KvProtoBuf::Mesh>(),
        std::make_unique<KvProtoBuf::Mesh_VertexData>(),
        std::make_unique<KvProtoBuf::Skin>(),
        std::make_unique<KvProtoBuf::Skin_VertexSkinData>(),
        std::make_unique<KvProtoBuf::Model>(),
        std::make_unique<KvProtoBuf::Model_MeshData>(),
        std::make_unique<KvProtoBuf::Skeleton>(),
        std::make_unique<KvProtoBuf::Skeleton_Bone>(),
        std::make_unique<KvProtoBuf::Vertex>(),
        std::make_unique<KvProtoBuf::Vec2>(),
        std::make_unique<KvProtoBuf::Vec3>(),
        std::make_unique<KvProtoBuf::Vec4>(),
        std::make_unique<KvProtoBuf::Quat>(),
        std::make_unique<KvProtoBuf::Mat3>(),
        std::make_unique<KvProtoBuf::Mat4>(),
        std::make_unique<KvProtoBuf::Color>(),
        std::make_unique<KvProtoBuf::Material>(),
    };
    const char* const names[] = {
        "KvProtoBuf.K3dFile",
        "KvProtoBuf.SkeletalAnimation",
        "KvProtoBuf.SkeletalAnimation.AnimationChannel",
        "KvProtoBuf.Camera",
        "KvProtoBuf.Mesh",
        "KvProtoBuf.Mesh.VertexData",
        "KvProtoBuf.Skin",
        "KvProtoBuf.Skin.VertexSkinData",
        "KvProtoBuf.Model",
        "KvProtoBuf.Model.MeshData",
        "KvProtoBuf.Skeleton",
        "KvProtoBuf.Skeleton.Bone",
        "KvProtoBuf.Vertex",
        "KvProtoBuf.Vec2",
        "KvProtoBuf.Vec3",
        "KvProtoBuf.Vec4",
        "KvProtoBuf.Quat",
        "KvProtoBuf.Mat3",
        "KvProtoBuf.Mat4",
        "KvProtoBuf.Color",
        "KvProtoBuf.Material",
    };
    // If a class is added to one array but not the other, the build stops here instead of the loop
    // reading past the shorter array.
    static_assert(std::size(messages) == std::size(names));
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(names[i], messages[i]->GetTypeName());
}

TEST(ModelMessagesTest, PresenceAndDefaultInstances)
{
    KvProtoBuf::Skeleton_Bone bone;
    // Reading an unset string gives the empty string and does not mark the field present.
    EXPECT_EQ("", bone.name());
    EXPECT_FALSE(bone.has_name());
    // Asking for the mutable string marks the field present even though its value stays empty, so
    // has_name reports presence, not content.
    bone.mutable_name();
    EXPECT_TRUE(bone.has_name());
    EXPECT_EQ("", bone.name());

    // An absent sub-message reads as a chain of default instances, all zeros.
    EXPECT_EQ(&KvProtoBuf::Quat::default_instance(), &bone.rotation());
    // Quat holds its components in a Vec4 value field. Reading through an absent rotation lands on
    // the shared default instances at both levels and allocates nothing.
    EXPECT_EQ(&KvProtoBuf::Vec4::default_instance(), &bone.rotation().value());
    EXPECT_EQ(0.0f, bone.rotation().value().w());
    // Reading down the default chain does not mark rotation present.
    EXPECT_FALSE(bone.has_rotation());

    KvProtoBuf::Mesh mesh;
    // Neither enumeration was set. These are the values a new Mesh reports, and the byte test
    // below shows they are not written.
    EXPECT_EQ(KvProtoBuf::POSITION_NORMAL_UV, mesh.vertex_type());
    EXPECT_EQ(KvProtoBuf::TRIANGLE_LIST, mesh.primitive_type());
}

// Clear drops the count to zero but keeps the allocated bone. The next add_bones hands that same
// object back with its fields reset.
TEST(ModelMessagesTest, ClearKeepsElementsForTheNextAdd)
{
    KvProtoBuf::Skeleton skeleton;
    KvProtoBuf::Skeleton_Bone* first = skeleton.add_bones();
    first->set_name("spine");
    first->set_parent(-1);
    skeleton.Clear();
    EXPECT_EQ(0, skeleton.bones_size());
    KvProtoBuf::Skeleton_Bone* again = skeleton.add_bones();
    // Equal pointers prove the element was reused, so a pointer kept across Clear now refers to
    // the reset element.
    EXPECT_EQ(first, again);
    EXPECT_FALSE(again->has_name());
    EXPECT_EQ("", again->name());
    // parent reads 0 again, not the -1 it held before Clear.
    EXPECT_EQ(0, again->parent());
}

// IsInitialized walks into sub-messages and repeated elements. A bone three levels down that lacks
// node_id makes the whole Model incomplete.
TEST(ModelMessagesTest, CompletenessReachesEveryDepth)
{
    KvProtoBuf::Model model;
    // An empty Model has no skeleton yet, so there is nothing nested to check.
    EXPECT_TRUE(model.IsInitialized());
    KvProtoBuf::Skeleton_Bone* bone = model.mutable_skeleton()->add_bones();
    model.mutable_skeleton()->set_name("rig");
    bone->set_name("spine");
    // Both names are set but node_id is not, and that alone keeps the model incomplete.
    EXPECT_FALSE(model.IsInitialized());
    bone->set_node_id("spine_node");
    EXPECT_TRUE(model.IsInitialized());

    KvProtoBuf::Skin skin;
    skin.set_name("skin");
    skin.add_vertex_skin_data();
    skin.add_vertex_skin_data();
    // A name and two empty vertex-skin entries are not enough while the mesh is absent.
    EXPECT_FALSE(skin.IsInitialized());
    skin.mutable_mesh()->set_name("mesh");
    EXPECT_TRUE(skin.IsInitialized());
    // The vertex colour is not checked; the position is.
    KvProtoBuf::Vertex* vertex = skin.mutable_mesh()->add_vertices();
    vertex->mutable_color();
    // The new vertex holds only an empty colour and has no position yet.
    EXPECT_FALSE(skin.IsInitialized());
    vertex->mutable_position()->set_x(1);
    vertex->mutable_position()->set_y(1);
    vertex->mutable_position()->set_z(1);
    // All three coordinates are set before checking, so this does not show whether each one is
    // needed on its own.
    EXPECT_TRUE(skin.IsInitialized());

    // A mesh entry's effect has no required field anywhere.
    KvProtoBuf::Model_MeshData entry;
    entry.set_mesh_name("m");
    entry.mutable_effect()->mutable_next_pass()->mutable_effect3d()->mutable_material()->mutable_ambient();
    // Every level of the chain exists but holds no values, and the entry still passes with only
    // mesh_name set.
    EXPECT_TRUE(entry.IsInitialized());
}

TEST(ModelMessagesTest, WritesExactBytes)
{
    struct Case
    {
        // SCOPED_TRACE shows this text when a case fails.
        const char* name;
        std::string bytes;
        // These are the expected bytes as spaced uppercase hex, matching what ToHex produces.
        const char* expected;
    };
    // Partial: the required names are left out to keep the bytes short.
    KvProtoBuf::Mesh mesh;
    // This is taken before any setter runs. It shows that enumeration defaults are not written
    // unless they are set.
    const std::string emptyMesh = mesh.SerializePartialAsString();
    mesh.set_primitive_type(KvProtoBuf::TRIANGLE_LIST);
    // This is the same message after setting the enumeration to the value it already reported,
    // which now makes it present.
    const std::string meshWithType = mesh.SerializePartialAsString();

    KvProtoBuf::Skeleton_Bone root;
    // As an int32 varint, -1 is sign-extended to 64 bits, so after its tag it takes ten bytes.
    root.set_parent(-1);
    KvProtoBuf::Skeleton_Bone child;
    // Setting 0 explicitly still writes the field, unlike leaving it unset.
    child.set_parent(0);

    KvProtoBuf::Skin_VertexSkinData influences;
    influences.add_bones(1);
    // 300 needs two varint bytes and 1 needs one, so the packed bones take three bytes. The two
    // weights are fixed 32-bit floats and take eight.
    influences.add_bones(300);
    influences.add_weights(0.5f);
    influences.add_weights(0.5f);

    KvProtoBuf::Model_MeshData entry;
    entry.set_flag(true);

    KvProtoBuf::Mesh vertexMesh;
    KvProtoBuf::Vertex* vertex = vertexMesh.add_vertices();
    for (KvProtoBuf::Vec3* v : {vertex->mutable_position(), vertex->mutable_normal()})
    {
        v->set_x(1);
        v->set_y(2);
        v->set_z(3);
    }
    vertex->mutable_tex_coord()->set_x(0.5f);
    vertex->mutable_tex_coord()->set_y(0.25f);

    const Case cases[] = {
        {"a new mesh writes nothing, not even its enumerations", emptyMesh, ""},
        {"a set enumeration is written at its default", meshWithType, "28 01"},
        {"a root bone's parent", root.SerializePartialAsString(), "18 FF FF FF FF FF FF FF FF FF 01"},
        {"a parent set to 0", child.SerializePartialAsString(), "18 00"},
        {"packed indices and weights", influences.SerializeAsString(),
         "0A 03 01 AC 02 12 08 00 00 00 3F 00 00 00 3F"},
        {"a bool", entry.SerializePartialAsString(), "10 01"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.expected, ToHex(test.bytes));
    }

    // 17 bytes each for position and normal, 12 for the texture coordinate, 2 of tag and length.
    EXPECT_EQ(48u, vertexMesh.ByteSizeLong());
    // Each of the three floats costs a one-byte tag plus four bytes, so 3 × 5 = 15. The nested
    // field's own tag and length byte bring it to 17.
    EXPECT_EQ(15u, vertexMesh.vertices(0).position().ByteSizeLong());
}

#ifndef NDEBUG
TEST(ModelMessagesTest, MergingIntoItselfFailsItsCheckInBuildsWithChecks)
{
    // Only builds without NDEBUG check it, by a fatal runtime line that throws out of the call; the
    // release program has no such check, and nothing in it merges a message into itself.
    KvProtoBuf::Skeleton_Bone bone;
    std::string message;
    try
    {
        // Passing the message as its own source triggers the merge's self-merge check.
        bone.MergeFrom(bone);
    }
    catch (const std::exception& e)
    {
        message = e.what();
    }
    // If the call returns without throwing, message stays empty and this comparison fails.
    EXPECT_EQ("CHECK failed: (&from) != (_this): ", message);
}
#endif

} // namespace
} // namespace KV50
