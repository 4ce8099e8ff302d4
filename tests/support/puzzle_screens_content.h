#pragma once

// The puzzle close-ups on a location of their own, for the world's test level: "lounge_scr" holds the
// objects the close-ups name ("lr_pult", "telephon", "stairs" with its ladder part "stairs_up") and
// opens the table "lr_table", the remote "pult_scr" (channel 4), the telephone "phone_scr" (5, 0, 2),
// the lever "stairs_pult_scr" (success at row 2, column 3), the safe "safe_scr" (code 7, 1, 3), the
// cooker "cooker_scr", the timed screen "beta_scr" and the letters "letters_scr"; two more telephones:
// "phone_empty_scr" with no sequence and "phone_bare_scr" (sequence 1) without a display. Each logs
// "<screen> solved" through the level script's Log when it succeeds. Every close-up lies at (262, 100)
// to (762, 500); the functions below give points inside its parts.

#include <map>
#include <string>

namespace KV50::Test
{

// Lua that adds "lounge_scr" to a level script's "screens" table (after the level's own).
std::string PuzzleScreensLua();
// The visual descriptions of the lounge and its close-ups, below the assets folder.
std::map<std::string, std::string> PuzzleScreensFiles();

// A point in screen pixels.
struct TScreenPoint
{
    int x;
    int y;
};
// The remote's power button for -1, else the channel's button.
TScreenPoint RemoteButton(int channel);
// A digit key, or a function key by its code ("end" 10, power 11).
TScreenPoint PhoneKey(int code);
TScreenPoint LeverCell(int row, int column);
TScreenPoint SafeButton(int digit);
inline constexpr TScreenPoint kLeverMask{277, 115};
inline constexpr TScreenPoint kCloseButton{740, 110};

} // namespace KV50::Test
