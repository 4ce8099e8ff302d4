#pragma once

// Damaged copies of test files for the damaged-file tests: each one of the files cut short, with a
// few bits flipped, or with a range of any of the files spliced in place of a range of it; and, when
// numbers are given, one number of its text replaced by one of them (what text formats size and
// index by). A fixed seed gives the same sequence on every run.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace KV50::Test
{

class TCorrupter
{
public:
    TCorrupter(std::vector<std::string> files, uint32_t seed, std::vector<std::string> numbers = {})
        : mFiles(std::move(files)), mNumbers(std::move(numbers)), mRandom(seed)
    {
    }

    std::string Next()
    {
        std::string bytes = mFiles[Pick(mFiles.size())];
        switch (Pick(mNumbers.empty() ? 3 : 4))
        {
        case 0:
            bytes.resize(Pick(bytes.size()));
            break;
        case 1:
            for (size_t flips = 1 + Pick(4); flips > 0; --flips)
                bytes[Pick(bytes.size())] ^= char(1u << Pick(8));
            break;
        case 2:
        {
            const std::string& donor = mFiles[Pick(mFiles.size())];
            const size_t from = Pick(donor.size());
            const size_t length = Pick(donor.size() - from + 1);
            const size_t at = Pick(bytes.size());
            bytes.replace(at, Pick(bytes.size() - at + 1), donor, from, length);
            break;
        }
        default:
        {
            const size_t at = bytes.find_first_of("0123456789", Pick(bytes.size()));
            if (at != std::string::npos)
                bytes.replace(at, bytes.find_first_not_of("0123456789.", at) - at,
                              mNumbers[Pick(mNumbers.size())]);
            break;
        }
        }
        return bytes;
    }

private:
    size_t Pick(size_t count)
    {
        return count == 0 ? 0 : std::uniform_int_distribution<size_t>(0, count - 1)(mRandom);
    }

    std::vector<std::string> mFiles;
    std::vector<std::string> mNumbers;
    std::mt19937 mRandom;
};

} // namespace KV50::Test
