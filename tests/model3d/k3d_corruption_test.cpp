// Damaged model files: the fixtures cut short, bit-flipped and spliced with a fixed seed, loaded by
// name as the program loads them. Each either fails, with empty lists and the log line naming the
// file, or loads into a container whose meshes, skins, models and animations draw, pose and save
// without a sanitizer finding. Also keeps the fuzz seeds equal to the fixtures
// (KV_UPDATE_FUZZ_SEEDS=1 rewrites them).

#include "model3d/container_file.h"
#include "model3d/schema/k3d_parse.h"
#include "model3d/schema/k3dfile.pb.h"
#include "model3d/schema/message_rules.h"
#include "model3d/schema/reading_rules.h"
#include "render/effect_3d.h"
#include "render/renderer.h"
#include "support/corrupter.h"
#include "support/k3d_exercise.h"
#include "support/k3d_fixtures.h"
#include "support/k3d_loading.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::ExerciseContainer;
using Test::FullK3dFile;
using Test::RobotK3dFile;
using Test::TCorrupter;
using Test::TK3dLoading;
using Test::TLogCapture;
using Test::TTempTree;

const char* const kFileName = "models/robot.k3d";
const char* const kBaseName = "models/robot";
const char* const kFailureLine = "K3D file models/robot.k3d cannot be read: it is damaged or incomplete";

TEST(K3dCorruptionTest, DamagedFilesFailWithTheirNameOrLoadAndDrawSafely)
{
    TTempTree tree;
    TLogCapture log(tree);
    TK3dLoading rig;
    TRenderer* renderer = rig.Renderer();
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin3d());
    renderer->SetEffect(std::make_shared<T3dEffect>());
    TCorrupter corrupter({RobotK3dFile().SerializeAsString(), FullK3dFile().SerializeAsString()}, 20240917u);
    int failed = 0;
    constexpr int kRounds = 3000;
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE(round);
        const std::string bytes = corrupter.Next();
        log.Clear();
        rig.SetFile(kFileName, bytes);
        auto container = TAsset::AsKind<TContainerFile>(rig.Manager().LoadAsset(kFileName, true));
        ASSERT_TRUE(container);
        ASSERT_FALSE(container->IsPending());
        if (container->IsFailed())
        {
            ++failed;
            // The runtime may name the incomplete message first.
            const std::vector<std::string> lines = log.Messages();
            ASSERT_FALSE(lines.empty());
            ASSERT_EQ(kFailureLine, lines.back());
            ASSERT_TRUE(container->GetMeshes().IsEmpty());
            ASSERT_TRUE(container->GetModels().IsEmpty());
            ASSERT_TRUE(container->GetCameras().IsEmpty());
            ASSERT_TRUE(container->GetAnimations().IsEmpty());
        }
        else
        {
            ASSERT_TRUE(ExerciseContainer(*container));
        }
        // The parse entry hands bytes that need no rewriting to the runtime as they are; it must
        // agree with rewriting them every time.
        KvProtoBuf::K3dFile file;
        const bool read =
            ParseK3dFile(kFileName, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file);
        ASSERT_EQ(container->IsLoaded(), read);
        std::string canonical;
        KvProtoBuf::K3dFile rewritten;
        const bool readRewritten = CanonicaliseWire(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                    bytes.size(), kK3dFileRules, canonical) &&
                                   rewritten.ParseFromString(canonical);
        ASSERT_EQ(readRewritten, read);
        if (read)
            ASSERT_EQ(rewritten.SerializeAsString(), file.SerializeAsString());
        else
            ASSERT_EQ(0u, file.ByteSizeLong());
        // The next round loads a container of its own; the device's record of calls is not needed.
        container.reset();
        rig.Device().ClearCalls();
        rig.Manager().RemoveAsset(kFileName);
        rig.Manager().RemoveAsset(kBaseName);
    }
    renderer->End3d();
    renderer->EndDraw();
    // Both outcomes are exercised.
    EXPECT_GT(failed, kRounds / 10);
    EXPECT_LT(failed, kRounds);
}

TEST(K3dCorruptionTest, FuzzSeedsAreTheFixtures)
{
    const std::filesystem::path folder = std::filesystem::path(KV_TEST_DATA_DIR) / "../fuzz/corpus/k3d";
    const std::pair<const char*, std::string> seeds[] = {
        {"robot.k3d", RobotK3dFile().SerializeAsString()},
        {"full.k3d", FullK3dFile().SerializeAsString()},
    };
    const bool update = std::getenv("KV_UPDATE_FUZZ_SEEDS") != nullptr;
    for (const auto& [name, bytes] : seeds)
    {
        SCOPED_TRACE(name);
        const std::filesystem::path path = folder / name;
        if (update)
        {
            std::filesystem::create_directories(folder);
            std::ofstream(path, std::ios::binary) << bytes;
        }
        std::ifstream in(path, std::ios::binary);
        const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, stored) << "run with KV_UPDATE_FUZZ_SEEDS=1 to rewrite " << path;
    }
}

} // namespace
} // namespace KV50
