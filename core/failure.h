#pragma once

// The engine's failure reporter: checks that find bad input report through it, and it writes the
// report to the log. Nothing is raised.

namespace KV50
{

class TFailure
{
public:
    virtual ~TFailure();
    // "<file>(<line>): <message>": the file and line of the check that failed.
    virtual void ReportAt(const char* message, int line, const char* file);
    // The message alone.
    virtual void Report(const char* message);
};

// The one reporter; never null.
extern TFailure* gFailure;

} // namespace KV50
