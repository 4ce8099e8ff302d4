// Makes the demo's video clip from its own pictures and sounds: the keeper's study seen closer and
// closer until his chest fills the picture, then the chest opening on his medal while the theme plays
// and the chime strikes. The same folder always gives the same bytes.
//
// Usage: movie_make <program folder> <out.avi>
// The committed clip is made, from the source folder, with:
//   movie_make . assets/movies/keeper.avi

#include "core/command_syntax.h"
#include "core/file_table.h"
#include "media/sound/ogg_data_source.h"
#include "render/device/gl/pixel_image.h"
#include "tools/support/movie_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kWidth = 256;
constexpr int kHeight = 192;
constexpr int kFramesPerSecond = 10;
constexpr int kFrames = 30;
constexpr int kSoundRate = 22050;
// When the chime strikes, in seconds.
constexpr double kChimeAt = 1.2;

struct TView
{
    double centreX = 512;
    double centreY = 384;
    // Source pixels per clip pixel.
    double step = 4;
};

// The source's pixel at (x, y) by bilinear sampling, over black; nothing outside the picture.
void Sample(const TPixelImage& source, double x, double y, double rgb[3])
{
    x = std::clamp(x, 0.0, double(source.GetWidth() - 1));
    y = std::clamp(y, 0.0, double(source.GetHeight() - 1));
    const int x0 = int(x), y0 = int(y);
    const int x1 = std::min(x0 + 1, source.GetWidth() - 1), y1 = std::min(y0 + 1, source.GetHeight() - 1);
    const double fx = x - x0, fy = y - y0;
    for (int c = 0; c < 3; ++c)
    {
        const auto at = [&](int px, int py)
        {
            const uint8_t* p = source.At(px, py);
            return double(p[c]) * p[3] / 255.0;
        };
        const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
        const double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
        rgb[c] = top * (1 - fy) + bottom * fy;
    }
}

// One clip picture: `from` seen through its view, `to` over it with the weight `mix` (0..1).
std::vector<uint8_t> Picture(const TPixelImage& from, TView a, const TPixelImage& to, TView b, double mix)
{
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            double first[3], second[3] = {0, 0, 0};
            const double dx = x - kWidth / 2.0 + 0.5, dy = y - kHeight / 2.0 + 0.5;
            Sample(from, a.centreX + dx * a.step, a.centreY + dy * a.step, first);
            if (mix > 0) Sample(to, b.centreX + dx * b.step, b.centreY + dy * b.step, second);
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(y) * kWidth + x) * 3 + size_t(c)] =
                    uint8_t(std::lround(std::clamp(first[c] * (1 - mix) + second[c] * mix, 0.0, 255.0)));
        }
    return rgb;
}

// The picture laid over the scene with its top-left corner at (left, top), by its alpha.
void Lay(TPixelImage& scene, const TPixelImage& picture, int left, int top)
{
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x)
        {
            const int sx = left + x, sy = top + y;
            if (sx < 0 || sy < 0 || sx >= scene.GetWidth() || sy >= scene.GetHeight()) continue;
            const uint8_t* from = picture.At(x, y);
            uint8_t* to = scene.At(sx, sy);
            for (int c = 0; c < 3; ++c)
                to[c] = uint8_t((from[c] * from[3] + to[c] * (255 - from[3])) / 255);
        }
}

// The sound file decoded whole, as mono samples at the clip's rate (nearest sample).
bool DecodeMono(const char* name, std::vector<int16_t>& mono)
{
    TOggDataSource source;
    if (!source.Open(name, false) || source.GetChannels() <= 0 || source.GetRate() <= 0) return false;
    std::vector<int16_t> samples(size_t(source.GetTotalBytes() / 2));
    const uint32_t got = source.Read(samples.data(), 0, uint32_t(samples.size() * 2));
    samples.resize(got / 2);
    const size_t channels = size_t(source.GetChannels());
    const size_t frames = samples.size() / channels;
    const size_t count = size_t(double(frames) * kSoundRate / source.GetRate());
    mono.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const size_t at = std::min(frames - 1, size_t(double(i) * source.GetRate() / kSoundRate));
        int sum = 0;
        for (size_t c = 0; c < channels; ++c)
            sum += samples[at * channels + c];
        mono[i] = int16_t(sum / int(channels));
    }
    return true;
}

double Ease(double t)
{
    return t * t * (3 - 2 * t);
}

} // namespace

int main(int argc, char** argv)
{
    TCommandSyntax syntax;
    syntax.program = "movie_make";
    syntax.forms = {"<program folder> <out.avi>"};
    syntax.description =
        "Makes the demo's video clip from the pictures and sounds of the program folder's assets/: the\n"
        "keeper's study seen closer and closer, then his chest opening on the medal, with the theme and\n"
        "the chime. The same folder always gives the same bytes.";
    syntax.notes =
        "The committed clip is made, from the source folder, with:\n  movie_make . assets/movies/keeper.avi";
    syntax.minArguments = 2;
    syntax.maxArguments = 2;
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    const std::string folder = line.arguments[0];
    SetAssetScanRoot(folder.c_str());
    SetFileFolders("", "", "");
    MountAssetRoots();

    // The study with the chest where the level puts it (room_scr.xml), closed, and open on the medal.
    TPixelImage closed, open, chestClosed, chestOpen, medal;
    const std::string pictures = folder + "/assets/images/level_1/";
    if (!closed.LoadPng(pictures + "room.png") || !open.LoadPng(pictures + "room.png") ||
        !chestClosed.LoadPng(pictures + "chest_closed.png") ||
        !chestOpen.LoadPng(pictures + "chest_open.png") || !medal.LoadPng(pictures + "medal.png"))
    {
        std::fprintf(stderr, "movie_make: the study's pictures cannot be read\n");
        return 1;
    }
    Lay(closed, chestClosed, 380, 540);
    Lay(open, chestOpen, 380, 540);
    Lay(open, medal, 470 - medal.GetWidth() / 2, 600 - medal.GetHeight() / 2);
    std::vector<int16_t> theme, chime;
    if (!DecodeMono("sounds/theme.ogg", theme) || !DecodeMono("sounds/chime.ogg", chime))
    {
        std::fprintf(stderr, "movie_make: the theme or the chime cannot be decoded\n");
        return 1;
    }

    TMovieClipSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.framesPerSecond = kFramesPerSecond;
    spec.pictureQuality = 6;
    // The whole study, closer and closer to the chest, which then opens.
    const TView whole{512, 384, 1024.0 / kWidth};
    const TView chest{470, 600, 1.0};
    for (int i = 0; i < kFrames; ++i)
    {
        const double closer = Ease(std::min(1.0, i / 17.0));
        TView view{whole.centreX + (chest.centreX - whole.centreX) * closer,
                   whole.centreY + (chest.centreY - whole.centreY) * closer,
                   whole.step + (chest.step - whole.step) * closer};
        const double mix = Ease(std::clamp((i - 16) / 8.0, 0.0, 1.0));
        spec.pictures.push_back(Picture(closed, view, open, view, mix));
    }
    spec.soundRate = kSoundRate;
    spec.soundChannels = 1;
    spec.soundSeconds = double(kFrames) / kFramesPerSecond;
    const size_t total = size_t(spec.soundSeconds * kSoundRate);
    const size_t chimeStart = size_t(kChimeAt * kSoundRate);
    spec.soundSamples.resize(total);
    for (size_t i = 0; i < total; ++i)
    {
        // The theme fades out over the last half second.
        const double fade = std::min(1.0, double(total - i) / (kSoundRate / 2.0));
        double value = (i < theme.size() ? theme[i] : 0) * 0.6 * fade;
        if (i >= chimeStart && i - chimeStart < chime.size()) value += chime[i - chimeStart] * 0.6;
        spec.soundSamples[i] = int16_t(std::clamp(std::lround(value), -32768l, 32767l));
    }
    const std::string error = WriteMovieClip(line.arguments[1], spec);
    if (!error.empty())
    {
        std::fprintf(stderr, "movie_make: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
