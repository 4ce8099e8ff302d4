#pragma once

// What a scene needs of the game's movie player: play a movie ("assets/movies/<name>.avi") that the
// player may end by a click once its minimum play time has passed, and hear when it has ended. The
// player registers itself with the mediator; without one a scene's movie ends at once. Main thread only.

#include "core/str.h"

#include <cstdint>

class TFlashManagerListener
{
public:
    virtual ~TFlashManagerListener() = default;
    virtual void OnMovieStart() {}
    // The movie has ended (played out, clicked away, stopped or failed).
    virtual void OnMovieEnd() = 0;
};

class GIMoviePlayer
{
public:
    virtual ~GIMoviePlayer() = default;
    // One listener at a time; null forgets it.
    virtual void SetListener(TFlashManagerListener* listener) = 0;
    virtual TFlashManagerListener* GetListener() const = 0;
    // Plays the movie; the end command is Lua run in the window script when it ends.
    virtual void PlayMovie(const KV50::str& name, int32_t minimumTime, const KV50::str& endCommand) = 0;
    // Plays the movie on from a point (ms from its start), as a movie taken up again: the time before
    // that point counts as played. A player that cannot seek plays it from its start.
    virtual void ResumeMovie(const KV50::str& name, int32_t minimumTime, int32_t fromMs)
    {
        (void)fromMs;
        PlayMovie(name, minimumTime, KV50::str());
    }
    // How far the movie under way has played (ms); -1 when none plays or that is not known.
    virtual int32_t GetMoviePosition() const { return -1; }
};
