/*
 * Reads PNG, JPEG and JPEG-2000 files into malloc'd packed BGRA buffers and writes PNG and JPEG
 * from such buffers, all through the engine's file layer. Each reader first checks the image sides
 * against a shared limit that the device can change at any time. The JPEG-2000 path also parses
 * the code stream's size segment itself before the library sees the file. PNG and JPEG errors
 * unwind by longjmp to a recovery point set in a small wrapper; what is needed afterwards lives in
 * caller-owned state, so the public function can release rows, pixels and library objects on both
 * paths. Each returned buffer goes back through its matching Release function.
 */
#include "render/image_codec.h"

#include "core/file.h"
#include "core/file_table.h"
#include "core/loader.h"
#include "core/log.h"
#include "core/str.h"
#include "render/png_limits.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
// jpeglib.h must come first: jerror.h relies on its types.
#include <jerror.h>
#include <openjpeg.h>
#include <png.h>
#include <sys/stat.h>

namespace KV50
{

namespace
{

// Buffered file access for JPEG in both directions.
constexpr int kJpegBufferSize = 4096;
// The JPEG decoder's working-memory ceiling; larger progressive images fail instead of growing.
constexpr long kJpegMemoryLimit = 16777216;
// The buffer size given to the JPEG-2000 stream object.
constexpr OPJ_SIZE_T kJp2StreamChunk = 65536;

// Read by the loader thread while the device sets it.
std::atomic<int> gImageSideLimit{kDefaultImageSideLimit};

// The line reads reader, then reason, then file name, separated by colons.
void LogRefusal(const char* reader, const char* fileName, const char* reason)
{
    LogLine(str::Format("%s: %s: %s", reader, reason, fileName));
}

// Answers whether the size is refused, logging the refusal.
bool RefuseTooLarge(const char* reader, const char* fileName, unsigned long long width,
                    unsigned long long height)
{
    // The limit is read once, so the check and the message use the same value even if another
    // thread changes it.
    const int limit = GetImageSideLimit();
    if (width <= static_cast<unsigned long long>(limit) && height <= static_cast<unsigned long long>(limit))
        return false;
    LogLine(str::Format("%s: image too large (%llu x %llu, at most %d a side): %s", reader, width, height,
                        limit, fileName));
    return true;
}

// Packed BGRA for width x height pixels, or null when the memory is not there.
uint8_t* AllocatePixels(size_t width, size_t height, bool zeroed)
{
    // Four bytes a pixel; e.g. 1024 x 512 asks for 2097152 bytes.
    const size_t bytes = width * height * 4;
    // calloc when the caller wants cleared pixels, malloc when every row will be written anyway,
    // as the JPEG reader does.
    return static_cast<uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
}

bool CheckReaderArguments(const char* fileName, TColor32** pixels, int* width, int* height, bool* hasAlpha)
{
    // The outputs are cleared first, even when the answer is false, so a caller never sees stale
    // values after a refusal.
    if (pixels) *pixels = nullptr;
    if (width) *width = 0;
    if (height) *height = 0;
    if (hasAlpha) *hasAlpha = false;
    // hasAlpha is optional; the name and the other outputs are required.
    return fileName && pixels && width && height;
}

bool CheckWriterArguments(const char* fileName, const TColor32* pixels, int width, int height, int pitch)
{
    // pitch is in bytes and must hold width 4-byte pixels; e.g. width 100 needs a pitch of at
    // least 400, since 399 / 4 gives 99.
    return fileName && pixels && width > 0 && height > 0 && pitch / 4 >= width;
}

// A write that failed must not leave a half image behind. Only regular files are removed: the name
// may resolve to a device or to memory.
void RemovePartialFile(const char* fileName)
{
    // The memory-buffer name is left alone.
    if (std::strcmp(fileName, "buffer:") == 0) return;
    const str target = ResolvePath(str(fileName), false);
    // Resolved names that are empty or begin with '@' or '&' are also left alone.
    if (target.IsEmpty() || target.CStr()[0] == '@' || target.CStr()[0] == '&') return;
    struct stat info;
    // Only an existing regular file is removed; directories, devices and missing targets stay as
    // they are.
    if (stat(target.CStr(), &info) == 0 && S_ISREG(info.st_mode)) std::remove(target.CStr());
}

// ---- PNG -----------------------------------------------------------------------------------
// libpng reports errors by jumping back to the recovery point. The functions that set it hold no
// objects with destructors; what must survive the jump lives in the state owned by the caller.

struct TPngReadState
{
    const char* fileName = nullptr;
    TFile* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Row pointers into pixels; ReadPngImage frees the table after the decode, whichever way it
    // ended.
    png_bytepp rows = nullptr;
    // The decoded image; ownership passes to the caller of ReadPngImage only on success.
    uint8_t* pixels = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    // Whether the source had alpha; the fourth byte is always present, as 0xFF filler when the
    // source had none.
    bool hasAlpha = false;
    // The message of the error that ended the operation.
    char message[256] = {};
};

struct TPngWriteState
{
    TFile* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytepp rows = nullptr;
    // The caller's pixels, read with pitch bytes between rows.
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    char message[256] = {};
};

// The error handler for both states copies the message, cut to 255 characters, into the state and
// then jumps to the setjmp in DecodePng or EncodePng; it does not return.
template <typename TState> void PngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<TState*>(png_get_error_ptr(png));
    if (state && message)
    {
        std::strncpy(state->message, message, sizeof(state->message) - 1);
        state->message[sizeof(state->message) - 1] = '\0';
    }
    png_longjmp(png, 1);
}

// Warnings (unknown profiles, ancillary chunk damage) change nothing in the result.
void PngWarning(png_structp, png_const_charp) {}

// A short read, or a request above INT_MAX that FileRead's int length cannot carry, becomes a
// libpng error.
void PngRead(png_structp png, png_bytep data, size_t length)
{
    auto* state = static_cast<TPngReadState*>(png_get_io_ptr(png));
    if (length > static_cast<size_t>(INT_MAX) ||
        FileRead(state->file, data, static_cast<int>(length)) != static_cast<int>(length))
        png_error(png, "Read Error");
}

// Works like PngRead, for writes: a short write ends the encode as an error.
void PngWrite(png_structp png, png_bytep data, size_t length)
{
    auto* state = static_cast<TPngWriteState*>(png_get_io_ptr(png));
    if (length > static_cast<size_t>(INT_MAX) ||
        FileWrite(state->file, data, static_cast<int>(length)) != static_cast<int>(length))
        png_error(png, "Write Error");
}

// Nothing to flush here: bytes go to FileWrite as soon as libpng produces them.
void PngFlush(png_structp) {}

bool DecodePngSteps(TPngReadState* s)
{
    // From here on libpng pulls every byte through PngRead with this state.
    png_set_read_fn(s->png, s, PngRead);
    // ReadPngImage has already read and checked the 8 signature bytes, so libpng is told not to
    // expect them.
    png_set_sig_bytes(s->png, 8);
    // The sides are checked just after the header, against the texture limit and with a clearer message.
    SetPngReadLimits(s->png, PNG_UINT_31_MAX);
    // Reads the chunks up to the image data; errors from here on jump to DecodePng.
    png_read_info(s->png, s->info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    png_get_IHDR(s->png, s->info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    // The image is refused before any transform or allocation; false is returned without a
    // message, so ReadPngImage adds no second line.
    if (RefuseTooLarge("ReadPngImage", s->fileName, width, height)) return false;

    // Together these transforms make every colour type come out as 8-bit BGRA: 16-bit samples are
    // cut to 8, palette and low-bit grey are expanded, transparency becomes alpha, grey becomes
    // RGB, and a 0xFF filler is added after the colour bytes when there is no alpha.
    png_set_strip_16(s->png);
    png_set_palette_to_rgb(s->png);
    png_set_expand_gray_1_2_4_to_8(s->png);
    png_set_tRNS_to_alpha(s->png);
    png_set_gray_to_rgb(s->png);
    // Taken from the original colour type; for palette images it is corrected after the update
    // below.
    s->hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    png_set_filler(s->png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(s->png);
    // Only a file that carries gamma is converted, for a screen gamma of 2.2.
    if (png_get_valid(s->png, s->info, PNG_INFO_gAMA))
    {
        double fileGamma = 0.0;
        png_get_gAMA(s->png, s->info, &fileGamma);
        png_set_gamma(s->png, 2.2, fileGamma);
    }
    // Makes png_read_image go through every pass of an interlaced image.
    png_set_interlace_handling(s->png);

    // Updates the info to the transformed format, so the row bytes and colour type read below
    // describe the output.
    png_read_update_info(s->png, s->info);
    int updatedType = 0;
    png_get_IHDR(s->png, s->info, &width, &height, &depth, &updatedType, nullptr, nullptr, nullptr);
    // A palette image has alpha exactly when its transparency chunk became an alpha channel.
    if (colorType == PNG_COLOR_TYPE_PALETTE) s->hasAlpha = (updatedType & PNG_COLOR_MASK_ALPHA) != 0;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // Checks the layout the row table assumes: exactly 4 bytes a pixel after the transforms.
    if (png_get_rowbytes(s->png, s->info) != rowBytes) png_error(s->png, "unexpected row size");

    s->pixels = AllocatePixels(width, height, true);
    if (!s->pixels) png_error(s->png, "Visual PNG: out of memory");
    // The row table lives in the state, so ReadPngImage frees it even after a jump.
    s->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * height));
    if (!s->rows) png_error(s->png, "Visual PNG: out of memory");
    for (png_uint_32 i = 0; i < height; ++i)
        s->rows[i] = s->pixels + i * rowBytes;
    png_read_image(s->png, s->rows);
    // The sides are recorded only on success.
    s->width = width;
    s->height = height;
    return true;
}

bool DecodePng(TPngReadState* s)
{
    // setjmp sits in this small frame, which stays live during the decode and holds no objects
    // with destructors; a nonzero return means libpng reported an error.
    if (setjmp(png_jmpbuf(s->png))) return false;
    return DecodePngSteps(s);
}

void EncodePngSteps(TPngWriteState* s)
{
    png_set_write_fn(s->png, s, PngWrite, PngFlush);
    png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(s->width), static_cast<png_uint_32>(s->height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s->png, s->info);
    // The caller's bytes are in BGR order and are swapped to RGB on output; the fourth byte is
    // written as alpha.
    png_set_bgr(s->png);
    // Row pointers into the caller's pixels, pitch bytes apart; the cast only drops const to fit
    // libpng's row type.
    s->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(s->height)));
    if (!s->rows) png_error(s->png, "Visualpng: Out of memory");
    for (int i = 0; i < s->height; ++i)
        s->rows[i] =
            const_cast<png_bytep>(s->pixels + static_cast<size_t>(i) * static_cast<size_t>(s->pitch));
    png_write_image(s->png, s->rows);
    // Writes the trailing chunks; a failure here also jumps back to EncodePng.
    png_write_end(s->png, nullptr);
}

bool EncodePng(TPngWriteState* s)
{
    // Same pattern as DecodePng: true only when the steps ran to the end without a jump.
    if (setjmp(png_jmpbuf(s->png))) return false;
    EncodePngSteps(s);
    return true;
}

// ---- JPEG ----------------------------------------------------------------------------------

struct TJpegErrorManager
{
    // The first member, so the library's jpeg_error_mgr pointer can be cast back to this struct.
    jpeg_error_mgr pub;
    // The target of longjmp in JpegErrorExit, set by DecodeJpeg or EncodeJpeg.
    jmp_buf recovery;
    const char* fileName;
};

// The library's message, with the file it was reading or writing.
void JpegOutputMessage(j_common_ptr info)
{
    // format_message writes the library's text for the current error code into this buffer.
    char message[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, message);
    const char* fileName = reinterpret_cast<TJpegErrorManager*>(info->err)->fileName;
    LogRefusal("JPEG", fileName ? fileName : "", message);
}

// A fatal library error: log it, drop the library object and return to the recovery point.
void JpegErrorExit(j_common_ptr info)
{
    JpegOutputMessage(info);
    // The library object's memory is released before the jump; the public function's later destroy
    // call then finds it already dropped.
    jpeg_destroy(info);
    longjmp(reinterpret_cast<TJpegErrorManager*>(info->err)->recovery, 1);
}

void InstallJpegErrors(TJpegErrorManager* error, const char* fileName)
{
    // The standard handlers are installed first and then two are replaced; warnings also reach
    // JpegOutputMessage through the library's default emit_message.
    jpeg_std_error(&error->pub);
    error->fileName = fileName;
    error->pub.error_exit = JpegErrorExit;
    error->pub.output_message = JpegOutputMessage;
}

struct TJpegSource
{
    jpeg_source_mgr pub;
    TFile* file;
    bool startOfFile;
    JOCTET buffer[kJpegBufferSize];
};

void JpegInitSource(j_decompress_ptr info)
{
    // Marks that nothing has been read yet, so an empty file counts as an error and not as a
    // truncated one.
    reinterpret_cast<TJpegSource*>(info->src)->startOfFile = true;
}

boolean JpegFillInput(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<TJpegSource*>(info->src);
    // Asks for a whole buffer of up to 4096 bytes on each refill.
    int count = FileRead(source->file, source->buffer, kJpegBufferSize);
    if (count <= 0)
    {
        // ERREXIT goes to JpegErrorExit and does not come back.
        if (source->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
        // A file that ends after some data has been read only raises a warning.
        WARNMS(info, JWRN_JPEG_EOF);
        // An inserted end-of-image marker lets the library finish with what it has.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = static_cast<size_t>(count);
    source->startOfFile = false;
    return TRUE;
}

void JpegSkipInput(j_decompress_ptr info, long count)
{
    // Skips of zero or less do nothing.
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    // Each refill takes what was left of the current buffer off the count; e.g. skipping 5000 with
    // 100 bytes buffered uses those 100, refills to 4096, refills again and then moves 804 bytes
    // in.
    while (count > static_cast<long>(source->bytes_in_buffer))
    {
        count -= static_cast<long>(source->bytes_in_buffer);
        JpegFillInput(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

void JpegTermSource(j_decompress_ptr) {}

void SetJpegFileSource(j_decompress_ptr info, TJpegSource* source, TFile* file)
{
    source->file = file;
    source->startOfFile = true;
    source->pub.init_source = JpegInitSource;
    source->pub.fill_input_buffer = JpegFillInput;
    source->pub.skip_input_data = JpegSkipInput;
    // Resynchronising on restart markers is left to the library's own routine.
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = JpegTermSource;
    // An empty buffer makes the library call JpegFillInput on its first read.
    source->pub.next_input_byte = nullptr;
    source->pub.bytes_in_buffer = 0;
    info->src = &source->pub;
}

struct TJpegDestination
{
    jpeg_destination_mgr pub;
    TFile* file;
    // Set by any write that stored fewer bytes than asked; the library never sees it, and
    // WriteJpegImage checks it after the encode.
    bool shortWrite;
    JOCTET buffer[kJpegBufferSize];
};

void JpegInitDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<TJpegDestination*>(info->dest);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = kJpegBufferSize;
}

boolean JpegEmptyOutput(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<TJpegDestination*>(info->dest);
    // A full buffer is always written whole; a short write is only recorded, and encoding goes on.
    if (FileWrite(destination->file, destination->buffer, kJpegBufferSize) != kJpegBufferSize)
        destination->shortWrite = true;
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = kJpegBufferSize;
    return TRUE;
}

void JpegTermDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<TJpegDestination*>(info->dest);
    // Writes what the last buffer holds; e.g. 1000 bytes still free means 3096 bytes to write.
    const int remaining = kJpegBufferSize - static_cast<int>(destination->pub.free_in_buffer);
    if (remaining > 0 && FileWrite(destination->file, destination->buffer, remaining) != remaining)
        destination->shortWrite = true;
}

void SetJpegFileDestination(j_compress_ptr info, TJpegDestination* destination, TFile* file)
{
    destination->file = file;
    destination->shortWrite = false;
    destination->pub.init_destination = JpegInitDestination;
    destination->pub.empty_output_buffer = JpegEmptyOutput;
    destination->pub.term_destination = JpegTermDestination;
    info->dest = &destination->pub;
}

// ReadJpegImage allocates this with calloc, so every field starts at zero, including pixels and
// sides that a failed decode never set.
struct TJpegReadState
{
    jpeg_decompress_struct info;
    TJpegErrorManager error;
    TJpegSource source;
    const char* fileName;
    TFile* file;
    uint8_t* pixels;
    JDIMENSION width;
    JDIMENSION height;
};

struct TJpegWriteState
{
    jpeg_compress_struct info;
    TJpegErrorManager error;
    TJpegDestination destination;
    const char* fileName;
    TFile* file;
    const uint8_t* pixels;
    int width;
    int height;
    int pitch;
    int quality;
};

bool DecodeJpegSteps(TJpegReadState* s)
{
    // The error manager is attached before jpeg_create_decompress, which reports its own failures
    // through it.
    s->info.err = &s->error.pub;
    jpeg_create_decompress(&s->info);
    s->info.mem->max_memory_to_use = kJpegMemoryLimit;
    SetJpegFileSource(&s->info, &s->source, s->file);
    // TRUE requires an image; a stream that holds only tables is an error.
    jpeg_read_header(&s->info, TRUE);
    // The declared sides are checked before decompression starts; this return is not a jump, so
    // the object is still alive and ReadJpegImage destroys it.
    if (RefuseTooLarge("ReadJpegImage", s->fileName, s->info.image_width, s->info.image_height)) return false;
    // The extended colour space gives BGRA output directly, with the fourth byte filled opaque by
    // the library.
    s->info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&s->info);
    const JDIMENSION width = s->info.output_width;
    const JDIMENSION height = s->info.output_height;
    // Checked again on the output sides, which the decoder sets from its own settings.
    if (RefuseTooLarge("ReadJpegImage", s->fileName, width, height)) return false;
    // The packed row layout below needs four components and sides that are not empty.
    if (s->info.output_components != 4 || width == 0 || height == 0)
    {
        LogRefusal("ReadJpegImage", s->fileName, "unexpected decoder output");
        return false;
    }
    s->pixels = AllocatePixels(width, height, false);
    if (!s->pixels)
    {
        LogRefusal("ReadJpegImage", s->fileName, "out of memory");
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // Reads one scanline at a time straight into the buffer, from the top row down.
    while (s->info.output_scanline < height)
    {
        JSAMPROW row = s->pixels + static_cast<size_t>(s->info.output_scanline) * rowBytes;
        // A count other than one ends the read as a failure; the pixels stay in the state for
        // ReadJpegImage to free.
        if (jpeg_read_scanlines(&s->info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&s->info);
    s->width = width;
    s->height = height;
    return true;
}

bool DecodeJpeg(TJpegReadState* s)
{
    // Installed before setjmp, so any library error from the first call on finds both the handlers
    // and the recovery point.
    InstallJpegErrors(&s->error, s->fileName);
    if (setjmp(s->error.recovery)) return false;
    return DecodeJpegSteps(s);
}

void EncodeJpegSteps(TJpegWriteState* s)
{
    // jpeg_create_compress reports through the error manager, so it is attached first.
    s->info.err = &s->error.pub;
    jpeg_create_compress(&s->info);
    s->info.image_width = static_cast<JDIMENSION>(s->width);
    s->info.image_height = static_cast<JDIMENSION>(s->height);
    s->info.input_components = 4;
    // BGRX treats the fourth byte as padding, so alpha is not encoded.
    s->info.in_color_space = JCS_EXT_BGRX;
    // The defaults depend on input_components and in_color_space, which are set above; the quality
    // then overrides them, and TRUE forces baseline-compatible tables.
    jpeg_set_defaults(&s->info);
    jpeg_set_quality(&s->info, s->quality, TRUE);
    SetJpegFileDestination(&s->info, &s->destination, s->file);
    // TRUE writes a complete stream with all its tables.
    jpeg_start_compress(&s->info, TRUE);
    while (s->info.next_scanline < s->info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(s->pixels + static_cast<size_t>(s->info.next_scanline) *
                                                            static_cast<size_t>(s->pitch));
        // Rows are pitch bytes apart in the caller's buffer.
        jpeg_write_scanlines(&s->info, &row, 1);
    }
    jpeg_finish_compress(&s->info);
}

bool EncodeJpeg(TJpegWriteState* s)
{
    InstallJpegErrors(&s->error, s->fileName);
    if (setjmp(s->error.recovery)) return false;
    EncodeJpegSteps(s);
    return true;
}

// quality x 100 in float, truncated toward zero; NaN and values out of range saturate (the library
// clamps to 1..100 itself).
int JpegQuality(float quality)
{
    // For example, 0.755 gives 75, 1.2 gives 100, and -1 or NaN give 0.
    const float scaled = quality * 100.0f;
    // The negated test also catches NaN, for which every comparison is false.
    if (!(scaled >= 0.0f)) return 0;
    if (scaled >= 100.0f) return 100;
    return static_cast<int>(scaled);
}

// ---- JPEG-2000 -----------------------------------------------------------------------------

OPJ_SIZE_T Jp2StreamRead(void* buffer, OPJ_SIZE_T count, void* user)
{
    // Requests above INT_MAX are cut to INT_MAX for TFile::Read's int count.
    const int wanted = count > static_cast<OPJ_SIZE_T>(INT_MAX) ? INT_MAX : static_cast<int>(count);
    const int read = static_cast<TFile*>(user)->Read(buffer, wanted);
    // (OPJ_SIZE_T)-1 is the library's end-of-stream answer; it is given for a read of zero bytes
    // as well as for a failed one.
    return read > 0 ? static_cast<OPJ_SIZE_T>(read) : static_cast<OPJ_SIZE_T>(-1);
}

// Never answers 0 for a forward skip: the library would ask again for ever.
OPJ_OFF_T Jp2StreamSkip(OPJ_OFF_T count, void* user)
{
    auto* file = static_cast<TFile*>(user);
    // The target is checked against the file size; e.g. at position 100 in a 150-byte file, a skip
    // of 60 is refused and a skip of 50 is allowed.
    const OPJ_OFF_T target = static_cast<OPJ_OFF_T>(file->Tell()) + count;
    if (count <= 0 || target < 0 || target > static_cast<OPJ_OFF_T>(file->GetSize())) return -1;
    file->Seek(static_cast<int>(target), kSeekStart);
    return count;
}

OPJ_BOOL Jp2StreamSeek(OPJ_OFF_T position, void* user)
{
    auto* file = static_cast<TFile*>(user);
    if (position < 0 || position > static_cast<OPJ_OFF_T>(file->GetSize())) return OPJ_FALSE;
    file->Seek(static_cast<int>(position), kSeekStart);
    // The seek succeeds only when Tell reports the requested position afterwards.
    return file->Tell() == position ? OPJ_TRUE : OPJ_FALSE;
}

// Info and warning messages are dropped.
void Jp2Quiet(const char*, void*) {}

// The library's message, with the file it was reading.
void Jp2LogError(const char* message, void* fileName)
{
    str text(message);
    // Trailing newlines in the library's messages are removed so the log line does not end in a
    // break.
    while (!text.IsEmpty() && text.CStr()[text.ByteLength() - 1] == '\n')
        text = str::FromChars(text.CStr(), text.ByteLength() - 1);
    LogRefusal("ReadJp2Image", static_cast<const char*>(fileName), text.CStr());
}

uint64_t ReadBigEndian(const uint8_t* bytes, int count)
{
    // Most significant byte first; count is at most 8 here, so the value fits.
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Where the code stream of a JP2 file starts: the first top-level "jp2c" box, as the library finds it.
bool FindJp2CodeStream(TFile& file, int64_t& start)
{
    // Walks the top-level boxes from the start of the file; each has an 8-byte header of
    // big-endian length and type, and the length includes the header.
    const int64_t size = file.GetSize();
    int64_t at = 0;
    while (at + 8 <= size)
    {
        uint8_t header[16];
        file.Seek(static_cast<int>(at), kSeekStart);
        if (file.Read(header, 8) != 8) return false;
        uint64_t length = ReadBigEndian(header, 4);
        int headerSize = 8;
        // A length of 1 means a 64-bit length follows the type, which makes the header 16 bytes.
        if (length == 1)
        {
            if (file.Read(header + 8, 8) != 8) return false;
            length = ReadBigEndian(header + 8, 8);
            headerSize = 16;
        }
        else if (length == 0)
        {
            // A length of 0 means the box runs to the end of the file.
            length = static_cast<uint64_t>(size - at);
        }
        if (std::memcmp(header + 4, "jp2c", 4) == 0)
        {
            // The code stream starts right after the box header, not at the box itself.
            start = at + headerSize;
            return true;
        }
        // A length shorter than its header, or one that reaches past the end of the file, ends the
        // search as not found.
        if (length < static_cast<uint64_t>(headerSize) || length > static_cast<uint64_t>(size - at))
            return false;
        at += static_cast<int64_t>(length);
    }
    return false;
}

// The image area, tile grid and component count of a code stream, from the size segment that must
// follow its start marker.
struct TJp2Geometry
{
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t tiles = 0;
    uint64_t components = 0;
};

bool ReadJp2Geometry(TFile& file, int64_t start, TJp2Geometry& geometry)
{
    // SOC, SIZ, Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz, Csiz.
    uint8_t b[42];
    // Seek takes an int offset, so larger starts are refused.
    if (start < 0 || start > INT_MAX) return false;
    file.Seek(static_cast<int>(start), kSeekStart);
    // All 42 bytes, from the first marker through the component count, must be read.
    if (file.Tell() != start || file.Read(b, 42) != 42) return false;
    // The stream must open with the two markers the comment above names, the start marker followed
    // directly by the size marker.
    if (ReadBigEndian(b, 2) != 0xFF4F || ReadBigEndian(b + 2, 2) != 0xFF51) return false;
    // The 4-byte fields start at offset 8, after the two 2-byte markers and the 2-byte Lsiz and
    // Rsiz, and follow in 4-byte steps up to the 2-byte Csiz at 40.
    const uint64_t x1 = ReadBigEndian(b + 8, 4);
    const uint64_t y1 = ReadBigEndian(b + 12, 4);
    const uint64_t x0 = ReadBigEndian(b + 16, 4);
    const uint64_t y0 = ReadBigEndian(b + 20, 4);
    const uint64_t tileWidth = ReadBigEndian(b + 24, 4);
    const uint64_t tileHeight = ReadBigEndian(b + 28, 4);
    const uint64_t tileX0 = ReadBigEndian(b + 32, 4);
    const uint64_t tileY0 = ReadBigEndian(b + 36, 4);
    // An empty area, a zero tile side or a tile grid that starts past the image origin is refused;
    // the last condition keeps x1 - tileX0 and y1 - tileY0 positive.
    if (x1 <= x0 || y1 <= y0 || tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0) return false;
    geometry.width = x1 - x0;
    geometry.height = y1 - y0;
    // Tiles are counted from the grid origin to the image's far edge, rounding up; e.g. x1 1000,
    // tileX0 0 and tile width 256 give 4 columns, and y1 300 with tile height 256 gives 2 rows, so
    // 8 tiles.
    geometry.tiles =
        ((x1 - tileX0 + tileWidth - 1) / tileWidth) * ((y1 - tileY0 + tileHeight - 1) / tileHeight);
    geometry.components = ReadBigEndian(b + 40, 2);
    return true;
}

// The library allocates for every tile and component as it reads the header, and decodes every
// component into a plane of 32-bit samples: both are bounded before it sees the file.
bool RefuseJp2Geometry(TFile& file, bool jp2, const char* fileName)
{
    int64_t start = 0;
    TJp2Geometry geometry;
    // A bare code stream has its size segment at offset 0; a JP2 file is first searched for its
    // code stream box.
    if ((jp2 && !FindJp2CodeStream(file, start)) || !ReadJp2Geometry(file, start, geometry))
    {
        LogRefusal("ReadJp2Image", fileName, "no code stream size segment");
        return true;
    }
    if (RefuseTooLarge("ReadJp2Image", fileName, geometry.width, geometry.height)) return true;
    const uint64_t limit = static_cast<uint64_t>(GetImageSideLimit());
    // There are two bounds: tile-component pairs against kMaxJp2TileComponents, and total samples
    // against four full planes at the side limit; e.g. a limit of 4096 would allow 67108864
    // samples.
    if (geometry.tiles * geometry.components > kMaxJp2TileComponents ||
        geometry.width * geometry.height * geometry.components > limit * limit * 4)
    {
        LogLine(str::Format("ReadJp2Image: too many tiles or components (%llu tiles of %llu components): %s",
                            static_cast<unsigned long long>(geometry.tiles),
                            static_cast<unsigned long long>(geometry.components), fileName));
        return true;
    }
    // On acceptance the file is rewound so the library reads it from the start.
    file.Seek(0, kSeekStart);
    return false;
}

// Everything a JPEG-2000 read holds, released in one place whatever the outcome.
struct TJp2Read
{
    TFile* file = nullptr;
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    uint8_t* pixels = nullptr;

    TJp2Read() = default;
    TJp2Read(const TJp2Read&) = delete;
    TJp2Read& operator=(const TJp2Read&) = delete;
    // Releases in reverse order of creation (image, stream, codec), then closes the file and frees
    // any pixels not handed to the caller.
    ~TJp2Read()
    {
        if (image) opj_image_destroy(image);
        if (stream) opj_stream_destroy(stream);
        if (codec) opj_destroy_codec(codec);
        FileClose(file);
        std::free(pixels);
    }
};

// A sample of the given precision as a byte: signed samples are offset to unsigned, precisions up to
// 8 are shifted up, higher ones down, and whatever still falls outside 0..255 is clamped.
uint8_t SampleToByte(OPJ_INT32 sample, OPJ_UINT32 precision, bool isSigned)
{
    // Worked in 64 bits so the signed offset and the shifts cannot overflow for precisions up to
    // 31; e.g. a 12-bit 2048 becomes 128, a 4-bit 15 becomes 240, and a signed 8-bit -128 becomes
    // 0.
    int64_t value = sample;
    if (isSigned) value += int64_t(1) << (precision - 1);
    if (value <= 0) return 0;
    if (precision <= 8)
        value <<= 8 - precision;
    else
        value >>= precision - 8;
    return value > 255 ? 255 : static_cast<uint8_t>(value);
}

// The component at index, when it holds a full-size plane of samples.
const opj_image_comp_t* ReadableComponent(const opj_image_t* image, OPJ_UINT32 index, OPJ_UINT32 width,
                                          OPJ_UINT32 height)
{
    // A component is used only when its plane matches the image area, so indexing up to width x
    // height stays inside it; a precision of 0 or above 31 would break SampleToByte's shifts.
    if (index >= image->numcomps || !image->comps) return nullptr;
    const opj_image_comp_t* component = &image->comps[index];
    if (!component->data || component->w != width || component->h != height) return nullptr;
    if (component->prec == 0 || component->prec > 31) return nullptr;
    return component;
}

// Fills one byte position of every pixel from a component; false when it does not read.
bool FillFromComponent(uint8_t* pixels, size_t count, int position, const opj_image_comp_t* component)
{
    // A null component, which ReadableComponent gives for any unusable one, fills nothing.
    if (!component) return false;
    const bool isSigned = component->sgnd != 0;
    for (size_t i = 0; i < count; ++i)
        pixels[i * 4 + position] = SampleToByte(component->data[i], component->prec, isSigned);
    return true;
}

void FillByte(uint8_t* pixels, size_t count, int position, uint8_t value)
{
    for (size_t i = 0; i < count; ++i)
        pixels[i * 4 + position] = value;
}

} // namespace

// ---- public operations ---------------------------------------------------------------------

void SetImageSideLimit(int side)
{
    // Clamped to 1..kMaxImageSide; relaxed ordering is enough for a single value read on its own.
    gImageSideLimit.store(std::clamp(side, 1, kMaxImageSide), std::memory_order_relaxed);
}

int GetImageSideLimit()
{
    return gImageSideLimit.load(std::memory_order_relaxed);
}

bool ReadPngImage(const char* fileName, TColor32** pixels, int* width, int* height, bool* hasAlpha)
{
    if (!CheckReaderArguments(fileName, pixels, width, height, hasAlpha)) return false;
    TPngReadState state;
    state.fileName = fileName;
    state.file = FileOpenChars(fileName, kFileRead);
    if (!state.file) return false;
    // The signature is checked by hand before any libpng object exists, so a file that is not a
    // PNG gets a plain refusal without any jump.
    png_byte signature[8] = {};
    if (FileRead(state.file, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    {
        LogRefusal("ReadPngImage", fileName, "not a PNG file");
        FileClose(state.file);
        return false;
    }
    // Before decoding, the chunk layout is checked over the whole file by seeking to each chunk
    // header the checker asks for; a negative file size is passed as 0.
    const char* chunkProblem =
        PngChunkProblem(uint64_t(std::max(state.file->GetSize(), 0)),
                        [&](uint64_t position, uint8_t* header)
                        {
                            FileSeek(state.file, static_cast<int>(position), kSeekStart);
                            return FileRead(state.file, header, 8) == 8;
                        });
    // Goes back to just after the signature, wherever the check left the file, because DecodePng
    // expects to start there.
    FileSeek(state.file, 8, kSeekStart);
    if (chunkProblem)
    {
        LogRefusal("ReadPngImage", fileName, chunkProblem);
        FileClose(state.file);
        return false;
    }
    // The state is also libpng's error pointer, so PngError writes its message there.
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngError<TPngReadState>, PngWarning);
    if (state.png) state.info = png_create_info_struct(state.png);
    if (!state.png || !state.info)
    {
        LogRefusal("ReadPngImage", fileName, "out of memory");
        png_destroy_read_struct(&state.png, &state.info, nullptr);
        FileClose(state.file);
        return false;
    }

    // After the decode, cleanup is the same on both paths: the library objects, the row table and
    // the file are released, and the pixels too on failure.
    const bool decoded = DecodePng(&state);
    png_destroy_read_struct(&state.png, &state.info, nullptr);
    std::free(state.rows);
    FileClose(state.file);
    if (!decoded)
    {
        // A size refusal has logged already and left no message.
        if (state.message[0]) LogRefusal("ReadPngImage", fileName, state.message);
        std::free(state.pixels);
        return false;
    }
    *pixels = reinterpret_cast<TColor32*>(state.pixels);
    *width = static_cast<int>(state.width);
    *height = static_cast<int>(state.height);
    // When given, hasAlpha was already cleared at the start.
    if (hasAlpha) *hasAlpha = state.hasAlpha;
    return true;
}

bool WritePngImage(const char* fileName, const TColor32* pixels, int width, int height, int pitch)
{
    if (!CheckWriterArguments(fileName, pixels, width, height, pitch)) return false;
    TPngWriteState state;
    state.pixels = reinterpret_cast<const uint8_t*>(pixels);
    state.width = width;
    state.height = height;
    state.pitch = pitch;
    state.file = FileOpenChars(fileName, kFileWrite);
    if (!state.file) return false;
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngError<TPngWriteState>, PngWarning);
    if (state.png) state.info = png_create_info_struct(state.png);
    if (!state.png || !state.info)
    {
        png_destroy_write_struct(&state.png, &state.info);
        FileClose(state.file);
        return false;
    }

    // written is false when PngError jumped back, after a short write or any other libpng failure.
    const bool written = EncodePng(&state);
    png_destroy_write_struct(&state.png, &state.info);
    std::free(state.rows);
    FileClose(state.file);
    return written;
}

// All three release functions call free, matching the malloc and calloc the readers use.
void ReleasePngPixels(TColor32* pixels)
{
    std::free(pixels);
}

bool ReadJpegImage(const char* fileName, TColor32** pixels, int* width, int* height)
{
    if (!CheckReaderArguments(fileName, pixels, width, height, nullptr)) return false;
    TFile* file = FileOpenChars(fileName, kFileRead);
    if (!file) return false;
    // The state comes from calloc, so pixels and sides start at zero and a failure before they are
    // set leaves nothing to free.
    auto* state = static_cast<TJpegReadState*>(std::calloc(1, sizeof(TJpegReadState)));
    if (!state)
    {
        FileClose(file);
        return false;
    }
    state->fileName = fileName;
    state->file = file;

    const bool decoded = DecodeJpeg(state);
    // Harmless after the error exit has already dropped it.
    jpeg_destroy_decompress(&state->info);
    FileClose(file);
    // The results are copied out before the state is freed.
    uint8_t* decodedPixels = state->pixels;
    const JDIMENSION decodedWidth = state->width;
    const JDIMENSION decodedHeight = state->height;
    std::free(state);
    if (!decoded)
    {
        std::free(decodedPixels);
        return false;
    }
    *pixels = reinterpret_cast<TColor32*>(decodedPixels);
    *width = static_cast<int>(decodedWidth);
    *height = static_cast<int>(decodedHeight);
    return true;
}

bool WriteJpegImage(const char* fileName, float quality, int width, int height, int pitch,
                    const TColor32* pixels)
{
    if (!CheckWriterArguments(fileName, pixels, width, height, pitch)) return false;
    TFile* file = FileOpenChars(fileName, kFileWrite);
    if (!file) return false;
    auto* state = static_cast<TJpegWriteState*>(std::calloc(1, sizeof(TJpegWriteState)));
    if (!state)
    {
        FileClose(file);
        // When no state can be allocated, the file just opened is closed and removed, as after a
        // failed encode.
        RemovePartialFile(fileName);
        return false;
    }
    state->fileName = fileName;
    state->file = file;
    state->pixels = reinterpret_cast<const uint8_t*>(pixels);
    state->width = width;
    state->height = height;
    state->pitch = pitch;
    state->quality = JpegQuality(quality);

    const bool encoded = EncodeJpeg(state);
    jpeg_destroy_compress(&state->info);
    // A short write makes the result false even when the library finished.
    const bool complete = encoded && !state->destination.shortWrite;
    std::free(state);
    FileClose(file);
    if (!complete) RemovePartialFile(fileName);
    return complete;
}

void ReleaseJpegPixels(TColor32* pixels)
{
    std::free(pixels);
}

bool ReadJp2Image(const char* fileName, TColor32** pixels, int* width, int* height, bool* hasAlpha)
{
    if (!CheckReaderArguments(fileName, pixels, width, height, hasAlpha)) return false;
    TJp2Read read;
    read.file = FileOpenChars(fileName, kFileRead);
    if (!read.file) return false;

    uint8_t head[12] = {};
    // Up to 12 head bytes; a short file passes fewer, with their count.
    const int headSize = read.file->Read(head, static_cast<int>(sizeof(head)));
    // The loader's format table decides which of the two decoders reads it.
    const TJp2Format* format = DetectJp2Format(head, headSize);
    // On this and every later early return, TJp2Read closes the file and releases whatever was
    // created.
    if (!format)
    {
        LogRefusal("ReadJp2Image", fileName, "not a JPEG-2000 file");
        return false;
    }
    // Format id 0 is the boxed JP2 form, whose code stream has to be found first; any other id is
    // read as a bare code stream, matching the codec chosen below.
    if (RefuseJp2Geometry(*read.file, format->id == 0, fileName)) return false;

    read.codec = opj_create_decompress(format->id == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!read.codec) return false;
    opj_set_info_handler(read.codec, Jp2Quiet, nullptr);
    opj_set_warning_handler(read.codec, Jp2Quiet, nullptr);
    // The file name is the error handler's user data, so library errors are logged with it, while
    // info and warnings are silenced.
    opj_set_error_handler(read.codec, Jp2LogError, const_cast<char*>(fileName));
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(read.codec, &parameters)) return false;

    // TRUE makes this an input stream.
    read.stream = opj_stream_create(kJp2StreamChunk, OPJ_TRUE);
    if (!read.stream) return false;
    opj_stream_set_read_function(read.stream, Jp2StreamRead);
    opj_stream_set_skip_function(read.stream, Jp2StreamSkip);
    opj_stream_set_seek_function(read.stream, Jp2StreamSeek);
    // The file is the stream's user data with no free function, because TJp2Read closes it.
    opj_stream_set_user_data(read.stream, read.file, nullptr);
    // The total length tells the library where the file ends.
    opj_stream_set_user_data_length(read.stream, static_cast<OPJ_UINT64>(read.file->GetSize()));

    if (!opj_read_header(read.stream, read.codec, &read.image) || !read.image) return false;
    const opj_image_t* image = read.image;
    if (image->x1 <= image->x0 || image->y1 <= image->y0)
    {
        LogRefusal("ReadJp2Image", fileName, "empty image");
        return false;
    }
    const OPJ_UINT32 imageWidth = image->x1 - image->x0;
    const OPJ_UINT32 imageHeight = image->y1 - image->y0;
    // Checked again on the header the library itself parsed.
    if (RefuseTooLarge("ReadJp2Image", fileName, imageWidth, imageHeight)) return false;
    if (!opj_decode(read.codec, read.stream, read.image)) return false;
    // Trailing damage after the image data does not spoil what was decoded.
    opj_end_decompress(read.codec, read.stream);

    read.pixels = AllocatePixels(imageWidth, imageHeight, true);
    if (!read.pixels)
    {
        LogRefusal("ReadJp2Image", fileName, "out of memory");
        return false;
    }
    const size_t count = static_cast<size_t>(imageWidth) * imageHeight;
    // The image is treated as grey when its colour space says so, or when the space is unknown or
    // unspecified and there are at most two components.
    const bool grey =
        image->color_space == OPJ_CLRSPC_GRAY ||
        ((image->color_space == OPJ_CLRSPC_UNSPECIFIED || image->color_space == OPJ_CLRSPC_UNKNOWN) &&
         image->numcomps <= 2);
    bool alpha = false;
    if (!grey)
    {
        // Components 0, 1 and 2 go to byte positions 2, 1 and 0, which makes the buffer BGRA.
        static constexpr int kSourceOf[3] = {2, 1, 0};
        for (int position = 0; position < 3; ++position)
        {
            const auto* component = ReadableComponent(image, kSourceOf[position], imageWidth, imageHeight);
            // A missing or unusable colour component leaves its byte at 0 instead of failing the
            // read.
            if (!FillFromComponent(read.pixels, count, position, component))
                FillByte(read.pixels, count, position, 0);
        }
        alpha =
            FillFromComponent(read.pixels, count, 3, ReadableComponent(image, 3, imageWidth, imageHeight));
        // Without a usable fourth component the pixels are opaque and hasAlpha stays false.
        if (!alpha) FillByte(read.pixels, count, 3, 255);
    }
    else
    {
        const auto* level = ReadableComponent(image, 0, imageWidth, imageHeight);
        // The level goes into byte 0 and is copied to the other colour bytes with opaque alpha; if
        // it does not read, the pixels stay zeroed.
        if (FillFromComponent(read.pixels, count, 0, level))
        {
            for (size_t i = 0; i < count; ++i)
            {
                read.pixels[i * 4 + 1] = read.pixels[i * 4];
                read.pixels[i * 4 + 2] = read.pixels[i * 4];
                read.pixels[i * 4 + 3] = 255;
            }
        }
        // A usable second component overwrites the opaque alpha.
        alpha =
            FillFromComponent(read.pixels, count, 3, ReadableComponent(image, 1, imageWidth, imageHeight));
    }

    *pixels = reinterpret_cast<TColor32*>(read.pixels);
    // Cleared so that TJp2Read's destructor does not free the buffer the caller now owns.
    read.pixels = nullptr;
    *width = static_cast<int>(imageWidth);
    *height = static_cast<int>(imageHeight);
    if (hasAlpha) *hasAlpha = alpha;
    return true;
}

void ReleaseJp2Pixels(TColor32* pixels)
{
    std::free(pixels);
}

} // namespace KV50
