#pragma once

// Frames of the program run in-process (app/program.h) in place of a player, as the playthrough runner
// and the program's own tests drive it: frames of 16 ms, as on a display of 60 Hz, with every load asked
// for finished before the next frame, so that a run on virtual time draws the same every time; input goes
// in through the framework's message queue, and the frame drawn is read back from the GL device.

#include <cstdint>
#include <string>

namespace KV50
{

class TFramework;
class TPixelImage;

constexpr uint32_t kProgramFrameMs = 16;
// The output frames a sound device at 44.1 kHz plays in one program frame (a virtual device advanced
// frame by frame).
constexpr uint32_t kSoundFramesPerFrame = 44100 * kProgramFrameMs / 1000;

// The running program's framework.
TFramework& ProgramFramework();
// The loader finishes what was asked, and the asset manager takes it.
void FinishProgramLoads();
// Whether a frame's pixels are drawn: a run that reads back only some frames (the playthrough's golden
// frames) draws the others through every step but the rasteriser's.
enum class TFramePixels
{
    Drawn,
    Unseen,
};

// One frame of kProgramFrameMs, the loads finished first unless a person watches.
void RunProgramFrame(bool finishLoads = true, TFramePixels pixels = TFramePixels::Drawn);
// The message joins the framework's queue, stamped with the current time.
void PostProgramMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
// A key pressed and released as the keyboard gives it: between the two comes the character it types
// (the control characters of Enter, Escape, Space, Backspace and Tab included, which the text edits and
// the dialogs rely on; a letter key types its small letter). With Alt, the Alt key is pressed first and
// released last, and the key comes as a system key, which types nothing.
void PostProgramKey(int code, bool alt = false);
// The text (UTF-8) typed character by character, as the keyboard's text input gives it: one message a
// character, two UTF-16 halves beyond U+FFFF.
void PostProgramText(const std::string& text);
// The last frame drawn; false when the device is no GL device or cannot read it back.
bool ReadProgramFrame(TPixelImage& frame);

} // namespace KV50
