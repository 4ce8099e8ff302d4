// Makes the one-bit hit mask of an image for the mask hit testers:
//   mkmask [--threshold=<alpha 1..255>] <image.png> <out.msk>
// A pixel is solid when its alpha is at least the threshold (128 unless given). The mask file holds
// four header bytes (width = 8 * byte0 + byte1, height = 8 * byte2 + byte3) and then one bit per
// pixel, row after row with no padding, least significant bit first. Sides above 2295 pixels do
// not fit the header and are refused.

#include "core/command_syntax.h"
#include "render/image_codec.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kLargestSide = 8 * 255 + 255;

bool IsAlpha(const std::string& value)
{
    return IsPositiveCount(value) && std::atoi(value.c_str()) <= 255;
}

// The two header bytes of one side: as many whole eights as a byte holds, then the rest.
void PutSide(std::vector<uint8_t>& bytes, int side)
{
    const int eights = std::min(side / 8, 255);
    bytes.push_back(static_cast<uint8_t>(eights));
    bytes.push_back(static_cast<uint8_t>(side - 8 * eights));
}

} // namespace

int main(int argc, char** argv)
{
    TCommandSyntax syntax;
    syntax.program = "mkmask";
    syntax.forms = {"<image.png> <out.msk>"};
    syntax.description =
        "Makes the one-bit hit mask of an image: a pixel is solid when its alpha is at least the\n"
        "threshold.";
    syntax.options = {{"--threshold", TOptionValue::kSeparate, "ALPHA",
                       "the least solid alpha (128 unless given)", &IsAlpha, "a whole number from 1 to 255"}};
    syntax.minArguments = 2;
    syntax.maxArguments = 2;
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    const int threshold = std::atoi(line.Value("--threshold", "128").c_str());
    const std::vector<std::string>& files = line.arguments;

    // The file layer reads real paths given as "::" followed by the absolute path.
    const std::string source = "::" + std::filesystem::absolute(files[0]).string();
    TColor32* pixels = nullptr;
    int width = 0;
    int height = 0;
    if (!ReadPngImage(source.c_str(), &pixels, &width, &height))
    {
        std::fprintf(stderr, "mkmask: %s is no readable PNG image\n", files[0].c_str());
        return 1;
    }
    if (width > kLargestSide || height > kLargestSide)
    {
        ReleasePngPixels(pixels);
        std::fprintf(stderr, "mkmask: %d x %d is larger than a mask can describe\n", width, height);
        return 1;
    }
    std::vector<uint8_t> bytes;
    PutSide(bytes, width);
    PutSide(bytes, height);
    const size_t count = size_t(width) * size_t(height);
    bytes.resize(4 + (count + 7) / 8, 0);
    for (size_t n = 0; n < count; ++n)
    {
        if (pixels[n].GetAlpha() >= threshold)
        {
            bytes[4 + n / 8] |= static_cast<uint8_t>(1u << (n % 8));
        }
    }
    ReleasePngPixels(pixels);
    std::ofstream out(files[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
    {
        std::fprintf(stderr, "mkmask: cannot write %s\n", files[1].c_str());
        return 1;
    }
    std::printf("%s: %d x %d mask\n", files[1].c_str(), width, height);
    return 0;
}
