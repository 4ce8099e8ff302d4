#pragma once

// Sets text in the built-in vector font the way the text layer does, for tools that write words into
// their pictures: the glyphs (ascent plus descent) take the default leading of each line, whose height
// is the size in pixels. Draws inside a frame's 2D block through the span rasteriser.

#include "render/vector_draw.h"
#include "render/vector_font.h"

#include <string>
#include <vector>

namespace KV50
{

class TTextSetter
{
public:
    TTextSetter(const TVectorFont& font, TQwMiniVecDraw& draw, float size);

    float Advance(char32_t c) const;
    // The width of a line in pixels.
    float Width(const std::u32string& line) const;
    // Breaks the text into lines no wider than the width (pixels).
    std::vector<std::u32string> Wrap(const std::u32string& text, float width) const;
    // Draws the lines from (x, y), the top of the first line; answers the y below the last.
    float Draw(const std::vector<std::u32string>& lines, float x, float y);

private:
    const TVectorFont& mFont;
    TQwMiniVecDraw& mDraw;
    float mSize;
    float mScale;
};

// The bytes of a UTF-8 text as code points (ASCII is all the tools need; other bytes become '?').
std::u32string AsciiText(const std::string& text);

} // namespace KV50
