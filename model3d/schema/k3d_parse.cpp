/*
 * Reads a whole model file through the model files' reading rules, and logs the file's name when
 * that fails.
 */
#include "model3d/schema/k3d_parse.h"

#include "core/log.h"
#include "core/str_format.h"
#include "model3d/schema/k3dfile.pb.h"
#include "model3d/schema/message_rules.h"
#include "model3d/schema/reading_rules.h"

namespace KV50
{

bool ParseK3dFile(const str& fileName, const uint8_t* data, size_t size, KvProtoBuf::K3dFile& file)
{
    if (ParseWithReadingRules(data, size, kK3dFileRules, file)) return true;
    // ParseWithReadingRules can return false after the runtime has filled the message, so clearing
    // here leaves the file empty.
    file.Clear();
    LogLine(FormatPattern("K3D file %s cannot be read: it is damaged or incomplete", fileName));
    return false;
}

} // namespace KV50
