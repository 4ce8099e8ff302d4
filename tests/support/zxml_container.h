#pragma once

#include <string>

namespace KV50::Test
{

// The text packed into the "ZXML" container the XML loader accepts: the magic, the packed and the
// unpacked size (little-endian), then one zlib stream.
std::string PackZxml(const std::string& text);

} // namespace KV50::Test
