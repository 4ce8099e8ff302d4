#pragma once

// Reading a Collada document's elements and their text. Every lookup may find nothing: a missing
// element reads as absent, a missing attribute or text as "". Numbers follow the C library's
// atoi and atof (leading white space skipped, no digits give 0) in the C numeric locale, and any
// run of ASCII white space separates two numbers or names, whatever the XML library did with the
// document's white space.

#include "core/matrix.h"
#include "core/str.h"

#include <tinyxml.h>

#include <cstdint>
#include <vector>

namespace KV50
{

// The first child element of that name; null for a null parent.
inline const TiXmlElement* DaeChild(const TiXmlNode* parent, const char* name)
{
    return parent != nullptr ? parent->FirstChildElement(name) : nullptr;
}
// The next sibling element of that name.
inline const TiXmlElement* DaeNext(const TiXmlElement* element, const char* name)
{
    return element->NextSiblingElement(name);
}
// Calls read(child) for every child element of that name, in document order, and answers the AND of
// the answers (every child is read, also after a failure).
template <typename Read> bool DaeReadChildren(const TiXmlNode* parent, const char* name, Read read)
{
    bool result = true;
    for (const TiXmlElement* child = DaeChild(parent, name); child != nullptr; child = DaeNext(child, name))
        result &= read(child);
    return result;
}
// Calls read(semantic, offset, input) for every "input" child, in document order, and answers how
// many values one index tuple holds: inputs may share an offset, so the largest offset + 1 (0
// without inputs); -1 when an offset is negative.
template <typename Read> int64_t DaeReadInputs(const TiXmlNode* parent, Read read);
// The attribute's text, "" when the element or the attribute is missing.
const char* DaeAttribute(const TiXmlElement* element, const char* name);
// The element's text, "" when the element or its text is missing.
const char* DaeText(const TiXmlElement* element);
// A reference "#id" without its first character: "id".
str DaeReference(const char* text);

// The integer at the start of the text as atoi reads it, held to the int range.
int32_t DaeParseInt(const char* text);
// The number at the start of the text as atof reads it.
double DaeParseDouble(const char* text);
// As DaeParseDouble, but false (value untouched) when no number starts there, as sscanf's "%f".
bool DaeScanDouble(const char* text, double& value, const char** end);

// Every integer of the text: one at each word start, also where a word is no number (0), and one 0
// more when the text ends in white space. A text without words gives one 0.
void ParseIntText(std::vector<int32_t>& list, const char* text);

// The list parsers of array elements. A count of 0 means the element's "count" attribute gives it.
// A count that is negative, or above the text's length + 1, is refused before anything is
// allocated: false, the list untouched (a text of length L holds at most (L + 1) / 2 words, so
// the zero padding of a short text still fits).
// Floats: count values, each times the scale; a text that runs out leaves the rest 0 and answers
// false.
bool ParseFloatList(std::vector<float>& list, const TiXmlElement* element, float scale, int32_t count);
// Integers: the words of the text cut or padded with 0 to the count; true unless refused.
bool ParseIntList(std::vector<int32_t>& list, const TiXmlElement* element, int32_t count);
// Names: count whole words; false when the text runs out first.
bool ParseNameList(std::vector<str>& list, const TiXmlElement* element, int32_t count);
// Whether a count for a text of that length passes the rule above.
bool DaeCountFitsText(int64_t count, size_t textLength);

// Sixteen numbers in the order the document writes them (translation in elements 3, 7 and 11,
// which are multiplied by the scale). A text with fewer leaves the rest 0 and answers false.
bool ParseMatrixText(TMat4& matrix, const char* text, float scale);

template <typename Read> int64_t DaeReadInputs(const TiXmlNode* parent, Read read)
{
    int64_t largest = -1;
    bool negative = false;
    for (const TiXmlElement* input = DaeChild(parent, "input"); input != nullptr;
         input = DaeNext(input, "input"))
    {
        const int32_t offset = DaeParseInt(DaeAttribute(input, "offset"));
        negative = negative || offset < 0;
        largest = offset > largest ? offset : largest;
        read(str(DaeAttribute(input, "semantic")), offset, input);
    }
    return negative ? -1 : largest + 1;
}

} // namespace KV50
