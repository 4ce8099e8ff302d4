#pragma once

// Rich text: one string with an HTML-like markup, broken into lines and runs of one style within a
// box, aligned, and drawn with the engine's vector fonts through the vector glyph renderer. Every
// text of the engine goes through it: text windows, text edits and the renderer's statistics
// overlay. Layout happens when the text, the face or the rotation changes; drawing walks the
// stored runs. Horizontal layout positions are quarter pixels; run and line positions are whole
// pixels. Main thread only.
//
// Markup: <br pad='n'>, </p>, <a id='x' color='rrggbb'>, </a>, <b>, <i>, <u> and their closing
// tags, <cursor>, <center>, <left>, <right> and their closing tags, <font size='n' color='rrggbb'
// or 'rrggbbaa' face='file'>, </font>, <outline color='rrggbb' track='wide' size='n'>,
// </outline>, <tab pos='n'>. A "\" shows the next character as it is; a newline ends the line; a
// soft hyphen (U+00AD) shows only where a line breaks at it. Unknown tags are dropped, a "<"
// without ">" is text, and closing tags never pop below the first entry. A character that neither the
// face nor the default font has (each byte of a broken UTF-8 sequence counts as one) shows as the
// replacement character U+FFFD, unless it takes no room anyway: controls, combining marks, invisible
// format characters.

#include "core/color.h"
#include "core/str.h"
#include "render/text_layout_link.h"
#include "render/texture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace KV50
{

class TVectorFont;

// Flags of a layout (the dialog library's constants).
enum TTextFlag : int32_t
{
    kTextCenter = 1,
    kTextRight = 2,
    kTextVCenter = 4,
    kTextBottom = 8,
    kTextNoWrap = 16,
};

// One glyph of a run: its index in the run's font and the pen (quarter pixels) where it stands,
// measured from the pen at the start of its run.
struct TTextGlyph
{
    int32_t glyph = -1;
    float pen = 0.0f;
};

// A stretch of a line in one style.
struct TTextRun
{
    TVectorFont* font = nullptr;
    float scale = 0.0f;
    int32_t height = 0;
    // Quarter pixels below the line top.
    int32_t baseline = 0;
    // The face's own font while this run is drawn with the fallback font.
    TVectorFont* alternate = nullptr;
    TColor colour;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool cursor = false;
    // Characters [first, last) of the decoded text.
    int32_t first = 0;
    int32_t last = 0;
    // Pixels from the line's start.
    int32_t startX = 0;
    int32_t endX = 0;
    str link;
    TColor linkColour;
    float outlineSize = 0.0f;
    TColor outlineColour;
    bool outlineWide = false;
    // Quarter pixels; 0 when the run holds no tab.
    int32_t tabX = 0;
    int32_t depth = 0;
    // Quarter pixels from the run's start pen: where the cursor bar stands, and how far the
    // underline reaches.
    float cursorPen = 0.0f;
    float advance = 0.0f;
    std::vector<TTextGlyph> glyphs;
};

struct TTextLine
{
    int32_t height = 0;
    float outlineExtent = 0.0f;
    // Quarter pixels below the line top.
    int32_t baseline = 0;
    int32_t x = 0;
    float xFraction = 0.0f;
    std::vector<TTextRun> runs;
};

// The markup state while a text is laid out.
struct TTextStyleState
{
    static constexpr int32_t kDepth = 32;

    struct TFontEntry
    {
        str face;
        int32_t size = 0;
        TColor colour;
    };

    // Pushes beyond the last entry are counted but not stored, so the top entry stays in force
    // until the count is back; pops never go below entry 0.
    std::array<TFontEntry, kDepth> fonts;
    int32_t fontDepth = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // -1: the layout's own flags; else 0 left, 1 centre, 2 right.
    std::array<int32_t, kDepth> alignments{};
    int32_t alignmentDepth = 0;
    str link;
    TColor linkColour;
    float outlineSize = 0.0f;
    TColor outlineColour;
    bool outlineWide = false;

    void Reset(const str& face, int32_t size, const TColor& colour);
    const TFontEntry& Font() const { return fonts[size_t(std::min(fontDepth, kDepth - 1))]; }
    // A copy of the top entry on top; answers the entry to change (the top one when full).
    TFontEntry& PushFont();
    void PopFont();
    int32_t Alignment() const { return alignments[size_t(std::min(alignmentDepth, kDepth - 1))]; }
    void PushAlignment(int32_t alignment);
    void PopAlignment();
};

// A rectangle in pixels that keeps the fractions of the lines' positions.
struct TTextBounds
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

class TTextLayout
{
public:
    // Lays the text out at once. An empty face is the built-in font.
    TTextLayout(const str& text, int32_t width, int32_t height, int32_t flags, const str& face, int32_t size,
                const TColor& colour);
    ~TTextLayout();
    TTextLayout(const TTextLayout&) = delete;
    TTextLayout& operator=(const TTextLayout&) = delete;

    // Each lays out again when something changed.
    void SetText(const str& text);
    void SetFont(const str& face);
    // Degrees (clockwise on the screen) about the pivot; within 0.0001 of no turn counts as none.
    void SetRotation(float degrees, int32_t pivotX, int32_t pivotY);
    // Extra pixels between lines; no new layout.
    void SetLineSpacing(int32_t spacing) { mLineSpacing = spacing; }
    int32_t GetLineSpacing() const { return mLineSpacing; }

    const str& GetText() const { return mText; }
    const str& GetFace() const { return mFace; }
    int32_t GetSize() const { return mSize; }
    const TColor& GetColour() const { return mColour; }
    int32_t GetFlags() const { return mFlags; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    size_t GetLineCount() const { return mLines.size(); }
    const std::vector<std::shared_ptr<TTextLine>>& GetLines() const { return mLines; }
    int32_t GetTop() const { return mTop; }
    float GetYOffset() const { return mYOffset; }
    int32_t GetTotalHeight() const { return mTotalHeight; }
    float GetRotationCos() const { return mCos; }
    float GetRotationSin() const { return mSin; }

    // Whether the lines fit the box: their heights (with the spacing between them) within the height,
    // each within the width.
    bool Fits() const;
    // A label that does not fit its box is laid out again with every size of its text smaller alike,
    // a pixel of the layout's own size at a time, until it fits or that size reaches `smallest`.
    // Answers whether it fits.
    bool ShrinkToFit(int32_t smallest);
    // A text that does not keep to one line of the box is cut after the last character with which an
    // ellipsis ("…") still does, and the ellipsis put after it: the text becomes the cut one (never cut
    // inside a tag or an escape, nor left ending in a space). At the size the layout has (shrunk or
    // not). Answers whether it fits then; where not even the ellipsis does, it shows alone.
    bool CutToFit();
    // What the sizes are multiplied by (1 unless shrunk to fit).
    float GetFitScale() const { return mFit; }

    // The first line to draw; its fraction scrolls by part of a line.
    float GetFirstLine() const { return mFirstLine; }
    void SetFirstLine(float line) { mFirstLine = line; }
    // The first line from which every line to the end fits into the height at that scale: the line
    // count when not even the last fits, 0 when all do.
    size_t GetFirstLineForBottom(float scale) const;

    // Draws with the top-left corner at (x, y): on the screen (moved into the current viewport), or
    // into the target texture when toTarget is set. Lines are drawn while they end within the
    // maximum height (-1: no limit). A negative scale draws nothing.
    void Draw(float x, float y, int32_t maxHeight, float scale, float alpha, bool toTarget,
              const TTexturePtr& target = nullptr);

    // The drawn lines at that scale, from the first line to draw on.
    TTextBounds GetBounds(float scale) const;
    // The link id of the run under the point (unscaled), or "".
    str HitTest(int32_t x, int32_t y) const;
    // The hovered link becomes the one under the point; true when it changed.
    bool UpdateHover(int32_t x, int32_t y);
    // No link is hovered any more; true when one was.
    bool ClearHover();
    const str& GetHoveredLink() const { return mHovered; }

    // Whether the face's font has a glyph for the character, or with tryDefault the default font.
    bool HasGlyph(uint32_t code, bool tryDefault) const;

private:
    class TLayoutPass;

    void Layout();
    // The line top in pixels below the batch origin.
    void DrawRun(const TTextLine& line, const TTextRun& run, float lineTop, float scale, float alpha,
                 bool outline);
    void DrawBar(float x, float top, float width, float height, const TColor& colour, float alpha);
    // The point turned about the pivot (quarter pixels in, quarter pixels out).
    void Turn(float& x, float& y) const;

    str mText;
    std::unique_ptr<TTextStyleState> mStyle;
    int32_t mTop = 0;
    int32_t mTotalHeight = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    float mCos = 1.0f;
    float mSin = 0.0f;
    int32_t mPivotX = 0;
    int32_t mPivotY = 0;
    int32_t mLineSpacing = 0;
    std::vector<std::shared_ptr<TTextLine>> mLines;
    str mFace;
    int32_t mSize = 0;
    float mFit = 1.0f;
    TColor mColour;
    float mFirstLine = 0.0f;
    float mYOffset = 0.0f;
    str mHovered;
    int32_t mFlags = 0;
};

// The font of that file name, loaded on first use and kept until ReleaseFonts (cached even when no
// font results): "__DEFAULT" is the built-in font; a file that cannot be opened falls back to
// "fonts/default.mvec" and then to the built-in font.
TVectorFont* GetFont(const str& name);
// Forgets every font (at shutdown, and in tests that change the files).
void ReleaseFonts();

// The layout the renderer's statistics overlay writes with (render/text_layout_link.h).
std::unique_ptr<TTextLayoutLink> MakeOverlayTextLayout(const str& text, int32_t width, int32_t height,
                                                       int32_t flags, const str& font, int32_t size,
                                                       const TColor& colour);

} // namespace KV50
