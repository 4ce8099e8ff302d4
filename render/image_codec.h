#pragma once

#include "core/color.h"

#include <cstdint>

namespace KV50
{

// Readers and writers of PNG, JPEG and JPEG-2000 images. Every byte goes through the file layer, so
// images load from disk folders, packages and memory alike. Pixels are TColor32: bytes blue, green,
// red, alpha in memory, rows from top to bottom. A reader's rows are packed (width pixels each); a
// writer takes a row pitch in bytes. All state lives in the call, so any thread may use any codec.

// Every reader refuses, from the file's header and before anything is decoded, a picture with a side
// above the largest texture the engine can make; the refusal is logged with the file name. The device
// sets that limit when it starts (its largest texture side, never above kMaxImageSide); until then it
// is kDefaultImageSideLimit, the largest side of the GL device.
inline constexpr int kMaxImageSide = 16384;
inline constexpr int kDefaultImageSideLimit = 4096;
void SetImageSideLimit(int side);
int GetImageSideLimit();

// On failure every reader answers false with null pixels and sizes 0; no buffer is left to release.
// Every failure of a file that opened is logged with the file name.
// A buffer a reader hands out belongs to the caller, who frees it with that reader's release.

// libpng keeps at most 8 MB for any one chunk, and text chunks are skipped unread.
// 8-bit BGRA whatever the file holds: 16-bit samples are stripped, palettes and low bit depths
// expanded, grey turned into grey-level RGB, a transparency chunk expanded into the alpha bytes, an
// opaque 255 added where the file has no alpha. With a gAMA chunk the samples are corrected for a
// screen gamma of 2.2. hasAlpha (may be null): the file has an alpha channel, or is a palette image
// with a transparency chunk; a grey or RGB image's transparency chunk shows only in the pixels.
bool ReadPngImage(const char* fileName, TColor32** pixels, int* width, int* height, bool* hasAlpha = nullptr);
// Always 8-bit RGBA, whatever the alpha bytes hold.
bool WritePngImage(const char* fileName, const TColor32* pixels, int width, int height, int pitch);
void ReleasePngPixels(TColor32* pixels);

// Always opaque (alpha 255). The library's messages, warnings included, are logged: a cut-off file
// logs its premature end and still yields an image of the full size.
bool ReadJpegImage(const char* fileName, TColor32** pixels, int* width, int* height);
// quality 0 to 1; the library quality is quality x 100 truncated toward zero (0.755 gives 75). A
// library error or a short write answers false and removes the partial file.
bool WriteJpegImage(const char* fileName, float quality, int width, int height, int pitch,
                    const TColor32* pixels);
void ReleaseJpegPixels(TColor32* pixels);

// A JP2 file or a raw code stream, told apart by their first bytes. Colour images take components 0,
// 1, 2 as red, green, blue and component 3 as alpha; grey images component 0 as the grey level and
// component 1 as alpha. A missing or subsampled colour component reads 0, a missing alpha 255.
// Samples of any precision are scaled to 8 bits (signed ones are offset to unsigned first). The code
// stream's size segment is read before the library sees the file: besides the side limit, at most
// kMaxJp2TileComponents tiles times components and at most four full-size planes of samples.
// hasAlpha (may be null): the alpha came from a component.
inline constexpr uint64_t kMaxJp2TileComponents = 16384;
bool ReadJp2Image(const char* fileName, TColor32** pixels, int* width, int* height, bool* hasAlpha = nullptr);
void ReleaseJp2Pixels(TColor32* pixels);

} // namespace KV50
