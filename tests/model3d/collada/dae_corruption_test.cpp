// Damaged Collada documents: the fixtures cut short, bit-flipped and spliced with a fixed seed,
// loaded by name as the program loads them. Each load ends loaded or failed, never pending; what it
// built (a failed import keeps it) draws, poses and saves without a sanitizer finding. Also keeps
// the fuzz seeds equal to the fixtures.

#include "model3d/container_file.h"
#include "render/effect_3d.h"
#include "render/renderer.h"
#include "support/k3d_exercise.h"
#include "support/k3d_loading.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::ExerciseContainer;
using Test::ListTestData;
using Test::ReadTestData;
using Test::TK3dLoading;

const char* const kFileName = "models/doc.dae";

std::vector<std::string> Fixtures()
{
    std::vector<std::string> fixtures;
    for (const std::string& path : ListTestData("collada", false))
        fixtures.push_back(ReadTestData("collada/" + std::filesystem::path(path).filename().string()));
    return fixtures;
}

// Cuts, flips or splices one of the fixtures.
class TCorrupter
{
public:
    explicit TCorrupter(std::vector<std::string> fixtures) : mFixtures(std::move(fixtures)) {}

    std::string Next()
    {
        std::string bytes = mFixtures[Pick(mFixtures.size())];
        switch (Pick(4))
        {
        case 0:
            bytes.resize(Pick(bytes.size()));
            break;
        case 1:
            for (size_t flips = 1 + Pick(8); flips > 0; --flips)
                bytes[Pick(bytes.size())] ^= char(1u << Pick(8));
            break;
        case 2:
        {
            // Numbers are what the readers size and index by: one becomes huge, negative or another.
            static const char* const kNumbers[] = {"2000000000", "-1", "0", "65536", "-2147483648", "7"};
            const size_t at = bytes.find_first_of("0123456789", Pick(bytes.size()));
            if (at != std::string::npos)
                bytes.replace(at, bytes.find_first_not_of("0123456789.", at) - at, kNumbers[Pick(6)]);
            break;
        }
        default:
        {
            // A range of any fixture in place of a range of this one.
            const std::string& donor = mFixtures[Pick(mFixtures.size())];
            const size_t from = Pick(donor.size());
            const size_t length = Pick(donor.size() - from + 1);
            const size_t at = Pick(bytes.size());
            bytes.replace(at, Pick(bytes.size() - at + 1), donor, from, length);
            break;
        }
        }
        return bytes;
    }

private:
    size_t Pick(size_t count)
    {
        return count == 0 ? 0 : std::uniform_int_distribution<size_t>(0, count - 1)(mRandom);
    }

    std::vector<std::string> mFixtures;
    std::mt19937 mRandom{20261213u};
};

TEST(DaeCorruptionTest, DamagedDocumentsEndLoadedOrFailedAndWhatTheyBuiltDrawsSafely)
{
    TK3dLoading rig;
    TRenderer* renderer = rig.Renderer();
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin3d());
    renderer->SetEffect(std::make_shared<T3dEffect>());
    TCorrupter corrupter(Fixtures());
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
