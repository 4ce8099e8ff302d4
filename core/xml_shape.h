#pragma once

#include <tinyxml.h>

#include <cstddef>

namespace KV50
{

// TinyXML parses recursively (one pair of calls per nested element, each walking up to the document),
// keeps every node and attribute as an object of its own and checks each new attribute against all
// earlier ones of its element. A text is measured before it is parsed, and refused when it would go
// past these limits: they are far above real content and keep the worst case to a stack of a few
// thousand frames, about 250 MB of nodes and at most 256 comparisons per attribute. The depth leaves
// room for visual descriptions, which nest two elements per object and are cut at 256 objects by
// their factory, with a message of their own.
inline constexpr size_t kXmlMaxDepth = 1024;
// Nodes of every kind (elements, texts, comments, declarations, unknowns) and attributes together.
inline constexpr size_t kXmlMaxNodes = 1000000;
inline constexpr size_t kXmlMaxAttributesPerElement = 256;
// Every node TinyXML reads walks from its parent up to the document: the depths of all nodes added
// up. Real content stays near a million; a text nested to the depth limit throughout would cost
// a second per megabyte.
inline constexpr size_t kXmlMaxDepthSum = 16000000;

// What TinyXML would build from a text, counted without building it.
struct TXmlShape
{
    size_t depth = 0;             // deepest element nesting
    size_t nodes = 0;             // nodes and attributes together
    size_t elementAttributes = 0; // most attributes of one element
    size_t depthSum = 0;          // depths of all nodes and attributes added up
};

// Measures a zero-terminated text as TinyXML reads it with the given encoding: the same markup rules
// (declarations, comments, CDATA, unknown markup such as DOCTYPE up to its first '>', quoted
// attribute values) and the same steps over UTF-8 sequences. Never less than what TinyXML builds;
// past the point where TinyXML gives up it goes on counting. Linear in the text; it stops early once
// a count passes its limit above. The text must be followed by at least three more zero bytes, as
// TinyXML steps over a whole UTF-8 sequence even across the end.
TXmlShape MeasureXmlText(const char* text, TiXmlEncoding encoding);

// The first limit the shape goes past, as words for a log line; null when it keeps them all.
const char* XmlShapeProblem(const TXmlShape& shape);

} // namespace KV50
