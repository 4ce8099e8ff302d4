// Container files through the asset manager: a ".k3d" name loads into a container whose lists keep
// the loader's order, whose finders keep their priority and whose objects are published under
// "<base><<name>>"; part requests; the factory's roads; base names and publishing; damaged and
// missing files; loading again.

#include "model3d/container_file.h"

#include "core/loader.h"
#include "model3d/camera.h"
#include "model3d/k3d_file.h"
#include "model3d/mesh.h"
#include "model3d/model.h"
#include "model3d/schema/k3dfile.pb.h"
#include "model3d/skeletal_animation.h"
#include "model3d/skin_mesh.h"
#include "render/device_test_support.h"
#include "support/k3d_fixtures.h"
#include "support/k3d_loading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::LoadAsTheLoaderDoes;
using Test::RobotK3dFile;
using Test::TK3dLoading;

template <typename List> std::vector<std::string> NamesOf(const List& list)
{
    std::vector<std::string> names;
    for (const auto& object : list.Items())
        names.push_back(object->GetName().CStr());
    return names;
}

KvProtoBuf::Mesh* AddMesh(KvProtoBuf::K3dFile& file, const char* name)
{
    KvProtoBuf::Mesh* mesh = file.add_meshes();
    mesh->set_name(name);
    for (int i = 0; i < 3; ++i)
    {
        KvProtoBuf::Vertex* vertex = mesh->add_vertices();
        vertex->mutable_position()->set_x(float(i & 1));
        vertex->mutable_position()->set_y(float(i >> 1));
        vertex->mutable_position()->set_z(0);
        mesh->add_indices(uint32_t(i));
    }
    return mesh;
}

KvProtoBuf::Skin* AddSkin(KvProtoBuf::K3dFile& file, const char* name, const char* meshName)
{
    KvProtoBuf::Skin* skin = file.add_skins();
    skin->set_name(name);
    *skin->mutable_mesh() = *AddMesh(file, meshName);
    file.mutable_meshes()->RemoveLast();
    return skin;
}

class ContainerFileTest : public testing::Test
{
protected:
    std::shared_ptr<TContainerFile> Load(const std::string& name, bool wait = true)
    {
        return TAsset::AsKind<TContainerFile>(rig.Manager().LoadAsset(name.c_str(), wait));
    }

    test::TLogCatcher log;
    TK3dLoading rig;
};

TEST_F(ContainerFileTest, LoadAssetOfAModelFileAnswersTheLoadedContainer)
{
    rig.SetFile("models/robot.k3d", RobotK3dFile().SerializeAsString());
    std::shared_ptr<TContainerFile> container = Load("models/robot.k3d");
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->IsLoaded());
    EXPECT_STREQ("TK3dFile", container->GetClassName());
    for (const void* token :
         {TK3dFile::ClassId(), TContainerFileImpl::ClassId(), TContainerFile::ClassId(), TAsset::ClassId()})
        EXPECT_TRUE(container->IsKindOf(token));
    EXPECT_FALSE(container->IsKindOf(TMesh::ClassId()));
    EXPECT_EQ(str("models/robot.k3d"), container->GetFileName());

    EXPECT_EQ(std::vector<std::string>{"wave"}, NamesOf(container->GetAnimations()));
    EXPECT_EQ(std::vector<std::string>{"front"}, NamesOf(container->GetCameras()));
    // Plain meshes first, then the skins.
    EXPECT_EQ((std::vector<std::string>{"body", "glow", "arm"}), NamesOf(container->GetMeshes()));
    EXPECT_TRUE(container->GetMeshes().Back()->IsKindOf(TSkinMesh::ClassId()));
    EXPECT_EQ(std::vector<std::string>{"robot"}, NamesOf(container->GetModels()));
    const std::shared_ptr<TModel> robot = container->GetModels().Front();
    EXPECT_STREQ("TSkinnedModel", robot->GetClassName());
    EXPECT_EQ(3, robot->GetMeshList().Size());

    // Every object but the camera is published under the base name; the container under its name
    // and, as every asset the manager loads, its alias without the extension.
    EXPECT_EQ((std::vector<std::string>{"models/robot", "models/robot.k3d", "models/robot<arm>",
                                        "models/robot<arm_base>", "models/robot<body>", "models/robot<glow>",
                                        "models/robot<robot>", "models/robot<wave>"}),
              rig.Names());
    EXPECT_EQ(container->FindMesh("body"), rig.Manager().GetAsset("models/robot<body>"));
    EXPECT_EQ(robot, rig.Manager().GetAsset("models/robot<robot>"));
    EXPECT_EQ(container->GetAnimations().Front(), rig.Manager().GetAsset("models/robot<wave>"));
    // Options of the request stay out of the file name: the same container answers.
    EXPECT_EQ(container, Load("models/robot.k3d?slow"));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ContainerFileTest, PartRequestsAnswerThePartNotTheContainer)
{
    rig.SetFile("models/robot.k3d", RobotK3dFile().SerializeAsString());
    // Held while still loading: the registry keeps no container alive, and one nobody holds may go
    // as soon as its load is done (a later request would then load a new one).
    std::shared_ptr<TContainerFile> container = Load("models/robot.k3d", false);
    ASSERT_TRUE(container);
    // Without waiting: the part's lookup waits for the load itself.
    TAssetPtr body = rig.Manager().LoadAsset("models/robot<body>");
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->IsKindOf(TMesh::ClassId()));
    EXPECT_TRUE(container->IsLoaded());
    EXPECT_EQ(Load("models/robot.k3d"), container);
    EXPECT_EQ(container->FindMesh("body"), body);

    // The camera, published nowhere, is reached the same way and then stands under the request.
    TAssetPtr front = rig.Manager().LoadAsset("models/robot.k3d<front>");
    EXPECT_EQ(container->FindCamera("front"), front);
    EXPECT_EQ(front, rig.Manager().GetAsset("models/robot.k3d<front>"));
    EXPECT_FALSE(rig.Manager().LoadAsset("models/robot.k3d<nothing>"));
    EXPECT_EQ(container, rig.Manager().GetAsset("models/robot.k3d"));
}

TEST_F(ContainerFileTest, FindersTakeTheFirstExactNameAndAssetsAskCamerasFirst)
{
    KvProtoBuf::K3dFile file;
    file.add_cameras()->set_name("twin");
    AddMesh(file, "twin");
    AddMesh(file, "dup");
    AddMesh(file, "dup")->add_indices(0);
    // Its inner mesh shares a plain mesh's name and, published later, takes the key.
    AddSkin(file, "skin", "dup");
    // Its inner mesh has the skin's own name: the skin, published after it, keeps the key.
    AddSkin(file, "self", "self");
    rig.SetFile("models/finds.k3d", file.SerializeAsString());
    std::shared_ptr<TContainerFile> container = Load("models/finds.k3d");
    ASSERT_TRUE(container);
    ASSERT_TRUE(container->IsLoaded());

    EXPECT_EQ(container->FindCamera("twin"), container->FindAsset("twin"));
    EXPECT_TRUE(container->FindMesh("twin"));
    EXPECT_FALSE(container->FindMesh("TWIN"));
    EXPECT_FALSE(container->FindAsset("nothing"));
    // The finders take the first of the list, the manager's key the last published.
    const std::vector<std::shared_ptr<TMesh>> meshes(container->GetMeshes().Items().begin(),
                                                     container->GetMeshes().Items().end());
    ASSERT_EQ(5u, meshes.size());
    EXPECT_EQ(meshes[1], container->FindMesh("dup"));
    EXPECT_EQ(4u, meshes[2]->GetIndexCount());
    TAssetPtr dupKey = rig.Manager().GetAsset("models/finds<dup>");
    ASSERT_TRUE(dupKey);
    EXPECT_NE(meshes[2], dupKey);
    EXPECT_EQ(std::static_pointer_cast<TSkinMesh>(meshes[3])->GetBaseMesh(), dupKey);
    EXPECT_EQ(meshes[4], rig.Manager().GetAsset("models/finds<self>"));
    EXPECT_FALSE(rig.Manager().GetAsset("models/finds<twin>")->IsKindOf(TCamera::ClassId()));
}

TEST_F(ContainerFileTest, FilesThatCannotBeReadFailWithEmptyListsAndALine)
{
    KvProtoBuf::K3dFile unnamedCamera = RobotK3dFile();
    unnamedCamera.mutable_cameras(0)->clear_name();
    struct Case
    {
        const char* what;
        const char* name;
        bool exists;
        std::string content;
        std::string line;
    };
    const std::string damaged = "K3D file models/bad.k3d cannot be read: it is damaged or incomplete";
    const Case cases[] = {
        {"missing", "models/none.k3d", false, "", "K3D file models/none.k3d cannot be opened"},
        {"one byte of garbage after a good file", "models/bad.k3d", true,
         RobotK3dFile().SerializeAsString() + "\xff", damaged},
        {"a camera without its name", "models/bad.k3d", true, unnamedCamera.SerializePartialAsString(),
         damaged},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        if (test.exists) rig.SetFile(test.name, test.content);
        // Created directly: the asset manager would not make a container for a file it cannot find.
        auto container = TAsset::AsKind<TContainerFile>(TContainerFile::Create(test.name, true));
        ASSERT_TRUE(container);
        EXPECT_TRUE(container->IsFailed());
        EXPECT_TRUE(container->GetCameras().IsEmpty());
        EXPECT_TRUE(container->GetMeshes().IsEmpty());
        EXPECT_TRUE(container->GetModels().IsEmpty());
        EXPECT_TRUE(container->GetAnimations().IsEmpty());
        EXPECT_FALSE(container->FindAsset("body"));
        const std::vector<std::string> lines = log.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(test.line, lines.back());
        rig.Manager().RemoveAsset(test.name);
        if (test.exists) rig.RemoveFile(test.name);
    }
    EXPECT_FALSE(rig.Manager().GetAsset("models/bad<body>"));
}

TEST_F(ContainerFileTest, FilesWithNothingToBuildStillLoad)
{
    // An empty file is an empty message; a model without skeleton builds nothing.
    KvProtoBuf::K3dFile withoutSkeleton;
    AddMesh(withoutSkeleton, "body");
    withoutSkeleton.add_models()->set_name("statue");
    withoutSkeleton.mutable_models(0)->add_meshes()->set_mesh_name("body");
    struct Case
    {
        const char* name;
        std::string bytes;
        size_t meshes;
    };
    const Case cases[] = {
        {"models/empty.k3d", "", 0},
        {"models/statue.k3d", withoutSkeleton.SerializeAsString(), 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        rig.SetFile(test.name, test.bytes);
        std::shared_ptr<TContainerFile> container = Load(test.name);
        ASSERT_TRUE(container);
        EXPECT_TRUE(container->IsLoaded());
        EXPECT_EQ(test.meshes, size_t(container->GetMeshes().Size()));
        EXPECT_TRUE(container->GetModels().IsEmpty());
        EXPECT_TRUE(container->GetCameras().IsEmpty());
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ContainerFileTest, TheFactoryKnowsModelFilesByTheirExactExtension)
{
    rig.SetFile("models/robot.k3d", RobotK3dFile().SerializeAsString());
    TAssetPtr byPath = TContainerFile::Create("models/robot.k3d", true);
    ASSERT_TRUE(byPath);
    // Registered: answered as it is, nothing made.
    EXPECT_EQ(byPath, TContainerFile::Create("models/robot.k3d", false));
    // A name without the extension is loaded by the manager and registered under that name too.
    EXPECT_EQ(byPath, TContainerFile::Create("models/robot", true));
    EXPECT_EQ(byPath, rig.Manager().GetAsset("models/robot"));
    // Extensions are told apart case-sensitively: capitals take the manager's road, which has no
    // creator for them.
    EXPECT_FALSE(TContainerFile::Create("models/robot.K3D", true));
    // Something that loads but is no container is not answered.
    rig.SetFile("models/plain.txt", "text");
    RegisterAssetCreator("txt", [](const str& path, bool) { return std::make_shared<TCameraImpl>(path); });
    EXPECT_FALSE(TContainerFile::Create("models/plain.txt", true));
    UnregisterAssetCreator("txt");
}

TEST_F(ContainerFileTest, BaseNamesLoseOptionsPartsAndTheModelExtensions)
{
    const std::pair<const char*, const char*> cases[] = {
        {"models/robot.k3d", "models/robot"},
        {"a/b.dae", "a/b"},
        {"a/b.k3d.dae", "a/b"},
        {"a/b", "a/b"},
        {"a/b.k3d?slow", "a/b"},
        {"a/b.k3d<c>", "a/b"},
        {"a/b.dae.k3d", "a/b.dae"},
        {"a/b.K3D", "a/b.K3D"},
        {"", ""},
    };
    for (const auto& [file, base] : cases)
        EXPECT_EQ(str(base), TK3dFile(file).GetBaseName()) << file;
}

// A container filled by hand.
class TFilledContainer : public TContainerFileImpl
{
public:
    const str& GetFileName() const override { return mName; }
    bool Load() override { return true; }

    str mName = "models/hand.k3d?opt";
    using TContainerFileImpl::mCameras;
    using TContainerFileImpl::mMeshes;
};

std::shared_ptr<TMesh> Triangle(const char* name)
{
    auto vertices = std::make_unique<TNormalVertex[]>(3);
    return std::make_shared<TMeshImpl>(name, std::move(vertices), 3, std::vector<uint16_t>{0, 1, 2},
                                       kPrimTriangleList);
}

TEST_F(ContainerFileTest, PublishingRegistersEveryObjectTheLaterOneOfANameWinning)
{
    auto container = std::make_shared<TFilledContainer>();
    container->SetLoadState(kAssetLoaded);
    auto first = Triangle("mesh");
    auto second = Triangle("mesh");
    auto camera = std::make_shared<TCameraImpl>("eye");
    container->mMeshes.PushBack(first);
    container->mMeshes.PushBack(second);
    container->mCameras.PushBack(camera);
    container->PublishAssets();
    EXPECT_EQ((std::vector<std::string>{"models/hand<eye>", "models/hand<mesh>"}), rig.Names());
    EXPECT_EQ(second, rig.Manager().GetAsset("models/hand<mesh>"));
    EXPECT_EQ(camera, rig.Manager().GetAsset("models/hand<eye>"));
    EXPECT_EQ(first, container->FindMesh("mesh"));
    EXPECT_STREQ("TContainerFileImpl", container->GetClassName());
    EXPECT_FALSE(container->IsKindOf(TK3dFile::ClassId()));

    // The manager's entries do not keep the objects: they go with the container.
    container.reset();
    first.reset();
    second.reset();
    camera.reset();
    EXPECT_FALSE(rig.Manager().GetAsset("models/hand<mesh>"));
}

TEST_F(ContainerFileTest, LoadingAgainStartsFromEmptyLists)
{
    rig.SetFile("models/robot.k3d", RobotK3dFile().SerializeAsString());
    auto container = std::make_shared<TK3dFile>("models/robot.k3d");
    ASSERT_TRUE(LoadAsTheLoaderDoes(*container));
    const std::shared_ptr<TMesh> body = container->FindMesh("body");

    // Loaded: answered at once, the file not read again.
    rig.RemoveFile("models/robot.k3d");
    EXPECT_TRUE(container->Load());
    EXPECT_EQ(body, container->FindMesh("body"));
    rig.SetFile("models/robot.k3d", RobotK3dFile().SerializeAsString());

    // Pending again, as after an interrupt or a requeue: built afresh, each list single.
    container->SetLoadState(kAssetPending);
    ASSERT_TRUE(LoadAsTheLoaderDoes(*container));
    EXPECT_EQ((std::vector<std::string>{"body", "glow", "arm"}), NamesOf(container->GetMeshes()));
    EXPECT_EQ(1, container->GetCameras().Size());
    EXPECT_EQ(1, container->GetModels().Size());
    EXPECT_EQ(1, container->GetAnimations().Size());
    EXPECT_NE(body, container->FindMesh("body"));
    EXPECT_EQ(container->FindMesh("body"), rig.Manager().GetAsset("models/robot<body>"));
}

} // namespace
} // namespace KV50
