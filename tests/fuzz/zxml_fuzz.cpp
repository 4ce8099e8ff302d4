// Feeds arbitrary bytes to the XML loader as a file: plain text or a "ZXML" container with
// untrusted sizes. A document that loads is printed again, which walks the whole parsed tree. The
// same bytes are also parsed as text in each encoding, and whatever TinyXML built (also when it gave
// up half-way) must never be deeper or larger than the measure that let the text through.
#include "core/file.h"
#include "core/xml_document.h"
#include "core/xml_shape.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace
{

using KV50::TXmlShape;

void AddShape(const TiXmlNode& node, size_t depth, TXmlShape& shape)
{
    for (const TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling())
    {
        ++shape.nodes;
        if (const TiXmlElement* element = child->ToElement())
        {
            shape.depth = std::max(shape.depth, depth + 1);
            size_t attributes = 0;
            for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
                ++attributes;
            shape.nodes += attributes;
            shape.elementAttributes = std::max(shape.elementAttributes, attributes);
            AddShape(*child, depth + 1, shape);
        }
    }
}

void CheckBuiltWithinMeasure(const TiXmlDocument& document, const std::string& terminated,
                             TiXmlEncoding encoding)
{
    TXmlShape built;
    AddShape(document, 0, built);
    const TXmlShape measured = KV50::MeasureXmlText(terminated.c_str(), encoding);
    if (built.depth > measured.depth || built.nodes > measured.nodes ||
        built.elementAttributes > measured.elementAttributes)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24)) return 0;
    KV50::TFile file;
    if (!file.Open("buffer:", KV50::kFileWrite)) return 0;
    if (size > 0) file.Write(data, static_cast<int>(size));

    KV50::TXmlDocument document;
    if (document.LoadFile(&file))
    {
        KV50::str printed = document.SaveToString();
        (void)printed;
    }
    else
    {
        (void)document.ErrorId();
        (void)document.ErrorDesc();
    }

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string terminated = KV50::TerminateXmlText(bytes);
    for (TiXmlEncoding encoding : {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8, TIXML_ENCODING_LEGACY})
    {
        TiXmlDocument parsed;
        KV50::ParseXmlText(parsed, bytes, "fuzz", encoding);
        CheckBuiltWithinMeasure(parsed, terminated, encoding);
    }
    return 0;
}
