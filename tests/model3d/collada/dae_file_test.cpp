// Collada documents loaded by name as the program loads them: what the container holds and
// publishes, the skinned model posed by the document's animation through the recording device,
// textures found beside the document, and the failures (root checks, a failed import that still
// hands over what it built, a load asked again).

#include "model3d/collada/dae_file.h"

#include "model3d/animation_layer.h"
#include "model3d/mesh.h"
#include "model3d/model.h"
#include "model3d/skeletal_animation.h"
#include "model3d/skeleton.h"
#include "model3d/skin_mesh.h"
#include "render/effect_3d.h"
#include "render/renderer.h"
#include "render/texture.h"
#include "support/k3d_loading.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::ReadTestData;
using Test::TK3dLoading;
using Test::TLogCapture;
using Test::TTempTree;

std::vector<std::string> Names(const TContainerFile::TMeshList& meshes)
{
    std::vector<std::string> names;
    for (const std::shared_ptr<TMesh>& mesh : meshes.Items())
        names.push_back(mesh->GetName().CStr());
    return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class DaeFileTest : public testing::Test
{
protected:
    std::shared_ptr<TContainerFile> Load(const std::string& name, const std::string& fixture)
    {
        rig.SetFile(name, ReadTestData("collada/" + fixture));
        auto container = TAsset::AsKind<TContainerFile>(rig.Manager().LoadAsset(name.c_str(), true));
        EXPECT_TRUE(container);
        if (container) EXPECT_FALSE(container->IsPending());
        return container;
    }

    TTempTree tree;
    TLogCapture log{tree};
    TK3dLoading rig;
};

TEST_F(DaeFileTest, ASkinnedDocumentGivesMeshesASkinnedModelWithItsSkeletonAndOneAnimation)
{
    auto container = Load("models/flag.dae", "skinned_quad.dae");
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->IsLoaded());
    EXPECT_TRUE(container->IsKindOf(TDaeFile::ClassId()));
    EXPECT_EQ((std::vector<std::string>{"flag", "flag-skin"}), Names(container->GetMeshes()));
    EXPECT_TRUE(container->GetCameras().IsEmpty());

    // Meshes are registered under their own ids as they are built, and everything is published
    // under the document's base name.
    const std::vector<std::string> names = rig.Names();
    for (const char* name : {"flag", "flag-skin", "models/flag<flag>", "models/flag<flag-skin>",
                             "models/flag<Flagpole>", "models/flag<animation>"})
        EXPECT_TRUE(Has(names, name)) << name;
    const std::shared_ptr<TMesh> skin = container->FindMesh("flag-skin");
    ASSERT_TRUE(skin);
    ASSERT_TRUE(skin->IsKindOf(TSkinMesh::ClassId()));
    EXPECT_EQ(container->FindMesh("flag"), std::static_pointer_cast<TSkinMesh>(skin)->GetBaseMesh());
    EXPECT_EQ(skin, rig.Manager().LoadAsset("models/flag.dae<flag-skin>"));

    // The model is named after the visual scene; its skeleton starts at the skeleton root.
    ASSERT_EQ(1, container->GetModels().Size());
    auto model = std::dynamic_pointer_cast<TSkinnedModel>(container->FindModel("Flagpole"));
    ASSERT_TRUE(model);
    ASSERT_EQ(1, model->GetMeshList().Size());
    EXPECT_EQ(skin, model->GetMeshList().Front().mesh);
    EXPECT_EQ(str("flag_node"), model->GetMeshList().Front().nodeId);
    // No material: the entry draws with the current effect.
    EXPECT_FALSE(model->GetMeshList().Front().effect);
    ASSERT_TRUE(model->GetSkeleton());
    EXPECT_EQ(str("root"), model->GetSkeleton()->GetName());
    const std::vector<TBone>& bones = model->GetSkeleton()->GetBones();
    ASSERT_EQ(2u, bones.size());
    EXPECT_EQ(str("joint"), bones[1].GetName());
    EXPECT_EQ(str("joint_node"), bones[1].GetNodeId());
    EXPECT_EQ(0, bones[1].GetParent());
    EXPECT_FLOAT_EQ(1.0f, bones[1].GetBindMatrix().m[1][3]);

    ASSERT_EQ(1, container->GetAnimations().Size());
    const std::shared_ptr<TAnimation> animation = container->FindAnimation("animation");
    ASSERT_TRUE(animation);
    EXPECT_FLOAT_EQ(1.0f, animation->GetDuration());
}

// The skinned quad drawn through the recording device: every vertex where the document's own key
// matrix puts it (the upper row follows the joint alone, the middle row half the joint).
TEST_F(DaeFileTest, TheSkinnedModelIsPosedByTheDocumentsKeys)
{
    auto container = Load("models/flag.dae", "skinned_quad.dae");
    ASSERT_TRUE(container && container->IsLoaded());
    std::shared_ptr<TModel> model = container->FindModel("Flagpole");
    ASSERT_TRUE(model);
    TRenderer* renderer = rig.Renderer();
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin3d());
    renderer->SetEffect(std::make_shared<T3dEffect>());

    // The joint's key matrices at 0 and 1 s (column vectors, as the document writes them): the
    // joint one unit up, then turned a quarter about z.
    const struct
    {
        float time;
        float m[2][4];
    } keys[] = {{0.0f, {{1, 0, 0, 0}, {0, 1, 0, 1}}}, {1.0f, {{0, -1, 0, 0}, {1, 0, 0, 1}}}};
    const TVec3 rest[6] = {{-0.5f, 0, 0}, {0.5f, 0, 0},  {-0.5f, 1, 0},
                           {0.5f, 1, 0},  {-0.5f, 2, 0}, {0.5f, 2, 0}};
    for (const auto& key : keys)
    {
        SCOPED_TRACE(key.time);
        TQwLinkList<std::shared_ptr<TAnimationLayer>> layers;
        layers.PushBack(std::make_shared<TFixedTimeLayer>(container->FindAnimation("animation"), key.time));
        rig.Device().ClearCalls();
        model->Draw(model->GetMeshList(), layers, TMat4());
        const std::vector<uint8_t> bytes = rig.Device().LastDrawVertices();
        ASSERT_EQ(6 * sizeof(TNormalVertex), bytes.size());
        for (size_t i = 0; i < 6; ++i)
        {
            TVec3 drawn;
            std::memcpy(&drawn, bytes.data() + i * sizeof(TNormalVertex), sizeof(TVec3));
            // The geometry's vertices are in index order of first use: 0, 2, 1, 3, 4, 5.
            const TVec3& p = rest[std::vector<size_t>{0, 2, 1, 3, 4, 5}[i]];
            // In joint space the point sits one unit lower; the key puts it back.
            const float x = key.m[0][0] * p.x + key.m[0][1] * (p.y - 1) + key.m[0][3];
            const float y = key.m[1][0] * p.x + key.m[1][1] * (p.y - 1) + key.m[1][3];
            const float share = p.y == 0 ? 0.0f : (p.y == 1 ? 0.5f : 1.0f);
            EXPECT_NEAR(p.x + share * (x - p.x), drawn.x, 1e-5f) << i;
            EXPECT_NEAR(p.y + share * (y - p.y), drawn.y, 1e-5f) << i;
            EXPECT_NEAR(0.0f, drawn.z, 1e-5f) << i;
        }
    }
    renderer->End3d();
    renderer->EndDraw();
}

TEST_F(DaeFileTest, TexturesAreFoundInTheTexturesFolderBesideTheDocument)
{
    auto container = Load("art/models/card.dae", "card.dae");
    ASSERT_TRUE(container && container->IsLoaded());
    std::shared_ptr<TModel> model = container->FindModel("CardScene");
    ASSERT_TRUE(model);
    ASSERT_EQ(1, model->GetMeshList().Size());
    auto effect = std::dynamic_pointer_cast<T3dEffect>(model->GetMeshList().Front().effect);
    ASSERT_TRUE(effect);
    ASSERT_TRUE(effect->GetTexture());
    EXPECT_EQ(str("art/models/textures/checker.png"), effect->GetTexture()->GetName());
    EXPECT_EQ(0, effect->GetFilter());
    EXPECT_EQ(0, effect->GetAddressU());
    EXPECT_EQ(1, effect->GetCullMode());
    EXPECT_FLOAT_EQ(8.0f, effect->GetMaterial().power);
}

TEST_F(DaeFileTest, AFailedImportStillHandsOverAndPublishesWhatItBuilt)
{
    auto container = Load("models/pair.dae", "two_geometries.dae");
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->IsFailed());
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), Names(container->GetMeshes()));
    EXPECT_TRUE(Has(rig.Names(), "models/pair<second>"));
    EXPECT_TRUE(rig.Manager().GetAsset("first"));
    // The line names the document.
    const std::vector<std::string> lines = log.Messages();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line)
                            { return line.rfind("ERROR: Collada File models/pair.dae", 0) == 0; }));
    // Loading it again answers the outcome without reading anything.
    log.Clear();
    EXPECT_FALSE(container->Load());
    EXPECT_EQ(2, container->GetMeshes().Size());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(DaeFileTest, DocumentsWithoutAColladaRootFailWithTheirLine)
{
    const struct
    {
        const char* text;
        const char* line;
    } cases[] = {
        {"", "ERROR: Collada File models/bad.dae has no root element."},
        {"<collada version=\"1.4.1\"/>", "ERROR: Collada File models/bad.dae missing 'COLLADA' element."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        log.Clear();
        rig.SetFile("models/bad.dae", c.text);
        auto container = TAsset::AsKind<TContainerFile>(rig.Manager().LoadAsset("models/bad.dae", true));
        ASSERT_TRUE(container);
        EXPECT_TRUE(container->IsFailed());
        EXPECT_TRUE(container->GetMeshes().IsEmpty());
        EXPECT_EQ(std::vector<std::string>{c.line}, log.Messages());
        container.reset();
        rig.Manager().RemoveAsset("models/bad.dae");
    }
    // A loaded container answers true at once.
    auto loaded = Load("models/flag.dae", "skinned_quad.dae");
    ASSERT_TRUE(loaded && loaded->IsLoaded());
    EXPECT_TRUE(loaded->Load());
}

// Asked to load again, the container starts from empty lists: nothing doubles, and the meshes take
// their own ids again.
TEST_F(DaeFileTest, ALoadAskedAgainStartsAfresh)
{
    auto container = Load("models/flag.dae", "skinned_quad.dae");
    ASSERT_TRUE(container && container->IsLoaded());
    container->Requeue(true);
    container->WaitUntilLoaded();
    ASSERT_TRUE(container->IsLoaded());
    EXPECT_EQ((std::vector<std::string>{"flag", "flag-skin"}), Names(container->GetMeshes()));
    EXPECT_EQ(1, container->GetModels().Size());
    EXPECT_EQ(1, container->GetAnimations().Size());
    EXPECT_EQ(container->FindMesh("flag"), rig.Manager().GetAsset("flag"));
    EXPECT_FALSE(Has(rig.Names(), "flag_"));
}

} // namespace
} // namespace KV50
