#pragma once

// The X server behind the game window, when SDL runs on X11.
//
// SDL answers the size it asked for: a full-screen request that no window manager carries out leaves the
// window as it was while SDL reports the display's size, so the window's real size is asked of the
// server. Xlib's own answer to an error on a window another program destroyed ("xdotool windowclose"),
// or to a connection the server dropped, is to end the process from inside the failing call, where exit
// handlers and the destructors of statics run over a program in mid-frame. Here the first becomes a
// loss the message loop ends the program on through its ordinary shutdown (which saves the game), the
// second the same; any other error is logged and the program goes on.

#include <string>

struct SDL_Window;

namespace KV50
{

class TX11Display
{
public:
    // Watches the window and its server connection; false, changing nothing, when SDL does not run on
    // X11. A second window replaces the first.
    static bool Watch(SDL_Window* window);
    // The watched window has gone (SDL destroyed it): the server's answers to its end are taken now, and
    // errors on it are no loss from now on.
    static void Forget(SDL_Window* window);

    // The window's size as the server has it; false when the window is not watched, is lost, or the
    // server does not answer.
    static bool GetWindowSize(SDL_Window* window, int& width, int& height);
    // The window's place on the screen as the server has it: its top-left corner in the root window's
    // coordinates and its size. False as for GetWindowSize.
    static bool GetWindowRect(SDL_Window* window, int& x, int& y, int& width, int& height);
    // Moves and sizes the window at the server. SDL leaves a window it takes for full screen where it is
    // (moves and sizes wait for the window mode), also when no window manager carried the full-screen
    // request out and the window lies partly off the screen. False as for GetWindowSize.
    static bool MoveWindow(SDL_Window* window, int x, int y, int width, int height);

    // Why the watched window or its display was lost ("the game window was destroyed by another program
    // ..."), once: later calls, and calls while nothing is lost, answer "".
    static std::string TakeLoss();
    static bool IsLost();
    // True once the connection to the server is gone: nothing may be asked of it any more.
    static bool IsDisplayLost();
};

} // namespace KV50
