#pragma once

// What the engine logged while a tool ran, for the tool's own one-line messages.

#include <filesystem>
#include <string>

namespace KV50
{

// The first line of the log folder's "logfile.txt" that holds `name` (any line when `name` is
// empty), without its time stamp; empty when there is none.
std::string FirstLoggedLine(const std::filesystem::path& logFolder, const std::string& name);

} // namespace KV50
