/*
 * Reads and writes saved-game XML attributes; each Read* checks text and range before touching its
 * output, leaves the output as it was when refused, and logs and counts the refusal with the
 * game's name and the element's path. A GSavedGameName object names the game for lines logged
 * while it lives and puts the outer name back when it ends, so restores may nest.
 */
#include "game/world/save_attributes.h"

#include "core/log.h"
#include "game/visual/value_lists.h"

#include <tinyxml.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

using namespace KV50;

namespace
{

// The saved game being restored; main thread only, as every restore is.
str& SavedGameName()
{
    // Empty outside any GSavedGameName scope; lines then carry no game name.
    static str name;
    return name;
}

// Main thread only, as every restore.
uint32_t& RefusedCount()
{
    // Counts every refused value of the run; nothing here resets it.
    static uint32_t count = 0;
    return count;
}

// The element's place in the saved game: its ancestors' names below the root, then its own.
str SavedPath(const TiXmlElement* element)
{
    str path;
    // The walk stops at the element whose parent is the document, so the root's name is left out:
    // for <save><level><pult> the path of pult is "level/pult".
    for (const TiXmlNode* node = element; node && node->Parent() && node->Parent()->ToElement();
         node = node->Parent())
        path = path.IsEmpty() ? str(node->Value()) : str(node->Value()) + "/" + path;
    return path.IsEmpty() && element ? str(element->Value()) : path;
}

// A whole number of 32 bits, with blanks allowed around it.
bool ParseInt(const char* text, int32_t& value)
{
    // Cleared so that an ERANGE left by an earlier call cannot refuse this text.
    errno = 0;
    char* end = nullptr;
    // Read as long long and range-checked here, so "3000000000" is refused; strtoll itself skips
    // leading blanks.
    const long long number = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max())
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    // Trailing blanks pass, anything else fails: "42 " gives 42, while "42x" and "" are refused.
    if (*end != '\0') return false;
    value = static_cast<int32_t>(number);
    return true;
}

str NumberText(int32_t number)
{
    return str::Format("%d", number);
}

str NumberText(double number)
{
    return str::Format("%g", number);
}

// A number read from the attribute: true with the value when it was one and lies in low..high, else
// false with why not.
template <class T> bool CheckInRange(bool parsed, T number, T low, T high, T& value, str& why)
{
    if (!parsed)
    {
        why = "holds no number";
        return false;
    }
    if (number < low || number > high)
    {
        // Example: 5 with range 0..3 gives "is 5, outside 0..3"; the value is untouched on
        // refusal.
        why = "is " + NumberText(number) + ", outside " + NumberText(low) + ".." + NumberText(high);
        return false;
    }
    value = number;
    return true;
}

// The same, with the line when it is refused.
template <class T>
bool TakeInRange(const TiXmlElement* element, const char* name, bool parsed, T number, T low, T high,
                 T& value)
{
    str why;
    if (CheckInRange(parsed, number, low, high, value, why)) return true;
    LogRefusedSavedValue(element, name, why);
    return false;
}

} // namespace

GSavedGameName::GSavedGameName(const str& name) : mOuter(SavedGameName())
{
    SavedGameName() = name;
}

GSavedGameName::~GSavedGameName()
{
    SavedGameName() = mOuter;
}

void LogSavedValueLine(const TiXmlElement* element, const char* name, const str& text)
{
    const str& game = SavedGameName();
    // Example line: Saved game: "level/pult" "state" is 5, outside 0..3; its start is kept.
    LogLine("Saved game" + (game.IsEmpty() ? str() : " " + game) + ": \"" + SavedPath(element) + "\" \"" +
            str(name) + "\" " + text);
}

void LogRefusedSavedValue(const TiXmlElement* element, const char* name, const str& why)
{
    LogRefusedSavedValue(element, name, why, "its start is kept");
}

void LogRefusedSavedValue(const TiXmlElement* element, const char* name, const str& why, const str& instead)
{
    ++RefusedCount();
    LogSavedValueLine(element, name, why + "; " + instead);
}

uint32_t RefusedSavedValues()
{
    return RefusedCount();
}

void LogSavedGameLine(const str& line)
{
    const str& game = SavedGameName();
    LogLine(game.IsEmpty() ? line : "Saved game " + game + ": " + line);
}

bool CheckSavedInt(const TiXmlElement* element, const char* name, int32_t low, int32_t high, int32_t& value,
                   str& why)
{
    // Cleared so that an absent attribute returns false with an empty reason, which ReadSavedInt
    // takes as nothing to log.
    why = str();
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text) return false;
    // Parsed before the call: the order in which a call's arguments are worked out is the compiler's,
    // and gcc copied the number before the parse had set it.
    int32_t number = 0;
    const bool parsed = ParseInt(text, number);
    return CheckInRange(parsed, number, low, high, value, why);
}

bool ReadSavedInt(const TiXmlElement* element, const char* name, int32_t low, int32_t high, int32_t& value)
{
    str why;
    if (CheckSavedInt(element, name, low, high, value, why)) return true;
    if (!why.IsEmpty()) LogRefusedSavedValue(element, name, why);
    return false;
}

void LogSavedElementLine(const TiXmlElement* element, const str& text)
{
    const str& game = SavedGameName();
    LogLine("Saved game" + (game.IsEmpty() ? str() : " " + game) + ": \"" + SavedPath(element) + "\" " +
            text);
}

void LogUnknownSavedName(const TiXmlElement* element, const char* what)
{
    LogSavedElementLine(element, str("names no ") + what + " of the level; it is left out");
}

bool GSavedNames::Take(const TiXmlElement* child)
{
    if (!child) return false;
    // Keyed by tag name: a second child with a tag already taken returns false.
    if (mNames.insert(child->Value()).second) return true;
    LogSavedElementLine(child, "is written twice; the first is kept");
    return false;
}

bool ReadSavedFlag(const TiXmlElement* element, const char* name, bool& flag)
{
    int32_t number = 0;
    // Only 0 and 1 are taken; "2" is logged as refused and the flag keeps its value.
    if (!ReadSavedInt(element, name, 0, 1, number)) return false;
    flag = number != 0;
    return true;
}

bool ReadSavedIntOr(const TiXmlElement* element, const char* name, int32_t low, int32_t high, int32_t absent,
                    int32_t& value)
{
    // An absent attribute or a null element gives the default and true; a present but bad value
    // gives false with the value kept.
    if (!element || !element->Attribute(name))
    {
        value = absent;
        return true;
    }
    return ReadSavedInt(element, name, low, high, value);
}

bool ReadSavedFlagOr(const TiXmlElement* element, const char* name, bool absent, bool& flag)
{
    if (!element || !element->Attribute(name))
    {
        flag = absent;
        return true;
    }
    return ReadSavedFlag(element, name, flag);
}

bool ReadSavedReal(const TiXmlElement* element, const char* name, double low, double high, double& value)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text) return false;
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    while (end != text && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r'))
        ++end;
    // NaN and infinities count as no number, and so do trailing characters other than blanks.
    return TakeInRange(element, name, end != text && *end == '\0' && std::isfinite(number), number, low, high,
                       value);
}

bool ReadSavedIntList(const TiXmlElement* element, const char* name, size_t count, int32_t low, int32_t high,
                      std::vector<int32_t>& values)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text) return false;
    std::vector<int32_t> read;
    const char* at = text;
    bool fits = true;
    // Stops at the first bad item or once one more than count is read: with count 3, "1,0,1" is
    // taken, while "1,0", "1,0,1,1" and "1,,1" are refused.
    while (fits && *at && read.size() <= count)
    {
        const char* comma = std::strchr(at, ',');
        const std::string item = comma ? std::string(at, comma) : std::string(at);
        int32_t number = 0;
        fits = ParseInt(item.c_str(), number) && number >= low && number <= high;
        read.push_back(number);
        // After the last item the pointer rests on the terminator; a trailing comma leaves it
        // there too, so "1,0,1," is taken as three items.
        at = comma ? comma + 1 : at + item.size();
    }
    if (!fits || read.size() != count)
    {
        LogRefusedSavedValue(element, name,
                             str::Format("holds no list of %d numbers in %d..%d", int32_t(count), low, high));
        return false;
    }
    values = std::move(read);
    return true;
}

bool ReadIntAttribute(const TiXmlElement* element, const char* name, int32_t& value)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    // No range check and no log: absent or unparsable text returns false with the value untouched.
    return text && ParseInt(text, value);
}

bool ReadStrAttribute(const TiXmlElement* element, const char* name, str& value)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text) return false;
    value = str(text);
    return true;
}

void WriteIntAttribute(TiXmlElement* element, const char* name, int32_t value)
{
    // A null element writes nothing.
    if (element) element->SetAttribute(name, value);
}

void WriteStrAttribute(TiXmlElement* element, const char* name, const str& value)
{
    if (element) element->SetAttribute(name, value.CStr());
}

bool IsXmlElementName(const str& name)
{
    const char* text = name.CStr();
    if (!text || !*text) return false;
    for (const char* at = text; *at; ++at)
    {
        const unsigned char c = static_cast<unsigned char>(*at);
        // A name starts with a letter, '_', ':' or any byte from 128 up, and goes on with those,
        // digits, '.' and '-': "tv_1" passes, "1tv" and "a b" fail.
        const bool first =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 128;
        const bool later = first || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!(at == text ? first : later)) return false;
    }
    return true;
}

TiXmlElement* AddChildElement(TiXmlElement* parent, const str& name)
{
    if (!parent) return nullptr;
    if (!IsXmlElementName(name))
    {
        // A bad name writes no child, and the caller receives null.
        LogLine("Save: \"" + name + "\" is no XML element name; its state is not saved");
        return nullptr;
    }
    TiXmlElement child(name.CStr());
    return parent->InsertEndChild(child)->ToElement();
}

void WritePointAttribute(TiXmlElement* element, const char* name, const KV50::TVec2& point)
{
    if (element)
        element->SetAttribute(
            name,
            KV50::str::Format("%f,%f", static_cast<double>(point.x), static_cast<double>(point.y)).CStr());
}

bool ReadPointAttribute(const TiXmlElement* element, const char* name, KV50::TVec2& point)
{
    // Zeroed first: a missing attribute leaves (0, 0).
    point = KV50::TVec2{0, 0};
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text) return false;
    // True whenever the attribute exists, whatever the parse made of it.
    ParsePointAt(KV50::str(text), point, 0);
    // A damaged save's "nan" or "inf" would carry on into every position computed from the point.
    if (!std::isfinite(point.x)) point.x = 0.0f;
    if (!std::isfinite(point.y)) point.y = 0.0f;
    return true;
}
