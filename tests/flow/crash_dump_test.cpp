// The crash report the game's entry installs: for each caught signal the process ends with 128 + the
// signal and leaves "crash.mdmp" (signal and backtrace) in the working folder; a report that cannot be
// created is skipped silently, one that cannot be written is announced on stderr; a breakpoint trap is
// not caught.

#include "core/platform/crash_dump.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace KV50
{
namespace
{

class CrashDumpTest : public testing::Test
{
protected:
    CrashDumpTest() : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder.Path());
    }
    ~CrashDumpTest() override { std::filesystem::current_path(previous); }

    static void Crash(int signal)
    {
        InstallCrashDumpHandler();
        raise(signal);
        // Not reached: a handled signal ends the process.
        _exit(0);
    }

    std::string Report() const
    {
        std::ifstream in(folder.Path(kCrashDumpFile));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    KV50::Test::TTempFolder folder;
    std::filesystem::path previous;
};

TEST_F(CrashDumpTest, EachCaughtSignalWritesTheReportAndExitsWith128PlusTheSignal)
{
    struct TCase
    {
        int signal;
        const char* name;
    };
    const TCase cases[] = {
        {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGILL, "SIGILL"},
        {SIGFPE, "SIGFPE"},   {SIGABRT, "SIGABRT"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder.Path(kCrashDumpFile));
        EXPECT_EXIT(Crash(c.signal), testing::ExitedWithCode(128 + c.signal), "");
        const std::string report = Report();
        EXPECT_NE(report.find("signal: " + std::to_string(c.signal) + " (" + c.name + ")"), std::string::npos)
            << report;
        EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
        // At least one frame follows.
        EXPECT_GT(report.size(), report.find("backtrace:\n") + 12);
    }
}

TEST_F(CrashDumpTest, AReportThatCannotBeCreatedIsSkippedAndOneThatCannotBeWrittenIsAnnounced)
{
    // A folder in the way: nothing written, nothing said, the exit code all the same.
    std::filesystem::create_directory(folder.Path(kCrashDumpFile));
    EXPECT_EXIT(Crash(SIGSEGV), testing::ExitedWithCode(128 + SIGSEGV), "^$");
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path(kCrashDumpFile)));
    std::filesystem::remove(folder.Path(kCrashDumpFile));

    // A full disk.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::filesystem::create_symlink("/dev/full", folder.Path(kCrashDumpFile));
    EXPECT_EXIT(Crash(SIGABRT), testing::ExitedWithCode(128 + SIGABRT),
                "crash dump can not be created or saved!");
}

TEST_F(CrashDumpTest, ABreakpointTrapIsLeftToTheDebugger)
{
    EXPECT_EXIT(Crash(SIGTRAP), testing::KilledBySignal(SIGTRAP), "");
    EXPECT_FALSE(std::filesystem::exists(folder.Path(kCrashDumpFile)));
}

} // namespace
} // namespace KV50
