// Damaged model files: the fixtures cut short, bit-flipped and spliced with a fixed seed. Each
// either fails with the log line naming the file or reads into messages from which meshes and
// animations build and sample without a sanitizer finding. Also keeps the fuzz seeds equal to the
// fixtures (KV_UPDATE_FUZZ_SEEDS=1 rewrites them).

#include "model3d/mesh.h"
#include "model3d/schema/converters.h"
#include "model3d/schema/k3d_parse.h"
#include "model3d/schema/message_rules.h"
#include "model3d/schema/protobuf_runtime.h"
#include "model3d/schema/reading_rules.h"
#include "model3d/skeletal_animation.h"
#include "support/k3d_fixtures.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::FullK3dFile;
using Test::RobotK3dFile;
using Test::TLogCapture;
using Test::TTempTree;

const char* const kFileName = "models/robot.k3d";
const char* const kFailureLine = "K3D file models/robot.k3d cannot be read: it is damaged or incomplete";

// Cuts, flips or splices one of the fixtures.
class TCorrupter
{
public:
    explicit TCorrupter(std::vector<std::string> fixtures) : mFixtures(std::move(fixtures)) {}

    std::string Next()
    {
        std::string bytes = mFixtures[Pick(mFixtures.size())];
        switch (Pick(3))
        {
        case 0:
            bytes.resize(Pick(bytes.size()));
            break;
        case 1:
            for (size_t flips = 1 + Pick(4); flips > 0; --flips)
                bytes[Pick(bytes.size())] ^= char(1u << Pick(8));
            break;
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
    std::mt19937 mRandom{20240917u};
};

// Builds what the file describes and samples it; the sanitizers watch every read and cast.
void BuildEverything(const KvProtoBuf::K3dFile& file)
{
    std::vector<const KvProtoBuf::Mesh*> meshes;
    for (const KvProtoBuf::Mesh& mesh : file.meshes())
        meshes.push_back(&mesh);
    for (const KvProtoBuf::Skin& skin : file.skins())
        meshes.push_back(&skin.mesh());
    for (const KvProtoBuf::Mesh* message : meshes)
    {
        std::shared_ptr<TMesh> mesh = TMeshImpl::CreateFromProto("models/robot", *message);
        if (!mesh) continue;
        for (uint32_t i = 0; i < mesh->GetIndexCount(); ++i)
            ASSERT_LT(mesh->GetIndices()[i], mesh->GetVertexCount());
        KvProtoBuf::Mesh saved;
        mesh->SaveToProto(saved);
    }
    for (const KvProtoBuf::SkeletalAnimation& message : file.animations())
    {
        auto animation = std::static_pointer_cast<TSkeletalAnimation>(
            TSkeletalAnimation::CreateFromProto("models/robot", message));
        const float duration = animation->GetDuration();
        for (const TAnimationChannel& channel : animation->GetChannels())
        {
            for (float time :
                 {0.0f, duration * 0.5f, duration, -1.0f, std::numeric_limits<float>::quiet_NaN()})
            {
                TQuat rotation;
                TVec3 translation, scale;
                animation->Sample(channel.name, time, rotation, translation, scale);
            }
        }
    }
    for (const KvProtoBuf::Model& model : file.models())
    {
        TMat4 matrix;
        Mat4FromProto(model.matrix(), &matrix);
    }
}

TEST(K3dCorruptionTest, DamagedFilesFailWithTheirNameOrBuildSafely)
{
    // As in the program, the runtime's own lines go to the engine log.
    StartProtobufRuntime();
    TTempTree tree;
    TLogCapture log(tree);
    TCorrupter corrupter({RobotK3dFile().SerializeAsString(), FullK3dFile().SerializeAsString()});
    int failed = 0;
    constexpr int kRounds = 3000;
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE(round);
        const std::string bytes = corrupter.Next();
        log.Clear();
        KvProtoBuf::K3dFile file;
        const bool read =
            ParseK3dFile(kFileName, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file);
        if (!read)
        {
            ++failed;
            // The runtime may name the incomplete message first.
            const std::vector<std::string> lines = log.Messages();
            ASSERT_FALSE(lines.empty());
            ASSERT_EQ(kFailureLine, lines.back());
            ASSERT_EQ(0, file.ByteSizeLong());
        }
        // The parse entry hands bytes that need no rewriting to the runtime as they are; it must
        // agree with rewriting them every time.
        std::string canonical;
        KvProtoBuf::K3dFile rewritten;
        const bool readRewritten = CanonicaliseWire(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                    bytes.size(), kK3dFileRules, canonical) &&
                                   rewritten.ParseFromString(canonical);
        ASSERT_EQ(readRewritten, read);
        if (!read) continue;
        ASSERT_EQ(rewritten.SerializeAsString(), file.SerializeAsString());
        BuildEverything(file);
        if (HasFatalFailure()) return;
    }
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
