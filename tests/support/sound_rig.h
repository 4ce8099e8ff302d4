#pragma once

// The sound system on the virtual output, driven by hand: a temporary assets folder, the asset
// manager with its loader (and a renderer stand-in, so waits for loads work), virtual engine time,
// the Ogg format, a ".pcm" format of raw 44.1 kHz stereo samples whose content the test chooses, and
// a sound manager (without its thread unless asked for).

#include "core/renderer_hooks.h"
#include "core/thread.h"
#include "core/time_source.h"
#include "media/sound/output/virtual/virtual_sound_device.h"
#include "media/sound/sound_data_source.h"
#include "media/sound/sound_manager.h"
#include "support/temp_tree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KV50
{
class TAssetManager;
class TSound;
} // namespace KV50

namespace KV50::Test
{

// Interleaved 16-bit samples.
using TPcm = std::vector<int16_t>;

// All of an Ogg file decoded with vorbisfile itself (no engine code), interleaved.
TPcm DecodeOggFile(const std::string& path);
// The path of a file in tests/data/sounds.
std::string SoundDataPath(const std::string& name);

class TSoundRig
{
public:
    // Output frames of one sound-thread period (30 ms at 44.1 kHz).
    static constexpr uint32_t kStepFrames = 1323;

    enum class TOutput
    {
        kVirtual,
        kNone,
    };

    explicit TSoundRig(TOutput output = TOutput::kVirtual,
                       TSoundManager::TThreadMode threadMode = TSoundManager::TThreadMode::kNone);
    ~TSoundRig();
    TSoundRig(const TSoundRig&) = delete;
    TSoundRig& operator=(const TSoundRig&) = delete;

    // Copies tests/data/sounds/<file> into the assets folder under `asset`.
    void AddSoundFile(const std::string& file, const std::string& asset);
    // Writes raw bytes (a damaged file) or samples (a ".pcm" sound) as an asset.
    void AddAsset(const std::string& asset, const std::string& bytes);
    void AddPcm(const std::string& asset, const TPcm& samples);

    // The sound by name, loaded, with the loader done with it.
    std::shared_ptr<TSound> Load(const std::string& name);

    // One sound-thread period: the manager's update, then 30 ms of output and of engine time.
    void Step(int count = 1);

    TSoundManager& Manager() { return *mManager; }
    // Deletes the manager (the end of the program).
    void DestroyManager() { mManager.reset(); }
    // The virtual output (only with TOutput::kVirtual).
    TVirtualSoundDevice& Device() { return *mDevice; }
    TVirtualTimeSource& Time() { return mTime; }
    // The captured output as stereo frames [from, from + count).
    TPcm Captured(size_t fromFrame = 0, size_t frameCount = SIZE_MAX) const;
    // For tests that play two constant sounds of levels 1000 and 3000 (4000 where both play): four
    // steps, then which of them the output played since `cursor` (`first`, `second`, both or ""); the
    // cursor moves past what was read.
    std::string HeardSince(size_t& cursor, const std::string& first, const std::string& second);
    std::string Log() const;
    int CountInLog(const std::string& text) const;

private:
    class TRenderer final : public TRendererHooks
    {
    public:
        TMutex* GetRendererMutex() override { return &mMutex; }
        str GetInfo(const str& name) override { return name == str("gfxnull") ? "0" : ""; }
        TMutex mMutex;
    };

    class TPcmBuilder final : public TSoundDataSourceBuilder
    {
    public:
        TSoundDataSourcePtr Build(const str& fileName, bool stream) override;
    };

    void Rescan();

    TTempTree mTree;
    TVirtualTimeSource mTime{100000};
    TScopedTimeSource mTimeScope{mTime};
    TRenderer mRenderer;
    TRendererHooks* mPreviousRenderer = nullptr;
    TPcmBuilder mPcmBuilder;
    std::unique_ptr<TAssetManager> mAssets;
    TVirtualSoundDevice* mDevice = nullptr;
    std::unique_ptr<TSoundManager> mManager;
};

} // namespace KV50::Test
