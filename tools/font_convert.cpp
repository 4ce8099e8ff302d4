// Converts a font that FreeType can read (TrueType, OpenType) into an "MVC4" vector-font image: one
// 18-byte record per character, sorted by code, and one shape program per glyph that fills the
// outline with colour 1 from moves, lines and quadratic curves. Cubic curves are split into
// quadratics. Optionally also writes the image as a C++ byte list for compiling into the program.
// --help lists the options; the em square is lowered where a glyph would not fit the signed 16-bit
// coordinates.
//
// The committed default font is made, from the source folder, with:
//   font_convert --inc render/fonts/default_font.inc
//                /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf assets/fonts/default.mvec

#include "core/command_syntax.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

using namespace KV50;

namespace
{

// The characters of the built-in font: ASCII, Latin-1, Latin Extended-A, the letters and marks of
// Windows code page 1252 and the everyday punctuation, arrows and symbols of a game's texts.
const uint32_t kRanges[][2] = {
    {0x0020, 0x007E}, {0x00A0, 0x00FF}, {0x0100, 0x017F}, {0x0192, 0x0192}, {0x0218, 0x021B},
    {0x02C6, 0x02C7}, {0x02D8, 0x02DD}, {0x2010, 0x2027}, {0x2030, 0x2030}, {0x2032, 0x2033},
    {0x2039, 0x203A}, {0x2044, 0x2044}, {0x20AC, 0x20AC}, {0x2122, 0x2122}, {0x2190, 0x2193},
    {0x2212, 0x2212}, {0xFFFD, 0xFFFD},
};

enum : uint8_t
{
    kOpGroup = 1,
    kOpFill0 = 2,
    kOpMove = 4,
    kOpLine = 5,
    kOpCurve = 6,
    kOpEnd = 8,
};

struct TPoint
{
    double x = 0;
    double y = 0;
};

TPoint Mid(const TPoint& a, const TPoint& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

int16_t ToCoord(double v)
{
    long r = std::lround(v);
    return int16_t(std::clamp(r, -32768L, 32767L));
}

// Builds one glyph's shape program in image coordinates (1/128 of a font unit, y down) and keeps
// the bounds of what the drawing will cover: the drawn polyline, since curves are drawn as three
// straight pieces.
class TProgramWriter
{
public:
    explicit TProgramWriter(double scale) : scale(scale) {}

    TPoint Map(const FT_Vector* v) const { return {double(v->x) * scale, -double(v->y) * scale}; }

    void Begin() { bytes.push_back(kOpFill0), bytes.push_back(1); }
    void NewGroup()
    {
        bytes.push_back(kOpGroup);
        Begin();
    }
    void End() { bytes.push_back(kOpEnd); }

    void MoveTo(TPoint p)
    {
        current = Round(p);
        exact = p;
        bytes.push_back(kOpMove);
        PutPoint(current);
        Cover(current);
    }

    void LineTo(TPoint p)
    {
        TPoint end = Round(p);
        exact = p;
        if (end.x == current.x && end.y == current.y) return;
        bytes.push_back(kOpLine);
        PutPoint(end);
        Cover(end);
        current = end;
    }

    // A quadratic curve; split in two while the three drawn pieces would stray from the curve by
    // more than the tolerance (the drawn error of a quadratic is |P0 - 2C + E| / 36).
    void CurveTo(TPoint control, TPoint end, int depth = 0)
    {
        TPoint from = exact;
        double dx = from.x - 2 * control.x + end.x;
        double dy = from.y - 2 * control.y + end.y;
        if (std::hypot(dx, dy) / 36.0 > kTolerance && depth < 4)
        {
            TPoint a = Mid(from, control);
            TPoint b = Mid(control, end);
            TPoint m = Mid(a, b);
            CurveTo(a, m, depth + 1);
            CurveTo(b, end, depth + 1);
            return;
        }
        TPoint c = Round(control);
        TPoint e = Round(end);
        exact = end;
        if (IsStraight(current, c, e))
        {
            LineTo(end);
            return;
        }
        bytes.push_back(kOpCurve);
        PutPoint(c);
        PutPoint(e);
        for (double t : {1.0 / 3.0, 2.0 / 3.0})
        {
            double u = 1 - t;
            Cover({u * u * current.x + 2 * u * t * c.x + t * t * e.x,
                   u * u * current.y + 2 * u * t * c.y + t * t * e.y});
        }
        Cover(e);
        current = e;
    }

    // A cubic curve as quadratics: cut into pieces short enough that each piece's best single
    // quadratic (control at (3 (C1 + C2) - (P0 + P3)) / 4) is within the tolerance.
    void CubicTo(TPoint c1, TPoint c2, TPoint end)
    {
        TPoint p0 = exact;
        double ex = end.x - 3 * c2.x + 3 * c1.x - p0.x;
        double ey = end.y - 3 * c2.y + 3 * c1.y - p0.y;
        double error = std::sqrt(3.0) / 36.0 * std::hypot(ex, ey);
        int pieces = std::clamp(int(std::ceil(std::cbrt(error / kTolerance))), 1, 16);
        auto at = [&](double t)
        {
            double u = 1 - t;
            return TPoint{u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * end.x,
                          u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * end.y};
        };
        auto slope = [&](double t)
        {
            double u = 1 - t;
            return TPoint{3 * u * u * (c1.x - p0.x) + 6 * u * t * (c2.x - c1.x) + 3 * t * t * (end.x - c2.x),
                          3 * u * u * (c1.y - p0.y) + 6 * u * t * (c2.y - c1.y) + 3 * t * t * (end.y - c2.y)};
        };
        for (int i = 0; i < pieces; ++i)
        {
            double t0 = double(i) / pieces;
            double t1 = double(i + 1) / pieces;
            double h = t1 - t0;
            // The piece as a cubic of its own, from its end points and end slopes.
            TPoint a = at(t0);
            TPoint b = at(t1);
            TPoint s0 = slope(t0);
            TPoint s1 = slope(t1);
            TPoint q1{a.x + s0.x * h / 3, a.y + s0.y * h / 3};
            TPoint q2{b.x - s1.x * h / 3, b.y - s1.y * h / 3};
            TPoint control{(3 * (q1.x + q2.x) - (a.x + b.x)) / 4, (3 * (q1.y + q2.y) - (a.y + b.y)) / 4};
            CurveTo(control, i + 1 == pieces ? end : b);
        }
    }

    std::vector<uint8_t> bytes;
    bool covered = false;
    double left = 0, right = 0, top = 0, bottom = 0;

private:
    // In 1/128 font units: about 1/1000 of the em square.
    static constexpr double kTolerance = 24.0;

    static TPoint Round(TPoint p) { return {double(ToCoord(p.x)), double(ToCoord(p.y))}; }

    // A curve whose control point lies on the chord between its ends draws as that straight line.
    static bool IsStraight(TPoint a, TPoint c, TPoint e)
    {
        double dx = e.x - a.x;
        double dy = e.y - a.y;
        double length2 = dx * dx + dy * dy;
        if (length2 == 0) return c.x == a.x && c.y == a.y;
        double along = ((c.x - a.x) * dx + (c.y - a.y) * dy) / length2;
        double off = std::fabs((c.x - a.x) * dy - (c.y - a.y) * dx) / std::sqrt(length2);
        return along >= 0 && along <= 1 && off < 1.0;
    }

    void PutPoint(TPoint p)
    {
        for (double v : {p.x, p.y})
        {
            uint16_t u = uint16_t(ToCoord(v));
            bytes.push_back(uint8_t(u & 0xFF));
            bytes.push_back(uint8_t(u >> 8));
        }
    }

    void Cover(TPoint p)
    {
        if (!covered)
        {
            left = right = p.x;
            top = bottom = p.y;
            covered = true;
            return;
        }
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }

    double scale;
    TPoint current;
    TPoint exact;
};

int OnMove(const FT_Vector* to, void* user)
{
    auto* w = static_cast<TProgramWriter*>(user);
    w->MoveTo(w->Map(to));
    return 0;
}

int OnLine(const FT_Vector* to, void* user)
{
    auto* w = static_cast<TProgramWriter*>(user);
    w->LineTo(w->Map(to));
    return 0;
}

int OnConic(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* w = static_cast<TProgramWriter*>(user);
    w->CurveTo(w->Map(control), w->Map(to));
    return 0;
}

int OnCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* w = static_cast<TProgramWriter*>(user);
    w->CubicTo(w->Map(c1), w->Map(c2), w->Map(to));
    return 0;
}

// A copy of some contours of an outline, usable wherever FreeType takes an outline.
struct TSubOutline
{
    // Field types as the installed FreeType declares them (they changed between versions).
    using TTag = std::remove_pointer_t<decltype(FT_Outline::tags)>;
    using TEnd = std::remove_pointer_t<decltype(FT_Outline::contours)>;
    std::vector<FT_Vector> points;
    std::vector<TTag> tags;
    std::vector<TEnd> ends;
    FT_Outline outline{};

    TSubOutline(const FT_Outline& source, const std::vector<int>& contours, int multiply)
    {
        for (int c : contours)
        {
            int first = c == 0 ? 0 : source.contours[c - 1] + 1;
            for (int i = first; i <= source.contours[c]; ++i)
            {
                points.push_back({source.points[i].x * multiply, source.points[i].y * multiply});
                tags.push_back(source.tags[i]);
            }
            ends.push_back(TEnd(points.size() - 1));
        }
        outline.n_points = decltype(outline.n_points)(points.size());
        outline.n_contours = decltype(outline.n_contours)(ends.size());
        outline.points = points.data();
        outline.tags = tags.data();
        outline.contours = ends.data();
        outline.flags = source.flags & ~FT_OUTLINE_EVEN_ODD_FILL;
    }
};

// Coverage of some contours at about 128 pixels per em, in a fixed frame around the glyph.
std::vector<uint8_t> Coverage(FT_Library library, const FT_Outline& source, const std::vector<int>& contours,
                              const FT_BBox& box, bool evenOdd, int* width, int* height)
{
    // Font units of a 2048 em are 1/16 pixel at 128 pixels per em: 4 in 26.6 fixed point.
    TSubOutline sub(source, contours, 4);
    FT_Outline_Translate(&sub.outline, -box.xMin * 4 + 128, -box.yMin * 4 + 128);
    if (evenOdd) sub.outline.flags |= FT_OUTLINE_EVEN_ODD_FILL;
    *width = int((box.xMax - box.xMin) * 4 / 64) + 5;
    *height = int((box.yMax - box.yMin) * 4 / 64) + 5;
    std::vector<uint8_t> pixels(size_t(*width) * size_t(*height));
    FT_Bitmap bitmap{};
    bitmap.rows = unsigned(*height);
    bitmap.width = unsigned(*width);
    bitmap.pitch = *width;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    bitmap.buffer = pixels.data();
    if (!contours.empty()) FT_Outline_Get_Bitmap(library, &sub.outline, &bitmap);
    return pixels;
}

int CountDifferences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        count += std::abs(int(a[i]) - int(b[i])) > 64;
    return count;
}

// The drawing fills each style group by the even-odd rule, and the groups' union is drawn, while
// fonts fill by the non-zero rule. Where contours overlap (an accent touching its letter) the
// contours are split into two groups, chosen so the union matches the font's own fill. Answers
// the group (0 or 1) of each contour.
std::vector<int> ChooseGroups(FT_Library library, const FT_Outline& outline, uint32_t code)
{
    int n = outline.n_contours;
    std::vector<int> groups(size_t(n), 0);
    if (n < 2) return groups;
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    std::vector<int> all(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        all[size_t(i)] = i;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> wanted = Coverage(library, outline, all, box, false, &width, &height);
    if (CountDifferences(wanted, Coverage(library, outline, all, box, true, &width, &height)) == 0)
        return groups;
    if (n > 12)
    {
        std::fprintf(stderr, "font_convert: U+%04X: overlapping contours left as they are\n", unsigned(code));
        return groups;
    }
    int best = -1;
    uint32_t bestMask = 0;
    for (uint32_t mask = 1; mask < (1u << (n - 1)); ++mask)
    {
        std::vector<int> first;
        std::vector<int> second;
        for (int i = 0; i < n; ++i)
            ((mask >> i) & 1 ? second : first).push_back(i);
        std::vector<uint8_t> a = Coverage(library, outline, first, box, true, &width, &height);
        std::vector<uint8_t> b = Coverage(library, outline, second, box, true, &width, &height);
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = std::max(a[i], b[i]);
        int differences = CountDifferences(wanted, a);
        if (best < 0 || differences < best)
        {
            best = differences;
            bestMask = mask;
        }
        if (differences == 0) break;
    }
    if (best > 0)
        std::fprintf(stderr, "font_convert: U+%04X: overlapping contours drawn with %d stray pixels\n",
                     unsigned(code), best);
    for (int i = 0; i < n; ++i)
        groups[size_t(i)] = int((bestMask >> i) & 1);
    return groups;
}

struct TRecord
{
    uint32_t code = 0;
    int16_t left = 0, right = 0, top = 0, bottom = 0, advance = 0;
    std::vector<uint8_t> program;
    uint32_t offset = 0;
};

void Put16(std::vector<uint8_t>& out, int v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

bool Convert(FT_Library library, FT_Face face, uint32_t code, double scale, TRecord* record)
{
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    {
        std::fprintf(stderr, "font_convert: U+%04X has no outline, skipped\n", unsigned(code));
        return false;
    }
    const FT_Outline& outline = face->glyph->outline;
    record->code = code;
    record->advance = ToCoord(double(face->glyph->metrics.horiAdvance) * scale);

    TProgramWriter writer(scale);
    if (outline.n_contours > 0)
    {
        std::vector<int> groups = ChooseGroups(library, outline, code);
        FT_Outline_Funcs funcs{};
        funcs.move_to = OnMove;
        funcs.line_to = OnLine;
        funcs.conic_to = OnConic;
        funcs.cubic_to = OnCubic;
        for (int g = 0; g < 2; ++g)
        {
            std::vector<int> contours;
            for (int i = 0; i < outline.n_contours; ++i)
                if (groups[size_t(i)] == g) contours.push_back(i);
            if (contours.empty()) continue;
            if (g == 0)
                writer.Begin();
            else
                writer.NewGroup();
            TSubOutline sub(outline, contours, 1);
            FT_Outline_Decompose(&sub.outline, &funcs, &writer);
        }
    }
    writer.End();
    record->program = std::move(writer.bytes);
    if (writer.covered)
    {
        record->left = ToCoord(writer.left);
        record->right = ToCoord(writer.right);
        record->top = ToCoord(writer.top);
        record->bottom = ToCoord(writer.bottom);
    }
    return true;
}

std::vector<uint8_t> BuildImage(std::vector<TRecord>& records, int emSize)
{
    std::vector<uint8_t> image = {'M', 'V', 'C', '4'};
    Put16(image, int(records.size()));
    // Not read by the engine: the em size in image units and room for later use.
    Put16(image, emSize);
    Put32(image, 0);

    // Programs follow the records; glyphs that draw alike share one program.
    uint32_t next = uint32_t(12 + 18 * records.size());
    // Keyed by the program's bytes as a string (GCC 12 warns falsely on ordering byte vectors).
    std::map<std::string, uint32_t> shared;
    std::vector<uint8_t> programs;
    for (TRecord& r : records)
    {
        const std::string key(r.program.begin(), r.program.end());
        auto found = shared.find(key);
        if (found != shared.end())
        {
            r.offset = found->second;
            continue;
        }
        r.offset = next;
        shared.emplace(key, next);
        programs.insert(programs.end(), r.program.begin(), r.program.end());
        next += uint32_t(r.program.size());
    }
    for (const TRecord& r : records)
    {
        Put32(image, r.code);
        Put16(image, r.left);
        Put16(image, r.right);
        Put16(image, r.top);
        Put16(image, r.bottom);
        Put16(image, r.advance);
        Put32(image, r.offset);
    }
    image.insert(image.end(), programs.begin(), programs.end());
    return image;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

std::string IncludeText(const std::vector<uint8_t>& image, const std::string& fontName, size_t glyphs)
{
    std::string text =
        "// The built-in vector font: " + fontName + ", " + std::to_string(glyphs) + " glyphs, " +
        std::to_string(image.size()) +
        " bytes.\n// Made by tools/font_convert; do not edit. Licence: render/fonts/LICENSE-DejaVu.txt\n";
    char number[8];
    for (size_t i = 0; i < image.size(); ++i)
    {
        std::snprintf(number, sizeof(number), "%u,", unsigned(image[i]));
        text += number;
        text += (i % 24 == 23 || i + 1 == image.size()) ? "\n" : "";
    }
    return text;
}

bool IsEmSize(const std::string& value)
{
    return IsPositiveCount(value) && std::atoi(value.c_str()) <= 255;
}

} // namespace

int main(int argc, char** argv)
{
    TCommandSyntax syntax;
    syntax.program = "font_convert";
    syntax.forms = {"<font file> <out.mvec>"};
    syntax.description =
        "Turns a font FreeType reads (TrueType, OpenType) into the engine's vector-font format.";
    syntax.options = {
        {"--em", TOptionValue::kSeparate, "UNITS",
         "the em square in font units (180 unless given; lowered where a glyph would not fit)", &IsEmSize,
         "a whole number from 1 to 255"},
        {"--inc", TOptionValue::kSeparate, "FILE",
         "also write the image as comma-separated bytes (the built-in font)"},
    };
    syntax.minArguments = 2;
    syntax.maxArguments = 2;
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    int em = std::atoi(line.Value("--em", "180").c_str());
    const std::string includePath = line.Value("--inc");
    const std::vector<std::string>& paths = line.arguments;

    FT_Library library;
    if (FT_Init_FreeType(&library) != 0)
    {
        std::fprintf(stderr, "font_convert: FreeType cannot start\n");
        return 1;
    }
    FT_Face face;
    if (FT_New_Face(library, paths[0].c_str(), 0, &face) != 0 || !FT_IS_SCALABLE(face) ||
        face->units_per_EM == 0)
    {
        std::fprintf(stderr, "font_convert: %s is no scalable font\n", paths[0].c_str());
        FT_Done_FreeType(library);
        return 1;
    }

    // Image units per font unit; lowered when the farthest point of a wanted glyph would overflow.
    double scale = em * 128.0 / face->units_per_EM;
    FT_Pos farthest = 0;
    for (const auto& range : kRanges)
        for (uint32_t code = range[0]; code <= range[1]; ++code)
        {
            FT_UInt index = FT_Get_Char_Index(face, code);
            if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
                continue;
            FT_BBox box;
            FT_Outline_Get_CBox(&face->glyph->outline, &box);
            farthest = std::max({farthest, std::abs(box.xMin), std::abs(box.xMax), std::abs(box.yMin),
                                 std::abs(box.yMax), std::abs(face->glyph->metrics.horiAdvance)});
        }
    if (farthest > 0 && farthest * scale > 32000.0)
    {
        scale = 32000.0 / double(farthest);
        std::fprintf(stderr, "font_convert: em lowered to %.1f units to fit the widest glyph\n",
                     scale * face->units_per_EM / 128.0);
    }

    std::vector<TRecord> records;
    for (const auto& range : kRanges)
        for (uint32_t code = range[0]; code <= range[1]; ++code)
        {
            TRecord record;
            if (Convert(library, face, code, scale, &record)) records.push_back(std::move(record));
        }
    std::sort(records.begin(), records.end(),
              [](const TRecord& a, const TRecord& b) { return a.code < b.code; });
    int emSize = int(std::lround(scale * face->units_per_EM));
    std::string fontName = std::string(face->family_name ? face->family_name : "?") + " " +
                           (face->style_name ? face->style_name : "");
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    if (records.empty() || records.size() > 65535)
    {
        std::fprintf(stderr, "font_convert: %zu glyphs cannot make a font\n", records.size());
        return 1;
    }
    std::vector<uint8_t> image = BuildImage(records, emSize);
    if (!WriteFile(paths[1], std::string(image.begin(), image.end())))
    {
        std::fprintf(stderr, "font_convert: cannot write %s\n", paths[1].c_str());
        return 1;
    }
    if (!includePath.empty() && !WriteFile(includePath, IncludeText(image, fontName, records.size())))
    {
        std::fprintf(stderr, "font_convert: cannot write %s\n", includePath.c_str());
        return 1;
    }
    std::printf("%s: %zu glyphs, %zu bytes (%s)\n", paths[1].c_str(), records.size(), image.size(),
                fontName.c_str());
    return 0;
}
