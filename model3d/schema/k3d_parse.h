#pragma once

// The one way into a model file: the whole file is one K3dFile message, read under the model
// files' reading rules (model3d/schema/reading_rules.h).

#include "core/str.h"

#include <cstddef>
#include <cstdint>

namespace KvProtoBuf
{
class K3dFile;
} // namespace KvProtoBuf

namespace KV50
{

// Reads the bytes of a whole file into `file` (cleared first). False, with a log line naming the
// file, when the bytes are malformed or a required field is missing anywhere; `file` then holds
// nothing worth reading.
bool ParseK3dFile(const str& fileName, const uint8_t* data, size_t size, KvProtoBuf::K3dFile& file);

} // namespace KV50
