#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace KV50
{

// One vector font, held as its "MVC4" file image: a header ("MVC4", the glyph count), one 18-byte
// record per glyph sorted by character code (code, left and right edge, top and bottom, advance,
// offset of its shape program) and the shape programs that TQwMiniVecDraw::RenderGlyph draws.
// Lengths are in 1/128 of a font unit with y growing downward and the baseline at 0; every
// metric below is answered in font units.
//
// A font keeps its own copy of the image and only ever reads inside it: an image that is not
// well formed (wrong magic, records or programs past its end, an unknown opcode or a second
// style group in a program) leaves the font empty, so files from outside are safe to load.
class TVectorFont
{
public:
    // The name under which the text layer uses the font compiled into the program.
    static constexpr const char* kBuiltInName = "__DEFAULT";
    // Shares of the line height above and below the glyphs (ascent plus descent take the rest).
    static constexpr float kTopShare = 0.15f;
    static constexpr float kBottomShare = 0.05f;

    TVectorFont() = default;

    // Replaces the font by the one in the image (copied); an empty font when the image is null or
    // not well formed (the reason is logged). Answers the font itself.
    TVectorFont& Load(const uint8_t* data, size_t size);
    // The same, taking the image over.
    TVectorFont& Load(std::vector<uint8_t> image);
    // Loads the built-in font.
    TVectorFont& LoadBuiltIn();
    // The built-in font's image (DejaVu Sans), compiled into the program.
    static std::span<const uint8_t> GetBuiltInImage();

    // Drops the image and the glyph tables; the font is empty afterwards.
    void Free();

    bool IsEmpty() const { return mCount == 0; }
    int GetGlyphCount() const { return mCount; }

    // Index of the glyph of a character code, or -1.
    int FindGlyph(uint32_t code) const;
    // The glyph's shape program (inside the image, ending with opcode 8), or null out of range.
    const uint8_t* GetGlyphShape(int glyph) const;
    // Record values in font units; 0 for an index out of range.
    float GetGlyphAdvance(int glyph) const;
    float GetGlyphBearingX(int glyph) const;
    float GetGlyphRight(int glyph) const;
    float GetGlyphBearingY(int glyph) const { return GetGlyphRight(glyph); }
    // Factor that shrinks a glyph reaching past the line's room above or below; 1.0 out of range.
    float GetGlyphScale(int glyph) const;

    float GetAscent() const { return mAscent; }
    float GetDescent() const { return mDescent; }
    // The margin above (true) or below (false) the glyphs: its share of the line height, the line
    // being (ascent + descent) / leading.
    float GetMargin(bool above) const;
    float GetHeight(bool above) const { return GetMargin(above); }
    // The glyphs' share of the line height (0.8).
    static float GetDefaultLeading() { return 1.0f - kTopShare - kBottomShare; }

    // Outline flag (the text layer strokes every glyph of such a font) and the factor of that
    // stroke's width; false and 1.0 after loading.
    bool GetFlag() const { return mOutline; }
    float GetBaseSize() const { return mOutlineFactor; }
    void SetFlag(bool outline) { mOutline = outline; }
    void SetBaseSize(float factor) { mOutlineFactor = factor; }

private:
    struct TRecord
    {
        uint32_t code;
        int16_t left;
        int16_t right;
        int16_t top;
        int16_t bottom;
        int16_t advance;
        uint32_t offset;
    };

    TRecord GetRecord(int glyph) const;
    void Reset();
    void Measure();

    std::vector<uint8_t> mData;
    int mCount = 0;
    std::vector<uint32_t> mCodes;
    std::vector<float> mScales;
    float mAscent = 0.0f;
    float mDescent = 0.0f;
    bool mOutline = false;
    float mOutlineFactor = 1.0f;
};

} // namespace KV50
