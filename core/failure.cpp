/*
 * Writes failure reports to the log through gFailure, which points at a file-local default
 * reporter; a null message or file prints as empty text.
 */
#include "core/failure.h"

#include "core/log.h"
#include "core/str.h"

namespace KV50
{

namespace
{

TFailure gReporter;

} // namespace

TFailure* gFailure = &gReporter;

TFailure::~TFailure() = default;

void TFailure::ReportAt(const char* message, int line, const char* file)
{
    LogLine(str::Format("%s(%d): %s", file ? file : "", line, message ? message : ""));
}

void TFailure::Report(const char* message)
{
    LogLine(str(message ? message : ""));
}

} // namespace KV50
