#pragma once

// What the video window asks of a movie player: open a movie file, place and show its picture, set
// its volume, seek, run, pause and stop it, and tell when every stream has played out. The picture
// is a dynamic texture the window draws; the sound plays in the mixer outside the game's volume
// groups, so game fades, group volumes and pauses never reach it. The program installs the real
// player (the composition root); tests install a fake one. Main thread only, unless a backend says
// otherwise of its own workers.

#include "core/str.h"
#include "render/texture.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace KV50
{

class TMovieBackend
{
public:
    // Positions count 100 ns units from the movie's start.
    static constexpr int64_t kUnitsPerMs = 10000;

    virtual ~TMovieBackend() = default;

    // Makes the player's own objects; false when none can be made.
    virtual bool Create() = 0;
    // Opens and probes the file (a path relative to the current folder); false when it cannot be
    // played, with a log line naming the file and the reason.
    virtual bool RenderFile(const str& path) = 0;
    // Where the picture goes, in pixels of the program's window.
    virtual void SetVideoRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void SetVisible(bool visible) = 0;
    // Hundredths of a decibel, -10000 (silence) .. 0; other values are clamped.
    virtual void SetVolume(int32_t volume) = 0;
    // Absolute; the stop position stays where it is.
    virtual void SetPosition(int64_t position) = 0;
    virtual int64_t GetPosition() = 0;
    virtual void Run() = 0;
    virtual void Pause() = 0;
    // Stops once the current picture is shown; the position stays.
    virtual void StopWhenReady() = 0;
    // True once every stream of the movie has played to its end; never blocks.
    virtual bool IsComplete() = 0;
    // Lets go of the file, the picture, the sound and the workers; the backend can open again.
    virtual void Release() = 0;

    // The movie's picture (empty before RenderFile, without a renderer, or after Release).
    virtual TTexturePtr GetTexture() = 0;
    virtual bool IsVisible() const = 0;
};

using TMovieBackendFactory = std::function<std::unique_ptr<TMovieBackend>()>;

// Replaces the factory (the composition root installs the real player, tests a fake); an empty
// one leaves CreateMovieBackend answering null.
void SetMovieBackendFactory(TMovieBackendFactory factory);
// A new backend, or null without a factory.
std::unique_ptr<TMovieBackend> CreateMovieBackend();

} // namespace KV50
