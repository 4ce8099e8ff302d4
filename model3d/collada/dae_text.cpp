/*
 * Reads the attributes and text of XML elements, answering empty strings where nothing is found,
 * and parses integers, doubles and names out of Collada text separated by white space. DaeParseInt
 * and DaeScanDouble read one number at a word start. The list parsers step word by word with
 * SkipSpace and SkipWord. Before anything is allocated, each first checks the wanted count against
 * the text length through ListCount and DaeCountFitsText.
 */
#include "model3d/collada/dae_text.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace KV50
{

namespace
{

bool IsSpace(char c)
{
    // The six characters the C library's isspace accepts in the C locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipSpace(const char* p)
{
    while (IsSpace(*p))
        ++p;
    return p;
}

// The end of the word that starts at p.
const char* SkipWord(const char* p)
{
    while (*p != '\0' && !IsSpace(*p))
        ++p;
    return p;
}

} // namespace

const char* DaeAttribute(const TiXmlElement* element, const char* name)
{
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    return text != nullptr ? text : "";
}

const char* DaeText(const TiXmlElement* element)
{
    const char* text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? text : "";
}

str DaeReference(const char* text)
{
    str reference(text);
    // Only the first character is dropped, whatever it is; "" stays "".
    if (!reference.IsEmpty()) reference.Erase(0, 1);
    return reference;
}

int32_t DaeParseInt(const char* text)
{
    const char* p = SkipSpace(text);
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        // Held once past the int range, so no digit string overflows.
        if (value <= int64_t(std::numeric_limits<int32_t>::max()) + 1) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    // The value is held exactly up to INT32_MAX + 1, so "-2147483648" negates to INT32_MIN while
    // "99999999999" clamps to INT32_MAX.
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

bool DaeScanDouble(const char* text, double& value, const char** end)
{
    const char* p = SkipSpace(text);
    // digits skips one sign so the hexadecimal check also sees "0x" after it, as in "-0x10".
    const char* digits = p + (*p == '+' || *p == '-' ? 1 : 0);
    const char* wordEnd = SkipWord(p);
    // The fast reader takes neither a plus sign nor hexadecimal numbers; the C library's reader
    // does, and also answers out-of-range numbers as atof does.
    if (*p != '+' && !(digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')))
    {
        double parsed = 0.0;
        // from_chars does not skip white space itself, hence p, and it stops at the end of the
        // word.
        const std::from_chars_result result = std::from_chars(p, wordEnd, parsed);
        if (result.ec == std::errc())
        {
            value = parsed;
            if (end != nullptr) *end = result.ptr;
            return true;
        }
        // Text that is no number at all ends here; an out-of-range number falls through to strtod.
        if (result.ec == std::errc::invalid_argument) return false;
    }
    char* parsedEnd = nullptr;
    const double parsed = std::strtod(p, &parsedEnd);
    // strtod answering its start means no digits were read: value is left unchanged.
    if (parsedEnd == p) return false;
    value = parsed;
    if (end != nullptr) *end = parsedEnd;
    return true;
}

double DaeParseDouble(const char* text)
{
    double value = 0.0;
    return DaeScanDouble(text, value, nullptr) ? value : 0.0;
}

void ParseIntText(std::vector<int32_t>& list, const char* text)
{
    list.clear();
    const char* p = SkipSpace(text);
    while (true)
    {
        // The loop stops only when a word ends at the terminator, so each word pushes exactly one
        // value.
        list.push_back(DaeParseInt(p));
        const char* wordEnd = SkipWord(p);
        if (*wordEnd == '\0') break;
        p = SkipSpace(wordEnd);
    }
}

bool DaeCountFitsText(int64_t count, size_t textLength)
{
    // Example: "1 2" has length 3, so counts 0 to 4 pass and 5 is refused.
    return count >= 0 && uint64_t(count) <= uint64_t(textLength) + 1;
}

namespace
{

// The count a list parser works with: the argument, else the "count" attribute; -1 when refused.
int64_t ListCount(const TiXmlElement* element, const char* text, int32_t count)
{
    // A count argument of 0 defers to the attribute, so the argument cannot ask for zero values.
    const int64_t wanted = count != 0 ? count : DaeParseInt(DaeAttribute(element, "count"));
    return DaeCountFitsText(wanted, std::strlen(text)) ? wanted : -1;
}

// Fills values[0, count) with the numbers of the text times the scale; false when the text runs out.
template <typename Value> bool ReadNumbers(Value* values, size_t count, const char* text, double scale)
{
    const char* p = SkipSpace(text);
    for (size_t i = 0; i < count; ++i)
    {
        if (*p == '\0') return false;
        // The scale multiplies in double before the cast to Value.
        values[i] = Value(scale * DaeParseDouble(p));
        // Each step advances one word, so a word that is no number takes a slot with 0 instead of
        // being skipped.
        p = SkipSpace(SkipWord(p));
    }
    return true;
}

} // namespace

bool ParseFloatList(std::vector<float>& list, const TiXmlElement* element, float scale, int32_t count)
{
    const char* text = DaeText(element);
    const int64_t wanted = ListCount(element, text, count);
    if (wanted < 0) return false;
    // assign zero-fills first, so on a short text the values not reached stay 0.
    list.assign(size_t(wanted), 0.0f);
    return ReadNumbers(list.data(), list.size(), text, scale);
}

bool ParseIntList(std::vector<int32_t>& list, const TiXmlElement* element, int32_t count)
{
    const char* text = DaeText(element);
    const int64_t wanted = ListCount(element, text, count);
    if (wanted < 0) return false;
    // Parses every word, then resize cuts or pads to the wanted count, so a short text still
    // answers true.
    ParseIntText(list, text);
    list.resize(size_t(wanted), 0);
    return true;
}

bool ParseNameList(std::vector<str>& list, const TiXmlElement* element, int32_t count)
{
    const char* text = DaeText(element);
    const int64_t wanted = ListCount(element, text, count);
    if (wanted < 0) return false;
    // The list is sized before reading, so running out leaves the unread names empty.
    list.assign(size_t(wanted), str());
    const char* p = SkipSpace(text);
    for (str& name : list)
    {
        if (*p == '\0') return false;
        const char* wordEnd = SkipWord(p);
        name = str::FromChars(p, int(wordEnd - p));
        p = SkipSpace(wordEnd);
    }
    return true;
}

bool ParseMatrixText(TMat4& matrix, const char* text, float scale)
{
    float values[16] = {};
    // Read unscaled so that only the three translation entries get the scale below.
    const bool complete = ReadNumbers(values, 16, text, 1.0);
    for (int i = 0; i < 16; ++i)
        matrix.m[i / 4][i % 4] = values[i];
    matrix.m[0][3] *= scale;
    matrix.m[1][3] *= scale;
    matrix.m[2][3] *= scale;
    return complete;
}

} // namespace KV50
