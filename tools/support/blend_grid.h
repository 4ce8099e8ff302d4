#pragma once

#include "render/device/device.h"
#include "render/device/gl/pixel_image.h"

#include <cstdint>

namespace KV50
{

// The blend-mode grid: every blend mode (columns 0 to 6) with colour write and alpha write on and off
// (rows: both on; colour on, alpha off; colour off, alpha on; both off), drawn through the renderer's
// device layer into a 32-bit render target with alpha test reference 1. Each cell holds:
//   - a background whose left half is opaque and whose right half has alpha 64 (same colour);
//   - across the top, a quad of one colour with alpha 128 (kSource), untextured;
//   - bottom left, a quad with an 8 × 8 texture whose alpha runs 0 to 255 (texel (0, 0) has alpha 0);
//   - bottom right, a fan (hexagon) with a colour per vertex, alpha 0 at two corners.
class TBlendGrid
{
public:
    static constexpr int kColumns = 7;
    static constexpr int kRows = 4;
    static constexpr int kCell = 48;
    static constexpr int kWidth = kColumns * kCell;
    static constexpr int kHeight = kRows * kCell;

    // Colours as 0xAARRGGBB.
    static constexpr uint32_t kBackground = 0xFF1428DC;
    static constexpr uint32_t kBackgroundRight = 0x401428DC;
    static constexpr uint32_t kSource = 0x80C86432;
    // Inside the top quad: a point over the opaque and one over the translucent background.
    static constexpr int kSampleLeftX = 10, kSampleRightX = 36, kSampleY = 8;
    // Inside the textured quad: the pixel showing texel (0, 0), which alpha test drops.
    static constexpr int kDroppedX = 4, kDroppedY = 20;

    static bool ColourWriteOfRow(int row) { return row < 2; }
    static bool AlphaWriteOfRow(int row) { return row % 2 == 0; }

    // Draws the grid on `device` (a created, reset device; its states are changed) and reads the
    // render target back. False when something cannot be made or read. It runs a device layer of its
    // own: not while the renderer's exists.
    static bool Draw(TDevice& device, TPixelImage& result);

    // A picture to look at: the colours (alpha ignored) above the alpha channel as grey.
    static TPixelImage ToPicture(const TPixelImage& grid);
};

} // namespace KV50
