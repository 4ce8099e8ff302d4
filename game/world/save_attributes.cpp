#include "game/world/save_attributes.h"

#include "core/log.h"
#include "game/visual/value_lists.h"

#include <tinyxml.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

using namespace KV50;

bool ReadIntAttribute(const TiXmlElement* element, const char* name, int32_t& value)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text) return false;
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max())
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    if (*end != '\0') return false;
    value = static_cast<int32_t>(number);
    return true;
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
    point = KV50::TVec2{0, 0};
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text) return false;
    ParsePointAt(KV50::str(text), point, 0);
    // A damaged save's "nan" or "inf" would carry on into every position computed from the point.
    if (!std::isfinite(point.x)) point.x = 0.0f;
    if (!std::isfinite(point.y)) point.y = 0.0f;
    return true;
}
