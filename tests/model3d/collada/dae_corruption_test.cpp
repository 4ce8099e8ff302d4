// Damaged Collada documents: the fixtures cut short, bit-flipped and spliced with a fixed seed,
// loaded by name as the program loads them. Each load ends loaded or failed, never pending; what it
// built (a failed import keeps it) draws, poses and saves without a sanitizer finding. Also keeps
// the fuzz seeds equal to the fixtures.

#include "model3d/container_file.h"
#include "render/effect_3d.h"
#include "render/renderer.h"
#include "support/corrupter.h"
#include "support/k3d_exercise.h"
#include "support/k3d_loading.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::ExerciseContainer;
using Test::ListTestData;
using Test::ReadTestData;
using Test::TCorrupter;
using Test::TK3dLoading;

const char* const kFileName = "models/doc.dae";

std::vector<std::string> Fixtures()
{
    std::vector<std::string> fixtures;
    for (const std::string& path : ListTestData("collada", false))
        fixtures.push_back(ReadTestData("collada/" + std::filesystem::path(path).filename().string()));
    return fixtures;
}

TEST(DaeCorruptionTest, DamagedDocumentsEndLoadedOrFailedAndWhatTheyBuiltDrawsSafely)
{
    TK3dLoading rig;
    TRenderer* renderer = rig.Renderer();
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin3d());
    renderer->SetEffect(std::make_shared<T3dEffect>());
    // Numbers are what the readers size and index by: some become huge, negative or another.
    TCorrupter corrupter(Fixtures(), 20261213u, {"2000000000", "-1", "0", "65536", "-2147483648", "7"});
    int failed = 0;
    int builtAndFailed = 0;
    constexpr int kRounds = 1500;
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE(round);
        rig.SetFile(kFileName, corrupter.Next());
        auto container = TAsset::AsKind<TContainerFile>(rig.Manager().LoadAsset(kFileName, true));
        ASSERT_TRUE(container);
        ASSERT_FALSE(container->IsPending());
        if (container->IsFailed())
        {
            ++failed;
            builtAndFailed += container->GetMeshes().IsEmpty() ? 0 : 1;
        }
        ASSERT_TRUE(ExerciseContainer(*container));
        // The next round loads a container of its own; the device's record of calls is not needed.
        container.reset();
        rig.Device().ClearCalls();
        rig.Manager().RemoveAsset(kFileName);
        rig.Manager().RemoveAsset("models/doc");
    }
    renderer->End3d();
    renderer->EndDraw();
    // Every outcome is exercised: loaded, failed with nothing, failed with what was built.
    EXPECT_GT(failed, kRounds / 10);
    EXPECT_LT(failed, kRounds);
    EXPECT_GT(builtAndFailed, 0);
}

TEST(DaeCorruptionTest, FuzzSeedsAreTheFixtures)
{
    // Findings the fuzzer made may join them there.
    for (const std::string& path : ListTestData("collada", false))
    {
        const std::string name = std::filesystem::path(path).filename().string();
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadTestData("collada/" + name), ReadTestData("../fuzz/corpus/dae/" + name))
            << "copy tests/data/collada/" << name << " into tests/fuzz/corpus/dae/";
    }
}

} // namespace
} // namespace KV50
