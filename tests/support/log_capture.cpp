/*
 * Points the engine log at a folder of a temporary tree and reads the log file back as messages. A
 * line that opens with a time stamp starts a new message, and any other line continues the message
 * before it. The constructor opens a fresh log, and the destructor gives the log path back as
 * null.
 */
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
    // Indexes 24 and 25 hold the ": " after the 24-character local time.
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
        // A first line without a stamp still starts an entry, so its text is kept.
        if (HasStamp(line) || messages.empty())
            messages.push_back(HasStamp(line) ? line.substr(kStampLength) : line);
        else
            messages.back() += "\n" + line;
    }
    return messages;
}

std::vector<std::string> TLogCapture::RefusedSavedValues() const
{
    const std::string head = "Saved game";
    const std::string tail = "; its start is kept";
    std::vector<std::string> refused;
    for (const std::string& message : Messages())
        if (message.rfind(head, 0) == 0 && message.size() > tail.size() &&
            message.compare(message.size() - tail.size(), tail.size(), tail) == 0)
        {
            const size_t path = message.find(": \"");
            if (path == std::string::npos) continue;
            // The value starts at the quote after ": " (path + 2) and stops where the tail begins.
            refused.push_back(message.substr(path + 2, message.size() - tail.size() - path - 2));
        }
    return refused;
}

} // namespace KV50::Test
