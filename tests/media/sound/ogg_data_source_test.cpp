// Ogg sources against vorbisfile itself, the builder's choice between decoded and compressed
// sounds, file-name resolution, and damaged files.

#include "core/settings.h"
#include "media/sound/ogg_data_source.h"
#include "media/sound/sound.h"
#include "media/sound/sound_instance.h"
#include "media/sound/sound_manager.h"
#include "support/sound_rig.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace KV50
{
namespace
{

using KV50::Test::TPcm;

// Reads a test data file whole, in binary, into a string, from which the damaged copies of a good
// file are built.
std::string FileBytes(const std::string& name)
{
    std::ifstream in(KV50::Test::SoundDataPath(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Each test gets a fresh rig with the 1.5 s tone registered as sounds/short.ogg and the 4 s tone
// as sounds/long.ogg.
class OggDataSourceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        rig.AddSoundFile("tone_1500ms.ogg", "sounds/short.ogg");
        rig.AddSoundFile("tone_4s.ogg", "sounds/long.ogg");
    }

    KV50::Test::TSoundRig rig;
};

TEST_F(OggDataSourceTest, ReadsGiveWhatVorbisfileDecodesStreamedAndFromMemory)
{
    // The reference is the whole file decoded by vorbisfile into 16-bit samples, and total is its
    // size in bytes.
    const TPcm reference = KV50::Test::DecodeOggFile(KV50::Test::SoundDataPath("tone_4s.ogg"));
    const uint32_t total = uint32_t(reference.size() * 2);
    // Byte positions and counts: sequential reads, jumps both ways, and a read past the end.
    const std::pair<uint32_t, uint32_t> reads[] = {{0, 10000},      {10000, 262144}, {400000, 4096},
                                                   {8, 16},         {24, 70000},     {total - 1000, 4000},
                                                   {total + 8, 64}, {100000, 4}};
    // The same reads must give identical bytes whether the file is streamed or held in memory.
    for (bool stream : {true, false})
    {
        SCOPED_TRACE(stream ? "streamed" : "in memory");
        TOggDataSource source;
        ASSERT_TRUE(source.Open("sounds/long.ogg", stream));
        EXPECT_EQ(source.GetChannels(), 2);
        EXPECT_EQ(source.GetRate(), 44100);
        EXPECT_EQ(source.GetTotalBytes(), total);
        EXPECT_NEAR(source.GetDuration(), 4.0, 1e-6);
        for (const auto& [position, count] : reads)
        {
            SCOPED_TRACE(position);
            TPcm got(count / 2 + 1, 0x7777);
            const uint32_t delivered = source.Read(got.data(), position, count);
            // A read yields what is left from the position, up to count, and nothing at or past
            // the end. For example, a read of 4000 from total - 1000 gives 1000, and a read from
            // total + 8 gives 0.
            const uint32_t expected = position >= total ? 0 : std::min(count, total - position);
            ASSERT_EQ(delivered, expected);
            got.resize(delivered / 2);
            // Positions are in bytes, so the matching reference sample is at position / 2.
            EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + position / 2));
        }
    }
}

// In memory, the 1.5 s sound is decoded whole into a TMemDataSource, while the 4 s one stays a
// TOggDataSource unless keepogguncompressed is set. Streamed sounds stay compressed whatever the
// setting.
TEST_F(OggDataSourceTest, InMemoryShortSoundsAreDecodedWholeAndLongOnesStayCompressed)
{
    struct TCase
    {
        const char* name;
        bool stream;
        bool keepUncompressed;
        bool decoded;
    };
    const TCase cases[] = {
        {"sounds/short.ogg", false, false, true}, {"sounds/long.ogg", false, false, false},
        {"sounds/long.ogg", false, true, true},   {"sounds/short.ogg", true, false, false},
        {"sounds/short.ogg", true, true, false},
    };
    TOggDataSourceBuilder builder;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.stream ? " streamed" : " in memory") +
                     (c.keepUncompressed ? " keepogguncompressed" : ""));
        // The setting is global and decides how Build treats long in-memory sounds, so it is set
        // again before each case.
        SetSetting("keepogguncompressed", c.keepUncompressed ? "1" : "0");
        TSoundDataSourcePtr source = builder.Build(c.name, c.stream);
        ASSERT_TRUE(source);
        // Exactly one of the two casts succeeds for every source.
        EXPECT_EQ(dynamic_cast<TMemDataSource*>(source.get()) != nullptr, c.decoded);
        EXPECT_EQ(dynamic_cast<TOggDataSource*>(source.get()) != nullptr, !c.decoded);
    }
}

// A name without .ogg gets it added, a name with it stays as it is, and a missing file resolves to
// an empty name. CreateSoundDataSource falls back from a wav name, which has no builder, to that
// name plus .ogg.
TEST_F(OggDataSourceTest, NamesResolveThroughTheRegisteredExtensions)
{
    rig.AddAsset("sounds/odd.wav", "not a sound");
    rig.AddSoundFile("tone_1500ms.ogg", "sounds/odd.wav.ogg");
    rig.AddAsset("sounds/alone.wav", "not a sound");

    EXPECT_EQ(ResolveSoundFileName("sounds/short"), str("sounds/short.ogg"));
    EXPECT_EQ(ResolveSoundFileName("sounds/short.ogg"), str("sounds/short.ogg"));
    EXPECT_EQ(ResolveSoundFileName("sounds/missing"), str());

    EXPECT_TRUE(CreateSoundDataSource("sounds/short", true)) << "the name plus .ogg";
    EXPECT_TRUE(CreateSoundDataSource("sounds/odd.wav", true)) << "no builder for wav: its .ogg sibling";
    // No .ogg sibling exists for alone.wav, so no source is made.
    EXPECT_FALSE(CreateSoundDataSource("sounds/alone.wav", true));
    EXPECT_FALSE(CreateSoundDataSource("sounds/missing.ogg", true)) << "the ogg builder alone decides";
}

TEST_F(OggDataSourceTest, DamagedFilesFailCleanlyOrPlayWhatTheyHold)
{
    const std::string good = FileBytes("tone_4s.ogg");
    std::string garbled = good;
    // Overwrites 600 bytes from the middle of the good file with 0x55, leaving its headers intact.
    for (size_t i = good.size() / 2; i < good.size() / 2 + 600; ++i)
        garbled[i] = char(0x55);
    struct TCase
    {
        const char* name;
        std::string bytes;
        bool opens;
    };
    const TCase cases[] = {
        {"empty", "", false},
        {"text", "this is no sound at all, only text", false},
        {"headers cut", good.substr(0, 200), false},
        // Its length can no longer be found, so it cannot be played from positions.
        {"cut in half", good.substr(0, good.size() / 2), false},
        {"garbled middle", garbled, true},
    };
    const uint64_t fullBytes = KV50::Test::DecodeOggFile(KV50::Test::SoundDataPath("tone_4s.ogg")).size() * 2;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string asset = std::string("damaged/") + c.name + ".ogg";
        rig.AddAsset(asset, c.bytes);
        // The log accumulates across cases, so each case counts its own open failures from this
        // baseline.
        const int failuresBefore = rig.CountInLog("OGG file could not be opened");

        std::shared_ptr<TSound> sound = rig.Load(asset);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->IsLoaded(), c.opens);
        EXPECT_EQ(rig.CountInLog("OGG file could not be opened"), failuresBefore + (c.opens ? 0 : 1));
        // A file that cannot be opened logs both messages once, and playing it gives no instance.
        if (!c.opens)
        {
            EXPECT_EQ(rig.CountInLog("TSound Loader: No valid sound file found: " + asset), 1);
            EXPECT_FALSE(sound->Play());
            continue;
        }
        // What decodes plays, looping without end and ending when stopped.
        TSoundDataSourcePtr source = sound->GetDataSource();
        // Leaves 4096 bytes of room beyond the full decoded length, so only the source limits the
        // read; the garbled pages may make it shorter.
        std::vector<uint8_t> all(size_t(fullBytes) + 4096);
        EXPECT_LE(source->Read(all.data(), 0, uint32_t(all.size())), fullBytes);
        std::shared_ptr<TSoundInstance> instance = sound->Play(true);
        ASSERT_TRUE(instance);
        // 300 steps let the looping instance run; after Stop(0), one more step removes it from the
        // manager.
        rig.Step(300);
        instance->Stop(0);
        rig.Step();
        EXPECT_EQ(rig.Manager().GetInstanceCount(), 0u);
    }
}

TEST_F(OggDataSourceTest, AFileClaimingMoreSoundThanItsBytesHoldIsRefused)
{
    // 9 KB whose last page claims 2^29 - 32 frames: 2 GiB of samples to decode whole.
    rig.AddAsset("hostile/granule.ogg", KV50::Test::ReadTestData("hostile/granule_2gib.ogg"));
    // Each Open mode refuses the file and logs the refusal once, hence the count of 2 below.
    // Loading it in memory with keepogguncompressed set fails the same way.
    for (bool stream : {true, false})
    {
        SCOPED_TRACE(stream ? "streamed" : "in memory");
        TOggDataSource source;
        EXPECT_FALSE(source.Open("hostile/granule.ogg", stream));
    }
    EXPECT_EQ(rig.CountInLog("OGG file refused (it claims 536870880 frames, its 9244 bytes hold at most "),
              2);
    EXPECT_EQ(rig.CountInLog("): hostile/granule.ogg"), 2);
    SetSetting("keepogguncompressed", "1");
    std::shared_ptr<TSound> sound = rig.Load("hostile/granule.ogg?inmemory");
    ASSERT_TRUE(sound);
    EXPECT_FALSE(sound->IsLoaded());
    SetSetting("keepogguncompressed", "");
}

} // namespace
} // namespace KV50
