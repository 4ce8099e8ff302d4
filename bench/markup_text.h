#pragma once

// The paragraph the text benchmarks lay out (bench/love/paragraph.txt) and what it shows.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace KV50::bench
{

// The paragraph's markup without its trailing blanks; empty when the file cannot be read.
inline std::string ReadParagraphMarkup(const std::string& sourceFolder)
{
    std::ifstream file(sourceFolder + "/bench/love/paragraph.txt");
    std::stringstream read;
    read << file.rdbuf();
    std::string markup = read.str();
    while (!markup.empty() && (markup.back() == '\n' || markup.back() == ' '))
        markup.pop_back();
    return markup;
}

// The characters a marked-up text shows: the text without its tags.
inline int64_t CountShownCharacters(const std::string& markup)
{
    int64_t count = 0;
    bool inTag = false;
    for (unsigned char c : markup)
    {
        if (c == '<') inTag = true;
        if (!inTag && (c & 0xC0) != 0x80) ++count;
        if (c == '>') inTag = false;
    }
    return count;
}

} // namespace KV50::bench
