/*
 * Writes each error to the log and to stderr, ending the stderr text with exactly one newline,
 * then hands it to a replaceable shower. The default shower shows an SDL error box only when SDL
 * video runs on a driver other than offscreen or dummy.
 */
#include "core/platform/error_box.h"

#include "core/log.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace KV50
{

namespace
{

void ShowSdlBox(const str& text)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text.CStr(), nullptr);
}

std::atomic<TErrorBoxShower> gShower{&ShowSdlBox};

} // namespace

void ShowErrorBox(const str& text)
{
    LogLine("Error: " + text);
    std::fprintf(stderr, "Error: %s", text.CStr());
    // A newline is added only when the text lacks one, so "disk full" and "disk full\n" both print
    // as one line; an empty text prints "Error: " and a newline.
    if (text.IsEmpty() || text.CStr()[text.ByteLength() - 1] != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
    gShower.load()(text);
}

TErrorBoxShower SetErrorBoxShower(TErrorBoxShower shower)
{
    // Null is never stored, so ShowErrorBox never calls through a null pointer.
    return gShower.exchange(shower ? shower : &ShowSdlBox);
}

} // namespace KV50
