/*
 * Writes an AVI through libavformat with one video stream, MJPEG or raw BGR24, and one 16-bit PCM
 * stream when sound is asked for. WriteMovieClip checks the spec, opens the container and encoders
 * through TClipWriter and writes the header. It then writes each picture followed by the sound up
 * to that picture's end time, flushes both encoders and writes the trailer. TClipWriter owns every
 * libav object and frees them all in its destructor on any return, and its single frame and packet
 * are reused for every picture and sound block. The first error string stops the writing and is
 * returned unchanged.
 */
#include "tools/support/movie_clip.h"

#include <algorithm>
#include <cstring>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

namespace KV50
{
namespace
{

// Prefixes libav's text for the code with what failed, as in "writing: " followed by the library's
// message.
std::string ErrorText(const std::string& what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return what + ": " + text;
}

struct TClipWriter
{
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    // The libav free functions accept null, so a writer abandoned at any stage cleans up; the file
    // is closed only if avio_open set pb.
    ~TClipWriter()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
    }

    // Sends the frame (null: the end) and writes every packet the encoder gives back.
    std::string Encode(AVCodecContext* codec, AVStream* stream, AVFrame* input)
    {
        int result = avcodec_send_frame(codec, input);
        if (result < 0) return ErrorText("encoding", result);
        // Drains packets until the encoder wants more input (EAGAIN) or is fully flushed (EOF),
        // both of which count as success; timestamps are moved from the codec's time base to the
        // stream's, which the muxer may have changed when writing the header.
        while ((result = avcodec_receive_packet(codec, packet)) == 0)
        {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            result = av_interleaved_write_frame(format, packet);
            if (result < 0) return ErrorText("writing", result);
        }
        return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? "" : ErrorText("encoding", result);
    }

    std::string OpenVideo(const TMovieClipSpec& spec)
    {
        // Raw pictures use the raw-video encoder and every other clip uses MJPEG.
        const AVCodec* codec =
            avcodec_find_encoder(spec.rawPictures ? AV_CODEC_ID_RAWVIDEO : AV_CODEC_ID_MJPEG);
        if (!codec) return "no picture encoder";
        videoStream = avformat_new_stream(format, nullptr);
        video = avcodec_alloc_context3(codec);
        video->width = spec.width;
        video->height = spec.height;
        // A time base of 1/fps makes a picture's pts simply its index.
        video->time_base = AVRational{1, spec.framesPerSecond};
        video->framerate = AVRational{spec.framesPerSecond, 1};
        // YUVJ420P is full-range 4:2:0, the layout the colour conversion below fills.
        video->pix_fmt = spec.rawPictures ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_YUVJ420P;
        video->flags |= AV_CODEC_FLAG_QSCALE;
        // A fixed quantiser: the scale is clamped to 2..31 and turned into lambda units, so a
        // quality of 0 becomes 2 and 40 becomes 31.
        video->global_quality = FF_QP2LAMBDA * std::clamp(spec.pictureQuality, 2, 31);
        int result = avcodec_open2(video, codec, nullptr);
        if (result >= 0) result = avcodec_parameters_from_context(videoStream->codecpar, video);
        videoStream->time_base = video->time_base;
        return result < 0 ? ErrorText("picture encoder", result) : "";
    }

    std::string OpenAudio(const TMovieClipSpec& spec)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!codec) return "no sound encoder";
        audioStream = avformat_new_stream(format, nullptr);
        audio = avcodec_alloc_context3(codec);
        // A time base of 1/rate makes sound pts count samples, which matches the first-sample
        // index WriteSound is given.
        audio->sample_fmt = AV_SAMPLE_FMT_S16;
        audio->sample_rate = spec.soundRate;
        av_channel_layout_default(&audio->ch_layout, spec.soundChannels);
        audio->time_base = AVRational{1, spec.soundRate};
        int result = avcodec_open2(audio, codec, nullptr);
        if (result >= 0) result = avcodec_parameters_from_context(audioStream->codecpar, audio);
        audioStream->time_base = audio->time_base;
        return result < 0 ? ErrorText("sound encoder", result) : "";
    }

    std::string WritePicture(const TMovieClipSpec& spec, int index)
    {
        // Drops the previous buffer, picture or sound, before a fresh one is allocated for these
        // dimensions.
        av_frame_unref(frame);
        frame->format = video->pix_fmt;
        frame->width = spec.width;
        frame->height = spec.height;
        int result = av_frame_get_buffer(frame, 0);
        if (result < 0) return ErrorText("picture", result);
        if (!spec.pictures.empty()) return WriteGivenPicture(spec, index);
        // Unpacks 0xRRGGBB: 0x3366CC gives r 51, g 102 and b 204.
        const uint32_t colour = spec.colours[size_t(index)];
        const int r = int(colour >> 16 & 0xFF);
        const int g = int(colour >> 8 & 0xFF);
        const int b = int(colour & 0xFF);
        if (spec.rawPictures)
        {
            for (int y = 0; y < spec.height; ++y)
                for (int x = 0; x < spec.width; ++x)
                {
                    // Each row starts linesize bytes after the previous one, which may exceed
                    // width times 3; the bytes go in B, G, R order.
                    uint8_t* pixel = frame->data[0] + y * frame->linesize[0] + x * 3;
                    pixel[0] = uint8_t(b);
                    pixel[1] = uint8_t(g);
                    pixel[2] = uint8_t(r);
                }
        }
        else
        {
            // Full-range BT.601, as MJPEG pictures are.
            const auto clamp = [](double v) { return uint8_t(std::clamp(int(v + 0.5), 0, 255)); };
            // White (255, 255, 255) gives luma 255 with cb and cr 128; pure red gives luma 76, cb
            // 85 and cr 255.
            const uint8_t luma = clamp(0.299 * r + 0.587 * g + 0.114 * b);
            const uint8_t cb = clamp(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
            const uint8_t cr = clamp(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
            for (int y = 0; y < spec.height; ++y)
            {
                uint8_t* row = frame->data[0] + y * frame->linesize[0];
                std::memset(row, luma, size_t(spec.width));
                if (!spec.detailed) continue;
                for (int x = 0; x < spec.width; ++x)
                {
                    // The grain mixes x with y + index and adds its top five bits (0..31), while
                    // the stripe term adds 0..63 and shifts 4 pixels a frame; with luma halved to
                    // at most 127, the sum stays within 221 and never wraps.
                    const uint32_t grain = uint32_t(x * 2654435761u) ^ uint32_t((y + index) * 40503u);
                    row[x] = uint8_t(luma / 2 + ((x + y + index * 4) & 63) + (grain >> 27));
                }
            }
            // (height + 1) / 2 chroma rows of (width + 1) / 2 samples cover odd sizes, so 45 rows
            // need 23.
            for (int y = 0; y < (spec.height + 1) / 2; ++y)
            {
                std::memset(frame->data[1] + y * frame->linesize[1], cb, size_t(spec.width + 1) / 2);
                std::memset(frame->data[2] + y * frame->linesize[2], cr, size_t(spec.width + 1) / 2);
            }
        }
        frame->pts = index;
        return Encode(video, videoStream, frame);
    }

    // The caller's picture, converted as the flat colours are (the frame's buffer is ready).
    std::string WriteGivenPicture(const TMovieClipSpec& spec, int index)
    {
        const std::vector<uint8_t>& rgb = spec.pictures[size_t(index)];
        // Checked before any indexing: a 64 × 48 picture must hold 9216 bytes.
        if (rgb.size() != size_t(spec.width) * size_t(spec.height) * 3) return "a picture of the wrong size";
        const auto clamp = [](double v) { return uint8_t(std::clamp(int(v + 0.5), 0, 255)); };
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x)
            {
                const uint8_t* pixel = &rgb[(size_t(y) * size_t(spec.width) + size_t(x)) * 3];
                const double r = pixel[0], g = pixel[1], b = pixel[2];
                if (spec.rawPictures)
                {
                    uint8_t* out = frame->data[0] + y * frame->linesize[0] + x * 3;
                    // The caller's R, G, B bytes are swapped into BGR order.
                    out[0] = pixel[2];
                    out[1] = pixel[1];
                    out[2] = pixel[0];
                    continue;
                }
                frame->data[0][y * frame->linesize[0] + x] = clamp(0.299 * r + 0.587 * g + 0.114 * b);
                // Each chroma sample takes the top-left pixel of its 2 x 2 block.
                if (x % 2 || y % 2) continue;
                frame->data[1][y / 2 * frame->linesize[1] + x / 2] =
                    clamp(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
                frame->data[2][y / 2 * frame->linesize[2] + x / 2] =
                    clamp(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
            }
        frame->pts = index;
        frame->quality = video->global_quality;
        return Encode(video, videoStream, frame);
    }

    std::string WriteSound(const TMovieClipSpec& spec, int64_t first, int64_t count)
    {
        av_frame_unref(frame);
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = spec.soundRate;
        av_channel_layout_default(&frame->ch_layout, spec.soundChannels);
        // The caller passes blocks of at most 1024 samples, so the int cast holds.
        frame->nb_samples = int(count);
        int result = av_frame_get_buffer(frame, 0);
        if (result < 0) return ErrorText("sound", result);
        auto* samples = reinterpret_cast<int16_t*>(frame->data[0]);
        const size_t channels = size_t(spec.soundChannels);
        // The constant level fills every interleaved sample of every channel; otherwise reading
        // starts at first × channels, with zeros past the end of the given samples.
        if (spec.soundSamples.empty())
            std::fill(samples, samples + count * spec.soundChannels, spec.soundLevel);
        else
            for (size_t i = 0; i < size_t(count) * channels; ++i)
            {
                const size_t at = size_t(first) * channels + i;
                samples[i] = at < spec.soundSamples.size() ? spec.soundSamples[at] : 0;
            }
        // pts is the index of the block's first sample, in 1/rate units.
        frame->pts = first;
        return Encode(audio, audioStream, frame);
    }
};

} // namespace

std::string WriteMovieClip(const std::string& path, const TMovieClipSpec& spec)
{
    // Rejects clips without frames and non-positive sizes or rates before anything is allocated.
    if ((spec.colours.empty() && spec.pictures.empty()) || spec.width <= 0 || spec.height <= 0 ||
        spec.framesPerSecond <= 0)
        return "a clip needs frames of a size";
    TClipWriter writer;
    // The "avi" format name sets the container whatever the path's extension is.
    int result = avformat_alloc_output_context2(&writer.format, nullptr, "avi", path.c_str());
    if (result < 0) return ErrorText("container", result);
    std::string error = writer.OpenVideo(spec);
    // Sound length in samples per channel: 1.5 s at 44100 Hz gives 66150, and zero or less opens
    // no audio stream.
    const int64_t soundSamples = int64_t(spec.soundSeconds * spec.soundRate);
    if (error.empty() && soundSamples > 0) error = writer.OpenAudio(spec);
    if (!error.empty()) return error;
    writer.frame = av_frame_alloc();
    writer.packet = av_packet_alloc();
    // The file is opened only after both encoders are ready, so an encoder failure creates no
    // file.
    result = avio_open(&writer.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) return ErrorText("opening " + path, result);
    result = avformat_write_header(writer.format, nullptr);
    if (result < 0) return ErrorText("header", result);
    // Each picture is followed by the sound up to its end, as AVI files interleave them.
    int64_t soundWritten = 0;
    const int frames = int(spec.pictures.empty() ? spec.colours.size() : spec.pictures.size());
    for (int index = 0; index < frames && error.empty(); ++index)
    {
        error = writer.WritePicture(spec, index);
        // Sound due by the end of this picture, capped at the total: at 16 fps and 44100 Hz,
        // picture 0 ends at sample 2756 and picture 1 at 5512, by integer division.
        const int64_t until =
            std::min(soundSamples, int64_t(index + 1) * spec.soundRate / spec.framesPerSecond);
        while (error.empty() && soundWritten < until)
        {
            const int64_t count = std::min<int64_t>(1024, until - soundWritten);
            error = writer.WriteSound(spec, soundWritten, count);
            soundWritten += count;
        }
    }
    // Sound that lasts longer than the pictures is written after the last picture.
    while (error.empty() && soundWritten < soundSamples)
    {
        const int64_t count = std::min<int64_t>(1024, soundSamples - soundWritten);
        error = writer.WriteSound(spec, soundWritten, count);
        soundWritten += count;
    }
    // A null frame flushes each encoder, and the audio encoder only when it was opened.
    if (error.empty()) error = writer.Encode(writer.video, writer.videoStream, nullptr);
    if (error.empty() && writer.audio) error = writer.Encode(writer.audio, writer.audioStream, nullptr);
    if (!error.empty()) return error;
    // The trailer is written only when everything before it succeeded.
    result = av_write_trailer(writer.format);
    return result < 0 ? ErrorText("trailer", result) : "";
}

} // namespace KV50
