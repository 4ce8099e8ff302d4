// Model files and skeletal animation: the parse entry (reading rules, then the generated classes)
// against the generated classes alone on the same 5 MB file, and sampling 100 bones for 60 frames
// against a bare lerp and slerp loop over the same keys. Goal for both: within 1.5x.

#include "core/log.h"
#include "model3d/quat.h"
#include "model3d/schema/k3d_parse.h"
#include "model3d/schema/k3dfile.pb.h"
#include "model3d/skeletal_animation.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

constexpr int kBones = 100;
constexpr int kKeys = 60;
constexpr int kFrames = 60;
constexpr float kDuration = 2.0f;

// Lit triangle-list meshes of 64 x 64 vertices (about 200 KB each) until the file is 5 MB.
const std::string& LargeFile()
{
    static const std::string bytes = []
    {
        KvProtoBuf::K3dFile file;
        constexpr int kSide = 64;
        while (file.ByteSizeLong() < 5u * 1024 * 1024)
        {
            KvProtoBuf::Mesh* mesh = file.add_meshes();
            mesh->set_name("part_" + std::to_string(file.meshes_size()));
            for (int y = 0; y < kSide; ++y)
            {
                for (int x = 0; x < kSide; ++x)
                {
                    KvProtoBuf::Vertex* vertex = mesh->add_vertices();
                    vertex->mutable_position()->set_x(float(x));
                    vertex->mutable_position()->set_y(float(y));
                    vertex->mutable_position()->set_z(float((x * y) % 7));
                    vertex->mutable_normal()->set_x(0);
                    vertex->mutable_normal()->set_y(0);
                    vertex->mutable_normal()->set_z(1);
                    vertex->mutable_tex_coord()->set_x(float(x) / kSide);
                    vertex->mutable_tex_coord()->set_y(float(y) / kSide);
                }
            }
            for (int y = 0; y + 1 < kSide; ++y)
            {
                for (int x = 0; x + 1 < kSide; ++x)
                {
                    const uint32_t a = uint32_t(y * kSide + x);
                    for (uint32_t index : {a, a + 1, a + kSide, a + kSide, a + 1, a + kSide + 1})
                        mesh->add_indices(index);
                }
            }
        }
        return file.SerializeAsString();
    }();
    return bytes;
}

void BM_ParseK3dFile(benchmark::State& state)
{
    const std::string& bytes = LargeFile();
    KvProtoBuf::K3dFile file;
    for (auto _ : state)
    {
        const bool ok =
            ParseK3dFile("bench.k3d", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ParseK3dFile)->Unit(benchmark::kMillisecond);

void BM_ParseFromArray(benchmark::State& state)
{
    const std::string& bytes = LargeFile();
    KvProtoBuf::K3dFile file;
    for (auto _ : state)
    {
        const bool ok = file.ParseFromArray(bytes.data(), int(bytes.size()));
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ParseFromArray)->Unit(benchmark::kMillisecond);

std::vector<TAnimationChannel> Channels()
{
    std::vector<TAnimationChannel> channels(kBones);
    for (int b = 0; b < kBones; ++b)
    {
        TAnimationChannel& channel = channels[size_t(b)];
        channel.name = str(("bone_node_" + std::to_string(b)).c_str());
        for (int k = 0; k < kKeys; ++k)
        {
            const float angle = 0.02f * float(k + b);
            channel.rotations.push_back(
                TQuat(std::sin(angle) * 0.6f, 0, std::sin(angle) * 0.8f, std::cos(angle)));
            channel.translations.push_back(TVec3(float(k), float(b), 0));
            channel.scales.push_back(TVec3(1, 1, 1));
        }
    }
    return channels;
}

float FrameTime(int frame)
{
    return kDuration * float(frame) / float(kFrames);
}

// Every frame, every bone: one sample(bone, time, rotation, translation, scale) each.
template <typename Bone, typename Sampler>
void TimeFrames(benchmark::State& state, const std::vector<Bone>& bones, Sampler sample)
{
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            const float time = FrameTime(frame);
            for (const Bone& bone : bones)
            {
                TQuat rotation;
                TVec3 translation, scale;
                sample(bone, time, rotation, translation, scale);
                benchmark::DoNotOptimize(rotation);
                benchmark::DoNotOptimize(translation);
                benchmark::DoNotOptimize(scale);
            }
        }
    }
}

void BM_SampleAnimation(benchmark::State& state)
{
    const TSkeletalAnimation animation("bench", Channels(), kDuration);
    std::vector<str> names;
    for (const TAnimationChannel& channel : animation.GetChannels())
        names.push_back(channel.name);
    TimeFrames(state, names,
               [&](const str& name, float time, TQuat& rotation, TVec3& translation, TVec3& scale)
               { animation.Sample(name, time, rotation, translation, scale); });
}
BENCHMARK(BM_SampleAnimation)->Unit(benchmark::kMicrosecond);

// The same with each bone's channel looked up once, as a caller that keeps the positions does.
void BM_SampleKnownChannels(benchmark::State& state)
{
    const TSkeletalAnimation animation("bench", Channels(), kDuration);
    std::vector<size_t> channels;
    for (const TAnimationChannel& channel : animation.GetChannels())
        channels.push_back(size_t(animation.FindChannelIndex(channel.name)));
    TimeFrames(state, channels,
               [&](size_t channel, float time, TQuat& rotation, TVec3& translation, TVec3& scale)
               { animation.SampleChannel(channel, time, rotation, translation, scale); });
}
BENCHMARK(BM_SampleKnownChannels)->Unit(benchmark::kMicrosecond);

// The same keys, found by arithmetic on the rate and mixed directly: what sampling costs without
// the name lookup, the clamps and the call.
void BM_BareLerpSlerp(benchmark::State& state)
{
    const std::vector<TAnimationChannel> channels = Channels();
    const float rate = float(kKeys) / kDuration;
    TimeFrames(
        state, channels,
        [&](const TAnimationChannel& channel, float time, TQuat& rotation, TVec3& translation, TVec3& scale)
        {
            const float f = std::min(rate * time, float(kKeys - 1));
            const size_t i = size_t(f);
            const size_t j = std::min(i + 1, size_t(kKeys - 1));
            const float a = f - float(i);
            rotation = QuatSlerp(channel.rotations[i], channel.rotations[j], a);
            translation = channel.translations[i] * (1.0f - a) + channel.translations[j] * a;
            scale = channel.scales[i] * (1.0f - a) + channel.scales[j] * a;
        });
}
BENCHMARK(BM_BareLerpSlerp)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace KV50

int main(int argc, char** argv)
{
    KV50::SetLogPath(nullptr);
    KV50::bench::TMedianReporter reporter;
    if (!KV50::bench::RunBenchmarks(&argc, argv, reporter)) return 1;
    KV50::bench::PrintRatios(
        reporter, "Median time against the bare work (goal: under 1.5x):",
        {{"parse entry / ParseFromArray, 5 MB", "BM_ParseK3dFile", "BM_ParseFromArray"},
         {"sampling 100 bones x 60 frames / bare loop", "BM_SampleAnimation", "BM_BareLerpSlerp"}});
    for (auto [label, ours, theirs] :
         {std::tuple{"parse, processor time", "BM_ParseK3dFile", "BM_ParseFromArray"},
          std::tuple{"sampling, processor time", "BM_SampleAnimation", "BM_BareLerpSlerp"},
          std::tuple{"known channels, processor time", "BM_SampleKnownChannels", "BM_BareLerpSlerp"}})
    {
        const double a = reporter.MedianCpu(ours), b = reporter.MedianCpu(theirs);
        if (a > 0 && b > 0) std::printf("  %-48s %8.3fx\n", label, a / b);
    }
    return 0;
}
