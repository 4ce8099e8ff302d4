#pragma once

#include "core/platform/message.h"

#include <SDL.h>

#include <functional>

namespace KV50
{

// Turns SDL events into the window messages the engine's window procedure expects, and answers the
// procedure's requests to the window system (mouse tracking, capture, focus, modifier keys).
//
// What SDL does not give is made here: WM_CHAR for Backspace, Tab, Enter and Escape and Ctrl+letter
// (1..26) right after the matching WM_KEYDOWN (never with Alt); double clicks from SDL's click count;
// WM_MOUSEHOVER once the cursor has rested 400 ms of the time source while hover tracking is asked
// for; WM_MOUSELEAVE only while leave tracking is asked for. Text typed with Ctrl or the left Alt
// alone is dropped, as Windows types none. SDL_QUIT (a signal such as Ctrl+C) becomes the quit
// message with code 0; closing the window stays a WM_CLOSE that the game decides on. A window destroyed
// by another program, or a lost display (core/platform/x11_display.h), is logged once and becomes the
// quit message with code 0 too.
class TSdlMessageSource final : public TMessageSystem
{
public:
    static constexpr uint32_t kHoverTimeMs = 400;

    // Tells SDL not to quit by itself when the last window closes.
    TSdlMessageSource();
    ~TSdlMessageSource() override;
    TSdlMessageSource(const TSdlMessageSource&) = delete;
    TSdlMessageSource& operator=(const TSdlMessageSource&) = delete;

    // The window whose events are taken (others are ignored; null takes every event) and the handle
    // the messages carry (the SDL window when null).
    void SetWindow(SDL_Window* window, void* handle = nullptr);
    SDL_Window* GetWindow() const { return mWindow; }

    // Takes every waiting SDL event into the queue, then the hover report when it is due, then the quit
    // message when the window or the display was lost.
    void Pump(TMessageQueue& queue);
    // One SDL event to messages (none, one or two).
    void Translate(const SDL_Event& event, TMessageQueue& queue);
    // Posts WM_MOUSEHOVER when hover tracking is asked for and the cursor has rested long enough.
    void CheckHover(TMessageQueue& queue);

    // Where the SDL modifier state (SDL_Keymod bits) is read for mouse key-state words and for
    // GetKeyboardModifiers; SDL_GetModState unless a test replaces it (null restores it).
    void SetModStateReader(std::function<uint16_t()> reader);

    bool IsMouseInside() const { return mInside; }
    bool IsMouseCaptured() const { return mCaptured; }

    // The virtual key of an SDL key (0 for keys without one); `extended` tells whether the key is
    // one of the keys Windows marks extended (right Ctrl/Alt, the navigation block, keypad Enter and
    // Divide ...). Keypad digits and the keypad point give navigation keys when NumLock is off.
    static int VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode, uint16_t mod, bool* extended);

    // TMessageSystem
    void TrackMouse(bool hover, bool leave) override;
    bool IsHoverTracked() const override { return mHoverTracked; }
    bool IsLeaveTracked() const override { return mLeaveTracked; }
    void CaptureMouse(bool capture) override;
    void SetKeyboardFocus() override;
    int GetKeyboardModifiers() const override;
    LRESULT DefaultWindowProc(const Message& message) override;

private:
    Message Make(uint32_t message, uintptr_t wParam, intptr_t lParam) const;
    uint16_t ReadModState() const;
    uintptr_t KeyState() const;
    intptr_t CursorLParam() const { return MakeLParam(mCursorX, mCursorY); }
    bool TakesWindow(uint32_t windowId) const;
    void TranslateKey(const SDL_KeyboardEvent& key, TMessageQueue& queue);
    void TranslateButton(const SDL_MouseButtonEvent& button, TMessageQueue& queue);
    void TranslateWindow(const SDL_WindowEvent& window, TMessageQueue& queue);
    void TranslateText(const char* text, TMessageQueue& queue);

    SDL_Window* mWindow = nullptr;
    void* mHandle = nullptr;
    std::function<uint16_t()> mModStateReader;
    // Buttons held, as MK_ bits, from the events seen.
    uintptr_t mButtons = 0;
    int mCursorX = 0;
    int mCursorY = 0;
    bool mInside = false;
    bool mHoverTracked = false;
    bool mLeaveTracked = false;
    uint32_t mHoverStart = 0;
    bool mCaptured = false;
};

} // namespace KV50
