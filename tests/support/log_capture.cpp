#include "support/log_capture.h"

#include "core/log.h"

#include <sstream>

namespace KV50::Test
{

namespace
{

// "<24-character local time>: " opens every message.
constexpr size_t kStampLength = 26;

bool HasStamp(const std::string& line)
{
    return line.size() >= kStampLength && line[24] == ':' && line[25] == ' ';
}

} // namespace

TLogCapture::TLogCapture(TTempTree& tree, const std::string& folder) : mTree(tree), mFolder(folder)
{
    Clear();
}

TLogCapture::~TLogCapture()
{
    SetLogPath(nullptr);
}

void TLogCapture::Clear()
{
    SetLogPath(mTree.MakeFolder(mFolder).c_str());
}

std::vector<std::string> TLogCapture::Messages() const
{
    std::vector<std::string> messages;
    std::istringstream in(mTree.Read(mFolder + "/logfile.txt"));
    for (std::string line; std::getline(in, line);)
    {
        if (HasStamp(line) || messages.empty())
            messages.push_back(HasStamp(line) ? line.substr(kStampLength) : line);
        else
            messages.back() += "\n" + line;
    }
    return messages;
}

} // namespace KV50::Test
