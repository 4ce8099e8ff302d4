// Makes a bitmap font for the game's decorative texts from a font that FreeType can read: a sheet
// image with one cell per character, the atlas that lists the cells, and the font description
// beside it.
// --help lists the options.
//
// Every cell is as wide as the character's advance and as tall as the line (ascender to
// descender); its pivot sits on the baseline at the cell's left edge, so the font's baseline is the
// ascender and its line height the cell height. Glyphs are white with their coverage as alpha.
//
// The demo font and the test font are made, from the source folder, with:
//   bmfont --size=16 /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf assets/fonts/sans16.rxm
//   bmfont --size=12 --chars=0123456789 --folder=fonts/
//          /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf tests/data/fonts/digits.rxm

#include "core/color.h"
#include "core/command_syntax.h"
#include "core/str.h"
#include "render/image_codec.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kSheetWidth = 256;

bool IsFontSize(const std::string& value)
{
    return IsPositiveCount(value) && std::atoi(value.c_str()) >= 4 && std::atoi(value.c_str()) <= 256;
}

bool IsNotEmpty(const std::string& value)
{
    return !value.empty();
}

TCommandSyntax Syntax()
{
    TCommandSyntax syntax;
    syntax.program = "bmfont";
    syntax.forms = {"<font file> <out.rxm>"};
    syntax.description =
        "Makes a bitmap font for decorative texts from a font FreeType reads: the atlas <out>.rxm, the\n"
        "font description <out>.xml and the glyph sheet <out>.png, which the atlas names as\n"
        "<folder><out name>.png below the asset root.";
    syntax.options = {
        {"--size", TOptionValue::kSeparate, "PIXELS", "pixel height of the em square (16 unless given)",
         &IsFontSize, "a whole number from 4 to 256"},
        {"--chars", TOptionValue::kSeparate, "TEXT",
         "the characters, UTF-8 (ASCII \"!\" to \"~\" unless given); the space is always measured",
         &IsNotEmpty, "at least one character"},
        {"--folder", TOptionValue::kSeparate, "FOLDER",
         "the asset folder the files go to, with its \"/\" (\"fonts/\" unless given)"},
    };
    syntax.minArguments = 2;
    syntax.maxArguments = 2;
    return syntax;
}

// Text for a double-quoted XML attribute.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

struct TGlyph
{
    uint32_t code = 0;
    int x = 0;
    int y = 0;
    int width = 0;
};

// Whole pixels of a 26.6 fixed-point value, rounded.
int Pixels(FT_Pos value)
{
    return int((value + 32) >> 6);
}

} // namespace

int main(int argc, char** argv)
{
    const TCommandSyntax syntax = Syntax();
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    const int size = std::atoi(line.Value("--size", "16").c_str());
    std::string chars;
    for (char c = '!'; c <= '~'; ++c)
    {
        chars += c;
    }
    chars = line.Value("--chars", chars);
    const std::string folder = line.Value("--folder", "fonts/");
    const std::vector<std::string>& files = line.arguments;
    if (files[1].size() < 5 || files[1][files[1].size() - 4] != '.')
        ExitWithUsageError(syntax, "the atlas '" + files[1] + "' needs a three-letter extension (.rxm)");
    // The font description and the sheet replace the atlas's three-letter extension.
    const std::string base = files[1].substr(0, files[1].size() - 3);
    const std::string sheetName = std::filesystem::path(base + "png").filename().string();

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, files[0].c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0)
    {
        std::fprintf(stderr, "bmfont: %s is no font FreeType can read\n", files[0].c_str());
        return 1;
    }
    const int ascender = Pixels(face->size->metrics.ascender);
    const int lineHeight = ascender - Pixels(face->size->metrics.descender);
    const int space =
        FT_Load_Char(face, ' ', FT_LOAD_DEFAULT) == 0 ? Pixels(face->glyph->advance.x) : size / 3;

    // Cells in rows across the sheet.
    std::vector<TGlyph> glyphs;
    const str text(chars.c_str());
    int x = 0;
    int y = 0;
    for (int i = 0; i < text.Length(); ++i)
    {
        const uint32_t code = text.CharAt(i);
        if (code == ' ' || FT_Get_Char_Index(face, code) == 0 ||
            FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0)
        {
            continue;
        }
        const int width = std::min(std::max(Pixels(face->glyph->advance.x), 1), kSheetWidth);
        if (x + width > kSheetWidth)
        {
            x = 0;
            y += lineHeight;
        }
        glyphs.push_back({code, x, y, width});
        x += width;
    }
    const int sheetHeight = y + lineHeight;
    std::vector<TColor32> pixels(size_t(kSheetWidth) * size_t(sheetHeight), TColor32(255, 255, 255, 0));
    for (const TGlyph& glyph : glyphs)
    {
        if (FT_Load_Char(face, glyph.code, FT_LOAD_RENDER) != 0)
        {
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row)
        {
            for (unsigned column = 0; column < bitmap.width; ++column)
            {
                // Clipped to the cell.
                const int px = slot->bitmap_left + int(column);
                const int py = ascender - slot->bitmap_top + int(row);
                if (px < 0 || px >= glyph.width || py < 0 || py >= lineHeight)
                {
                    continue;
                }
                const int alpha = bitmap.buffer[int(row) * bitmap.pitch + int(column)];
                pixels[size_t(glyph.y + py) * kSheetWidth + size_t(glyph.x + px)] =
                    TColor32(255, 255, 255, alpha);
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // Engine paths name only existing real files; the writer then replaces the empty one.
    const std::filesystem::path sheet = std::filesystem::absolute(base + "png").lexically_normal();
    const std::string sheetPath = "::" + sheet.string();
    if (!std::ofstream(sheet, std::ios::binary) ||
        !WritePngImage(sheetPath.c_str(), pixels.data(), kSheetWidth, sheetHeight, kSheetWidth * 4))
    {
        std::fprintf(stderr, "bmfont: cannot write %spng\n", base.c_str());
        return 1;
    }
    std::ofstream atlas(files[1]);
    atlas << "<atlas>\n  <textures><texture id=\"0\" w=\"" << kSheetWidth << "\" h=\"" << sheetHeight
          << "\" file=\"" << Escape(folder + sheetName) << "\"/></textures>\n  <images>\n";
    std::ofstream description(base + "xml");
    description << "<CustomFontDescriptions space=\"" << space << "\" def_char_interval=\"0\">\n";
    for (const TGlyph& glyph : glyphs)
    {
        const std::string id = "g" + std::to_string(glyph.code);
        atlas << "    <image id=\"" << id << "\" texture=\"0\" x=\"" << glyph.x << "\" y=\"" << glyph.y
              << "\" w=\"" << glyph.width << "\" h=\"" << lineHeight << "\" px=\"0\" py=\"" << ascender
              << "\"/>\n";
        description << "  <c c=\"" << Escape(str::FromCodePoint(glyph.code).CStr()) << "\" f=\"" << id
                    << "\"/>\n";
    }
    atlas << "  </images>\n</atlas>\n";
    description << "</CustomFontDescriptions>\n";
    if (!atlas || !description)
    {
        std::fprintf(stderr, "bmfont: cannot write %s or %sxml\n", files[1].c_str(), base.c_str());
        return 1;
    }
    std::printf("%s: %zu glyphs, line height %d, baseline %d, sheet %d x %d\n", files[1].c_str(),
                glyphs.size(), lineHeight, ascender, kSheetWidth, sheetHeight);
    return 0;
}
