/*
 * Builds a hand-driven sound system for tests and takes it down again. The constructor points the
 * file layer, the log, the renderer hooks, the "pcm" builder and the device factory at the rig's
 * own objects, and creates the sound manager last. The destructor deletes the manager and the
 * asset manager first, then undoes the rest. Tests write assets into the tree's assets folder,
 * each write followed by a rescan, then load sounds. Step advances the manager, the virtual device
 * and the virtual clock together, and Captured, HeardSince and the log readers inspect the
 * results.
 */
#include "support/sound_rig.h"

#include "core/asset_manager.h"
#include "core/file.h"
#include "core/file_table.h"
#include "core/loader.h"
#include "core/log.h"
#include "core/settings.h"
#include "media/sound/ogg_data_source.h"
#include "media/sound/sound.h"
#include "media/sound/sound_manager.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace KV50::Test
{

// ov_read is called with little-endian, 2-byte and signed arguments, so the bytes are copied
// straight into int16_t samples. A result of 0 (end of file) or below (error) stops the loop and
// returns what was decoded up to then.
TPcm DecodeOggFile(const std::string& path)
{
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) throw std::runtime_error("cannot decode " + path);
    TPcm samples;
    char chunk[8192];
    int section = 0;
    for (;;)
    {
        const long got = ov_read(&file, chunk, sizeof(chunk), 0, 2, 1, &section);
        if (got <= 0) break;
        const size_t start = samples.size();
        // Every sample is two bytes, so a chunk of 8192 bytes grows the vector by 4096 samples.
        samples.resize(start + size_t(got) / 2);
        std::memcpy(samples.data() + start, chunk, size_t(got));
    }
    ov_clear(&file);
    return samples;
}

std::string SoundDataPath(const std::string& name)
{
    return std::string(KV_TEST_DATA_DIR) + "/sounds/" + name;
}

// Reads the whole file into memory and serves it as 2 channels at 44100 Hz, whatever the stream
// flag says. A file that cannot be opened gives nullptr, and a negative size or read result counts
// as zero bytes.
TSoundDataSourcePtr TSoundRig::TPcmBuilder::Build(const str& fileName, bool)
{
    TFile file;
    if (!file.Open(fileName, kFileRead)) return nullptr;
    std::vector<uint8_t> bytes(size_t(std::max(file.GetSize(), 0)));
    bytes.resize(size_t(std::max(file.Read(bytes.data(), int(bytes.size())), 0)));
    return std::make_shared<TMemDataSource>(2, 44100, std::move(bytes));
}

TSoundRig::TSoundRig(TOutput output, TSoundManager::TThreadMode threadMode)
{
    // Set up first, so that the log folder and the assets scan root lie inside the tree before
    // anything logs or scans.
    mTree.UseForFileLayer();
    SetLogPath(mTree.MakeFolder("log").c_str());
    mPreviousRenderer = SetRendererHooks(&mRenderer);
    RegisterOggSoundFormat();
    RegisterSoundDataSourceBuilder("pcm", &mPcmBuilder);
    mAssets = std::make_unique<TAssetManager>();
    // With kNone the factory returns SOUNDERR_NODRIVER and mDevice stays null. Otherwise the
    // manager owns the device and the rig keeps only a raw pointer to it.
    SetSoundDeviceFactory(
        [this, output](std::unique_ptr<TSoundDevice>* device)
        {
            if (output == TOutput::kNone) return SOUNDERR_NODRIVER;
            auto made = std::make_unique<TVirtualSoundDevice>();
            mDevice = made.get();
            *device = std::move(made);
            return SOUND_OK;
        });
    mManager = std::make_unique<TSoundManager>(threadMode);
}

TSoundRig::~TSoundRig()
{
    // The manager goes before its factory, builder and hooks are unregistered.
    mManager.reset();
    mAssets.reset();
    SetSoundDeviceFactory(nullptr);
    RegisterSoundDataSourceBuilder("pcm", nullptr);
    SetRendererHooks(mPreviousRenderer);
    ClearSettings();
    SetLogPath(nullptr);
}

void TSoundRig::Rescan()
{
    MountAssetRoots();
}

void TSoundRig::AddSoundFile(const std::string& file, const std::string& asset)
{
    std::ifstream in(SoundDataPath(file), std::ios::binary);
    if (!in) throw std::runtime_error("missing test sound " + file);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    AddAsset(asset, bytes.str());
}

void TSoundRig::AddAsset(const std::string& asset, const std::string& bytes)
{
    mTree.Write("assets/" + asset, bytes);
    Rescan();
}

void TSoundRig::AddPcm(const std::string& asset, const TPcm& samples)
{
    AddAsset(asset,
             std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(int16_t)));
}

std::shared_ptr<TSound> TSoundRig::Load(const std::string& name)
{
    std::shared_ptr<TSound> sound = TSound::GetSound(name.c_str());
    // An unknown name gives a null sound, which is returned without waiting.
    if (!sound) return sound;
    sound->WaitUntilLoaded();
    // The loader hands its last handle over at the next pump: once that is done, the caller's
    // handles are the only ones.
    TLoader* loader = mAssets->GetLoader();
    while (loader != nullptr)
    {
        mAssets->PumpLoader();
        if (!loader->GetCurrentAsset() && loader->GetDoneCount() == 0 && loader->GetQueue().empty()) break;
        std::this_thread::yield();
    }
    return sound;
}

void TSoundRig::Step(int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (mManager) mManager->Update();
        if (mDevice) mDevice->Advance(kStepFrames);
        mTime.Advance(30);
    }
}

TPcm TSoundRig::Captured(size_t fromFrame, size_t frameCount) const
{
    const TPcm& all = mDevice->GetCapture();
    // Frames become samples by doubling, because the output is stereo. For example, with 1000
    // captured samples, fromFrame 600 clamps begin to 1000 and gives an empty result.
    const size_t begin = std::min(all.size(), fromFrame * 2);
    // SIZE_MAX means "to the end"; this case is handled separately so that frameCount * 2 is never
    // computed for it.
    const size_t end = frameCount == SIZE_MAX ? all.size() : std::min(all.size(), begin + frameCount * 2);
    return TPcm(all.begin() + std::ptrdiff_t(begin), all.begin() + std::ptrdiff_t(end));
}

std::string TSoundRig::HeardSince(size_t& cursor, const std::string& first, const std::string& second)
{
    Step(4);
    const TPcm played = Captured(cursor);
    // The cursor counts frames, so it moves by half the number of samples read.
    cursor += played.size() / 2;
    const auto has = [&played](int16_t level)
    { return std::find(played.begin(), played.end(), level) != played.end(); };
    std::string heard;
    // A level of 4000 means both sounds played at once, so it counts for both names.
    if (has(1000) || has(4000)) heard += first;
    if (has(3000) || has(4000)) heard += second;
    return heard;
}

std::string TSoundRig::Log() const
{
    return mTree.Read("log/logfile.txt");
}

int TSoundRig::CountInLog(const std::string& text) const
{
    const std::string log = Log();
    int count = 0;
    // The search resumes after each match, so matches never overlap: "aa" is found once in "aaa".
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

} // namespace KV50::Test
