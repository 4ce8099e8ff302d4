/*
 * Loads bitmap fonts from an atlas description and the font description beside it, and lays out
 * text with them. Load fills the glyph-name and interval maps and the space width, and derives
 * baseline and line height from the atlas images. GetGlyph resolves a character through its glyph
 * name into the atlas. Layout uses GetGlyph to measure lines and, when wrapping, rewrites spaces
 * in the caller's text into line feeds. GFontManager keeps each loaded font by name and hands out
 * raw pointers that remain valid until Clear.
 */
#include "game/visual/custom_font.h"

#include "game/visual/description_file.h"
#include "game/visual/qw_visual_factory.h"
#include "render/texture.h"

#include <algorithm>
#include <cstdint>

using namespace KV50;

namespace
{

constexpr uint32_t kSpace = 32;
constexpr uint32_t kLineFeed = 10;

// The font description's element: the root itself, or its child of that tag.
std::unique_ptr<GIFileNode> FindDescriptions(GIFileDocument& document)
{
    std::unique_ptr<GIFileNode> root = document.Root();
    // A null root is returned as it is, and Load then fails.
    if (!root || root->GetName() == "CustomFontDescriptions")
    {
        return root;
    }
    return root->FindChild("CustomFontDescriptions");
}

} // namespace

GCustomFont::GCustomFont() = default;

GCustomFont::~GCustomFont() = default;

bool GCustomFont::Load(GIVFactory& factory, const str& name)
{
    mName = name;
    std::unique_ptr<GIFileDocument> atlasDocument = factory.OpenDocument(name);
    std::unique_ptr<GIFileNode> atlasRoot = atlasDocument->Root();
    mAtlas = atlasRoot ? ParseRxmAtlas(*atlasRoot) : nullptr;
    if (!mAtlas)
    {
        return false;
    }
    // Drops the last three characters and appends "xml": "fonts/big.rxm" becomes "fonts/big.xml".
    // std::max keeps the length from going negative for names shorter than three characters.
    const str descriptionPath = name.Mid(0, std::max(0, name.Length() - 3)) + "xml";
    std::unique_ptr<GIFileDocument> document = factory.OpenDocument(descriptionPath);
    std::unique_ptr<GIFileNode> descriptions = FindDescriptions(*document);
    if (!descriptions)
    {
        return false;
    }
    mSpaceWidth = descriptions->GetInt("space", 14);
    mDefaultInterval = descriptions->GetInt("def_char_interval", 0);
    descriptions->BeginChildren("c");
    while (std::unique_ptr<GIFileNode> entry = descriptions->NextChild())
    {
        const str character = entry->GetString("c", str());
        // Only the first character counts; an empty "c" maps to code 0.
        const uint32_t code = character.IsEmpty() ? 0 : character.CharAt(0);
        // A character given twice keeps its first glyph and interval.
        const str glyph = entry->GetString("f", str());
        if (!glyph.IsEmpty())
        {
            mGlyphs.emplace(code, glyph);
        }
        const int32_t interval = entry->GetInt("dci", 0);
        // A zero interval is not stored; GetCharInterval returns 0 for it anyway.
        if (interval != 0)
        {
            mIntervals.emplace(code, interval);
        }
    }
    if (!mAtlas->sheets.empty())
    {
        // Only the sheet at the start of the container provides the texture.
        mTexture = factory.CreateManualTexture(mAtlas->sheets.begin()->second.file);
    }
    // The baseline sits as low as the deepest pivot; a line is as tall as what hangs below it.
    int64_t top = 0;
    int64_t bottom = 0;
    for (const auto& [id, image] : mAtlas->images)
    {
        top = std::min(top, -int64_t(image.py));
        // With images (py 10, top 0, bottom 14) then (py 6, top 0, bottom 20): top becomes -10 and
        // bottom becomes 4, then 10. Baseline is 10 and line height is 20.
        bottom = std::max(bottom, int64_t(image.bottom) - image.top + top);
    }
    // The 64-bit sums are clamped to the int32 range before they are stored.
    mBaseline = static_cast<int32_t>(std::clamp<int64_t>(-top, INT32_MIN, INT32_MAX));
    mLineHeight = static_cast<int32_t>(std::clamp<int64_t>(bottom - top, INT32_MIN, INT32_MAX));
    return true;
}

const GVRxmImage* GCustomFont::GetGlyph(uint32_t code) const
{
    auto it = mGlyphs.find(code);
    // Null when no glyph name is mapped, when there is no atlas, or when the atlas lacks that
    // image.
    return it != mGlyphs.end() && mAtlas ? mAtlas->FindImage(it->second) : nullptr;
}

int32_t GCustomFont::GetCharInterval(uint32_t code) const
{
    auto it = mIntervals.find(code);
    return it != mIntervals.end() ? it->second : 0;
}

GVTextExtent GCustomFont::Layout(int32_t letterSpacing, int32_t lineSpacing, bool wrap, const TRect& box,
                                 std::vector<int32_t>& lineWidths, str& text) const
{
    const int64_t boxWidth = box.Width();
    // The list may already hold widths; only lines appended by this call count as wrapped lines.
    const size_t linesBefore = lineWidths.size();
    float x = 0.0f;
    float breakX = 0.0f;
    float widest = 0.0f;
    // Where the line may break: the last space of the line, or -1 right after a break.
    int breakAt = 0;
    auto endLine = [&](float width)
    {
        widest = std::max(widest, width);
        lineWidths.push_back(SaturateFloatToInt(width));
    };
    for (int i = 0; i < text.Length(); ++i)
    {
        const uint32_t code = text.CharAt(i);
        if (const GVRxmImage* glyph = GetGlyph(code))
        {
            // A character with no glyph, other than space or line feed, adds no width.
            x += float(int64_t(glyph->right) - glyph->left) + float(letterSpacing);
            // With a 100-pixel box, 30-pixel glyphs and a space of 14, "aa bb" reaches 104 at the
            // first b. It breaks at index 2, the first line is 60, and x carries 44 into the next
            // line.
            if (wrap && SaturateFloatToInt(x) >= boxWidth && breakAt > 0)
            {
                // The part after the remembered space moves down.
                x -= breakX;
                endLine(breakX);
                text.SetCharAt(breakAt, kLineFeed);
                breakAt = -1;
            }
        }
        else if (code == kSpace)
        {
            // Space itself becomes the break when it would reach the box and no earlier space is
            // available on the line.
            if (!wrap || SaturateFloatToInt(x + float(mSpaceWidth)) < boxWidth || breakAt < 1)
            {
                breakX = x;
                x += float(mSpaceWidth);
                breakAt = i;
            }
            else
            {
                endLine(x);
                text.SetCharAt(i, kLineFeed);
                x = 0.0f;
                breakX = 0.0f;
                breakAt = -1;
            }
        }
        else if (code == kLineFeed && wrap)
        {
            endLine(x);
            x = 0.0f;
            breakX = 0.0f;
            breakAt = -1;
        }
    }
    GVTextExtent extent;
    // Single-line case: one width is appended and the height is one line, with no line spacing.
    if (!wrap || lineWidths.size() == linesBefore)
    {
        lineWidths.push_back(SaturateFloatToInt(x));
        extent.right = x;
        extent.bottom = float(mLineHeight);
        return extent;
    }
    // A last line of zero width is not added, so text ending in a line feed gets no empty line.
    if (x > 0.0f)
    {
        endLine(x);
    }
    const int64_t lines = static_cast<int64_t>(lineWidths.size());
    extent.right = widest;
    // Three lines of height 20 with spacing 4 give 60 + 2 * 4 = 68.
    extent.bottom = float(lines * mLineHeight + (lines >= 2 ? (lines - 1) * lineSpacing : 0));
    return extent;
}

// ---- The registry -----------------------------------------------------------------------------

GFontManager& GFontManager::Instance()
{
    // Created on the first call and kept until the program ends.
    static GFontManager manager;
    return manager;
}

GCustomFont* GFontManager::GetFont(const str& name, GIVFactory& factory)
{
    auto known = mFonts.find(name);
    if (known != mFonts.end())
    {
        return known->second.get();
    }
    auto font = std::make_unique<GCustomFont>();
    if (!font->Load(factory, name))
    {
        return nullptr;
    }
    // The map owns the font, so the returned pointer lives until Clear.
    return mFonts.emplace(name, std::move(font)).first->second.get();
}

GCustomFont* GFontManager::GetFont(const str& name)
{
    return GetFont(name, GQWVFactory::Instance());
}
