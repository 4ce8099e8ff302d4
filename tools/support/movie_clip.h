#pragma once

// Writes small AVI movies as the game plays them: MJPEG (or raw BGR) pictures, of flat colours (one
// colour per frame) or given whole, and 16-bit PCM sound, of one constant level or given sample by
// sample, through libavformat and libavcodec. Tests and benchmarks make their clips with it, and the
// demo's clip is made from its pictures and sounds (tools/movie_make.cpp).

#include <cstdint>
#include <string>
#include <vector>

namespace KV50
{

struct TMovieClipSpec
{
    int width = 64;
    int height = 48;
    int framesPerSecond = 16;
    // 0xRRGGBB per frame; the frame count is the list's length (when no pictures are given).
    std::vector<uint32_t> colours;
    // Whole pictures instead: width * height pixels R, G, B each, top row first, one a frame.
    std::vector<std::vector<uint8_t>> pictures;
    bool rawPictures = false;
    // MJPEG's quantiser scale: 2 (best) .. 31 (smallest).
    int pictureQuality = 2;
    // A picture with detail (stripes and a grain that move every frame, as filmed pictures are)
    // instead of the flat colour.
    bool detailed = false;
    // Sound: 0 seconds writes no sound stream.
    double soundSeconds = 0.0;
    int soundRate = 44100;
    int soundChannels = 2;
    int16_t soundLevel = 8000;
    // The sound itself instead of the constant level: samples interleaved by channel, as many as
    // soundSeconds holds (silence after the last).
    std::vector<int16_t> soundSamples;
};

// "" when the file was written, else why not.
std::string WriteMovieClip(const std::string& path, const TMovieClipSpec& spec);

} // namespace KV50
