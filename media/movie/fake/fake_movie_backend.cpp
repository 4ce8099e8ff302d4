/*
 * Plays no real movie: every call except IsComplete is appended to the shared script's journal.
 * The play position is a base in milliseconds plus, while running, the time passed on the engine
 * clock since the last start. RenderFile opens the movie at zero, Run starts the clock only on an
 * open, stopped movie, and Pause and StopWhenReady fold the passed time into the base. The movie
 * is complete once an open movie's position reaches the script's duration.
 */
#include "media/movie/fake/fake_movie_backend.h"

#include "core/log.h"
#include "core/str_format.h"
#include "core/time_source.h"

namespace KV50
{

TFakeMovieBackend::TFakeMovieBackend(std::shared_ptr<TFakeMovieScript> script) : mScript(std::move(script))
{
    ++mScript->live;
}

TFakeMovieBackend::~TFakeMovieBackend()
{
    --mScript->live;
}

void TFakeMovieBackend::Install(std::shared_ptr<TFakeMovieScript> script)
{
    // The lambda holds its own shared pointer, so the script stays alive for every backend the
    // factory makes.
    SetMovieBackendFactory([script]() { return std::make_unique<TFakeMovieBackend>(script); });
}

bool TFakeMovieBackend::Create()
{
    Record("Create");
    return !mScript->failCreate;
}

bool TFakeMovieBackend::RenderFile(const str& path)
{
    Record(std::string("RenderFile ") + path.CStr());
    if (mScript->failRender)
    {
        LogLine(FormatWithStr("Movie %s: cannot be played", path));
        return false;
    }
    mOpen = true;
    mBaseMs = 0;
    return true;
}

void TFakeMovieBackend::SetVideoRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    Record("SetVideoRect " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
           std::to_string(height));
}

void TFakeMovieBackend::SetVisible(bool visible)
{
    Record(std::string("SetVisible ") + (visible ? "1" : "0"));
    mVisible = visible;
}

void TFakeMovieBackend::SetVolume(int32_t volume)
{
    Record("SetVolume " + std::to_string(volume));
}

void TFakeMovieBackend::SetPosition(int64_t position)
{
    Record("SetPosition " + std::to_string(position));
    // Restarting the run clock here keeps time passed before the seek from being added to the new
    // base.
    mBaseMs = position / kUnitsPerMs;
    mRunStart = TTimeSource::Current().Now();
}

int64_t TFakeMovieBackend::GetPosition()
{
    Record("GetPosition");
    return PositionMs() * kUnitsPerMs;
}

int64_t TFakeMovieBackend::PositionMs() const
{
    if (!mRunning) return mBaseMs;
    // The uint32_t cast takes the clock difference modulo 2^32, so the passed time stays right
    // across a wrap of the clock.
    return mBaseMs + int64_t(uint32_t(TTimeSource::Current().Now() - mRunStart));
}

void TFakeMovieBackend::Run()
{
    Record("Run");
    // The call is journaled even when it is ignored.
    if (mRunning || !mOpen) return;
    mRunning = true;
    mRunStart = TTimeSource::Current().Now();
}

void TFakeMovieBackend::Pause()
{
    Record("Pause");
    mBaseMs = PositionMs();
    mRunning = false;
}

void TFakeMovieBackend::StopWhenReady()
{
    Record("StopWhenReady");
    mBaseMs = PositionMs();
    mRunning = false;
}

bool TFakeMovieBackend::IsComplete()
{
    return mOpen && PositionMs() >= mScript->durationMs;
}

void TFakeMovieBackend::Release()
{
    Record("Release");
    mOpen = false;
    mRunning = false;
    mVisible = false;
}

} // namespace KV50
