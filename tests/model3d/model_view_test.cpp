// The model viewer's frames on the OpenGL device, headless, against golden pictures: a lit,
// textured triangle list, and a skinned quad posed half way through its animation, each from a
// model file and from a Collada document, and a Collada strip of coloured vertices. The files are
// written as a content maker would have them: the model file with its texture beside it, the
// document with its texture in the "textures" folder beside it.

#include "tools/support/model_view.h"

#include "core/asset_manager.h"
#include "core/settings.h"
#include "model3d/container_file.h"
#include "model3d/model.h"
#include "model3d/schema/converters.h"
#include "model3d/schema/effect.pb.h"
#include "model3d/schema/k3dfile.pb.h"
#include "render/gl_test_support.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "support/golden.h"
#include "support/temp_tree.h"
#include "support/test_data.h"
#include "tools/support/renderer_start.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace KV50::test
{
namespace
{

constexpr int kSize = 64;

void AddVertex(KvProtoBuf::Mesh& mesh, const TVec3& position, const TVec3& normal, float u, float v)
{
    KvProtoBuf::Vertex* vertex = mesh.add_vertices();
    Vec3ToProto(position, vertex->mutable_position());
    Vec3ToProto(normal, vertex->mutable_normal());
    Vec2ToProto(TVec2(u, v), vertex->mutable_tex_coord());
}

void AddRootBone(KvProtoBuf::Skeleton& skeleton, const char* name, const char* node, int parent, float y)
{
    KvProtoBuf::Skeleton_Bone* bone = skeleton.add_bones();
    bone->set_name(name);
    bone->set_node_id(node);
    bone->set_parent(parent);
    Vec3ToProto(TVec3(0, y, 0), bone->mutable_position());
    Vec4ToProto(TVec4(0, 0, 0, 1), bone->mutable_rotation()->mutable_value());
}

// A card folded along its vertical middle toward the viewer, each half a quad of two triangles
// facing its own way, textured with a checkerboard and lit through its own effect.
KvProtoBuf::K3dFile FoldedCard()
{
    KvProtoBuf::K3dFile file;
    KvProtoBuf::Mesh* mesh = file.add_meshes();
    mesh->set_name("card");
    const TVec3 left = TVec3(-0.45f, 0, -0.9f).Normalize();
    const TVec3 right = TVec3(0.45f, 0, -0.9f).Normalize();
    for (int half = 0; half < 2; ++half)
    {
        const float x0 = half == 0 ? -1.0f : 0.0f;
        const float z0 = half == 0 ? 0.5f : 0.0f;
        const TVec3& normal = half == 0 ? left : right;
        for (int corner = 0; corner < 4; ++corner)
        {
            const float x = x0 + float(corner & 1);
            const float z = (corner & 1) != 0 ? 0.5f - z0 : z0;
            const float y = (corner & 2) != 0 ? 1.0f : -1.0f;
            AddVertex(*mesh, TVec3(x, y, z), normal, (x + 1.0f) / 2.0f, (1.0f - y) / 2.0f);
        }
        const uint32_t b = uint32_t(half * 4);
        for (uint32_t index : {b, b + 2, b + 1, b + 1, b + 2, b + 3})
            mesh->add_indices(index);
    }

    KvProtoBuf::Model* model = file.add_models();
    model->set_name("card");
    AddRootBone(*model->mutable_skeleton(), "root", "root_node", -1, 0);
    model->mutable_skeleton()->set_name("card_rig");
    KvProtoBuf::Model_MeshData* entry = model->add_meshes();
    entry->set_mesh_name("card");
    KvProtoBuf::Effect* effect = entry->mutable_effect();
    effect->mutable_abstract_effect()->set_cull_mode(KvProtoBuf::CULL_BOTH_FACES);
    effect->mutable_abstract_effect()->set_depth_test(true);
    effect->mutable_abstract_effect()->set_depth_write(true);
    effect->mutable_basic_effect()->set_texture("checker.png");
    effect->mutable_basic_effect()->set_filter(KvProtoBuf::FILTER_POINT);
    effect->mutable_basic_effect()->set_address_u(KvProtoBuf::ADDRESS_CLAMP);
    effect->mutable_basic_effect()->set_address_v(KvProtoBuf::ADDRESS_CLAMP);
    effect->mutable_effect3d()->set_shade_mode(KvProtoBuf::SHADE_GOURAUD);
    KvProtoBuf::Material* material = effect->mutable_effect3d()->mutable_material();
    material->mutable_diffuse()->set_argb(0xFFFFFFFFu);
    material->mutable_ambient()->set_argb(0xFFFFFFFFu);
    return file;
}

// Two squares of orange and cream, 4 x 4 of them.
TPixelImage Checker()
{
    TPixelImage image(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool orange = ((x / 2 + y / 2) & 1) != 0;
            uint8_t* pixel = image.At(x, y);
            pixel[0] = orange ? 0xE0 : 0xF0;
            pixel[1] = orange ? 0x70 : 0xE8;
            pixel[2] = orange ? 0x20 : 0xD0;
            pixel[3] = 0xFF;
        }
    return image;
}

// Orange and cream squares, as the texture shows them.
void CountSquares(const TPixelImage& image, int& orange, int& cream)
{
    orange = cream = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const uint32_t argb = image.GetArgb(x, y);
            const int r = int(argb >> 16 & 0xFF), g = int(argb >> 8 & 0xFF), b = int(argb & 0xFF);
            orange += r > 2 * b && r > g + 40 ? 1 : 0;
            cream += b > 100 && r - b < 60 ? 1 : 0;
        }
}

// A quad two units high whose upper half bends about z at a joint one unit up: the lower row of
// vertices follows the root, the middle row both bones, the upper row the joint. Its animation bends
// the joint from 0 over 45 to 90 degrees in one second (three keys); it has no effect of its own.
KvProtoBuf::K3dFile BendingQuad()
{
    KvProtoBuf::K3dFile file;
    KvProtoBuf::Skin* skin = file.add_skins();
    skin->set_name("flag");
    KvProtoBuf::Mesh* mesh = skin->mutable_mesh();
    mesh->set_name("flag_base");
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 2; ++column)
        {
            AddVertex(*mesh, TVec3(float(column) - 0.5f, float(row), 0), TVec3(0, 0, -1), float(column),
                      1.0f - float(row) / 2.0f);
            KvProtoBuf::Skin_VertexSkinData* influence = skin->add_vertex_skin_data();
            if (row == 1)
            {
                influence->add_bones(0);
                influence->add_bones(1);
                influence->add_weights(0.5f);
                influence->add_weights(0.5f);
            }
            else
            {
                influence->add_bones(row == 0 ? 0 : 1);
                influence->add_weights(1.0f);
            }
        }
    }
    for (uint32_t index : {0u, 2u, 1u, 1u, 2u, 3u, 2u, 4u, 3u, 3u, 4u, 5u})
        mesh->add_indices(index);
    skin->add_bone_names("root");
    skin->add_bone_names("joint");
    TMat4 belowJoint;
    belowJoint.m[1][3] = -1.0f;
    Mat4ToProto(TMat4(), skin->add_bone_matrices());
    Mat4ToProto(belowJoint, skin->add_bone_matrices());

    KvProtoBuf::SkeletalAnimation* animation = file.add_animations();
    animation->set_name("bend");
    animation->set_duration(1.0f);
    KvProtoBuf::SkeletalAnimation_AnimationChannel* channel = animation->add_channels();
    channel->set_name("joint_node");
    for (float degrees : {0.0f, 45.0f, 90.0f})
    {
        const float half = degrees * std::numbers::pi_v<float> / 360.0f;
        Vec4ToProto(TVec4(0, 0, std::sin(half), std::cos(half)), channel->add_rotations()->mutable_value());
        Vec3ToProto(TVec3(0, 1, 0), channel->add_translations());
        Vec3ToProto(TVec3(1, 1, 1), channel->add_scales());
    }

    KvProtoBuf::Model* model = file.add_models();
    model->set_name("flagpole");
    KvProtoBuf::Skeleton* skeleton = model->mutable_skeleton();
    skeleton->set_name("pole");
    AddRootBone(*skeleton, "root", "root_node", -1, 0);
    AddRootBone(*skeleton, "joint", "joint_node", 0, 1);
    model->add_meshes()->set_mesh_name("flag");
    return file;
}

class ModelViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::string why = OpenTestGl(window, device, kSize, kSize, "model view test"); !why.empty())
            KV_NO_GL_CONTEXT(why);
        SetSetting("virtualvram", "0");
        RegisterTextureCreators();
        RegisterContainerFileCreators();
        platform.SetDevice(device.get());
        renderer = StartRenderer(platform, kSize, kSize);
        assets = std::make_unique<TAssetManager>();
    }

    void TearDown() override
    {
        assets.reset();
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
        UnregisterAssetCreator("k3d");
        UnregisterAssetCreator("dae");
        UnregisterTextureCreators();
    }

    TPixelImage View(const std::string& file, float time)
    {
        TModelView view(*renderer);
        std::string error;
        EXPECT_TRUE(view.Load(tree.Path(file), error)) << error;
        EXPECT_TRUE(view.DrawFrame(time));
        TPixelImage image;
        EXPECT_TRUE(device->ReadBackBuffer(image));
        return image;
    }

    void ExpectGolden(const TPixelImage& image, const char* name)
    {
        std::string message;
        EXPECT_TRUE(MatchesGolden(image, std::string(KV_TEST_DATA_DIR) + "/golden/" + name, 3, message))
            << message;
    }

    KV50::Test::TTempTree tree;
    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    TNullPlatformLink platform;
    TRenderer* renderer = nullptr;
    std::unique_ptr<TAssetManager> assets;
};

TEST_F(ModelViewTest, LitTexturedTriangleListMatchesItsGoldenPicture)
{
    tree.Write("models/card.k3d", FoldedCard().SerializeAsString());
    ASSERT_TRUE(Checker().SavePng(tree.Path("models/checker.png")));
    const TPixelImage image = View("models/card.k3d", 0.0f);
    ExpectGolden(image, "k3dview_lit_textured.png");
    // Both squares of the texture show, and the halves turned to and from the light differ.
    int orange = 0, cream = 0;
    CountSquares(image, orange, cream);
    EXPECT_GT(orange, 100);
    EXPECT_GT(cream, 100);
}

TEST_F(ModelViewTest, SkinnedQuadHalfWayThroughItsAnimationMatchesItsGoldenPicture)
{
    tree.Write("models/flag.k3d", BendingQuad().SerializeAsString());
    const TPixelImage bent = View("models/flag.k3d", 0.5f);
    ExpectGolden(bent, "k3dview_skinned_quad.png");
    // The pose shows: at rest the quad stands upright.
    const TPixelImage upright = View("models/flag.k3d", 0.0f);
    EXPECT_GT(ComparePixels(bent, upright, 3).pixelsOver, 50);
}

TEST_F(ModelViewTest, ColladaModelsMatchTheirGoldenPictures)
{
    tree.Write("models/card.dae", KV50::Test::ReadTestData("collada/card.dae"));
    tree.MakeFolder("models/textures");
    ASSERT_TRUE(Checker().SavePng(tree.Path("models/textures/checker.png")));
    const TPixelImage card = View("models/card.dae", 0.0f);
    ExpectGolden(card, "k3dview_dae_textured.png");
    int orange = 0, cream = 0;
    CountSquares(card, orange, cream);
    EXPECT_GT(orange, 100);
    EXPECT_GT(cream, 100);

    tree.Write("models/flag.dae", KV50::Test::ReadTestData("collada/skinned_quad.dae"));
    const TPixelImage bent = View("models/flag.dae", 0.5f);
    ExpectGolden(bent, "k3dview_dae_skinned.png");
    EXPECT_GT(ComparePixels(bent, View("models/flag.dae", 0.0f), 3).pixelsOver, 50);

    // Coloured vertices without alpha are opaque: the strip shows its red, green and blue corners.
    tree.Write("models/strip.dae", KV50::Test::ReadTestData("collada/strip.dae"));
    const TPixelImage strip = View("models/strip.dae", 0.0f);
    ExpectGolden(strip, "k3dview_dae_strip.png");
    const uint32_t background = strip.GetArgb(0, 0);
    int covered = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            covered += strip.GetArgb(x, y) != background ? 1 : 0;
    EXPECT_GT(covered, kSize * kSize / 4);
}

TEST_F(ModelViewTest, FilesWithoutAModelAreRefusedWithTheirReason)
{
    tree.Write("models/broken.k3d", "\xff\xff");
    KvProtoBuf::K3dFile statue = FoldedCard();
    statue.mutable_models(0)->clear_skeleton();
    tree.Write("models/statue.k3d", statue.SerializeAsString());
    const std::pair<const char*, const char*> cases[] = {
        {"models/none.k3d", "no model file at "},
        {"models/broken.k3d", "cannot read "},
        {"models/statue.k3d", "holds no model with a skeleton"},
    };
    for (const auto& [file, reason] : cases)
    {
        TModelView view(*renderer);
        std::string error;
        EXPECT_FALSE(view.Load(tree.Path(file), error));
        EXPECT_NE(std::string::npos, error.find(reason)) << error;
        EXPECT_FALSE(view.DrawFrame(0));
    }
}

} // namespace
} // namespace KV50::test
