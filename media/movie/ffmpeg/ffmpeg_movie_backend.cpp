#include "media/movie/ffmpeg/ffmpeg_movie_backend.h"

#include "core/log.h"
#include "core/renderer_hooks.h"
#include "core/str_format.h"
#include "core/thread.h"
#include "core/time_source.h"
#include "media/sound/output/mixing_sound_device.h"
#include "media/sound/output/sound_device.h"
#include "media/sound/sound_manager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace KV50
{
namespace
{

constexpr AVRational kUnits{1, 10000000};
constexpr int64_t kUnitsPerSecond = 10000000;
// The sound goes out as the mixer makes it: 44.1 kHz, stereo, 16 bits.
constexpr int kOutRate = 44100;
constexpr uint32_t kOutFrameBytes = 4;
// Half a second of sound is decoded ahead.
constexpr uint32_t kRingBytes = kOutRate * kOutFrameBytes / 2;
// Packets held for one stream while the other one is read ahead; older ones are dropped beyond it.
constexpr size_t kMaxQueuedPackets = 512;
// The sound rates taken: from the lowest that still carries speech to the highest the mixer takes. A
// rate of a few hertz turns each sample into thousands, and a resampler made for a rate far above the
// mixer's takes seconds to build its filter; the sound of such a clip is left out.
constexpr int kMinSoundRate = 4000;
constexpr int kMaxSoundRate = int(TMixingSoundDevice::kMaxInputRate);
// The converted sound is held this many frames (a tenth of a second) at a time, however long a decoded
// frame is: its samples go through the resampler in slices that fill half of it.
constexpr int kChunkFrames = kOutRate / 10;
// Decoding errors in a row after which a stream is taken as ended.
constexpr int kMaxDecodeErrors = 64;
// How long the worker sleeps when nothing is due (wall time).
constexpr auto kWorkerNap = std::chrono::milliseconds(5);

str AvErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return str(text);
}

// FFmpeg's own messages would go to standard error; what matters is logged here, once per movie.
void QuietFfmpeg()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct TStream
{
    const char* kind = "";
    int index = -1;
    AVCodecContext* codec = nullptr;
    AVRational timeBase{0, 1};
    int64_t startPts = 0;
    std::deque<AVPacket*> queue;
    // The end of input was sent to the decoder.
    bool flushed = false;
    // The decoder gives nothing more.
    bool drained = false;
    int errors = 0;
    bool errorLogged = false;

    void ClearQueue()
    {
        for (AVPacket* packet : queue)
            av_packet_free(&packet);
        queue.clear();
    }
    void Free()
    {
        ClearQueue();
        avcodec_free_context(&codec);
        index = -1;
    }
};

} // namespace

// Everything of one open movie. The worker alone touches the FFmpeg objects, the sound buffer and
// the frames once it runs; the fields under `mutex` are what the main thread shares with it.
struct TFfmpegMovieBackend::TState
{
    str path;
    AVFormatContext* format = nullptr;
    TStream video;
    TStream audio;
    bool demuxEnded = false;
    bool dropLogged = false;
    // How far the packets read so far reach into the movie, to tell a cut file from a whole one.
    int64_t readUntil = 0;

    // --- Picture ---
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* spare = nullptr;
    bool framePending = false;
    int64_t framePts = 0;
    int64_t nextPts = 0;
    int64_t frameUnits = kUnitsPerSecond / 25;
    int64_t videoEnd = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    TTexturePtr texture;
    std::vector<uint8_t> scratch;
    bool scalerLogged = false;
    std::atomic<int64_t> framesShown{0};

    // --- Sound ---
    SwrContext* resampler = nullptr;
    bool resamplerFlushed = false;
    // What the resampler was made for; a frame that differs gets a new one (its samples would be read
    // in the old layout).
    int resamplerRate = 0;
    int resamplerFormat = -1;
    int resamplerChannels = 0;
    bool rateLogged = false;
    AVFrame* audioFrame = nullptr;
    // The decoded frame still being converted: its samples before this one are done.
    bool audioPending = false;
    int audioOffset = 0;
    // The most bytes held for converted sound at once.
    std::atomic<size_t> largestChunk{0};
    std::unique_ptr<TSoundBuffer> buffer;
    // Bytes written into the ring and taken from it by the mixer, since the start.
    uint64_t written = 0;
    uint64_t consumed = 0;
    uint32_t lastCursor = 0;
    std::vector<uint8_t> pcm;
    size_t pcmOffset = 0;
    // Silence follows the sound from this byte on.
    bool soundEnded = false;
    uint64_t soundEnd = 0;
    bool bufferPlaying = false;
    int32_t appliedVolume = 1;
    // After a seek: sound before this position is dropped.
    int64_t dropBefore = 0;

    // --- Shared with the main thread ---
    std::mutex mutex;
    std::condition_variable wake;
    bool running = false;
    int64_t basePosition = 0;
    uint32_t runStart = 0;
    int32_t volume = 0;
    int64_t pendingSeek = -1;
    bool stop = false;
    uint64_t wakeCount = 0;
    uint64_t idleCount = 0;
    bool workerEnded = false;
    std::atomic<bool> complete{false};

    ~TState()
    {
        if (buffer) buffer->Stop();
        buffer.reset();
        video.Free();
        audio.Free();
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_frame_free(&spare);
        av_frame_free(&audioFrame);
        avformat_close_input(&format);
    }

    int64_t PositionLocked() const
    {
        if (!running) return basePosition;
        return basePosition +
               int64_t(uint32_t(TTimeSource::Current().Now() - runStart)) * TMovieBackend::kUnitsPerMs;
    }

    // --- Opening (main thread, before the worker starts) ---
    bool Open();
    bool OpenStream(TStream& stream, AVMediaType type);
    void MakeTexture();
    void MakeSoundBuffer();

    // --- The worker's step ---
    void Step(int64_t now, bool isRunning, int32_t wantedVolume);
    void Seek(int64_t target);
    void ReadPacket();
    // Whether the file ends well before the pictures its header counts (a tenth of a second is let pass).
    bool IsCut() const;
    bool Fail(TStream& stream, int code);
    bool FetchFrame(TStream& stream, AVFrame* out);
    bool NextVideoFrame(AVFrame* out, int64_t* pts);
    void PumpVideo(int64_t now);
    void Present(AVFrame* picture);
    void UpdateConsumed();
    void WriteRing(const uint8_t* data, uint32_t bytes);
    // Whether the sound's rate is one this player takes; the first refusal is logged.
    bool TakesRate(int rate);
    bool MakeResampler();
    bool DecodeSound();
    void PumpSound();
    void ApplySound(bool isRunning, int32_t wantedVolume);
    bool SoundDone() const;
};

// ---- Opening ---------------------------------------------------------------------------------------------

bool TFfmpegMovieBackend::TState::Open()
{
    AVDictionary* options = nullptr;
    // Movies come from the file system only, whatever the file refers to.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const AVInputFormat* avi = av_find_input_format("avi");
    int result = avformat_open_input(&format, path.CStr(), avi, &options);
    av_dict_free(&options);
    if (result < 0)
    {
        LogLine(FormatWithStrings("Movie %s cannot be opened: %s", path, AvErrorText(result)));
        return false;
    }
    result = avformat_find_stream_info(format, nullptr);
    if (result < 0)
    {
        LogLine(FormatWithStrings("Movie %s cannot be read: %s", path, AvErrorText(result)));
        return false;
    }
    video.kind = "picture";
    audio.kind = "sound";
    const bool hasVideo = OpenStream(video, AVMEDIA_TYPE_VIDEO);
    if (hasVideo)
    {
        width = video.codec->width;
        height = video.codec->height;
        if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        {
            LogLine(FormatWithStr("Movie %s has a picture size this player refuses",
                                  path + str::Format(" (%dx%d)", width, height)));
            return false;
        }
        const AVRational rate = av_guess_frame_rate(format, format->streams[video.index], nullptr);
        if (rate.num > 0 && rate.den > 0) frameUnits = av_rescale_q(1, av_inv_q(rate), kUnits);
        if (frameUnits <= 0) frameUnits = kUnitsPerSecond / 25;
    }
    bool hasAudio = OpenStream(audio, AVMEDIA_TYPE_AUDIO);
    // A rate the header gives already (PCM's always does) is checked before anything is decoded.
    if (hasAudio && audio.codec->sample_rate > 0 && !TakesRate(audio.codec->sample_rate))
    {
        audio.Free();
        hasAudio = false;
    }
    if (!hasVideo && !hasAudio)
    {
        LogLine(FormatWithStr("Movie %s has no stream this player can play", path));
        return false;
    }
    frame = av_frame_alloc();
    spare = av_frame_alloc();
    audioFrame = av_frame_alloc();
    if (hasVideo) MakeTexture();
    if (hasAudio) MakeSoundBuffer();
    return true;
}

bool TFfmpegMovieBackend::TState::OpenStream(TStream& stream, AVMediaType type)
{
    const int index = av_find_best_stream(format, type, -1, -1, nullptr, 0);
    if (index < 0) return false;
    AVStream* source = format->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(source->codecpar->codec_id);
    if (!decoder)
    {
        LogLine(FormatWithStrings("Movie %s: no decoder for its %s stream", path, stream.kind));
        return false;
    }
    stream.codec = avcodec_alloc_context3(decoder);
    if (!stream.codec) return false;
    // One thread: the worker is the movie's thread.
    stream.codec->thread_count = 1;
    int result = avcodec_parameters_to_context(stream.codec, source->codecpar);
    if (result >= 0) result = avcodec_open2(stream.codec, decoder, nullptr);
    if (result < 0)
    {
        LogLine(FormatWithStrings("Movie %s: its %s stream cannot be decoded", path, stream.kind) + ": " +
                AvErrorText(result));
        stream.Free();
        return false;
    }
    stream.index = index;
    stream.timeBase = source->time_base;
    stream.startPts = source->start_time != AV_NOPTS_VALUE ? source->start_time : 0;
    return true;
}

void TFfmpegMovieBackend::TState::MakeTexture()
{
    // Large pictures are scaled down into the largest texture; the window stretches it anyway.
    const int32_t limit = GetMaxTextureSize();
    const double scale = std::min({1.0, double(limit) / width, double(limit) / height});
    textureWidth = std::max(1, int32_t(width * scale));
    textureHeight = std::max(1, int32_t(height * scale));
    texture = TTexture::Create(textureWidth, textureHeight, false, TTexture::kBlankDynamic);
}

void TFfmpegMovieBackend::TState::MakeSoundBuffer()
{
    TSoundManager* manager = TSoundManager::GetInstance();
    TSoundDevice* device = manager ? manager->GetDevice() : nullptr;
    if (device &&
        !SoundFailed(device->CreateBuffer(TSoundFormat::Pcm16(2, uint32_t(kOutRate)), kRingBytes, &buffer)) &&
        buffer)
        return;
    buffer.reset();
    // Without an output the sound is not decoded at all.
    audio.Free();
}

// ---- The worker's step
// -------------------------------------------------------------------------------------

void TFfmpegMovieBackend::TState::Step(int64_t now, bool isRunning, int32_t wantedVolume)
{
    PumpVideo(now);
    // The ring is filled before the mixer is let at it.
    PumpSound();
    ApplySound(isRunning, wantedVolume);
    const bool videoDone = video.index < 0 || (video.drained && !framePending && now >= videoEnd);
    const bool done = videoDone && SoundDone();
    if (done && bufferPlaying)
    {
        buffer->Stop();
        bufferPlaying = false;
    }
    complete.store(done, std::memory_order_release);
}

void TFfmpegMovieBackend::TState::Seek(int64_t target)
{
    int64_t stamp = av_rescale_q(target, kUnits, AV_TIME_BASE_Q);
    if (format->start_time != AV_NOPTS_VALUE) stamp += format->start_time;
    const int result = av_seek_frame(format, -1, stamp, AVSEEK_FLAG_BACKWARD);
    if (result < 0) LogLine(FormatWithStrings("Movie %s cannot seek: %s", path, AvErrorText(result)));
    for (TStream* stream : {&video, &audio})
    {
        if (stream->index < 0) continue;
        stream->ClearQueue();
        avcodec_flush_buffers(stream->codec);
        stream->flushed = false;
        stream->drained = false;
    }
    demuxEnded = false;
    framePending = false;
    nextPts = target;
    videoEnd = target;
    pcm.clear();
    pcmOffset = 0;
    swr_free(&resampler);
    resamplerFlushed = false;
    audioPending = false;
    soundEnded = false;
    dropBefore = target;
    // What was decoded ahead of the old position is overwritten from where the mixer is.
    if (bufferPlaying) buffer->Stop();
    bufferPlaying = false;
    written = consumed;
}

void TFfmpegMovieBackend::TState::ReadPacket()
{
    AVPacket* packet = av_packet_alloc();
    const int result = packet ? av_read_frame(format, packet) : AVERROR(ENOMEM);
    if (result < 0)
    {
        av_packet_free(&packet);
        if (result != AVERROR_EOF)
            LogLine(FormatWithStrings("Movie %s ends early: %s", path, AvErrorText(result)));
        else if (IsCut())
            LogLine(FormatWithStrings(
                "Movie %s ends early: %s", path,
                str::Format("the file is cut after %lld ms", (long long)(readUntil / 10000))));
        demuxEnded = true;
        return;
    }
    TStream* stream = nullptr;
    if (packet->stream_index == video.index)
        stream = &video;
    else if (packet->stream_index == audio.index)
        stream = &audio;
    if (!stream)
    {
        av_packet_free(&packet);
        return;
    }
    if (packet->pts != AV_NOPTS_VALUE)
        readUntil = std::max(
            readUntil, av_rescale_q(packet->pts + std::max<int64_t>(packet->duration, 0) - stream->startPts,
                                    stream->timeBase, kUnits));
    if (stream->queue.size() >= kMaxQueuedPackets)
    {
        if (!dropLogged)
            LogLine(FormatWithStrings("Movie %s: %s packets dropped (streams too far apart)", path,
                                      stream->kind));
        dropLogged = true;
        av_packet_free(&stream->queue.front());
        stream->queue.pop_front();
    }
    stream->queue.push_back(packet);
}

bool TFfmpegMovieBackend::TState::IsCut() const
{
    // The header's frame count stays when the file is cut (the length FFmpeg works out does not).
    const AVStream* pictures = format && video.index >= 0 ? format->streams[video.index] : nullptr;
    return pictures && pictures->nb_frames > 0 &&
           readUntil + kUnitsPerSecond / 10 < av_rescale_q(pictures->nb_frames, pictures->time_base, kUnits);
}

bool TFfmpegMovieBackend::TState::Fail(TStream& stream, int code)
{
    ++stream.errors;
    if (!stream.errorLogged)
        LogLine(FormatWithStrings("Movie %s: damaged %s data", path, stream.kind) + " (" + AvErrorText(code) +
                ")");
    stream.errorLogged = true;
    if (stream.errors < kMaxDecodeErrors) return true;
    LogLine(FormatWithStrings("Movie %s: its %s stream is given up", path, stream.kind));
    stream.drained = true;
    return false;
}

bool TFfmpegMovieBackend::TState::FetchFrame(TStream& stream, AVFrame* out)
{
    while (!stream.drained)
    {
        int result = avcodec_receive_frame(stream.codec, out);
        if (result == 0)
        {
            stream.errors = 0;
            return true;
        }
        if (result == AVERROR_EOF)
        {
            stream.drained = true;
            break;
        }
        if (result != AVERROR(EAGAIN))
        {
            if (!Fail(stream, result)) break;
            continue;
        }
        if (stream.queue.empty() && !demuxEnded)
        {
            ReadPacket();
            continue;
        }
        if (!stream.queue.empty())
        {
            AVPacket* packet = stream.queue.front();
            stream.queue.pop_front();
            result = avcodec_send_packet(stream.codec, packet);
            av_packet_free(&packet);
            if (result < 0 && result != AVERROR(EAGAIN) && !Fail(stream, result)) break;
            continue;
        }
        if (stream.flushed)
        {
            stream.drained = true;
            break;
        }
        avcodec_send_packet(stream.codec, nullptr);
        stream.flushed = true;
    }
    return false;
}

bool TFfmpegMovieBackend::TState::NextVideoFrame(AVFrame* out, int64_t* pts)
{
    if (!FetchFrame(video, out)) return false;
    const int64_t stamp = out->best_effort_timestamp;
    *pts = stamp == AV_NOPTS_VALUE ? nextPts : av_rescale_q(stamp - video.startPts, video.timeBase, kUnits);
    nextPts = *pts + frameUnits;
    videoEnd = std::max(videoEnd, nextPts);
    return true;
}

void TFfmpegMovieBackend::TState::PumpVideo(int64_t now)
{
    if (video.index < 0) return;
    while (true)
    {
        if (!framePending)
        {
            if (!NextVideoFrame(frame, &framePts)) return;
            framePending = true;
        }
        if (framePts > now) return;
        // A later picture that is due as well replaces this one unseen.
        int64_t sparePts = 0;
        if (!NextVideoFrame(spare, &sparePts))
        {
            Present(frame);
            framePending = false;
            return;
        }
        if (sparePts > now) Present(frame);
        std::swap(frame, spare);
        framePts = sparePts;
    }
}

void TFfmpegMovieBackend::TState::Present(AVFrame* picture)
{
    if (picture->width <= 0 || picture->height <= 0) return;
    scaler = sws_getCachedContext(scaler, picture->width, picture->height, AVPixelFormat(picture->format),
                                  textureWidth, textureHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                  nullptr, nullptr);
    if (!scaler)
    {
        if (!scalerLogged) LogLine(FormatWithStr("Movie %s: its pictures cannot be converted", path));
        scalerLogged = true;
        return;
    }
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    if (texture && texture->Lock(&pixels, &pitch, TTexture::kLockWriteOnly))
    {
        uint8_t* target[4] = {reinterpret_cast<uint8_t*>(pixels), nullptr, nullptr, nullptr};
        const int strides[4] = {pitch * 4, 0, 0, 0};
        sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, target, strides);
        texture->Unlock();
    }
    else
    {
        scratch.resize(size_t(textureWidth) * textureHeight * 4);
        uint8_t* target[4] = {scratch.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {textureWidth * 4, 0, 0, 0};
        sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, target, strides);
    }
    framesShown.fetch_add(1, std::memory_order_acq_rel);
}

void TFfmpegMovieBackend::TState::ApplySound(bool isRunning, int32_t wantedVolume)
{
    if (!buffer) return;
    if (wantedVolume != appliedVolume && !SoundFailed(buffer->SetVolume(wantedVolume)))
        appliedVolume = wantedVolume;
    const bool play = isRunning && !SoundDone();
    if (play && !bufferPlaying && !SoundFailed(buffer->Play(true)))
        bufferPlaying = true;
    else if (!play && bufferPlaying)
    {
        buffer->Stop();
        bufferPlaying = false;
    }
}

bool TFfmpegMovieBackend::TState::SoundDone() const
{
    return !buffer || audio.index < 0 || (soundEnded && consumed >= soundEnd);
}

void TFfmpegMovieBackend::TState::UpdateConsumed()
{
    uint32_t play = 0;
    uint32_t write = 0;
    if (SoundFailed(buffer->GetCurrentPosition(&play, &write))) return;
    consumed += (write + kRingBytes - lastCursor) % kRingBytes;
    lastCursor = write;
    // The mixer ran past what was written: that part was heard as it was.
    written = std::max(written, consumed);
}

void TFfmpegMovieBackend::TState::WriteRing(const uint8_t* data, uint32_t bytes)
{
    while (bytes > 0)
    {
        const uint32_t offset = uint32_t(written % kRingBytes);
        const uint32_t part = std::min(bytes, kRingBytes - offset);
        void* region = nullptr;
        uint32_t regionBytes = 0;
        if (SoundFailed(buffer->Lock(offset, part, &region, &regionBytes))) return;
        if (data)
            std::memcpy(region, data, regionBytes);
        else
            std::memset(region, 0, regionBytes);
        buffer->Unlock(region, regionBytes);
        written += part;
        bytes -= part;
        if (data) data += part;
    }
}

bool TFfmpegMovieBackend::TState::TakesRate(int rate)
{
    if (rate >= kMinSoundRate && rate <= kMaxSoundRate) return true;
    if (!rateLogged)
        LogLine(FormatWithStr("Movie %s: its sound stream has a rate this player refuses", path) +
                str::Format(" (%d Hz); it plays without its sound", rate));
    rateLogged = true;
    return false;
}

bool TFfmpegMovieBackend::TState::MakeResampler()
{
    swr_free(&resampler);
    resamplerFlushed = false;
    AVChannelLayout in{};
    if (audioFrame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, audioFrame->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&in, &audioFrame->ch_layout);
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    int result = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_S16, kOutRate, &in,
                                     AVSampleFormat(audioFrame->format), audioFrame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (result >= 0) result = swr_init(resampler);
    if (result < 0)
    {
        swr_free(&resampler);
        Fail(audio, result);
        return false;
    }
    resamplerRate = audioFrame->sample_rate;
    resamplerFormat = audioFrame->format;
    resamplerChannels = audioFrame->ch_layout.nb_channels;
    return true;
}

bool TFfmpegMovieBackend::TState::DecodeSound()
{
    pcm.clear();
    pcmOffset = 0;
    while (true)
    {
        if (!audioPending && FetchFrame(audio, audioFrame))
        {
            audioPending = audioFrame->nb_samples > 0;
            audioOffset = 0;
            if (!audioPending) continue;
            if (!TakesRate(audioFrame->sample_rate))
            {
                audio.drained = true;
                audioPending = false;
                swr_free(&resampler);
                return false;
            }
            const bool same = resampler && audioFrame->sample_rate == resamplerRate &&
                              audioFrame->format == resamplerFormat &&
                              audioFrame->ch_layout.nb_channels == resamplerChannels;
            if (!same && !MakeResampler())
            {
                audioPending = false;
                if (audio.drained) return false;
                continue;
            }
        }
        if (!audioPending && (!resampler || resamplerFlushed)) return false;
        pcm.resize(size_t(kChunkFrames) * kOutFrameBytes);
        if (pcm.capacity() > largestChunk.load(std::memory_order_relaxed))
            largestChunk.store(pcm.capacity(), std::memory_order_relaxed);
        uint8_t* target = pcm.data();
        int made = 0;
        int64_t start = AV_NOPTS_VALUE;
        if (audioPending)
        {
            // A slice of the frame whose converted samples fill half the chunk: what the resampler
            // holds back from the slice before fits into the other half.
            const int sliceLimit = std::max(1, int(int64_t(kChunkFrames / 2) * resamplerRate / kOutRate));
            const int slice = std::min(audioFrame->nb_samples - audioOffset, sliceLimit);
            const auto format = AVSampleFormat(audioFrame->format);
            const bool planar = av_sample_fmt_is_planar(format) != 0;
            const size_t step =
                size_t(av_get_bytes_per_sample(format)) * size_t(planar ? 1 : resamplerChannels);
            std::vector<const uint8_t*> planes(size_t(planar ? resamplerChannels : 1));
            for (size_t p = 0; p < planes.size(); ++p)
                planes[p] = audioFrame->extended_data[p] + size_t(audioOffset) * step;
            const int64_t stamp = audioFrame->best_effort_timestamp;
            if (dropBefore > 0 && stamp != AV_NOPTS_VALUE)
            {
                const int64_t frameStart = av_rescale_q(stamp - audio.startPts, audio.timeBase, kUnits);
                const int64_t sliceStart = av_rescale(audioOffset, kUnitsPerSecond, resamplerRate);
                start = frameStart > INT64_MAX - sliceStart ? INT64_MAX : frameStart + sliceStart;
            }
            made = swr_convert(resampler, &target, kChunkFrames, planes.data(), slice);
            audioOffset += slice;
            audioPending = audioOffset < audioFrame->nb_samples;
        }
        else
        {
            // The end: what the resampler still holds, a chunk at a time.
            made = swr_convert(resampler, &target, kChunkFrames, nullptr, 0);
            if (made <= 0) resamplerFlushed = true;
        }
        if (made < 0)
        {
            pcm.clear();
            audioPending = false;
            if (!Fail(audio, made)) return false;
            continue;
        }
        pcm.resize(size_t(made) * kOutFrameBytes);
        if (dropBefore > 0 && start != AV_NOPTS_VALUE && start < dropBefore)
            pcmOffset =
                std::min(pcm.size(),
                         size_t(av_rescale(dropBefore - start, kOutRate, kUnitsPerSecond)) * kOutFrameBytes);
        if (pcmOffset < pcm.size()) return true;
        pcm.clear();
        pcmOffset = 0;
    }
}

void TFfmpegMovieBackend::TState::PumpSound()
{
    if (!buffer || audio.index < 0) return;
    UpdateConsumed();
    while (true)
    {
        const uint32_t space = kRingBytes - uint32_t(written - consumed);
        if (space < kOutFrameBytes) return;
        if (pcmOffset < pcm.size())
        {
            const uint32_t bytes = uint32_t(std::min<size_t>(space, pcm.size() - pcmOffset));
            WriteRing(pcm.data() + pcmOffset, bytes);
            pcmOffset += bytes;
            continue;
        }
        if (!soundEnded && !DecodeSound())
        {
            soundEnded = true;
            soundEnd = written;
        }
        if (soundEnded)
        {
            WriteRing(nullptr, space);
            return;
        }
    }
}

// ---- The worker
// ---------------------------------------------------------------------------------------------

class TFfmpegMovieBackend::TWorker final : public TThread
{
public:
    explicit TWorker(TState& state) : mState(state) {}
    ~TWorker() override { Stop(); }

    void Run(const std::atomic<bool>&) override
    {
        TState& state = mState;
        while (true)
        {
            uint64_t seen = 0;
            int64_t now = 0;
            bool running = false;
            int32_t volume = 0;
            int64_t seek = -1;
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                if (state.stop) break;
                seen = state.wakeCount;
                now = state.PositionLocked();
                running = state.running;
                volume = state.volume;
                seek = state.pendingSeek;
                state.pendingSeek = -1;
            }
            if (seek >= 0) state.Seek(seek);
            state.Step(now, running, volume);
            std::unique_lock<std::mutex> lock(state.mutex);
            state.idleCount = seen;
            state.wake.notify_all();
            if (!state.stop && state.wakeCount == seen) state.wake.wait_for(lock, kWorkerNap);
        }
        std::lock_guard<std::mutex> lock(state.mutex);
        state.workerEnded = true;
        state.wake.notify_all();
    }

    void RequestStop() override
    {
        TThread::RequestStop();
        std::lock_guard<std::mutex> lock(mState.mutex);
        mState.stop = true;
        mState.wake.notify_all();
    }

private:
    TState& mState;
};

// ---- The backend
// ---------------------------------------------------------------------------------------------

TFfmpegMovieBackend::TFfmpegMovieBackend() = default;

TFfmpegMovieBackend::~TFfmpegMovieBackend()
{
    Release();
}

namespace
{
std::atomic<bool> gLockstep{false};
} // namespace

void TFfmpegMovieBackend::SetLockstep(bool lockstep)
{
    gLockstep.store(lockstep);
}

void TFfmpegMovieBackend::Install()
{
    SetMovieBackendFactory([]() { return std::make_unique<TFfmpegMovieBackend>(); });
}

bool TFfmpegMovieBackend::Create()
{
    QuietFfmpeg();
    return true;
}

bool TFfmpegMovieBackend::RenderFile(const str& path)
{
    Release();
    QuietFfmpeg();
    mState = std::make_unique<TState>();
    mState->path = path;
    if (!mState->Open())
    {
        mState.reset();
        return false;
    }
    mWorker = std::make_unique<TWorker>(*mState);
    if (!mWorker->Start())
    {
        LogLine(FormatWithStr("Movie %s: its worker cannot start", path));
        Release();
        return false;
    }
    return true;
}

void TFfmpegMovieBackend::SetVideoRect(int32_t, int32_t, int32_t, int32_t)
{
    // The window draws the picture in design space, where the renderer places it.
}

void TFfmpegMovieBackend::SetVisible(bool visible)
{
    mVisible = visible;
}

void TFfmpegMovieBackend::SetVolume(int32_t volume)
{
    if (!mState) return;
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->volume = std::clamp(volume, kSoundVolumeMin, kSoundVolumeMax);
    mState->wake.notify_all();
}

void TFfmpegMovieBackend::SetPosition(int64_t position)
{
    if (!mState) return;
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->basePosition = std::max<int64_t>(position, 0);
    mState->runStart = TTimeSource::Current().Now();
    mState->pendingSeek = mState->basePosition;
    mState->wake.notify_all();
}

int64_t TFfmpegMovieBackend::GetPosition()
{
    if (!mState) return 0;
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->PositionLocked();
}

void TFfmpegMovieBackend::Run()
{
    if (!mState) return;
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (mState->running) return;
    mState->running = true;
    mState->runStart = TTimeSource::Current().Now();
    mState->wake.notify_all();
}

void TFfmpegMovieBackend::Pause()
{
    if (!mState) return;
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->basePosition = mState->PositionLocked();
    mState->running = false;
    mState->wake.notify_all();
}

void TFfmpegMovieBackend::StopWhenReady()
{
    Pause();
}

bool TFfmpegMovieBackend::IsComplete()
{
    if (gLockstep.load()) WaitUntilIdle();
    return mState && mState->complete.load(std::memory_order_acquire);
}

void TFfmpegMovieBackend::Release()
{
    mWorker.reset();
    mState.reset();
    mVisible = false;
}

TTexturePtr TFfmpegMovieBackend::GetTexture()
{
    if (gLockstep.load()) WaitUntilIdle();
    return mState ? mState->texture : nullptr;
}

void TFfmpegMovieBackend::WaitUntilIdle()
{
    if (!mState || !mWorker) return;
    // A picture is asked for while the frame is drawn, with the renderer mutex held; the worker needs
    // that mutex to fill the texture, so it is let go for the wait (each wait ran out its full time).
    TRendererMutexRelease release;
    std::unique_lock<std::mutex> lock(mState->mutex);
    const uint64_t target = ++mState->wakeCount;
    mState->wake.notify_all();
    mState->wake.wait_for(lock, std::chrono::seconds(10),
                          [&] { return mState->idleCount >= target || mState->workerEnded; });
}

int64_t TFfmpegMovieBackend::GetFramesShown() const
{
    return mState ? mState->framesShown.load(std::memory_order_acquire) : 0;
}

int32_t TFfmpegMovieBackend::GetVideoWidth() const
{
    return mState ? mState->width : 0;
}

int32_t TFfmpegMovieBackend::GetVideoHeight() const
{
    return mState ? mState->height : 0;
}

bool TFfmpegMovieBackend::HasSound() const
{
    return mState && mState->buffer != nullptr;
}

size_t TFfmpegMovieBackend::GetLargestSoundChunk() const
{
    return mState ? mState->largestChunk.load(std::memory_order_relaxed) : 0;
}

} // namespace KV50
