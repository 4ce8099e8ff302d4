#pragma once

// Reading and writing the attributes of the world's save elements. A saved game is a file of the
// player's, so every number is read with its range checked: text that is no number, or a number
// outside 32 bits, counts as absent.

#include "core/str.h"
#include "core/vector.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class TiXmlElement;

// True when the attribute is present and holds a whole number (leading and trailing blanks allowed).
bool ReadIntAttribute(const TiXmlElement* element, const char* name, int32_t& value);
// A saved number that must lie in low..high: true with the value when it does. An absent attribute
// answers false quietly; text that is no number, or a number outside, answers false with a log line
// naming the saved game, the element and the key, and the caller keeps the level's start for that
// part (a forged value is never taken, least of all as solved or finished).
bool ReadSavedInt(const TiXmlElement* element, const char* name, int32_t low, int32_t high, int32_t& value);
// The same for a flag saved as 0 or 1.
bool ReadSavedFlag(const TiXmlElement* element, const char* name, bool& flag);
// As the two above where an absent attribute stands for a value: absent sets that one and answers
// true; a refused value leaves the variable as it was.
bool ReadSavedIntOr(const TiXmlElement* element, const char* name, int32_t low, int32_t high, int32_t absent,
                    int32_t& value);
bool ReadSavedFlagOr(const TiXmlElement* element, const char* name, bool absent, bool& flag);
// The same for a real number: a finite one in low..high.
bool ReadSavedReal(const TiXmlElement* element, const char* name, double low, double high, double& value);
// A saved list of exactly count whole numbers in low..high, joined by "," (one "," after the last is
// allowed, as some parts write it): true with the values when it is one. Absent answers false quietly;
// anything else (an empty item, text, a number outside, another length) answers false with the log
// line, and the list is taken whole or not at all.
bool ReadSavedIntList(const TiXmlElement* element, const char* name, size_t count, int32_t low, int32_t high,
                      std::vector<int32_t>& values);
// The check of ReadSavedInt without its line: false with why the value is refused ("is 9, outside
// 0..2", "holds no number"), or with `why` empty when the attribute is absent.
bool CheckSavedInt(const TiXmlElement* element, const char* name, int32_t low, int32_t high, int32_t& value,
                   KV50::str& why);
// The log line of a saved value that is refused, for checks the readers above cannot make alone; the
// part keeps its start, or (`instead`) what that text says happens in its place.
void LogRefusedSavedValue(const TiXmlElement* element, const char* name, const KV50::str& why);
void LogRefusedSavedValue(const TiXmlElement* element, const char* name, const KV50::str& why,
                          const KV50::str& instead);
// How many saved values were refused since the program started (counting round past 2^32): a part whose
// values hold only together (a puzzle's board) compares the count before and after its reads and starts
// afresh when one was refused, rather than mixing its start with the rest of the save.
uint32_t RefusedSavedValues();
// A line about a saved value, after the saved game, the element and the key.
void LogSavedValueLine(const TiXmlElement* element, const char* name, const KV50::str& text);
// A line about a saved state a puzzle refuses, after the name of the saved game being restored.
void LogSavedGameLine(const KV50::str& line);
// A line about an element of the saved game, after the saved game and the element's path.
void LogSavedElementLine(const TiXmlElement* element, const KV50::str& text);
// The line of an element named after something the level does not have (`what`: "object", "screen",
// ...): the element is left out.
void LogUnknownSavedName(const TiXmlElement* element, const char* what);

// The children of one element of a saved game, each taken once by its name: the game writes every
// object, screen, set or target once, so a name written again is forged or damaged, and the first
// stays.
class GSavedNames
{
public:
    // True the first time the child's name comes; after, false with a line.
    bool Take(const TiXmlElement* child);

private:
    std::set<std::string> mNames;
};

// Names the saved game being restored in the readers' log lines while it lives ("saved_data" of the
// preferences, a file's name); restores nest.
class GSavedGameName
{
public:
    explicit GSavedGameName(const KV50::str& name);
    ~GSavedGameName();
    GSavedGameName(const GSavedGameName&) = delete;
    GSavedGameName& operator=(const GSavedGameName&) = delete;

private:
    KV50::str mOuter;
};

// True when present; the value is its text.
bool ReadStrAttribute(const TiXmlElement* element, const char* name, KV50::str& value);
void WriteIntAttribute(TiXmlElement* element, const char* name, int32_t value);
void WriteStrAttribute(TiXmlElement* element, const char* name, const KV50::str& value);
// A point as "%f,%f"; read back from the first two comma-separated numbers (a missing attribute, a
// number missing or not finite reads as 0; the answer says whether the attribute was there).
void WritePointAttribute(TiXmlElement* element, const char* name, const KV50::TVec2& point);
bool ReadPointAttribute(const TiXmlElement* element, const char* name, KV50::TVec2& point);
// A new child element of that name appended to the parent; null when the name is no XML element name
// (the child is then not written and a line is logged).
TiXmlElement* AddChildElement(TiXmlElement* parent, const KV50::str& name);
// True for names an XML reader takes back as element names: a letter, '_' or ':' first (or a byte
// above 127), then also digits, '.' and '-'.
bool IsXmlElementName(const KV50::str& name);

// The owned items of a list in the order of their names (`name` answers an item's name): what a level
// makes in the order its script's tables yield, which each Lua state chooses anew, is saved in the same
// order in every run, and loading finds each item by its name.
template <typename TOwners, typename TName> auto InNameOrder(const TOwners& owners, TName name)
{
    using TItem = typename TOwners::value_type::element_type;
    std::vector<TItem*> items;
    for (const auto& owner : owners)
        items.push_back(owner.get());
    std::sort(items.begin(), items.end(),
              [&](const TItem* a, const TItem* b) { return name(*a) < name(*b); });
    return items;
}
