#pragma once

#include "core/str.h"
#include "core/xml_document.h"

namespace KV50
{

// Reads a Collada document through the file layer (a "ZXML" container too; line ends folded) and
// answers its "COLLADA" root element. Null with "ERROR: Collada File <name> has no root element.",
// "... does not parse: <the parser's error>" (a document cut short, say) or "... missing 'COLLADA'
// element.", or null without a log line when the file does not open. The document keeps the file name as its
// value, which the import's log lines name.
const TiXmlElement* LoadDaeDocument(TXmlDocument& document, const str& fileName);

} // namespace KV50
