// Containers and the loader thread (also run under ThreadSanitizer): a container that is still
// pending after its getters waited answers empty lists, never the ones its loader is filling; an
// interrupt or a requeue while the loader reads the file leaves every list single.

#include "model3d/container_file.h"

#include "core/loader.h"
#include "model3d/k3d_file.h"
#include "model3d/mesh.h"
#include "model3d/schema/k3dfile.pb.h"
#include "support/k3d_fixtures.h"
#include "support/k3d_loading.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace KV50
{
namespace
{

using Test::RobotK3dFile;
using Test::TK3dLoading;

// The robot with many more meshes, so that its load takes a while.
std::string BusyFile(int extraMeshes)
{
    KvProtoBuf::K3dFile file = RobotK3dFile();
    for (int i = 0; i < extraMeshes; ++i)
    {
        KvProtoBuf::Mesh* mesh = file.add_meshes();
        *mesh = file.meshes(0);
        mesh->set_name("extra_" + std::to_string(i));
    }
    return file.SerializeAsString();
}

void ExpectEmpty(TContainerFile& container)
{
    EXPECT_TRUE(container.GetCameras().IsEmpty());
    EXPECT_TRUE(container.GetMeshes().IsEmpty());
    EXPECT_TRUE(container.GetModels().IsEmpty());
    EXPECT_TRUE(container.GetAnimations().IsEmpty());
    EXPECT_FALSE(container.FindAsset("body"));
}

TEST(ContainerLoadingTest, APendingContainerAnswersEmptyListsNeverHalfFilledOnes)
{
    // No device yet: waits give up at once and the loader works on in the background.
    TK3dLoading rig(false);
    rig.SetFile("models/robot.k3d", RobotK3dFile().SerializeAsString());

    // Held by a suspended loader, it stays pending whatever the getters do.
    rig.Loader().Suspend();
    auto held = TAsset::AsKind<TContainerFile>(TContainerFile::Create("models/robot.k3d", false));
    ASSERT_TRUE(held);
    ExpectEmpty(*held);
    EXPECT_FALSE(rig.Manager().LoadAsset("models/robot.k3d<body>"));
    EXPECT_TRUE(held->IsPending());
    rig.Loader().Resume();

    // While the loader fills them, the getters answer empty lists or, once loaded, complete ones.
    constexpr int kExtra = 60;
    constexpr int kContainers = 6;
    for (int c = 0; c < kContainers; ++c)
    {
        const std::string name = "models/busy_" + std::to_string(c) + ".k3d";
        rig.SetFile(name, BusyFile(kExtra));
        auto container = TAsset::AsKind<TContainerFile>(TContainerFile::Create(name.c_str(), false));
        ASSERT_TRUE(container);
        int emptyAnswers = 0;
        for (;;)
        {
            const bool wasLoaded = container->IsLoaded();
            const int meshes = container->GetMeshes().Size();
            if (meshes == 0)
            {
                ASSERT_FALSE(wasLoaded);
                ++emptyAnswers;
                std::this_thread::yield();
                continue;
            }
            ASSERT_EQ(kExtra + 3, meshes);
            ASSERT_EQ(1, container->GetModels().Size());
            break;
        }
        (void)emptyAnswers;
    }
    // The held one loaded meanwhile.
    EXPECT_EQ(3, held->GetMeshes().Size());
}

// Loads only once the test opens its gate, and says when it got there.
class TGatedK3dFile : public TK3dFile
{
public:
    using TK3dFile::TK3dFile;

    bool Load() override
    {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            ++mLoads;
            mChanged.notify_all();
            mChanged.wait(lock, [this] { return mOpen; });
        }
        return TK3dFile::Load();
    }

    void WaitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] { return mLoads > 0; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    int Loads()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLoads;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mLoads = 0;
    bool mOpen = false;
};

TEST(ContainerLoadingTest, InterruptsAndRequeuesDuringTheLoadLeaveEveryListSingle)
{
    struct Case
    {
        const char* what;
        bool interrupt;
        bool requeue;
    };
    const Case cases[] = {
        {"interrupt", true, false},
        {"requeue", false, true},
        {"both", true, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        TK3dLoading rig;
        rig.SetFile("models/robot.k3d", RobotK3dFile().SerializeAsString());
        TLoader& loader = rig.Loader();
        auto container = std::make_shared<TGatedK3dFile>("models/robot.k3d");
        rig.Manager().AddAsset("models/robot.k3d", container, false);
        container->Requeue(false);
        container->WaitUntilEntered();

        const uint64_t finished = loader.GetFinishedCount();
        if (test.requeue) container->Requeue(true);
        if (test.interrupt) loader.Interrupt();
        container->Open();
        // The interrupted load is over (and put back) before anything asks for the lists.
        while (loader.GetFinishedCount() == finished)
            loader.WaitForProgress(finished, 50);

        EXPECT_EQ(3, container->GetMeshes().Size());
        EXPECT_TRUE(container->IsLoaded());
        EXPECT_EQ(1, container->GetCameras().Size());
        EXPECT_EQ(1, container->GetModels().Size());
        EXPECT_EQ(1, container->GetAnimations().Size());
        if (test.interrupt) EXPECT_GE(container->Loads(), 2);
        EXPECT_EQ(container->FindMesh("body"), rig.Manager().GetAsset("models/robot<body>"));
    }
}

TEST(ContainerLoadingTest, ALoadedContainerQueuedAgainIsBuiltAfresh)
{
    TK3dLoading rig;
    rig.SetFile("models/robot.k3d", RobotK3dFile().SerializeAsString());
    auto container = TAsset::AsKind<TContainerFile>(rig.Manager().LoadAsset("models/robot.k3d", true));
    ASSERT_TRUE(container);
    const std::shared_ptr<TMesh> body = container->FindMesh("body");
    ASSERT_TRUE(body);

    container->Requeue(true);
    EXPECT_EQ(3, container->GetMeshes().Size());
    EXPECT_NE(body, container->FindMesh("body"));
    // Creating it again does not queue a loaded container.
    EXPECT_EQ(container, TContainerFile::Create("models/robot.k3d", false));
    EXPECT_TRUE(container->IsLoaded());
}

} // namespace
} // namespace KV50
