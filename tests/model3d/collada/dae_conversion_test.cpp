// Collada documents converted into model files as tools/dae2k3d converts them: each skinned fixture
// and its conversion, loaded by name, draw the same calls with the same vertices in every pose, and
// every mesh of the file has a name of its own that skins and model entries use. (Model files keep
// colours in 8 bits a channel: the fixtures' colours are ones that survive it.)

#include "model3d/animation_layer.h"
#include "model3d/container_file.h"
#include "model3d/model.h"
#include "render/effect_3d.h"
#include "render/renderer.h"
#include "support/k3d_loading.h"
#include "support/test_data.h"
#include "tools/support/k3d_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::ReadTestData;
using Test::TK3dLoading;

struct TDrawn
{
    std::vector<std::string> calls;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

class DaeConversionTest : public testing::Test
{
protected:
    std::shared_ptr<TContainerFile> Load(const std::string& name, const std::string& bytes)
    {
        rig.SetFile(name, bytes);
        auto container = TAsset::AsKind<TContainerFile>(rig.Manager().LoadAsset(name.c_str(), true));
        EXPECT_TRUE(container && container->IsLoaded()) << name;
        return container;
    }

    // The first model posed by the first animation at the time, drawn into a fresh record.
    TDrawn Draw(TContainerFile& container, float time)
    {
        TRenderer* renderer = rig.Renderer();
        EXPECT_TRUE(renderer->BeginDraw());
        EXPECT_TRUE(renderer->Begin3d());
        renderer->SetEffect(effect);
        rig.Device().ClearCalls();
        TQwLinkList<std::shared_ptr<TAnimationLayer>> layers;
        layers.PushBack(std::make_shared<TFixedTimeLayer>(container.GetAnimations().Front(), time));
        const std::shared_ptr<TModel> model = container.GetModels().Front();
        model->Draw(model->GetMeshList(), layers, TMat4());
        TDrawn drawn{rig.Device().CallTexts(), rig.Device().LastDrawVertices(),
                     rig.Device().LastDrawIndices()};
        renderer->End3d();
        renderer->EndDraw();
        return drawn;
    }

    TK3dLoading rig;
    std::shared_ptr<TEffect> effect = std::make_shared<T3dEffect>();
};

TEST_F(DaeConversionTest, AConvertedSkinnedDocumentDrawsAsTheDocumentDoes)
{
    const struct
    {
        const char* fixture;
        std::vector<std::string> meshes;
        std::vector<std::string> skins;
    } cases[] = {
        {"skinned_quad.dae", {"flag"}, {"flag-skin"}},
        {"exporter.dae", {"body", "body_"}, {"body-skin", "body-skin_"}},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        const std::string stem = "models/fixture_" + std::to_string(index++);
        auto document = Load(stem + ".dae", ReadTestData(std::string("collada/") + c.fixture));
        ASSERT_TRUE(document);
        const KvProtoBuf::K3dFile file = ContainerToK3dFile(*document);

        std::vector<std::string> meshes, skins;
        for (const KvProtoBuf::Mesh& mesh : file.meshes())
            meshes.push_back(mesh.name());
        for (const KvProtoBuf::Skin& skin : file.skins())
        {
            skins.push_back(skin.name());
            // The base mesh inside is the plain mesh of the same name.
            EXPECT_EQ(meshes[skins.size() - 1], skin.mesh().name());
        }
        EXPECT_EQ(c.meshes, meshes);
        EXPECT_EQ(c.skins, skins);
        ASSERT_EQ(1, file.models_size());
        for (int i = 0; i < file.models(0).meshes_size(); ++i)
            EXPECT_EQ(c.skins[size_t(i)], file.models(0).meshes(i).mesh_name());

        auto converted = Load(stem + "_converted.k3d", file.SerializeAsString());
        ASSERT_TRUE(converted);
        ASSERT_EQ(1, converted->GetModels().Size());
        ASSERT_EQ(1, converted->GetAnimations().Size());
        const float duration = document->GetAnimations().Front()->GetDuration();
        EXPECT_FLOAT_EQ(duration, converted->GetAnimations().Front()->GetDuration());
        // The device keeps the states it was given: both draw once first, so that each draw below
        // starts from the states the other left.
        Draw(*document, 0.0f);
        Draw(*converted, 0.0f);
        for (float time : {0.0f, duration * 0.5f, duration})
        {
            SCOPED_TRACE(time);
            const TDrawn original = Draw(*document, time);
            const TDrawn copy = Draw(*converted, time);
            ASSERT_FALSE(original.vertices.empty());
            EXPECT_EQ(original.calls, copy.calls);
            EXPECT_EQ(original.vertices, copy.vertices);
            EXPECT_EQ(original.indices, copy.indices);
        }
    }
}

} // namespace
} // namespace KV50
