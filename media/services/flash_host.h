#pragma once

// Flash movies. No Flash player exists on this platform, so the host always finds no player
// control: StartMovie fails before it changes anything, and callers take their fallbacks (the
// dialog library's splash images, plain windows). Stopping only puts back the cursor visibility
// the host found when it was made.

#include "core/str.h"

namespace KV50
{

// Whether a Flash player control is installed: never here.
bool IsFlashControlRegistered();

class TFlashHost
{
public:
    explicit TFlashHost(const str& movieName);
    // Stops the movie.
    ~TFlashHost();
    TFlashHost(const TFlashHost&) = delete;
    TFlashHost& operator=(const TFlashHost&) = delete;

    // True once the movie plays. Without a player control: false, with a log line, and neither the
    // cursor nor the window manager's movie input is touched.
    bool StartMovie(bool loop, bool translate, bool allowInput);
    // Safe on a host that never started: restores the saved cursor visibility.
    void StopMovie();

    bool IsPlaying() const { return false; }
    bool IsMovieReady() const { return true; }
    // A movie variable; with no movie the default.
    str GetVariable(const str& name, const str& defaultValue) const;
    void SetVariable(const str& name, const str& value);

    const str& GetMovieName() const { return mMovieName; }

private:
    str mMovieName;
    bool mSavedCursorShown;
};

} // namespace KV50
