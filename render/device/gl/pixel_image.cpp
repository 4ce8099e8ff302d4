/*
 * Reads PNG files into a flat buffer of 8-bit RGBA pixels, four bytes per pixel row by row, writes
 * such buffers back out, and compares two images. ReadPngRows and WritePngRows own only malloc'd
 * memory, because libpng reports errors by longjmp to their setjmp, which skips C++ destructors.
 * TPixelImage copies what they return into its own vector and frees the C buffer. ComparePixels
 * reports the largest channel difference, how many pixels exceed a tolerance and where the first
 * such pixel is.
 */
#include "render/device/gl/pixel_image.h"

#include "render/png_limits.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KV50
{

namespace
{

// The largest side we read.
constexpr png_uint_32 kMaxSide = 16384;

// These two hold no C++ objects: libpng leaves them through longjmp.
bool ReadPngRows(FILE* file, int* outWidth, int* outHeight, unsigned char** outPixels)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Volatile, so values stored after setjmp are still seen by the error branch that longjmp
    // returns to.
    unsigned char* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (!info || setjmp(png_jmpbuf(png)))
    {
        std::free(rows);
        std::free(pixels);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    SetPngReadLimits(png, kMaxSide);
    png_byte signature[8] = {};
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        png_error(png, "not a PNG file");
    // Before libpng parses anything, the whole file size and each chunk header, read 8 bytes at a
    // time through readHeader, are checked by PngChunkProblem.
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    const auto readHeader = [file](uint64_t position, uint8_t* header)
    { return std::fseek(file, long(position), SEEK_SET) == 0 && std::fread(header, 1, 8, file) == 8; };
    const bool chunkTooLarge = PngChunkProblem(uint64_t(size > 0 ? size : 0), readHeader) != nullptr;
    if (chunkTooLarge) png_error(png, "chunk too large");
    // Back to just past the signature; png_set_sig_bytes tells libpng those 8 bytes are already
    // consumed.
    std::fseek(file, 8, SEEK_SET);
    png_set_sig_bytes(png, 8);
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int colorType = png_get_color_type(png, info);
    // These transforms bring every colour type to 8-bit RGBA: 16-bit samples stripped, palette and
    // gray expanded to RGB, tRNS turned to alpha, and 0xFF alpha added where none exists; an 8-bit
    // gray pixel 0x40 becomes 40 40 40 FF.
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    // Each row must be exactly width*4 bytes, or the row pointers below would not match what
    // libpng writes.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "unexpected row size");
    pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width) * height * 4));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!pixels || !rows) png_error(png, "out of memory");
    // Row pointers step width*4 bytes apart; width 3 puts row 2 at byte 24.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels + static_cast<size_t>(y) * width * 4;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    // On success the pixel buffer passes to the caller, who must free it; only the row table is
    // freed here.
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    *outWidth = static_cast<int>(width);
    *outHeight = static_cast<int>(height);
    *outPixels = pixels;
    return true;
}

// The source always has four bytes per pixel; without alpha, each pixel's first three bytes are
// packed into a 3-byte-per-pixel row.
bool WritePngRows(FILE* file, int width, int height, const unsigned char* pixels, int withAlpha)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    unsigned char* volatile row = nullptr;
    if (!info || setjmp(png_jmpbuf(png)))
    {
        std::free(row);
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One buffer of width*4 bytes serves both layouts, since a 3-byte row is shorter.
    row = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width) * 4));
    if (!row) png_error(png, "out of memory");
    for (int y = 0; y < height; ++y)
    {
        const unsigned char* src = pixels + static_cast<size_t>(y) * width * 4;
        if (withAlpha)
            std::memcpy(row, src, static_cast<size_t>(width) * 4);
        else
            for (int x = 0; x < width; ++x)
                std::memcpy(row + x * 3, src + x * 4, 3);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    std::free(row);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

TPixelImage::TPixelImage(int width, int height)
{
    // A zero or negative side leaves the image with no pixels.
    if (width > 0 && height > 0)
    {
        mWidth = width;
        mHeight = height;
        mPixels.assign(static_cast<size_t>(width) * height * 4, 0);
    }
}

uint32_t TPixelImage::GetArgb(int x, int y) const
{
    const uint8_t* p = At(x, y);
    // Bytes are stored R, G, B, A; alpha goes to the top byte, then R, G, B: bytes 10 20 30 FF
    // give 0xFF102030.
    return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

bool TPixelImage::LoadPng(const std::string& path)
{
    *this = TPixelImage();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    int width = 0, height = 0;
    unsigned char* pixels = nullptr;
    bool ok = ReadPngRows(file, &width, &height, &pixels);
    std::fclose(file);
    if (!ok) return false;
    mWidth = width;
    mHeight = height;
    // ReadPngRows hands over a malloc'd buffer, so it is copied into the vector and then freed.
    mPixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
    std::free(pixels);
    return true;
}

bool TPixelImage::SavePng(const std::string& path, bool withAlpha) const
{
    if (IsEmpty()) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = WritePngRows(file, mWidth, mHeight, mPixels.data(), withAlpha ? 1 : 0);
    // A failing fclose can mean unwritten data; on any failure the partial file is removed.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) std::remove(path.c_str());
    return ok;
}

TPixelDifference ComparePixels(const TPixelImage& a, const TPixelImage& b, int tolerance, bool compareAlpha)
{
    TPixelDifference result;
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
    {
        // 256 exceeds any 8-bit difference (at most 255), so mismatched sizes fail every
        // tolerance; pixelsOver is the larger area, and the first position stays unset.
        result.maxChannelDelta = 256;
        const int areaA = a.GetWidth() * a.GetHeight();
        const int areaB = b.GetWidth() * b.GetHeight();
        result.pixelsOver = areaA > areaB ? areaA : areaB;
        return result;
    }
    const int channels = compareAlpha ? 4 : 3;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
        {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            // A pixel's difference is its worst channel, with alpha counted only when compareAlpha
            // is set.
            int worst = 0;
            for (int c = 0; c < channels; ++c)
            {
                const int d = std::abs(int(p[c]) - int(q[c]));
                if (d > worst) worst = d;
            }
            if (worst > result.maxChannelDelta) result.maxChannelDelta = worst;
            // The scan runs row by row, so the recorded first pixel is the topmost, then leftmost,
            // over tolerance; with tolerance 2 a delta of 3 counts and 2 does not.
            if (worst > tolerance)
            {
                if (result.pixelsOver == 0)
                {
                    result.firstX = x;
                    result.firstY = y;
                }
                ++result.pixelsOver;
            }
        }
    return result;
}

} // namespace KV50
