/*
 * Flash host with no player control: StartMovie only logs and fails, and variable reads return the
 * caller's default. The constructor saves the cursor visibility so that StopMovie, which the
 * destructor also calls, can put it back.
 */
#include "media/services/flash_host.h"

#include "core/log.h"
#include "core/str_format.h"
#include "media/services/cursor_link.h"

namespace KV50
{

bool IsFlashControlRegistered()
{
    return false;
}

TFlashHost::TFlashHost(const str& movieName)
    : mMovieName(movieName), mSavedCursorShown(GetCursorLink().IsCursorShown())
{
}

TFlashHost::~TFlashHost()
{
    StopMovie();
}

bool TFlashHost::StartMovie(bool, bool, bool)
{
    // There is no player control to load the movie into.
    LogLine(FormatWithStr("TFlashHost: no Flash player on this system, movie %s not played", mMovieName));
    return false;
}

void TFlashHost::StopMovie()
{
    GetCursorLink().ShowCursor(mSavedCursorShown);
}

str TFlashHost::GetVariable(const str&, const str& defaultValue) const
{
    return defaultValue;
}

void TFlashHost::SetVariable(const str&, const str&) {}

} // namespace KV50
