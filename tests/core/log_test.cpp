/*
 * Tests for the log module: starting a log, where the file goes, the line format, wrapping,
 * cutting long messages, repeats, a full disk, threads, the observer and the memory limit. Each
 * LogTest starts logging into a "logs" folder inside a fresh temporary folder and turns logging
 * off when it ends. The tests read the file back with ReadFile and SplitLines and check it against
 * GetLogWritePosition. MessageForLineLength and kLineOverhead build lines of an exact byte length,
 * so the wrap cases can land on exact offsets. DxErrorTextTest checks result-code texts and needs
 * no log.
 */
#include "core/log.h"

#include "core/time_source.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace KV50;
namespace fs = std::filesystem;

namespace
{

// Written once at the wrap point, 51,200, just before the line that caused the wrap.
const std::string kBanner = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";
// ctime's fixed 24 characters, e.g. "Wed Jun 30 21:49:08 1993", then ": ".
const char kTimePrefix[] = "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                           "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}: ";
// The 24-character ctime stamp, ": " and the newline. For example, a 1024-byte line carries a
// 997-byte message.
constexpr size_t kLineOverhead = 24 + 2 + 1;

// Reads in binary so the newline bytes are compared exactly as written.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Only text ended by '\n' becomes a line: "a\n\nb" gives {"a", ""}, and a trailing "b" with no
// newline is dropped.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A message that makes a log line of exactly this many bytes.
str MessageForLineLength(size_t lineLength, char fill = 'm')
{
    // lineLength must be at least kLineOverhead; a smaller value wraps around in the unsigned
    // subtraction.
    return str(std::string(lineLength - kLineOverhead, fill).c_str());
}

class LogTest : public testing::Test
{
protected:
    // The "logs" subfolder does not exist yet, so every test also relies on SetLogPath creating
    // it.
    void SetUp() override { SetLogPath(mFolder.c_str()); }

    // Turns logging off while mRoot's folder still exists; members are destroyed after TearDown.
    void TearDown() override { SetLogPath(nullptr); }

    fs::path LogFile() const { return mFolder / "logfile.txt"; }

    KV50::Test::TTempFolder mRoot;
    // Declared after mRoot so that mRoot is built first; its initialiser reads mRoot.Path().
    fs::path mFolder = fs::path(mRoot.Path()) / "logs";
};

TEST_F(LogTest, EachStartBeginsAFreshLogAndKeepsTheOneBefore)
{
    EXPECT_TRUE(fs::is_directory(mFolder));
    EXPECT_EQ(LogFile().string(), GetLogPath().CStr());
    EXPECT_TRUE(fs::exists(LogFile()));
    EXPECT_EQ(0u, fs::file_size(LogFile()));

    LogLine("first run");
    // A start after a run with lines keeps that run's log, and only that one.
    for (const char* run : {"second run", "third run"})
    {
        ASSERT_TRUE(SetLogPath(mFolder.c_str()));
        EXPECT_EQ(0u, GetLogWritePosition());
        EXPECT_EQ(0u, fs::file_size(LogFile()));
        LogLine(run);
    }
    EXPECT_NE(std::string::npos, ReadFile(mFolder / "logfile.old.txt").find(": second run\n"));
    std::vector<std::string> lines = SplitLines(ReadFile(LogFile()));
    ASSERT_EQ(1u, lines.size());
    // Skipping the 24 stamp characters leaves ": " and the message.
    EXPECT_EQ(": third run", lines[0].substr(24));
    // The position counts the line plus its newline.
    EXPECT_EQ(lines[0].size() + 1, GetLogWritePosition());

    // A run that logged nothing does not push the run before it out.
    ASSERT_TRUE(SetLogPath(mFolder.c_str()));
    ASSERT_TRUE(SetLogPath(mFolder.c_str()));
    EXPECT_NE(std::string::npos, ReadFile(mFolder / "logfile.old.txt").find(": third run\n"));
    // Only logfile.txt and logfile.old.txt exist: the empty run before did not make a second old
    // file.
    EXPECT_EQ(2, std::distance(fs::directory_iterator(mFolder), fs::directory_iterator()));
}

TEST_F(LogTest, ACopyStartedWhileAnotherLogsTakesAFileOfItsOwn)
{
    LogLine("first copy");
    // Another process holds logfile.txt; a lock taken on a file of its own stands for it.
    const int other = open(LogFile().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(SetLogPath(nullptr));
    // LOCK_NB makes a held lock fail at once instead of blocking the test.
    ASSERT_EQ(0, flock(other, LOCK_EX | LOCK_NB));

    // The second pass restarts the copy's log, which rotates logfile-2.txt to logfile-2.old.txt.
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_TRUE(SetLogPath(mFolder.c_str()));
        EXPECT_EQ((mFolder / "logfile-2.txt").string(), GetLogPath().CStr());
        LogLine(run == 0 ? "second copy" : "second copy again");
    }
    EXPECT_NE(std::string::npos, ReadFile(mFolder / "logfile-2.old.txt").find(": second copy\n"));
    EXPECT_NE(std::string::npos, ReadFile(LogFile()).find(": first copy\n"))
        << "the other copy's log is left alone";
    // The log held by the other copy is never rotated.
    EXPECT_FALSE(fs::exists(mFolder / "logfile.old.txt"));

    close(other);
    ASSERT_TRUE(SetLogPath(mFolder.c_str()));
    EXPECT_EQ(LogFile().string(), GetLogPath().CStr()) << "once free, the first name is taken again";
}

TEST_F(LogTest, FileDeletedFromOutsideIsCreatedAgain)
{
    TVirtualTimeSource clock(5000);
    TScopedTimeSource scoped(clock);
    LogLine("one");
    fs::remove(LogFile());
    clock.Advance(1000);
    LogLine("two");

    ASSERT_TRUE(fs::exists(LogFile()));
    const std::string text = ReadFile(LogFile());
    // After the file is recreated, its size and the write position still agree.
    EXPECT_EQ(GetLogWritePosition(), text.size()) << "writing goes on at the write position";
    EXPECT_EQ(": two\n", text.substr(text.size() - 6));
}

TEST_F(LogTest, LineIsTimeColonMessageNewline)
{
    // Messages are never patterns; "%" sequences and UTF-8 pass through untouched.
    const std::vector<std::string> messages = {"plain text",
                                               "%d %s %n %x",
                                               "100%% done",
                                               "",
                                               "caf\xc3\xa9 \xe2\x82\xac",
                                               "DX Error: %s (0x%x), File %s, Line %d"};
    for (const std::string& m : messages)
        LogLine(str(m.c_str()));

    std::string text = ReadFile(LogFile());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('\n', text.back());
    // No '\r' anywhere, so lines end in "\n" alone.
    EXPECT_EQ(std::string::npos, text.find('\r')) << "lines end in a plain newline";
    EXPECT_EQ(text.size(), GetLogWritePosition());

    std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(messages.size(), lines.size());
    const std::regex prefix(std::string("^") + kTimePrefix);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_TRUE(std::regex_search(lines[i], prefix)) << lines[i];
        // Offset 26 skips the stamp and ": ", so each message must come back byte for byte.
        EXPECT_EQ(messages[i], lines[i].substr(26)) << lines[i];
    }
}

struct WrapCase
{
    size_t lastLineLength; // the 100th line, after 99 lines of 1024 bytes
    bool wraps;
};

class LogWrapTest : public LogTest, public testing::WithParamInterface<WrapCase>
{
};

// 99 lines of 1024 bytes is 101,376. A last line of 1024 ends exactly at 102,400 and the next line
// is appended. A last line of 1025 ends at 102,401, and the next line wraps.
TEST_P(LogWrapTest, WrapsOnlyPastTheLimit)
{
    // Lines that differ from the one before: a line repeated in a row is written only a few times.
    for (int i = 0; i < 99; ++i)
        LogLine(MessageForLineLength(1024, i % 2 ? 'a' : 'b'));
    LogLine(MessageForLineLength(GetParam().lastLineLength));
    const uint32_t before = GetLogWritePosition();
    ASSERT_EQ(99u * 1024u + GetParam().lastLineLength, before);
    const std::string old = ReadFile(LogFile());

    LogLine(MessageForLineLength(100, 'n'));
    const std::string text = ReadFile(LogFile());
    // Finds the run of 73 'n' bytes and steps back 26 to the line's start, so newest is the whole
    // 100-byte line.
    const std::string newest = text.substr(text.find(std::string(100 - kLineOverhead, 'n')) - 26, 100);

    if (!GetParam().wraps)
    {
        EXPECT_EQ(before + 100, GetLogWritePosition());
        EXPECT_EQ(before + 100, text.size());
        EXPECT_EQ(std::string::npos, text.find("LOG WRAP AROUND"));
        EXPECT_EQ(newest, text.substr(before));
        return;
    }

    // Banner and line at 51,200; everything after them is the older text, and the file keeps
    // its largest size.
    EXPECT_EQ(old.size(), text.size());
    EXPECT_EQ(kBanner, text.substr(51200, kBanner.size()));
    EXPECT_EQ(newest, text.substr(51200 + kBanner.size(), 100));
    const size_t end = 51200 + kBanner.size() + 100;
    EXPECT_EQ(end, GetLogWritePosition());
    EXPECT_EQ(old.substr(0, 51200), text.substr(0, 51200));
    // The first half and the tail after the new text are untouched; only the banner and the line
    // replace old bytes.
    EXPECT_EQ(old.substr(end), text.substr(end));

    // The next line follows the newest one, no second banner.
    LogLine("after");
    std::string later = ReadFile(LogFile());
    EXPECT_EQ(kBanner, later.substr(51200, kBanner.size()));
    EXPECT_NE(std::string::npos, later.find(": after\n", end));
    EXPECT_EQ(std::string::npos, later.find("LOG WRAP AROUND", 51200 + kBanner.size()));
}

INSTANTIATE_TEST_SUITE_P(Log, LogWrapTest,
                         testing::Values(WrapCase{1024, false}, // position exactly 102,400
                                         WrapCase{1025, true}   // position 102,401
                                         ),
                         [](const testing::TestParamInfo<WrapCase>& info)
                         { return std::string(info.param.wraps ? "At102401Wraps" : "At102400Appends"); });

TEST_F(LogTest, AppendingPastTheLimitThenWrapsOnce)
{
    for (int i = 0; i < 100; ++i)
        LogLine(MessageForLineLength(1024, i % 2 ? 'a' : 'b'));
    ASSERT_EQ(102400u, GetLogWritePosition());
    // At exactly 102,400 the limit is not yet passed, so the line is still appended.
    LogLine(MessageForLineLength(1024)); // appended at 102,400
    ASSERT_EQ(103424u, GetLogWritePosition());
    // Now at 103,424, past the limit: this line wraps, and the file keeps its 103,424 bytes.
    LogLine(MessageForLineLength(200, 'z'));
    const std::string text = ReadFile(LogFile());
    EXPECT_EQ(103424u, text.size());
    EXPECT_EQ(kBanner, text.substr(51200, kBanner.size()));
    EXPECT_EQ(51200 + kBanner.size() + 200, GetLogWritePosition());
}

// The longest message a line holds whole, and the most bytes a cut line's mark adds to it.
constexpr size_t kMaxMessage = 4096;
// With kMaxMessage, this bounds a line: 26 + 4096 + 40 = 4162 bytes before the newline.
constexpr size_t kMaxMark = 40;

TEST_F(LogTest, AMessagePastTheCeilingIsCutAtACharacterAndMarked)
{
    const std::string euro = "\xe2\x82\xac";
    // The euro sign is 3 bytes. 4094 'd' plus the euro would end at 4097, so the cut falls before
    // it and leaves 3 + 2 = 5 bytes out. 4093 'e' plus the euro ends at 4096, so the euro is kept
    // and only the last 'e' is left out.
    const struct
    {
        const char* what;
        std::string message;
        std::string written;
    } cases[] = {
        {"at the ceiling", std::string(kMaxMessage, 'a'), std::string(kMaxMessage, 'a')},
        {"one past it", std::string(kMaxMessage + 1, 'b'),
         std::string(kMaxMessage, 'b') + " [... 1 more byte left out]"},
        {"40 MB", std::string(40u << 20, 'c'),
         std::string(kMaxMessage, 'c') + " [... " + std::to_string((40u << 20) - kMaxMessage) +
             " more bytes left out]"},
        {"a character across the ceiling", std::string(kMaxMessage - 2, 'd') + euro + "dd",
         std::string(kMaxMessage - 2, 'd') + " [... 5 more bytes left out]"},
        {"a character ending at the ceiling", std::string(kMaxMessage - 3, 'e') + euro + "e",
         std::string(kMaxMessage - 3, 'e') + euro + " [... 1 more byte left out]"},
    };
    // Static because the observer lambda captures nothing and can only reach static storage.
    // Clearing it keeps repeated runs from adding up.
    static std::vector<std::string> observed;
    observed.clear();
    SetLogObserver([](const str& message) { observed.push_back(message.CStr()); });
    for (const auto& c : cases)
        LogLine(str(c.message.c_str()));
    SetLogObserver(nullptr);

    const std::string text = ReadFile(LogFile());
    EXPECT_EQ(text.size(), GetLogWritePosition());
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(std::size(cases), lines.size());
    ASSERT_EQ(std::size(cases), observed.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(cases[i].written, lines[i].substr(26));
        // Lines from SplitLines have no newline, hence kLineOverhead - 1.
        EXPECT_LE(lines[i].size(), kLineOverhead - 1 + kMaxMessage + kMaxMark);
        EXPECT_EQ(cases[i].written, observed[i]);
    }
}

TEST_F(LogTest, HugeMessagesLeaveTheFileWithinItsWrapSize)
{
    // Two messages in turn, so that neither is counted as a repeat: past the wrap twice over.
    const str first(std::string(40u << 20, 'f').c_str());
    const str second(std::string(40u << 20, 's').c_str());
    // 60 messages of 40 MiB, each cut to about 4.1 KB, pass the 102,400 limit more than once.
    for (int i = 0; i < 60; ++i)
        LogLine(i % 2 ? second : first);
    const std::string text = ReadFile(LogFile());
    // The file never grows past the limit plus one longest possible line.
    EXPECT_LE(text.size(), 102400 + kLineOverhead + kMaxMessage + kMaxMark);
    EXPECT_EQ(kBanner, text.substr(51200, kBanner.size()));
    EXPECT_LT(GetLogWritePosition(), 102400 + kLineOverhead + kMaxMessage + kMaxMark);
}

TEST_F(LogTest, AFullDiskLosesTheLinesItHasNoRoomForAndNothingMore)
{
    for (int i = 0; i < 10; ++i)
        LogLine(str::Format("before %d", i));
    // The limit lets the file grow 60 bytes past its current size.
    const size_t full = ReadFile(LogFile()).size() + 60;

    // The file may grow by 60 bytes more: the first line after goes part of the way.
    struct rlimit limit;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &limit));
    const struct rlimit small = {static_cast<rlim_t>(full), limit.rlim_max};
    // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail with an error instead of ending the
    // process.
    void (*const signal_before)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    for (int i = 0; i < 5; ++i)
        LogLine(str::Format("while full %d, long enough not to fit in what is left", i));
    // Restores the old limit and handler before the "after" lines, so those writes have room
    // again.
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, signal_before);

    for (int i = 0; i < 3; ++i)
        LogLine(str::Format("after %d", i));
    const std::string text = ReadFile(LogFile());
    EXPECT_EQ(text.size(), GetLogWritePosition());
    std::vector<std::string> messages;
    const std::regex prefix(std::string("^") + kTimePrefix);
    for (const std::string& line : SplitLines(text))
    {
        EXPECT_TRUE(std::regex_search(line, prefix)) << line;
        messages.push_back(line.substr(26));
    }
    // No "while full" text may be left behind, not even the partly written one, and every line
    // after the disk frees up is kept.
    EXPECT_EQ(messages, (std::vector<std::string>{"before 0", "before 1", "before 2", "before 3", "before 4",
                                                  "before 5", "before 6", "before 7", "before 8", "before 9",
                                                  "after 0", "after 1", "after 2"}));
}

TEST_F(LogTest, LinesFromSeveralThreadsNeverInterleave)
{
    // 1200 lines of at most 57 bytes come to about 68,400 bytes, which stays under the wrap. Every
    // line differs, so none is folded as a repeat.
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [t]
            {
                const std::string fill(24, static_cast<char>('a' + t));
                for (int n = 0; n < kLines; ++n)
                    LogLine(str((std::to_string(t) + " " + std::to_string(n) + " " + fill).c_str()));
            });
    }
    for (std::thread& th : threads)
        th.join();

    const std::string text = ReadFile(LogFile());
    ASSERT_LT(text.size(), 102400u) << "the test must not wrap";
    // Groups 1 and 2 are the day and month from kTimePrefix, 3 the thread, 4 the number and 5 the
    // fill letter. \5{23} requires the same letter 23 more times, 24 in all.
    const std::regex line(std::string("^") + kTimePrefix + "([0-9]) ([0-9]+) ([a-z])\\5{23}$");
    std::set<std::pair<int, int>> seen;
    for (const std::string& l : SplitLines(text))
    {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        int t = std::stoi(m[3].str());
        EXPECT_EQ('a' + t, m[5].str()[0]) << l;
        EXPECT_TRUE(seen.emplace(t, std::stoi(m[4].str())).second) << "duplicate " << l;
    }
    EXPECT_EQ(static_cast<size_t>(kThreads * kLines), seen.size());
    EXPECT_EQ(text.size(), GetLogWritePosition());
}

// A loop that logs the same failure on every turn leaves a few of its lines and their count, and the
// lines around it stay in the file.
TEST_F(LogTest, ALineRepeatedInARowIsWrittenAFewTimesAndCounted)
{
    // Three repeats are written whole. From the fourth on, a single count line stands for the rest
    // and is written when a different line arrives or the log closes: 100000 - 3 = 99997.
    const struct
    {
        int times;
        const char* next; // the line after the repeats; null: the log is closed after them
        std::vector<std::string> written;
    } cases[] = {
        {3, "other", {"before", "again", "again", "again", "other"}},
        {4,
         "other",
         {"before", "again", "again", "again", "(the line above came 1 more times in a row)", "other"}},
        {100000,
         nullptr,
         {"before", "again", "again", "again", "(the line above came 99997 more times in a row)"}},
    };
    for (const auto& c : cases)
    {
        // Restarting the log for each case leaves only that case's lines in the file.
        SetLogPath(mFolder.c_str());
        LogLine("before");
        for (int i = 0; i < c.times; ++i)
            LogLine("again");
        if (c.next)
            LogLine(c.next);
        else
            SetLogPath(nullptr);
        std::vector<std::string> messages;
        for (const std::string& line : SplitLines(ReadFile(LogFile())))
            messages.push_back(line.substr(26));
        EXPECT_EQ(messages, c.written) << c.times;
    }
}

class LogOffTest : public LogTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(LogOffTest, NullOrEmptyPathTurnsLoggingOff)
{
    LogLine("on");
    const uint32_t position = GetLogWritePosition();
    fs::remove(LogFile());

    SetLogPath(GetParam());
    EXPECT_TRUE(GetLogPath().IsEmpty());
    LogLine("off");
    EXPECT_FALSE(fs::exists(LogFile()));
    // An empty path must not be taken to mean the root folder.
    EXPECT_FALSE(fs::exists("/logfile.txt"));
    EXPECT_EQ(position, GetLogWritePosition());
}

INSTANTIATE_TEST_SUITE_P(Log, LogOffTest, testing::Values(static_cast<const char*>(nullptr), ""),
                         [](const testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param ? "Empty" : "Null"); });

TEST_F(LogTest, MemoryMaxSetsLimitAndKeepsPath)
{
    const struct
    {
        const char* text;
        int32_t limit;
    } cases[] = {
        {"__MEMORYMAX__=64", 64}, {"__MEMORYMAX__=536870912", 536870912},
        {"__MEMORYMAX__=", 0},    {"__MEMORYMAX__", 0},
        {"__MEMORYMAX__=abc", 0}, {"__MEMORYMAX__=99999999999", 2147483647},
    };
    LogLine("kept");
    for (const auto& c : cases)
    {
        // Setting 7 first makes sure each case's limit comes from its own text, not from the case
        // before. An empty or non-numeric value gives 0, and too large a value is clamped to
        // 2147483647.
        SetLogPath("__MEMORYMAX__=7");
        SetLogPath(c.text);
        EXPECT_EQ(c.limit, GetMemoryLimit()) << c.text;
        EXPECT_EQ(LogFile().string(), GetLogPath().CStr()) << c.text;
    }
    EXPECT_TRUE(fs::exists(LogFile())) << "a memory limit does not restart the log";
}

TEST_F(LogTest, UnwritableFolderIsReportedAndDropsLines)
{
    errno = 0;
    // Nothing can be made under /proc, so the call fails and leaves errno set.
    EXPECT_FALSE(SetLogPath("/proc/kv-no-such-folder/deeper"));
    EXPECT_NE(0, errno);
    // The path is still recorded even though it cannot be written.
    EXPECT_STREQ("/proc/kv-no-such-folder/deeper/logfile.txt", GetLogPath().CStr());
    LogLine("lost");
    EXPECT_EQ(0u, GetLogWritePosition());
}

// Global for the same reason as observed above: the observer lambda captures nothing.
std::vector<std::string> gObserved;

TEST_F(LogTest, TheObserverSeesEveryMessageAlsoWithLoggingOff)
{
    SetLogObserver([](const str& message) { gObserved.push_back(message.CStr()); });
    for (int i = 0; i < 5; ++i)
        LogLine("written");
    SetLogPath(nullptr);
    LogLine("not written");
    SetLogObserver(nullptr);
    LogLine("unseen");
    // All five "written" lines reach the observer, even though the file itself writes only three
    // of a run in a row.
    EXPECT_EQ(
        (std::vector<std::string>{"written", "written", "written", "written", "written", "not written"}),
        gObserved);
}

TEST(DxErrorTextTest, NamesAndDescribesResultCodes)
{
    const struct
    {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0x8876017Cu, "D3DERR_OUTOFVIDEOMEMORY"},
        {0x88760868u, "D3DERR_DEVICELOST"},
        {0x88760869u, "D3DERR_DEVICENOTRESET"},
        {0x8876086Cu, "D3DERR_INVALIDCALL"},
        {0x8007000Eu, "E_OUTOFMEMORY"},
        {0x80004005u, "E_FAIL"},
        {0u, "S_OK"},
    };
    std::set<std::string> texts;
    for (const auto& c : cases)
    {
        std::string text = DxErrorText(c.code);
        // Each text must start with the code's name and ": ", and must have more after that.
        EXPECT_EQ(0u, text.rfind(std::string(c.name) + ": ", 0)) << text;
        EXPECT_GT(text.size(), std::string(c.name).size() + 2) << "description missing: " << text;
        texts.insert(text);
    }
    EXPECT_EQ(std::size(cases), texts.size()) << "different codes give different texts";

    // An unknown code's text includes the code in hex, so two unknown codes still give different
    // texts.
    std::string unknown = DxErrorText(0x12345678u);
    EXPECT_NE(std::string::npos, unknown.find("0x12345678")) << unknown;
    EXPECT_NE(unknown, DxErrorText(0x12345679u));
}

} // namespace
