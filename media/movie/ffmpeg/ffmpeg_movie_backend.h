#pragma once

// The movie player on FFmpeg. RenderFile opens the file (AVI only, from the file system only), finds
// its video and sound streams and makes a dynamic texture of the picture's size. A worker thread then
// demuxes and decodes: each picture is converted to the engine's byte order straight into the
// texture's system-memory copy when the movie's clock reaches it (the device uploads it when the
// texture is next bound, on the main thread), and the sound goes, converted to 44.1 kHz stereo a tenth
// of a second at a time, into a streaming buffer of the sound output's mixer that belongs to no volume
// group; a sound whose rate is below 4 kHz or above what the mixer takes is left out, with one line. The
// clock runs on the engine's time source while the movie runs. A damaged or cut file ends the stream it
// breaks, with one log line; it never stops the program.

#include "media/movie/movie_backend.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace KV50
{

class TFfmpegMovieBackend final : public TMovieBackend
{
public:
    // The longest side a picture may have; larger movies are refused.
    static constexpr int32_t kMaxPictureSide = 4096;

    TFfmpegMovieBackend();
    ~TFfmpegMovieBackend() override;

    bool Create() override;
    bool RenderFile(const str& path) override;
    void SetVideoRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetVisible(bool visible) override;
    void SetVolume(int32_t volume) override;
    void SetPosition(int64_t position) override;
    int64_t GetPosition() override;
    void Run() override;
    void Pause() override;
    void StopWhenReady() override;
    bool IsComplete() override;
    void Release() override;
    TTexturePtr GetTexture() override;
    bool IsVisible() const override { return mVisible; }

    // --- What tests and benchmarks read ----------------------------------------------------------
    // Blocks until the worker has done everything the clock and the sound buffer allow now (at most
    // a few seconds); at once without a worker.
    void WaitUntilIdle();
    // Pictures written into the texture (or converted, without one) since RenderFile.
    int64_t GetFramesShown() const;
    // The picture's size in the file; 0 before RenderFile.
    int32_t GetVideoWidth() const;
    int32_t GetVideoHeight() const;
    bool HasSound() const;
    // The most bytes the worker held for converted sound at once since RenderFile (read once the worker
    // is idle).
    size_t GetLargestSoundChunk() const;

    // Installs a factory that makes this backend.
    static void Install();
    // In lockstep every reading of the picture or of the end first waits for the worker to catch up
    // with the clock, so that runs on virtual time show the same pictures on the same frames.
    static void SetLockstep(bool lockstep);

private:
    struct TState;
    class TWorker;

    std::unique_ptr<TState> mState;
    std::unique_ptr<TWorker> mWorker;
    bool mVisible = false;
};

} // namespace KV50
