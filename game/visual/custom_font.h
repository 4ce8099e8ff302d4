#pragma once

// Bitmap fonts for decorative texts: every character is a glyph image in a texture atlas. A font is
// two files side by side: the atlas description (the format of "rxm" references, with any
// three-letter extension but "xml") and the font description, the same path ending in "xml", whose
// "CustomFontDescriptions" element maps characters to glyph images ("c" children with "c", "f" and
// "dci") and sets the space width ("space", 14 by default). Fonts are loaded by name on first use
// and kept by GFontManager until the program ends.

#include "core/rect.h"
#include "core/str.h"
#include "game/visual/rxm_atlas.h"
#include "game/visual/visual_texture.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class GIVFactory;

// What a laid-out text covers: left and top are 0.
struct GVTextExtent
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

class GCustomFont
{
public:
    GCustomFont();
    ~GCustomFont();
    GCustomFont(const GCustomFont&) = delete;
    GCustomFont& operator=(const GCustomFont&) = delete;

    // Reads the atlas at the path, then the font description beside it, and loads the first sheet's
    // texture; false when either file is missing or broken.
    bool Load(GIVFactory& factory, const KV50::str& name);

    // The glyph's atlas image, or null when the character has none (it then measures and draws as
    // nothing).
    const GVRxmImage* GetGlyph(uint32_t code) const;
    // The extra space after the character ("dci"), 0 when none.
    int32_t GetCharInterval(uint32_t code) const;

    // Measures the text: glyph widths plus the letter spacing, spaces of the space width. With the
    // wrap flag, a line that reaches the box's width is broken at its last space (not one at the
    // start of the text), which becomes a line feed in the text itself; a first word wider than the
    // box is never broken. Every line's width (whole pixels) is appended to the list; the height
    // counts the list's lines with the line spacing between them.
    GVTextExtent Layout(int32_t letterSpacing, int32_t lineSpacing, bool wrap, const KV50::TRect& box,
                        std::vector<int32_t>& lineWidths, KV50::str& text) const;

    int32_t GetSpaceWidth() const { return mSpaceWidth; }
    int32_t GetLineHeight() const { return mLineHeight; }
    // From the top of a line to the glyphs' baseline.
    int32_t GetBaseline() const { return mBaseline; }
    int32_t GetDefaultCharInterval() const { return mDefaultInterval; }
    // The first sheet's texture, or null.
    GITexture* GetTexture() const { return mTexture.get(); }
    const GVRxmAtlas* GetAtlas() const { return mAtlas.get(); }
    const KV50::str& GetName() const { return mName; }

private:
    std::map<uint32_t, KV50::str> mGlyphs;
    std::unique_ptr<GVRxmAtlas> mAtlas;
    int32_t mLineHeight = 0;
    KV50::str mName;
    std::unique_ptr<GITexture> mTexture;
    int32_t mBaseline = 0;
    int32_t mSpaceWidth = 14;
    int32_t mDefaultInterval = 0;
    std::map<uint32_t, int32_t> mIntervals;
};

// The fonts loaded so far, by name. A font that fails to load is not remembered, so a later call
// tries again.
class GFontManager
{
public:
    static GFontManager& Instance();

    // The font of that name, loaded through the factory on first use; null when it cannot load.
    GCustomFont* GetFont(const KV50::str& name, GIVFactory& factory);
    // The same through the game's factory.
    GCustomFont* GetFont(const KV50::str& name);
    int Count() const { return static_cast<int>(mFonts.size()); }
    // Forgets every font (tests start from none; the game's shutdown lets its textures go).
    void Clear() { mFonts.clear(); }

private:
    GFontManager() = default;

    std::map<KV50::str, std::unique_ptr<GCustomFont>> mFonts;
};
