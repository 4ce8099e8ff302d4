#pragma once

// A movie player for tests: a movie of a scripted length on the engine's clock, without picture or
// sound. Create or RenderFile can be made to fail, and every call is written into the script's
// journal, so the video window's calls, their order and their arguments can be checked.

#include "media/movie/movie_backend.h"

#include <memory>
#include <string>
#include <vector>

namespace KV50
{

struct TFakeMovieScript
{
    // Play time until the movie is complete.
    int32_t durationMs = 1000;
    bool failCreate = false;
    bool failRender = false;
    // "Create", "RenderFile <path>", "SetVideoRect <x> <y> <w> <h>", "SetVisible <0|1>",
    // "SetVolume <v>", "SetPosition <units>", "GetPosition", "Run", "Pause", "StopWhenReady", "Release".
    std::vector<std::string> calls;
    // Backends alive now.
    int live = 0;
};

class TFakeMovieBackend final : public TMovieBackend
{
public:
    explicit TFakeMovieBackend(std::shared_ptr<TFakeMovieScript> script);
    ~TFakeMovieBackend() override;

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
    TTexturePtr GetTexture() override { return nullptr; }
    bool IsVisible() const override { return mVisible; }

    // Installs a factory that makes fake backends on the script.
    static void Install(std::shared_ptr<TFakeMovieScript> script);

private:
    void Record(const std::string& call) { mScript->calls.push_back(call); }
    // The play position in milliseconds.
    int64_t PositionMs() const;

    std::shared_ptr<TFakeMovieScript> mScript;
    bool mOpen = false;
    bool mRunning = false;
    bool mVisible = false;
    int64_t mBaseMs = 0;
    uint32_t mRunStart = 0;
};

} // namespace KV50
