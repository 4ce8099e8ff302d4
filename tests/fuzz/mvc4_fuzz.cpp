// Loads arbitrary bytes as an "MVC4" vector-font image, then uses everything a loaded font offers:
// lookups, metrics and a walk of every glyph's shape program to its end. An image that is not well
// formed must give an empty font, and nothing may read outside the image.

#include "render/vector_font.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace KV50;

namespace
{

// Steps through a program as the drawing does; the font guarantees it ends with opcode 8.
size_t WalkProgram(const uint8_t* p)
{
    static const uint8_t kSize[9] = {0, 1, 2, 2, 5, 5, 9, 4, 1};
    size_t length = 0;
    while (p[length] != 8)
    {
        uint8_t op = p[length];
        if (op > 8 || kSize[op] == 0) __builtin_trap();
        length += kSize[op];
    }
    return length + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TVectorFont font;
    font.Load(data, size);
    volatile float sink = font.GetAscent() + font.GetDescent() + font.GetMargin(true) + font.GetMargin(false);
    for (int i = -1; i <= font.GetGlyphCount(); ++i)
    {
        sink = sink + font.GetGlyphAdvance(i) + font.GetGlyphBearingX(i) + font.GetGlyphRight(i) +
               font.GetGlyphScale(i);
        if (const uint8_t* shape = font.GetGlyphShape(i)) sink = sink + float(WalkProgram(shape));
    }
    for (uint32_t code : {0u, 32u, 65u, 87u, 0xFFFFu, 0xFFFFFFFFu})
        sink = sink + float(font.FindGlyph(code));
    if (size >= 6)
        sink = sink + float(font.FindGlyph(uint32_t(data[size - 1]) | uint32_t(data[size - 2]) << 8));

    // The same image handed over as a vector must give the same font.
    TVectorFont owned;
    owned.Load(std::vector<uint8_t>(data, data + size));
    if (owned.GetGlyphCount() != font.GetGlyphCount()) __builtin_trap();
    (void)sink;
    return 0;
}
