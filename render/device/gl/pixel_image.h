#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KV50
{

// An 8-bit RGBA picture, top row first: what the device reads back from a target and what the debugging
// dumps and golden images hold (the golden files of the tests live in tests/support/golden.h). PNG files are
// read and written with libpng, all state per call.
class TPixelImage
{
public:
    TPixelImage() = default;
    TPixelImage(int width, int height);

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    bool IsEmpty() const { return mWidth <= 0 || mHeight <= 0; }
    uint8_t* GetPixels() { return mPixels.data(); }
    const uint8_t* GetPixels() const { return mPixels.data(); }
    // Bytes R, G, B, A of pixel (x, y); nothing is checked.
    uint8_t* At(int x, int y) { return &mPixels[(static_cast<size_t>(y) * mWidth + x) * 4]; }
    const uint8_t* At(int x, int y) const { return &mPixels[(static_cast<size_t>(y) * mWidth + x) * 4]; }
    // The pixel as 0xAARRGGBB.
    uint32_t GetArgb(int x, int y) const;

    // Any PNG (palette, grey, 16-bit, with or without alpha) becomes RGBA. False on any error, which
    // leaves the image empty.
    bool LoadPng(const std::string& path);
    // Writes RGBA, or RGB when withAlpha is false. False on any error; no partial file stays.
    bool SavePng(const std::string& path, bool withAlpha = true) const;

private:
    int mWidth = 0;
    int mHeight = 0;
    std::vector<uint8_t> mPixels;
};

struct TPixelDifference
{
    int maxChannelDelta = 0; // largest per-channel difference, 0..255; 256 when the sizes differ
    int pixelsOver = 0;      // pixels with a channel difference above the tolerance
    int firstX = -1, firstY = -1;
};

// The alpha channel takes part only when compareAlpha is true.
TPixelDifference ComparePixels(const TPixelImage& a, const TPixelImage& b, int tolerance,
                               bool compareAlpha = true);

} // namespace KV50
