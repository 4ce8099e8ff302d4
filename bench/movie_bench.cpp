// Movies: the pictures of a 640 x 480 MJPEG clip (3 s at 25 frames a second, with detail in every
// picture) played through the FFmpeg movie player, the clock stepped one frame at a time: decoded and
// converted into the dynamic texture alone, and again with each picture drawn (so uploaded) on the GL
// device; against bare libavformat and libavcodec decoding the same file plus sws_scale into a BGRA
// buffer. Goal: the player keeps at least 0.9 of the bare frames per second. Processor time counts
// every thread (the player decodes on its worker).

#include "bench_gl.h"

#include "core/time_source.h"
#include "media/movie/ffmpeg/ffmpeg_movie_backend.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "support/temp_folder.h"
#include "tools/support/movie_clip.h"
#include "tools/support/renderer_start.h"

#include <benchmark/benchmark.h>

// The libav headers declare C functions, so they are included with C linkage; otherwise the calls
// below would look for C++-mangled names that the libraries do not export.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <vector>

namespace
{

using namespace KV50;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 25;
// 75 pictures make up 3 seconds at 25 a second. PlayThrough draws the first picture before the
// clock moves, then steps it kFrames - 1 times.
constexpr int kFrames = 75;

// The clip is written on the first call only. Every benchmark then reads that one file from a
// temporary folder that lives until the program exits.
const std::string& ClipPath()
{
    static Test::TTempFolder folder;
    static const std::string path = []
    {
        TMovieClipSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.framesPerSecond = kFps;
        spec.detailed = true;
        for (int i = 0; i < kFrames; ++i)
            spec.colours.push_back(0x203040u + uint32_t(i) * 0x010203u);
        const std::string file = folder.Path("clip.avi");
        const std::string error = WriteMovieClip(file, spec);
        // A failed write is only reported and the path is still returned. The player passes then
        // count 0 frames, and the bare benchmark skips with "the clip does not open".
        if (!error.empty()) std::fprintf(stderr, "movie_bench: %s\n", error.c_str());
        return file;
    }();
    return path;
}

// Plays the clip once, a frame of clock at a time; `draw` runs after each frame.
template <typename Draw> int64_t PlayThrough(TVirtualTimeSource& time, Draw draw)
{
    // A new backend is made on every pass, so opening the file and starting playback are timed as
    // well.
    TFfmpegMovieBackend movie;
    // A file that does not render adds 0 frames instead of ending the benchmark.
    if (!movie.RenderFile(str(ClipPath().c_str()))) return 0;
    movie.Run();
    movie.WaitUntilIdle();
    draw(movie);
    for (int frame = 1; frame < kFrames; ++frame)
    {
        // Integer division gives 1000 / 25 = 40 ms a picture. The virtual clock moves only here,
        // so the pass runs as fast as the player keeps up.
        time.Advance(1000 / kFps);
        movie.WaitUntilIdle();
        draw(movie);
    }
    // Items are the frames the player reports shown, not kFrames, so pictures it never shows lower
    // the rate.
    return movie.GetFramesShown();
}

void BM_PlayerDecodes(benchmark::State& state)
{
    TVirtualTimeSource time(1000);
    TScopedTimeSource useTime(time);
    int64_t frames = 0;
    for (auto _ : state)
        frames += PlayThrough(time, [](TFfmpegMovieBackend&) {});
    state.SetItemsProcessed(frames);
}
// MeasureProcessCPUTime adds up processor time over all threads, including the player's worker.
// UseRealTime makes wall time the time of an iteration.
BENCHMARK(BM_PlayerDecodes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_PlayerDecodesAndUploads(benchmark::State& state)
{
    TVirtualTimeSource time(1000);
    TScopedTimeSource useTime(time);
    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    std::string error;
    if (!bench::OpenBenchGl(window, device, 1024, 768, "movie bench", error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    TNullPlatformLink platform(device.get(), 1024, 768);
    // The texture creators are registered before the renderer starts, the same order peer_scene
    // uses.
    RegisterTextureCreators();
    TRenderer* renderer = StartRenderer(platform, 1024, 768);
    const auto draw = [renderer](TFfmpegMovieBackend& movie)
    {
        TTexturePtr texture = movie.GetTexture();
        // With no texture yet, or no frame to draw into, the picture is skipped, but it still
        // counts if the player reports it shown.
        if (!texture || !renderer->BeginDraw()) return;
        renderer->Begin2d();
        // The last vector is 1024 / 640 = 1.6 by 768 / 480 = 1.6, the screen size over the clip
        // size, placed at the screen centre.
        TDrawSpec request(TVec2(512.0f, 384.0f), 1.0f, TVec2(1024.0f / kWidth, 768.0f / kHeight));
        texture->Draw(&request);
        renderer->End2d();
        renderer->EndDraw();
    };
    int64_t frames = 0;
    for (auto _ : state)
        frames += PlayThrough(time, draw);
    state.SetItemsProcessed(frames);
    // The renderer is destroyed and the link cleared while the local platform link still exists.
    TRenderer::DestroyInstance();
    TRenderer::SetPlatformLink(nullptr);
}
BENCHMARK(BM_PlayerDecodesAndUploads)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_BareLibavcodec(benchmark::State& state)
{
    // One BGRA buffer of 640 × 480 × 4 = 1,228,800 bytes is reused for every frame.
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    int64_t frames = 0;
    for (auto _ : state)
    {
        // The file is opened again on each iteration, as the player reopens it on each pass.
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, ClipPath().c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0)
        {
            state.SkipWithError("the clip does not open");
            return;
        }
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* decoder = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
        AVCodecContext* codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[index]->codecpar);
        // A single decoding thread.
        codec->thread_count = 1;
        avcodec_open2(codec, decoder, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* scaler = nullptr;
        // Takes every frame the decoder has ready, converts each into the buffer and counts it.
        const auto drain = [&]
        {
            while (avcodec_receive_frame(codec, frame) == 0)
            {
                // sws_getCachedContext keeps the scaler while the size and format stay the same,
                // so it is normally built once per pass.
                scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                              AVPixelFormat(frame->format), kWidth, kHeight, AV_PIX_FMT_BGRA,
                                              SWS_BILINEAR, nullptr, nullptr, nullptr);
                uint8_t* target[4] = {pixels.data(), nullptr, nullptr, nullptr};
                const int strides[4] = {kWidth * 4, 0, 0, 0};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, target, strides);
                ++frames;
            }
        };
        while (av_read_frame(format, packet) >= 0)
        {
            // Packets of other streams are released without decoding.
            if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0) drain();
            av_packet_unref(packet);
        }
        // A null packet flushes the decoder; the drain after it collects the frames still held
        // back.
        avcodec_send_packet(codec, nullptr);
        drain();
        // Keeps the conversions from being optimised away, since the pixels are never read.
        benchmark::DoNotOptimize(pixels.data());
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_BareLibavcodec)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
