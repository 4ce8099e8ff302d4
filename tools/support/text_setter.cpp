/*
 * Sets lines of text in a vector font: the constructor derives one scale from the font's ascent
 * plus descent so that a line is the given size in pixels, Advance and Width measure with that
 * scale, and Wrap breaks text greedily at spaces by those widths. Draw renders each line as its
 * own batch of glyphs through the span rasteriser, stepping down by the size per line. A glyph the
 * font lacks is measured and drawn as '?'.
 */
#include "tools/support/text_setter.h"

#include <cmath>

namespace KV50
{

// The factor 4 in mScale is divided out again in Advance; for example, with ascent plus descent of
// 50 font units and size 20, mScale is the default leading times 1.6.
TTextSetter::TTextSetter(const TVectorFont& font, TQwMiniVecDraw& draw, float size)
    : mFont(font), mDraw(draw), mSize(size),
      mScale(TVectorFont::GetDefaultLeading() * size * 4.0f / (font.GetAscent() + font.GetDescent()))
{
}

float TTextSetter::Advance(char32_t c) const
{
    int glyph = mFont.FindGlyph(uint32_t(c));
    // A negative index means the font has no glyph for the code point.
    return mFont.GetGlyphAdvance(glyph < 0 ? mFont.FindGlyph('?') : glyph) * mScale / 4.0f;
}

float TTextSetter::Width(const std::u32string& line) const
{
    float width = 0.0f;
    for (char32_t c : line)
        width += Advance(c);
    return width;
}

std::vector<std::u32string> TTextSetter::Wrap(const std::u32string& text, float width) const
{
    std::vector<std::u32string> lines;
    std::u32string line;
    float lineWidth = 0.0f;
    size_t at = 0;
    while (at < text.size())
    {
        // Words are split at single spaces only, so two spaces in a row yield an empty word that
        // still costs a space.
        size_t end = text.find(U' ', at);
        if (end == std::u32string::npos) end = text.size();
        std::u32string word = text.substr(at, end - at);
        const float wordWidth = Width(word);
        float space = line.empty() ? 0.0f : Advance(U' ');
        // The break is taken only on a non-empty line, so a word wider than the width stands alone
        // on a line unbroken.
        if (!line.empty() && lineWidth + space + wordWidth > width)
        {
            lines.push_back(line);
            line.clear();
            lineWidth = 0.0f;
            space = 0.0f;
        }
        if (!line.empty()) line += U' ';
        line += word;
        lineWidth += space + wordWidth;
        // Skips the space; after the last word end is the text's size, so at passes it and the
        // loop ends.
        at = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

float TTextSetter::Draw(const std::vector<std::u32string>& lines, float x, float y)
{
    // The glyphs' origin sits this far below the top of each line.
    float baseline = (mFont.GetMargin(true) + mFont.GetAscent()) * mScale;
    for (const std::u32string& line : lines)
    {
        // Each line starts a new batch at (x, y), and glyph positions are relative to it.
        mDraw.BeginBatch(x, y, nullptr);
        float pen = 0.0f;
        for (char32_t c : line)
        {
            int glyph = mFont.FindGlyph(uint32_t(c));
            if (glyph < 0) glyph = mFont.FindGlyph('?');
            float glyphScale = mFont.GetGlyphScale(glyph);
            mDraw.scaleX = mScale * glyphScale;
            mDraw.scaleY = mScale * glyphScale;
            mDraw.RenderGlyph(mFont.GetGlyphShape(glyph), int32_t(std::lround(pen)),
                              int32_t(std::lround(baseline)));
            pen += mFont.GetGlyphAdvance(glyph) * mScale;
        }
        mDraw.FinishBatch();
        // Lines are exactly the size apart, which is why Draw can answer the y below the last.
        y += mSize;
    }
    return y;
}

std::u32string AsciiText(const std::string& text)
{
    std::u32string out;
    // Each byte of a multi-byte UTF-8 character becomes its own '?'.
    for (unsigned char c : text)
        out += c < 128 ? char32_t(c) : U'?';
    return out;
}

} // namespace KV50
