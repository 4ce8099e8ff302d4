#pragma once

// The black screen fade of the game cursor: a full-screen quad (1024 x 768 design space) in black
// whose alpha moves 16 ms per drawn frame. "Replace" fades to black in 256 ms, hands its Lua command
// to the mediator (it runs 16 ms later, while the screen is black), holds black for one frame and then
// either fades back in over 256 ms or lets the screen show at once; the top modal window takes no
// input until the screen is black. "Appear" fades from black in 512 ms. While a replacement waits for
// black, the quit and pause dialogs may take the place of its command.
//
// The fade draws with the texture "ascr_back/black_fade" modulated by the black colour; without the
// texture the quad is drawn untextured with the same alpha and timing, so a swap of screens always
// completes.

#include "core/str.h"
#include "render/texture.h"

#include <cstdint>

class GScreenFade
{
public:
    enum TMode : int32_t
    {
        kIdle = 0,
        kAppear = 1,
        kReplace = 2,
    };

    static constexpr const char* kTextureName = "ascr_back/black_fade";
    static constexpr int32_t kFrameStep = 16;
    static constexpr int32_t kReplaceDuration = 256;
    static constexpr int32_t kAppearDuration = 512;
    static constexpr int32_t kHoldDuration = 16;

    // Loads the texture (a missing one is logged once).
    GScreenFade();

    // "CPP_ReplacementScreens": the top modal window loses its input, then the fade to black.
    void StartReplace(const KV50::str& command, bool fadeBackIn);
    // "CPP_AppearScreenEffect".
    void StartAppear();

    // One drawn frame: moves the fade on by 16 ms and, with `draw`, draws the quad. Nothing while idle.
    void Advance(bool draw);

    // The command waits for the screen to be black.
    bool HasPendingCommand() const { return !mCommand.IsEmpty(); }
    const KV50::str& GetPendingCommand() const { return mCommand; }
    // A dialog's command takes the place of the pending one.
    void ReplacePendingCommand(const KV50::str& command) { mCommand = command; }
    bool IsQuitQueued() const { return mQuitQueued; }
    void SetQuitQueued(bool queued) { mQuitQueued = queued; }

    int32_t GetMode() const { return mMode; }
    int32_t GetPhase() const { return mPhase; }
    float GetElapsed() const { return mElapsed; }
    float GetDuration() const { return mDuration; }
    // The alpha of the last drawn frame.
    float GetAlpha() const { return mAlpha; }
    const KV50::TTexturePtr& GetTexture() const { return mTexture; }

private:
    // The phase is over: the next one, or idle.
    void MoveOn();
    void Draw();
    static void SetTopModalInput(bool on);

    KV50::str mCommand;
    int32_t mMode = kIdle;
    float mElapsed = 0;
    float mDuration = 0;
    int32_t mPhase = 0;
    float mAlpha = 0;
    float mFrom = 0;
    float mTo = 0;
    bool mFadeBackIn = false;
    KV50::TTexturePtr mTexture;
    bool mQuitQueued = false;
};
