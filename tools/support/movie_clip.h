#pragma once

// Writes small AVI movies as the game plays them: MJPEG (or raw BGR) pictures of flat colours, one
// colour per frame, and 16-bit PCM sound of one constant level, through libavformat and libavcodec.
// Tests and benchmarks make their clips with it.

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
    // 0xRRGGBB per frame; the frame count is the list's length.
    std::vector<uint32_t> colours;
    bool rawPictures = false;
    // A picture with detail (stripes and a grain that move every frame, as filmed pictures are)
    // instead of the flat colour.
    bool detailed = false;
    // Sound: 0 seconds writes no sound stream.
    double soundSeconds = 0.0;
    int soundRate = 44100;
    int soundChannels = 2;
    int16_t soundLevel = 8000;
};

// "" when the file was written, else why not.
std::string WriteMovieClip(const std::string& path, const TMovieClipSpec& spec);

} // namespace KV50
