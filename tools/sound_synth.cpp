// Synthesises a sound from a recipe and writes it as an Ogg Vorbis file. Made for the demo sounds
// and the test sounds: the same arguments always give the same bytes.
// --help lists the recipes and the options.
//
// The committed sounds are made, from the source folder, with:
//   sound_synth chime assets/sounds/chime.ogg
//   sound_synth theme assets/sounds/theme.ogg
//   sound_synth wind assets/sounds/wind_loop.ogg
//   sound_synth click assets/sounds/click.ogg
//   sound_synth blip assets/sounds/blip.ogg
//   sound_synth --seconds=1.5 tone tests/data/sounds/tone_1500ms.ogg
//   sound_synth --seconds=4 --quality=0 tone tests/data/sounds/tone_4s.ogg
//   sound_synth --seconds=1 --rate=22050 --channels=1 tone tests/data/sounds/tone_mono_22k.ogg
//   sound_synth --pitch=0.8 click assets/audio/sfx/sfx_typing_01.ogg
//   sound_synth --pitch=0.95 click assets/audio/sfx/sfx_typing_02.ogg
//   sound_synth --pitch=1.1 click assets/audio/sfx/sfx_typing_03.ogg
//   sound_synth --pitch=1.3 click assets/audio/sfx/sfx_typing_04.ogg
//   sound_synth --pitch=1.5 --seconds=0.2 blip assets/audio/ambient/chirp.ogg
//   sound_synth --pitch=0.5 --seconds=2.5 chime assets/audio/ambient/bell.ogg
//   sound_synth --pitch=0.6 click assets/sounds/bad_click.ogg
//   sound_synth --pitch=1.6 --seconds=0.6 chime assets/sounds/object_found.ogg
//   sound_synth --pitch=0.7 click assets/sounds/place_object.ogg
//   sound_synth --pitch=1.5 --seconds=0.6 wind assets/sounds/switch_location.ogg
//   sound_synth --pitch=0.5 --seconds=0.15 click assets/sounds/slide_move.ogg
//   sound_synth --pitch=0.5 blip assets/sounds/slide_blocked.ogg
//   sound_synth --pitch=0.7 --seconds=6 wind assets/audio/ambient/study_loop.ogg
//   sound_synth --pitch=0.4 click assets/audio/ambient/clock.ogg
//   sound_synth --pitch=2.5 --seconds=0.5 chime assets/sounds/laser_reflect.ogg
//   sound_synth --pitch=0.6 --seconds=0.2 blip assets/sounds/laser_no_reflect.ogg
//   sound_synth --pitch=3 --seconds=0.4 wind assets/sounds/tv_static.ogg
//   sound_synth --pitch=0.7 --seconds=0.25 blip assets/sounds/pipette.ogg
//   sound_synth --pitch=1.2 --seconds=0.9 wind assets/sounds/ladder_roll.ogg

#include "core/command_syntax.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr double kTwoPi = 6.283185307179586;

struct TOptions
{
    double seconds = 0;
    long rate = 44100;
    int channels = 2;
    float quality = 0.3f;
    double pitch = 1.0;
    std::string recipe;
    std::string output;
};

// Planar samples, one vector per channel, -1..1.
using TSignal = std::vector<std::vector<float>>;

TSignal Silence(size_t frames, int channels)
{
    return TSignal(static_cast<size_t>(channels), std::vector<float>(frames));
}

// Deterministic white noise in -1..1.
class TNoise
{
public:
    float Next()
    {
        mState ^= mState << 13;
        mState ^= mState >> 17;
        mState ^= mState << 5;
        return static_cast<float>(mState) / 2147483648.0f - 1.0f;
    }

private:
    uint32_t mState = 0x2545f491u;
};

TSignal MakeChime(size_t frames, long rate, int channels)
{
    // Partials of a small bell: ratio to the strike tone, level, decay time in seconds.
    const double partials[][3] = {{1.0, 0.35, 0.9}, {2.76, 0.2, 0.5}, {5.40, 0.12, 0.25}, {8.93, 0.06, 0.12}};
    const double strike = 880.0;
    TSignal signal = Silence(frames, channels);
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = double(i) / rate;
        for (int c = 0; c < channels; ++c)
        {
            // The right ear hears the partials a little detuned, which makes the bell shimmer.
            const double detune = c == 0 ? 1.0 : 1.003;
            double value = 0;
            for (const auto& partial : partials)
                value += partial[1] * std::exp(-t / partial[2]) *
                         std::sin(kTwoPi * strike * partial[0] * detune * t);
            // A few milliseconds of attack keep the start from clicking.
            signal[size_t(c)][i] = static_cast<float>(value * std::min(1.0, t / 0.004));
        }
    }
    return signal;
}

TSignal MakeTheme(size_t frames, long rate, int channels)
{
    // Scale steps of the tune, one note a second: a slow pentatonic line.
    const int steps[] = {0, 2, 4, 7, 4, 2, 9, 7, 4, 2, 0, -3};
    const double root = 293.66;
    TSignal signal = Silence(frames, channels);
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = double(i) / rate;
        const size_t note = size_t(t) % (sizeof(steps) / sizeof(steps[0]));
        const double local = t - std::floor(t);
        const double frequency = root * std::pow(2.0, steps[note] / 12.0);
        const double envelope = std::min(1.0, local / 0.02) * std::exp(-local * 2.5);
        const double melody =
            envelope * (std::sin(kTwoPi * frequency * t) + 0.3 * std::sin(kTwoPi * 2 * frequency * t));
        const double drone =
            0.12 * std::sin(kTwoPi * root / 2 * t) * (0.8 + 0.2 * std::sin(kTwoPi * 0.25 * t));
        const double fade = std::min(1.0, std::min(t, double(frames) / rate - t) / 0.05);
        for (int c = 0; c < channels; ++c)
        {
            const double pan = channels == 1 ? 1.0 : (c == 0 ? 0.9 : 0.6);
            signal[size_t(c)][i] = static_cast<float>(fade * (0.25 * pan * melody + drone));
        }
    }
    return signal;
}

TSignal MakeWind(size_t frames, long, int channels)
{
    TSignal signal = Silence(frames, channels);
    for (int c = 0; c < channels; ++c)
    {
        TNoise noise;
        for (int skip = 0; skip < c * 7919; ++skip)
            noise.Next();
        std::vector<float> white(frames);
        for (float& sample : white)
            sample = noise.Next();
        // A low-pass run twice round the buffer: the second round starts where the first ended, so
        // the end of the sound flows into its start without a seam.
        float state = 0;
        std::vector<float>& out = signal[size_t(c)];
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < frames; ++i)
            {
                state += 0.02f * (white[i] - state);
                out[i] = state;
            }
        for (size_t i = 0; i < frames; ++i)
        {
            // One swell per loop, so the level too is the same at both ends.
            const double phase = kTwoPi * double(i) / double(frames);
            out[i] = static_cast<float>(out[i] * 2.5 * (0.6 + 0.4 * std::sin(phase + c)));
        }
    }
    return signal;
}

TSignal MakeTone(size_t frames, long rate, int channels)
{
    TSignal signal = Silence(frames, channels);
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = double(i) / rate;
        for (int c = 0; c < channels; ++c)
            signal[size_t(c)][i] = static_cast<float>(0.25 * std::sin(kTwoPi * (c == 0 ? 440.0 : 660.0) * t));
    }
    return signal;
}

TSignal MakeClick(size_t frames, long rate, int channels)
{
    // A burst of noise through a resonance, gone within a few milliseconds, over a low thump.
    TSignal signal = Silence(frames, channels);
    TNoise noise;
    double low = 0;
    double band = 0;
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = double(i) / rate;
        const double input = noise.Next() * std::exp(-t / 0.004);
        // A state-variable filter tuned near 2.5 kHz.
        const double f = 2 * std::sin(kTwoPi * 2500.0 / (2 * double(rate)));
        low += f * band;
        band += f * (input - low - 0.3 * band);
        const double thump = 0.5 * std::sin(kTwoPi * 180.0 * t) * std::exp(-t / 0.012);
        const double value = 0.6 * band + thump;
        for (int c = 0; c < channels; ++c)
            signal[size_t(c)][i] = static_cast<float>(value);
    }
    return signal;
}

TSignal MakeBlip(size_t frames, long rate, int channels)
{
    // A sine sweeping up an octave, soft at both ends.
    TSignal signal = Silence(frames, channels);
    const double length = double(frames) / rate;
    double phase = 0;
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = double(i) / rate;
        const double frequency = 660.0 * std::pow(2.0, t / length);
        phase += kTwoPi * frequency / rate;
        const double envelope = std::min(1.0, t / 0.01) * std::min(1.0, (length - t) / 0.05);
        for (int c = 0; c < channels; ++c)
            signal[size_t(c)][i] = static_cast<float>(0.2 * envelope * std::sin(phase));
    }
    return signal;
}

bool WritePages(ogg_stream_state& stream, FILE* out, bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page))
    {
        if (std::fwrite(page.header, 1, size_t(page.header_len), out) != size_t(page.header_len) ||
            std::fwrite(page.body, 1, size_t(page.body_len), out) != size_t(page.body_len))
            return false;
    }
    return true;
}

bool Encode(const TSignal& signal, const TOptions& options)
{
    FILE* out = std::fopen(options.output.c_str(), "wb");
    if (!out)
    {
        std::fprintf(stderr, "sound_synth: cannot write %s\n", options.output.c_str());
        return false;
    }
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, options.channels, options.rate, options.quality) != 0)
    {
        std::fprintf(stderr, "sound_synth: the encoder refuses %d channels at %ld Hz, quality %g\n",
                     options.channels, options.rate, double(options.quality));
        vorbis_info_clear(&info);
        std::fclose(out);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "kelvane sound_synth");
    vorbis_comment_add_tag(&comment, "TITLE", options.recipe.c_str());
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial number keeps the output the same from run to run.
    ogg_stream_init(&stream, 0x4b763530);

    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    bool ok = WritePages(stream, out, true);

    const size_t frames = signal.empty() ? 0 : signal[0].size();
    size_t done = 0;
    bool ended = false;
    while (ok && !ended)
    {
        const size_t chunk = std::min<size_t>(1024, frames - done);
        if (chunk == 0)
            vorbis_analysis_wrote(&dsp, 0);
        else
        {
            float** buffer = vorbis_analysis_buffer(&dsp, int(chunk));
            for (int c = 0; c < options.channels; ++c)
                std::memcpy(buffer[c], signal[size_t(c)].data() + done, chunk * sizeof(float));
            vorbis_analysis_wrote(&dsp, int(chunk));
            done += chunk;
        }
        while (ok && vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (ok && vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                ok = WritePages(stream, out, false);
                if (packet.e_o_s) ended = true;
            }
        }
        if (chunk == 0) ended = true;
    }
    ok = ok && WritePages(stream, out, true);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "sound_synth: writing %s failed\n", options.output.c_str());
    return ok;
}

double Number(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == 0 ? value : std::nan("");
}

bool IsSeconds(const std::string& text)
{
    const double value = Number(text);
    return value > 0 && value < 3600;
}

bool IsRate(const std::string& text)
{
    const double value = Number(text);
    return value >= 8000 && value <= 192000;
}

bool IsChannels(const std::string& text)
{
    return text == "1" || text == "2";
}

bool IsQuality(const std::string& text)
{
    const double value = Number(text);
    return value >= -0.1 && value <= 1;
}

bool IsPitch(const std::string& text)
{
    const double value = Number(text);
    return value >= 0.25 && value <= 4;
}

} // namespace

int main(int argc, char** argv)
{
    KV50::TCommandSyntax syntax;
    syntax.program = "sound_synth";
    syntax.forms = {"chime|theme|wind|tone|click|blip <out.ogg>"};
    syntax.description =
        "Synthesises a sound from a recipe and encodes it as Ogg Vorbis; the same arguments always give\n"
        "the same bytes. chime: a struck bell (1.2 s); theme: a slow melody over a drone (12 s); wind:\n"
        "noise that swells and falls, seamless when looped (4 s); tone: 440 Hz left, 660 Hz right (1 s);\n"
        "click: a pressed button (0.08 s); blip: a soft rising blip (0.12 s).";
    syntax.options = {
        {"--seconds", KV50::TOptionValue::kSeparate, "S", "the length (the recipe's own unless given)",
         &IsSeconds, "a number of seconds above 0 and below 3600"},
        {"--rate", KV50::TOptionValue::kSeparate, "R", "samples per second (44100 unless given)", &IsRate,
         "a number from 8000 to 192000"},
        {"--channels", KV50::TOptionValue::kSeparate, "C", "1 or 2 (2 unless given)", &IsChannels, "1 or 2"},
        {"--quality", KV50::TOptionValue::kSeparate, "Q", "Vorbis quality (0.3 unless given)", &IsQuality,
         "a number from -0.1 to 1"},
        {"--pitch", KV50::TOptionValue::kSeparate, "P",
         "every frequency times P, every envelope shorter by P (1 unless given)", &IsPitch,
         "a number from 0.25 to 4"},
    };
    syntax.minArguments = 2;
    syntax.maxArguments = 2;
    const KV50::TCommandArguments line = KV50::ReadCommandLine(argc, argv, syntax);
    TOptions options;
    if (line.Has("--seconds")) options.seconds = Number(line.Value("--seconds"));
    if (line.Has("--rate")) options.rate = long(Number(line.Value("--rate")));
    if (line.Has("--channels")) options.channels = int(Number(line.Value("--channels")));
    if (line.Has("--quality")) options.quality = float(Number(line.Value("--quality")));
    if (line.Has("--pitch")) options.pitch = Number(line.Value("--pitch"));
    options.recipe = line.arguments[0];
    options.output = line.arguments[1];

    struct TRecipe
    {
        const char* name;
        double seconds;
        TSignal (*make)(size_t, long, int);
    };
    const TRecipe recipes[] = {{"chime", 1.2, &MakeChime},  {"theme", 12.0, &MakeTheme},
                               {"wind", 4.0, &MakeWind},    {"tone", 1.0, &MakeTone},
                               {"click", 0.08, &MakeClick}, {"blip", 0.12, &MakeBlip}};
    for (const TRecipe& recipe : recipes)
    {
        if (options.recipe != recipe.name) continue;
        const double seconds = options.seconds > 0 ? options.seconds : recipe.seconds;
        const size_t frames = size_t(std::llround(seconds * double(options.rate)));
        // The recipe made for a slower clock plays back higher at the real rate.
        const long madeRate = std::max(1L, long(std::lround(double(options.rate) / options.pitch)));
        return Encode(recipe.make(frames, madeRate, options.channels), options) ? 0 : 1;
    }
    KV50::ExitWithUsageError(syntax, "unknown recipe '" + options.recipe + "'");
}
