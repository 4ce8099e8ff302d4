#pragma once

// The wood, brass, paper and ink the keeper's rooms share (the puzzle room, the study and the house),
// so that one room's desk and another's shelf are of one timber.

#include "tools/demo_art/canvas.h"

namespace DemoArt::RoomPalette
{

constexpr float kPi = 3.14159265f;

inline const TRgba kWood = Rgb(116, 76, 46);
inline const TRgba kDarkWood = Rgb(64, 40, 24);
inline const TRgba kBrass = Rgb(214, 170, 84);
inline const TRgba kPaper = Rgb(244, 236, 214);
inline const TRgba kInk = Rgb(60, 44, 36);

} // namespace DemoArt::RoomPalette
