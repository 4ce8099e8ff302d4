/*
 * Builds two model files as message objects in code, without reading anything from disk. Helpers
 * in the unnamed namespace fill vectors, identity matrices, lit vertices, bones and animation
 * channels. FullK3dFile sets each kind of message once, with one element per list. RobotK3dFile
 * builds a scene of three differently drawn meshes tied to a three-bone skeleton and a two-channel
 * animation.
 */
#include "support/k3d_fixtures.h"

#include "model3d/schema/effect.pb.h"

#include <cmath>
#include <string>

namespace KV50::Test
{
namespace
{

void SetVec2(KvProtoBuf::Vec2* v, float x, float y)
{
    v->set_x(x);
    v->set_y(y);
}

void SetVec3(KvProtoBuf::Vec3* v, float x, float y, float z)
{
    v->set_x(x);
    v->set_y(y);
    v->set_z(z);
}

void SetVec4(KvProtoBuf::Vec4* v, float x, float y, float z, float w)
{
    v->set_x(x);
    v->set_y(y);
    v->set_z(z);
    v->set_w(w);
}

// Rows of the identity matrix: 1 on the diagonal, 0 elsewhere.
void SetIdentity(KvProtoBuf::Mat4* m)
{
    SetVec4(m->mutable_row0(), 1, 0, 0, 0);
    SetVec4(m->mutable_row1(), 0, 1, 0, 0);
    SetVec4(m->mutable_row2(), 0, 0, 1, 0);
    SetVec4(m->mutable_row3(), 0, 0, 0, 1);
}

// The normal faces +z, and the texture coordinate copies x and y, so position (1, 2, 0) gets UV
// (1, 2).
void AddNormalVertex(KvProtoBuf::Mesh* mesh, float x, float y, float z)
{
    KvProtoBuf::Vertex* vertex = mesh->add_vertices();
    SetVec3(vertex->mutable_position(), x, y, z);
    SetVec3(vertex->mutable_normal(), 0, 0, 1);
    SetVec2(vertex->mutable_tex_coord(), x, y);
}

// A parent of 0 is never written and any other value is, so -1 is stored explicitly. Each bone
// sits `y` up its parent's Y axis, and its rotation is the identity quaternion (0, 0, 0, 1).
void AddBone(KvProtoBuf::Skeleton* skeleton, const char* name, const char* node, int parent, float y)
{
    KvProtoBuf::Skeleton_Bone* bone = skeleton->add_bones();
    bone->set_name(name);
    bone->set_node_id(node);
    if (parent != 0) bone->set_parent(parent);
    SetVec3(bone->mutable_position(), 0, y, 0);
    SetVec4(bone->mutable_rotation()->mutable_value(), 0, 0, 0, 1);
}

// Key k stores the quaternion (0, 0, sin a, cos a) with a = 0.05k, which is always of unit length,
// plus an x shift of 0.1k and unit scale. For k = 3, a = 0.15 gives about (0, 0, 0.149, 0.989) and
// a shift of 0.3.
void AddChannel(KvProtoBuf::SkeletalAnimation* animation, const std::string& name, int keys)
{
    KvProtoBuf::SkeletalAnimation_AnimationChannel* channel = animation->add_channels();
    channel->set_name(name);
    for (int k = 0; k < keys; ++k)
    {
        const float angle = 0.05f * float(k);
        SetVec4(channel->add_rotations()->mutable_value(), 0, 0, std::sin(angle), std::cos(angle));
        SetVec3(channel->add_translations(), 0.1f * float(k), 0, 0);
        SetVec3(channel->add_scales(), 1, 1, 1);
    }
}

} // namespace

KvProtoBuf::K3dFile FullK3dFile()
{
    KvProtoBuf::K3dFile file;

    KvProtoBuf::SkeletalAnimation* animation = file.add_animations();
    animation->set_name("walk");
    animation->set_duration(2.5f);
    // One key only, so the channel's three lists each hold a single element.
    AddChannel(animation, "hip", 1);

    KvProtoBuf::Camera* camera = file.add_cameras();
    camera->set_name("eye");
    SetIdentity(camera->mutable_matrix());

    KvProtoBuf::Mesh* mesh = file.add_meshes();
    mesh->set_name("body");
    // One vertex carrying position, normal, UV and colour, matching the POSITION_COLOR_UV type and
    // its single point.
    KvProtoBuf::Vertex* vertex = mesh->add_vertices();
    SetVec3(vertex->mutable_position(), 1, 2, 3);
    SetVec3(vertex->mutable_normal(), 0, 1, 0);
    SetVec2(vertex->mutable_tex_coord(), 0.5f, 0.25f);
    vertex->mutable_color()->set_argb(0xFF102030u);
    mesh->set_vertex_type(KvProtoBuf::POSITION_COLOR_UV);
    mesh->add_indices(0);
    mesh->set_primitive_type(KvProtoBuf::POINT_LIST);

    KvProtoBuf::Skin* skin = file.add_skins();
    skin->set_name("skin");
    KvProtoBuf::Skin_VertexSkinData* influence = skin->add_vertex_skin_data();
    influence->add_bones(1);
    influence->add_weights(1.0f);
    *skin->mutable_mesh() = *mesh;
    skin->add_bone_names("spine");
    SetIdentity(skin->add_bone_matrices());

    // The entry refers to the mesh by its name "body"; its effect fills every effect section.
    KvProtoBuf::Model* model = file.add_models();
    model->set_name("robot");
    KvProtoBuf::Model_MeshData* entry = model->add_meshes();
    entry->set_mesh_name("body");
    entry->set_flag(true);
    KvProtoBuf::Effect* effect = entry->mutable_effect();
    effect->mutable_abstract_effect()->set_depth_write(true);
    effect->mutable_abstract_effect()->set_depth_test(true);
    effect->mutable_abstract_effect()->set_color_write(true);
    effect->mutable_abstract_effect()->set_blend_mode(KvProtoBuf::BLEND_NORMAL);
    effect->mutable_abstract_effect()->set_cull_mode(KvProtoBuf::CULL_CLOCKWISE);
    effect->mutable_basic_effect()->set_filter(KvProtoBuf::FILTER_LINEAR);
    effect->mutable_basic_effect()->set_address_u(KvProtoBuf::ADDRESS_WRAP);
    effect->mutable_basic_effect()->set_address_v(KvProtoBuf::ADDRESS_MIRROR);
    effect->mutable_basic_effect()->set_texture("skin.png");
    effect->mutable_effect3d()->set_shade_mode(KvProtoBuf::SHADE_GOURAUD);
    effect->mutable_effect3d()->mutable_ambient()->set_argb(0xFF202020u);
    effect->mutable_effect3d()->set_use_ambient(true);
    KvProtoBuf::Material* material = effect->mutable_effect3d()->mutable_material();
    material->mutable_ambient()->set_argb(0xFF010101u);
    material->mutable_emissive()->set_argb(0xFF020202u);
    material->mutable_diffuse()->set_argb(0xFF030303u);
    material->mutable_specular()->set_argb(0xFF040404u);
    material->set_power(8.0f);
    // The same node id as the skeleton's one bone below.
    entry->set_node_id("spine_node");
    KvProtoBuf::Skeleton* skeleton = model->mutable_skeleton();
    skeleton->set_name("rig");
    AddBone(skeleton, "spine", "spine_node", -1, 0);
    SetIdentity(model->mutable_matrix());
    return file;
}

KvProtoBuf::K3dFile RobotK3dFile()
{
    KvProtoBuf::K3dFile file;

    KvProtoBuf::SkeletalAnimation* animation = file.add_animations();
    animation->set_name("wave");
    animation->set_duration(1.0f);
    // Both channels are named after the node ids of the arm and hand bones, with four keys each.
    AddChannel(animation, "arm_node", 4);
    AddChannel(animation, "hand_node", 4);

    KvProtoBuf::Camera* camera = file.add_cameras();
    camera->set_name("front");
    SetIdentity(camera->mutable_matrix());

    // A lit quad, its normals left for the mesh to make.
    KvProtoBuf::Mesh* body = file.add_meshes();
    body->set_name("body");
    // Bit 0 of i gives x and bit 1 gives y: i = 0..3 makes (0,0), (1,0), (0,1), (1,1). No normal
    // or vertex type is set.
    for (int i = 0; i < 4; ++i)
    {
        KvProtoBuf::Vertex* vertex = body->add_vertices();
        SetVec3(vertex->mutable_position(), float(i & 1), float(i >> 1), 0);
        SetVec2(vertex->mutable_tex_coord(), float(i & 1), float(i >> 1));
    }
    // Two triangles, 0-1-2 and 2-1-3, which share the edge 1-2 and cover the unit square.
    for (uint32_t index : {0u, 1u, 2u, 2u, 1u, 3u})
        body->add_indices(index);

    // Same square lifted to z = 1, drawn as a strip through indices 0..3.
    KvProtoBuf::Mesh* glow = file.add_meshes();
    glow->set_name("glow");
    glow->set_vertex_type(KvProtoBuf::POSITION_COLOR_UV);
    glow->set_primitive_type(KvProtoBuf::TRIANGLE_STRIP);
    for (int i = 0; i < 4; ++i)
    {
        KvProtoBuf::Vertex* vertex = glow->add_vertices();
        SetVec3(vertex->mutable_position(), float(i & 1), float(i >> 1), 1);
        // The low byte carries the vertex number, so vertex 3 gets 0xFF00FF03.
        vertex->mutable_color()->set_argb(0xFF00FF00u | uint32_t(i));
        glow->add_indices(uint32_t(i));
    }

    KvProtoBuf::Skin* skin = file.add_skins();
    skin->set_name("arm");
    KvProtoBuf::Mesh* armMesh = skin->mutable_mesh();
    armMesh->set_name("arm_base");
    armMesh->set_primitive_type(KvProtoBuf::TRIANGLE_FAN);
    for (int i = 0; i < 4; ++i)
    {
        // The square moved up by 1, so its corners are (0,1), (1,1), (0,2), (1,2).
        AddNormalVertex(armMesh, float(i & 1), float(i >> 1) + 1.0f, 0);
        armMesh->add_indices(uint32_t(i));
        KvProtoBuf::Skin_VertexSkinData* influence = skin->add_vertex_skin_data();
        // Bone index i >> 1: vertices 0 and 1 follow bone 0 ("arm"), and vertices 2 and 3 follow
        // bone 1 ("hand"), each with full weight.
        influence->add_bones(uint32_t(i >> 1));
        influence->add_weights(1.0f);
    }
    skin->add_bone_names("arm");
    skin->add_bone_names("hand");
    // One identity matrix for each of the two bone names.
    SetIdentity(skin->add_bone_matrices());
    SetIdentity(skin->add_bone_matrices());

    KvProtoBuf::Model* model = file.add_models();
    model->set_name("robot");
    // "arm" is the skin's name, not its inner mesh "arm_base". Every entry culls both faces.
    for (const char* name : {"body", "glow", "arm"})
    {
        KvProtoBuf::Model_MeshData* entry = model->add_meshes();
        entry->set_mesh_name(name);
        entry->mutable_effect()->mutable_abstract_effect()->set_cull_mode(KvProtoBuf::CULL_BOTH_FACES);
    }
    KvProtoBuf::Skeleton* skeleton = model->mutable_skeleton();
    skeleton->set_name("rig");
    // Root's parent -1 is written. Arm's parent 0 is left unwritten by AddBone. Hand's parent is
    // 1. The bones stand at heights 0, 1 and 1 above their parents.
    AddBone(skeleton, "root", "root_node", -1, 0);
    AddBone(skeleton, "arm", "arm_node", 0, 1);
    AddBone(skeleton, "hand", "hand_node", 1, 1);
    SetIdentity(model->mutable_matrix());
    return file;
}

} // namespace KV50::Test
