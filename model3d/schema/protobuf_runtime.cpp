/*
 * Starts the protobuf runtime with its version check and routes the runtime's log output into the
 * engine log; a separate call shuts the library down.
 */
#include "model3d/schema/protobuf_runtime.h"

#include "core/log.h"

#include <google/protobuf/stubs/common.h>
#include <google/protobuf/stubs/logging.h>

#include <string>

namespace KV50
{

namespace
{

// Any level other than the three named here, LOGLEVEL_FATAL among them, prints as FATAL.
const char* LevelName(google::protobuf::LogLevel level)
{
    switch (level)
    {
    case google::protobuf::LOGLEVEL_INFO:
        return "INFO";
    case google::protobuf::LOGLEVEL_WARNING:
        return "WARNING";
    case google::protobuf::LOGLEVEL_ERROR:
        return "ERROR";
    default:
        return "FATAL";
    }
}

// The runtime reports through here from any thread, the loader's included; LogLine is safe there.
void LogToEngine(google::protobuf::LogLevel level, const char* filename, int line, const std::string& message)
{
    // A null filename prints as "?", and each line reads "libprotobuf LEVEL file:line: message".
    std::string text = std::string("libprotobuf ") + LevelName(level) + " " + (filename ? filename : "?") +
                       ":" + std::to_string(line) + ": " + message;
    LogLine(str(text.c_str()));
}

} // namespace

void StartProtobufRuntime()
{
    GOOGLE_PROTOBUF_VERIFY_VERSION;
    google::protobuf::SetLogHandler(&LogToEngine);
}

void ShutdownProtobufRuntime()
{
    google::protobuf::ShutdownProtobufLibrary();
}

} // namespace KV50
