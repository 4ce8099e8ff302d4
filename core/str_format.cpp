/*
 * Turns patterns and arguments into text in two ways. Format and FormatV hand the whole printf
 * pattern to the C formatter. The item walk instead reads a pattern one item at a time. Each
 * FormatNextSpec call copies the literal text and "%%" up to the next item into the cursor's
 * output, gives the item a position, and moves the cursor's start past it. The caller then appends
 * the matching argument with the AppendFormatArg overload for its type, and repeats until
 * FormatNextSpec answers false. Every argument type is converted by the item's kind (character,
 * integer, float, or anything else as text), so any argument can meet any letter. Items without
 * flags or width go through to_chars; all others are rebuilt as a C pattern for snprintf.
 */
#include "core/str_format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

namespace KV50
{

// ---------------------------------------------------------------------------------------------
// C-formatter entry points of str
// ---------------------------------------------------------------------------------------------

str str::Format(const char* pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    str result = FormatV(pattern, args);
    va_end(args);
    return result;
}

str str::FormatV(const char* pattern, va_list args)
{
    if (!pattern) return str();
    // Most texts fit the stack buffer: one formatter call and one allocation.
    char buffer[4096];
    // The first vsnprintf consumes args, so the second pass for long texts needs its own copy of
    // the list.
    va_list again;
    va_copy(again, args);
    // vsnprintf answers the full length without the terminator even when it truncates. So 4096
    // means the text needs 4097 bytes and takes the second pass, while 4095 fits.
    int needed = std::vsnprintf(buffer, sizeof(buffer), pattern, args);
    if (needed < 0)
    {
        va_end(again);
        return str();
    }
    if (needed < static_cast<int>(sizeof(buffer)))
    {
        va_end(again);
        return FromChars(buffer, needed);
    }
    // Longer texts are formatted a second time straight into a representation of exact size; its
    // counts stay unknown until asked.
    str result;
    // The extra byte holds the terminator. At INT_MAX, needed + 1 would overflow, so the capacity
    // stays INT_MAX.
    result.Reserve(needed == INT_MAX ? INT_MAX : needed + 1);
    std::vsnprintf(result.rep_->text, static_cast<size_t>(needed) + 1, pattern, again);
    va_end(again);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Output buffer
// ---------------------------------------------------------------------------------------------

TFormatOutput::~TFormatOutput()
{
    // Only a heap buffer is freed; the inline storage belongs to the object.
    if (mData != mInline) std::free(mData);
}

void TFormatOutput::Expand(size_t count)
{
    // This bound keeps mSize + count and the doubled capacity from overflowing size_t.
    if (count > SIZE_MAX / 2 - mSize) throw std::bad_alloc();
    // Capacity at least doubles: with capacity 256, size 250 and count 10, wanted is max(512, 260)
    // = 512.
    size_t wanted = std::max(mCapacity * 2, mSize + count);
    char* grown;
    if (mData == mInline)
    {
        // realloc cannot take the inline buffer, so the first growth mallocs and copies the bytes
        // used so far.
        grown = static_cast<char*>(std::malloc(wanted));
        if (grown) std::memcpy(grown, mInline, mSize);
    }
    else
        grown = static_cast<char*>(std::realloc(mData, wanted));
    // On failure, mData and mCapacity are left as they were, so the old contents stay valid.
    if (!grown) throw std::bad_alloc();
    mData = grown;
    mCapacity = wanted;
}

str TFormatOutput::ToStr() const
{
    // str counts bytes in an int, so a size of INT_MAX or more cannot become a str and throws.
    if (mSize >= static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
    return str::FromChars(mData, static_cast<int>(mSize));
}

// ---------------------------------------------------------------------------------------------
// Pattern walk
// ---------------------------------------------------------------------------------------------

TFormatPattern::TFormatPattern(const char* pattern)
    : text(pattern ? pattern : ""), size(static_cast<int32_t>(std::min<size_t>(std::strlen(text), INT32_MAX)))
{
}

namespace
{

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// 'n' and 'p' count as integer letters. Any letter that answers -1 makes the item stray.
int32_t KindOfLetter(char letter)
{
    switch (letter)
    {
    case 'c':
        return kFormatChar;
    case 's':
        return kFormatText;
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
        return kFormatFloat;
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
    case 'p':
    case 'n':
        return kFormatInteger;
    default:
        return -1;
    }
}

// A nonzero answer keeps the flag loop going. Because that loop runs before the width, "%05d"
// reads '0' as a flag and 5 as the width, while "%10d" reads width 10.
uint8_t FlagOf(char c)
{
    switch (c)
    {
    case '-':
        return kFormatFlagMinus;
    case '+':
        return kFormatFlagPlus;
    case ' ':
        return kFormatFlagSpace;
    case '#':
        return kFormatFlagHash;
    case '0':
        return kFormatFlagZero;
    default:
        return 0;
    }
}

enum class ItemState
{
    kAccepted,   // a whole item; last = its final byte
    kStray,      // a character that no item can hold; last = its index
    kUnfinished, // the pattern ends inside the item
};

struct ItemScan
{
    ItemState state;
    int32_t last;
    int32_t position; // the digit of a positional item, else -1
};

// Reads the item whose "%" is at byte at (the byte after it is not another "%").
ItemScan ScanItem(const char* p, int32_t size, int32_t at, FormatItem& item)
{
    int32_t j = at + 1;
    // A single digit followed by '%' is a positional item. For example, "%2%" answers position 2,
    // ends at the second '%', and carries a default item.
    if (j + 1 < size && IsDigit(p[j]) && p[j + 1] == '%')
    {
        item = FormatItem{};
        return {ItemState::kAccepted, j + 1, p[j] - '0'};
    }
    FormatItem parsed;
    // Flags may come in any order and may repeat; their bits are OR-ed together.
    while (j < size && FlagOf(p[j]) != 0)
        parsed.flags |= FlagOf(p[j++]);
    if (j < size && IsDigit(p[j]))
    {
        int32_t width = 0;
        // Clamping at every digit keeps a long run of digits from overflowing.
        while (j < size && IsDigit(p[j]))
            width = std::min(width * 10 + (p[j++] - '0'), kFormatMaxWidth);
        parsed.width = width;
    }
    // A '.' with no digits after it gives precision 0, as in C.
    if (j < size && p[j] == '.')
    {
        int32_t precision = 0;
        ++j;
        while (j < size && IsDigit(p[j]))
            precision = std::min(precision * 10 + (p[j++] - '0'), kFormatMaxWidth);
        parsed.precision = precision;
    }
    // The argument's type comes from the AppendFormatArg overload, so h, l and ll are only
    // skipped. L matters only to float letters, and I64 must match byte for byte.
    bool longDouble = false;
    if (j < size)
    {
        if (p[j] == 'h')
            ++j;
        else if (p[j] == 'l')
            j += (j + 1 < size && p[j + 1] == 'l') ? 2 : 1;
        else if (p[j] == 'L')
        {
            longDouble = true;
            ++j;
        }
        else if (p[j] == 'I')
        {
            static const char kI64[] = "I64";
            for (int k = 0; k < 3; ++k, ++j)
            {
                if (j >= size) return {ItemState::kUnfinished, size, -1};
                if (p[j] != kI64[k]) return {ItemState::kStray, j, -1};
            }
        }
    }
    // Trace of "%-5.2f": the flag '-' ends at j=2, width 5 ends at j=3, the '.' and precision 2
    // end at j=5, and 'f' is accepted as a float with last = 5.
    if (j >= size) return {ItemState::kUnfinished, size, -1};
    int32_t kind = KindOfLetter(p[j]);
    if (kind < 0) return {ItemState::kStray, j, -1};
    parsed.letter = p[j];
    parsed.kind = (kind == kFormatFloat && longDouble) ? kFormatLongFloat : kind;
    item = parsed;
    return {ItemState::kAccepted, j, -1};
}

// Walks from byte from to the next accepted item, appending the literal text on the way to out
// when given. True with the cursor's start, end, position and item set; false at the end.
bool WalkToItem(FormatCursor& cursor, const TFormatPattern& pattern, int32_t from, TFormatOutput* out)
{
    const char* p = pattern.text;
    const int32_t size = pattern.size;
    // A negative start is read as the beginning of the pattern.
    int32_t i = std::max(from, 0);
    while (i < size)
    {
        // One memchr skips each run of literal text instead of testing byte by byte.
        const void* found = std::memchr(p + i, '%', static_cast<size_t>(size - i));
        if (!found)
        {
            if (out) out->Append(p + i, static_cast<size_t>(size - i));
            return false;
        }
        const int32_t at = static_cast<int32_t>(static_cast<const char*>(found) - p);
        if (out) out->Append(p + i, static_cast<size_t>(at - i));
        if (at + 1 < size && p[at + 1] == '%')
        {
            if (out) out->AppendByte('%');
            i = at + 2;
            continue;
        }
        FormatItem item;
        const ItemScan scan = ScanItem(p, size, at, item);
        switch (scan.state)
        {
        case ItemState::kAccepted:
            // "%n" would write through its argument: it produces nothing and takes none.
            if (item.letter == 'n' && scan.position < 0)
            {
                i = scan.last + 1;
                continue;
            }
            cursor.start = at;
            cursor.end = scan.last;
            cursor.position = scan.position;
            cursor.item = item;
            return true;
        // For "%q", last points at 'q', the '%' is dropped and "q" is copied. For "%-%d", the
        // stray '%' sits at byte 2, so only "-" is copied and the walk resumes there, reading "%d"
        // as an item.
        case ItemState::kStray:
            // The "%" goes; what followed it is literal text. A stray "%" starts the next item.
            if (p[scan.last] == '%')
            {
                if (out) out->Append(p + at + 1, static_cast<size_t>(scan.last - at - 1));
                i = scan.last;
            }
            else
            {
                if (out) out->Append(p + at + 1, static_cast<size_t>(scan.last - at));
                i = scan.last + 1;
            }
            continue;
        // For "abc%-5", the text "%-5" is copied as it stands, '%' included.
        case ItemState::kUnfinished:
            if (out) out->Append(p + at, static_cast<size_t>(size - at));
            return false;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------------------------

// The C length modifier of each integer type as it is really passed.
template <typename I> constexpr const char* LengthModifier()
{
    // make_signed makes unsigned long map to "l" and unsigned long long to "ll". snprintf must be
    // told the width the value really has, or it reads the wrong number of bytes.
    if constexpr (std::is_same_v<std::make_signed_t<I>, long long>)
        return "ll";
    else if constexpr (std::is_same_v<std::make_signed_t<I>, long>)
        return "l";
    else
        return "";
}

// Builds the item's pattern for the C formatter: each flag once, the real length, the letter.
void BuildCPattern(char* cPattern, const FormatItem& item, const char* length, char letter)
{
    char* s = cPattern;
    *s++ = '%';
    static const struct
    {
        uint8_t bit;
        char c;
    } kFlags[] = {{kFormatFlagMinus, '-'},
                  {kFormatFlagPlus, '+'},
                  {kFormatFlagSpace, ' '},
                  {kFormatFlagHash, '#'},
                  {kFormatFlagZero, '0'}};
    // "#" means nothing to the decimal conversions, and the C library leaves it undefined there.
    const bool hashAllowed = letter != 'd' && letter != 'i' && letter != 'u';
    for (const auto& flag : kFlags)
    {
        // Each flag is written at most once and always in the table's order, however often and in
        // whatever order the item named it.
        if ((item.flags & flag.bit) && (flag.c != '#' || hashAllowed)) *s++ = flag.c;
    }
    // A width or precision of -1 means none was given, and nothing is written for it.
    if (item.width >= 0) s = std::to_chars(s, s + 8, item.width).ptr;
    if (item.precision >= 0)
    {
        *s++ = '.';
        s = std::to_chars(s, s + 8, item.precision).ptr;
    }
    for (const char* l = length; *l; ++l)
        *s++ = *l;
    *s++ = letter;
    *s = 0;
}

template <typename V> void AppendThroughC(TFormatOutput& out, const char* cPattern, V value)
{
    // The first try reserves 128 bytes. If snprintf reports n or more, the second try reserves
    // exactly n + 1; "%300d" retries with 301. A negative answer appends nothing.
    size_t room = 128;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        char* to = out.Room(room);
        int n = std::snprintf(to, room, cPattern, value);
        if (n < 0) return;
        if (static_cast<size_t>(n) < room)
        {
            // Only the written bytes are committed, so snprintf's terminator never becomes part of
            // the output.
            out.Commit(static_cast<size_t>(n));
            return;
        }
        room = static_cast<size_t>(n) + 1;
    }
}

bool IsPlain(const FormatItem& item)
{
    return item.flags == 0 && item.width < 0 && item.precision < 0;
}

void UpperCase(char* from, char* to)
{
    for (; from != to; ++from)
    {
        if (*from >= 'a' && *from <= 'z') *from = static_cast<char>(*from - 'a' + 'A');
    }
}

// Text with the item's width (in characters, padded with spaces) and precision (at most that many
// characters, never cutting one in half).
void AppendText(TFormatOutput& out, const FormatItem& item, const char* text, size_t bytes)
{
    if (item.width < 0 && item.precision < 0)
    {
        out.Append(text, bytes);
        return;
    }
    size_t used = 0;
    int32_t chars = 0;
    // Characters are counted by lead bytes, and a step is clamped to the bytes left, so a sequence
    // cut short at the end never reads past it. With "héllo" and precision 2, 'h' takes 1 byte and
    // 'é' takes 2, so used is 3. With width 5, pad is 3.
    while (used < bytes && (item.precision < 0 || chars < item.precision))
    {
        size_t step = static_cast<size_t>(Utf8SequenceLength(static_cast<unsigned char>(text[used])));
        used += std::min(step, bytes - used);
        ++chars;
    }
    const size_t pad = item.width > chars ? static_cast<size_t>(item.width - chars) : 0;
    if (!(item.flags & kFormatFlagMinus)) out.AppendFill(' ', pad);
    out.Append(text, used);
    if (item.flags & kFormatFlagMinus) out.AppendFill(' ', pad);
}

void AppendText(TFormatOutput& out, const FormatItem& item, const char* text)
{
    AppendText(out, item, text, std::strlen(text));
}

// A code point as one character; 0 and refused code points give none. Width applies.
void AppendCodePoint(TFormatOutput& out, const FormatItem& item, uint32_t codePoint)
{
    char bytes[4];
    // For 0 or a refused code point, n is 0 and only the padding appears.
    const int n = codePoint == 0 ? 0 : Utf8Encode(codePoint, bytes);
    FormatItem plain = item;
    // Clearing the precision means it can never drop the single character.
    plain.precision = -1;
    AppendText(out, plain, bytes, static_cast<size_t>(n));
}

template <typename I> void AppendInteger(TFormatOutput& out, const FormatItem& item, I value)
{
    using Signed = std::make_signed_t<I>;
    using Unsigned = std::make_unsigned_t<I>;
    char letter = item.letter;
    if (letter == 'n') return;
    // 'p' prints as hex with no prefix on the plain path, and as "%x" with flags on the C path.
    if (letter == 'p') letter = 'x';
    const bool isSigned = letter == 'd' || letter == 'i';
    // On the plain path, the cast follows the letter, not the argument's sign. An unsigned
    // 4294967295 under "%d" prints -1, and an int -1 under "%u" prints 4294967295.
    if (IsPlain(item))
    {
        constexpr size_t kRoom = 32; // 64-bit octal has 22 digits
        char* to = out.Room(kRoom);
        std::to_chars_result r;
        if (isSigned)
            r = std::to_chars(to, to + kRoom, static_cast<Signed>(value));
        else
        {
            const int base = letter == 'o' ? 8 : (letter == 'x' || letter == 'X') ? 16 : 10;
            r = std::to_chars(to, to + kRoom, static_cast<Unsigned>(value), base);
        }
        if (letter == 'X') UpperCase(to, r.ptr);
        out.Commit(static_cast<size_t>(r.ptr - to));
        return;
    }
    char cPattern[32];
    BuildCPattern(cPattern, item, LengthModifier<I>(), letter);
    if (isSigned)
        AppendThroughC(out, cPattern, static_cast<Signed>(value));
    else
        AppendThroughC(out, cPattern, static_cast<Unsigned>(value));
}

// Writes "%.Nf", "%.Ne" or "%.Ng" of a value (to_chars gives what the C formatter gives); answers the
// end, or null when the letter has no such form or the text does not fit.
char* PlainFloat(char* to, char* limit, char letter, int32_t precision, double value)
{
    std::chars_format format;
    switch (letter)
    {
    case 'f':
        format = std::chars_format::fixed;
        break;
    case 'e':
    case 'E':
        format = std::chars_format::scientific;
        break;
    case 'g':
    case 'G':
        format = std::chars_format::general;
        break;
    default:
        return nullptr;
    }
    // When the text does not fit, to_chars reports an error, and the null answer sends the caller
    // to the C formatter.
    std::to_chars_result r = std::to_chars(to, limit, value, format, precision);
    if (r.ec != std::errc()) return nullptr;
    if (letter == 'E' || letter == 'G') UpperCase(to, r.ptr);
    return r.ptr;
}

constexpr size_t kFloatRoom = 400; // "%f" of the largest double has 316 characters

void AppendFloat(TFormatOutput& out, const FormatItem& item, double value)
{
    // A precision alone still takes the to_chars path; without one, 6 digits are used, as the C
    // formatter does.
    if (item.flags == 0 && item.width < 0)
    {
        char* to = out.Room(kFloatRoom);
        if (char* end =
                PlainFloat(to, to + kFloatRoom, item.letter, item.precision < 0 ? 6 : item.precision, value))
        {
            out.Commit(static_cast<size_t>(end - to));
            return;
        }
    }
    char cPattern[32];
    // No L is written even for long-float items, because the value passed on is always a double.
    BuildCPattern(cPattern, item, "", item.letter);
    AppendThroughC(out, cPattern, value);
}

// Truncation toward zero that saturates instead of leaving the integer range (NaN gives 0).
int TruncateToInt(double value)
{
    // The limits saturate: 3e9 gives INT_MAX, and -2.7 truncates to -2.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT_MAX;
    if (value <= -2147483648.0) return INT_MIN;
    return static_cast<int>(value);
}

template <typename I> void AppendIntegral(TFormatOutput& out, const FormatItem& item, I value)
{
    switch (item.kind)
    {
    case kFormatChar:
        // cmp_greater_equal and cmp_less_equal compare mixed signs exactly, so an unsigned
        // 0xFFFFFFFF counts as out of range, not as -1. Out-of-range values become 0, which gives
        // no character.
        AppendCodePoint(out, item,
                        std::cmp_greater_equal(value, 0) && std::cmp_less_equal(value, 0x10FFFF)
                            ? static_cast<uint32_t>(value)
                            : 0u);
        return;
    case kFormatInteger:
        AppendInteger(out, item, value);
        return;
    case kFormatFloat:
    case kFormatLongFloat:
        AppendFloat(out, item, static_cast<double>(value));
        return;
    default:
    {
        char digits[24];
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof(digits), value);
        AppendText(out, item, digits, static_cast<size_t>(r.ptr - digits));
        return;
    }
    }
}

// Integer and floating items given C text read its leading number as str does.
int LeadingInt(const char* text)
{
    // strtol reads the leading number only, so "12abc" gives 12 and "" gives 0. Values beyond int
    // clamp to its limits.
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

} // namespace

bool FormatParseItem(FormatCursor& cursor, TFormatPattern pattern, int32_t from)
{
    // This finds the item at or after from without writing output or moving any counter.
    return WalkToItem(cursor, pattern, from, nullptr);
}

bool FormatNextSpec(FormatCursor& cursor, TFormatPattern pattern)
{
    if (!WalkToItem(cursor, pattern, cursor.start, &cursor.output))
    {
        // The start stays at or past the end, so later calls copy nothing more and keep answering
        // false.
        cursor.start = std::max(cursor.start, pattern.size);
        return false;
    }
    // Only items without a digit take the next sequential position; a positional item leaves the
    // counter alone.
    if (cursor.position < 0) cursor.position = cursor.nextPosition++;
    cursor.start = cursor.end + 1;
    return true;
}

// Each integer overload forwards its exact type, so LengthModifier matches what snprintf will
// read.
void AppendFormatArg(TFormatOutput& out, const FormatItem& item, int value)
{
    AppendIntegral(out, item, value);
}

void AppendFormatArg(TFormatOutput& out, const FormatItem& item, unsigned value)
{
    AppendIntegral(out, item, value);
}

void AppendFormatArg(TFormatOutput& out, const FormatItem& item, long value)
{
    AppendIntegral(out, item, value);
}

void AppendFormatArg(TFormatOutput& out, const FormatItem& item, unsigned long value)
{
    AppendIntegral(out, item, value);
}

void AppendFormatArg(TFormatOutput& out, const FormatItem& item, long long value)
{
    AppendIntegral(out, item, value);
}

void AppendFormatArg(TFormatOutput& out, const FormatItem& item, unsigned long long value)
{
    AppendIntegral(out, item, value);
}

void AppendFormatArg(TFormatOutput& out, const FormatItem& item, double value)
{
    switch (item.kind)
    {
    case kFormatChar:
    {
        const int truncated = TruncateToInt(value);
        // Values of zero or below give no character.
        AppendCodePoint(out, item, truncated > 0 ? static_cast<uint32_t>(truncated) : 0u);
        return;
    }
    case kFormatInteger:
        AppendInteger(out, item, TruncateToInt(value));
        return;
    case kFormatFloat:
    case kFormatLongFloat:
        AppendFloat(out, item, value);
        return;
    default:
    {
        char text[kFloatRoom];
        char* end = PlainFloat(text, text + sizeof(text), 'f', 6, value);
        // If the text does not fit, end is null and only the padding is written.
        AppendText(out, item, text, end ? static_cast<size_t>(end - text) : 0);
        return;
    }
    }
}

void AppendFormatArg(TFormatOutput& out, const FormatItem& item, bool value)
{
    switch (item.kind)
    {
    case kFormatChar:
        // A bool prints 'T' or 'F' as a character, 1 or 0 as an integer, 1.0 or 0.0 as a float,
        // and "[true]" or "[false]" as text.
        AppendCodePoint(out, item, value ? 'T' : 'F');
        return;
    case kFormatInteger:
        AppendInteger(out, item, value ? 1 : 0);
        return;
    case kFormatFloat:
    case kFormatLongFloat:
        AppendFloat(out, item, value ? 1.0 : 0.0);
        return;
    default:
        AppendText(out, item, value ? "[true]" : "[false]");
        return;
    }
}

void AppendFormatArg(TFormatOutput& out, const FormatItem& item, const str& value)
{
    switch (item.kind)
    {
    case kFormatChar:
        // The character kind takes the first code point of the text.
        AppendCodePoint(out, item, Utf8DecodeChar(value.CStr()));
        return;
    case kFormatInteger:
        AppendInteger(out, item, value.ToInt(0));
        return;
    case kFormatFloat:
    case kFormatLongFloat:
        // ToFloat answers a float, so the value keeps only float precision before it is widened to
        // double.
        AppendFloat(out, item, static_cast<double>(value.ToFloat(0)));
        return;
    default:
        // The stored byte length is passed along, so no strlen scan is needed.
        AppendText(out, item, value.CStr(), static_cast<size_t>(value.ByteLength()));
        return;
    }
}

void AppendFormatArg(TFormatOutput& out, const FormatItem& item, const char* value)
{
    // A null text is treated like an empty one in every kind.
    const char* text = value ? value : "";
    switch (item.kind)
    {
    case kFormatChar:
        AppendCodePoint(out, item, Utf8DecodeChar(text));
        return;
    case kFormatInteger:
        AppendInteger(out, item, LeadingInt(text));
        return;
    case kFormatFloat:
    case kFormatLongFloat:
        AppendFloat(out, item, static_cast<double>(std::strtof(text, nullptr)));
        return;
    default:
        AppendText(out, item, text);
        return;
    }
}

void AppendFormatArg(TFormatOutput& out, const FormatItem& item, const void* value)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(value);
    // The 'l' modifier chosen for unsigned long can carry a whole address only when the two types
    // have the same size.
    static_assert(sizeof(uintptr_t) == sizeof(unsigned long), "addresses go to the C formatter as long");
    switch (item.kind)
    {
    case kFormatChar:
        AppendCodePoint(out, item, '#');
        return;
    case kFormatInteger:
        AppendInteger(out, item, static_cast<unsigned long>(address));
        return;
    case kFormatFloat:
    case kFormatLongFloat:
        AppendFloat(out, item, static_cast<double>(address));
        return;
    default:
    {
        if (!value)
        {
            AppendText(out, item, "[null]");
            return;
        }
        char text[24];
        text[0] = '[';
        // 24 bytes hold '[', up to 16 hex digits and ']'.
        char* end =
            std::to_chars(text + 1, text + sizeof(text) - 1, static_cast<unsigned long>(address), 16).ptr;
        *end++ = ']';
        AppendText(out, item, text, static_cast<size_t>(end - text));
        return;
    }
    }
}

// ---------------------------------------------------------------------------------------------
// Named helpers
// ---------------------------------------------------------------------------------------------

str FormatDxError(const str& text, uint32_t code, const str& file, int32_t line)
{
    return FormatPattern("DX Error: %s (0x%x), File %s, Line %d", text, code, file, line);
}

str FormatUnsignedD(uint32_t value)
{
    // A uint32_t has at most 10 decimal digits, so 16 bytes are enough.
    char digits[16];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof(digits), value);
    return str::FromChars(digits, static_cast<int>(r.ptr - digits));
}

str UnescapePercent(const str& text)
{
    const char* p = text.CStr();
    const size_t size = static_cast<size_t>(text.ByteLength());
    const char* pair = static_cast<const char*>(memmem(p, size, "%%", 2));
    // Without a pair, the same str is returned, sharing its representation.
    if (!pair) return text;
    TFormatOutput out;
    size_t i = 0;
    while (pair)
    {
        const size_t at = static_cast<size_t>(pair - p);
        // Bytes are copied up to and including the first '%' of the pair, and the second is
        // skipped. "a%%%%b" becomes "a%%b", and "%%%" becomes "%%".
        out.Append(p + i, at - i + 1);
        i = at + 2;
        pair = static_cast<const char*>(memmem(p + i, size - i, "%%", 2));
    }
    out.Append(p + i, size - i);
    return out.ToStr();
}

str EscapePercent(const str& text)
{
    const char* p = text.CStr();
    const size_t size = static_cast<size_t>(text.ByteLength());
    const char* percent = static_cast<const char*>(std::memchr(p, '%', size));
    if (!percent) return text;
    TFormatOutput out;
    size_t i = 0;
    while (percent)
    {
        const size_t at = static_cast<size_t>(percent - p);
        // Each '%' is copied and then doubled, so "5%" becomes "5%%". Applying UnescapePercent to
        // the result gives back the original text.
        out.Append(p + i, at - i + 1);
        out.AppendByte('%');
        i = at + 1;
        percent = static_cast<const char*>(std::memchr(p + i, '%', size - i));
    }
    out.Append(p + i, size - i);
    return out.ToStr();
}

} // namespace KV50
