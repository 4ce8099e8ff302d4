#include "tools/support/engine_log.h"

#include <fstream>

namespace KV50
{

std::string FirstLoggedLine(const std::filesystem::path& logFolder, const std::string& name)
{
    // Each line starts with its time stamp, "Sun Dec 13 22:42:01 2026: ".
    constexpr size_t kStampLength = 26;
    std::ifstream log(logFolder / "logfile.txt");
    for (std::string line; std::getline(log, line);)
        if (line.find(name) != std::string::npos)
            return line.size() > kStampLength ? line.substr(kStampLength) : line;
    return std::string();
}

} // namespace KV50
