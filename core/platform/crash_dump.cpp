/*
 * Writes a text crash report from a signal handler. InstallCrashDumpHandler loads the backtrace
 * machinery, sets up an alternate signal stack when none is enabled and points each listed fatal
 * signal at OnCrash. OnCrash builds the report in a fixed buffer, writes it with plain system
 * calls followed by the backtrace, and ends the process with _exit, so no exit handlers or
 * destructors run.
 */
#include "core/platform/crash_dump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace KV50
{

namespace
{

constexpr int kMaxFrames = 64;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr char kWriteFailed[] = "crash dump can not be created or saved!\n";

// Set after every signal has been pointed at the handler; it only makes a second install call
// return at once.
volatile sig_atomic_t gInstalled = 0;
// A stack of its own, so that a stack overflow still gets its report.
alignas(16) char gAlternateStack[64 * 1024];

const char* SignalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Appends text to a fixed buffer without the C library's formatting (not safe in a handler).
class TReport
{
public:
    void Add(const char* text)
    {
        // Text past 512 bytes is dropped silently; the buffer is never zero-terminated because
        // WriteTo uses mLength.
        while (*text && mLength < sizeof(mText))
            mText[mLength++] = *text++;
    }
    void AddDecimal(unsigned long value)
    {
        char digits[24];
        int count = 0;
        // The loop runs at least once, so 0 prints "0"; digits come out lowest first and are
        // copied back reversed, so 128 is stored as "821" and written as "128".
        do
        {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0 && mLength < sizeof(mText))
            mText[mLength++] = digits[--count];
    }
    void AddHex(uintptr_t value)
    {
        Add("0x");
        char digits[2 * sizeof(uintptr_t)];
        int count = 0;
        do
        {
            digits[count++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value != 0);
        while (count > 0 && mLength < sizeof(mText))
            mText[mLength++] = digits[--count];
    }
    bool WriteTo(int fd) const
    {
        size_t written = 0;
        while (written < mLength)
        {
            const ssize_t result = write(fd, mText + written, mLength - written);
            // An interrupted write is retried, and a write returning 0 counts as failure so the
            // loop cannot spin forever.
            if (result < 0 && errno == EINTR) continue;
            if (result <= 0) return false;
            written += size_t(result);
        }
        return true;
    }

private:
    char mText[512];
    size_t mLength = 0;
};

void WriteCrashDump(int signal, const siginfo_t* info)
{
    const int fd = open(kCrashDumpFile, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    TReport report;
    report.Add("Crash report\nsignal: ");
    report.AddDecimal(unsigned(signal));
    report.Add(" (");
    report.Add(SignalName(signal));
    report.Add(")\naddress: ");
    report.AddHex(info ? uintptr_t(info->si_addr) : 0);
    report.Add("\nbacktrace:\n");
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    bool written = report.WriteTo(fd);
    // The symbols go straight to the descriptor after the fixed text, without building strings in
    // memory.
    if (written && count > 0) backtrace_symbols_fd(frames, count, fd);
    // EINVAL or EROFS from fsync means the file cannot be synced, not that its bytes were lost, so
    // the report still counts as written.
    if (written) written = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    if (close(fd) != 0 && errno != EINTR) written = false;
    if (!written)
    {
        const ssize_t ignored = write(STDERR_FILENO, kWriteFailed, sizeof(kWriteFailed) - 1);
        (void)ignored;
    }
}

void OnCrash(int signal, siginfo_t* info, void*)
{
    // errno is saved and restored around the report because the dump calls change it.
    const int savedErrno = errno;
    WriteCrashDump(signal, info);
    errno = savedErrno;
    // A crash is never a success for whoever started the program.
    _exit(128 + signal);
}

} // namespace

void InstallCrashDumpHandler()
{
    if (gInstalled) return;
    // The first backtrace loads the unwinder, which the handler must not have to do.
    void* frame[1];
    backtrace(frame, 1);
    stack_t current = {};
    // An alternate stack already set up by someone else is kept; only a disabled one is replaced
    // by this file's buffer.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE))
    {
        stack_t stack = {};
        stack.ss_sp = gAlternateStack;
        stack.ss_size = sizeof(gAlternateStack);
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action = {};
    action.sa_sigaction = OnCrash;
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK makes the handler run on the alternate stack; the mask is empty because the
    // handler never returns.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
    gInstalled = 1;
}

} // namespace KV50
