/*
 * Lays marked-up text out into lines of styled runs of vector-font glyphs, and draws, measures and
 * hit-tests the result. TTextLayout keeps the source text, box size, flags and base font, and each
 * change that matters calls Layout. Layout resets the shared style stack and runs one TLayoutPass
 * over the decoded code points. The pass steps through characters and tags, groups glyphs into
 * runs of one style, and wraps at the box width at remembered space or soft-hyphen points. It then
 * appends each line with its alignment and height. Pen positions during layout are in quarter
 * pixels, while run and line x positions are stored in whole pixels. Fonts are loaded once by name
 * into a cache that ReleaseFonts empties.
 */
#include "ui/text_layout.h"

#include "core/file.h"
#include "core/log.h"
#include "core/rect.h"
#include "core/text_case.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/vector_draw.h"
#include "render/vector_font.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace KV50
{

namespace
{

constexpr uint32_t kSoftHyphen = 0xAD;
// What shows in place of a character no font has.
constexpr uint32_t kReplacement = 0xFFFD;
// What ends a text cut to fit.
constexpr uint32_t kEllipsis = 0x2026;
// A tag stops after this many kept characters even without its ">", so a stray "<" cannot swallow
// the rest of the text.
constexpr size_t kTagLimit = 128;
// Serves glyphs that a run's face lacks, and stands in when a named font file cannot be read.
constexpr const char* kDefaultFontFile = "fonts/default.mvec";
// Rotations this close to none are none, so that a rounding error costs no turned glyphs.
constexpr float kRotationEpsilon = 0.0001f;

// Owns every font loaded by name. A name whose load came out empty stays mapped to null and is not
// loaded again.
std::map<str, std::unique_ptr<TVectorFont>>& FontCache()
{
    static std::map<str, std::unique_ptr<TVectorFont>> cache;
    return cache;
}

// Byte for byte, whatever the collation says.
bool SameText(const str& a, const str& b)
{
    return a.ByteLength() == b.ByteLength() && std::memcmp(a.CStr(), b.CStr(), size_t(a.ByteLength())) == 0;
}

// Half away from zero, as every position of the layout rounds; huge sizes saturate.
int32_t Round(float value)
{
    return SaturateFloatToInt(std::round(value));
}

// The code points of the text. A broken sequence stands for one character that no font has.
std::vector<uint32_t> Decode(const str& text)
{
    // A valid sequence yields its code point. For the two-byte lead 0xC3 followed by 0xA9, the
    // lead gives 0xC3 & 0x1F = 0x03, and then 0x03 << 6 | 0x29 = 0xE9. Some sequences yield
    // 0xFFFFFFFF and skip only one byte, so the next byte is tried as a lead. These are a
    // continuation byte used as a lead, a bad continuation, or a sequence running past the end.
    std::vector<uint32_t> codes;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.CStr());
    const size_t size = size_t(text.ByteLength());
    codes.reserve(size);
    size_t at = 0;
    while (at < size)
    {
        const unsigned char lead = bytes[at];
        const size_t length = size_t(Utf8SequenceLength(lead));
        uint32_t code = lead;
        bool good = lead < 0x80 || (lead >= 0xC0 && at + length <= size);
        if (good && length > 1)
        {
            code = lead & (0xFFu >> (length + 1));
            for (size_t k = 1; k < length && good; ++k)
            {
                good = (bytes[at + k] & 0xC0) == 0x80;
                code = code << 6 | (bytes[at + k] & 0x3Fu);
            }
        }
        if (!good)
        {
            codes.push_back(0xFFFFFFFFu);
            ++at;
            continue;
        }
        codes.push_back(code);
        at += length;
    }
    return codes;
}

str Encode(const std::u32string& text, size_t from, size_t to)
{
    str out;
    for (size_t i = from; i < to && i < text.size(); ++i)
        out.AppendChar(text[i]);
    return out;
}

uint32_t LowerAscii(uint32_t c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// A tag as the scanner keeps it: spaces outside quotes dropped, lower case except right after an
// "=" (attribute values keep their case until the next space).
struct TTag
{
    std::u32string text;

    // Compares only the name's characters after the "<", so it is a prefix test. "<br>" also
    // passes Is("b"), which is why ApplyTag asks for "br" first.
    bool Is(const char* name) const
    {
        size_t i = 0;
        for (; name[i]; ++i)
            if (1 + i >= text.size() || text[1 + i] != uint32_t(uint8_t(name[i]))) return false;
        return true;
    }

    // The value of the first occurrence of the name: between the first quote after it and the next
    // one (double quotes first, single quotes when there is no double one).
    bool Attribute(const char* name, str& value) const
    {
        std::u32string key;
        for (const char* p = name; *p; ++p)
            key.push_back(uint32_t(uint8_t(*p)));
        const size_t at = text.find(key);
        if (at == std::u32string::npos) return false;
        size_t open = text.find(U'"', at);
        if (open == std::u32string::npos) open = text.find(U'\'', at);
        if (open == std::u32string::npos) return false;
        size_t close = text.find(U'"', open + 1);
        if (close == std::u32string::npos) close = text.find(U'\'', open + 1);
        if (close == std::u32string::npos) return false;
        value = Encode(text, open + 1, close);
        return true;
    }

    // Numbers in markup (a line's padding, a tab's position, font and outline sizes) are held to
    // +-kMarkupNumberLimit: past any screen, and far enough from the int's ends that the layout's sums
    // and products of them stay inside it. A player can type markup into an edit that shows it.
    bool IntAttribute(const char* name, int32_t& value) const
    {
        str text;
        if (!Attribute(name, text)) return false;
        value = std::clamp(text.ToInt(), -kMarkupNumberLimit, kMarkupNumberLimit);
        return true;
    }
    static constexpr int32_t kMarkupNumberLimit = 10000;
};

// Scans a tag starting at the "<" at `at`; false when the text ends before its ">". `end` is the
// position after the tag.
bool ScanTag(const std::vector<uint32_t>& text, size_t at, TTag& tag, size_t& end)
{
    // Spaces inside quotes are kept and do not end case keeping, and a ">" ends the tag even
    // inside quotes. For example, <FONT Face="Big Sans"> is kept as <fontface="Big Sans">, which
    // still passes Is("font").
    tag.text.clear();
    bool quoted = false;
    bool keepCase = false;
    size_t i = at;
    while (i < text.size())
    {
        const uint32_t c = text[i++];
        if (c == U'"' || c == U'\'') quoted = !quoted;
        if (c == U' ' && !quoted)
            keepCase = false;
        else
            tag.text.push_back(keepCase ? c : LowerAscii(c));
        if (c == U'=') keepCase = true;
        if (c == U'>' || tag.text.size() >= kTagLimit)
        {
            end = i;
            return true;
        }
    }
    return false;
}

// "rrggbb" or "rrggbbaa", with or without "#"; the alpha form only where it is allowed.
TColor ParseColour(const str& value, bool allowAlpha)
{
    // The digits are read as hexadecimal. "#ff8000" gives 255, 128, 0 with alpha 255, and
    // "ff800040" with alpha allowed gives alpha 0x40.
    str digits = value;
    if (digits.CharAt(0) == '#') digits = digits.Mid(1);
    const uint32_t v = uint32_t(std::strtoul(digits.CStr(), nullptr, 16));
    TColor colour;
    if (allowAlpha && digits.Length() == 8)
        colour.Set(int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF));
    else
        colour.Set(int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF), 255);
    return colour;
}

// The whole file through the file layer; false when it cannot be opened.
bool ReadWholeFile(const str& name, std::vector<uint8_t>& bytes)
{
    // A file that opens gives true even when it is empty. The bytes are trimmed to the count Read
    // returned, and a negative count leaves none.
    TFile file;
    if (!file.Open(name, 0)) return false;
    const int size = file.GetSize();
    bytes.resize(size_t(std::max(size, 0)));
    const int read = size > 0 ? file.Read(bytes.data(), size) : 0;
    bytes.resize(size_t(std::max(read, 0)));
    return true;
}

// The style entries in use and the flags: what a break point needs to lay the next line out from.
void CopyStyle(TTextStyleState& to, const TTextStyleState& from)
{
    // The depths can run past the arrays after too many pushes. Only the entries up to the last
    // slot are copied, while the depth values themselves are copied whole.
    const int32_t fonts = std::min(from.fontDepth, TTextStyleState::kDepth - 1);
    for (int32_t i = 0; i <= fonts; ++i)
        to.fonts[size_t(i)] = from.fonts[size_t(i)];
    const int32_t alignments = std::min(from.alignmentDepth, TTextStyleState::kDepth - 1);
    for (int32_t i = 0; i <= alignments; ++i)
        to.alignments[size_t(i)] = from.alignments[size_t(i)];
    to.fontDepth = from.fontDepth;
    to.alignmentDepth = from.alignmentDepth;
    to.bold = from.bold;
    to.italic = from.italic;
    to.underline = from.underline;
    to.link = from.link;
    to.linkColour = from.linkColour;
    to.outlineSize = from.outlineSize;
    to.outlineColour = from.outlineColour;
    to.outlineWide = from.outlineWide;
}

} // namespace

// ---- Style state --------------------------------------------------------------------------------------

void TTextStyleState::Reset(const str& face, int32_t size, const TColor& colour)
{
    // Only the bottom entries are set; deeper ones are overwritten as they are pushed. The bottom
    // alignment of -1 is the value EndLine treats as no override.
    fonts[0] = TFontEntry{face, size, colour};
    fontDepth = 0;
    bold = false;
    italic = false;
    underline = false;
    alignments[0] = -1;
    alignmentDepth = 0;
    link = str();
    linkColour = colour;
    outlineSize = 0.0f;
    outlineColour = TColor();
    outlineWide = false;
}

// The depth keeps counting past the array so that each closing tag pops one level. Past the last
// slot, the returned entry is that slot, left unchanged, and ApplyTag then writes nothing to it. A
// new level starts as a copy of the one below.
TTextStyleState::TFontEntry& TTextStyleState::PushFont()
{
    const TFontEntry top = Font();
    ++fontDepth;
    TFontEntry& entry = fonts[size_t(std::min(fontDepth, kDepth - 1))];
    if (fontDepth < kDepth) entry = top;
    return entry;
}

void TTextStyleState::PopFont()
{
    // An unmatched closing tag at depth 0 changes nothing.
    if (fontDepth > 0) --fontDepth;
}

void TTextStyleState::PushAlignment(int32_t alignment)
{
    ++alignmentDepth;
    // Past the last slot, only the depth rises.
    if (alignmentDepth < kDepth) alignments[size_t(alignmentDepth)] = alignment;
}

void TTextStyleState::PopAlignment()
{
    if (alignmentDepth > 0) --alignmentDepth;
}

// ---- The layout pass ----------------------------------------------------------------------------------

// One layout of the whole text into lines.
class TTextLayout::TLayoutPass
{
public:
    // Works on the layout's style state, which Layout resets before each pass, and on the decoded
    // code points of the layout's text.
    explicit TLayoutPass(TTextLayout& layout)
        : mLayout(layout), mStyle(*layout.mStyle), mText(Decode(layout.mText)),
          mDefault(GetFont(kDefaultFontFile))
    {
    }

    void Run()
    {
        // Each LayLine appends one line, so an empty text gives no lines.
        while (mPos < mText.size())
            LayLine();
    }

private:
    // Where a line may end: what the line keeps and where the next one starts.
    struct TBreak
    {
        // run and glyphs say what the line keeps: the runs before index run, plus the first glyphs
        // of that run. The other fields snapshot the run's state, the pen, the italic and fallback
        // flags and the style, so Break can return to exactly this point. resume is where the next
        // line begins.
        bool valid = false;
        size_t resume = 0;
        float pen = 0.0f;
        size_t run = 0;
        size_t glyphs = 0;
        int32_t last = 0;
        bool cursor = false;
        float cursorPen = 0.0f;
        float advance = 0.0f;
        int32_t tabX = 0;
        bool content = false;
        float runPen = 0.0f;
        int32_t hyphen = -1;
        float hyphenPen = 0.0f;
        bool fallback = false;
        bool italic = false;
        TTextStyleState style;
    };

    void LayLine()
    {
        // Per-line state starts afresh and the break points are forgotten, so a wrap never reaches
        // back into an earlier line. The style, the fallback choice and the alignment override
        // carry over from the line before.
        mLine = std::make_shared<TTextLine>();
        mPen = 0.0f;
        mBack = 0.0f;
        mShift = 0.0f;
        mFirstGlyph = true;
        mPad = 0;
        mAlignTag = false;
        mLineEnds = false;
        mItalic = false;
        mSpace.valid = false;
        mHyphen.valid = false;
        BeginRun();
        while (mPos < mText.size() && !mLineEnds)
            Step();
        EndLine();
    }

    void Step()
    {
        uint32_t c = mText[mPos];
        // A "<" that starts no complete tag is taken as an ordinary character.
        if (c == U'<')
        {
            TTag tag;
            size_t end = 0;
            if (ScanTag(mText, mPos, tag, end))
            {
                mPos = end;
                ApplyTag(tag);
                mRun.last = int32_t(mPos);
                return;
            }
        }
        const size_t at = mPos;
        size_t next = mPos + 1;
        // A backslash passes the next character on literally. "\<" draws "<", and a backslash
        // before a newline hands the newline on as a character instead of ending the line. A
        // backslash at the very end is itself a character.
        const bool escaped = c == U'\\' && next < mText.size();
        if (escaped) c = mText[next++];
        // An unescaped newline ends the line and counts as content, so an empty line keeps its
        // run's height.
        if (c == U'\n' && !escaped)
        {
            mPos = next;
            mRun.last = int32_t(mPos);
            mContent = true;
            mLineEnds = true;
            return;
        }
        TakeCharacter(c, at, next);
    }

    // ---- Runs --------------------------------------------------------------------------------------

    void BeginRun()
    {
        const TTextStyleState::TFontEntry& entry = mStyle.Font();
        TVectorFont* face = GetFont(entry.face.IsEmpty() ? str(TVectorFont::kBuiltInName) : entry.face);
        std::vector<TTextGlyph> glyphs;
        // The glyph vector is swapped out and back so that its capacity is reused from run to run.
        glyphs.swap(mRun.glyphs);
        glyphs.clear();
        mRun = TTextRun();
        mRun.glyphs.swap(glyphs);
        // With fallback on, the run draws in the default font and remembers the styled face as its
        // alternate. TakeCharacter can then switch back once that face has a character again.
        if (mUseFallback && mDefault && face != mDefault)
        {
            mRun.font = mDefault;
            mRun.alternate = face;
        }
        else
        {
            mRun.font = face;
            mUseFallback = false;
        }
        // A text shrunk to fit its box scales every size alike.
        const float size = float(entry.size) * mLayout.mFit;
        // A size of 20 with mFit 0.75 gives a height of 15.
        mRun.height = mLayout.mFit == 1.0f ? entry.size : SaturateFloatToInt(std::round(size));
        mRun.colour = entry.colour;
        mRun.bold = mStyle.bold;
        mRun.italic = mStyle.italic;
        mRun.underline = mStyle.underline;
        mRun.link = mStyle.link;
        mRun.linkColour = mStyle.linkColour;
        mRun.outlineSize = mStyle.outlineSize;
        mRun.outlineColour = mStyle.outlineColour;
        mRun.outlineWide = mStyle.outlineWide;
        mRun.depth = mStyle.fontDepth;
        if (const TVectorFont* font = mRun.font)
        {
            const float glyphHeight = font->GetAscent() + font->GetDescent();
            // scale turns font units into quarter pixels for this size. A font with no height gets
            // a scale of 0.
            mRun.scale =
                glyphHeight > 0.0f ? TVectorFont::GetDefaultLeading() * size * 4.0f / glyphHeight : 0.0f;
            mRun.baseline = SaturateFloatToInt((font->GetAscent() + font->GetHeight(true)) * mRun.scale);
        }
        mRun.first = int32_t(mPos);
        mRun.last = int32_t(mPos);
        mRunPen = mPen;
        // Whole pixels by integer division, so a pen of 37 quarters gives 9.
        mRun.startX = Round(mPen) / 4;
        mContent = false;
        mItalicBefore = mItalic;
        mItalicShift = 0.0f;
        // When the italic state changes between runs, the pen moves by a third of the descent
        // (going into italic) or of the ascent (coming out of it). The step is kept in
        // mItalicShift so that Restyle can take it back if the run stays empty.
        if (mRun.italic != mItalic && mRun.font)
            mItalicShift =
                mRun.scale / 3.0f * (mRun.italic ? mRun.font->GetDescent() : mRun.font->GetAscent());
        mPen += mItalicShift;
        mItalic = mRun.italic;
    }

    void FinishRun()
    {
        mRun.endX = Round(mPen) / 4;
        // An empty run gets no height or baseline, so it cannot raise the line in EndLine.
        if (!mContent)
        {
            mRun.height = 0;
            mRun.baseline = 0;
        }
        mLine->runs.push_back(std::move(mRun));
        mRun = TTextRun();
    }

    // The style changed: a run with content ends, an empty one starts again in the new style.
    void Restyle(bool fallback)
    {
        if (mContent)
        {
            FinishRun();
        }
        else
        {
            // Undoing the italic step of an empty run keeps consecutive tags from adding up their
            // shifts.
            mPen -= mItalicShift;
            mItalic = mItalicBefore;
        }
        mUseFallback = fallback;
        BeginRun();
    }

    // ---- Characters --------------------------------------------------------------------------------

    void TakeCharacter(uint32_t c, size_t at, size_t next)
    {
        // Without any font, every character is skipped and the message is logged once per pass.
        if (!mRun.font)
        {
            if (!mMissingLogged)
                LogLine(str::Format("ERROR: FONT missing in text when attempting to render string %s.",
                                    mLayout.mText.CStr()));
            mMissingLogged = true;
            Consume(next);
            return;
        }
        c = Shown(c);
        // A fallback run hands back to its styled face as soon as that face has the character.
        if (mRun.alternate && mRun.alternate->FindGlyph(c) >= 0) Restyle(false);
        int32_t glyph = mRun.font->FindGlyph(c);
        if (glyph < 0 && mDefault && mRun.font != mDefault && mDefault->FindGlyph(c) >= 0)
        {
            Restyle(true);
            glyph = mRun.font->FindGlyph(c);
        }
        // A space is remembered before its glyph. The line can end at the pen before the space and
        // the next line resumes after it, so the space is drawn on neither line.
        if (c == U' ') Remember(mSpace, at + 1, mPen, int32_t(at));
        if (glyph < 0)
        {
            Consume(next);
            return;
        }

        const TVectorFont& font = *mRun.font;
        float advance = font.GetGlyphAdvance(glyph);
        // A wide outline widens each advance by twice its size: size 2 adds 16 quarters, 4 pixels,
        // once scaled.
        if (mRun.outlineWide && mRun.scale > 0.0f) advance += mRun.outlineSize * 2.0f * 4.0f / mRun.scale;
        const float right = font.GetGlyphRight(glyph);
        float before = mPen - mBack;
        float shift = 0.0f;
        if (mFirstGlyph) shift = 4.0f - font.GetGlyphBearingX(glyph) * mRun.scale;
        before += shift;
        const float after = before + std::max(advance, right) * mRun.scale;
        // The first glyph never overflows, so each line takes at least one character. With a width
        // of 100 the limit is 400 quarters, and a glyph ending at 397 gives Round(401) > 400,
        // which breaks the line.
        const bool overflow =
            !(mLayout.mFlags & kTextNoWrap) && Round(after + 4.0f) > mLayout.mWidth * 4 && !mFirstGlyph;
        if (overflow)
        {
            Break();
            return;
        }
        if (mFirstGlyph)
        {
            // The first glyph's ink starts one pixel in; the run starts after the shift.
            mFirstGlyph = false;
            mShift = shift;
            mRunPen += shift;
            mRun.startX = Round(mRunPen) / 4;
        }
        if (c == kSoftHyphen)
        {
            // Invisible unless the line breaks here: the run ends before it and takes no room.
            mPen = before;
            mBack = 0.0f;
            Remember(mHyphen, next, after, int32_t(next));
            // The hyphen point records the hyphen glyph and its run-relative pen, so Break can
            // append the glyph only when the line ends here.
            mHyphen.run = mLine->runs.size();
            mHyphen.hyphen = glyph;
            mHyphen.hyphenPen = before - mRunPen;
            mHyphen.content = true;
            mRun.last = int32_t(at);
            FinishRun();
            mPos = next;
            BeginRun();
            return;
        }
        mRun.glyphs.push_back(TTextGlyph{glyph, before - mRunPen});
        mPen = after;
        // The overhang past the advance is taken back before the next glyph, and the run's advance
        // leaves it out.
        mBack = right > advance ? (right - advance) * mRun.scale : 0.0f;
        mRun.advance = mPen - mBack - mRunPen;
        Consume(next);
    }

    bool AnyFontHas(uint32_t c) const
    {
        for (const TVectorFont* font : {mRun.font, mRun.alternate, mDefault})
            if (font && font->FindGlyph(c) >= 0) return true;
        return false;
    }

    // The character as it is drawn: one that no font has shows as the replacement character (a "?" where
    // that is missing too), so that no letter of a name or a text goes unseen, unless it takes no room
    // anyway (a control, a combining mark, a direction mark or another invisible format character).
    uint32_t Shown(uint32_t c) const
    {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || AnyFontHas(c) || IsZeroWidthChar(c)) return c;
        return AnyFontHas(kReplacement) ? kReplacement : U'?';
    }

    void Consume(size_t next)
    {
        mPos = next;
        mRun.last = int32_t(mPos);
        mContent = true;
    }

    // A break point at the pen; the line keeps the current run up to `last`.
    void Remember(TBreak& point, size_t resume, float pen, int32_t last)
    {
        point.valid = true;
        point.resume = resume;
        point.pen = pen;
        point.run = mLine->runs.size();
        point.glyphs = mRun.glyphs.size();
        point.last = last;
        point.cursor = mRun.cursor;
        point.cursorPen = mRun.cursorPen;
        point.advance = mRun.advance;
        point.tabX = mRun.tabX;
        point.content = mContent;
        point.runPen = mRunPen;
        point.hyphen = -1;
        point.fallback = mUseFallback;
        point.italic = mItalic;
        CopyStyle(point.style, mStyle);
    }

    // The line overflowed: it ends at the last soft hyphen after the last space, else before the
    // last space, else before the character that did not fit.
    void Break()
    {
        const TBreak* point = nullptr;
        if (mHyphen.valid && (!mSpace.valid || mHyphen.resume > mSpace.resume))
            point = &mHyphen;
        else if (mSpace.valid)
            point = &mSpace;
        mLineEnds = true;
        if (!point) return;

        // When the point lies in an earlier run, the later runs are dropped and that run becomes
        // current again; otherwise only the current run's glyphs are cut. Without a point, mPos
        // does not move, so the character that did not fit starts the next line. "one two"
        // overflowing inside "two" resumes after the space.
        if (point->run < mLine->runs.size())
        {
            mLine->runs.resize(point->run + 1);
            mRun = std::move(mLine->runs.back());
            mLine->runs.pop_back();
        }
        mRun.glyphs.resize(point->glyphs);
        mRun.last = point->last;
        mRun.cursor = point->cursor;
        mRun.cursorPen = point->cursorPen;
        mRun.advance = point->advance;
        mRun.tabX = point->tabX;
        mContent = point->content;
        mRunPen = point->runPen;
        if (point->hyphen >= 0)
        {
            mRun.glyphs.push_back(TTextGlyph{point->hyphen, point->hyphenPen});
            mRun.advance = point->pen - point->runPen;
        }
        mPen = point->pen;
        mBack = 0.0f;
        mPos = point->resume;
        mUseFallback = point->fallback;
        mItalic = point->italic;
        CopyStyle(mStyle, point->style);
    }

    // ---- Tags --------------------------------------------------------------------------------------

    void ApplyTag(const TTag& tag)
    {
        // Tags that match none of the names are consumed and change nothing.
        str value;
        if (tag.Is("br"))
        {
            // pad adds that many pixels to this line's height.
            tag.IntAttribute("pad", mPad);
            mContent = true;
            mLineEnds = true;
        }
        else if (tag.Is("/p"))
        {
            mContent = true;
            mLineEnds = true;
        }
        else if (tag.Is("a"))
        {
            mStyle.link = tag.Attribute("id", value) ? value : str();
            mStyle.linkColour =
                tag.Attribute("color", value) ? ParseColour(value, false) : mStyle.Font().colour;
            Restyle(mUseFallback);
        }
        else if (tag.Is("/a"))
        {
            mStyle.link = str();
            mStyle.linkColour = mStyle.Font().colour;
            Restyle(mUseFallback);
        }
        else if (tag.Is("b") || tag.Is("/b"))
        {
            mStyle.bold = tag.Is("b");
            Restyle(mUseFallback);
        }
        else if (tag.Is("i") || tag.Is("/i"))
        {
            mStyle.italic = tag.Is("i");
            Restyle(mUseFallback);
        }
        else if (tag.Is("u") || tag.Is("/u"))
        {
            mStyle.underline = tag.Is("u");
            Restyle(mUseFallback);
        }
        else if (tag.Is("cursor"))
        {
            // At the start of an empty run the italic step is undone, so the cursor sits where the
            // run began. The cursor's pen is relative to the run.
            if (!mContent)
            {
                mPen -= mItalicShift;
                mItalicShift = 0.0f;
            }
            mRun.cursor = true;
            mRun.cursorPen = mPen - mRunPen;
            mContent = true;
        }
        else if (tag.Is("center") || tag.Is("left") || tag.Is("right"))
        {
            // The values are 0 for left, 1 for centre and 2 for right. The line ends here, and
            // EndLine applies the new alignment from the next line on, while this line keeps the
            // old one.
            mStyle.PushAlignment(tag.Is("center") ? 1 : tag.Is("right") ? 2 : 0);
            mAlignTag = true;
            mLineEnds = true;
        }
        else if (tag.Is("/center") || tag.Is("/left") || tag.Is("/right"))
        {
            mStyle.PopAlignment();
            mAlignTag = true;
            mLineEnds = true;
        }
        else if (tag.Is("font"))
        {
            int32_t size = 0;
            const bool hasSize = tag.IntAttribute("size", size);
            str colour;
            const bool hasColour = tag.Attribute("color", colour);
            str face;
            const bool hasFace = tag.Attribute("face", face);
            TTextStyleState::TFontEntry& entry = mStyle.PushFont();
            // Past the last slot, the pushed level is only counted and its attributes are dropped.
            // Restyle(false) ends any fallback, so the new face is tried first.
            if (mStyle.fontDepth < TTextStyleState::kDepth)
            {
                if (hasSize) entry.size = size;
                if (hasColour) entry.colour = ParseColour(colour, true);
                if (hasFace) entry.face = face;
            }
            Restyle(false);
        }
        else if (tag.Is("/font"))
        {
            mStyle.PopFont();
            Restyle(false);
        }
        else if (tag.Is("outline"))
        {
            mStyle.outlineColour =
                tag.Attribute("color", value) ? ParseColour(value, false) : TColor(0, 0, 0, 1);
            mStyle.outlineWide = tag.Attribute("track", value) && SameText(value, "wide");
            int32_t size = 2;
            tag.IntAttribute("size", size);
            mStyle.outlineSize = float(size);
            Restyle(mUseFallback);
        }
        else if (tag.Is("/outline"))
        {
            mStyle.outlineSize = 0.0f;
            mStyle.outlineColour = TColor();
            mStyle.outlineWide = false;
            Restyle(mUseFallback);
        }
        else if (tag.Is("tab"))
        {
            int32_t position = 0;
            tag.IntAttribute("pos", position);
            // Sets the pen to an absolute x in pixels, so pos 50 puts it at 200 quarters. Any
            // overhang and italic step are dropped.
            mPen = float(position) * 4.0f;
            mBack = 0.0f;
            mItalicShift = 0.0f;
            mRun.tabX = position * 4;
        }
    }

    // ---- Lines -------------------------------------------------------------------------------------

    void EndLine()
    {
        FinishRun();
        TTextLine& line = *mLine;
        for (const TTextRun& run : line.runs)
        {
            line.height = std::max(line.height, run.height);
            line.baseline = std::max(line.baseline, run.baseline);
            if (run.outlineWide) line.outlineExtent = std::max(line.outlineExtent, run.outlineSize);
        }
        // The line is as tall as its tallest run, plus the br padding, plus a wide outline on both
        // sides.
        line.height += mPad + SaturateFloatToInt(2.0f * line.outlineExtent);
        const int32_t lineWidth = Round(mPen) / 4;
        const int32_t flags = mLayout.mFlags;
        const int32_t alignment = mOverride >= 0          ? mOverride
                                  : (flags & kTextCenter) ? 1
                                  : (flags & kTextRight)  ? 2
                                                          : 0;
        // Centred in a width of 200, a 50-pixel line gets x 100 and xFraction -25. The first
        // glyph's shift in pixels and 0.5 are then added.
        if (alignment == 1)
        {
            line.x = mLayout.mWidth / 2;
            line.xFraction = -float(lineWidth) / 2.0f;
        }
        else if (alignment == 2)
        {
            line.x = mLayout.mWidth - 1;
            line.xFraction = -float(lineWidth);
        }
        line.xFraction += mShift / 4.0f + 0.5f;
        if (mAlignTag) mOverride = mStyle.Alignment();
        // Summed in 64 bits and clamped, so many tall lines cannot overflow the total.
        mLayout.mTotalHeight =
            int32_t(std::clamp<int64_t>(int64_t(mLayout.mTotalHeight) + line.height, INT32_MIN, INT32_MAX));
        mLayout.mLines.push_back(std::move(mLine));
    }

    TTextLayout& mLayout;
    TTextStyleState& mStyle;
    std::vector<uint32_t> mText;
    TVectorFont* mDefault;
    size_t mPos = 0;
    // -1 leaves the alignment to the layout flags. Otherwise it holds the alignment left by the
    // last alignment tag.
    int32_t mOverride = -1;
    // Carries across runs and lines until a run's styled face has a character again or a font tag
    // ends it.
    bool mUseFallback = false;
    bool mMissingLogged = false;

    std::shared_ptr<TTextLine> mLine;
    float mPen = 0.0f;
    // The overhang of the last glyph, taken back before the next one.
    float mBack = 0.0f;
    // The first glyph's shift on this line, in quarters, later added to the line's fraction.
    float mShift = 0.0f;
    bool mFirstGlyph = true;
    int32_t mPad = 0;
    bool mAlignTag = false;
    bool mLineEnds = false;
    // The italic state of the last run, and before the current run began.
    bool mItalic = false;
    bool mItalicBefore = false;
    // The pen step of the current run's italic change, taken back when the run starts again.
    float mItalicShift = 0.0f;

    TTextRun mRun;
    float mRunPen = 0.0f;
    // Whether anything was consumed into the current run, or a cursor, br or newline marked it.
    bool mContent = false;

    TBreak mSpace;
    TBreak mHyphen;
};

// ---- Layout -------------------------------------------------------------------------------------------

TTextLayout::TTextLayout(const str& text, int32_t width, int32_t height, int32_t flags, const str& face,
                         int32_t size, const TColor& colour)
    : mStyle(std::make_unique<TTextStyleState>()), mWidth(width), mHeight(height), mSize(size),
      mColour(colour), mFlags(flags)
{
    mFace = face.IsEmpty() ? str(TVectorFont::kBuiltInName) : face;
    mText = text;
    Layout();
}

TTextLayout::~TTextLayout() = default;

void TTextLayout::SetText(const str& text)
{
    // Equal bytes skip the relayout. New text resets mFit, so an earlier shrink does not carry
    // over.
    if (SameText(text, mText)) return;
    mText = text;
    mFit = 1.0f;
    Layout();
}

void TTextLayout::SetFont(const str& face)
{
    const str name = face.IsEmpty() ? str(TVectorFont::kBuiltInName) : face;
    if (SameText(name, mFace)) return;
    mFace = name;
    Layout();
}

void TTextLayout::SetRotation(float degrees, int32_t pivotX, int32_t pivotY)
{
    const double radians = double(degrees) * 3.14159265358979323846 / 180.0;
    float c = float(std::cos(radians));
    float s = float(std::sin(radians));
    // Rotations near the identity snap to exactly none, so Turn skips them, and unchanged values
    // skip the relayout.
    if (std::fabs(c - 1.0f) < kRotationEpsilon && std::fabs(s) < kRotationEpsilon)
    {
        c = 1.0f;
        s = 0.0f;
    }
    if (c == mCos && s == mSin && pivotX == mPivotX && pivotY == mPivotY) return;
    mCos = c;
    mSin = s;
    mPivotX = pivotX;
    mPivotY = pivotY;
    Layout();
}

void TTextLayout::Layout()
{
    mLines.clear();
    mTotalHeight = 0;
    mStyle->Reset(mFace, mSize, mColour);
    TLayoutPass(*this).Run();
    // mTop is in pixels and mYOffset is scaled at draw time. With a height of 100 and 40 pixels of
    // text centred, mTop is 50 and the offset is -20.
    if (mFlags & kTextVCenter)
    {
        mTop = mHeight / 2;
        mYOffset = -float(mTotalHeight) / 2.0f;
    }
    else if (mFlags & kTextBottom)
    {
        mTop = mHeight;
        mYOffset = -float(mTotalHeight);
    }
    else
    {
        mTop = 0;
        mYOffset = 0.0f;
    }
}

bool TTextLayout::Fits() const
{
    // Line spacing falls only between lines, so 3 lines of 20 with spacing 2 need 64 pixels. Width
    // is judged by the end of each line's last run.
    if (mTotalHeight + mLineSpacing * int32_t(mLines.size() > 0 ? mLines.size() - 1 : 0) > mHeight)
        return false;
    for (const std::shared_ptr<TTextLine>& line : mLines)
        if (!line->runs.empty() && line->runs.back().endX > mWidth) return false;
    return true;
}

bool TTextLayout::ShrinkToFit(int32_t smallest)
{
    // Sizes are tried one at a time, downward from one below mSize and never below 1 or smallest,
    // stopping at the first that fits. Starting from 20, a text that fits at 17 is laid out at 19,
    // 18 and 17. The fit factor stays until SetText.
    for (int32_t size = mSize - 1; !Fits() && size >= std::max(smallest, 1); --size)
    {
        mFit = float(size) / float(mSize);
        Layout();
    }
    return Fits();
}

bool TTextLayout::CutToFit()
{
    if (mLines.size() <= 1 && Fits()) return true;
    // Each cut is tried by rewriting mText and laying it out, so the text stays cut afterwards.
    const std::vector<uint32_t> codes = Decode(mText);
    // Where the text may end: after a character (an escaped one with its "\"), never inside a tag, and
    // never after a space, which would stand alone before the ellipsis.
    std::vector<size_t> ends{0};
    for (size_t i = 0; i < codes.size();)
    {
        TTag tag;
        size_t end = 0;
        if (codes[i] == U'<' && ScanTag(codes, i, tag, end))
        {
            i = end;
            continue;
        }
        const size_t next = codes[i] == U'\\' && i + 1 < codes.size() ? i + 2 : i + 1;
        // For "a b" the ends are 0, 1 and 3.
        if (codes[next - 1] != U' ') ends.push_back(next);
        i = next;
    }
    const auto fitsCut = [&](size_t end)
    {
        str cut;
        for (size_t i = 0; i < end; ++i)
            cut.AppendChar(codes[i] > 0x10FFFF ? kReplacement : codes[i]);
        cut.AppendChar(kEllipsis);
        mText = cut;
        Layout();
        return mLines.size() <= 1 && Fits();
    };
    // The ellipsis alone too wide: it is what shows.
    if (!fitsCut(0)) return false;
    // The longest beginning that fits with the ellipsis after it: a longer one is never narrower.
    size_t fits = 0;
    size_t fails = ends.size();
    // A binary search that keeps ends[fits] a cut that fits and ends[fails] one that does not, or
    // past the list; with 9 ends, index 4 is tried first. Each try leaves mText at its own cut, so
    // the best cut is laid out once more at the end.
    while (fails - fits > 1)
    {
        const size_t middle = (fits + fails) / 2;
        (fitsCut(ends[middle]) ? fits : fails) = middle;
    }
    return fitsCut(ends[fits]);
}

size_t TTextLayout::GetFirstLineForBottom(float scale) const
{
    float sum = 0.0f;
    for (size_t i = mLines.size(); i-- > 0;)
    {
        sum += scale * float(mLines[i]->height + mLineSpacing);
        if (sum > float(mHeight)) return i + 1;
    }
    return 0;
}

bool TTextLayout::HasGlyph(uint32_t code, bool tryDefault) const
{
    // GetFont may load the font here on first use.
    if (const TVectorFont* font = GetFont(mFace); font && font->FindGlyph(code) >= 0) return true;
    if (!tryDefault) return false;
    const TVectorFont* fallback = GetFont(kDefaultFontFile);
    return fallback && fallback->FindGlyph(code) >= 0;
}

// ---- Bounds and hit tests -----------------------------------------------------------------------------

namespace
{

size_t FirstShown(float firstLine)
{
    return firstLine > 0.0f ? size_t(firstLine) : 0;
}

} // namespace

TTextBounds TTextLayout::GetBounds(float scale) const
{
    TTextBounds bounds;
    bool any = false;
    for (size_t i = FirstShown(mFirstLine); i < mLines.size(); ++i)
    {
        const TTextLine& line = *mLines[i];
        if (line.runs.empty()) continue;
        // Horizontal bounds cover only the shown lines that have runs, while top and bottom span
        // the whole text.
        const float left = float(line.runs.front().startX + line.x) + scale * line.xFraction;
        const float right = float(line.runs.back().endX + line.x) + scale * line.xFraction;
        bounds.left = any ? std::min(bounds.left, left) : left;
        bounds.right = any ? std::max(bounds.right, right) : right;
        any = true;
    }
    bounds.top = float(mTop) + scale * mYOffset;
    bounds.bottom = bounds.top + scale * float(mTotalHeight);
    return bounds;
}

str TTextLayout::HitTest(int32_t x, int32_t y) const
{
    float top = float(mTop) + mYOffset;
    for (size_t i = FirstShown(mFirstLine); i < mLines.size(); ++i)
    {
        const TTextLine& line = *mLines[i];
        // Coordinates are unscaled layout pixels. Each line's band reaches up over the spacing
        // above it, so that gap counts toward the line below. The result is the link of the run
        // under the point, or empty.
        if (top - float(mLineSpacing) <= float(y) && float(y) < top + float(line.height))
        {
            for (const TTextRun& run : line.runs)
            {
                const float left = float(line.x + run.startX) + line.xFraction;
                const float right = float(line.x + run.endX) + line.xFraction;
                if (left <= float(x) && float(x) < right) return run.link;
            }
            return str();
        }
        top += float(mLineSpacing + line.height);
    }
    return str();
}

bool TTextLayout::UpdateHover(int32_t x, int32_t y)
{
    const str link = HitTest(x, y);
    // Reports true only when the hovered link changes.
    if (SameText(link, mHovered)) return false;
    mHovered = link;
    return true;
}

bool TTextLayout::ClearHover()
{
    if (mHovered.IsEmpty()) return false;
    mHovered = str();
    return true;
}

// ---- Drawing ------------------------------------------------------------------------------------------

void TTextLayout::Turn(float& x, float& y) const
{
    // Rotates about the pivot, which is given in pixels, in quarter-pixel coordinates.
    if (mSin == 0.0f) return;
    const float px = float(mPivotX) * 4.0f;
    const float py = float(mPivotY) * 4.0f;
    const float dx = x - px;
    const float dy = y - py;
    x = px + dx * mCos - dy * mSin;
    y = py + dx * mSin + dy * mCos;
}

void TTextLayout::Draw(float x, float y, int32_t maxHeight, float scale, float alpha, bool toTarget,
                       const TTexturePtr& target)
{
    // A scale that is zero, negative or NaN draws nothing.
    if (!(scale > 0.0f) || mLines.empty()) return;
    if (!toTarget)
    {
        TRenderer* renderer = TRenderer::InstanceIfAny();
        if (!renderer) return;
        {
            if (TPlatformLink* platform = TRenderer::GetPlatformLink())
            {
                if (renderer->IsDrawingToScreen())
                {
                    const TScreenPoint offset = platform->GetLetterboxOffset();
                    x += float(offset.x);
                    y += float(offset.y);
                }
                if (platform->IsHosted()) scale *= platform->GetViewScale();
            }
            const TRect viewport = renderer->GetViewport();
            x += float(viewport.left);
            y += float(viewport.top);
        }
    }
    const size_t first = FirstShown(mFirstLine);
    // For a fractional first line, the text moves up by that fraction of the font size.
    y -= scale * float(mSize) * (mFirstLine - float(first));
    TQwMiniVecDraw* draw = TQwMiniVecDraw::Instance();
    if (!draw->BeginBatch(x, y, toTarget, toTarget ? target : nullptr)) return;
    draw->rotationCos = mCos;
    draw->rotationSin = mSin;

    // pen is in unscaled pixels, so pen times scale places mTop unscaled and the offset scaled.
    float pen = mYOffset + float(mTop) / scale;
    for (size_t i = first; i < mLines.size(); ++i)
    {
        const float reach = scale * (pen + float(mSize));
        // Drawing stops at the first line whose top plus the font size lies above the origin or
        // past maxHeight.
        if (reach < 0.0f || uint32_t(SaturateFloatToInt(reach)) > uint32_t(maxHeight)) break;
        const TTextLine& line = *mLines[i];
        // Within a line, every run's outline is drawn before any run's fill.
        for (bool outline : {true, false})
            for (const TTextRun& run : line.runs)
                DrawRun(line, run, scale * pen, scale, alpha, outline);
        pen += float(mLineSpacing + line.height);
    }
    draw->FinishBatch();
    // The shared drawer's state is set back for its next user.
    draw->rotationCos = 1.0f;
    draw->rotationSin = 0.0f;
    draw->strokeWidth[0] = 0.0f;
    draw->slant = false;
    draw->scaleX = 1.0f;
    draw->scaleY = 1.0f;
}

void TTextLayout::DrawRun(const TTextLine& line, const TTextRun& run, float lineTop, float scale, float alpha,
                          bool outline)
{
    const TVectorFont* font = run.font;
    if (!font || (outline && !(run.outlineSize > 0.0f))) return;
    TQwMiniVecDraw* draw = TQwMiniVecDraw::Instance();
    TColor colour = !run.link.IsEmpty() && SameText(run.link, mHovered) ? run.linkColour : run.colour;
    float stroke = 0.0f;
    if (outline)
    {
        colour = run.outlineColour;
        stroke = run.outlineSize;
    }
    else if (run.bold || font->GetFlag())
    {
        // Bold text, or a font whose flag is set, gets a stroke that grows with size: height 20 at
        // scale 1 gives 0.25 times the font's base size.
        stroke = 0.0125f * float(run.height) * scale * font->GetBaseSize();
    }
    draw->MakeAlphaRamp(1, &colour, alpha);
    draw->MakeAlphaRamp(TQwMiniVecDraw::kStroke0Colour, &colour, alpha);
    draw->strokeWidth[0] = stroke;
    draw->slant = run.italic;

    // Quarter pixels from the batch origin.
    const float start = scale * 4.0f * (float(line.x) + line.xFraction + float(run.startX));
    // In quarter pixels. A wide outline moves the text down by its extent, which EndLine also
    // added above and below in the line's height.
    const float baseline = 4.0f * lineTop + scale * (float(line.baseline) + 4.0f * line.outlineExtent);
    for (const TTextGlyph& glyph : run.glyphs)
    {
        const float size = run.scale * scale * font->GetGlyphScale(glyph.glyph);
        draw->scaleX = size;
        draw->scaleY = size;
        float gx = start + scale * glyph.pen;
        float gy = baseline;
        Turn(gx, gy);
        draw->RenderGlyph(font->GetGlyphShape(glyph.glyph), Round(gx), SaturateFloatToInt(gy));
    }
    if (outline) return;
    draw->strokeWidth[0] = 0.0f;
    draw->slant = false;
    if (run.cursor)
    {
        // The cursor bar reaches 2 quarters past the font's ascent and descent, and is 3 quarters
        // wide.
        const float top = baseline - scale * (font->GetAscent() * run.scale + 2.0f);
        const float bottom = baseline + scale * (font->GetDescent() * run.scale + 2.0f);
        DrawBar(start + scale * run.cursorPen, top, 3.0f * scale, bottom - top, colour, alpha);
    }
    if (run.underline && run.advance > 0.0f)
        DrawBar(start, baseline + 8.0f * scale, scale * run.advance, 3.0f * scale, colour, alpha);
}

void TTextLayout::DrawBar(float x, float top, float width, float height, const TColor& colour, float alpha)
{
    if (!(width > 0.0f) || !(height > 0.0f)) return;
    TQwMiniVecDraw* draw = TQwMiniVecDraw::Instance();
    draw->MakeAlphaRamp(1, &colour, alpha);
    // The bar is a filled rectangle in shape units sized to keep its coordinates in 16 bits.
    const float unit = std::max(std::max(width, height) / 200.0f, 1.0f / 32.0f);
    const auto coordinate = [unit](float value)
    { return int16_t(std::clamp(std::lround(value / unit * 128.0f), -32000L, 32000L)); };
    const int16_t right = coordinate(width);
    const int16_t bottom = coordinate(height);
    // Each of the five corners takes a command byte and two little-endian 16-bit values, and the
    // fifth repeats the first to close the shape.
    uint8_t program[2 + 5 * 5 + 1];
    size_t at = 0;
    program[at++] = kShapeFill0;
    program[at++] = 1;
    const int16_t corners[5][2] = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}, {0, 0}};
    for (int i = 0; i < 5; ++i)
    {
        program[at++] = i == 0 ? kShapeMove : kShapeLine;
        for (int16_t value : corners[i])
        {
            program[at++] = uint8_t(uint16_t(value) & 0xFF);
            program[at++] = uint8_t(uint16_t(value) >> 8);
        }
    }
    program[at++] = kShapeEnd;
    draw->scaleX = unit;
    draw->scaleY = unit;
    float bx = x;
    float by = top;
    Turn(bx, by);
    draw->RenderGlyph(program, at, Round(bx), SaturateFloatToInt(by));
}

// ---- Fonts --------------------------------------------------------------------------------------------

TVectorFont* GetFont(const str& name)
{
    auto& cache = FontCache();
    if (auto it = cache.find(name); it != cache.end()) return it->second.get();
    auto font = std::make_unique<TVectorFont>();
    std::vector<uint8_t> bytes;
    // The built-in name never touches files. Any other name reads its own file, then the default
    // font file, then falls back to the built-in font.
    if (SameText(name, TVectorFont::kBuiltInName))
        font->LoadBuiltIn();
    else if (ReadWholeFile(name, bytes) || ReadWholeFile(kDefaultFontFile, bytes))
        font->Load(std::move(bytes));
    else
        font->LoadBuiltIn();
    // An empty font is cached as null, so later lookups return null without trying again.
    if (font->IsEmpty())
    {
        LogLine(str::Format("Font not found: %s", name.CStr()));
        font.reset();
    }
    TVectorFont* result = font.get();
    cache[name] = std::move(font);
    return result;
}

void ReleaseFonts()
{
    // After this, every pointer that GetFont handed out, including those kept by laid-out runs,
    // refers to a destroyed font.
    FontCache().clear();
}

// ---- The statistics overlay ---------------------------------------------------------------------------

namespace
{

// The overlay's calls: Draw(x, y, maximum height, scale, alpha, to target, target).
class TOverlayTextLayout final : public TTextLayoutLink
{
public:
    TOverlayTextLayout(const str& text, int32_t width, int32_t height, int32_t flags, const str& font,
                       int32_t size, const TColor& colour)
        : mLayout(text, width, height, flags, font, size, colour)
    {
    }

    void SetText(const str& text) override { mLayout.SetText(text); }
    void Draw(float x, float y, int32_t maxHeight, float scale, float alpha, int32_t toTarget,
              int32_t) override
    {
        // Only toTarget is passed on, as a flag; the last argument is not used.
        mLayout.Draw(x, y, maxHeight, scale, alpha, toTarget != 0);
    }

private:
    TTextLayout mLayout;
};

} // namespace

std::unique_ptr<TTextLayoutLink> MakeOverlayTextLayout(const str& text, int32_t width, int32_t height,
                                                       int32_t flags, const str& font, int32_t size,
                                                       const TColor& colour)
{
    return std::make_unique<TOverlayTextLayout>(text, width, height, flags, font, size, colour);
}

} // namespace KV50
