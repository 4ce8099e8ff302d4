// The FFmpeg movie player on clips written here: a clip plays to its end with every picture shown and
// its sound mixed at the set gain through the ring the worker keeps filled; a seek before the start
// and a pause in the middle; missing, empty, garbage, cut and damaged files (logged, refused or played
// to their end, never a crash); sound rates at the bounds this player takes and one past them, the sound
// converted a tenth of a second at a time; and, on the GL device, the pictures reaching the texture that
// is drawn.

#include "media/movie/ffmpeg/ffmpeg_movie_backend.h"

#include "core/time_source.h"
#include "render/device/gl/pixel_image.h"
#include "render/gl_test_support.h"
#include "render/renderer.h"
#include "support/sound_rig.h"
#include "support/temp_folder.h"
#include "support/test_data.h"
#include "tools/support/headless_graphics.h"
#include "tools/support/movie_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace KV50
{
namespace
{

constexpr int kStepMs = 16;
// Output frames of 16 ms at 44.1 kHz.
constexpr uint32_t kStepFrames = 706;
constexpr int16_t kLevel = 8000;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// 24 frames of 16 per second with 1.5 s of sound: three times the sound the player decodes ahead.
TMovieClipSpec LongClip()
{
    TMovieClipSpec spec;
    for (int i = 0; i < 24; ++i)
        spec.colours.push_back(0x102030u * uint32_t(i % 4 + 1));
    spec.soundSeconds = 1.5;
    spec.soundLevel = kLevel;
    return spec;
}

class FfmpegMovieBackendTest : public testing::Test
{
protected:
    std::string Clip(const std::string& name, const TMovieClipSpec& spec)
    {
        const std::string path = folder.Path(name);
        const std::string error = WriteMovieClip(path, spec);
        EXPECT_EQ(error, "");
        return path;
    }

    // 16 ms steps of time and of sound output, the worker caught up after each, until the movie is
    // complete; answers the milliseconds played, or -1 when it did not end within the limit.
    int PlayOut(int limitMs)
    {
        movie.WaitUntilIdle();
        for (int played = 0; played <= limitMs; played += kStepMs)
        {
            if (movie.IsComplete()) return played;
            rig.Time().Advance(kStepMs);
            rig.Device().Advance(kStepFrames);
            movie.WaitUntilIdle();
        }
        return -1;
    }

    // Output frames whose both channels are the level (within one step of rounding); the others must
    // be silent.
    size_t FramesAt(int level)
    {
        const KV50::Test::TPcm pcm = rig.Captured();
        size_t count = 0;
        for (size_t i = 0; i + 1 < pcm.size(); i += 2)
        {
            if (std::abs(pcm[i] - level) <= 1 && std::abs(pcm[i + 1] - level) <= 1)
                ++count;
            else
                EXPECT_EQ(pcm[i], 0) << "frame " << i / 2;
        }
        return count;
    }

    // Output frames captured so far with sound on both channels.
    size_t HeardFrames()
    {
        const KV50::Test::TPcm pcm = rig.Captured();
        size_t count = 0;
        for (size_t i = 0; i + 1 < pcm.size(); i += 2)
            if (pcm[i] != 0 && pcm[i + 1] != 0) ++count;
        return count;
    }

    KV50::Test::TSoundRig rig;
    KV50::Test::TTempFolder folder;
    TFfmpegMovieBackend movie;
};

TEST_F(FfmpegMovieBackendTest, AClipPlaysToItsEndWithEveryPictureAndItsSoundAtTheSetGain)
{
    ASSERT_TRUE(movie.Create());
    ASSERT_TRUE(movie.RenderFile(str(Clip("clip.avi", LongClip()).c_str())));
    EXPECT_EQ(movie.GetVideoWidth(), 64);
    EXPECT_EQ(movie.GetVideoHeight(), 48);
    ASSERT_TRUE(movie.HasSound());
    movie.SetVolume(-2000);
    movie.Run();
    const int played = PlayOut(3000);
    EXPECT_GE(played, 1500);
    EXPECT_LE(played, 1500 + 3 * kStepMs);
    EXPECT_EQ(movie.GetFramesShown(), 24);
    // -20 dB is a tenth of the level; the whole sound and nothing else.
    EXPECT_EQ(FramesAt(kLevel / 10), 66150u);
    movie.Release();
    EXPECT_FALSE(movie.IsComplete());
    EXPECT_EQ(movie.GetTexture(), nullptr);
}

TEST_F(FfmpegMovieBackendTest, TheGameVolumesNeverReachTheMoviesSound)
{
    rig.Manager().SetGlobalVolume(0.0f);
    rig.Manager().SetGroupVolume(1, 0.0f);
    rig.Manager().PauseByOwner(true, -1);
    ASSERT_TRUE(movie.RenderFile(str(Clip("clip.avi", LongClip()).c_str())));
    movie.Run();
    ASSERT_GT(PlayOut(3000), 0);
    EXPECT_EQ(FramesAt(kLevel), 66150u);
}

TEST_F(FfmpegMovieBackendTest, ASeekBeforeTheStartSkipsPicturesAndSoundAndAPauseHoldsBoth)
{
    ASSERT_TRUE(movie.RenderFile(str(Clip("clip.avi", LongClip()).c_str())));
    // The first picture shows at once, before the seek.
    movie.WaitUntilIdle();
    EXPECT_EQ(movie.GetFramesShown(), 1);
    movie.SetPosition(750 * TMovieBackend::kUnitsPerMs);
    EXPECT_EQ(movie.GetPosition(), 750 * TMovieBackend::kUnitsPerMs);
    movie.Run();
    movie.WaitUntilIdle();
    for (int i = 0; i < 10; ++i)
    {
        rig.Time().Advance(kStepMs);
        rig.Device().Advance(kStepFrames);
        movie.WaitUntilIdle();
    }
    movie.Pause();
    movie.WaitUntilIdle();
    const int64_t shown = movie.GetFramesShown();
    const int64_t position = movie.GetPosition();
    const size_t heard = rig.Captured().size();
    for (int i = 0; i < 20; ++i)
    {
        rig.Time().Advance(kStepMs);
        rig.Device().Advance(kStepFrames);
        movie.WaitUntilIdle();
    }
    EXPECT_EQ(movie.GetFramesShown(), shown);
    EXPECT_EQ(movie.GetPosition(), position);
    const KV50::Test::TPcm paused = rig.Captured(heard / 2);
    EXPECT_EQ(std::count(paused.begin(), paused.end(), int16_t(0)), std::ptrdiff_t(paused.size()));
    movie.Run();
    ASSERT_GT(PlayOut(3000), 0);
    // Frames 12 to 23 and the second half of the sound.
    EXPECT_EQ(movie.GetFramesShown(), 1 + 12);
    EXPECT_NEAR(double(FramesAt(kLevel)), 33075.0, 2.0);
}

TEST_F(FfmpegMovieBackendTest, BrokenFilesAreLoggedAndNeverStopTheProgram)
{
    const std::string good = ReadFile(Clip("good.avi", LongClip()));
    ASSERT_GT(good.size(), 4096u);
    std::string damaged = good;
    for (size_t i = good.size() / 3; i < good.size() / 3 + 2000; ++i)
        damaged[i] = char(i * 7919 % 251);
    // The sound's rate in its stream format (after "auds", the "strf" chunk: id, size, format tag,
    // channels, then the rate) raised far past any real one.
    std::string fastSound = good;
    const size_t format = fastSound.find("strf", fastSound.find("auds"));
    ASSERT_NE(format, std::string::npos);
    const uint32_t rate = 524288001u;
    for (int i = 0; i < 4; ++i)
        fastSound[format + 12 + size_t(i)] = char(rate >> (8 * i));
    std::string garbage(4096, '\0');
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = char(i * 131 % 253);
    struct TCase
    {
        const char* name;
        std::string bytes;
        bool write;
        // Opened (and then played to an end) or refused.
        bool opens;
        const char* logged;
    };
    const TCase cases[] = {
        {"missing", "", false, false, "cannot be opened"},
        {"empty", "", true, false, "cannot be"},
        {"garbage", garbage, true, false, "cannot be"},
        {"header only", good.substr(0, 600), true, false, "Movie "},
        {"cut", good.substr(0, good.size() * 3 / 5), true, true, "ends early: the file is cut"},
        {"damaged", damaged, true, true, ""},
        // Played without its sound: a resampler from that rate would take minutes to build.
        {"a sound rate past any real one", fastSound, true, true,
         "its sound stream has a rate this player refuses (524288001 Hz)"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(std::string(c.name) + ".avi");
        if (c.write) WriteFile(path, c.bytes);
        const int logged = rig.CountInLog("Movie ");
        EXPECT_EQ(movie.RenderFile(str(path.c_str())), c.opens);
        if (!c.opens)
        {
            EXPECT_GT(rig.CountInLog("Movie "), logged);
            EXPECT_GT(rig.CountInLog(c.logged), 0);
            EXPECT_FALSE(movie.IsComplete());
            continue;
        }
        movie.Run();
        EXPECT_GT(PlayOut(3000), 0);
        if (*c.logged) EXPECT_EQ(rig.CountInLog(c.logged), 1) << rig.Log();
        movie.Release();
        if (*c.logged) EXPECT_GT(rig.CountInLog(c.logged), 0);
    }
}

TEST_F(FfmpegMovieBackendTest, ASoundRateOutsideWhatIsHeardIsLeftOutWithOneLine)
{
    // Four pictures over a second and one chunk of 8,000 samples of 8-bit mono sound.
    struct TCase
    {
        int rate;
        bool sound;
    };
    const TCase cases[] = {{1, false}, {3999, false}, {4000, true}, {200000, true}, {200001, false}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.rate);
        const std::string path =
            KV50::Test::TestDataPath("hostile/movies/sound_rate_" + std::to_string(c.rate) + "hz.avi");
        const std::string refused =
            "its sound stream has a rate this player refuses (" + std::to_string(c.rate) + " Hz";
        const size_t heardBefore = HeardFrames();
        ASSERT_TRUE(movie.RenderFile(str(path.c_str())));
        EXPECT_EQ(movie.HasSound(), c.sound);
        movie.Run();
        EXPECT_GT(PlayOut(4000), 0);
        EXPECT_EQ(movie.GetFramesShown(), 4);
        EXPECT_EQ(rig.CountInLog(refused), c.sound ? 0 : 1) << rig.Log();
        const double expected = c.sound ? 8000.0 * 44100.0 / c.rate : 0.0;
        EXPECT_NEAR(double(HeardFrames() - heardBefore), expected, 20.0);
        // Two seconds of sound from one decoded frame, held a tenth of a second at a time.
        EXPECT_LE(movie.GetLargestSoundChunk(), size_t(4410 * 4));
        movie.Release();
    }
}

TEST(FfmpegMovieBackendGlTest, ThePicturesReachTheTextureTheWindowDraws)
{
    constexpr int kWidth = 128;
    constexpr int kHeight = 96;
    if (std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
    TVirtualTimeSource time(5000);
    TScopedTimeSource useTime(time);
    THeadlessGraphics graphics;
    ASSERT_TRUE(graphics.Open("movie test", kWidth, kHeight));
    KV50::Test::TTempFolder folder;
    TMovieClipSpec spec;
    spec.colours = {0xD02010u, 0x20C040u, 0x1030E0u};
    spec.width = 32;
    spec.height = 24;
    ASSERT_EQ(WriteMovieClip(folder.Path("colours.avi"), spec), "");

    TFfmpegMovieBackend movie;
    ASSERT_TRUE(movie.RenderFile(str(folder.Path("colours.avi").c_str())));
    TTexturePtr texture = movie.GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 32);
    movie.Run();
    TRenderer* renderer = TRenderer::Instance();
    // Frame 0 at once, frame 2 at 125 ms; each drawn stretched over the whole target.
    for (const auto& [ms, colour] : {std::pair{0, 0xD02010u}, std::pair{125, 0x1030E0u}})
    {
        SCOPED_TRACE(ms);
        time.Set(5000 + uint32_t(ms));
        movie.WaitUntilIdle();
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin2d());
        renderer->FillRect(TRect(0, 0, kWidth, kHeight), TColor(1.0f, 1.0f, 1.0f, 1.0f));
        TDrawSpec request(TVec2(kWidth / 2.0f, kHeight / 2.0f), 1.0f, TVec2(kWidth / 32.0f, kHeight / 24.0f));
        texture->Draw(&request);
        renderer->End2d();
        EXPECT_TRUE(renderer->EndDraw());
        TPixelImage image;
        ASSERT_TRUE(graphics.Device().ReadBackBuffer(image));
        for (const auto& [x, y] :
             {std::pair{kWidth / 2, kHeight / 2}, std::pair{3, 3}, std::pair{kWidth - 4, kHeight - 4}})
        {
            const uint32_t pixel = image.GetArgb(x, y);
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(double(pixel >> shift & 0xFF), double(colour >> shift & 0xFF), 8.0)
                    << x << "," << y << " " << std::hex << pixel;
        }
    }
}

// In lockstep (virtual time) the video window asks for its picture in the middle of the frame, with
// the renderer mutex held, and the worker needs that mutex to fill the texture: the picture it gets is
// the one of the current time (a worker left blocked kept the old one, after a wait of 10 s per frame).
TEST(FfmpegMovieBackendGlTest, InLockstepThePictureAskedForWhileDrawingIsTheCurrentOne)
{
    if (std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
    TVirtualTimeSource time(5000);
    TScopedTimeSource useTime(time);
    THeadlessGraphics graphics;
    ASSERT_TRUE(graphics.Open("movie test", 64, 48));
    KV50::Test::TTempFolder folder;
    TMovieClipSpec spec;
    spec.colours = {0xD02010u, 0x20C040u, 0x1030E0u};
    ASSERT_EQ(WriteMovieClip(folder.Path("colours.avi"), spec), "");
    TFfmpegMovieBackend::SetLockstep(true);
    TFfmpegMovieBackend movie;
    ASSERT_TRUE(movie.RenderFile(str(folder.Path("colours.avi").c_str())));
    movie.Run();
    TRenderer* renderer = TRenderer::Instance();
    for (int frame = 0; frame < 3; ++frame)
    {
        time.Set(5000 + uint32_t(frame) * 63);
        ASSERT_TRUE(renderer->BeginDraw());
        EXPECT_NE(movie.GetTexture(), nullptr);
        EXPECT_EQ(movie.GetFramesShown(), frame + 1);
        EXPECT_TRUE(renderer->EndDraw());
    }
    TFfmpegMovieBackend::SetLockstep(false);
}

} // namespace
} // namespace KV50
