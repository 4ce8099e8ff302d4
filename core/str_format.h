#pragma once

#include "core/str.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace KV50
{

// ---------------------------------------------------------------------------------------------
// The pattern formatter: walks a printf-like pattern item by item and converts one of up to four
// typed arguments for each item. Besides printf items it knows positional items "%1%" .. "%9%".
//
// An item is accepted only as
//   "%" [flags -+ #0]* [width digits] ["." precision digits] [length h, l, ll, L, I64] letter
// with the letter one of "cdieEfgGosuxXpn". The written length is ignored: each item goes to the
// C formatter with the length of the C type really passed, so no item can read a missing argument
// or one of the wrong size. "%n" produces nothing and takes no argument. Any other character where
// the item goes on ("*", "_", "w", ...) ends it: the "%" is dropped and the characters after it
// are literal text ("lev%d_%s%_%d" with 3, "key", 2 gives "lev3_key_2"). A "%" whose item is
// still unfinished at the end of the pattern stays literal, and "%%" is one "%".
// ---------------------------------------------------------------------------------------------

// What an item turns its argument into.
enum TFormatKind : int32_t
{
    kFormatText = 0,
    kFormatChar = 1,
    kFormatInteger = 2,
    kFormatFloat = 3,
    kFormatLongFloat = 4,
};

// Flag characters of an item, as bits.
enum TFormatFlag : uint8_t
{
    kFormatFlagMinus = 1,
    kFormatFlagPlus = 2,
    kFormatFlagSpace = 4,
    kFormatFlagHash = 8,
    kFormatFlagZero = 16,
};

// Width and precision above this are cut to it: a pattern cannot ask for gigabytes of padding.
inline constexpr int32_t kFormatMaxWidth = 4096;

// One accepted item, taken apart. A positional item is a plain text item ("%s").
struct FormatItem
{
    int32_t kind = kFormatText;
    char letter = 's';
    uint8_t flags = 0;
    int32_t width = -1;     // -1: none given
    int32_t precision = -1; // -1: none given
};

// Growing output of one pattern walk; short results never touch the heap before the final str.
class TFormatOutput
{
public:
    TFormatOutput() = default;
    TFormatOutput(const TFormatOutput&) = delete;
    TFormatOutput& operator=(const TFormatOutput&) = delete;
    ~TFormatOutput();

    void Append(const char* bytes, size_t count)
    {
        if (count == 0) return;
        std::memcpy(Room(count), bytes, count);
        mSize += count;
    }
    void AppendByte(char c)
    {
        *Room(1) = c;
        ++mSize;
    }
    void AppendFill(char c, size_t count)
    {
        if (count == 0) return;
        std::memset(Room(count), c, count);
        mSize += count;
    }

    // Makes room for count more bytes and answers where they go; Commit adds what was written.
    char* Room(size_t count)
    {
        if (mCapacity - mSize < count) Expand(count);
        return mData + mSize;
    }
    void Commit(size_t count) { mSize += count; }

    const char* Data() const { return mData; }
    size_t Size() const { return mSize; }
    str ToStr() const;

private:
    static constexpr size_t kInlineSize = 256;

    void Expand(size_t count);

    char* mData = mInline;
    size_t mSize = 0;
    size_t mCapacity = kInlineSize;
    char mInline[kInlineSize];
};

// State of one pattern walk. Indexes are byte offsets into the pattern's UTF-8 text: every
// character the grammar looks at is ASCII, so byte steps find the same items as character steps.
struct FormatCursor
{
    int32_t start = 0;        // the item's "%" once found; FormatNextSpec then moves it past the item
    int32_t end = -1;         // the item's last byte (its letter, or the closing "%" of "%1%")
    int32_t position = 0;     // 1-based argument position of the current item
    int32_t nextPosition = 1; // position of the next item written without one
    FormatItem item;
    TFormatOutput output;
};

// A pattern as bytes: built from C text (null reads as empty) or from a str, without copying.
struct TFormatPattern
{
    TFormatPattern(const char* text);
    TFormatPattern(const str& pattern) : text(pattern.CStr()), size(pattern.ByteLength()) {}

    const char* text;
    int32_t size;
};

// Finds the next accepted item at or after byte from; fills the cursor's start, end, position
// (-1 for printf items) and item. False when no item is left.
bool FormatParseItem(FormatCursor& cursor, TFormatPattern pattern, int32_t from);

// Appends the literal text up to the next item to the output and prepares that item (giving it
// the next position when it has none). False at the end, after appending the rest of the pattern.
bool FormatNextSpec(FormatCursor& cursor, TFormatPattern pattern);

// Appends one argument converted by an item. One overload per C type; smaller integer types
// promote to int, other object pointers go as pointers.
void AppendFormatArg(TFormatOutput& out, const FormatItem& item, int value);
void AppendFormatArg(TFormatOutput& out, const FormatItem& item, unsigned value);
void AppendFormatArg(TFormatOutput& out, const FormatItem& item, long value);
void AppendFormatArg(TFormatOutput& out, const FormatItem& item, unsigned long value);
void AppendFormatArg(TFormatOutput& out, const FormatItem& item, long long value);
void AppendFormatArg(TFormatOutput& out, const FormatItem& item, unsigned long long value);
void AppendFormatArg(TFormatOutput& out, const FormatItem& item, double value);
void AppendFormatArg(TFormatOutput& out, const FormatItem& item, bool value);
void AppendFormatArg(TFormatOutput& out, const FormatItem& item, const str& value);
void AppendFormatArg(TFormatOutput& out, const FormatItem& item, const char* value);
void AppendFormatArg(TFormatOutput& out, const FormatItem& item, const void* value);
inline void AppendFormatArg(TFormatOutput& out, const FormatItem& item, std::nullptr_t)
{
    AppendFormatArg(out, item, static_cast<const void*>(nullptr));
}

// The cursor's current item formatted with one argument.
template <typename T> str FormatArg(const FormatCursor& cursor, const T& value)
{
    TFormatOutput out;
    AppendFormatArg(out, cursor.item, value);
    return out.ToStr();
}

namespace FormatDetail
{

// Position 2..n picks that argument; position 1, 0 or anything past n picks the first.
template <typename... Args> void AppendPicked(FormatCursor& cursor, const Args&... args)
{
    constexpr int32_t count = static_cast<int32_t>(sizeof...(Args));
    const int32_t pick = cursor.position >= 2 && cursor.position <= count ? cursor.position : 1;
    int32_t index = 0;
    ((++index == pick ? AppendFormatArg(cursor.output, cursor.item, args) : void()), ...);
}

} // namespace FormatDetail

// The pattern formatter with one to four typed arguments.
template <typename A1, typename... Rest>
str FormatPattern(TFormatPattern pattern, const A1& a1, const Rest&... rest)
{
    static_assert(sizeof...(Rest) <= 3, "the pattern formatter takes one to four arguments");
    FormatCursor cursor;
    while (FormatNextSpec(cursor, pattern))
        FormatDetail::AppendPicked(cursor, a1, rest...);
    return cursor.output.ToStr();
}

// ---------------------------------------------------------------------------------------------
// Named instances.
// ---------------------------------------------------------------------------------------------

inline str FormatWithInt(TFormatPattern pattern, int value)
{
    return FormatPattern(pattern, value);
}
inline void AssignFormatWithInt(str& target, TFormatPattern pattern, int value)
{
    target = FormatPattern(pattern, value);
}
inline str FormatWithTwoInts(TFormatPattern pattern, int a, int b)
{
    return FormatPattern(pattern, a, b);
}
inline str FormatString4(TFormatPattern pattern, int a, int b, int c, int d)
{
    return FormatPattern(pattern, a, b, c, d);
}
inline void AssignFormatString4(str& target, TFormatPattern pattern, int a, int b, int c, int d)
{
    target = FormatPattern(pattern, a, b, c, d);
}
inline str FormatWithUInt(TFormatPattern pattern, uint32_t value)
{
    return FormatPattern(pattern, value);
}
inline str FormatWithTwoUInts(TFormatPattern pattern, uint32_t a, uint32_t b)
{
    return FormatPattern(pattern, a, b);
}
inline str FormatWithFourUInts(TFormatPattern pattern, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return FormatPattern(pattern, a, b, c, d);
}
inline str FormatWithBool(TFormatPattern pattern, bool value)
{
    return FormatPattern(pattern, value);
}
inline str FormatWithStr(TFormatPattern pattern, const str& value)
{
    return FormatPattern(pattern, value);
}
inline str FormatWithStrings(TFormatPattern pattern, const str& a, const str& b)
{
    return FormatPattern(pattern, a, b);
}
inline str FormatWithCStr(TFormatPattern pattern, const char* value)
{
    return FormatPattern(pattern, value);
}
inline str FormatValues(TFormatPattern pattern, const char* value)
{
    return FormatPattern(pattern, value);
}
inline str FormatWithTwoFloats(TFormatPattern pattern, float a, float b)
{
    return FormatPattern(pattern, a, b);
}
inline str StrFormat(TFormatPattern pattern, const str& text, int value)
{
    return FormatPattern(pattern, text, value);
}
inline str FormatWithIntAndStrings(TFormatPattern pattern, int value, const str& text)
{
    return FormatPattern(pattern, value, text);
}
inline str FormatWithIntAndStr(TFormatPattern pattern, int value, const str& text)
{
    return FormatPattern(pattern, value, text);
}
inline str FormatWithPointer(TFormatPattern pattern, const void* address)
{
    return FormatPattern(pattern, address);
}

// An object's 32-bit identifier as "%8x": eight characters, space-padded on the left.
inline str FormatHexId(uint32_t id)
{
    return FormatPattern("%8x", id);
}

// "DX Error: %s (0x%x), File %s, Line %d" for a failed device call.
str FormatDxError(const str& text, uint32_t code, const str& file, int32_t line);
// The code comes second: a call with the code first does not compile.
template <typename T>
concept TFormatCodeLike = std::is_integral_v<T> || std::is_enum_v<T>;
template <TFormatCodeLike Code>
str FormatDxError(Code code, const char* text, const char* file, int32_t line) = delete;
template <TFormatCodeLike Code>
str FormatDxError(Code code, const str& text, const str& file, int32_t line) = delete;

// Conversions of one argument for the cursor's current item.
inline str FormatIntArg(const FormatCursor& cursor, int value)
{
    return FormatArg(cursor, value);
}
inline str FormatStrArg(const FormatCursor& cursor, const str& value)
{
    return FormatArg(cursor, value);
}
inline str FormatFloatArg(const FormatCursor& cursor, float value)
{
    return FormatArg(cursor, static_cast<double>(value));
}

// The decimal digits of an unsigned value.
str FormatUnsignedD(uint32_t value);

// A copy with every "%%" turned into "%".
str UnescapePercent(const str& text);
// A copy with every "%" doubled, so the text passes a formatter unchanged.
str EscapePercent(const str& text);

} // namespace KV50
