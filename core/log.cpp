#include "core/log.h"

#include "core/time_source.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KV50
{

namespace
{

// The file never grows much past 100 KB: once a line ends beyond this offset, writing
// continues from the middle of the file.
constexpr uint32_t kWrapAbove = 102400;
constexpr uint32_t kWrapTo = 51200;
constexpr char kWrapBanner[] = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";
constexpr char kMemoryMaxPrefix[] = "__MEMORYMAX__";
constexpr size_t kMemoryMaxPrefixLength = sizeof(kMemoryMaxPrefix) - 1;
// A copy that finds the log of the first copy locked takes the next of "logfile-2.txt" up to this.
constexpr int kMostCopies = 16;

// Opening the file for every line costs more than the line itself, so the file stays open
// between lines. Each line still goes to the system before LogLine returns (nothing is buffered
// here), and a file deleted from outside is noticed at the first line a second later and
// created anew, as an open per line would.
constexpr uint32_t kRecheckMs = 1000;
// A message past this many bytes is cut there, with a mark saying how much was left out: a script that
// logged a huge text would otherwise write it whole at the wrap point, and a line could take a disk.
constexpr size_t kMaxMessageBytes = 4096;
// A message logged again and again in a row (a loop that fails the same way each time) would push every
// other line out of the wrapping file: past this many in a row it is counted instead, and the count is
// written before the next other line.
constexpr uint32_t kRepeatsWritten = 3;

struct LogState
{
    // Held around open, position and write, so lines from several threads never mix.
    std::mutex lock;
    str path;
    uint32_t position = 0;
    // The open log file, or -1.
    int fd = -1;
    // The size of the open file as this process last knew it: what a failed write may be cut back to.
    off_t end = 0;
    // Time source reading when the open file was last known to be the one at the path.
    uint32_t checkedAt = 0;
    // Holds the lock that tells another copy of the program this log is taken, or -1.
    int lockFd = -1;
    // The message of the last line and how often it came in a row (the repeats past kRepeatsWritten
    // were not written).
    std::string lastMessage;
    uint32_t repeats = 0;
    std::atomic<int32_t> memoryLimit{0};
    std::atomic<TLogObserver> observer{nullptr};
};

LogState& State()
{
    // Never destroyed: destructors of other statics may still log while the process exits.
    static LogState* state = new LogState;
    return *state;
}

void CloseLogFile(LogState& state)
{
    if (state.fd >= 0) close(state.fd);
    state.fd = -1;
}

void ReleaseLogLock(LogState& state)
{
    if (state.lockFd >= 0) close(state.lockFd);
    state.lockFd = -1;
}

// The file of the copy-th running copy, and where its run before is kept.
std::string LogFileName(const std::string& folder, int copy, bool old)
{
    std::string name = folder + "/logfile";
    if (copy > 1) name += "-" + std::to_string(copy);
    return name + (old ? ".old.txt" : ".txt");
}

// Opens the file and takes its lock without waiting: -1 with errno EWOULDBLOCK when another
// copy holds it.
int OpenLocked(const std::string& path, int flags)
{
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | flags, 0644);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
}

// Takes the first log file of the folder no running copy holds, moves the run before it aside
// and leaves the locked, empty file in state.lockFd. False (errno set) when none can be written.
bool TakeLogFile(LogState& state, const std::string& folder)
{
    for (int copy = 1; copy <= kMostCopies; ++copy)
    {
        const std::string path = LogFileName(folder, copy, false);
        int fd = OpenLocked(path, O_CREAT);
        if (fd < 0)
        {
            if (errno == EWOULDBLOCK) continue;
            state.path = str(path.c_str());
            return false;
        }
        struct stat info;
        if (fstat(fd, &info) == 0 && info.st_size > 0)
        {
            // The locked file moves with its name; a fresh one takes the name. A copy starting in
            // the same moment may create it first: then this one looks further.
            rename(path.c_str(), LogFileName(folder, copy, true).c_str());
            const int fresh = OpenLocked(path, O_CREAT | O_EXCL);
            close(fd);
            fd = fresh;
            if (fd < 0) continue;
        }
        state.lockFd = fd;
        state.path = str(path.c_str());
        return true;
    }
    state.path = str(LogFileName(folder, kMostCopies + 1, false).c_str());
    errno = EWOULDBLOCK;
    return false;
}

// Opens the file at the log path, or keeps the open one while it still has a name there.
bool EnsureLogFile(LogState& state)
{
    const uint32_t now = TTimeSource::Current().Now();
    if (state.fd >= 0 && now - state.checkedAt >= kRecheckMs)
    {
        struct stat info;
        if (fstat(state.fd, &info) != 0 || info.st_nlink == 0) CloseLogFile(state);
        state.checkedAt = now;
    }
    if (state.fd >= 0) return true;

    const char* path = state.path.CStr();
    state.fd = open(path, O_RDWR | O_CLOEXEC);
    if (state.fd < 0) state.fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    state.checkedAt = now;
    struct stat info;
    state.end = state.fd >= 0 && fstat(state.fd, &info) == 0 ? info.st_size : 0;
    return state.fd >= 0;
}

bool WriteAll(int fd, const char* bytes, size_t count, off_t offset)
{
    while (count > 0)
    {
        ssize_t written = pwrite(fd, bytes, count, offset);
        if (written < 0)
        {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;
        bytes += written;
        count -= static_cast<size_t>(written);
        offset += written;
    }
    return true;
}

// The C library's 24-character local time text without its newline.
size_t TimeText(char* out, size_t capacity)
{
    char buffer[64];
    time_t now = time(nullptr);
    if (!ctime_r(&now, buffer)) buffer[0] = 0;
    size_t length = strcspn(buffer, "\n");
    if (length >= capacity) length = capacity - 1;
    memcpy(out, buffer, length);
    out[length] = 0;
    return length;
}

// Writes the line at the write position, behind the wrap banner past the limit.
void WriteText(LogState& state, const std::string& line)
{
    if (!EnsureLogFile(state)) return;

    bool written = true;
    off_t offset = state.position;
    if (state.position > kWrapAbove)
    {
        offset = kWrapTo;
        written = WriteAll(state.fd, kWrapBanner, sizeof(kWrapBanner) - 1, offset);
        if (written) offset += static_cast<off_t>(sizeof(kWrapBanner) - 1);
    }
    if (written && WriteAll(state.fd, line.data(), line.size(), offset))
    {
        offset += static_cast<off_t>(line.size());
        state.end = std::max(state.end, offset);
    }
    else
    {
        // A full disk takes the line and nothing more: the part of it that went to the end of the file
        // goes again, so the next line starts clean where this one would have.
        struct stat info;
        const off_t keep = std::max(state.end, offset);
        if (fstat(state.fd, &info) == 0 && info.st_size > keep) (void)ftruncate(state.fd, keep);
        CloseLogFile(state); // try a fresh open with the next line
    }
    state.position = static_cast<uint32_t>(offset);
}

// The message as its line holds it: past kMaxMessageBytes cut at the start of a character, and marked.
str BoundedMessage(const str& message)
{
    const size_t length = static_cast<size_t>(message.ByteLength());
    if (length <= kMaxMessageBytes) return message;
    const char* bytes = message.CStr();
    size_t cut = kMaxMessageBytes;
    // A UTF-8 character has at most three continuation bytes.
    for (int back = 0; back < 3 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    const size_t left = length - cut;
    std::string text(bytes, cut);
    text += " [... " + std::to_string(left) + (left == 1 ? " more byte" : " more bytes") + " left out]";
    return str::FromChars(text.data(), static_cast<int>(text.size()));
}

std::string StampedLine(const char* timeText, size_t timeLength, const char* message, size_t messageLength)
{
    std::string line;
    line.reserve(timeLength + 2 + messageLength + 1);
    line.append(timeText, timeLength);
    line.append(": ", 2);
    line.append(message, messageLength);
    line.push_back('\n');
    return line;
}

// The count of the repeats that were not written, as a line of its own.
void WriteRepeatCount(LogState& state, const char* timeText, size_t timeLength)
{
    if (state.repeats <= kRepeatsWritten) return;
    const std::string count =
        "(the line above came " + std::to_string(state.repeats - kRepeatsWritten) + " more times in a row)";
    WriteText(state, StampedLine(timeText, timeLength, count.data(), count.size()));
}

void ForgetRepeats(LogState& state)
{
    state.lastMessage.clear();
    state.repeats = 0;
}

void WriteLine(LogState& state, const char* timeText, size_t timeLength, const str& message)
{
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.path.ByteLength() == 0) return;
    const size_t length = static_cast<size_t>(message.ByteLength());
    if (state.repeats > 0 && state.lastMessage.compare(0, std::string::npos, message.CStr(), length) == 0)
    {
        if (++state.repeats > kRepeatsWritten) return;
    }
    else
    {
        WriteRepeatCount(state, timeText, timeLength);
        state.lastMessage.assign(message.CStr(), length);
        state.repeats = 1;
    }
    WriteText(state, StampedLine(timeText, timeLength, message.CStr(), length));
}

} // namespace

bool SetLogPath(const char* folder)
{
    LogState& state = State();
    if (folder && strncmp(folder, kMemoryMaxPrefix, kMemoryMaxPrefixLength) == 0)
    {
        // "__MEMORYMAX__=<n>": the number starts after the prefix and one separator.
        // Read as atoi would, but an out-of-range number saturates.
        long limit = 0;
        if (strlen(folder) > kMemoryMaxPrefixLength)
            limit = strtol(folder + kMemoryMaxPrefixLength + 1, nullptr, 10);
        limit = std::clamp<long>(limit, INT32_MIN, INT32_MAX);
        state.memoryLimit.store(static_cast<int32_t>(limit), std::memory_order_relaxed);
        return true;
    }

    std::lock_guard<std::mutex> guard(state.lock);
    if (state.fd >= 0)
    {
        char timeText[64];
        WriteRepeatCount(state, timeText, TimeText(timeText, sizeof(timeText)));
    }
    ForgetRepeats(state);
    CloseLogFile(state);
    ReleaseLogLock(state);
    // An empty folder would put the log at the root of the file system: turn logging off.
    if (!folder || !*folder)
    {
        state.path = str();
        return true;
    }
    state.position = 0;

    struct stat info;
    if (stat(folder, &info) != 0) mkdir(folder, 0755);
    return TakeLogFile(state, folder);
}

str GetLogPath()
{
    LogState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.path;
}

void LogLine(str message)
{
    message = BoundedMessage(message);
    char timeText[64];
    const size_t timeLength = TimeText(timeText, sizeof(timeText));
    LogState& state = State();
    WriteLine(state, timeText, timeLength, message);
    // Outside the lock, and also while logging is off.
    if (TLogObserver observer = state.observer.load(std::memory_order_acquire)) observer(message);
}

void SetLogObserver(TLogObserver observer)
{
    State().observer.store(observer, std::memory_order_release);
}

uint32_t GetLogWritePosition()
{
    LogState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.position;
}

int32_t GetMemoryLimit()
{
    return State().memoryLimit.load(std::memory_order_relaxed);
}

namespace
{

struct ResultCodeText
{
    uint32_t code;
    const char* name;
    const char* description;
};

// The result codes our device layer and its callers can produce.
constexpr ResultCodeText kResultCodes[] = {
    {0x00000000u, "S_OK", "The call succeeded."},
    {0x00000001u, "S_FALSE", "The call succeeded with a negative answer."},
    {0x80004001u, "E_NOTIMPL", "The operation is not implemented."},
    {0x80004002u, "E_NOINTERFACE", "The requested interface is not supported."},
    {0x80004003u, "E_POINTER", "A required pointer was null."},
    {0x80004005u, "E_FAIL", "The call failed for an unspecified reason."},
    {0x8007000Eu, "E_OUTOFMEMORY", "Not enough system memory to complete the call."},
    {0x80070057u, "E_INVALIDARG", "One or more arguments are not valid."},
    {0x8876017Cu, "D3DERR_OUTOFVIDEOMEMORY", "Not enough video memory to complete the call."},
    {0x8876021Cu, "D3DERR_WASSTILLDRAWING", "The surface is still being used by an earlier draw."},
    {0x88760818u, "D3DERR_WRONGTEXTUREFORMAT", "The pixel format of the texture cannot be used this way."},
    {0x88760819u, "D3DERR_UNSUPPORTEDCOLOROPERATION", "The device cannot do this colour operation."},
    {0x8876081Au, "D3DERR_UNSUPPORTEDCOLORARG", "The device cannot take this colour argument."},
    {0x8876081Bu, "D3DERR_UNSUPPORTEDALPHAOPERATION", "The device cannot do this alpha operation."},
    {0x8876081Cu, "D3DERR_UNSUPPORTEDALPHAARG", "The device cannot take this alpha argument."},
    {0x8876081Du, "D3DERR_TOOMANYOPERATIONS", "More texture operations than the device can do in one pass."},
    {0x8876081Eu, "D3DERR_CONFLICTINGTEXTUREFILTER", "The texture filters in use cannot be combined."},
    {0x8876081Fu, "D3DERR_UNSUPPORTEDFACTORVALUE", "The device cannot take this texture factor."},
    {0x88760821u, "D3DERR_CONFLICTINGRENDERSTATE", "The render states in use cannot be combined."},
    {0x88760822u, "D3DERR_UNSUPPORTEDTEXTUREFILTER", "The device cannot do this texture filter."},
    {0x88760826u, "D3DERR_CONFLICTINGTEXTUREPALETTE", "The texture palettes in use do not match."},
    {0x88760827u, "D3DERR_DRIVERINTERNALERROR", "The graphics driver failed internally."},
    {0x88760866u, "D3DERR_NOTFOUND", "The requested item was not found."},
    {0x88760867u, "D3DERR_MOREDATA", "There is more data than the buffer can hold."},
    {0x88760868u, "D3DERR_DEVICELOST", "The device is lost and cannot be reset yet."},
    {0x88760869u, "D3DERR_DEVICENOTRESET", "The device is lost and can be reset now."},
    {0x8876086Au, "D3DERR_NOTAVAILABLE", "The requested format or feature is not available."},
    {0x8876086Bu, "D3DERR_INVALIDDEVICE", "The requested device type is not valid."},
    {0x8876086Cu, "D3DERR_INVALIDCALL", "The call is not valid, or an argument is wrong."},
    {0x8876086Du, "D3DERR_DRIVERINVALIDCALL", "The driver refused the call."},
    {0x0876086Fu, "D3DOK_NOAUTOGEN", "The call succeeded but mipmaps will not be made automatically."},
    {0x88760870u, "D3DERR_DEVICEREMOVED", "The graphics hardware was removed."},
    {0x88760874u, "D3DERR_DEVICEHUNG", "The device stopped responding."},
};

} // namespace

const char* DxErrorText(uint32_t code)
{
    thread_local char text[160];
    for (const ResultCodeText& entry : kResultCodes)
    {
        if (entry.code == code)
        {
            snprintf(text, sizeof(text), "%s: %s", entry.name, entry.description);
            return text;
        }
    }
    snprintf(text, sizeof(text), "UNKNOWN: Unrecognised result code 0x%08X.", static_cast<unsigned>(code));
    return text;
}

} // namespace KV50
