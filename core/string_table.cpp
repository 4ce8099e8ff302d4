#include "core/string_table.h"

#include "core/file.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/xml_document.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace KV50
{

namespace
{

constexpr const char* kMissingText = "#####";

struct TCell
{
    bool found = false;
    size_t begin = 0; // first byte of the cell's text
    size_t end = 0;   // the "<" that ends it
};

// Searches of one text from positions that move forward (or back by a few bytes). Each remembers the
// first place it found from an earlier position: while the new position has not passed it, that is
// still the answer, so a text whose rows lack a cell is not searched to its end once per row.
class TForwardSearch
{
public:
    TForwardSearch(std::string_view text, std::string_view needle) : mText(text), mNeedle(needle) {}

    size_t From(size_t start)
    {
        if (mSearched && start < mFrom)
        {
            // Only the stretch before the earlier position is new.
            const size_t stretch = std::min(mText.size(), mFrom + mNeedle.size() - 1);
            const size_t found = mText.substr(0, stretch).find(mNeedle, start);
            return found != std::string_view::npos ? found : mFound;
        }
        if (!mSearched || (mFound != std::string_view::npos && mFound < start))
        {
            mFound = mText.find(mNeedle, start);
            mFrom = start;
            mSearched = true;
        }
        return mFound;
    }

private:
    std::string_view mText;
    std::string_view mNeedle;
    size_t mFrom = 0;
    size_t mFound = std::string_view::npos;
    bool mSearched = false;
};

struct TCellSearch
{
    explicit TCellSearch(std::string_view text) : data(text, "<Data"), open(text, ">"), close(text, "<") {}
    TForwardSearch data;
    TForwardSearch open;
    TForwardSearch close;
};

// The spreadsheet layout is regular enough that the cells are found by plain search: the text of
// the next "<Data ...>" element before the row's end, cut at its first "<".
TCell ReadCell(TCellSearch& search, size_t start, size_t rowEnd)
{
    TCell cell;
    const size_t data = search.data.From(start);
    if (data == std::string_view::npos || data >= rowEnd) return cell;
    const size_t open = search.open.From(data);
    if (open == std::string_view::npos) return cell;
    const size_t close = search.close.From(open + 1);
    if (close == std::string_view::npos) return cell;
    cell.found = true;
    cell.begin = open + 1;
    cell.end = close;
    return cell;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the digits of a character reference; false when one is not a digit of the base. Values
// beyond Unicode saturate so that no count of digits can wrap into a valid character.
bool ParseReference(const char* digits, const char* end, int base, uint32_t& value)
{
    value = 0;
    for (const char* p = digits; p < end; ++p)
    {
        const int digit = base == 16 ? HexDigit(*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
        if (digit < 0) return false;
        value =
            value > 0x10FFFF ? 0x110000 : value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    return true;
}

struct TEntity
{
    const char* text;
    size_t length;
    char character;
};

constexpr TEntity kEntities[] = {
    {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
};

// One level of XML character decoding, as the XML library does it for UTF-8 text: the five
// predefined entities and character references; any other "&" stays; a malformed reference ends
// the text there.
str DecodeCellText(const char* p, const char* end)
{
    std::string out;
    out.reserve(static_cast<size_t>(end - p));
    while (p < end)
    {
        if (*p != '&')
        {
            out.push_back(*p++);
            continue;
        }
        if (end - p > 2 && p[1] == '#')
        {
            const bool hex = p[2] == 'x';
            const char* digits = p + (hex ? 3 : 2);
            const void* found =
                digits < end ? std::memchr(digits, ';', static_cast<size_t>(end - digits)) : nullptr;
            if (!found) break;
            const char* semicolon = static_cast<const char*>(found);
            uint32_t code = 0;
            if (!ParseReference(digits, semicolon, hex ? 16 : 10, code)) break;
            // A zero character would end the text anyway once it is a C string.
            if (code == 0) break;
            char bytes[4];
            // Code points that UTF-8 cannot carry contribute nothing.
            out.append(bytes, static_cast<size_t>(Utf8Encode(code, bytes)));
            p = semicolon + 1;
            continue;
        }
        bool matched = false;
        for (const TEntity& entity : kEntities)
        {
            if (static_cast<size_t>(end - p) >= entity.length &&
                std::memcmp(p, entity.text, entity.length) == 0)
            {
                out.push_back(entity.character);
                p += entity.length;
                matched = true;
                break;
            }
        }
        if (!matched) out.push_back(*p++);
    }
    return str::FromChars(out.data(), static_cast<int>(out.size()));
}

bool IsAllDigits(std::string_view name)
{
    for (char c : name)
        if (c < '0' || c > '9') return false;
    return true;
}

// Decimal value of a digit run, saturating far above any argument count.
unsigned ParseArgumentNumber(std::string_view digits)
{
    unsigned value = 0;
    for (char c : digits)
    {
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 1000000u) return 1000000u;
    }
    return value;
}

// Test mode: the text keeps its shape (spaces and character count), every other character is "x".
str MaskText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        out.push_back(lead == ' ' ? ' ' : 'x');
        i += static_cast<size_t>(Utf8SequenceLength(lead));
    }
    return str::FromChars(out.data(), static_cast<int>(out.size()));
}

bool IsStringFileName(const str& key, size_t prefixLength)
{
    const char* name = key.CStr();
    return static_cast<size_t>(key.ByteLength()) >= prefixLength &&
           std::strncmp(name + prefixLength, "string", 6) == 0 && std::strstr(name, ".xml") != nullptr;
}

} // namespace

bool TStringTable::Load(const str& fileName)
{
    mTable.clear();
    return AddFile(fileName);
}

bool TStringTable::AddFile(const str& fileName)
{
    TFile file;
    if (!file.Open(fileName, kFileRead)) return false;
    std::string text;
    const TXmlTextResult result = ReadXmlText(file, text);
    file.Close();
    if (result == TXmlTextResult::kReadError)
    {
        // Rows are never taken from bytes that did not unpack (or were not read).
        LogLine(str::Format("Failed to read string file %s", fileName.CStr()));
        return false;
    }
    AddRows(text.data(), text.size());
    return true;
}

void TStringTable::AddRows(const char* data, size_t length)
{
    // The text ends at its first zero byte, as a C text would.
    const std::string_view text(data, strnlen(data, length));
    TCellSearch search(text);
    size_t row = text.find("<Row");
    while (row != std::string_view::npos)
    {
        const size_t next = text.find("<Row", row + 1);
        const size_t rowEnd = next == std::string_view::npos ? text.size() : next;
        const TCell labelCell = ReadCell(search, row + 1, rowEnd);
        if (labelCell.found)
        {
            // The text cell is searched from inside the label cell's closing tag.
            const TCell textCell = ReadCell(search, labelCell.end + 2, rowEnd);
            str label = DecodeCellText(text.data() + labelCell.begin, text.data() + labelCell.end);
            str value = textCell.found
                            ? DecodeCellText(text.data() + textCell.begin, text.data() + textCell.end)
                            : str();
            mTable[label] = value;
        }
        row = next;
    }
}

bool TStringTable::LoadAll()
{
    const bool loaded = Load("strings.xml");
    for (const char* prefix : {"user:", "common:"})
    {
        const size_t prefixLength = std::strlen(prefix);
        str name;
        while (FileFindNext(prefix, name, false))
        {
            if (IsStringFileName(name, prefixLength)) AddFile(name);
        }
    }
    return loaded;
}

bool TStringTable::Find(const str& label, str& text) const
{
    auto it = mTable.find(label);
    if (it == mTable.end()) return false;
    text = it->second;
    return true;
}

str TStringTable::Lookup(const str& label, const str& a1, const str& a2, const str& a3, const str& a4,
                         const str& a5) const
{
    const str args[5] = {a1, a2, a3, a4, a5};
    return LookupWithArgs(label, 5, args);
}

str TStringTable::LookupWithArgs(const str& label, unsigned count, const str* args) const
{
    if (!args) count = 0;
    std::string out;
    bool ok = false;
    auto it = mTable.find(label);
    if (it != mTable.end())
    {
        ok = true;
        const std::string_view text(it->second.CStr(), static_cast<size_t>(it->second.ByteLength()));
        size_t i = 0;
        while (i < text.size())
        {
            if (text[i] != '%')
            {
                // "%" never occurs inside a multi-byte sequence, so bytes can be copied as they come.
                const size_t run = text.find('%', i);
                const size_t stop = run == std::string_view::npos ? text.size() : run;
                out.append(text.substr(i, stop - i));
                i = stop;
                continue;
            }
            const size_t close = text.find('%', i + 1);
            if (close == std::string_view::npos)
            {
                LogLine(str::Format("Non-matched percent (%%) escape found in string %s, '%s'", label.CStr(),
                                    it->second.CStr()));
                // The lone "%" and what follows stay as written: callers need something to show.
                out.append(text.substr(i));
                break;
            }
            const std::string_view name = text.substr(i + 1, close - i - 1);
            i = close + 1;
            if (name.empty())
            {
                out.push_back('%');
            }
            else if (IsAllDigits(name))
            {
                const unsigned n = ParseArgumentNumber(name);
                if (n < 1 || n > count)
                {
                    ok = false;
                    continue;
                }
                const str& arg = args[n - 1];
                const std::string_view a(arg.CStr(), static_cast<size_t>(arg.ByteLength()));
                if (a.empty() || a[0] != '%')
                    out.append(a);
                else if (a == "%%")
                    out.push_back('%');
                else if (a.size() > 2 && a.back() == '%')
                {
                    auto ref = mTable.find(str::FromChars(a.data() + 1, static_cast<int>(a.size() - 2)));
                    if (ref == mTable.end())
                        ok = false;
                    else
                        out.append(ref->second.CStr(), static_cast<size_t>(ref->second.ByteLength()));
                }
                else
                    ok = false;
            }
            else
            {
                auto ref = mTable.find(str::FromChars(name.data(), static_cast<int>(name.size())));
                if (ref == mTable.end())
                    ok = false;
                else
                    out.append(ref->second.CStr(), static_cast<size_t>(ref->second.ByteLength()));
            }
        }
    }
    if (!ok)
    {
        LogLine(str::Format(" ##### : Missing string for label '%s'", label.CStr()));
        return kMissingText;
    }
    if (IsEnabled("stringtest")) return MaskText(out);
    return str::FromChars(out.data(), static_cast<int>(out.size()));
}

void TStringTable::GetFlashStrings(std::list<str>& labels) const
{
    bool any = false;
    for (const auto& [label, text] : mTable)
    {
        if (std::strncmp(label.CStr(), "FLASH_", 6) == 0)
        {
            labels.push_back(label);
            any = true;
        }
    }
    if (any) return;
    // Older movies name their texts "flash<nn>_<nn>". The C library decides, so a label that ends
    // right after "flash" (or before it is complete) counts too: scanf reports the end of input.
    for (const auto& [label, text] : mTable)
    {
        int first = 0;
        int second = 0;
        if (std::sscanf(label.CStr(), "flash%2d_%2d", &first, &second) != 0) labels.push_back(label);
    }
}

} // namespace KV50
