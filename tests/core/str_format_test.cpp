/*
 * Tests the str formatting layer. It covers printf-like patterns and "%N%" positional items
 * applied to typed arguments: int, unsigned, long, bool, float, double, str, C text and pointer.
 * The item's letter picks the conversion, while the type actually passed decides the length. The
 * lower-level pieces are driven directly too: FormatNextSpec steps a FormatCursor from item to
 * item and collects the literal text in cursor.output. FormatParseItem parses one item at an
 * offset, and FormatArg and its typed variants convert one argument for that parsed item.
 * ExpectCases checks each result against its expected text and labels failures, and CFormat asks
 * snprintf for the reference text.
 */
#include "core/str_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

// actual is formatted while the case list is built, so a crash during formatting shows up before
// any comparison runs.
struct Case
{
    const char* label;
    str actual;
    std::string expected;
};

void ExpectCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, std::string(c.actual.CStr())) << c.label;
}

// 512 bytes hold every reference made here; the widest, "%300.20f", gives 300 characters.
template <typename V> std::string CFormat(const char* cPattern, V value)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), cPattern, value);
    return buffer;
}

} // namespace

// printf items take the arguments in turn and start again from the first once they run out: "%s %s
// %s" with a and b gives "a b a". A positional item picks its argument without moving that turn.
// In "%2% %d %d" with 1 and 2, the %d items still take 1 and then 2. Numbers 0 and 3 with two
// arguments both land on the first.
TEST(StrFormatTest, PatternsPickArgumentsByPosition)
{
    const str a("a");
    const str b("b");
    ExpectCases({
        {"item in text", FormatWithInt("level_%d/", 3), "level_3/"},
        {"one argument serves all", FormatWithInt("%d of %d", 3), "3 of 3"},
        {"positional reversed", FormatWithStrings("%2% before %1%", a, b), "b before a"},
        {"printf items in turn", FormatWithStrings("%s and %s", a, b), "a and b"},
        {"third item takes the first", FormatWithStrings("%s %s %s", a, b), "a b a"},
        {"position past the count", FormatWithStrings("%3%-%2%", a, b), "a-b"},
        {"position 0", FormatWithStrings("%0%", a, b), "a"},
        {"positional does not advance", FormatWithTwoInts("%2% %d %d", 1, 2), "2 1 2"},
        {"four positions", FormatString4("%4%%3%%2%%1%", 1, 2, 3, 4), "4321"},
        {"four printf items", FormatString4("%08x%08x%08x%08x", 1, 0x20, -1, 0xabc),
         "0000000100000020ffffffff00000abc"},
        {"text and number", StrFormat("%s=%d", str("x"), 5), "x=5"},
        {"settings key", FormatWithIntAndStrings("lev%d_%s", 4, str("key")), "lev4_key"},
        {"unused argument", FormatWithIntAndStr("plain", 1, str("x")), "plain"},
        {"empty pattern", FormatWithInt("", 1), ""},
        {"null pattern", FormatWithInt(static_cast<const char*>(nullptr), 1), ""},
        {"pattern as str", FormatWithInt(str("n=%d"), 9), "n=9"},
    });
}

TEST(StrFormatTest, PercentSignsAndLiteralText)
{
    // "%%" gives one '%'. A '%' at the end, or an item left unfinished at the end, stays as
    // written. "%%%d" is a pair followed by an item, giving "%3". In "%%1%" the pair is taken
    // first, so "1%" stays as text.
    ExpectCases({
        {"escaped pair", FormatWithInt("100%% done %d", 7), "100% done 7"},
        {"lone percent at end", FormatWithInt("%d items, 50%", 3), "3 items, 50%"},
        {"only a lone percent", FormatWithInt("%", 3), "%"},
        {"no items", FormatWithInt("a%%b", 3), "a%b"},
        {"unfinished item at end", FormatWithInt("x %5", 3), "x %5"},
        {"unfinished length at end", FormatWithInt("x %I6", 3), "x %I6"},
        {"triple percent", FormatWithInt("%%%d", 3), "%3"},
        {"positional after pair", FormatWithInt("%%1%", 3), "%1%"},
    });
}

// Only "%" flags width "." precision length letter is an item; everything else is text.
TEST(StrFormatTest, ItemsOutsideTheGrammarBecomeText)
{
    // A bad item loses its '%' and the rest becomes text: "%_" gives "_", "%*d" gives "*d", "%hhd"
    // gives "hhd". "%n" disappears together with its length and takes no argument. In "50% off",
    // "% o" is a space flag and the letter o, so 8 prints in octal as "10" and the result is
    // "5010ff".
    const str key("key");
    ExpectCases({
        {"stray underscore", FormatPattern("lev%d_%s%_%d", 3, key, 2), "lev3_key_2"},
        {"percent n writes nothing", FormatWithInt("a%nb%d", 5), "ab5"},
        {"percent n takes no argument", FormatWithTwoInts("%n%d %d", 1, 2), "1 2"},
        {"percent n with length", FormatWithInt("a%lln%d", 5), "a5"},
        {"star width", FormatWithInt("[%*d]", 5), "[*d]"},
        {"star precision", FormatWithStr("[%.*s]", str("abc")), "[.*s]"},
        {"width then star", FormatWithInt("[%5*d]", 5), "[5*d]"},
        {"double h", FormatWithInt("%hhd", 5), "hhd"},
        {"wide text marker", FormatWithStr("%ws", str("abc")), "ws"},
        {"unknown letter", FormatWithInt("%a %F %d", 5), "a F 5"},
        {"stray percent starts the next item", FormatWithInt("%-%d", 5), "-5"},
        {"broken I64", FormatWithInt("%I6d%d", 5), "I6d5"},
        {"space flag then letter", FormatWithInt("50% off", 8), "5010ff"},
    });
}

// The written length never reaches the C formatter; the type really passed decides it.
TEST(StrFormatTest, LengthFollowsTheArgumentType)
{
    // The passed type decides the width. 2^40 prints whole through "%d". "%hd" does not cut 70000.
    // An unsigned 0xFFFFFFFF through "%d" gives -1. A pointer through "%08x" keeps all twelve hex
    // digits, and "%p" prints plain hex. Length letters are ignored for floats. The two halfway
    // cases 2.25 at "%.1f" and 0.125 at "%.2f" both end on the even digit.
    const long big = 1L << 40;
    const void* address = reinterpret_cast<const void*>(static_cast<uintptr_t>(0x123456789abcULL));
    const void* small = reinterpret_cast<const void*>(static_cast<uintptr_t>(0x1234));
    ExpectCases({
        {"int with ll", FormatWithInt("%lld", -5), "-5"},
        {"int with I64", FormatWithInt("%I64d", 42), "42"},
        {"int with h", FormatWithInt("%hd", 70000), "70000"},
        {"long plain d", FormatPattern("%d", big), "1099511627776"},
        {"long with width", FormatPattern("%15d", big), "  1099511627776"},
        {"long long hex", FormatPattern("%x", -1LL), "ffffffffffffffff"},
        {"unsigned as d", FormatWithUInt("%d", 0xFFFFFFFFu), "-1"},
        {"unsigned long as u", FormatPattern("%u", 0xFFFFFFFFFFul), "1099511627775"},
        {"int as x", FormatWithInt("%x", -1), "ffffffff"},
        {"int as X with hash", FormatWithInt("%#X", 255), "0XFF"},
        {"int as o", FormatWithInt("%o", 8), "10"},
        {"hash on d is dropped", FormatWithInt("%#5d", 3), "    3"},
        {"mutex name, high address", FormatWithPointer("KelvaneMutex.%08x", address),
         "KelvaneMutex.123456789abc"},
        {"mutex name, low address", FormatWithPointer("KelvaneMutex.%08x", small), "KelvaneMutex.00001234"},
        {"p goes as hex", FormatWithPointer("%p", small), "1234"},
        {"L dropped for double", FormatWithTwoFloats("%Lf", 1.5f, 0.0f), "1.500000"},
        {"l dropped for double", FormatWithTwoFloats("%.1lf", 2.25f, 0.0f), "2.2"},
        {"two floats", FormatWithTwoFloats("%f,%f", 1.5f, -2.0f), "1.500000,-2.000000"},
        {"float precision", FormatWithTwoFloats("%.2f,%.2f", 0.125f, 3.0f), "0.12,3.00"},
    });
}

TEST(StrFormatTest, EachArgumentTypeConvertsForEachKindOfItem)
{
    // Starts with digits, so the numeric items read 42 and "%c" takes its first character.
    const str text("42abc");
    const void* address = reinterpret_cast<const void*>(static_cast<uintptr_t>(0xbeef));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An int through "%c" gives the UTF-8 text of that code point. Zero, negative numbers, 0xFFFE
    // and a long beyond the code-point range give nothing; 0x100000041 is not cut down to 0x41.
    // Floats convert to integers toward zero (-7.9 gives -7), stop at 2147483647 and turn NaN into
    // 0. Width and precision count characters, not bytes, so the two-byte é counts once. A pointer
    // prints as [beef] through "%s", as '#' through "%c", and as 48879 through the numeric items.
    ExpectCases({
        {"int as character", FormatWithInt("%c", 0x20AC), "\u20AC"},
        {"int 0 as character", FormatWithInt("[%c]", 0), "[]"},
        {"negative int as character", FormatWithInt("[%c]", -65), "[]"},
        {"refused code point", FormatWithInt("[%c]", 0xFFFE), "[]"},
        {"long beyond code points", FormatPattern("[%c]", 0x100000041L), "[]"},
        {"int as float", FormatWithInt("%.1f", 3), "3.0"},
        {"int as text", FormatWithInt("[%4s]", -12), "[ -12]"},
        {"unsigned as text", FormatWithUInt("%s", 7), "7"},
        {"unsigned as float", FormatWithUInt("%.0f", 0xFFFFFFFFu), "4294967295"},
        {"long as text", FormatPattern("%s", -(1L << 40)), "-1099511627776"},
        {"bool as character", FormatWithBool("%c%c", true), "TT"},
        {"bool as integer", FormatWithBool("%d", false), "0"},
        {"bool as float", FormatWithBool("%.1f", true), "1.0"},
        {"bool as text", FormatWithBool("%s/%s", false), "[false]/[false]"},
        {"float as character", FormatWithTwoFloats("%c", 65.9f, 0.0f), "A"},
        {"float as integer", FormatWithTwoFloats("%d", -7.9f, 0.0f), "-7"},
        {"huge float as integer", FormatWithTwoFloats("%d", 1e20f, 0.0f), "2147483647"},
        {"NaN as integer", FormatWithTwoFloats("%d", nan, 0.0f), "0"},
        {"float as text", FormatWithTwoFloats("%s", 0.5f, 0.0f), "0.500000"},
        {"str padded", FormatWithStr("[%5s]", str("ab")), "[   ab]"},
        {"str left-justified", FormatWithStr("[%-5s]", str("ab")), "[ab   ]"},
        {"str cut by precision", FormatWithStr("[%.2s]", str("abcd")), "[ab]"},
        {"str as character", FormatWithStr("%c", text), "4"},
        {"str as integer", FormatWithStr("%d", text), "42"},
        {"str as float", FormatWithStr("%.1f", str("2.5x")), "2.5"},
        {"empty str as character", FormatWithStr("[%c]", str()), "[]"},
        {"width counts characters", FormatWithStr("[%3s]", str("\u00E9")), "[  \u00E9]"},
        {"precision keeps characters whole", FormatWithStr("[%.1s]", str("\u00E9a")), "[\u00E9]"},
        {"C text", FormatWithCStr("<%s>", "x y"), "<x y>"},
        {"C text as character", FormatWithCStr("%c", "\u00E9t\u00E9"), "\u00E9"},
        {"C text as integer", FormatWithCStr("%d", " -12x"), "-12"},
        {"C text out of int range", FormatWithCStr("%d", "99999999999"), "2147483647"},
        {"C text as float", FormatWithCStr("%.2f", "1.25"), "1.25"},
        {"null C text", FormatWithCStr("<%s>", nullptr), "<>"},
        {"log prefix", FormatValues("%s: ", "Mon Jan  1 00:00:00 2024"), "Mon Jan  1 00:00:00 2024: "},
        {"null pointer as text", FormatWithPointer("%s", nullptr), "[null]"},
        {"pointer as text", FormatWithPointer("%s", address), "[beef]"},
        {"pointer as character", FormatWithPointer("%c", address), "#"},
        {"pointer as integer", FormatWithPointer("%d", address), "48879"},
        {"pointer as float", FormatWithPointer("%.0f", address), "48879"},
        {"positional int is text", FormatWithInt("%1%", 12), "12"},
    });
}

// Plain items are converted without the C formatter; the text must be the same.
TEST(StrFormatTest, PlainItemsMatchTheCFormatter)
{
    // The values cover both signed zeros, large and tiny exponents, the largest double and the
    // smallest subnormal, both infinities and NaN.
    const double doubles[] = {0.0,
                              -0.0,
                              1.0,
                              0.1,
                              123456.789,
                              1e-7,
                              1e21,
                              -3.5e300,
                              1.7976931348623157e308,
                              5e-324,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (double v : doubles)
    {
        for (const char* cPattern :
             {"%f", "%e", "%E", "%g", "%G", "%.2f", "%.0f", "%.0e", "%.10g", "%.0g", "%.3G", "%.17e"})
        {
            FormatCursor cursor;
            // Each pattern is parsed alone at offset 0, and FormatArg converts v with that item.
            // The assertion stops the test, because without a parsed item there is nothing to
            // compare.
            ASSERT_TRUE(FormatParseItem(cursor, cPattern, 0));
            EXPECT_EQ(CFormat(cPattern, v), std::string(FormatArg(cursor, v).CStr())) << cPattern << " " << v;
        }
    }
    const long longs[] = {0, 1, -1, 255, std::numeric_limits<long>::max(), std::numeric_limits<long>::min()};
    for (long v : longs)
    {
        // The reference needs 'l' because v is a long, while the pattern passed to FormatPattern
        // leaves the length off and lets the argument type decide it.
        EXPECT_EQ(CFormat("%ld", v), std::string(FormatPattern("%d", v).CStr())) << v;
        EXPECT_EQ(CFormat("%lo", v), std::string(FormatPattern("%o", v).CStr())) << v;
        EXPECT_EQ(CFormat("%lX", v), std::string(FormatPattern("%X", v).CStr())) << v;
        EXPECT_EQ(CFormat("%lu", v), std::string(FormatPattern("%u", v).CStr())) << v;
    }
    EXPECT_EQ(CFormat("%d", std::numeric_limits<int>::min()),
              std::string(FormatWithInt("%i", std::numeric_limits<int>::min()).CStr()));
}

TEST(StrFormatTest, WidthAndPrecisionAreBounded)
{
    // Widths are capped at kFormatMaxWidth, including a width past the int range. The precision
    // cap shows as "1." plus kFormatMaxWidth digits, hence the + 2.
    EXPECT_EQ(kFormatMaxWidth, FormatWithInt("%99999d", 1).ByteLength());
    EXPECT_EQ(kFormatMaxWidth, FormatWithInt("%2147483648d", 1).ByteLength());
    EXPECT_EQ(kFormatMaxWidth + 2, FormatWithInt("%.99999999999f", 1).ByteLength());
    // Longer than one formatter attempt and than the inline buffer.
    const str huge = FormatWithTwoFloats("%300.20f|%f", std::numeric_limits<float>::max(), 1.0f);
    EXPECT_EQ(CFormat("%300.20f", static_cast<double>(std::numeric_limits<float>::max())) + "|1.000000",
              std::string(huge.CStr()));
    const str long_text(std::string(1000, 'x').c_str());
    // 1000 + '|' + 'y' + '|' + 1000 gives 2003 bytes, all ASCII, so the byte count equals the
    // character count.
    const str joined = FormatWithStrings("%s|%2%|%1%", long_text, str("y"));
    EXPECT_EQ(2003, joined.ByteLength());
    EXPECT_EQ(2003, joined.Length());
}

TEST(StrFormatTest, CursorWalksItemsAndLiteralText)
{
    // Bytes 2–7 hold "%-5.2f", 10–12 hold "%3%", the pair sits at 14–15, 16–18 hold "%lx", and a
    // lone '%' ends the pattern.
    const char* pattern = "ab%-5.2fcd%3%e%%%lx%";
    FormatCursor cursor;
    struct Seen
    {
        int32_t start, end, position, kind, width, precision;
        char letter;
    };
    std::vector<Seen> seen;
    while (FormatNextSpec(cursor, pattern))
    {
        seen.push_back({cursor.start, cursor.end, cursor.position, cursor.item.kind, cursor.item.width,
                        cursor.item.precision, cursor.item.letter});
        // After each step, end is the item's last byte and start is the byte right after it.
        EXPECT_EQ(cursor.end + 1, cursor.start);
    }
    ASSERT_EQ(3u, seen.size());
    // start is reported after the step as the byte after the item.
    EXPECT_EQ(8, seen[0].start);
    EXPECT_EQ(7, seen[0].end);
    EXPECT_EQ(1, seen[0].position);
    EXPECT_EQ(kFormatFloat, seen[0].kind);
    EXPECT_EQ(5, seen[0].width);
    EXPECT_EQ(2, seen[0].precision);
    EXPECT_EQ(12, seen[1].end);
    EXPECT_EQ(3, seen[1].position);
    EXPECT_EQ(kFormatText, seen[1].kind);
    // The positional "%3%" did not use up a turn, so "%lx" is the second printf item.
    EXPECT_EQ(2, seen[2].position);
    EXPECT_EQ(kFormatInteger, seen[2].kind);
    EXPECT_EQ('x', seen[2].letter);
    EXPECT_EQ("abcde%%", std::string(cursor.output.Data(), cursor.output.Size()));

    FormatCursor parse;
    ASSERT_TRUE(FormatParseItem(parse, "x%%y%Lgz", 0));
    EXPECT_EQ(4, parse.start);
    EXPECT_EQ(6, parse.end);
    // FormatParseItem skips the leading pair, finds "%Lg" at bytes 4–6, and leaves position at -1.
    // The 'L' makes the kind a long float.
    EXPECT_EQ(-1, parse.position);
    EXPECT_EQ(kFormatLongFloat, parse.item.kind);
    // Neither "%_" nor the trailing lone '%' is an item, so this parse fails.
    EXPECT_FALSE(FormatParseItem(parse, "x%%y%_z%", 0));
}

TEST(StrFormatTest, CFormatterTakesFastAndLongPaths)
{
    const std::string filler(4094, 'a');
    struct Length
    {
        int bytes;
        const char* label;
    } lengths[] = {{4095, "fits the buffer"}, {4096, "one byte over"}, {10000, "far over"}};
    for (const Length& l : lengths)
    {
        // The tail fills the rest after the filler and the 'z'. It is empty for 4095 bytes, which
        // puts the three results on either side of the 4096 mark.
        const std::string tail(static_cast<size_t>(l.bytes) - filler.size() - 1, 'b');
        const str result = str::Format("%s%c%s", filler.c_str(), 'z', tail.c_str());
        EXPECT_EQ(l.bytes, result.ByteLength()) << l.label;
        EXPECT_EQ(l.bytes, result.Length()) << l.label;
        EXPECT_EQ(filler + "z" + tail, std::string(result.CStr())) << l.label;
    }
    EXPECT_EQ("7 x 1.5", std::string(str::Format("%d %s %.1f", 7, "x", 1.5).CStr()));
    EXPECT_EQ("", std::string(str::Format("%s", "").CStr()));
}

namespace
{

template <typename Code> constexpr bool kCodeFirstCompiles = requires(Code code)
{
    // True only when FormatDxError accepts the code as its first argument. The static_asserts
    // below require the code to come second, so swapped arguments fail to compile.
    FormatDxError(code, "text", "file.cpp", 1);
};
template <typename Code> constexpr bool kCodeSecondCompiles = requires(Code code)
{
    FormatDxError("text", code, "file.cpp", 1);
};

} // namespace

TEST(StrFormatTest, NamedHelpers)
{
    static_assert(!kCodeFirstCompiles<uint32_t>);
    static_assert(!kCodeFirstCompiles<int32_t>);
    static_assert(kCodeSecondCompiles<uint32_t>);
    ExpectCases({
        {"dx error", FormatDxError("D3DERR_INVALIDCALL: Invalid call", 0x8876086Cu, "device.cpp", 120),
         "DX Error: D3DERR_INVALIDCALL: Invalid call (0x8876086c), File device.cpp, Line 120"},
        {"hex id", FormatHexId(0x1a), "      1a"},
        {"hex id full", FormatHexId(0xdeadbeef), "deadbeef"},
        {"unsigned digits", FormatUnsignedD(4294967295u), "4294967295"},
        {"unsigned zero", FormatUnsignedD(0), "0"},
        {"two unsigned", FormatWithTwoUInts("%dx%d", 1024, 768), "1024x768"},
        {"file version", FormatWithFourUInts("%d.%d.%d.%d", 1, 2, 3, 4), "1.2.3.4"},
        {"dialog box mode", FormatWithBool("SetDialogBoxMode(%d) failed", true),
         "SetDialogBoxMode(1) failed"},
    });
    str target("old");
    // The Assign helpers replace the target's text: "old" is gone after the first call.
    AssignFormatWithInt(target, "%d texts", 2);
    EXPECT_EQ("2 texts", std::string(target.CStr()));
    AssignFormatString4(target, "%d%d%d%d", 1, 2, 3, 4);
    EXPECT_EQ("1234", std::string(target.CStr()));

    FormatCursor cursor;
    ASSERT_TRUE(FormatParseItem(cursor, "%04d", 0));
    // One parsed "%04d" item serves three argument types. The float 3.7 is cut to 3, the str "12"
    // is read as 12, and each is zero-padded to four places.
    EXPECT_EQ("0042", std::string(FormatIntArg(cursor, 42).CStr()));
    EXPECT_EQ("0003", std::string(FormatFloatArg(cursor, 3.7f).CStr()));
    EXPECT_EQ("0012", std::string(FormatStrArg(cursor, str("12")).CStr()));
}

TEST(StrFormatTest, EscapeAndUnescapePercent)
{
    // Pairs are collapsed from the left, so "%%%" becomes one '%' from the pair plus the lone '%'
    // kept as it is. EscapePercent doubles every '%'.
    ExpectCases({
        {"unescape pair", UnescapePercent(str("50%%")), "50%"},
        {"unescape every pair", UnescapePercent(str("100%% of %%d")), "100% of %d"},
        {"unescape three", UnescapePercent(str("%%%")), "%%"},
        {"unescape none", UnescapePercent(str("plain")), "plain"},
        {"unescape empty", UnescapePercent(str()), ""},
        {"escape", EscapePercent(str("50% of %d")), "50%% of %%d"},
        {"escape none", EscapePercent(str("plain")), "plain"},
        {"escape only percents", EscapePercent(str("%%")), "%%%%"},
        {"escape empty", EscapePercent(str()), ""},
    });
    // A message escaped for the formatter comes out unchanged.
    const str message("Loaded 100% of %s %d");
    // Once escaped, no '%' in the message starts an item, so the argument goes unused and the text
    // comes back unchanged.
    EXPECT_EQ(message, FormatWithInt(EscapePercent(message), 1));
    EXPECT_EQ(message, UnescapePercent(EscapePercent(message)));
}

// Patterns made of the grammar's own characters (as content could carry them) never reach the C
// formatter with an item that writes memory or reads past the arguments.
TEST(StrFormatTest, ArbitraryPatternsAreSafe)
{
    // '%' appears four times to make items more likely. The pick range ends before the terminating
    // NUL, which is why it stops at sizeof - 2.
    static const char kAlphabet[] = "%%%%-+ #0123456789.hlLI64cdieEfgGosuxXpn*_w";
    // A fixed seed gives the same 20000 patterns on every run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<size_t> pick(0, sizeof(kAlphabet) - 2);
    std::uniform_int_distribution<int> length(1, 24);
    const str text("t\u00E9xt");
    const void* address = &random;
    for (int round = 0; round < 20000; ++round)
    {
        std::string pattern;
        for (int i = length(random); i > 0; --i)
            pattern += kAlphabet[pick(random)];
        // The same random pattern, passed as C text and as str, must give equal results. The
        // arguments cover an int, a non-ASCII str, a double and a pointer.
        const str out = FormatPattern(pattern.c_str(), -7, text, 2.5, address);
        EXPECT_EQ(out.CStr(),
                  std::string(FormatPattern(str(pattern.c_str()), -7, text, 2.5, address).CStr()));
    }
}
