// Collada visual scenes and node hierarchies: skeleton roots (the lowest common ancestor of the
// nodes the instances name), bones in pre-order with their parents, joint names and matrices,
// bound materials, which scenes give models, and the laziness of the material libraries; an
// exporter-style rig read end to end.

#include "model3d/mesh.h"
#include "model3d/model.h"
#include "model3d/skeleton.h"
#include "model3d/skin_mesh.h"
#include "render/effect_3d.h"
#include "support/dae_import.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::DaeDocument;
using Test::DaeFloatSource;
using Test::ReadTestData;
using Test::TDaeImport;

struct TBoneRow
{
    std::string name;
    std::string nodeId;
    int32_t parent;
};

std::vector<TBoneRow> Rows(const TSkeleton& skeleton)
{
    std::vector<TBoneRow> rows;
    for (const TBone& bone : skeleton.GetBones())
        rows.push_back({bone.GetName().CStr(), bone.GetNodeId().CStr(), bone.GetParent()});
    return rows;
}

bool operator==(const TBoneRow& a, const TBoneRow& b)
{
    return a.name == b.name && a.nodeId == b.nodeId && a.parent == b.parent;
}

void PrintTo(const TBoneRow& row, std::ostream* out)
{
    *out << row.name << "/" << row.nodeId << "/" << row.parent;
}

const std::string kHierarchy = R"(
    <node id="Hips" sid="hips"><matrix>1 0 0 0 0 1 0 2 0 0 1 0 0 0 0 1</matrix>
      <node id="Spine" sid="spine">
        <node id="Chest" sid="chest"><node id="LeftHand" sid="lh"/><node id="RightHand" sid="rh"/></node>
      </node>
      <node sid="helper"><node id="Lost" sid="lost"/></node>
      <node id="Leg"/>
    </node>
    <node id="Prop" sid="prop"/>)";

TEST(DaeScenesTest, TheSkeletonRootIsTheLowestCommonAncestorOfTheNamedNodes)
{
    const struct
    {
        std::vector<std::string> named;
        std::string root;
    } cases[] = {
        {{"Hips", "Spine"}, "Hips"},
        {{"Spine", "Hips"}, "Hips"},
        {{"LeftHand", "RightHand"}, "Chest"},
        {{"LeftHand", "Leg"}, "Hips"},
        {{"Spine"}, "Spine"},
        {{"LeftHand", "RightHand", "Spine"}, "Spine"},
        // Nodes outside the scene, or under different top-level nodes: the first one named stays.
        {{"Nowhere", "Elsewhere"}, "Nowhere"},
        {{"Leg", "Prop"}, "Leg"},
    };
    for (const auto& c : cases)
    {
        std::string skeletons;
        for (const std::string& node : c.named)
            skeletons += "<skeleton>#" + node + "</skeleton>";
        TDaeImport import(
            DaeDocument("<library_visual_scenes><visual_scene id=\"S\">" + kHierarchy +
                        "<node id=\"user\"><instance_controller url=\"#none\">" + skeletons +
                        "</instance_controller></node></visual_scene></library_visual_scenes>"));
        const TiXmlElement* scene = import.Root()->FirstChildElement()->FirstChildElement();
        str root;
        for (const TiXmlElement* node = scene->FirstChildElement("node"); node != nullptr;
             node = node->NextSiblingElement("node"))
            import->FindSkeletonRoot(node, root, scene);
        EXPECT_EQ(str(c.root.c_str()), root) << c.named.front();
    }
}

TEST(DaeScenesTest, SkeletonsHoldTheNodesBelowTheRootInPreOrder)
{
    TDaeImport import(
        DaeDocument("<library_visual_scenes><visual_scene id=\"First\">" + kHierarchy +
                    "</visual_scene><visual_scene id=\"Second\"><node id=\"Spine\" sid=\"other\"/>"
                    "</visual_scene></library_visual_scenes>"));
    std::shared_ptr<TSkeleton> hips;
    ASSERT_TRUE(import->GetSkeleton(hips, "Hips"));
    ASSERT_TRUE(hips);
    EXPECT_EQ(str("hips"), hips->GetName());
    // The node without id is left out with everything below it; a node without sid is no bone.
    EXPECT_EQ((std::vector<TBoneRow>{{"hips", "Hips", -1},
                                     {"spine", "Spine", 0},
                                     {"chest", "Chest", 1},
                                     {"lh", "LeftHand", 2},
                                     {"rh", "RightHand", 2},
                                     {"NOT_A_BONE", "Leg", 0}}),
              Rows(*hips));
    EXPECT_FLOAT_EQ(2.0f, hips->GetBones()[0].GetBindMatrix().m[1][3]);
    EXPECT_EQ(TMat4(), hips->GetBones()[1].GetBindMatrix());

    // Built once per root.
    std::shared_ptr<TSkeleton> again;
    EXPECT_TRUE(import->GetSkeleton(again, "Hips"));
    EXPECT_EQ(hips, again);
    // The first scene holding the id wins.
    std::shared_ptr<TSkeleton> spine;
    EXPECT_TRUE(import->GetSkeleton(spine, "Spine"));
    ASSERT_TRUE(spine);
    EXPECT_EQ(str("spine"), spine->GetName());
    EXPECT_EQ(4u, spine->GetBones().size());
    // A visual scene of that id is the root itself.
    std::shared_ptr<TSkeleton> scene;
    EXPECT_TRUE(import->GetSkeleton(scene, "Second"));
    ASSERT_TRUE(scene);
    EXPECT_EQ((std::vector<TBoneRow>{{"NOT_A_BONE", "Second", -1}, {"other", "Spine", 0}}), Rows(*scene));
    // No such node: no skeleton, and no failure.
    std::shared_ptr<TSkeleton> none;
    EXPECT_TRUE(import->GetSkeleton(none, "Nowhere"));
    EXPECT_FALSE(none);
}

// One geometry of two primitives (materials mat1 and mat2) and the effects Red, Blue and mat2.
std::string Materials(const std::string& scenes)
{
    const std::string effect = "<profile_COMMON><technique><lambert><diffuse><color>1 0 0 1</color></diffuse>"
                               "</lambert></technique></profile_COMMON>";
    return DaeDocument("<library_effects><effect id=\"red-fx\">" + effect + "</effect><effect id=\"mat2\">" +
                       effect +
                       "</effect></library_effects><library_materials><material id=\"Red\"><instance_effect "
                       "url=\"#red-fx\"/>"
                       "</material></library_materials><library_geometries><geometry id=\"g\"><mesh>" +
                       DaeFloatSource("p", "0 0 0 1 0 0 0 1 0", 3, 3) +
                       R"(<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
           <triangles count="1" material="mat1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
           <triangles count="1" material="mat2"><input semantic="VERTEX" source="#v" offset="0"/><p>2 1 0</p></triangles>
           </mesh></geometry></library_geometries>)" +
                       scenes);
}

TEST(DaeScenesTest, InstancesBindMaterialsAndEveryInstantiatedSceneGivesOneModel)
{
    const std::string bound = R"(<bind_material><technique_common>
        <instance_material symbol="mat1" target="#Red"/></technique_common></bind_material>)";
    TDaeImport import(Materials(
        "<library_visual_scenes><visual_scene id=\"Shown\"><node id=\"n\"><instance_geometry url=\"#g\">" +
        bound +
        "</instance_geometry></node></visual_scene><visual_scene id=\"Hidden\"><node id=\"m\">"
        "<instance_geometry url=\"#g\"/></node></visual_scene></library_visual_scenes>"
        "<scene><instance_visual_scene url=\"#Shown\"/></scene>"));
    EXPECT_TRUE(import->Succeeded());
    EXPECT_TRUE(import->MaterialsRead());
    const auto& entries = import->GetSceneEntries().at("Shown");
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(str("Red"), entries[0].material);
    EXPECT_EQ(str("mat2"), entries[1].material);
    EXPECT_EQ(str("n"), entries[0].nodeId);
    EXPECT_EQ(str("n"), entries[1].nodeId);
    EXPECT_EQ(str("m"), import->GetSceneEntries().at("Hidden")[0].nodeId);

    // Only the scene a "scene" element names gives a model, named after it, without a skeleton.
    ASSERT_EQ(1, import->GetModels().Size());
    auto model = std::dynamic_pointer_cast<TSkinnedModel>(import->GetModels().Front());
    ASSERT_TRUE(model);
    EXPECT_EQ(str("Shown"), model->GetName());
    EXPECT_FALSE(model->GetSkeleton());
    ASSERT_EQ(2, model->GetMeshList().Size());
    const auto& effects = import->GetEffects();
    EXPECT_EQ(effects.at("red-fx"), model->GetMeshList().Front().effect);
    EXPECT_EQ(effects.at("mat2"), model->GetMeshList().Back().effect);
    EXPECT_EQ(str("n"), model->GetMeshList().Back().nodeId);
}

TEST(DaeScenesTest, ScenesWithoutMeshesReadNoMaterialsAndGiveNoModel)
{
    const struct
    {
        const char* name;
        std::string scenes;
    } cases[] = {
        {"an unknown geometry",
         "<library_visual_scenes><visual_scene id=\"S\"><node id=\"n\"><instance_geometry "
         "url=\"#nothing\"/></node></visual_scene></library_visual_scenes>"
         "<scene><instance_visual_scene url=\"#S\"/></scene>"},
        // Without a skeleton element, a controller instance looks among the geometries.
        {"a controller instance without skeleton",
         "<library_visual_scenes><visual_scene id=\"S\"><node id=\"n\"><instance_controller url=\"#skin\"/>"
         "</node></visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#S\"/></scene>"},
        {"a scene naming no visual scene", "<scene/>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TDaeImport import(Materials(c.scenes));
        EXPECT_TRUE(import->Succeeded());
        EXPECT_FALSE(import->MaterialsRead());
        EXPECT_TRUE(import->GetModels().IsEmpty());
    }
    TDaeImport byGeometry(
        Materials("<library_visual_scenes><visual_scene id=\"S\"><node id=\"n\">"
                  "<instance_controller url=\"#g\"/></node></visual_scene>"
                  "</library_visual_scenes><scene><instance_visual_scene url=\"#S\"/></scene>"));
    ASSERT_EQ(1, byGeometry->GetModels().Size());
    EXPECT_EQ(2, byGeometry->GetModels().Front()->GetMeshList().Size());
}

// Centimetres, a skeleton named below its root, WEIGHT listed before JOINT, a node without sid and
// one without id: the exporter's rig as the importer sees it.
TEST(DaeScenesTest, AnExporterStyleRigReadsEndToEnd)
{
    TDaeImport import(ReadTestData("collada/exporter.dae"), "models/rig");
    EXPECT_TRUE(import->Succeeded());
    EXPECT_FLOAT_EQ(0.01f, import->GetUnitScale());
    ASSERT_EQ(1, import->GetModels().Size());
    auto model = std::dynamic_pointer_cast<TSkinnedModel>(import->GetModels().Front());
    ASSERT_TRUE(model);
    EXPECT_EQ(str("Rig"), model->GetName());
    ASSERT_TRUE(model->GetSkeleton());
    // The instance names Head and Leg: the root is their common ancestor.
    EXPECT_EQ((std::vector<TBoneRow>{
                  {"hips", "Hips", -1}, {"spine", "Spine", 0}, {"NOT_A_BONE", "Head", 1}, {"leg", "Leg", 0}}),
              Rows(*model->GetSkeleton()));
    EXPECT_FLOAT_EQ(0.5f, model->GetSkeleton()->GetBones()[1].GetBindMatrix().m[2][3]);
    EXPECT_FLOAT_EQ(0.2f, model->GetSkeleton()->GetBones()[3].GetBindMatrix().m[0][3]);

    // Both primitives skinned; the bound one takes the material's effect, the other has none.
    ASSERT_EQ(2, model->GetMeshList().Size());
    const TModel::TModelMeshData& skin = model->GetMeshList().Front();
    EXPECT_EQ(str("BodyNode"), skin.nodeId);
    EXPECT_EQ(import->GetEffects().at("skin-fx"), skin.effect);
    EXPECT_FALSE(model->GetMeshList().Back().effect);
    ASSERT_TRUE(skin.mesh->IsKindOf(TSkinMesh::ClassId()));
    const TSkinMesh& skinned = static_cast<const TSkinMesh&>(*skin.mesh);
    // Offsets decide: the joint comes first in each pair, the weight second. Position 2 is pulled
    // by spine (0.75) and hips (0.25).
    const TSkinWeights& third = skinned.GetWeights()[2];
    EXPECT_EQ(1, third.bones[0]);
    EXPECT_EQ(0, third.bones[1]);
    EXPECT_FLOAT_EQ(0.75f, third.weights[0]);
    EXPECT_FLOAT_EQ(0.25f, third.weights[1]);
    // The spine's inverse bind, 50 cm down, after the bind shape's 10 cm up: 0.4 m down.
    EXPECT_NEAR(-0.4f, skinned.GetBoneMatrices()[1].inverseBind.m[2][3], 1e-6f);
    ASSERT_EQ(1, import->GetAnimations().Size());
}

} // namespace
} // namespace KV50
