// Sound: the cost of 32 streamed Ogg voices (decoding, refilling and mixing 60 s of audio on the
// virtual output, exactly as the sound thread and the device would), the same with the sound decoded
// in memory beforehand (what is left is refilling and mixing), and decoding through our Ogg source
// against calling ov_read directly on the same file.

#include "bench_support.h"

#include "core/asset_manager.h"
#include "core/renderer_hooks.h"
#include "core/settings.h"
#include "core/thread.h"
#include "media/sound/ogg_data_source.h"
#include "media/sound/output/virtual/virtual_sound_device.h"
#include "media/sound/sound.h"
#include "media/sound/sound_instance.h"
#include "media/sound/sound_manager.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <vector>

namespace
{

using namespace KV50;

// The longest demo sound: 12 s of stereo at 44.1 kHz.
const std::string kSoundPath = std::string(KV_SOURCE_DIR) + "/assets/sounds/theme.ogg";
constexpr int kVoices = 32;
constexpr int kSteps = 2000; // of 30 ms: 60 s
constexpr uint32_t kStepFrames = 1323;
constexpr uint32_t kReadBytes = 262144; // one buffer half, as a refill asks for

// Loads wait for the loader only while a renderer is there.
class TNoRenderer final : public TRendererHooks
{
public:
    TMutex* GetRendererMutex() override { return nullptr; }
    str GetInfo(const str& name) override { return name == str("gfxnull") ? "0" : ""; }
};

// Streamed, every voice decodes while it plays; in memory, the sound is decoded once before.
void BM_Mix32Voices(benchmark::State& state, bool streamed)
{
    TNoRenderer renderer;
    TRendererHooks* previous = SetRendererHooks(&renderer);
    RegisterOggSoundFormat();
    TVirtualSoundDevice* device = nullptr;
    SetSoundDeviceFactory(
        [&device](std::unique_ptr<TSoundDevice>* made)
        {
            auto virtualDevice = std::make_unique<TVirtualSoundDevice>();
            virtualDevice->SetCapturing(false);
            device = virtualDevice.get();
            *made = std::move(virtualDevice);
            return SOUND_OK;
        });
    {
        TAssetManager assets;
        TSoundManager manager(TSoundManager::TThreadMode::kNone);
        SetSetting("keepogguncompressed", streamed ? "0" : "1");
        std::shared_ptr<TSound> sound =
            TSound::GetSound(str("::") + str(kSoundPath.c_str()) + str(streamed ? "" : "?inmemory"));
        if (sound) sound->WaitUntilLoaded();
        if (!sound || !sound->IsLoaded())
        {
            state.SkipWithError("the demo sound did not load");
            SetSoundDeviceFactory(nullptr);
            SetRendererHooks(previous);
            return;
        }
        // All voices share one source, each at its own place in it.
        std::vector<std::shared_ptr<TSoundInstance>> voices;
        for (int voice = 0; voice < kVoices; ++voice)
        {
            voices.push_back(sound->Play(true));
            for (int step = 0; step < 9; ++step)
            {
                manager.Update();
                device->Advance(kStepFrames);
            }
        }
        for (auto _ : state)
        {
            for (int step = 0; step < kSteps; ++step)
            {
                manager.Update();
                device->Advance(kStepFrames);
            }
        }
        state.counters["voices"] = double(manager.GetInstanceCount());
        manager.StopByGroup(-1);
    }
    SetSoundDeviceFactory(nullptr);
    SetRendererHooks(previous);
}
BENCHMARK_CAPTURE(BM_Mix32Voices, streamed, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK_CAPTURE(BM_Mix32Voices, decoded, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

// The whole file, half a buffer at a time, through the engine's file layer and our source.
void BM_DecodeThroughSource(benchmark::State& state)
{
    std::vector<uint8_t> chunk(kReadBytes);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        TOggDataSource source;
        if (!source.Open(str("::") + str(kSoundPath.c_str()), true))
        {
            state.SkipWithError("cannot open the demo sound");
            return;
        }
        uint32_t position = 0;
        for (;;)
        {
            const uint32_t got = source.Read(chunk.data(), position, kReadBytes);
            position += got;
            if (got < kReadBytes) break;
        }
        bytes += position;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DecodeThroughSource)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The same with vorbisfile alone.
void BM_DecodeOvRead(benchmark::State& state)
{
    std::vector<char> chunk(kReadBytes);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        OggVorbis_File file;
        if (ov_fopen(kSoundPath.c_str(), &file) != 0)
        {
            state.SkipWithError("cannot open the demo sound");
            return;
        }
        int section = 0;
        for (;;)
        {
            uint32_t filled = 0;
            while (filled < kReadBytes)
            {
                const long got =
                    ov_read(&file, chunk.data() + filled, int(kReadBytes - filled), 0, 2, 1, &section);
                if (got <= 0) break;
                filled += uint32_t(got);
            }
            bytes += filled;
            if (filled < kReadBytes) break;
        }
        ov_clear(&file);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DecodeOvRead)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    KV50::bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Processor times in the benchmarks' unit, milliseconds: the sound thread's share of a core.
    const double audioMs = kSteps * 30.0;
    const double streamed = reporter.MedianCpu("BM_Mix32Voices/streamed");
    const double decoded = reporter.MedianCpu("BM_Mix32Voices/decoded");
    if (streamed > 0)
        std::printf("32 streamed voices, 60 s of audio: %.0f ms, %.2f%% of one core (goal < 5%%): %s\n",
                    streamed, streamed / audioMs * 100, streamed / audioMs < 0.05 ? "met" : "missed");
    if (decoded > 0)
        std::printf("the same decoded beforehand (refilling and mixing only): %.0f ms, %.2f%% of one core\n",
                    decoded, decoded / audioMs * 100);
    const double ours = reporter.MedianCpu("BM_DecodeThroughSource");
    const double direct = reporter.MedianCpu("BM_DecodeOvRead");
    if (ours > 0 && direct > 0)
    {
        const double ratio = direct / ours;
        std::printf("decoding through our source / ov_read directly, speed: %.3f (goal >= 0.9): %s\n", ratio,
                    ratio >= 0.9 ? "met" : "missed");
    }
    return 0;
}
