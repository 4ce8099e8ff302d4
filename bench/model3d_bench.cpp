// Model files, skeletal animation and skinning:
// - the parse entry (reading rules, then the generated classes) against the generated classes alone
//   on the same 5 MB file (goal: within 1.5x);
// - LoadAsset of that file (read on the loader thread, parsed, every mesh built and published)
//   against the parse entry alone on its bytes into a fresh message, as a load parses (goal: 1.5x);
// - sampling 100 bones for 60 frames, by name, by channel positions looked up once, and through a
//   skeleton's own blend of one layer, against a bare lerp and slerp loop over the same keys
//   (goal: 1.5x);
// - skinning a 10,000-vertex mesh with four weights per vertex against a bare loop doing the same
//   arithmetic on the same arrays (goal: 1.3x).

#include "core/asset_manager.h"
#include "core/log.h"
#include "core/memory_file.h"
#include "model3d/animation_layer.h"
#include "model3d/container_file.h"
#include "model3d/mesh.h"
#include "model3d/quat.h"
#include "model3d/schema/k3d_parse.h"
#include "model3d/schema/k3dfile.pb.h"
#include "model3d/skeletal_animation.h"
#include "model3d/skeleton.h"
#include "model3d/skin_mesh.h"
#include "render/device/recording/recording_device.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "tools/support/renderer_start.h"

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

// Each of the 100 channels holds 60 keys and is sampled at 60 frame times spread over the 2-second
// duration, so one timed pass makes 6,000 samples.
constexpr int kBones = 100;
constexpr int kKeys = 60;
constexpr int kFrames = 60;
constexpr float kDuration = 2.0f;

// Lit triangle-list meshes of 64 x 64 vertices (about 200 KB each) until the file is 5 MB.
const std::string& LargeFile()
{
    // Built on the first call only and shared by every parse and load benchmark, so they all read
    // the same bytes. The size check runs after each whole mesh, so the file ends past 5 MiB by
    // less than one mesh.
    static const std::string bytes = []
    {
        KvProtoBuf::K3dFile file;
        constexpr int kSide = 64;
        while (file.ByteSizeLong() < 5u * 1024 * 1024)
        {
            KvProtoBuf::Mesh* mesh = file.add_meshes();
            // meshes_size() is read after the add, so the first mesh is named part_1.
            mesh->set_name("part_" + std::to_string(file.meshes_size()));
            for (int y = 0; y < kSide; ++y)
            {
                for (int x = 0; x < kSide; ++x)
                {
                    KvProtoBuf::Vertex* vertex = mesh->add_vertices();
                    vertex->mutable_position()->set_x(float(x));
                    vertex->mutable_position()->set_y(float(y));
                    // (x * y) % 7 keeps the heights in 0 to 6 and varied rather than one flat
                    // plane; texture coordinates below run from 0 to 63/64.
                    vertex->mutable_position()->set_z(float((x * y) % 7));
                    vertex->mutable_normal()->set_x(0);
                    vertex->mutable_normal()->set_y(0);
                    vertex->mutable_normal()->set_z(1);
                    vertex->mutable_tex_coord()->set_x(float(x) / kSide);
                    vertex->mutable_tex_coord()->set_y(float(y) / kSide);
                }
            }
            // Each of the 63 x 63 grid cells becomes two triangles, with a as the cell's corner
            // index: for x = 0, y = 0 the six indices are 0, 1, 64, 64, 1, 65.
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
    // One message is reused across iterations, as BM_ParseFromArray does, so neither side pays for
    // building a new message.
    KvProtoBuf::K3dFile file;
    for (auto _ : state)
    {
        const bool ok =
            ParseK3dFile("bench.k3d", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file);
        benchmark::DoNotOptimize(ok);
    }
    // Bytes times iterations lets the report show throughput beside the time.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ParseK3dFile)->Unit(benchmark::kMillisecond);

// As a load parses: into a message of its own, dropped afterwards.
void BM_ParseK3dFileFresh(benchmark::State& state)
{
    const std::string& bytes = LargeFile();
    for (auto _ : state)
    {
        // Created inside the loop, so constructing and destroying the whole parsed message are
        // timed, as they are in each load.
        KvProtoBuf::K3dFile file;
        const bool ok =
            ParseK3dFile("bench.k3d", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
// Wall time and whole-process processor time, the same measures as BM_LoadAsset, whose parse runs
// on another thread.
BENCHMARK(BM_ParseK3dFileFresh)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The file loaded by name, waited for: read and parsed on the loader thread, every mesh built and
// published. Dropping the container between loads is not timed.
void BM_LoadAsset(benchmark::State& state)
{
    const std::string& bytes = LargeFile();
    RegisterContainerFileCreators();
    // The bytes are registered in memory under the name LoadAsset is given, so each load reads
    // this same file.
    RegisterMemoryFile("bench/large.k3d", bytes.data(), int(bytes.size()));
    TRecordingDevice device(256, 256);
    TNullPlatformLink platform(&device, 256, 256);
    {
        // The manager lives in its own block so it goes after the renderer is torn down but before
        // the memory file is unregistered.
        TAssetManager manager;
        StartRenderer(platform, 256, 256);
        for (auto _ : state)
        {
            TAssetPtr container = manager.LoadAsset("bench/large.k3d", true);
            // A failed or unfinished load ends the benchmark with an error instead of timing
            // nothing.
            if (!container || !container->IsLoaded())
            {
                state.SkipWithError("the file did not load");
                break;
            }
            // With timing paused, the last reference is dropped, both the file name and the name
            // without its extension are removed from the manager, and the loader is pumped, so the
            // next LoadAsset reads and parses again rather than reusing this container.
            state.PauseTiming();
            container.reset();
            manager.RemoveAsset("bench/large.k3d");
            manager.RemoveAsset("bench/large");
            manager.PumpLoader();
            state.ResumeTiming();
        }
        // The renderer is destroyed and its platform link cleared while the manager still exists;
        // the platform link and device themselves go only at the end of the function.
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }
    // Registering a null buffer of size 0 takes the in-memory file away again.
    RegisterMemoryFile("bench/large.k3d", nullptr, 0);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadAsset)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_ParseFromArray(benchmark::State& state)
{
    const std::string& bytes = LargeFile();
    KvProtoBuf::K3dFile file;
    for (auto _ : state)
    {
        // The generated class alone, parsing into the reused message: the baseline for
        // BM_ParseK3dFile.
        const bool ok = file.ParseFromArray(bytes.data(), int(bytes.size()));
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ParseFromArray)->Unit(benchmark::kMillisecond);

// 100 channels named bone_node_0 to bone_node_99, each with 60 keys. With s and c the sine and
// cosine of the angle, the rotation (0.6 s, 0, 0.8 s, c) has unit length, since 0.36 s² + 0.64 s²
// + c² = 1. Translations are (k, b, 0) and scales stay at 1.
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

// Frame 30 gives 1.0 s; frames 0 to 59 cover 0 to about 1.967 s and never reach the duration
// itself.
float FrameTime(int frame)
{
    return kDuration * float(frame) / float(kFrames);
}

// Every frame, every bone: one sample(bone, time, rotation, translation, scale) each.
template <typename Bone, typename Sampler>
void TimeFrames(benchmark::State& state, const std::vector<Bone>& bones, Sampler sample)
{
    // One iteration is a whole pass of 60 frames over every bone, and all three outputs of each
    // sample go to DoNotOptimize so no part of it can be dropped.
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
    // The animation is built before timing, and the names are copied from its channels so each
    // timed Sample looks its channel up by name.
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
    // Each name is looked up once here, outside the timing, and the index is kept for
    // SampleChannel.
    for (const TAnimationChannel& channel : animation.GetChannels())
        channels.push_back(size_t(animation.FindChannelIndex(channel.name)));
    TimeFrames(state, channels,
               [&](size_t channel, float time, TQuat& rotation, TVec3& translation, TVec3& scale)
               { animation.SampleChannel(channel, time, rotation, translation, scale); });
}
BENCHMARK(BM_SampleKnownChannels)->Unit(benchmark::kMicrosecond);

// The skeleton's own path: one layer over the animation, blended into 100 bones each frame.
void BM_SkeletonAnimate(benchmark::State& state)
{
    auto animation = std::make_shared<TSkeletalAnimation>("bench", Channels(), kDuration);
    std::vector<TBone> bones;
    for (const TAnimationChannel& channel : animation->GetChannels())
        bones.emplace_back(channel.name, channel.name, int32_t(bones.size()) - 1, TMat4());
    auto skeleton = std::make_shared<TSkeleton>("bench", std::move(bones));
    // The layer starts at time 0 and is moved to each frame's time before Animate blends it into
    // the bones.
    auto layer = std::make_shared<TFixedTimeLayer>(animation, 0.0f);
    TQwLinkList<std::shared_ptr<TAnimationLayer>> layers;
    layers.PushBack(layer);
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            layer->SetTime(FrameTime(frame));
            skeleton->Animate(layers);
            benchmark::DoNotOptimize(skeleton->GetBones().back().GetTranslation());
        }
    }
}
BENCHMARK(BM_SkeletonAnimate)->Unit(benchmark::kMicrosecond);

// The same keys, found by arithmetic on the rate and mixed directly: what sampling costs without
// the name lookup, the clamps and the call.
void BM_BareLerpSlerp(benchmark::State& state)
{
    const std::vector<TAnimationChannel> channels = Channels();
    // 30 keys per second. At frame 30 the time is 1.0 s, so f = 30, i = 30, j = 31 and a = 0; the
    // min calls clamp f and j to the last key, 59, which then pairs with itself.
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

// The bare loop with the blend of one layer on top, as a skeleton does it: each sample weighted and
// summed, the rotation normalised, translation and scale divided by the total weight.
void BM_BareBlend(benchmark::State& state)
{
    const std::vector<TAnimationChannel> channels = Channels();
    struct TPose
    {
        TQuat rotation;
        TVec3 translation;
        TVec3 scale;
    };
    std::vector<TPose> poses(channels.size());
    const float rate = float(kKeys) / kDuration;
    // With a weight of 1, the scaling and the later division cancel in value but are still
    // computed, matching the weighted sum of one layer.
    const float weight = 1.0f;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            const float time = FrameTime(frame);
            for (size_t b = 0; b < channels.size(); ++b)
            {
                const TAnimationChannel& channel = channels[b];
                const float f = std::min(rate * time, float(kKeys - 1));
                const size_t i = size_t(f);
                const size_t j = std::min(i + 1, size_t(kKeys - 1));
                const float a = f - float(i);
                TQuat rotation = QuatScaled(weight, QuatSlerp(channel.rotations[i], channel.rotations[j], a));
                const TVec3 translation =
                    (channel.translations[i] * (1.0f - a) + channel.translations[j] * a) * weight;
                const TVec3 scale = (channel.scales[i] * (1.0f - a) + channel.scales[j] * a) * weight;
                rotation.Normalize();
                poses[b] = TPose{rotation, translation / weight, scale / weight};
            }
            // Poses are kept for every bone, but only the last one's translation escapes each
            // frame.
            benchmark::DoNotOptimize(poses.back().translation);
        }
    }
}
BENCHMARK(BM_BareBlend)->Unit(benchmark::kMicrosecond);

// Bone indices drawn below must stay under 32, and vertex indices up to 9,999 fit in uint16_t.
constexpr int kSkinVertices = 10000;
constexpr int kSkinBones = 32;

// A 10,000-vertex lit mesh, each vertex following four of 32 bones, and a skeleton whose bones are
// turned and moved, so that every matrix is a full one.
struct TSkinningWork
{
    TSkinningWork()
    {
        auto vertices = std::make_unique<TNormalVertex[]>(kSkinVertices);
        std::vector<uint16_t> indices;
        for (int i = 0; i < kSkinVertices; ++i)
        {
            // Positions lie on a grid 100 wide: vertex 250 is at (50, 2, 5). Every normal is the
            // same unit vector.
            vertices[size_t(i)].position = TVec3(float(i % 100), float(i / 100), float(i % 7));
            vertices[size_t(i)].normal = TVec3(0.3f, 0.5f, 0.8f).Normalize();
            indices.push_back(uint16_t(i));
        }
        base =
            std::make_shared<TMeshImpl>("base", std::move(vertices), kSkinVertices, indices, kPrimPointList);
        std::vector<TSkinWeights> weights(kSkinVertices);
        for (int i = 0; i < kSkinVertices; ++i)
        {
            for (int k = 0; k < 4; ++k)
            {
                // Vertex i follows bones (7i + 5k) mod 32, so vertex 1 gets bones 7, 12, 17 and
                // 22. The weights 0.1, 0.2, 0.3 and 0.4 sum to 1.
                weights[size_t(i)].bones[k] = uint16_t((i * 7 + k * 5) % kSkinBones);
                weights[size_t(i)].weights[k] = 0.1f + 0.1f * float(k);
            }
        }
        std::vector<TBone> bones;
        std::vector<str> names;
        std::vector<TMat4> inverseBinds;
        for (int b = 0; b < kSkinBones; ++b)
        {
            const float angle = 0.1f * float(b);
            // Bone b's rotation uses the angle 0.1b; m[0][3] then sets its x offset to b, in the
            // layout ColumnTransform reads, and its inverse bind moves by -b in y.
            TMat4 bind = TQuat::ToMatrix(TQuat(0, std::sin(angle), 0, std::cos(angle)));
            bind.m[0][3] = float(b);
            names.push_back(str::Format("bone_%d", b));
            bones.emplace_back(names.back(), names.back(), b - 1, bind);
            inverseBinds.push_back(TMat4::Translation(0, float(-b), 0));
        }
        skeleton = std::make_shared<TSkeleton>("bench", std::move(bones));
        skin = std::make_shared<TSkinMesh>("skin", base, weights, inverseBinds, names);
        // Applying the skeleton once fills the bone matrices. Their skin and normal matrices are
        // copied out so the bare loop uses exactly the same ones.
        skin->ApplySkeleton(skeleton);
        for (const TSkinBoneMatrices& bone : skin->GetBoneMatrices())
        {
            skinMatrices.push_back(bone.skin);
            normalMatrices.push_back(bone.normal);
        }
        out.resize(kSkinVertices);
    }

    std::shared_ptr<TMeshImpl> base;
    std::shared_ptr<TSkeleton> skeleton;
    std::shared_ptr<TSkinMesh> skin;
    std::vector<TMat4> skinMatrices;
    std::vector<TMat4> normalMatrices;
    std::vector<TNormalVertex> out;
};

void BM_SkinMesh(benchmark::State& state)
{
    TSkinningWork work;
    for (auto _ : state)
    {
        // Each iteration reapplies the skeleton, which redoes the whole skinning pass; the last
        // vertex's position is kept from optimisation.
        work.skin->ApplySkeleton(work.skeleton);
        benchmark::DoNotOptimize(work.skin->GetNormalVertices()[kSkinVertices - 1].position);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkinVertices);
}
BENCHMARK(BM_SkinMesh)->Unit(benchmark::kMicrosecond);

// Computes m times (p, 1) with the translation in column 3 and the bottom row ignored: a matrix
// that is identity apart from m[0][3] = 5 maps (1, 2, 3) to (6, 2, 3).
inline TVec3 ColumnTransform(const TMat4& m, const TVec3& p)
{
    return TVec3(m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                 m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                 m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]);
}

// The same sums on the same vertices, weights and matrices, with nothing around them: no skeleton,
// no bone-record lookup or check, no pairs ending early.
void BM_BareSkinning(benchmark::State& state)
{
    TSkinningWork work;
    const TNormalVertex* base = work.base->GetNormalVertices();
    const std::vector<TSkinWeights>& weights = work.skin->GetWeights();
    for (auto _ : state)
    {
        for (int v = 0; v < kSkinVertices; ++v)
        {
            const TSkinWeights& record = weights[size_t(v)];
            TVec3 position(0, 0, 0);
            TVec3 normal(0, 0, 0);
            for (int k = 0; k < 4; ++k)
            {
                const float w = record.weights[k];
                // Each of the four bones adds its transformed position times its weight. Each
                // bone's normal is normalised before weighting, and the sum is normalised once
                // more at the end.
                position += ColumnTransform(work.skinMatrices[record.bones[k]], base[v].position) * w;
                TVec3 n = ColumnTransform(work.normalMatrices[record.bones[k]], base[v].normal);
                normal += n.Normalize() * w;
            }
            work.out[size_t(v)].position = position;
            work.out[size_t(v)].normal = normal.Normalize();
        }
        benchmark::DoNotOptimize(work.out.back().position);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkinVertices);
}
BENCHMARK(BM_BareSkinning)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace KV50

int main(int argc, char** argv)
{
    KV50::SetLogPath(nullptr);
    KV50::bench::TMedianReporter reporter;
    // A false return from the run exits with 1 and prints no ratios.
    if (!KV50::bench::RunBenchmarks(&argc, argv, reporter)) return 1;
    // Each row divides the first benchmark's median time by the second's; three rows share
    // BM_BareLerpSlerp as the bare side.
    KV50::bench::PrintRatios(
        reporter, "Median time against the bare work (goals: 1.5x, skinning 1.3x):",
        {{"parse entry / ParseFromArray, 5 MB", "BM_ParseK3dFile", "BM_ParseFromArray"},
         {"LoadAsset / parse entry into a fresh message", "BM_LoadAsset", "BM_ParseK3dFileFresh"},
         {"sampling 100 bones x 60 frames / bare loop", "BM_SampleAnimation", "BM_BareLerpSlerp"},
         {"known channels / bare loop", "BM_SampleKnownChannels", "BM_BareLerpSlerp"},
         {"skeleton blend of one layer / bare loop", "BM_SkeletonAnimate", "BM_BareLerpSlerp"},
         {"skeleton blend / bare loop with the same blend", "BM_SkeletonAnimate", "BM_BareBlend"},
         {"skinning 10,000 vertices / bare loop", "BM_SkinMesh", "BM_BareSkinning"}});
    std::printf("\nProcessor time (for the loads, of every thread):\n");
    // The same pairs compared on median processor time; a row is printed only when both medians
    // are positive.
    for (auto [label, ours, theirs] :
         {std::tuple{"parse", "BM_ParseK3dFile", "BM_ParseFromArray"},
          std::tuple{"LoadAsset", "BM_LoadAsset", "BM_ParseK3dFileFresh"},
          std::tuple{"sampling by name", "BM_SampleAnimation", "BM_BareLerpSlerp"},
          std::tuple{"known channels", "BM_SampleKnownChannels", "BM_BareLerpSlerp"},
          std::tuple{"skeleton blend", "BM_SkeletonAnimate", "BM_BareLerpSlerp"},
          std::tuple{"skeleton blend, same blend in the bare loop", "BM_SkeletonAnimate", "BM_BareBlend"},
          std::tuple{"skinning", "BM_SkinMesh", "BM_BareSkinning"}})
    {
        const double a = reporter.MedianCpu(ours), b = reporter.MedianCpu(theirs);
        if (a > 0 && b > 0) std::printf("  %-48s %8.3fx\n", label, a / b);
    }
    return 0;
}
