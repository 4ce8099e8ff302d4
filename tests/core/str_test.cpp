/*
 * Tests the UTF-8 helpers and the str class: encoding, decoding and counting of code points,
 * building and appending, editing by character index, the cached position that maps character
 * indices to bytes, searching and replacing, copy-on-write sharing across threads, comparison and
 * number parsing. Most tests run a table of cases in a loop. After each edit, ExpectCountsExact
 * recounts the bytes, so a cached length that drifts is caught at once. WalkChars and a plain
 * vector of code points serve as separate references that str's answers must match. The thread
 * tests rely on the namespace-scope initializer, which tags the main thread before gtest runs any
 * test.
 */
#include "core/str.h"
#include "core/thread_tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace KV50;

namespace
{

// The test program's main thread takes tag 0 as the engine's main thread does, so any worker
// started here gets a different tag.
const bool kMainThreadTagged = (AssignThreadTag(), true);

// Renders count bytes as upper-case hex pairs separated by spaces, so encoder output can be
// compared with the table strings. For example, bytes 0xC2 0x80 give "C2 80", and a count of 0
// gives the empty string that the tables use to mark a refused code point.
std::string Hex(const char* bytes, int count)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < count; ++i)
    {
        // The cast to unsigned char keeps bytes of 0x80 and above non-negative, so b >> 4 and b &
        // 15 always index 0..15 in digits.
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        // A separator goes before every byte except the first.
        if (i) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Every cached count must match a fresh look at the text.
void ExpectCountsExact(const str& s)
{
    // Length is the cached character count and Utf8CountChars recounts from the bytes; strlen does
    // the same check for the byte length. An edit that forgets to update either count fails here,
    // with the text printed.
    EXPECT_EQ(s.Length(), Utf8CountChars(s.CStr())) << s.CStr();
    EXPECT_EQ(s.ByteLength(), static_cast<int>(std::strlen(s.CStr()))) << s.CStr();
}

// The characters of a text as a walk from its start meets them (the rule every index follows).
std::vector<uint32_t> WalkChars(const char* text)
{
    // Each step decodes at p, then advances by the lead byte's sequence length but stops early at
    // the terminator. A sequence cut short at the end therefore counts as one character, and the
    // walk never reads past the string.
    std::vector<uint32_t> chars;
    for (const char* p = text; *p;)
    {
        chars.push_back(Utf8DecodeChar(p));
        int n = Utf8SequenceLength(static_cast<unsigned char>(*p));
        // k starts at 1, so every step advances at least one byte whatever length the lead byte
        // reports, and the loop always ends.
        int k = 1;
        while (k < n && p[k])
            ++k;
        p += k;
    }
    return chars;
}

// Builds the UTF-8 bytes of a list of code points. Utf8Encode returns the number of bytes written,
// and 0 for a refused value, so refused values add nothing to the result.
std::string Encode(const std::vector<uint32_t>& chars)
{
    std::string out;
    for (uint32_t c : chars)
    {
        // Four bytes hold the longest encoding in the table below.
        char bytes[4];
        out.append(bytes, static_cast<size_t>(Utf8Encode(c, bytes)));
    }
    return out;
}

// Five characters of one, two, three, four and one bytes, 11 bytes in all, so index tests cross
// every sequence length.
const char* const kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"
                           "b"; // a é € 𝄞 b

} // namespace

// ---------------------------------------------------------------------------------------------
// UTF-8
// ---------------------------------------------------------------------------------------------

TEST(Utf8Test, EncodesAtEveryLengthBoundaryAndRefusesNonCharacters)
{
    struct Case
    {
        uint32_t codePoint;
        const char* bytes; // "" = refused
        int length;        // Utf8EncodedLength
    };
    // Each boundary of the one- to four-byte ranges appears on both sides, together with the
    // values Utf8Encode refuses. Utf8EncodedLength still reports a length for refused values (3
    // for 0xFFFE, 4 for 0x110000), so it measures the range and does not say whether encoding
    // succeeds.
    const Case cases[] = {
        {0x41, "41", 1},
        {0x7F, "7F", 1},
        {0x80, "C2 80", 2},
        {0x7FF, "DF BF", 2},
        {0x800, "E0 A0 80", 3},
        {0xD800, "ED A0 80", 3}, // surrogates are encoded like any other value
        {0xFEFF, "", 3},
        {0xFFFD, "EF BF BD", 3},
        {0xFFFE, "", 3},
        {0xFFFF, "", 3},
        {0x10000, "F0 90 80 80", 4},
        {0x10FFFF, "F4 8F BF BF", 4},
        {0x110000, "", 4},
        {0xFFFFFFFF, "", 4},
    };
    for (const Case& c : cases)
    {
        char out[4] = {};
        int n = Utf8Encode(c.codePoint, out);
        EXPECT_EQ(c.bytes, Hex(out, n)) << std::hex << c.codePoint;
        EXPECT_EQ(c.length, Utf8EncodedLength(c.codePoint)) << std::hex << c.codePoint;
        // Only successful encodings are decoded back, and the round trip must return the same code
        // point, surrogate 0xD800 included.
        if (n > 0)
        {
            // Copying into a std::string puts a terminator right after the n encoded bytes, which
            // the decoder needs.
            std::string z(out, n);
            EXPECT_EQ(c.codePoint, Utf8DecodeChar(z.c_str())) << std::hex << c.codePoint;
        }
    }
}

TEST(Utf8Test, DecodesWithoutValidationAndMalformedSequencesGiveZero)
{
    struct Case
    {
        const char* text;
        uint32_t expected;
    };
    // Decoding trusts the lead byte. A stray continuation byte, a follower without its top bit, or
    // an early terminator gives 0, while overlong forms and surrogates decode to whatever their
    // bits give. For example, C1 BF gives (1 << 6) | 0x3F = 0x7F.
    const Case cases[] = {
        {"", 0},
        {"\x80", 0}, // stray continuation byte
        {"\xBF", 0},
        {"\xC3"
         "A",
         0},                // follower without its top bit
        {"\xE2\x82", 0},    // cut short by the terminator
        {"\xC0\x80", 0},    // overlong zero decodes as such
        {"\xC1\xBF", 0x7F}, // overlong forms are not rejected
        {"\xED\xA0\x80", 0xD800},
        {"\xF8\x88\x80\x80", 0x208000}, // 0xF8 counts as a four-byte lead
        {"\xC3\xA9", 0xE9},
        {"\xF0\x9D\x84\x9E", 0x1D11E},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Utf8DecodeChar(c.text)) << Hex(c.text, static_cast<int>(std::strlen(c.text)));
    // A null pointer decodes like an empty text.
    EXPECT_EQ(0u, Utf8DecodeChar(nullptr));
}

TEST(Utf8Test, CountsByLeadBytesAndStopsAtTheTerminator)
{
    struct Case
    {
        const char* text;
        int count;
    };
    // Counting steps over whole sequences by the lead's length without checking the followers. E0
    // 41 42 'c' counts 2: the lead swallows both letters and 'c' adds one. A stray continuation
    // byte counts as a character of its own, and a lead cut short by the terminator still counts
    // once.
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {kMixed, 5},
        {"\xE0", 1}, // lone lead at the end
        {"a\xE0", 2},
        {"\x80\x80", 2},
        {"\xE0\x41\x42"
         "c",
         2},
        {"\xF8\x80\x80\x80", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.count, Utf8CountChars(c.text)) << Hex(c.text, static_cast<int>(std::strlen(c.text)));
    EXPECT_EQ(0, Utf8CountChars(nullptr));
}

// ---------------------------------------------------------------------------------------------
// Construction, empty strings, appending
// ---------------------------------------------------------------------------------------------

TEST(StrTest, BothEmptyKindsBehaveAlike)
{
    // Three ways of making an empty string, all of which must give the same answers below.
    const str none;
    const str empty("");
    const str fromNull(static_cast<const char*>(nullptr));
    for (const str* s : {&none, &empty, &fromNull})
    {
        EXPECT_EQ(0, s->Length());
        EXPECT_EQ(0, s->ByteLength());
        EXPECT_STREQ("", s->CStr());
        EXPECT_TRUE(s->IsAscii());
        EXPECT_EQ(0u, s->CharAt(0));
        EXPECT_EQ(-1, s->Find("a"));
        // An empty needle in an empty text gives -1, although FindHonoursEveryFlag shows an empty
        // needle in "abc" matching at 0.
        EXPECT_EQ(-1, s->Find(""));
        EXPECT_EQ(-1, s->FindChar('a'));
        EXPECT_TRUE(s->Mid(0).IsEmpty());
        EXPECT_EQ(0, s->ToInt());
    }
    EXPECT_TRUE(none == empty);
    EXPECT_TRUE(empty == fromNull);
    // Neither empty string orders before the other, so a std::set would treat them as one key.
    EXPECT_FALSE(none < empty);
    EXPECT_FALSE(empty < none);
    EXPECT_EQ(0, none.Compare(empty));
    EXPECT_FALSE(StrDiffers(none, empty));
}

TEST(StrTest, FromCodePointMakesOneCharacterOrNothing)
{
    struct Case
    {
        uint32_t codePoint;
        int bytes; // 0 = empty string
    };
    // Zero gives an empty string, as do the values Utf8Encode refuses. The byte counts follow the
    // encoding table.
    const Case cases[] = {{'a', 1},    {0x7FF, 2},  {0x800, 3},    {0x10000, 4}, {0xFEFF, 0},
                          {0xFFFE, 0}, {0xFFFF, 0}, {0x110000, 0}, {0, 0}};
    for (const Case& c : cases)
    {
        str s = str::FromCodePoint(c.codePoint);
        EXPECT_EQ(c.bytes, s.ByteLength()) << std::hex << c.codePoint;
        EXPECT_EQ(c.bytes ? 1 : 0, s.Length()) << std::hex << c.codePoint;
        if (c.bytes)
        {
            EXPECT_EQ(c.codePoint, s.CharAt(0));
        }
        ExpectCountsExact(s);
    }
}

TEST(StrTest, FromCharsCopiesExactlyTheGivenBytes)
{
    // FromChars takes a byte count, not a character count. A null pointer or a negative count
    // gives an empty string.
    str s = str::FromChars("hello", 3);
    EXPECT_STREQ("hel", s.CStr());
    EXPECT_EQ(3, s.Length());
    EXPECT_TRUE(str::FromChars(nullptr, 4).IsEmpty());
    EXPECT_TRUE(str::FromChars("abc", -1).IsEmpty());
    // Only the first two bytes are kept, which is the whole two-byte sequence, so the result is
    // one character and the 'x' is dropped.
    s.AssignBytes("\xC3\xA9x", 2);
    EXPECT_EQ(1, s.Length());
    s.AssignChars("xyz");
    EXPECT_STREQ("xyz", s.CStr());
}

TEST(StrTest, ConcatenationKeepsCountsExact)
{
    str a("ab");
    str b("\xE2\x82\xAC");
    EXPECT_STREQ("ab\xE2\x82\xAC", (a + b).CStr());
    EXPECT_EQ(3, (a + b).Length());
    EXPECT_STREQ("ab", (a + str()).CStr());
    EXPECT_STREQ("ab", (str() + a).CStr());
    EXPECT_TRUE((str() + str()).IsEmpty());

    str s;
    s += a;
    s += str();
    s += b;
    // Appending a string to itself must read the source correctly while that same buffer grows. 3
    // characters doubled give 6.
    s += s; // appending itself
    EXPECT_STREQ("ab\xE2\x82\xAC"
                 "ab\xE2\x82\xAC",
                 s.CStr());
    EXPECT_EQ(6, s.Length());
    ExpectCountsExact(s);

    // AppendChars also counts in bytes, so only "xy" is appended.
    s.AppendChars("xyz", 2);
    EXPECT_STREQ("ab\xE2\x82\xAC"
                 "ab\xE2\x82\xAC"
                 "xy",
                 s.CStr());

    // A counted text whose tail is a cut-short sequence swallows what follows it.
    str broken("\xE0");
    str tail("\x80\x80");
    str letters("AB");
    ASSERT_EQ(1, broken.Length());
    ASSERT_EQ(2, tail.Length());
    ASSERT_EQ(2, letters.Length());
    // E0 is a three-byte lead, so joined with 80 80 it forms a single sequence. The known counts 1
    // and 2 must not simply be added; the result is 1.
    str joined = broken + tail;
    EXPECT_EQ(1, joined.Length());
    // E0 followed by 'A' and 'B' is also one sequence, because counting ignores the followers' top
    // bits. So 1 + 2 again gives 1, matching a fresh count.
    broken += letters;
    EXPECT_EQ(1, broken.Length());
    ExpectCountsExact(broken);
}

TEST(StrTest, AppendCharRefusesZeroAndNonCharacters)
{
    str s("abc");
    // Zero, the non-character 0xFFFE and values above 0x10FFFF are ignored, leaving both the bytes
    // and the count as they were.
    s.AppendChar(0xFFFE);
    s.AppendChar(0);
    s.AppendChar(0x110000);
    EXPECT_STREQ("abc", s.CStr());
    EXPECT_EQ(3, s.Length());
    s.AppendChar(0x20AC);
    s.AppendChar(0x1D11E);
    EXPECT_EQ(5, s.Length());
    EXPECT_EQ(0x1D11Eu, s.CharAt(4));
    ExpectCountsExact(s);

    str grown;
    // Alternating 'x' (1 byte) and 0xE9 (2 bytes) 100 times gives 50 + 100 = 150 bytes in 100
    // characters.
    for (int i = 0; i < 100; ++i)
        grown.AppendChar(i % 2 ? 0xE9 : 'x');
    EXPECT_EQ(100, grown.Length());
    EXPECT_EQ(150, grown.ByteLength());
    ExpectCountsExact(grown);

    const str base("ab");
    // PlusChar returns a new string and leaves the receiver unchanged.
    str plus = base.PlusChar('c');
    EXPECT_STREQ("ab", base.CStr());
    EXPECT_STREQ("abc", plus.CStr());
}

TEST(StrTest, IsAsciiLooksAtEveryByte)
{
    EXPECT_TRUE(str("plain text 123").IsAscii());
    EXPECT_FALSE(str("caf\xC3\xA9").IsAscii());
    // A single byte of 0x80 or above, even a lone one, makes IsAscii false.
    EXPECT_FALSE(str("\x80").IsAscii());
}

// ---------------------------------------------------------------------------------------------
// Editing by character index
// ---------------------------------------------------------------------------------------------

TEST(StrTest, MidTakesCharactersAndReturnsEmptyOutOfRange)
{
    struct Case
    {
        const char* text;
        int index;
        int count;
        const char* expected;
    };
    // A negative index counts from the end (-2 in "abcde" is 'd'). An index past the end gives an
    // empty result, but one far below the start clamps to 0 (-100 with count 2 gives "ab"). Count
    // -1 means to the end, any other negative count gives empty, and INT_MAX must not overflow
    // index + count.
    const Case cases[] = {
        {"abcde", 2, -1, "cde"},
        {"abcde", 5, 1, ""},
        {"abcde", -2, 1, "d"},
        {"abcde", 0, 0, ""},
        {"abcde", 1, -2, ""},
        {"abcde", 3, 100, "de"},
        {"abcde", 3, INT_MAX, "de"},
        {"abcde", -100, 2, "ab"},
        {"abcde", 0, -1, "abcde"},
        {kMixed, 1, 3, "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"},
        {kMixed, -2, -1,
         "\xF0\x9D\x84\x9E"
         "b"},
        {"", 0, -1, ""},
    };
    for (const Case& c : cases)
    {
        // Each piece is recounted as well, so Mid must set exact counts on its result.
        str m = str(c.text).Mid(c.index, c.count);
        EXPECT_STREQ(c.expected, m.CStr()) << c.text << " Mid(" << c.index << ", " << c.count << ")";
        ExpectCountsExact(m);
    }
}

TEST(StrTest, EraseRemovesCharactersAndIgnoresOutOfRange)
{
    struct Case
    {
        const char* text;
        int index;
        int count;
        const char* expected;
    };
    // Unlike Mid, Erase ignores an index below -length instead of clamping it (-10 leaves
    // "abcde"). Count -1 erases to the end, and an index at or past the end erases nothing.
    const Case cases[] = {
        {"abcde", 1, -1, "a"},
        {"abcde", -1, 1, "abcd"},
        {"abcde", 1, 2, "ade"},
        {"abcde", 5, 1, "abcde"},
        {"abcde", 0, 0, "abcde"},
        {"abcde", 3, 100, "abc"},
        {"abcde", 3, INT_MAX, "abc"},
        {"abcde", -10, 1, "abcde"},
        {"abcde", 0, 5, ""},
        {kMixed, 1, 2,
         "a\xF0\x9D\x84\x9E"
         "b"},
        {kMixed, -2, 1,
         "a\xC3\xA9\xE2\x82\xAC"
         "b"},
        {"", 0, 1, ""},
    };
    for (const Case& c : cases)
    {
        str s(c.text);
        s.Erase(c.index, c.count);
        EXPECT_STREQ(c.expected, s.CStr()) << c.text << " Erase(" << c.index << ", " << c.count << ")";
        ExpectCountsExact(s);
    }
}

TEST(StrTest, InsertPlacesTextBeforeTheCharacter)
{
    struct Case
    {
        const char* text;
        int index;
        const char* insert;
        const char* expected;
    };
    // Insert clamps in both directions: an index past the end appends and one below -length
    // prepends. -1 inserts before the last character, so "abc" becomes "abXc".
    const Case cases[] = {
        {"abc", 1, "XY", "aXYbc"},
        {"abc", 0, "X", "Xabc"},
        {"abc", 3, "X", "abcX"},
        {"abc", 10, "X", "abcX"},
        {"abc", -1, "X", "abXc"},
        {"abc", -10, "X", "Xabc"},
        {"abc", 1, "", "abc"},
        {"", 0, "\xC3\xA9", "\xC3\xA9"},
        {"a\xE2\x82\xAC"
         "b",
         2, "\xF0\x9D\x84\x9E",
         "a\xE2\x82\xAC\xF0\x9D\x84\x9E"
         "b"},
    };
    for (const Case& c : cases)
    {
        str s(c.text);
        s.Insert(c.index, c.insert);
        EXPECT_STREQ(c.expected, s.CStr()) << c.text << " Insert(" << c.index << ", " << c.insert << ")";
        ExpectCountsExact(s);
    }

    str none;
    // A default-built str accepts an insert at any index; 5 clamps to the end, which is also the
    // start.
    none.Insert(5, "x");
    EXPECT_STREQ("x", none.CStr());

    // The inserted text's count is still unknown, the receiver's is known.
    str counted("abcdef");
    ASSERT_EQ(6, counted.Length());
    // Six known characters plus two counted from the inserted bytes give 8, so the cached count
    // must take in the inserted text's characters.
    counted.Insert(3, str("\xC3\xA9\xC3\xA9"));
    EXPECT_EQ(8, counted.Length());

    str self("ab");
    // Inserting a string into itself at 1 places a copy of "ab" between 'a' and 'b'.
    self.Insert(1, self);
    EXPECT_STREQ("aabb", self.CStr());
}

TEST(StrTest, SetCharAtReplacesTruncatesOrAppends)
{
    struct Case
    {
        const char* text;
        int index;
        uint32_t codePoint;
        const char* expected;
    };
    // A zero code point truncates at the index and a refused value changes nothing. An index equal
    // to the length appends, one beyond it does nothing, and a negative index counts from the end.
    // Replacing a three-byte character with a one- or four-byte one shifts the tail.
    const Case cases[] = {
        {"abc", 1, 0x20AC,
         "a\xE2\x82\xAC"
         "c"},
        {"abc", 1, 0xFFFF, "abc"},
        {"abc", 1, 0x110000, "abc"},
        {"abc", 1, 0, "a"},
        {"abc", 5, 0, "abc"},
        {"abc", 3, 'd', "abcd"},
        {"abc", 4, 'd', "abc"},
        {"abc", -1, 'Z', "abZ"},
        {"a\xE2\x82\xAC"
         "c",
         1, 'b', "abc"},
        {"a\xE2\x82\xAC"
         "c",
         1, 0x1D11E,
         "a\xF0\x9D\x84\x9E"
         "c"},
        {"", 0, 'x', "x"},
    };
    for (const Case& c : cases)
    {
        str s(c.text);
        s.SetCharAt(c.index, c.codePoint);
        EXPECT_STREQ(c.expected, s.CStr())
            << c.text << " SetCharAt(" << c.index << ", " << c.codePoint << ")";
        ExpectCountsExact(s);
    }

    // Growing many times in the middle keeps the rest intact.
    str s("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    // Replacing every even index of 40 'x' characters with a four-byte character grows the middle
    // twenty times. The length read by the loop stays 40.
    for (int i = 0; i < s.Length(); i += 2)
        s.SetCharAt(i, 0x1D11E);
    for (int i = 0; i < s.Length(); ++i)
        EXPECT_EQ(i % 2 ? uint32_t('x') : 0x1D11Eu, s.CharAt(i)) << i;
    ExpectCountsExact(s);
}

TEST(StrTest, ToLowerFoldsOnlyAsciiLetters)
{
    str s("ABC \xC3\x89z[@]");
    // Only A-Z change: the two-byte capital stays, and '[', '@' and ']', which sit just outside
    // A-Z, are left alone. The 9 characters are 3 + 1 + 1 + 1 + 3.
    s.ToLower();
    EXPECT_STREQ("abc \xC3\x89z[@]", s.CStr());
    EXPECT_EQ(9, s.Length());
}

// ---------------------------------------------------------------------------------------------
// Position cache
// ---------------------------------------------------------------------------------------------

TEST(StrTest, CharAtAgreesWithAForwardWalkInAnyAccessOrder)
{
    // Well-formed and malformed texts: the cache must give the same answer whichever index was
    // asked before.
    const char* texts[] = {
        "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"
        "bcd\xC3\xA9\xC3\xA9xyz\xE2\x82\xAC",
        "a\xE0\x41\x42"
        "c\x80"
        "d\xC3\xA9\xF0\x9D"
        "e\x80\x80"
        "f",
    };
    for (const char* text : texts)
    {
        // The expected values come from WalkChars, not from a hand-written list, so the malformed
        // text is judged by the same walking rule that indexing follows.
        const std::vector<uint32_t> expected = WalkChars(text);
        const int n = static_cast<int>(expected.size());
        str s(text);
        ASSERT_EQ(n, s.Length());
        // The reads go backward, then forward, then with a stride of 7 modulo n that jumps both
        // ways. Whatever position an earlier read cached, each index must give the answer a fresh
        // walk gives.
        for (int i = n - 1; i >= 0; --i)
            EXPECT_EQ(expected[i], s.CharAt(i)) << "backward " << i;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(expected[i], s.CharAt(i)) << "forward " << i;
        for (int step = 0; step < 3 * n; ++step)
        {
            int i = (step * 7 + 3) % n;
            EXPECT_EQ(expected[i], s.CharAt(i)) << "scattered " << i;
        }
        // -1 reads the last character, and an index equal to the length reads 0.
        EXPECT_EQ(expected[n - 1], s.CharAt(-1));
        EXPECT_EQ(0u, s.CharAt(n));
    }
}

TEST(StrTest, EditsBeforeTheCachedPositionForgetIt)
{
    // Each edit follows a read that leaves the cache beyond the edit, in a buffer with room to edit
    // in place; afterwards every character must read as a walk from the start finds it, in either
    // order.
    struct Case
    {
        const char* name;
        const char* text;
        int readAt;
        void (*edit)(str&);
        const char* expected;
    };
    const Case cases[] = {
        {"Erase(0, 1)", "a\xC3\xA9xyz", 1, [](str& s) { s.Erase(0, 1); }, "\xC3\xA9xyz"},
        {"Erase(0, -1), append", "abcd", 3,
         [](str& s)
         {
             // Erasing everything and then appending must not reuse a position cached at index 3
             // of the old text.
             s.Erase(0, -1);
             s += "\xC3\xA9\xE2\x82\xACx";
         },
         "\xC3\xA9\xE2\x82\xACx"},
        {"Erase(1, 1)", "a\xC3\xA9xyz", 3, [](str& s) { s.Erase(1, 1); }, "axyz"},
        {"SetCharAt(0) longer", "abcd", 2, [](str& s) { s.SetCharAt(0, 0x20AC); },
         "\xE2\x82\xAC"
         "bcd"},
        {"SetCharAt(0) shorter",
         "\xE2\x82\xAC"
         "bcd",
         2, [](str& s) { s.SetCharAt(0, 'x'); }, "xbcd"},
        {"SetCharAt(0, 0), append", "abcd", 3,
         [](str& s)
         {
             s.SetCharAt(0, 0);
             s += "\xC3\xA9\xE2\x82\xACx";
         },
         "\xC3\xA9\xE2\x82\xACx"},
        {"Insert(1)", "abcd", 3, [](str& s) { s.Insert(1, "\xF0\x9D\x84\x9E"); },
         "a\xF0\x9D\x84\x9E"
         "bcd"},
        {"Replace backwards down to 0",
         "\xE2\x82\xAC"
         "ab\xE2\x82\xAC",
         3, [](str& s) { s.Replace("\xE2\x82\xAC", "x", kFindBackward | kFindReplaceAll); }, "xabx"},
        // A sequence cut short by the end takes in what is appended: the end moves.
        {"append to a cut sequence", "a\xE2", -1,
         [](str& s)
         {
             // The appended 82 AC completes the E2 left at the end, so the count stays 2 ("a" plus
             // the euro sign) until 'x' makes it 3. The end position cached by ByteOffset must not
             // survive this.
             s += str("\x82\xAC");
             s.AppendChar('x');
         },
         "a\xE2\x82\xAC"
         "x"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each call builds the string from scratch, so the forward and backward checks each start
        // from the cache state the edit left, not from one the other loop created.
        auto edited = [&c]
        {
            str s(c.text);
            s.Reserve(64);
            // A negative readAt moves the cache to the end through ByteOffset(Length()) instead of
            // reading a character.
            if (c.readAt < 0)
                s.ByteOffset(s.Length());
            else
                s.CharAt(c.readAt);
            c.edit(s);
            return s;
        };
        const std::vector<uint32_t> expected = WalkChars(c.expected);
        const int n = static_cast<int>(expected.size());
        const str forward = edited();
        ASSERT_STREQ(c.expected, forward.CStr());
        ASSERT_EQ(n, forward.Length());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(expected[i], forward.CharAt(i)) << "forward " << i;
        const str backward = edited();
        for (int i = n - 1; i >= 0; --i)
            EXPECT_EQ(expected[i], backward.CharAt(i)) << "backward " << i;
    }
}

TEST(StrTest, RandomEditsAgreeWithAListOfCodePoints)
{
    // Thousands of short random edit sequences, each checked after every step against a plain list
    // of code points. Reads between the edits leave the position cache at random places.
    const uint32_t pool[] = {'a',   'b',    'B',    'z',     0xE9,    0x7FF,
                             0x800, 0x20AC, 0xFFFD, 0x10000, 0x1D11E, 0x10FFFF};
    // A fixed seed makes every run the same, so a failing history can be replayed.
    std::mt19937 random(20240611);
    // below(n) gives 0..n-1, or 0 when n is not positive, so an empty model never takes a modulo
    // by zero.
    auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(n)); };
    // between includes both low and high.
    auto between = [&](int low, int high) { return low + below(high - low + 1); };
    auto anyChar = [&] { return pool[below(std::size(pool))]; };
    auto anyText = [&](int most)
    {
        std::vector<uint32_t> text(static_cast<size_t>(below(most + 1)));
        for (uint32_t& c : text)
            c = anyChar();
        return text;
    };
    // Searches the code-point list directly. Forward search goes from start while the needle still
    // fits; backward goes from start down to 0, and the i + m <= n test rejects a backward start
    // too close to the end.
    auto find =
        [](const std::vector<uint32_t>& in, const std::vector<uint32_t>& what, int start, bool backward)
    {
        const int n = static_cast<int>(in.size());
        const int m = static_cast<int>(what.size());
        for (int i = start; backward ? i >= 0 : i <= n - m; i += backward ? -1 : 1)
            if (i + m <= n && std::equal(what.begin(), what.end(), in.begin() + i)) return i;
        return -1;
    };

    for (int sequence = 0; sequence < 4000; ++sequence)
    {
        std::vector<uint32_t> model = anyText(6);
        // An empty model starts either as a default str or as one built from "", because the two
        // kinds of empty string must behave alike.
        str s = model.empty() && below(2) ? str() : str(Encode(model).c_str());
        // copy shares s's text until one of them is edited. copyModel is the copy's expected
        // content, checked after every step, so an edit that leaks into the other copy is caught.
        std::vector<uint32_t> copyModel = model;
        str copy = s;
        std::string history = "start \"" + Encode(model) + "\"";
        for (int step = 0; step < 12; ++step)
        {
            const int length = static_cast<int>(model.size());
            // Indices range one beyond each end, from -length-1 to length+1, so the clamping and
            // out-of-range paths are hit. normal is the index with negatives taken from the end
            // and floored at 0.
            const int index = between(-length - 1, length + 1);
            const int normal = index < 0 ? std::max(0, index + length) : index;
            switch (below(7))
            {
            case 0:
            {
                // Mostly pool characters, sometimes 0 or 0xFFFF. AppendChar refuses both, so the
                // model stays as it is.
                const uint32_t c = below(8) ? anyChar() : (below(2) ? 0u : 0xFFFFu);
                history += "; AppendChar " + std::to_string(c);
                s.AppendChar(c);
                if (c != 0 && c != 0xFFFF) model.push_back(c);
                break;
            }
            case 1:
            {
                const uint32_t c = below(6) ? anyChar() : (below(2) ? 0u : 0xFFFFu);
                history += "; SetCharAt " + std::to_string(index) + " " + std::to_string(c);
                s.SetCharAt(index, c);
                // Mirrors SetCharAt: 0 truncates at an index inside the text, a good character at
                // index == length appends, one inside replaces, and 0xFFFF or an index beyond the
                // end changes nothing.
                if (c == 0 && normal < length)
                    model.resize(static_cast<size_t>(normal));
                else if (c != 0 && c != 0xFFFF && normal == length)
                    model.push_back(c);
                else if (c != 0 && c != 0xFFFF && normal < length)
                    model[static_cast<size_t>(normal)] = c;
                break;
            }
            case 2:
            {
                const int count = between(-1, length + 1);
                history += "; Erase " + std::to_string(index) + " " + std::to_string(count);
                s.Erase(index, count);
                // Erase adds length to a negative index but does not clamp it. An index still
                // outside the text, or a count of 0, erases nothing, and count -1 erases to the
                // end.
                const int at = index < 0 ? index + length : index;
                if (at >= 0 && at < length && count != 0)
                {
                    const int end = count < 0 ? length : std::min(length, at + count);
                    model.erase(model.begin() + at, model.begin() + end);
                }
                break;
            }
            case 3:
            {
                const std::vector<uint32_t> text = anyText(3);
                history += "; Insert " + std::to_string(index) + " \"" + Encode(text) + "\"";
                s.Insert(index, str(Encode(text).c_str()));
                // Insert clamps at both ends; normal is already floored at 0, so it only needs
                // capping at length.
                model.insert(model.begin() + std::min(normal, length), text.begin(), text.end());
                break;
            }
            case 4:
            {
                // What is replaced is often in the text; the replacement may be longer or shorter.
                std::vector<uint32_t> from = anyText(2);
                // Two times in three, a nonempty random needle is replaced by one or two
                // characters taken from the model, so matches are frequent.
                if (!from.empty() && length > 0 && below(3))
                {
                    const int at = below(length);
                    from.assign(model.begin() + at, model.begin() + std::min(length, at + between(1, 2)));
                }
                // The needle is never empty, so each model match removes at least one character.
                if (from.empty()) from.push_back(anyChar());
                const std::vector<uint32_t> to = anyText(3);
                const bool backward = below(2);
                const bool all = below(2);
                history += std::string("; Replace") + (backward ? " backward" : "") + (all ? " all" : "") +
                           " \"" + Encode(from) + "\" \"" + Encode(to) + "\"";
                TStringFindFlags flags = backward ? kFindBackward : kFindDefault;
                if (all) flags |= kFindReplaceAll;
                s.Replace(str(Encode(from).c_str()), str(Encode(to).c_str()), flags);
                // Forward search resumes after the inserted text, so a replacement is never
                // searched again ("ab" to "abab" stays finite). Backward search resumes one before
                // the match and stops after a match at 0.
                int start = backward ? static_cast<int>(model.size()) - 1 : 0;
                for (int at; (at = find(model, from, start, backward)) >= 0;)
                {
                    model.erase(model.begin() + at, model.begin() + at + static_cast<int>(from.size()));
                    model.insert(model.begin() + at, to.begin(), to.end());
                    if (!all || (backward && at == 0)) break;
                    start = backward ? at - 1 : at + static_cast<int>(to.size());
                }
                break;
            }
            case 5:
            {
                const std::vector<uint32_t> text = anyText(3);
                history += "; += \"" + Encode(text) + "\"";
                s += str(Encode(text).c_str());
                model.insert(model.end(), text.begin(), text.end());
                break;
            }
            // below(7) reaches here only with 6. This case makes copy share s's text again before
            // later edits.
            default:
                history += "; copy";
                copy = s;
                copyModel = model;
                break;
            }

            // ASSERT stops the sequence at the first mismatch of bytes, count or copy, and the
            // message carries the whole operation history.
            ASSERT_EQ(Encode(model), s.CStr()) << history;
            ASSERT_EQ(static_cast<int>(model.size()), s.Length()) << history;
            ASSERT_EQ(Encode(copyModel), copy.CStr()) << history;
            const int size = static_cast<int>(model.size());
            // Three random reads move the position cache to random places, which the next edit
            // must cope with.
            for (int read = 0; read < 3 && size > 0; ++read)
            {
                const int at = below(size);
                ASSERT_EQ(model[static_cast<size_t>(at)], s.CharAt(at)) << history << "; CharAt " << at;
            }
            if (size > 0)
            {
                const int at = below(size);
                const int count = between(-1, size);
                // Count -1 takes everything to the end; otherwise at + count is capped at size, as
                // Mid does.
                const auto end = count < 0 ? model.end() : model.begin() + std::min(size, at + count);
                ASSERT_EQ(Encode(std::vector<uint32_t>(model.begin() + at, end)), s.Mid(at, count).CStr())
                    << history << "; Mid " << at << " " << count;
                const uint32_t sought = model[static_cast<size_t>(below(size))];
                const int from = below(size);
                const bool backward = below(2);
                // FindChar must agree with the model search for one character, from a random start
                // in either direction.
                const int expected = find(model, {sought}, from, backward);
                EXPECT_EQ(expected, s.FindChar(sought, backward ? kFindBackward : kFindDefault, from))
                    << history << "; FindChar " << sought << " from " << from;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Searching
// ---------------------------------------------------------------------------------------------

TEST(StrTest, SwappedFindArgumentsDoNotCompile)
{
    // The requires-expression confirms that Find accepts the needle, then the flags, then the
    // start.
    constexpr bool rightOrder = requires(const str& s)
    {
        s.Find(str("x"), kFindBackward, 3);
    };
    static_assert(rightOrder);
}

// Inside a template, an invalid call only makes the constant false instead of breaking the build.
// Both asserts below require false, so an int cannot be passed where the flags belong.
template <typename S> constexpr bool kIndexWhereFlagsBelongCompiles = requires(const S& s)
{
    s.Find(S("x"), 3, kFindBackward);
};
template <typename S> constexpr bool kIndexWhereCharFlagsBelongCompiles = requires(const S& s)
{
    s.FindChar('x', 0, 4);
};
static_assert(!kIndexWhereFlagsBelongCompiles<str>);
static_assert(!kIndexWhereCharFlagsBelongCompiles<str>);

TEST(StrTest, FindCharHonoursEveryFlag)
{
    struct Case
    {
        const char* text;
        uint32_t codePoint;
        TStringFindFlags flags;
        int start;
        int expected;
    };
    // kFindNoCase folds ASCII only, kFindBackward searches from the end, kFindAfterMatch returns
    // the index just past the match, and kFindAnchored accepts a match only at start. A negative
    // start counts from the end. A start at the length finds nothing going forward, but a start
    // beyond it going backward clamps to the last character.
    const Case cases[] = {
        {"XAY", 'a', kFindNoCase, kDefaultStart, 1},
        {"XAY", 'a', kFindDefault, kDefaultStart, -1},
        {"x\xC3\x89y", 0xE9, kFindNoCase, kDefaultStart, -1}, // É is not folded to é
        {"abcb", 'b', kFindDefault, kDefaultStart, 1},
        {"abcb", 'b', kFindBackward, kDefaultStart, 3},
        {"abcb", 'b', kFindAfterMatch, kDefaultStart, 2},
        {"abcb", 'b', kFindAnchored, 0, -1},
        {"abcb", 'b', kFindAnchored, 1, 1},
        {"abcb", 'b', kFindBackward | kFindAnchored, 2, -1},
        {"abcb", 'b', kFindDefault, 2, 3},
        {"abcb", 'b', kFindBackward, 2, 1},
        {"abcb", 'b', kFindDefault, -1, 3},
        {"abcb", 'b', kFindDefault, 4, -1},
        {"abcb", 'b', kFindBackward, 10, 3},
        {"abcb", 'B', kFindNoCase | kFindBackward | kFindAfterMatch, kDefaultStart, 4},
        {"a\xE2\x82\xAC"
         "b\xE2\x82\xAC",
         0x20AC, kFindBackward, kDefaultStart, 3},
        {"a\x80"
         "b",
         'b', kFindDefault, kDefaultStart, -1},             // a malformed character ends the search
        {"x\xC1\x81", 'A', kFindDefault, kDefaultStart, 1}, // an overlong form decodes like any other
        {"x\xEF\xBF\xBF", 0xFFFF, kFindDefault, kDefaultStart, 1},
        {"", 'a', kFindDefault, kDefaultStart, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, str(c.text).FindChar(c.codePoint, c.flags, c.start))
            << c.text << " FindChar(" << c.codePoint << ", " << c.flags.Bits() << ", " << c.start << ")";
}

TEST(StrTest, FindHonoursEveryFlag)
{
    struct Case
    {
        const char* text;
        const char* sought;
        TStringFindFlags flags;
        int start;
        int expected;
    };
    const char* repeated = "a\xC3\xA9"
                           "b\xE2\x82\xAC"
                           "a\xC3\xA9"
                           "b"; // aéb€aéb
    // Indices are character indices: in aéb€aéb the needle "éb" sits at 1 and 5, and a backward
    // search from 4 finds 1. An empty needle matches at 0 going forward and at the last index, 2,
    // going backward. kFindAfterMatch adds the needle's length, so "bc" in "abc" gives 1 + 2 = 3.
    const Case cases[] = {
        {"abcb", "b", kFindDefault, kDefaultStart, 1},
        {"abcb", "b", kFindBackward, kDefaultStart, 3},
        {"abcb", "b", kFindAfterMatch, kDefaultStart, 2},
        {"abcb", "b", kFindAnchored, 0, -1},
        {"abcb", "cb", kFindAnchored, 2, 2},
        {"Hello World", "WORLD", kFindNoCase, kDefaultStart, 6},
        {"Hello World", "WORLD", kFindDefault, kDefaultStart, -1},
        {repeated,
         "\xC3\xA9"
         "b",
         kFindDefault, 2, 5},
        {repeated,
         "\xC3\xA9"
         "b",
         kFindBackward, kDefaultStart, 5},
        {repeated,
         "\xC3\xA9"
         "b",
         kFindBackward, 4, 1},
        {repeated,
         "\xC3\xA9"
         "B",
         kFindNoCase, kDefaultStart, 1},
        {"\xC3\x80"
         "B",
         "\xC3\xA0"
         "b",
         kFindNoCase, kDefaultStart, -1}, // À and à stay apart
        {"abc", "", kFindDefault, kDefaultStart, 0},
        {"abc", "", kFindBackward, kDefaultStart, 2},
        {"abc", "abcd", kFindDefault, kDefaultStart, -1},
        {"abc", "bc", kFindAfterMatch, kDefaultStart, 3},
        {"abc", "bc", kFindBackward, kDefaultStart, 1},
        {"abcabc", "abc", kFindBackward | kFindAfterMatch, kDefaultStart, 6},
        {"abc", "c", kFindDefault, -1, 2},
        {"abc", "a", kFindDefault, 3, -1},
        {"ab\x80"
         "cd",
         "cd", kFindDefault, kDefaultStart, -1},
        {"", "a", kFindDefault, kDefaultStart, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, str(c.text).Find(c.sought, c.flags, c.start))
            << c.text << " Find(" << c.sought << ", " << c.flags.Bits() << ", " << c.start << ")";

    str self("abab");
    // Searching a string for itself finds it at 0, even though the text and the needle are one
    // object.
    EXPECT_EQ(0, self.Find(self));
}

TEST(StrTest, FindOneOfLooksForAnyMemberOfTheSet)
{
    struct Case
    {
        const char* text;
        const char* set;
        int start;
        int expected;
    };
    // The set is decoded as UTF-8 too, so € at index 1 is found through the set's three-byte
    // member. In the 12-character path, -4 means index 8, which is past both separators, so the
    // forward search finds nothing.
    const Case cases[] = {
        {"path/to\\file", "/\\", kDefaultStart, 4},
        {"path/to\\file", "/\\", 5, 7},
        {"path/to\\file", "/\\", -4, -1},
        {"a\xE2\x82\xAC"
         "b",
         "b\xE2\x82\xAC", kDefaultStart, 1},
        {"abc", "", kDefaultStart, -1},
        {"", "abc", kDefaultStart, -1},
        {"abc", "xyz", kDefaultStart, -1},
        {"abc", "c", 3, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, str(c.text).FindOneOf(c.set, c.start)) << c.text << " / " << c.set;
}

TEST(StrTest, ReplaceFirstOrEveryOccurrence)
{
    struct Case
    {
        const char* text;
        const char* from;
        const char* to;
        TStringFindFlags flags;
        int start;
        const char* expected;
    };
    // With kFindReplaceAll the search resumes after the inserted text, so "ab" to "abab" doubles
    // once instead of looping. An empty needle inserts once at the start of a nonempty text and
    // nothing into an empty one, and start 1 skips the leading x. Backward without kFindReplaceAll
    // changes only the last match, and kFindAfterMatch does not change what is replaced.
    const Case cases[] = {
        {"100%% of %%d", "%%", "%", kFindReplaceAll, kDefaultStart, "100% of %d"},
        {"100%% of %%d", "%%", "%", kFindDefault, kDefaultStart, "100% of %%d"},
        {"aaa", "a", "bb", kFindReplaceAll, kDefaultStart, "bbbbbb"},
        {"aaa", "a", "", kFindReplaceAll, kDefaultStart, ""},
        {"abcabc", "abc", "x", kFindReplaceAll | kFindBackward, kDefaultStart, "xx"},
        {"abcabc", "abc", "x", kFindBackward, kDefaultStart, "abcx"},
        {"a.b.c", ".", "\xE2\x82\xAC", kFindReplaceAll, kDefaultStart,
         "a\xE2\x82\xAC"
         "b\xE2\x82\xAC"
         "c"},
        {"ABab", "ab", "X", kFindNoCase | kFindReplaceAll, kDefaultStart, "XX"},
        {"abab", "ab", "abab", kFindReplaceAll, kDefaultStart, "abababab"},
        {"abc", "x", "y", kFindReplaceAll, kDefaultStart, "abc"},
        {"xax", "x", "y", kFindReplaceAll, 1, "xay"},
        {"ab", "b", "c", kFindAfterMatch, kDefaultStart, "ac"},
        {"abc", "", "Z", kFindReplaceAll, kDefaultStart, "Zabc"},
        {"", "", "Z", kFindReplaceAll, kDefaultStart, ""},
        {"", "a", "Z", kFindReplaceAll, kDefaultStart, ""},
        {"\xC3\xA9\xE2\x82\xAC\xC3\xA9", "\xC3\xA9", "e", kFindReplaceAll, kDefaultStart,
         "e\xE2\x82\xAC"
         "e"},
    };
    for (const Case& c : cases)
    {
        str s(c.text);
        s.Replace(c.from, c.to, c.flags, c.start);
        EXPECT_STREQ(c.expected, s.CStr()) << c.text << " Replace(" << c.from << ", " << c.to << ")";
        ExpectCountsExact(s);
    }
}

// ---------------------------------------------------------------------------------------------
// Copy-on-write and the owner-thread rule
// ---------------------------------------------------------------------------------------------

TEST(StrTest, ChangingOneCopyLeavesTheOtherUnchanged)
{
    struct Edit
    {
        const char* name;
        void (*apply)(str&);
        const char* expected;
    };
    // Every mutating member, including Reserve, which changes no text, must detach the copy before
    // writing.
    const Edit edits[] = {
        {"+=", [](str& s) { s += str("!"); }, "Hello!"},
        {"AppendChar", [](str& s) { s.AppendChar(0x20AC); }, "Hello\xE2\x82\xAC"},
        {"SetCharAt", [](str& s) { s.SetCharAt(0, 'J'); }, "Jello"},
        {"Erase", [](str& s) { s.Erase(1, 1); }, "Hllo"},
        {"Insert", [](str& s) { s.Insert(2, "--"); }, "He--llo"},
        {"ToLower", [](str& s) { s.ToLower(); }, "hello"},
        {"Replace", [](str& s) { s.Replace("l", "L", kFindReplaceAll); }, "HeLLo"},
        {"Reserve", [](str& s) { s.Reserve(100); }, "Hello"},
    };
    for (const Edit& e : edits)
    {
        const str original("Hello");
        str copy(original);
        // A copy shares the buffer, so both CStr pointers are equal until one side is edited.
        EXPECT_EQ(original.CStr(), copy.CStr()) << "copies share one text";
        const char* before = original.CStr();
        e.apply(copy);
        EXPECT_STREQ(e.expected, copy.CStr()) << e.name;
        EXPECT_STREQ("Hello", original.CStr()) << e.name;
        // The original keeps its very buffer; the edited copy is the one that moves to new
        // storage.
        EXPECT_EQ(before, original.CStr()) << e.name;
        ExpectCountsExact(copy);
    }

    str a("shared");
    str b;
    b = a;
    const str& self = b;
    // Self-assignment through a reference must keep the shared text.
    b = self;
    EXPECT_EQ(a.CStr(), b.CStr());
    // Moving passes on the same buffer, so the pointer still matches a.
    str moved(std::move(b));
    EXPECT_EQ(a.CStr(), moved.CStr());
}

TEST(StrTest, ReaderOnAnotherThreadLeavesASharedRepresentationAsItIs)
{
    ASSERT_TRUE(kMainThreadTagged);
    ASSERT_EQ(0, CurrentThreadTag());
    str made;
    int workerTag = -1;
    std::thread worker(
        [&]
        {
            AssignThreadTag();
            workerTag = CurrentThreadTag();
            // The text is built while the worker holds its own nonzero tag, after which the worker
            // ends.
            made = str("worker text \xC3\xA9");
        });
    worker.join();
    EXPECT_GT(workerTag, 0);

    // Alone, the main thread may use the worker's representation directly.
    const char* workerText = made.CStr();
    // Reading index 6, the space, leaves the buffer pointer as it was.
    EXPECT_EQ(0x20u, made.CharAt(6));
    EXPECT_EQ(workerText, made.CStr());

    // Shared: each reading operation on the main thread walks without the worker's cache and keeps
    // reading the worker's representation (a const member never swaps it).
    using Read = void (*)(const str&);
    const Read reads[] = {
        [](const str& s) { EXPECT_EQ(0xE9u, s.CharAt(12)); },
        [](const str& s) { EXPECT_STREQ("text", s.Mid(7, 4).CStr()); },
        [](const str& s) { EXPECT_EQ(7, s.Find("text")); },
        [](const str& s) { EXPECT_EQ(6, s.FindChar(' ')); },
        [](const str& s) { EXPECT_EQ(0, s.ToInt(3)); },
    };
    for (Read read : reads)
    {
        // A fresh copy for each read keeps the checks independent. Comparing pointers before and
        // after, in both reader and made, shows that no read detached or replaced the buffer.
        str reader(made);
        ASSERT_EQ(workerText, reader.CStr());
        read(reader);
        EXPECT_EQ(workerText, reader.CStr());
        EXPECT_EQ(workerText, made.CStr());
        EXPECT_TRUE(reader == made);
    }

    // A representation made on this thread stays shared when read here.
    str own("main text");
    // Reading a shared copy on the thread that made it leaves the two still sharing one buffer.
    str ownCopy(own);
    EXPECT_EQ('t', static_cast<char>(ownCopy.CharAt(5)));
    EXPECT_EQ(own.CStr(), ownCopy.CStr());
}

TEST(StrTest, CopiesMayLiveAndDieOnManyThreads)
{
    // 39 ASCII characters and a final three-byte one make 40. Copies made and destroyed on four
    // threads at once must leave this string intact.
    const str shared("a shared text that every thread copies \xE2\x82\xAC");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&shared, t]
            {
                // Half the threads carry their own tag, half read as untagged like the main thread.
                if (t % 2) AssignThreadTag();
                for (int i = 0; i < 2000; ++i)
                {
                    str copy(shared);
                    str another = copy;
                    EXPECT_EQ(0x20ACu, another.CharAt(-1));
                    // Appending makes another leave the shared text before it is destroyed.
                    another += "x";
                }
            });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(40, shared.Length());
}

TEST(StrTest, ManyThreadsReadOneStringAtOnce)
{
    // Strings made here (the owner thread) and on a worker, read at once by this thread, by tagged
    // workers and by untagged ones (which read as the main thread), while copies are edited.
    std::vector<uint32_t> chars;
    // Every tenth code point (i % 10 == 9) is the digit '0' + i % 7, and the rest alternate
    // between ASCII letters and the three-byte values 0x20AC + i. The first digit is at index 9
    // and is '2' (9 % 7), which is what FindOneOf and ToInt(9) below expect.
    for (int i = 0; i < 120; ++i)
        chars.push_back(i % 10 == 9 ? uint32_t('0' + i % 7) : (i % 3 ? 0x20AC + i : 'a' + i % 26));
    const std::string text = Encode(chars);
    const str owned(text.c_str());
    const str ownedCopy(owned); // shared, so workers must leave the cache alone
    str fromWorker;
    std::thread maker(
        [&]
        {
            AssignThreadTag();
            fromWorker = str(text.c_str());
        });
    maker.join();

    // Mismatches from every thread are summed atomically and checked once, after all threads are
    // joined.
    std::atomic<int> wrong{0};
    auto readAll = [&](const str& s, int seed)
    {
        const int n = static_cast<int>(chars.size());
        for (int round = 0; round < 20; ++round)
        {
            for (int k = 0; k < n; ++k)
            {
                // Forward, backward and scattered orders.
                const int i = round % 3 == 0 ? k : round % 3 == 1 ? n - 1 - k : (k * 37 + seed) % n;
                if (s.CharAt(i) != chars[static_cast<size_t>(i)]) ++wrong;
            }
            const int at = (round * 13 + seed) % n;
            const std::vector<uint32_t> piece(chars.begin() + at, chars.begin() + std::min(n, at + 5));
            if (s.Mid(at, 5) != str(Encode(piece).c_str())) ++wrong;
            // Searching backward from at for the character at at finds it at at itself.
            if (s.FindChar(chars[static_cast<size_t>(at)], kFindBackward, at) != at) ++wrong;
            // Find may meet an earlier run of the same three characters, but never a later one.
            if (s.Find(s.Mid(at, 3)) > at) ++wrong;
            if (s.FindOneOf("0123456") != 9) ++wrong;
            if (s.ToInt(9) != 2) ++wrong;
            if (s.Length() != n || s.ByteLength() != static_cast<int>(text.size())) ++wrong;
            // Each reader edits its own copy. After SetCharAt(at) and erasing the first character,
            // the X sits at at - 1, while the shared strings must stay unchanged.
            str mine(s);
            mine.SetCharAt(at, 'X');
            mine.Erase(0, 1);
            if (at > 0 && mine.CharAt(at - 1) != 'X') ++wrong;
        }
    };

    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back(
            [&, t]
            {
                if (t % 2) AssignThreadTag();
                readAll(owned, t);
                readAll(fromWorker, t + 7);
            });
    // The main thread reads both strings while the workers read them too.
    readAll(owned, 3);
    readAll(fromWorker, 5);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(text, owned.CStr());
    EXPECT_EQ(text, ownedCopy.CStr());
}

TEST(ThreadTagTest, UntaggedThreadsReadZeroAndTagsAreHandedOutInOrder)
{
    int before = -1;
    int first = -1;
    int second = -1;
    std::thread a(
        [&]
        {
            // A new thread reads tag 0 until it asks for a tag.
            before = CurrentThreadTag();
            AssignThreadTag();
            first = CurrentThreadTag();
        });
    a.join();
    std::thread b(
        [&]
        {
            AssignThreadTag();
            second = CurrentThreadTag();
        });
    b.join();
    EXPECT_EQ(0, before);
    EXPECT_GT(first, 0);
    // Tags are handed out consecutively, so the next thread to ask gets first + 1.
    EXPECT_EQ(first + 1, second);
    // Tags belong to each thread, so the main thread still reads 0.
    EXPECT_EQ(0, CurrentThreadTag());
}

// ---------------------------------------------------------------------------------------------
// Comparison
// ---------------------------------------------------------------------------------------------

TEST(StrTest, CompareGivesOnlyTheSign)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool noCase;
        int expected;
    };
    // Only the sign matters: -1, 0 or 1. Case folding turns "B" vs "a" from less (0x42 < 0x61)
    // into greater (b comes after a). Bytes compare unsigned, so 0xC3 ranks above '0' and 0xFF
    // above 0x01.
    const Case cases[] = {
        {"B", "a", false, -1},
        {"B", "a", true, 1},
        {"abc", "abc", false, 0},
        {"abc", "abd", false, -1},
        {"abc", "ab", false, 1},
        {"HELLO", "hello", true, 0},
        {"HELLO", "hello", false, -1},
        // A byte difference of 128 or more must not flip when narrowed.
        {"\xC3", "0", true, 1},
        {"0", "\xC3", true, -1},
        {"\xFF", "\x01", true, 1},
        {"\xC3\xA9", "e", false, 1}, // bytes compare unsigned
    };
    for (const Case& c : cases)
    {
        // The member with a bool, the free CompareText and the member with flags must agree on
        // every case.
        EXPECT_EQ(c.expected, str(c.a).Compare(str(c.b), c.noCase)) << c.a << " vs " << c.b;
        EXPECT_EQ(c.expected, CompareText(c.a, c.b, c.noCase)) << c.a << " vs " << c.b;
        EXPECT_EQ(c.expected, str(c.a).Compare(str(c.b), c.noCase ? kFindNoCase : kFindDefault));
    }
    EXPECT_EQ(-1, str().Compare("a"));
    EXPECT_EQ(1, str("a").Compare(str()));
    // Passing 1 as the third argument turns on case folding.
    EXPECT_EQ(0, str("hello").Compare("HELLO", 1));
}

TEST(StrTest, EqualityAndOrderingOperators)
{
    EXPECT_TRUE(str("abc") == "abc");
    EXPECT_FALSE(str("ab") == "abc");
    EXPECT_TRUE(str("ab") != "abc");
    EXPECT_TRUE(StrDiffers("a", "b"));
    EXPECT_TRUE(str("a") < str("b"));
    EXPECT_TRUE(str("b") > str("a"));
    // std::set orders by operator<, which compares raw bytes: the empty string first, upper case
    // before lower case, and the two-byte é after all ASCII.
    std::set<str> keys{"b", "B", "a", "", "\xC3\xA9"};
    std::vector<std::string> order;
    for (const str& k : keys)
        order.push_back(k.CStr());
    EXPECT_EQ((std::vector<std::string>{"", "B", "a", "b", "\xC3\xA9"}), order);
}

// ---------------------------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------------------------

TEST(StrTest, NumbersAreReadFromACharacterIndex)
{
    struct IntCase
    {
        const char* text;
        int index;
        int expected;
    };
    // The index is in characters (é, then '5' at index 1), and negatives count from the end.
    // Leading spaces are skipped, out-of-range values clamp to INT_MAX or INT_MIN, and an index at
    // or past the end gives 0.
    const IntCase ints[] = {
        {"", 0, 0},
        {"abc", 7, 0},
        {"42", 0, 42},
        {"x-17y", 1, -17},
        {"abc12", -2, 12},
        {"\xC3\xA9"
         "5",
         1, 5},
        {"99999999999", 0, INT_MAX},
        {"-99999999999", 0, INT_MIN},
        {"  7", 0, 7},
        {"12", 2, 0},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(c.expected, str(c.text).ToInt(c.index)) << c.text << " @" << c.index;

    struct UIntCase
    {
        const char* text;
        int index;
        int base;
        uint32_t expected;
    };
    // Base 0 picks the base from the prefix (0x gives hex, a leading 0 gives octal). Values above
    // 0xFFFFFFFF saturate, one minus sign negates with wrap-around (-1 gives 0xFFFFFFFF), two
    // minus signs give 0, and an unsupported base such as 99 gives 0.
    const UIntCase uints[] = {
        {"ff", 0, 16, 255},
        {"0x1F", 0, 0, 31},
        {"010", 0, 0, 8},
        {"4294967295", 0, 10, 0xFFFFFFFFu},
        {"4294967296", 0, 10, 0xFFFFFFFFu},
        {"-1", 0, 10, 0xFFFFFFFFu},
        {"-2", 0, 10, 0xFFFFFFFEu},
        {"--2", 0, 10, 0},
        {"id:77", 3, 10, 77},
        {"12", 2, 10, 0},
        {"", 0, 10, 0},
        {"12", 0, 99, 0},
    };
    for (const UIntCase& c : uints)
        EXPECT_EQ(c.expected, str(c.text).ToUInt(c.index, c.base)) << c.text << " @" << c.index;

    EXPECT_FLOAT_EQ(1.5f, str("1.5").ToFloat());
    EXPECT_FLOAT_EQ(2.25f, str("x2.25").ToFloat(1));
    // -4 counts back from the end of the six-character "v=-0.5" to index 2, the minus sign.
    EXPECT_FLOAT_EQ(-0.5f, str("v=-0.5").ToFloat(-4));
    // An index past the end reads nothing and gives 0.
    EXPECT_FLOAT_EQ(0.0f, str("abc").ToFloat(5));
}
