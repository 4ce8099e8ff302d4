#pragma once

// Pixel tests: two pictures compared channel by channel, and a picture against its golden PNG in
// tests/data/golden/.

#include "render/device/gl/pixel_image.h"

#include <cstdlib>
#include <string>

namespace KV50::test
{

using KV50::ComparePixels;
using KV50::TPixelDifference;

// Compares with a golden PNG. With the environment variable KV_UPDATE_GOLDEN set the golden file is
// (re)written from the image instead. On a mismatch or a missing golden the image is written to the
// temporary folder under the golden's name (the message says where), so it can be looked at.
inline bool MatchesGolden(const TPixelImage& image, const std::string& goldenPath, int tolerance,
                          std::string& message, bool compareAlpha = true)
{
    message.clear();
    if (std::getenv("KV_UPDATE_GOLDEN"))
    {
        if (image.SavePng(goldenPath, true)) return true;
        message = "cannot write " + goldenPath;
        return false;
    }
    TPixelImage golden;
    const std::string name = goldenPath.substr(goldenPath.find_last_of('/') + 1);
    const std::string actualPath =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" + name;
    if (!golden.LoadPng(goldenPath))
    {
        image.SavePng(actualPath, true);
        message = "no golden image " + goldenPath + " (this run's picture: " + actualPath +
                  "; set KV_UPDATE_GOLDEN=1 to accept it)";
        return false;
    }
    const TPixelDifference difference = ComparePixels(image, golden, tolerance, compareAlpha);
    if (difference.pixelsOver == 0) return true;
    image.SavePng(actualPath, true);
    message = std::to_string(difference.pixelsOver) + " pixels differ from " + goldenPath + " by up to " +
              std::to_string(difference.maxChannelDelta) + ", first at (" +
              std::to_string(difference.firstX) + ", " + std::to_string(difference.firstY) +
              "); this run's picture: " + actualPath;
    return false;
}

} // namespace KV50::test
