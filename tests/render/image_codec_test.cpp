// The image codecs: PNG, JPEG and JPEG-2000 through the file layer into BGRA pixels.

#include "core/file_table.h"
#include "core/log.h"
#include "core/memory_file.h"
#include "render/image_codec.h"
#include "support/temp_tree.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <openjpeg.h>
#include <sys/stat.h>

using namespace KV50;
using KV50::Test::ListTestData;
using KV50::Test::ReadTestData;
using KV50::Test::TestDataPath;
using KV50::Test::TTempTree;

namespace
{

// A file that cannot be opened reads as an empty string, since the failed stream makes the
// iterators equal at once.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fixture of tests/data/images/ by its name on disk, as the file layer reads it.
std::string Image(const std::string& name)
{
    // The "::" prefix hands the file layer a path on disk, as Disk does for paths already
    // complete.
    return "::" + TestDataPath("images/" + name);
}

// Bytes, blue, green, red, alpha in memory.
TColor32 Bgra(int r, int g, int b, int a)
{
    // The arguments go to TColor32 in red, green, blue, alpha order. Only their layout in memory
    // is blue first.
    return TColor32(r, g, b, a);
}

// width and height start at -1 and hasAlpha is filled from Decode's own start value. This lets a
// failed read be checked for setting each of them.
struct TImage
{
    bool ok = false;
    int width = -1;
    int height = -1;
    bool hasAlpha = false;
    // Meaningful only when ok is false: Decode sets it from what the reader left behind.
    bool nullOnFailure = true;
    std::vector<TColor32> pixels;

    // Row-major with a stride of width. There is no bounds check, so callers stay inside the
    // decoded sides.
    TColor32 At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

enum class TCodec
{
    Png,
    Jpeg,
    Jp2
};

// Calls the reader of the given codec, copies the pixels into a vector and frees the reader's
// buffer with the matching release. On failure it records only whether the outputs were reset.
TImage Decode(TCodec codec, const std::string& name)
{
    TImage image;
    // The pointer starts at a non-null address that no reader makes, so a failure that leaves it
    // untouched shows as nullOnFailure false.
    TColor32* pixels = reinterpret_cast<TColor32*>(&image); // must be replaced by the reader
    bool hasAlpha = true;
    switch (codec)
    {
    case TCodec::Png:
        image.ok = ReadPngImage(name.c_str(), &pixels, &image.width, &image.height, &hasAlpha);
        break;
    case TCodec::Jpeg:
        // The JPEG reader takes no alpha argument, so this path sets the flag itself.
        hasAlpha = false;
        image.ok = ReadJpegImage(name.c_str(), &pixels, &image.width, &image.height);
        break;
    case TCodec::Jp2:
        image.ok = ReadJp2Image(name.c_str(), &pixels, &image.width, &image.height, &hasAlpha);
        break;
    }
    image.hasAlpha = hasAlpha;
    if (!image.ok)
    {
        // The failure rule the tests check: the pixels are null, both sides are 0 and alpha is
        // false. Each was primed to another value above.
        image.nullOnFailure = pixels == nullptr && image.width == 0 && image.height == 0 && !hasAlpha;
        return image;
    }
    // The pixels are copied before the release, because the buffer belongs to the codec until it
    // is released.
    image.pixels.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height);
    switch (codec)
    {
    case TCodec::Png:
        ReleasePngPixels(pixels);
        break;
    case TCodec::Jpeg:
        ReleaseJpegPixels(pixels);
        break;
    case TCodec::Jp2:
        ReleaseJp2Pixels(pixels);
        break;
    }
    return image;
}

std::string Disk(const std::string& path)
{
    return "::" + path;
}

// The PNG without one kind of chunk (the chunks keep their own checksums).
std::string WithoutChunk(const std::string& png, const char* kind)
{
    // The 8-byte signature is kept as is. Each chunk is a 4-byte big-endian length, a 4-byte type,
    // the data and a 4-byte checksum. A chunk of length 0, such as IEND, takes 12 bytes.
    std::string out = png.substr(0, 8);
    size_t at = 8;
    // Stops once fewer than 12 bytes remain, so a trailing part of a chunk is dropped.
    while (at + 12 <= png.size())
    {
        const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at);
        const size_t length = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        const size_t whole = length + 12;
        // Chunks of other kinds are copied whole with their checksums, and the chunks left out
        // need no checksum of their own, so the result stays a valid PNG.
        if (png.compare(at + 4, 4, kind) != 0) out += png.substr(at, whole);
        at += whole;
    }
    return out;
}

// Each test gets a fresh temporary tree as the file layer and a log folder inside it. Log reads
// back whatever the codecs wrote there.
class CodecTest : public testing::Test
{
protected:
    void SetUp() override
    {
        tree.UseForFileLayer();
        SetLogPath(tree.MakeFolder("log").c_str());
    }
    void TearDown() override
    {
        // Registering a name with null and 0 withdraws it, so no memory file outlives the fixture
        // that owns its bytes.
        for (const auto& name : registered)
            RegisterMemoryFile(name.c_str(), nullptr, 0);
        SetLogPath(nullptr);
    }

    std::string Log() const { return tree.Read("log/logfile.txt"); }

    // Registers bytes as an in-memory file (kept alive by the fixture) and answers its name.
    std::string InMemory(const std::string& name, std::string bytes)
    {
        // Each string is held by unique_ptr, so the registered pointer stays valid as blocks
        // grows. A short string stored inside its own object would otherwise move with the vector.
        blocks.push_back(std::make_unique<std::string>(std::move(bytes)));
        RegisterMemoryFile(name.c_str(), blocks.back()->data(), static_cast<int>(blocks.back()->size()));
        registered.push_back(name);
        return name;
    }

    // A file of the user folder: by its virtual name (which writers can create) and by its real path.
    static std::string Temp(const std::string& relative) { return "user:" + relative; }
    // Temp names a file for the codecs, and UserPath names the same file for std::filesystem and
    // ReadBytes.
    std::string UserPath(const std::string& relative) const { return tree.Path("user/" + relative); }

    TTempTree tree;
    std::vector<std::unique_ptr<std::string>> blocks;
    std::vector<std::string> registered;
};

// ---- PNG -----------------------------------------------------------------------------------

struct TPngCase
{
    const char* file;
    int width;
    int height;
    bool hasAlpha;
    std::vector<TColor32> pixels;
};

class PngTest : public CodecTest
{
};

TEST_F(PngTest, EveryColourTypeReadsAsBgra)
{
    // Each case gives the expected sides, alpha flag and every pixel in row order.
    const std::vector<TPngCase> cases = {
        // A palette's transparency chunk becomes alpha and counts as alpha.
        {"palette_trns.png",
         4,
         1,
         true,
         {Bgra(255, 0, 0, 0), Bgra(0, 255, 0, 128), Bgra(0, 0, 255, 255), Bgra(10, 20, 30, 255)}},
        {"palette4_trns.png",
         4,
         1,
         true,
         {Bgra(10, 20, 30, 255), Bgra(0, 0, 255, 255), Bgra(0, 255, 0, 128), Bgra(255, 0, 0, 0)}},
        {"palette.png",
         4,
         1,
         false,
         {Bgra(255, 0, 0, 255), Bgra(0, 255, 0, 255), Bgra(0, 0, 255, 255), Bgra(10, 20, 30, 255)}},
        // An RGB or grey transparency chunk shows in the pixels only.
        {"rgb_trns.png", 3, 1, false, {Bgra(1, 2, 3, 255), Bgra(10, 20, 30, 0), Bgra(1, 2, 3, 255)}},
        {"grey_trns.png",
         3,
         1,
         false,
         {Bgra(0, 0, 0, 255), Bgra(100, 100, 100, 0), Bgra(255, 255, 255, 255)}},
        {"rgb.png", 3, 1, false, {Bgra(1, 2, 3, 255), Bgra(10, 20, 30, 255), Bgra(1, 2, 3, 255)}},
        {"rgba.png", 2, 1, true, {Bgra(10, 20, 30, 40), Bgra(50, 60, 70, 255)}},
        // 16-bit samples keep their high byte.
        {"rgb16.png", 2, 1, false, {Bgra(0x12, 0xAB, 0xFF, 255), Bgra(0x00, 0x80, 0x00, 255)}},
        {"rgba16.png", 1, 1, true, {Bgra(0x11, 0x22, 0x33, 0x80)}},
        {"grey16.png", 2, 1, false, {Bgra(0x7F, 0x7F, 0x7F, 255), Bgra(255, 255, 255, 255)}},
        // Grey becomes blue = green = red; low bit depths are scaled up.
        {"grey8.png", 3, 1, false, {Bgra(0, 0, 0, 255), Bgra(100, 100, 100, 255), Bgra(255, 255, 255, 255)}},
        {"grey2.png",
         4,
         1,
         false,
         {Bgra(0, 0, 0, 255), Bgra(85, 85, 85, 255), Bgra(170, 170, 170, 255), Bgra(255, 255, 255, 255)}},
        {"grey_alpha.png", 2, 1, true, {Bgra(50, 50, 50, 0), Bgra(200, 200, 200, 255)}},
        // A gAMA of 1/2.2 against the 2.2 screen changes nothing.
        {"gamma_neutral.png",
         4,
         1,
         false,
         {Bgra(0, 0, 0, 255), Bgra(64, 64, 64, 255), Bgra(128, 128, 128, 255), Bgra(255, 255, 255, 255)}},
    };
    // A failed decode stops the loop at that case, because At and the pixel comparison would be
    // meaningless.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const TImage image = Decode(TCodec::Png, Image(c.file));
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.hasAlpha, c.hasAlpha);
        EXPECT_EQ(image.pixels, c.pixels);
    }

    // The alpha answer is optional.
    TColor32* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Called without the alpha argument: the read must still succeed and apply the palette's
    // transparency.
    ASSERT_TRUE(ReadPngImage(Image("palette_trns.png").c_str(), &pixels, &width, &height));
    EXPECT_EQ(pixels[1], Bgra(0, 255, 0, 128));
    ReleasePngPixels(pixels);
}

// For example, 64 gives 255 x (64/255)^(1/2.2), about 136, and 128 gives about 186. A tolerance of
// 1 allows for rounding in the library's tables.
TEST_F(PngTest, GammaChunkIsCorrectedForScreenGamma)
{
    // gAMA 1.0 (linear samples) against a 2.2 screen: v' = 255 (v / 255)^(1 / 2.2).
    const TImage image = Decode(TCodec::Png, Image("gamma.png"));
    ASSERT_TRUE(image.ok);
    const int source[] = {0, 64, 128, 255};
    for (int x = 0; x < 4; ++x)
    {
        const int expected =
            static_cast<int>(std::floor(255.0 * std::pow(source[x] / 255.0, 1.0 / 2.2) + 0.5));
        EXPECT_NEAR(image.At(x, 0).GetRed(), expected, 1) << x;
        // A grey source stays grey after correction, and alpha is untouched.
        EXPECT_EQ(image.At(x, 0).GetRed(), image.At(x, 0).GetBlue());
        EXPECT_EQ(image.At(x, 0).GetAlpha(), 255);
    }
    // Without correction, 128 would stay near 128, so this separates a corrected image from an
    // uncorrected one.
    EXPECT_GT(image.At(2, 0).GetRed(), 180);
}

TEST_F(PngTest, InterlacedImageEqualsItsTwin)
{
    const TImage plain = Decode(TCodec::Png, Image("pattern.png"));
    const TImage interlaced = Decode(TCodec::Png, Image("pattern_interlaced.png"));
    ASSERT_TRUE(plain.ok);
    ASSERT_TRUE(interlaced.ok);
    // The interlaced copy must give the same pixels in the same order as the plain one.
    EXPECT_EQ(interlaced.width, 9);
    EXPECT_EQ(interlaced.pixels, plain.pixels);

    // The suite's interlaced copies carry no gAMA chunk; compare with the twin's gAMA taken out.
    int pairs = 0;
    const std::string suite = TestDataPath("pngsuite") + "/";
    for (const std::string& path : ListTestData("pngsuite", true))
    {
        const std::filesystem::path file(path);
        const std::string name = file.filename().string();
        // Takes each .png whose name begins with 'i' and pairs it with the file named without that
        // letter, if one exists.
        if (name.size() < 5 || name[0] != 'i' || file.extension() != ".png") continue;
        const std::string twin = suite + name.substr(1);
        if (!std::filesystem::exists(twin)) continue;
        SCOPED_TRACE(path);
        // Both files go through memory with gAMA removed, so only interlacing differs between
        // them.
        const TImage a = Decode(TCodec::Png, InMemory("a.png", WithoutChunk(ReadBytes(path), "gAMA")));
        const TImage b = Decode(TCodec::Png, InMemory("b.png", WithoutChunk(ReadBytes(twin), "gAMA")));
        ASSERT_TRUE(a.ok);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(a.hasAlpha, b.hasAlpha);
        EXPECT_EQ(a.pixels, b.pixels);
        ++pairs;
    }
    // At least 20 pairs, so an empty listing or a renamed suite cannot pass without comparing
    // anything.
    EXPECT_GE(pairs, 20);
}

TEST_F(PngTest, EverySuiteImageDecodesAndBrokenOnesFail)
{
    int decoded = 0;
    for (const std::string& path : ListTestData("pngsuite", true))
    {
        const std::filesystem::path file(path);
        if (file.extension() != ".png") continue;
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        // Read from disk, so the file layer's disk path is exercised and not just memory.
        const TImage image = Decode(TCodec::Png, Disk(path));
        // Names beginning with 'x' are the broken files: they must fail and leave the outputs
        // reset.
        if (name[0] == 'x')
        {
            EXPECT_FALSE(image.ok);
            EXPECT_TRUE(image.nullOnFailure);
            continue;
        }
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.width, 32);
        EXPECT_EQ(image.height, 32);
        // Colour types 4 and 6 have alpha, palette images with a tRNS chunk too (ft?n3p08 but not ftp0).
        const char type = name[name.size() - 8];
        const bool palette = type == '3';
        const bool expectAlpha =
            type == '4' || type == '6' ||
            (palette && name.find("ft") != std::string::npos && name.find("ftp0") == std::string::npos);
        EXPECT_EQ(image.hasAlpha, expectAlpha);
        ++decoded;
    }
    // At least 50 images must decode, which guards against the listing silently coming back short.
    EXPECT_GE(decoded, 50);
}

TEST_F(PngTest, SuitePixelsCheckedByHand)
{
    struct TProbe
    {
        const char* file;
        // The pixels at (0,0), (15,7), (31,31) and (5,20) of a 32 x 32 image, named by
        // coordinates.
        TColor32 at00, at15_7, at31_31, at5_20;
    };
    // Worked out from the files' samples: grey scaled to 8 bits, 16 bits by the high byte, palette
    // entries looked up, transparency chunks applied (no gamma: the gAMA chunk is taken out).
    const TProbe probes[] = {
        {"basn0g01.png", Bgra(255, 255, 255, 255), Bgra(255, 255, 255, 255), Bgra(0, 0, 0, 255),
         Bgra(255, 255, 255, 255)},
        {"basn0g02.png", Bgra(0, 0, 0, 255), Bgra(0, 0, 0, 255), Bgra(170, 170, 170, 255),
         Bgra(170, 170, 170, 255)},
        {"basn0g04.png", Bgra(0, 0, 0, 255), Bgra(68, 68, 68, 255), Bgra(238, 238, 238, 255),
         Bgra(102, 102, 102, 255)},
        {"basn0g08.png", Bgra(0, 0, 0, 255), Bgra(239, 239, 239, 255), Bgra(3, 3, 3, 255),
         Bgra(135, 135, 135, 255)},
        {"basn0g16.png", Bgra(0, 0, 0, 255), Bgra(149, 149, 149, 255), Bgra(0, 0, 0, 255),
         Bgra(85, 85, 85, 255)},
        {"basn2c08.png", Bgra(255, 255, 255, 255), Bgra(255, 255, 16, 255), Bgra(0, 0, 0, 255),
         Bgra(122, 255, 255, 255)},
        {"basn2c16.png", Bgra(255, 255, 0, 255), Bgra(132, 198, 0, 255), Bgra(0, 0, 255, 255),
         Bgra(214, 90, 0, 255)},
        {"basn3p02.png", Bgra(0, 0, 255, 255), Bgra(255, 255, 0, 255), Bgra(0, 0, 255, 255),
         Bgra(0, 0, 255, 255)},
        {"basn3p04.png", Bgra(255, 0, 0, 255), Bgra(119, 255, 0, 255), Bgra(255, 0, 187, 255),
         Bgra(0, 255, 68, 255)},
        {"basn3p08.png", Bgra(1, 0, 0, 255), Bgra(58, 119, 0, 255), Bgra(255, 254, 255, 255),
         Bgra(255, 164, 68, 255)},
        {"basn4a08.png", Bgra(255, 255, 255, 0), Bgra(197, 197, 197, 123), Bgra(0, 0, 0, 255),
         Bgra(90, 90, 90, 41)},
        {"basn4a16.png", Bgra(0, 0, 0, 0), Bgra(240, 240, 240, 115), Bgra(0, 0, 0, 0),
         Bgra(146, 146, 146, 82)},
        {"basn6a08.png", Bgra(255, 0, 8, 0), Bgra(255, 223, 7, 123), Bgra(0, 32, 255, 255),
         Bgra(3, 255, 127, 41)},
        {"basn6a16.png", Bgra(255, 255, 0, 0), Bgra(135, 255, 0, 115), Bgra(0, 0, 255, 0),
         Bgra(255, 73, 0, 82)},
        {"ftbbn0g01.png", Bgra(0, 0, 0, 0), Bgra(0, 0, 0, 0), Bgra(0, 0, 0, 0), Bgra(0, 0, 0, 0)},
        {"ftbwn0g16.png", Bgra(255, 255, 255, 0), Bgra(65, 65, 65, 255), Bgra(255, 255, 255, 0),
         Bgra(96, 96, 96, 255)},
        {"ftbrn2c08.png", Bgra(255, 255, 255, 0), Bgra(214, 2, 2, 255), Bgra(255, 255, 255, 0),
         Bgra(0, 164, 0, 255)},
        {"ftp1n3p08.png", Bgra(255, 255, 255, 0), Bgra(222, 0, 0, 255), Bgra(255, 255, 255, 0),
         Bgra(0, 164, 0, 255)},
    };
    for (const auto& probe : probes)
    {
        SCOPED_TRACE(probe.file);
        // Read from memory with gAMA removed, so the expected values need no gamma correction.
        const TImage image = Decode(
            TCodec::Png,
            InMemory("probe.png", WithoutChunk(ReadTestData(std::string("pngsuite/") + probe.file), "gAMA")));
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.At(0, 0), probe.at00);
        EXPECT_EQ(image.At(15, 7), probe.at15_7);
        EXPECT_EQ(image.At(31, 31), probe.at31_31);
        EXPECT_EQ(image.At(5, 20), probe.at5_20);
    }
}

TEST_F(PngTest, BrokenFilesFailCleanly)
{
    int count = 0;
    // Every file of images/broken, read from disk. Each must fail, leave the outputs reset and be
    // logged by name.
    for (const std::string& path : ListTestData("images/broken", false))
    {
        SCOPED_TRACE(path);
        const TImage image = Decode(TCodec::Png, Disk(path));
        EXPECT_FALSE(image.ok);
        EXPECT_TRUE(image.nullOnFailure);
        // Every refusal is logged with the file's name.
        EXPECT_NE(Log().find(Disk(path)), std::string::npos) << Log();
        ++count;
    }
    // At least 20 files, so a missing folder cannot pass with no checks.
    EXPECT_GE(count, 20);
    EXPECT_FALSE(Decode(TCodec::Png, "no_such_image.png").ok);
    // A JPEG is not a PNG.
    EXPECT_FALSE(Decode(TCodec::Png, Image("grey.jpg")).ok);
}

TEST_F(PngTest, SidesUpToTheLimitDecodeAndLargerAreRefused)
{
    // The limit is the largest texture side; the device lowers it to what it can make.
    EXPECT_EQ(GetImageSideLimit(), kDefaultImageSideLimit);
    // The limit is put back before the result is asserted, so a failed ASSERT cannot leave the
    // raised limit for later tests.
    SetImageSideLimit(kMaxImageSide);
    const TImage limit = Decode(TCodec::Png, Image("wide_16384.png"));
    SetImageSideLimit(kDefaultImageSideLimit);
    ASSERT_TRUE(limit.ok);
    EXPECT_EQ(limit.width, kMaxImageSide);
    EXPECT_EQ(limit.At(kMaxImageSide - 1, 0), Bgra(0, 0, 0, 255));

    // At the default limit the same file is refused, and the log names its sides, the limit in
    // force (4096) and the file.
    EXPECT_FALSE(Decode(TCodec::Png, Image("wide_16384.png")).ok);
    EXPECT_NE(Log().find("too large (16384 x 1, at most 4096 a side): " + Image("wide_16384.png")),
              std::string::npos)
        << Log();
}

TEST_F(PngTest, WrittenImageAlwaysHasAlphaAndHonoursPitch)
{
    // 3 x 2 pixels in rows of 5 (the last two of each row are padding that must not be written).
    const int pitchPixels = 5;
    // The pitch is 5 pixels (20 bytes) for 3 used columns. The padding holds 9s, so any padding
    // that reached the file would show in the comparison.
    std::vector<TColor32> source(pitchPixels * 2, Bgra(9, 9, 9, 9));
    const TColor32 expected[] = {Bgra(255, 0, 0, 255), Bgra(0, 255, 0, 255), Bgra(0, 0, 255, 255),
                                 Bgra(1, 2, 3, 255),   Bgra(4, 5, 6, 255),   Bgra(250, 251, 252, 255)};
    // Row i/3, column i%3: for i = 4 this is row 1, column 1, index 6 of source.
    for (int i = 0; i < 6; ++i)
        source[(i / 3) * pitchPixels + i % 3] = expected[i];

    const std::string path = Temp("out/opaque.png");
    ASSERT_TRUE(WritePngImage(path.c_str(), source.data(), 3, 2, pitchPixels * 4));
    const TImage image = Decode(TCodec::Png, path);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    // Fully opaque pixels, and still an alpha channel in the file.
    EXPECT_TRUE(image.hasAlpha);
    EXPECT_EQ(image.pixels, std::vector<TColor32>(std::begin(expected), std::end(expected)));

    // The same path is written again, so it also checks that a rewrite replaces the old file.
    source[1] = Bgra(7, 8, 9, 0);
    ASSERT_TRUE(WritePngImage(path.c_str(), source.data(), 3, 2, pitchPixels * 4));
    EXPECT_EQ(Decode(TCodec::Png, path).At(1, 0), Bgra(7, 8, 9, 0));
}

TEST_F(PngTest, WriterRefusesBadArgumentsAndUnwritablePaths)
{
    // 16 pixels of zero, enough for 4 x 4 at a pitch of 16 bytes.
    std::vector<TColor32> pixels(16);
    const std::string path = Temp("bad.png");
    EXPECT_FALSE(WritePngImage(path.c_str(), nullptr, 4, 4, 16));
    EXPECT_FALSE(WritePngImage(path.c_str(), pixels.data(), 0, 4, 16));
    // A pitch of 12 bytes is shorter than a 4-pixel row of 16 bytes.
    EXPECT_FALSE(WritePngImage(path.c_str(), pixels.data(), 4, 4, 12));
    EXPECT_FALSE(WritePngImage(nullptr, pixels.data(), 4, 4, 16));
    // The folder does not exist under /proc, so opening the file fails.
    EXPECT_FALSE(WritePngImage("::/proc/kv_no_such_folder/x.png", pixels.data(), 4, 4, 16));
}

TEST_F(PngTest, CodecsRunOnSeveralThreadsAtOnce)
{
    // The 32 x 32 suite image with alpha is the reference every thread must reproduce.
    const std::string suiteImage = "::" + TestDataPath("pngsuite/basn6a16.png");
    const TImage reference = Decode(TCodec::Png, suiteImage);
    ASSERT_TRUE(reference.ok);
    std::vector<std::thread> threads;
    // Each thread counts into its own slot, so no counter is shared between threads.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
    {
        // Each thread writes its own file. The lambda takes path and t by value so they outlive
        // the loop iteration.
        const std::string path = Temp("thread" + std::to_string(t) + ".png");
        threads.emplace_back(
            [&, t, path]
            {
                for (int i = 0; i < 20; ++i)
                {
                    const TImage read = Decode(TCodec::Png, suiteImage);
                    if (!read.ok || read.pixels != reference.pixels) ++failures[t];
                    // The reference pixels are written with a 128-byte pitch (32 x 4) and must
                    // read back unchanged.
                    if (!WritePngImage(path.c_str(), reference.pixels.data(), 32, 32, 32 * 4)) ++failures[t];
                    const TImage back = Decode(TCodec::Png, path);
                    if (!back.ok || back.pixels != reference.pixels) ++failures[t];
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// ---- JPEG ----------------------------------------------------------------------------------

class JpegTest : public CodecTest
{
protected:
    // A smooth gradient that survives compression well.
    static std::vector<TColor32> Gradient(int width, int height, int alpha)
    {
        // Red runs from 0 to 255 across a row and green from 0 to 255 down the columns, with blue
        // fixed at 128. At width 40, x = 39 gives 255.
        std::vector<TColor32> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(Bgra(x * 255 / (width - 1), y * 255 / (height - 1), 128, alpha));
        return pixels;
    }

    // The luminance quantisation table of a JPEG file.
    static std::vector<int> FileTable(const std::string& bytes)
    {
        // Only the header is read from the in-memory bytes. Quantisation table 0 holds luminance,
        // and its DCTSIZE2 entries are copied out.
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        jpeg_read_header(&info, TRUE);
        std::vector<int> table(info.quant_tbl_ptrs[0]->quantval, info.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
        jpeg_destroy_decompress(&info);
        return table;
    }

    // The luminance table the library makes for a quality (baseline).
    static std::vector<int> QualityTable(int quality)
    {
        // Nothing is compressed: the defaults for three-component RGB are set, then the quality's
        // tables are built with baseline forced.
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        info.in_color_space = JCS_RGB;
        info.input_components = 3;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        std::vector<int> table(info.quant_tbl_ptrs[0]->quantval, info.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
        jpeg_destroy_compress(&info);
        return table;
    }
};

TEST_F(JpegTest, RoundTripIsOpaqueAndClose)
{
    // Alpha 0 goes in; JPEG carries no alpha, so every pixel must come back at 255.
    const auto source = Gradient(40, 24, 0);
    const std::string path = Temp("round.jpg");
    ASSERT_TRUE(WriteJpegImage(path.c_str(), 0.95f, 40, 24, 40 * 4, source.data()));
    const TImage image = Decode(TCodec::Jpeg, path);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.height, 24);
    int worst = 0;
    for (size_t i = 0; i < source.size(); ++i)
    {
        EXPECT_EQ(image.pixels[i].GetAlpha(), 255);
        worst = std::max({worst, std::abs(image.pixels[i].GetRed() - source[i].GetRed()),
                          std::abs(image.pixels[i].GetGreen() - source[i].GetGreen()),
                          std::abs(image.pixels[i].GetBlue() - source[i].GetBlue())});
    }
    // A gradient at quality 0.95 stays within 12 per channel. A clean write and read also log
    // nothing.
    EXPECT_LE(worst, 12);
    EXPECT_TRUE(Log().empty()) << Log();
}

TEST_F(JpegTest, QualityIsTheFractionTimesHundredTruncated)
{
    const auto source = Gradient(16, 16, 255);
    const std::string path = Temp("quality.jpg");
    struct TCase
    {
        float quality;
        int libraryQuality;
    };
    // The fraction times 100 is truncated and clamped to 1..100: 0.759 gives 75.9 and so 75, -3
    // and 0 give 1, 7 gives 100, and NaN gives 1.
    const TCase cases[] = {
        {0.755f, 75}, {0.759f, 75}, {0.9f, 90},  {1.0f, 100},
        {0.0f, 1},    {-3.0f, 1},   {7.0f, 100}, {std::numeric_limits<float>::quiet_NaN(), 1}};
    // Qualities 75 and 76 must give different tables, or the truncation cases could not tell them
    // apart.
    ASSERT_NE(QualityTable(75), QualityTable(76));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.quality);
        ASSERT_TRUE(WriteJpegImage(path.c_str(), c.quality, 16, 16, 16 * 4, source.data()));
        // The table is read from the written file by its real path and compared with the library's
        // table for the expected quality.
        EXPECT_EQ(FileTable(ReadBytes(UserPath("quality.jpg"))), QualityTable(c.libraryQuality));
    }
}

TEST_F(JpegTest, EmptyFileFailsWithTheLibraryMessage)
{
    // A file of zero bytes in the user folder.
    tree.Write("user/empty.jpg", "");
    const TImage image = Decode(TCodec::Jpeg, Temp("empty.jpg"));
    EXPECT_FALSE(image.ok);
    EXPECT_TRUE(image.nullOnFailure);
    EXPECT_NE(Log().find("Empty input file"), std::string::npos) << Log();
}

TEST_F(JpegTest, TruncatedFileWarnsAndYieldsTheFullSize)
{
    const auto source = Gradient(64, 64, 255);
    const std::string path = Temp("whole.jpg");
    ASSERT_TRUE(WriteJpegImage(path.c_str(), 0.9f, 64, 64, 64 * 4, source.data()));
    const std::string bytes = ReadBytes(UserPath("whole.jpg"));
    // Finds the start-of-scan marker, 0xFF 0xDA. The cut falls half-way between it and the end of
    // the file.
    const size_t scan = bytes.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    // Cut half-way through the entropy-coded data.
    const size_t cut = scan + (bytes.size() - scan) / 2;
    const TImage image = Decode(TCodec::Jpeg, InMemory("cut.jpg", bytes.substr(0, cut)));
    // A cut file still decodes at full size: the library warns of the premature end, and the
    // reader answers success.
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 64);
    EXPECT_NE(Log().find("Premature end of JPEG file"), std::string::npos) << Log();
    // The top survives.
    EXPECT_NEAR(image.At(0, 0).GetRed(), 0, 12);
    EXPECT_EQ(image.At(63, 63).GetAlpha(), 255);
}

TEST_F(JpegTest, FixturesOfOtherKinds)
{
    // Grey JPEGs give blue = green = red.
    const TImage grey = Decode(TCodec::Jpeg, Image("grey.jpg"));
    ASSERT_TRUE(grey.ok);
    EXPECT_EQ(grey.width, 16);
    EXPECT_EQ(grey.height, 8);
    for (const TColor32 pixel : grey.pixels)
    {
        EXPECT_EQ(pixel.GetRed(), pixel.GetGreen());
        EXPECT_EQ(pixel.GetRed(), pixel.GetBlue());
        EXPECT_EQ(pixel.GetAlpha(), 255);
    }

    const TImage progressive = Decode(TCodec::Jpeg, Image("progressive.jpg"));
    ASSERT_TRUE(progressive.ok);
    EXPECT_EQ(progressive.width, 40);
    EXPECT_EQ(progressive.height, 24);

    // CMYK has no conversion to BGRA: the library's refusal is logged.
    const TImage cmyk = Decode(TCodec::Jpeg, Image("cmyk.jpg"));
    // A CMYK file fails with the outputs reset, and the library's own message is logged.
    EXPECT_FALSE(cmyk.ok);
    EXPECT_TRUE(cmyk.nullOnFailure);
    EXPECT_NE(Log().find("Unsupported color conversion request"), std::string::npos) << Log();

    // Not a JPEG at all, and no file.
    EXPECT_FALSE(Decode(TCodec::Jpeg, Image("rgb.png")).ok);
    EXPECT_NE(Log().find("Not a JPEG file"), std::string::npos) << Log();
    EXPECT_FALSE(Decode(TCodec::Jpeg, "no_such_image.jpg").ok);
}

TEST_F(JpegTest, WriterFailuresAnswerFalseAndRemoveThePartialFile)
{
    // A library error while writing: a side the format cannot hold.
    const int wide = 70000;
    std::vector<TColor32> row(wide, Bgra(1, 2, 3, 255));
    // 70000 is past the largest side the format can hold. The library's message names the 65500
    // limit, and the partial file must be gone.
    EXPECT_FALSE(WriteJpegImage(Temp("wide.jpg").c_str(), 0.8f, wide, 1, wide * 4, row.data()));
    EXPECT_FALSE(tree.Exists("user/wide.jpg"));
    EXPECT_NE(Log().find("65500"), std::string::npos) << Log();

    // A zero width, then null pixels, then an unwritable folder: all must answer false.
    EXPECT_FALSE(WriteJpegImage(Temp("args.jpg").c_str(), 0.8f, 0, 1, 4, row.data()));
    EXPECT_FALSE(WriteJpegImage(Temp("args.jpg").c_str(), 0.8f, 4, 1, 4, nullptr));
    EXPECT_FALSE(WriteJpegImage("::/proc/kv_no_such_folder/x.jpg", 0.8f, 4, 1, 16, row.data()));

    // A full disk: the short writes are noticed (and a device is never removed).
    struct stat before;
    // Skips the full-disk part where /dev/full is absent or is not a character device. The checks
    // above have already run.
    if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) GTEST_SKIP() << "no /dev/full";
    std::vector<TColor32> noise(256 * 256);
    uint32_t seed = 12345;
    for (auto& pixel : noise)
    {
        // A linear congruential sequence with alpha forced opaque. Noise compresses poorly, so
        // writing at quality 1.0 produces enough output to run into /dev/full's refusal.
        seed = seed * 1103515245u + 12345u;
        pixel = TColor32(seed | 0xFF000000u);
    }
    EXPECT_FALSE(WriteJpegImage("::/dev/full", 1.0f, 256, 256, 256 * 4, noise.data()));
    struct stat after;
    ASSERT_EQ(stat("/dev/full", &after), 0);
    // /dev/full must still be a character device after the failed write, since the writer removes
    // partial files.
    EXPECT_TRUE(S_ISCHR(after.st_mode));
}

// ---- JPEG-2000 -----------------------------------------------------------------------------

struct TComponent
{
    int precision;
    bool isSigned;
    // A step of 2 makes the component half size in each direction, rounded up.
    int step; // subsampling in x and y
    // Row-major samples of the component's own size, not of the image.
    std::vector<int> samples;
    bool alpha = false;
};

// Encodes a lossless JPEG-2000 image (JP2 file or raw code stream) and answers its bytes.
std::string EncodeJpeg2000(const std::string& path, OPJ_CODEC_FORMAT format, OPJ_COLOR_SPACE space, int width,
                           int height, const std::vector<TComponent>& components)
{
    // Each component's size is the image side divided by its step, rounded up: width 2 at step 2
    // gives 1.
    std::vector<opj_image_cmptparm_t> parameters(components.size());
    for (size_t i = 0; i < components.size(); ++i)
    {
        auto& p = parameters[i];
        p = opj_image_cmptparm_t{};
        p.dx = p.dy = static_cast<OPJ_UINT32>(components[i].step);
        p.w = static_cast<OPJ_UINT32>((width + components[i].step - 1) / components[i].step);
        p.h = static_cast<OPJ_UINT32>((height + components[i].step - 1) / components[i].step);
        p.prec = static_cast<OPJ_UINT32>(components[i].precision);
        p.sgnd = components[i].isSigned ? 1 : 0;
    }
    opj_image_t* image =
        opj_image_create(static_cast<OPJ_UINT32>(parameters.size()), parameters.data(), space);
    // The image area is the full width and height, whatever the components' steps.
    image->x1 = static_cast<OPJ_UINT32>(width);
    image->y1 = static_cast<OPJ_UINT32>(height);
    for (size_t i = 0; i < components.size(); ++i)
    {
        image->comps[i].alpha = components[i].alpha ? 1 : 0;
        for (size_t k = 0; k < components[i].samples.size(); ++k)
            image->comps[i].data[k] = components[i].samples[k];
    }
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    // One quality layer at rate 0 and a single resolution, with no colour transform (tcp_mct 0),
    // so the samples come back exactly as written.
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    settings.numresolution = 1;
    settings.tcp_mct = 0;
    opj_codec_t* codec = opj_create_compress(format);
    opj_stream_t* stream = nullptr;
    bool ok = opj_setup_encoder(codec, &settings, image);
    // The stream is opened only once the encoder accepts the settings. Any later failure still
    // reaches the cleanup below.
    if (ok) stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    ok = ok && stream && opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
         opj_end_compress(codec, stream);
    if (stream) opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    // A failed encode is reported here, but the bytes on disk are still returned, which may be
    // empty.
    EXPECT_TRUE(ok) << path;
    return ReadBytes(path);
}

class Jp2Test : public CodecTest
{
protected:
    std::string Encode(const std::string& name, OPJ_CODEC_FORMAT format, OPJ_COLOR_SPACE space, int width,
                       int height, const std::vector<TComponent>& components)
    {
        // Written to the user folder, so the decoder can reach it as Temp(name).
        return EncodeJpeg2000(UserPath(name), format, space, width, height, components);
    }
};

struct TJp2Case
{
    const char* name;
    OPJ_CODEC_FORMAT format;
    OPJ_COLOR_SPACE space;
    int width;
    int height;
    std::vector<TComponent> components;
    bool hasAlpha;
    std::vector<TColor32> pixels;
};

TEST_F(Jp2Test, ComponentsAndPrecisionsMapToBgra)
{
    // Each case lists its components in file order, their precision, sign, step and samples, then
    // the BGRA pixels expected from them.
    const std::vector<TJp2Case> cases = {
        {"rgb8.jp2",
         OPJ_CODEC_JP2,
         OPJ_CLRSPC_SRGB,
         3,
         1,
         {{8, false, 1, {10, 20, 30}}, {8, false, 1, {40, 50, 60}}, {8, false, 1, {70, 80, 90}}},
         false,
         {Bgra(10, 40, 70, 255), Bgra(20, 50, 80, 255), Bgra(30, 60, 90, 255)}},
        {"rgba8.jp2",
         OPJ_CODEC_JP2,
         OPJ_CLRSPC_SRGB,
         2,
         1,
         {{8, false, 1, {1, 2}}, {8, false, 1, {3, 4}}, {8, false, 1, {5, 6}}, {8, false, 1, {0, 200}, true}},
         true,
         {Bgra(1, 3, 5, 0), Bgra(2, 4, 6, 200)}},
        {"grey8.j2k",
         OPJ_CODEC_J2K,
         OPJ_CLRSPC_GRAY,
         3,
         1,
         {{8, false, 1, {0, 77, 255}}},
         false,
         {Bgra(0, 0, 0, 255), Bgra(77, 77, 77, 255), Bgra(255, 255, 255, 255)}},
        {"grey_alpha8.j2k",
         OPJ_CODEC_J2K,
         OPJ_CLRSPC_GRAY,
         2,
         1,
         {{8, false, 1, {9, 10}}, {8, false, 1, {128, 255}}},
         true,
         {Bgra(9, 9, 9, 128), Bgra(10, 10, 10, 255)}},
        {"grey_alpha8.jp2",
         OPJ_CODEC_JP2,
         OPJ_CLRSPC_GRAY,
         2,
         1,
         {{8, false, 1, {9, 10}}, {8, false, 1, {128, 255}, true}},
         true,
         {Bgra(9, 9, 9, 128), Bgra(10, 10, 10, 255)}},
        // Precisions above 8 are shifted down (not up by a negative amount).
        {"grey12.jp2",
         OPJ_CODEC_JP2,
         OPJ_CLRSPC_GRAY,
         4,
         1,
         {{12, false, 1, {0, 2048, 4095, 15}}},
         false,
         {Bgra(0, 0, 0, 255), Bgra(128, 128, 128, 255), Bgra(255, 255, 255, 255), Bgra(0, 0, 0, 255)}},
        {"rgb16.j2k",
         OPJ_CODEC_J2K,
         OPJ_CLRSPC_SRGB,
         2,
         1,
         {{16, false, 1, {0xFFFF, 0x8000}}, {16, false, 1, {0x00FF, 0x0100}}, {16, false, 1, {0x1234, 0}}},
         false,
         {Bgra(255, 0, 0x12, 255), Bgra(128, 1, 0, 255)}},
        // Signed samples are offset to unsigned first.
        {"signed12.j2k",
         OPJ_CODEC_J2K,
         OPJ_CLRSPC_GRAY,
         3,
         1,
         {{12, true, 1, {-2048, 0, 2047}}},
         false,
         {Bgra(0, 0, 0, 255), Bgra(128, 128, 128, 255), Bgra(255, 255, 255, 255)}},
        {"signed8.jp2",
         OPJ_CODEC_JP2,
         OPJ_CLRSPC_SRGB,
         2,
         1,
         {{8, true, 1, {-128, 127}}, {8, true, 1, {0, -1}}, {8, true, 1, {100, -100}}},
         false,
         {Bgra(0, 128, 228, 255), Bgra(255, 127, 28, 255)}},
        // Below 8 bits the samples are shifted up.
        {"grey4.j2k",
         OPJ_CODEC_J2K,
         OPJ_CLRSPC_GRAY,
         3,
         1,
         {{4, false, 1, {0, 15, 8}}},
         false,
         {Bgra(0, 0, 0, 255), Bgra(240, 240, 240, 255), Bgra(128, 128, 128, 255)}},
        // Subsampled components do not read: their bytes become 0.
        {"subsampled.jp2",
         OPJ_CODEC_JP2,
         OPJ_CLRSPC_SRGB,
         2,
         2,
         {{8, false, 1, {10, 20, 30, 40}}, {8, false, 2, {99}}, {8, false, 2, {99}}},
         false,
         {Bgra(10, 0, 0, 255), Bgra(20, 0, 0, 255), Bgra(30, 0, 0, 255), Bgra(40, 0, 0, 255)}},
    };
    // Each case is decoded twice: once from its file, once from a copy registered in memory.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string bytes = Encode(c.name, c.format, c.space, c.width, c.height, c.components);
        // Once from disk and once from memory: both go through the file layer's seek and read.
        for (const std::string& name : {Temp(c.name), InMemory(c.name, bytes)})
        {
            const TImage image = Decode(TCodec::Jp2, name);
            ASSERT_TRUE(image.ok) << name;
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
            EXPECT_EQ(image.hasAlpha, c.hasAlpha);
            EXPECT_EQ(image.pixels, c.pixels);
        }
    }
    // None of these images may log anything.
    EXPECT_TRUE(Log().empty()) << Log();
}

TEST_F(Jp2Test, FileAndCodeStreamOfOneImageAgree)
{
    // Three 8-bit components over 48 x 40 pixels. Component i holds (k x (7 + 3i) + 50i) mod 256
    // at index k.
    std::vector<TComponent> components(3, TComponent{8, false, 1, {}});
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 48 * 40; ++k)
            components[i].samples.push_back((k * (7 + i * 3) + i * 50) % 256);
    // The same samples are written once as a JP2 file and once as a raw code stream.
    Encode("big.jp2", OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, 48, 40, components);
    Encode("big.j2k", OPJ_CODEC_J2K, OPJ_CLRSPC_SRGB, 48, 40, components);
    const TImage file = Decode(TCodec::Jp2, Temp("big.jp2"));
    const TImage stream = Decode(TCodec::Jp2, Temp("big.j2k"));
    ASSERT_TRUE(file.ok);
    ASSERT_TRUE(stream.ok);
    EXPECT_EQ(file.pixels, stream.pixels);
    // Pixel (5,3) is sample 3 x 48 + 5 = 149 of each component, with the first component in the
    // first Bgra argument.
    EXPECT_EQ(file.At(5, 3), Bgra(components[0].samples[3 * 48 + 5], components[1].samples[3 * 48 + 5],
                                  components[2].samples[3 * 48 + 5], 255));
}

TEST_F(Jp2Test, BrokenAndOversizedInputFailCleanly)
{
    // A 16 x 16 grey code stream and a 16 x 16 RGB file, whose prefixes and cuts make the broken
    // inputs below.
    const std::string stream = Encode("grey.j2k", OPJ_CODEC_J2K, OPJ_CLRSPC_GRAY, 16, 16,
                                      {{8, false, 1, std::vector<int>(256, 100)}});
    const std::string file =
        Encode("rgb.jp2", OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, 16, 16,
               std::vector<TComponent>(3, TComponent{8, false, 1, std::vector<int>(256, 7)}));
    struct TBroken
    {
        const char* name;
        std::string bytes;
    };
    const TBroken broken[] = {
        {"empty", ""},
        {"signature only", file.substr(0, 12)},
        {"code stream marker only", stream.substr(0, 4)},
        {"garbage after the signature", file.substr(0, 12) + std::string(200, '\x55')},
        {"header cut", stream.substr(0, 20)},
        {"a PNG", ReadTestData("images/rgb.png")},
    };
    // Each broken input goes through memory and must fail with the outputs reset.
    for (const auto& b : broken)
    {
        SCOPED_TRACE(b.name);
        const TImage image = Decode(TCodec::Jp2, InMemory("broken.jp2", b.bytes));
        EXPECT_FALSE(image.ok);
        EXPECT_TRUE(image.nullOnFailure);
    }
    // Cut data: a partial image or a refusal, never a crash.
    for (size_t cut : {file.size() - 10, file.size() / 2, stream.size() - 3})
    {
        // The last cut comes from the code stream and the other two from the JP2 file.
        const std::string& whole = cut == stream.size() - 3 ? stream : file;
        const TImage image = Decode(TCodec::Jp2, InMemory("cut.jp2", whole.substr(0, cut)));
        // A partial image is accepted, but only at the encoded width.
        if (image.ok)
        {
            EXPECT_EQ(image.width, 16);
        }
    }
    EXPECT_FALSE(Decode(TCodec::Jp2, "no_such_image.jp2").ok);
}

// ---- hostile headers -------------------------------------------------------------------------

TEST_F(CodecTest, HostileHeadersAreRefusedBeforeDecodingAndLogged)
{
    // Small files that asked for gigabytes: sides beyond any texture, chunks of 1 GiB, a code
    // stream of tens of thousands of tiles. Each is refused from what its header says.
    struct Case
    {
        TCodec codec;
        std::string file;
        const char* logged;
    };
    // Each case gives the codec, the file and a piece of the line its refusal must log.
    const Case cases[] = {
        {TCodec::Png, Image("wide_16385.png"), "too large (16385 x 1, at most 4096 a side)"},
        {TCodec::Png, Image("huge_100000.png"), "too large (100000 x 100000, at most 4096 a side)"},
        {TCodec::Png, "::" + TestDataPath("hostile/text_chunk_1gib.png"),
         "ReadPngImage: a chunk longer than the file"},
        // Chunks libpng would allocate in full before looking at their size.
        {TCodec::Png, "::" + TestDataPath("hostile/pcal_chunk_1gib.png"),
         "ReadPngImage: a chunk longer than the file"},
        {TCodec::Png, "::" + TestDataPath("hostile/scal_chunk_1gib.png"),
         "ReadPngImage: a chunk longer than the file"},
        {TCodec::Png, "::" + TestDataPath("hostile/splt_chunk_1gib.png"),
         "ReadPngImage: a chunk longer than the file"},
        {TCodec::Jpeg, Image("huge_header.jpg"), "too large (20000 x 20000, at most 4096 a side)"},
        {TCodec::Jpeg, "::" + TestDataPath("hostile/side_16384.jpg"),
         "too large (16384 x 16384, at most 4096 a side)"},
        {TCodec::Jp2, Image("huge_100000.j2k"), "too large (100000 x 100000, at most 4096 a side)"},
        {TCodec::Jp2, "::" + TestDataPath("hostile/tiles_21904.j2k"),
         "too many tiles or components (21904 tiles of 3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // The log's size before the decode, so only the lines this decode adds are searched.
        const size_t logged = Log().size();
        const TImage image = Decode(c.codec, c.file);
        EXPECT_FALSE(image.ok);
        EXPECT_TRUE(image.nullOnFailure);
        // One line of the new log names both the refusal and the file.
        const std::string log = Log().substr(logged);
        const size_t line = log.find(c.logged);
        ASSERT_NE(line, std::string::npos) << log;
        // The file's name must appear after the refusal's text and before the end of that line.
        EXPECT_LT(log.find(c.file, line), log.find('\n', line)) << log;
    }

    // A chunk that fits in its file but holds more than any chunk besides image data may: 9,000,000
    // bytes of pCAL after the header chunk (a sparse file).
    std::string bytes = ReadTestData("hostile/pcal_chunk_1gib.png");
    // The signature takes 8 bytes and the header chunk 25 (length, type, 13 data bytes, checksum),
    // so offset 33 is the next chunk's length field.
    const size_t chunk = 8 + 25;
    // The new length is the 9000000 bytes that the file is padded to below.
    bytes.replace(chunk, 4, std::string("\x00\x89\x54\x40", 4));
    tree.Write("user/pcal_9mb.png", bytes);
    // Padded so the chunk's declared length fits inside the file. The refusal must come from the 8
    // MB cap, not from the file being too short.
    std::filesystem::resize_file(UserPath("pcal_9mb.png"), chunk + 12 + 9000000);
    const size_t logged = Log().size();
    EXPECT_FALSE(Decode(TCodec::Png, Temp("pcal_9mb.png")).ok);
    // The refusal is logged with the file's virtual name.
    EXPECT_NE(Log().find("ReadPngImage: a chunk of more than 8 MB: user:pcal_9mb.png", logged),
              std::string::npos)
        << Log().substr(logged);
}

} // namespace
